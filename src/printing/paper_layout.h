// Printer bytes laid out on paper as the printers the system drives would
// put them there: US Letter sheets of 66 lines at 6 lines per inch, text in
// a fixed pitch set by the printer-mode sequences of the Epson, LaserJet and
// Okidata printers (normal 10 characters per inch, compressed about 17,
// double width, bold by the LaserJet stroke weight), a form feed to the next
// sheet, a 67th line to the next sheet as on continuous paper. A sheet has
// no 80-column carriage: one whose widest line would pass the right margin
// is laid at the narrower pitch that fits that line, whatever printer type
// made the bytes.
// Control bytes and escape sequences are obeyed or skipped, never shown.
// Pure computation on bytes; the PDF drawing is in printing/pdf_printout.h.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace shiptab {

// Sheet geometry, in points (1/72 inch).
constexpr double kSheetWidth = 612.0;   // 8.5 in
constexpr double kSheetHeight = 792.0;  // 11 in
constexpr int kLinesPerSheet = 66;
constexpr double kLineHeight = kSheetHeight / kLinesPerSheet;  // 12 pt: 6 lines per inch
constexpr double kLeftMargin = 18.0;                           // 1/4 in each side
constexpr double kRightEdge = kSheetWidth - kLeftMargin;

// Character pitches, in characters per inch.
constexpr double kPitchNormal = 10.0;
constexpr double kPitchEpsonCondensed = 120.0 / 7.0;  // 17.14
constexpr double kPitchOkidataCompressed = 17.1;
constexpr double kPitchLaserJetCompressed = 16.67;
constexpr double kPitchLaserJetElite = 12.0;

// Characters in one style, side by side on one line.
struct PaperRun {
  int line = 0;             // 0 .. kLinesPerSheet - 1, from the top
  double x = 0;             // left edge of the first character, in points
  double cellWidth = 0;     // advance of every character, in points
  bool bold = false;
  bool doubleWidth = false;  // cellWidth is twice the pitch's cell
  std::string codes;        // code page 437 codes, 32 and up (blanks included)
};

struct PaperSheet {
  std::vector<PaperRun> runs;  // in the order the printer put them down
};

// The sheets `bytes` fill. Always at least one; each form feed starts
// another, so a printout ending with a form feed ends with an empty sheet.
// Every run of a sheet fits between the margins.
std::vector<PaperSheet> LayOutOnPaper(std::string_view bytes);

// The text of each line of `sheet`, blanks where nothing was printed,
// trailing blanks removed, as a reader of the sheet sees it column by
// column at `pitch` characters per inch (tests and tools).
std::vector<std::string> SheetLines(const PaperSheet& sheet, double pitch);

}  // namespace shiptab
