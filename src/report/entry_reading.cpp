// Walking the entry files along one key (records/bulk_records.h), as many
// records per request as the record manager's frame holds.
#include "report/entry_reading.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>

#include "desk/entry_files.h"
#include "records/bulk_records.h"

namespace shiptab {
namespace {

// The four bytes of a key of type 14: `day` little-endian.
std::string DayKey(int32_t day) {
  const auto bits = static_cast<uint32_t>(day);
  std::string key(4, '\0');
  for (int i = 0; i < 4; ++i) key[static_cast<size_t>(i)] = static_cast<char>((bits >> (8 * i)) & 0xFF);
  return key;
}

// Walks `name` (WalkKeyedFile) handing each entry to `visit` until it
// returns false or the file ends.
template <typename Visit>
Status WalkEntryFile(const char* name, int16_t key, size_t keyLength, const std::string& startKey, Visit visit) {
  ShipmentEntry entry = BlankEntry();
  return WalkKeyedFile(name, kShipmentEntrySize, key, keyLength, startKey, "reading", [&](std::string_view bytes) {
    std::memcpy(&entry, bytes.data(), std::min(bytes.size(), sizeof entry));
    return visit(entry);
  });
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
