// The print-queue port against a private print scheduler with a raw queue
// whose device is a socket listener: the bytes that reach the device, one
// job per printout, titles, the failures of a stopped, refusing or absent
// scheduler and the retry that prints once; the queue look-up of start-up.
#include <gtest/gtest.h>

#include <cups/cups.h>

#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "platform/failure.h"
#include "printing/printer_port.h"
#include "printing/queue_printer_port.h"
#include "support/print_scheduler.h"
#include "support/temp_dir.h"

namespace shiptab {
namespace {

// Drives QueuePrinterPort against a cupsd shared by the suite and compares what a socket device
// received with the bytes written. The suite set-up starts the scheduler once, or keeps in why_
// the reason it cannot, and SetUp then gives each test a listener and a raw queue of its own. The
// tests write lines, end the printout with EndJob, and wait in WaitForJobs before they compare,
// because the scheduler delivers a job on its own time after accepting it. The status table at the
// end needs no scheduler.
std::string Fixture(const std::string& name) {
  std::ifstream in(std::string(SHIPTAB_FIXTURES_DIR) + "/" + name, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Writes `bytes` as a printout in pieces of whole lines, as the printer
// channel sends its requests.
void PrintLines(PrinterPort& port, const std::string& bytes) {
  size_t at = 0;
  while (at < bytes.size()) {
    size_t end = bytes.find('\n', at);
    // A piece ends just past its newline: "AB\r\nC" goes out as "AB\r\n" (end 4), then as "C" (no
    // newline, so end is the size, 5). A form feed after the last newline is thus a write of its
    // own, and empty bytes give no write.
    end = end == std::string::npos ? bytes.size() : end + 1;
    port.Write(std::string_view(bytes).substr(at, end - at));
    at = end;
  }
}

// Turns the outcome of EndJob into a value, so a test can end the same printout several times and
// compare each try. nullopt means the end succeeded; an exception of another type passes through
// and fails the test.
std::optional<FailureKind> FailureOfJobEnd(PrinterPort& port) {
  try {
    port.EndJob();
  } catch (const PlatformFailure& failure) {
    return failure.kind();
  }
  return std::nullopt;
}

class QueuePrinterPortTest : public TempDirTest {
 protected:
  static void SetUpTestSuite() {
    why_ = WhyNoPrintScheduler();
    // scheduler_ stays null here, which is harmless: SetUp skips on the same why_, and deleting a
    // null pointer does nothing.
    if (!why_.empty()) return;
    scheduler_ = new PrintScheduler;
    // A scheduler that does not start makes the tests skip, not fail. The object stays allocated
    // until TearDownTestSuite.
    if (!scheduler_->Start()) why_ = "the private cupsd did not start (see " + scheduler_->dir() + ")";
  }
  static void TearDownTestSuite() {
    delete scheduler_;
    scheduler_ = nullptr;
  }
  void SetUp() override {
    // GTEST_SKIP returns before the base SetUp has run, but gtest still calls TearDown, which
    // therefore tests why_ too and leaves the base class alone.
    if (!why_.empty()) GTEST_SKIP() << why_;
    TempDirTest::SetUp();
    device_ = std::make_unique<DeviceListener>();
    // The scheduler and its queues outlive a test, so the counter is static: desk1, desk2 and so
    // on. A reused name would bring the earlier test's jobs into JobTitles.
    queue_ = "desk" + std::to_string(++queues_);
    // The listener has to exist first, since the queue is set up with its port.
    ASSERT_TRUE(scheduler_->AddRawQueue(queue_, device_->port()));
  }
  void TearDown() override {
    if (!why_.empty()) return;
    device_.reset();
    TempDirTest::TearDown();
  }

  static std::string why_;
  static PrintScheduler* scheduler_;
  static int queues_;
  std::unique_ptr<DeviceListener> device_;
  std::string queue_;
};
std::string QueuePrinterPortTest::why_;
PrintScheduler* QueuePrinterPortTest::scheduler_ = nullptr;
int QueuePrinterPortTest::queues_ = 0;

TEST_F(QueuePrinterPortTest, EachPrintoutIsOneJobOfTheBytesTheFileGets) {
  const std::string manifest = Fixture("manifest_golden.prn");
  const std::string labels = Fixture("labels/layout0_return_type0.prn") + Fixture("labels/cod_pkgid_type0.prn");
  QueuePrinterPort queue(queue_);
  FilePrinterPort file("lpt1.prn");
  // Both ports get the same calls, so the file serves as the reference for the jobs.
  for (PrinterPort* port : {static_cast<PrinterPort*>(&queue), static_cast<PrinterPort*>(&file)}) {
    port->BeginJob({"Manifest 123 456 78", true});
    PrintLines(*port, manifest);
    port->EndJob();
    port->BeginJob({"Shipping labels", false});
    port->BeginJob({"inner printout", false});  // nested: part of the run of labels
    PrintLines(*port, labels);
    port->EndJob();
    // The first EndJob only leaves the nested printout; this one ends the outer printout and hands
    // over the job.
    port->EndJob();
  }
  const std::vector<std::string> jobs = device_->WaitForJobs(2);
  ASSERT_EQ(jobs.size(), 2u);
  EXPECT_EQ(jobs[0], manifest);
  EXPECT_EQ(jobs[1], labels);
  // The file port appends both printouts to one file, so their jobs joined in order must equal it.
  EXPECT_EQ(jobs[0] + jobs[1], ReadFile("lpt1.prn"));
  EXPECT_EQ(scheduler_->JobTitles(queue_), (std::vector<std::string>{"Manifest 123 456 78", "Shipping labels"}));
  EXPECT_EQ(device_->Jobs().size(), 2u);
}

TEST_F(QueuePrinterPortTest, AWriteOutsideAPrintoutIsAJobOfItsOwn) {
  QueuePrinterPort queue(queue_);
  queue.Write("LOOSE LINE\r\n");
  const std::vector<std::string> jobs = device_->WaitForJobs(1);
  ASSERT_EQ(jobs.size(), 1u);
  EXPECT_EQ(jobs[0], "LOOSE LINE\r\n");
  EXPECT_EQ(scheduler_->JobTitles(queue_), std::vector<std::string>{"Printout"});
}

struct StopCase {
  const char* stop;
  const char* start;
};

TEST_F(QueuePrinterPortTest, AStoppedOrRefusingQueueIsUnavailableAndTheRetryPrintsOnce) {
  const StopCase cases[] = {{"cupsdisable", "cupsenable"}, {"cupsreject", "cupsaccept"}};
  // One port serves both rounds, so the second also shows that it still works after failed ends.
  QueuePrinterPort queue(queue_);
  // Jobs this queue has had so far: 0 while cupsdisable is tried, 1 while cupsreject is.
  size_t printed = 0;
  for (const StopCase& c : cases) {
    SCOPED_TRACE(c.stop);
    const std::string bytes = std::string("\x0f\r\nPRINTOUT AFTER ") + c.stop + "\r\n\f";
    queue.BeginJob({std::string("Stopped by ") + c.stop, false});
    PrintLines(queue, bytes);
    // The queue is stopped after the writes and before the end, so the failure has to come from
    // EndJob.
    ASSERT_EQ(scheduler_->Run(std::string("/usr/sbin/") + c.stop + " " + queue_), 0);
    EXPECT_EQ(FailureOfJobEnd(queue), FailureKind::DeviceUnavailable);
    EXPECT_EQ(FailureOfJobEnd(queue), FailureKind::DeviceUnavailable);  // still stopped: RETURN again
    EXPECT_EQ(scheduler_->JobTitles(queue_).size(), printed);            // nothing queued meanwhile
    ASSERT_EQ(scheduler_->Run(std::string("/usr/sbin/") + c.start + " " + queue_), 0);
    // The failed ends left the printout open with its bytes, so this third EndJob sends them
    // without any new Write. One more job in total shows that the two failed tries left nothing
    // behind.
    EXPECT_EQ(FailureOfJobEnd(queue), std::nullopt);
    EXPECT_FALSE(queue.inJob());
    ++printed;
    const std::vector<std::string> jobs = device_->WaitForJobs(printed);
    ASSERT_EQ(jobs.size(), printed);
    EXPECT_EQ(jobs.back(), bytes);
  }
  EXPECT_EQ(scheduler_->JobTitles(queue_),
            (std::vector<std::string>{"Stopped by cupsdisable", "Stopped by cupsreject"}));
}

TEST_F(QueuePrinterPortTest, ASchedulerThatIsGoneIsUnavailableAndTheRetryPrintsOnceItIsBack) {
  QueuePrinterPort queue(queue_);
  queue.BeginJob({"Customer list", false});
  PrintLines(queue, "FIRST LINE\r\nSECOND LINE\r\n\f");
  scheduler_->Stop();
  EXPECT_EQ(FailureOfJobEnd(queue), FailureKind::DeviceUnavailable);
  // The queue is not added again, so it has to survive the restart. Later tests need the scheduler
  // running as well, since they share it.
  ASSERT_TRUE(scheduler_->Start());
  EXPECT_EQ(FailureOfJobEnd(queue), std::nullopt);
  const std::vector<std::string> jobs = device_->WaitForJobs(1);
  ASSERT_EQ(jobs.size(), 1u);
  EXPECT_EQ(jobs[0], "FIRST LINE\r\nSECOND LINE\r\n\f");
  EXPECT_EQ(scheduler_->JobTitles(queue_), std::vector<std::string>{"Customer list"});
}

TEST_F(QueuePrinterPortTest, LookUpNamesTheQueueOrSaysWhyNot) {
  const Result<std::string> named = LookUpPrintQueue(queue_);
  ASSERT_TRUE(named.ok()) << named.status().message();
  EXPECT_EQ(*named, queue_);

  const Result<std::string> missing = LookUpPrintQueue("no_such_queue");
  EXPECT_EQ(missing.status().code(), Status::Code::kNotFound);
  EXPECT_NE(missing.status().message().find("no print queue \"no_such_queue\""), std::string::npos)
      << missing.status().message();

  // Has to come before the lpadmin call below: that sets a default in the shared scheduler, and
  // nothing in this test takes it back.
  const Result<std::string> noDefault = LookUpPrintQueue("");
  EXPECT_EQ(noDefault.status().code(), Status::Code::kNotFound);
  EXPECT_NE(noDefault.status().message().find("has no default queue"), std::string::npos)
      << noDefault.status().message();
  ASSERT_EQ(scheduler_->Run("/usr/sbin/lpadmin -d " + queue_), 0);
  const Result<std::string> standard = LookUpPrintQueue("");
  ASSERT_TRUE(standard.ok()) << standard.status().message();
  EXPECT_EQ(*standard, queue_);

  cupsSetServer((dir_ / "nobody.sock").c_str());
  const Result<std::string> silent = LookUpPrintQueue(queue_, 2000);
  // Put back before the checks, so that later CUPS calls reach the private scheduler again even
  // when an expectation fails.
  cupsSetServer(scheduler_->socketPath().c_str());
  EXPECT_EQ(silent.status().code(), Status::Code::kUnavailable);
  EXPECT_NE(silent.status().message().find("does not answer"), std::string::npos) << silent.status().message();
}

TEST(QueueFailureTest, SchedulerStatusesMapOntoPrinterFailures) {
  // Several statuses share one kind, so the mapping cannot be turned round: a missing queue and
  // one that refuses jobs both give DeviceUnavailable.
  const std::pair<ipp_status_t, FailureKind> cases[] = {
      {IPP_STATUS_ERROR_NOT_ACCEPTING_JOBS, FailureKind::DeviceUnavailable},
      {IPP_STATUS_ERROR_NOT_FOUND, FailureKind::DeviceUnavailable},
      {IPP_STATUS_ERROR_SERVICE_UNAVAILABLE, FailureKind::DeviceUnavailable},
      {IPP_STATUS_ERROR_FORBIDDEN, FailureKind::PermissionDenied},
      {IPP_STATUS_ERROR_NOT_AUTHORIZED, FailureKind::PermissionDenied},
      {IPP_STATUS_ERROR_BUSY, FailureKind::DeviceTimeout},
      {IPP_STATUS_ERROR_TEMPORARY, FailureKind::DeviceTimeout},
      {IPP_STATUS_ERROR_DEVICE, FailureKind::DeviceFault},
      {IPP_STATUS_ERROR_INTERNAL, FailureKind::DeviceFault},
      {IPP_STATUS_ERROR_TOO_MANY_JOBS, FailureKind::DiskFull},
      {IPP_STATUS_ERROR_DOCUMENT_FORMAT_NOT_SUPPORTED, FailureKind::DeviceIoError},
  };
  for (const auto& [status, kind] : cases) {
    EXPECT_EQ(FailureFromIppStatus(status), kind) << ippErrorString(status);
  }
}

}  // namespace
}  // namespace shiptab
