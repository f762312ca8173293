// Keyboard and mouse input of the toolkit, and its sounds. Events come from
// the active console; the mouse buttons' state (which button is down, the last
// known position) is kept here, since the console reports presses and
// releases only. Key text: one character, or character 0 followed by the scan
// code for a key without a character.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "ui/window_record.h"

namespace shiptab {

// The mouse as the toolkit last saw it.
struct MouseState {
  bool left = false;
  bool right = false;
  int column = 0;  // 1-based, of the last press or release
  int row = 0;
};

// Does not wait. Clears the record's event fields (shift state, scan code,
// character, buttons) and keyText, then takes at most one pending event. If
// after it a button is down, sets leftButton / rightButton to 1 and puts the
// mouse column in scanCode and the row in character (keyText stays empty; a
// key arriving while a button is held is dropped). Otherwise, if the event
// was a key, reports it: scanCode and character hold its codes, shiftState
// its low 4 bits, keyText its key text. With nothing to report everything is
// empty or 0. A held button is reported again on every call: after acting on
// a press, call WaitMouseRelease.
void ReadKeyOrMouse(WindowRecord& record, std::string& keyText);

// As ReadKeyOrMouse, but blocks until there is something to report: a key,
// or a button down. Every toolkit loop that waits for the operator uses it.
// A script console with an empty script throws ScriptExhausted.
void WaitKeyOrMouse(WindowRecord& record, std::string& keyText);

// Takes at most one pending event, as ReadKeyOrMouse does; true when it was
// the Escape key. Lets a long printout be stopped between lines.
bool EscapeKeyWaiting();

// Returns when no button is down, consuming events meanwhile (keys pressed
// while a button is held are dropped). Returns at once when none is down.
void WaitMouseRelease();

// The remembered button state and last mouse position.
MouseState CurrentMouseState();
// Forgets the remembered buttons (as after start-up). InitWindowRecord calls it.
void ResetMouseState();

// Mouse cursor on or off; nothing happens without a mouse.
void ShowMouse();
void HideMouse();
// Limits the mouse to the record's box; nothing happens without a mouse.
void ConfineMouse(const WindowRecord& record);

// One of the toolkit's sound effects; 11 is the refusal sound.
constexpr int kRefusalSound = 11;
void PlaySound(int number);
// A short tone.
void Beep();

// --- key text ---
// The key text of a key: its character, or char 0 and the scan code when the
// character is 0.
std::string KeyText(int scanCode, int character);
// The key text of a key without a character (F1 to F10, arrows ...).
std::string ScanKeyText(int scanCode);
// The key text of the event the record holds ("" for a mouse event or none).
std::string KeyTextOf(const WindowRecord& record);
// True when the record holds a mouse button event.
inline bool ButtonReported(const WindowRecord& record) {
  return record.leftButton != 0 || record.rightButton != 0;
}
// True when `keyText` equals one of `keys` (exact comparison).
bool KeyInList(const std::string& keyText, const std::vector<std::string>& keys);

}  // namespace shiptab
