// The rate chart screen and its stored form.
#include "charts/rate_chart_screen.h"

#include <algorithm>
#include <string>

#include "charts/chart_cell_editor.h"
#include "charts/rate_chart_printout.h"
#include "desk/chart_files.h"
#include "desk/mask_format.h"
#include "desk_services/runtime_errors.h"
#include "ui/dialogs.h"
#include "ui/field_editor.h"
#include "ui/screen_image.h"
#include "ui/screen_primitives.h"

namespace shiptab {
namespace {

// Shows one zone's 70 charges as a grid and lets the operator edit them cell by cell.
// EditRateChart loops: EditCharge edits one cell of state.rateRecord and returns the code that
// ended it, the save question is settled, and then the code picks the next weight, zone or action.
// RateCellOf places labels, figures and the editor alike, and RateCellWeightAt is its inverse for
// clicks, so the two must change together. The buffer holds a single zone, and reading another
// overwrites it, so a change to be kept must be written before TurnZone runs.
constexpr uint8_t kHorizontalLine = 196;  // ─

constexpr uint8_t kFormAttribute = 14;   // yellow on black
constexpr uint8_t kLineAttribute = 4;    // red on black
constexpr uint8_t kHelpAttribute = 6;    // brown on black
constexpr int kValueAttribute = 7;       // white on black

constexpr int kRowsPerColumn = 15;
constexpr int kFirstRow = 5;
constexpr int kColumnWidth = 13;
constexpr int kChargeWidth = 6;
constexpr uint16_t kCellExits = 60479;  // Up, PgUp, Down, PgDn, Enter, Esc, F5, F6, F8, F9, F10
// The largest figure that fits "###.##" and the six columns of kChargeWidth. The multiplication
// comes first to keep the cents.
constexpr Currency kHighestStoredCharge = 99999 * kCurrencyUnit / 100;  // 999.99

// The key help of rows 22 to 25, in three columns: key name, then its text.
struct KeyHelp {
  int row, keyColumn, textColumn;
  const char* key;
  const char* text;
};
constexpr KeyHelp kKeyHelp[] = {
    {22, 2, 14, "Up Arrow", "Previous Weight"}, {23, 2, 14, "Down Arrow", "Next Weight"},
    {24, 2, 14, "Page Up", "Previous Zone"},    {25, 2, 14, "Page Down", "Next Zone"},
    {22, 30, 35, "F5", "Previous Zone"},        {23, 30, 35, "F6", "Next Zone"},
    {24, 30, 35, "F8", "Clear Current Chart"},  {25, 30, 35, "F9", "Print Rate Chart"},
    {22, 58, 66, "ESC)ape", "Quit"},            {23, 58, 66, "F10", "Save Zone Info"},
};

// Replaces the whole shared buffer, including edits not yet written.
void ReadZone(ProgramState& state, int zone) {
  HandleRuntimeError(state, [&] { ReadRateRecord(state.chartFiles, zone, state.rateRecord); });
}

void WriteZone(ProgramState& state, int zone) {
  HandleRuntimeError(state, [&] { WriteRateRecord(state.chartFiles, zone, state.rateRecord); });
}

void DrawCharge(const RateRecord& record, int weight) {
  const RateCellPosition at = RateCellOf(weight);
  WriteText(FormatWithMask("###.##", Money(RateForWeight(record, weight))), at.row, at.column,
            kValueAttribute);
}

// The zone's number on row 1 and its 70 charges over the form.
void DrawZone(const ProgramState& state, int zone) {
  WriteText(FormatWithMask("##", zone), 1, 6, kValueAttribute);
  for (int weight = 1; weight <= kRatesPerRecord; ++weight) DrawCharge(state.rateRecord, weight);
}

void DrawScreen(const ProgramState& state, int zone) {
  // Assigning the image replaces the entire screen, so it has to come before the texts and charges
  // drawn over it.
  ActiveConsole().screen() = RateChartFormImage();
  WriteText("COMMERCIAL", 1, 60, kFormAttribute);
  DrawZone(state, zone);
}

// Edits the charge of `weight`, storing the result in the rate buffer.
// Returns the exit code; sets `changed` when the charge differs.
int16_t EditCharge(ProgramState& state, int weight, bool& changed, CellClick& click) {
  // `weight` must be 1..70; the array counts from 0, so weight 1 is rate[0].
  Le64& charge = state.rateRecord.rate[weight - 1];
  const RateCellPosition at = RateCellOf(weight);
  if (charge.get() > kHighestStoredCharge || charge.get() < 0) {
    // Wipe the wider figure it was shown with, up to the next weight label.
    const size_t shown = FormatWithMask("###.##", Money(charge.get())).size();
    // The next column's label starts 13 - 4 = 9 columns after this charge, so at most 9 blanks are
    // written. For weight 1 they cover columns 5 to 13, and the label at column 14 survives.
    WriteText(std::string(std::min<size_t>(shown, kColumnWidth - 4), ' '), at.row, at.column,
              kValueAttribute);
    // Done before `before` is taken, so the reset alone does not count as a change.
    charge.set(0);
  }
  const Currency before = charge.get();
  Currency value = before, result = 0;
  int16_t exitCode = exit_code::kNone;
  ChartCellEditor(kCellExits, kChargeWidth, 2, 999 * kCurrencyUnit, 0, value, at.row, at.column,
                  exitCode, 0, 7, 7, 0, ' ', result, click);
  charge.set(value);
  // The flag is only ever set here, never cleared, so it gathers changes over many cells. Typing
  // an old value back in a later edit leaves it set.
  if (value != before) changed = true;
  return exitCode;
}

// The codes that raise the save question. PgUp on the first zone and PgDn on the last count too,
// although TurnZone then stays where it is.
bool LeavesTheZone(int16_t exitCode) {
  return exitCode == exit_code::kEsc || exitCode == exit_code::kPgUp ||
         exitCode == exit_code::F(5) || exitCode == exit_code::kPgDn ||
         exitCode == exit_code::F(6);
}

// PgDn / F6 and PgUp / F5: the next or previous zone of the chart, read and
// shown; nothing beyond the first and the last.
void TurnZone(ProgramState& state, size_t& zoneIndex, int& zone, bool next) {
  // The test for 0 also keeps the unsigned index from wrapping when 1 is subtracted. Steps go
  // through the list, not the numbers: after zone 8 (index 6) comes zone 12 (index 7).
  if (next ? zoneIndex + 1 >= kRateChartZones.size() : zoneIndex == 0) return;
  zoneIndex = next ? zoneIndex + 1 : zoneIndex - 1;
  zone = kRateChartZones[zoneIndex];
  ReadZone(state, zone);
  DrawZone(state, zone);
}

}  // namespace

RateCellPosition RateCellOf(int weight) {
  // Weights run down each column of 15 before the next begins. Weight 46 gives column index 45 /
  // 15 = 3 and remainder 0, hence row 5, column 44; weight 70 gives row 14, column 57.
  const int column = (weight - 1) / kRowsPerColumn;
  return {(weight - 1) % kRowsPerColumn + kFirstRow, kColumnWidth * column + 5};
}

int RateCellWeightAt(int row, int column) {
  if (row < kFirstRow || row >= kFirstRow + kRowsPerColumn) return 0;
  for (int index = 0; index < 5; ++index) {
    const int first = kColumnWidth * index + 5;
    if (column < first || column >= first + kChargeWidth) continue;
    // Row 14 in the last column gives 60 + 14 - 4 = 70. Row 15 there would give 71, which is no
    // weight, so it returns 0.
    const int weight = kRowsPerColumn * index + row - (kFirstRow - 1);
    return weight <= kRatesPerRecord ? weight : 0;
  }
  return 0;
}

ScreenBuffer RateChartFormImage() {
  ScreenBuffer image;
  for (int r = 1; r <= kScreenRows; ++r)
    for (int c = 1; c <= kScreenColumns; ++c) image.at(r, c) = Cell{' ', 7};

  PutText(image, 1, 1, "ZONE", kFormAttribute);
  PutText(image, 1, 34, "UPS RATE CHART", kFormAttribute);
  PutText(image, 1, 71, "DELIVERIES", kFormAttribute);
  for (int row : {3, 21})
    for (int c = 1; c <= kScreenColumns; ++c) image.at(row, c) = Cell{kHorizontalLine, kLineAttribute};

  for (int weight = 1; weight <= kRatesPerRecord; ++weight) {
    const RateCellPosition at = RateCellOf(weight);
    // Labels start four columns before the charge: for weight 1 the label takes columns 1 and 2,
    // and two blanks separate it from the figure at column 5.
    PutText(image, at.row, at.column - 4, FormatWithMask("##", weight), kFormAttribute);
  }
  for (const KeyHelp& help : kKeyHelp) {
    PutText(image, help.row, help.keyColumn, help.key, kFormAttribute);
    PutText(image, help.row, help.textColumn, help.text, kHelpAttribute);
  }
  return image;
}

void EditRateChart(ProgramState& state) {
  size_t zoneIndex = 0;
  int zone = kRateChartZones[zoneIndex];
  ReadZone(state, zone);
  DrawScreen(state, zone);
  int weight = 1;
  bool changed = false;

  for (;;) {
    CellClick click;
    const int16_t exitCode = EditCharge(state, weight, changed, click);

    // Has to come before the switch, because TurnZone reads the next record over the buffer and
    // Escape returns at once.
    if (LeavesTheZone(exitCode) && changed &&
        AskYesNo("You have made a change! Save before exiting") == 1) {
      WriteZone(state, zone);
      changed = false;
    }

    switch (exitCode) {
      case exit_code::kNone:  // a left click: to the charge under it, if any
        // A click outside every charge yields 0, and the same cell is edited again.
        if (const int clicked = RateCellWeightAt(click.row, click.column); clicked != 0) weight = clicked;
        break;
      case exit_code::F(8):
        if (AskYesNo("Zero All Fields") == 1) {
          state.rateRecord = RateRecord{};
          DrawZone(state, zone);
        }
        break;
      case exit_code::kUp:
        weight = weight == 1 ? kRatesPerRecord : weight - 1;
        break;
      case exit_code::kDown:
      case exit_code::kEnter:
        weight = weight == kRatesPerRecord ? 1 : weight + 1;
        break;
      case exit_code::kPgDn:
      case exit_code::F(6):
        TurnZone(state, zoneIndex, zone, true);
        break;
      case exit_code::kPgUp:
      case exit_code::F(5):
        TurnZone(state, zoneIndex, zone, false);
        break;
      case exit_code::kEsc:
        return;
      case exit_code::F(9):
        PrintRateCharts(state);
        break;
      case exit_code::F(10):
        changed = false;
        WriteZone(state, zone);
        ShowMessageWaitKey({"", "- INFORMATION HAS BEEN SAVED -"}, 1);
        break;
      default:
        break;
    }
  }
}

}  // namespace shiptab
