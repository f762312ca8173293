// Partial folders: made locked, removed when their writer is gone.
#include "exchange/partial_folder.h"

#include <dirent.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>

namespace shiptab {
namespace {

namespace fs = std::filesystem;

constexpr char kPartialMark[] = ".shiptab-partial-";

// ".NAME.shiptab-partial-XXXXXX", as mkdtemp fills it.
bool IsPartialName(const std::string& name) {
  const size_t mark = name.rfind(kPartialMark);
  return name.size() > 1 && name[0] == '.' && mark != std::string::npos && mark > 0 &&
         name.size() == mark + std::strlen(kPartialMark) + 6;
}

void Remove(const std::string& path) {
  std::error_code ignored;
  fs::remove_all(path, ignored);
}

}  // namespace

Result<std::unique_ptr<PartialFolder>> PartialFolder::Make(const std::string& final, const struct stat* like) {
  fs::path target(final);
  const std::string base = (target.parent_path() / ("." + target.filename().string() + kPartialMark)).string();
  // A cleaner may take the lock of a folder just made, before its maker
  // does, and remove it: the maker sees it gone and makes another.
  for (int attempt = 0; attempt < 8; ++attempt) {
    std::string path = base + "XXXXXX";
    if (!mkdtemp(path.data())) {
      return Status::IoError("cannot make a folder beside " + final + ": " + std::strerror(errno));
    }
    int fd = open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    struct stat info {};
    if (fd < 0 || flock(fd, LOCK_EX) != 0 || fstat(fd, &info) != 0) {
      Status status = Status::IoError("cannot lock " + path + ": " + std::strerror(errno));
      if (fd >= 0) close(fd);
      rmdir(path.c_str());
      return status;
    }
    if (info.st_nlink == 0) {
      close(fd);
      continue;
    }
    std::unique_ptr<PartialFolder> folder(new PartialFolder(fd, path));
    if (like && (like->st_mode & S_IWGRP) && fchown(fd, static_cast<uid_t>(-1), like->st_gid) != 0) {
      // Not a member of the data directory's group: the folder stays private.
    }
    if (like && fchmod(fd, 0700 | (like->st_mode & 02070)) != 0) {
      return Status::IoError("cannot set the mode of " + path + ": " + std::strerror(errno));
    }
    return folder;
  }
  return Status::IoError("cannot make a folder beside " + final + ": removed again and again");
}

PartialFolder::~PartialFolder() {
  if (!path_.empty()) Remove(path_);
  close(fd_);
}

std::vector<std::string> RemoveStalePartials(const std::string& folder) {
  std::vector<std::string> removed;
  DIR* dir = opendir(folder.c_str());
  if (!dir) return removed;
  while (dirent* entry = readdir(dir)) {
    const std::string name = entry->d_name;
    struct stat before {}, locked {};
    if (!IsPartialName(name) || fstatat(dirfd(dir), entry->d_name, &before, AT_SYMLINK_NOFOLLOW) != 0 ||
        !S_ISDIR(before.st_mode) || before.st_uid != geteuid()) {
      continue;
    }
    int fd = openat(dirfd(dir), entry->d_name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) continue;
    // Locked: a backup is writing it. Taken: its writer is gone; the
    // folder is removed under the lock, so no new writer can take it over.
    if (flock(fd, LOCK_EX | LOCK_NB) == 0 && fstat(fd, &locked) == 0 && locked.st_ino == before.st_ino &&
        locked.st_dev == before.st_dev && locked.st_nlink > 0) {
      Remove(folder + "/" + name);
      removed.push_back(name);
    }
    close(fd);
  }
  closedir(dir);
  std::sort(removed.begin(), removed.end());
  return removed;
}

}  // namespace shiptab
