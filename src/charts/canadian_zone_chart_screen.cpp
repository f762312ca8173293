// The Canadian zone chart screen.
#include "charts/canadian_zone_chart_screen.h"

#include <cmath>
#include <cstring>
#include <string>

#include "charts/chart_cell_editor.h"
#include "charts/us_zone_chart_screen.h"
#include "charts/zone_chart_keys.h"
#include "charts/zone_chart_printouts.h"
#include "desk/chart_files.h"
#include "desk/field_text.h"
#include "desk/mask_format.h"
#include "desk_services/runtime_errors.h"
#include "ui/field_editor.h"
#include "ui/screen_primitives.h"

namespace shiptab {
namespace {

// Shows the Canadian zone table as seven side-by-side blocks of 24 records and edits it one cell
// at a time. Record and field numbers, both counted from 1, are the cursor; small functions turn
// them into screen positions and CellAt turns a click back into them. Edits go straight into the
// table in the program state and set a shared changed flag. The main loop edits the current cell,
// then uses its exit code to follow a click, move the cursor or run a command on the file or
// printer.
constexpr int kRowsPerBlock = 24;
constexpr int kBlockCount = 7;
constexpr int kBlockWidth = 11;
constexpr int kFieldCount = 3;
constexpr uint16_t kCellExits = 57397;  // Up, Down, Enter, Esc, F8, F9, F10
constexpr int kValueAttribute = 7;      // 7 on 0

// Records run down a block and then on to the next: record 25 is row 1 with base column 12, and
// record 168 is row 24 with base column 67.
int RowOf(int record) { return (record - 1) % kRowsPerBlock + 1; }
int BaseColumnOf(int record) { return 1 + kBlockWidth * ((record - 1) / kRowsPerBlock); }
// Offsets from a block's base column: low prefix, high prefix, zone.
constexpr int kFieldOffset[kFieldCount + 1] = {0, 2, 6, 10};
// Index 0 is a filler in both tables, because fields are numbered from 1.
constexpr int kFieldWidth[kFieldCount + 1] = {0, 3, 3, 2};

// Record 1 is element 0 of the table. The number is not checked, so callers must keep it within
// 1..kCanadianZoneRecordCount.
CanadianZoneRecord& RowAt(ProgramState& state, int record) {
  return state.canadianZoneTable[static_cast<size_t>(record - 1)];
}

void DrawChart(ProgramState& state) {
  for (int k = 1; k <= kCanadianZoneRecordCount; ++k) {
    const CanadianZoneRecord& row = RowAt(state, k);
    const int r = RowOf(k), c = BaseColumnOf(k);
    WriteText(ShownText(row.lowPrefix), r, c + 2, kValueAttribute);
    WriteText(ShownText(row.highPrefix), r, c + 6, kValueAttribute);
    WriteText(FormatWithMask("##", row.zone), r, c + 10, kValueAttribute);
  }
}

// The record and field under a click, if the click is on a cell. A zone
// cell reaches into the next block's first column, so every block is tried.
bool CellAt(int row, int column, int& record, int& field) {
  if (row < 1 || row > kRowsPerBlock) return false;
  for (int block = 0; block < kBlockCount; ++block) {
    // At column 12 the offset is 11 in the first block, the second character of its zone, though
    // block two also starts there. Row 3, column 14 has offset 2 in the second block, which gives
    // record 27, low prefix.
    const int offset = column - (1 + kBlockWidth * block);
    for (int f = 1; f <= kFieldCount; ++f) {
      if (offset >= kFieldOffset[f] && offset < kFieldOffset[f] + kFieldWidth[f]) {
        record = block * kRowsPerBlock + row;
        field = f;
        return true;
      }
    }
  }
  // On a miss, record and field keep their values, so the cursor stays where it was.
  return false;
}

// Edits a prefix: three characters, stored blank-padded into `field`.
int16_t EditPrefix(char* field, size_t length, int row, int column, bool& changed) {
  const std::string before = ShownText(std::string_view(field, 3));
  std::string text = before;
  int16_t exitCode = exit_code::kNone;
  EditText(kCellExits, 3, text, {.row = row, .column = column}, case_mode::kUpper, exitCode,
           kEditedInReverse);
  // An untouched prefix is not rewritten, so zero bytes in a cell never filled in stay as they
  // are.
  if (text != before) {
    // Blanks the whole field first, since the high prefix field is longer than the three
    // characters copied into it.
    std::memset(field, ' ', length);
    std::memcpy(field, text.data(), 3);
    changed = true;
  }
  return exitCode;
}

int16_t EditZone(CanadianZoneRecord& row, int r, int column, bool& changed, CellClick& click) {
  const int16_t before = row.zone.get();
  // The cell editor works in Currency while the record holds a plain whole number, so the zone is
  // scaled up here and back down after the edit: 54 goes in as 54 * kCurrencyUnit and comes back
  // as 54.
  Currency value = static_cast<Currency>(before) * kCurrencyUnit, result = 0;
  int16_t exitCode = exit_code::kNone;
  ChartCellEditor(kCellExits, 2, 0, 89 * kCurrencyUnit, 0, value, r, column, exitCode, 0, 7, 7, 0,
                  ' ', result, click);
  const auto after = static_cast<int16_t>(std::llround(static_cast<double>(value) / kCurrencyUnit));
  if (after != before) {
    row.zone.set(after);
    changed = true;
  }
  return exitCode;
}

int16_t EditCell(ProgramState& state, int record, int field, bool& changed, CellClick& click) {
  CanadianZoneRecord& row = RowAt(state, record);
  const int r = RowOf(record);
  const int column = BaseColumnOf(record) + kFieldOffset[field];
  // Passes the real size of the field, so that EditPrefix can blank all of it.
  if (field == 1) return EditPrefix(row.lowPrefix, sizeof row.lowPrefix, r, column, changed);
  if (field == 2) return EditPrefix(row.highPrefix, sizeof row.highPrefix, r, column, changed);
  return EditZone(row, r, column, changed, click);
}

void WriteAllRows(ProgramState& state) {
  // Each row gets its own call of the error handler, so a retry repeats that one row and not those
  // already written.
  for (int i = 1; i <= kCanadianZoneRecordCount; ++i)
    HandleRuntimeError(state, [&] { WriteCanadianZoneRecord(state.chartFiles, i, RowAt(state, i)); });
}

void WriteBlankRows(ProgramState& state) {
  // Value-initialised to zeros and written from here, leaving the table in memory untouched.
  const CanadianZoneRecord blank{};
  for (int i = 1; i <= kCanadianZoneRecordCount; ++i)
    HandleRuntimeError(state, [&] { WriteCanadianZoneRecord(state.chartFiles, i, blank); });
}

void ReadAllRows(ProgramState& state) {
  for (int i = 1; i <= kCanadianZoneRecordCount; ++i) {
    // Reads directly over the table row, discarding edits made to it.
    HandleRuntimeError(state, [&] { state.chartFiles.canadianZones.Read(static_cast<uint32_t>(i), &RowAt(state, i)); });
  }
}

}  // namespace

void EditCanadianZoneChart(ProgramState& state) {
  // Replaces the whole screen, so it must come before the cells are drawn. Each column given is a
  // block's base column plus 5, the gap between its low and high prefix.
  ActiveConsole().screen() = ZoneChartFormImage({6, 17, 28, 39, 50, 61, 72});
  DrawChart(state);
  int record = 1, field = 1;
  bool changed = false;
  const ZoneChartActions actions{[&] { WriteAllRows(state); }, [&] { WriteBlankRows(state); },
                                 [&] { ReadAllRows(state); },
                                 [&] { PrintCanadianZoneChart(state); }};

  for (;;) {
    // Made anew for each edit, so a position from an earlier click cannot carry over. Only the
    // zone editor fills it in.
    CellClick click;
    const int16_t exitCode = EditCell(state, record, field, changed, click);
    if (exitCode == exit_code::kNone) {  // a left click: to the cell under it, if any
      CellAt(click.row, click.column, record, field);
    } else if (!MoveZoneChartCursor(exitCode, kCanadianZoneRecordCount, kFieldCount, record,
                                    field) &&
               HandleZoneChartCommand(exitCode, changed, actions)) {
      // Reached when the key was not a cursor move and the command handler returned true; after
      // other commands the loop edits the same cell again.
      return;
    }
  }
}

}  // namespace shiptab
