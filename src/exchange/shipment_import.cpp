// The import of shipments: the rows read and checked, the references given
// and looked up under the settings' lock, the entries written in one
// transaction.
#include "exchange/shipment_import.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <iostream>
#include <iterator>
#include <map>
#include <optional>
#include <set>
#include <sys/stat.h>

#include "desk/chart_files.h"
#include "desk/charges.h"
#include "desk/customer_operations.h"
#include "desk/desk_lock.h"
#include "desk/entry_files.h"
#include "desk/reference_lookup.h"
#include "desk/reference_number.h"
#include "desk/settings_lock.h"
#include "desk/valid_zones.h"
#include "desk/zone_charts.h"
#include "desk/chart_reading.h"
#include "exchange/cp437_text.h"
#include "exchange/csv_reader.h"
#include "exchange/import_check.h"
#include "exchange/record_columns.h"
#include "exchange/value_formats.h"
#include "platform/dos_files.h"
#include "platform/failure.h"
#include "platform/progress_line.h"
#include "records/bulk_records.h"
#include "records/keyword_layer.h"
#include "records/record_manager_status.h"

namespace shiptab {
namespace {

constexpr char kCustomerFile[] = "upscust.dat";
constexpr size_t kShipmentAccount = kEntryColumnCount;  // the column after the log's
constexpr Currency kLargestAmount = 9999 * kCurrencyUnit + 9900;  // 9999.99
constexpr int kHeaderLine = 1;

struct Charts {
  ZoneTable zones{};
  CanadianZoneTable canadian{};
  RateTable rates{};
  ShipperSettings settings{};
};

// One row read whole.
struct Shipment {
  int line = 0;
  ShipmentEntry entry = BlankEntry();
  bool referenceGiven = false;   // false: takes the default reference
  bool altControlGiven = false;  // ALTCONTROL given by the row
  bool refused = false;
};

Status NoRecordManager(int16_t status, const std::string& what) {
  if (status == rm_status::kNotLoaded)
    return Status::Unavailable("no record manager answers (start it with recmgr); nothing was written");
  return Status::IoError("the record manager refused " + what + " (status " + std::to_string(status) +
                         "); nothing was written");
}

// A keyed file opened for the import and closed when it ends.
class OpenedFile {
 public:
  explicit OpenedFile(const char* name) : name_(name) {}
  ~OpenedFile() {
    if (open_) CloseKeyedFile(name_);
  }
  OpenedFile(const OpenedFile&) = delete;
  OpenedFile& operator=(const OpenedFile&) = delete;

  // Opens the file; `create` makes it first when it is missing (nullptr:
  // a missing file stays closed and is no failure).
  Status Open(uint16_t recordLength, void (*create)(std::string&)) {
    if (!DosFileExists(name_)) {
      if (create == nullptr) return Status::Ok();
      create(name_);
      if (RecordManagerStatus != rm_status::kSuccess)
        return NoRecordManager(RecordManagerStatus, "to create " + name_);
    }
    OpenKeyedFile(name_, 0, recordLength, recordLength);
    if (RecordManagerStatus != rm_status::kSuccess)
      return NoRecordManager(RecordManagerStatus, "to open " + name_);
    open_ = true;
    return Status::Ok();
  }
  bool open() const { return open_; }
  std::string& name() { return name_; }

 private:
  std::string name_;
  bool open_ = false;
};

// The customers of ACCOUNT columns, each read once.
class CustomerLookup {
 public:
  explicit CustomerLookup(OpenedFile& file) : file_(file) {}

  // The customer with account number `account`, or nullptr when there is
  // none or the read failed (failure() then says why).
  const CustomerRecord* Find(const std::string& account) {
    const auto known = found_.find(account);
    if (known != found_.end()) return known->second ? &*known->second : nullptr;
    std::optional<CustomerRecord>& slot = found_[account];
    if (!file_.open()) return nullptr;
    CustomerRecord customer = BlankCustomer();
    std::string key = AccountKey(account);
    const int16_t status = ReadCustomer("EQ", customer_key::kAccount, customer, key);
    if (status == rm_status::kSuccess) {
      slot = customer;
      return &*slot;
    }
    if (status != rm_status::kKeyNotFound && failure_.ok())
      failure_ = NoRecordManager(status, "to read the customers");
    return nullptr;
  }
  const Status& failure() const { return failure_; }

