// The import of a web shop's 10,000 orders (target: under 2 seconds
// through a real record manager, and at most 1.5 times its floor) into a
// data directory of a working shop: a history of 100,000 entries, a log
// of 200, 1,000 customers. Half the rows leave REFERENCE empty (default
// references given), the others name references beyond the history's;
// one row in five names a customer by ACCOUNT; every zone is looked up.
//   Import   ImportShipmentFile: read, check, look up, one transaction,
//   Floor    the same 10,000 entries inserted through the stack in one
//            transaction (the requests alone, no CSV, no checks),
// each on the whole stack (keyword layer + socket + the `recmgr` process
// beside this program) and in process. Works in a fresh directory under
// /tmp (removed at the end) with a record manager of its own; the log is
// made empty again before each run, outside the measured time.
#include <benchmark/benchmark.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "desk/chart_files.h"
#include "desk/customer_file.h"
#include "desk/customer_operations.h"
#include "desk/entry_files.h"
#include "desk/reference_number.h"
#include "desk/shipment_entry.h"
#include "exchange/shipment_import.h"
#include "platform/dos_files.h"
#include "recmgr/in_process_transport.h"
#include "recmgr/keyed_file.h"
#include "history_workload.h"
#include "recmgr_workplace.h"
#include "records/keyword_layer.h"
#include "records/record_manager_call.h"

