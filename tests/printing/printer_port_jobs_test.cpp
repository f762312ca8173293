// Printouts on the file and memory ports: the file port looks at its name
// once per printout and blocks SIGPIPE once for it, and a printout's bytes
// are those of separate writes; nested printouts count once; the memory
// port keeps the printouts and fails a chosen end.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "platform/failure.h"
#include "printing/printer_port.h"
#include "support/temp_dir.h"

namespace shiptab {
namespace {

bool SigpipeBlocked() {
  sigset_t mask;
  pthread_sigmask(SIG_SETMASK, nullptr, &mask);
  return sigismember(&mask, SIGPIPE) == 1;
}

using FilePortPrintoutTest = TempDirTest;

TEST_F(FilePortPrintoutTest, TheNameIsLookedAtOncePerPrintout) {
  FilePrinterPort port;
  port.BeginJob({"Customer list", false});
  port.Write("LINE 1\r\n");
  std::filesystem::rename("lpt1.prn", "taken.prn");  // the operator moves the file mid-printout
  port.Write("LINE 2\r\n");
  port.EndJob();
  port.BeginJob({"Shipping labels", false});
  port.Write("LABEL\r\n");
  port.EndJob();
  EXPECT_EQ(ReadFile("taken.prn"), "LINE 1\r\nLINE 2\r\n");  // one printout stays whole
  EXPECT_EQ(ReadFile("lpt1.prn"), "LABEL\r\n");              // the next one follows the name
}

TEST_F(FilePortPrintoutTest, AFailureInAPrintoutOpensTheNameAfreshOnTheRetry) {
  ASSERT_EQ(mkfifo("lpt1.prn", 0644), 0);  // a printer that is not there
  FilePrinterPort port;
  port.BeginJob({"Manifest", true});
  EXPECT_THROW(port.Write("LINE 1\r\n"), PlatformFailure);
  std::filesystem::remove("lpt1.prn");  // the operator puts things right
  port.Write("LINE 1\r\n");             // RETURN: the request again
  port.Write("LINE 2\r\n");
  port.EndJob();
  EXPECT_EQ(ReadFile("lpt1.prn"), "LINE 1\r\nLINE 2\r\n");
}

TEST_F(FilePortPrintoutTest, SigpipeIsBlockedForThePrintoutAndNoLonger) {
  ASSERT_FALSE(SigpipeBlocked());
  ASSERT_EQ(mkfifo("lpt1.prn", 0644), 0);
  const int reader = ::open("lpt1.prn", O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  FilePrinterPort port;
  port.BeginJob({"Customer list", false});
  port.Write("LINE 1\r\n");
  EXPECT_TRUE(SigpipeBlocked());
  ::close(reader);  // the printer goes away in the middle
  try {
    port.Write("LINE 2\r\n");
    ADD_FAILURE() << "the write to a FIFO without a reader succeeded";
  } catch (const PlatformFailure& failure) {
    EXPECT_EQ(failure.kind(), FailureKind::DeviceUnavailable);
  }
  port.EndJob();
  EXPECT_FALSE(SigpipeBlocked());
  sigset_t pending;
  sigpending(&pending);
  EXPECT_EQ(sigismember(&pending, SIGPIPE), 0);  // the signal raised meanwhile is taken back
}

TEST_F(FilePortPrintoutTest, CloseInAPrintoutRestoresTheSignalMask) {
  FilePrinterPort port;
  port.BeginJob({"Rate chart", false});
  port.Write("LINE\r\n");
  EXPECT_TRUE(SigpipeBlocked());
  port.Close();
  EXPECT_FALSE(SigpipeBlocked());
  EXPECT_FALSE(port.inJob());
}

TEST(MemoryPortPrintoutTest, KeepsOutermostPrintoutsAndFailsAChosenEnd) {
  MemoryPrinterPort port;
  port.Write("LOOSE\r\n");
  port.BeginJob({"Shipping labels", false});
  port.BeginJob({"COD tags", false});  // inside the labels: no printout of its own
  port.Write("LABEL\r\n");
  port.EndJob();
  EXPECT_TRUE(port.inJob());
  port.Write("TAG\r\n");
  port.FailJobEnd(FailureKind::DeviceUnavailable);
  EXPECT_THROW(port.EndJob(), PlatformFailure);
  EXPECT_TRUE(port.inJob());
  port.EndJob();
  EXPECT_FALSE(port.inJob());
  port.EndJob();  // without a printout: nothing
  ASSERT_EQ(port.jobs().size(), 1u);
  const MemoryPrinterPort::Job& job = port.jobs()[0];
  EXPECT_EQ(job.job.title, "Shipping labels");
  EXPECT_TRUE(job.ended);
  EXPECT_EQ(port.bytes().substr(job.begin, job.end - job.begin), "LABEL\r\nTAG\r\n");
}

}  // namespace
}  // namespace shiptab
