// The imports: read and check the whole file, then write.
#include "exchange/imports.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <utility>

#include "desk/chart_files.h"
#include "desk/customer_file.h"
#include "desk/customer_operations.h"
#include "desk/chart_reading.h"
#include "exchange/cp437_text.h"
#include "exchange/csv_reader.h"
#include "exchange/import_check.h"
#include "exchange/record_columns.h"
#include "platform/dos_files.h"
#include "records/bulk_records.h"
#include "records/keyword_layer.h"
#include "records/record_manager_status.h"

namespace shiptab {
namespace {

constexpr char kCustomerFile[] = "upscust.dat";

std::string ColumnList(const std::vector<std::string>& columns) {
  std::string list;
  for (const std::string& name : columns) list += (list.empty() ? "" : ",") + name;
  return list;
}

// The refusals as the outcome, closed by the line that says nothing was written.
ImportOutcome Refused(const ImportReport& report, const std::string& path) {
  ImportOutcome outcome;
  outcome.lines = report.messages();
  const int lines = report.refusedLines();
  outcome.lines.push_back(path + ": " + std::to_string(lines) + (lines == 1 ? " line" : " lines") +
                          " refused; nothing was written");
  return outcome;
}

ImportOutcome Failed(const std::string& message) {
  ImportOutcome outcome;
  outcome.lines.push_back(message);
  return outcome;
}

// Reads `path` and binds its first row to `columns`. Returns false when
// the file cannot be read as CSV (csv.error says why) or its columns are
// wrong (the refusals are in `report`).
bool ReadAndBind(const std::string& path, const std::vector<std::string>& columns,
                 CsvReadResult& csv, ColumnLayout& layout, ImportReport& report) {
  csv = ReadCsvFile(path);
  if (!csv.ok()) return false;
  if (csv.rows.empty()) {
    report.Refuse(1, "the file is empty; the first row must name the columns " + ColumnList(columns));
    return false;
  }
  return layout.Bind(csv.rows[0], columns, report);
}

// A CSV that could not be parsed gives its own message instead of the report's.
ImportOutcome Unreadable(const CsvReadResult& csv, const std::string& path) {
  ImportOutcome outcome;
  if (csv.error.rfind("cannot read", 0) == 0) {
    outcome.lines.push_back(csv.error);
  } else {
    outcome.lines.push_back(csv.error);
    outcome.lines.push_back(path + ": not read as CSV; nothing was written");
  }
  return outcome;
}

std::string Plural(int n, const char* one, const char* many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

}  // namespace

ImportOutcome ImportRates(const std::string& path) {
  CsvReadResult csv;
  ColumnLayout layout;
  ImportReport report;
  if (!ReadAndBind(path, RateColumns(), csv, layout, report)) {
    if (!csv.ok()) return Unreadable(csv, path);
    return Refused(report, path);
  }
  std::vector<RateValue> values;
  std::map<std::pair<int, int>, int> lineOf;  // (zone, weight) -> line
  for (size_t i = 1; i < csv.rows.size(); ++i) {
    RowValues row(csv.rows[i], layout, report);
    const RateValue v = ReadRateValue(row);
    if (!row.ok()) continue;
    const auto [at, fresh] = lineOf.emplace(std::make_pair(v.zone, v.weight), row.line());
    if (!fresh) {
      const std::string what = v.weight == kLetterWeight ? "the letter rate of zone " + std::to_string(v.zone)
                                                         : "zone " + std::to_string(v.zone) + " weight " +
                                                               std::to_string(v.weight);
      row.Refuse(kRateWeightColumn, what + " is given on line " + std::to_string(at->second) + " already");
      continue;
    }
    values.push_back(v);
  }
  if (!report.ok()) return Refused(report, path);
  if (values.empty()) return Failed(path + ": no rates in the file; nothing was written");

  RateTable rates = ReadRateCharts();
  ShipperSettings settings = ReadSettings();
  std::map<int, int> ratesOfZone;
  std::map<int, bool> letterOfZone;
  for (const RateValue& v : values) {
    if (v.weight == kLetterWeight) {
      *LetterRateField(settings, v.zone) = v.charge;
      letterOfZone[v.zone] = true;
    } else {
      rates[v.zone].rate[v.weight - 1] = v.charge;
      ++ratesOfZone[v.zone];
    }
  }
  ImportOutcome outcome;
  FixedRecordFile rateFile(kRateFileName, sizeof(RateRecord));
  for (int zone : RateChartZones()) {
    const bool hasRates = ratesOfZone.count(zone) > 0;
    const bool hasLetter = letterOfZone.count(zone) > 0;
    if (hasRates) rateFile.Write(static_cast<uint32_t>(zone), &rates[zone]);
    if (hasRates && hasLetter) {
      outcome.lines.push_back(Plural(ratesOfZone[zone], "rate", "rates") + " and the letter rate for zone " +
                              std::to_string(zone));
    } else if (hasRates) {
      outcome.lines.push_back(Plural(ratesOfZone[zone], "rate", "rates") + " for zone " + std::to_string(zone));
    } else if (hasLetter) {
      outcome.lines.push_back("the letter rate for zone " + std::to_string(zone));
    }
  }
  if (!letterOfZone.empty()) {
    FixedRecordFile settingsFile(kSettingsFileName, sizeof(ShipperSettings));
    settingsFile.Write(1, &settings);
  }
  outcome.written = true;
  return outcome;
}

namespace {

struct PendingCustomer {
  int line;
  CustomerValues values;
};

struct CustomerTally {
  int added = 0, updated = 0, unchanged = 0;
  size_t failedAt = 0;  // the customer the record manager refused (with a failure)
};

// Writes the customers into the open customer file inside the caller's
// transaction: the new accounts inserted many per request, those on file
// looked up many per request and rewritten where they change. Returns 0, or
// the status of the customer `tally.failedAt` that stopped it.
int16_t StoreCustomers(std::string& file, const std::vector<PendingCustomer>& customers, CustomerTally& tally) {
  std::vector<std::string> records;
  for (const PendingCustomer& p : customers) {
    CustomerRecord customer = BlankCustomer();
    ApplyCustomerValues(p.values, customer);
    records.emplace_back(reinterpret_cast<const char*>(&customer), kCustomerRecordSize);
  }
  std::string key(sizeof(CustomerRecord::accountNumber), ' ');
  const std::vector<FoundRecord> inserted = InsertRecords(file, customer_key::kAccount, records, key);
  if (RecordManagerStatus != rm_status::kSuccess) {
    tally.failedAt = inserted.size();
    return RecordManagerStatus;
  }
  std::vector<size_t> onFile;
  std::vector<std::string> accounts;
  for (size_t i = 0; i < inserted.size(); ++i) {
    if (inserted[i].status == rm_status::kSuccess) {
      ++tally.added;
    } else {
      onFile.push_back(i);
      accounts.push_back(AccountKey(customers[i].values.account));
    }
  }
  const std::vector<FoundRecord> found =
      GetEqualRecords(file, customer_key::kAccount, accounts, false, kCustomerRecordSize);
  for (size_t n = 0; n < onFile.size(); ++n) {
    tally.failedAt = onFile[n];
    if (n >= found.size()) return RecordManagerStatus;
    if (found[n].status != rm_status::kSuccess) return found[n].status;
    CustomerRecord stored = BlankCustomer();
    std::memcpy(&stored, found[n].record.data(), std::min(found[n].record.size(), sizeof stored));
    CustomerRecord changed = stored;
    ApplyCustomerValues(customers[onFile[n]].values, changed);
    if (std::memcmp(&changed, &stored, sizeof stored) == 0) {
      ++tally.unchanged;
      continue;
    }
    // The rewrite goes to the record on file: it becomes current first.
    CustomerRecord current = BlankCustomer();
    std::string account = accounts[n];
    int16_t status = ReadCustomer("EQ", customer_key::kAccount, current, account);
    if (status == rm_status::kSuccess) status = UpdateCustomer(changed);
    if (status != rm_status::kSuccess) return status;
    ++tally.updated;
  }
  return rm_status::kSuccess;
}

// The zone charts: rows become records 1..n, the rest empty.
template <typename Record, size_t N, typename ReadRow>
ImportOutcome ImportChart(const std::string& path, const std::vector<std::string>& columns,
                          const char* fileName, const char* chartName, ReadRow readRow) {
  CsvReadResult csv;
  ColumnLayout layout;
  ImportReport report;
  if (!ReadAndBind(path, columns, csv, layout, report)) {
    if (!csv.ok()) return Unreadable(csv, path);
    return Refused(report, path);
  }
  std::array<Record, N> chart{};
  for (size_t i = 1; i < csv.rows.size(); ++i) {
    RowValues row(csv.rows[i], layout, report);
    if (i > N) {
      report.Refuse(row.line(), "the " + std::string(chartName) + " holds " + std::to_string(N) +
                                    " rows; this is row " + std::to_string(i));
      continue;
    }
    const Record record = readRow(row);
    if (row.ok()) chart[i - 1] = record;
  }
  if (!report.ok()) return Refused(report, path);
  const size_t rows = csv.rows.size() - 1;
  FixedRecordFile file(fileName, sizeof(Record));
  for (size_t i = 0; i < N; ++i) file.Write(static_cast<uint32_t>(i + 1), &chart[i]);
  ImportOutcome outcome;
  outcome.written = true;
  std::string line = Plural(static_cast<int>(rows), "row", "rows") + " of the " + chartName + " written";
  if (rows < N) line += ", rows " + std::to_string(rows + 1) + " to " + std::to_string(N) + " left empty";
  outcome.lines.push_back(line);
  return outcome;
}

}  // namespace

ImportOutcome ImportZones(const std::string& path) {
  return ImportChart<ZoneRecord, kZoneRecordCount>(path, ZoneColumns(), kZoneFileName,
                                                   "US zone chart", ReadZoneRecord);
}

ImportOutcome ImportCanadianZones(const std::string& path) {
  return ImportChart<CanadianZoneRecord, kCanadianZoneRecordCount>(
      path, CanadianZoneColumns(), kCanadianZoneFileName, "Canadian zone chart",
      ReadCanadianZoneRecord);
}

ImportOutcome ImportCustomers(const std::string& path) {
  CsvReadResult csv;
  ColumnLayout layout;
  ImportReport report;
  if (!ReadAndBind(path, CustomerColumns(), csv, layout, report)) {
    if (!csv.ok()) return Unreadable(csv, path);
    return Refused(report, path);
  }
  std::vector<PendingCustomer> customers;
  std::map<std::string, int> lineOf;  // account number -> line
  for (size_t i = 1; i < csv.rows.size(); ++i) {
    RowValues row(csv.rows[i], layout, report);
    CustomerValues v = ReadCustomerValues(row);
    if (!row.ok()) continue;
    const auto [at, fresh] = lineOf.emplace(v.account, row.line());
    if (!fresh) {
      row.Refuse(kAccountColumn, "account number " + Cp437TextToUtf8(v.account) + " is on line " +
                                     std::to_string(at->second) + " already");
      continue;
    }
    customers.push_back({row.line(), std::move(v)});
  }
  if (!report.ok()) return Refused(report, path);

  std::string file = kCustomerFile;
  if (!DosFileExists(kCustomerFile)) {
    CreateCustomerFile();
    if (RecordManagerStatus == rm_status::kNotLoaded)
      return Failed("no record manager answers (start it with recmgr); nothing was written");
    if (RecordManagerStatus != rm_status::kSuccess)
      return Failed("the record manager refused to create " + file + " (status " +
                    std::to_string(RecordManagerStatus) + "); nothing was written");
  }
  OpenKeyedFile(file, 0, kCustomerRecordSize, kCustomerRecordSize);
  if (RecordManagerStatus == rm_status::kNotLoaded)
    return Failed("no record manager answers (start it with recmgr); nothing was written");
  if (RecordManagerStatus != rm_status::kSuccess)
    return Failed("the record manager refused to open " + file + " (status " +
                  std::to_string(RecordManagerStatus) + "); nothing was written");

  int added = 0, updated = 0, unchanged = 0;
  ImportOutcome outcome;
  // All or nothing: the customers go in as one transaction of the record
  // manager, ended only when every one of them is written.
  BeginTransaction();
  if (RecordManagerStatus != rm_status::kSuccess) {
    const int16_t status = RecordManagerStatus;
    CloseKeyedFile(file);
    return Failed("the record manager refused to begin the import (status " + std::to_string(status) +
                  "); nothing was written");
  }
  CustomerTally tally;
  const int16_t status = StoreCustomers(file, customers, tally);
  const bool stopped = status != rm_status::kSuccess;
  if (stopped) {
    const PendingCustomer& p = customers[std::min(tally.failedAt, customers.size() - 1)];
    outcome.lines.push_back("line " + std::to_string(p.line) + ": the record manager refused customer " +
                            Cp437TextToUtf8(p.values.account) + " (status " + std::to_string(status) +
                            "); nothing was written");
  }
  added = tally.added;
  updated = tally.updated;
  unchanged = tally.unchanged;
  if (stopped) {
    AbortTransaction();
    added = updated = unchanged = 0;
  } else {
    EndTransaction();
    if (RecordManagerStatus != rm_status::kSuccess) {
      outcome.lines.push_back("the record manager refused to store the import (status " +
                              std::to_string(RecordManagerStatus) + "); nothing was written");
      added = updated = unchanged = 0;
    }
  }
  CloseKeyedFile(file);
  std::string summary = Plural(added, "customer", "customers") + " added, " + std::to_string(updated) + " updated";
  if (unchanged > 0) summary += ", " + std::to_string(unchanged) + " unchanged";
  outcome.lines.insert(outcome.lines.begin(), summary);
  outcome.written = outcome.lines.size() == 1;
  return outcome;
}

}  // namespace shiptab
