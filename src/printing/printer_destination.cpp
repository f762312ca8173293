// Parsing of printer destinations.
#include "printing/printer_destination.h"

namespace shiptab {
namespace {

// Turns a destination text into a kind and a target, and back again. What stands before the first
// colon picks the kind, and the rest is kept unchanged as the target. Text that fits no form comes
// back as an InvalidArgument status with a message for the user, and DestinationText rebuilds the
// form that the parser reads.
Status Refuse(std::string error) { return Status::InvalidArgument(std::move(error)); }

PrinterDestination Accept(DestinationKind kind, std::string_view target) {
  return PrinterDestination{kind, std::string(target)};
}

// The scheduler's rule for queue names: printable, no blank and none of the
// characters that would break its URIs; at most 127 bytes.
std::string QueueNameProblem(std::string_view name) {
  if (name.size() > 127) return "is longer than 127 characters";
  for (char ch : name) {
    const auto code = static_cast<unsigned char>(ch);
    if (code <= 32 || code == 127) return "may not hold blanks or control characters";
    if (ch == '/' || ch == '\\' || ch == '?' || ch == '\'' || ch == '"' || ch == '#') {
      return std::string("may not hold the character ") + ch;
    }
  }
  // An empty name passes as well, which is what lets "queue:" stand for the default queue.
  return {};
}

}  // namespace

const char kPrinterDestinationForms[] =
    "file:PATH   append every printout to PATH (a file, a FIFO or a printer device)\n"
    "queue:NAME  send each printout as one raw job to the print queue NAME\n"
    "queue:      the same, to the print scheduler's default queue\n"
    "pdf:DIR     make each printout a PDF file in the folder DIR\n";

PrinterDestination DefaultPrinterDestination() { return {DestinationKind::File, "lpt1.prn"}; }

Result<PrinterDestination> ParsePrinterDestination(std::string_view text) {
  const std::string shown = "\"" + std::string(text) + "\"";
  // Checked first, since a NUL would cut the target short wherever it is used as a C string.
  if (text.find('\0') != std::string_view::npos) return Refuse("printer destination holds a NUL byte");
  // Only the first colon divides the text: "file:a:b" has the scheme "file" and the target "a:b".
  const size_t colon = text.find(':');
  // Must come before the test for a missing colon, which empty text would also meet, to get its
  // own message.
  if (text.empty()) return Refuse("printer destination is empty (file:PATH, queue:NAME, queue: or pdf:DIR)");
  if (colon == std::string_view::npos) {
    return Refuse("printer destination " + shown + " has no scheme (file:PATH, queue:NAME, queue: or pdf:DIR)");
  }
  const std::string_view scheme = text.substr(0, colon);
  const std::string_view rest = text.substr(colon + 1);
  // Schemes match exactly, so "File:x" ends up refused as unknown.
  if (scheme == "file") {
    if (rest.empty()) return Refuse("printer destination " + shown + " names no file (file:PATH)");
    return Accept(DestinationKind::File, rest);
  }
  if (scheme == "pdf") {
    if (rest.empty()) return Refuse("printer destination " + shown + " names no folder (pdf:DIR)");
    return Accept(DestinationKind::Pdf, rest);
  }
  if (scheme == "queue") {
    const std::string problem = QueueNameProblem(rest);
    if (!problem.empty()) return Refuse("print queue name in " + shown + " " + problem);
    return Accept(DestinationKind::Queue, rest);
  }
  return Refuse("printer destination " + shown + " has the unknown scheme \"" + std::string(scheme) +
                "\" (file:PATH, queue:NAME, queue: or pdf:DIR)");
}

std::string DestinationText(const PrinterDestination& destination) {
  switch (destination.kind) {
    case DestinationKind::File: return "file:" + destination.target;
    case DestinationKind::Queue: return "queue:" + destination.target;
    case DestinationKind::Pdf: return "pdf:" + destination.target;
  }
  // Reached only by a kind that none of the cases names.
  return {};
}

}  // namespace shiptab
