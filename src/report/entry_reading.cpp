// Walking the entry files along one key, as many records per request as
// the record manager's frame holds.
#include "report/entry_reading.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>

#include "desk/entry_files.h"
#include "platform/dos_files.h"
#include "platform/progress_line.h"
#include "records/bulk_records.h"
#include "records/keyword_layer.h"
#include "records/record_manager_status.h"

namespace shiptab {
namespace {

Status RecordManagerProblem(const std::string& file, const char* what, int16_t status) {
  if (status == rm_status::kNotLoaded) {
    return Status::Unavailable("no record manager answers (start it with recmgr); nothing was read from " + file);
  }
  return Status::IoError(std::string("the record manager refused to ") + what + " " + file + " (status " +
                         std::to_string(status) + ")");
}

// The four bytes of a key of type 14: `day` little-endian.
std::string DayKey(int32_t day) {
  const auto bits = static_cast<uint32_t>(day);
  std::string key(4, '\0');
  for (int i = 0; i < 4; ++i) key[static_cast<size_t>(i)] = static_cast<char>((bits >> (8 * i)) & 0xFF);
  return key;
}

// Walks `name` along `key` from its first record, or from the first at or
// after `startKey` when that is not empty, handing each record to `visit`
// until it returns false or the file ends.
template <typename Visit>
Status WalkEntryFile(const char* name, int16_t key, size_t keyLength, const std::string& startKey, Visit visit) {
  if (!DosFileExists(name)) return Status::Ok();
  std::string file = name;
  OpenKeyedFile(file, 0, kShipmentEntrySize, kShipmentEntrySize);
  if (RecordManagerStatus != rm_status::kSuccess) return RecordManagerProblem(name, "open", RecordManagerStatus);
  ShipmentEntry entry = BlankEntry();
  std::string keyBuffer = startKey.empty() ? std::string(keyLength, ' ') : startKey;
  ProgressLine progress(std::string("reading ") + name, "entries");
  uint64_t read = 0;
  ForEachRecord(file, key, startKey.empty() ? rm_bulk::kFirst : rm_bulk::kGreaterOrEqual, keyBuffer,
                kShipmentEntrySize, [&](std::string_view bytes, std::string_view) {
                  progress.Update(++read);
                  std::memcpy(&entry, bytes.data(), std::min(bytes.size(), sizeof entry));
                  return visit(entry);
                });
  const int16_t ended = RecordManagerStatus;
  CloseKeyedFile(file);
  if (ended == rm_status::kSuccess || ended == rm_status::kEndOfFile || ended == rm_status::kKeyNotFound) {
    return Status::Ok();
  }
  return RecordManagerProblem(name, "read", ended);
}

}  // namespace

Status ReadHistoryEntries(const DayRange& range, const EntryVisit& visit) {
  // Key 4 orders SHIPDATE as unsigned: from a first day of 0 or more, every
  // later entry of the period follows it and the walk can stop past the
  // last day; without a first day the whole key is read.
  const bool bounded = range.fromDay && *range.fromDay >= 0;
  const std::string start = bounded ? DayKey(*range.fromDay) : std::string();
  return WalkEntryFile(kHistoryFileName, kShipDateKey, 4, start, [&](const ShipmentEntry& entry) {
    const int32_t day = entry.SHIPDATE.get();
    if (bounded && range.toDay && (day < 0 || day > *range.toDay)) return false;
    if (range.Holds(day)) visit(entry);
    return true;
  });
}

Status ReadLogEntries(const EntryVisit& visit) {
  return WalkEntryFile(kLogFileName, kReferenceKey, 11, std::string(), [&](const ShipmentEntry& entry) {
    visit(entry);
    return true;
  });
}

}  // namespace shiptab
