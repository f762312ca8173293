// The server's socket, lock, poll loop and frame handling.
#include "recmgr/server.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <ctime>

#include "records/record_manager_protocol.h"
#include "records/socket_path.h"

namespace shiptab {
namespace recmgr {
namespace {

namespace proto = rm_protocol;

constexpr size_t kMaxConnections = 256;
constexpr size_t kReadChunk = 65536;
constexpr int kStopGraceMs = 5000;

bool FillAddress(const std::string& path, sockaddr_un& address) {
  std::memset(&address, 0, sizeof address);
  address.sun_family = AF_UNIX;
  if (path.size() >= sizeof address.sun_path) return false;
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  return true;
}

// True when something answers on the socket at `path`.
bool SomeoneListens(const std::string& path) {
  sockaddr_un address;
  if (!FillAddress(path, address)) return false;
  int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  bool answered = connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  close(fd);
  return answered;
}

}  // namespace

struct Server::Connection {
  int fd = -1;
  ClientId client = 0;
  std::vector<uint8_t> in;
  std::vector<uint8_t> out;
  size_t sent = 0;
  bool closed = false;
  // A request held back for another client's lock or transaction.
  bool waiting = false;
  size_t waitingBody = 0;
  std::chrono::steady_clock::time_point waitUntil;
};

Server::Server(int logFd, std::unique_ptr<StorageBackend> backend)
    : logFd_(logFd), engine_(std::move(backend)) {
  int fds[2];
  if (pipe2(fds, O_NONBLOCK | O_CLOEXEC) == 0) {
    wakeRead_ = fds[0];
    wakeWrite_ = fds[1];
  }
  engine_.SetLog([this](const std::string& text) { Log(text); });
}

Server::~Server() {
  for (auto& connection : connections_) {
    if (connection->fd >= 0) close(connection->fd);
  }
  connections_.clear();
  engine_.CloseAll();
  CloseListener();
  if (wakeRead_ >= 0) close(wakeRead_);
  if (wakeWrite_ >= 0) close(wakeWrite_);
}

void Server::Log(const std::string& text) const {
  if (logFd_ < 0) return;
  char stamp[32];
  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  std::strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M:%S", &local);
  std::string line = std::string(stamp) + " recmgr[" + std::to_string(getpid()) + "]: " + text + "\n";
  ssize_t ignored = write(logFd_, line.data(), line.size());
  (void)ignored;
}

Server::ListenResult Server::Listen(const std::string& socketPath, std::string& message) {
  if (wakeRead_ < 0) {
    message = "cannot make a pipe: " + std::string(std::strerror(errno));
    return ListenResult::kFailed;
  }
  sockaddr_un address;
  if (!FillAddress(socketPath, address)) {
    message = "socket path too long: " + socketPath;
    return ListenResult::kFailed;
  }
  if (!PrepareSocketDirectory(socketPath, message)) return ListenResult::kFailed;

  std::string lockPath = socketPath + ".lock";
  lockFd_ = open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (lockFd_ < 0) {
    message = "cannot open " + lockPath + ": " + std::strerror(errno);
    return ListenResult::kFailed;
  }
  if (flock(lockFd_, LOCK_EX | LOCK_NB) != 0) {
    if (errno == EWOULDBLOCK) return ListenResult::kAlreadyRunning;
    message = "cannot lock " + lockPath + ": " + std::strerror(errno);
    return ListenResult::kFailed;
  }
  if (SomeoneListens(socketPath)) return ListenResult::kAlreadyRunning;
  unlink(socketPath.c_str());  // a socket left by a record manager that died

  listenFd_ = socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (listenFd_ < 0) {
    message = "cannot make a socket: " + std::string(std::strerror(errno));
    return ListenResult::kFailed;
  }
  mode_t previous = umask(0177);
  int bound = bind(listenFd_, reinterpret_cast<sockaddr*>(&address), sizeof address);
  umask(previous);
  if (bound != 0 || listen(listenFd_, 64) != 0) {
    message = "cannot listen on " + socketPath + ": " + std::strerror(errno);
    close(listenFd_);
    listenFd_ = -1;
    return ListenResult::kFailed;
  }
  chmod(socketPath.c_str(), 0600);
  struct stat st{};
  if (stat(socketPath.c_str(), &st) == 0) {
    socketDevice_ = st.st_dev;
    socketInode_ = st.st_ino;
  }
  socketPath_ = socketPath;
  return ListenResult::kListening;
}

void Server::RequestStop() {
  stopRequested_ = true;
  char byte = 1;
  ssize_t ignored = write(wakeWrite_, &byte, 1);
  (void)ignored;
}

int Server::Run() {
  if (listenFd_ < 0) return 1;
  owner_ = getpid();  // the process that serves removes the socket at the end
  Log("listening on " + socketPath_);
  auto stopDeadline = std::chrono::steady_clock::time_point::max();
  std::vector<pollfd> fds;
  while (true) {
    if (stopRequested_) break;
    if (stopping_) {
      bool pending = false;
      for (auto& connection : connections_) pending = pending || connection->sent < connection->out.size();
      if (!pending || std::chrono::steady_clock::now() > stopDeadline) break;
    }
    fds.clear();
    fds.push_back({wakeRead_, POLLIN, 0});
    fds.push_back({listenFd_, static_cast<short>(stopping_ ? 0 : POLLIN), 0});
    int waitMs = RetryWaiting();
    for (auto& connection : connections_) {
      short events = connection->sent < connection->out.size() ? POLLOUT : (stopping_ ? 0 : POLLIN);
      if (connection->waiting) events = 0;  // no answer yet; a hang-up still shows
      fds.push_back({connection->fd, events, 0});
    }
    int timeout = stopping_ ? 100 : waitMs;
    if (waitMs >= 0 && stopping_) timeout = std::min(timeout, waitMs);
    int ready = poll(fds.data(), fds.size(), timeout);
    if (ready < 0) {
      if (errno == EINTR) continue;
      Log("poll failed: " + std::string(std::strerror(errno)));
      return 1;
    }
    if (fds[0].revents) {
      char drain[64];
      while (read(wakeRead_, drain, sizeof drain) > 0) {
      }
    }
    // Connections first: their indexes in `fds` follow the order of connections_.
    size_t count = connections_.size();
    for (size_t i = 0; i < count; ++i) {
      Connection& connection = *connections_[i];
      short revents = fds[i + 2].revents;
      if (!revents || connection.closed) continue;
      if (revents & POLLOUT) Flush(connection);
      if (!connection.closed && (revents & (POLLIN | POLLHUP | POLLERR))) {
        if (connection.sent < connection.out.size()) {
          if (revents & (POLLHUP | POLLERR)) Drop(connection, "");
        } else {
          ReadFrom(connection);
        }
      }
      if (engine_.stopRequested() && !stopping_) {
        stopping_ = true;
        stopDeadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kStopGraceMs);
        Log("stop requested");
      }
    }
    std::erase_if(connections_, [](const std::unique_ptr<Connection>& c) { return c->closed; });
    if (fds[1].revents & POLLIN) Accept();
  }
  // Files first, then the socket and the lock; clients see their
  // connection end only when a new record manager may already start.
  engine_.CloseAll();
  CloseListener();
  for (auto& connection : connections_) {
    close(connection->fd);
    connection->fd = -1;
  }
  connections_.clear();
  Log("stopped");
  return 0;
}

void Server::CloseListener() {
  if (listenFd_ >= 0) {
    close(listenFd_);
    listenFd_ = -1;
    struct stat st{};
    if (owner_ == getpid() && stat(socketPath_.c_str(), &st) == 0 && st.st_dev == socketDevice_ &&
        st.st_ino == socketInode_) {
      unlink(socketPath_.c_str());
    }
  }
  if (lockFd_ >= 0) {
    close(lockFd_);
    lockFd_ = -1;
  }
}

void Server::Accept() {
  while (true) {
    int fd = accept4(listenFd_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (fd < 0) {
      if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR && errno != ECONNABORTED) {
        Log("accept failed: " + std::string(std::strerror(errno)));
      }
      return;
    }
    ucred peer{};
    socklen_t length = sizeof peer;
    if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &length) != 0 || peer.uid != geteuid()) {
      Log("refused a client of uid " + std::to_string(peer.uid) + " (pid " + std::to_string(peer.pid) + ")");
      close(fd);
      continue;
    }
    if (connections_.size() >= kMaxConnections) {
      Log("refused a client: too many connections");
      close(fd);
      continue;
    }
    auto connection = std::make_unique<Connection>();
    connection->fd = fd;
    connection->client = engine_.AddClient();
    connections_.push_back(std::move(connection));
  }
}

