// Keyboard, mouse and sounds of the toolkit over the active console. The
// console reports button presses and releases as events; the buttons' state
// between them lives here, so that a held button is reported on every read,
// as the PC mouse driver did.
#include "ui/input.h"

#include "terminal/console.h"
#include "ui/per_console.h"

namespace shiptab {

namespace {

// The remembered buttons and position, for the active console.
MouseState& Mouse() { return PerConsole<MouseState>(); }

// Folds a mouse event into the remembered state.
void TrackMouse(const InputEvent& e) {
  // Keys leave the remembered buttons and position alone, so typing doesn't end a held button.
  if (e.kind == InputKind::Key) return;
  // Any mouse event that isn't a press counts as a release of its button.
  const bool down = e.kind == InputKind::MousePress;
  if (e.button == MouseButton::Left) Mouse().left = down;
  if (e.button == MouseButton::Right) Mouse().right = down;
  Mouse().column = e.column;
  Mouse().row = e.row;
}

}  // namespace

void ReadKeyOrMouse(WindowRecord& record, std::string& keyText) {
  record.shiftState = 0;
  record.scanCode = 0;
  record.character = 0;
  record.leftButton = 0;
  record.rightButton = 0;
  keyText.clear();

  // The result may be empty; the button test below still runs, which is what makes a held button
  // repeat without a new event.
  const std::optional<InputEvent> event = ActiveConsole().PollInput();
  if (event) TrackMouse(*event);
  if (Mouse().left || Mouse().right) {
    record.leftButton = Mouse().left ? 1 : 0;
    record.rightButton = Mouse().right ? 1 : 0;
    // Position shares the fields that otherwise hold key codes: a left press at column 12, row 5
    // gives scanCode 12 and character 5. Callers must test ButtonReported before reading them as a
    // key.
    record.scanCode = static_cast<int16_t>(Mouse().column);
    record.character = static_cast<int16_t>(Mouse().row);
    return;
  }
  if (event && event->kind == InputKind::Key) {
    record.scanCode = event->scanCode;
    record.character = event->character;
    record.shiftState = static_cast<int16_t>(event->shift & 15);
    keyText = KeyText(event->scanCode, event->character);
  }
}

// Any other key taken here is lost, since the local record is discarded. While a button is held
// the result is false even if Escape was the event.
bool EscapeKeyWaiting() {
  WindowRecord events;
  std::string key;
  ReadKeyOrMouse(events, key);
  return key == "\x1b";
}

// Reads before waiting, so a pending event or a held button returns without blocking. The loop
// goes round again after an event with nothing to report, such as the release of the last held
// button.
void WaitKeyOrMouse(WindowRecord& record, std::string& keyText) {
  for (;;) {
    ReadKeyOrMouse(record, keyText);
    if (!keyText.empty() || ButtonReported(record)) return;
    ActiveConsole().WaitInput();
  }
}

void WaitMouseRelease() {
  Console& console = ActiveConsole();
  // Both buttons must be up: releasing the left one while the right is held keeps the loop
  // running.
  while (Mouse().left || Mouse().right) {
    console.WaitInput();
    if (std::optional<InputEvent> e = console.PollInput()) TrackMouse(*e);
  }
}

MouseState CurrentMouseState() { return Mouse(); }

// Affects the active console's state only. A button still held at this point goes unreported until
// its next press event.
void ResetMouseState() { Mouse() = MouseState{}; }

void ShowMouse() {
  Console& console = ActiveConsole();
  if (console.HasMouse()) console.ShowMouse(true);
}

void HideMouse() {
  Console& console = ActiveConsole();
  if (console.HasMouse()) console.ShowMouse(false);
}

void ConfineMouse(const WindowRecord& record) {
  Console& console = ActiveConsole();
  if (console.HasMouse()) console.ConfineMouse(record.top, record.left, record.bottom, record.right);
}

void PlaySound(int number) { ActiveConsole().PlaySound(number); }

void Beep() { ActiveConsole().Beep(); }

std::string KeyText(int scanCode, int character) {
  // The character wins and the scan code is dropped: scan code 28 with character 13 gives just the
  // one character 13.
  if (character != 0) return std::string(1, static_cast<char>(character));
  return ScanKeyText(scanCode);
}

std::string ScanKeyText(int scanCode) {
  // The braces build a two-character string that keeps the leading zero character; a plain C
  // string would end at it.
  return std::string{'\0', static_cast<char>(scanCode)};
}

std::string KeyTextOf(const WindowRecord& record) {
  // Must come first, because for a button event the two codes hold the mouse position.
  if (ButtonReported(record)) return "";
  // Without this test an empty record would give a text of two zero characters instead of "".
  if (record.scanCode == 0 && record.character == 0) return "";
  return KeyText(record.scanCode, record.character);
}

bool KeyInList(const std::string& keyText, const std::vector<std::string>& keys) {
  if (keyText.empty()) return false;
  for (const std::string& k : keys)
    if (k == keyText) return true;
  return false;
}

}  // namespace shiptab
