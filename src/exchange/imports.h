// The imports of shiptab-data: rate charts with letter rates, the US and
// Canadian zone charts, and customers, each from a CSV file in the layout
// its export writes. All or nothing: the whole file is read and checked
// first (columns, values, duplicates), a row at a time; the first 20
// refused lines are told and the rest counted, and on any refusal nothing
// is written and no file is created. Then the charts and settings files
// are written by record number, and the customers through the keyword
// layer in one transaction, the file read a second time row by row (so
// that a file of any size costs the memory of its account numbers), in
// the current directory. The caller holds
// the data directory's lock exclusive, so that no desk has the charts in
// memory meanwhile.
#pragma once

#include <string>
#include <vector>

namespace shiptab {

struct ImportOutcome {
  bool written = false;            // true when the import was carried out
  std::vector<std::string> lines;  // what was written, or every refusal
};

// Rates of zone,weight,charge rows: each row sets one rate of its zone's
// record of "upsrates.dat" (LTR rows the letter rate in "upsshipr.dat");
// rates not in the file stay. Tells "70 rates for zone 2" and so on.
ImportOutcome ImportRates(const std::string& path);

// The US zone chart: row k of the file (after the header) becomes record k
// of "upszone.dat"; records after the last row become empty. At most 192 rows.
ImportOutcome ImportZones(const std::string& path);

// The Canadian zone chart likewise, at most 168 rows, into "upsczone.dat".
ImportOutcome ImportCanadianZones(const std::string& path);

// Customers: a row whose account number is on file updates that customer
// (keeping what the columns do not hold), any other adds one; account
// numbers must differ within the file. Tells "412 customers added, 3
// updated" (and how many were on file unchanged). Creates "upscust.dat"
// when it is missing.
ImportOutcome ImportCustomers(const std::string& path);

}  // namespace shiptab
