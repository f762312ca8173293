// shiptab-pdf IN.prn OUT.pdf: turns a printer file (such as lpt1.prn) into a
// PDF of the pages the printer would have printed, the same way as the PDF
// printer destination does. Reads IN whole, writes OUT (replacing it).
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <fstream>
#include <iterator>
#include <string>

#include "platform/pdf_printout.h"

int main(int argc, char** argv) {
  if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
    std::printf("usage: shiptab-pdf IN.prn OUT.pdf\n"
                "Makes OUT.pdf of the pages the printer bytes of IN.prn fill: US Letter, 66 lines\n"
                "to a page, the printer modes of the Epson, LaserJet and Okidata printers obeyed.\n");
    return 0;
  }
  if (argc != 3) {
    std::fprintf(stderr, "usage: shiptab-pdf IN.prn OUT.pdf\n");
    return 2;
  }
  std::ifstream in(argv[1], std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "shiptab-pdf: cannot read %s: %s\n", argv[1], std::strerror(errno));
    return 1;
  }
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::string pdf;
  try {
    const char* slash = std::strrchr(argv[1], '/');
    pdf = shiptab::RenderPrintoutPdf(bytes, slash ? slash + 1 : argv[1]);
  } catch (const std::exception& error) {
    std::fprintf(stderr, "shiptab-pdf: %s\n", error.what());
    return 1;
  }
  std::ofstream out(argv[2], std::ios::binary | std::ios::trunc);
  out.write(pdf.data(), static_cast<std::streamsize>(pdf.size()));
  out.close();
  if (!out) {
    std::fprintf(stderr, "shiptab-pdf: cannot write %s\n", argv[2]);
    return 1;
  }
  return 0;
}
