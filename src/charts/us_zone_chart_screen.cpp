// The US zone chart screen and the stored form of both zone chart screens.
#include "charts/us_zone_chart_screen.h"

#include <cmath>
#include <string>

#include "charts/chart_cell_editor.h"
#include "charts/zone_chart_keys.h"
#include "charts/zone_chart_printouts.h"
#include "desk/chart_files.h"
#include "desk/mask_format.h"
#include "desk_services/runtime_errors.h"
#include "ui/field_editor.h"
#include "ui/screen_image.h"
#include "ui/screen_primitives.h"

namespace shiptab {
namespace {

// Shows the zone table as two pages of four blocks of 24 rows and edits it one cell at a time.
// EditUsZoneChart loops: EditCell runs a field editor on the cell under the cursor, stores the
// result straight into state.zoneTable and returns the exit code, which the loop turns into a
// cursor move, a page change or a chart command. The file is reached only through the three row
// loops handed over as actions, so until one of them runs, edits exist in memory alone.
constexpr uint8_t kVerticalLine = 179;    // │
constexpr uint8_t kHorizontalLine = 196;  // ─
constexpr uint8_t kCorner = 192;          // └

// Four blocks of 24 rows make the 96 records, and four times 20 columns fill the 80 of the screen;
// change these three together.
constexpr int kRecordsPerPage = 96;
constexpr int kRowsPerBlock = 24;
constexpr int kBlockWidth = 20;
constexpr int kFieldCount = 6;
constexpr uint16_t kCellExits = 57407;  // Up, PgUp, Down, PgDn, Enter, Esc, F8, F9, F10
constexpr int kValueAttribute = 7;      // 7 on 0

// The word of one letter column: `word` downwards from `top` in column 1.
void PutDownwards(ScreenBuffer& image, int top, const std::string& word) {
  for (size_t i = 0; i < word.size(); ++i)
    image.at(top + static_cast<int>(i), 1) = Cell{static_cast<uint8_t>(word[i]), 2};
}

// Where the cursor is: the page (0 or 1), the record on the page (1..96)
// and the field (1 low prefix, 2 high prefix, 3..6 the four zones).
struct UsCursor {
  int page = 0;
  int record = 1;
  int field = 1;
};

// Records run down a block before moving right: record 25 gives row (25 - 1) % 24 + 1 = 1 and base
// column 1 + 20 * 1 = 21.
int RowOf(int record) { return (record - 1) % kRowsPerBlock + 1; }
int BaseColumnOf(int record) { return 1 + kBlockWidth * ((record - 1) / kRowsPerBlock); }
// The first screen column of a field of a block whose base column is c.
int FieldColumn(int c, int field) {
  // With c = 21 the six fields start at 22, 26, 30, 33, 36 and 39.
  if (field == 1) return c + 1;
  if (field == 2) return c + 5;
  return c + 9 + 3 * (field - 3);
}

// Page 1, record 1 is index 96. The index is not checked, so the cursor must already be in range;
// the reference lets an edit land in the table itself.
ZoneRecord& RowAt(ProgramState& state, const UsCursor& at) {
  return state.zoneTable[static_cast<size_t>(at.page * kRecordsPerPage + at.record - 1)];
}

Le16& FieldOf(ZoneRecord& row, int field) {
  switch (field) {
    case 1: return row.lowPrefix;
    case 2: return row.highPrefix;
    case 3: return row.groundZone;
    case 4: return row.threeDaySelectZone;
    case 5: return row.secondDayAirZone;
    default: return row.nextDayAirZone;
  }
}

std::string PrefixText(int16_t prefix) {
  return MoneyEntry(3, 0, static_cast<Currency>(prefix) * kCurrencyUnit).Picture('0');
}

void DrawPage(ProgramState& state, int page) {
  for (int k = 1; k <= kRecordsPerPage; ++k) {
    const ZoneRecord& row = RowAt(state, UsCursor{page, k, 1});
    const int r = RowOf(k), c = BaseColumnOf(k);
    WriteText(PrefixText(row.lowPrefix.get()), r, c + 1, kValueAttribute);
    WriteText(PrefixText(row.highPrefix.get()), r, c + 5, kValueAttribute);
    // The mask puts a zone every three columns, matching FieldColumn for fields 3 to 6; if one
    // changes, the editor would open beside the drawn value.
    WriteText(FormatWithMask("## ## ## ##", row.groundZone, row.threeDaySelectZone,
                             row.secondDayAirZone, row.nextDayAirZone),
              r, c + 9, kValueAttribute);
  }
}

// The cell under a click, if the click is on one of the page's cells.
bool CellAt(int row, int column, UsCursor& at) {
  // On a miss `at` keeps its old value. A hit sets record and field but never the page: row 3,
  // column 33 is block 1, offset 12, hence field 4 of record 24 + 3 = 27.
  if (row < 1 || row > kRowsPerBlock || column < 2 || column > 80) return false;
  const int block = (column - 1) / kBlockWidth;
  const int offset = column - (1 + kBlockWidth * block);  // 1..19 within the block
  for (int field = 1; field <= kFieldCount; ++field) {
    const int first = FieldColumn(1, field) - 1;
    const int width = field <= 2 ? 3 : 2;
    if (offset >= first && offset < first + width) {
      at.record = block * kRowsPerBlock + row;
      at.field = field;
      return true;
    }
  }
  return false;
}

// Edits the cell under the cursor, storing the value back into the table.
// Returns the exit code; `changed` is set when the value differs.
int16_t EditCell(ProgramState& state, const UsCursor& at, bool& changed, CellClick& click) {
  Le16& field = FieldOf(RowAt(state, at), at.field);
  const int16_t before = field.get();
  Currency value = static_cast<Currency>(before) * kCurrencyUnit, result = 0;
  int16_t exitCode = exit_code::kNone;
  const int row = RowOf(at.record);
  const int column = FieldColumn(BaseColumnOf(at.record), at.field);
  if (at.field <= 2) {
    ChartCellEditor(kCellExits, 3, 0, 999 * kCurrencyUnit, 0, value, row, column, exitCode, 0, 7,
                    7, 0, '0', result, click);
  } else {
    EditMoney(kCellExits, 2, 0, 99 * kCurrencyUnit, 0, value, {.row = row, .column = column}, exitCode,
              kEditedInReverse, result);
  }
  // The editors work in currency units, so the value is scaled back and rounded to a whole number
  // before it is compared and stored.
  const auto after = static_cast<int16_t>(std::llround(static_cast<double>(value) / kCurrencyUnit));
  // The flag is only ever raised here; leaving a cell as it was must not hide an earlier change.
  if (after != before) {
    field.set(after);
    changed = true;
  }
  return exitCode;
}

void WriteAllRows(ProgramState& state) {
  for (int i = 1; i <= kZoneRecordCount; ++i) {
    // File records count from 1, table entries from 0. Each record has its own handler call, so a
    // retry repeats that record and not the whole loop.
    HandleRuntimeError(state, [&] { WriteZoneRecord(state.chartFiles, i, state.zoneTable[static_cast<size_t>(i - 1)]); });
  }
}

// Leaves the table alone, so a later save writes the chart over these zero records.
void WriteBlankRows(ProgramState& state) {
  const ZoneRecord blank{};
  for (int i = 1; i <= kZoneRecordCount; ++i)
    HandleRuntimeError(state, [&] { WriteZoneRecord(state.chartFiles, i, blank); });
}

// Overwrites the table in place, dropping edits not yet written; nothing is redrawn here.
void ReadAllRows(ProgramState& state) {
  for (int i = 1; i <= kZoneRecordCount; ++i) {
    HandleRuntimeError(state, [&] {
      state.chartFiles.zones.Read(static_cast<uint32_t>(i),
                                  &state.zoneTable[static_cast<size_t>(i - 1)]);
    });
  }
}

}  // namespace

ScreenBuffer ZoneChartFormImage(std::initializer_list<int> dashColumns) {
  ScreenBuffer image;
  for (int r = 1; r <= kScreenRows; ++r)
    for (int c = 1; c <= kScreenColumns; ++c) image.at(r, c) = Cell{' ', 7};

  // The line goes in first because the letters of the three words then replace parts of it.
  for (int r = 1; r <= 24; ++r) image.at(r, 1) = Cell{kVerticalLine, 4};
  PutDownwards(image, 5, "UPS");
  PutDownwards(image, 9, "ZONE");
  PutDownwards(image, 14, "CHART");

  image.at(25, 1) = Cell{kCorner, 4};
  for (int c = 2; c <= kScreenColumns; ++c) image.at(25, c) = Cell{kHorizontalLine, 4};
  struct Word { const char* text; uint8_t attribute; int gapAfter; };
  const Word words[] = {{"ESCape", 14, 1}, {"to", 2, 1}, {"Quit", 10, 2}, {"F10", 14, 1},
                        {"to", 2, 1},      {"Save", 10, 2}, {"F9", 14, 1},  {"to", 2, 1},
                        {"Print", 10, 0}};
  // Each word starts where the last one ended plus its gap: "ESCape" at 22, "to" at 22 + 6 + 1 =
  // 29, "Quit" at 32. The gaps are not written, so the horizontal line shows through.
  int column = 22;
  for (const Word& w : words) {
    PutText(image, 25, column, w.text, w.attribute);
    column += static_cast<int>(std::string(w.text).size()) + w.gapAfter;
  }

  for (int dash : dashColumns)
    for (int r = 1; r <= 24; ++r) image.at(r, dash) = Cell{'-', 14};
  return image;
}

void EditUsZoneChart(ProgramState& state) {
  // Each dash column is a block's base column plus 4, the one between the two prefixes.
  ActiveConsole().screen() = ZoneChartFormImage({5, 25, 45, 65});
  UsCursor at;
  DrawPage(state, at.page);
  bool changed = false;
  const ZoneChartActions actions{[&] { WriteAllRows(state); }, [&] { WriteBlankRows(state); },
                                 [&] { ReadAllRows(state); }, [&] { PrintUsZoneChart(state); }};

  for (;;) {
    // Made anew on each pass, so a click position from an earlier cell cannot be used again.
    CellClick click;
    const int16_t exitCode = EditCell(state, at, changed, click);
    if (exitCode == exit_code::kNone) {  // a left click: to the cell under it, if any
      CellAt(click.row, click.column, at);
    } else if (exitCode == exit_code::kPgUp || exitCode == exit_code::kPgDn) {
      // The pages do not wrap: PgUp on the first or PgDn on the second leaves the cursor where it
      // is.
      const int page = exitCode == exit_code::kPgUp ? 0 : 1;
      if (at.page != page) {
        at = UsCursor{page, 1, 1};
        DrawPage(state, page);
      }
    } else if (!MoveZoneChartCursor(exitCode, kRecordsPerPage, kFieldCount, at.record,
                                    at.field) &&
               HandleZoneChartCommand(exitCode, changed, actions)) {
      // Reached only for Escape, after a changed chart has been written or read back.
      return;
    }
  }
}

}  // namespace shiptab
