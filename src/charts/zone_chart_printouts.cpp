// The printed US and Canadian zone charts.
#include "charts/zone_chart_printouts.h"

#include <cstdio>
#include <string>

#include "desk/field_text.h"
#include "desk/mask_format.h"
#include "desk_services/printer_channel.h"
#include "ui/input.h"
#include "ui/window_record.h"

namespace shiptab {
namespace {

// Prints both zone charts from the tables in memory. Each print function sets the printer mode,
// sends the headings, then builds every line from four records lying a fixed distance apart, so
// the chart reads down its columns. Escape ends only the line loop: the form feed and the end of
// the printout follow either way.
constexpr int kUsLines = 48;
constexpr int kCanadianLines = 42;

// `text` four times, `gap` blanks apart.
std::string FourTimes(const std::string& text, int gap) {
  const std::string blanks(static_cast<size_t>(gap), ' ');
  return text + blanks + text + blanks + text + blanks + text;
}

// Eight bytes hold any int16_t, the longest being "-32768" and its terminator.
std::string ThreeDigits(int16_t value) {
  char text[8];
  std::snprintf(text, sizeof text, "%03d", static_cast<int>(value));
  return text;
}

// Prefixes of three digits give 3 + 1 + 3 + 11 = 18 characters, the width of each heading; four
// entries with three gaps of two take 78 of the 80 columns.
std::string UsEntry(const ZoneRecord& row) {
  return ThreeDigits(row.lowPrefix.get()) + "-" + ThreeDigits(row.highPrefix.get()) +
         FormatWithMask("## ## ## ##", row.groundZone, row.threeDaySelectZone,
                        row.secondDayAirZone, row.nextDayAirZone);
}

std::string CanadianEntry(const CanadianZoneRecord& row) {
  return ShownText(row.lowPrefix) + " - " + ShownText(row.highPrefix) + "..." +
         FormatWithMask("##", row.zone);
}

std::string OriginLine(const ShipperSettings& settings, const char* service) {
  return std::string("   ") + service + " ZONE CHART for Shipper with Zip Code " +
         ShownText(settings.originZipLow) + " to " + ShownText(settings.originZipHigh);
}

}  // namespace

void PrintUsZoneChart(const ProgramState& state) {
  PrinterChannel& printer = Printer();
  Printout printout("US zone chart");
  const ShipperSettings& settings = state.settings;
  printer.SetWidth(80);
  SetPrinterMode(settings.printerType.get(), kModeNormal);
  printer.PrintLine("ZONE CHART FOR " + ShownText(settings.shipperName) + " SHIPPER NO. " +
                    ShownText(state.shipperNumber.number));
  printer.PrintLine("");
  printer.PrintLine(OriginLine(settings, "UPS Ground Service"));
  printer.PrintLine("");
  printer.PrintLine(FourTimes("ZIP CD GN 3D 2D 1D", 2));
  printer.PrintLine(FourTimes("PREFIX ZN ST AR AR", 2));
  for (int i = 1; i <= kUsLines; ++i) {
    std::string line;
    for (int column = 0; column < 4; ++column) {
      const ZoneRecord& row = state.zoneTable[static_cast<size_t>(i - 1 + kUsLines * column)];
      // A skipped record adds no blanks, so later entries on the line move left; when all four are
      // skipped, an empty line is printed.
      if (row.highPrefix.get() <= 0) continue;
      line += (column == 0 ? "" : "  ") + UsEntry(row);
    }
    printer.PrintLine(line);
    // Tested after the line is sent, so a stopped chart ends on a whole line.
    if (EscapeKeyWaiting()) break;
  }
  printer.FormFeed();
  printout.End();
}

void PrintCanadianZoneChart(const ProgramState& state) {
  PrinterChannel& printer = Printer();
  Printout printout("Canadian zone chart");
  const ShipperSettings& settings = state.settings;
  SetPrinterMode(settings.printerType.get(), kModeNormal);
  printer.PrintLine("CANADIAN ZONE CHART FOR " + ShownText(settings.shipperName));
  printer.PrintLine(" SHIPPER NO. " + ShownText(state.shipperNumber.number));
  printer.PrintLine("");
  printer.PrintLine(OriginLine(settings, "UPS Air Service"));
  printer.PrintLine("");
  printer.PrintLine("   " + FourTimes("ZIP CODE   UPS", 5));
  printer.PrintLine("   " + FourTimes("PREFIXES  ZONE", 5));
  for (int i = 1; i <= kCanadianLines; ++i) {
    std::string line;
    for (int column = 0; column < 4; ++column) {
      const CanadianZoneRecord& row =
          state.canadianZoneTable[static_cast<size_t>(i - 1 + kCanadianLines * column)];
      // Here a leading blank marks an unused record, where the US chart tests for a number above
      // 0.
      if (row.highPrefix[0] == ' ') continue;
      line += (column == 0 ? "   " : "    ") + CanadianEntry(row);
    }
    printer.PrintLine(line);
    if (EscapeKeyWaiting()) break;
  }
  printer.FormFeed();
  printout.End();
}

}  // namespace shiptab
