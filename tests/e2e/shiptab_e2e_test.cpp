// shiptab as the operator meets it: ./shiptab.sh starts the record manager
// and the program in an empty directory inside a real terminal (tmux); the
// main screen appears, the menu bar opens with the mouse and with keys, and
// Quit to DOS ends the program and stops the record manager. The launcher
// runs from a copy whose build/bin is the build under test.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

#include "e2e/tmux_session.h"

namespace {

namespace fs = std::filesystem;
using shiptab::e2e::HaveTmux;
using shiptab::e2e::LauncherSession;
using shiptab::e2e::WaitUntil;

// True when something accepts connections on the Unix socket `path`.
bool SocketAnswers(const std::string& path) {
  const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
  if (fd < 0) return false;
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
  const bool answers = connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  close(fd);
  return answers;
}

// An xterm SGR mouse report: press or release of the left button at a
// 1-based column and row, as send-keys -H bytes.
std::string SgrClick(int column, int row, bool press) {
  const std::string text = "\x1b[<0;" + std::to_string(column) + ";" + std::to_string(row) +
                           (press ? "M" : "m");
  std::string hex = "-H";
  char byte[4];
  for (unsigned char c : text) {
    std::snprintf(byte, sizeof byte, " %02x", c);
    hex += byte;
  }
  return hex;
}

TEST(ShiptabEndToEnd, LauncherStartsTheMainScreenMenusWorkAndQuitStopsTheRecordManager) {
  if (!HaveTmux()) GTEST_SKIP() << "tmux is not installed";
  for (const char* program : {"shiptab", "recmgr"})
    ASSERT_TRUE(fs::exists(fs::path(SHIPTAB_BIN_DIR) / program)) << program;

  LauncherSession session("app", std::chrono::seconds(5));
  int status = 0;
  const std::string out = session.Start("main", "", &status);
  ASSERT_EQ(status, 0) << out;

  // The main screen with the blank entry under the menu bar.
  ASSERT_TRUE(session.WaitForScreen("Pickup Record:")) << session.Screen();
  std::string screen = session.Screen();
  EXPECT_EQ(screen.rfind("  Functions  Print  Charts  History  DataBases", 0), 0u) << screen;
  EXPECT_NE(screen.find("Reference #  :"), std::string::npos) << screen;
  EXPECT_NE(screen.find("║  Index  : Reference No         ║"), std::string::npos) << screen;
  EXPECT_NE(screen.find("║  History: OFF                  ║"), std::string::npos) << screen;
  EXPECT_NE(screen.find("╔══UPS Shipping Charges Summary═════════╗"), std::string::npos) << screen;
  EXPECT_NE(screen.find(" ENTER, UPDATE OR REVIEW SHIPTAB ENTRIES."), std::string::npos) << screen;
  EXPECT_TRUE(SocketAnswers(session.socket())) << "the launcher started the record manager";

  // The mouse opens the Print menu (its title starts at column 14).
  session.Tmux("send-keys " + SgrClick(14, 1, true));
  session.Tmux("send-keys " + SgrClick(14, 1, false));
  EXPECT_TRUE(session.WaitForScreen("Manifest - Current Pickup Record")) << session.Screen();
  EXPECT_TRUE(session.WaitForScreen(" PRINT ALL SHIPPING LABELS OR ONLY ONE FOR THE CURRENT ENTRY."))
      << session.Screen();

  // Keys: Right moves to the Charts menu, Escape closes it.
  session.Tmux("send-keys Right");
  EXPECT_TRUE(session.WaitForScreen("Canadian Zone Ground Chart")) << session.Screen();
  session.Tmux("send-keys Escape");
  EXPECT_TRUE(WaitUntil([&] { return session.Screen().find("Rate Chart") == std::string::npos; }))
      << session.Screen();

  // DataBases, Program Information by hot keys; a key closes the box.
  session.Tmux("send-keys d p");
  EXPECT_TRUE(session.WaitForScreen("Version 4.00.00")) << session.Screen();
  session.Tmux("send-keys x");
  EXPECT_TRUE(session.WaitForScreen("Pickup Record:")) << session.Screen();

  // Functions, Quit to DOS.
  session.Tmux("send-keys f");
  EXPECT_TRUE(session.WaitForScreen("Quit to DOS")) << session.Screen();
  session.Tmux("send-keys q");
  ASSERT_TRUE(WaitUntil([&] { return !session.ExitStatus().empty(); })) << session.Screen();
  EXPECT_EQ(session.ExitStatus(), "0");
  EXPECT_TRUE(WaitUntil([&] { return !SocketAnswers(session.socket()); }))
      << "Quit to DOS stops the record manager";
  EXPECT_EQ(session.Screen().find("Reference #"), std::string::npos) << "the terminal is given back";

  const char* files[] = {"shiptab.dat",  "upscust.dat",  "upszone.dat",
                         "upsczone.dat", "upsrates.dat", "upsshipr.dat", "shiptab.lck"};
  int count = 0;
  for (const auto& entry : fs::directory_iterator(session.data())) {
    (void)entry;
    ++count;
  }
  EXPECT_EQ(count, 7);
  for (const char* file : files) EXPECT_TRUE(fs::exists(session.data() / file)) << file;
  EXPECT_EQ(fs::file_size(session.data() / "upszone.dat"), 2304u);
}

}  // namespace
