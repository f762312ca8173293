// Cost of the end of a shipping day, through the whole stack with a real
// `recmgr` (spawned on a socket of its own in a fresh directory) and the
// printer file "lpt1.prn":
//  - FinaliseDay/1000: a log of 1,000 entries printed twice to the printer
//    file and finalised (history, bill, settings, log deleted, files
//    reopened); target under 2 s;
//  - PrintManifest/10000: the manifest alone of a 10,000-entry log; target
//    under 1 s;
//  - Reprint/100000: a reprint of one 100-entry pickup from a history of
//    100,000 entries; target under 0.5 s.
// Building the files is not timed. Run from the build directory, so that
// bin/recmgr is found beside this program.
#include <benchmark/benchmark.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "desk/chart_files.h"
#include "history/reprint.h"
#include "desk/data_files.h"
#include "desk/entry_files.h"
#include "desk/program_state.h"
#include "desk/runtime_errors.h"
#include "desk/printer_channel.h"
#include "platform/clock.h"
#include "platform/console.h"
#include "platform/dos_files.h"
#include "platform/printer_port.h"
#include "platform/script_console.h"
#include "print/finalisation.h"
#include "print/manifest.h"
#include "desk/printer_channel.h"
#include "records/keyword_layer.h"
#include "records/record_manager_call.h"

namespace shiptab {
namespace {

std::string g_recmgrBinary;

// A fresh directory as the current directory with recmgr serving it.
class Workplace {
 public:
  Workplace() {
    previous_ = std::filesystem::current_path();
    std::string pattern = (std::filesystem::temp_directory_path() / "shiptab-bench-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) std::abort();
    dir_ = pattern;
    std::filesystem::current_path(dir_);
    const std::string socketPath = (dir_ / "recmgr.sock").string();
    setenv("SHIPTAB_RECMGR_SOCKET", socketPath.c_str(), 1);
    pid_ = fork();
    if (pid_ == 0) {
      prctl(PR_SET_PDEATHSIG, SIGKILL);  // never outlives the benchmark
      execl(g_recmgrBinary.c_str(), g_recmgrBinary.c_str(), "--foreground", static_cast<char*>(nullptr));
      _exit(127);
    }
    for (int i = 0; i < 2000 && !Accepting(socketPath); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    SetRecordManagerTransport(MakeSocketTransport());
    ResetKeywordLayerForTests();
    SetActiveConsole(std::make_unique<ScriptConsole>());
    SetActivePrinterPort(nullptr);  // the file port on "lpt1.prn"
    SetToday({2024, 6, 14});
  }
  ~Workplace() {
    CloseAllKeyedFiles();
    ResetProgramState(state);
    Printer().SetFailureHandler(nullptr);
    ResetKeywordLayerForTests();
    SetRecordManagerTransport(nullptr);
    SetActivePrinterPort(nullptr);
    SetActiveConsole(nullptr);
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
    std::filesystem::current_path(previous_);
    std::error_code ignored;
    std::filesystem::remove_all(dir_, ignored);
  }

  ScriptConsole& console() { return static_cast<ScriptConsole&>(ActiveConsole()); }

  // The program state the code under measurement is handed.
  ProgramState state;

 private:
  static bool Accepting(const std::string& path) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::snprintf(address.sun_path, sizeof address.sun_path, "%s", path.c_str());
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const bool ok = fd >= 0 && connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    if (fd >= 0) close(fd);
    return ok;
  }
  std::filesystem::path previous_, dir_;
  pid_t pid_ = -1;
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

void WriteEntries(const char* name, void (*create)(std::string&), int count, int32_t perPickup = 0) {
  std::string file = name;
  create(file);
  OpenKeyedFile(file, 0, kShipmentEntrySize, kShipmentEntrySize);
  for (int i = 0; i < count; ++i) {
    const int32_t pickup = perPickup == 0 ? 0 : 10000000 + i % (count / perPickup);
    ShipmentEntry e = DayEntry(i, pickup, pickup == 0 ? 0 : 2460000 + pickup % 1000);
    std::string key(11, ' ');
    InsertRecord(file, 0, e, key, kShipmentEntrySize);
    if (RecordManagerStatus != 0) std::abort();
  }
  CloseKeyedFile(file);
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

void BM_FinaliseDay(benchmark::State& bench) {
  Workplace place;
  for (auto _ : bench) {
    bench.PauseTiming();
    std::filesystem::remove("lpt1.prn");
    ActivePrinterPort().Close();  // the next write makes the file afresh
    WriteEntries(kLogFileName, &CreateLogFile, static_cast<int>(bench.range(0)));
    ProgramState& state = place.state;
  StartProgram(state);
    place.console().Type("Y");
    bench.ResumeTiming();

    PrintManifestOfCurrentPickup(place.state, "06-14-2024");

    bench.PauseTiming();
    if (std::filesystem::file_size("lpt1.prn") < 100000 || place.state.settings.pickupRecordNumber.get() != 12345679) {
      bench.SkipWithError("the day was not finalised");
    }
    CloseAllKeyedFiles();
    DeleteDosFile(kHistoryFileName);
    DeleteDosFile("upsbill.dat");
    bench.ResumeTiming();
  }
}
BENCHMARK(BM_FinaliseDay)->Arg(1000)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_PrintManifest(benchmark::State& bench) {
  Workplace place;
  WriteEntries(kLogFileName, &CreateLogFile, static_cast<int>(bench.range(0)));
  ProgramState& state = place.state;
  StartProgram(state);
  for (auto _ : bench) {
    const Currency revenue = PrintManifest(state, state.currentFileName, "06-14-2024", 12345678);
    if (revenue <= 0) bench.SkipWithError("no revenue");
  }
}
BENCHMARK(BM_PrintManifest)->Arg(10000)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Reprint(benchmark::State& bench) {
  Workplace place;
  const int count = static_cast<int>(bench.range(0));
  WriteEntries(kHistoryFileName, &CreateHistoryFile, count, 100);  // pickups of 100 entries
  ProgramState& state = place.state;
  StartProgram(state);
  for (auto _ : bench) {
    bench.PauseTiming();
    place.console().Type("10000500\r");
    std::filesystem::remove("lpt1.prn");
    ActivePrinterPort().Close();
    bench.ResumeTiming();

    ReprintPriorManifest(state);

    bench.PauseTiming();
    if (std::filesystem::file_size("lpt1.prn") < 10000) bench.SkipWithError("nothing reprinted");
    bench.ResumeTiming();
  }
}
BENCHMARK(BM_Reprint)->Arg(100000)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace shiptab

int main(int argc, char** argv) {
  const std::filesystem::path self = std::filesystem::canonical("/proc/self/exe");
  shiptab::g_recmgrBinary = (self.parent_path() / "recmgr").string();
  if (!std::filesystem::exists(shiptab::g_recmgrBinary)) {
    std::fprintf(stderr, "recmgr not found beside this program: %s\n", shiptab::g_recmgrBinary.c_str());
    return 1;
  }
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
