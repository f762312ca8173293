// Fixture of the import and export tests: a fresh temporary directory as the
// current directory with an in-process record manager of its own, helpers
// that write chart, settings and customer data as the main program keeps
// them, run an export into a string, and take a snapshot of every file of
// the directory to show that a refused import changed nothing.
#pragma once

#include <dirent.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "desk/chart_files.h"
#include "desk/chart_records.h"
#include "desk/customer_file.h"
#include "desk/customer_operations.h"
#include "desk/customer_record.h"
#include "exchange/csv_writer.h"
#include "platform/dos_files.h"
#include "recmgr/in_process_transport.h"
#include "records/keyword_layer.h"
#include "records/record_manager_call.h"
#include "records/record_manager_status.h"
#include "support/test_seams.h"

namespace shiptab {

inline constexpr Currency Cents(int64_t cents) { return cents * 100; }

class ExchangeTest : public ::testing::Test {
 protected:
  void SetUp() override { EnterNewDirectory(); }
  void TearDown() override { LeaveDirectory(); }

  // A fresh empty directory with a fresh record manager (a test may move to
  // a second one; the first is removed when the test ends).
  void EnterNewDirectory() {
    char pattern[] = "/tmp/shiptab-exchange-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    if (previous_.empty()) {
      char cwd[PATH_MAX];
      ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
      previous_ = cwd;
    }
    directories_.push_back(pattern);
    ASSERT_EQ(chdir(pattern), 0);
    // No request may reach the user's own record manager.
    setenv("SHIPTAB_RECMGR_SOCKET", (std::string(pattern) + "/none/recmgr.sock").c_str(), 1);
    seams_.UseRecordManager(std::make_unique<InProcessTransport>());
  }

  void LeaveDirectory() {
    CloseAllKeyedFiles();
    seams_.Restore();
    unsetenv("SHIPTAB_RECMGR_SOCKET");
    if (!previous_.empty()) {
      ASSERT_EQ(chdir(previous_.c_str()), 0);
    }
    for (const std::string& dir : directories_) {
      std::error_code ignored;
      std::filesystem::remove_all(dir, ignored);
    }
    directories_.clear();
  }

  const std::string& directory() const { return directories_.back(); }

