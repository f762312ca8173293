// Printer ports that make PDF files of printouts (printing/pdf_printout.h):
// the PDF folder, where every printout becomes a file and nothing goes to
// paper, and the archive, which sends everything to another port and also
// keeps a PDF of each printout marked keepCopy (the manifests). Files are
// named FOLDER/<date>-<time>-<printout>.pdf ("2024-06-14-171502-manifest-
// 123-456-78.pdf"); a name already taken gets "-2", "-3" ... before ".pdf",
// so no file is ever replaced. A file is written whole at the end of its
// printout; when that fails (disk full, no permission) the half-written file
// is removed and the failure thrown, and ending the printout again writes it
// again. Files and folders made take the modes of the data directory (the
// current one): 0600 and 0700, or 0660 and 2770 with its group when it is
// shared (platform/file_modes.h). Relies on the clock of platform/clock.h.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "platform/status.h"
#include "printing/printer_port.h"

namespace shiptab {

// The <printout> part of a file name for `title`: lower case letters and
// digits, every other run of characters one "-", none at the ends;
// "printout" when nothing is left.
std::string PrintoutFileStem(std::string_view title);

// Writes the PDF of `bytes` into `folder` under the name above, made from
// today's date, the time of day and `title`; returns the path. Throws
// PlatformFailure.
std::string WritePrintoutPdf(const std::string& folder, const std::string& title, std::string_view bytes);

// Writes the PDF document `pdf` into `folder` under that name; returns the
// path. Throws PlatformFailure.
std::string WriteDatedPdf(const std::string& folder, const std::string& title, std::string_view pdf);

// Checks that `folder` can take PDF files, making it (one level) when it is
// missing; otherwise one line saying why it cannot (kIoError, or kRefused
// for a folder that is not one or cannot be written).
Status PreparePdfFolder(const std::string& folder);

// Every printout a PDF file in `folder`. A write outside a printout is a
// printout of its own, titled "Printout".
class PdfFolderPrinterPort : public PrinterPort {
 public:
  explicit PdfFolderPrinterPort(std::string folder) : folder_(std::move(folder)) {}
  void Write(std::string_view bytes) override;
  void Close() override;
  const std::string& lastFile() const { return lastFile_; }

 protected:
  void StartJob(const PrintJob& job) override;
  void FinishJob() override;

 private:
  std::string folder_;
  std::string title_;
  std::string bytes_;
  std::string lastFile_;
};

// Sends everything to `destination` and keeps the PDF of every printout
// marked keepCopy in `folder`. At the end of such a printout the
// destination's end comes first; when it fails, ending again retries it,
// and the PDF is written once the destination has the printout.
class PdfArchivePrinterPort : public PrinterPort {
 public:
  PdfArchivePrinterPort(std::unique_ptr<PrinterPort> destination, std::string folder)
      : destination_(std::move(destination)), folder_(std::move(folder)) {}
  void Write(std::string_view bytes) override;
  void Close() override;
  PrinterPort& destination() { return *destination_; }
  const std::string& lastFile() const { return lastFile_; }

 protected:
  void StartJob(const PrintJob& job) override;
  void FinishJob() override;

 private:
  std::unique_ptr<PrinterPort> destination_;
  std::string folder_;
  PrintJob job_;
  std::string bytes_;
  std::string lastFile_;
};

}  // namespace shiptab
