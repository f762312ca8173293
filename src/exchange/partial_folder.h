// The hidden folders a backup, a verify or a restore is made in before
// anything gets its final name: ".NAME.shiptab-partial-XXXXXX" beside the
// name (a mark no other program's folders are likely to bear), of
// the data directory's mode, locked (flock, on the folder itself) by the
// process that writes it for as long as it does. A folder left by a killed
// process is therefore one whose lock can be taken: the next backup into
// the same folder removes those (never one still locked, never one of
// another user). Touches only the folder given and the partial folders in
// it; relies on flock(2) working on directories (Linux, local file
// systems).
#pragma once

#include <sys/stat.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/status.h"

namespace shiptab {

class PartialFolder {
 public:
  // Makes ".NAME.shiptab-partial-XXXXXX" beside `final` (NAME its last part),
  // locked. With `like` (the data directory), its group bits and group,
  // where the user may give them; otherwise private (0700).
  static Result<std::unique_ptr<PartialFolder>> Make(const std::string& final, const struct stat* like);
  ~PartialFolder();  // removes the folder and what it holds, then unlocks
  PartialFolder(const PartialFolder&) = delete;
  PartialFolder& operator=(const PartialFolder&) = delete;

  const std::string& path() const { return path_; }
  // The folder was given its final name: nothing to remove.
  void Named() { path_.clear(); }

 private:
  PartialFolder(int fd, std::string path) : fd_(fd), path_(std::move(path)) {}
  int fd_;
  std::string path_;
};

// Removes the partial folders in `folder` whose writer is gone; returns
// their names.
std::vector<std::string> RemoveStalePartials(const std::string& folder);

}  // namespace shiptab
