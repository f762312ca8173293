// The first parallel printer port as the system sees it: a sink of bytes
// whose refusals (time-out, fault, out of paper, disk full ...) are thrown as
// PlatformFailure. Two ports: the file port, which appends to "lpt1.prn" in
// the current directory (a regular file, a FIFO, or a link to a printer
// device such as /dev/usb/lp0), and a memory port for tests that keeps the
// bytes and fails a chosen write with a chosen failure. One port is active
// for the process; the printer channel of src/print writes to it.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/failure.h"

namespace shiptab {

class PrinterPort {
 public:
  virtual ~PrinterPort() = default;
  // Sends `bytes` to the printer. Throws PlatformFailure when the printer
  // refuses them; some of them may have reached the printer by then.
  virtual void Write(std::string_view bytes) = 0;
  // Lets go of the device (the next Write takes it again). Never throws.
  virtual void Close() = 0;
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
class FilePrinterPort : public PrinterPort {
 public:
  explicit FilePrinterPort(std::string path = "lpt1.prn", int timeoutMilliseconds = 30000);
  ~FilePrinterPort() override;
  FilePrinterPort(const FilePrinterPort&) = delete;
  FilePrinterPort& operator=(const FilePrinterPort&) = delete;

  void Write(std::string_view bytes) override;
  void Close() override;

 private:
  void OpenIfNeeded();
  [[noreturn]] void Fail(int error);

  std::string path_;
  int timeoutMs_;
  int fd_ = -1;
  bool isDevice_ = false;
  unsigned long long openedDevice_ = 0;  // identity of the file held open
  unsigned long long openedInode_ = 0;
};

// Keeps every byte written, in order. FailWrite arms one failure: the
// `nth` Write from now (1 = the next one) keeps the first `bytesBeforeFailure`
// bytes of its data (as a printer that took part of a line) and throws
// PlatformFailure(kind); later writes succeed again.
class MemoryPrinterPort : public PrinterPort {
 public:
  void Write(std::string_view bytes) override;
  void Close() override { ++closes_; }

  void FailWrite(int nth, FailureKind kind, size_t bytesBeforeFailure = 0);
  const std::string& bytes() const { return bytes_; }
  void Clear() { bytes_.clear(); }
  int writes() const { return writes_; }    // Write calls, failed ones included
  int failures() const { return failures_; }
  int closes() const { return closes_; }

 private:
  std::string bytes_;
  int writes_ = 0;
  int failures_ = 0;
  int closes_ = 0;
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
