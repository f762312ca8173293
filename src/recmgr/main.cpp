// `recmgr`, the resident record manager.
//
//   recmgr               puts itself in the background once its socket
//                        listens and returns at once; says so and returns 0
//                        when a record manager already runs
//   recmgr --foreground  serves in the foreground, logging to stderr
//   recmgr --stop        asks the running record manager to stop (operation
//                        25) and waits until it has gone
//   --shared GROUP       serves every member of the Unix group GROUP, on
//                        /run/shiptab/recmgr.sock unless a socket is named;
//                        its files are created 0660 instead of 0600; needs
//   --data DIR[:DIR...]  the data directories it serves (repeatable)
//   --user NAME          started as root: the user to serve as (a shared
//                        record manager never serves as root)
//   --idle-transaction S a transaction idle this long is undone (default 10)
//   --max-connections N, --max-files N, --max-locks N
//                        what one user may hold in the shared mode
//   --socket PATH        the socket (before SHIPTAB_RECMGR_SOCKET and the
//                        default RecordManagerSocketPath())
//   --frame-timeout S    seconds a client may take to finish a frame it
//                        began or to take its answer (default 30)
//   --database URL       keeps the keyed files in that PostgreSQL database
//                        (libpq connection string or URL) instead of SQLite
//                        files; --site NAME names the schema (by default
//                        each data directory's own, from its real path)
//   --database-file FILE the same with the connection string kept in FILE
//                        (mode 0600), out of sight of ps; a password given
//                        on the command line is warned about
//
// Handed a listening socket by a service manager (LISTEN_PID is this
// process, LISTEN_FDS 1: descriptor 3), it serves that socket in the
// foreground; without one it behaves as above. In the background the log
// goes to the socket's path with ".sock" replaced by ".log" (by default
// recmgr.log beside the socket): a regular file of this user only, never
// followed through a link. SIGTERM, SIGINT and SIGHUP stop it in order, as
// operation 25 does. At start the soft limit of open files is raised to the
// hard limit.
#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/program_options.h"
#include "recmgr/pg_storage.h"
#include "recmgr/run_as_user.h"
#include "recmgr/server.h"
#include "records/record_manager_protocol.h"
#include "records/socket_path.h"

namespace {

using shiptab::recmgr::Server;
using shiptab::recmgr::ServerOptions;
namespace proto = shiptab::rm_protocol;

constexpr int kFirstHandedDescriptor = 3;  // where a service manager puts the sockets it hands over

Server* gServer = nullptr;

void OnSignal(int) {
  if (gServer) gServer->RequestStop();
}

void InstallSignals() {
  struct sigaction action{};
  action.sa_handler = OnSignal;
  sigemptyset(&action.sa_mask);
  for (int signal : {SIGTERM, SIGINT, SIGHUP}) sigaction(signal, &action, nullptr);
  struct sigaction ignore{};
  ignore.sa_handler = SIG_IGN;
  sigaction(SIGPIPE, &ignore, nullptr);
}

// Raises the soft limit of open files to the hard one, so that descriptors
// run out as late as the system allows.
void RaiseDescriptorLimit() {
  rlimit limit{};
  if (getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur < limit.rlim_max) {
    limit.rlim_cur = limit.rlim_max;
    setrlimit(RLIMIT_NOFILE, &limit);
  }
}

std::string LogPathFor(const std::string& socketPath) {
  const std::string suffix = ".sock";
  if (socketPath.size() > suffix.size() &&
      socketPath.compare(socketPath.size() - suffix.size(), suffix.size(), suffix) == 0) {
    return socketPath.substr(0, socketPath.size() - suffix.size()) + ".log";
  }
  return socketPath + ".log";
}

// Opens the background log for appending: never through a symbolic link,
// only a regular file of this user with no other name, left at mode 0600.
// Returns -1 with `error` set otherwise.
int OpenLog(const std::string& path, std::string& error) {
  int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0600);
  if (fd < 0) {
    error = "cannot open the log " + path + ": " +
            (errno == ELOOP ? std::string("it is a symbolic link") : std::string(std::strerror(errno)));
    return -1;
  }
  struct stat st{};
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != geteuid() || st.st_nlink != 1) {
    error = "refusing the log " + path + ": it is not a regular file of this user alone";
    close(fd);
    return -1;
  }
  if ((st.st_mode & 07777) != 0600 && fchmod(fd, 0600) != 0) {
    error = "cannot make the log " + path + " mode 0600: " + std::strerror(errno);
    close(fd);
    return -1;
  }
  fcntl(fd, F_SETFL, O_WRONLY | O_APPEND);
  return fd;
}

