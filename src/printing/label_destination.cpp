// Parsing label destinations and making their sinks.
#include "printing/label_destination.h"

#include "printing/pdf_label.h"
#include "printing/pdf_printer_port.h"
#include "printing/printer_setup.h"
#include "printing/zpl_label.h"

namespace shiptab {
namespace {

// Turns the operator's text into a LabelDestination, and that into a sink ready for labels. The
// part before the first colon picks ZPL or PDF, while the rest is checked by the printer's own
// destination parser, so queue names and paths follow the same rules for both. Parsing and opening
// are separate steps, and each reports failure through its Result.
constexpr char kForms[] = "zpl:queue:NAME, zpl:queue:, zpl:file:PATH or pdf:DIR";

Status Refuse(const std::string& why) { return Status::InvalidArgument(why); }

}  // namespace

const char kLabelDestinationForms[] =
    "zpl:queue:NAME  4x6 in ZPL labels to the print queue NAME\n"
    "zpl:queue:      the same, to the scheduler's default queue\n"
    "zpl:file:PATH   the same ZPL appended to a file or device\n"
    "pdf:DIR         one PDF of 4x6 in pages per run in DIR\n";

Result<LabelDestination> ParseLabelDestination(std::string_view text) {
  const std::string shown = "\"" + std::string(text) + "\"";
  if (text.empty()) return Refuse(std::string("label destination is empty (") + kForms + ")");
  if (text.find('\0') != std::string_view::npos) return Refuse("label destination holds a NUL byte");
  const size_t colon = text.find(':');
  // Without a colon this is the whole text, so a bare "zpl" would pass as a scheme; the test below
  // therefore checks for the missing colon as well.
  const std::string_view scheme = text.substr(0, colon);
  if (colon == std::string_view::npos || (scheme != "zpl" && scheme != "pdf")) {
    return Refuse("label destination " + shown + " is not one of " + kForms);
  }
  if (scheme == "zpl" && colon + 1 == text.size()) {
    return Refuse("label destination " + shown + " names no queue or file (zpl:queue:NAME, zpl:file:PATH)");
  }
  // "pdf:DIR" is already a printer destination and goes in whole, while "zpl:queue:NAME" goes in
  // as "queue:NAME".
  const Result<PrinterDestination> port =
      ParsePrinterDestination(scheme == "pdf" ? text : text.substr(colon + 1));
  if (!port.ok()) {
    return Refuse("label destination " + shown + ": " + port.status().message());
  }
  // "zpl:pdf:DIR" gets this far, because what follows "zpl:" is a valid printer destination by
  // itself.
  if (scheme == "zpl" && port->kind == DestinationKind::Pdf) {
    return Refuse("label destination " + shown + " is not one of " + kForms + " (ZPL goes to a queue or a file)");
  }
  return LabelDestination{scheme == "pdf" ? LabelDestination::Form::kPdf : LabelDestination::Form::kZpl,
                          *port};
}

std::string LabelDestinationText(const LabelDestination& destination) {
  if (destination.form == LabelDestination::Form::kPdf) return DestinationText(destination.port);
  // Puts back the prefix that parsing took off; the PDF form above kept its own.
  return "zpl:" + DestinationText(destination.port);
}

Result<std::unique_ptr<LabelSink>> OpenLabelDestination(const LabelDestination& destination) {
  if (destination.form == LabelDestination::Form::kPdf) {
    // The folder is prepared before the sink is made, so an unusable one is reported here and no
    // sink is returned.
    if (Status folder = PreparePdfFolder(destination.port.target); !folder.ok()) {
      return folder.Annotate("labels");
    }
    return std::unique_ptr<LabelSink>(std::make_unique<PdfLabelSink>(destination.port.target));
  }
  Result<std::unique_ptr<PrinterPort>> port = OpenPrinterDestination(destination.port, "");
  if (!port.ok()) return port.status().Annotate("labels");
  return std::unique_ptr<LabelSink>(std::make_unique<ZplLabelSink>(std::move(port).value()));
}

}  // namespace shiptab
