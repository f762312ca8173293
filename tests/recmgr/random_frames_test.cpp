// A seeded stream of random request frames, most of them mutated: those
// that still decode are answered in order on one connection with answers
// that fit their request, every other one closes its own connection
// without an answer to it, and the server serves a bystander throughout.
// File names in the frames stay inside the test's directory.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>

#include <random>

#include "recmgr/test_support.h"
#include "records/record_manager_protocol.h"

namespace shiptab::testing {
namespace {

namespace proto = rm_protocol;

constexpr int kFrames = 100000;

bool SendAllBytes(int fd, const std::vector<uint8_t>& bytes) {
  size_t sent = 0;
  while (sent < bytes.size()) {
    ssize_t n = send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
    if (n <= 0) return false;
    sent += static_cast<size_t>(n);
  }
  return true;
}

// Reads until the peer closes (or 5 s pass); returns the bytes read, or
// -1 when the connection was not closed in time.
long ReadToClose(int fd) {
  long total = 0;
  uint8_t buffer[8192];
  pollfd waiting{fd, POLLIN, 0};
  while (poll(&waiting, 1, 5000) == 1) {
    ssize_t n = recv(fd, buffer, sizeof buffer, 0);
    if (n == 0 || (n < 0 && errno == ECONNRESET)) return total;
    if (n < 0) return -1;
    total += n;
  }
  return -1;
}

// Reads one answer frame; false when none comes or it is malformed.
bool ReadAnswer(int fd, std::vector<uint8_t>& body) {
  uint8_t prefix[8];
  uint32_t length = 0;
  if (recv(fd, prefix, sizeof prefix, MSG_WAITALL) != 8) return false;
  if (!proto::DecodePrefix(prefix, proto::kAnswerMagic, proto::kMaxAnswerBody, length)) return false;
  body.resize(length);
  return length == 0 || recv(fd, body.data(), length, MSG_WAITALL) == static_cast<ssize_t>(length);
}

class FrameMaker {
 public:
  FrameMaker(uint32_t seed, std::string dir) : random_(seed), dir_(std::move(dir)) {}

  // A request frame: well formed, then mutated about two times in three.
  std::vector<uint8_t> Next(const uint8_t* lastBlock) {
    static const int16_t kOperations[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 22, 23, 24,
                                          26, 27, 28, 33, 34, 35, 55, 56, 105, 206, 223, 312, 413, 16, 40,
                                          99, 500, -1, 1023};
    int16_t operation = kOperations[Below(sizeof kOperations / sizeof kOperations[0])];
    uint8_t block[kPositionBlockSize];
    if (lastBlock && Below(2)) {
      std::memcpy(block, lastBlock, sizeof block);
    } else {
      for (auto& b : block) b = static_cast<uint8_t>(random_());
    }
    std::string data;
    if (operation == 14 && Below(2)) {
      data = SpecBytes(static_cast<uint16_t>(8 + Below(40)), {{1, static_cast<uint16_t>(1 + Below(8)),
                                                               static_cast<uint16_t>(Below(512)),
                                                               static_cast<uint8_t>(Below(16)), 0}});
    } else {
      data.resize(Below(4) ? Below(64) : Below(2000));
      for (auto& c : data) c = static_cast<char>(random_());
    }
    std::string key(Below(3) ? Below(40) : Below(256), ' ');
    for (auto& c : key) c = static_cast<char>(Below(4) ? 'A' + Below(26) : random_());
    std::string path;
    if (proto::OperationNamesFile(operation) && Below(4)) path = dir_ + "/f" + std::to_string(Below(4)) + ".dat";
    std::vector<uint8_t> frame;
    proto::EncodeRequest(frame, operation, static_cast<uint8_t>(Below(6)), block, data.data(),
                         static_cast<uint16_t>(data.size()), reinterpret_cast<const uint8_t*>(key.data()),
                         static_cast<uint8_t>(key.size()), path);
    if (Below(3)) Mutate(frame);
    KeepInside(frame);
    return frame;
  }

 private:
  size_t Below(size_t n) { return static_cast<size_t>(random_() % n); }

  void Mutate(std::vector<uint8_t>& frame) {
    switch (Below(6)) {
      case 0:  // a few bytes flipped anywhere
        for (size_t i = 0, n = 1 + Below(4); i < n; ++i) frame[Below(frame.size())] ^= 1u << Below(8);
        break;
      case 1:  // cut short
        frame.resize(Below(frame.size()));
        break;
      case 2:  // garbage appended
        for (size_t i = 0, n = 1 + Below(64); i < n; ++i) frame.push_back(static_cast<uint8_t>(random_()));
        break;
      case 3:  // a length field of the prefix or the header made up
        if (frame.size() >= 16) {
          size_t at = std::vector<size_t>{4, 5, 6, 7, 11, 12, 13, 14, 15}[Below(9)];
          frame[at] = static_cast<uint8_t>(random_());
        }
        break;
      case 4:  // the magic word of an answer
        if (frame.size() >= 4) frame[1] = 0x52, frame[2] = 0x41;
        break;
      default:  // nothing but noise
        frame.resize(Below(300));
        for (auto& b : frame) b = static_cast<uint8_t>(random_());
        break;
    }
  }