// The listening socket a service manager handed over: descriptor 3 when
// LISTEN_PID names this process and LISTEN_FDS is 1; -1 when none was
// handed over (and `error` empty) or the hand-over is not usable (`error`
// set). The variables are removed so that no child takes them for its own.
int HandedSocket(std::string& error) {
  const char* pid = std::getenv("LISTEN_PID");
  const char* count = std::getenv("LISTEN_FDS");
  if (!pid || !count) return -1;
  bool forUs = std::strtol(pid, nullptr, 10) == static_cast<long>(getpid());
  long fds = std::strtol(count, nullptr, 10);
  unsetenv("LISTEN_PID");
  unsetenv("LISTEN_FDS");
  unsetenv("LISTEN_FDNAMES");
  if (!forUs) return -1;
  if (fds != 1) {
    error = "the service manager handed over " + std::to_string(fds) + " sockets; one is served";
    return -1;
  }
  return kFirstHandedDescriptor;
}

bool SendAll(int fd, const uint8_t* bytes, size_t length) {
  while (length) {
    ssize_t n = send(fd, bytes, length, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    bytes += n;
    length -= static_cast<size_t>(n);
  }
  return true;
}

// Sends operation 25 and waits (up to 10 s) until the server closes the
// connection, which it does only once it has closed its files. A socket
// whose directory or listener is not to be trusted gets nothing.
int StopRunning(const std::string& socketPath) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  if (socketPath.size() >= sizeof address.sun_path) {
    std::fprintf(stderr, "recmgr: socket path too long: %s\n", socketPath.c_str());
    return 1;
  }
  std::memcpy(address.sun_path, socketPath.c_str(), socketPath.size() + 1);
  int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0 || connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    if (fd >= 0) close(fd);
    std::printf("recmgr: no record manager is running (%s)\n", socketPath.c_str());
    return 0;
  }
  uid_t owner = 0;
  std::string reason;
  if (!shiptab::CheckSocketForClient(socketPath, owner, reason) || !shiptab::CheckServerPeer(fd, owner, reason)) {
    close(fd);
    std::fprintf(stderr, "recmgr: %s\n", reason.c_str());
    return 1;
  }
  uint8_t block[shiptab::kPositionBlockSize];
  std::memset(block, ' ', sizeof block);
  std::vector<uint8_t> frame;
  proto::EncodeRequest(frame, 25, 0, block, nullptr, 0, nullptr, 0, {});
  if (!SendAll(fd, frame.data(), frame.size())) {
    close(fd);
    std::fprintf(stderr, "recmgr: the record manager did not take the stop request\n");
    return 1;
  }
  // Read the answer, then wait for the end of the connection.
  std::vector<uint8_t> answer;
  uint8_t buffer[4096];
  pollfd waiting{fd, POLLIN, 0};
  int waitedMs = 0;
  while (waitedMs < 10000) {
    int ready = poll(&waiting, 1, 100);
    if (ready < 0 && errno == EINTR) continue;
    if (ready == 0) {
      waitedMs += 100;
      continue;
    }
    ssize_t n = recv(fd, buffer, sizeof buffer, 0);
    if (n <= 0) {
      close(fd);
      return 0;
    }
    answer.insert(answer.end(), buffer, buffer + n);
    uint32_t length = 0;
    proto::AnswerView view;
    if (answer.size() >= sizeof(proto::FramePrefix) &&
        proto::DecodePrefix(answer.data(), proto::kAnswerMagic, proto::kMaxAnswerBody, length) &&
        answer.size() == sizeof(proto::FramePrefix) + length &&
        proto::DecodeAnswer(answer.data() + sizeof(proto::FramePrefix), length, view) && view.status != 0) {
      close(fd);
      std::fprintf(stderr, "recmgr: the record manager refused to stop (status %d)\n", view.status);
      return 1;
    }
  }
  close(fd);
  std::fprintf(stderr, "recmgr: the record manager has not stopped within 10 seconds\n");
  return 1;
}

