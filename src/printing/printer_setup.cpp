// Making and checking the printer port of a destination.
#include "printing/printer_setup.h"

#include "printing/pdf_printer_port.h"
#include "printing/queue_printer_port.h"

namespace shiptab {

// Builds the port for the destination's kind and then, if asked, puts the PDF archive port around
// it; the queue lookup and folder checks run first, so a failed check returns its status and no
// port.
Result<std::unique_ptr<PrinterPort>> OpenPrinterDestination(const PrinterDestination& destination,
                                                            const std::string& keepPdfFolder) {
  std::unique_ptr<PrinterPort> port;
  switch (destination.kind) {
    case DestinationKind::File:
      port = std::make_unique<FilePrinterPort>(destination.target);
      break;
    case DestinationKind::Queue: {
      Result<std::string> queue = LookUpPrintQueue(destination.target);
      if (!queue.ok()) return queue.status();
      // The looked-up name is used, not the target, so an empty target has become the default
      // queue's name.
      port = std::make_unique<QueuePrinterPort>(std::move(queue).value());
      break;
    }
    case DestinationKind::Pdf: {
      if (Status folder = PreparePdfFolder(destination.target); !folder.ok()) return folder;
      port = std::make_unique<PdfFolderPrinterPort>(destination.target);
      break;
    }
  }
  if (!keepPdfFolder.empty()) {
    if (Status folder = PreparePdfFolder(keepPdfFolder); !folder.ok()) return folder;
    // The archive port takes over ownership of the port made above.
    port = std::make_unique<PdfArchivePrinterPort>(std::move(port), keepPdfFolder);
  }
  return port;
}

}  // namespace shiptab
