// Search, previous, next and Change Index on the current file.
#include "log/browsing.h"

#include <cctype>
#include <cmath>
#include <limits>
#include <vector>

#include "desk/julian_date.h"
#include "desk_services/data_files.h"
#include "desk_services/program_state.h"
#include "ui/dialogs.h"
#include "ui/input.h"
#include "ui/lists.h"
#include "ui/window_record.h"

namespace shiptab {

namespace {

// Indexes are counted from 1 here and in the program state, while the record manager's key numbers
// start at 0. That is why each read passes the index less one: index 4 is key 3.
constexpr int kPickupRecordIndex = 4;
constexpr int kPickupDateIndex = 5;
constexpr int kLogIndexes = 3;

// The bytes are taken by shifting an unsigned value, so the result does not depend on the
// machine's byte order and negative numbers keep their two's complement form. 258 becomes the
// bytes 02 01 00 00.
std::string LittleEndian32(int32_t value) {
  const uint32_t v = static_cast<uint32_t>(value);
  std::string key(4, '\0');
  for (int i = 0; i < 4; ++i) key[static_cast<size_t>(i)] = static_cast<char>((v >> (8 * i)) & 0xFF);
  return key;
}

// Halves round away from zero, so 2.5 gives 3 and -2.5 gives -3. The limits are tested before the
// cast because converting a double outside the range of int32_t is undefined.
int32_t RoundedToInt32(double value) {
  const double r = std::round(value);
  if (r >= static_cast<double>(std::numeric_limits<int32_t>::max()))
    return std::numeric_limits<int32_t>::max();
  if (r <= static_cast<double>(std::numeric_limits<int32_t>::min()))
    return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(r);
}

std::string UpperTrimmed(const std::string& name) {
  size_t n = name.size();
  while (n > 0 && name[n - 1] == ' ') --n;
  std::string text = name.substr(0, n);
  for (char& ch : text) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
  return text;
}

// An index outside the table reads as 1, without changing the state. The callers subtract one and
// use the result as a table position or key number, so it must never be below 1.
int CurrentIndex(ProgramState& state) {
  const int index = state.currentIndex;
  return index >= 1 && index <= kIndexCount ? index : 1;
}

// Previous or next by the current index, silent at the ends.
void Step(ProgramState& state, const char* word) {
  std::string key(30, ' ');
  ReadIntoCurrentEntry(state, word, static_cast<int16_t>(CurrentIndex(state) - 1), key);
}

}  // namespace

// For index 4 the text "12345.6" rounds to 12346, which is hexadecimal 303A, and gives the bytes
// 3A 30 00 00.
std::string SearchKey(int index, const std::string& text) {
  if (index == kPickupRecordIndex) return LittleEndian32(RoundedToInt32(NumberInText(text)));
  if (index == kPickupDateIndex) return LittleEndian32(DateTextToJulian(text));
  return text;
}

void SearchByCurrentIndex(ProgramState& state) {
  const int index = CurrentIndex(state);
  const IndexDefinition& definition = state.logIndexTable[static_cast<size_t>(index - 1)];
  std::vector<std::string> lines = {
      "", "SEARCH SHIPTAB", "Enter the " + UpperTrimmed(definition.name) + " where you",
      "would like to start your search."};
  if (index == kPickupDateIndex) {
    lines.push_back("Use the format of MM-DD-YYYY");
    lines.push_back("to search for date of shipment.");
  }
  std::string value = index == kPickupDateIndex ? "  -  -    " : "";
  InputBox(lines, value, definition.searchLength);
  // The EQ read compares the whole key, so a short text is filled with blanks to the search length
  // and a longer one is cut: with a length of 5, "AB" becomes "AB" and three blanks. The date and
  // number conversions get the filled text too.
  value.resize(static_cast<size_t>(definition.searchLength), ' ');

  std::string key = SearchKey(index, value);
  if (!ReadIntoCurrentEntry(state, "EQ", static_cast<int16_t>(index - 1), key)) Beep();
}

void ShowPreviousEntry(ProgramState& state) { Step(state, "PV"); }
void ShowNextEntry(ProgramState& state) { Step(state, "NX"); }

void ChangeIndex(ProgramState& state) {
  WindowRecord box;
  InitWindowRecord(box);
  box.paintAttribute = MakeAttribute(4, 7);
  box.titleBoxFrameAttribute = MakeAttribute(4, 7);
  box.titleBoxFrameStyle = 2;
  box.titleLinesAttribute = MakeAttribute(0, 7);
  const std::vector<std::string> titleLines = {"", "CHANGE CURRENT INDEX",
                                               "Select the INDEX that you would",
                                               "like to use while looking through",
                                               "the shiptab database."};
  const int offered = state.historyMode != 0 ? kIndexCount : kLogIndexes;
  // The empty item at position 0 makes the list count from 1, so the number chosen is the index
  // itself.
  std::vector<std::string> items = {""};
  for (int i = 0; i < offered; ++i) items.push_back(state.logIndexTable[static_cast<size_t>(i)].name);
  int16_t chosen = state.currentIndex;
  SelectionBox(box, titleLines, items, chosen);
  // A choice outside the offered indexes leaves the current one alone, so the log cannot be
  // switched to index 4 or 5 here.
  if (chosen >= 1 && chosen <= offered) state.currentIndex = chosen;

  std::string key(30, ' ');
  // This read is made even when the index was kept, so leaving the box with Esc also moves to the
  // first entry of the current index.
  ReadIntoCurrentEntry(state, "LO", static_cast<int16_t>(CurrentIndex(state) - 1), key);
}

}  // namespace shiptab
