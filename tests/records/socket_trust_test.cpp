// The socket transport checks whom it talks to before it sends anything: a
// socket in a directory of another user, in one others can write to, behind
// a symbolic link, or served by a process of another user is refused with
// its reason, and the stand-in server behind it receives not one byte. The
// good cases of the same stand-in receive the request, so the count can
// tell.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>

#include "recmgr/test_support.h"
#include "records/socket_path.h"

namespace shiptab::testing {
namespace {

// Opens a file through the socket transport against sockets that differ in directory, owner, link
// or server, and reads the result from the status and from LastRecordManagerFailure. A refusal and
// an absent record manager both give kNotLoaded, so only the failure's kind and reason tell them
// apart. The environment is set before each transport is made. The last test puts the same kind of
// directories before the server side, through PrepareSocketDirectory and Server::Listen. The uid
// here is the one the table also names as nobody.
constexpr uid_t kNobody = 65534;

TEST(SocketTrust, TheTransportSendsOnlyToASocketItTrusts) {
  if (geteuid() != 0) GTEST_SKIP() << "other users' directories and listeners need root";
  ScopedEnv timeout("SHIPTAB_RECMGR_TIMEOUT", "0.5");
  using Kind = RecordManagerFailureKind;
  struct Case {
    const char* name;
    std::function<std::string(const TempDir&)> prepare;  // makes the directory, returns the socket's path
    uid_t listener;
    const char* owner;   // SHIPTAB_RECMGR_OWNER, or "" for none
    bool trusted;
    const char* reason;  // part of the refusal
  };
  // Returns a function that builds the directory later, once the case has its own TempDir; the
  // default group 0 is root's.
  auto plain = [](mode_t mode, uid_t uid, gid_t gid = 0) {
    return [mode, uid, gid](const TempDir& t) {
      std::string dir = t.File("rm");
      EXPECT_EQ(mkdir(dir.c_str(), 0700), 0);
      EXPECT_EQ(chown(dir.c_str(), uid, gid), 0);
      // The umask can strip bits from the mode given to mkdir, so chmod sets the exact one: under
      // umask 022 a 0777 would become 0755.
      EXPECT_EQ(chmod(dir.c_str(), mode), 0);
      return dir + "/recmgr.sock";
    };
  };
  // Several rows are to be read against each other. A 0755 directory of kNobody is refused with no
  // owner named, accepted when the owner is given as 65534 or nobody, and refused again when it is
  // 1. A 02770 directory is refused for its group write bit, while 02750 with the right owner
  // passes.
  const Case cases[] = {
      {"a directory of this user", plain(0700, 0), 0, "", true, ""},
      {"a directory of another user", plain(0755, kNobody), 0, "", false, "belongs to uid 65534"},
      {"a world-writable directory", plain(0777, 0), 0, "", false, "writable by other users"},
      {"a world-writable directory with the sticky bit", plain(01777, 0), 0, "", false, "writable by other users"},
      {"a group-writable directory that is not shared", plain(0770, 0, kNobody), 0, "", false,
       "writable by other users"},
      {"a shared directory (setgid), group-writable: members could rename the socket", plain(02770, 0, kNobody), 0,
       "", false, "writable by other users"},
      {"a shared directory of the record manager's user, mode 2750", plain(02750, kNobody, kNobody), kNobody,
       "nobody", true, ""},
      {"a directory behind a symbolic link",
       [](const TempDir& t) {
         // The real directory would pass by its owner and mode, so the link alone brings the
         // refusal.
         std::string real = t.File("real");
         EXPECT_EQ(mkdir(real.c_str(), 0700), 0);
         EXPECT_EQ(symlink(real.c_str(), t.File("rm").c_str()), 0);
         return t.File("rm") + "/recmgr.sock";
       },
       0, "", false, "symbolic link"},
      {"a server of another uid behind a good path", plain(0755, 0), kNobody, "", false,
       "served by uid 65534"},
      {"the owner named by SHIPTAB_RECMGR_OWNER", plain(0755, kNobody), kNobody, "65534", true, ""},
      {"the owner named by user name", plain(0755, kNobody), kNobody, "nobody", true, ""},
      {"another owner than the one named", plain(0755, kNobody), kNobody, "1", false, "belongs to uid 65534"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir t;
    std::string socketPath = c.prepare(t);
    ScopedEnv socket("SHIPTAB_RECMGR_SOCKET", socketPath);
    ScopedEnv owner("SHIPTAB_RECMGR_OWNER", c.owner);
    StandIn standIn(socketPath, c.listener);
    auto transport = MakeSocketTransport();
    KeyedClient client(*transport);
    EXPECT_EQ(client.Open(t.File("secret-name.dat"), 16), st::kNotLoaded);
    RecordManagerFailure failure = LastRecordManagerFailure();
    long received = standIn.BytesReceived();
    if (c.trusted) {
      EXPECT_GT(received, 0) << "the request went out";
      EXPECT_EQ(failure.kind, Kind::kNoAnswer) << failure.reason;
      EXPECT_NE(failure.reason.find("did not answer within 0.5 s"), std::string::npos) << failure.reason;
    } else {
      EXPECT_EQ(received, 0) << "nothing was sent";
      EXPECT_EQ(failure.kind, Kind::kUntrusted) << failure.reason;
      EXPECT_NE(failure.reason.find(c.reason), std::string::npos) << failure.reason;
      EXPECT_EQ(failure.reason.find('\n'), std::string::npos) << "one line";
    }
  }
}

TEST(SocketTrust, ASymbolicLinkInPlaceOfTheSocketIsRefused) {
  TempDir t;
  std::string real = t.File("real.sock");
  // A working server stands behind the link, so the Open fails for the link and not for want of an
  // answer.
  ServerThread server(real);
  std::string link = t.File("link.sock");
  ASSERT_EQ(symlink(real.c_str(), link.c_str()), 0);
  ScopedEnv socket("SHIPTAB_RECMGR_SOCKET", link);
  auto transport = MakeSocketTransport();
  KeyedClient client(*transport);
  EXPECT_EQ(client.Open(t.File("a.dat"), 16), st::kNotLoaded);
  EXPECT_EQ(LastRecordManagerFailure().kind, RecordManagerFailureKind::kUntrusted);
  EXPECT_NE(LastRecordManagerFailure().reason.find("is a symbolic link"), std::string::npos);
}

TEST(SocketTrust, NoRecordManagerIsAbsentNotRefused) {
  TempDir t;
  ScopedEnv socketEnv("SHIPTAB_RECMGR_SOCKET", t.File("none.sock"));
  auto transport = MakeSocketTransport();
  KeyedClient client(*transport);
  EXPECT_EQ(client.Open(t.File("a.dat"), 16), st::kNotLoaded);
  EXPECT_EQ(LastRecordManagerFailure().kind, RecordManagerFailureKind::kAbsent);
  EXPECT_NE(LastRecordManagerFailure().reason.find("no record manager listens on " + t.File("none.sock")),
            std::string::npos)
      << LastRecordManagerFailure().reason;
  // A socket left behind by a record manager that died: absent as well.
  int fd = socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::string stale = t.File("none.sock");
  std::memcpy(address.sun_path, stale.c_str(), stale.size() + 1);
  ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  close(fd);
  EXPECT_EQ(client.Open(t.File("a.dat"), 16), st::kNotLoaded);
  EXPECT_EQ(LastRecordManagerFailure().kind, RecordManagerFailureKind::kAbsent)
      << LastRecordManagerFailure().reason;
  // Once a record manager answers, no failure is left.
  std::filesystem::remove(stale);
  ServerThread server(stale);
  // The client and transport are those of the failed calls, so the answered request itself must
  // have cleared the failure.
  EXPECT_EQ(client.Create(t.File("a.dat"), SpecBytes(16, {{1, 8, 2}})), st::kSuccess);
  EXPECT_EQ(LastRecordManagerFailure().kind, RecordManagerFailureKind::kNone);
}

// The server, too, refuses a socket directory that is not this user's own,
// whether it is the default one or named by SHIPTAB_RECMGR_SOCKET.
TEST(SocketTrust, TheServerListensOnlyInADirectoryOfItsOwn) {
  struct Case {
    const char* name;
    mode_t mode;
    bool link;
    const char* error;
  };
  const Case cases[] = {
      {"open to others", 0755, false, "0700"},
      {"world-writable", 0777, false, "0700"},
      {"a symbolic link", 0700, true, "symbolic link"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir t;
    std::string dir = t.File("rm");
    ASSERT_EQ(mkdir(t.File("real").c_str(), 0700), 0);
    if (c.link) {
      ASSERT_EQ(symlink(t.File("real").c_str(), dir.c_str()), 0);
    } else {
      ASSERT_EQ(mkdir(dir.c_str(), 0700), 0);
      ASSERT_EQ(chmod(dir.c_str(), c.mode), 0);
    }
    ScopedEnv socket("SHIPTAB_RECMGR_SOCKET", dir + "/recmgr.sock");
    std::string error;
    EXPECT_FALSE(PrepareSocketDirectory(RecordManagerSocketPath(), error));
    EXPECT_NE(error.find(c.error), std::string::npos) << error;
    recmgr::Server server(-1);
    // Listen is asked after PrepareSocketDirectory has refused, so it must refuse by itself and
    // leave no socket file.
    EXPECT_EQ(server.Listen(RecordManagerSocketPath(), error), recmgr::Server::ListenResult::kFailed);
    EXPECT_FALSE(std::filesystem::exists(dir + "/recmgr.sock"));
  }
}

}  // namespace
}  // namespace shiptab::testing
