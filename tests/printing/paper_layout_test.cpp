// Printer bytes laid out on sheets: the pitch, width and weight each
// printer-mode sequence selects, control bytes that never show, form feeds
// and full sheets, the carriage's right edge.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "printing/paper_layout.h"

namespace shiptab {
namespace {

std::string Bytes(std::initializer_list<int> codes) {
  std::string bytes;
  for (int code : codes) bytes += static_cast<char>(code);
  return bytes;
}

// The mode sequences of the printer types, as the printer channel sends
// them (control bytes, then a line end).
const std::string kLaserJetNormal = Bytes({27, 38, 108, 48, 79, 27, 40, 115, 48, 66, 27, 38, 107, 48, 83, 27, 40,
                                           49, 48, 85});
const std::string kLaserJetCompressed = Bytes({27, 38, 108, 48, 79, 27, 40, 115, 48, 66, 27, 38, 107, 50, 83, 27,
                                               40, 49, 48, 85});

struct ModeCase {
  const char* name;
  std::string before;  // the mode the printer is in first
  std::string sequence;
  double pitch;
  bool doubleWidth;
};

TEST(PaperLayoutTest, ModeSequencesOfEachPrinterTypeSetPitchAndWidth) {
  const ModeCase cases[] = {
      {"no sequence", "", "", kPitchNormal, false},
      {"Epson normal", Bytes({15}), Bytes({18, 27, 80}), kPitchNormal, false},
      {"Epson compressed", "", Bytes({15}), kPitchEpsonCondensed, false},
      {"Epson reset", Bytes({15}), Bytes({18, 27, 80}), kPitchNormal, false},
      {"Epson double width on", Bytes({15}), Bytes({18, 27, 87, 1}), kPitchNormal, true},
      {"Epson double width off", Bytes({27, 87, 1}), Bytes({18, 27, 87, 0}), kPitchNormal, false},
      {"LaserJet normal", kLaserJetCompressed, kLaserJetNormal, kPitchNormal, false},
      {"LaserJet compressed", "", kLaserJetCompressed, kPitchLaserJetCompressed, false},
      {"LaserJet reset", kLaserJetCompressed, Bytes({27, 69}), kPitchNormal, false},
      {"Okidata normal", Bytes({29}), Bytes({30}), kPitchNormal, false},
      {"Okidata compressed", "", Bytes({29}), kPitchOkidataCompressed, false},
      {"type 5 normal", Bytes({15}), Bytes({18}), kPitchNormal, false},
      {"type 5 compressed", "", Bytes({15}), kPitchEpsonCondensed, false},
      {"type 5 double width on", "", Bytes({27, 87, 1}), kPitchNormal, true},
  };
  for (const ModeCase& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string before = c.before.empty() ? "" : c.before + "\r\n";
    const std::vector<PaperSheet> sheets = LayOutOnPaper(before + c.sequence + "\r\nAB");
    ASSERT_EQ(sheets.size(), 1u);
    ASSERT_EQ(sheets[0].runs.size(), 1u);
    const PaperRun& run = sheets[0].runs[0];
    EXPECT_EQ(run.codes, "AB");  // no letter of a sequence is shown
    EXPECT_EQ(run.line, c.before.empty() ? 1 : 2);  // the sequences' own lines stay empty
    EXPECT_DOUBLE_EQ(run.x, kLeftMargin);
    EXPECT_NEAR(run.cellWidth, 72.0 / c.pitch * (c.doubleWidth ? 2 : 1), 1e-9);
    EXPECT_EQ(run.doubleWidth, c.doubleWidth);
  }
}

TEST(PaperLayoutTest, DoubleWidthOffAndStrokeWeightChangeTheRunsOfALine) {
  const std::string bytes = "A" + Bytes({27, 87, 1}) + "BB" + Bytes({27, 87, 0}) + "C" + Bytes({27, 40, 115, 51, 66}) +
                            "D" + Bytes({27, 40, 115, 48, 66}) + "E";
  const std::vector<PaperSheet> sheets = LayOutOnPaper(bytes);
  ASSERT_EQ(sheets[0].runs.size(), 5u);
  const std::vector<PaperRun>& runs = sheets[0].runs;
  EXPECT_EQ(runs[0].codes, "A");
  EXPECT_EQ(runs[1].codes, "BB");
  EXPECT_DOUBLE_EQ(runs[1].cellWidth, 14.4);
  EXPECT_EQ(runs[2].codes, "C");
  EXPECT_FALSE(runs[2].bold);
  EXPECT_EQ(runs[3].codes, "D");
  EXPECT_TRUE(runs[3].bold);
  // Each double-width B takes two columns of the normal pitch.
  EXPECT_EQ(SheetLines(sheets[0], kPitchNormal), std::vector<std::string>{"AB B CDE"});
}

TEST(PaperLayoutTest, ControlBytesNeverShow) {
  std::string bytes;
  for (int code = 0; code < 32; ++code) {
    if (code != 10 && code != 12 && code != 13 && code != 27) bytes += static_cast<char>(code);
  }
  bytes += Bytes({127, 27, 38, 108, 48, 79});  // DEL and a PCL sequence
  bytes += "X";
  const std::vector<PaperSheet> sheets = LayOutOnPaper(bytes);
  ASSERT_EQ(sheets.size(), 1u);
  ASSERT_EQ(sheets[0].runs.size(), 1u);
  EXPECT_EQ(sheets[0].runs[0].codes, "X");
  EXPECT_EQ(sheets[0].runs[0].line, 0);
}

TEST(PaperLayoutTest, FormFeedsAndTheSixtySeventhLineStartSheets) {
  EXPECT_EQ(LayOutOnPaper("").size(), 1u);
  EXPECT_EQ(LayOutOnPaper("PAGE 1\r\n\fPAGE 2\r\n\f").size(), 3u);  // a closing form feed: an empty last sheet
  std::string sixtySeven;
  for (int line = 1; line <= 67; ++line) sixtySeven += "LINE " + std::to_string(line) + "\r\n";
  const std::vector<PaperSheet> sheets = LayOutOnPaper(sixtySeven);
  ASSERT_EQ(sheets.size(), 2u);
  const std::vector<std::string> first = SheetLines(sheets[0], kPitchNormal);
  ASSERT_EQ(first.size(), 66u);
  EXPECT_EQ(first.back(), "LINE 66");
  EXPECT_EQ(SheetLines(sheets[1], kPitchNormal), std::vector<std::string>{"LINE 67"});
}

TEST(PaperLayoutTest, CarriageReturnAndBackspaceOverprint) {
  const std::vector<PaperSheet> sheets = LayOutOnPaper("ABC\rX\bY\tZ");
  EXPECT_EQ(SheetLines(sheets[0], kPitchNormal), std::vector<std::string>{"YBC     Z"});
}

TEST(PaperLayoutTest, ASheetTooWideForItsPitchIsNarrowedToFitAndOthersKeepTheirs) {
  const std::string line(133, 'W');
  // Compressed print holds 133 columns at its own pitch.
  for (const std::string& compressed : {Bytes({15}), Bytes({29}), kLaserJetCompressed}) {
    const std::vector<PaperSheet> sheets = LayOutOnPaper(compressed + "\r\n" + line + "\r\n");
    ASSERT_EQ(sheets[0].runs.size(), 1u);
    const PaperRun& run = sheets[0].runs[0];
    EXPECT_EQ(run.codes.size(), 133u);
    EXPECT_LE(run.x + run.cellWidth * 133, kRightEdge + 1e-6);
    EXPECT_GT(run.cellWidth, 72.0 / 17.2);  // not narrowed further
  }
  // At 10 characters per inch the same line is not carried over: its sheet
  // is narrowed until it fits, the next sheet of 80 columns is not.
  const std::string eighty(80, 'N');
  const std::vector<PaperSheet> sheets = LayOutOnPaper("HEAD\r\n" + line + "\r\n\f" + eighty + "\r\n");
  ASSERT_EQ(sheets.size(), 2u);
  const double cell = (kRightEdge - kLeftMargin) / 133;
  ASSERT_EQ(sheets[0].runs.size(), 2u);
  EXPECT_EQ(sheets[0].runs[1].line, 1);
  EXPECT_NEAR(sheets[0].runs[1].cellWidth, cell, 1e-9);
  EXPECT_NEAR(sheets[0].runs[0].cellWidth, cell, 1e-9) << "every line of the sheet keeps its columns";
  EXPECT_EQ(SheetLines(sheets[0], 72.0 / cell), (std::vector<std::string>{"HEAD", line}));
  EXPECT_EQ(SheetLines(sheets[1], kPitchNormal), std::vector<std::string>{eighty});
}

}  // namespace
}  // namespace shiptab
