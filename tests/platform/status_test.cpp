// Status and Result: a failure keeps its code through Annotate while a
// success stays one, and a Result hands over a value that cannot be copied.
#include "platform/status.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace shiptab {
namespace {

TEST(StatusTest, AnnotateNamesTheStepAndKeepsTheCode) {
  const Status full = Status::Full("disk full").Annotate("export log");
  EXPECT_FALSE(full.ok());
  EXPECT_TRUE(full.Is(Status::Code::kFull));
  EXPECT_EQ(full.message(), "export log: disk full");
  const Status fine = Status::Ok().Annotate("export log");
  EXPECT_TRUE(fine.ok());
  EXPECT_EQ(fine.message(), "");
}

Result<std::unique_ptr<int>> Make(bool succeed) {
  if (!succeed) return Status::NotFound("nothing there");
  return std::make_unique<int>(7);
}

TEST(ResultTest, HoldsTheValueOrTheFailure) {
  Result<std::unique_ptr<int>> made = Make(true);
  ASSERT_TRUE(made.ok());
  EXPECT_TRUE(made.status().ok());
  std::unique_ptr<int> taken = std::move(made).value();
  ASSERT_NE(taken, nullptr);
  EXPECT_EQ(*taken, 7);

  const Result<std::unique_ptr<int>> none = Make(false);
  EXPECT_FALSE(none.ok());
  EXPECT_EQ(none.status().code(), Status::Code::kNotFound);
  EXPECT_EQ(none.status().message(), "nothing there");
}

}  // namespace
}  // namespace shiptab
