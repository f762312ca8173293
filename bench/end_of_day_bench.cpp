// Cost of the end of a shipping day, through the whole stack with a real
// `recmgr` (spawned on a socket of its own in a fresh directory, see
// recmgr_workplace.h) and the printer file "lpt1.prn". One workplace per
// stack serves its cases; its history of 100,000 entries (pickups of 100) is
// written once, in one transaction, so that the clash check and the copy
// run against a real history. Every case is repeated; the median counts.
// Run it pinned to one and to two processors as well (bench/pinned.sh):
// the record manager it starts inherits the benchmark's affinity.
//  - FinaliseDay/N/STACK: a log of N entries (10,000 and 1,000) checked
//    against the history, printed twice and finalised (history, bill,
//    settings, log deleted, files reopened), through recmgr on SQLite files
//    (Recmgr), through recmgr on a private PostgreSQL cluster (Postgres,
//    skipped without the server programs), and with the engine in this
//    process (InProcess, the floor). Targets: Recmgr within 1.3x InProcess
//    on any number of processors, the 1,000-entry day under 0.15 s on one,
//    the Postgres day under 1.5 s. The day's entries are taken out of the
//    history again after each run (not timed).
//  - PrintManifest/10000: the manifest alone of a 10,000-entry log, and
//    ManifestFloor/10000 beside it: the same reads through the stack (the
//    log walked in key order, many entries per request) and one buffered
//    write of the bytes that manifest printed; target within 2 times the
//    floor.
//  - Reprint/100000: a reprint of one 100-entry pickup from the history;
//    target under 0.5 s.
// Building the files is not timed. Run from the build directory, so that
// bin/recmgr is found beside this program.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "desk/chart_files.h"
#include "desk/entry_files.h"
#include "desk_services/data_files.h"
#include "desk_services/printer_channel.h"
#include "desk_services/program_state.h"
#include "desk_services/runtime_errors.h"
#include "history/reprint.h"
#include "platform/clock.h"
#include "platform/dos_files.h"
#include "print/finalisation.h"
#include "print/manifest.h"
#include "printing/printer_port.h"
#include "recmgr_workplace.h"
#include "records/bulk_records.h"
#include "records/keyword_layer.h"
#include "support/pg_cluster.h"
#include "records/record_manager_call.h"
#include "terminal/console.h"
#include "terminal/script_console.h"

namespace shiptab {
namespace {

std::string g_recmgrBinary;

constexpr int kHistoryEntries = 100000;
constexpr int kEntriesPerPickup = 100;
constexpr int kHistoryFirstIndex = 1000000;  // history references never clash with the log's
constexpr int kRepetitions = 5;

// Where the keyed files are served from.
enum class Stack { kRecmgr, kPostgres, kInProcess };

const char* StackName(Stack stack) {
  return stack == Stack::kRecmgr ? "Recmgr" : stack == Stack::kPostgres ? "Postgres" : "InProcess";
}

// The recmgr arguments of `stack`: PostgreSQL's through the private cluster
// (started on first use; `skip` says why when it cannot run).
std::vector<std::string> RecmgrArguments(Stack stack, std::string& skip) {
  if (stack != Stack::kPostgres) return {};
  testing::PostgresCluster* cluster = testing::PostgresCluster::Shared(skip);
  if (!cluster) return {};
  return {"--database", cluster->conninfo()};
}

// The recmgr workplace with the console, printer file and date of a desk.
class Workplace {
 public:
  Workplace(Stack stack, const std::vector<std::string>& arguments)
      : stack(stack), recmgr_(stack == Stack::kInProcess ? std::string() : g_recmgrBinary, arguments) {
    SetActiveConsole(std::make_unique<ScriptConsole>());
    SetActivePrinterPort(nullptr);  // the file port on "lpt1.prn"
    SetToday({2024, 6, 14});
  }
  ~Workplace() {
    CloseAllKeyedFiles();
    ResetProgramState(state);
    Printer().SetFailureHandler(nullptr);
    SetActivePrinterPort(nullptr);
    SetActiveConsole(nullptr);
  }

