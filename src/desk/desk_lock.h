// The lock on a data directory that tells the programs working in it about
// each other: every running shiptab (one per desk) holds it shared from
// start-up to exit; a program that must have the directory to itself (an
// import of charts, settings or customers by shiptab-data, a finalisation)
// takes it exclusive without waiting and gives up when any desk holds it.
// The lock is a flock on the file "shiptab.lck" in the directory, created
// when missing with the mode of the other data files; the kernel drops it
// when its holder ends, however it ends. The file is only ever used as a
// regular file opened without following a link: a link, a FIFO, a
// directory or a file this user may not open in its place is a lock that
// cannot be taken, and the caller must not go on without it. A lock file
// deleted or replaced while held is noticed (HoldsTheDirectoryLock) and
// taken again on the file there now (Renew). Touches only that file.
#pragma once

#include <sys/types.h>

#include <string>

namespace shiptab {

constexpr char kDeskLockFileName[] = "shiptab.lck";

// What a desk is told when it would change the log while another program
// has the directory to itself (a finalisation takes the log into the
// history), after the line that says what did not happen.
constexpr char kFinalisationElsewhereLine1[] = "A pickup is being finalized at another desk.";
constexpr char kFinalisationElsewhereLine2[] = "Try again when the finalization has ended.";

class DeskLock {
 public:
  enum class Result {
    kTaken,   // the lock is held now
    kBusy,    // another process holds it in a way that excludes ours
    kFailed,  // the lock file cannot be made, opened or locked (see problem())
  };

  // A lock on the directory `directory` ("." for the current one), not yet held.
  explicit DeskLock(std::string directory = ".");
  ~DeskLock();
  DeskLock(const DeskLock&) = delete;
  DeskLock& operator=(const DeskLock&) = delete;

  // Takes the lock shared, as a desk does; waits while a program holds it
  // exclusive (an import runs), never while other desks hold it shared.
  Result HoldShared();

  // Takes the lock exclusive if no other process holds it at all; returns
  // kBusy at once otherwise.
  Result TryExclusive();

  // Takes the lock shared as a desk does, but without waiting: kBusy at
  // once while a program holds it exclusive (a finalisation or an import
  // of charts runs). For programs that change the log beside the desks.
  Result TryShared();

  // For the holder of the shared lock: true when another process holds it
  // too (another desk works in the directory). The shared lock is held again
  // when this returns, after waiting, if need be, for an exclusive holder
  // that slipped in.
  bool OthersHoldIt();

  // For the holder of the shared lock: takes it exclusive when no other
  // process holds it (a finalisation has the directory to itself); kBusy,
  // the shared lock held again, when another desk holds it. A lock file
  // replaced since it was taken is renewed first, and the exclusive lock
  // counts only while the file locked is still the directory's lock file;
  // kFailed (problem() says why) when the lock is not held or cannot be.
  Result HoldExclusiveWhileAlone();
  // Back from exclusive to shared.
  void BackToShared();

  // True while the file held locked is the one the directory's lock file
  // names now (not deleted, not replaced by another file).
  bool HoldsTheDirectoryLock() const;

  // For the holder of the shared lock: when the directory's lock file is no
  // longer the one held (deleted or replaced under this holder), takes the
  // shared lock on the file there now (made when missing) without waiting
  // and gives the old one up. kTaken when the lock held is the directory's
  // (at once when nothing changed); kBusy, the old lock kept, when another
  // process holds the new one exclusive (a finalisation or an import runs
  // on it); kFailed when it cannot be opened or locked (see problem()).
  Result Renew();

  // True when a process holds the lock of `directory` exclusive (a
  // finalisation or an import runs there), for a desk that holds no lock.
  static bool HeldExclusivelyElsewhere(const std::string& directory = ".");

  // Gives the lock up (also done by the destructor).
  void Release();

  bool held() const { return held_; }
  // Why the last call failed ("cannot use /data/shiptab.lck: it is a symbolic link").
  const std::string& problem() const { return problem_; }
  // The same without the path, for a box that names the file itself
  // ("it is a symbolic link", "Permission denied").
  const std::string& reason() const { return reason_; }
  // The path of the lock file ("DIR/shiptab.lck").
  std::string path() const;

 private:
  int OpenFile();
  Result Lock(int operation);
  Result Fail(std::string reason);

  std::string directory_;
  int fd_ = -1;
  dev_t device_ = 0;
  ino_t inode_ = 0;
  bool held_ = false;
  std::string problem_;
  std::string reason_;
};

}  // namespace shiptab
