// Helpers for record manager tests: a temporary directory, file
// specifications built by hand (and the small file most tests use), a client that keeps one position block and
// speaks to any RecordManagerTransport, a server run on a thread, and the
// built `recmgr` run as a process, and a stand-in server that only counts
// what it receives. Everything stays inside the test's own temporary
// directory and socket.
#pragma once

#include <gtest/gtest.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "recmgr/server.h"
#include "records/record_manager_call.h"
#include "records/record_manager_protocol.h"
#include "records/record_manager_status.h"

namespace shiptab::testing {

namespace st = rm_status;

// A fresh directory under /tmp, removed with everything in it.
class TempDir {
 public:
  TempDir() {
    char pattern[] = "/tmp/shiptab-rmtest-XXXXXX";
    const char* made = mkdtemp(pattern);
    EXPECT_NE(made, nullptr);
    path_ = made ? made : "/tmp";
  }
  ~TempDir() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  const std::string& path() const { return path_; }
  std::string File(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

// Sets an environment variable for the lifetime of the object.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const std::string& value) : name_(name) {
    const char* old = std::getenv(name);
    if (old) old_ = old, hadOld_ = true;
    setenv(name, value.c_str(), 1);
  }
  ~ScopedEnv() {
    if (hadOld_) {
      setenv(name_, old_.c_str(), 1);
    } else {
      unsetenv(name_);
    }
  }

 private:
  const char* name_;
  std::string old_;
  bool hadOld_ = false;
};

struct KeySpecBytes {
  uint16_t position;  // 1-based
  uint16_t length;
  uint16_t flags;
  uint8_t type = 0;
  uint8_t nullValue = 0;
};

inline void PutU16(std::string& s, size_t at, uint16_t v) {
  s[at] = static_cast<char>(v & 0xFF);
  s[at + 1] = static_cast<char>(v >> 8);
}

// A specification: 16 bytes of file part, 16 per key segment.
inline std::string SpecBytes(uint16_t recordLength, const std::vector<KeySpecBytes>& segments,
                             int indexCount = -1) {
  std::string spec(16 + 16 * segments.size(), '\0');
  PutU16(spec, 0, recordLength);
  PutU16(spec, 2, 1024);
  int keys = 0;
  for (const auto& s : segments) keys += (s.flags & 16) ? 0 : 1;
  PutU16(spec, 4, static_cast<uint16_t>(indexCount >= 0 ? indexCount : keys));
  for (size_t i = 0; i < segments.size(); ++i) {
    size_t at = 16 + 16 * i;
    PutU16(spec, at, segments[i].position);
    PutU16(spec, at + 2, segments[i].length);
    PutU16(spec, at + 4, segments[i].flags);
    spec[at + 10] = static_cast<char>(segments[i].type);
    spec[at + 11] = static_cast<char>(segments[i].nullValue);
  }
  return spec;
}

inline std::string Le32Bytes(uint32_t v) {
  std::string s(4, '\0');
  for (int i = 0; i < 4; ++i) s[i] = static_cast<char>(v >> (8 * i));
  return s;
}

// The small keyed file most record manager tests use: 16-byte records of an
// 8-byte reference, an unsigned 32-bit number and "DATA"; key 0 the
// reference (unique, modifiable), key 1 the number (duplicates). A test
// takes it with `using namespace small_file;`.
namespace small_file {
constexpr uint16_t kLength = 16;
inline std::string Spec() { return SpecBytes(kLength, {{1, 8, 2, 0, 0}, {9, 4, 256 | 3, 14, 0}}); }
// Key 0 of `ref`: the reference blank-padded or cut to 8 bytes.
inline std::string Key(const std::string& ref) { return (ref + std::string(8, ' ')).substr(0, 8); }
inline std::string Rec(const std::string& ref, uint32_t n = 0) { return Key(ref) + Le32Bytes(n) + "DATA"; }
}  // namespace small_file

inline uint32_t ReadLe32(const std::string& s, size_t at = 0) {
  uint32_t v = 0;
  for (int i = 0; i < 4; ++i) v |= static_cast<uint32_t>(static_cast<uint8_t>(s[at + i])) << (8 * i);
  return v;
}

// One open of one file: a position block and the buffers of the last call.
class KeyedClient {
 public:
  explicit KeyedClient(RecordManagerTransport& transport) : transport_(&transport) {
    std::memset(block, ' ', sizeof block);
  }

