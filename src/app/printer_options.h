// The command-line options and the environment variable that choose where
// shiptab prints, read before the screen opens: "--printer DEST" (or
// "--printer=DEST"), SHIPTAB_PRINTER=DEST (the option wins), "--keep-pdf
// DIR" (a PDF of every manifest printed is also kept in DIR) and "--help".
// The destination forms are those of printing/printer_destination.h; the
// default is "file:lpt1.prn". Every other argument is the program's own
// ("/BT") and is passed on as it is.
#pragma once

#include <string>
#include <vector>

#include "printing/printer_destination.h"

namespace shiptab {

struct PrinterOptions {
  PrinterDestination destination = DefaultPrinterDestination();
  std::string keepPdfFolder;  // empty: no PDF copies
  bool help = false;
  std::vector<std::string> programArguments;  // the arguments left for the program
  std::string error;                          // one line when the options are wrong
};

// Reads `arguments` (after the program name) and the value of
// SHIPTAB_PRINTER (null or empty: not set).
PrinterOptions ReadPrinterOptions(const std::vector<std::string>& arguments, const char* environmentValue);

// What "shiptab --help" prints.
std::string ShiptabUsage();

}  // namespace shiptab
