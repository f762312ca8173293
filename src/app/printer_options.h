// The command-line options and the environment variable that choose where
// shiptab prints, read before the screen opens: "--printer DEST" (or
// "--printer=DEST"), SHIPTAB_PRINTER=DEST (the option wins), "--keep-pdf
// DIR" (a PDF of every manifest printed is also kept in DIR), "--labels
// DEST" or SHIPTAB_LABELS=DEST (shipping labels and COD tags to a label
// printer of their own; the option wins) and "--help". The destination
// forms are those of printing/printer_destination.h, the default
// "file:lpt1.prn"; the label forms those of printing/label_destination.h,
// without one labels go to the printer. Every other argument is the
// program's own ("/BT") and is passed on as it is.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "printing/label_destination.h"
#include "printing/printer_destination.h"

namespace shiptab {

struct PrinterOptions {
  PrinterDestination destination = DefaultPrinterDestination();
  std::string keepPdfFolder;  // empty: no PDF copies
  std::optional<LabelDestination> labels;  // none: labels go to the printer
  bool help = false;
  std::vector<std::string> programArguments;  // the arguments left for the program
  std::string error;                          // one line when the options are wrong
};

// Reads `arguments` (after the program name) and the values of
// SHIPTAB_PRINTER and SHIPTAB_LABELS (null or empty: not set).
PrinterOptions ReadPrinterOptions(const std::vector<std::string>& arguments, const char* environmentValue,
                                  const char* labelsEnvironmentValue = nullptr);

// What "shiptab --help" prints.
std::string ShiptabUsage();

}  // namespace shiptab
