// A package keyed in as the operator does it: ./shiptab.sh starts the record
// manager and the program in a real terminal (tmux); F8 opens the entry
// form, every field is typed in turn, F10 saves, and the entry stands on the
// main screen. The program is ended and started again, and the entry is
// still there. The launcher runs from a copy whose build/bin is the build
// under test; the test has its own tmux server and record manager socket.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>

#include "e2e/entry_session.h"

namespace {

namespace fs = std::filesystem;
using shiptab::e2e::EntrySession;
using shiptab::e2e::HaveTmux;
using shiptab::e2e::kPatience;
using shiptab::e2e::WaitUntil;
using shiptab::e2e::WriteZoneChart;

TEST(EntryEndToEnd, ANewEntryTypedIntoTheFormIsOnTheMainScreenAndStaysAfterARestart) {
  if (!HaveTmux()) GTEST_SKIP() << "tmux is not installed";
  for (const char* program : {"shiptab", "recmgr"})
    ASSERT_TRUE(fs::exists(fs::path(SHIPTAB_BIN_DIR) / program)) << program;

  EntrySession s;
  WriteZoneChart(s.data() / "upszone.dat");
  s.Start("first");
  ASSERT_TRUE(s.WaitForScreen("Pickup Record:")) << s.Screen();

  s.Keys("F8");
  ASSERT_TRUE(s.WaitForScreen("Company/Acc #:")) << "F8 opens the entry form\n" << s.Screen();
  ASSERT_TRUE(s.WaitForScreen("Reference # -Unique number")) << s.Screen();
  ASSERT_TRUE(s.FieldThen("A100", "Company     -")) << s.Screen();
  ASSERT_TRUE(s.FieldThen("acme widgets", "Attention   -")) << s.Screen();
  ASSERT_TRUE(s.FieldThen("john doe", "Address     -")) << s.Screen();
  ASSERT_TRUE(s.FieldThen("1 main st", "City        -")) << s.Screen();
  ASSERT_TRUE(s.FieldThen("springfield", "State       -")) << s.Screen();
  ASSERT_TRUE(s.FieldThen("il", "Zip Code    -")) << s.Screen();
  ASSERT_TRUE(s.FieldThen("62701", "Residential -")) << s.Screen();
  ASSERT_TRUE(s.FieldThen("y", "Zone        -")) << s.Screen();
  ASSERT_TRUE(s.FieldThen("", "Weight      -")) << "the zone 2 looked up is kept\n" << s.Screen();
  ASSERT_TRUE(s.FieldThen("12", "Oversize    -")) << s.Screen();
  ASSERT_TRUE(s.FieldThen("n", "Declared Val-")) << s.Screen();
  ASSERT_TRUE(s.FieldThen("150.", "Ground Track-")) << s.Screen();
  ASSERT_TRUE(s.FieldThen("n", "Call Tag    -")) << s.Screen();
  ASSERT_TRUE(s.FieldThen("n", "COD Amount  -")) << s.Screen();
  ASSERT_TRUE(s.FieldThen("", "Instructions-")) << s.Screen();
  s.Keys("F10");

  // Back on the main screen with the entry shown.
  ASSERT_TRUE(s.WaitForScreen("History: OFF")) << s.Screen();
  std::string screen = s.Screen();
  EXPECT_NE(screen.find("Reference #  : A100"), std::string::npos) << screen;
  EXPECT_NE(screen.find("Company      : ACME WIDGETS"), std::string::npos) << screen;
  EXPECT_NE(screen.find("Attention    : JOHN DOE"), std::string::npos) << screen;
  EXPECT_NE(screen.find("State        : IL"), std::string::npos) << screen;
  EXPECT_NE(screen.find("Zip          : 62701"), std::string::npos) << screen;
  EXPECT_NE(screen.find("Zone         :    2"), std::string::npos) << screen;
  EXPECT_NE(screen.find("Weight       :   12"), std::string::npos) << screen;
  EXPECT_NE(screen.find("Declared Val :  150.00"), std::string::npos) << screen;

  // Functions, Quit to DOS; then the program again on the same directory.
  s.Keys("f");
  ASSERT_TRUE(s.WaitForScreen("Quit to DOS")) << s.Screen();
  s.Keys("q");
  ASSERT_TRUE(WaitUntil([&] { return !s.ExitStatus().empty(); }, kPatience)) << s.Screen();
  EXPECT_EQ(s.ExitStatus(), "0");

  s.Start("second");
  ASSERT_TRUE(s.WaitForScreen("Pickup Record:")) << s.Screen();
  screen = s.Screen();
  EXPECT_NE(screen.find("Reference #  : A100"), std::string::npos) << screen;
  EXPECT_NE(screen.find("Company      : ACME WIDGETS"), std::string::npos) << screen;
  s.Keys("f");
  ASSERT_TRUE(s.WaitForScreen("Quit to DOS")) << s.Screen();
  s.Keys("q");
  EXPECT_TRUE(WaitUntil([&] { return !s.ExitStatus().empty(); }, kPatience)) << s.Screen();
}

}  // namespace