  // A frame that decodes never names a path outside the test's directory
  // and never asks the server to stop.
  void KeepInside(std::vector<uint8_t>& frame) {
    uint32_t length = 0;
    if (frame.size() < 8 || !proto::DecodePrefix(frame.data(), proto::kRequestMagic, proto::kMaxRequestBody, length)) {
      return;
    }
    if (frame.size() < 8 + static_cast<size_t>(length)) return;
    proto::RequestView view;
    if (!proto::DecodeRequest(frame.data() + 8, length, view)) return;
    if (view.operation == 25) frame[8] = 26;
    std::string_view path = view.path;
    std::string prefix = dir_ + "/";
    bool inside = path.substr(0, prefix.size()) == prefix &&
                  path.substr(prefix.size()).find('/') == std::string_view::npos &&
                  path.find('\0') == std::string_view::npos;
    if (!path.empty() && !inside) {
      size_t at = static_cast<size_t>(reinterpret_cast<const uint8_t*>(path.data()) - frame.data());
      std::memset(frame.data() + at, 'x', path.size());
    }
  }

  std::mt19937 random_;
  std::string dir_;
};

// How the server must take a frame.
enum class Expect { kAnswer, kAnswerThenClose, kClose };

Expect Classify(const std::vector<uint8_t>& frame) {
  uint32_t length = 0;
  if (frame.size() < 8 || !proto::DecodePrefix(frame.data(), proto::kRequestMagic, proto::kMaxRequestBody, length)) {
    return Expect::kClose;
  }
  size_t whole = 8 + static_cast<size_t>(length);
  proto::RequestView view;
  if (frame.size() < whole || !proto::DecodeRequest(frame.data() + 8, length, view)) return Expect::kClose;
  // Bytes beyond one frame: out of order, though the server may have
  // answered the first frame if the bytes came apart.
  return frame.size() == whole ? Expect::kAnswer : Expect::kAnswerThenClose;
}

TEST(RandomFrames, AnsweredWhenTheyDecodeClosedOtherwiseNeverACrash) {
  TempDir dir;
  std::string socketPath = dir.File("r.sock");
  int logFd = open(dir.File("log").c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
  recmgr::ServerOptions options;
  options.frameTimeoutMs = 2000;
  ServerThread server(socketPath, logFd, options);
  ASSERT_TRUE(server.listening());
  ScopedEnv socketEnv("SHIPTAB_RECMGR_SOCKET", socketPath);
  auto transport = MakeSocketTransport();
  KeyedClient bystander(*transport);
  std::string file = dir.File("bystander.dat");
  ASSERT_EQ(bystander.Create(file, SpecBytes(16, {{1, 8, 2}})), st::kSuccess);
  ASSERT_EQ(bystander.Open(file, 16), st::kSuccess);
  ASSERT_EQ(bystander.Insert("KEEPKEEP" + std::string(8, 'k')), st::kSuccess);

  FrameMaker maker(0x5EED, dir.path());
  int steady = ConnectRaw(socketPath);
  ASSERT_GE(steady, 0);
  uint8_t lastBlock[kPositionBlockSize];
  bool haveBlock = false;
  int answered = 0, closed = 0;
  for (int i = 0; i < kFrames; ++i) {
    std::vector<uint8_t> frame = maker.Next(haveBlock ? lastBlock : nullptr);
    Expect expect = Classify(frame);
    if (expect == Expect::kAnswer) {
      ASSERT_TRUE(SendAllBytes(steady, frame)) << "frame " << i;
      std::vector<uint8_t> body;
      ASSERT_TRUE(ReadAnswer(steady, body)) << "frame " << i << " is answered";
      proto::RequestView request;
      ASSERT_TRUE(proto::DecodeRequest(frame.data() + 8, frame.size() - 8, request));
      proto::AnswerView answer;
      ASSERT_TRUE(proto::DecodeAnswer(body.data(), body.size(), answer)) << "frame " << i;
      EXPECT_LE(answer.dataLength, request.dataLength) << "frame " << i;
      EXPECT_EQ(answer.keyLength, request.keyLength) << "frame " << i;
      if (answer.status == st::kSuccess && request.operation % 100 == 0) {
        std::memcpy(lastBlock, answer.positionBlock, sizeof lastBlock);
        haveBlock = true;
      }
      ++answered;
    } else {
      int fd = ConnectRaw(socketPath);
      ASSERT_GE(fd, 0) << "frame " << i;
      SendAllBytes(fd, frame);  // the server may close before it has all
      shutdown(fd, SHUT_WR);
      long received = ReadToClose(fd);
      close(fd);
      ASSERT_GE(received, 0) << "frame " << i << " closes its connection";
      if (expect == Expect::kClose) {
        EXPECT_EQ(received, 0) << "frame " << i << " gets no answer";
      }
      ++closed;
    }
    if (i % 5000 == 0) {
      ASSERT_EQ(bystander.Read(5, 0, "KEEPKEEP"), st::kSuccess) << "after frame " << i;
    }
  }
  close(steady);
  EXPECT_GT(answered, kFrames / 10);
  EXPECT_GT(closed, kFrames / 10);
  ASSERT_EQ(bystander.Read(5, 0, "KEEPKEEP"), st::kSuccess);
  close(logFd);
}

}  // namespace
}  // namespace shiptab::testing
