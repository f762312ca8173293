// The socket transport of RecordManagerCall: one Unix stream connection to
// `recmgr`, made on first use and made again after the record manager went
// away. A request is one frame out and one frame in
// (records/record_manager_protocol.h). Without an answer (no socket, a
// failed send or receive, a malformed answer) the status is 20 and the
// caller's buffers are left as they were; the connection is dropped so that
// the next request connects again.
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <exception>
#include <string>
#include <vector>

#include "platform/dos_files.h"
#include "records/record_manager_call.h"
#include "records/record_manager_protocol.h"
#include "records/record_manager_status.h"
#include "records/socket_path.h"

namespace shiptab {
namespace {

namespace proto = rm_protocol;

class SocketTransport final : public RecordManagerTransport {
 public:
  ~SocketTransport() override { Disconnect(); }

  int16_t Call(int16_t operation, uint8_t* positionBlock, void* data, uint16_t& dataLength,
               uint8_t* keyBuffer, uint8_t keyLength, int16_t keyNumber) override {
    // A connection the record manager has closed since the last answer is
    // dropped before anything is sent, so a restarted record manager is
    // reached at once.
    if (fd_ >= 0 && !StillOpen()) Disconnect();
    if (fd_ < 0 && !Connect()) return rm_status::kNotLoaded;

    std::string path;
    if (proto::OperationNamesFile(operation)) path = ResolvedPath(keyBuffer, keyLength);
    frame_.clear();
    proto::EncodeRequest(frame_, operation, static_cast<uint8_t>(keyNumber & 0xFF), positionBlock, data,
                         dataLength, keyBuffer, keyLength, path);
    if (!SendAll(frame_.data(), frame_.size())) return Lost();

    uint8_t prefix[sizeof(proto::FramePrefix)];
    uint32_t bodyLength = 0;
    if (!ReceiveAll(prefix, sizeof prefix) ||
        !proto::DecodePrefix(prefix, proto::kAnswerMagic, proto::kMaxAnswerBody, bodyLength)) {
      return Lost();
    }
    frame_.resize(bodyLength);
    proto::AnswerView answer;
    if (!ReceiveAll(frame_.data(), bodyLength) || !proto::DecodeAnswer(frame_.data(), bodyLength, answer) ||
        answer.dataLength > dataLength || answer.keyLength != keyLength) {
      return Lost();
    }
    std::memcpy(positionBlock, answer.positionBlock, kPositionBlockSize);
    if (answer.dataLength) std::memcpy(data, answer.data, answer.dataLength);
    dataLength = answer.dataLength;
    if (keyLength) std::memcpy(keyBuffer, answer.key, keyLength);
    return answer.status;
  }

 private:
  static std::string ResolvedPath(const uint8_t* keyBuffer, uint8_t keyLength) {
    std::string_view name = proto::FileNameInKeyBuffer(keyBuffer, keyLength);
    if (name.empty()) return {};
    try {
      std::string path = ResolveDosPath(name);
      return path.size() <= proto::kMaxPathLength ? path : std::string();
    } catch (const std::exception&) {
      return {};  // the record manager refuses the empty name
    }
  }

  bool Connect() {
    std::string socketPath = RecordManagerSocketPath();
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (socketPath.size() >= sizeof address.sun_path) return false;
    std::memcpy(address.sun_path, socketPath.c_str(), socketPath.size() + 1);
    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    int result;
    do {
      result = connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    } while (result != 0 && errno == EINTR);
    if (result != 0) {
      close(fd);
      return false;
    }
    fd_ = fd;
    return true;
  }

  void Disconnect() {
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
  }

  int16_t Lost() {
    Disconnect();
    return rm_status::kNotLoaded;
  }

  // Between requests the record manager sends nothing: anything readable
  // (the end of the connection above all) means it has gone.
  bool StillOpen() const {
    pollfd probe{fd_, POLLIN, 0};
    int ready;
    do {
      ready = poll(&probe, 1, 0);
    } while (ready < 0 && errno == EINTR);
    return ready == 0;
  }

  bool SendAll(const uint8_t* bytes, size_t length) {
    while (length) {
      ssize_t n = send(fd_, bytes, length, MSG_NOSIGNAL);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return false;
      bytes += n;
      length -= static_cast<size_t>(n);
    }
    return true;
  }

  bool ReceiveAll(uint8_t* bytes, size_t length) {
    while (length) {
      ssize_t n = recv(fd_, bytes, length, 0);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return false;
      bytes += n;
      length -= static_cast<size_t>(n);
    }
    return true;
  }

  int fd_ = -1;
  std::vector<uint8_t> frame_;
};

}  // namespace

std::unique_ptr<RecordManagerTransport> MakeSocketTransport() {
  return std::make_unique<SocketTransport>();
}

}  // namespace shiptab
