// A private print scheduler for tests: cupsd in a temporary folder of its
// own (configuration, spool, cache, state and logs inside it, listening on
// FOLDER/cups.sock only), raw queues whose device is a socket listener the
// test runs (as a network printer's raw port: one connection per job), and
// the scheduler's command-line tools run against it. libcups in the test
// process is pointed at the private socket and back at the default when the
// scheduler goes. Needs cupsd and lpadmin (the cups package) and the user lp.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <pwd.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cups/cups.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace shiptab {

constexpr char kCupsd[] = "/usr/sbin/cupsd";
constexpr char kLpadmin[] = "/usr/sbin/lpadmin";

// Empty when a private scheduler can run here, else why not.
inline std::string WhyNoPrintScheduler() {
  if (::access(kCupsd, X_OK) != 0) return "cupsd is not installed (package cups)";
  if (::access(kLpadmin, X_OK) != 0) return "lpadmin is not installed (package cups-client)";
  if (::getpwnam("lp") == nullptr) return "there is no user lp for cupsd to run its backends as";
  return {};
}

class PrintScheduler {
 public:
  PrintScheduler() {
    std::string pattern = (std::filesystem::temp_directory_path() / "shiptab-cups-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) std::abort();
    dir_ = pattern;
    ::chmod(dir_.c_str(), 0755);  // the backends run as lp and read the spool below
    socket_ = dir_ + "/cups.sock";
    std::ofstream(dir_ + "/cupsd.conf") << "Listen " << socket_ << "\n"
                                        << "LogLevel warn\nBrowsing Off\nDefaultAuthType None\n"
                                        << "ErrorPolicy stop-printer\nMaxJobs 0\nPreserveJobHistory Yes\n"
                                        << "<Location />\n  Order allow,deny\n  Allow all\n</Location>\n"
                                        << "<Policy default>\n  <Limit All>\n    Order deny,allow\n"
                                        << "    Allow all\n  </Limit>\n</Policy>\n";
    std::ofstream(dir_ + "/cups-files.conf")
        << "ServerRoot " << dir_ << "\nRequestRoot " << dir_ << "/spool\nCacheDir " << dir_ << "/cache\n"
        << "StateDir " << dir_ << "/state\nTempDir " << dir_ << "/tmp\nErrorLog " << dir_ << "/error_log\n"
        << "AccessLog " << dir_ << "/access_log\nPageLog " << dir_ << "/page_log\n"
        << "User lp\nGroup lp\nSystemGroup root\n";
    std::filesystem::create_directories(dir_ + "/tmp");
    setenv("CUPS_SERVER", socket_.c_str(), 1);
    cupsSetServer(socket_.c_str());
  }
  ~PrintScheduler() {
    Stop();
    unsetenv("CUPS_SERVER");
    cupsSetServer(nullptr);
    std::error_code ignored;
    std::filesystem::remove_all(dir_, ignored);
  }
  PrintScheduler(const PrintScheduler&) = delete;
  PrintScheduler& operator=(const PrintScheduler&) = delete;

  // Starts cupsd and waits until it answers on its socket.
  bool Start() {
    if (pid_ > 0) return true;
    pid_ = fork();
    if (pid_ == 0) {
      const std::string conf = dir_ + "/cupsd.conf";
      const std::string files = dir_ + "/cups-files.conf";
      const std::string log = dir_ + "/cupsd.out";
      if (freopen(log.c_str(), "w", stdout) == nullptr || freopen(log.c_str(), "a", stderr) == nullptr) _exit(126);
      execl(kCupsd, kCupsd, "-f", "-c", conf.c_str(), "-s", files.c_str(), static_cast<char*>(nullptr));
      _exit(127);
    }
    for (int i = 0; i < 400; ++i) {
      if (Answers()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }
    return false;
  }

  // Stops cupsd and waits for it to end.
  void Stop() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGTERM);
    int status = 0;
    ::waitpid(pid_, &status, 0);
    pid_ = -1;
    ::unlink(socket_.c_str());
  }

