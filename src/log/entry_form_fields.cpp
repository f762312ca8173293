// The fields of the entry form with their editors and special processing.
#include "log/entry_form_fields.h"

#include <algorithm>
#include <string>
#include <vector>

#include "desk/charges.h"
#include "desk/chart_records.h"
#include "desk/customer_operations.h"
#include "desk/entry_files.h"
#include "desk/field_text.h"
#include "desk/state_codes.h"
#include "desk/valid_zones.h"
#include "desk_services/program_state.h"
#include "desk_services/runtime_errors.h"
#include "desk_services/shared_settings.h"
#include "desk_services/zone_lookup.h"
#include "log/main_screen.h"
#include "records/keyword_layer.h"
#include "records/record_manager_status.h"
#include "ui/dialogs.h"
#include "ui/field_editor.h"
#include "ui/input.h"
#include "ui/lists.h"
#include "ui/screen_primitives.h"
#include "ui/widget_keys.h"
#include "ui/window_record.h"

namespace shiptab {

namespace {

namespace flags = exit_flag;
using namespace exit_code;

// Colours of every field: 0 on 7 while edited, 7 on 0 afterwards.
constexpr FieldColours kFieldColours = kEditedInReverse;
constexpr int kValueAttribute = 7;
// Labels end with their colon at column 14, so values start after one blank. ShowCurrentEntry
// writes its values at this same column.
constexpr int kValueColumn = 16;

constexpr Currency kWhole = kCurrencyUnit;
constexpr Currency kMaximumAmount = 99999902;  // 9999.99, as the editors are given it
// Weights from 1 to 70 and the letter value 99 are accepted; EditWeight asks again for what lies
// between.
constexpr int kHighestWeight = 70;
constexpr int kLetterWeight = 99;

// Returns a reference, so whatever a field editor stores is at once part of the current entry.
// There is no separate draft to commit.
ShipmentEntry& Entry(ProgramState& state) { return state.currentEntry; }

// A state field of three or more characters is a Canadian province.
bool IsUsAddress(const ShipmentEntry& e) { return widget::TrimRight(ShownText(e.STATE)).size() < 3; }

// Edits a text field of the entry in place with EditText.
template <size_t N>
void EditTextField(EntryFormState& form, char (&field)[N], uint16_t exitFlags, int row) {
  // The editor works on a string copy whose width N comes from the record field itself, so a text
  // cannot be given more places than the record has. The result is written back whichever key
  // ended the editor.
  std::string text = RawText(field);
  EditText(exitFlags, static_cast<int>(N), text, {.row = row, .column = kValueColumn}, case_mode::kUpper,
           form.exitCode, kFieldColours);
  SetFieldText(field, text);
}

// Edits a whole number with EditMoney (no decimals) and returns it.
int EditNumber(EntryFormState& form, int current, uint16_t exitFlags, int width, int minimum,
               int maximum, int row, int column) {
  // EditMoney works on scaled amounts, so the value and both limits are multiplied by the currency
  // unit: 70 goes in as 700,000 and is divided back to 70 on return. Note that the maximum is
  // passed before the minimum.
  Currency value = current * kWhole, copy = 0;
  EditMoney(exitFlags, width, 0, maximum * kWhole, minimum * kWhole, value, {.row = row, .column = column},
            form.exitCode, kFieldColours, copy);
  return static_cast<int>(value / kWhole);
}

// A yes/no answer: "Y" or "N" in one character; Up leaves the flag as it
// was; otherwise the flag follows the answer and the editor runs again until
// the answer is Y or N.
void EditYesNo(EntryFormState& form, Le16& flag, int row) {
  for (;;) {
    std::string text = flag.get() != 0 ? "Y" : "N";
    EditText(flags::kStandard, 1, text, {.row = row, .column = kValueColumn}, case_mode::kUpper,
             form.exitCode, kFieldColours);
    // Leaves before the flag is assigned, so what was typed before Up is dropped.
    if (form.exitCode == kUp) return;
    // A blank or other letter counts as 0 for the moment, so the next round of the loop starts
    // from "N".
    flag = static_cast<int16_t>(text == "Y" ? 1 : 0);
    if (text == "Y" || text == "N") return;
  }
}

// --- 0, Reference ----------------------------------------------------------

void EditReference(ProgramState& state, EntryFormState& form) {
  ShipmentEntry& e = Entry(state);
  // The settings keep the number as an amount (times 10,000).
  if (!form.updateMode && ReferenceAsNumber(RawText(e.REFERENCE)) == 0)
    HandleRuntimeError(state, [&] { RefreshSettings(state); });  // the number on file now
  // Undoes the scaling: a stored 12,340,000 is reference 1234. A default of 0 means there is
  // nothing to propose, and the field is then left as it is.
  const int64_t defaultReference = state.settings.defaultReference.get() / kCurrencyUnit;
  if (!form.updateMode && ReferenceAsNumber(RawText(e.REFERENCE)) == 0 && defaultReference != 0)
    SetFieldText(e.REFERENCE, std::to_string(defaultReference));

  EditTextField(form, e.REFERENCE, flags::kStandard, 2);
  // Escape skips the checks below, so abandoning the form from a blank or already used reference
  // neither beeps nor loads an entry.
  if (form.exitCode == kEsc) return;
  const std::string typed = RawText(e.REFERENCE);
  if (typed == std::string(sizeof e.REFERENCE, ' ')) {
    Beep();
    // From 0 this gives -1, and the step that RunEntryForm adds for Enter or Down brings it back
    // to 0, so the operator stays on Reference.
    --form.fieldIndex;
    return;
  }

  // The look-up reads into a separate record, so the entry being typed is untouched unless a match
  // is found.
  ShipmentEntry stored = BlankEntry();
  std::string key = typed;
  GetByKeyword(state.currentFileName, kReferenceKey, stored, key, "", "EQ");
  // Every status other than success counts as "not in the log", and the form goes on with the
  // typed reference.
  const bool found = RecordManagerStatus == rm_status::kSuccess;
  if (found) {
    // The entry being updated keeps what the operator has typed into it.
    if (form.updateMode && RawText(stored.REFERENCE) == form.returnReference) return;
    // From here the form is an update of the stored entry, and what had been typed so far is
    // replaced by it. The typed reference becomes returnReference, so leaving the field a second
    // time passes the own-reference test above.
    e = stored;
    SetFieldText(e.REFERENCE, typed);
    form.updateMode = true;
    form.returnReference = typed;
    // Taken from the record as read, not from e, whose reference was just rewritten; the later
    // comparison with the file needs the stored bytes.
    form.startedFrom = stored;
    Beep();
    ShowCurrentEntry(state);
    // Cancels the key that ended the editor, even F10, so the operator sees the loaded entry
    // before anything else is done with it.
    form.exitCode = kNone;  // stay on the Reference field
    return;
  }
  // Reached only for a reference that is not in the log. The copy is cut to the size of ALTCONTROL
  // and shown on row 18 at once, as that field is edited last.
  if (HasOption(state.settings, OptionFlag::PackageIdIsAltNumber)) {
    SetFieldText(e.ALTCONTROL, typed.substr(0, sizeof e.ALTCONTROL));
    WriteText(ShownText(e.ALTCONTROL), 18, kValueColumn, kValueAttribute);
  }
}

// --- 1, Company --------------------------------------------------------------

void EditCompany(ProgramState& state, EntryFormState& form) {
  ShipmentEntry& e = Entry(state);
  EditTextField(form, e.COMPANY, flags::kStandardF1F9, 3);
  // An update keeps its stored address, so no account look-up is made for it. F1 is left to
  // RunEntryForm, which opens the customer search.
  if (form.updateMode || form.exitCode == F(1)) return;
  // The first 15 characters of the field are tried as an account number. On a match the customer's
  // data replaces the typed text; without one the text simply stays as the company name.
  if (FindCustomerByAccount(RawText(e.COMPANY).substr(0, 15), state.customerBuffer)) {
    CopyCustomerToEntry(state);
    form.customerFound = true;
  }
}

// --- 5, State ----------------------------------------------------------------

void EditState(ProgramState& state, EntryFormState& form) {
  ShipmentEntry& e = Entry(state);
  // A third character that is neither blank nor zero marks a province, and the two-letter editor
  // is then skipped.
  bool province = e.STATE[2] != ' ' && e.STATE[2] != '\0';
  if (!province) {
    std::string code = ShownText(e.STATE).substr(0, 2);
    EditText(flags::kStandardF2, 2, code, {.row = 7, .column = kValueColumn}, case_mode::kUpper,
             form.exitCode, kFieldColours);
    // Puts the two edited characters back in front of the rest of the field, so a switch to the
    // long editor by F2 starts from the whole field.
    SetFieldText(e.STATE, code + ShownText(e.STATE).substr(2));
    WriteText(ShownText(e.STATE), 7, kValueColumn, kValueAttribute);
    if (form.exitCode == F(2)) {
      province = true;
    } else if (form.exitCode != kUp && form.exitCode != kEsc &&
               IsStateCode(widget::TrimRight(code)) == 0) {
      Beep();
      // The step for Enter or Down then returns to State: 5 becomes 4 and then 5 again. Up and
      // Escape are let through without the check, so a wrong code does not hold the operator here.
      --form.fieldIndex;
    }
  }
  // Edits the full width of the field, without the state code check. F2 has no other field to open
  // here, so it just starts this editor again.
  while (province) {
    EditTextField(form, e.STATE, flags::kStandardF2, 7);
    if (form.exitCode != F(2)) break;
  }
}

// --- 6, ZIP ------------------------------------------------------------------

void EditZip(ProgramState& state, EntryFormState& form) {
  ShipmentEntry& e = Entry(state);
  // The length of the state field decides the format, so State has to be settled before ZIP; the
  // field order provides for that.
  const bool us = IsUsAddress(e);
  const std::string mask = us ? "99999" : "$$$ $$$";
  // Cut to the length of the mask, 5 characters for the US and 7 for a postal code, so that text
  // and mask match.
  std::string text = ShownText(e.ZIP).substr(0, mask.size());
  // A five-digit field over a postal code: clear the places it does not edit.
  WriteText(std::string(sizeof e.ZIP, ' '), 8, kValueColumn, kValueAttribute);
  EditMaskedField(flags::kStandard, text, {.row = 8, .column = kValueColumn},
                  us ? case_mode::kAsTyped : case_mode::kUpper, form.exitCode, mask, kFieldColours);
  SetFieldText(e.ZIP, text);
  WriteText(ShownText(e.ZIP), 8, kValueColumn, kValueAttribute);
}

// --- 8, Zone -----------------------------------------------------------------

// The ZONE SELECTION box over the service zones of the last US look-up.
void ChooseServiceZone(ProgramState& state, ShipmentEntry& e) {
  WindowRecord box;
  InitWindowRecord(box);
  box.paintAttribute = MakeAttribute(4, 7);
  box.titleBoxFrameAttribute = MakeAttribute(4, 7);
  box.titleBoxFrameStyle = 2;
  box.titleLinesAttribute = MakeAttribute(0, 7);
  const std::vector<std::string> title = {"", "ZONE SELECTION", "Select the correct zone",
                                          "for your particular needs."};
  const std::vector<std::string> services = {"", "Ground", "3 Day Select", "2nd Day Air",
                                             "Next Day Air"};
  int16_t chosen = 0;
  SelectionBox(box, title, services, chosen);
  // Answers 1 to 4 map to serviceZones[0] to serviceZones[3]; answer 3 takes element 2. Another
  // value, such as the initial 0, leaves the zone that the look-up gave. The look-up must come
  // just before, since the array holds the zones of the last one.
  if (chosen >= 1 && chosen <= 4) e.ZONE = state.serviceZones[static_cast<size_t>(chosen - 1)];
}

void EditZone(ProgramState& state, EntryFormState& form) {
  ShipmentEntry& e = Entry(state);
  // A zone is looked up unasked only for a new entry that has none yet. A zone copied from a
  // customer, typed earlier or stored with an updated entry is kept; F1 looks it up afresh.
  if (!form.updateMode && e.ZONE.get() == 0)
    e.ZONE = LookupZone(state, RawText(e.STATE), RawText(e.ZIP));
  for (;;) {
    // Two places from column 18 end at column 19, where ShowCurrentEntry's four-place number from
    // column 16 ends too. The weight editor does the same with three places from column 17.
    e.ZONE = static_cast<int16_t>(EditNumber(form, e.ZONE.get(), flags::kStandardF1, 2, 2, 89, 10, 18));
    if (form.exitCode == F(1)) {
      // A Canadian look-up gives one zone and no services to choose from.
      e.ZONE = LookupZone(state, RawText(e.STATE), RawText(e.ZIP));
      // No box appears when the look-up yields no positive zone. In each case the loop returns to
      // the editor, so the operator still confirms the result.
      if (IsUsAddress(e) && e.ZONE.get() > 0) ChooseServiceZone(state, e);
      continue;
    }
    // Up and Escape leave without the validity check; otherwise a wrong zone would keep the
    // operator from going back to correct the address.
    if (form.exitCode == kUp || form.exitCode == kEsc) return;
    if (IsValidZone(e.ZONE.get())) return;
    Beep();
  }
}

// --- 9, Weight ---------------------------------------------------------------

void EditWeight(ProgramState& state, EntryFormState& form) {
  ShipmentEntry& e = Entry(state);
  for (;;) {
    e.LBS = static_cast<int16_t>(EditNumber(form, e.LBS.get(), flags::kStandard, 3, 1, 99, 11, 17));
    if (e.LBS.get() <= kHighestWeight || e.LBS.get() == kLetterWeight) break;
    Beep();  // 71 to 98 pounds has no rate
  }
  if (e.LBS.get() != kLetterWeight) return;
  // Letter weight is tested against the zone here because Zone is edited before Weight. The weight
  // stays at 99, so after correcting the zone the operator need not type it again.
  if (!ZoneHasLetterRate(e.ZONE.get())) {
    ShowWarningBox(state, {"", "", "ZONE is not correct for a UPS LETTER",
                    "The ZONE must be either 22, 24 or 25 for US RED",
                    "The ZONE must be either 12, 14, 15 or 16 for US BLUE",
                    "or 87, 88 or 89 for CANADA",
                    "Please correct by selecting one of these zones."},
                   6);
    form.fieldIndex -= 2;  // Enter or Down lead back to the Zone field
    return;
  }
  // Replaces the 99 left by the editor with the same text that ShowCurrentEntry writes for a
  // letter.
  WriteText(" LTR", 11, kValueColumn, kValueAttribute);
}

// --- 11 and 14, amounts ------------------------------------------------------

void EditAmount(EntryFormState& form, Le64& amount, int row) {
  // The editor needs a plain Currency variable, so the record's amount is copied out and back.
  // Seven places with two decimals hold 9999.99 exactly.
  Currency value = amount.get(), copy = 0;
  EditMoney(flags::kStandard, 7, 2, kMaximumAmount, 0, value, {.row = row, .column = kValueColumn},
            form.exitCode, kFieldColours, copy);
  amount = value;
}

// --- 12, Ground Track ----------------------------------------------------------

void EditGroundTrac(ProgramState& state, EntryFormState& form) {
  ShipmentEntry& e = Entry(state);
  EditYesNo(form, e.GROUNDTRAC, 14);
  // The zone matters only for a Yes that the operator is moving forward with; No, Up and Escape
  // pass in every zone.
  if (form.exitCode == kUp || form.exitCode == kEsc || e.GROUNDTRAC.get() == 0) return;
  if (e.ZONE.get() > 8) {
    // Ground Track is for Ground zones only: the answer does not stand.
    Beep();
    e.GROUNDTRAC = 0;
    // With the exit code cleared RunEntryForm repeats this field. In zone 12, for example, Y beeps
    // and the field comes back showing N, which Enter then accepts.
    form.exitCode = kNone;
  }
}

}  // namespace

// Each field sits on the screen row fieldIndex + 2, from Reference on row 2 to Alt Control on row
// 18, and must match the rows ShowCurrentEntry writes. On return exitCode tells RunEntryForm where
// to go, starting from fieldIndex as the field's checks left it.
void EditEntryField(ProgramState& state, EntryFormState& form) {
  ShipmentEntry& e = Entry(state);
  namespace f = entry_field;
  switch (form.fieldIndex) {
    case f::kReference: EditReference(state, form); break;
    case f::kCompany: EditCompany(state, form); break;
    case f::kName: EditTextField(form, e.NAME, flags::kStandardF9, 4); break;
    case f::kAddress: EditTextField(form, e.ADDRESS, flags::kStandardF9, 5); break;
    case f::kCity: EditTextField(form, e.CITY, flags::kStandardF9, 6); break;
    case f::kState: EditState(state, form); break;
    case f::kZip: EditZip(state, form); break;
    case f::kResidential: EditYesNo(form, e.RESDEL, 9); break;
    case f::kZone: EditZone(state, form); break;
    case f::kWeight: EditWeight(state, form); break;
    case f::kOversize: EditYesNo(form, e.OS, 12); break;
    case f::kValue: EditAmount(form, e.VALUE, 13); break;
    case f::kGroundTrac: EditGroundTrac(state, form); break;
    case f::kCallTag: EditYesNo(form, e.CALLTAG, 15); break;
    case f::kCod:
      // Recomputes the charges from the entry as it now stands, after zone, weight and declared
      // value have been passed, so current figures are on the screen while the COD amount is
      // typed.
      ShowChargeSummary(state);
      EditAmount(form, e.COD, 16);
      break;
    case f::kInstructions: EditTextField(form, e.INSTRUCTIONS, flags::kStandard, 17); break;
    case f::kAltControl: EditTextField(form, e.ALTCONTROL, flags::kStandard, 18); break;
    // An index outside the form edits nothing; clearing the code keeps the key of an earlier field
    // from being acted on twice.
    default: form.exitCode = kNone; break;
  }
}

}  // namespace shiptab