namespace shiptab {
namespace {

constexpr int kHistory = 100000, kLog = 200, kCustomers = 1000, kOrders = 10000;
constexpr int kDefaultReference = 500000;
constexpr char kOrdersCsv[] = "orders.csv";

struct World {
  std::string dir;
  pid_t server = -1;
  std::vector<ShipmentEntry> entries;  // what the import stores, for the floor
};
World world;

ShipmentEntry HistoryEntry(int i) {
  ShipmentEntry e = BlankEntry();
  char ref[16];
  std::snprintf(ref, sizeof ref, "%07d", i + 1);
  SetFieldText(e.REFERENCE, ref);
  SetFieldText(e.NAME, "RECEIVER " + std::to_string(i % 5000));
  SetFieldText(e.COMPANY, "COMPANY " + std::to_string(i % 3000));
  SetFieldText(e.ZIP, "62701");
  e.ZONE = static_cast<int16_t>(2 + i % 7);
  e.LBS = static_cast<int16_t>(1 + i % 70);
  e.PICKUPRECORD = 1000 + i / 200;
  e.SHIPDATE = 2460000 + i / 200;
  return e;
}

bool LoadFile(const char* name, void (*create)(std::string&), int count) {
  const int first = create == &CreateLogFile ? kHistory : 0;
  return bench::LoadEntries(name, create, count, [first](int i) { return HistoryEntry(i + first); });
}

void WriteChartsAndSettings() {
  FixedRecordFile rates(kRateFileName, sizeof(RateRecord));
  for (int zone = 2; zone <= 8; ++zone) {
    RateRecord r{};
    for (int w = 1; w <= kRatesPerRecord; ++w) r.rate[w - 1] = zone * 10000 + w * 1500;
    rates.Write(static_cast<uint32_t>(zone), &r);
  }
  FixedRecordFile zones(kZoneFileName, sizeof(ZoneRecord));
  for (uint32_t row = 0; row < 7; ++row) {  // prefixes 0-999 in 7 bands, zones 2..8
    ZoneRecord z{};
    z.lowPrefix = static_cast<int16_t>(row * 143);
    z.highPrefix = static_cast<int16_t>(row == 6 ? 999 : row * 143 + 142);
    z.groundZone = static_cast<int16_t>(2 + row);
    zones.Write(row + 1, &z);
  }
  ShipperSettings settings{};
  settings.residentialCharge = 17500;
  settings.codCharge = 45000;
  SetDefaultReference(settings, kDefaultReference);
  FixedRecordFile(kSettingsFileName, sizeof settings).Write(1, &settings);
}

void WriteCustomers() {
  CreateCustomerFile();
  std::string file = "upscust.dat";
  OpenKeyedFile(file, 0, kCustomerRecordSize, kCustomerRecordSize);
  for (int i = 0; i < kCustomers; ++i) {
    CustomerRecord c = BlankCustomer();
    SetFieldText(c.accountNumber, "C" + std::to_string(i));
    SetFieldText(c.receiverCompany, "CUSTOMER " + std::to_string(i));
    SetFieldText(c.address, "1 MAIN ST");
    SetFieldText(c.city, "SPRINGFIELD");
    SetFieldText(c.state, "IL");
    SetFieldText(c.zipCode, "62701");
    c.zone = static_cast<int16_t>(2 + i % 7);
    InsertCustomer(c);
  }
  CloseKeyedFile(file);
}

void WriteOrders() {
  std::ofstream csv(kOrdersCsv, std::ios::binary);
  csv << "REFERENCE,COMPANY,NAME,ADDRESS,CITY,STATE,ZIP,RESDEL,LBS,COD,INSTRUCTIONS,ACCOUNT\r\n";
  for (int i = 0; i < kOrders; ++i) {
    const std::string reference = i % 2 ? "WEB" + std::to_string(100000 + i) : "";
    char zip[8];
    std::snprintf(zip, sizeof zip, "%05d", (i * 7919) % 100000);
    if (i % 5 == 4) {
      csv << reference << ",,,,,,," << (i % 3 ? "" : "Y") << "," << 1 + i % 70 << ",,,C" << i % kCustomers << "\r\n";
    } else {
      csv << reference << ",\"Shop, customer " << i << "\",Pat Smith,12 Elm Street,Dayton,OH," << zip << ","
          << (i % 3 ? "N" : "Y") << "," << 1 + i % 70 << "," << (i % 10 ? "" : "25.00") << ",leave at door,\r\n";
    }
  }
}

bool Setup() {
  world.dir = EnterScratchDirectory("/tmp/shiptab-obench-XXXXXX");
  if (world.dir.empty()) return false;
  SetRecordManagerTransport(MakeInProcessTransport());
  if (!LoadFile(kHistoryFileName, &CreateHistoryFile, kHistory)) return false;
  WriteChartsAndSettings();
  WriteCustomers();
  WriteOrders();
  // One import in process gives the entries the floor inserts.
  std::string log = kLogFileName;
  CreateLogFile(log);
  if (ImportShipmentFile(kOrdersCsv, {}).added != kOrders) return false;
  OpenKeyedFile(log, 0, kShipmentEntrySize, kShipmentEntrySize);
  ShipmentEntry e = BlankEntry();
  std::string key(11, ' ');
  for (GetByKeyword(log, kReferenceKey, e, key, "", "LO"); RecordManagerStatus == 0;
       GetByKeyword(log, kReferenceKey, e, key, "", "NX"))
    world.entries.push_back(e);
  CloseAllKeyedFiles();
  SetRecordManagerTransport(nullptr);

  const std::string recmgr = RecmgrBesideThisProgram();
  if (recmgr.empty() || world.entries.size() != kOrders) return false;
  world.server = StartRecmgr(recmgr);
  SetRecordManagerTransport(MakeSocketTransport());
  const bool up = WaitForRecordManager();
  SetRecordManagerTransport(nullptr);
  return up;
}

void Teardown() { StopScratchWorld({world.server}, world.dir); }

// The log made anew with the 200 entries of the day, and the default
// reference set back.
void FreshLog() {
  CloseAllKeyedFiles();
  std::string log = kLogFileName;
  CreateLogFile(log);
  OpenKeyedFile(log, 0, kShipmentEntrySize, kShipmentEntrySize);
  BeginTransaction();
  for (int i = 0; i < kLog; ++i) {
    ShipmentEntry e = HistoryEntry(kHistory + i);
    std::string key = RawText(e.REFERENCE);
    InsertRecord(log, kReferenceKey, e, key, kShipmentEntrySize);
  }
  EndTransaction();
  CloseKeyedFile(log);
  FixedRecordFile settingsFile(kSettingsFileName, sizeof(ShipperSettings));
  ShipperSettings settings{};
  settingsFile.Read(1, &settings);
  SetDefaultReference(settings, kDefaultReference);
  settingsFile.Write(1, &settings);
}

void ImportBench(benchmark::State& state, Stack stack) {
  UseStack(stack);
  for (auto _ : state) {
    state.PauseTiming();
    FreshLog();
    state.ResumeTiming();
    const ShipmentImportOutcome outcome = ImportShipmentFile(kOrdersCsv, {});
    if (outcome.added != kOrders)
      state.SkipWithError(outcome.refusals.empty() ? outcome.failure.message().c_str() : outcome.refusals[0].c_str());
  }
  DoneWithStack();
  state.SetItemsProcessed(state.iterations() * kOrders);
}

void FloorBench(benchmark::State& state, Stack stack) {
  UseStack(stack);
  std::string log = kLogFileName;
  for (auto _ : state) {
    state.PauseTiming();
    FreshLog();
    state.ResumeTiming();
    OpenKeyedFile(log, 0, kShipmentEntrySize, kShipmentEntrySize);
    BeginTransaction();
    for (ShipmentEntry e : world.entries) {
      std::string key = RawText(e.REFERENCE);
      InsertRecord(log, kReferenceKey, e, key, kShipmentEntrySize);
      if (RecordManagerStatus != 0) state.SkipWithError("insert refused");
    }
    EndTransaction();
    CloseKeyedFile(log);
  }
  DoneWithStack();
  state.SetItemsProcessed(state.iterations() * kOrders);
}

BENCHMARK_CAPTURE(ImportBench, WholeStack, Stack::kWholeStack)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK_CAPTURE(FloorBench, WholeStack, Stack::kWholeStack)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK_CAPTURE(ImportBench, InProcess, Stack::kInProcess)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK_CAPTURE(FloorBench, InProcess, Stack::kInProcess)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

}  // namespace
}  // namespace shiptab

int main(int argc, char** argv) {
  return shiptab::RunBenchmarksIn(argc, argv, "shipment_import_bench", shiptab::Setup, shiptab::Teardown);
}
