// PDFs of printouts read back with the poppler tools: the golden manifest's
// text line for line and page for page, 133 compressed columns across a
// page, no control byte shown, bold where a mode asks; and the PDF folder
// and archive ports that write them.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iterator>
#include <string>

#include "platform/clock.h"
#include "platform/failure.h"
#include "printing/paper_layout.h"
#include "printing/pdf_printer_port.h"
#include "printing/pdf_printout.h"
#include "support/pdf_text.h"
#include "support/temp_dir.h"
#include "support/test_seams.h"

namespace shiptab {
namespace {

// Binary mode keeps carriage returns and form feeds as they are stored. A file that cannot be
// opened gives an empty string, not an error.
std::string Fixture(const std::string& name) {
  std::ifstream in(std::string(SHIPTAB_FIXTURES_DIR) + "/" + name, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

size_t Count(const std::string& bytes, char ch) {
  size_t n = 0;
  for (char c : bytes) n += c == ch;
  return n;
}

// Columns of the left margin at `pitch` characters per inch.
size_t MarginColumns(double pitch) { return static_cast<size_t>(std::lround(kLeftMargin / (72.0 / pitch))); }

class PdfPrintoutTest : public TempDirTest {
 protected:
  // The tools are checked first, so a machine without them skips the test before a directory is
  // set up.
  void SetUp() override {
    const std::string why = WhyNoPdfTools();
    if (!why.empty()) GTEST_SKIP() << why;
    TempDirTest::SetUp();
  }
  // Writes the PDF under `name` in the test's directory and returns the full path, which the
  // command line tools are given.
  std::string Render(const std::string& bytes, const std::string& name) {
    WriteFile(name, RenderedPdf(bytes, name));
    return (dir_ / name).string();
  }
};

TEST_F(PdfPrintoutTest, TheGoldenManifestReadsBackAsItsPrinterText) {
  const std::string manifest = Fixture("manifest_golden.prn");  // Epson, compressed throughout
  const std::string pdf = Render(manifest, "manifest.pdf");
  // Each form feed starts another sheet, so n of them make n + 1 pages, the last one empty when
  // the text closes with a form feed.
  EXPECT_EQ(PdfPageCount(pdf), static_cast<int>(Count(manifest, '\f')) + 1);
  const TextPages printed = PrinterTextPages(manifest);
  // The reader turns positions on the page back into columns, so it needs the width of a column in
  // points, 72 / pitch, and the number of margin columns to take off. Another pitch than the one
  // printed would shift the text.
  const TextPages read = PdfTextPages(pdf, 72.0 / kPitchEpsonCondensed, MarginColumns(kPitchEpsonCondensed));
  ASSERT_EQ(printed.back(), std::vector<std::string>{});  // the closing form feed's empty page
  EXPECT_EQ(read, printed);
  // The path goes through a shell command in single quotes, so it must not contain one. Letter
  // paper is 8.5 x 11 inches, 612 x 792 points.
  EXPECT_NE(CommandOutput("/usr/bin/pdfinfo '" + pdf + "'").find("612 x 792 pts (letter)"), std::string::npos);
}

TEST_F(PdfPrintoutTest, OneHundredThirtyThreeCompressedColumnsFitThePageWidth) {
  std::string line;
  // Repeating digits make a lost or shifted column visible: column 12 must hold a 2. The last
  // index, 132, would also be a 2 and becomes Z, so a cut right edge cannot pass unnoticed.
  for (int i = 0; i < 133; ++i) line += static_cast<char>('0' + i % 10);
  line.back() = 'Z';  // the last column is seen
  struct Printer {
    const char* name;
    std::string compressed;
    double pitch;
  };
  const std::string laserJet = "\x1b&l0O\x1b(s0B\x1b&k2S\x1b(10U";
  for (const Printer& printer : {Printer{"Epson", "\x0f", kPitchEpsonCondensed}, Printer{"Okidata", "\x1d", kPitchOkidataCompressed},
                                 Printer{"LaserJet", laserJet, kPitchLaserJetCompressed}}) {
    SCOPED_TRACE(printer.name);
    // The mode sequence stands on a line of its own, as the printer channel sends it. That line is
    // blank on paper and is not among the lines expected back.
    const std::string pdf = Render(printer.compressed + "\r\n" + line + "\r\n", std::string(printer.name) + ".pdf");
    EXPECT_EQ(PdfTextPages(pdf, 72.0 / printer.pitch, MarginColumns(printer.pitch)), TextPages{{line}});
  }
}

TEST_F(PdfPrintoutTest, ControlBytesAreNeverShownAndBoldUsesTheBoldFace) {
  std::string bytes = "PLAIN";
  for (int code = 0; code < 32; ++code) {
    // Line feed, form feed and carriage return move the paper or the carriage, and escape would
    // take the bytes after it into a sequence. Among those left, 15 and 29 select compressed
    // print, but 18 and 30 come later in the count and return to the normal pitch, so HEAVY is
    // printed at 10 characters per inch.
    if (code != 10 && code != 12 && code != 13 && code != 27) bytes += static_cast<char>(code);
  }
  // The first sequence turns bold on and the second turns it off; DEL follows and must not show
  // either.
  bytes += "\x1b(s3BHEAVY\x1b(s0B\x7f\r\n";
  const std::string pdf = Render(bytes, "controls.pdf");
  const TextPages read = PdfTextPages(pdf, 72.0 / kPitchNormal, MarginColumns(kPitchNormal));
  ASSERT_EQ(read.size(), 1u);
  ASSERT_EQ(read[0].size(), 1u);
  // The tab of the control range moves to column 8; nothing else takes room.
  EXPECT_EQ(read[0][0], "PLAIN   HEAVY");
  const std::string fonts = PdfFonts(pdf);
  EXPECT_NE(fonts.find("DejaVuSansMono-Bold"), std::string::npos) << fonts;
  // The space after the name matters: without it the search would also match the start of
  // DejaVuSansMono-Bold and pass with no regular face in the file.
  EXPECT_NE(fonts.find("DejaVuSansMono "), std::string::npos) << fonts;
}

// Only the date is fixed, not the time of day. The two copies may fall in the same second, where
// the second one needs the suffix -2, or in different seconds, where both go without it.
TEST_F(PdfPrintoutTest, TheFolderPortMakesOneNamedFilePerPrintoutAndNeverReplacesOne) {
  TestSeams seams;
  seams.FixToday({2024, 6, 14});
  ASSERT_TRUE(PreparePdfFolder("archive").ok());  // made when missing
  PdfFolderPrinterPort port("archive");
  for (int copy = 0; copy < 2; ++copy) {
    port.BeginJob({"Manifest 123 456 78", true});
    port.Write("\x0f\r\nCOPY\r\n");
    port.Write("\f");
    port.EndJob();
  }
  // Restored before the assertions, so that a failing ASSERT cannot leave the date fixed for later
  // tests.
  seams.Restore();
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator("archive")) names.push_back(entry.path().filename());
  std::sort(names.begin(), names.end());
  ASSERT_EQ(names.size(), 2u);
  // 2024-06-14-HHMMSS-manifest-123-456-78.pdf, the second with -2 before .pdf
  for (const std::string& file : names) {
    // Keeps substr(17) below from throwing on a name that is too short.
    ASSERT_GE(file.size(), 18u) << file;
    EXPECT_EQ(file.substr(0, 11), "2024-06-14-") << file;
    // The date and its dash fill positions 0 to 10. The first non-digit from 11 on must be at 17,
    // which leaves exactly six digits for the time.
    EXPECT_EQ(file.find_first_not_of("0123456789", 11), 17u) << file;
    const std::string rest = file.substr(17);
    EXPECT_TRUE(rest == "-manifest-123-456-78.pdf" || rest == "-manifest-123-456-78-2.pdf") << file;
  }
  EXPECT_NE(names[0], names[1]);
  // The form feed after COPY opens a second, empty page.
  for (const std::string& file : names) EXPECT_EQ(PdfPageCount("archive/" + file), 2);
}

// PDFs and the folders made for them take the data directory's modes,
// whatever the umask: a directory of one user 0600 and 0700, a shared one
// (setgid) 0660 and 2770 with its group. Nothing is readable by the world.
TEST_F(PdfPrintoutTest, PdfFilesAndFoldersTakeTheDataDirectorysModes) {
  // Root may give the directory any group, so a foreign one is used. Another user can count only
  // on a group of their own, and the test still runs with that.
  const gid_t group = geteuid() == 0 ? 65534 : getegid();
  const struct {
    const char* what;
    mode_t directory, folder, file;
  } cases[] = {{"one user's directory", 0700, 0700, 0600}, {"a shared directory", 02770, 02770, 0660}};
  // This mask would turn 0660 into 0640 and 2770 into 2750, so the expected modes appear only if
  // the code sets them regardless of it.
  const mode_t previous = umask(022);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // A folder left from the case before would still have that case's mode.
    std::filesystem::remove_all("archive");
    if (c.directory & S_ISGID) {
      // The user id -1 leaves the owner unchanged; only the group is set.
      ASSERT_EQ(chown(".", static_cast<uid_t>(-1), group), 0);
    }
    ASSERT_EQ(chmod(".", c.directory), 0);
    ASSERT_TRUE(PreparePdfFolder("archive").ok());
    PdfFolderPrinterPort port("archive");
    port.BeginJob({"Manifest", true});
    port.Write("COPY\r\n\f");
    port.EndJob();
    struct stat folder {}, file {};
    ASSERT_EQ(stat("archive", &folder), 0);
    ASSERT_EQ(stat(port.lastFile().c_str(), &file), 0) << port.lastFile();
    // The mask 07777 drops the file type bits but keeps setgid, which the shared case expects on
    // the folder.
    EXPECT_EQ(folder.st_mode & 07777, c.folder);
    EXPECT_EQ(file.st_mode & 07777, c.file);
    if (c.directory & S_ISGID) {
      EXPECT_EQ(folder.st_gid, group);
      EXPECT_EQ(file.st_gid, group);
    }
  }
  umask(previous);
  // Takes away the shared mode again, leaving the directory to its owner alone.
  ASSERT_EQ(chmod(".", 0700), 0);
}

TEST_F(PdfPrintoutTest, AFolderThatCannotTakeTheFileFailsAndTheRetryWritesItOnce) {
  ASSERT_TRUE(PreparePdfFolder("archive").ok());
  PdfFolderPrinterPort port("archive");
  port.BeginJob({"Shipping labels", false});
  port.Write("LABEL\r\n");
  // remove refuses a folder with something in it, so this also shows that Write has put no file
  // there before EndJob.
  std::filesystem::remove("archive");
  // A plain file now has the folder's name, so no path below it can be created.
  WriteFile("archive", "not a folder");
  try {
    // Caught by hand instead of with EXPECT_THROW, because the kind of the failure is checked too.
    port.EndJob();
    ADD_FAILURE() << "the printout ended without its file";
  } catch (const PlatformFailure& failure) {
    EXPECT_EQ(failure.kind(), FailureKind::PathNotFound);
  }
  EXPECT_TRUE(port.inJob());
  std::filesystem::remove("archive");
  std::filesystem::create_directory("archive");
  // The job kept its bytes through the failure, so ending it again is enough; LABEL is not written
  // a second time.
  port.EndJob();
  EXPECT_FALSE(port.inJob());
  ASSERT_EQ(std::distance(std::filesystem::directory_iterator("archive"), {}), 1);
  // At 10 characters per inch a column is 72 / 10 = 7.2 points wide.
  EXPECT_EQ(PdfTextPages(port.lastFile(), 7.2, MarginColumns(kPitchNormal)), TextPages{{"LABEL"}});
}

TEST_F(PdfPrintoutTest, TheArchiveKeepsManifestsOnlyAndRetriesWhatFailed) {
  ASSERT_TRUE(PreparePdfFolder("kept").ok());
  auto memory = std::make_unique<MemoryPrinterPort>();
  // Moving the unique_ptr hands over ownership but leaves the object where it is, so this
  // reference stays good for as long as `port` lives.
  MemoryPrinterPort& paper = *memory;
  PdfArchivePrinterPort port(std::move(memory), "kept");

  // The second member of the job decides what the archive keeps: false reaches the paper only,
  // true is also written as a PDF. The folder port above writes both kinds.
  port.BeginJob({"Shipping labels", false});
  port.Write("LABEL\r\n");
  port.EndJob();
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator("kept"), {}), 0);