  static void WriteText(const std::string& name, const std::string& text) {
    std::ofstream out(name, std::ios::binary | std::ios::trunc);
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
  }
  static std::string ReadText(const std::string& name) {
    std::ifstream in(name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

  // Runs the shell `command` with its standard output and error sent to
  // files in `folder` (outside the data directory where a test copies it
  // whole); returns its exit status, with what it wrote in out_ and err_
  // (the files are removed).
  int RunCapturing(const std::string& command, const std::string& folder = ".") {
    const std::string out = folder + "/stdout.txt", err = folder + "/stderr.txt";
    const int status = std::system((command + " >" + out + " 2>" + err).c_str());
    out_ = ReadText(out);
    err_ = ReadText(err);
    std::remove(out.c_str());
    std::remove(err.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  std::string out_, err_;

  // Every file of the current directory with its bytes; the storage
  // engine's journals, which come and go, are left out.
  static std::map<std::string, std::string> Snapshot() {
    std::map<std::string, std::string> files;
    for (const auto& entry : std::filesystem::directory_iterator(".")) {
      if (!entry.is_regular_file()) continue;
      const std::string name = entry.path().filename().string();
      if (name.ends_with("-journal") || name.ends_with("-wal") || name.ends_with("-shm")) continue;
      files[name] = ReadText(name);
    }
    return files;
  }

  // The CSV an export writes.
  static std::string Exported(const std::function<std::string(CsvWriter&)>& run) {
    char* buffer = nullptr;
    size_t size = 0;
    std::FILE* out = open_memstream(&buffer, &size);
    CsvWriter writer(out);
    const std::string problem = run(writer);
    std::fclose(out);
    std::string text(buffer, size);
    std::free(buffer);
    EXPECT_EQ(problem, "");
    return text;
  }

  // Rates of zone z for w pounds: z + w x 0.15 dollars, letter rates
  // 9.00 + zone / 100, and the additional charges of a shipper.
  static void WriteSampleCharts() {
    FixedRecordFile rates(kRateFileName, sizeof(RateRecord));
    for (int zone : {2, 3, 4, 5, 6, 7, 8, 12, 14, 15, 16, 22, 24, 25, 26, 32, 33, 34, 35, 36, 37,
                     38, 51, 52, 53, 54, 87, 88, 89}) {
      RateRecord r{};
      for (int w = 1; w <= kRatesPerRecord; ++w) r.rate[w - 1] = Cents(zone * 100 + w * 15);
      rates.Write(static_cast<uint32_t>(zone), &r);
    }
    ShipperSettings s{};
    s.pickupRecordNumber = 1001;
    s.codCharge = Cents(450);
    s.callTagCharge = Cents(225);
    s.insuranceCharge = Cents(30);
    s.residentialCharge = Cents(175);
    s.groundTracCharge = Cents(50);
    int step = 0;
    for (Le64* field : {&s.letterRate12, &s.letterRate14, &s.letterRate15, &s.letterRate16,
                        &s.letterRate22, &s.letterRate24, &s.letterRate25, &s.letterRate26,
                        &s.letterRate87, &s.letterRate88, &s.letterRate89})
      *field = Cents(900 + 25 * step++);
    SetFieldText(s.shipperName, "ACME WIDGET COMPANY");
    FixedRecordFile settings(kSettingsFileName, sizeof(ShipperSettings));
    settings.Write(1, &s);

    // The zone charts as start-up makes them (all rows zero), written at once.
    WriteText(kZoneFileName, std::string(kZoneRecordCount * sizeof(ZoneRecord), '\0'));
    WriteText(kCanadianZoneFileName,
              std::string(kCanadianZoneRecordCount * sizeof(CanadianZoneRecord), '\0'));
    FixedRecordFile zones(kZoneFileName, sizeof(ZoneRecord));
    const int16_t rows[][6] = {{4, 5, 2, 32, 12, 22},   {6, 99, 3, 33, 14, 24},
                               {0, 0, 0, 0, 0, 0},      {100, 199, 4, 34, 15, 25},
                               {200, 999, 8, 38, 16, 26}};
    uint32_t n = 1;
    for (const auto& row : rows) {
      ZoneRecord r{};
      r.lowPrefix = row[0];
      r.highPrefix = row[1];
      r.groundZone = row[2];
      r.threeDaySelectZone = row[3];
      r.secondDayAirZone = row[4];
      r.nextDayAirZone = row[5];
      zones.Write(n++, &r);
    }
    FixedRecordFile canadian(kCanadianZoneFileName, sizeof(CanadianZoneRecord));
    const struct {
      const char* low;
      const char* high;
      int zone;
    } crows[] = {{"A0A", "A9Z", 51}, {"M5A", "M5Z", 52}, {"V6A", "V6Z", 87}};
    n = 1;
    for (const auto& row : crows) {
      CanadianZoneRecord r{};
      SetFieldText(r.lowPrefix, row.low);
      SetFieldText(r.highPrefix, row.high);
      r.zone = static_cast<int16_t>(row.zone);
      canadian.Write(n++, &r);
    }
  }

  // A customer as the customer form saves one.
  static CustomerRecord Customer(const std::string& account, const std::string& name,
                                 const std::string& company, const std::string& state,
                                 const std::string& zip, int zone, bool residential) {
    CustomerRecord c = BlankCustomer();
    SetFieldText(c.accountNumber, account);
    SetFieldText(c.receiverName, name);
    SetFieldText(c.receiverCompany, company);
    SetFieldText(c.address, "1 MAIN ST");
    SetFieldText(c.city, "SPRINGFIELD");
    SetFieldText(c.state, state);
    SetFieldText(c.zipCode, zip);
    c.zone = static_cast<int16_t>(zone);
    if (residential) c.customerFlags = kResidentialCustomer;
    return c;
  }

  static void WriteCustomers(const std::vector<CustomerRecord>& customers) {
    CreateCustomerFile();
    ASSERT_EQ(RecordManagerStatus, 0);
    std::string file = "upscust.dat";
    OpenKeyedFile(file, 0, kCustomerRecordSize, kCustomerRecordSize);
    ASSERT_EQ(RecordManagerStatus, 0);
    for (CustomerRecord c : customers) ASSERT_EQ(InsertCustomer(c), 0);
    CloseKeyedFile(file);
  }

  TestSeams seams_;
  std::string previous_;
  std::vector<std::string> directories_;
};

}  // namespace shiptab