// What the command line asks for.
struct Invocation {
  bool foreground = false;
  bool stop = false;
  std::string socketPath;
  ServerOptions server;
  std::string database;  // --database: the PostgreSQL back end
  std::string databaseFile;  // --database-file: the same, kept in a file
  std::string site;
  std::string user;      // --user: who to serve as when started as root
};

// A positive whole number of at most `most` into `value`.
bool ReadCount(const std::string& text, size_t most, size_t& value) {
  char* end = nullptr;
  long long number = std::strtoll(text.c_str(), &end, 10);
  if (end == text.c_str() || *end || number < 1 || static_cast<unsigned long long>(number) > most) return false;
  value = static_cast<size_t>(number);
  return true;
}

// The row of one per-user limit option.
shiptab::CommandOption<Invocation> LimitOption(const char* name, size_t shiptab::recmgr::ClientLimitOptions::*field,
                                               const char* help) {
  return {name, true,
          [name, field](Invocation& in, const std::string& value, std::string& error) {
            if (ReadCount(value, 1000000, in.server.limits.*field)) return true;
            error = std::string(name) + " needs a whole number from 1 to 1000000";
            return false;
          },
          "N", help};
}

// One option: its name, whether a value follows, what it sets, and its
// line in --help (platform/program_options.h).
using Option = shiptab::CommandOption<Invocation>;

// The options that confine a shared record manager: what it serves, as
// whom, and what one user and one idle transaction may hold.
std::vector<Option> ConfinementOptions() {
  return {
      {"--data", true,
       [](Invocation& in, const std::string& value, std::string& error) {
         size_t at = 0;
         while (at <= value.size()) {
           size_t colon = std::min(value.find(':', at), value.size());
           std::string dir = value.substr(at, colon - at);
           if (dir.empty() || dir[0] != '/') {
             error = "--data needs absolute directories (DIR or DIR:DIR...)";
             return false;
           }
           in.server.dataDirectories.push_back(dir);
           at = colon + 1;
         }
         return true;
       },
       "DIR", "with --shared: a data directory served (repeatable, or DIR:DIR...);\n"
              "no file outside them is opened or created"},
      {"--user", true,
       [](Invocation& in, const std::string& value, std::string&) {
         in.user = value;
         return true;
       },
       "NAME", "started as root: serve as the user NAME (a shared record manager\nnever serves as root)"},
      {"--idle-transaction", true,
       [](Invocation& in, const std::string& value, std::string& error) {
         char* end = nullptr;
         double seconds = std::strtod(value.c_str(), &end);
         if (end == value.c_str() || *end || seconds <= 0 || seconds > 86400) {
           error = "--idle-transaction needs a number of seconds";
           return false;
         }
         in.server.limits.idleTransaction = std::chrono::milliseconds(static_cast<long>(seconds * 1000));
         return true;
       },
       "SECONDS", "a transaction whose client sends nothing this long is undone\n(default 10)"},
      LimitOption("--max-connections", &shiptab::recmgr::ClientLimitOptions::connectionsPerUser,
                  "with --shared: connections one user may hold (default 32)"),
      LimitOption("--max-files", &shiptab::recmgr::ClientLimitOptions::openFilesPerUser,
                  "with --shared: files one user may hold open (default 256)"),
      LimitOption("--max-locks", &shiptab::recmgr::ClientLimitOptions::locksPerUser,
                  "with --shared: record locks one user may hold (default 1024)"),
  };
}

