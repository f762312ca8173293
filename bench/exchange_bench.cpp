// shiptab-data's two heavy jobs through the record manager: exporting a
// history of 100,000 entries as CSV (target under 1 second) and importing
// 10,000 customers from CSV into an empty customer file (target under 3
// seconds), each on two stacks:
//   InProcess   keyword layer + engine in this process,
//   WholeStack  keyword layer + socket + the `recmgr` process (as the
//               program runs),
// with the floor of each measured in the same run: the bare walk of the
// 100,000 entries along the export's key, and 10,000 bare customer inserts
// (the requests alone, no CSV, no checks).
//
// Works in a fresh directory under /tmp (removed at the end) with a record
// manager of its own (SHIPTAB_RECMGR_SOCKET); the `recmgr` beside this
// program is used. The history is loaded once in one transaction.
#include <benchmark/benchmark.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "history_workload.h"
#include "recmgr_workplace.h"
#include "desk/chart_records.h"
#include "desk/customer_file.h"
#include "desk/customer_operations.h"
#include "desk/entry_files.h"
#include "desk/shipment_entry.h"
#include "exchange/csv_writer.h"
#include "exchange/exports.h"
#include "exchange/imports.h"
#include "platform/dos_files.h"
#include "recmgr/in_process_transport.h"
#include "recmgr/keyed_file.h"
#include "records/bulk_records.h"
#include "records/keyword_layer.h"
#include "records/record_manager_call.h"
#include "records/record_manager_status.h"
#include "records/socket_path.h"

