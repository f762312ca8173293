// Start-up of shiptab up to the menu bar waiting for input, on the script
// console, with a record manager already running. Target: under 100 ms.
//
//  StartupToMenuBar/Socket     the resident record manager's server (on a
//                              thread of this process) reached over its Unix
//                              socket, the connection made afresh each start;
//                              the data files exist.
//  FirstStartInEmptyDirectory  the same in an empty directory: every data
//                              file is created.
//  StartupToMenuBar/InProcess  the engine called directly, for comparison.
//
// Each start runs RunShiptab until the script console, given no input,
// reports that the program waits for input at the menu bar.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>

#include "app/shiptab.h"
#include "desk_services/program_state.h"
#include "recmgr/in_process_transport.h"
#include "recmgr/server.h"
#include "records/keyword_layer.h"
#include "records/record_manager_call.h"
#include "terminal/console.h"
#include "terminal/script_console.h"
#include "ui/input.h"
#include "ui/screen_primitives.h"

namespace shiptab {
namespace {

namespace fs = std::filesystem;

// A scratch directory made current for the benchmark's life.
class ScratchDirectory {
 public:
  ScratchDirectory() : previous_(fs::current_path()) {
    std::string pattern = (fs::temp_directory_path() / "shiptab-bench-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) std::abort();
    path_ = pattern;
    fs::current_path(path_);
  }
  ~ScratchDirectory() {
    fs::current_path(previous_);
    std::error_code ignored;
    fs::remove_all(path_, ignored);
  }
  const fs::path& path() const { return path_; }
  // Empties the directory (the current directory stays).
  void Empty() const {
    for (const auto& entry : fs::directory_iterator(path_)) fs::remove_all(entry.path());
  }

 private:
  fs::path previous_, path_;
};

// The record manager's server listening on a socket of its own, served by a
// thread; the process's requests go to it through the socket transport.
class RunningRecordManager {
 public:
  explicit RunningRecordManager(const fs::path& socketDirectory)
      : logFd_(open("/dev/null", O_WRONLY)), server_(logFd_) {
    socket_ = (socketDirectory / "recmgr.sock").string();
    // The record manager listens only in a directory of its user alone.
    fs::permissions(socketDirectory, fs::perms::owner_all, fs::perm_options::replace);
    setenv("SHIPTAB_RECMGR_SOCKET", socket_.c_str(), 1);
    std::string message;
    if (server_.Listen(socket_, message) != recmgr::Server::ListenResult::kListening) std::abort();
    thread_ = std::thread([this] { server_.Run(); });
  }
  ~RunningRecordManager() {
    SetRecordManagerTransport(nullptr);
    server_.RequestStop();
    thread_.join();
    close(logFd_);
    unsetenv("SHIPTAB_RECMGR_SOCKET");
  }

 private:
  int logFd_;
  recmgr::Server server_;
  std::string socket_;
  std::thread thread_;
};

// One start of the program up to the menu bar waiting for input.
void StartToMenuBar() {
  SetActiveConsole(std::make_unique<ScriptConsole>());
  try {
    RunShiptab({});
  } catch (const ScriptExhausted&) {
    return;  // waiting at the menu bar
  }
  std::abort();  // the program ended instead of waiting
}

// What a start left behind, cleared outside the timing: the open files and
// the console (the toolkit's saved areas and mouse state go with it).
void AfterStart() {
  CloseAllKeyedFiles();
  ResetKeywordLayerForTests();
  SetActiveConsole(nullptr);
}

void StartupToMenuBarSocket(benchmark::State& state) {
  ScratchDirectory scratch;
  fs::create_directory(scratch.path() / "socket");
  fs::create_directory(scratch.path() / "data");
  fs::current_path(scratch.path() / "data");
  RunningRecordManager recordManager(scratch.path() / "socket");
  SetRecordManagerTransport(MakeSocketTransport());
  StartToMenuBar();  // creates the data files
  AfterStart();
  for (auto _ : state) {
    state.PauseTiming();
    SetRecordManagerTransport(MakeSocketTransport());  // connects on first use, timed
    state.ResumeTiming();
    StartToMenuBar();
    state.PauseTiming();
    AfterStart();
    state.ResumeTiming();
  }
  fs::current_path(scratch.path());
}
BENCHMARK(StartupToMenuBarSocket)->Name("StartupToMenuBar/Socket")->Unit(benchmark::kMillisecond);

void FirstStartInEmptyDirectory(benchmark::State& state) {
  ScratchDirectory scratch;
  fs::create_directory(scratch.path() / "socket");
  fs::create_directory(scratch.path() / "data");
  RunningRecordManager recordManager(scratch.path() / "socket");
  for (auto _ : state) {
    state.PauseTiming();
    fs::current_path(scratch.path());
    fs::remove_all(scratch.path() / "data");
    fs::create_directory(scratch.path() / "data");
    fs::current_path(scratch.path() / "data");
    SetRecordManagerTransport(MakeSocketTransport());
    state.ResumeTiming();
    StartToMenuBar();
    state.PauseTiming();
    AfterStart();
    SetRecordManagerTransport(nullptr);
    state.ResumeTiming();
  }
  fs::current_path(scratch.path());
}
BENCHMARK(FirstStartInEmptyDirectory)->Unit(benchmark::kMillisecond);

void StartupToMenuBarInProcess(benchmark::State& state) {
  ScratchDirectory scratch;
  SetRecordManagerTransport(MakeInProcessTransport());
  StartToMenuBar();
  AfterStart();
  for (auto _ : state) {
    StartToMenuBar();
    state.PauseTiming();
    AfterStart();
    state.ResumeTiming();
  }
  SetRecordManagerTransport(nullptr);
}
BENCHMARK(StartupToMenuBarInProcess)->Name("StartupToMenuBar/InProcess")->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace shiptab

BENCHMARK_MAIN();
