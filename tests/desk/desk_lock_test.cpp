// The data directory's lock between desks and shiptab-data: any number of
// shared holders, an exclusive taker refused while one holds it, a holder
// that can tell whether another holds it too, and the lock gone with its
// holder, even one killed. Lock holders in other processes are forked
// children, since flock locks of one process's separate opens also exclude
// each other.
#include "desk/desk_lock.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace shiptab {
namespace {

class DeskLockTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/shiptab-lock-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
  }
  void TearDown() override {
    if (child_ > 0) {
      kill(child_, SIGKILL);
      waitpid(child_, nullptr, 0);
    }
    std::filesystem::remove_all(dir_);
  }

  // A child process holding the lock shared until it is killed; returns
  // once it holds it.
  void ChildHoldsShared() {
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    child_ = fork();
    ASSERT_GE(child_, 0);
    if (child_ == 0) {
      DeskLock lock(dir_);
      const char answer = lock.HoldShared() == DeskLock::Result::kTaken ? 'y' : 'n';
      (void)!write(ready[1], &answer, 1);
      pause();
      _exit(0);
    }
    close(ready[1]);
    char answer = 0;
    ASSERT_EQ(read(ready[0], &answer, 1), 1);
    close(ready[0]);
    ASSERT_EQ(answer, 'y');
  }

  void KillChild() {
    kill(child_, SIGKILL);
    waitpid(child_, nullptr, 0);
    child_ = -1;
  }

  std::string dir_;
  pid_t child_ = -1;
};

TEST_F(DeskLockTest, DesksShareItAndAnImportIsRefusedUntilTheLastOneEnds) {
  ChildHoldsShared();
  DeskLock desk(dir_);
  EXPECT_EQ(desk.HoldShared(), DeskLock::Result::kTaken) << "a second desk shares it";
  EXPECT_TRUE(desk.OthersHoldIt());
  EXPECT_TRUE(desk.held()) << "still held after the question";

  DeskLock import(dir_);
  EXPECT_EQ(import.TryExclusive(), DeskLock::Result::kBusy);
  desk.Release();
  EXPECT_EQ(import.TryExclusive(), DeskLock::Result::kBusy) << "the other desk still runs";
  KillChild();  // a desk killed drops its lock with it
  EXPECT_EQ(import.TryExclusive(), DeskLock::Result::kTaken);
  EXPECT_TRUE(import.held());
}

TEST_F(DeskLockTest, ADeskAloneIsToldSoAndKeepsItsLock) {
  DeskLock desk(dir_);
  ASSERT_EQ(desk.HoldShared(), DeskLock::Result::kTaken);
  EXPECT_FALSE(desk.OthersHoldIt());
  EXPECT_TRUE(desk.held());
  DeskLock import(dir_);
  EXPECT_EQ(import.TryExclusive(), DeskLock::Result::kBusy) << "the desk's shared lock is held again";
}

TEST_F(DeskLockTest, AnExclusiveHolderKeepsOthersOut) {
  DeskLock import(dir_);
  ASSERT_EQ(import.TryExclusive(), DeskLock::Result::kTaken);
  DeskLock second(dir_);
  EXPECT_EQ(second.TryExclusive(), DeskLock::Result::kBusy);
  import.Release();
  EXPECT_EQ(second.TryExclusive(), DeskLock::Result::kTaken);
}

