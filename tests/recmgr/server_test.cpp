// The server and the socket transport together: requests over the socket,
// several clients, frames that are malformed, oversized or out of order,
// clients of another user, and the Stop operation.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <sstream>

#include "recmgr/test_support.h"
#include "records/record_manager_protocol.h"

namespace shiptab::testing {
namespace {

using namespace small_file;

namespace proto = rm_protocol;

// Runs a server on a Unix socket in a temporary directory and talks to it in two ways: KeyedClient
// over the socket transport for ordinary requests, and raw connections for frames built by hand.
// The well-formed frame made here is the raw material that other tests cut, double or damage. The
// fixture starts the server before each test body and hands it a log descriptor; tests read that
// log back to learn why a connection was closed. Tests of bad or slow connections also keep a
// normal client working, to show that the trouble stays on one connection.
std::vector<uint8_t> VersionRequest() {
  uint8_t block[kPositionBlockSize];
  std::memset(block, ' ', sizeof block);
  uint8_t data[5] = {};
  std::vector<uint8_t> frame;
  proto::EncodeRequest(frame, 26, 0, block, data, sizeof data, nullptr, 0, {});
  return frame;
}

// A partial send counts as failure. MSG_NOSIGNAL turns a connection already closed by the server
// into a false result; without it SIGPIPE would end the whole test program.
bool SendBytes(int fd, const std::vector<uint8_t>& bytes) {
  return send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(bytes.size());
}

class ServerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    logFd = open(logPath.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    server = std::make_unique<ServerThread>(socketPath, logFd);
    ASSERT_TRUE(server->listening());
  }
  void TearDown() override {
    // The server was handed logFd, so it goes first; closing the descriptor under a running server
    // could let its log lines land in whatever file reuses the number.
    server.reset();
    close(logFd);
  }
  std::string Log() const {
    std::ifstream in(logPath);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }

