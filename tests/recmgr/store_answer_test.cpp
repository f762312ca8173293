// The answers a client gets for each kind of storage failure: the table
// AnswerFor keeps. Touches nothing; relies on the engine's header only.
#include <gtest/gtest.h>

#include "recmgr/engine.h"
#include "records/record_manager_status.h"

namespace shiptab {
namespace recmgr {
namespace {

TEST(StoreAnswer, EachStorageFailureGivesItsStatus) {
  struct Case {
    Status status;
    int16_t answer;
  };
  const Case cases[] = {
      {Status::Ok(), 0},
      {Status::NotFound("gone"), rm_status::kNoCurrentRecord},
      {Status::Duplicate("twice"), rm_status::kDuplicateKey},
      {Status::Full("no room"), rm_status::kDiskFull},
      {Status::Locked("held"), rm_status::kRecordInUse},
      {Status::Exists("there"), rm_status::kFileExists},
      {Status::IoError("disk I/O error"), rm_status::kIoError},
      {Status::Corrupt("damaged"), rm_status::kIoError},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(AnswerFor(c.status), c.answer) << c.status.message();
  }
}

}  // namespace
}  // namespace recmgr
}  // namespace shiptab