  // A raw request: `data` is offered whole; after the call `data` holds the
  // bytes returned and `key` the key buffer.
  int16_t Call(int16_t operation, std::string& data, std::string& key, int16_t keyNumber) {
    uint16_t length = static_cast<uint16_t>(data.size());
    std::string buffer = data;
    int16_t status = transport_->Call(operation, block, buffer.data(), length,
                                      reinterpret_cast<uint8_t*>(key.data()),
                                      static_cast<uint8_t>(key.size()), keyNumber);
    returnedLength = length;
    data = buffer.substr(0, length);
    return status;
  }

  int16_t Create(const std::string& path, const std::string& spec, int16_t keyNumber = 0) {
    uint8_t saved[kPositionBlockSize];
    std::memcpy(saved, block, sizeof saved);
    std::memset(block, ' ', sizeof block);
    std::string data = spec, name = path;
    int16_t status = Call(14, data, name, keyNumber);
    std::memcpy(block, saved, sizeof saved);
    return status;
  }

  int16_t Open(const std::string& path, uint16_t recordLength) {
    recordLength_ = recordLength;
    std::memset(block, ' ', sizeof block);
    std::string data(9, ' '), name = path;
    return Call(0, data, name, 0);
  }

  int16_t Close() {
    std::string data, k;
    return Call(1, data, k, 0);
  }

  // Insert (2) or Update (3) of `record`; `key` receives the key (30 bytes).
  int16_t Write(int16_t operation, const std::string& record, int16_t keyNumber = 0) {
    std::string data = record;
    key.assign(30, ' ');
    return Call(operation, data, key, keyNumber);
  }
  int16_t Insert(const std::string& record, int16_t keyNumber = 0) { return Write(2, record, keyNumber); }
  int16_t Update(const std::string& record, int16_t keyNumber = 0) { return Write(3, record, keyNumber); }
  int16_t Delete(int16_t keyNumber = 0) {
    std::string data, k;
    return Call(4, data, k, keyNumber);
  }

  // A read: the record length is offered (or `offered`); `keyValue` is the
  // key buffer (30 blanks when empty). On success `record` holds the record.
  int16_t Read(int16_t operation, int16_t keyNumber, const std::string& keyValue = "", int offered = -1) {
    std::string data(offered >= 0 ? static_cast<size_t>(offered) : recordLength_, '\0');
    key = keyValue.empty() ? std::string(30, ' ') : keyValue;
    int16_t status = Call(operation, data, key, keyNumber);
    if (status == st::kSuccess) record = data;
    return status;
  }

  // Get Position (22): the 4-byte position, or 0 on failure.
  uint32_t Position(int16_t* status = nullptr) {
    std::string data(4, '\0'), k;
    int16_t s = Call(22, data, k, 0);
    if (status) *status = s;
    return s == st::kSuccess ? ReadLe32(data) : 0;
  }

  // Get Direct (23 plus any bias) of the record at `position`.
  int16_t Direct(uint32_t position, int16_t keyNumber, int16_t operation = 23) {
    std::string data = Le32Bytes(position) + std::string(recordLength_ > 4 ? recordLength_ - 4 : 0, '\0');
    key.assign(30, ' ');
    int16_t status = Call(operation, data, key, keyNumber);
    if (status == st::kSuccess) record = data;
    return status;
  }

  void SetRecordLength(uint16_t length) { recordLength_ = length; }

  uint8_t block[kPositionBlockSize];
  std::string record;
  std::string key;
  uint16_t returnedLength = 0;

 private:
  RecordManagerTransport* transport_;
  uint16_t recordLength_ = 0;
};

// A record manager server on a thread of the test, on its own socket.
class ServerThread {
 public:
  explicit ServerThread(const std::string& socketPath, int logFd = -1,
                        const recmgr::ServerOptions& options = {},
                        std::unique_ptr<recmgr::StorageBackend> backend = recmgr::MakeSqliteStorage(),
                        std::chrono::milliseconds waitLimit = std::chrono::milliseconds(3000))
      : server_(std::make_unique<recmgr::Server>(logFd, std::move(backend))) {
    server_->Configure(options);
    server_->SetWaitLimit(waitLimit);
    std::string message;
    listening_ = server_->Listen(socketPath, message) == recmgr::Server::ListenResult::kListening;
    EXPECT_TRUE(listening_) << message;
    if (listening_) thread_ = std::thread([this] { result_ = server_->Run(); });
  }
  ~ServerThread() { Stop(); }
  // Stops the server (if still running), waits for it and removes its socket.
  void Stop() {
    if (thread_.joinable()) {
      server_->RequestStop();
      thread_.join();
    }
    server_.reset();
  }
  // Waits for a server that stops by itself (operation 25).
  void Join() {
    if (thread_.joinable()) thread_.join();
    server_.reset();
  }
  bool listening() const { return listening_; }