  // The paths below are built from this member and socketEnv from socketPath, so the declaration
  // order matters. MakeSocketTransport takes no path, which is why the environment variable has to
  // be set before a test body runs.
  TempDir dir;
  std::string socketPath = dir.File("r.sock");
  std::string logPath = dir.File("recmgr.log");
  ScopedEnv socketEnv{"SHIPTAB_RECMGR_SOCKET", socketPath};
  int logFd = -1;
  std::unique_ptr<ServerThread> server;
};

TEST_F(ServerTest, RequestsTravelTheSocketWithTheirBuffers) {
  auto transport = MakeSocketTransport();
  KeyedClient a(*transport);
  std::string file = dir.File("s.dat");
  ASSERT_EQ(a.Create(file, Spec()), st::kSuccess);
  ASSERT_EQ(a.Open(file, kLength), st::kSuccess);
  // Inserted as B, A, C, so that the reads below can only come back in key order if the server
  // sorts them.
  for (auto r : {Rec("B", 2), Rec("A", 1), Rec("C", 3)}) ASSERT_EQ(a.Insert(r), st::kSuccess);
  ASSERT_EQ(a.Read(5, 0, "A       "), st::kSuccess);
  EXPECT_EQ(a.record, Rec("A", 1));
  EXPECT_EQ(a.returnedLength, kLength);
  ASSERT_EQ(a.Read(6, 0), st::kSuccess);
  EXPECT_EQ(a.key.substr(0, 8), "B       ");
  EXPECT_EQ(a.key.substr(8), std::string(22, ' '));
  // One byte less than a record: the read fails as a whole and reports length 0, not a record cut
  // short.
  EXPECT_EQ(a.Read(13, 0, "", kLength - 1), st::kDataBufferTooShort);
  EXPECT_EQ(a.returnedLength, 0);
  ASSERT_EQ(a.Read(13, 1), st::kSuccess);
  EXPECT_EQ(a.record, Rec("C", 3));
  // The position of C is kept, then the next read moves elsewhere, so Direct has to find C by its
  // position and not by staying where it was.
  uint32_t position = a.Position();
  ASSERT_EQ(a.Read(12, 0), st::kSuccess);
  ASSERT_EQ(a.Direct(position, 0, 223), st::kSuccess);
  EXPECT_EQ(a.record, Rec("C", 3));
  // C is the last record in this order, so the step forward finds the end. The step back then
  // gives B, which shows that the failed step did not lose the place at C.
  EXPECT_EQ(a.Read(6, 0), st::kEndOfFile);
  ASSERT_EQ(a.Read(7, 0), st::kSuccess);
  EXPECT_EQ(a.record, Rec("B", 2));
}

TEST_F(ServerTest, TwoClientsUseOneFileEachWithItsOwnPosition) {
  auto first = MakeSocketTransport();
  // Each client gets its own transport and so its own connection. With one shared position, a's
  // read of B would leave b at the last record and b's next step would hit the end; instead b
  // steps from A to B while a steps from B back to A.
  auto second = MakeSocketTransport();
  KeyedClient a(*first), b(*second);
  std::string file = dir.File("shared.dat");
  ASSERT_EQ(a.Create(file, Spec()), st::kSuccess);
  ASSERT_EQ(a.Open(file, kLength), st::kSuccess);
  ASSERT_EQ(b.Open(file, kLength), st::kSuccess);
  ASSERT_EQ(a.Insert(Rec("A", 1)), st::kSuccess);
  ASSERT_EQ(b.Insert(Rec("B", 2)), st::kSuccess);
  ASSERT_EQ(b.Read(5, 0, "A       "), st::kSuccess) << "b sees what a wrote";
  ASSERT_EQ(a.Read(13, 0), st::kSuccess);
  EXPECT_EQ(a.record, Rec("B", 2));
  ASSERT_EQ(b.Read(6, 0), st::kSuccess);
  EXPECT_EQ(b.record, Rec("B", 2));
  ASSERT_EQ(a.Read(7, 0), st::kSuccess);
  EXPECT_EQ(a.record, Rec("A", 1));
  // A position block is good only on the connection that opened the file.
  std::memcpy(b.block, a.block, kPositionBlockSize);
  EXPECT_EQ(b.Read(6, 0), st::kInvalidPositionBlock);
  // The refused call on b's connection leaves a untouched: a still stands on A, so its next step
  // gives B.
  ASSERT_EQ(a.Read(6, 0), st::kSuccess);
  EXPECT_EQ(a.record, Rec("B", 2));
}

TEST_F(ServerTest, BadFramesCloseOnlyTheirConnection) {
  auto transport = MakeSocketTransport();
  KeyedClient bystander(*transport);
  std::string file = dir.File("b.dat");
  ASSERT_EQ(bystander.Create(file, Spec()), st::kSuccess);
  ASSERT_EQ(bystander.Open(file, kLength), st::kSuccess);
  ASSERT_EQ(bystander.Insert(Rec("KEEP", 1)), st::kSuccess);

  std::vector<uint8_t> good = VersionRequest();
  std::vector<uint8_t> answerFrame;
  uint8_t block[kPositionBlockSize] = {};
  // This is well formed as an answer, so it is the magic word that shows it is no request.
  proto::EncodeAnswer(answerFrame, 0, block, nullptr, 0, nullptr, 0);
  // Only the eight prefix bytes are sent, so the server has to refuse on the announced length,
  // without waiting for a body. The length is one above the limit and is written low byte first.
  std::vector<uint8_t> oversized = {0x53, 0x52, 0x51, 0x31};
  uint32_t tooLong = static_cast<uint32_t>(proto::kMaxRequestBody + 1);
  for (int i = 0; i < 4; ++i) oversized.push_back(static_cast<uint8_t>(tooLong >> (8 * i)));
  std::vector<uint8_t> lengthsDisagree = good;
  // The prefix takes 8 bytes and the data length starts at byte 4 of the header, low byte first.
  // The frame's total length stays true, so only the comparison of the inner lengths with the body
  // can catch this.
  lengthsDisagree[8 + 4] = 200;  // data length 200 in a body that holds 5
  std::vector<uint8_t> longPath;
  {
    // A request whose path length exceeds the limit, its lengths otherwise consistent.
    size_t pathLength = proto::kMaxPathLength + 1;
    size_t body = sizeof(proto::RequestHeader) + pathLength;
    longPath.assign(8 + body, 'p');
    const uint8_t prefix[4] = {0x53, 0x52, 0x51, 0x31};
    std::memcpy(longPath.data(), prefix, 4);
    for (int i = 0; i < 4; ++i) longPath[4 + i] = static_cast<uint8_t>(body >> (8 * i));
    // A zeroed header announces no data and no key, which leaves the path to account for the rest
    // of the body. Its length goes into header bytes 6 and 7, low byte first.
    std::memset(longPath.data() + 8, 0, sizeof(proto::RequestHeader));
    longPath[8 + 6] = static_cast<uint8_t>(pathLength);
    longPath[8 + 7] = static_cast<uint8_t>(pathLength >> 8);
  }
  std::vector<uint8_t> twoAtOnce = good;
  twoAtOnce.insert(twoAtOnce.end(), good.begin(), good.end());
  // Twenty bytes are the whole prefix and 12 bytes of the body, so the server knows how much is
  // still to come.
  std::vector<uint8_t> halfThenGone(good.begin(), good.begin() + 20);

  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
    // Needed for the half frame alone: until the sending side ends, the server cannot tell a lost
    // client from a slow one. The other cases must be closed on their bytes alone.
    bool shutdownAfter;
  };
  const Case cases[] = {
      {"garbage", {'G', 'A', 'R', 'B', 'A', 'G', 'E', '!', 1, 2, 3}, false},
      {"an answer sent as a request", answerFrame, false},
      {"oversized", oversized, false},
      {"lengths that do not add up", lengthsDisagree, false},
      {"path too long", longPath, false},
      {"second request before the answer", twoAtOnce, false},
      {"half a frame, then the end", halfThenGone, true},
  };
  for (const Case& k : cases) {
    int fd = ConnectRaw(socketPath);
    ASSERT_GE(fd, 0) << k.name;
    ASSERT_TRUE(SendBytes(fd, k.bytes)) << k.name;
    // Ends only the sending direction, so the test can still observe the server closing its side.
    if (k.shutdownAfter) shutdown(fd, SHUT_WR);
    EXPECT_TRUE(ClosedByPeer(fd, 3000)) << k.name;
    close(fd);
    ASSERT_EQ(bystander.Read(5, 0, "KEEP    "), st::kSuccess) << k.name << ": others are still served";
  }
  std::string log = Log();
  EXPECT_NE(log.find("malformed or oversized frame"), std::string::npos) << log;
  EXPECT_NE(log.find("malformed frame"), std::string::npos) << log;
  EXPECT_NE(log.find("out of order"), std::string::npos) << log;
  EXPECT_NE(log.find("in the middle of a frame"), std::string::npos) << log;

