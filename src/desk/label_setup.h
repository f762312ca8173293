// The mailing-label form: how many labels stand side by side on a sheet, how
// many lines one label is high, how many characters wide, and how far the
// first label is from the left edge. Holds the LabelSetup record of
// "LABELSET.DAT" (record 1, the file's only record), its reading and writing.
// Touches only "LABELSET.DAT" in the current directory (opened for one read
// or write and closed at once); relies on platform/dos_files.h.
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

// Reads record 1 of "LABELSET.DAT" into `setup` and returns true when the
// file exists and holds it whole; false, `setup` unchanged, otherwise. Throws
// PlatformFailure when an existing file cannot be read.
bool ReadStoredLabelSetup(LabelSetup& setup);

// Record 1 of "LABELSET.DAT", or the defaults when the file does not exist or
// holds no whole record 1. Never creates the file. Throws PlatformFailure
// when an existing file cannot be read.
LabelSetup ReadLabelSetup();

// Writes `setup` as record 1 of "LABELSET.DAT", creating the file when
// missing. Throws PlatformFailure when the file cannot be made or written
// (the set-up screen runs it under the run-time error handler).
void WriteLabelSetup(const LabelSetup& setup);

}  // namespace shiptab
