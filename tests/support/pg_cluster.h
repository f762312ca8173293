// A private PostgreSQL cluster for tests and benchmarks: a data directory
// and a Unix socket in a fresh folder under /tmp, the server started on
// first use with the installed server programs (as the postgres user when
// running as root, since the server refuses root) and stopped, its folder
// removed, when the process ends. Nothing listens on TCP.
#pragma once

#include <fcntl.h>
#include <glob.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace shiptab::testing {

class PostgresCluster {
 public:
  // The cluster of this process, started on first use; nullptr with
  // `reason` set when the server programs are not installed or it does not
  // start.
  static PostgresCluster* Shared(std::string& reason) {
    static std::unique_ptr<PostgresCluster> cluster;
    static std::string failure;
    static bool tried = false;
    if (!tried) {
      tried = true;
      auto made = std::unique_ptr<PostgresCluster>(new PostgresCluster());
      if (made->Start(failure)) cluster = std::move(made);
    }
    reason = failure;
    return cluster.get();
  }

  ~PostgresCluster() {
    if (started_) Run({bin_ + "/pg_ctl", "-D", data_, "-m", "immediate", "-w", "stop"});
    if (!dir_.empty()) {
      std::error_code ignored;
      std::filesystem::remove_all(dir_, ignored);
    }
  }

  // libpq connection string of the cluster's database "postgres".
  const std::string& conninfo() const { return conninfo_; }
  const std::string& socketDirectory() const { return dir_; }

 private:
  PostgresCluster() = default;

  bool Start(std::string& reason) {
    glob_t found{};
    if (glob("/usr/lib/postgresql/*/bin/initdb", 0, nullptr, &found) != 0 || found.gl_pathc == 0) {
      globfree(&found);
      reason = "PostgreSQL server programs are not installed (no /usr/lib/postgresql/*/bin/initdb)";
      return false;
    }
    bin_ = std::filesystem::path(found.gl_pathv[found.gl_pathc - 1]).parent_path().string();
    globfree(&found);
    char pattern[] = "/tmp/shiptab-pg-XXXXXX";
    if (!mkdtemp(pattern)) {
      reason = "cannot make a folder for the cluster";
      return false;
    }
    dir_ = pattern;
    data_ = dir_ + "/data";
    if (geteuid() == 0) {
      passwd* postgres = getpwnam("postgres");
      if (!postgres || chown(dir_.c_str(), postgres->pw_uid, postgres->pw_gid) != 0) {
        reason = "no postgres user to run the server as";
        return false;
      }
      asUser_ = true;
    }
    chmod(dir_.c_str(), 0700);
    if (Run({bin_ + "/initdb", "-D", data_, "-A", "trust", "-U", "postgres", "--no-sync", "-E", "UTF8"}) != 0) {
      reason = "initdb failed (see " + dir_ + "/setup.log)";
      return false;
    }
    if (Run({bin_ + "/pg_ctl", "-D", data_, "-o", "-k " + dir_ + " -c listen_addresses=''", "-l", dir_ + "/server.log",
             "-w", "start"}) != 0) {
      reason = "the server did not start (see " + dir_ + "/server.log)";
      return false;
    }
    started_ = true;
    conninfo_ = "host=" + dir_ + " dbname=postgres user=postgres";
    return true;
  }

  // Runs a program (as postgres when root) with its output in setup.log.
  int Run(std::vector<std::string> args) const {
    if (asUser_) args.insert(args.begin(), {"runuser", "-u", "postgres", "--"});
    pid_t pid = fork();
    if (pid == 0) {
      int log = open((dir_ + "/setup.log").c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
      if (log >= 0) {
        dup2(log, STDOUT_FILENO);
        dup2(log, STDERR_FILENO);
      }
      if (chdir(dir_.c_str()) != 0) _exit(126);
      std::vector<char*> argv;
      for (auto& a : args) argv.push_back(a.data());
      argv.push_back(nullptr);
      execvp(argv[0], argv.data());
      _exit(127);
    }
    int status = 0;
    if (pid < 0 || waitpid(pid, &status, 0) != pid) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  std::string bin_, dir_, data_, conninfo_;
  bool asUser_ = false;
  bool started_ = false;
};

}  // namespace shiptab::testing
