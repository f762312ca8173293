// The shared record manager (recmgr --shared GROUP) serves the members of
// its group and refuses everyone else; its socket, its directory and the
// keyed files it creates carry the group's modes, and a per-user record
// manager creates its files for its user alone, whatever the umask. A
// listening socket handed over the way a service manager does it is served.
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "recmgr/engine.h"
#include "recmgr/in_process_transport.h"
#include "recmgr/test_support.h"
#include "records/snapshot_request.h"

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

namespace shiptab::testing {
namespace {

// Bytes of every file under `root`, by path: what "nothing changed" compares.
std::map<std::string, std::string> Snapshot(const std::string& root) {
  std::map<std::string, std::string> files;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
    files[entry.path().string()] = entry.is_symlink() ? "link" : entry.is_regular_file() ? ReadFile(entry.path()) : "";
  }
  return files;
}

// A hostile member's requests, name by name, against the shared record
// manager serving `data`: each refused (kNameRefused) or served, and
// nothing outside the data directory created, opened or changed.
TEST_F(SharedRecordManager, AMemberReachesOnlyRegularFilesOfTheDataDirectory) {
  const std::string elsewhere = dir.File("elsewhere");
  ASSERT_EQ(mkdir(elsewhere.c_str(), 0755), 0);
  const std::string victim = elsewhere + "/victim.dat";
  const std::string spec = SpecBytes(16, {{1, 8, 2}});
  {
    // A keyed file of the record manager's own user, out of the members' reach.
    auto engine = std::make_shared<recmgr::Engine>();
    InProcessTransport local(engine);
    KeyedClient maker(local);
    ASSERT_EQ(maker.Create(victim, spec), st::kSuccess);
    ASSERT_EQ(maker.Open(victim, 16), st::kSuccess);
    ASSERT_EQ(maker.Insert("VICTIM01" + std::string(8, 'v')), st::kSuccess);
  }
  const passwd* serving = getpwnam(kServingUser);
  ASSERT_EQ(chown(victim.c_str(), serving->pw_uid, serving->pw_gid), 0);
  ASSERT_EQ(chmod(victim.c_str(), 0600), 0);
  // What a member plants in the shared data directory.
  ASSERT_EQ(symlink(victim.c_str(), (data + "/link.dat").c_str()), 0);
  ASSERT_EQ(symlink((elsewhere + "/planted.dat").c_str(), (data + "/dangling.dat").c_str()), 0);
  ASSERT_EQ(symlink(elsewhere.c_str(), (data + "/linkdir").c_str()), 0);
  ASSERT_EQ(mkfifo((data + "/fifo.dat").c_str(), 0660), 0);
  ASSERT_EQ(mkdir((data + "/sub").c_str(), 02770), 0);
  const auto before = Snapshot(elsewhere);
  const std::string kForged = "refused the file /etc/shadow asked for by root (uid 0): outside";

  struct Case {
    const char* name;
    int16_t operation;  // 0 Open, 14 Create
    std::string path;
    int status;
  };
  const Case cases[] = {
      {"a good name, created", 14, data + "/good.dat", st::kSuccess},
      {"a good name, opened", 0, data + "/good.dat", st::kSuccess},
      {"a name that would forge a log line", 0, "/x\n" + kForged, st::kNameRefused},
      {"an absolute path elsewhere, opened", 0, victim, st::kNameRefused},
      {"a symbolic link to another user's file, opened", 0, data + "/link.dat", st::kNameRefused},
      {"an absolute path elsewhere, created", 14, elsewhere + "/made.dat", st::kNameRefused},
      {"a root-owned place, created", 14, "/etc/shiptab-confine-test.dat", st::kNameRefused},
      {"through .., opened", 0, data + "/../elsewhere/victim.dat", st::kNameRefused},
      {"through .., created", 14, data + "/../elsewhere/victim.dat", st::kNameRefused},
      {"a symbolic link to another user's file, replaced", 14, data + "/link.dat", st::kNameRefused},
      {"a dangling symbolic link, created", 14, data + "/dangling.dat", st::kNameRefused},
      {"a linked directory, opened", 0, data + "/linkdir/victim.dat", st::kNameRefused},
      {"a FIFO, opened", 0, data + "/fifo.dat", st::kNameRefused},
      {"a FIFO, replaced", 14, data + "/fifo.dat", st::kNameRefused},
      {"a directory, opened", 0, data + "/sub", st::kNameRefused},
      {"a directory, created", 14, data + "/sub", st::kNameRefused},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + ": " + c.path);
    const std::string body = c.operation == 14 ? spec : std::string(9, ' ');
    EXPECT_EQ(AsUser(kNobody, kNogroup, [&] { return RawFileRequest(socketPath, c.operation, c.path, body) & 0xFF; }),
              c.status & 0xFF);
  }
  // A backup names directories: a snapshot of another site's directory into
  // the member's own, or a load into it, is refused the same way.
  const std::string mine = dir.File("mine");
  ASSERT_EQ(mkdir(mine.c_str(), 0700), 0);
  ASSERT_EQ(chown(mine.c_str(), kNobody, kNogroup), 0);
  struct Backup {
    const char* name;
    int16_t operation;
    std::string from, into;
  };
  const Backup backups[] = {
      {"a snapshot of another directory", kSnapshotOperation, elsewhere, mine},
      {"a snapshot through a linked directory", kSnapshotOperation, data + "/linkdir", mine},
      {"a load into another directory", kLoadOperation, mine, elsewhere},
  };
  for (const Backup& b : backups) {
    SCOPED_TRACE(b.name);
    SnapshotRequest request;
    request.from = b.from;
    request.into = b.into;
    request.copies = {"victim.dat"};
    Result<std::string> body = EncodeSnapshotRequest(request);
    ASSERT_TRUE(body.ok()) << body.status().message();
    EXPECT_EQ(AsUser(kNobody, kNogroup, [&] { return RawFileRequest(socketPath, b.operation, "", *body) & 0xFF; }),
              st::kNameRefused);
  }
  EXPECT_TRUE(std::filesystem::is_empty(mine)) << "nothing copied out";

