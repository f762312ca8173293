// The file printer port on a regular file, a device and FIFOs, with the
// failures each gives, and the memory port's armed failure.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "platform/failure.h"
#include "printing/printer_port.h"
#include "support/temp_dir.h"

namespace shiptab {
namespace {

FailureKind KindOfWrite(PrinterPort& port, const std::string& bytes) {
  try {
    port.Write(bytes);
  } catch (const PlatformFailure& failure) {
    return failure.kind();
  }
  ADD_FAILURE() << "the write did not fail";
  return FailureKind::Other;
}

using FilePrinterPortTest = TempDirTest;

TEST_F(FilePrinterPortTest, AppendsToLpt1InTheCurrentDirectory) {
  WriteFile("lpt1.prn", "OLD\r\n");
  {
    FilePrinterPort port;
    port.Write("LINE 1\r\n");
    port.Close();
    port.Write("LINE 2\r\n");  // taken again after Close
  }
  EXPECT_EQ(ReadFile("lpt1.prn"), "OLD\r\nLINE 1\r\nLINE 2\r\n");
}

// The port stays open between writes; when the operator removes or renames
// lpt1.prn in between, the next line must reach the new lpt1.prn, not the
// file the old name stood for.
TEST_F(FilePrinterPortTest, FollowsLpt1WhenItIsRemovedOrRenamed) {
  FilePrinterPort port;
  port.Write("FIRST\r\n");
  std::filesystem::rename("lpt1.prn", "job1.prn");
  port.Write("SECOND\r\n");
  std::filesystem::remove("lpt1.prn");
  port.Write("THIRD\r\n");
  port.Close();
  EXPECT_EQ(ReadFile("job1.prn"), "FIRST\r\n");
  EXPECT_EQ(ReadFile("lpt1.prn"), "THIRD\r\n");
}

TEST_F(FilePrinterPortTest, Lpt1ReplacedByADirectoryFails) {
  FilePrinterPort port;
  port.Write("FIRST\r\n");
  std::filesystem::remove("lpt1.prn");
  std::filesystem::create_directory("lpt1.prn");
  try {
    port.Write("SECOND\r\n");
    ADD_FAILURE() << "a write to a directory was taken";
  } catch (const PlatformFailure&) {
  }
}

// lpt1.prn linked to a printer device that is unplugged: the write fails
// and no regular file appears where the device belongs.
TEST_F(FilePrinterPortTest, LinkToAMissingDeviceIsUnavailableAndCreatesNothing) {
  std::filesystem::create_directory("dev");
  std::filesystem::create_symlink("dev/lp0", "lpt1.prn");
  FilePrinterPort port;
  EXPECT_EQ(KindOfWrite(port, "LINE\r\n"), FailureKind::DeviceUnavailable);
  EXPECT_FALSE(std::filesystem::exists("dev/lp0"));
}

// In a shared data directory a member of the group may replace lpt1.prn by
// a link to a file of another desk's user: that desk prints nothing into it.
// A link of the directory's owner or of root is still a printer.
TEST_F(FilePrinterPortTest, ALinkPlantedByAnotherMemberIsNotFollowed) {
  if (geteuid() != 0) GTEST_SKIP() << "a link of another user needs root";
  ASSERT_EQ(chmod(".", 02770), 0);
  WriteFile("victim.txt", "MINE\n");
  for (const uid_t owner : {uid_t{65534}, uid_t{0}}) {
    SCOPED_TRACE(owner);
    std::filesystem::remove("lpt1.prn");
    std::filesystem::create_symlink("victim.txt", "lpt1.prn");
    ASSERT_EQ(lchown("lpt1.prn", owner, owner), 0);
    FilePrinterPort port;
    if (owner == 0) {
      port.Write("LINE\n");
      port.Close();
      EXPECT_EQ(ReadFile("victim.txt"), "MINE\nLINE\n");
    } else {
      EXPECT_EQ(KindOfWrite(port, "EVIL\n"), FailureKind::PermissionDenied);
      EXPECT_EQ(ReadFile("victim.txt"), "MINE\n");
    }
  }
}

TEST_F(FilePrinterPortTest, CreatesLpt1WhenMissing) {
  FilePrinterPort port;
  port.Write("X");
  port.Close();
  EXPECT_EQ(ReadFile("lpt1.prn"), "X");
}

TEST_F(FilePrinterPortTest, FullDeviceIsPaperOut) {
  if (access("/dev/full", W_OK) != 0) GTEST_SKIP() << "no /dev/full";
  std::filesystem::create_symlink("/dev/full", "lpt1.prn");
  FilePrinterPort port;
  EXPECT_EQ(KindOfWrite(port, "LINE\r\n"), FailureKind::PrinterOutOfPaper);
}

TEST_F(FilePrinterPortTest, FifoWithoutReaderIsUnavailable) {
  ASSERT_EQ(mkfifo("lpt1.prn", 0600), 0);
  FilePrinterPort port;
  EXPECT_EQ(KindOfWrite(port, "LINE\r\n"), FailureKind::DeviceUnavailable);
}

TEST_F(FilePrinterPortTest, FifoWhoseReaderLeftIsUnavailableWithoutSignal) {
  ASSERT_EQ(mkfifo("lpt1.prn", 0600), 0);
  const int reader = open("lpt1.prn", O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  FilePrinterPort port;
  port.Write("FIRST\r\n");
  char buffer[16];
  EXPECT_EQ(read(reader, buffer, sizeof buffer), 7);
  close(reader);
  EXPECT_EQ(KindOfWrite(port, "SECOND\r\n"), FailureKind::DeviceUnavailable)
      << "EPIPE, and the process is still alive";
}

TEST_F(FilePrinterPortTest, FifoThatTakesNothingTimesOut) {
  ASSERT_EQ(mkfifo("lpt1.prn", 0600), 0);
  const int reader = open("lpt1.prn", O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  FilePrinterPort port("lpt1.prn", 50);
  const std::string chunk(1 << 20, 'x');  // more than a pipe holds
  EXPECT_EQ(KindOfWrite(port, chunk), FailureKind::DeviceTimeout);
  close(reader);
}

TEST(MemoryPrinterPortTest, FailsTheChosenWriteKeepingPartOfIt) {
  MemoryPrinterPort port;
  port.FailWrite(2, FailureKind::PrinterOutOfPaper, 3);
  port.Write("ONE.");
  EXPECT_EQ(KindOfWrite(port, "TWO."), FailureKind::PrinterOutOfPaper);
  port.Write("THREE.");
  EXPECT_EQ(port.bytes(), "ONE.TWOTHREE.");
  EXPECT_EQ(port.writes(), 3);
  EXPECT_EQ(port.failures(), 1);
}

}  // namespace
}  // namespace shiptab