 private:
  OpenedFile& file_;
  std::map<std::string, std::optional<CustomerRecord>> found_;
  Status failure_;
};

bool IsBlank(std::string_view text) { return text.find_first_not_of(" \t") == std::string_view::npos; }

std::string Utf8(const std::string& cp437) { return Cp437TextToUtf8(cp437); }

enum class Taken { kEmpty, kTaken, kRefused };

// Writes the text of `column` into `field` when the row gives one.
template <size_t N>
Taken TakeText(RowValues& row, size_t column, char (&field)[N]) {
  const bool before = row.ok();
  const std::string text = row.Text(column, N, TextCase::kUpper);
  if (before && !row.ok()) return Taken::kRefused;
  if (text.empty()) return Taken::kEmpty;
  SetFieldText(field, text);
  return Taken::kTaken;
}

int16_t FlagOr(RowValues& row, size_t column, int16_t otherwise) {
  if (IsBlank(row.Raw(column))) return otherwise;
  return row.Flag(column) ? 1 : 0;
}

// A declared value or COD amount: empty is 0; 0 to 9999.99 in cents.
Currency Amount(RowValues& row, size_t column) {
  if (IsBlank(row.Raw(column))) return 0;
  const bool before = row.ok();
  const Currency amount = row.Money(column, 0, kLargestAmount);
  if (before && row.ok() && amount % 100 != 0) row.Refuse(column, FormatMoney(amount) + " has parts of a cent");
  return amount;
}

// The checks of a state and a ZIP or postal code as they stand in `e`.
void CheckStateAndZip(RowValues& row, const ShipmentEntry& e, Taken state, Taken zip) {
  const std::string stateText = FieldText(e.STATE), zipText = FieldText(e.ZIP);
  if (state != Taken::kRefused) {
    const std::string problem = StateProblem(stateText);
    if (!problem.empty()) {
      row.Refuse(kEntryState, problem);
      return;
    }
  }
  if (zip == Taken::kRefused || state == Taken::kRefused) return;
  if (zipText.empty()) {
    row.Refuse(kEntryZip, IsUsState(stateText) ? "a ZIP code is needed" : "a postal code is needed");
  } else if (const std::string problem = ZipProblem(stateText, zipText); !problem.empty()) {
    row.Refuse(kEntryZip, problem);
  }
}

// The consignee: the customer of ACCOUNT with the fields the row gives over
// the customer's, or the row's address alone. Returns true when the
// customer's zone stands (a customer with a zone, and neither STATE nor ZIP
// given over its own).
bool ReadAddress(RowValues& row, CustomerLookup& customers, ShipmentEntry& e) {
  const std::string account = row.Text(kShipmentAccount, sizeof(CustomerRecord::accountNumber) - 1,
                                       TextCase::kUpper);
  bool customerZone = false;
  if (!account.empty()) {
    const CustomerRecord* customer = customers.Find(account);
    if (customer == nullptr) {
      if (customers.failure().ok())
        row.Refuse(kShipmentAccount, "account " + Utf8(account) + " is not in the customer database");
      return false;
    }
    CopyCustomerIntoEntry(*customer, e);
    customerZone = e.ZONE.get() != 0;
  }
  const Taken company = TakeText(row, kEntryCompany, e.COMPANY);
  const Taken name = TakeText(row, kEntryName, e.NAME);
  const Taken address = TakeText(row, kEntryAddress, e.ADDRESS);
  const Taken city = TakeText(row, kEntryCity, e.CITY);
  const Taken state = TakeText(row, kEntryState, e.STATE);
  const Taken zip = TakeText(row, kEntryZip, e.ZIP);
  if (state == Taken::kTaken || zip == Taken::kTaken) customerZone = false;
  if (account.empty()) {
    if (company == Taken::kEmpty && name == Taken::kEmpty)
      row.Refuse(kEntryCompany, "a company or a name is needed (or the ACCOUNT of a customer)");
    if (address == Taken::kEmpty) row.Refuse(kEntryAddress, "an address is needed");
    if (city == Taken::kEmpty) row.Refuse(kEntryCity, "a city is needed");
  }
  CheckStateAndZip(row, e, state, zip);
  return customerZone;
}

// The zone given, the customer's, or the one the zone charts give the address.
void ReadZone(RowValues& row, const Charts& charts, ShipmentEntry& e, bool customerZone) {
  const int64_t given = IsBlank(row.Raw(kEntryZone)) ? 0 : row.Number(kEntryZone, 0, 99);
  if (given != 0) {
    if (IsValidZone(static_cast<int>(given)))
      e.ZONE = static_cast<int16_t>(given);
    else
      row.Refuse(kEntryZone, std::to_string(given) + " is not a UPS zone");
    return;
  }
  if (customerZone || !row.ok()) return;  // no lookup for an address refused
  const std::string_view state(e.STATE, sizeof e.STATE), zip(e.ZIP, sizeof e.ZIP);
  e.ZONE = FindZone(charts.zones, charts.canadian, state, zip);
  if (e.ZONE.get() == 0)
    row.Refuse(kEntryZip, std::string(IsUsState(state) ? "ZIP " : "postal code ") + Utf8(FieldText(e.ZIP)) +
                              " is not in the zone chart");
}

// Weight and service options, checked as the form's fields check them.
void ReadServices(RowValues& row, ShipmentEntry& e) {
  const int64_t weight = row.Number(kEntryWeight, 1, 99);
  e.LBS = static_cast<int16_t>(weight);
  if (weight > 70 && weight < 99)
    row.Refuse(kEntryWeight, std::to_string(weight) + " pounds: the weight is 1 to 70, or 99 for a UPS letter");
  const int zone = e.ZONE.get();
  if (weight == 99 && zone != 0 && !ZoneHasLetterRate(zone))
    row.Refuse(kEntryZone, "zone " + std::to_string(zone) +
                               " is not correct for a UPS letter (12, 14, 15, 16, 22, 24, 25, 26, 87, 88 or 89)");
  e.RESDEL = FlagOr(row, kEntryResidential, e.RESDEL.get());
  e.OS = FlagOr(row, kEntryOversize, 0);
  e.VALUE = Amount(row, kEntryValue);
  e.COD = Amount(row, kEntryCod);
  e.CALLTAG = FlagOr(row, kEntryCallTag, 0);
  e.GROUNDTRAC = FlagOr(row, kEntryGroundTrac, 0);
  if (e.GROUNDTRAC.get() != 0 && zone > 8)
    row.Refuse(kEntryGroundTrac, "Ground Track is for Ground zones only (2 to 8), not zone " + std::to_string(zone));
  SetFieldText(e.INSTRUCTIONS, "");
  TakeText(row, kEntryInstructions, e.INSTRUCTIONS);
}

Shipment ReadShipment(RowValues& row, const Charts& charts, CustomerLookup& customers) {
  Shipment s;
  s.line = row.line();
  s.refused = !row.ok();  // a row of the wrong shape is told once, as a whole
  if (s.refused) return s;
  ShipmentEntry& e = s.entry;
  SetFieldText(e.NAME, "");
  SetFieldText(e.COMPANY, "");
  s.referenceGiven = TakeText(row, kEntryReference, e.REFERENCE) == Taken::kTaken;
  const bool customerZone = ReadAddress(row, customers, e);
  ReadZone(row, charts, e, customerZone);
  ReadServices(row, e);
  SetFieldText(e.ALTCONTROL, "");
  s.altControlGiven = TakeText(row, kEntryAltControl, e.ALTCONTROL) == Taken::kTaken;
  s.refused = !row.ok();
  return s;
}

// The header: known columns, REFERENCE and LBS, and ACCOUNT or an address.
bool BindHeader(const CsvRow& header, ColumnLayout& layout, ImportReport& report) {
  if (!layout.BindSome(header, ShipmentColumns(), report)) return false;
  bool ok = true;
  for (size_t column : {size_t{kEntryReference}, size_t{kEntryWeight}}) {
    if (!layout.Has(column)) {
      report.Refuse(header.line, "missing column \"" + ShipmentColumns()[column] + "\"");
      ok = false;
    }
  }
  const bool address = (layout.Has(kEntryCompany) || layout.Has(kEntryName)) && layout.Has(kEntryAddress) &&
                       layout.Has(kEntryCity) && layout.Has(kEntryState) && layout.Has(kEntryZip);
  if (!layout.Has(kShipmentAccount) && !address) {
    report.Refuse(header.line, "the consignee needs a column ACCOUNT, or the columns COMPANY or NAME, "
                               "ADDRESS, CITY, STATE and ZIP");
    ok = false;
  }
  return ok;
}

// Everything the import works on, and what it found.
struct Batch {
  std::string name;
  Charts charts;
  std::vector<Shipment> shipments;
  ImportReport report;
  std::vector<int64_t> given;  // default references given, in order
};

void Refuse(Batch& batch, Shipment& s, size_t column, const std::string& reason) {
  batch.report.Refuse(s.line, ShipmentColumns()[column], reason);
  s.refused = true;
}

// Gives every good row without a reference the next default reference,
// and moves the number on past a reference that takes it, in file order,
// as desks saving these entries one after the other would. Returns the
// next default reference after the last row.
int64_t GiveReferences(Batch& batch, int64_t next) {
  const bool altFromReference = HasOption(batch.charts.settings, OptionFlag::PackageIdIsAltNumber);
  for (Shipment& s : batch.shipments) {
    if (s.refused) continue;
    ShipmentEntry& e = s.entry;
    if (!s.referenceGiven) {
      if (next == 0) {
        Refuse(batch, s, kEntryReference, "a reference is needed (the settings offer no default reference)");
        continue;
      }
      SetFieldText(e.REFERENCE, std::to_string(next));
      batch.given.push_back(next++);
    } else if (TakesDefaultReference(RawText(e.REFERENCE), next)) {
      ++next;
    }
    if (altFromReference && !s.altControlGiven) SetFieldText(e.ALTCONTROL, RawText(e.REFERENCE));
  }
  return next;
}

std::string ReferenceName(const Shipment& s) {
  std::string name = "reference " + Utf8(FieldText(s.entry.REFERENCE));
  if (!s.referenceGiven) name += " (the default reference given)";
  return name;
}

// Refuses a reference given twice in the file, or held by the log or the history.
Status RefuseHeldReferences(Batch& batch, OpenedFile& log, OpenedFile& history) {
  std::map<std::string, int> lineOf;
  std::vector<std::string> references;
  for (Shipment& s : batch.shipments) {
    if (s.refused) continue;
    const auto [at, fresh] = lineOf.emplace(RawText(s.entry.REFERENCE), s.line);
    if (!fresh) {
      Refuse(batch, s, kEntryReference, ReferenceName(s) + " is on line " + std::to_string(at->second) + " already");
      continue;
    }
    references.push_back(RawText(s.entry.REFERENCE));
  }
  std::set<std::string> inLog, inHistory;
  for (auto [file, held] : {std::pair{&log, &inLog}, std::pair{&history, &inHistory}}) {
    if (!file->open()) continue;
    Result<std::vector<std::string>> found = ReferencesHeldIn(file->name(), references);
    if (!found.ok()) return found.status();
    held->insert(found->begin(), found->end());
  }
  for (Shipment& s : batch.shipments) {
    if (s.refused) continue;
    const std::string key = RawText(s.entry.REFERENCE);
    if (inLog.count(key)) Refuse(batch, s, kEntryReference, ReferenceName(s) + " is already in the log");
    else if (inHistory.count(key))
      Refuse(batch, s, kEntryReference, ReferenceName(s) + " is already in the shipping history");
  }
  return Status::Ok();
}

// Inserts `entries` into the open log, in order, inside the caller's
// transaction, as many per request as the record manager's frame holds,
// and gives the status of each insert; a failure that ended the inserts is
// the status of every entry not tried.
std::vector<int16_t> InsertEntries(std::string& log, const std::vector<ShipmentEntry>& entries) {
  std::vector<std::string> records;
  records.reserve(entries.size());
  for (const ShipmentEntry& entry : entries)
    records.emplace_back(reinterpret_cast<const char*>(&entry), kShipmentEntrySize);
  std::string key(sizeof(ShipmentEntry::REFERENCE), ' ');
  const std::vector<FoundRecord> answers = InsertRecords(log, kReferenceKey, records, key);
  std::vector<int16_t> statuses;
  statuses.reserve(entries.size());
  for (const FoundRecord& answer : answers) statuses.push_back(answer.status);
  const int16_t ended = RecordManagerStatus != rm_status::kSuccess ? RecordManagerStatus : rm_status::kIoError;
  statuses.resize(entries.size(), ended);
  return statuses;
}

}  // namespace

namespace {

size_t GoodCount(const Batch& batch) {
  return static_cast<size_t>(std::count_if(batch.shipments.begin(), batch.shipments.end(),
                                           [](const Shipment& s) { return !s.refused; }));
}

// The charges of the rows not refused, as the main screen shows them.
Currency GoodCharges(const Batch& batch) {
  Currency total = 0;
  for (const Shipment& s : batch.shipments) {
    if (!s.refused)
      total += ComputeEntryCharges(s.entry, batch.charts.settings, batch.charts.rates[s.entry.ZONE.get()]);
  }
  return total;
}

// Writes the good rows in one transaction. Returns true when it was
// committed; false when nothing was written because of refused rows (an
// insert refused as a duplicate is told as one).
Result<bool> WriteShipments(Batch& batch, OpenedFile& log, const ShipmentImportOptions& options) {
  std::vector<Shipment*> good;
  std::vector<ShipmentEntry> entries;
  for (Shipment& s : batch.shipments) {
    if (s.refused) continue;
    good.push_back(&s);
    entries.push_back(s.entry);
  }
  BeginTransaction();
  if (RecordManagerStatus != rm_status::kSuccess) return NoRecordManager(RecordManagerStatus, "to begin the import");
  const std::vector<int16_t> statuses = InsertEntries(log.name(), entries);
  for (size_t i = 0; i < statuses.size(); ++i) {
    if (statuses[i] == rm_status::kSuccess) continue;
    if (statuses[i] == rm_status::kDuplicateKey) {  // a desk saved it meanwhile
      Refuse(batch, *good[i], kEntryReference, ReferenceName(*good[i]) + " is already in the log");
      continue;
    }
    AbortTransaction();
    return NoRecordManager(statuses[i], "the entry of line " + std::to_string(good[i]->line));
  }
  if ((!batch.report.ok() && !options.skipBad) || GoodCount(batch) == 0) {
    AbortTransaction();
    return false;
  }
  if (options.alsoInTransaction) {
    const Status also = options.alsoInTransaction(static_cast<int>(GoodCount(batch)), GoodCharges(batch));
    if (!also.ok()) {
      AbortTransaction();
      return also;
    }
  }
  EndTransaction();
  if (RecordManagerStatus != rm_status::kSuccess) return NoRecordManager(RecordManagerStatus, "to store the import");
  return true;
}

// Under the settings' lock: the references given and looked up, the
// default reference moved on and written before the entries are committed
// (a stop in between leaves numbers unused, never a number given twice),
// and set back when nothing was written.
Status GiveReferencesAndWrite(Batch& batch, OpenedFile& log, OpenedFile& history,
                              const ShipmentImportOptions& options, bool& written) {
  const SettingsFileLock lock;
  FixedRecordFile file(kSettingsFileName, sizeof(ShipperSettings));
  ShipperSettings settings{};
  file.Read(1, &settings);
  const int64_t before = DefaultReference(settings);
  const int64_t next = GiveReferences(batch, before);
  if (Status status = RefuseHeldReferences(batch, log, history); !status.ok()) return status;
  if (GoodCount(batch) == 0 || (!batch.report.ok() && !options.skipBad)) return Status::Ok();
  const bool moved = next != before;
  if (moved) {
    SetDefaultReference(settings, next);
    file.Write(1, &settings);
  }
  Result<bool> committed = WriteShipments(batch, log, options);
  written = committed.ok() && *committed;
  if (moved && !written) {
    SetDefaultReference(settings, before);
    file.Write(1, &settings);
  }
  return committed.ok() ? Status::Ok() : committed.status();
}

// Reads, checks and writes, under the data directory's lock.
Status RunImport(Batch& batch, const CsvReadResult& csv, const ShipmentImportOptions& options, bool& written) {
  if (!DosFileExists(kSettingsFileName))
    return Status::NotFound(std::string(kSettingsFileName) +
                            " is missing: the charges need the shipper settings (start shiptab once in "
                            "this data directory); nothing was written");
  batch.charts.zones = ReadZoneChart();
  batch.charts.canadian = ReadCanadianZoneChart();
  batch.charts.rates = ReadRateCharts();
  batch.charts.settings = ReadSettings();
  OpenedFile log(kLogFileName), history(kHistoryFileName), customers(kCustomerFile);
  if (Status status = log.Open(kShipmentEntrySize, &CreateLogFile); !status.ok()) return status;
  if (Status status = history.Open(kShipmentEntrySize, nullptr); !status.ok()) return status;
  if (Status status = customers.Open(kCustomerRecordSize, nullptr); !status.ok()) return status;
  ColumnLayout layout;
  if (!BindHeader(csv.rows[0], layout, batch.report)) return Status::Ok();
  CustomerLookup lookup(customers);
  batch.shipments.reserve(csv.rows.size());
  ProgressLine progress("checking shipments", "rows");
  for (size_t i = 1; i < csv.rows.size(); ++i) {
    progress.Update(i, csv.rows.size() - 1);
    RowValues row(csv.rows[i], layout, batch.report);
    batch.shipments.push_back(ReadShipment(row, batch.charts, lookup));
    if (!lookup.failure().ok()) return lookup.failure();
  }
  return GiveReferencesAndWrite(batch, log, history, options, written);
}

int LineOf(const std::string& message) {
  return message.rfind("line ", 0) == 0 ? std::atoi(message.c_str() + 5) : 0;
}

std::string Plural(size_t n, const char* one, const char* many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

// "1045 to 1356, 1400".
std::string NumberRuns(const std::vector<int64_t>& numbers) {
  std::string text;
  for (size_t i = 0; i < numbers.size();) {
    size_t j = i;
    while (j + 1 < numbers.size() && numbers[j + 1] == numbers[j] + 1) ++j;
    text += (text.empty() ? "" : ", ") + std::to_string(numbers[i]);
    if (j > i) text += " to " + std::to_string(numbers[j]);
    i = j + 1;
  }
  return text;
}

// What the import tells, from what it did.
void Summarise(const Batch& batch, bool written, ShipmentImportOutcome& out) {
  out.refusals = batch.report.messages();
  std::stable_sort(out.refusals.begin(), out.refusals.end(),
                   [](const std::string& a, const std::string& b) { return LineOf(a) < LineOf(b); });
  std::set<int> refusedLines;
  for (const std::string& message : out.refusals) refusedLines.insert(LineOf(message));
  if (!out.failure.ok()) return;
  if (written) {
    out.added = static_cast<int>(GoodCount(batch));
    out.charges = GoodCharges(batch);
  }
  const size_t refused = refusedLines.size();
  if (written || refused == 0) {
    out.lines.push_back(Plural(static_cast<size_t>(out.added), "shipment", "shipments") +
                        " added to the log, charges " + GroupedMoney(out.charges));
    if (written && !batch.given.empty())
      out.lines.push_back((batch.given.size() == 1 ? "reference given: " : "references given: ") +
                          NumberRuns(batch.given));
  }
  if (refused == 0) {
    out.result = ShipmentImportOutcome::Result::kAll;
  } else if (written) {
    out.result = ShipmentImportOutcome::Result::kSome;
    out.refusals.push_back(batch.name + ": " + Plural(refused, "line", "lines") + " refused and not imported");
  } else {
    out.refusals.push_back(batch.name + ": " + Plural(refused, "line", "lines") + " refused; nothing was written");
  }
}

}  // namespace

const std::vector<std::string>& ShipmentColumns() {
  static const std::vector<std::string> columns = [] {
    std::vector<std::string> names = EntryColumns();
    names.push_back("ACCOUNT");
    return names;
  }();
  return columns;
}

ShipmentImportOutcome ImportShipments(const std::string& name, std::string_view csv,
                                      const ShipmentImportOptions& options) {
  ShipmentImportOutcome out;
  Batch batch;
  batch.name = name;
  const CsvReadResult parsed = ParseCsv(csv);
  if (!parsed.ok() || parsed.rows.empty()) {
    out.refusals.push_back(parsed.ok() ? "line 1: the file is empty; the first row must name the columns"
                                       : parsed.error);
    out.refusals.push_back(name + ": not read as CSV; nothing was written");
    return out;
  }
  DeskLock lock;
  const DeskLock::Result locked = lock.TryShared();
  if (locked != DeskLock::Result::kTaken) {
    out.failure = locked == DeskLock::Result::kBusy
                      ? Status::Locked(std::string(kFinalisationElsewhereLine1) + " " +
                                       kFinalisationElsewhereLine2 + " Nothing was imported.")
                      : Status::IoError(lock.problem() + "; nothing was imported");
    return out;
  }
  bool written = false;
  try {
    out.failure = RunImport(batch, parsed, options, written);
  } catch (const PlatformFailure& failure) {
    out.failure = Status::IoError(std::string(failure.what()) + "; nothing was written");
  }
  Summarise(batch, written, out);
  return out;
}

ShipmentImportOutcome ImportShipmentFile(const std::string& path, const ShipmentImportOptions& options) {
  ShipmentImportOutcome out;
  struct stat info {};
  if (stat(path.c_str(), &info) == 0 && info.st_size > kLargestShipmentFile) {
    out.refusals.push_back(path + ": larger than " + std::to_string(kLargestShipmentFile >> 20) +
                           " MiB; nothing was written");
    return out;
  }
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    out.failure = Status::NotFound("cannot read " + path + ": " + std::strerror(errno));
    return out;
  }
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) {
    out.failure = Status::IoError("cannot read " + path);
    return out;
  }
  return ImportShipments(path, text, options);
}

