// A fresh temporary directory, made the current directory, with a real
// `recmgr` process serving it on a socket of its own and the keyword layer
// talking to it through that socket (or, for the floor beside it, the
// engine in this process). Shared by the benchmarks that measure the whole
// stack. Touches only its own directory (removed at the end) and the
// process environment's SHIPTAB_RECMGR_SOCKET; relies on the recmgr
// program lying beside the benchmark program. Below it, the pieces of the
// same set-up for the benchmarks that keep one directory and one record
// manager for the whole run: the scratch directory entered, the recmgr
// started, the two stacks measured and the tear-down at the end.
#pragma once

#include <benchmark/benchmark.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <memory>
#include <thread>
#include <vector>

#include "recmgr/in_process_transport.h"
#include "records/keyword_layer.h"
#include "records/record_manager_call.h"

namespace shiptab {

// The recmgr program beside the running benchmark, or "" when there is none.
inline std::string RecmgrBesideThisProgram() {
  const std::filesystem::path self = std::filesystem::canonical("/proc/self/exe");
  const std::filesystem::path recmgr = self.parent_path() / "recmgr";
  return std::filesystem::exists(recmgr) ? recmgr.string() : std::string();
}

// Sends a Version request through the current transport until a record
// manager answers; false after five seconds without one.
inline bool WaitForRecordManager() {
  for (int i = 0; i < 500; ++i) {
    uint8_t block[kPositionBlockSize] = {};
    char version[5];
    uint16_t length = 5;
    int16_t status = -1;
    RecordManagerCall(26, status, block, version, length, nullptr, 0, 0);
    if (status == 0) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

class RecmgrWorkplace {
 public:
  // `recmgrBinary` started with --foreground and `arguments` (such as
  // --database URL); an empty one: the engine in this process instead.
  explicit RecmgrWorkplace(const std::string& recmgrBinary, const std::vector<std::string>& arguments = {}) {
    previous_ = std::filesystem::current_path();
    std::string pattern = (std::filesystem::temp_directory_path() / "shiptab-bench-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) std::abort();
    dir_ = pattern;
    std::filesystem::current_path(dir_);
    const std::string socketPath = (dir_ / "recmgr.sock").string();
    setenv("SHIPTAB_RECMGR_SOCKET", socketPath.c_str(), 1);
    if (recmgrBinary.empty()) {
      SetRecordManagerTransport(MakeInProcessTransport());
      ResetKeywordLayerForTests();
      return;
    }
    std::vector<std::string> argv = {recmgrBinary, "--foreground"};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    std::vector<char*> pointers;
    for (std::string& argument : argv) pointers.push_back(argument.data());
    pointers.push_back(nullptr);
    pid_ = fork();
    if (pid_ == 0) {
      prctl(PR_SET_PDEATHSIG, SIGKILL);  // never outlives the benchmark
      execv(recmgrBinary.c_str(), pointers.data());
      _exit(127);
    }
    for (int i = 0; i < 2000 && !Accepting(socketPath); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    SetRecordManagerTransport(MakeSocketTransport());
    ResetKeywordLayerForTests();
  }
  ~RecmgrWorkplace() {
    CloseAllKeyedFiles();
    ResetKeywordLayerForTests();
    SetRecordManagerTransport(nullptr);
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      waitpid(pid_, nullptr, 0);
    }
    std::filesystem::current_path(previous_);
    std::error_code ignored;
    std::filesystem::remove_all(dir_, ignored);
  }
  RecmgrWorkplace(const RecmgrWorkplace&) = delete;
  RecmgrWorkplace& operator=(const RecmgrWorkplace&) = delete;

  const std::filesystem::path& directory() const { return dir_; }
  pid_t recmgrPid() const { return pid_; }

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

// Makes a fresh directory from the mkdtemp `pattern` and enters it, with
// SHIPTAB_RECMGR_SOCKET at recmgr.sock inside it; "" when it cannot.
inline std::string EnterScratchDirectory(std::string pattern) {
  if (mkdtemp(pattern.data()) == nullptr) return std::string();
  if (chdir(pattern.c_str()) != 0) return std::string();
  setenv("SHIPTAB_RECMGR_SOCKET", (pattern + "/recmgr.sock").c_str(), 1);
  return pattern;
}

// `recmgr --foreground` started in a child process; its pid.
inline pid_t StartRecmgr(const std::string& recmgr) {
  const pid_t pid = fork();
  if (pid == 0) {
    execl(recmgr.c_str(), recmgr.c_str(), "--foreground", static_cast<char*>(nullptr));
    _exit(127);
  }
  return pid;
}

// Stops each of `servers`, drops the transport and removes `dir`.
inline void StopScratchWorld(const std::vector<pid_t>& servers, const std::string& dir) {
  for (pid_t pid : servers) {
    if (pid <= 0) continue;
    kill(pid, SIGTERM);
    waitpid(pid, nullptr, 0);
  }
  SetRecordManagerTransport(nullptr);
  if (chdir("/") == 0 && !dir.empty()) std::filesystem::remove_all(dir);
}

// What a case measures: the engine in this process, or the socket and the
// recmgr process as well.
enum class Stack { kInProcess, kWholeStack };

inline std::unique_ptr<RecordManagerTransport> TransportOf(Stack stack) {
  return stack == Stack::kInProcess ? MakeInProcessTransport() : MakeSocketTransport();
}

// The keyword layer fresh, talking through `stack`.
inline void UseStack(Stack stack) {
  ResetKeywordLayerForTests();
  SetRecordManagerTransport(TransportOf(stack));
}

// Every keyed file closed and the transport dropped after a case.
inline void DoneWithStack() {
  CloseAllKeyedFiles();
  ResetKeywordLayerForTests();
  SetRecordManagerTransport(nullptr);
}

// The main of a benchmark program that sets up one world for all its
// cases: `setup` before them (a failure ends the program with 1 and a line
// naming `program`), `teardown` after them.
inline int RunBenchmarksIn(int argc, char** argv, const char* program, bool (*setup)(), void (*teardown)()) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  if (!setup()) {
    std::fprintf(stderr, "%s: setup failed\n", program);
    teardown();
    return 1;
  }
  benchmark::RunSpecifiedBenchmarks();
  teardown();
  benchmark::Shutdown();
  return 0;
}

}  // namespace shiptab