 private:
  std::unique_ptr<recmgr::Server> server_;
  std::thread thread_;
  bool listening_ = false;
  int result_ = 0;
};

// A raw Unix stream connection to a socket, for sending arbitrary bytes.
inline int ConnectRaw(const std::string& socketPath) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::memcpy(address.sun_path, socketPath.c_str(), socketPath.size() + 1);
  int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd >= 0 && connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

// Sends one request naming `path` as the record manager receives it (no
// name resolution by the client, as a hostile one would send it) and
// returns the answer's status, or -1 without an answer.
inline int RawFileRequest(const std::string& socketPath, int16_t operation, const std::string& path,
                          const std::string& data = "", int8_t keyNumber = 0) {
  int fd = ConnectRaw(socketPath);
  if (fd < 0) return -1;
  uint8_t block[kPositionBlockSize];
  std::memset(block, ' ', sizeof block);
  std::vector<uint8_t> frame;
  rm_protocol::EncodeRequest(frame, operation, static_cast<uint8_t>(keyNumber), block,
                             reinterpret_cast<const uint8_t*>(data.data()), static_cast<uint16_t>(data.size()),
                             nullptr, 0, path);
  int status = -1;
  std::vector<uint8_t> answer(65536 + 512);
  size_t have = 0;
  if (send(fd, frame.data(), frame.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(frame.size())) {
    while (have < answer.size()) {
      ssize_t n = recv(fd, answer.data() + have, answer.size() - have, 0);
      if (n <= 0) break;
      have += static_cast<size_t>(n);
      uint32_t length = 0;
      rm_protocol::AnswerView view;
      if (have >= sizeof(rm_protocol::FramePrefix) &&
          rm_protocol::DecodePrefix(answer.data(), rm_protocol::kAnswerMagic, rm_protocol::kMaxAnswerBody, length) &&
          have == sizeof(rm_protocol::FramePrefix) + length &&
          rm_protocol::DecodeAnswer(answer.data() + sizeof(rm_protocol::FramePrefix), length, view)) {
        status = view.status;
        break;
      }
    }
  }
  close(fd);
  return status;
}

// True when the peer closes `fd` within `timeoutMs` (reads and discards).
inline bool ClosedByPeer(int fd, int timeoutMs) {
  struct timeval tv{timeoutMs / 1000, (timeoutMs % 1000) * 1000};
  setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
  char buffer[4096];
  while (true) {
    ssize_t n = recv(fd, buffer, sizeof buffer, 0);
    if (n == 0) return true;
    if (n < 0) return errno == ECONNRESET;
  }
}

// The whole text of a file ("" when it cannot be read).
inline std::string ReadFileText(const std::string& path) {
  FILE* in = std::fopen(path.c_str(), "r");
  if (!in) return "";
  std::string text;
  char buffer[4096];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, in)) > 0) text.append(buffer, n);
  std::fclose(in);
  return text;
}

// The built `recmgr` program.
inline std::string RecmgrBinary() { return std::string(SHIPTAB_BIN_DIR) + "/recmgr"; }

// Runs `recmgr` with `args` and SHIPTAB_RECMGR_SOCKET=`socketPath`; returns
// its pid (the caller waits for it). `beforeExec` runs in the child just
// before the program starts (limits, descriptors, environment).
inline pid_t SpawnRecmgr(const std::string& socketPath, const std::vector<std::string>& args,
                         const std::string& outputFile = "/dev/null",
                         const std::function<void()>& beforeExec = {}) {
  pid_t pid = fork();
  if (pid == 0) {
    setenv("SHIPTAB_RECMGR_SOCKET", socketPath.c_str(), 1);
    FILE* out = std::freopen(outputFile.c_str(), "a", stdout);
    (void)out;
    dup2(STDOUT_FILENO, STDERR_FILENO);
    if (beforeExec) beforeExec();
    std::vector<char*> argv;
    std::string binary = RecmgrBinary();
    argv.push_back(binary.data());
    std::vector<std::string> copies = args;
    for (auto& a : copies) argv.push_back(a.data());
    argv.push_back(nullptr);
    execv(binary.c_str(), argv.data());
    _exit(127);
  }
  return pid;
}

