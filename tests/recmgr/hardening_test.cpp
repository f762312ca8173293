// The record manager against careless and hostile peers: half frames
// stalled past the time-out are closed while idle clients stay, repeated
// log lines are counted instead of written, the descriptor limit makes it
// answer "busy" without spinning and it serves again once descriptors free
// up, a planted log is refused, and "already running" is said only of a
// record manager of this user.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <chrono>
#include <fstream>
#include <sstream>

#include "recmgr/test_support.h"
#include "records/record_manager_protocol.h"

namespace shiptab::testing {
namespace {

namespace proto = rm_protocol;
using Clock = std::chrono::steady_clock;

// A file that cannot be opened yields an empty string, so a missing log fails the caller's text
// checks instead of throwing.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// The search resumes one character after each hit, so overlapping hits count too: "aa" occurs
// twice in "aaa".
size_t Count(const std::string& text, const std::string& part) {
  size_t count = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
  return count;
}

// Returns the whole encoded frame rather than sending it, so that a test can also send just the
// start of it. Operation 26 is the same call the tests make through KeyedClient.
std::vector<uint8_t> VersionRequest() {
  uint8_t block[kPositionBlockSize];
  std::memset(block, ' ', sizeof block);
  uint8_t data[5] = {};
  std::vector<uint8_t> frame;
  proto::EncodeRequest(frame, 26, 0, block, data, sizeof data, nullptr, 0, {});
  return frame;
}

// Sends a Version request on `fd` and returns the status of the answer, or
// -1 when none came within two seconds.
int AnswerStatus(int fd) {
  std::vector<uint8_t> frame = VersionRequest();
  // MSG_NOSIGNAL turns a write to a closed connection into an error return; without it SIGPIPE
  // would end the test program. The result can be dropped because a request that never arrived
  // shows up below as a missing answer.
  ssize_t ignored = send(fd, frame.data(), frame.size(), MSG_NOSIGNAL);
  (void)ignored;
  // The limit applies to each recv and stays set on the descriptor after the return. A silent
  // server then gives a short count and -1 instead of a test that hangs.
  struct timeval tv{2, 0};
  setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
  uint8_t prefix[8];
  uint32_t bodyLength = 0;
  // MSG_WAITALL gathers the prefix even when it arrives in pieces. The body length is used for the
  // allocation below only once DecodePrefix has accepted the prefix.
  if (recv(fd, prefix, sizeof prefix, MSG_WAITALL) != static_cast<ssize_t>(sizeof prefix) ||
      !proto::DecodePrefix(prefix, proto::kAnswerMagic, proto::kMaxAnswerBody, bodyLength)) {
    return -1;
  }
  std::vector<uint8_t> body(bodyLength);
  if (recv(fd, body.data(), body.size(), MSG_WAITALL) != static_cast<ssize_t>(body.size())) return -1;
  proto::AnswerView answer;
  return proto::DecodeAnswer(body.data(), body.size(), answer) ? answer.status : -1;
}

class LoggedServer : public ::testing::Test {
 protected:
  // Not part of SetUp, because each test chooses its own options. The log goes in as an open
  // descriptor, which the fixture keeps and closes.
  void Start(const recmgr::ServerOptions& options) {
    logFd = open(logPath.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    server = std::make_unique<ServerThread>(socketPath, logFd, options);
    ASSERT_TRUE(server->listening());
  }
  void TearDown() override {
    // The server goes first because it was given logFd and may still write while stopping. A test
    // that has already reset it loses nothing, as a second reset does nothing.
    server.reset();
    if (logFd >= 0) close(logFd);
  }

  // Must stay the first member: the paths below are initialised from it, and members are set up in
  // declaration order and destroyed in reverse.
  TempDir dir;
  std::string socketPath = dir.File("r.sock");
  std::string logPath = dir.File("recmgr.log");
  ScopedEnv socketEnv{"SHIPTAB_RECMGR_SOCKET", socketPath};
  int logFd = -1;
  std::unique_ptr<ServerThread> server;
};

TEST_F(LoggedServer, AStalledHalfFrameIsClosedAnIdleClientStays) {
  recmgr::ServerOptions options;
  options.frameTimeoutMs = 300;
  Start(options);
  int idle = ConnectRaw(socketPath);
  ASSERT_EQ(AnswerStatus(idle), st::kSuccess);

  std::vector<uint8_t> frame = VersionRequest();
  int stalled = ConnectRaw(socketPath);
  // The rest of the frame never follows, so the server is left waiting in the middle of it.
  ASSERT_EQ(send(stalled, frame.data(), 50, MSG_NOSIGNAL), 50);
  auto sent = Clock::now();
  EXPECT_TRUE(ClosedByPeer(stalled, 3000)) << "closed after the time-out";
  // The clock is read after the send, so the server's own timer may have started a little earlier.
  // 250 ms leaves 50 ms of slack below the 300 ms time-out.
  EXPECT_GE(Clock::now() - sent, std::chrono::milliseconds(250)) << "not before it";
  close(stalled);

  // Idle between requests for longer than the time-out: still served.
  std::this_thread::sleep_for(std::chrono::milliseconds(600));
  EXPECT_EQ(AnswerStatus(idle), st::kSuccess);
  close(idle);
  EXPECT_NE(ReadFile(logPath).find("half a frame stalled past the time-out"), std::string::npos)
      << ReadFile(logPath);
}

TEST_F(LoggedServer, RepeatedLogLinesAreCountedNotWritten) {
  Start({});
  for (int i = 0; i < 40; ++i) {
    int fd = ConnectRaw(socketPath);
    ASSERT_GE(fd, 0);
    const char garbage[] = "GARBAGE!";
    // Eight characters go out, without the zero that ends the array.
    ASSERT_EQ(send(fd, garbage, 8, MSG_NOSIGNAL), 8);
    // Waiting for the close keeps the connections strictly one after another, so each is dealt
    // with before the next begins.
    EXPECT_TRUE(ClosedByPeer(fd, 3000)) << i;
    close(fd);
  }
  auto transport = MakeSocketTransport();
  KeyedClient client(*transport);
  EXPECT_EQ(client.Create(dir.File("still.dat"), SpecBytes(16, {{1, 8, 2}})), st::kSuccess) << "still serving";
  server.reset();  // the count is written at the latest when it stops
  std::string log = ReadFile(logPath);
  // The leading "): " is found in the single lines but not in the summary line, which has
  // "connection: " there. 40 bad connections thus split into 5 written lines and 35 counted ones.
  EXPECT_EQ(Count(log, "): malformed or oversized frame"), 5u) << log;
  EXPECT_NE(log.find("closed connection: malformed or oversized frame (35 more times in the last minute)"),
            std::string::npos)
      << log;
}

// recmgr in a child whose descriptor limit (soft and hard) is `limit`.
pid_t SpawnLimited(const std::string& socketPath, const std::string& output, rlim_t limit) {
  return SpawnRecmgr(socketPath, {"--foreground"}, output, [limit] {
    // Lowering the hard limit as well keeps an unprivileged process from raising the soft one
    // again. The child leaves with _exit so that it does not run the exit handlers or flush the
    // buffers copied from the test program.
    rlimit lowered{limit, limit};
    if (setrlimit(RLIMIT_NOFILE, &lowered) != 0) _exit(126);
  });
}

TEST(DescriptorLimit, BusyWithoutSpinningThenServedAgain) {
  TempDir dir;
  std::string socketPath = dir.File("r.sock");
  std::string output = dir.File("server.txt");
  ScopedEnv socketEnv("SHIPTAB_RECMGR_SOCKET", socketPath);
  ScopedEnv timeout("SHIPTAB_RECMGR_TIMEOUT", "3");
  // The 16 descriptors also have to cover the server's own, such as its listening socket, so the
  // 40 attempts below are more than enough to reach the limit.
  pid_t pid = SpawnLimited(socketPath, output, 16);
  ASSERT_TRUE(WaitForSocket(socketPath));

  // Take connections until one is answered "busy".
  std::vector<int> held;
  int busyAt = -1;
  for (int i = 0; i < 40 && busyAt < 0; ++i) {
    int fd = ConnectRaw(socketPath);
    ASSERT_GE(fd, 0);
    int status = AnswerStatus(fd);
    // Served connections stay open in `held` to keep the server at its limit; the refused one is
    // closed. As all earlier ones were served, busyAt equals the number held.
    if (status == st::kRecordManagerBusy) {
      busyAt = i;
      close(fd);
    } else {
      ASSERT_EQ(status, st::kSuccess) << "connection " << i;
      held.push_back(fd);
    }
  }
  ASSERT_GE(busyAt, 1) << "some were served, then one was answered busy";

  // A new client is told "busy" within its time-out, not "absent".
  {
    auto transport = MakeSocketTransport();
    KeyedClient client(*transport);
    std::string data(5, '\0'), key;
    auto start = Clock::now();
    EXPECT_EQ(client.Call(26, data, key, 0), st::kNotLoaded);
    EXPECT_LT(Clock::now() - start, std::chrono::seconds(3));
    // The status alone does not tell a busy server from an absent one; the recorded failure kind
    // does.
    RecordManagerFailure failure = LastRecordManagerFailure();
    EXPECT_EQ(failure.kind, RecordManagerFailureKind::kBusy) << failure.reason;
    EXPECT_NE(failure.reason.find("busy"), std::string::npos) << failure.reason;
  }
  // Clients keep knocking for a while; the server stays asleep between them.
  for (int i = 0; i < 30; ++i) {
    int fd = ConnectRaw(socketPath);
    if (fd >= 0) close(fd);
    // Thirty pauses of 100 ms keep the server at its limit for at least three seconds. A server
    // that spun through them would use far more CPU time than the one second allowed below.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }

  for (int fd : held) close(fd);
  held.clear();
  {
    auto transport = MakeSocketTransport();
    KeyedClient client(*transport);
    std::string data(5, '\0'), key;
    bool served = false;
    // The server needs a moment to notice the closed connections, so the call is repeated up to 50
    // times, 20 ms apart.
    for (int attempt = 0; attempt < 50 && !served; ++attempt) {
      served = client.Call(26, data, key, 0) == st::kSuccess;
      if (!served) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    EXPECT_TRUE(served) << "served again once descriptors are free";
  }
  kill(pid, SIGTERM);
  int status = 0;
  rusage usage{};
  // wait4 reaps the child and also reports the CPU time it used, which waitpid does not.
  ASSERT_EQ(wait4(pid, &status, 0, &usage), pid);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  // User and system time are added up in seconds: 0 s 250000 us and 0 s 50000 us give 0.3.
  double cpu = usage.ru_utime.tv_sec + usage.ru_utime.tv_usec / 1e6 + usage.ru_stime.tv_sec +
               usage.ru_stime.tv_usec / 1e6;
  EXPECT_LT(cpu, 1.0) << "CPU seconds over more than three seconds at the limit";
  std::string log = ReadFile(output);
  // Many connections came in over the limit, yet one line is expected. The output is read after
  // the exit, when nothing more can be added.
  EXPECT_EQ(Count(log, "descriptor limit reached"), 1u) << "logged once for the episode\n" << log;
  EXPECT_NE(log.find("descriptors free again"), std::string::npos) << log;
}

TEST(RecmgrLog, APlantedLogIsRefused) {
  if (geteuid() != 0) GTEST_SKIP() << "a file of another user needs root";
  // `plant` prepares the log path before the start, and `reason` is the text the refusal must
  // contain.
  struct Case {
    const char* name;
    std::function<void(const std::string& log, const std::string& target)> plant;
    const char* reason;
  };
  const Case cases[] = {
      {"a symbolic link", [](const std::string& log, const std::string& target) {
         ASSERT_EQ(symlink(target.c_str(), log.c_str()), 0);
       }, "symbolic link"},
      {"a file of another user", [](const std::string& log, const std::string&) {
         std::ofstream(log).flush();
         ASSERT_EQ(chown(log.c_str(), 65534, 65534), 0);
       }, "not a regular file of this user"},
      {"a second name of another file", [](const std::string& log, const std::string& target) {
         // Owner and file type are right in this case; only the link count of two gives the file
         // away.
         ASSERT_EQ(link(target.c_str(), log.c_str()), 0);
       }, "not a regular file of this user"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new directory for each case, so nothing planted earlier is in the way.
    TempDir dir;
    std::string target = dir.File("target.txt");
    std::ofstream(target) << "keep";
    std::string socketPath = dir.File("r.sock");
    // The log belongs beside the socket under the same stem: r.sock goes with r.log.
    c.plant(dir.File("r.log"), target);
    std::string output = dir.File("out.txt");
    EXPECT_EQ(WaitExit(SpawnRecmgr(socketPath, {}, output)), 1);
    EXPECT_NE(ReadFile(output).find(c.reason), std::string::npos) << ReadFile(output);
    // Unchanged content shows that nothing was written through the link before the refusal.
    EXPECT_EQ(ReadFile(target), "keep");
    EXPECT_FALSE(std::filesystem::exists(socketPath)) << "nothing left listening";
  }
  // A log of its own is kept at mode 0600.
  TempDir dir;
  std::string socketPath = dir.File("r.sock");
  std::ofstream(dir.File("r.log")).flush();
  // Set explicitly, because the mode of a newly created file depends on the umask.
  ASSERT_EQ(chmod(dir.File("r.log").c_str(), 0644), 0);
  ASSERT_EQ(WaitExit(SpawnRecmgr(socketPath, {})), 0);
  struct stat st{};
  ASSERT_EQ(stat(dir.File("r.log").c_str(), &st), 0);
  // The mask drops the file type bits: 0100600 becomes 0600.
  EXPECT_EQ(st.st_mode & 07777, 0600u);
  // Without --foreground the server keeps running after the started process has exited with 0, so
  // it has to be stopped here.
  EXPECT_EQ(WaitExit(SpawnRecmgr(socketPath, {"--stop"})), 0);
}

TEST(RecmgrStart, AlreadyRunningIsSaidOnlyOfARecordManagerOfThisUser) {
  if (geteuid() != 0) GTEST_SKIP() << "a listener of another user needs root";
  TempDir dir;
  std::string socketPath = dir.File("r.sock");
  std::string output = dir.File("out.txt");
  {
    // The listener under the other uid must exist before recmgr starts and last until it has
    // exited, hence the inner scope.
    StandIn other(socketPath, 65534);
    EXPECT_EQ(WaitExit(SpawnRecmgr(socketPath, {"--foreground"}, output)), 1);
  }
  std::string said = ReadFile(output);
  EXPECT_EQ(said.find("already running"), std::string::npos) << said;
  EXPECT_NE(said.find("served by uid 65534"), std::string::npos) << said;
}

}  // namespace
}  // namespace shiptab::testing
