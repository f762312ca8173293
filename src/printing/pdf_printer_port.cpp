// The PDF folder and PDF archive printer ports.
#include "printing/pdf_printer_port.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <new>

#include "platform/clock.h"
#include "platform/failure.h"
#include "platform/file_modes.h"
#include "printing/pdf_printout.h"

namespace shiptab {
namespace {

constexpr char kLooseTitle[] = "Printout";

std::string TwoDigits(int n) {
  char text[8];
  std::snprintf(text, sizeof text, "%02d", n);
  return text;
}

// The data directory whose modes PDF files and folders take: the current one.
constexpr char kDataDirectory[] = ".";

// Creates `path` new (never replacing a file, never through a link) with
// the data directory's file mode and writes `data` whole. Returns 0, EEXIST
// when the name is taken, or the errno of the failure (the file is then
// removed).
int WriteNewFile(const std::string& path, std::string_view data) {
  const int fd = CreateFileForDataDirectory(path, kDataDirectory, O_WRONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) return errno;
  size_t done = 0;
  int error = 0;
  while (done < data.size()) {
    const ssize_t n = ::write(fd, data.data() + done, data.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      error = n < 0 ? errno : EIO;
      break;
    }
    done += static_cast<size_t>(n);
  }
  if (::close(fd) != 0 && error == 0) error = errno;
  if (error != 0) ::unlink(path.c_str());
  return error;
}

}  // namespace

std::string PrintoutFileStem(std::string_view title) {
  std::string stem;
  for (char ch : title) {
    const auto code = static_cast<unsigned char>(ch);
    if ((code >= 'a' && code <= 'z') || (code >= '0' && code <= '9')) {
      stem += ch;
    } else if (code >= 'A' && code <= 'Z') {
      stem += static_cast<char>(code - 'A' + 'a');
    } else if (!stem.empty() && stem.back() != '-') {
      stem += '-';
    }
  }
  while (!stem.empty() && stem.back() == '-') stem.pop_back();
  return stem.empty() ? "printout" : stem;
}

std::string WritePrintoutPdf(const std::string& folder, const std::string& title, std::string_view bytes) {
  Result<std::string> rendered = [&]() -> Result<std::string> {
    try {
      return RenderPrintoutPdf(bytes, title);
    } catch (const std::bad_alloc&) {
      throw PlatformFailure(FailureKind::OutOfMemory);
    }
  }();
  if (!rendered.ok()) throw PlatformFailure(FailureKind::Other, rendered.status().message());
  return WriteDatedPdf(folder, title, *rendered);
}

std::string WriteDatedPdf(const std::string& folder, const std::string& title, std::string_view pdf) {
  const CalendarDate date = Today();
  const ClockTime time = TimeOfDay();
  std::string base = folder;
  if (!base.empty() && base.back() != '/') base += '/';
  base += std::to_string(date.year) + "-" + TwoDigits(date.month) + "-" + TwoDigits(date.day) + "-" +
          TwoDigits(time.hour) + TwoDigits(time.minute) + TwoDigits(time.second) + "-" + PrintoutFileStem(title);
  for (int attempt = 1;; ++attempt) {
    const std::string path = base + (attempt == 1 ? "" : "-" + std::to_string(attempt)) + ".pdf";
    const int error = WriteNewFile(path, pdf);
    if (error == 0) return path;
    if (error != EEXIST) throw PlatformFailure(FailureFromErrno(error, false));
  }
}

Status PreparePdfFolder(const std::string& folder) {
  struct stat info;
  if (::stat(folder.c_str(), &info) != 0) {
    if (errno != ENOENT || MakeFolderForDataDirectory(folder, kDataDirectory) != 0) {
      return Status::IoError("PDF folder \"" + folder + "\" cannot be made: " + std::strerror(errno));
    }
    return Status::Ok();
  }
  if (!S_ISDIR(info.st_mode)) return Status::Refused("PDF folder \"" + folder + "\" is not a folder");
  if (::access(folder.c_str(), W_OK | X_OK) != 0) {
    return Status::Refused("PDF folder \"" + folder + "\" cannot be written: " + std::strerror(errno));
  }
  return Status::Ok();
}

// --- PdfFolderPrinterPort ---

void PdfFolderPrinterPort::StartJob(const PrintJob& job) {
  title_ = job.title.empty() ? kLooseTitle : job.title;
  bytes_.clear();
}

void PdfFolderPrinterPort::Write(std::string_view bytes) {
  if (inJob()) {
    bytes_.append(bytes);
    return;
  }
  if (!bytes.empty()) lastFile_ = WritePrintoutPdf(folder_, kLooseTitle, bytes);
}

void PdfFolderPrinterPort::FinishJob() {
  if (!bytes_.empty()) lastFile_ = WritePrintoutPdf(folder_, title_, bytes_);
  bytes_.clear();
}

void PdfFolderPrinterPort::Close() {
  // A printout cut short by the end of the program is kept as far as it went.
  if (inJob() && !bytes_.empty()) {
    try {
      lastFile_ = WritePrintoutPdf(folder_, title_, bytes_);
    } catch (const PlatformFailure&) {
      // The program is ending; the failure was not the operator's request.
    }
  }
  bytes_.clear();
  DropJob();
}

// --- PdfArchivePrinterPort ---

void PdfArchivePrinterPort::StartJob(const PrintJob& job) {
  job_ = job;
  bytes_.clear();
  destination_->BeginJob(job);
}

void PdfArchivePrinterPort::Write(std::string_view bytes) {
  destination_->Write(bytes);
  if (inJob() && job_.keepCopy) bytes_.append(bytes);  // only what the destination took
}

void PdfArchivePrinterPort::FinishJob() {
  destination_->EndJob();  // nothing more once it has ended the printout
  if (job_.keepCopy && !bytes_.empty()) {
    lastFile_ = WritePrintoutPdf(folder_, job_.title, bytes_);
    job_.keepCopy = false;  // written: ending again does not write it twice
  }
  bytes_.clear();
}

void PdfArchivePrinterPort::Close() {
  destination_->Close();
  bytes_.clear();
  DropJob();
}

}  // namespace shiptab
