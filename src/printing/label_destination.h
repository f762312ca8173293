// Where shipping labels and COD tags go when they do not go to the printer,
// as the operator names it on the command line or in the environment:
// "zpl:queue:NAME" (ZPL to a print queue; "zpl:queue:" alone is the
// scheduler's default queue), "zpl:file:PATH" (ZPL appended to a file, a
// FIFO or a printer device) or "pdf:DIR" (one PDF of 4 x 6 in pages per run
// of labels in DIR). Parsing, and the making of the label sink at start-up:
// a queue must exist on a scheduler that answers, a PDF folder must take
// files (printing/printer_setup.h does the same for the printer).
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "printing/label_sink.h"
#include "printing/printer_destination.h"
#include "platform/status.h"

namespace shiptab {

struct LabelDestination {
  enum class Form { kZpl, kPdf };
  Form form = Form::kZpl;
  // kZpl: the file or queue that takes the ZPL; kPdf: kind Pdf and its folder.
  PrinterDestination port;

  bool operator==(const LabelDestination&) const = default;
};

// Reads "zpl:queue:NAME", "zpl:queue:", "zpl:file:PATH" or "pdf:DIR"
// (schemes in lower case); refuses anything else with InvalidArgument and
// one line that says why (queue names and paths as
// ParsePrinterDestination checks them).
Result<LabelDestination> ParseLabelDestination(std::string_view text);

// The text form ParseLabelDestination reads back.
std::string LabelDestinationText(const LabelDestination& destination);

// The forms, one per line, for --help.
extern const char kLabelDestinationForms[];

// The label sink of `destination`, checked as the printer's is; fails with
// Unavailable and one line when it cannot be used.
Result<std::unique_ptr<LabelSink>> OpenLabelDestination(const LabelDestination& destination);

}  // namespace shiptab
