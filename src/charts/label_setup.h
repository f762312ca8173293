// The mailing-label form: how many labels stand side by side on a sheet, how
// many lines one label is high, how many characters wide, and how far the
// first label is from the left edge. Holds the LabelSetup record of
// "LABELSET.DAT" (record 1, the file's only record), its reading and writing,
// and the "MAILING LABEL SETUP" screen reached from the customer database.
// Touches only "LABELSET.DAT" in the current directory (opened for one read
// or write and closed at once) and the screen; relies on platform/dos_files.h
// and the toolkit's field editor and yes/no question.
#pragma once

#include <cstddef>
#include <cstdint>

#include "records/field_types.h"

namespace shiptab {

constexpr char kLabelSetupFileName[] = "LABELSET.DAT";

// Record 1 of "LABELSET.DAT": four signed 16-bit little-endian integers.
struct LabelSetup {
  Le16 labelsAcross;  // "Number of Labels Across     (1-4):"
  Le16 labelLines;    // "Label Height in Lines      (5-12):"
  Le16 labelWidth;    // "Label Width in Characters (30-60):"
  Le16 leftOffset;    // "Left Hand Offset           (0-10):"
};
static_assert(sizeof(LabelSetup) == 8);
static_assert(offsetof(LabelSetup, labelsAcross) == 0);
static_assert(offsetof(LabelSetup, labelLines) == 2);
static_assert(offsetof(LabelSetup, labelWidth) == 4);
static_assert(offsetof(LabelSetup, leftOffset) == 6);

// The ranges the set-up screen accepts with Enter.
constexpr int kMinLabelsAcross = 1, kMaxLabelsAcross = 4;
constexpr int kMinLabelLines = 5, kMaxLabelLines = 12;
constexpr int kMinLabelWidth = 30, kMaxLabelWidth = 60;
constexpr int kMinLeftOffset = 0, kMaxLeftOffset = 10;

// The form of a first use: 1 across, 6 lines, 35 characters, offset 0.
LabelSetup DefaultLabelSetup();

// Record 1 of "LABELSET.DAT", or the defaults when the file does not exist or
// holds no whole record 1. Never creates the file. Throws PlatformFailure
// when an existing file cannot be read.
LabelSetup ReadLabelSetup();

// Writes `setup` as record 1 of "LABELSET.DAT", creating the file when
// missing; a failure goes to the run-time error handler (retry or end).
void WriteLabelSetup(const LabelSetup& setup);

// The "MAILING LABEL SETUP" screen. On first use (no file, or no record 1 in
// it) the defaults are written to "LABELSET.DAT" before the screen opens.
// The four fields are edited one at a time with EditMoney (width 3, whole
// numbers, Enter only within the field's range; Up, Down, Enter, Escape,
// F10). Up goes to the previous field, every other key to the next, wrapping
// round. F10 asks "Is this correct (Y/N)?": Y writes the record and leaves,
// N goes on editing. Escape leaves without writing. The screen under the box
// is restored on leaving. A value left with Down, Up or F10 keeps what was
// typed even outside its range (the mailing labels keep to the ranges when
// they print).
void EditLabelSetup();

}  // namespace shiptab
