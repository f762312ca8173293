// The printer port for a destination chosen at start-up
// (printing/printer_destination.h), checked before the program opens its
// screen: a print queue must exist on a scheduler that answers, a PDF
// folder must take files (it is made when missing). With a keep-PDF folder
// the port is wrapped so that every printout marked keepCopy is also kept
// as a PDF there (printing/pdf_printer_port.h).
#pragma once

#include <memory>
#include <string>

#include "printing/printer_destination.h"
#include "printing/printer_port.h"

namespace shiptab {

// A port ready for use, or the one line that says why there is none.
struct PrinterSetup {
  std::unique_ptr<PrinterPort> port;
  std::string error;
};

// `keepPdfFolder` empty: no PDF copies.
PrinterSetup OpenPrinterDestination(const PrinterDestination& destination, const std::string& keepPdfFolder);

}  // namespace shiptab
