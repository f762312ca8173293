// An order imported and the same package typed in, as a user meets them:
// a residential 12-pound package with a declared value is keyed into the
// entry form of shiptab in a real terminal (tmux) and saved; shiptab-data
// imports the same package from an order file while that desk is open;
// the desk browses to the imported entry, and the main screen shows for it
// the charges it shows for the typed one, the total that the import told.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "desk/chart_records.h"
#include "e2e/tmux_session.h"

namespace {

namespace fs = std::filesystem;
using shiptab::e2e::Capture;
using shiptab::e2e::HaveTmux;
using shiptab::e2e::LauncherSession;
using shiptab::e2e::Quote;
using shiptab::e2e::WaitUntil;

constexpr std::chrono::seconds kPatience(10);

template <typename Record>
void WriteRecord(const fs::path& file, size_t number, const Record& record) {
  std::fstream out(file, std::ios::binary | std::ios::in | std::ios::out);
  if (!out) out.open(file, std::ios::binary | std::ios::out);
  out.seekp(static_cast<std::streamoff>((number - 1) * sizeof record));
  out.write(reinterpret_cast<const char*>(&record), sizeof record);
}

// Zone chart: ZIP prefixes 600 to 629 in Ground zone 2; rates of zone 2 at
// 2.00 + 0.15 a pound; residential 1.75, insurance 0.30 per 100 dollars.
void WriteChartsAndSettings(const fs::path& data) {
  shiptab::ZoneRecord zone{};
  zone.lowPrefix = 600;
  zone.highPrefix = 629;
  zone.groundZone = 2;
  zone.threeDaySelectZone = 32;
  zone.secondDayAirZone = 12;
  zone.nextDayAirZone = 22;
  std::ofstream(data / "upszone.dat", std::ios::binary)
      .write(std::string(192 * sizeof zone, '\0').data(), 192 * sizeof zone);
  WriteRecord(data / "upszone.dat", 1, zone);
  shiptab::RateRecord rates{};
  for (int w = 1; w <= shiptab::kRatesPerRecord; ++w) rates.rate[w - 1] = 20000 + w * 1500;
  WriteRecord(data / "upsrates.dat", 2, rates);
  shiptab::ShipperSettings settings{};
  settings.residentialCharge = 17500;
  settings.insuranceCharge = 3000;
  settings.pickupRecordNumber = 10000001;
  WriteRecord(data / "upsshipr.dat", 1, settings);
}

// Rows 21 to 23 of the screen up to the summary box's right edge: the
// charges summary.
std::string Summary(const std::string& screen) {
  const std::string edge = "\u2551";  // the double vertical line of the box
  std::istringstream lines(screen);
  std::string line, summary;
  for (int row = 1; std::getline(lines, line); ++row) {
    if (row < 21 || row > 23) continue;
    const size_t right = line.find(edge, line.find(edge) + edge.size());
    summary += line.substr(0, right == std::string::npos ? line.size() : right + edge.size()) + "\n";
  }
  return summary;
}

TEST(OrdersEndToEnd, AnImportedOrderIsChargedAsTheSamePackageTypedIn) {
  if (!HaveTmux()) GTEST_SKIP() << "tmux is not installed";
  for (const char* program : {"shiptab", "recmgr", "shiptab-data"})
    ASSERT_TRUE(fs::exists(fs::path(SHIPTAB_BIN_DIR) / program)) << program;
  LauncherSession s("orders", kPatience);
  WriteChartsAndSettings(s.data());
  s.Start("desk", "/BT");
  ASSERT_TRUE(s.WaitForScreen("Pickup Record:")) << s.Screen();

  s.Keys("F8");
  ASSERT_TRUE(s.WaitForScreen("Reference # -Unique number")) << s.Screen();
  const std::vector<std::pair<std::string, std::string>> fields = {
      {"A100", "Company     -"},      {"acme widgets", "Attention   -"}, {"john doe", "Address     -"},
      {"1 main st", "City        -"}, {"springfield", "State       -"},  {"il", "Zip Code    -"},
      {"62701", "Residential -"},     {"y", "Zone        -"},            {"", "Weight      -"},
      {"12", "Oversize    -"},        {"n", "Declared Val-"},           {"250.", "Ground Track-"},
      {"n", "Call Tag    -"},         {"n", "COD Amount  -"},           {"", "Instructions-"}};
  for (const auto& [text, next] : fields) {
    if (!text.empty()) s.Text(text);
    s.Keys("Enter");
    ASSERT_TRUE(s.WaitForScreen(next)) << "after " << text << "\n" << s.Screen();
  }
  s.Keys("F10");
  ASSERT_TRUE(s.WaitForScreen("History: OFF")) << "back on the main screen\n" << s.Screen();
  ASSERT_TRUE(s.WaitForScreen("Reference #  : A100")) << s.Screen();
  const std::string typed = Summary(s.Screen());

  // The same package from a web shop, while the desk is open.
  {
    std::ofstream csv(s.data() / "orders.csv", std::ios::binary);
    csv << "REFERENCE,COMPANY,NAME,ADDRESS,CITY,STATE,ZIP,RESDEL,LBS,VALUE\r\n"
           "B100,Acme Widgets,John Doe,1 Main St,Springfield,IL,62701,Y,12,250.00\r\n";
  }
  int status = 0;
  const std::string said = Capture("cd " + Quote(s.data().string()) + " && env SHIPTAB_RECMGR_SOCKET=" +
                                       Quote(s.socket()) + " " +
                                       Quote(std::string(SHIPTAB_BIN_DIR) + "/shiptab-data") +
                                       " import shipments orders.csv",
                                   &status);
  ASSERT_EQ(status, 0) << said;
  // 2.00 + 12 x 0.15 + 1.75 residential + 2 units of insurance at 0.30.
  EXPECT_EQ(said, "1 shipment added to the log, charges 6.15\n");

  s.Keys("F6");  // the next entry by reference: the imported one
  ASSERT_TRUE(s.WaitForScreen("Reference #  : B100")) << s.Screen();
  const std::string imported = Summary(s.Screen());
  EXPECT_EQ(imported, typed) << "the charges summary of the imported entry";
  EXPECT_NE(typed.find("Total    6.15"), std::string::npos) << typed;

  s.Keys("f");
  ASSERT_TRUE(s.WaitForScreen("Quit to DOS")) << s.Screen();
  s.Keys("q");
  EXPECT_TRUE(WaitUntil([&] { return !s.ExitStatus().empty(); }, kPatience)) << s.Screen();
}

}  // namespace
