// The import of shipments: orders of a web shop or an order system, one
// log entry per CSV row, checked as the entry form checks a package typed
// in. The columns are those of the log's export (any order, any subset)
// plus ACCOUNT; REFERENCE and LBS are needed, and either ACCOUNT or the
// address (COMPANY or NAME, ADDRESS, CITY, STATE, ZIP). ACCOUNT fills the
// address, the residential answer and the zone from the customer database,
// as the form's look-up does; a field the row gives stands over the
// customer's. A ZONE left empty (or 0) is looked up in the zone charts.
// Columns the form computes or the finalisation fills are not taken:
// CHARGE is recomputed from today's rates (the total told), PICKUPRECORD
// and SHIPDATE stay 0 as in every log entry, TAG, INSURANCE and COST stay
// 0 as in every new entry. Text is stored in capitals, as typed at the
// form. An empty REFERENCE takes the next default reference of the shipper
// settings, which advance under the settings' lock as a desk's save
// advances them; a reference the log or the history holds, or that the
// file gives twice, is refused by name.
//
// All or nothing by default: every refused row is told with its line, and
// nothing is written; the entries go into the log in one transaction of
// the record manager. With skipBad the good rows go in and the refused ones
// are told. The import runs beside the desks, under the data directory's
// lock held shared as a desk holds it, and is refused while a finalisation
// has the directory to itself. Touches the log "shiptab.dat" (created when
// missing), reads the history, the customers and the charts, and writes
// the default reference in "upsshipr.dat"; relies on the record manager.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/status.h"
#include "records/field_types.h"

namespace shiptab {

struct ShipmentImportOptions {
  bool skipBad = false;  // import the good rows, tell the refused ones
  // Runs inside the import's transaction after the entries are inserted,
  // with their number and charges (the watched folder records there that
  // the file was imported); a failure undoes the whole transaction and
  // becomes the import's failure.
  std::function<Status(int entries, Currency charges)> alsoInTransaction;
};

struct ShipmentImportOutcome {
  enum class Result { kAll, kNone, kSome };
  Result result = Result::kNone;
  int added = 0;           // entries written to the log
  Currency charges = 0;    // their charges, as the main screen shows them
  std::vector<std::string> refusals;  // "line 7, ZIP: ZIP 62701 is not in the zone chart"
  std::vector<std::string> lines;     // what was done: the totals, the references given
  // Why nothing could be imported apart from refused rows: a finalisation
  // under way (Locked), no record manager (Unavailable), a file that cannot
  // be read; ok otherwise.
  Status failure;
};

// The columns an order file may have: the log's export columns, then ACCOUNT.
const std::vector<std::string>& ShipmentColumns();

// Imports the CSV text `csv` of the file `name` (named in the messages).
ShipmentImportOutcome ImportShipments(const std::string& name, std::string_view csv,
                                      const ShipmentImportOptions& options);

// Reads the file `path` and imports it. A file larger than
// kLargestShipmentFile is refused unread.
ShipmentImportOutcome ImportShipmentFile(const std::string& path, const ShipmentImportOptions& options);
constexpr int64_t kLargestShipmentFile = 64 << 20;

// The exit status of shiptab-data for an outcome: 0 every row imported, 1
// none (refused or failed), 3 some (skipBad, some rows refused).
int ShipmentExitStatus(const ShipmentImportOutcome& outcome);

// shiptab-data import shipments: imports the file `path`, tells what was
// done on standard output and every refusal and failure on standard error,
// and returns the exit status.
int RunShipmentImport(const std::string& path, bool skipBad);

// "2,418.65": an amount with thousands separators and two places.
std::string GroupedMoney(Currency amount);

}  // namespace shiptab
