// Reading PDF files back as text for tests, with the poppler tools:
// pdftotext -layout told the character pitch (so each character comes back
// in its column), pdfinfo for the page count, pdffonts for the fonts. And
// the text a printer prints from printer bytes that hold no other control
// sequences than one-byte mode switches and two-byte escapes (the Epson
// fixtures): pages split at form feeds, lines at line ends. And the pages
// of a PDF read at the pitch each was laid at. And the PDF of printer
// bytes, a failure to make it failing the test.
#pragma once

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "printing/pdf_printout.h"

namespace shiptab {

// The PDF RenderPrintoutPdf makes of `bytes`; empty, the test failed, when
// it makes none.
inline std::string RenderedPdf(std::string_view bytes, const std::string& title) {
  Result<std::string> pdf = RenderPrintoutPdf(bytes, title);
  EXPECT_TRUE(pdf.ok()) << pdf.status().message();
  return pdf.ok() ? std::move(pdf).value() : std::string();
}

inline std::string WhyNoPdfTools() {
  if (::access("/usr/bin/pdftotext", X_OK) != 0 || ::access("/usr/bin/pdfinfo", X_OK) != 0) {
    return "pdftotext and pdfinfo are not installed (package poppler-utils)";
  }
  return {};
}

// The standard output of `command`.
inline std::string CommandOutput(const std::string& command) {
  std::string out;
  FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) return out;
  char buffer[4096];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
  ::pclose(pipe);
  return out;
}

using TextPages = std::vector<std::vector<std::string>>;

// Splits text into pages at form feeds and lines at line ends (13 10 or
// 10), trailing blanks and empty lines dropped.
inline TextPages SplitPages(const std::string& text, size_t indent) {
  TextPages pages(1);
  std::string line;
  auto endLine = [&] {
    while (!line.empty() && line.back() == ' ') line.pop_back();
    if (!line.empty()) pages.back().push_back(line.size() >= indent ? line.substr(indent) : line);
    line.clear();
  };
  for (char ch : text) {
    if (ch == '\n') {
      endLine();
    } else if (ch == '\f') {
      endLine();
      pages.emplace_back();
    } else if (ch != '\r') {
      line += ch;
    }
  }
  endLine();
  return pages;
}

// The pages of `pdfPath` as pdftotext -layout reads them at `pitchPoints`
// per character, the `indent` columns of the left margin taken off. The
// form feed pdftotext puts after the last page makes no page of its own.
inline TextPages PdfTextPages(const std::string& pdfPath, double pitchPoints, size_t indent) {
  char pitch[32];
  std::snprintf(pitch, sizeof pitch, "%.4f", pitchPoints);
  TextPages pages = SplitPages(CommandOutput("/usr/bin/pdftotext -layout -fixed " + std::string(pitch) + " '" +
                                             pdfPath + "' -"),
                               indent);
  if (!pages.empty() && pages.back().empty()) pages.pop_back();
  return pages;
}

inline int PdfPageCount(const std::string& pdfPath) {
  const std::string info = CommandOutput("/usr/bin/pdfinfo '" + pdfPath + "'");
  const size_t at = info.find("Pages:");
  return at == std::string::npos ? -1 : std::stoi(info.substr(at + 6));
}

inline std::string PdfFonts(const std::string& pdfPath) { return CommandOutput("/usr/bin/pdffonts '" + pdfPath + "'"); }

// The printed text of printer bytes: control bytes and two-byte escapes
// left out, form feeds and line ends kept.
inline TextPages PrinterTextPages(const std::string& bytes) {
  std::string text;
  for (size_t i = 0; i < bytes.size(); ++i) {
    const auto code = static_cast<unsigned char>(bytes[i]);
    if (code == 27) {
      ++i;
    } else if (code >= 32 || code == '\n' || code == '\f') {
      text += bytes[i];
    }
  }
  return SplitPages(text, 0);
}

// The pages of `pdfPath` read as a printout whose page n printed
// `printed[n]`: each page at the pitch its widest line was laid at (10
// characters per inch, or narrower where that line would not fit 8 inches).
inline TextPages PdfTextPagesAtTheirPitch(const std::string& pdfPath, const TextPages& printed) {
  constexpr double kUsableWidth = 576.0;  // the sheet less its two quarter-inch margins
  TextPages pages;
  for (size_t n = 0; n < printed.size(); ++n) {
    size_t widest = 0;
    for (const std::string& line : printed[n]) widest = std::max(widest, line.size());
    const double cell = widest * 7.2 > kUsableWidth ? kUsableWidth / static_cast<double>(widest) : 7.2;
    char options[96];
    std::snprintf(options, sizeof options, "-fixed %.6f -f %zu -l %zu", cell, n + 1, n + 1);
    TextPages page = SplitPages(CommandOutput("/usr/bin/pdftotext -layout " + std::string(options) + " '" +
                                              pdfPath + "' -"),
                                static_cast<size_t>(std::lround(18.0 / cell)));
    pages.push_back(page.empty() ? std::vector<std::string>{} : page.front());
  }
  return pages;
}

}  // namespace shiptab
