// The main screen image, built once, and the writing of the current entry
// and its charges onto it.
#include "log/main_screen.h"

#include <cstdlib>
#include <string>

#include "desk/field_text.h"
#include "desk/julian_date.h"
#include "desk/mask_format.h"
#include "desk_services/program_state.h"
#include "desk_services/state_charges.h"
#include "ui/screen_image.h"
#include "ui/screen_primitives.h"
#include "ui/window_record.h"

namespace shiptab {

namespace {

constexpr uint8_t kLabel = 14;     // 14 on 0: labels and the background
constexpr uint8_t kHelpFrame = 2;  // 2 on 0
constexpr uint8_t kHelpText = 6;   // 6 on 0
constexpr uint8_t kSummary = 6;    // 6 on 0
constexpr uint8_t kTotal = 12;     // 12 on 0
constexpr int kValue = 7;          // 7 on 0: the values
constexpr int kIndexState = 4;     // 4 on 0: index name and history state

// A label at column 1 with its colon at column 14.
void Label(ScreenBuffer& image, int row, const std::string& text) {
  PutText(image, row, 1, text, kLabel);
  // Texts of 14 characters, such as "Declared Val :", bring their own colon in column 14; shorter
  // ones get it here, which keeps the colons in one column.
  if (text.size() < 14) PutText(image, row, 14, ":", kLabel);
}

// One line of the help box: key, dash and what it does.
void HelpLine(ScreenBuffer& image, int row, const std::string& key, const std::string& text) {
  PutText(image, row, 50, key, kLabel);
  PutText(image, row, 57, "-", kLabel);
  PutText(image, row, 59, text, kHelpText);
}

ScreenBuffer BuildMainScreenImage() {
  ScreenBuffer image;
  // Every cell gets a blank in the label colour first, so the image covers whatever was on the
  // screen when it is copied there.
  for (int r = 1; r <= kScreenRows; ++r)
    for (int c = 1; c <= kScreenColumns; ++c) image.at(r, c) = Cell{' ', kLabel};

  Label(image, 2, "Reference #");
  Label(image, 3, "Company");
  Label(image, 4, "Attention");
  Label(image, 5, "Address");
  Label(image, 6, "City");
  Label(image, 7, "State");
  Label(image, 8, "Zip");
  Label(image, 9, "Residential");
  Label(image, 10, "Zone");
  Label(image, 11, "Weight");
  Label(image, 12, "Oversize");
  Label(image, 13, "Declared Val :");
  Label(image, 14, "Groundtrac");
  Label(image, 15, "Call Tag");
  Label(image, 16, "COD Amount");
  Label(image, 17, "Instructions :");
  Label(image, 18, "Alt Control");
  Label(image, 19, "Pickup Record:");
  // Ends at column 36, directly before the ship date that ShowCurrentEntry writes from column 37
  // in history mode.
  PutText(image, 19, 27, "Ship Date:", kLabel);

  // Help box, with its divider on row 7.
  PutFrame(image, 2, 47, 10, 80, 2, kHelpFrame);
  // Separates the keys from the Index and History lines; their values are not part of the image
  // and come from ShowCurrentEntry.
  image.at(7, 47) = Cell{204, kHelpFrame};  // ╠
  for (int c = 48; c < 80; ++c) image.at(7, c) = Cell{205, kHelpFrame};  // ═
  image.at(7, 80) = Cell{185, kHelpFrame};  // ╣
  HelpLine(image, 3, "F1", "Search Records");
  HelpLine(image, 4, "F5", "Previous Record");
  HelpLine(image, 5, "F6", "Next Record");
  HelpLine(image, 6, "Escape", "Close Pull Down Menu");
  PutText(image, 8, 50, "Index", kLabel);
  PutText(image, 8, 57, ":", kLabel);
  PutText(image, 9, 50, "History:", kLabel);

  // Charges summary box.
  PutFrame(image, 20, 1, 24, 41, 2, kSummary);
  PutText(image, 20, 4, "UPS Shipping Charges Summary", kSummary);
  PutText(image, 21, 4, "Freight", kLabel);
  PutText(image, 21, 23, "Call Tag", kLabel);
  PutText(image, 22, 4, "Insurance", kLabel);
  PutText(image, 22, 23, "Gnd Trac", kLabel);
  PutText(image, 23, 4, "COD", kLabel);
  PutText(image, 23, 26, "Total", kTotal);
  return image;
}

std::string YesNo(int16_t flag) { return flag != 0 ? "Y" : "N"; }

std::string RightAligned(int value, size_t width) {
  std::string text = std::to_string(value);
  // The size test also keeps the unsigned subtraction from wrapping round. 12 in width 4 becomes
  // two blanks and "12"; a number that is already wider is returned uncut.
  if (text.size() < width) text.insert(0, width - text.size(), ' ');
  return text;
}

std::string Amount(Currency amount) { return FormatWithMask("####.##", Money(amount)); }

}  // namespace

const ScreenBuffer& MainScreenImage() {
  // Built once on first use. The entry form starts from this same image, so a moved label moves
  // there as well.
  static const ScreenBuffer image = BuildMainScreenImage();
  return image;
}

void ShowMainScreenImage() {
  ActiveConsole().screen() = MainScreenImage();
}

std::string FormatPickupRecord(int32_t pickupRecord) {
  // Widened before the sign is dropped, because the absolute value of the smallest 32-bit number
  // does not fit in 32 bits.
  const std::string digits = std::to_string(std::llabs(static_cast<long long>(pickupRecord)));
  // Joins the first three digits, up to three more and the last two: 12345678 becomes "123 456
  // 78".
  std::string text = digits.substr(0, 3) + " " + (digits.size() > 3 ? digits.substr(3, 3) : "") +
                     " " + (digits.size() > 2 ? digits.substr(digits.size() - 2) : digits);
  // Ten places is the longest result, so padding shorter ones to that width wipes what an earlier
  // record left on the row.
  if (text.size() < 10) text.append(10 - text.size(), ' ');
  return text;
}

// Writes values only and relies on a screen image with the labels being there already. The main
// screen and the entry form share it, since both have the fields on the same rows.
void ShowCurrentEntry(ProgramState& state) {
  const ShipmentEntry& e = state.currentEntry;
  WriteText(ShownText(e.REFERENCE), 2, 16, kValue);
  WriteText(ShownText(e.COMPANY), 3, 16, kValue);
  WriteText(ShownText(e.NAME), 4, 16, kValue);
  WriteText(ShownText(e.ADDRESS), 5, 16, kValue);
  WriteText(ShownText(e.CITY), 6, 16, kValue);
  WriteText(ShownText(e.STATE), 7, 16, kValue);
  WriteText(ShownText(e.ZIP), 8, 16, kValue);
  WriteText(YesNo(e.RESDEL), 9, 16, kValue);
  WriteText(RightAligned(e.ZONE, 4), 10, 16, kValue);
  // 99 stands for a letter; its text has four characters like the right-aligned number, so either
  // one fully covers the other.
  WriteText(e.LBS == 99 ? std::string(" LTR") : RightAligned(e.LBS, 4), 11, 16, kValue);
  WriteText(YesNo(e.OS), 12, 16, kValue);
  WriteText(Amount(e.VALUE.get()), 13, 16, kValue);
  WriteText(YesNo(e.GROUNDTRAC), 14, 16, kValue);
  WriteText(YesNo(e.CALLTAG), 15, 16, kValue);
  WriteText(Amount(e.COD.get()), 16, 16, kValue);
  WriteText(ShownText(e.INSTRUCTIONS), 17, 16, kValue);
  WriteText(ShownText(e.ALTCONTROL), 18, 16, kValue);
  // Outside history mode row 19 is not written, so values from a history record stay there until a
  // screen image is drawn again.
  if (state.historyMode != 0) {
    WriteText(FormatPickupRecord(e.PICKUPRECORD.get()), 19, 16, kValue);
    WriteText(JulianToDateText(e.SHIPDATE.get()), 19, 37, kValue);
  }
  ShowChargeSummary(state);
  // On the form these places belong to the key box: a 16-character index name from column 59 of
  // row 8 would overwrite "Abort Entry", and row 9 is the divider.
  if (state.entryFormOpen) return;
  // The index number counts from 1 while the table counts from 0, so 3 reads element 2. A number
  // out of range falls back to the first index instead of reading past the table.
  const int index = state.currentIndex >= 1 && state.currentIndex <= kIndexCount ? state.currentIndex : 1;
  std::string name = state.logIndexTable[static_cast<size_t>(index - 1)].name;
  // Pads or cuts to 16 characters, so a short name erases a longer one shown before; "ON " has its
  // blank for the same reason.
  name.resize(16, ' ');
  WriteText(name, 8, 59, kIndexState);
  WriteText(state.historyMode != 0 ? "ON " : "OFF", 9, 59, kIndexState);
}

void ShowChargeSummary(ProgramState& state) {
  // All parts are computed before the first write, so if the rate file cannot be read and this
  // throws, the earlier figures stay whole instead of being half replaced.
  const ChargeParts parts = ComputeChargeParts(state, state.currentEntry);
  WriteText(Amount(parts.freight), 21, 15, kValue);
  WriteText(Amount(parts.insurance), 22, 15, kValue);
  WriteText(Amount(parts.cod), 23, 15, kValue);
  WriteText(Amount(parts.callTag), 21, 32, kValue);
  WriteText(Amount(parts.groundTrac), 22, 32, kValue);
  WriteText(Amount(parts.total), 23, 32, kValue);
}


}  // namespace shiptab
