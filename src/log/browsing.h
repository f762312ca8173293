// Browsing the current file from the main screen: search by the current
// index (F1), previous and next entry (F5, F6) and Change Index. Each ends
// with the entry found, or the unchanged one, as the current entry; the main
// loop shows it. Touches the current file through the keyword layer and the
// screen through the toolkit's dialogs; relies on the program state.
#pragma once

#include <cstdint>
#include <string>

#include "desk/reference_number.h"  // NumberInText

namespace shiptab {

struct ProgramState;

// The key for index `index` (1 to 5) from the text typed in the search box:
// indexes 1 to 3 the text itself; 4 the number written in it, rounded to a
// whole number, as a 4-byte little-endian integer; 5 the Julian Day Number
// of the date "MM-DD-YYYY" as a 4-byte little-endian integer (0 when the
// text is not a date).
std::string SearchKey(int index, const std::string& text);

// F1: asks for a key of the current index in the "SEARCH SHIPTAB" input
// box and reads the entry whose key equals it. No such entry: a beep and the
// current entry stays.
void SearchByCurrentIndex(ProgramState& state);

// F5 / F6: the previous / next entry by the current index. At either end the
// read fails silently and the current entry stays.
void ShowPreviousEntry(ProgramState& state);
void ShowNextEntry(ProgramState& state);

// Change Index: the "CHANGE CURRENT INDEX" selection box offering the
// log's three indexes, or all five in history mode; the chosen one becomes
// the current index (Esc keeps it), and its first entry the current entry
// (unchanged when the read fails).
void ChangeIndex(ProgramState& state);

}  // namespace shiptab