  // A good frame on a raw connection is answered.
  int fd = ConnectRaw(socketPath);
  ASSERT_TRUE(SendBytes(fd, good));
  // Prefix, header and the 5 data bytes asked for; the request had no key, so none comes back.
  // MSG_WAITALL collects the answer even if it arrives in pieces.
  uint8_t answer[8 + sizeof(proto::AnswerHeader) + 5];
  ASSERT_EQ(recv(fd, answer, sizeof answer, MSG_WAITALL), static_cast<ssize_t>(sizeof answer));
  uint32_t body = 0;
  EXPECT_TRUE(proto::DecodePrefix(answer, proto::kAnswerMagic, proto::kMaxAnswerBody, body));
  close(fd);
}

TEST_F(ServerTest, ASilentHalfFrameHoldsUpNobody) {
  int fd = ConnectRaw(socketPath);
  std::vector<uint8_t> good = VersionRequest();
  ASSERT_TRUE(SendBytes(fd, std::vector<uint8_t>(good.begin(), good.begin() + 50)));
  auto transport = MakeSocketTransport();
  KeyedClient other(*transport);
  std::string file = dir.File("h.dat");
  ASSERT_EQ(other.Create(file, Spec()), st::kSuccess);
  ASSERT_EQ(other.Open(file, kLength), st::kSuccess);
  // These calls wait for their answers, so a server stuck reading the unfinished frame would stop
  // the test here.
  for (uint32_t i = 0; i < 20; ++i) ASSERT_EQ(other.Insert(Rec("R" + std::to_string(i), i)), st::kSuccess);
  // The rest of the frame arrives late: the request is answered.
  ASSERT_TRUE(SendBytes(fd, std::vector<uint8_t>(good.begin() + 50, good.end())));
  uint8_t answer[8 + sizeof(proto::AnswerHeader) + 5];
  EXPECT_EQ(recv(fd, answer, sizeof answer, MSG_WAITALL), static_cast<ssize_t>(sizeof answer));
  close(fd);
}

