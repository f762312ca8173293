// The imports: read and check the whole file a row at a time, then write.
#include "exchange/imports.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <unordered_map>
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
#include "platform/progress_line.h"
#include "records/bulk_records.h"
#include "records/keyword_layer.h"
#include "records/record_manager_status.h"

namespace shiptab {
namespace {

// Each import has two halves: it reads the CSV whole and converts its rows, gathering refusals in
// one ImportReport, and only when that report is empty does it go on to write record files.
// ImportRates merges into the stored charts, the two zone imports share ImportChart and replace
// every record, and ImportCustomers adds or updates customers inside one record manager
// transaction. The ImportOutcome returned carries the messages to show and the flag written, which
// is set only after the writing steps.
constexpr char kCustomerFile[] = "upscust.dat";

std::string ColumnList(const std::vector<std::string>& columns) {
  std::string list;
  for (const std::string& name : columns) list += (list.empty() ? "" : ",") + name;
  return list;
}

// The refusals as the outcome: those of the first lines refused, how many
// more lines were refused, and the line that says nothing was written.
ImportOutcome Refused(const ImportReport& report, const std::string& path) {
  ImportOutcome outcome;
  outcome.lines = report.messages();
  if (const int untold = report.untoldLines(); untold > 0) {
    outcome.lines.push_back("... and " + std::to_string(untold) + (untold == 1 ? " more line" : " more lines") +
                            " refused");
  }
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

// The import file, open for one or more passes over its rows.
class ImportFile {
 public:
  explicit ImportFile(const std::string& path) : path_(path), in_(std::fopen(path.c_str(), "rb")) {
    if (in_ == nullptr) problem_ = "cannot read " + path + ": " + std::strerror(errno);
  }
  ~ImportFile() {
    if (in_ != nullptr) std::fclose(in_);
  }
  ImportFile(const ImportFile&) = delete;
  ImportFile& operator=(const ImportFile&) = delete;

  // Reads the file from its start: binds its first row to `columns` (the
  // refusals of a wrong header go to `report`) and hands each data row to
  // `visit` with its index (from 1), until `visit` returns false. Returns
  // false when the file cannot be read as CSV or its header is wrong
  // (Outcome() then tells it); the rows read before a CSV error were
  // handed over. `digest` becomes a digest of every field read, so that a
  // second pass can tell whether the file is still the one checked.
  bool EachRow(const std::vector<std::string>& columns, ImportReport& report,
               const std::function<bool(RowValues&, size_t)>& visit, uint64_t* digest = nullptr) {
    if (in_ == nullptr) return false;
    std::rewind(in_);
    ColumnLayout layout;
    bool header = true, bound = false;
    size_t index = 0;
    uint64_t hash = 14695981039346656037ull;
    ProgressLine progress("reading " + path_, "rows");
    csvError_ = ForEachCsvRow(in_, path_, [&](CsvRow& row) {
      for (const std::string& field : row.fields) {
        for (const char c : field) hash = (hash ^ static_cast<unsigned char>(c)) * 1099511628211ull;
        hash = (hash ^ 0x100) * 1099511628211ull;  // the end of a field
      }
      if (header) {
        header = false;
        return bound = layout.Bind(row, columns, report);
      }
      RowValues values(row, layout, report);
      progress.Update(index + 1);
      return visit(values, ++index);
    });
    if (digest != nullptr) *digest = hash;
    if (!csvError_.empty()) return false;
    if (header) report.Refuse(1, "the file is empty; the first row must name the columns " + ColumnList(columns));
    return bound;
  }

  // Why the last pass stopped short: the file could not be opened or read
  // as CSV, or its refusals.
  ImportOutcome Outcome(const ImportReport& report) const {
    if (!problem_.empty()) return Failed(problem_);
    if (csvError_.empty()) return Refused(report, path_);
    ImportOutcome outcome;
    outcome.lines.push_back(csvError_);
    if (csvError_.rfind("cannot read", 0) != 0) outcome.lines.push_back(path_ + ": not read as CSV; nothing was written");
    return outcome;
  }

 private:
  std::string path_;
  std::FILE* in_;
  std::string problem_;
  std::string csvError_;
};

std::string Plural(int n, const char* one, const char* many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

}  // namespace

ImportOutcome ImportRates(const std::string& path) {
  ImportFile file(path);
  ImportReport report;
  std::vector<RateValue> values;
  std::map<std::pair<int, int>, int> lineOf;  // (zone, weight) -> line
  const bool read = file.EachRow(RateColumns(), report, [&](RowValues& row, size_t) {
    const RateValue v = ReadRateValue(row);
    if (!row.ok()) return true;
    const auto [at, fresh] = lineOf.emplace(std::make_pair(v.zone, v.weight), row.line());
    if (!fresh) {
      const std::string what = v.weight == kLetterWeight ? "the letter rate of zone " + std::to_string(v.zone)
                                                         : "zone " + std::to_string(v.zone) + " weight " +
                                                               std::to_string(v.weight);
      row.Refuse(kRateWeightColumn, what + " is given on line " + std::to_string(at->second) + " already");
      return true;
    }
    values.push_back(v);
    return true;
  });
  if (!read || !report.ok()) return file.Outcome(report);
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

// The zone charts: rows become records 1..n, the rest empty.
template <typename Record, size_t N, typename ReadRow>
ImportOutcome ImportChart(const std::string& path, const std::vector<std::string>& columns,
                          const char* fileName, const char* chartName, ReadRow readRow) {
  ImportFile csv(path);
  ImportReport report;
  std::array<Record, N> chart{};
  size_t rows = 0;
  const bool read = csv.EachRow(columns, report, [&](RowValues& row, size_t i) {
    rows = i;
    if (i > N) {
      report.Refuse(row.line(), "the " + std::string(chartName) + " holds " + std::to_string(N) +
                                    " rows; this is row " + std::to_string(i));
      return true;
    }
    const Record record = readRow(row);
    if (row.ok()) chart[i - 1] = record;
    return true;
  });
  if (!read || !report.ok()) return csv.Outcome(report);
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

namespace {

struct CustomerTally {
  int added = 0, updated = 0, unchanged = 0;
};

// Opens "upscust.dat" (as `file`), creating it when missing. Returns "" or
// the line that tells why it cannot be used.
std::string OpenCustomerFile(std::string& file) {
  if (!DosFileExists(kCustomerFile)) {
    CreateCustomerFile();
    if (RecordManagerStatus == rm_status::kNotLoaded)
      return "no record manager answers (start it with recmgr); nothing was written";
    if (RecordManagerStatus != rm_status::kSuccess)
      return "the record manager refused to create " + file + " (status " + std::to_string(RecordManagerStatus) +
             "); nothing was written";
  }
  OpenKeyedFile(file, 0, kCustomerRecordSize, kCustomerRecordSize);
  if (RecordManagerStatus == rm_status::kNotLoaded)
    return "no record manager answers (start it with recmgr); nothing was written";
  if (RecordManagerStatus != rm_status::kSuccess)
    return "the record manager refused to open " + file + " (status " + std::to_string(RecordManagerStatus) +
           "); nothing was written";
  return "";
}

// A customer read in the writing pass, with its line.
struct PendingCustomer {
  int line;
  CustomerValues values;
};
// Customers written per round: their inserts and lookups go many per request.
constexpr size_t kCustomersPerRound = 500;

// Writes `pending` into the open "upscust.dat" `file`: the new accounts
// inserted many per request, those on file looked up many per request and
// rewritten only where the values change them. Returns 0, or the status of
// the customer `failedAt` that stopped it; counts what was done in `tally`.
int16_t StoreCustomers(std::string& file, const std::vector<PendingCustomer>& pending, CustomerTally& tally,
                       size_t& failedAt) {
  std::vector<std::string> records;
  for (const PendingCustomer& p : pending) {
    CustomerRecord customer = BlankCustomer();
    ApplyCustomerValues(p.values, customer);
    records.emplace_back(reinterpret_cast<const char*>(&customer), kCustomerRecordSize);
  }
  std::string key(sizeof(CustomerRecord::accountNumber), ' ');
  const std::vector<FoundRecord> inserted = InsertRecords(file, customer_key::kAccount, records, key);
  if (RecordManagerStatus != rm_status::kSuccess) {
    failedAt = inserted.size();
    return RecordManagerStatus;
  }
  std::vector<size_t> onFile;
  std::vector<std::string> accounts;
  for (size_t i = 0; i < inserted.size(); ++i) {
    if (inserted[i].status == rm_status::kSuccess) {
      ++tally.added;
    } else {
      onFile.push_back(i);
      accounts.push_back(AccountKey(pending[i].values.account));
    }
  }
  const std::vector<FoundRecord> found =
      GetEqualRecords(file, customer_key::kAccount, accounts, false, kCustomerRecordSize);
  for (size_t n = 0; n < onFile.size(); ++n) {
    failedAt = onFile[n];
    if (n >= found.size()) return RecordManagerStatus;
    if (found[n].status != rm_status::kSuccess) return found[n].status;
    CustomerRecord stored = BlankCustomer();
    std::memcpy(&stored, found[n].record.data(), std::min(found[n].record.size(), sizeof stored));
    CustomerRecord changed = stored;
    ApplyCustomerValues(pending[onFile[n]].values, changed);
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

// The check of a customer file, a row at a time: only the account numbers
// are kept, for the duplicates. Returns false when the file is refused
// (`report` or the file tell why); `digest` is the file's as checked.
bool CheckCustomers(ImportFile& csv, ImportReport& report, uint64_t& digest) {
  std::unordered_map<std::string, int> lineOf;  // account number -> line
  const bool read = csv.EachRow(CustomerColumns(), report, [&](RowValues& row, size_t) {
    const CustomerValues v = ReadCustomerValues(row);
    if (!row.ok()) return true;
    const auto [at, fresh] = lineOf.emplace(v.account, row.line());
    if (!fresh) {
      row.Refuse(kAccountColumn, "account number " + Cp437TextToUtf8(v.account) + " is on line " +
                                     std::to_string(at->second) + " already");
    }
    return true;
  }, &digest);
  return read && report.ok();
}

// The writing pass of the customer import, inside its transaction: the
// file read a second time, its customers stored many per request. True
// when every one was written and the file is still the one checked
// (`checked` rows); otherwise the refusal or the change is told in
// `outcome`.
bool WriteCheckedCustomers(ImportFile& csv, const std::string& path, uint64_t checked, std::string& file,
                           CustomerTally& tally, ImportOutcome& outcome) {
  ImportReport again;
  uint64_t written = 0;
  bool refused = false;
  std::vector<PendingCustomer> pending;
  // Writes the customers held; false, with the line told, when one is refused.
  auto store = [&] {
    size_t failedAt = 0;
    const int16_t status = StoreCustomers(file, pending, tally, failedAt);
    if (status != rm_status::kSuccess) {
      const PendingCustomer& p = pending[std::min(failedAt, pending.size() - 1)];
      outcome.lines.push_back("line " + std::to_string(p.line) + ": the record manager refused customer " +
                              Cp437TextToUtf8(p.values.account) + " (status " + std::to_string(status) +
                              "); nothing was written");
      refused = true;
    }
    pending.clear();
    return !refused;
  };
  const bool reread = csv.EachRow(CustomerColumns(), again, [&](RowValues& row, size_t) {
    const CustomerValues v = ReadCustomerValues(row);
    if (!row.ok()) return false;
    pending.push_back({row.line(), v});
    return pending.size() < kCustomersPerRound || store();
  }, &written);
  if (reread && !refused && !pending.empty()) store();
  const bool same = reread && again.ok() && written == checked;
  if (!refused && !same) outcome.lines.push_back(path + ": the file changed while it was imported; nothing was written");
  return !refused && same;
}

// "N customers added, N updated[, N unchanged]".
std::string CustomerSummary(const CustomerTally& tally) {
  std::string summary = Plural(tally.added, "customer", "customers") + " added, " + std::to_string(tally.updated) +
                        " updated";
  if (tally.unchanged > 0) summary += ", " + std::to_string(tally.unchanged) + " unchanged";
  return summary;
}

}  // namespace

ImportOutcome ImportCustomers(const std::string& path) {
  ImportFile csv(path);
  ImportReport report;
  uint64_t checked = 0;
  if (!CheckCustomers(csv, report, checked)) return csv.Outcome(report);

  std::string file = kCustomerFile;
  if (const std::string problem = OpenCustomerFile(file); !problem.empty()) return Failed(problem);
  // All or nothing: the customers go in as one transaction of the record
  // manager, read from the file a second time, a row at a time, and ended
  // only when every one of them is written and the file is still the one
  // checked.
  BeginTransaction();
  if (RecordManagerStatus != rm_status::kSuccess) {
    const int16_t status = RecordManagerStatus;
    CloseKeyedFile(file);
    return Failed("the record manager refused to begin the import (status " + std::to_string(status) +
                  "); nothing was written");
  }
  ImportOutcome outcome;
  CustomerTally tally;
  if (!WriteCheckedCustomers(csv, path, checked, file, tally, outcome)) {
    AbortTransaction();
    tally = {};
  } else {
    EndTransaction();
    if (RecordManagerStatus == rm_status::kSuccess) {
      outcome.written = true;
    } else {
      outcome.lines.push_back("the record manager refused to store the import (status " +
                              std::to_string(RecordManagerStatus) + "); nothing was written");
      tally = {};
    }
  }
  CloseKeyedFile(file);
  outcome.lines.insert(outcome.lines.begin(), CustomerSummary(tally));
  return outcome;
}

}  // namespace shiptab