const std::vector<Option>& Options() {
  static const std::vector<Option> options = {
      {"--foreground", false, [](Invocation& in, const std::string&, std::string&) { return in.foreground = true; },
       "", "serve in the foreground, logging to standard error"},
      {"--stop", false, [](Invocation& in, const std::string&, std::string&) { return in.stop = true; },
       "", "ask the running record manager to stop, and wait until it has stopped"},
      {"--socket", true,
       [](Invocation& in, const std::string& value, std::string& error) {
         if (value.empty() || value[0] != '/') {
           error = "--socket needs an absolute path";
           return false;
         }
         in.socketPath = value;
         return true;
       },
       "PATH", "listen on (or stop) the socket PATH"},
      {"--shared", true,
       [](Invocation& in, const std::string& value, std::string& error) {
         group entry{};
         group* found = nullptr;
         std::vector<char> buffer(65536);
         if (getgrnam_r(value.c_str(), &entry, buffer.data(), buffer.size(), &found) != 0 || !found) {
           error = "no such group: " + value;
           return false;
         }
         in.server.shared = true;
         in.server.group = found->gr_gid;
         in.server.groupName = value;
         return true;
       },
       "GROUP", "serve every member of the Unix group GROUP, by default on\n"
                "/run/shiptab/recmgr.sock; new files are mode 0660"},
      {"--database", true,
       [](Invocation& in, const std::string& value, std::string&) {
         in.database = value;
         return true;
       },
       "URL", "keep the keyed files in the PostgreSQL database URL (a libpq\n"
              "connection string; keep passwords in ~/.pgpass) instead of SQLite files"},
      {"--database-file", true,
       [](Invocation& in, const std::string& value, std::string&) {
         in.databaseFile = value;
         return true;
       },
       "FILE", "as --database, the connection string read from FILE\n"
               "(mode 0600): no password in the process list"},
      {"--site", true,
       [](Invocation& in, const std::string& value, std::string&) {
         in.site = value;
         return true;
       },
       "NAME", "with --database: the schema of this data directory\n"
               "(default: one per directory, from its real path)"},
      {"--frame-timeout", true,
       [](Invocation& in, const std::string& value, std::string& error) {
         char* end = nullptr;
         double seconds = std::strtod(value.c_str(), &end);
         if (end == value.c_str() || *end || seconds <= 0 || seconds > 86400) {
           error = "--frame-timeout needs a number of seconds";
           return false;
         }
         in.server.frameTimeoutMs = static_cast<int>(seconds * 1000);
         return true;
       },
       "SECONDS", "how long a client may take to finish a request it began\n(default 30)"},
  };
  static const std::vector<Option> all = [] {
    std::vector<Option> joined = options;
    for (const Option& option : ConfinementOptions()) joined.push_back(option);
    return joined;
  }();
  return all;
}

const shiptab::ProgramHelp& Help() {
  static const shiptab::ProgramHelp help = {
      "recmgr",
      "recmgr [--foreground] [--shared GROUP --data DIR... [--user NAME]]\n"
      "       [--socket PATH] [--frame-timeout SECONDS]\n"
      "       [--idle-transaction SECONDS] [--max-connections N] [--max-files N]\n"
      "       [--max-locks N]\n"
      "       [--database URL | --database-file FILE [--site NAME]]\n"
      "recmgr --stop [--socket PATH]\n",
      "The record manager of SHIPTAB: keeps the keyed files of the shipping log\n"
      "(SQLite databases, or a PostgreSQL database with --database) and serves\n"
      "shiptab, shiptab-data and the converters over a Unix domain socket.\n"
      "Without --foreground it goes to the background once its socket listens and\n"
      "returns; when one already runs it says so. Handed a listening socket by a\n"
      "service manager (LISTEN_FDS, LISTEN_PID) it serves that socket in the\n"
      "foreground. It answers only processes of its own user, or with --shared the\n"
      "members of the group; it opens only regular files beneath the directories\n"
      "it serves (--data, or any directory reached without a symbolic link), and a\n"
      "shared one never runs as root.\n",
      "  $XDG_RUNTIME_DIR/shiptab/recmgr.sock\n"
      "        the socket (/tmp/shiptab-UID/ without XDG_RUNTIME_DIR), in a\n"
      "        directory of mode 0700\n"
      "  /run/shiptab/recmgr.sock\n"
      "        the socket of --shared (directory of its user, mode 2750)\n"
      "  recmgr.log beside the socket\n"
      "        the log in the background\n"
      "  the keyed files the clients name\n"
      "        created mode 0600 (0660 with --shared), beneath the served\n"
      "        directories only\n",
      "  SHIPTAB_RECMGR_SOCKET   the socket when --socket is not given\n"
      "  LISTEN_FDS, LISTEN_PID  a listening socket handed over by a service manager\n",
      "  0  served and stopped in order, already running, or (--stop) stopped or\n"
      "     none running\n"
      "  1  could not listen, started as root without --user (--shared), or\n"
      "     --stop was refused\n"
      "  2  wrong command line\n",
  };
  return help;
}

