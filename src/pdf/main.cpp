// shiptab-pdf IN.prn OUT.pdf: turns a printer file (such as lpt1.prn) into a
// PDF of the pages the printer would have printed, the same way as the PDF
// printer destination does. Reads IN whole, writes OUT (replacing it).
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/program_options.h"
#include "printing/pdf_printout.h"

namespace {

// Empty target for the option parser: the program takes no options of its own, so there is nothing
// to fill in.
struct NoOptions {};

const shiptab::ProgramHelp& Help() {
  static const shiptab::ProgramHelp help = {
      "shiptab-pdf",
      "shiptab-pdf IN.prn OUT.pdf\n",
      "Makes OUT.pdf of the pages the printer bytes of IN.prn fill, as the PDF printer\n"
      "destination of shiptab does: US Letter, 66 lines to a page, a fixed-pitch font,\n"
      "the printer modes of the Epson, LaserJet and Okidata printers obeyed (compressed\n"
      "pitch, double width, bold), a form feed starting a new page.\n",
      "  IN.prn    read whole (for example lpt1.prn of a data directory)\n"
      "  OUT.pdf   written, replacing a file of that name\n",
      "",
      "  0  OUT.pdf written\n"
      "  1  IN.prn cannot be read or OUT.pdf cannot be written\n"
      "  2  wrong command line\n",
  };
  return help;
}

}  // namespace

int main(int argc, char** argv) {
  NoOptions none;
  std::vector<std::string> operands;
  // argv + 1 leaves out the program's own name. A status that comes back is the exit code and ends
  // the run here; an empty result means the operands are ready to use.
  if (auto status = shiptab::ParseProgramCommandLine(Help(), std::vector<shiptab::CommandOption<NoOptions>>{},
                                                     std::vector<std::string>(argv + 1, argv + argc), none,
                                                     &operands)) {
    return *status;
  }
  if (operands.size() != 2) return shiptab::RefuseCommandLine("shiptab-pdf", "needs two files (usage: shiptab-pdf IN.prn OUT.pdf)");
  std::ifstream in(operands[0].c_str(), std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "shiptab-pdf: cannot read %s: %s\n", operands[0].c_str(), std::strerror(errno));
    return 1;
  }
  // The extra parentheses around the first iterator keep the compiler from reading this line as a
  // function declaration.
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // The title passed on is the name after the last slash: "data/lpt1.prn" gives "lpt1.prn", and a
  // name without a slash is used whole.
  const char* slash = std::strrchr(operands[0].c_str(), '/');
  shiptab::Result<std::string> pdf = [&]() -> shiptab::Result<std::string> {
    // Running out of memory becomes a failed Result, so it takes the same message and exit code 1
    // as other rendering failures.
    try {
      return shiptab::RenderPrintoutPdf(bytes, slash ? slash + 1 : operands[0].c_str());
    } catch (const std::bad_alloc& error) {
      return shiptab::Status::Full(error.what());
    }
  }();
  if (!pdf.ok()) {
    std::fprintf(stderr, "shiptab-pdf: %s\n", pdf.status().message().c_str());
    return 1;
  }
  // Opened only once the PDF is complete in memory, because trunc empties an existing file at
  // once; a failed rendering leaves it as it was.
  std::ofstream out(operands[1].c_str(), std::ios::binary | std::ios::trunc);
  out.write(pdf->data(), static_cast<std::streamsize>(pdf->size()));
  // Closing flushes the buffer, so a full disk may show only here. The test below therefore comes
  // after it, and also catches a failed open.
  out.close();
  if (!out) {
    std::fprintf(stderr, "shiptab-pdf: cannot write %s\n", operands[1].c_str());
    return 1;
  }
  return 0;
}
