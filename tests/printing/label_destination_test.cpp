// Label destinations: the forms read and written back, the wrong ones
// refused in one line, and the sinks made from them at start-up: a PDF
// folder made when missing, ZPL appended to a file one run after another,
// a scheduler that does not answer refused before the program starts.
#include <gtest/gtest.h>

#include <cups/cups.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "printing/label_destination.h"
#include "printing/zpl_label.h"
#include "support/temp_dir.h"

namespace shiptab {
namespace {

// Every accepted row must come back from LabelDestinationText exactly as it was typed, so the
// parser may not tidy a path or fill in the empty queue name of "zpl:queue:".
TEST(LabelDestinationTest, FormsReadBackAndWrongOnesAreRefusedInOneLine) {
  struct Case {
    const char* text;
    const char* readBack;  // null: refused
    // Compared only in refused rows, where it is a piece of the message; accepted rows leave it
    // empty.
    const char* errorPart;
  };
  const Case cases[] = {
      {"zpl:queue:zebra", "zpl:queue:zebra", ""},
      {"zpl:queue:", "zpl:queue:", ""},
      {"zpl:file:/dev/usb/lp0", "zpl:file:/dev/usb/lp0", ""},
      {"zpl:file:labels.zpl", "zpl:file:labels.zpl", ""},
      {"pdf:labels", "pdf:labels", ""},
      {"pdf:/srv/shipping/labels", "pdf:/srv/shipping/labels", ""},
      {"", nullptr, "is empty"},
      {"zebra", nullptr, "is not one of zpl:queue:NAME"},
      {"queue:zebra", nullptr, "is not one of"},
      {"file:labels.zpl", nullptr, "is not one of"},
      {"ZPL:queue:zebra", nullptr, "is not one of"},
      {"zpl:", nullptr, "names no queue or file"},
      {"zpl:pdf:labels", nullptr, "ZPL goes to a queue or a file"},
      {"zpl:queue:my zebra", nullptr, "blanks"},
      {"zpl:file:", nullptr, "names no file"},
      {"pdf:", nullptr, "names no folder"},
      {"zpl:lpt:1", nullptr, "unknown scheme"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    Result<LabelDestination> parsed = ParseLabelDestination(c.text);
    // A refused row ends at the continue below, because a failed result holds no destination to
    // write back.
    if (c.readBack == nullptr) {
      ASSERT_FALSE(parsed.ok());
      EXPECT_TRUE(parsed.status().Is(Status::Code::kInvalidArgument));
      EXPECT_NE(parsed.status().message().find(c.errorPart), std::string::npos) << parsed.status().message();
      EXPECT_EQ(parsed.status().message().find('\n'), std::string::npos);
      continue;
    }
    ASSERT_TRUE(parsed.ok()) << parsed.status().message();
    EXPECT_EQ(LabelDestinationText(*parsed), c.readBack);
  }
  // The explicit length of 7 keeps the NUL and the b in the string. Built from the bare literal,
  // it would end at "pdf:a", which has the form of an ordinary folder destination.
  EXPECT_FALSE(ParseLabelDestination(std::string("pdf:a\0b", 7)).ok());
}

class LabelSinkSetupTest : public TempDirTest {};

// Each destination here is parsed and dereferenced without a check, so its text has to be a form
// that parses.
TEST_F(LabelSinkSetupTest, APdfFolderIsMadeAndZplIsAppendedToItsFile) {
  Result<std::unique_ptr<LabelSink>> pdf = OpenLabelDestination(*ParseLabelDestination("pdf:new-folder"));
  ASSERT_TRUE(pdf.ok()) << pdf.status().message();
  EXPECT_TRUE(std::filesystem::is_directory("new-folder"));

  // A plain file already holds the folder's name. The whole message is compared, so it has to name
  // both the setting and the path.
  WriteFile("not-a-folder", "x");
  Result<std::unique_ptr<LabelSink>> refused = OpenLabelDestination(*ParseLabelDestination("pdf:not-a-folder"));
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.status().message(), "labels: PDF folder \"not-a-folder\" is not a folder");

  Result<std::unique_ptr<LabelSink>> zpl = OpenLabelDestination(*ParseLabelDestination("zpl:file:labels.zpl"));
  ASSERT_TRUE(zpl.ok()) << zpl.status().message();
  LabelFields first;
  first.company = "BAXTER HARDWARE";
  first.reference = "10045";
  // The two labels differ only in their reference, which is enough to show their order in the
  // file.
  LabelFields second = first;
  second.reference = "10046";
  // Each label gets a run of its own on the same sink. If beginning a run emptied the file, only
  // reference 10046 would be left.
  for (const LabelFields* label : {&first, &second}) {
    (*zpl)->BeginRun("Shipping labels");
    (*zpl)->Add(*label);
    (*zpl)->EndRun();
  }
  (*zpl)->Close();
  // Read after Close, when the sink has finished with the file. The bytes must be the two labels
  // back to back, with no separator or run title between them.
  EXPECT_EQ(ReadFile("labels.zpl"), ZplOfLabel(first) + ZplOfLabel(second));
}

TEST_F(LabelSinkSetupTest, AQueueOnASchedulerThatDoesNotAnswerIsRefused) {
  // Nothing creates a socket at this path in the fresh directory, so a connection to it cannot
  // succeed.
  const std::string socket = (dir_ / "no-cups.sock").string();
  setenv("CUPS_SERVER", socket.c_str(), 1);
  cupsSetServer(socket.c_str());
  Result<std::unique_ptr<LabelSink>> sink = OpenLabelDestination(*ParseLabelDestination("zpl:queue:zebra"));
  // Both settings are undone before the first assertion: a failing ASSERT returns at once, and
  // later tests in this process would otherwise still be pointed at the dead socket.
  unsetenv("CUPS_SERVER");
  cupsSetServer(nullptr);
  ASSERT_FALSE(sink.ok());
  EXPECT_TRUE(sink.status().Is(Status::Code::kUnavailable));
  EXPECT_EQ(sink.status().message(), "labels: the print scheduler at " + socket + " does not answer");
}

}  // namespace
}  // namespace shiptab