  struct stat st{};
  EXPECT_NE(lstat("/etc/shiptab-confine-test.dat", &st), 0) << "nothing created in /etc";
  EXPECT_EQ(Snapshot(elsewhere), before) << "nothing created or changed outside";
  EXPECT_EQ(lstat((data + "/link.dat").c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode)) << "the planted link was not replaced";
  EXPECT_EQ(lstat((data + "/fifo.dat").c_str(), &st), 0);
  EXPECT_TRUE(S_ISFIFO(st.st_mode));

  kill(pid, SIGTERM);
  WaitExit(pid);
  pid = -1;
  const std::string log = ReadFile(output);
  EXPECT_NE(log.find("refused the file " + data + "/link.dat asked for by nobody (uid 65534): is a symbolic link"),
            std::string::npos)
      << log;
  EXPECT_NE(log.find("refused the file " + victim + " asked for by nobody (uid 65534): outside"), std::string::npos)
      << log;
  EXPECT_EQ(log.find("\n" + kForged), std::string::npos) << "a member wrote a line of its own: " << log;
  EXPECT_NE(log.find("refused the file /x\\n" + kForged), std::string::npos) << log;
}

// SQLite opens the side files of a keyed file by name: one planted as a
// link (to a place the record manager's user could write) is not followed.
TEST_F(SharedRecordManager, APlantedSideFileIsNotFollowed) {
  const std::string elsewhere = dir.File("elsewhere");
  ASSERT_EQ(mkdir(elsewhere.c_str(), 0777), 0);
  const std::string file = data + "/side.dat";
  ASSERT_EQ(AsUser(kNobody, kNogroup,
                   [&] { return RawFileRequest(socketPath, 14, file, SpecBytes(16, {{1, 8, 2}})) & 0xFF; }),
            st::kSuccess);
  for (const char* suffix : {"-wal", "-journal"}) {
    ASSERT_EQ(symlink((elsewhere + "/caught" + suffix).c_str(), (file + suffix).c_str()), 0);
  }
  int status = AsUser(kNobody, kNogroup, [&] {
    auto transport = MakeSocketTransport();
    KeyedClient client(*transport);
    int16_t s = client.Open(file, 16);
    if (s == st::kSuccess) s = client.Insert("ABCDEFGH" + std::string(8, 'x'));
    return static_cast<int>(s);
  });
  EXPECT_NE(status, st::kSuccess) << "a keyed file whose side file is a link is not used";
  EXPECT_TRUE(std::filesystem::is_empty(elsewhere)) << "nothing made through the planted links";
}

