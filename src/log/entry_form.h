// The entry form: where the operator types a new package into the log
// (Functions, Enter New Entry, or F8) or corrects the current one (Functions,
// Update Current Entry). The form draws its own image (EntryFormImage), walks
// through the 17 fields of the current entry with the field editors, shows a
// help line per field, and hands F10 and Escape to saving and abandoning
// (log/save_entry.h). The entry being edited is the current entry of the
// program state. Touches the screen, the log (reads by reference), the
// customer file (through customers/), and the settings file when a saved
// entry advances the default reference.
#pragma once

#include <cstdint>
#include <string>

#include "desk/reference_number.h"  // ReferenceAsNumber
#include "desk/shipment_entry.h"

#include "terminal/console.h"

namespace shiptab {

struct ProgramState;

// The fields of the form, in the order the cursor walks through them.
namespace entry_field {
constexpr int kReference = 0, kCompany = 1, kName = 2, kAddress = 3, kCity = 4, kState = 5,
              kZip = 6, kResidential = 7, kZone = 8, kWeight = 9, kOversize = 10, kValue = 11,
              kGroundTrac = 12, kCallTag = 13, kCod = 14, kInstructions = 15, kAltControl = 16;
constexpr int kCount = 17;
}  // namespace entry_field

// The state of the open form.
struct EntryFormState {
  // New entry, or update of a stored one. A new entry becomes an update when
  // the operator types the reference of an entry already in the log.
  bool updateMode = false;
  // The 11 bytes of REFERENCE (zero bytes included) of the entry current when
  // the form opened, later of the entry being updated; abandoning reads it.
  std::string returnReference = std::string(11, '\0');
  int fieldIndex = entry_field::kReference;  // 0..16, wraps at both ends
  bool customerFound = false;  // a customer was copied into the entry
  int16_t exitCode = 0;        // how the last field editor was left
  // In update mode: the stored entry as the form began to change it. The
  // update is written only while the file still holds exactly this, so an
  // update made meanwhile at another desk is never overwritten.
  ShipmentEntry startedFrom = BlankEntry();
};

// The full 80 x 25 form image: the main screen's labels (row 3 reads
// "Company/Acc #:") and charges summary box, with three boxes on the right
// (the keys of the form, the 2nd Day Air zones, the Next Day Air zones).
const ScreenBuffer& EntryFormImage();

// Copies EntryFormImage onto the whole screen.
void ShowEntryFormImage();

// Writes the help line of field `fieldIndex` on row 25: the label padded to
// 80 characters in 12 on 0, then the text from column 14 in 7 on 0. Field
// 16 shows the line of field 15.
void ShowFieldHelp(int fieldIndex);

// Functions, Enter New Entry (and F8): opens the form on the blank entry.
// Does nothing in history mode. Returns when the entry was saved or
// abandoned, after drawing the main screen image; the current entry is then
// the saved one, or the one current before the form opened.
// Throws PlatformFailure when the rate file cannot be read for the charges
// summary (the main loop reports it); the form is then closed.
void EnterNewEntry(ProgramState& state);

// Functions, Update Current Entry: opens the form on the current entry. Does
// nothing in history mode or without a current entry. Returns as
// EnterNewEntry does.
void UpdateCurrentEntry(ProgramState& state);

// Runs the form's field steps until the entry is saved or abandoned. The
// form image is on the screen and the current entry is the one to edit.
void RunEntryForm(ProgramState& state, EntryFormState& form);

// Copies the customer buffer into the current entry (company, attention,
// address, the first 18 characters of the city, state, the first 7 of the
// ZIP code, the residential answer from the customer's residential bit, the
// zone), then shows the entry (ShowCurrentEntry).
void CopyCustomerToEntry(ProgramState& state);

}  // namespace shiptab
