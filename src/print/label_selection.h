// Printing shipping labels from the log: the label selection (a pick list
// of the entries' references in the order of an index, in which the
// operator tags the labels to print), the print-all loop over the log, and
// the Print, Shipping Labels action that offers one or the other. Both
// confirm the alignment of the first label with the operator and reprint it
// until it is right. Reads the current file of the program state through
// the keyword layer into its current entry; draws through the toolkit
// (ui/) and restores the screen it covers; prints through
// print/shipping_label.h.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "desk_services/program_state.h"

namespace shiptab {

constexpr char kPrintAllLabelsQuestion[] = "Print all labels";

// Reads an entry of the state's current file ("LO", "NX", ... on
// `keyNumber`, `keyBuffer` carrying the key in and out) into its current
// entry. Returns true on success; on any failure the current entry is
// unchanged and RecordManagerStatus holds the status.
bool ReadEntryIntoState(ProgramState& state, int16_t keyNumber, std::string_view operationWord,
                        std::string& keyBuffer);

// The label selection for index `index` (1 to 5, key number index - 1):
// counts the entries of that key and lists their references in its order in
// a pick list with tagging (rows 1-24, columns 22-31) beside the window
// "PRINT SELECTED SHIPPING LABELS" with its key help. ESCAPE (or the right
// button) prints nothing. RETURN reads the entries again in the same order
// and prints the label of each tagged one; until the operator has once
// answered yes to "Was this label printed properly", the question follows
// each label and no prints the same label again. The whole screen is
// restored before returning. The current entry is the last one read.
void SelectLabelsToPrint(ProgramState& state, int index);

// The print-all loop: from the first entry of key 0, prints the label of
// each entry until a read fails; until the operator has once answered yes to
// "Was this label printed properly", asks after each label and prints the
// same label again on no. This answer is the loop's own. The current entry
// is the last one read.
void PrintAllLabels(ProgramState& state);

// Print, Shipping Labels: asks "Print all labels"; yes runs PrintAllLabels,
// no SelectLabelsToPrint with the current index. Afterwards the first entry
// of key 0 is the current entry again (unchanged when that read fails). The
// caller checks that the log is current and has an entry.
void PrintShippingLabelsAction(ProgramState& state);

}  // namespace shiptab
