// One progress line for long work of the programs without a screen
// (converters, imports, exports, backups, reports): what is being done, how
// far and how fast, on standard error when that is a terminal, redrawn in
// place a few times a second and cleared at the end. In a pipe or a log
// nothing is written. Touches only the descriptor it is given.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>

namespace shiptab {

class ProgressLine {
 public:
  // `what` names the work ("exporting history"); `unit` what is counted
  // ("rows"). Shows nothing unless `fd` is a terminal.
  ProgressLine(std::string what, std::string unit, int fd = 2);
  // Clears the line if it was shown.
  ~ProgressLine();
  ProgressLine(const ProgressLine&) = delete;
  ProgressLine& operator=(const ProgressLine&) = delete;

  // `done` of `total` (0: unknown) counted so far; redrawn at most every
  // quarter second, the first call at once.
  void Update(uint64_t done, uint64_t total = 0);
  // Clears the line; later updates draw it again.
  void Clear();

  bool shown() const { return shown_; }

 private:
  void Draw(uint64_t done, uint64_t total);

  std::string what_, unit_;
  int fd_;
  bool terminal_;
  bool shown_ = false;
  size_t width_ = 0;
  std::chrono::steady_clock::time_point start_, lastDraw_;
};

// `value` with thousands separators ("12,345").
std::string GroupedNumber(uint64_t value);

}  // namespace shiptab