// The socket's directory belongs to the record manager's user, mode 2750:
// a member connects, and can neither rename nor remove the socket.
TEST_F(SharedRecordManager, AMemberCannotRenameOrRemoveTheSocket) {
  struct stat st{};
  ASSERT_EQ(stat(dir.File("run").c_str(), &st), 0);
  EXPECT_EQ(st.st_uid, getpwnam(kServingUser)->pw_uid);
  EXPECT_EQ(st.st_mode & 07777, 02750u);
  int moved = AsUser(kNobody, kNogroup, [&] {
    if (rename(socketPath.c_str(), (socketPath + ".gone").c_str()) == 0) return 1;
    if (unlink(socketPath.c_str()) == 0) return 2;
    if (symlink("/tmp", dir.File("run/planted").c_str()) == 0) return 3;
    return errno == EACCES ? 0 : 4;
  });
  EXPECT_EQ(moved, 0);
  EXPECT_EQ(lstat(socketPath.c_str(), &st), 0);
  EXPECT_EQ(AsUser(kNobody, kNogroup, VersionStatus), st::kSuccess) << "the member is still served";
}

// What one member may hold is bounded; each limit is answered with its
// status and logged with its cause, and another member is served meanwhile.
TEST(SharedLimits, AMemberAtItsLimitsIsToldAndAnotherIsStillServed) {
  if (geteuid() != 0) GTEST_SKIP() << "acting as other users needs root";
  if (!getgrnam("nogroup") || !getpwnam(kServingUser)) GTEST_SKIP() << "needs the user bin and the group nogroup";
  TempDir dir;
  ASSERT_EQ(chmod(dir.path().c_str(), 0755), 0);
  const std::string data = dir.File("data"), socketPath = dir.File("run/recmgr.sock"), output = dir.File("out.txt");
  ASSERT_EQ(mkdir(data.c_str(), 02770), 0);
  ASSERT_EQ(chown(data.c_str(), 0, kNogroup), 0);
  ASSERT_EQ(chmod(data.c_str(), 02770), 0);
  ScopedEnv socketEnv("SHIPTAB_RECMGR_SOCKET", socketPath);
  ScopedEnv ownerEnv("SHIPTAB_RECMGR_OWNER", kServingUser);
  pid_t pid = SpawnRecmgr(socketPath,
                          {"--foreground", "--shared", "nogroup", "--data", data, "--user", kServingUser,
                           "--max-connections", "2", "--max-files", "3", "--max-locks", "2"},
                          output);
  KillOnExit guard(pid);
  ASSERT_TRUE(WaitForSocket(socketPath)) << ReadFile(output);
  const std::string file = data + "/limits.dat";
  // The member at its limits stays connected (its child waits on `release`)
  // while another member is served.
  int result[2], release[2];
  ASSERT_EQ(pipe(result), 0);
  ASSERT_EQ(pipe(release), 0);
  pid_t member = fork();
  if (member == 0) {
    close(result[0]);
    close(release[1]);
    if (setgroups(0, nullptr) != 0 || setgid(kNogroup) != 0 || setuid(kNobody) != 0) _exit(99);
    auto first = MakeSocketTransport();
    auto second = MakeSocketTransport();
    KeyedClient a(*first), b(*first), c(*second), d(*second);
    auto step = [&]() -> char {
      if (a.Create(file, SpecBytes(16, {{1, 8, 2}})) || a.Open(file, 16) ||
          a.Insert("ONE     " + std::string(8, 'x')) || a.Insert("TWO     " + std::string(8, 'x')) ||
          b.Open(file, 16) || c.Open(file, 16)) {
        return 10;
      }
      if (d.Open(file, 16) != st::kUserLimitReached) return 11;  // a fourth open file
      if (a.Read(212, 0) || b.Read(212, 0)) return 12;            // two locks (Get First, no wait)
      if (c.Read(212, 0) != st::kUserLimitReached) return 13;     // a third
      auto third = MakeSocketTransport();                          // a third connection
      KeyedClient e(*third);
      if (e.Open(file, 16) != st::kNotLoaded) return 14;
      if (LastRecordManagerFailure().reason.find("limit") == std::string::npos) return 15;
      return 0;
    };
    char verdict = step();
    ssize_t ignored = write(result[1], &verdict, 1);
    (void)ignored;
    char wait;
    ignored = read(release[0], &wait, 1);
    _exit(0);
  }
  close(result[1]);
  close(release[0]);
  char verdict = -1;
  EXPECT_EQ(read(result[0], &verdict, 1), 1);
  EXPECT_EQ(verdict, 0) << ReadFile(output);
  // Another member, meanwhile: served, with a file and a lock of its own.
  EXPECT_EQ(AsUser(kDaemon, kNogroup,
                   [&] {
                     auto transport = MakeSocketTransport();
                     KeyedClient other(*transport);
                     if (other.Open(file, 16) != st::kSuccess) return 20;
                     return other.Read(213, 0) == st::kSuccess ? 0 : 21;  // Get Last, locked
                   }),
            0)
      << ReadFile(output);
  close(release[1]);
  close(result[0]);
  const int held = WaitExit(member);
  EXPECT_EQ(held, 0) << ReadFile(output);
  kill(pid, SIGTERM);
  WaitExit(pid);
  pid = -1;
  const std::string log = ReadFile(output);
  for (const char* cause : {"holds 3 open files, as many as one user may", "holds 2 record locks",
                            "refused a connection of nobody (uid 65534): it holds 2 connections"}) {
    EXPECT_NE(log.find(cause), std::string::npos) << cause << "\n" << log;
  }
  EXPECT_EQ(log.find("not a member"), std::string::npos) << log;
}

