// The shipping label of one package: the shipper number box with the
// package identification, the optional return address and the consignee's
// address, in either of the two layouts of the settings, padded to the label
// height for continuous forms. Writes only through the printer channel
// (desk_services/printer_channel.h), whose requests recover from printer failures by
// themselves; reads the settings, the shipper number and the entry it is
// given and changes none of them. With labels apart (a label printer of
// their own), SendShippingLabel hands the label's fields
// (print/label_fields.h) to it instead of printing text.
#pragma once

#include <string>

#include "desk/chart_records.h"
#include "desk/shipment_entry.h"
#include "desk_services/program_state.h"

namespace shiptab {

// The question that confirms the alignment of the first label of a run.
constexpr char kLabelAlignmentQuestion[] = "Was this label printed properly";

// Prints the label of `entry`:
//  1. the normal-pitch mode change of the printer type (one line on types
//     1 to 3, nothing on type 0);
//  2. labelStartLine empty lines when it is above 1 (the line count starts
//     there, else at 0);
//  3. labelType 0: the "From: " lines when PrintReturn is set, an empty line,
//     the five lines of the shipper box, an empty line and "     To: "
//     COMPANY; labelType 1: the shipper box, the "From: " lines when
//     PrintReturn is set, three empty lines and "     To: " COMPANY;
//  4. NAME (unless it is 30 blanks), ADDRESS and the city line, each after
//     9 blanks; the city line ends in " CANADA" for a province written out;
//  5. empty lines until the count reaches labelHeight (the address block
//     counts one line more than it prints); a label already past the height
//     gets none and is not cut.
// Text fields are printed at their full length, as stored. Any other
// labelType prints nothing at all.
void PrintShippingLabel(const ShipperSettings& settings, const ShipperNumber& shipperNumber,
                        const ShipmentEntry& entry);

// Prints the label of the state's current entry with its settings.
void PrintShippingLabel(const ProgramState& state);

// The label of the state's current entry where labels go: its fields to the
// label printer when labels are apart, else PrintShippingLabel. Any
// labelType but 0 and 1 sends nothing either way.
void SendShippingLabel(const ProgramState& state);

// The consignee's city line as labels and tags print it: CITY and STATE,
// each without trailing blanks (and cut at a zero byte), joined by ", ",
// then 2 blanks and the whole ZIP field.
std::string CityStateZipText(const ShipmentEntry& entry);

// True when STATE holds a province written out: its third character is
// neither a blank nor a zero byte.
bool IsProvinceWrittenOut(const ShipmentEntry& entry);

// True when NAME is exactly 30 blanks (a field of zero bytes is not).
bool NameIsBlank(const ShipmentEntry& entry);

}  // namespace shiptab
