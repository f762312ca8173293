// `recmgr`, the resident record manager.
//
//   recmgr               puts itself in the background once its socket
//                        listens and returns at once; says so and returns 0
//                        when a record manager already runs
//   recmgr --foreground  serves in the foreground, logging to stderr
//   recmgr --stop        asks the running record manager to stop (operation
//                        25) and waits until it has gone
//   --database URL       keeps the keyed files in that PostgreSQL database
//                        (libpq connection string or URL) instead of SQLite
//                        files; --site NAME names the schema (by default
//                        each data directory's name)
//
// The socket is RecordManagerSocketPath(). In the background the log goes
// to the socket's path with ".sock" replaced by ".log" (by default
// recmgr.log beside the socket). SIGTERM, SIGINT and SIGHUP stop it in
// order, as operation 25 does.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "recmgr/pg_storage.h"
#include "recmgr/server.h"
#include "records/record_manager_protocol.h"
#include "records/socket_path.h"

namespace {

using shiptab::recmgr::Server;
namespace proto = shiptab::rm_protocol;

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

std::string LogPathFor(const std::string& socketPath) {
  const std::string suffix = ".sock";
  if (socketPath.size() > suffix.size() &&
      socketPath.compare(socketPath.size() - suffix.size(), suffix.size(), suffix) == 0) {
    return socketPath.substr(0, socketPath.size() - suffix.size()) + ".log";
  }
  return socketPath + ".log";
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
// connection, which it does only once it has closed its files.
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
  }
  close(fd);
  std::fprintf(stderr, "recmgr: the record manager has not stopped within 10 seconds\n");
  return 1;
}

int Usage(FILE* out, int status) {
  std::fprintf(out, "usage: recmgr [--foreground | --stop] [--database URL [--site NAME]]\n");
  return status;
}

}  // namespace

int main(int argc, char** argv) {
  bool foreground = false;
  bool stop = false;
  std::string database, site;
  for (int i = 1; i < argc; ++i) {
    std::string argument = argv[i];
    if ((argument == "--database" || argument == "--site") && i + 1 < argc) {
      (argument == "--database" ? database : site) = argv[++i];
    } else if (argument == "--foreground") {
      foreground = true;
    } else if (argument == "--stop") {
      stop = true;
    } else if (argument == "--help" || argument == "-h") {
      return Usage(stdout, 0);
    } else {
      std::fprintf(stderr, "recmgr: unknown argument %s\n", argv[i]);
      return Usage(stderr, 2);
    }
  }
  if (foreground && stop) return Usage(stderr, 2);
  if (!site.empty() && database.empty()) return Usage(stderr, 2);

  std::string socketPath = shiptab::RecordManagerSocketPath();
  if (stop) return StopRunning(socketPath);

  InstallSignals();
  std::unique_ptr<shiptab::recmgr::StorageBackend> storage;
  if (database.empty()) {
    storage = shiptab::recmgr::MakeSqliteStorage();
  } else {
    std::string error;
    storage = shiptab::recmgr::MakePostgresStorage(database, site, error);
    if (!storage) {
      std::fprintf(stderr, "recmgr: cannot use the database: %s\n", error.c_str());
      return 1;
    }
  }
  const std::string storageText = storage->Describe();
  Server server(STDERR_FILENO, std::move(storage));
  std::string message;
  switch (server.Listen(socketPath, message)) {
    case Server::ListenResult::kListening:
      break;
    case Server::ListenResult::kAlreadyRunning:
      std::printf("recmgr: a record manager is already running (%s)\n", socketPath.c_str());
      return 0;
    case Server::ListenResult::kFailed:
      std::fprintf(stderr, "recmgr: %s\n", message.c_str());
      return 1;
  }

  if (!foreground) {
    std::string logPath = LogPathFor(socketPath);
    int logFd = open(logPath.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    std::fflush(stdout);
    pid_t child = fork();
    if (child < 0) {
      std::fprintf(stderr, "recmgr: cannot go to the background: %s\n", std::strerror(errno));
      return 1;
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
      dup2(logFd >= 0 ? logFd : null, STDERR_FILENO);
      if (null > STDERR_FILENO) close(null);
    }
    if (logFd > STDERR_FILENO) close(logFd);
    server.SetLogFd(STDERR_FILENO);
  }
  server.Log("keyed files in " + storageText);
  gServer = &server;
  int status = server.Run();
  gServer = nullptr;
  return status;
}