  ScriptConsole& console() { return static_cast<ScriptConsole&>(ActiveConsole()); }

  const Stack stack;
  // The program state the code under measurement is handed.
  ProgramState state;

 private:
  RecmgrWorkplace recmgr_;
};

// A day's mix: a third letters, the rest packages of 1 to 5 pounds over the
// ground, air and Canadian zones, some residential, COD, declared value.
ShipmentEntry DayEntry(int i, int32_t pickup = 0, int32_t date = 0) {
  static const int kZones[] = {2, 3, 4, 5, 6, 7, 8, 12, 22, 33, 52, 88};
  ShipmentEntry e = BlankEntry();
  char text[32];
  std::snprintf(text, sizeof text, "R%08d", i);
  SetFieldText(e.REFERENCE, text);
  SetFieldText(e.NAME, "RECEIVING DEPT");
  std::snprintf(text, sizeof text, "CUSTOMER %d", i % 500);
  SetFieldText(e.COMPANY, text);
  SetFieldText(e.ADDRESS, "100 COMMERCE DR");
  SetFieldText(e.CITY, "SPRINGFIELD");
  SetFieldText(e.STATE, "IL");
  SetFieldText(e.ZIP, "62701");
  SetFieldText(e.INSTRUCTIONS, "");
  SetFieldText(e.ALTCONTROL, "");
  e.ZONE = static_cast<int16_t>(kZones[i % 12]);
  e.LBS = static_cast<int16_t>(i % 3 == 0 ? 99 : 1 + i % 5);
  e.RESDEL = static_cast<int16_t>(i % 4 == 1);
  if (i % 10 == 3) e.COD = 25 * kCurrencyUnit;
  if (i % 50 == 7) e.VALUE = 300 * kCurrencyUnit;
  e.PICKUPRECORD = pickup;
  e.SHIPDATE = date;
  return e;
}

// The program as start-up leaves it, with settings and rates.
void StartProgram(ProgramState& state) {
  ResetProgramState(state);
  ResetKeywordLayerForTests();
  InstallPrinterFailureHandler(state);
  OpenChartFiles(state.chartFiles, state.zoneTable, state.shipperNumber, state.canadianZoneTable,
                 state.settings);
  ShipperSettings& s = state.settings;
  s.pickupRecordNumber = 12345678;
  s.codCharge = 45000;
  s.callTagCharge = 22500;
  s.insuranceCharge = 3000;
  s.residentialCharge = 17500;
  s.groundTracCharge = 5000;
  s.letterRate12 = 90000;
  s.letterRate22 = 150000;
  s.letterRate87 = 200000;
  s.printerType = 1;
  SetFieldText(s.shipperName, "ACME WIDGET COMPANY");
  SetFieldText(s.shipperAddress, "100 INDUSTRIAL PKWY");
  SetFieldText(s.shipperCityStateZip, "DAYTON, OH 45402");
  WriteShipperSettings(state.chartFiles, s);
  for (int zone : {2, 3, 4, 5, 6, 7, 8, 12, 22, 33, 52, 88}) {
    RateRecord rates{};
    for (int w = 1; w <= kRatesPerRecord; ++w) rates.rate[w - 1] = zone * kCurrencyUnit + w * 1000;
    WriteRateRecord(state.chartFiles, zone, rates);
  }
  OpenLogAndCustomerFiles(state);
}


// Writes `count` entries (indexes `first`...) into a fresh file `name` in one
// transaction: one commit for the whole file.
void WriteEntries(const char* name, void (*create)(std::string&), int count, int first = 0,
                  int perPickup = 0) {
  std::string file = name;
  CloseAllKeyedFiles();
  DeleteDosFile(file);
  create(file);
  OpenKeyedFile(file, 0, kShipmentEntrySize, kShipmentEntrySize);
  BeginTransaction();
  if (RecordManagerStatus != 0) std::abort();
  std::vector<std::string> records;
  for (int i = 0; i < count; ++i) {
    const int32_t pickup = perPickup == 0 ? 0 : 10000000 + i % (count / perPickup);
    ShipmentEntry e = DayEntry(first + i, pickup, pickup == 0 ? 0 : 2460000 + pickup % 1000);
    records.emplace_back(reinterpret_cast<const char*>(&e), kShipmentEntrySize);
  }
  std::string key(11, ' ');
  for (const FoundRecord& answer : InsertRecords(file, 0, records, key)) {
    if (answer.status != 0) std::abort();
  }
  if (RecordManagerStatus != 0) std::abort();
  EndTransaction();
  if (RecordManagerStatus != 0) std::abort();
  CloseKeyedFile(file);
}

// Takes the log's `count` entries out of the history again, in one transaction.
void RemoveDayFromHistory(int count) {
  std::string history = kHistoryFileName;
  OpenKeyedFile(history, 0, kShipmentEntrySize, kShipmentEntrySize);
  BeginTransaction();
  for (int i = 0; i < count && RecordManagerStatus == 0; ++i) {
    ShipmentEntry held = BlankEntry();
    std::string key = RawText(DayEntry(i).REFERENCE);
    GetByKeyword(history, kReferenceKey, held, key, "", "EQ");
    if (RecordManagerStatus == 0) DeleteRecord(history, kReferenceKey);
  }
  if (RecordManagerStatus != 0) std::abort();
  EndTransaction();
  CloseKeyedFile(history);
}

// The workplace of the stack measured now, with its history written (made
// on first use of that stack, ended by the next stack or by main).
std::unique_ptr<Workplace> g_place;

Workplace* Place(Stack stack, std::string& skip) {
  if (!g_place || g_place->stack != stack) {
    g_place.reset();
    const std::vector<std::string> arguments = RecmgrArguments(stack, skip);
    if (stack == Stack::kPostgres && arguments.empty()) return nullptr;
    g_place = std::make_unique<Workplace>(stack, arguments);
    WriteEntries(kHistoryFileName, &CreateHistoryFile, kHistoryEntries, kHistoryFirstIndex,
                 kEntriesPerPickup);
  }
  return g_place.get();
}

Workplace& Place() {
  std::string skip;
  return *Place(Stack::kRecmgr, skip);
}

void FreshPrinterFile() {
  std::filesystem::remove("lpt1.prn");
  ActivePrinterPort().Close();  // the next write makes the file afresh
}

std::string FileBytes(const char* name) {
  std::ifstream in(name, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

void BM_FinaliseDay(benchmark::State& bench, Stack stack, int count) {
  std::string skip;
  Workplace* found = Place(stack, skip);
  if (!found) return bench.SkipWithError(skip.c_str());
  Workplace& place = *found;
  for (auto _ : bench) {
    bench.PauseTiming();
    FreshPrinterFile();
    WriteEntries(kLogFileName, &CreateLogFile, count);
    StartProgram(place.state);
    place.console().Type("Y");
    bench.ResumeTiming();

    PrintManifestOfCurrentPickup(place.state, "06-14-2024");

    bench.PauseTiming();
    const bool printed = std::filesystem::exists("lpt1.prn") &&
                         std::filesystem::file_size("lpt1.prn") >= static_cast<uintmax_t>(count) * 100;
    if (!printed ||
        place.state.settings.pickupRecordNumber.get() != 12345679) {
      bench.SkipWithError("the day was not finalised");
      break;
    }
    CloseAllKeyedFiles();
    RemoveDayFromHistory(count);
    DeleteDosFile("upsbill.dat");
    bench.ResumeTiming();
  }
}
void RegisterFinaliseDays() {
  for (Stack stack : {Stack::kRecmgr, Stack::kInProcess, Stack::kPostgres}) {
    for (int count : {10000, 1000}) {
      const std::string name = "BM_FinaliseDay/" + std::to_string(count) + "/" + StackName(stack);
      benchmark::RegisterBenchmark(name.c_str(), BM_FinaliseDay, stack, count)
          ->Iterations(count >= 10000 ? 1 : 3)
          ->Repetitions(kRepetitions)
          ->ReportAggregatesOnly(true)
          ->Unit(benchmark::kMillisecond)
          ->UseRealTime();
    }
  }
}

// A 10,000-entry log open as start-up leaves it.
ProgramState& ProgramWithLog(int count) {
  Workplace& place = Place();
  WriteEntries(kLogFileName, &CreateLogFile, count);
  StartProgram(place.state);
  return place.state;
}

void BM_PrintManifest(benchmark::State& bench) {
  ProgramState& state = ProgramWithLog(static_cast<int>(bench.range(0)));
  for (auto _ : bench) {
    bench.PauseTiming();
    FreshPrinterFile();
    bench.ResumeTiming();
    const Currency revenue = PrintManifest(state, state.currentFileName, "06-14-2024", 12345678);
    ActivePrinterPort().Close();  // the printout is handed over whole
    if (revenue <= 0) bench.SkipWithError("no revenue");
  }
}
BENCHMARK(BM_PrintManifest)->Arg(10000)->Iterations(3)->Repetitions(kRepetitions)->ReportAggregatesOnly(true)
    ->Unit(benchmark::kMillisecond)->UseRealTime();

// The floor of the manifest: its reads through the stack and one write of its bytes.
void BM_ManifestFloor(benchmark::State& bench) {
  ProgramState& state = ProgramWithLog(static_cast<int>(bench.range(0)));
  FreshPrinterFile();
  PrintManifest(state, state.currentFileName, "06-14-2024", 12345678);
  ActivePrinterPort().Close();
  const std::string bytes = FileBytes("lpt1.prn");
  std::string log = kLogFileName;
  OpenKeyedFile(log, 0, kShipmentEntrySize, kShipmentEntrySize);
  int64_t entries = 0;
  for (auto _ : bench) {
    ShipmentEntry entry = BlankEntry();
    std::string key(11, ' ');
    ForEachRecord(log, kReferenceKey, rm_bulk::kFirst, key, kShipmentEntrySize,
                  [&](std::string_view record, std::string_view) {
                    std::memcpy(&entry, record.data(), record.size());
                    ++entries;
                    return true;
                  });
    const int fd = open("floor.prn", O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    const bool written = fd >= 0 && write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
    if (fd >= 0) close(fd);
    if (!written) bench.SkipWithError("floor.prn not written");
  }
  CloseKeyedFile(log);
  if (entries != bench.range(0) * static_cast<int64_t>(bench.iterations())) bench.SkipWithError("entries missing");
  bench.counters["bytes"] = static_cast<double>(bytes.size());
}
BENCHMARK(BM_ManifestFloor)->Arg(10000)->Iterations(3)->Repetitions(kRepetitions)->ReportAggregatesOnly(true)
    ->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Reprint(benchmark::State& bench) {
  Workplace& place = Place();
  ProgramState& state = place.state;
  StartProgram(state);
  for (auto _ : bench) {
    bench.PauseTiming();
    place.console().Type("10000500\r");
    FreshPrinterFile();
    bench.ResumeTiming();

    ReprintPriorManifest(state);

    bench.PauseTiming();
    if (std::filesystem::file_size("lpt1.prn") < 10000) {
      bench.SkipWithError("nothing reprinted");
      break;
    }
    bench.ResumeTiming();
  }
}
BENCHMARK(BM_Reprint)->Arg(kHistoryEntries)->Iterations(3)->Repetitions(kRepetitions)->ReportAggregatesOnly(true)
    ->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace shiptab

int main(int argc, char** argv) {
  shiptab::g_recmgrBinary = shiptab::RecmgrBesideThisProgram();
  if (shiptab::g_recmgrBinary.empty()) {
    std::fprintf(stderr, "recmgr not found beside this program\n");
    return 1;
  }
  benchmark::Initialize(&argc, argv);
  shiptab::RegisterFinaliseDays();
  benchmark::RunSpecifiedBenchmarks();
  shiptab::g_place.reset();
  benchmark::Shutdown();
  return 0;
}