namespace shiptab {
namespace {

constexpr int kEntries = 100000;
// The import's check compares against the literal text "10000 customers added, 0 updated", so a
// change of this count has to change that text too.
constexpr int kCustomers = 10000;

// What Setup leaves for Teardown. A field keeps its default until the step that fills it has run,
// which is how Teardown knows what there is to undo after a failed setup.
struct World {
  std::string dir;
  pid_t server = -1;
  std::string customersCsv = "customers.csv";
};
World world;

// Entry `i` depends on `i` alone. References are distinct: i = 0 gives "00000000001". Pickups hold
// 20 entries each, so 100,000 entries run from pickup 1000 to 5999, and the pickup key has many
// duplicates.
ShipmentEntry MakeEntry(int i) {
  ShipmentEntry e = BlankEntry();
  char ref[16];
  std::snprintf(ref, sizeof ref, "%011d", i + 1);
  SetFieldText(e.REFERENCE, ref);
  SetFieldText(e.NAME, "RECEIVER " + std::to_string(i % 5000));
  // The comma makes this a field that CSV has to quote.
  SetFieldText(e.COMPANY, "COMPANY, " + std::to_string(i % 3000));
  SetFieldText(e.ADDRESS, "1 MAIN STREET");
  SetFieldText(e.CITY, "SPRINGFIELD");
  SetFieldText(e.STATE, "IL");
  SetFieldText(e.ZIP, "62701");
  e.ZONE = static_cast<int16_t>(2 + i % 7);
  e.LBS = static_cast<int16_t>(1 + i % 70);
  e.RESDEL = static_cast<int16_t>(i % 3 == 0);
  e.VALUE = (i % 11) * 250000;
  e.PICKUPRECORD = 1000 + i / 20;
  e.SHIPDATE = 2449000 + i / 40;
  SetFieldText(e.INSTRUCTIONS, "");
  SetFieldText(e.ALTCONTROL, "");
  return e;
}

bool Setup() {
  world.dir = EnterScratchDirectory("/tmp/shiptab-xbench-XXXXXX");
  if (world.dir.empty()) return false;

  SetRecordManagerTransport(MakeInProcessTransport());
  const bool loaded = bench::LoadEntries(kHistoryFileName, &CreateHistoryFile, kEntries, MakeEntry);
  SetRecordManagerTransport(nullptr);
  if (!loaded) return false;

  // Rates for the charges: record z of 70 rates.
  FixedRecordFile rates("upsrates.dat", sizeof(RateRecord));
  for (int zone = 2; zone <= 8; ++zone) {
    RateRecord r{};
    for (int w = 1; w <= kRatesPerRecord; ++w) r.rate[w - 1] = zone * 10000 + w * 1500;
    rates.Write(static_cast<uint32_t>(zone), &r);
  }

  std::ofstream csv(world.customersCsv, std::ios::binary);
  csv << "accountNumber,receiverName,receiverCompany,address,city,state,zipCode,phoneNumber,zone,"
         "residential\r\n";
  for (int i = 0; i < kCustomers; ++i) {
    csv << "C" << i << ",PAT SMITH " << i % 97 << ",\"SMITH, SUPPLY " << i % 500
        << "\",1 MAIN ST,SPRINGFIELD,IL,62701,555" << i % 10000 << "," << 2 + i % 7 << ","
        << (i % 2 ? "Y" : "N") << "\r\n";
  }
  csv.close();

  const std::string recmgr = RecmgrBesideThisProgram();
  if (recmgr.empty()) return false;
  world.server = StartRecmgr(recmgr);
  return WaitForRecordManager();
}

void Teardown() { StopScratchWorld({world.server}, world.dir); }

void ExportHistoryBench(benchmark::State& state, Stack stack) {
  UseStack(stack);
  std::FILE* sink = std::fopen("/dev/null", "wb");
  for (auto _ : state) {
    CsvWriter out(sink);
    const ExportProblem problem = ExportHistory(ExportFilter{}, out);
    if (!problem.empty()) state.SkipWithError(problem.c_str());
  }
  std::fclose(sink);
  DoneWithStack();
  state.SetItemsProcessed(state.iterations() * kEntries);
}

// The floor: the walk along key 3 with no CSV.
void WalkHistoryBench(benchmark::State& state, Stack stack) {
  UseStack(stack);
  std::string name = kHistoryFileName;
  OpenKeyedFile(name, 0, kShipmentEntrySize, kShipmentEntrySize);
  ShipmentEntry entry;
  int count = 0;
  for (auto _ : state) {
    std::string key(4, ' ');
    count = 0;
    // As the export walks it: many entries per request.
    ForEachRecord(name, kPickupRecordKey, rm_bulk::kFirst, key, kShipmentEntrySize,
                  [&](std::string_view record, std::string_view) {
                    std::memcpy(&entry, record.data(), record.size());
                    ++count;
                    return true;
                  });
  }
  if (count != kEntries) state.SkipWithError("walk short");
  DoneWithStack();
  state.SetItemsProcessed(state.iterations() * kEntries);
}

void ImportCustomersBench(benchmark::State& state, Stack stack) {
  UseStack(stack);
  for (auto _ : state) {
    state.PauseTiming();
    CloseAllKeyedFiles();
    CreateCustomerFile();  // an empty customer file each time
    state.ResumeTiming();
    const ImportOutcome outcome = ImportCustomers(world.customersCsv);
    if (!outcome.written || outcome.lines[0] != "10000 customers added, 0 updated")
      state.SkipWithError(outcome.lines.empty() ? "no outcome" : outcome.lines[0].c_str());
  }
  DoneWithStack();
  state.SetItemsProcessed(state.iterations() * kCustomers);
}

// The floor: 10,000 bare inserts into an empty customer file.
void InsertCustomersBench(benchmark::State& state, Stack stack) {
  UseStack(stack);
  std::string name = "upscust.dat";
  for (auto _ : state) {
    state.PauseTiming();
    CloseAllKeyedFiles();
    CreateCustomerFile();
    OpenKeyedFile(name, 0, kCustomerRecordSize, kCustomerRecordSize);
    state.ResumeTiming();
    for (int i = 0; i < kCustomers; ++i) {
      CustomerRecord c = BlankCustomer();
      SetFieldText(c.accountNumber, "C" + std::to_string(i));
      SetFieldText(c.receiverName, "PAT SMITH " + std::to_string(i % 97));
      SetFieldText(c.receiverCompany, "SMITH, SUPPLY " + std::to_string(i % 500));
      SetFieldText(c.zipCode, "62701");
      if (InsertCustomer(c) != 0) state.SkipWithError("insert failed");
    }
  }
  DoneWithStack();
  state.SetItemsProcessed(state.iterations() * kCustomers);
}

// Real time is used because work done inside `recmgr` does not show in this process's CPU time.
// Each job is registered next to its floor on the same stack.
BENCHMARK_CAPTURE(ExportHistoryBench, InProcess, Stack::kInProcess)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK_CAPTURE(WalkHistoryBench, InProcess, Stack::kInProcess)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK_CAPTURE(ExportHistoryBench, WholeStack, Stack::kWholeStack)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);
BENCHMARK_CAPTURE(WalkHistoryBench, WholeStack, Stack::kWholeStack)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);
BENCHMARK_CAPTURE(ImportCustomersBench, InProcess, Stack::kInProcess)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);
BENCHMARK_CAPTURE(InsertCustomersBench, InProcess, Stack::kInProcess)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);
BENCHMARK_CAPTURE(ImportCustomersBench, WholeStack, Stack::kWholeStack)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);
BENCHMARK_CAPTURE(InsertCustomersBench, WholeStack, Stack::kWholeStack)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

}  // namespace
}  // namespace shiptab

int main(int argc, char** argv) {
  return shiptab::RunBenchmarksIn(argc, argv, "exchange_bench", shiptab::Setup, shiptab::Teardown);
}
