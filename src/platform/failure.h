// Run-time failures of the platform (printer, files, arithmetic). A platform
// operation that fails throws PlatformFailure; the program's run-time error
// handler catches it around one output request, shows its description, and
// retries or ends the program. Nothing else catches it.
#pragma once

#include <stdexcept>
#include <string>

namespace shiptab {

enum class FailureKind {
  DeviceTimeout,
  DeviceFault,
  PrinterOutOfPaper,
  DeviceIoError,
  DeviceUnavailable,
  FileNotFound,
  PathNotFound,
  PathOrFileAccessError,
  BadFileName,
  BadRecordNumber,
  TooManyFiles,
  PermissionDenied,
  DiskFull,
  DiskNotReady,
  DiskMediaError,
  OutOfMemory,
  ArithmeticOverflow,
  DivisionByZero,
  Other,
};

// The operator's description of a failure ("Device timeout", "Disk full" ...).
const char* FailureDescription(FailureKind kind);
// True for the three printer failures that ask the operator to reset the printer.
bool IsPrinterFailure(FailureKind kind);
// The failure kind of an errno value seen while writing to a device or to a
// regular file (ENOSPC is paper-out on a device, disk full on a file).
FailureKind FailureFromErrno(int error, bool isDevice);

class PlatformFailure : public std::runtime_error {
 public:
  PlatformFailure(FailureKind kind, const std::string& detail = "")
      : std::runtime_error(detail.empty() ? FailureDescription(kind) : detail), kind_(kind) {}
  FailureKind kind() const { return kind_; }
  // The line the error handler shows: the description, for "Other" the detail.
  std::string description() const {
    return kind_ == FailureKind::Other ? std::string(what()) : std::string(FailureDescription(kind_));
  }

 private:
  FailureKind kind_;
};

}  // namespace shiptab
