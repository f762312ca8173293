// Fixture of the end-of-day tests that print through a real queue: the
// end-of-day fixture with a private print scheduler, one raw queue on it
// whose device is a listener of the test's own, and a console of the test's
// kind (an operator at the printer) installed through the test seams. Skips
// where no scheduler can run here; relies on support/print_scheduler.h.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "support/end_of_day_fixture.h"
#include "support/print_scheduler.h"

namespace shiptab {

template <typename Console>
class PrivateQueueTest : public EndOfDayTest {
 protected:
  // The name of the raw queue the test prints to.
  virtual std::string QueueName() const = 0;

  void SetUp() override {
    const std::string why = WhyNoPrintScheduler();
    if (!why.empty()) GTEST_SKIP() << why;
    EndOfDayTest::SetUp();
    scheduler_ = std::make_unique<PrintScheduler>();
    ASSERT_TRUE(scheduler_->Start()) << "the private cupsd did not start";
    device_ = std::make_unique<DeviceListener>();
    ASSERT_TRUE(scheduler_->AddRawQueue(QueueName(), device_->port()));
    console_ = &seams_.UseConsole(std::make_unique<Console>(true, true));
  }
  void TearDown() override {
    if (!scheduler_) return;
    EndOfDayTest::TearDown();
    device_.reset();
    scheduler_.reset();
  }

  std::unique_ptr<PrintScheduler> scheduler_;
  std::unique_ptr<DeviceListener> device_;
  Console* console_ = nullptr;
};

}  // namespace shiptab