  port.BeginJob({"Manifest 123 456 78", true});
  // Makes the next write fail after 3 bytes, so DET is already on the paper when the exception
  // comes.
  paper.FailWrite(1, FailureKind::PrinterOutOfPaper, 3);
  EXPECT_THROW(port.Write("DETAIL LINE\r\n"), PlatformFailure);
  port.Write("DETAIL LINE\r\n");  // the retry of the failed request
  // The paper refuses the end of the job first, and no PDF may exist until it has accepted it. The
  // second EndJob then does both.
  paper.FailJobEnd(FailureKind::DeviceUnavailable);
  EXPECT_THROW(port.EndJob(), PlatformFailure);
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator("kept"), {}), 0);
  port.EndJob();
  EXPECT_FALSE(port.inJob());

  EXPECT_EQ(paper.bytes(), "LABEL\r\nDETDETAIL LINE\r\n");  // the paper got the part line too
  ASSERT_EQ(paper.jobs().size(), 2u);
  EXPECT_TRUE(paper.jobs()[1].ended);
  ASSERT_EQ(std::distance(std::filesystem::directory_iterator("kept"), {}), 1);
  // The archive takes in text only from a write that succeeded, so the failed attempt leaves no
  // DET in the PDF.
  EXPECT_EQ(PdfTextPages(port.lastFile(), 7.2, MarginColumns(kPitchNormal)), TextPages{{"DETAIL LINE"}});  // the PDF has it once
}

// Letters become lower case and each run of other characters becomes one dash, with none at either
// end: the colon and blank after "chart" give a single dash. Slashes and dots go the same way, so
// a title cannot lead out of the folder, and a title with nothing left becomes "printout".
TEST(PdfFileStemTest, TitlesBecomeFileNames) {
  EXPECT_EQ(PrintoutFileStem("Manifest 123 456 78"), "manifest-123-456-78");
  EXPECT_EQ(PrintoutFileStem("  Zone chart: US / 2024 "), "zone-chart-us-2024");
  EXPECT_EQ(PrintoutFileStem("../../etc/passwd"), "etc-passwd");
  EXPECT_EQ(PrintoutFileStem("***"), "printout");
}

}  // namespace
}  // namespace shiptab
