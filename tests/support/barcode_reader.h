// Reading the barcodes of label PDFs back for tests with tools no one here
// wrote: each page rendered to an image by pdftoppm (poppler-utils), its
// barcodes read by zbarimg (zbar-tools); and each page's size by pdfinfo.
#pragma once

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "support/pdf_text.h"

namespace shiptab {

inline std::string WhyNoBarcodeTools() {
  if (::access("/usr/bin/pdftoppm", X_OK) != 0 || ::access("/usr/bin/pdfinfo", X_OK) != 0) {
    return "pdftoppm and pdfinfo are not installed (package poppler-utils)";
  }
  if (::access("/usr/bin/zbarimg", X_OK) != 0) return "zbarimg is not installed (package zbar-tools)";
  return {};
}

// The barcodes zbarimg reads on each page of `pdfPath` rendered at 203 dpi,
// as "CODE-128:DATA" (any symbology it knows), in the order it reports them.
inline std::vector<std::vector<std::string>> PdfPageBarcodes(const std::string& pdfPath) {
  const std::filesystem::path images =
      std::filesystem::path(pdfPath).parent_path() / "pages" / std::filesystem::path(pdfPath).stem();
  std::filesystem::remove_all(images);
  std::filesystem::create_directories(images);
  CommandOutput("/usr/bin/pdftoppm -r 203 -gray -png '" + pdfPath + "' '" + (images / "page").string() + "'");
  std::vector<std::string> pages;
  for (const auto& entry : std::filesystem::directory_iterator(images)) pages.push_back(entry.path().string());
  std::sort(pages.begin(), pages.end());  // pdftoppm pads the page numbers to one width
  std::vector<std::vector<std::string>> barcodes;
  for (const std::string& page : pages) {
    std::vector<std::string> found;
    const std::string out = CommandOutput("/usr/bin/zbarimg -q --nodbus '" +
                                          page + "' 2>/dev/null");
    std::string line;
    for (char ch : out) {
      if (ch != '\n') {
        line += ch;
        continue;
      }
      found.push_back(line);
      line.clear();
    }
    barcodes.push_back(found);
  }
  return barcodes;
}

// The "Page size" lines of pdfinfo for every page of `pdfPath`.
inline std::vector<std::string> PdfPageSizes(const std::string& pdfPath) {
  const int pages = PdfPageCount(pdfPath);
  const std::string info =
      CommandOutput("/usr/bin/pdfinfo -f 1 -l " + std::to_string(pages) + " '" + pdfPath + "'");
  std::vector<std::string> sizes;
  for (size_t at = info.find("\nPage "); at != std::string::npos; at = info.find("\nPage ", at + 1)) {
    const size_t colon = info.find("size:", at);
    const size_t end = info.find('\n', at + 1);
    if (colon == std::string::npos || colon > end) continue;
    const size_t start = info.find_first_not_of(' ', colon + 5);
    sizes.push_back(info.substr(start, end - start));
  }
  return sizes;
}

}  // namespace shiptab
