// The 17 fields of the entry form: each field's editor, position, size,
// exit keys and special processing (default reference, the switch to an
// update on a known reference, the account number in the Company field, US
// and Canadian state and ZIP, the yes/no answers, Ground Track only for
// Ground zones, the zone look-up and the ZONE SELECTION box, the weight and
// the letter-zone warning). Works on the current entry of the program
// state and on the form state; reads the log by reference, the customer
// file by account number and the zone charts in memory.
#pragma once

#include "log/entry_form.h"

namespace shiptab {

struct ProgramState;

// Runs the editor of field form.fieldIndex with its special processing.
// Leaves the editor's exit code in form.exitCode (cleared to 0 when the
// field refuses to be left, e.g. a reference that switched the form to an
// update, or Ground Track in a zone above 8) and may lower form.fieldIndex
// (by one for a blank reference or a rejected state code, by two after the
// letter-zone warning) so that the next Enter or Down lands where the
// operator has to correct.
void EditEntryField(ProgramState& state, EntryFormState& form);

}  // namespace shiptab
