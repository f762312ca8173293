// The socket transport of RecordManagerCall: one Unix stream connection to
// `recmgr`, made on first use and made again after the record manager went
// away. A request is one frame out and one frame in
// (records/record_manager_protocol.h). Without an answer (no socket, a
// socket that is not to be trusted, a busy record manager, a failed send or
// receive, no answer within the time-out, a malformed answer) the status is
// 20 and the caller's buffers are left as they were; the connection is
// dropped so that the next request connects again. Why it failed is kept
// for LastRecordManagerFailure().
//
// Before anything is sent, the socket's directory and the listening process
// are checked (records/socket_path.h): a request never reaches a process of
// another user. Every wait is bounded: SHIPTAB_RECMGR_TIMEOUT seconds
// (default 30) for the answer, at most 5 s of it for the connection.
#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <string>
#include <thread>
#include <vector>

#include "platform/dos_files.h"
#include "platform/spin_wait.h"
#include "records/bulk_protocol.h"
#include "records/record_manager_call.h"
#include "records/record_manager_protocol.h"
#include "records/record_manager_status.h"
#include "records/socket_path.h"

namespace shiptab {
namespace {

namespace proto = rm_protocol;
using Clock = std::chrono::steady_clock;
using Kind = RecordManagerFailureKind;

constexpr double kDefaultTimeoutSeconds = 30;
constexpr double kLongestConnectSeconds = 5;
// The longest look for an answer before sleeping in recv (platform/spin_wait.h).
constexpr auto kLongestSpin = std::chrono::microseconds(300);

// Operation codes the transport tells apart for its waits.
constexpr int kInsert = 2, kUpdate = 3, kDelete = 4, kCreate = 14, kBegin = 19, kEnd = 20, kAbort = 21,
              kReset = 28;

int BaseOperation(int16_t operation) { return operation < 0 ? -1 : operation % 100; }

RecordManagerFailure& LastFailure() {
  static RecordManagerFailure failure;
  return failure;
}

void Note(Kind kind, std::string reason) {
  LastFailure().kind = kind;
  LastFailure().reason = std::move(reason);
}

// The answer time-out in milliseconds, from SHIPTAB_RECMGR_TIMEOUT.
int TimeoutMs() {
  double seconds = kDefaultTimeoutSeconds;
  if (const char* value = std::getenv("SHIPTAB_RECMGR_TIMEOUT")) {
    char* end = nullptr;
    double parsed = std::strtod(value, &end);
    if (end != value && parsed > 0) seconds = parsed;
  }
  return static_cast<int>(std::min(seconds, 86400.0) * 1000);
}

std::string Seconds(int ms) {
  std::string text = std::to_string(ms / 1000);
  if (ms % 1000) text += "." + std::to_string(ms % 1000 / 100);
  return text + " s";
}

class SocketTransport final : public RecordManagerTransport {
 public:
  ~SocketTransport() override { Disconnect(); }

  int16_t Call(int16_t operation, uint8_t* positionBlock, void* data, uint16_t& dataLength,
               uint8_t* keyBuffer, uint8_t keyLength, int16_t keyNumber) override {
    bool fresh = fd_ < 0;
    if (fresh && !Connect()) return rm_status::kNotLoaded;

    uint8_t scratch[kPositionBlockSize];
    if (!positionBlock) {
      std::memset(scratch, ' ', sizeof scratch);
      positionBlock = scratch;
    }
    std::string path;
    std::string nameProblem;
    if (proto::OperationNamesFile(operation)) path = ResolvedPath(keyBuffer, keyLength, nameProblem);
    frame_.clear();
    proto::EncodeRequest(frame_, operation, static_cast<uint8_t>(keyNumber & 0xFF), positionBlock, data,
                         dataLength, keyBuffer, keyLength, path);
    if (!SendAll(frame_.data(), frame_.size())) {
      // A record manager that refused this connection says so before it
      // closes; the answer may wait behind the failed send.
      if (fresh && TakeRefusal()) return Refused();
      // A record manager that closed the connection since the last answer
      // refuses the whole frame, so nothing of it was carried out: a
      // restarted record manager is tried at once, with the same frame.
      Disconnect();
      if (fresh || sentPart_) return Lost("the record manager closed the connection");
      if (!Connect()) return rm_status::kNotLoaded;
      fresh = true;
      if (!SendAll(frame_.data(), frame_.size())) {
        if (TakeRefusal()) return Refused();
        return Lost("the record manager closed the connection");
      }
    }

    // The answer is never longer than its header with the data and key
    // buffers offered: one receive usually takes it whole.
    size_t largest = sizeof(proto::FramePrefix) + sizeof(proto::AnswerHeader) + dataLength + keyLength;
    frame_.resize(largest);
    uint32_t bodyLength = 0;
    const int base = BaseOperation(operation);
    if (!ReceiveAnswer(largest, bodyLength, fresh, base, WaitsForDisk(base))) return rm_status::kNotLoaded;
    const uint8_t* body = frame_.data() + sizeof(proto::FramePrefix);
    proto::AnswerView answer;
    if (!proto::DecodeAnswer(body, bodyLength, answer)) return Lost("the record manager's answer is malformed");
    // A connection refused: one bare answer before any request was read
    // (a limit answered to a request carries its key buffer back).
    if (answer.dataLength == 0 && answer.keyLength == 0 &&
        (answer.status == rm_status::kRecordManagerBusy ||
         (answer.status == rm_status::kUserLimitReached && keyLength != 0))) {
      refusal_ = answer.status;
      return Refused();
    }
    if (answer.dataLength > dataLength || answer.keyLength != keyLength) {
      return Lost("the record manager's answer does not fit the request");
    }
    std::memcpy(positionBlock, answer.positionBlock, kPositionBlockSize);
    if (answer.dataLength) std::memcpy(data, answer.data, answer.dataLength);
    dataLength = answer.dataLength;
    if (keyLength) std::memcpy(keyBuffer, answer.key, keyLength);
    if (base == kBegin && answer.status == rm_status::kSuccess) inTransaction_ = true;
    if (base == kEnd || base == kAbort || base == kReset) inTransaction_ = false;
    if (nameProblem.empty()) {
      Note(Kind::kNone, "");
    } else {
      Note(Kind::kBadFileName, nameProblem);
    }
    return answer.status;
  }