  // Runs a command of the scheduler's tools against it; its exit status.
  int Run(const std::string& command) const {
    const std::string line = "CUPS_SERVER='" + socket_ + "' " + command + " >>'" + dir_ + "/tools.out' 2>&1";
    const int status = std::system(line.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  // A raw queue printing to the listener on 127.0.0.1:port.
  bool AddRawQueue(const std::string& name, int port) const {
    return Run(std::string(kLpadmin) + " -p " + name + " -E -v socket://127.0.0.1:" + std::to_string(port) +
               " -m raw") == 0;
  }

  // The titles of every job the scheduler has had on `queue`, oldest first.
  std::vector<std::string> JobTitles(const std::string& queue) const {
    cups_job_t* jobs = nullptr;
    http_t* http = httpConnect2(socket_.c_str(), ippPort(), nullptr, AF_UNSPEC, HTTP_ENCRYPTION_NEVER, 1, 5000,
                                nullptr);
    if (http == nullptr) return {"(the scheduler does not answer)"};
    const int count = cupsGetJobs2(http, &jobs, queue.c_str(), 0, CUPS_WHICHJOBS_ALL);
    httpClose(http);
    std::vector<std::pair<int, std::string>> byId;
    for (int i = 0; i < count; ++i) byId.emplace_back(jobs[i].id, jobs[i].title ? jobs[i].title : "");
    cupsFreeJobs(count, jobs);
    std::sort(byId.begin(), byId.end());
    std::vector<std::string> titles;
    for (auto& job : byId) titles.push_back(job.second);
    return titles;
  }

  const std::string& socketPath() const { return socket_; }
  const std::string& dir() const { return dir_; }

 private:
  bool Answers() const {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::snprintf(address.sun_path, sizeof address.sun_path, "%s", socket_.c_str());
    const bool up = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    ::close(fd);
    return up;
  }

  std::string dir_;
  std::string socket_;
  pid_t pid_ = -1;
};

// A network printer's raw port on 127.0.0.1: every connection is one job,
// kept whole once the sender has closed it.
class DeviceListener {
 public:
  DeviceListener() {
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address);
    ::listen(fd_, 8);
    socklen_t length = sizeof address;
    ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length);
    port_ = ntohs(address.sin_port);
    thread_ = std::thread([this] { Serve(); });
  }
  ~DeviceListener() {
    stop_ = true;
    thread_.join();
    ::close(fd_);
  }
  DeviceListener(const DeviceListener&) = delete;
  DeviceListener& operator=(const DeviceListener&) = delete;

  int port() const { return port_; }

  // The jobs received once `count` have come, or after `seconds` those there are.
  std::vector<std::string> WaitForJobs(size_t count, int seconds = 30) {
    std::unique_lock<std::mutex> lock(mutex_);
    arrived_.wait_for(lock, std::chrono::seconds(seconds), [&] { return jobs_.size() >= count; });
    return jobs_;
  }
  std::vector<std::string> Jobs() {
    std::lock_guard<std::mutex> lock(mutex_);
    return jobs_;
  }

 private:
  void Serve() {
    while (!stop_) {
      pollfd waiting{fd_, POLLIN, 0};
      if (::poll(&waiting, 1, 50) <= 0) continue;
      const int client = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
      if (client < 0) continue;
      std::string job;
      char buffer[65536];
      for (;;) {
        const ssize_t n = ::read(client, buffer, sizeof buffer);
        if (n <= 0) break;
        job.append(buffer, static_cast<size_t>(n));
      }
      ::close(client);
      std::lock_guard<std::mutex> lock(mutex_);
      jobs_.push_back(std::move(job));
      arrived_.notify_all();
    }
  }

  int fd_ = -1;
  int port_ = 0;
  std::atomic<bool> stop_{false};
  std::thread thread_;
  std::mutex mutex_;
  std::condition_variable arrived_;
  std::vector<std::string> jobs_;
};

}  // namespace shiptab
