// The small dialogs of the program: a yes/no question on the bottom line, an
// input box with a title, explanatory lines and one field, a message box
// that waits for a key, one that stays for a moment, a key filter, and the
// check of US state codes. Each dialog uses its own WindowRecord, started
// with InitWindowRecord on every call, saves the screen it covers and
// restores it before returning. Built on the screen primitives, the input
// layer and the field editors of this toolkit; reads today's date from the
// platform clock.
//
// Text lines are tables numbered from 1: element 0 is not read, and lines
// past the end of a table count as absent.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace shiptab {

// Waits for a key that `keySpec` accepts and returns it as key text
// (letters upper-cased). The key spec lists single characters, then "|",
// then the scan codes (as characters) of accepted keys without a character;
// without "|" a key spec of one character is a character set and a longer
// one a scan-code set. In the character set "~" stands for Enter, "`" for
// Esc and "\" for the space bar. Other keys and mouse buttons are passed
// over. The hardware cursor is hidden. An empty key spec accepts any key.
std::string WaitForValidKey(const std::string& keySpec);

// Asks `question` + " (Y/N)?" centred on row 25 in yellow on black and waits
// for Y or N (either case; Esc, Enter and the mouse wait on). Returns 1 for
// yes, 0 for no; the bottom line is restored.
int16_t AskYesNo(const std::string& question);

// Shows an input box: line 1 the title, lines 2-3 above and 4-6 below a
// field of `length` characters, and edits `value` in place until Enter. The
// value "19-39-2999" gives an empty date field and today's date
// ("MM-DD-YYYY") a date field starting at today (both checked with
// IsValidDate on Enter); "(999) 999-9999" gives an empty phone field; any
// other value is edited as upper-case text of `length` characters.
void InputBox(const std::vector<std::string>& lines, std::string& value, int length);

// Shows lines 1 to `count` in a message box with "- Press Any Key to
// Continue -", waits for a key (mouse buttons do not count), restores the
// screen and returns the key's scan code.
int16_t ShowMessageWaitKey(const std::vector<std::string>& lines, int count);

// Shows lines 1 to `count` in a message box for about a second, then
// restores the screen.
void ShowMessageBriefly(const std::vector<std::string>& lines, int count);

}  // namespace shiptab
