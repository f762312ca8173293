// shiptab-data beside a running shiptab, as a user meets it: while shiptab
// runs on the data directory in a real terminal (tmux), an import of rates
// is refused with the message that shiptab runs there and the rate file
// stays as it was, while an export goes on; after Quit to DOS the same
// import goes through.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "e2e/tmux_session.h"

namespace {

namespace fs = std::filesystem;
using shiptab::e2e::Capture;
using shiptab::e2e::HaveTmux;
using shiptab::e2e::LauncherSession;
using shiptab::e2e::Quote;
using shiptab::e2e::WaitUntil;

std::string FileBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(DataEndToEnd, ImportIsRefusedWhileShiptabRunsAndGoesThroughAfterQuit) {
  if (!HaveTmux()) GTEST_SKIP() << "tmux is not installed";
  for (const char* program : {"shiptab", "recmgr", "shiptab-data"})
    ASSERT_TRUE(fs::exists(fs::path(SHIPTAB_BIN_DIR) / program)) << program;

  LauncherSession session("data", std::chrono::seconds(10));
  int status = 0;
  const std::string out = session.Start("main", "", &status);
  ASSERT_EQ(status, 0) << out;
  ASSERT_TRUE(session.WaitForScreen("Pickup Record:")) << session.Screen();

  {
    std::ofstream csv(session.data() / "rates.csv", std::ios::binary);
    csv << "zone,weight,charge\r\n2,1,7.25\r\n2,2,7.50\r\n";
  }
  const std::string data = "cd " + Quote(session.data().string()) + " && env SHIPTAB_RECMGR_SOCKET=" +
                           Quote(session.socket()) + " " +
                           Quote(std::string(SHIPTAB_BIN_DIR) + "/shiptab-data") + " ";
  const std::string ratesBefore = FileBytes(session.data() / "upsrates.dat");

  std::string said = Capture(data + "import rates rates.csv", &status);
  EXPECT_NE(status, 0);
  EXPECT_NE(said.find("shiptab is running on this data directory"), std::string::npos) << said;
  EXPECT_EQ(FileBytes(session.data() / "upsrates.dat"), ratesBefore);

  said = Capture(data + "export customers", &status);
  EXPECT_EQ(status, 0) << said;
  EXPECT_EQ(said.rfind("accountNumber,receiverName,", 0), 0u) << said;

  // Functions, Quit to DOS.
  session.Keys("f");
  ASSERT_TRUE(session.WaitForScreen("Quit to DOS")) << session.Screen();
  session.Keys("q");
  ASSERT_TRUE(WaitUntil([&] { return !session.ExitStatus().empty(); })) << session.Screen();

  said = Capture(data + "import rates rates.csv", &status);
  EXPECT_EQ(status, 0) << said;
  EXPECT_EQ(said, "2 rates for zone 2\n");
  said = Capture(data + "export rates", &status);
  EXPECT_NE(said.find("\r\n2,1,7.25\r\n2,2,7.50\r\n2,3,0.00\r\n"), std::string::npos) << said;
}

}  // namespace
