// The shiptab-pdf program run as a user runs it: a printer file in, a PDF
// out with the same pages and text as the PDF destination makes; wrong
// arguments and unreadable input told on standard error.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

#include "printing/paper_layout.h"
#include "printing/pdf_printout.h"
#include "support/pdf_text.h"
#include "support/temp_dir.h"

namespace shiptab {
namespace {

// Runs the built program through the shell and compares its PDF with one rendered in-process from
// the same bytes. RunProgram passes relative names, so it relies on the fixture having made the
// temporary directory current. Each run leaves its exit code as the result and its two output
// streams in files that the test then reads.
const std::string kProgram = std::string(SHIPTAB_BIN_DIR) + "/shiptab-pdf";

// The redirections truncate out.txt and err.txt on each call, so a test must read them before the
// next run. The arguments reach the shell unquoted, and -1 stands for a run that did not exit
// normally.
int RunProgram(const std::string& arguments) {
  const int status = std::system((kProgram + " " + arguments + " >out.txt 2>err.txt").c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

class ShiptabPdfTest : public TempDirTest {
 protected:
  void SetUp() override {
    const std::string why = WhyNoPdfTools();
    // GTEST_SKIP returns from SetUp, so the base set-up is not reached and the test body does not
    // run.
    if (!why.empty()) GTEST_SKIP() << why;
    TempDirTest::SetUp();
  }
};

TEST_F(ShiptabPdfTest, TurnsAPrinterFileIntoThePdfOfItsPages) {
  std::ifstream in(std::string(SHIPTAB_FIXTURES_DIR) + "/manifest_golden.prn", std::ios::binary);
  const std::string manifest((std::istreambuf_iterator<char>(in)), {});
  WriteFile("lpt1.prn", manifest);
  ASSERT_EQ(RunProgram("lpt1.prn day.pdf"), 0) << ReadFile("err.txt");
  WriteFile("port.pdf", RenderedPdf(manifest, "lpt1.prn"));
  EXPECT_EQ(PdfPageCount("day.pdf"), 4);
  const double pitch = 72.0 / kPitchEpsonCondensed;
  const TextPages read = PdfTextPages("day.pdf", pitch, 4);
  EXPECT_EQ(read, PdfTextPages("port.pdf", pitch, 4));
  EXPECT_EQ(read, PrinterTextPages(manifest));
}

TEST_F(ShiptabPdfTest, WrongArgumentsAndMissingInputAreTold) {
  EXPECT_EQ(RunProgram(""), 2);
  EXPECT_NE(ReadFile("err.txt").find("usage: shiptab-pdf IN.prn OUT.pdf"), std::string::npos);
  EXPECT_EQ(RunProgram("a b c"), 2);
  EXPECT_EQ(RunProgram("missing.prn out.pdf"), 1);
  EXPECT_NE(ReadFile("err.txt").find("cannot read missing.prn"), std::string::npos) << ReadFile("err.txt");
  // Unreadable input must be found before the output is created, so no empty PDF is left behind.
  EXPECT_FALSE(std::filesystem::exists("out.pdf"));
  EXPECT_EQ(RunProgram("--help"), 0);
  EXPECT_NE(ReadFile("out.txt").find("usage:"), std::string::npos);
}

}  // namespace
}  // namespace shiptab
