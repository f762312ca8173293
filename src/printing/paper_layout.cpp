// The printer-byte interpreter that lays printouts out on sheets.
#include "printing/paper_layout.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>

namespace shiptab {
namespace {

// The printer's state while it takes bytes.
class Printhead {
 public:
  Printhead() { sheets_.emplace_back(); }

  void Feed(std::string_view bytes) {
    size_t i = 0;
    while (i < bytes.size()) {
      const auto code = static_cast<unsigned char>(bytes[i]);
      if (code == 27) {
        i = Escape(bytes, i + 1);
        continue;
      }
      ++i;
      switch (code) {
        case 13: x_ = kLeftMargin; break;
        case 10: NextLine(); break;
        case 12: NextSheet(); break;
        case 8: x_ = std::max(kLeftMargin, x_ - CellWidth()); break;
        case 9: Tab(); break;
        case 15: pitch_ = kPitchEpsonCondensed; break;   // Epson condensed
        case 18: pitch_ = kPitchNormal; break;           // Epson condensed off
        case 29: pitch_ = kPitchOkidataCompressed; break;  // Okidata 17.1 cpi
        case 30: pitch_ = kPitchNormal; break;           // Okidata 10 cpi
        default:
          if (code >= 32 && code != 127) Put(static_cast<char>(code));
          break;  // other control bytes move nothing and show nothing
      }
    }
  }

  std::vector<PaperSheet> Sheets() {
    for (PaperSheet& sheet : sheets_) FitToWidth(sheet);
    return std::move(sheets_);
  }

 private:
  double CellWidth() const { return 72.0 / pitch_ * (doubleWidth_ ? 2.0 : 1.0); }

  void Put(char code) {
    const double cell = CellWidth();
    std::vector<PaperRun>& runs = sheets_.back().runs;
    PaperRun* run = runs.empty() ? nullptr : &runs.back();
    if (run == nullptr || run->line != line_ || run->bold != bold_ || run->doubleWidth != doubleWidth_ || run->cellWidth != cell ||
        std::fabs(run->x + run->cellWidth * static_cast<double>(run->codes.size()) - x_) > 0.001) {
      runs.push_back(PaperRun{line_, x_, cell, bold_, doubleWidth_, {}});
      run = &runs.back();
    }
    run->codes += code;
    x_ += cell;
  }

  void Tab() {  // stops every 8 columns of the pitch in force
    const double stop = CellWidth() * 8;
    const double next = kLeftMargin + (std::floor((x_ - kLeftMargin) / stop + 1e-9) + 1) * stop;
    x_ = next;
  }

  // A sheet has no carriage edge: one whose widest line reaches past the
  // right margin is narrowed as a whole, every cell alike, until that line
  // fits, so that its columns stay in line and nothing is carried over.
  static void FitToWidth(PaperSheet& sheet) {
    double right = kRightEdge;
    for (const PaperRun& run : sheet.runs)
      right = std::max(right, run.x + run.cellWidth * static_cast<double>(run.codes.size()));
    if (right <= kRightEdge + 0.01) return;
    const double factor = (kRightEdge - kLeftMargin) / (right - kLeftMargin);
    for (PaperRun& run : sheet.runs) {
      run.x = kLeftMargin + (run.x - kLeftMargin) * factor;
      run.cellWidth *= factor;
    }
  }

  void NextLine() {
    if (++line_ >= kLinesPerSheet) {
      sheets_.emplace_back();
      line_ = 0;
    }
  }

  void NextSheet() {
    sheets_.emplace_back();
    line_ = 0;
    x_ = kLeftMargin;
  }

  void Reset() {
    pitch_ = kPitchNormal;
    doubleWidth_ = false;
    bold_ = false;
  }

