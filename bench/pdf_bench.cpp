// Cost of the PDF of a printout: the manifest of a 10,000-entry pickup as
// the printer channel makes it for an Epson printer (compressed pitch, a
// page header and 48 detail lines of 133 columns to a page, a subtotal
// every 100 entries, the revenue line and two summary pages), rendered
// into a PDF; target under 2 s. Beside it, the same bytes only laid out on
// paper (no drawing), the part of the work that is ours.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

#include "printing/paper_layout.h"
#include "printing/pdf_printout.h"

namespace shiptab {
namespace {

std::string Padded(const std::string& text, size_t width) {
  std::string out = text.substr(0, width);
  out.resize(width, ' ');
  return out;
}

std::string ManifestBytes(int entries) {
  std::string out = "\x0f\r\n";
  int page = 1;
  int lines = 0;
  auto header = [&] {
    char pageText[16];
    std::snprintf(pageText, sizeof pageText, "PAGE %2d", page);
    out += std::string(63, ' ') + "UPS SHIPPING MANIFEST\r\n";
    out += Padded("ACME WIDGET COMPANY", 40) + std::string(68, ' ') + "SHIPPER NUMBER AB 123-456\r\n";
    out += Padded("100 INDUSTRIAL PKWY", 40) + std::string(69, ' ') + "PICKUP RECORD 123 456 78\r\n";
    out += Padded("DAYTON, OH 45402", 40) + std::string(86, ' ') + pageText + "\r\n";
    out += "\r\nSHIP DATE: 06-14-2024\r\n\r\n";
    out += Padded("REF         CONSIGNEE                    CONSIGNEE", 133) + "\r\n";
    out += Padded("NO          NAME                         ADDRESS", 133) + "\r\n";
    out += std::string(133, '-') + "\r\n";
    lines = 0;
  };
  header();
  for (int i = 1; i <= entries; ++i) {
    char line[256];
    std::snprintf(line, sizeof line,
                  "A%-10d %-28s %-30s %-18s IL 62701   %2d %2d %6.2f %7.2f %7.2f  X \r\n", i,
                  ("CONSIGNEE COMPANY " + std::to_string(i)).c_str(), "1234 NORTH INDUSTRIAL PARKWAY", "SPRINGFIELD",
                  2 + i % 7, 1 + i % 70, 5.0 + i % 50, (i % 3) * 25.0, (i % 5) * 100.0);
    out += line;
    if (++lines > 47) {
      ++page;
      out += "\f";
      header();
    }
    if (i % 100 == 0) {
      out += std::string(80, ' ') + "SUB-TOTAL FOR 100 ITEMS" + std::string(15, ' ') + "   1234.56\r\n\r\n";
      lines += 2;
    }
  }
  out += std::string(92, ' ') + "UPS TOTAL REVENUE" + std::string(10, ' ') + "  12345.67\r\n\f";
  for (int summary = 0; summary < 2; ++summary) {
    for (int line = 0; line < 50; ++line) out += std::string(11, ' ') + Padded("SUMMARY LINE " + std::to_string(line), 100) + "\r\n";
    out += "\f";
  }
  out += "\x12\x1bP\r\n\f";
  return out;
}

void BM_ManifestPdf(benchmark::State& state) {
  const std::string bytes = ManifestBytes(static_cast<int>(state.range(0)));
  size_t size = 0;
  for (auto _ : state) {
    const Result<std::string> pdf = RenderPrintoutPdf(bytes, "Manifest 123 456 78");
    if (!pdf.ok()) {
      state.SkipWithError(pdf.status().message().c_str());
      return;
    }
    size = pdf->size();
    benchmark::DoNotOptimize(size);
  }
  state.counters["printer_bytes"] = static_cast<double>(bytes.size());
  state.counters["pdf_bytes"] = static_cast<double>(size);
  state.counters["pages"] = static_cast<double>(LayOutOnPaper(bytes).size());
}
BENCHMARK(BM_ManifestPdf)->Arg(10000)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

void BM_ManifestLayoutOnly(benchmark::State& state) {
  const std::string bytes = ManifestBytes(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    const auto sheets = LayOutOnPaper(bytes);
    benchmark::DoNotOptimize(sheets.data());
  }
}
BENCHMARK(BM_ManifestLayoutOnly)->Arg(10000)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

}  // namespace
}  // namespace shiptab

BENCHMARK_MAIN();