// Reads the command line into `in`; returns no value when it is usable,
// else the exit status after the help, the version or the refusal.
std::optional<int> ParseArguments(int argc, char** argv, Invocation& in) {
  const std::vector<std::string> arguments(argv + 1, argv + argc);
  if (auto status = shiptab::ParseProgramCommandLine(Help(), Options(), arguments, in)) return status;
  if (in.foreground && in.stop) return shiptab::RefuseCommandLine("recmgr", "--foreground and --stop exclude each other");
  if (!in.database.empty() && !in.databaseFile.empty())
    return shiptab::RefuseCommandLine("recmgr", "--database and --database-file exclude each other");
  if (!in.site.empty() && in.database.empty() && in.databaseFile.empty())
    return shiptab::RefuseCommandLine("recmgr", "--site needs --database");
  if (in.stop) return std::nullopt;
  if (in.server.shared && in.server.dataDirectories.empty()) {
    return shiptab::RefuseCommandLine("recmgr", "--shared needs the data directories it serves (--data DIR)");
  }
  return std::nullopt;
}

// Started as root: a shared record manager becomes the user of --user (and
// hands it the socket's directory first), or refuses; a per-user one
// becomes that user when one is named. Returns the exit status when it
// cannot go on.
std::optional<int> LeaveRoot(const Invocation& in, const std::string& socketPath) {
  if (geteuid() != 0) {
    if (in.user.empty()) return std::nullopt;
    auto user = shiptab::recmgr::FindServingUser(in.user);
    if (user.ok() && user->uid == geteuid()) return std::nullopt;
    std::fprintf(stderr, "recmgr: --user needs root (this is uid %u)\n", static_cast<unsigned>(geteuid()));
    return 1;
  }
  if (in.user.empty()) {
    if (!in.server.shared) return std::nullopt;  // serves root alone
    std::fprintf(stderr, "recmgr: a shared record manager does not run as root: start it as its own user "
                         "or give --user NAME\n");
    return 1;
  }
  auto user = shiptab::recmgr::FindServingUser(in.user);
  if (!user.ok()) {
    std::fprintf(stderr, "recmgr: %s\n", user.status().message().c_str());
    return 1;
  }
  std::string error;
  if (in.server.shared && !shiptab::HandSharedSocketDirectory(socketPath, user->uid, in.server.group, error)) {
    std::fprintf(stderr, "recmgr: %s\n", error.c_str());
    return 1;
  }
  shiptab::Status became = shiptab::recmgr::BecomeUser(*user, in.server.shared, in.server.group);
  if (!became.ok()) {
    std::fprintf(stderr, "recmgr: %s\n", became.message().c_str());
    return 1;
  }
  return std::nullopt;
}