int ShipmentExitStatus(const ShipmentImportOutcome& outcome) {
  switch (outcome.result) {
    case ShipmentImportOutcome::Result::kAll: return 0;
    case ShipmentImportOutcome::Result::kSome: return 3;
    case ShipmentImportOutcome::Result::kNone: return 1;
  }
  return 1;
}

int RunShipmentImport(const std::string& path, bool skipBad) {
  ShipmentImportOptions options;
  options.skipBad = skipBad;
  const ShipmentImportOutcome outcome = ImportShipmentFile(path, options);
  for (const std::string& line : outcome.refusals) std::cerr << "shiptab-data: " << line << "\n";
  if (!outcome.failure.ok()) std::cerr << "shiptab-data: " << outcome.failure.message() << "\n";
  for (const std::string& line : outcome.lines) std::cout << line << "\n";
  return ShipmentExitStatus(outcome);
}

std::string GroupedMoney(Currency amount) {
  const std::string plain = FormatMoney(amount);  // "-2418.65"
  const size_t first = plain[0] == '-' ? 1 : 0;
  const size_t digits = plain.find('.') - first;
  std::string grouped = plain.substr(0, first);
  for (size_t i = 0; i < digits; ++i) {
    if (i > 0 && (digits - i) % 3 == 0) grouped += ',';
    grouped += plain[first + i];
  }
  return grouped + plain.substr(first + digits);
}

}  // namespace shiptab
