// Where printouts begin and end, as the printer port is told: each manifest
// copy one printout named for its pickup record and kept as a pickup
// record, a failed end repeated on RETURN and delivered once, a stopped
// manifest ended all the same.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "print/finalisation.h"
#include "print/manifest.h"
#include "support/end_of_day_fixture.h"

namespace shiptab {
namespace {

int Count(const std::string& text, const std::string& what) {
  int n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

class PrintoutTest : public EndOfDayTest {
 protected:
  const std::vector<MemoryPrinterPort::Job>& Jobs() { return static_cast<MemoryPrinterPort&>(ActivePrinterPort()).jobs(); }
  std::string JobBytes(const MemoryPrinterPort::Job& job) {
    return Printed().substr(job.begin, job.end - job.begin);
  }
};

TEST_F(PrintoutTest, FinalisingPrintsEachManifestCopyAsAPrintoutOfItsOwn) {
  WriteLog({Package("A1", 2, 5), Package("A2", 3, 10)});
  StartProgram(EndOfDaySettings(), {2, 3});
  script().Type("Y");
  PrintManifestOfCurrentPickup(state, "06-14-2024");

  ASSERT_EQ(Jobs().size(), 2u);
  for (const MemoryPrinterPort::Job& job : Jobs()) {
    EXPECT_EQ(job.job.title, "Manifest 123 456 78");
    EXPECT_TRUE(job.job.keepCopy);
    EXPECT_TRUE(job.ended);
  }
  EXPECT_EQ(Jobs()[0].begin, 0u);
  EXPECT_EQ(Jobs()[0].end, Jobs()[1].begin);
  EXPECT_EQ(Jobs()[1].end, Printed().size()) << "every byte in a printout";
  EXPECT_EQ(JobBytes(Jobs()[0]), JobBytes(Jobs()[1]));
  EXPECT_TRUE(Log().empty()) << "finalised";
}

TEST_F(PrintoutTest, APrintoutThePortCannotDeliverIsDeliveredOnceOnReturn) {
  WriteLog({Package("A1", 2, 5)});
  StartProgram(EndOfDaySettings(), {2});
  static_cast<MemoryPrinterPort&>(ActivePrinterPort()).FailJobEnd(FailureKind::DeviceUnavailable);
  PressEnter();  // closes the error box: RETURN

  const Currency revenue = PrintManifest(state, state.currentFileName, "06-14-2024", 12345678);

  EXPECT_GT(revenue, 0);
  EXPECT_TRUE(script().Saw("Device unavailable"));
  EXPECT_TRUE(script().Saw("Press RETURN to Attempt to Continue Program."));
  ASSERT_EQ(Jobs().size(), 1u);
  EXPECT_TRUE(Jobs()[0].ended);
  EXPECT_EQ(Count(Printed(), "UPS SHIPPING MANIFEST\r\n"), 1) << "nothing printed twice";
  EXPECT_FALSE(ActivePrinterPort().inJob());
}

TEST_F(PrintoutTest, AStoppedManifestIsStillOnePrintout) {
  WriteLog({Package("A1", 2, 5), Package("A2", 1, 5)});  // zone 1 stops the listing
  StartProgram(EndOfDaySettings(), {2});
  PressEnter();  // the warning box
  EXPECT_EQ(PrintManifest(state, state.currentFileName, "06-14-2024", 12345678), kManifestStopped);
  ASSERT_EQ(Jobs().size(), 1u);
  EXPECT_TRUE(Jobs()[0].ended);
  EXPECT_EQ(Jobs()[0].end, Printed().size());
}

}  // namespace
}  // namespace shiptab
