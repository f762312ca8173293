// The COD tag of a package that is paid for on delivery: the shipper number
// (or the package identification), the shipper, the amount to collect, the
// alternate control number, the instructions with the shipping date and the
// consignee, printed for one entry or for every entry of the log, with the
// operator confirming the alignment of the first tag of each run. Writes
// through the printer channel (desk_services/printer_channel.h), asks through
// AskYesNo (ui/dialogs.h) and reads the current file of the program state
// through the keyword layer; the entries themselves are never changed.
// With labels apart (a label printer of their own) each tag goes there as
// its fields (print/label_fields.h) instead of printed text, and the run
// prints no mode change.
#pragma once

#include <string>
#include <string_view>

#include "desk/chart_records.h"
#include "desk/shipment_entry.h"
#include "desk_services/program_state.h"

namespace shiptab {

// The question that confirms the alignment of the first COD tag of a run.
constexpr char kCodTagAlignmentQuestion[] = "Was this COD tag printed properly";

// Prints the tag of `entry` once, whatever its COD amount, with no
// question: the package identification lines when PackageIdOnCod is set,
// otherwise the shipper number in double width (the mode changes of the
// printer type around it); then the shipper, the COD amount twice
// ("####.##"), ALTCONTROL twice, INSTRUCTIONS (zero bytes as blanks) with
// `shipDate` twice, and the consignee (COMPANY, NAME unless it is 30
// blanks, ADDRESS, the city line without " CANADA"), ending in empty lines.
void PrintCodTagOnce(const ShipperSettings& settings, const ShipperNumber& shipperNumber,
                     const ShipmentEntry& entry, std::string_view shipDate);

// The tag of `entry` once where labels go: its fields to the label printer
// when labels are apart, else PrintCodTagOnce.
void SendCodTagOnce(const ShipperSettings& settings, const ShipperNumber& shipperNumber,
                    const ShipmentEntry& entry, std::string_view shipDate);

// Prints the COD tag of the state's current entry when its COD is above 0
// (nothing happens otherwise, and nothing is asked). While the alignment
// flag of the state (codTagAligned) is clear, asks "Was this COD tag printed properly": yes sets the
// flag, no prints the same tag again and asks again.
void PrintCodTag(ProgramState& state, std::string_view shipDate);

// The normal-pitch mode change, then PrintCodTag for every entry of the
// current file in key 0 order, each read into the current entry, from the
// first until a read fails. The current entry is the last one read.
void PrintAllCodTags(ProgramState& state, std::string_view shipDate);

// Print, COD Tags (after the shipping-date box gave `shipDate`): clears the
// alignment flag, PrintAllCodTags, then makes the first entry of key 0 the
// current entry again (unchanged when that read fails). The caller checks
// that the log is current and has an entry.
void PrintAllCodTagsAction(ProgramState& state, std::string_view shipDate);

// Print, One COD Tag (after the shipping-date box gave `shipDate`): clears
// the alignment flag and prints the tag of the current entry (PrintCodTag),
// without a mode change first. The caller checks as above.
void PrintOneCodTagAction(ProgramState& state, std::string_view shipDate);

}  // namespace shiptab
