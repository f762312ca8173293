// The exports of shiptab-data: the history or the log (every field of each
// entry and its charge total), the bills, the customers, the rate charts
// with the letter rates, and the two zone charts, each as CSV with a header
// row, in key order (history by pickup record, log by reference, bills by
// pickup record, customers by account number; charts in record order).
// Reads the keyed files through the keyword layer and the chart and
// settings files by record number, in the current directory; writes only
// to the CsvWriter. A file that does not exist exports as the header row
// alone, and nothing is created.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "exchange/csv_writer.h"

namespace shiptab {

// Which entries and bills are written: shipping dates (Julian Day Numbers)
// within fromDay..toDay, pickup record `pickup`; unset means no limit.
struct ExportFilter {
  std::optional<int32_t> fromDay;
  std::optional<int32_t> toDay;
  std::optional<int32_t> pickup;
};

// The outcome of an export: empty when it is complete, otherwise why it
// stopped ("no record manager answers ...", "writing failed").
using ExportProblem = std::string;

// The history "upshist.dat" (in pickup record order), with `filter`.
ExportProblem ExportHistory(const ExportFilter& filter, CsvWriter& out);
// The log "shiptab.dat" in reference order (its entries have no pickup or
// date yet, so no filter applies).
ExportProblem ExportLog(CsvWriter& out);
// The bills of "upsbill.dat" in pickup record order, with `filter`.
ExportProblem ExportBills(const ExportFilter& filter, CsvWriter& out);
// The customers of "upscust.dat" in account number order.
ExportProblem ExportCustomers(CsvWriter& out);
// The 70 rates (and the letter rate) of every zone with a rate chart.
ExportProblem ExportRates(CsvWriter& out);
// The US zone chart, rows 1 up to the last row that is not empty.
ExportProblem ExportZones(CsvWriter& out);
// The Canadian zone chart, likewise.
ExportProblem ExportCanadianZones(CsvWriter& out);

}  // namespace shiptab
