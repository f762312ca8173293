// Hashing the files of a backup as they are written.
#include "exchange/following_hasher.h"

#include <fcntl.h>
#include <openssl/evp.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

namespace shiptab {

// One worker thread reads each file back while it is still growing and carries its digest forward.
// Grown and Finished only raise counters under the mutex and wake the thread; Run picks a file
// with work left and HashWhatIsThere does it; Sums waits on the same condition variable. `fd`,
// `context` and `hashed` are used by the worker alone while it runs, so it may touch them without
// the lock, whereas `known`, `whole` and `sum` are shared and need it.
struct FollowingHasher::File {
  ~File() {
    if (fd >= 0) close(fd);
    // OpenSSL accepts a null context here, so a file that was never opened needs no test.
    EVP_MD_CTX_free(context);
  }
  std::string name;
  int fd = -1;
  EVP_MD_CTX* context = nullptr;
  uint64_t hashed = 0;   // bytes hashed
  uint64_t known = 0;    // bytes written, as told
  bool whole = false;    // told finished
  std::string sum;       // once hashed whole and synced
};

// The thread starts inside the initializer list, so `thread_` must stay the last member declared:
// everything Run uses has to be built before it.
FollowingHasher::FollowingHasher(std::string dir) : dir_(std::move(dir)), thread_([this] { Run(); }) {}

FollowingHasher::~FollowingHasher() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
  }
  changed_.notify_all();
  // Run looks at `stopping_` only when it has nothing to do or has failed, so the join may first
  // wait for the bytes already told of to be hashed. It must come before the members go away.
  thread_.join();
}

void FollowingHasher::Grown(const std::string& name, uint64_t bytes) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    auto& file = files_[name];
    if (!file) {
      file = std::make_shared<File>();
      file->name = name;
    }
    // The size never goes down: a report of 1024 after one of 4096 leaves 4096.
    file->known = std::max(file->known, bytes);
  }
  changed_.notify_all();
}

void FollowingHasher::Finished(const std::string& name, uint64_t bytes) {
  // Grown creates the entry if need be, so the pointer used below is not null. It takes the mutex
  // itself, which is why the lock is taken only afterwards.
  Grown(name, bytes);
  {
    std::lock_guard<std::mutex> lock(mutex_);
    files_[name]->whole = true;
  }
  changed_.notify_all();
}

Result<std::map<std::string, std::string>> FollowingHasher::Sums() {
  std::unique_lock<std::mutex> lock(mutex_);
  auto done = [&] {
    // A failure ends the wait, since the worker takes up no further file after one.
    if (!failure_.ok()) return true;
    for (const auto& [name, file] : files_) {
      if (!file->whole || file->sum.empty()) return false;
    }
    return true;
  };
  // A file never told finished would be waited for in vain: the caller
  // tells every file before it asks.
  for (const auto& [name, file] : files_) {
    if (!file->whole) return Status::IoError(name + ": its copy was never finished");
  }
  changed_.wait(lock, done);
  if (!failure_.ok()) return failure_;
  std::map<std::string, std::string> sums;
  for (const auto& [name, file] : files_) sums[name] = file->sum;
  return sums;
}

// Hashes `file` as far as it is known to be written; the lock is let go
// while reading. Syncs it and finishes its sum once it is whole.
Status FollowingHasher::HashWhatIsThere(File& file, std::unique_lock<std::mutex>& lock) {
  const std::string path = dir_ + "/" + file.name;
  // The file is opened at its first turn and kept open, so that later passes continue the same
  // digest at offset `hashed`.
  if (file.fd < 0) {
    file.fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    file.context = EVP_MD_CTX_new();
    if (file.fd < 0 || !file.context || EVP_DigestInit_ex(file.context, EVP_sha256(), nullptr) != 1) {
      return Status::IoError("cannot read " + path + ": " + std::strerror(errno));
    }
  }
  std::vector<unsigned char> buffer(1 << 20);
  while (file.hashed < file.known) {
    // `known` may rise once the lock is released, so this pass works to a fixed limit and the
    // outer loop looks again. With 3 MiB known it reads three full buffers; if 5 MiB are known by
    // then, two more follow.
    const uint64_t until = file.known;
    lock.unlock();
    Status status;
    while (status.ok() && file.hashed < until) {
      size_t want = static_cast<size_t>(std::min<uint64_t>(buffer.size(), until - file.hashed));
      ssize_t n = pread(file.fd, buffer.data(), want, static_cast<off_t>(file.hashed));
      if (n < 0 && errno == EINTR) continue;
      // Zero bytes mean the file ends before the size told, which would otherwise loop without
      // end.
      if (n <= 0) {
        status = Status::IoError(path + (n == 0 ? ": shorter than written" : ": " + std::string(std::strerror(errno))));
      } else if (EVP_DigestUpdate(file.context, buffer.data(), static_cast<size_t>(n)) != 1) {
        status = Status::IoError(path + ": cannot hash");
      } else {
        file.hashed += static_cast<uint64_t>(n);
      }
    }
    lock.lock();
    if (!status.ok()) return status;
  }
  // An empty file skips the loop above and still gets a sum, that of no bytes.
  if (file.whole && file.sum.empty()) {
    // Syncing can take long, so writers reporting progress are not held up by it.
    lock.unlock();
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    const bool synced = fsync(file.fd) == 0;
    const bool hashed = EVP_DigestFinal_ex(file.context, digest, &length) == 1;
    lock.lock();
    if (!synced) return Status::IoError("cannot sync " + path + ": " + std::strerror(errno));
    if (!hashed) return Status::IoError(path + ": cannot hash");
    static const char kHex[] = "0123456789abcdef";
    for (unsigned int i = 0; i < length; ++i) {
      // The high half of the byte goes first: 0xA7 gives "a7", and the 32 bytes give 64 digits.
      // The lock is held again, so Sums cannot see half a sum.
      file.sum += kHex[digest[i] >> 4];
      file.sum += kHex[digest[i] & 15];
    }
  }
  return Status::Ok();
}

void FollowingHasher::Run() {
  std::unique_lock<std::mutex> lock(mutex_);
  while (true) {
    std::shared_ptr<File> work;
    for (const auto& [name, file] : files_) {
      if (file->hashed < file->known || (file->whole && file->sum.empty())) {
        work = file;
        break;
      }
    }
    if (!work || !failure_.ok()) {
      if (stopping_) return;
      // The lock is held from the scan to this wait, so no change slips in between unnoticed;
      // after any wake-up the loop scans anew.
      changed_.wait(lock);
      continue;
    }
    Status status = HashWhatIsThere(*work, lock);
    // Only the first failure is kept, and Sums returns that one.
    if (!status.ok() && failure_.ok()) failure_ = status;
    changed_.notify_all();
  }
}

}  // namespace shiptab
