// The progress line of long work on a terminal.
#include "platform/progress_line.h"

#include <unistd.h>

#include <cstdio>

namespace shiptab {

namespace {

// Keeps one line of text up to date on a terminal by writing it between two carriage returns, so
// that the next draw starts over the same columns. Update decides whether a draw is due, Draw
// builds and writes the text, and Clear blanks it. What stands on the screen is carried between
// the calls in shown_ and width_.
constexpr auto kRedrawEvery = std::chrono::milliseconds(250);
constexpr size_t kWidest = 79;  // never the last column: no wrap on any terminal

void WriteAll(int fd, const std::string& text) {
  size_t written = 0;
  while (written < text.size()) {
    const ssize_t n = ::write(fd, text.data() + written, text.size() - written);
    if (n <= 0) return;  // a progress line is not worth a failure
    written += static_cast<size_t>(n);
  }
}

}  // namespace

std::string GroupedNumber(uint64_t value) {
  std::string digits = std::to_string(value);
  // Commas go in from the right, so the places still to come do not shift: 1234567 gets one at 4,
  // then one at 1, giving 1,234,567.
  for (int at = static_cast<int>(digits.size()) - 3; at > 0; at -= 3) digits.insert(static_cast<size_t>(at), ",");
  return digits;
}

ProgressLine::ProgressLine(std::string what, std::string unit, int fd)
    : what_(std::move(what)), unit_(std::move(unit)), fd_(fd), terminal_(::isatty(fd) == 1),
      start_(std::chrono::steady_clock::now()) {}

ProgressLine::~ProgressLine() { Clear(); }

void ProgressLine::Update(uint64_t done, uint64_t total) {
  if (!terminal_) return;
  const auto now = std::chrono::steady_clock::now();
  // After Clear shown_ is false again, so the next call draws without waiting.
  if (shown_ && now - lastDraw_ < kRedrawEvery) return;
  lastDraw_ = now;
  Draw(done, total);
}

void ProgressLine::Draw(uint64_t done, uint64_t total) {
  std::string line = what_ + ": " + GroupedNumber(done);
  if (total > 0) line += " of " + GroupedNumber(total);
  line += " " + unit_;
  if (total > 0) line += " (" + std::to_string(done * 100 / total) + " %)";
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
  if (seconds >= 0.5) line += ", " + GroupedNumber(static_cast<uint64_t>(done / seconds)) + "/s";
  if (line.size() > kWidest) line.resize(kWidest);
  const size_t width = line.size();
  // A line of 40 characters after one of 46 gets 6 spaces; width_ then keeps 40, not the padded
  // length.
  if (width < width_) line += std::string(width_ - width, ' ');  // wipe the longer line before
  WriteAll(fd_, "\r" + line + "\r");
  width_ = width;
  shown_ = true;
}

void ProgressLine::Clear() {
  if (!shown_) return;
  WriteAll(fd_, "\r" + std::string(width_, ' ') + "\r");
  shown_ = false;
  width_ = 0;
}

}  // namespace shiptab
