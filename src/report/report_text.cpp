// Laying the report out in 80 columns.
#include "report/report_text.h"

namespace shiptab {
namespace {

// Turns the figures into lines of fixed-width columns. ReportText writes the title and totals,
// then passes each table to TableText, which builds its lines with TableLine and Rule. Both take
// their widths from the table's columns, so headings, rules, rows and total line up.
constexpr int kLabelWidth = 28;

// Text that fills or exceeds the width comes back uncut, so a long cell pushes the rest of its
// line to the right.
std::string Padded(const std::string& text, int width, CellAlign align) {
  const size_t used = TextColumns(text);
  if (used >= static_cast<size_t>(width)) return text;
  const std::string fill(static_cast<size_t>(width) - used, ' ');
  return align == CellAlign::kLeft ? text + fill : fill + text;
}

std::string TableLine(const ReportTable& table, const std::vector<std::string>& cells) {
  std::string line;
  for (size_t i = 0; i < table.columns.size(); ++i) {
    if (i > 0) line += ' ';
    const TableColumn& column = table.columns[i];
    // A row with fewer cells than columns gets blanks for the others.
    line += Padded(i < cells.size() ? cells[i] : std::string(), column.width, column.align);
  }
  while (!line.empty() && line.back() == ' ') line.pop_back();
  return line + "\n";
}

std::string Rule(const ReportTable& table) {
  std::string line;
  for (size_t i = 0; i < table.columns.size(); ++i) {
    if (i > 0) line += ' ';
    line += std::string(static_cast<size_t>(table.columns[i].width), '-');
  }
  return line + "\n";
}

}  // namespace

size_t TextColumns(const std::string& text) {
  size_t count = 0;
  // UTF-8 continuation bytes have the form 10xxxxxx and are skipped: the two bytes C3 A9 count as
  // one character.
  for (char byte : text)
    if ((static_cast<unsigned char>(byte) & 0xC0) != 0x80) ++count;
  return count;
}

std::string TableText(const ReportTable& table) {
  std::vector<std::string> headings;
  for (const TableColumn& column : table.columns) headings.push_back(column.heading);
  std::string text = table.title + "\n\n" + TableLine(table, headings) + Rule(table);
  for (const auto& row : table.rows) text += TableLine(table, row);
  if (!table.total.empty()) text += Rule(table) + TableLine(table, table.total);
  return text;
}

std::string ReportText(const ReportFigures& figures) {
  std::string text = ReportTitle() + "\n" + std::string(kReportTextWidth, '=') + "\n";
  const std::vector<TotalLine> lines = TotalLines(figures);
  // An empty report names the shipper and the period only.
  const size_t shown = figures.empty() ? kShipperAndPeriodLines : lines.size();
  for (size_t i = 0; i < shown; ++i) {
    // Values start in column 31: 28 for the label, then two blanks.
    text += Padded(lines[i].label, kLabelWidth, CellAlign::kLeft) + "  " + lines[i].value + "\n";
  }
  if (figures.empty()) return text + "\n" + NothingShippedText(figures) + "\n";
  // Without a period there are no bars, and the table by time is left out.
  if (!figures.bars.empty()) text += "\n" + TableText(TimeChargesTable(figures));
  for (const ReportTable& table : {ServiceChargesTable(figures), ZoneChargesTable(figures), CompanyChargesTable(figures)}) {
    text += "\n" + TableText(table);
  }
  return text;
}

}  // namespace shiptab
