// The printer port for a destination chosen at start-up
// (printing/printer_destination.h), checked before the program opens its
// screen: a print queue must exist on a scheduler that answers, a PDF
// folder must take files (it is made when missing). With a keep-PDF folder
// the port is wrapped so that every printout marked keepCopy is also kept
// as a PDF there (printing/pdf_printer_port.h).
#pragma once

#include <memory>
#include <string>

#include "platform/status.h"
#include "printing/printer_destination.h"
#include "printing/printer_port.h"

namespace shiptab {

// A port ready for use, or the Status whose one-line message says why there
// is none (LookUpPrintQueue, PreparePdfFolder). `keepPdfFolder` empty: no
// PDF copies.
Result<std::unique_ptr<PrinterPort>> OpenPrinterDestination(const PrinterDestination& destination,
                                                            const std::string& keepPdfFolder);

}  // namespace shiptab