 private:
  // A change outside a transaction is durable when answered, and End
  // Transaction commits: the record manager waits for the disk meanwhile.
  bool WaitsForDisk(int base) const {
    if (base == kEnd || base == kCreate) return true;
    return !inTransaction_ && (base == kInsert || base == kUpdate || base == kDelete ||
                               base == rm_bulk::kInsertMany);
  }

  static std::string ResolvedPath(const uint8_t* keyBuffer, uint8_t keyLength, std::string& problem) {
    std::string_view name = proto::FileNameInKeyBuffer(keyBuffer, keyLength);
    if (name.empty()) return {};
    try {
      std::string path = ResolveDosPath(name);
      if (path.size() <= proto::kMaxPathLength) return path;
      problem = "the path of " + std::string(name) + " is too long";
    } catch (const std::exception& failure) {
      problem = "cannot resolve " + std::string(name) + ": " + failure.what();
    }
    return {};  // the record manager refuses the empty name
  }

  // Connects to the socket after checking it, and checks the process that
  // accepted. False (with the failure noted) when none of it works out.
  bool Connect() {
    std::string socketPath = RecordManagerSocketPath();
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (socketPath.size() >= sizeof address.sun_path) {
      Note(Kind::kAbsent, "the record manager's socket path is too long: " + socketPath);
      return false;
    }
    std::memcpy(address.sun_path, socketPath.c_str(), socketPath.size() + 1);
    struct stat st{};
    if (lstat(socketPath.c_str(), &st) != 0) {
      Note(Kind::kAbsent, "no record manager listens on " + socketPath);
      return false;
    }
    uid_t owner = 0;
    std::string reason;
    if (!CheckSocketForClient(socketPath, owner, reason)) {
      Note(Kind::kUntrusted, reason);
      return false;
    }
    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) {
      Note(Kind::kLost, "cannot make a socket: " + std::string(std::strerror(errno)));
      return false;
    }
    // A full queue of connections (EAGAIN) is waited out, up to the limit.
    int connectMs = std::min(TimeoutMs(), static_cast<int>(kLongestConnectSeconds * 1000));
    auto deadline = Clock::now() + std::chrono::milliseconds(connectMs);
    int result;
    while (true) {
      result = connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
      if (result == 0 || (errno != EINTR && errno != EAGAIN)) break;
      if (errno == EAGAIN && Clock::now() >= deadline) break;
      if (errno == EAGAIN) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (result != 0) {
      int error = errno;
      close(fd);
      if (error == EAGAIN) {
        Note(Kind::kBusy, "the record manager on " + socketPath + " took no connection within " +
                              Seconds(connectMs) + " (busy)");
      } else if (error == ECONNREFUSED || error == ENOENT) {
        Note(Kind::kAbsent, "no record manager listens on " + socketPath);
      } else {
        Note(Kind::kAbsent, "cannot connect to " + socketPath + ": " + std::strerror(error));
      }
      return false;
    }
    if (!CheckServerPeer(fd, owner, reason)) {
      close(fd);
      Note(Kind::kUntrusted, reason);
      return false;
    }
    // From here on blocking calls, each bounded by the time-out.
    int timeoutMs = TimeoutMs();
    timeval limit{timeoutMs / 1000, (timeoutMs % 1000) * 1000};
    int flags = fcntl(fd, F_GETFL);
    if (flags < 0 || fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0 ||
        setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit) != 0 ||
        setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit) != 0) {
      close(fd);
      Note(Kind::kLost, "cannot set up the connection: " + std::string(std::strerror(errno)));
      return false;
    }
    fd_ = fd;
    return true;
  }

  void Disconnect() {
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
    inTransaction_ = false;  // a record manager that lost the connection undid it
  }

  int16_t Lost(const std::string& reason) {
    Disconnect();
    Note(Kind::kLost, reason);
    return rm_status::kNotLoaded;
  }

