// Memory of shiptab-data on large inputs, measured as peak resident memory
// of each process: a customer file of 1,000,000 rows imported into an
// empty data directory (target: under 300 MB in shiptab-data and under 300
// MB in recmgr), and a file of about 200 MB whose every row is refused
// (target: under 300 MB, and a report of the first 20 refused lines and
// the count of the rest, a few kilobytes). The real programs run: the
// `recmgr` and `shiptab-data` beside this program, in a fresh directory
// under /tmp (removed at the end) with a record manager of its own. The
// counters give the peak memory in MB (client_MB: shiptab-data, from
// wait4; recmgr_MB: the record manager's VmHWM) and the bytes told on
// standard error; a run over a target fails with the numbers. Run it on
// one core too (taskset -c 0).
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "recmgr_workplace.h"

namespace shiptab {
namespace {

constexpr int kCustomers = 1000000;
constexpr int kRefusedRows = 2000000;  // about 200 MB
constexpr double kTargetMb = 300;

std::string ProgramBesideThis(const char* name) {
  return (std::filesystem::canonical("/proc/self/exe").parent_path() / name).string();
}

constexpr char kHeader[] =
    "accountNumber,receiverName,receiverCompany,address,city,state,zipCode,phoneNumber,zone,residential\n";

// `rows` customers; `refused` gives each an unknown state, so that every
// row is refused.
void WriteCustomerFile(const std::string& path, int rows, bool refused) {
  std::FILE* out = std::fopen(path.c_str(), "wb");
  std::fputs(kHeader, out);
  for (int i = 0; i < rows; ++i) {
    std::fprintf(out, "C%08d,PAT SMITH %d,SMITH SUPPLY COMPANY %d,%d MAIN STREET,SPRINGFIELD,%s,62701,2175550100,2,N\n",
                 i, i % 1000, i % 97, i % 9999 + 1, refused ? "XX" : "IL");
  }
  std::fclose(out);
}

// The peak resident memory of process `pid` so far, in MB (VmHWM).
double PeakMb(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(status, line);) {
    if (line.rfind("VmHWM:", 0) == 0) return std::stod(line.substr(6)) / 1024.0;
  }
  return -1;
}

struct Run {
  int status = -1;
  double peakMb = 0;
  size_t toldBytes = 0;
};

// `shiptab-data import customers FILE` in the current directory, its
// standard error into "told.txt".
Run ImportCustomersProgram(const std::string& file) {
  const std::string program = ProgramBesideThis("shiptab-data");
  const pid_t pid = fork();
  if (pid == 0) {
    const int told = open("told.txt", O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const int nothing = open("/dev/null", O_WRONLY);
    dup2(nothing, STDOUT_FILENO);
    dup2(told, STDERR_FILENO);
    setenv("SHIPTAB_NO_AUTOSTART", "1", 1);
    execl(program.c_str(), program.c_str(), "import", "customers", file.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  Run run;
  int status = 0;
  rusage usage{};
  wait4(pid, &status, 0, &usage);
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  run.peakMb = static_cast<double>(usage.ru_maxrss) / 1024.0;
  run.toldBytes = std::filesystem::file_size("told.txt");
  return run;
}

// The recmgr beside this program; "" with the case skipped when there is none.
std::string RecmgrOrSkip(benchmark::State& state) {
  const std::string recmgr = RecmgrBesideThisProgram();
  if (recmgr.empty()) state.SkipWithError("no recmgr beside the benchmark");
  return recmgr;
}

void ImportMillionCustomers(benchmark::State& state) {
  const std::string recmgr = RecmgrOrSkip(state);
  if (recmgr.empty()) return;
  for (auto _ : state) {
    state.PauseTiming();
    RecmgrWorkplace place(recmgr);
    WriteCustomerFile("customers.csv", kCustomers, false);
    state.ResumeTiming();
    const Run run = ImportCustomersProgram("customers.csv");
    const double recmgrMb = PeakMb(place.recmgrPid());
    state.counters["client_MB"] = run.peakMb;
    state.counters["recmgr_MB"] = recmgrMb;
    std::fprintf(stderr, "1,000,000 customers: shiptab-data %.1f MB, recmgr %.1f MB at their peak\n", run.peakMb,
                 recmgrMb);
    if (run.status != 0) state.SkipWithError("the import failed");
    else if (run.peakMb > kTargetMb || recmgrMb > kTargetMb) state.SkipWithError("over 300 MB");
  }
}

void RefuseLargeFile(benchmark::State& state) {
  const std::string recmgr = RecmgrOrSkip(state);
  if (recmgr.empty()) return;
  for (auto _ : state) {
    state.PauseTiming();
    RecmgrWorkplace place(recmgr);
    WriteCustomerFile("refused.csv", kRefusedRows, true);
    state.counters["file_MB"] = static_cast<double>(std::filesystem::file_size("refused.csv")) / 1e6;
    state.ResumeTiming();
    const Run run = ImportCustomersProgram("refused.csv");
    state.counters["client_MB"] = run.peakMb;
    state.counters["told_bytes"] = static_cast<double>(run.toldBytes);
    std::fprintf(stderr, "%d refused rows: shiptab-data %.1f MB at its peak, %zu bytes told\n", kRefusedRows,
                 run.peakMb, run.toldBytes);
    if (run.status != 1) state.SkipWithError("the file was not refused");
    else if (run.peakMb > kTargetMb) state.SkipWithError("over 300 MB");
  }
}

}  // namespace
}  // namespace shiptab

BENCHMARK(shiptab::ImportMillionCustomers)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(1);
BENCHMARK(shiptab::RefuseLargeFile)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(1);
BENCHMARK_MAIN();
