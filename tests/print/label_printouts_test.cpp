// A run of shipping labels or COD tags is one printout, handed to the
// printer before each alignment question so that the operator looks at a
// label on paper; the labels after the first yes go as one printout.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "label_test_support.h"
#include "print/cod_tag.h"
#include "print/label_selection.h"

namespace shiptab {
namespace {

class LabelPrintoutTest : public LabelTest {
 protected:
  void SetUp() override {
    LabelTest::SetUp();
    std::vector<ShipmentEntry> entries;
    for (int i = 0; i < 4; ++i) {
      ShipmentEntry e = UsEntry(std::to_string(10001 + i));
      e.COD = 250000;
      entries.push_back(e);
    }
    WriteLog(entries);
    state.settings = TestSettings(1, 0, static_cast<int16_t>(OptionFlag::PrintReturn));
  }
  // The references on the labels of each printout.
  std::vector<std::vector<std::string>> ReferencesByPrintout(const std::string& marker, const std::string& title) {
    std::vector<std::vector<std::string>> printouts;
    size_t covered = 0;
    for (const MemoryPrinterPort::Job& job : port->jobs()) {
      EXPECT_EQ(job.job.title, title);
      EXPECT_FALSE(job.job.keepCopy);
      EXPECT_TRUE(job.ended);
      EXPECT_EQ(job.begin, covered) << "printouts follow each other with nothing between";
      covered = job.end;
      const std::string bytes = port->bytes().substr(job.begin, job.end - job.begin);
      std::vector<std::string> references;
      for (size_t at = bytes.find(marker); at != std::string::npos; at = bytes.find(marker, at + 1))
        references.push_back(bytes.substr(at + marker.size(), 5));
      printouts.push_back(references);
    }
    EXPECT_EQ(covered, port->bytes().size()) << "every byte in a printout";
    return printouts;
  }
};

TEST_F(LabelPrintoutTest, ShippingLabelsGoToPaperBeforeEachAlignmentQuestion) {
  script->Type("Y").Type("NY");  // print all; the first label: no, then yes
  PrintShippingLabelsAction(state);
  using Refs = std::vector<std::string>;
  EXPECT_EQ(ReferencesByPrintout("*  PKG ID #", "Shipping labels"),
            (std::vector<Refs>{{"10001"}, {"10001"}, {"10002", "10003", "10004"}}))
      << "the labels after the yes go as one printout";
}

TEST_F(LabelPrintoutTest, ARunOfCodTagsIsOnePrintoutAfterTheAlignment) {
  script->Type("Y");
  PrintAllCodTagsAction(state, "06-14-2024");
  const std::vector<MemoryPrinterPort::Job>& jobs = port->jobs();
  ASSERT_EQ(jobs.size(), 2u) << "the first tag before its question, then the rest of the run";
  for (const MemoryPrinterPort::Job& job : jobs) EXPECT_EQ(job.job.title, "COD tags");
  EXPECT_EQ(jobs[1].end, port->bytes().size());
  EXPECT_FALSE(port->inJob());
}

}  // namespace
}  // namespace shiptab
