// Label PDFs: one 4 x 6 in page per label whose barcodes, rendered by
// pdftoppm and read by zbarimg, give back each label's reference and postal
// code; the PDF sink writes one file per run, hands the labels so far over
// as a file of their own, writes nothing for an empty run, and after a
// failed write writes the run again whole, once.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "printing/pdf_label.h"
#include "support/barcode_reader.h"
#include "support/sample_label.h"
#include "support/temp_dir.h"
#include "support/test_seams.h"

namespace shiptab {
namespace {

// Lets barcodes be compared without regard to the order in which the reader finds them on a page.
// The copy leaves the caller's vector as it was.
std::vector<std::string> Sorted(std::vector<std::string> values) {
  std::sort(values.begin(), values.end());
  return values;
}

// Other files in the folder are passed over. Directory iteration has no fixed order, so the paths
// are sorted. A missing folder makes the iterator throw, so the folder must exist before the call.
std::vector<std::string> Files(const std::string& folder) {
  std::vector<std::string> files;
  for (const auto& entry : std::filesystem::directory_iterator(folder))
    if (entry.path().extension() == ".pdf") files.push_back(entry.path().string());
  std::sort(files.begin(), files.end());
  return files;
}

class PdfLabelTest : public TempDirTest {
 protected:
  void SetUp() override {
    const std::string why = WhyNoBarcodeTools();
    if (!why.empty()) GTEST_SKIP() << why;
    TempDirTest::SetUp();
    // Fixes the date that begins the file names, which the sink test expects to be 2024-06-14.
    seams_.FixToday({2024, 6, 14});
  }
  // GoogleTest calls this even when SetUp skipped the test, so both steps also run without the
  // set-up they undo.
  void TearDown() override {
    seams_.Restore();
    TempDirTest::TearDown();
  }
  TestSeams seams_;
};

TEST_F(PdfLabelTest, EachLabelIsA4By6PageWhoseBarcodesReadBack) {
  // The hex escape stops at T, which is not a hex digit; a letter from A to F in that place would
  // be taken into the escape.
  LabelFields cod = SampleLabel("RF-0099>1", "V3B 1A1", "LONGUEUIL M\x82TAUX ^ ~ INC");  // cp437 130: e acute
  cod.kind = LabelFields::Kind::kCodTag;
  cod.codAmount = "1250.00";
  cod.instructions = "CERTIFIED CHECK";
  cod.state = "BRITISH COLUMBIA";
  const std::vector<LabelFields> labels = {SampleLabel("10045", "62701", "BAXTER HARDWARE"),
                                           SampleLabel("10046", "M5H 2N2", std::string(30, 'W')), cod};
  Result<std::string> pdf = RenderLabelsPdf(labels, "Shipping labels");
  ASSERT_TRUE(pdf.ok()) << pdf.status().message();
  WriteFile("labels.pdf", *pdf);
  const std::string path = (dir_ / "labels.pdf").string();

  // PDF points are 72 to the inch, so 4 x 6 inches is 288 x 432, once for each of the three
  // labels.
  EXPECT_EQ(PdfPageSizes(path), std::vector<std::string>(3, "288 x 432 pts"));
  const std::vector<std::vector<std::string>> pages = PdfPageBarcodes(path);
  // Stops the test on a wrong count, since the loop indexes pages by label number.
  ASSERT_EQ(pages.size(), labels.size());
  for (size_t i = 0; i < labels.size(); ++i) {
    // The page must carry exactly these two codes. A third barcode, another symbology or a code
    // from a neighbouring label makes the lists differ.
    EXPECT_EQ(Sorted(pages[i]), Sorted({"CODE-128:" + labels[i].reference, "CODE-128:" + labels[i].zip}))
        << "page " << i + 1;
  }
}

TEST_F(PdfLabelTest, TheSinkWritesOneFilePerRunAndEachHandOver) {
  // The sink is built before its folder exists; the folder is needed only once a run is written.
  PdfLabelSink sink("labels");
  std::filesystem::create_directory("labels");
  sink.BeginRun("Shipping labels");
  sink.EndRun();
  EXPECT_TRUE(Files("labels").empty()) << "an empty run writes nothing";

  sink.BeginRun("Shipping labels");
  sink.Add(SampleLabel("10001", "62701", "A"));
  // Writes label 10001 to a file now and leaves the run open, so the labels added later go into a
  // second file without repeating it.
  sink.HandOverRun();  // before the alignment question
  sink.Add(SampleLabel("10002", "62702", "B"));
  sink.BeginRun("COD tags");  // a run inside the run is part of it
  sink.Add(SampleLabel("10003", "62703", "C"));
  // Closes only the inner run. The count below is still 1, the handed-over file, because labels
  // 10002 and 10003 wait for the outer EndRun.
  sink.EndRun();
  EXPECT_EQ(Files("labels").size(), 1u);
  sink.EndRun();

  const std::vector<std::string> files = Files("labels");
  ASSERT_EQ(files.size(), 2u);
  EXPECT_EQ(std::filesystem::path(files[0]).filename().string().find("2024-06-14-"), 0u);
  EXPECT_NE(files[0].find("-shipping-labels"), std::string::npos);
  // One page was handed over and two came with the end of the run. Adding the counts makes it
  // irrelevant which file sorts first.
  EXPECT_EQ(PdfPageCount(files[0]) + PdfPageCount(files[1]), 3);
  std::vector<std::string> references;
  for (const std::string& file : files)
    for (const std::vector<std::string>& page : PdfPageBarcodes(file))
      for (const std::string& code : page) references.push_back(code);
  // Six codes for three labels: a label written to both files would appear twice here, and a lost
  // one would be absent.
  EXPECT_EQ(Sorted(references), Sorted({"CODE-128:10001", "CODE-128:62701", "CODE-128:10002", "CODE-128:62702",
                                        "CODE-128:10003", "CODE-128:62703"}));
}

// Covers the retry rule: a failed EndRun keeps the run open with its labels, and the caller
// repeats EndRun alone, without adding the labels again.
TEST_F(PdfLabelTest, AFailedWriteIsWrittenWholeOnceOnTheNextEnd) {
  PdfLabelSink sink("gone");
  sink.BeginRun("COD tags");
  sink.Add(SampleLabel("10001", "62701", "A"));
  sink.Add(SampleLabel("10002", "62702", "B"));
  EXPECT_THROW(sink.EndRun(), PlatformFailure) << "the folder is not there";
  // Still in the run, so the labels have not been dropped with the exception.
  EXPECT_TRUE(sink.inRun());
  std::filesystem::create_directory("gone");
  sink.EndRun();
  EXPECT_FALSE(sink.inRun());
  const std::vector<std::string> files = Files("gone");
  ASSERT_EQ(files.size(), 1u);
  EXPECT_EQ(PdfPageCount(files[0]), 2);
  // No run is open any more, and EndRun must then do nothing rather than write the two labels
  // again.
  sink.EndRun();
  EXPECT_EQ(Files("gone").size(), 1u) << "ending again writes nothing more";
}

}  // namespace
}  // namespace shiptab
