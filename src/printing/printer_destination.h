// Where printouts go, as the operator names it on the command line or in the
// environment: "file:PATH" (append to a file, a FIFO or a link to a printer
// device), "queue:NAME" (a print queue of the print scheduler; "queue:"
// alone is the scheduler's default queue) or "pdf:DIR" (each printout a PDF
// file in DIR). Parsing only; nothing here touches a file or the scheduler.
#pragma once

#include <string>
#include <string_view>

#include "platform/status.h"

namespace shiptab {

enum class DestinationKind { File, Queue, Pdf };

struct PrinterDestination {
  DestinationKind kind = DestinationKind::File;
  // The path of File, the folder of Pdf, the queue name of Queue (empty: the
  // scheduler's default queue).
  std::string target;

  bool operator==(const PrinterDestination&) const = default;
};

// The destination when nothing is chosen: "file:lpt1.prn".
PrinterDestination DefaultPrinterDestination();

// Reads "file:PATH", "queue:NAME", "queue:" or "pdf:DIR". Schemes are lower
// case. Refused: no scheme, an unknown scheme, an empty path or folder, a
// queue name the scheduler cannot have (longer than 127 bytes, or holding a
// blank, a control byte or one of / \ ? ' " #), any NUL byte: kInvalidArgument
// with the reason in one line, for standard error.
Result<PrinterDestination> ParsePrinterDestination(std::string_view text);

// The text form ParsePrinterDestination reads back.
std::string DestinationText(const PrinterDestination& destination);

// The forms, one per line, for --help.
extern const char kPrinterDestinationForms[];

}  // namespace shiptab
