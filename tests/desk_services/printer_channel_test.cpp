// The printer channel's bytes as the memory port receives them: automatic
// line ends at the width, control codes, form feeds, full lines, and the
// control sequences of every printer type and mode.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "desk_services/printer_channel.h"
#include "printing/printer_port.h"
#include "support/test_seams.h"

namespace shiptab {
namespace {

std::string Bytes(std::initializer_list<int> codes) {
  std::string s;
  for (int c : codes) s += static_cast<char>(c);
  return s;
}

class PrinterChannelTest : public ::testing::Test {
 protected:
  void SetUp() override {
    port = &seams_.UsePrinterPort(std::make_unique<MemoryPrinterPort>());
    seams_.ResetPrinterChannel();
  }
  void TearDown() override { seams_.Restore(); }
  TestSeams seams_;
  MemoryPrinterPort* port = nullptr;
};

TEST_F(PrinterChannelTest, LinesEndAutomaticallyAtTheWidth) {
  const std::string text133(133, 'x');
  // Width 80: a 133-character text is broken after its 80th character.
  Printer().PrintText(text133);
  EXPECT_EQ(port->bytes(), std::string(80, 'x') + "\r\n" + std::string(53, 'x'));
  EXPECT_EQ(Printer().column(), 53);

  // Width 133: the same text ends its own line; the next text starts a new one.
  port->Clear();
  Printer().Reset();
  Printer().SetWidth(133);
  Printer().PrintText(text133);
  Printer().PrintText("NEXT");
  EXPECT_EQ(port->bytes(), text133 + "\r\nNEXT");
  EXPECT_EQ(Printer().column(), 4);

  // The column carries across requests: two pieces make one line of 133.
  port->Clear();
  Printer().Reset();
  Printer().SetWidth(133);
  Printer().PrintText(std::string(100, 'a'));
  Printer().PrintLine(std::string(40, 'b'));
  EXPECT_EQ(port->bytes(),
            std::string(100, 'a') + std::string(33, 'b') + "\r\n" + std::string(7, 'b') + "\r\n");
  EXPECT_EQ(Printer().column(), 0);
}

TEST_F(PrinterChannelTest, Width255NeverBreaksAndWidthStaysSet) {
  Printer().SetWidth(255);
  const std::string text(600, 'm');
  Printer().PrintLine(text);
  EXPECT_EQ(port->bytes(), text + "\r\n");
  EXPECT_EQ(Printer().width(), 255) << "nothing sets the width back";
}

TEST_F(PrinterChannelTest, ControlCodesAndFormFeedAreNotColumns) {
  // Escape sequences: the control bytes do not count, printable letters do.
  Printer().PrintText(Bytes({27, 15, 18, 12, 10}));
  EXPECT_EQ(Printer().column(), 0);
  Printer().PrintText(Bytes({27, 80}));  // "P" counts
  EXPECT_EQ(Printer().column(), 1);
  Printer().FormFeed();
  EXPECT_EQ(Printer().column(), 1) << "a form feed is not a column and ends no line";
  EXPECT_EQ(port->bytes(), Bytes({27, 15, 18, 12, 10, 27, 80, 12}));

  // 13 returns to column 0; 8 goes back one, not below 0.
  port->Clear();
  Printer().Reset();
  Printer().PrintText(std::string(79, 'c') + "\r" + std::string(79, 'd'));
  EXPECT_EQ(Printer().column(), 79);
  EXPECT_EQ(port->bytes().find("\n"), std::string::npos) << "no line end was due";
  Printer().PrintText("\b\bee");
  EXPECT_EQ(Printer().column(), 79);
  Printer().PrintText("f");
  EXPECT_EQ(port->bytes().substr(port->bytes().size() - 3), "f\r\n");
  Printer().PrintText("\b\b\bg");
  EXPECT_EQ(Printer().column(), 1);
}

TEST_F(PrinterChannelTest, FullLineEndsExactlyOnce) {
  Printer().SetWidth(133);
  Printer().PrintFullLine(std::string(133, 'z'));
  Printer().PrintFullLine(std::string(132, 'y'));
  Printer().PrintFullLine("");
  EXPECT_EQ(port->bytes(),
            std::string(133, 'z') + "\r\n" + std::string(132, 'y') + "\r\n" + "\r\n");
  // A plain PrintLine of a full line gives the automatic end and its own.
  port->Clear();
  Printer().PrintLine(std::string(133, 'z'));
  EXPECT_EQ(port->bytes(), std::string(133, 'z') + "\r\n\r\n");
}

TEST_F(PrinterChannelTest, ModeSequencesOfEveryPrinterType) {
  const std::string laserNormal = Bytes({27, 38, 108, 48, 79, 27, 40, 115, 48, 66, 27, 38, 107,
                                         48, 83, 27, 40, 49, 48, 85});
  std::string laserCompressed = laserNormal;
  laserCompressed[13] = 50;  // ESC & k 2 S: pitch mode 2
  struct Case { int type, mode; std::string bytes; };
  const std::vector<Case> cases{
      {1, 1, Bytes({18, 27, 80})}, {1, 2, Bytes({15})}, {1, 3, Bytes({18, 27, 80})},
      {1, 4, Bytes({18, 27, 87, 1})}, {1, 5, Bytes({18, 27, 87, 0})},
      {2, 1, laserNormal}, {2, 2, laserCompressed}, {2, 3, Bytes({27, 69})}, {2, 4, ""}, {2, 5, ""},
      {3, 1, Bytes({30})}, {3, 2, Bytes({29})}, {3, 3, ""}, {3, 4, ""}, {3, 5, ""},
      {5, 1, Bytes({18})}, {5, 2, Bytes({15})}, {5, 3, Bytes({18})},
      {5, 4, Bytes({27, 87, 1})}, {5, 5, Bytes({27, 87, 0})},
      {0, 1, ""}, {0, 2, ""}, {0, 3, ""}, {0, 4, ""}, {0, 5, ""},
      {4, 1, ""}, {6, 2, ""}, {-1, 1, ""}, {1, 0, ""}, {1, 6, ""},
  };
  for (const Case& c : cases) {
    const std::string name = "type " + std::to_string(c.type) + " mode " + std::to_string(c.mode);
    EXPECT_EQ(PrinterModeSequence(c.type, c.mode), c.bytes) << name;
    port->Clear();
    Printer().Reset();
    const int writesBefore = port->writes();
    SetPrinterMode(c.type, c.mode);
    EXPECT_EQ(port->bytes(), c.bytes.empty() ? "" : c.bytes + "\r\n") << name;
    EXPECT_EQ(port->writes() - writesBefore, c.bytes.empty() ? 0 : 1)
        << name << ": one request or none";
  }
  EXPECT_EQ(std::string(laserNormal), "\x1b&l0O\x1b(s0B\x1b&k0S\x1b(10U");
}

}  // namespace
}  // namespace shiptab

namespace shiptab {
namespace {

TEST_F(PrinterChannelTest, AFailedWriteGoesUpWithoutAHandlerAndIsRetriedWholeWithOne) {
  Printer().PrintText("ABC");
  port->FailWrite(1, FailureKind::PrinterOutOfPaper);
  try {
    Printer().PrintLine("DEF");
    FAIL() << "the failure was swallowed";
  } catch (const PlatformFailure& failure) {
    EXPECT_EQ(failure.kind(), FailureKind::PrinterOutOfPaper);
  }
  EXPECT_EQ(Printer().column(), 3) << "a refused request leaves the column as it was";

  std::vector<FailureKind> seen;
  Printer().SetFailureHandler([&](const PlatformFailure& failure) { seen.push_back(failure.kind()); });
  port->FailWrite(1, FailureKind::DeviceTimeout);
  Printer().PrintLine("DEF");
  EXPECT_EQ(seen, std::vector<FailureKind>{FailureKind::DeviceTimeout});
  EXPECT_EQ(port->bytes(), "ABCDEF\r\n") << "the request is sent again whole, and only once";
}

}  // namespace
}  // namespace shiptab
