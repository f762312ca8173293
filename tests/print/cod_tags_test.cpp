// COD tags: the printout against golden files typed from the tag rules, and
// the runs of Print, COD Tags and Print, One COD Tag on the script console
// over a log in the in-process record manager (entries without a COD amount
// skipped, the alignment question on the first tag of each run only).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "label_test_support.h"
#include "print/cod_tag.h"

namespace shiptab {
namespace {

constexpr int16_t kPackageId = static_cast<int16_t>(OptionFlag::PackageIdOnCod);
constexpr char kDate[] = "07-04-1993";

// The lines of a printout, each without its line end.
std::vector<std::string> Lines(const std::string& bytes) {
  std::vector<std::string> lines;
  for (size_t at = 0; at < bytes.size();) {
    const size_t end = bytes.find("\r\n", at);
    if (end == std::string::npos) {
      lines.push_back(bytes.substr(at));
      break;
    }
    lines.push_back(bytes.substr(at, end - at));
    at = end + 2;
  }
  return lines;
}

TEST_F(LabelTest, CodTagsMatchTheirGoldenPrintouts) {
  struct Case {
    const char* name;
    ShipperSettings settings;
    ShipmentEntry entry;
    std::string expected;
  };
  // Without the mode changes, the Epson tag is the type 0 tag: its shipper
  // number line comes first and it is two lines shorter.
  std::vector<std::string> typeZero = Lines(Golden("cod_no_pkgid_epson.prn"));
  ASSERT_GE(typeZero.size(), 3u);
  typeZero.erase(typeZero.begin() + 2);
  typeZero.erase(typeZero.begin());
  std::string typeZeroBytes;
  for (const std::string& line : typeZero) typeZeroBytes += line + "\r\n";

  const Case cases[] = {
      {"package identification, type 0", TestSettings(0, 0, kPackageId), UsEntry(),
       Golden("cod_pkgid_type0.prn")},
      {"shipper number in double width, Epson, Canadian", TestSettings(1, 0, 0), CanadianEntry(),
       Golden("cod_no_pkgid_epson.prn")},
      {"shipper number, type 0, Canadian", TestSettings(0, 0, 0), CanadianEntry(), typeZeroBytes},
  };
  for (const Case& c : cases) {
    port->Clear();
    state.settings = c.settings;
    state.currentEntry = c.entry;
    script->Type("Y");
    PrintOneCodTagAction(state, kDate);
    EXPECT_EQ(port->bytes(), c.expected) << c.name;
    EXPECT_EQ(script->Pending(), 0u) << c.name << ": the alignment question was asked";
  }
}

// Four entries: no COD, a COD, a negative COD, a COD.
class CodRunTest : public LabelTest {
 protected:
  void SetUp() override {
    LabelTest::SetUp();
    WriteLog({UsEntry("10001", "EVE", 0), UsEntry("10002", "CAROL", 100000),
              UsEntry("10003", "ALICE", -50000), UsEntry("10004", "DAVE", 200000)});
    state.settings = TestSettings(1, 0, kPackageId);
  }
  std::vector<std::string> TagsPrinted() const { return PrintedReferences("PKG ID "); }
};

TEST_F(CodRunTest, RunSkipsEntriesWithoutCodAndAsksAboutTheFirstTagOnly) {
  state.currentEntry = UsEntry("10004");
  script->Type("NY");
  PrintAllCodTagsAction(state, kDate);
  EXPECT_EQ(TagsPrinted(), (std::vector<std::string>{"10002", "10002", "10004"}));
  EXPECT_EQ(port->bytes().substr(0, 5), "\x12\x1bP\r\n") << "the run starts in normal pitch";
  EXPECT_EQ(script->Pending(), 0u);
  EXPECT_EQ(FieldText(state.currentEntry.REFERENCE), "10001") << "the first entry is current again";
  EXPECT_TRUE(state.codTagAligned);

  // The next run asks again: the flag is cleared before each run.
  port->Clear();
  script->Type("Y");
  PrintAllCodTagsAction(state, kDate);
  EXPECT_EQ(TagsPrinted(), (std::vector<std::string>{"10002", "10004"}));
  EXPECT_EQ(script->Pending(), 0u);
}

TEST_F(CodRunTest, OneTagAsksEvenAfterARunAndSendsNoModeChange) {
  script->Type("Y");
  PrintAllCodTagsAction(state, kDate);
  port->Clear();
  state.currentEntry = UsEntry("10004", "DAVE", 200000);
  EXPECT_THROW(PrintOneCodTagAction(state, kDate), ScriptExhausted);
  EXPECT_EQ(TagsPrinted(), (std::vector<std::string>{"10004"}));
  EXPECT_EQ(port->bytes().substr(0, 2), "\r\n") << "the tag's first line, no mode change";
  EXPECT_NE(script->WaitingText(25, 1, 80).find("Was this COD tag printed properly (Y/N)?"),
            std::string::npos);
}

TEST_F(CodRunTest, EntriesWithoutAPositiveCodPrintNothingAndAskNothing) {
  for (Currency cod : {Currency{0}, Currency{-50000}}) {
    state.currentEntry = UsEntry("10001", "EVE", cod);
    PrintOneCodTagAction(state, kDate);  // an empty script: a question would throw
    EXPECT_EQ(port->bytes(), "") << "COD " << cod;
  }
}

}  // namespace
}  // namespace shiptab