TEST_F(DeskLockTest, LockFileIsMadeLikeTheDataFilesAndADirectoryWithoutOneIsTold) {
  const mode_t previous = umask(022);
  DeskLock desk(dir_);
  ASSERT_EQ(desk.HoldShared(), DeskLock::Result::kTaken);
  umask(previous);
  struct stat info {};
  ASSERT_EQ(stat((dir_ + "/shiptab.lck").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u) << "made like the data files, whatever the umask";

  DeskLock nowhere(dir_ + "/missing");
  EXPECT_EQ(nowhere.HoldShared(), DeskLock::Result::kFailed);
  EXPECT_EQ(nowhere.problem(), "cannot use " + dir_ + "/missing/shiptab.lck: No such file or directory");
}

// What a member of the desks' group might leave in place of the lock file.
struct PlantedLock {
  const char* what;
  void (*plant)(const std::string& lockPath, const std::string& dir);
  const char* reason;
};

const PlantedLock kPlantedLocks[] = {
    {"a dangling symbolic link",
     [](const std::string& lock, const std::string& dir) { ASSERT_EQ(symlink((dir + "/target").c_str(), lock.c_str()), 0); },
     "it is a symbolic link"},
    {"a symbolic link to a file",
     [](const std::string& lock, const std::string& dir) {
       ASSERT_TRUE(std::ofstream(dir + "/target").good());
       ASSERT_EQ(symlink((dir + "/target").c_str(), lock.c_str()), 0);
     },
     "it is a symbolic link"},
    {"a FIFO", [](const std::string& lock, const std::string&) { ASSERT_EQ(mkfifo(lock.c_str(), 0666), 0); },
     "it is not a regular file"},
    {"a directory", [](const std::string& lock, const std::string&) { ASSERT_EQ(mkdir(lock.c_str(), 0777), 0); },
     "it is not a regular file"},
};

TEST_F(DeskLockTest, APlantedLockFileIsNeverTakenNorFollowed) {
  for (const PlantedLock& planted : kPlantedLocks) {
    SCOPED_TRACE(planted.what);
    std::filesystem::remove_all(dir_);
    ASSERT_TRUE(std::filesystem::create_directory(dir_));
    const std::string lockPath = dir_ + "/shiptab.lck";
    planted.plant(lockPath, dir_);
    DeskLock desk(dir_);
    EXPECT_EQ(desk.HoldShared(), DeskLock::Result::kFailed);
    EXPECT_FALSE(desk.held());
    EXPECT_EQ(desk.reason(), planted.reason);
    EXPECT_EQ(desk.problem(), "cannot use " + lockPath + ": " + planted.reason);
    DeskLock import(dir_);
    EXPECT_EQ(import.TryExclusive(), DeskLock::Result::kFailed);
    const bool targetMade = std::filesystem::exists(dir_ + "/target");
    EXPECT_EQ(targetMade, std::string(planted.what) == "a symbolic link to a file") << "nothing made through a link";
    EXPECT_FALSE(DeskLock::HeldExclusivelyElsewhere(dir_)) << "the probe neither hangs nor follows";
  }
}

// Mode 000 keeps out every user but root: the desks run as users of a group,
// so a child takes the lock as such a user ("nobody") when the test runs as root.
TEST_F(DeskLockTest, ALockFileOfMode000IsRefusedWithItsReason) {
  const std::string lockPath = dir_ + "/shiptab.lck";
  ASSERT_TRUE(std::ofstream(lockPath).good());
  ASSERT_EQ(chmod(lockPath.c_str(), 0), 0);
  ASSERT_EQ(chmod(dir_.c_str(), 0777), 0);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(3);
    DeskLock desk(dir_);
    const bool refused = desk.HoldShared() == DeskLock::Result::kFailed && !desk.held() &&
                         desk.problem() == "cannot use " + lockPath + ": Permission denied";
    _exit(refused ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "3: could not become nobody; 1: the lock was taken or told otherwise";
}

// A member renames a new file over the lock while desks hold the old one:
// the desks' holds stay visible to a finalisation, and a desk on the old
// file moves to the new one unless a finalisation holds it.
TEST_F(DeskLockTest, ALockFileReplacedUnderItsHoldersIsNoticedAndTakenAgain) {
  ChildHoldsShared();  // another desk, on the old file
  DeskLock desk(dir_);
  ASSERT_EQ(desk.HoldShared(), DeskLock::Result::kTaken);
  const std::string lockPath = dir_ + "/shiptab.lck";
  ASSERT_TRUE(std::ofstream(dir_ + "/planted").good());
  ASSERT_EQ(rename((dir_ + "/planted").c_str(), lockPath.c_str()), 0);
  EXPECT_FALSE(desk.HoldsTheDirectoryLock());

  EXPECT_EQ(desk.HoldExclusiveWhileAlone(), DeskLock::Result::kBusy) << "the desk on the old file is seen";
  EXPECT_TRUE(desk.held());
  KillChild();
  ASSERT_EQ(desk.HoldExclusiveWhileAlone(), DeskLock::Result::kTaken);
  EXPECT_TRUE(desk.HoldsTheDirectoryLock()) << "the new file is the one held";
  DeskLock newcomer(dir_);
  EXPECT_EQ(newcomer.TryExclusive(), DeskLock::Result::kBusy) << "a desk starting now sees the finalisation";
  desk.BackToShared();

  // Replaced again while an import holds the new file: the desk keeps its
  // old hold and is told; once the import ends it moves over.
  ASSERT_TRUE(std::ofstream(dir_ + "/planted").good());
  ASSERT_EQ(rename((dir_ + "/planted").c_str(), lockPath.c_str()), 0);
  DeskLock import(dir_);
  ASSERT_EQ(import.TryExclusive(), DeskLock::Result::kTaken);
  EXPECT_EQ(desk.Renew(), DeskLock::Result::kBusy);
  EXPECT_TRUE(desk.held());
  import.Release();
  EXPECT_EQ(desk.Renew(), DeskLock::Result::kTaken);
  EXPECT_TRUE(desk.HoldsTheDirectoryLock());
  EXPECT_EQ(import.TryExclusive(), DeskLock::Result::kBusy) << "the desk holds the new file shared";
}

}  // namespace
}  // namespace shiptab
