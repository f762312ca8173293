// The terminal console in a real terminal: console_echo runs under tmux,
// keys and a mouse click are sent as a user's terminal would send them, and
// the screen shows what the program decoded, the double-line frame drawn
// from code page 437 cells, and, after q, a clean exit with the terminal
// given back.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "e2e/tmux_session.h"

namespace {

namespace fs = std::filesystem;
using shiptab::e2e::HaveTmux;
using shiptab::e2e::Quote;
using shiptab::e2e::TmuxServer;
using shiptab::e2e::WaitUntil;

// Waits up to five seconds for the screen of `tmux` to show `text`.
bool WaitForScreen(TmuxServer& tmux, const std::string& text) {
  return WaitUntil([&] { return tmux.Screen().find(text) != std::string::npos; });
}

TEST(ConsoleEcho, KeysAndClicksInTmuxAreDecodedAndTheFrameIsDrawn) {
  if (!HaveTmux()) GTEST_SKIP() << "tmux is not installed";
  const std::string program = std::string(SHIPTAB_BIN_DIR) + "/console_echo";
  ASSERT_TRUE(fs::exists(program)) << program;

  TmuxServer tmux("echo");
  // The shell around the program keeps its exit status in a file.
  const std::string statusFile = (tmux.dir() / "status").string();
  const std::string command = Quote(program) + "; echo $? > " + Quote(statusFile) + "; sleep 30";
  int status = 0;
  std::string out = tmux.Run("start-server \\; set-option -g default-terminal tmux-256color \\; "
                             "new-session -d -x 100 -y 30 " + Quote(command), &status);
  ASSERT_EQ(status, 0) << out;
  ASSERT_TRUE(WaitForScreen(tmux, "CONSOLE ECHO")) << tmux.Screen();

  struct Step {
    const char* keys;      // send-keys arguments
    const char* expected;  // line the program shows
  } steps[] = {
      {"F1", "1: key scan=59 char=0 shift=0"},
      {"Down", "2: key scan=80 char=0 shift=0"},
      {"M-r", "3: key scan=19 char=0 shift=8"},
      {"x", "4: key scan=45 char=120 shift=0"},
      // An xterm SGR mouse report of a left click at column 10, row 5.
      {"-H 1b 5b 3c 30 3b 31 30 3b 35 4d 1b 5b 3c 30 3b 31 30 3b 35 6d", "5: press left col=10 row=5"},
      {"", "6: release left col=10 row=5"},
      {"Enter", "7: key scan=28 char=13 shift=0"},
      {"Escape", "8: key scan=1 char=27 shift=0"},
      {"S", "9: key scan=31 char=83 shift=2"},
  };
  for (const Step& step : steps) {
    if (*step.keys != '\0') tmux.Run(std::string("send-keys ") + step.keys);
    EXPECT_TRUE(WaitForScreen(tmux, step.expected)) << "after " << step.keys << ":\n" << tmux.Screen();
  }

  std::string screen = tmux.Screen();
  std::string top = "╔", bottom = "╚";
  for (int i = 0; i < 78; ++i) {
    top += "═";
    bottom += "═";
  }
  top += "╗";
  bottom += "╝";
  EXPECT_EQ(screen.rfind(top, 0), 0u) << "top frame line:\n" << screen;
  EXPECT_NE(screen.find("\n" + bottom), std::string::npos) << screen;
  EXPECT_NE(screen.find("║ CONSOLE ECHO"), std::string::npos) << screen;
  EXPECT_NE(screen.find("░▒▓█ ↑↓→← ☺☻♥⌂"), std::string::npos) << "code page 437 glyphs:\n" << screen;
  std::string coloured = tmux.Screen("", true);
  std::string firstLine = coloured.substr(0, coloured.find('\n'));
  EXPECT_NE(firstLine.find("44m"), std::string::npos) << "the frame is on blue: " << firstLine;

  tmux.Run("send-keys q");
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  std::string exitStatus;
  while (std::chrono::steady_clock::now() < deadline) {
    std::ifstream in(statusFile);
    if (std::getline(in, exitStatus)) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  EXPECT_EQ(exitStatus, "0") << "q ends the program normally";
  EXPECT_EQ(tmux.Screen().find("╔"), std::string::npos) << "the alternate screen is left at exit";
}

}  // namespace
