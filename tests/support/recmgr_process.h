// A real `recmgr --foreground` for a test, serving the socket the test
// names (set SHIPTAB_RECMGR_SOCKET to it first): started from the build's
// bin directory (SHIPTAB_BIN_DIR), waited for until it accepts, and killed
// with SIGKILL at the end or when the test says. It dies with the test.
#pragma once

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>

namespace shiptab {

// recmgr --foreground on `socketPath`.
class RecmgrProcess {
 public:
  explicit RecmgrProcess(const std::string& socketPath) : socketPath_(socketPath) { Start(); }
  ~RecmgrProcess() { Kill(); }
  void Start() {
    const std::string binary = std::string(SHIPTAB_BIN_DIR) + "/recmgr";
    ASSERT_TRUE(std::filesystem::exists(binary)) << "build the recmgr target: " << binary;
    pid_ = fork();
    if (pid_ == 0) {
      prctl(PR_SET_PDEATHSIG, SIGKILL);  // never outlives the test
      execl(binary.c_str(), binary.c_str(), "--foreground", static_cast<char*>(nullptr));
      _exit(127);
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < deadline && !Accepting()) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ASSERT_TRUE(Accepting()) << "recmgr did not come up";
  }
  // SIGKILL, and wait for it.
  void Kill() {
    if (pid_ <= 0) return;
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }

 private:
  bool Accepting() const {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::snprintf(address.sun_path, sizeof address.sun_path, "%s", socketPath_.c_str());
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const bool ok = fd >= 0 && connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    if (fd >= 0) close(fd);
    return ok;
  }
  std::string socketPath_;
  pid_t pid_ = -1;
};

}  // namespace shiptab
