// What the end-to-end tests share to drive programs in a real terminal: a
// tmux server of the test's own (own socket directory in a fresh scratch
// directory, own name), and a launcher session built on it that runs
// ./shiptab.sh from a copy whose build/bin is the build under test, with a
// data directory and a record manager socket of its own. Relies on tmux
// and a shell; never touches the default record manager socket.
#pragma once

#include <unistd.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <system_error>
#include <thread>

namespace shiptab::e2e {

namespace fs = std::filesystem;

// `s` quoted for the shell.
inline std::string Quote(const std::string& s) {
  std::string q = "'";
  for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

// Runs `command` in the shell and returns its output (standard error
// included); its wait status goes to `status` when given. "" when the
// shell cannot be started.
inline std::string Capture(const std::string& command, int* status = nullptr) {
  std::string out;
  FILE* p = popen((command + " 2>&1").c_str(), "r");
  if (p == nullptr) return out;
  std::array<char, 4096> buf;
  size_t n;
  while ((n = fread(buf.data(), 1, buf.size(), p)) > 0) out.append(buf.data(), n);
  const int rc = pclose(p);
  if (status != nullptr) *status = rc;
  return out;
}

// Waits up to `limit` for `done`; false when it never came true.
inline bool WaitUntil(const std::function<bool()>& done,
                      std::chrono::seconds limit = std::chrono::seconds(5)) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < deadline) {
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return done();
}

inline bool HaveTmux() { return std::system("command -v tmux >/dev/null 2>&1") == 0; }

// A tmux server of the test's own in a fresh scratch directory
// /tmp/shiptab-TAG-e2e-XXXXXX; the server and the directory go when it does.
class TmuxServer {
 public:
  explicit TmuxServer(const std::string& tag) {
    std::string pattern = "/tmp/shiptab-" + tag + "-e2e-XXXXXX";
    if (mkdtemp(pattern.data()) != nullptr) dir_ = pattern;
    prefix_ = "env -u TMUX TMUX_TMPDIR=" + Quote(dir_.string()) + " tmux -L shiptab-" + tag + "-" +
              std::to_string(getpid()) + " -f /dev/null ";
  }
  ~TmuxServer() {
    KillServer();
    std::error_code ignored;
    if (!dir_.empty()) fs::remove_all(dir_, ignored);
  }
  TmuxServer(const TmuxServer&) = delete;
  TmuxServer& operator=(const TmuxServer&) = delete;

  // Runs a tmux command on this server; returns its output.
  std::string Run(const std::string& arguments, int* status = nullptr) {
    return Capture(prefix_ + arguments, status);
  }
  // The screen of session `target` (the current one when ""), with its
  // colour escapes when `escapes`.
  std::string Screen(const std::string& target = "", bool escapes = false) {
    return Run("capture-pane -p" + (target.empty() ? "" : " -t " + target) + (escapes ? " -e" : ""));
  }
  // Ends the server and whatever runs in it; later calls do nothing.
  void KillServer() {
    if (killed_) return;
    killed_ = true;
    Run("kill-server");
  }
  const fs::path& dir() const { return dir_; }

 private:
  fs::path dir_;
  std::string prefix_;
  bool killed_ = false;
};

// The scratch tree of a launcher test on a TmuxServer: launcher/shiptab.sh
// with launcher/build/bin linked to the build under test, an empty data
// directory, and a record manager socket; each run of the launcher is a tmux
// session of its own name. On the way out the tmux server goes first, then
// any record manager left on the socket, then the tree.
class LauncherSession {
 public:
  // `patience` is how long WaitForScreen waits.
  LauncherSession(const std::string& tag, std::chrono::seconds patience)
      : tmux_(tag), patience_(patience) {
    const fs::path root = tmux_.dir();
    fs::create_directories(root / "launcher" / "build");
    fs::create_directory_symlink(SHIPTAB_BIN_DIR, root / "launcher" / "build" / "bin");
    fs::copy_file(fs::path(SHIPTAB_FIXTURES_DIR) / ".." / ".." / "shiptab.sh",
                  root / "launcher" / "shiptab.sh");
    fs::create_directory(data());
    socket_ = (root / "rm.sock").string();
  }
  ~LauncherSession() {
    tmux_.KillServer();
    // Never leave a record manager behind, whatever the test saw.
    Capture("env SHIPTAB_RECMGR_SOCKET=" + Quote(socket_) + " " +
            Quote(std::string(SHIPTAB_BIN_DIR) + "/recmgr") + " --stop");
  }

  std::string Tmux(const std::string& arguments, int* status = nullptr) {
    return tmux_.Run(arguments, status);
  }
  // Starts `./shiptab.sh DATA arguments` in an 80 x 25 terminal as session
  // `name`; the shell keeps the launcher's exit status in a file. Returns
  // tmux's output, its wait status into `status` when given.
  std::string Start(const std::string& name, const std::string& arguments = "",
                    int* status = nullptr) {
    session_ = name;
    const std::string command = "env SHIPTAB_RECMGR_SOCKET=" + Quote(socket_) + " " +
                                Quote((tmux_.dir() / "launcher" / "shiptab.sh").string()) + " " +
                                Quote(data().string()) + (arguments.empty() ? "" : " " + arguments) +
                                "; echo $? > " + Quote(StatusFile()) + "; sleep 30";
    std::error_code ignored;
    fs::remove(StatusFile(), ignored);
    return Tmux("start-server \\; set-option -g default-terminal xterm-256color \\; "
                "new-session -d -s " + name + " -x 80 -y 25 " + Quote(command), status);
  }
  std::string Screen() { return tmux_.Screen(session_); }
  bool WaitForScreen(const std::string& text) {
    return WaitUntil([&] { return Screen().find(text) != std::string::npos; }, patience_);
  }
  void Keys(const std::string& keys) { Tmux("send-keys -t " + session_ + " " + keys); }
  void Text(const std::string& text) { Tmux("send-keys -t " + session_ + " -l " + Quote(text)); }
  // The exit status the launcher of the last session left, or "" while it runs.
  std::string ExitStatus() {
    std::ifstream in(StatusFile());
    std::string line;
    std::getline(in, line);
    return line;
  }
  fs::path data() const { return tmux_.dir() / "data"; }
  const std::string& socket() const { return socket_; }

 private:
  std::string StatusFile() const { return (tmux_.dir() / ("status-" + session_)).string(); }
  TmuxServer tmux_;
  std::chrono::seconds patience_;
  std::string socket_, session_;
};

}  // namespace shiptab::e2e