  // The answer a record manager sends instead of taking a connection.
  static bool IsRefusal(int16_t status) {
    return status == rm_status::kRecordManagerBusy || status == rm_status::kUserLimitReached;
  }

  int16_t Refused() {
    Disconnect();
    Note(Kind::kBusy, refusal_ == rm_status::kUserLimitReached
                          ? "the record manager takes no more connections of this user: its limit is reached"
                          : "the record manager is busy: it takes no more connections now");
    return rm_status::kNotLoaded;
  }

  // Sends the whole frame; sentPart_ tells whether any of it went out
  // before a failure (a time-out included).
  bool SendAll(const uint8_t* bytes, size_t length) {
    sentPart_ = false;
    while (length) {
      ssize_t n = send(fd_, bytes, length, MSG_NOSIGNAL);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return false;
      sentPart_ = true;
      bytes += n;
      length -= static_cast<size_t>(n);
    }
    return true;
  }

  // True when the connection holds a refusal of a busy record manager.
  bool TakeRefusal() {
    uint8_t bytes[sizeof(proto::FramePrefix) + sizeof(proto::AnswerHeader)];
    ssize_t n = recv(fd_, bytes, sizeof bytes, MSG_DONTWAIT | MSG_WAITALL);
    if (n != static_cast<ssize_t>(sizeof bytes)) return false;
    uint32_t bodyLength = 0;
    proto::AnswerView answer;
    return proto::DecodePrefix(bytes, proto::kAnswerMagic, sizeof(proto::AnswerHeader), bodyLength) &&
           proto::DecodeAnswer(bytes + sizeof(proto::FramePrefix), bodyLength, answer) &&
           IsRefusal(refusal_ = answer.status);
  }

  // Receives one answer frame into frame_ (at most `largest` bytes); false,
  // with the failure noted and the connection dropped, when the connection
  // fails, no answer comes within the time-out, the frame is not an answer
  // or does not fit, or more bytes than the frame arrive.
  bool ReceiveAnswer(size_t largest, uint32_t& bodyLength, bool fresh, int kind, bool slow) {
    // A quick answer comes within microseconds: where that pays
    // (AdaptiveSpin), look for it for a moment before sleeping in recv,
    // whose wake-up costs tens of them.
    const auto sent = Clock::now();
    const auto budget = spin_.Budget(kind, slow);
    if (budget.count() > 0) {
      const auto lookUntil = sent + budget;
      pollfd answer{fd_, POLLIN, 0};
      // Each look gives way to any process waiting for this processor
      // (the record manager itself, other clients), so that the spin only
      // uses time nobody else wants.
      bool ready = false;
      while (!(ready = poll(&answer, 1, 0) != 0) && Clock::now() < lookUntil) sched_yield();
      if (!ready) spin_.Missed(kind);
    }
    bool timed = false;
    int timeoutMs = TimeoutMs();
    auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    size_t got = 0;
    size_t frame = largest;
    while (got < frame) {
      ssize_t n = recv(fd_, frame_.data() + got, largest - got, 0);
      if (n < 0 && errno == EINTR && Clock::now() < deadline) continue;
      // Each receive waits at most the time-out, the whole answer too.
      if ((n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) ||
          (n > 0 && got + static_cast<size_t>(n) < frame && Clock::now() >= deadline)) {
        Lost("");
        Note(Kind::kNoAnswer, "the record manager did not answer within " + Seconds(timeoutMs));
        return false;
      }
      if (n <= 0) {
        if (got == 0 && fresh) {
          Lost("the record manager closed the connection without answering (this user may not be one it "
               "serves; see its log)");
        } else {
          Lost("the record manager closed the connection");
        }
        return false;
      }
      if (!timed) {
        spin_.Saw(kind, Clock::now() - sent);
        timed = true;
      }
      got += static_cast<size_t>(n);
      if (frame == largest && got >= sizeof(proto::FramePrefix)) {
        if (!proto::DecodePrefix(frame_.data(), proto::kAnswerMagic, largest - sizeof(proto::FramePrefix),
                                 bodyLength)) {
          Lost("the record manager's answer is malformed");
          return false;
        }
        frame = sizeof(proto::FramePrefix) + bodyLength;
      }
    }
    if (got != frame) {
      Lost("the record manager's answer is malformed");
      return false;
    }
    return true;
  }

  int fd_ = -1;
  bool sentPart_ = false;
  bool inTransaction_ = false;  // a Begin Transaction answered, no End or Abort since
  AdaptiveSpin spin_{kLongestSpin};
  int16_t refusal_ = 0;  // the status of the last connection refused
  std::vector<uint8_t> frame_;
};

}  // namespace

std::unique_ptr<RecordManagerTransport> MakeSocketTransport() {
  return std::make_unique<SocketTransport>();
}

RecordManagerFailure LastRecordManagerFailure() { return LastFailure(); }

void NoteRecordManagerFailure(RecordManagerFailureKind kind, const std::string& reason) { Note(kind, reason); }

}  // namespace shiptab
