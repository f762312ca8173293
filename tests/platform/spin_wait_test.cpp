// When AdaptiveSpin lets a waiting process spin: never on one processor,
// never for a request that waits for the disk, only for kinds answered
// within its bound, and not again right after a spin ran out.
#include "platform/spin_wait.h"

#include <gtest/gtest.h>
#include <sched.h>

namespace shiptab {
namespace {

using std::chrono::microseconds;

class SpinWaitTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(sched_getaffinity(0, sizeof saved_, &saved_), 0);
    if (CPU_COUNT(&saved_) < 2) GTEST_SKIP() << "this machine lets the test run on one processor only";
  }
  void TearDown() override { sched_setaffinity(0, sizeof saved_, &saved_); }

  // Pins the process to the first processor it may use.
  void PinToOne() {
    cpu_set_t one;
    CPU_ZERO(&one);
    for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
      if (CPU_ISSET(cpu, &saved_)) {
        CPU_SET(cpu, &one);
        break;
      }
    }
    ASSERT_EQ(sched_setaffinity(0, sizeof one, &one), 0);
  }

  cpu_set_t saved_;
};

TEST_F(SpinWaitTest, SpinsOnlyWhereTheAnswerComesSoonOnAnotherProcessor) {
  AdaptiveSpin spin(microseconds(100));
  EXPECT_EQ(spin.Budget(1, false), microseconds(100)) << "a kind not seen yet gets one look";
  EXPECT_EQ(spin.Budget(1, true), AdaptiveSpin::Duration::zero()) << "never across a disk wait";

  spin.Saw(1, microseconds(10));
  EXPECT_EQ(spin.Budget(1, false), microseconds(20)) << "twice the mean of the answers seen";
  for (int i = 0; i < 20; ++i) spin.Saw(2, std::chrono::milliseconds(5));
  EXPECT_EQ(spin.Budget(2, false), AdaptiveSpin::Duration::zero()) << "answers slower than the bound";
  for (int i = 0; i < 40; ++i) spin.Saw(2, microseconds(10));
  EXPECT_GT(spin.Budget(2, false), AdaptiveSpin::Duration::zero()) << "quick answers bring the spin back";

  spin.Missed(1);
  EXPECT_EQ(spin.Budget(1, false), AdaptiveSpin::Duration::zero()) << "right after a spin ran out";
  for (int i = 0; i < 40; ++i) spin.Saw(1, microseconds(10));
  EXPECT_GT(spin.Budget(1, false), AdaptiveSpin::Duration::zero());
}

TEST_F(SpinWaitTest, NeverSpinsOnOneProcessor) {
  PinToOne();
  EXPECT_EQ(ProcessorsAllowed(), 1);
  AdaptiveSpin pinned(microseconds(100));
  pinned.Saw(1, microseconds(5));
  EXPECT_EQ(pinned.Budget(1, false), AdaptiveSpin::Duration::zero());

  // A process pinned while it runs finds out within a few hundred waits.
  ASSERT_EQ(sched_setaffinity(0, sizeof saved_, &saved_), 0);
  AdaptiveSpin moved(microseconds(100));
  moved.Saw(1, microseconds(5));
  ASSERT_GT(moved.Budget(1, false), AdaptiveSpin::Duration::zero());
  PinToOne();
  int spins = 0;
  for (int i = 0; i < 300; ++i) spins += moved.Budget(1, false) > AdaptiveSpin::Duration::zero();
  EXPECT_LT(spins, 256);
  EXPECT_EQ(moved.Budget(1, false), AdaptiveSpin::Duration::zero());
}

}  // namespace
}  // namespace shiptab
