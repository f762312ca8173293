// The shared record manager (recmgr --shared GROUP) serves the members of
// its group and refuses everyone else; its socket, its directory and the
// keyed files it creates carry the group's modes, and a per-user record
// manager creates its files for its user alone, whatever the umask. A
// listening socket handed over the way a service manager does it is served.
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <sstream>

#include "recmgr/test_support.h"

namespace shiptab::testing {
namespace {

constexpr uid_t kNobody = 65534;
constexpr gid_t kNogroup = 65534;
constexpr uid_t kDaemon = 1;
constexpr gid_t kDaemonGroup = 1;
// The user the shared record manager serves as (never root).
constexpr char kServingUser[] = "bin";

std::string ReadFile(const std::string& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

mode_t ModeOf(const std::string& path, gid_t* group = nullptr) {
  struct stat st{};
  if (stat(path.c_str(), &st) != 0) return 0;
  if (group) *group = st.st_gid;
  return st.st_mode & 07777;
}

// Runs `work` in a child that has become uid `uid` with only the group
// `gid`; returns its exit status (the status of its request).
int AsUser(uid_t uid, gid_t gid, const std::function<int()>& work) {
  pid_t child = fork();
  if (child == 0) {
    if (setgroups(0, nullptr) != 0 || setgid(gid) != 0 || setuid(uid) != 0) _exit(99);
    _exit(work() & 0xFF);
  }
  return WaitExit(child);
}

int VersionStatus() {
  auto transport = MakeSocketTransport();
  KeyedClient client(*transport);
  std::string data(5, '\0'), key;
  return client.Call(26, data, key, 0);
}

class SharedRecordManager : public ::testing::Test {
 protected:
  void SetUp() override {
    if (geteuid() != 0) GTEST_SKIP() << "acting as other users needs root";
    if (!getgrnam("nogroup") || !getpwuid(kDaemon) || !getpwnam(kServingUser)) {
      GTEST_SKIP() << "needs the users daemon and bin and the group nogroup";
    }
    ASSERT_EQ(chmod(dir.path().c_str(), 0755), 0);
    ASSERT_EQ(mkdir(data.c_str(), 0700), 0);
    ASSERT_EQ(chown(data.c_str(), 0, kNogroup), 0);
    ASSERT_EQ(chmod(data.c_str(), 02770), 0);
    pid = SpawnRecmgr(socketPath,
                      {"--foreground", "--shared", "nogroup", "--data", data, "--user", kServingUser, "--socket",
                       socketPath},
                      output);
    ASSERT_TRUE(WaitForSocket(socketPath)) << ReadFile(output);
  }
  void TearDown() override {
    if (pid > 0) {
      kill(pid, SIGTERM);
      WaitExit(pid);
    }
  }

  TempDir dir;
  std::string socketPath = dir.File("run/recmgr.sock");
  std::string data = dir.File("data");
  std::string output = dir.File("out.txt");
  ScopedEnv socketEnv{"SHIPTAB_RECMGR_SOCKET", socketPath};
  ScopedEnv ownerEnv{"SHIPTAB_RECMGR_OWNER", kServingUser};
  pid_t pid = -1;
};

TEST_F(SharedRecordManager, AMemberCreatesFilesOfTheGroup) {
  gid_t group = 0;
  EXPECT_EQ(ModeOf(dir.File("run"), &group), 02750u) << "members enter, only the record manager writes";
  EXPECT_EQ(group, kNogroup);
  EXPECT_EQ(ModeOf(socketPath, &group), 0660u);
  EXPECT_EQ(group, kNogroup);

  std::string file = data + "/desk.dat";
  int status = AsUser(kNobody, kNogroup, [&] {
    auto transport = MakeSocketTransport();
    KeyedClient client(*transport);
    if (int16_t s = client.Create(file, SpecBytes(16, {{1, 8, 2}}))) return static_cast<int>(s);
    if (int16_t s = client.Open(file, 16)) return static_cast<int>(s);
    if (int16_t s = client.Insert("ABCDEFGH" + std::string(8, 'x'))) return static_cast<int>(s);
    // The side files exist while the file is open: look at them now.
    mode_t wal = ModeOf(file + "-wal");
    return wal == 0 || wal == 0660 ? 0 : 77;
  });
  EXPECT_EQ(status, 0) << ReadFile(output);
  EXPECT_EQ(ModeOf(file, &group), 0660u);
  EXPECT_EQ(group, kNogroup) << "the data directory's group";
}

TEST_F(SharedRecordManager, OnlyMembersOfTheGroupAreServed) {
  // Let everyone reach the socket, so that only the record manager's own
  // check stands in the way.
  ASSERT_EQ(chmod(dir.File("run").c_str(), 0755), 0);
  ASSERT_EQ(chmod(socketPath.c_str(), 0666), 0);
  struct Case {
    const char* name;
    uid_t uid;
    gid_t gid;
    bool served;
  };
  const Case cases[] = {
      {"a member by its group", kNobody, kNogroup, true},
      {"a member by the group database", kNobody, kDaemonGroup, true},
      {"not a member", kDaemon, kDaemonGroup, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(AsUser(c.uid, c.gid, VersionStatus), c.served ? st::kSuccess : st::kNotLoaded);
  }
  EXPECT_EQ(VersionStatus(), st::kSuccess) << "root is served";
  kill(pid, SIGTERM);
  WaitExit(pid);
  pid = -1;
  std::string log = ReadFile(output);
  EXPECT_NE(log.find("refused a client of uid 1"), std::string::npos) << log;
  EXPECT_NE(log.find("not a member of the group nogroup"), std::string::npos) << log;
  EXPECT_EQ(log.find("refused a client of uid 65534"), std::string::npos) << log;
}

TEST_F(SharedRecordManager, ADeskFindsItRunningAndCannotStopItForTheOthers) {
  auto asNobody = [] {
    if (setgroups(0, nullptr) != 0 || setgid(kNogroup) != 0 || setuid(kNobody) != 0) _exit(99);
  };
  std::string deskOutput = dir.File("desk.txt");
  std::ofstream(deskOutput).flush();
  ASSERT_EQ(chmod(deskOutput.c_str(), 0666), 0);
  // What the start script of a desk runs: a per-user record manager on the
  // shared socket finds the shared one running.
  EXPECT_EQ(WaitExit(SpawnRecmgr(socketPath, {}, deskOutput, asNobody)), 0);
  EXPECT_NE(ReadFile(deskOutput).find("already running"), std::string::npos) << ReadFile(deskOutput);
  // A desk leaving asks it to stop: refused, and the others are still served.
  EXPECT_EQ(AsUser(kNobody, kNogroup, [] {
              auto transport = MakeSocketTransport();
              KeyedClient client(*transport);
              std::string none, key;
              return static_cast<int>(client.Call(25, none, key, 0));
            }),
            st::kStopNotAllowed);
  EXPECT_EQ(WaitExit(SpawnRecmgr(socketPath, {"--stop"}, deskOutput, asNobody)), 1);
  EXPECT_NE(ReadFile(deskOutput).find("refused to stop"), std::string::npos) << ReadFile(deskOutput);
  EXPECT_EQ(AsUser(kNobody, kNogroup, VersionStatus), st::kSuccess);
  // Its owner stops it.
  EXPECT_EQ(WaitExit(SpawnRecmgr(socketPath, {"--stop"})), 0);
  EXPECT_EQ(WaitExit(pid), 0);
  pid = -1;
}

TEST(CreatedFileModes, APerUserRecordManagerCreatesFilesForItsUserAlone) {
  TempDir dir;
  ServerThread server(dir.File("r.sock"));
  ScopedEnv socketEnv("SHIPTAB_RECMGR_SOCKET", dir.File("r.sock"));
  mode_t old = umask(0);
  auto transport = MakeSocketTransport();
  KeyedClient client(*transport);
  std::string file = dir.File("mine.dat");
  ASSERT_EQ(client.Create(file, SpecBytes(16, {{1, 8, 2}})), st::kSuccess);
  ASSERT_EQ(client.Open(file, 16), st::kSuccess);
  ASSERT_EQ(client.Insert("ABCDEFGH" + std::string(8, 'x')), st::kSuccess);
  umask(old);
  EXPECT_EQ(ModeOf(file), 0600u);
  for (const char* side : {"-wal", "-shm", "-journal"}) {
    mode_t mode = ModeOf(file + side);
    if (mode) {
      EXPECT_EQ(mode, 0600u) << side;
    }
  }
  EXPECT_TRUE(std::filesystem::exists(file + "-wal") || std::filesystem::exists(file + "-journal"))
      << "a side file was there to look at";
}

// The service manager's way: a listening socket as descriptor 3, LISTEN_FDS
// 1 and LISTEN_PID the program's own pid.
TEST(SocketActivation, AHandedSocketIsServed) {
  TempDir dir;
  std::string handed = dir.File("handed.sock");
  std::string output = dir.File("out.txt");
  ScopedEnv socketEnv("SHIPTAB_RECMGR_SOCKET", handed);
  pid_t pid = SpawnRecmgr(dir.File("unused.sock"), {}, output, [handed] {
    int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, handed.c_str(), handed.size() + 1);
    if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || listen(fd, 8) != 0) {
      _exit(125);
    }
    chmod(handed.c_str(), 0600);
    if (fd != 3 && (dup2(fd, 3) != 3 || close(fd) != 0)) _exit(124);
    setenv("LISTEN_FDS", "1", 1);
    setenv("LISTEN_PID", std::to_string(getpid()).c_str(), 1);
  });
  ASSERT_TRUE(WaitForSocket(handed)) << ReadFile(output);
  auto transport = MakeSocketTransport();
  KeyedClient client(*transport);
  std::string file = dir.File("a.dat");
  ASSERT_EQ(client.Create(file, SpecBytes(16, {{1, 8, 2}})), st::kSuccess);
  ASSERT_EQ(client.Open(file, 16), st::kSuccess);
  ASSERT_EQ(client.Insert("ABCDEFGH" + std::string(8, 'x')), st::kSuccess);
  EXPECT_FALSE(std::filesystem::exists(dir.File("unused.sock"))) << "it made no socket of its own";
  std::string none, key;
  EXPECT_EQ(client.Call(25, none, key, 0), st::kSuccess);
  EXPECT_EQ(WaitExit(pid), 0) << "it served in the foreground and stopped";
  EXPECT_TRUE(std::filesystem::exists(handed)) << "the service manager's socket stays";
  EXPECT_NE(ReadFile(output).find("handed over by the service manager"), std::string::npos) << ReadFile(output);
}

TEST(SocketActivation, VariablesForAnotherProcessAreIgnored) {
  TempDir dir;
  std::string socketPath = dir.File("own.sock");
  ScopedEnv socketEnv("SHIPTAB_RECMGR_SOCKET", socketPath);
  pid_t pid = SpawnRecmgr(socketPath, {"--foreground"}, "/dev/null", [] {
    setenv("LISTEN_FDS", "1", 1);
    setenv("LISTEN_PID", "1", 1);
  });
  ASSERT_TRUE(WaitForSocket(socketPath)) << "it listens on its own socket, as without a service manager";
  auto transport = MakeSocketTransport();
  KeyedClient client(*transport);
  std::string none, key;
  EXPECT_EQ(client.Call(25, none, key, 0), st::kSuccess);
  EXPECT_EQ(WaitExit(pid), 0);
}

}  // namespace
}  // namespace shiptab::testing
