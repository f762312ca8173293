// The exports: a walk along one key of a keyed file, or the records of a
// chart file, each written as a row.
#include "exchange/exports.h"

#include <algorithm>
#include <cstring>

#include "desk/chart_files.h"
#include "desk/customer_record.h"
#include "desk/chart_reading.h"
#include "exchange/record_columns.h"
#include "desk/billing_file.h"
#include "desk/billing_record.h"
#include "desk/day_charges.h"
#include "desk/entry_files.h"
#include "desk/shipment_entry.h"
#include "platform/dos_files.h"
#include "records/bulk_records.h"
#include "platform/progress_line.h"
#include "records/keyword_layer.h"
#include "records/record_manager_status.h"

namespace shiptab {
namespace {

// Each export writes its header row first, then its records as rows, and lets Finish settle the
// outcome. The history, log, bills and customers go through the local WalkKeyedFile, which refills
// one record buffer that the visiting lambda captures by reference; the lambda filters, writes and
// tells whether to go on. The rates and zone charts are read into tables first and then looped
// over. Rows written before a problem stay in the output.
constexpr char kCustomerFile[] = "upscust.dat";

// Walks `name` (shiptab::WalkKeyedFile) with each record copied into
// `record` before `visit()`; returns the problem of a failed open or read.
template <typename Record, typename Visit>
ExportProblem WalkKeyedFile(const char* name, int16_t key, size_t keyLength,
                            const std::string& startKey, Record& record, Visit visit) {
  // The shiptab:: qualifier is needed: the bare name would find this template of the unnamed
  // namespace first.
  const Status walked = shiptab::WalkKeyedFile(name, sizeof(Record), key, keyLength, startKey, "exporting",
                                               [&](std::string_view bytes) {
                                                 // The smaller of the two sizes bounds the copy, so
                                                 // it overruns neither the bytes handed over nor the
                                                 // record.
                                                 std::memcpy(&record, bytes.data(), std::min(bytes.size(), sizeof(Record)));
                                                 return visit();
                                               });
  return walked.message();
}

// Both limits are inclusive and an unset one is passed over: with toDay 2449006, day 2449006 is
// kept and 2449007 is not.
bool InDateRange(const ExportFilter& filter, int32_t day) {
  if (filter.fromDay && day < *filter.fromDay) return false;
  if (filter.toDay && day > *filter.toDay) return false;
  return true;
}

// A visitor that stops because of a failed write gives no reason of its own, so the writer is
// asked here. A problem of the walk itself takes precedence.
ExportProblem Finish(CsvWriter& out, ExportProblem problem) {
  if (problem.empty() && !out.ok()) return "writing the CSV failed";
  return problem;
}

}  // namespace

ExportProblem ExportHistory(const ExportFilter& filter, CsvWriter& out) {
  out.WriteRow(EntryColumns());
  const DayCharges charges;
  ShipmentEntry entry = BlankEntry();
  const std::string start = filter.pickup ? FourByteKey(*filter.pickup) : std::string();
  ExportProblem problem = WalkKeyedFile(kHistoryFileName, kPickupRecordKey, 4, start, entry, [&] {
    // The walk starts at the wanted pickup and runs in pickup order, so the first other number
    // ends it: for pickup 12 among 11, 12, 12, 13, it stops at 13.
    if (filter.pickup && entry.PICKUPRECORD.get() != *filter.pickup) return false;
    // A date outside the range only skips the entry, because dates do not follow the order of the
    // key.
    if (InDateRange(filter, entry.SHIPDATE.get())) out.WriteRow(EntryRow(entry, charges(entry)));
    return out.ok();
  });
  return Finish(out, problem);
}

ExportProblem ExportLog(CsvWriter& out) {
  out.WriteRow(EntryColumns());
  const DayCharges charges;
  ShipmentEntry entry = BlankEntry();
  ExportProblem problem = WalkKeyedFile(kLogFileName, kReferenceKey, 11, "", entry, [&] {
    out.WriteRow(EntryRow(entry, charges(entry)));
    // A failed write ends the walk at once instead of reading the rest of the file for nothing.
    return out.ok();
  });
  return Finish(out, problem);
}

ExportProblem ExportBills(const ExportFilter& filter, CsvWriter& out) {
  out.WriteRow(BillColumns());
  BillingRecord bill{};
  const std::string start = filter.pickup ? FourByteKey(*filter.pickup) : std::string();
  ExportProblem problem = WalkKeyedFile(kBillingFileName, kBillPickupKey, 4, start, bill, [&] {
    // As in the history, this stop relies on the walk being in pickup order.
    if (filter.pickup && bill.pickupRecord.get() != *filter.pickup) return false;
    if (InDateRange(filter, bill.shipDate.get())) out.WriteRow(BillRow(bill));
    return out.ok();
  });
  return Finish(out, problem);
}

ExportProblem ExportCustomers(CsvWriter& out) {
  out.WriteRow(CustomerColumns());
  CustomerRecord customer = BlankCustomer();
  ExportProblem problem = WalkKeyedFile(kCustomerFile, 0, 15, "", customer, [&] {
    out.WriteRow(CustomerRow(customer));
    return out.ok();
  });
  return Finish(out, problem);
}

ExportProblem ExportRates(CsvWriter& out) {
  out.WriteRow(RateColumns());
  const RateTable rates = ReadRateCharts();
  const ShipperSettings settings = ReadSettings();
  for (int zone : RateChartZones())
    for (const auto& row : RateRows(zone, rates[zone], settings)) out.WriteRow(row);
  return Finish(out, {});
}

ExportProblem ExportZones(CsvWriter& out) {
  out.WriteRow(ZoneColumns());
  const ZoneTable chart = ReadZoneChart();
  // Only empty rows at the end are cut; one in the middle is still written. With rows 3 and 8 to
  // 10 of 10 empty, `used` falls to 7 and rows 1 to 7 go out. A wholly empty chart leaves the
  // header alone.
  size_t used = chart.size();
  while (used > 0 && IsEmptyZoneRow(chart[used - 1])) --used;
  for (size_t i = 0; i < used; ++i) out.WriteRow(ZoneRow(chart[i]));
  return Finish(out, {});
}

ExportProblem ExportCanadianZones(CsvWriter& out) {
  out.WriteRow(CanadianZoneColumns());
  const CanadianZoneTable chart = ReadCanadianZoneChart();
  size_t used = chart.size();
  while (used > 0 && IsEmptyCanadianZoneRow(chart[used - 1])) --used;
  for (size_t i = 0; i < used; ++i) out.WriteRow(CanadianZoneRow(chart[i]));
  return Finish(out, {});
}

}  // namespace shiptab
