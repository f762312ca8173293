// The first parallel printer port as the system sees it: a sink of bytes
// whose refusals (time-out, fault, out of paper, disk full ...) are thrown as
// PlatformFailure, told where each printout (a job) begins and ends. The
// file port appends to "lpt1.prn" in the current directory (a regular file,
// a FIFO, or a link to a printer device such as /dev/usb/lp0); the memory
// port for tests keeps the bytes and the jobs and fails a chosen write or
// job end with a chosen failure. The print-queue and PDF ports are in
// printing/queue_printer_port.h and printing/pdf_printer_port.h. One port is
// active for the process; the printer channel writes to it.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/failure.h"

namespace shiptab {

// One printout as the port is told of it.
struct PrintJob {
  std::string title;      // names the printout ("Manifest 123 456 78", "Shipping labels")
  bool keepCopy = false;  // a pickup record: a PDF copy is kept where the operator asks for one
};

class PrinterPort {
 public:
  virtual ~PrinterPort() = default;
  // Opens a printout: the writes up to EndJob belong to it. Only the
  // outermost of nested Begin/End pairs counts. Never throws.
  void BeginJob(const PrintJob& job) {
    if (jobDepth_++ > 0) return;
    outerJob_ = job;
    StartJob(job);
  }
  // Closes the printout opened by the matching BeginJob. A port that
  // delivers whole printouts (a print queue, a PDF folder) delivers it now
  // (an empty printout delivers nothing) and throws PlatformFailure when it cannot; the printout then stays open
  // with every byte, and calling EndJob again tries the delivery again.
  void EndJob() {
    if (jobDepth_ == 0) return;
    if (jobDepth_ == 1) FinishJob();
    --jobDepth_;
  }
  // Delivers what the open printout holds so far and goes on with the rest
  // as a new printout of the same name: for a question to the operator
  // about what has just been printed (label alignment). Throws as EndJob
  // does; calling it again tries the delivery again. Without an open
  // printout, nothing.
  void HandOverJob() {
    if (jobDepth_ == 0) return;
    FinishJob();
    StartJob(outerJob_);
  }
  bool inJob() const { return jobDepth_ > 0; }

  // Sends `bytes` to the printer. Throws PlatformFailure when the printer
  // refuses them; some of them may have reached the printer by then.
  virtual void Write(std::string_view bytes) = 0;
  // Lets go of the device (the next Write takes it again) and of an open
  // printout. Never throws.
  virtual void Close() = 0;

 protected:
  virtual void StartJob(const PrintJob& job) { (void)job; }
  virtual void FinishJob() {}
  // Forgets an open printout (Close).
  void DropJob() { jobDepth_ = 0; }

 private:
  int jobDepth_ = 0;
  PrintJob outerJob_;
};

// Appends to a file, by default "lpt1.prn" in the current directory at the
// time of the first write. The file is created (mode 0644) when missing and
// kept open between writes while the name still stands for the file opened
// (removed, renamed or relinked, it is opened afresh). A character device
// or FIFO is a device: ENOSPC is "Printer out of paper", EIO "Device
// fault", EAGAIN and a device that accepts nothing for `timeoutMilliseconds`
// "Device timeout", a FIFO without a reader or a link to a device that is
// not there (nothing is created at the link's target) "Device unavailable";
// on a regular file ENOSPC is "Disk full".
// After a failure the file is closed, so a retry opens it afresh.
// Within a printout the name is looked at once, at the first write (and
// again after a failure), and SIGPIPE is blocked once for the whole
// printout; a write outside a printout looks at the name and blocks SIGPIPE
// for itself.
class FilePrinterPort : public PrinterPort {
 public:
  explicit FilePrinterPort(std::string path = "lpt1.prn", int timeoutMilliseconds = 30000);
  ~FilePrinterPort() override;
  FilePrinterPort(const FilePrinterPort&) = delete;
  FilePrinterPort& operator=(const FilePrinterPort&) = delete;

  void Write(std::string_view bytes) override;
  void Close() override;

 protected:
  void StartJob(const PrintJob& job) override;
  void FinishJob() override;

 private:
  class SigpipeBlock;
  void OpenIfNeeded();
  void WriteAll(std::string_view bytes);
  [[noreturn]] void Fail(int error);

  std::string path_;
  int timeoutMs_;
  int fd_ = -1;
  bool checkedInJob_ = false;             // the name was looked at in this printout
  std::unique_ptr<SigpipeBlock> jobBlock_;  // SIGPIPE blocked for the printout
  bool isDevice_ = false;
  unsigned long long openedDevice_ = 0;  // identity of the file held open
  unsigned long long openedInode_ = 0;
};

// Keeps every byte written, in order, and the printouts. FailWrite arms one
// failure: the `nth` Write from now (1 = the next one) keeps the first
// `bytesBeforeFailure` bytes of its data (as a printer that took part of a
// line) and throws PlatformFailure(kind); later writes succeed again.
// FailJobEnd arms one failure of the next printout's end.
class MemoryPrinterPort : public PrinterPort {
 public:
  // A printout: its title and the range of bytes() written inside it.
  struct Job {
    PrintJob job;
    size_t begin = 0;
    size_t end = 0;
    bool ended = false;
  };

  void Write(std::string_view bytes) override;
  void Close() override {
    ++closes_;
    DropJob();
  }

  void FailWrite(int nth, FailureKind kind, size_t bytesBeforeFailure = 0);
  void FailJobEnd(FailureKind kind) { failJobEnd_ = kind; }
  const std::vector<Job>& jobs() const { return jobs_; }
  const std::string& bytes() const { return bytes_; }
  void Clear() { bytes_.clear(); }
  int writes() const { return writes_; }    // Write calls, failed ones included
  int failures() const { return failures_; }
  int closes() const { return closes_; }

 protected:
  void StartJob(const PrintJob& job) override { jobs_.push_back(Job{job, bytes_.size(), bytes_.size(), false}); }
  void FinishJob() override;

 private:
  std::string bytes_;
  int writes_ = 0;
  int failures_ = 0;
  int closes_ = 0;
  std::vector<Job> jobs_;
  std::optional<FailureKind> failJobEnd_;
  int failCountdown_ = 0;  // 0: no failure armed
  FailureKind failKind_ = FailureKind::DeviceTimeout;
  size_t failKeep_ = 0;
};

// The port of this process. Until one is installed it is a FilePrinterPort
// on "lpt1.prn", made on first use.
PrinterPort& ActivePrinterPort();
// Installs `port` (null: back to a fresh default file port on next use) and
// returns the one it replaces (null when the default had not been made).
std::unique_ptr<PrinterPort> SetActivePrinterPort(std::unique_ptr<PrinterPort> port);

}  // namespace shiptab