  // The bytes after an ESC at `i`; returns the index after the sequence.
  size_t Escape(std::string_view bytes, size_t i) {
    if (i >= bytes.size()) return i;
    const char command = bytes[i++];
    switch (command) {
      case 'E': Reset(); return i;    // LaserJet reset
      case '@': Reset(); return i;    // Epson initialise
      case 'P': pitch_ = kPitchNormal; return i;         // Epson 10 cpi
      case 'M': pitch_ = kPitchLaserJetElite; return i;  // Epson 12 cpi
      case 'G': bold_ = true; return i;                  // Epson double strike
      case 'H': bold_ = false; return i;
      case 'W':                                          // Epson double width n
        if (i < bytes.size()) {
          const char n = bytes[i++];
          doubleWidth_ = n == 1 || n == '1';
        }
        return i;
    }
    const auto first = static_cast<unsigned char>(command);
    if (first >= 33 && first <= 47) return Parameterised(bytes, command, i);
    return i;  // any other two-byte escape: obeyed by nothing here, shown never
  }

  // A PCL sequence: ESC, a parameterised character, an optional group
  // character, then value fields each closed by a parameter character; a
  // lower-case one combines a further field, an upper-case one ends.
  size_t Parameterised(std::string_view bytes, char parameterised, size_t i) {
    char group = 0;
    if (i < bytes.size() && bytes[i] >= 96 && bytes[i] <= 126) group = bytes[i++];
    while (i < bytes.size()) {
      std::string value;
      while (i < bytes.size() && (std::isdigit(static_cast<unsigned char>(bytes[i])) || bytes[i] == '.' ||
                                  bytes[i] == '+' || bytes[i] == '-')) {
        value += bytes[i++];
      }
      if (i >= bytes.size()) return i;
      const char parameter = bytes[i++];
      const bool more = parameter >= 96 && parameter <= 126;
      const char upper = more ? static_cast<char>(parameter - 32) : parameter;
      if (!more && (parameter < 64 || parameter > 94)) return i;  // not PCL after all
      PclCommand(parameterised, group, upper, value);
      if (!more) return i;
    }
    return i;
  }

  void PclCommand(char parameterised, char group, char parameter, const std::string& value) {
    const double number = value.empty() ? 0.0 : std::atof(value.c_str());
    if (parameterised == '&' && group == 'k' && parameter == 'S') {  // pitch mode
      if (number == 0) pitch_ = kPitchNormal;
      if (number == 2) pitch_ = kPitchLaserJetCompressed;
      if (number == 4) pitch_ = kPitchLaserJetElite;
    } else if (parameterised == '(' && group == 's' && parameter == 'H' && number >= 1 && number <= 30) {
      pitch_ = number;  // primary pitch in characters per inch
    } else if (parameterised == '(' && group == 's' && parameter == 'B') {
      bold_ = number >= 1;  // stroke weight: 0 medium, 1 and up bolder
    }
  }

  std::vector<PaperSheet> sheets_;
  int line_ = 0;
  double x_ = kLeftMargin;
  double pitch_ = kPitchNormal;
  bool doubleWidth_ = false;
  bool bold_ = false;
};

}  // namespace

std::vector<PaperSheet> LayOutOnPaper(std::string_view bytes) {
  Printhead head;
  head.Feed(bytes);
  return head.Sheets();
}

std::vector<std::string> SheetLines(const PaperSheet& sheet, double pitch) {
  std::vector<std::string> lines(kLinesPerSheet);
  const double cell = 72.0 / pitch;
  for (const PaperRun& run : sheet.runs) {
    std::string& line = lines[static_cast<size_t>(run.line)];
    for (size_t i = 0; i < run.codes.size(); ++i) {
      const double x = run.x + run.cellWidth * static_cast<double>(i);
      const auto column = static_cast<size_t>(std::lround((x - kLeftMargin) / cell));
      if (line.size() <= column) line.resize(column + 1, ' ');
      if (run.codes[i] != ' ') line[column] = run.codes[i];
    }
  }
  for (std::string& line : lines) {
    while (!line.empty() && line.back() == ' ') line.pop_back();
  }
  while (!lines.empty() && lines.back().empty()) lines.pop_back();
  return lines;
}

}  // namespace shiptab
