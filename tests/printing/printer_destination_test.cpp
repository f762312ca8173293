// The printer destinations the command line and the environment accept, and
// the ones they refuse, as one table.
#include <gtest/gtest.h>

#include <string>

#include "printing/printer_destination.h"

namespace shiptab {
namespace {

// The text is a std::string, not a pointer, so that a row can be built at run time, like the queue
// name of 127 characters.
struct GoodCase {
  std::string text;
  DestinationKind kind;
  std::string target;
};

// Text must survive parsing and writing back unchanged, down to the closing slash of a folder. The
// empty target of "queue:" is valid, while the same gap after file: or pdf: is refused in the next
// test.
TEST(PrinterDestinationTest, GoodFormsAndTheirTextRoundTrip) {
  const GoodCase cases[] = {
      {"file:lpt1.prn", DestinationKind::File, "lpt1.prn"},
      {"file:/dev/usb/lp0", DestinationKind::File, "/dev/usb/lp0"},
      {"file:out dir/a:b.prn", DestinationKind::File, "out dir/a:b.prn"},  // only the first colon splits
      {"queue:laser", DestinationKind::Queue, "laser"},
      {"queue:Office_Laser-2@desk", DestinationKind::Queue, "Office_Laser-2@desk"},
      {"queue:", DestinationKind::Queue, ""},  // the scheduler's default queue
      {"pdf:archive", DestinationKind::Pdf, "archive"},
      {"pdf:/var/spool/manifests/", DestinationKind::Pdf, "/var/spool/manifests/"},
      {"queue:" + std::string(127, 'q'), DestinationKind::Queue, std::string(127, 'q')},
  };
  for (const GoodCase& c : cases) {
    SCOPED_TRACE(c.text);
    const Result<PrinterDestination> parsed = ParsePrinterDestination(c.text);
    ASSERT_TRUE(parsed.ok()) << parsed.status().message();
    EXPECT_EQ(parsed->kind, c.kind);
    EXPECT_EQ(parsed->target, c.target);
    EXPECT_EQ(DestinationText(*parsed), c.text);
  }
}

struct BadCase {
  std::string text;
  std::string errorPart;  // a piece the one-line error must hold
};

TEST(PrinterDestinationTest, RefusedFormsSayWhyOnOneLine) {
  // Schemes are case sensitive, so FILE is unknown. The queue name of 128 characters is one over
  // the longest accepted, and its error must state the limit. The last row passes its length, 8,
  // because the string would otherwise end before the NUL and read as "file:a".
  const BadCase cases[] = {
      {"", "empty"},
      {"lpt1.prn", "no scheme"},
      {"lpt:1", "unknown scheme \"lpt\""},
      {"FILE:lpt1.prn", "unknown scheme \"FILE\""},
      {"printer:laser", "unknown scheme"},
      {":laser", "unknown scheme \"\""},
      {"file:", "names no file"},
      {"pdf:", "names no folder"},
      {"queue:office laser", "blanks"},
      {"queue: laser", "blanks"},
      {"queue:a/b", "character /"},
      {"queue:a#b", "character #"},
      {"queue:a\"b", "character \""},
      {"queue:a\tb", "control"},
      {"queue:" + std::string(128, 'q'), "127"},
      {std::string("file:a\0b", 8), "NUL"},
  };
  for (const BadCase& c : cases) {
    SCOPED_TRACE(c.text);
    const Result<PrinterDestination> parsed = ParsePrinterDestination(c.text);
    ASSERT_FALSE(parsed.ok());
    EXPECT_EQ(parsed.status().code(), Status::Code::kInvalidArgument);
    const std::string& error = parsed.status().message();
    // Only a piece of the message is required, so its wording can change as long as it still names
    // the cause.
    EXPECT_NE(error.find(c.errorPart), std::string::npos) << error;
    EXPECT_EQ(error.find('\n'), std::string::npos) << error;
  }
}

// The default is checked as text and as a value: parsing its text must give an equal destination,
// so naming it explicitly is the same as leaving it out.
TEST(PrinterDestinationTest, DefaultIsTheFileLpt1) {
  EXPECT_EQ(DestinationText(DefaultPrinterDestination()), "file:lpt1.prn");
  const Result<PrinterDestination> parsed = ParsePrinterDestination("file:lpt1.prn");
  ASSERT_TRUE(parsed.ok());
  EXPECT_EQ(*parsed, DefaultPrinterDestination());
}

}  // namespace
}  // namespace shiptab
