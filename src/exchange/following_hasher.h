// The SHA-256 sums of the files a snapshot writes into a backup's folder,
// taken while they are written: a thread of its own hashes each file as far
// as it is told the file has grown, and once it is told the file is whole,
// syncs it and keeps its sum. So the sums cost next to nothing beyond the
// copy itself. Reads and syncs only the files of the folder it is told of.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "platform/status.h"

namespace shiptab {

class FollowingHasher {
 public:
  explicit FollowingHasher(std::string dir);
  ~FollowingHasher();
  FollowingHasher(const FollowingHasher&) = delete;
  FollowingHasher& operator=(const FollowingHasher&) = delete;

  // The file `name` of the folder holds at least `bytes` bytes now.
  void Grown(const std::string& name, uint64_t bytes);
  // The file `name` is whole, of `bytes` bytes.
  void Finished(const std::string& name, uint64_t bytes);
  // Waits until every file told of is hashed and synced: their sums in
  // lower-case hexadecimal, or the first failure (a file shorter than told,
  // one that cannot be read or synced). A file never finished is a failure.
  Result<std::map<std::string, std::string>> Sums();

 private:
  struct File;
  void Run();
  Status HashWhatIsThere(File& file, std::unique_lock<std::mutex>& lock);

  std::string dir_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::map<std::string, std::shared_ptr<File>> files_;
  Status failure_;
  bool stopping_ = false;
  std::thread thread_;
};

}  // namespace shiptab