void Server::Drop(Connection& connection, const std::string& why) {
  if (connection.closed) return;
  if (!why.empty()) Log("closed connection (fd " + std::to_string(connection.fd) + "): " + why);
  engine_.RemoveClient(connection.client);
  close(connection.fd);
  connection.fd = -1;
  connection.closed = true;
}

void Server::ReadFrom(Connection& connection) {
  uint8_t chunk[kReadChunk];
  ssize_t n = recv(connection.fd, chunk, sizeof chunk, 0);
  if (n == 0) {
    if (!connection.in.empty() && !connection.waiting) {
      Drop(connection, "client left in the middle of a frame");
    } else {
      Drop(connection, "");
    }
    return;
  }
  if (n < 0) {
    if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) return;
    Drop(connection, "receive failed: " + std::string(std::strerror(errno)));
    return;
  }
  connection.in.insert(connection.in.end(), chunk, chunk + n);
  if (connection.in.size() < sizeof(proto::FramePrefix)) return;
  uint32_t bodyLength = 0;
  if (!proto::DecodePrefix(connection.in.data(), proto::kRequestMagic, proto::kMaxRequestBody, bodyLength)) {
    Drop(connection, "malformed or oversized frame");
    return;
  }
  size_t frame = sizeof(proto::FramePrefix) + bodyLength;
  if (connection.in.size() < frame) return;
  if (connection.in.size() > frame) {
    Drop(connection, "request sent before the previous answer (out of order)");
    return;
  }
  Serve(connection, bodyLength);
}