TEST_F(ServerTest, ClosingAConnectionClosesItsFiles) {
  std::string file = dir.File("c.dat");
  {
    auto transport = MakeSocketTransport();
    KeyedClient a(*transport);
    ASSERT_EQ(a.Create(file, Spec()), st::kSuccess);
    ASSERT_EQ(a.Open(file, kLength), st::kSuccess);
    // Shows the status that an open file causes, which is what b would get below if the file had
    // outlived its connection.
    ASSERT_EQ(a.Create(file, Spec()), st::kFileInUse);
  }
  auto transport = MakeSocketTransport();
  KeyedClient b(*transport);
  EXPECT_EQ(b.Create(file, Spec()), st::kSuccess) << "the file was closed with the connection";
}

TEST_F(ServerTest, PeerOfAnotherUserIsRefused) {
  if (geteuid() != 0) GTEST_SKIP() << "acting as another user needs root";
  // Let the other user reach the socket, so that only the peer check stands in the way.
  ASSERT_EQ(chmod(dir.path().c_str(), 0755), 0);
  ASSERT_EQ(chmod(socketPath.c_str(), 0666), 0);
  // The frame and the address are prepared before the fork. The server thread does not exist in
  // the child, so a lock it held at that moment, such as the allocator's, would stay locked there.
  std::vector<uint8_t> frame = VersionRequest();
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::memcpy(address.sun_path, socketPath.c_str(), socketPath.size() + 1);
  pid_t child = fork();
  if (child == 0) {
    // The group goes first, because after setuid the child no longer has the right to change it.
    // Exit codes 3 and 2 keep a failed change of user or a failed connect from passing as a
    // refusal.
    if (setgid(65534) != 0 || setuid(65534) != 0) _exit(3);
    int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) _exit(2);
    send(fd, frame.data(), frame.size(), MSG_NOSIGNAL);
    char byte;
    ssize_t n = recv(fd, &byte, 1, 0);
    _exit(n <= 0 ? 0 : 1);  // refused: the connection ends without an answer
  }
  EXPECT_EQ(WaitExit(child), 0);
  EXPECT_NE(Log().find("refused a client of uid 65534"), std::string::npos) << Log();
  // The server's own user is still served.
  auto transport = MakeSocketTransport();
  KeyedClient own(*transport);
  EXPECT_EQ(own.Create(dir.File("own.dat"), Spec()), st::kSuccess);
}

TEST_F(ServerTest, StopAnswersAndThenTheServerEnds) {
  auto transport = MakeSocketTransport();
  KeyedClient a(*transport);
  std::string file = dir.File("stop.dat");
  ASSERT_EQ(a.Create(file, Spec()), st::kSuccess);
  ASSERT_EQ(a.Open(file, kLength), st::kSuccess);
  ASSERT_EQ(a.Insert(Rec("A", 1)), st::kSuccess);
  std::string data, key;
  EXPECT_EQ(a.Call(25, data, key, 0), st::kSuccess);
  // The answer to Stop comes before the server has finished, so the checks on the socket and the
  // side file must wait for its end.
  server->Join();
  EXPECT_FALSE(std::filesystem::exists(socketPath)) << "the socket is removed";
  // SQLite removes the -wal file when the last connection to a database closes properly; one left
  // behind would mean the file was dropped while open.
  EXPECT_FALSE(std::filesystem::exists(file + "-wal")) << "files are closed cleanly";
  uint8_t before[kPositionBlockSize];
  std::memcpy(before, a.block, sizeof before);
  // The client still holds its old connection, and a call on it must report a status instead of
  // hanging, with the position block left as it was.
  EXPECT_EQ(a.Read(12, 0), st::kNotLoaded);
  EXPECT_EQ(std::memcmp(before, a.block, sizeof before), 0) << "status 20 changes nothing";
}

}  // namespace
}  // namespace shiptab::testing
