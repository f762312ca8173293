// Descriptions and errno mapping of platform failures.
#include "platform/failure.h"

#include <cerrno>

namespace shiptab {

// Turns an errno value into a failure kind, and a kind into the fixed text shown to the operator.
// A full disk while a PDF is written, for instance, passes as ENOSPC with isDevice false, becomes
// DiskFull and reads "Disk full". The functions keep no state, and the texts are string literals,
// so callers never free them.
const char* FailureDescription(FailureKind kind) {
  switch (kind) {
    case FailureKind::DeviceTimeout: return "Device timeout";
    case FailureKind::DeviceFault: return "Device fault";
    case FailureKind::PrinterOutOfPaper: return "Printer out of paper";
    case FailureKind::DeviceIoError: return "Device I/O error";
    case FailureKind::DeviceUnavailable: return "Device unavailable";
    case FailureKind::FileNotFound: return "File not found";
    case FailureKind::PathNotFound: return "Path not found";
    case FailureKind::PathOrFileAccessError: return "Path or file access error";
    case FailureKind::BadFileName: return "Bad filename";
    case FailureKind::BadRecordNumber: return "Bad record number";
    case FailureKind::TooManyFiles: return "Too many files";
    case FailureKind::PermissionDenied: return "Permission denied";
    case FailureKind::DiskFull: return "Disk full";
    case FailureKind::DiskNotReady: return "Disk not ready";
    case FailureKind::DiskMediaError: return "Disk media error";
    case FailureKind::OutOfMemory: return "Out of memory";
    case FailureKind::ArithmeticOverflow: return "Arithmetic overflow error";
    case FailureKind::DivisionByZero: return "Division by zero";
    case FailureKind::Other: return "Unprintable error";
  }
  // Reached only by a value outside the enumerators, since every case above returns.
  return "Unprintable error";
}

// DeviceUnavailable and DeviceIoError give false, so a broken pipe (EPIPE) does not count here.
bool IsPrinterFailure(FailureKind kind) {
  return kind == FailureKind::DeviceTimeout || kind == FailureKind::DeviceFault ||
         kind == FailureKind::PrinterOutOfPaper;
}

// isDevice changes the result for ENOSPC and EIO alone; other values map the same way for devices
// and files.
FailureKind FailureFromErrno(int error, bool isDevice) {
  switch (error) {
    case ENOSPC: return isDevice ? FailureKind::PrinterOutOfPaper : FailureKind::DiskFull;
    case EIO: return isDevice ? FailureKind::DeviceFault : FailureKind::DiskMediaError;
    case EAGAIN: return FailureKind::DeviceTimeout;
    case ETIMEDOUT: return FailureKind::DeviceTimeout;
    case EACCES: case EPERM: case EROFS: return FailureKind::PermissionDenied;
    case ENOENT: return FailureKind::FileNotFound;
    case ENOTDIR: return FailureKind::PathNotFound;
    case ENAMETOOLONG: return FailureKind::BadFileName;
    case EMFILE: case ENFILE: return FailureKind::TooManyFiles;
    case ENOMEM: return FailureKind::OutOfMemory;
    case ENXIO: case ENODEV: case EPIPE: return FailureKind::DeviceUnavailable;
    case EDQUOT: return FailureKind::DiskFull;
    case EBUSY: return FailureKind::DiskNotReady;
    // Takes in zero and unlisted values such as EINVAL. Other is never returned, so description()
    // always has a fixed text for these kinds.
    default: return FailureKind::DeviceIoError;
  }
}

}  // namespace shiptab
