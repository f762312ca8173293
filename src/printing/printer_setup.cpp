// Making and checking the printer port of a destination.
#include "printing/printer_setup.h"

#include "printing/pdf_printer_port.h"
#include "printing/queue_printer_port.h"

namespace shiptab {

PrinterSetup OpenPrinterDestination(const PrinterDestination& destination, const std::string& keepPdfFolder) {
  PrinterSetup setup;
  switch (destination.kind) {
    case DestinationKind::File:
      setup.port = std::make_unique<FilePrinterPort>(destination.target);
      break;
    case DestinationKind::Queue: {
      const QueueLookup lookup = LookUpPrintQueue(destination.target);
      if (!lookup.error.empty()) return {nullptr, lookup.error};
      setup.port = std::make_unique<QueuePrinterPort>(lookup.queue);
      break;
    }
    case DestinationKind::Pdf: {
      const std::string problem = PreparePdfFolder(destination.target);
      if (!problem.empty()) return {nullptr, problem};
      setup.port = std::make_unique<PdfFolderPrinterPort>(destination.target);
      break;
    }
  }
  if (!keepPdfFolder.empty()) {
    const std::string problem = PreparePdfFolder(keepPdfFolder);
    if (!problem.empty()) return {nullptr, problem};
    setup.port = std::make_unique<PdfArchivePrinterPort>(std::move(setup.port), keepPdfFolder);
  }
  return setup;
}

}  // namespace shiptab
