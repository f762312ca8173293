// Cost of the terminal console: a whole 80 x 25 screen of changed cells
// composed into escape sequences and written out (to /dev/null, and to a
// pseudo-terminal whose other side is drained), with a new colour in every
// cell (the worst case) and with colours in runs as on real screens; one
// changed cell; and the decoding of terminal input. The target for a full
// changed screen is under 2 ms.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <thread>

#include "terminal/terminal_console.h"
#include "terminal/terminal_keys.h"

namespace shiptab {
namespace {

// Every cell differs from the frame before: characters across the whole
// code page, all foregrounds and backgrounds.
void PaintFrame(Console& console, int frame) {
  for (int r = 1; r <= kScreenRows; ++r) {
    for (int c = 1; c <= kScreenColumns; ++c) {
      int i = (r - 1) * kScreenColumns + c + frame;
      console.screen().at(r, c) = {static_cast<uint8_t>(32 + i % 224),
                                   static_cast<uint8_t>(((r + frame) % 8) << 4 | ((c + frame) % 16))};
    }
  }
}

// Every character differs from the frame before, attributes run as on the
// program's screens: a bar, a box of frame and interior, a help line.
void PaintScreenLikeFrame(Console& console, int frame) {
  for (int r = 1; r <= kScreenRows; ++r) {
    for (int c = 1; c <= kScreenColumns; ++c) {
      uint8_t attribute = r == 1 || r == kScreenRows ? 48 : (c < 10 || c > 70) ? 7 : (c == 10 || c == 70) ? 52 : 31;
      int i = (r - 1) * kScreenColumns + c + frame;
      console.screen().at(r, c) = {static_cast<uint8_t>(32 + i % 224), attribute};
    }
  }
}

// The output side of a pseudo-terminal, read and counted by a thread.
class DrainedPty {
 public:
  DrainedPty() {
    struct winsize ws = {};
    ws.ws_row = kScreenRows;
    ws.ws_col = kScreenColumns;
    if (openpty(&master_, &slave_, nullptr, nullptr, &ws) != 0) std::abort();
    output_ = fdopen(dup(slave_), "w");
    reader_ = std::thread([this] {
      char buf[65536];
      while (!stop_) {
        struct pollfd p = {master_, POLLIN, 0};
        if (poll(&p, 1, 10) <= 0) continue;
        ssize_t n = read(master_, buf, sizeof buf);
        if (n > 0) bytes_ += n;
      }
    });
  }
  ~DrainedPty() {
    stop_ = true;
    reader_.join();
    std::fclose(output_);
    close(slave_);
    close(master_);
  }
  TerminalSetup Setup() const {
    TerminalSetup s;
    s.inputFd = slave_;
    s.output = output_;
    s.termType = "xterm-256color";
    s.handleSignals = false;
    return s;
  }
  long long bytes() const { return bytes_; }

 private:
  int master_ = -1, slave_ = -1;
  std::FILE* output_ = nullptr;
  std::thread reader_;
  std::atomic<bool> stop_{false};
  std::atomic<long long> bytes_{0};
};

void BM_FullChangedScreenToDevNull(benchmark::State& state) {
  // /dev/null has no size: the console takes it from LINES and COLUMNS.
  setenv("LINES", "25", 1);
  setenv("COLUMNS", "80", 1);
  std::FILE* out = std::fopen("/dev/null", "w");
  int in = open("/dev/null", O_RDONLY);
  TerminalSetup setup;
  setup.inputFd = in;
  setup.output = out;
  setup.termType = "xterm-256color";
  setup.handleSignals = false;
  {
    TerminalConsole console(setup);
    int frame = 0;
    for (auto _ : state) {
      PaintFrame(console, ++frame);
      console.Flush();
    }
  }
  close(in);
  std::fclose(out);
}
BENCHMARK(BM_FullChangedScreenToDevNull)->Unit(benchmark::kMicrosecond);

void BM_FullChangedScreenToPty(benchmark::State& state) {
  DrainedPty pty;
  {
    TerminalConsole console(pty.Setup());
    long long before = pty.bytes();
    int frame = 0;
    for (auto _ : state) {
      PaintFrame(console, ++frame);
      console.Flush();
    }
    state.counters["bytes/screen"] =
        benchmark::Counter(static_cast<double>(pty.bytes() - before), benchmark::Counter::kAvgIterations);
  }
}
BENCHMARK(BM_FullChangedScreenToPty)->Unit(benchmark::kMicrosecond);

void BM_FullChangedScreenInAttributeRunsToPty(benchmark::State& state) {
  DrainedPty pty;
  {
    TerminalConsole console(pty.Setup());
    long long before = pty.bytes();
    int frame = 0;
    for (auto _ : state) {
      PaintScreenLikeFrame(console, ++frame);
      console.Flush();
    }
    state.counters["bytes/screen"] =
        benchmark::Counter(static_cast<double>(pty.bytes() - before), benchmark::Counter::kAvgIterations);
  }
}
BENCHMARK(BM_FullChangedScreenInAttributeRunsToPty)->Unit(benchmark::kMicrosecond);

void BM_OneChangedCellToPty(benchmark::State& state) {
  DrainedPty pty;
  TerminalConsole console(pty.Setup());
  PaintFrame(console, 0);
  console.Flush();
  int i = 0;
  for (auto _ : state) {
    console.screen().at(12, 40).character = static_cast<uint8_t>('A' + (++i % 26));
    console.Flush();
  }
}
BENCHMARK(BM_OneChangedCellToPty)->Unit(benchmark::kMicrosecond);

void BM_DecodeTerminalInput(benchmark::State& state) {
  std::string input;
  for (int i = 0; i < 100; ++i) input += "abc\033OP\033[B\033r\033[<0;10;5M\033[<0;10;5m\r\xc3\xa9";
  size_t events = 0;
  for (auto _ : state) {
    TerminalKeyDecoder d;
    d.Feed(input);
    while (auto e = d.Next()) {
      benchmark::DoNotOptimize(e);
      ++events;
    }
  }
  state.SetItemsProcessed(static_cast<int64_t>(events));
}
BENCHMARK(BM_DecodeTerminalInput);

}  // namespace
}  // namespace shiptab

BENCHMARK_MAIN();