// Waits for a child and returns its exit status (-1 when it did not exit).
// A child still running after `timeoutMs` is killed: a test never hangs.
inline int WaitExit(pid_t pid, int timeoutMs = 60000) {
  int status = 0;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    const pid_t done = waitpid(pid, &status, WNOHANG);
    if (done == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    if (done < 0) return -1;
    if (std::chrono::steady_clock::now() >= deadline) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      ADD_FAILURE() << "child " << pid << " still running after " << timeoutMs << " ms: killed";
      return -1;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

// Kills the child whose pid `pid` holds (if still > 0) when the scope ends,
// so that a test stopped by a failed assertion leaves no process behind.
class KillOnExit {
 public:
  explicit KillOnExit(pid_t& pid) : pid_(pid) {}
  ~KillOnExit() {
    if (pid_ > 0 && waitpid(pid_, nullptr, WNOHANG) == 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
  }
  KillOnExit(const KillOnExit&) = delete;
  KillOnExit& operator=(const KillOnExit&) = delete;

 private:
  pid_t& pid_;
};

// Waits (up to `timeoutMs`) until something accepts connections on the socket.
inline bool WaitForSocket(const std::string& socketPath, int timeoutMs = 5000) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (std::chrono::steady_clock::now() < deadline) {
    int fd = ConnectRaw(socketPath);
    if (fd >= 0) {
      close(fd);
      return true;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

// A stand-in server at `socketPath`: bound by this process, then listening
// and accepting in a child that first takes the uid `uid` (the listener's
// credentials are those of the process that calls listen). The child counts
// the bytes of its first connection (up to a second of silence) and never
// answers; asked for the count before any connection came, it reports 0.
class StandIn {
 public:
  StandIn(const std::string& socketPath, uid_t uid) {
    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, socketPath.c_str(), socketPath.size() + 1);
    EXPECT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0) << std::strerror(errno);
    chmod(socketPath.c_str(), 0666);
    // Close-on-exec, so that no record manager started later keeps them open.
    int report[2];
    EXPECT_EQ(pipe2(report, O_CLOEXEC), 0);
    int ready[2];
    EXPECT_EQ(pipe2(ready, O_CLOEXEC), 0);
    int stop[2];
    EXPECT_EQ(pipe2(stop, O_CLOEXEC), 0);
    pid_ = fork();
    if (pid_ == 0) {
      close(report[0]);
      close(ready[0]);
      close(stop[1]);
      if (uid != 0 && (setgid(uid) != 0 || setuid(uid) != 0)) _exit(3);
      if (listen(fd, 8) != 0) _exit(4);
      char go = 1;
      if (write(ready[1], &go, 1) != 1) _exit(5);
      long total = 0;
      bool first = true;
      // Listens until told to stop (or a minute has passed on a loaded
      // machine), taking every connection, so that a prober never finds the
      // socket without a listener.
      for (;;) {
        pollfd waiting[2] = {{fd, POLLIN, 0}, {stop[0], POLLIN, 0}};
        if (poll(waiting, 2, 60000) <= 0 || !(waiting[0].revents & POLLIN)) break;
        int client = accept(fd, nullptr, nullptr);
        if (client < 0) continue;
        pollfd incoming{client, POLLIN, 0};
        char buffer[4096];
        while (poll(&incoming, 1, first ? 1000 : 100) == 1) {
          ssize_t n = recv(client, buffer, sizeof buffer, 0);
          if (n <= 0) break;
          if (first) total += n;
        }
        first = false;
        close(client);
      }
      ssize_t written = write(report[1], &total, sizeof total);
      _exit(written == sizeof total ? 0 : 6);
    }
    close(fd);
    close(report[1]);
    close(ready[1]);
    close(stop[0]);
    stop_ = stop[1];
    char go = 0;
    EXPECT_EQ(read(ready[0], &go, 1), 1) << "the stand-in listens";
    close(ready[0]);
    report_ = report[0];
  }
  ~StandIn() {
    if (report_ >= 0) BytesReceived();
  }
  // Waits for the stand-in and returns what it received.
  long BytesReceived() {
    close(stop_);  // a connection made by now is still counted
    long total = -1;
    if (read(report_, &total, sizeof total) != sizeof total) total = -1;
    close(report_);
    report_ = -1;
    WaitExit(pid_);
    return total;
  }

 private:
  pid_t pid_ = -1;
  int report_ = -1;
  int stop_ = -1;
};

}  // namespace shiptab::testing
