// The field editors of the data-entry screens: `EditText` (free text of a
// fixed length), `EditMaskedField` (text shaped by a mask: ZIP and postal
// codes, dates, phone numbers, times of day), `EditMoney` (adding-machine
// entry of amounts) and the date check `IsValidDate`. Each editor owns the
// keyboard until the operator leaves the field with a key the caller allows
// and reports that key as an exit code. They draw only their own field and
// move the hardware cursor; they rely on the screen and input primitives of
// the toolkit and on the `Currency` type of platform/currency.h.
#pragma once

#include <cstdint>
#include <string>

#include "platform/currency.h"

namespace shiptab {

// Exit-key flags: each bit lets one key leave a field.
namespace exit_flag {
constexpr uint16_t kUp = 1, kPgUp = 2, kDown = 4, kPgDn = 8, kEnter = 16, kEsc = 32;
// F1 to F10: bit n + 5 for Fn.
constexpr uint16_t F(int n) { return static_cast<uint16_t>(1u << (n + 5)); }
// The flag words the screens pass.
constexpr uint16_t kStandard = 32821;        // Up, Down, Enter, Esc, F10
constexpr uint16_t kStandardF1 = 32885;      // ... and F1
constexpr uint16_t kStandardF2 = 32949;      // ... and F2
constexpr uint16_t kStandardF9 = 49205;      // Up, Down, Enter, Esc, F9, F10
constexpr uint16_t kStandardF1F9 = 49269;    // ... and F1
constexpr uint16_t kStandardF8F9 = 57397;    // Up, Down, Enter, Esc, F8, F9, F10
}  // namespace exit_flag

// Exit codes reported by the editors. 0 means "not finished" and is never
// returned by a key.
namespace exit_code {
constexpr int16_t kNone = 0, kUp = 1, kPgUp = 2, kDown = 3, kPgDn = 4, kEnter = 5, kEsc = 7;
// F1 to F10 give 8 to 17.
constexpr int16_t F(int n) { return static_cast<int16_t>(n + 7); }
}  // namespace exit_code

// Case modes of `EditText` and `EditMaskedField`; the masked editor also
// reads the value as a field type (3 date, 4 phone number, 5 time of day).
namespace case_mode {
constexpr int kAsTyped = 0, kUpper = 1, kLower = 2;
constexpr int kDate = 3, kPhone = 4, kTime = 5;
}  // namespace case_mode

// The exit-flag bit a key (key text: one character, or character 0 and the
// scan code) stands for, with its exit code; {0, 0} for keys that are not
// exit keys (Up, PgUp, Down, PgDn, Enter, Esc, F1 to F10 are).
struct ExitKey {
  uint16_t flag = 0;
  int16_t code = exit_code::kNone;
};
ExitKey ExitKeyFor(const std::string& keyText);

// Where a field stands on the screen.
struct FieldPosition {
  int row = 1;
  int column = 1;
};

// The PC colours of a field while it is edited and once it is left.
struct FieldColours {
  int editForeground = 0;
  int editBackground = 7;
  int finishedForeground = 7;
  int finishedBackground = 0;
};
// Black on grey while edited, grey on black once left: the forms and charts.
constexpr FieldColours kEditedInReverse{0, 7, 7, 0};
// Grey on black while edited, black on grey once left: the input boxes and
// the label set-up.
constexpr FieldColours kLeftInReverse{7, 0, 0, 7};

// Edits `text` as a field of `length` characters at `at`.
// Code-0 characters become blanks and the text is cut or blank-padded to
// `length` on entry and on exit. Printable characters (32 to 126) are
// converted by `caseMode` (0 as typed, 1 upper, 2 lower) and overwrite, or in
// insert mode (Ins) are inserted at the cursor; Left, Right, Home, End,
// Backspace, Del and Alt+C/L/R (centre, left-, right-justify), Alt+D (blank)
// and Alt+B (back to the entry text) edit. A key whose flag is in `flags`
// ends the editor with its exit code in `exitCode`; arrows, page keys,
// Enter, Esc and F-keys without their flag are ignored; any other key beeps.
// The field is drawn in the editing colours while the editor runs and once
// in the finished colours when it ends. Never returns without an exit key.
void EditText(uint16_t flags, int length, std::string& text, FieldPosition at, int caseMode,
              int16_t& exitCode, FieldColours colours);

// Edits `text` through `mask` at `at`; the field is as long as the
// mask. Mask characters: the literals ( ) - / \ [ ] { } : < > . = + ; , ?
// A-Z a-z and the blank are forced into the text and skipped by the cursor;
// a digit d accepts the blank and the characters 33 to d's code (so the
// digits 0 to d); & accepts a letter or the blank; anything else accepts any
// printable character. A refused character beeps. Left, Right, Home, End,
// Backspace, Del and Alt+D (back to the entry text) edit; there is no insert
// mode. `caseMode` 1 or 2 converts letters; as a field type, 3 checks a date
// on Enter (unless blank) with `IsValidDate`, 4 checks at every exit that the
// ten digit positions of a phone number are all blank or all filled to the
// last one, 5 checks a time of day ("HH:MMS") at every exit and settles its
// A/P suffix. A refused field beeps, returns the cursor to the start and
// editing goes on. Arrows and page keys without their flag are ignored;
// Enter, Esc, F-keys without their flag and other keys beep.
// A mask of literals only returns at once with `exitCode` unchanged.
void EditMaskedField(uint16_t flags, std::string& text, FieldPosition at, int caseMode,
                     int16_t& exitCode, const std::string& mask, FieldColours colours);

// Edits an amount in a field `width` characters wide at `at` with
// `decimals` decimals (0 to 4; at most 14 whole-number digits), adding-
// machine style: digits enter from the right, "." makes the digits typed so
// far the whole-number part, "-" flips the sign, Backspace/Del/Left drop the last digit, Alt+R restores the entry
// value, Alt+D and F7 (unless F7 is an exit key) give zero. Enter leaves
// only when `minimum` <= value <= `maximum` (else it beeps); other flagged
// keys leave at once. Arrows, page keys, Enter, Esc and F-keys without their
// flag and other characters are ignored; other extended keys beep. On exit
// `value` and `copy` hold the amount (exact to 4 decimals) and the field is
// shown in the finished colours.
void EditMoney(uint16_t flags, int width, int decimals, Currency maximum, Currency minimum,
               Currency& value, FieldPosition at, int16_t& exitCode, FieldColours colours,
               Currency& copy);

// The adding-machine state behind `EditMoney`, for editors that show an
// amount the same way (the chart cells): n is the amount times 10^decimals,
// limited to the digits the picture has room for.
class MoneyEntry {
 public:
  // `width` is the whole field (the point included when decimals > 0).
  MoneyEntry(int width, int decimals, Currency value);

