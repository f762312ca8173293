// The record manager's socket path and the checks on its directory.
#include "records/socket_path.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace shiptab {
namespace {

const char* NonEmptyEnv(const char* name) {
  const char* value = std::getenv(name);
  return value && *value ? value : nullptr;
}

std::string DirectoryOf(const std::string& path) {
  size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

}  // namespace

std::string RecordManagerSocketPath() {
  if (const char* socket = NonEmptyEnv("SHIPTAB_RECMGR_SOCKET")) return socket;
  if (const char* runtime = NonEmptyEnv("XDG_RUNTIME_DIR")) {
    return std::string(runtime) + "/shiptab/recmgr.sock";
  }
  return "/tmp/shiptab-" + std::to_string(geteuid()) + "/recmgr.sock";
}

bool PrepareSocketDirectory(const std::string& socketPath, std::string& error) {
  std::string dir = DirectoryOf(socketPath);
  bool isDefault = NonEmptyEnv("SHIPTAB_RECMGR_SOCKET") == nullptr;
  if (mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) {
    error = "cannot create " + dir + ": " + std::strerror(errno);
    return false;
  }
  struct stat st{};
  if (lstat(dir.c_str(), &st) != 0) {
    error = "cannot examine " + dir + ": " + std::strerror(errno);
    return false;
  }
  if (!isDefault) {
    if (!S_ISDIR(st.st_mode) && !S_ISLNK(st.st_mode)) {
      error = dir + " is not a directory";
      return false;
    }
    return true;
  }
  if (!S_ISDIR(st.st_mode)) {
    error = dir + " is not a directory";
    return false;
  }
  if (st.st_uid != geteuid()) {
    error = dir + " belongs to another user";
    return false;
  }
  if ((st.st_mode & 077) != 0) {
    error = dir + " is open to other users (its mode must be 0700)";
    return false;
  }
  return true;
}

}  // namespace shiptab
