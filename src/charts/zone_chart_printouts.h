// The printed zone charts (F9 on the zone chart screens): the US chart in
// four columns of 48 lines and the Canadian chart in four columns of 42
// lines, with their headings. Writes through the printer channel (whose
// requests go through the run-time error handler) and reads the keyboard
// between lines for an Escape that stops the chart; reads the zone tables,
// settings and shipper number of the program state.
#pragma once

#include "desk_services/program_state.h"

namespace shiptab {

// Prints the US zone chart: line width 80, normal pitch for the printer
// type, then "ZONE CHART FOR " + shipper name (40) + " SHIPPER NO. " +
// shipper number, an empty line, "   UPS Ground Service ZONE CHART for
// Shipper with Zip Code <originZipLow> to <originZipHigh>", an empty line,
// the two heading lines ("ZIP CD GN 3D 2D 1D" and "PREFIX ZN ST AR AR" four
// times, two blanks apart) and 48 lines holding records i, i+48, i+96,
// i+144 (each only when its highPrefix is above 0; "005-009 2 12 22 32",
// two blanks before each entry but that of record i), then a form feed.
// A key waiting after a line is taken; Escape stops the lines there (the
// form feed is still sent). Bytes never written in the text fields print
// as blanks.
void PrintUsZoneChart(const ProgramState& state);

// Prints the Canadian zone chart: normal pitch (the line width is left as
// it is), then "CANADIAN ZONE CHART FOR " + shipper name, " SHIPPER NO. " +
// shipper number, an empty line, "   UPS Air Service ZONE CHART for Shipper
// with Zip Code <originZipLow> to <originZipHigh>", an empty line, the
// headings ("ZIP CODE   UPS" and "PREFIXES  ZONE" four times, five blanks
// apart, after three blanks) and 42 lines holding records i, i+42, i+84,
// i+126 (each only when its highPrefix does not begin with a blank;
// "K1A - K9Z ...51", three blanks before the entry of record i, four
// before the others), then a form feed. Escape between lines stops as on
// the US chart; bytes never written print as blanks.
void PrintCanadianZoneChart(const ProgramState& state);

}  // namespace shiptab
