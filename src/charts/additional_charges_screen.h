// The additional charges screen (Charts, Additional Rate Chart/Setup): the
// pickup record number, the additional charges, the letter rates, the
// default reference number and the printer, monitor and label options of
// the shipper settings, edited in memory and written back as record 1 of
// "upsshipr.dat". Also the frame and field loop that the three settings
// screens share (this one, Shipper Information and Enter Shipper Number).
// Touches the screen, the settings of the program state and
// "upsshipr.dat"; relies on the field editors, the small dialogs and the
// run-time error handler.
#pragma once

#include <cstdint>
#include <functional>

#include "desk_services/program_state.h"
#include "ui/window_record.h"

namespace shiptab {

// Runs the "ADDITIONAL SHIPPING CHARGES AND DEFAULT INFORMATION" screen
// until the operator leaves it with Escape. Reads record 1 of
// "upsshipr.dat" into state.settings first, then edits its 27 fields in
// turn (Enter and Down to the next, Up to the previous, wrapping; F9 does
// nothing): amounts with EditMoney, held to their ranges on Enter only (a
// pickup record number of 8 digits at most; charges and letter rates
// 0..9999; the default reference 0..99999999999; printer type 0..3; label
// type 0..1; label height and start line 0..25), whole-number fields
// stored back rounded; the five option bits as Y/N fields asked again
// until the answer is Y or N. F10 writes record 1 and shows
// "- INFORMATION HAS BEEN SAVED -". Escape on a changed screen asks
// "You have made a change! Save before exiting" (Y writes record 1). On
// leaving, record 1 is read again, so changes not saved are discarded.
// File failures go to the run-time error handler, which retries them.
void EditAdditionalCharges(ProgramState& state);

namespace settings_screen {

// Colours of the settings screens.
constexpr int16_t kFrameAttribute = MakeAttribute(12, 0);  // frame, interior and title
constexpr int16_t kLabelAttribute = MakeAttribute(6, 0);
constexpr int16_t kSaveLineAttribute = MakeAttribute(14, 0);
constexpr int16_t kValueAttribute = MakeAttribute(7, 0);
// Up, Down, Enter, Esc, F9, F10.
constexpr uint16_t kFieldExits = 49205;
constexpr char kSaveLine[] = "F10 to Save Information - ESC)ape to Quit";
constexpr char kSavedMessage[] = "- INFORMATION HAS BEEN SAVED -";
constexpr char kSaveQuestion[] = "You have made a change! Save before exiting";

// Where a settings screen's window, title and save line go.
struct Layout {
  int top, left, bottom, right;
  const char* title;
  int titleColumn;  // the title is on the top row
  int saveLineRow, saveLineColumn;
};

// The framed window of a settings screen: saves the screen under it,
// draws the frame (12 on 0), the title and the save line; the destructor
// puts the screen back.
class Window {
 public:
  explicit Window(const Layout& layout);
  ~Window();
  Window(const Window&) = delete;
  Window& operator=(const Window&) = delete;

 private:
  WindowRecord record_;
};

// Reads record 1 of "upsshipr.dat" into state.settings / writes it back,
// keeping the counters other desks advanced unless the screen changed them
// from `opened`, the settings the screen began with (desk_services/shared_settings.h).
// A failure goes to the run-time error handler, which retries.
void ReadSettings(ProgramState& state);
void WriteSettings(ProgramState& state, const ShipperSettings& opened);

// The field loop of a settings screen. `editField(field, changed)` edits
// field 1..fieldCount and returns its exit code, setting `changed` when the
// value changed. Enter and Down go to the next field, Up to the previous
// (after the last comes the first); F9 does nothing; F10 calls
// `save(true)` and clears the changed mark; Escape on a changed screen asks
// the save question and on Y calls `save(false)`. Returns on Escape: true
// when the screen was left with changes that were not saved.
bool RunFields(int fieldCount, const std::function<int16_t(int field, bool& changed)>& editField,
               const std::function<void(bool byF10)>& save);

}  // namespace settings_screen
}  // namespace shiptab