// Status of a Version request on the raw connection `fd`; -1 when the
// connection was refused or closed.
int VersionOn(int fd) {
  uint8_t block[kPositionBlockSize];
  std::memset(block, ' ', sizeof block);
  char data[5] = {};
  std::vector<uint8_t> frame;
  rm_protocol::EncodeRequest(frame, 26, 0, block, data, sizeof data, nullptr, 0, {});
  if (send(fd, frame.data(), frame.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(frame.size())) return -1;
  struct timeval tv{2, 0};
  setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
  uint8_t answer[512];
  ssize_t n = recv(fd, answer, sizeof answer, 0);
  uint32_t length = 0;
  rm_protocol::AnswerView view;
  if (n < static_cast<ssize_t>(sizeof(rm_protocol::FramePrefix)) ||
      !rm_protocol::DecodePrefix(answer, rm_protocol::kAnswerMagic, rm_protocol::kMaxAnswerBody, length) ||
      !rm_protocol::DecodeAnswer(answer + sizeof(rm_protocol::FramePrefix), length, view)) {
    return -1;
  }
  return view.status == st::kRecordManagerBusy ? -1 : view.status;
}

// At the descriptor limit, a member whose connection takes the last free
// descriptor is looked up in the group database all the same (the spare
// descriptor is lent to the lookup) and served, never logged as an outsider.
TEST(SharedLimits, AtTheDescriptorLimitAMemberIsNotTakenForAnOutsider) {
  if (geteuid() != 0) GTEST_SKIP() << "acting as other users needs root";
  if (!getgrnam("nogroup") || !getpwnam(kServingUser)) GTEST_SKIP() << "needs the user bin and the group nogroup";
  TempDir dir;
  ASSERT_EQ(chmod(dir.path().c_str(), 0755), 0);
  const std::string data = dir.File("data"), socketPath = dir.File("run/recmgr.sock"), output = dir.File("out.txt");
  ASSERT_EQ(mkdir(data.c_str(), 02770), 0);
  ScopedEnv socketEnv("SHIPTAB_RECMGR_SOCKET", socketPath);
  ScopedEnv ownerEnv("SHIPTAB_RECMGR_OWNER", kServingUser);
  // The group daemon, so that its member daemon is found only in the user
  // database, which takes a descriptor (nobody would be made up without one).
  pid_t pid = SpawnRecmgr(socketPath,
                          {"--foreground", "--shared", "daemon", "--data", data, "--user", kServingUser,
                           "--max-connections", "1000"},
                          output, [] {
                            rlimit few{40, 40};
                            setrlimit(RLIMIT_NOFILE, &few);
                          });
  KillOnExit guard(pid);
  ASSERT_TRUE(WaitForSocket(socketPath)) << ReadFile(output);
  // The member comes by the group database alone: let it reach the socket.
  ASSERT_EQ(chmod(dir.File("run").c_str(), 0755), 0);
  ASSERT_EQ(chmod(socketPath.c_str(), 0666), 0);
  // Root's connections use up the record manager's descriptors.
  std::vector<int> held;
  while (held.size() < 100) {
    int fd = ConnectRaw(socketPath);
    ASSERT_GE(fd, 0);
    if (VersionOn(fd) != st::kSuccess) {
      close(fd);
      break;
    }
    held.push_back(fd);
  }
  ASSERT_LT(held.size(), 100u) << "the descriptor limit was reached";
  // One descriptor free again: the member's connection takes it.
  close(held.back());
  held.pop_back();
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_EQ(AsUser(kDaemon, kNogroup, VersionStatus), st::kSuccess) << ReadFile(output);
  for (int fd : held) close(fd);
  kill(pid, SIGTERM);
  WaitExit(pid);
  pid = -1;
  const std::string log = ReadFile(output);
  EXPECT_NE(log.find("descriptor limit reached"), std::string::npos) << log;
  EXPECT_EQ(log.find("not a member"), std::string::npos) << log;
}

}  // namespace
}  // namespace shiptab::testing
