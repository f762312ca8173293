// The progress line: drawn on a terminal (a pseudo-terminal here) with the
// counts, redrawn in place and cleared at the end; nothing at all in a pipe.
#include "platform/progress_line.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <pty.h>
#include <unistd.h>

#include <string>

namespace shiptab {
namespace {

// Everything that can be read from `fd` now.
std::string Drain(int fd) {
  std::string out;
  char buffer[4096];
  ssize_t n;
  while ((n = ::read(fd, buffer, sizeof buffer)) > 0) out.append(buffer, static_cast<size_t>(n));
  return out;
}

TEST(ProgressLine, OnATerminalItShowsTheCountsAndClearsAtTheEnd) {
  int controller = -1, terminal = -1;
  ASSERT_EQ(::openpty(&controller, &terminal, nullptr, nullptr, nullptr), 0);
  ASSERT_EQ(::fcntl(controller, F_SETFL, O_NONBLOCK), 0);
  {
    ProgressLine progress("exporting history", "rows", terminal);
    progress.Update(12345, 100000);
    EXPECT_TRUE(progress.shown());
  }
  const std::string out = Drain(controller);
  const std::string line = "exporting history: 12,345 of 100,000 rows (12 %)";
  ASSERT_GE(out.size(), 2 * line.size() + 4) << out;
  EXPECT_EQ(out.substr(0, line.size() + 1), "\r" + line) << out;
  // The end wipes the whole line (a rate may follow the counts) and goes back.
  const size_t drawn = out.find('\r', 1) - 1;
  EXPECT_EQ(out.substr(drawn + 2), "\r" + std::string(drawn, ' ') + "\r") << out;
  ::close(controller);
  ::close(terminal);
}

TEST(ProgressLine, InAPipeNothingIsWritten) {
  int pipe[2];
  ASSERT_EQ(::pipe2(pipe, O_NONBLOCK), 0);
  {
    ProgressLine progress("importing customers", "rows", pipe[1]);
    progress.Update(5);
    EXPECT_FALSE(progress.shown());
  }
  ::close(pipe[1]);
  EXPECT_EQ(Drain(pipe[0]), "");
  ::close(pipe[0]);
}

TEST(ProgressLine, NumbersAreGroupedByThousands) {
  const struct {
    uint64_t value;
    const char* text;
  } cases[] = {{0, "0"}, {999, "999"}, {1000, "1,000"}, {1234567, "1,234,567"}, {100000, "100,000"}};
  for (const auto& c : cases) EXPECT_EQ(GroupedNumber(c.value), c.text) << c.value;
}

}  // namespace
}  // namespace shiptab
