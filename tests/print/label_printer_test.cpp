// Shipping labels and COD tags apart, on a label printer of their own, with
// the real label runs on the script console over a log: each label reaches
// the label sink as its fields (nothing reaches the printer, not even a
// mode line), the runs are handed over before the alignment question as on
// paper, a delivery that fails goes through the error box and is delivered
// once on RETURN; as label PDFs, every page's barcodes read back with
// zbarimg to the references and postal codes of the log.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "label_test_support.h"
#include "platform/clock.h"
#include "printing/label_sink.h"
#include "printing/pdf_label.h"
#include "print/cod_tag.h"
#include "print/label_selection.h"
#include "support/barcode_reader.h"

namespace shiptab {
namespace {

constexpr char kDate[] = "06-14-2024";

class LabelPrinterTest : public LabelTest {
 protected:
  void SetUp() override {
    LabelTest::SetUp();
    auto sink = std::make_unique<MemoryLabelSink>();
    sink_ = sink.get();
    seams_.UseLabelSink(std::move(sink));
    // An Epson with a start line: the printed label would begin with a mode
    // line and empty lines.
    state.settings = TestSettings(1, 0, 0, 20, 3);
  }
  // The references of each run's labels.
  std::vector<std::vector<std::string>> RunReferences() const {
    std::vector<std::vector<std::string>> runs;
    for (const MemoryLabelSink::Run& run : sink_->runs()) {
      EXPECT_TRUE(run.delivered) << run.title;
      std::vector<std::string> references;
      for (const LabelFields& label : run.labels) references.push_back(label.reference);
      runs.push_back(references);
    }
    return runs;
  }
  MemoryLabelSink* sink_ = nullptr;
};

using Runs = std::vector<std::vector<std::string>>;

TEST_F(LabelPrinterTest, LabelsCarryTheirFieldsAndNothingReachesThePrinter) {
  WriteLog({UsEntry("10045"), CanadianEntry()});
  script->Type("Y").Type("Y");  // print all; aligned
  PrintShippingLabelsAction(state);

  EXPECT_EQ(port->bytes(), "");
  EXPECT_TRUE(port->jobs().empty());
  ASSERT_EQ(RunReferences(), (Runs{{"10045"}, {"10046"}}));
  LabelFields us;
  us.shipperName = "ACME TOOL SUPPLY";
  us.shipperAddress = "100 INDUSTRIAL WAY";
  us.shipperCityStateZip = "DAYTON, OH  45402";
  us.shipperNumber = "OH 123-987";
  us.company = "BAXTER HARDWARE";
  us.attention = "JANE DOE";
  us.address = "22 ELM STREET";
  us.city = "SPRINGFIELD";
  us.state = "IL";
  us.zip = "62701";
  us.reference = "10045";
  EXPECT_EQ(sink_->runs()[0].labels[0], us) << "the return address is on the label without PrintReturn";
  const LabelFields& canadian = sink_->runs()[1].labels[0];
  EXPECT_EQ(canadian.kind, LabelFields::Kind::kShippingLabel);
  EXPECT_EQ(canadian.attention, "") << "NAME of 30 blanks";
  EXPECT_EQ(canadian.state, "ONTARIO");
  EXPECT_EQ(canadian.zip, "M5H 2N2");
  EXPECT_EQ(canadian.country, "CANADA");
  for (const MemoryLabelSink::Run& run : sink_->runs()) EXPECT_EQ(run.title, "Shipping labels");
}

TEST_F(LabelPrinterTest, CodTagsCarryTheAmountInstructionsAndDateWithoutAModeLine) {
  ShipmentEntry noCod = UsEntry("10047", "", 0);
  WriteLog({UsEntry("10045"), CanadianEntry(), noCod});
  script->Type("Y");  // the first tag is right
  PrintAllCodTagsAction(state, kDate);

  EXPECT_EQ(port->bytes(), "") << "no mode change on the printer";
  ASSERT_EQ(RunReferences(), (Runs{{"10045"}, {"10046"}})) << "no tag without a COD amount";
  const LabelFields& us = sink_->runs()[0].labels[0];
  EXPECT_EQ(us.kind, LabelFields::Kind::kCodTag);
  EXPECT_EQ(us.codAmount, "125.50");
  EXPECT_EQ(us.instructions, "CASH ONLY") << "its zero bytes are not text";
  EXPECT_EQ(us.altControl, "A-77");
  EXPECT_EQ(us.shipDate, kDate);
  EXPECT_EQ(us.company, "BAXTER HARDWARE");
  const LabelFields& canadian = sink_->runs()[1].labels[0];
  EXPECT_EQ(canadian.codAmount, "80.00");
  EXPECT_EQ(canadian.country, "") << "a COD tag names no country, as printed";
  EXPECT_EQ(canadian.altControl, "");
  for (const MemoryLabelSink::Run& run : sink_->runs()) EXPECT_EQ(run.title, "COD tags");
}

TEST_F(LabelPrinterTest, TheAlignmentQuestionAndAFailedDeliveryWorkAsOnPaper) {
  std::vector<ShipmentEntry> entries;
  for (int i = 0; i < 4; ++i) entries.push_back(UsEntry(std::to_string(10001 + i)));
  WriteLog(entries);
  sink_->FailRunEnd(FailureKind::DeviceUnavailable);  // the first label's hand-over
  script->Type("Y");         // print all
  script->Key(28, '\r');     // RETURN in the error box
  script->Type("NY");        // the first label: no, then yes
  PrintShippingLabelsAction(state);

  EXPECT_EQ(sink_->failures(), 1);
  EXPECT_EQ(RunReferences(), (Runs{{"10001"}, {"10001"}, {"10002", "10003", "10004"}}))
      << "the failed hand-over delivered once, the reprint and then the rest";
  EXPECT_FALSE(sink_->inRun());

  // The other label types print nothing, on the label printer too.
  state.settings.labelType = 2;
  script->Type("Y").Type("Y");  // the question comes as it does on paper
  PrintShippingLabelsAction(state);
  for (size_t i = 3; i < sink_->runs().size(); ++i) EXPECT_TRUE(sink_->runs()[i].labels.empty());
  EXPECT_EQ(port->bytes(), "");
}

TEST_F(LabelPrinterTest, ALabelRefusedOnTheWayIsSentAgainWholeOnReturn) {
  WriteLog({UsEntry("10045"), UsEntry("10046")});
  state.codTagAligned = true;
  sink_->FailAdd(FailureKind::DeviceTimeout);
  script->Key(28, '\r');  // RETURN in the error box
  PrintAllCodTags(state, kDate);
  EXPECT_EQ(sink_->failures(), 1);
  EXPECT_EQ(RunReferences(), (Runs{{"10045", "10046"}})) << "one run, each tag once";
}

class LabelPdfDayTest : public LabelTest {
 protected:
  void SetUp() override {
    const std::string why = WhyNoBarcodeTools();
    if (!why.empty()) GTEST_SKIP() << why;
    LabelTest::SetUp();
    seams_.FixToday({2024, 6, 14});
    std::filesystem::create_directory("labels");
    seams_.UseLabelSink(std::make_unique<PdfLabelSink>("labels"));
  }
  // Each page's barcodes, sorted, of every PDF whose name holds `run`.
  std::vector<std::vector<std::string>> Pages(const std::string& run) {
    std::vector<std::vector<std::string>> pages;
    files_ = 0;
    for (const auto& entry : std::filesystem::directory_iterator("labels")) {
      const std::string path = std::filesystem::absolute(entry.path()).string();
      if (entry.path().extension() != ".pdf" || path.find(run) == std::string::npos) continue;
      ++files_;
      EXPECT_EQ(PdfPageSizes(path), std::vector<std::string>(PdfPageCount(path), "288 x 432 pts")) << path;
      for (std::vector<std::string> page : PdfPageBarcodes(path)) {
        std::sort(page.begin(), page.end());
        pages.push_back(page);
      }
    }
    std::sort(pages.begin(), pages.end());
    return pages;
  }
  int files_ = 0;
};

TEST_F(LabelPdfDayTest, EveryPageReadsBackToTheReferenceAndPostalCodeOfTheLog) {
  std::vector<ShipmentEntry> day = {UsEntry("10045"), CanadianEntry(), UsEntry("A-7/X"), UsEntry("99999999999")};
  SetFieldText(day[2].ZIP, "60601");
  SetFieldText(day[3].ZIP, "10001");
  SetFieldText(day[3].COMPANY, "M\x81LLER & S\x99HNE ^~ GMBH");  // cp437 u and o umlauts
  WriteLog(day);
  script->Type("Y").Type("Y");
  PrintShippingLabelsAction(state);
  script->Type("Y");
  PrintAllCodTagsAction(state, kDate);

  std::vector<std::vector<std::string>> expected;
  for (const ShipmentEntry& entry : day) {
    std::vector<std::string> page = {"CODE-128:" + FieldText(entry.REFERENCE), "CODE-128:" + FieldText(entry.ZIP)};
    std::sort(page.begin(), page.end());
    expected.push_back(page);
  }
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(Pages("shipping-labels"), expected) << "one page per label";
  EXPECT_EQ(files_, 2) << "the first label before its question, then the rest of the run";
  EXPECT_EQ(Pages("cod-tags"), expected);
  EXPECT_EQ(files_, 2);
  EXPECT_EQ(port->bytes(), "");
}

}  // namespace
}  // namespace shiptab