void Server::Serve(Connection& connection, size_t bodyLength) {
  uint8_t* body = connection.in.data() + sizeof(proto::FramePrefix);
  proto::RequestView view;
  if (!proto::DecodeRequest(body, bodyLength, view)) {
    Drop(connection, "malformed frame");
    return;
  }
  // The view's buffers lie in connection.in, which the engine may write
  // (a refused request leaves them as they were, so it can be tried again).
  auto now = std::chrono::steady_clock::now();
  if (!connection.waiting) connection.waitUntil = now + waitLimit_;
  EngineRequest request;
  request.mayWait = now < connection.waitUntil;
  request.operation = view.operation;
  request.keyNumber = static_cast<int8_t>(view.keyNumber);
  request.positionBlock = body + (view.positionBlock - body);
  request.data = body + (view.data - body);
  request.dataLength = view.dataLength;
  request.key = body + (view.key - body);
  request.keyLength = view.keyLength;
  request.path = view.path;
  int16_t status = engine_.Execute(connection.client, request);
  if (request.wouldWait && request.mayWait) {
    connection.waiting = true;
    connection.waitingBody = bodyLength;
    return;
  }
  connection.waiting = false;

  connection.out.clear();
  connection.sent = 0;
  proto::EncodeAnswer(connection.out, status, request.positionBlock, request.data, request.dataLength,
                      request.key, request.keyLength);
  connection.in.clear();
  Flush(connection);
}

int Server::RetryWaiting() {
  int timeout = -1;
  for (auto& connection : connections_) {
    if (!connection->waiting || connection->closed) continue;
    Serve(*connection, connection->waitingBody);
    if (!connection->waiting) continue;
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(connection->waitUntil -
                                                                      std::chrono::steady_clock::now());
    int ms = static_cast<int>(std::max<int64_t>(1, left.count() + 1));
    timeout = timeout < 0 ? ms : std::min(timeout, ms);
  }
  return timeout;
}

void Server::Flush(Connection& connection) {
  while (connection.sent < connection.out.size()) {
    ssize_t n = send(connection.fd, connection.out.data() + connection.sent,
                     connection.out.size() - connection.sent, MSG_NOSIGNAL);
    if (n < 0) {
      if (errno == EAGAIN || errno == EWOULDBLOCK) return;
      if (errno == EINTR) continue;
      Drop(connection, errno == EPIPE ? "" : "send failed: " + std::string(std::strerror(errno)));
      return;
    }
    connection.sent += static_cast<size_t>(n);
  }
  connection.out.clear();
  connection.sent = 0;
}

}  // namespace recmgr
}  // namespace shiptab
