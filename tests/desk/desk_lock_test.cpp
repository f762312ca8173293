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
  EXPECT_EQ(nowhere.problem(), "cannot open " + dir_ + "/missing/shiptab.lck: No such file or directory");
}

}  // namespace
}  // namespace shiptab
