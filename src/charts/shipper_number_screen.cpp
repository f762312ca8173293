// The shipper number screen.
#include "charts/shipper_number_screen.h"

#include <cstring>
#include <string>

#include "charts/additional_charges_screen.h"
#include "desk/chart_files.h"
#include "desk/state_codes.h"
#include "desk_services/runtime_errors.h"
#include "platform/dos_files.h"
#include "ui/dialogs.h"
#include "ui/field_editor.h"
#include "ui/input.h"
#include "ui/screen_primitives.h"

namespace shiptab {
namespace {

using namespace settings_screen;

// Edits the shipper number directly in the program state, where other code such as the rate chart
// titles reads it. EditNumber accepts an edit only when it starts with a state code, RunFields
// drives the single field and calls for the save, and EditShipperNumber puts the last saved number
// back if a change is left unsaved.
constexpr char kNumberMask[] = "$$ $$$-$$$";
constexpr int kRow = 4;
constexpr int kColumn = 32;

constexpr Layout kLayout = {2, 14, 7, 73, "SETUP SHIPPER NUMBER", 35, 6, 23};

std::string TextOf(const ShipperNumber& number) {
  // Takes the length from the array, so no terminating zero is needed.
  std::string text(number.number, sizeof number.number);
  for (char& ch : text)
    if (ch == '\0') ch = ' ';
  return text;
}

void SetText(ShipperNumber& number, std::string text) {
  text.resize(sizeof number.number, ' ');
  std::memcpy(number.number, text.data(), sizeof number.number);
}

int16_t EditNumber(ShipperNumber& number, bool& changed) {
  const std::string before = TextOf(number);
  std::string text = before;
  int16_t exitCode = exit_code::kNone;
  EditMaskedField(kFieldExits, text, {.row = kRow, .column = kColumn}, case_mode::kUpper, exitCode,
                  kNumberMask, kEditedInReverse);
  // Nothing has been stored yet, so a refusal only has to repaint the old text. The exit code is
  // still returned, and `changed` keeps earlier edits.
  if (IsStateCode(text.substr(0, 2)) == 0) {
    Beep();
    WriteText(before, kRow, kColumn, kValueAttribute);
    return exitCode;  // the number keeps the value it had before this edit
  }
  if (text != before) {
    SetText(number, text);
    changed = true;
  }
  return exitCode;
}

}  // namespace

void WriteShipperNumberFile(ProgramState& state, const ShipperNumber& number) {
  HandleRuntimeError(state, [&] {
    // Opened inside the handler's function, so a retry starts with a fresh file object and repeats
    // the open, write and close together.
    FixedRecordFile file(kShipperNumberFileName, sizeof(ShipperNumber));
    file.Write(1, &number);
    file.Close();
  });
}

void EditShipperNumber(ProgramState& state) {
  ReadSettings(state);
  // What "upsno.dat" holds as far as this screen knows: the number on entry
  // until F10 or Y writes a new one.
  ShipperNumber saved = state.shipperNumber;
  const Window window(kLayout);
  WriteText("Shipper No.   :", kRow, 16, kLabelAttribute);
  WriteText(TextOf(state.shipperNumber), kRow, kColumn, kValueAttribute);

  const bool unsaved = RunFields(
      1, [&](int, bool& changed) { return EditNumber(state.shipperNumber, changed); },
      [&](bool) {
        WriteShipperNumberFile(state, state.shipperNumber);
        // Follows the write, so a later unsaved edit falls back to this number and not to the one
        // on entry.
        saved = state.shipperNumber;
      });
  if (unsaved) state.shipperNumber = saved;
}

}  // namespace shiptab
