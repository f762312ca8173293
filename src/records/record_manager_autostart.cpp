// Starting the record manager beside shiptab when none listens.
#include "records/record_manager_autostart.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

#include "records/socket_path.h"

// Decides at start-up whether to launch a companion process, and waits for it to report readiness
// by exiting. The checks run from cheapest to costliest: an environment switch, a non-blocking
// probe of the socket, then a search for the program next to the running one. Only when all three
// allow it is a process spawned and polled until it ends or the deadline passes. No state is kept
// between calls.
extern char** environ;

namespace shiptab {

namespace {

constexpr auto kLongestStart = std::chrono::seconds(10);

}  // namespace

bool SomethingListensOn(const std::string& socketPath) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // The path needs room for its closing zero, so a length equal to the array size is refused too;
  // the copy of size + 1 bytes below then fits.
  if (socketPath.empty() || socketPath.size() >= sizeof address.sun_path) return false;
  std::memcpy(address.sun_path, socketPath.c_str(), socketPath.size() + 1);
  int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) return false;
  int connected = connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
  // EAGAIN: a listener whose backlog is full; it is there all the same.
  bool listens = connected == 0 || errno == EAGAIN || errno == EINPROGRESS;
  // Closed only after errno has been read, since close may overwrite it.
  close(fd);
  return listens;
}

std::string RecordManagerBesideThisProgram() {
  std::vector<char> buffer(4096);
  ssize_t length = readlink("/proc/self/exe", buffer.data(), buffer.size() - 1);
  if (length <= 0) return "";
  // readlink writes no closing zero, so the returned length bounds the string.
  std::string self(buffer.data(), static_cast<size_t>(length));
  size_t slash = self.find_last_of('/');
  if (slash == std::string::npos) return "";
  // Keeping the slash turns "/opt/a/shiptab" into "/opt/a/recmgr".
  std::string recmgr = self.substr(0, slash + 1) + "recmgr";
  return access(recmgr.c_str(), X_OK) == 0 ? recmgr : "";
}

bool StartRecordManagerWhenNoneListens() {
  const char* disabled = std::getenv("SHIPTAB_NO_AUTOSTART");
  if (disabled && *disabled) return false;
  if (SomethingListensOn(RecordManagerSocketPath())) return false;
  std::string recmgr = RecordManagerBesideThisProgram();
  if (recmgr.empty()) return false;

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  char* argv[] = {recmgr.data(), nullptr};
  pid_t child = -1;
  int spawned = posix_spawn(&child, recmgr.c_str(), &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) return false;

  // The record manager's first process ends once its socket listens.
  const auto deadline = std::chrono::steady_clock::now() + kLongestStart;
  int status = 0;
  while (true) {
    // WNOHANG returns 0 while the child runs, which lets the loop reach the deadline check.
    pid_t ended = waitpid(child, &status, WNOHANG);
    if (ended == child) return WIFEXITED(status) && WEXITSTATUS(status) == 0;
    if (ended < 0 && errno != EINTR) return false;
    if (std::chrono::steady_clock::now() >= deadline) return false;  // left to itself
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

}  // namespace shiptab