  void Digit(int digit);
  void Point();
  void Minus();
  void DropDigit();
  void Restore() { n_ = entry_; }
  void Clear() { n_ = 0; }

  // Acts on one key (key text as ExitKeyFor reads it) as the amount editors
  // do: a key whose flag is in `flags` ends the editing and its exit code is
  // returned, except Enter while the amount is outside minimum..maximum
  // (refused with a beep); F7 without its flag clears; other exit keys
  // without their flag are ignored; digits, ".", "-", Backspace, Del, Left,
  // Alt+R and Alt+D edit; other characters are ignored and other extended
  // keys beep. Returns exit_code::kNone while editing goes on.
  int16_t HandleKey(const std::string& key, uint16_t flags, Currency minimum, Currency maximum);

  // The field text: the amount right-aligned in its picture of "#"
  // positions and a point, the empty left part filled with `fill`.
  std::string Picture(char fill = ' ') const;
  // The amount as a `Currency` (exact for decimals up to 4).
  Currency Value() const;
  int64_t scaled() const { return n_; }

 private:
  int width_, decimals_, digits_;
  int64_t n_, entry_;
};

// 1 when `date` ("MM-DD-YYYY") is a calendar date of the years 1901 to
// 2099, else 0. The month, day and year positions must hold digits.
int16_t IsValidDate(const std::string& date);

}  // namespace shiptab
