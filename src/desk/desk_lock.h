// The lock on a data directory that tells the programs working in it about
// each other: every running shiptab (one per desk) holds it shared from
// start-up to exit; a program that must have the directory to itself (an
// import of charts, settings or customers by shiptab-data) takes it
// exclusive without waiting and gives up when any desk holds it. The lock is
// a flock on the file "shiptab.lck" in the directory, created when missing
// with the mode of the other data files; the kernel drops it when its
// holder ends, however it ends. Touches only that file.
#pragma once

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
    kFailed,  // the lock file cannot be made or locked (see problem())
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
  // the shared lock held again, when another desk holds it.
  Result HoldExclusiveWhileAlone();
  // Back from exclusive to shared.
  void BackToShared();

  // True when a process holds the lock of `directory` exclusive (a
  // finalisation or an import runs there), for a desk that holds no lock.
  static bool HeldExclusivelyElsewhere(const std::string& directory = ".");

  // Gives the lock up (also done by the destructor).
  void Release();

  bool held() const { return held_; }
  // Why the last call failed ("cannot open /data/shiptab.lck: Permission denied").
  const std::string& problem() const { return problem_; }

 private:
  bool OpenFile();
  Result Lock(int operation);

  std::string directory_;
  int fd_ = -1;
  bool held_ = false;
  std::string problem_;
};

}  // namespace shiptab
