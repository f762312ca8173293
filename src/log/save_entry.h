// Finishing the work of the entry form: F10 validates the entry and inserts
// or updates it in the log, advances the default reference, and offers to
// add the consignee to the customer database; Escape abandons the form and
// brings back the entry that was current; Functions, Delete Current Entry
// removes the current entry from the log. Touches the current keyed file,
// "upscust.dat", record 1 of "upsshipr.dat" and the screen; relies on the
// program state and the form state of log/entry_form.h.
#pragma once

#include "log/entry_form.h"

namespace shiptab {

// Told when the entry on file is no longer the one this desk started from.
constexpr char kChangedAtAnotherDesk[] = "This entry was changed at another desk.";

struct ProgramState;

// True when the current entry may be saved: its reference is not blank, its
// zone passes IsValidZone and its weight is 1 to 70 or exactly 99.
bool EntryIsValid(ProgramState& state);

// F10 in the entry form. Returns true when the form is finished (the entry
// is stored, the main screen image drawn, the entry current), false when the
// form stays open with the entry as typed:
//  - an invalid entry: the "Invalid data has been entered for this record."
//    warning;
//  - new mode: zero bytes of INSTRUCTIONS become blanks; the entry is
//    inserted on key 0 and read again with the "NOWAIT" lock; when its
//    reference read as a number is the settings' defaultReference (not 0),
//    that number goes up by one and the settings are written to
//    "upsshipr.dat"; then, unless a customer was found during the form and
//    when the NewCustomers option is set, the new-customer offer;
//  - update mode: the stored entry (by the return reference) is rewritten
//    with the current entry; a changed reference moves it to its new key.
// A refused insert or update shows a warning box naming the record
// manager's status (a duplicate reference by name), writes nothing, leaves
// the default reference as it was and returns false.
// A settings file that cannot be written goes to the run-time handler
// (retry, or end the program with ProgramExit).
bool SaveEntry(ProgramState& state, EntryFormState& form);

// Escape in the entry form: the entry with the return reference is read
// back into the current entry (an update is discarded, a new entry gives way
// to the one current before); with no return reference, or when that read
// fails, the first entry by reference (the blank entry on an empty log).
// Then draws the main screen image.
void AbandonEntry(ProgramState& state, EntryFormState& form);

// Functions, Delete Current Entry (log only, needs an entry): asks "Delete
// this record (Y/N)?"; on yes deletes the current entry from the current
// file and rebuilds the set of files (ReopenDataFiles), which makes the first
// entry by reference current (the blank entry when the log is now empty).
// A refused delete shows a warning box and changes nothing. Does nothing in
// history mode or without a current entry.
void DeleteCurrentEntry(ProgramState& state);

}  // namespace shiptab
