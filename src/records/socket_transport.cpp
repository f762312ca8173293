// The socket transport of RecordManagerCall: one Unix stream connection to
// `recmgr`, made on first use and made again after the record manager went
// away. A request is one frame out and one frame in
// (records/record_manager_protocol.h). Without an answer (no socket, a
// failed send or receive, a malformed answer) the status is 20 and the
// caller's buffers are left as they were; the connection is dropped so that
// the next request connects again.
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
    bool fresh = fd_ < 0;
    if (fresh && !Connect()) return rm_status::kNotLoaded;

    uint8_t scratch[kPositionBlockSize];
    if (!positionBlock) {
      std::memset(scratch, ' ', sizeof scratch);
      positionBlock = scratch;
    }
    std::string path;
    if (proto::OperationNamesFile(operation)) path = ResolvedPath(keyBuffer, keyLength);
    frame_.clear();
    proto::EncodeRequest(frame_, operation, static_cast<uint8_t>(keyNumber & 0xFF), positionBlock, data,
                         dataLength, keyBuffer, keyLength, path);
    if (!SendAll(frame_.data(), frame_.size())) {
      // A record manager that closed the connection since the last answer
      // refuses the whole frame, so nothing of it was carried out: a
      // restarted record manager is tried at once, with the same frame.
      Disconnect();
      if (fresh || sentPart_ || !Connect() || !SendAll(frame_.data(), frame_.size())) return Lost();
    }

    // The answer is never longer than its header with the data and key
    // buffers offered: one receive usually takes it whole.
    size_t largest = sizeof(proto::FramePrefix) + sizeof(proto::AnswerHeader) + dataLength + keyLength;
    frame_.resize(largest);
    uint32_t bodyLength = 0;
    if (!ReceiveAnswer(largest, bodyLength)) return Lost();
    const uint8_t* body = frame_.data() + sizeof(proto::FramePrefix);
    proto::AnswerView answer;
    if (!proto::DecodeAnswer(body, bodyLength, answer) || answer.dataLength > dataLength ||
        answer.keyLength != keyLength) {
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

  // Sends the whole frame; sentPart_ tells whether any of it went out
  // before a failure.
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

  // Receives one answer frame into frame_ (at most `largest` bytes); false
  // when the connection fails, the frame is not an answer or does not fit,
  // or more bytes than the frame arrive.
  bool ReceiveAnswer(size_t largest, uint32_t& bodyLength) {
    size_t got = 0;
    size_t frame = largest;
    while (got < frame) {
      ssize_t n = recv(fd_, frame_.data() + got, largest - got, 0);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return false;
      got += static_cast<size_t>(n);
      if (frame == largest && got >= sizeof(proto::FramePrefix)) {
        if (!proto::DecodePrefix(frame_.data(), proto::kAnswerMagic, largest - sizeof(proto::FramePrefix),
                                 bodyLength)) {
          return false;
        }
        frame = sizeof(proto::FramePrefix) + bodyLength;
      }
    }
    return got == frame;
  }

  int fd_ = -1;
  bool sentPart_ = false;
  std::vector<uint8_t> frame_;
};

}  // namespace

std::unique_ptr<RecordManagerTransport> MakeSocketTransport() {
  return std::make_unique<SocketTransport>();
}

}  // namespace shiptab