// Forks into the background with the log as standard error; returns in
// the child only. False (in the parent) when that fails.
bool GoToBackground(Server& server, int logFd) {
  std::fflush(stdout);
  pid_t child = fork();
  if (child < 0) {
    std::fprintf(stderr, "recmgr: cannot go to the background: %s\n", std::strerror(errno));
    return false;
  }
  if (child > 0) _exit(0);  // the socket already listens; the child serves it
  setsid();
  if (chdir("/") != 0) {
    // Paths reach the server absolute; the directory does not matter.
  }
  int null = open("/dev/null", O_RDWR);
  if (null >= 0) {
    dup2(null, STDIN_FILENO);
    dup2(null, STDOUT_FILENO);
    dup2(logFd, STDERR_FILENO);
    if (null > STDERR_FILENO) close(null);
  }
  if (logFd > STDERR_FILENO) close(logFd);
  server.SetLogFd(STDERR_FILENO);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  Invocation in;
  if (auto status = ParseArguments(argc, argv, in)) return *status;

  std::string socketPath = in.socketPath;
  if (socketPath.empty() && in.server.shared && !std::getenv("SHIPTAB_RECMGR_SOCKET")) {
    socketPath = shiptab::kSharedSocketPath;
  }
  if (socketPath.empty()) socketPath = shiptab::RecordManagerSocketPath();
  if (in.stop) return StopRunning(socketPath);

  RaiseDescriptorLimit();
  if (auto status = LeaveRoot(in, socketPath)) return *status;
  // Nothing it creates is for the world; the modes of keyed files are set
  // exactly (recmgr/confined_files.h).
  umask(in.server.shared ? 007 : 077);
  InstallSignals();
  if (!in.databaseFile.empty()) {
    shiptab::Result<std::string> conninfo = shiptab::recmgr::ReadConninfoFile(in.databaseFile);
    if (!conninfo.ok()) {
      std::fprintf(stderr, "recmgr: %s\n", conninfo.status().message().c_str());
      return 1;
    }
    in.database = std::move(conninfo).value();
  } else if (shiptab::recmgr::ConninfoHoldsPassword(in.database)) {
    std::fprintf(stderr,
                 "recmgr: warning: the password of --database shows in the process list to every user;\n"
                 "recmgr: keep it in ~/.pgpass, a service file or a file named by --database-file\n");
  }
  std::unique_ptr<shiptab::recmgr::StorageBackend> storage;
  if (in.database.empty()) {
    storage = shiptab::recmgr::MakeSqliteStorage();
  } else {
    std::string error;
    storage = shiptab::recmgr::MakePostgresStorage(in.database, in.site, error);
    if (!storage) {
      std::fprintf(stderr, "recmgr: cannot use the database: %s\n", error.c_str());
      return 1;
    }
  }
  const std::string storageText = storage->Describe();
  Server server(STDERR_FILENO, std::move(storage));
  // Known to the signal handler before the socket listens: a SIGTERM that
  // comes as soon as a client can connect is not lost.
  gServer = &server;
  struct Forget {  // gone with the server, whichever way main returns
    ~Forget() { gServer = nullptr; }
  } forget;
  server.Configure(in.server);
  std::string message;
  int handed = HandedSocket(message);
  if (!message.empty()) {
    std::fprintf(stderr, "recmgr: %s\n", message.c_str());
    return 1;
  }
  Server::ListenResult listening =
      handed >= 0 ? server.Adopt(handed, message) : server.Listen(socketPath, message);
  switch (listening) {
    case Server::ListenResult::kListening:
      break;
    case Server::ListenResult::kAlreadyRunning:
      std::printf("recmgr: a record manager is already running (%s)\n", socketPath.c_str());
      return 0;
    case Server::ListenResult::kFailed:
      std::fprintf(stderr, "recmgr: %s\n", message.c_str());
      return 1;
  }

  if (!in.foreground && handed < 0) {
    int logFd = OpenLog(LogPathFor(socketPath), message);
    if (logFd < 0) {
      std::fprintf(stderr, "recmgr: %s\n", message.c_str());
      return 1;
    }
    if (!GoToBackground(server, logFd)) return 1;
  }
  server.Log("keyed files in " + storageText);
  return server.Run();
}
