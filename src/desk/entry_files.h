// The three keyed files of shipment entries: the log "shiptab.dat", the
// history "upshist.dat" and the reprint work file "upstemp.dat". Holds their
// keys (position, length, flags, type), the index names the screens show, and
// the calls that create each file through the keyword layer. Relies on the
// keyword layer; touches no file itself.
#pragma once

#include <cstdint>
#include <string>

namespace shiptab {

constexpr const char* kLogFileName = "shiptab.dat";
constexpr const char* kHistoryFileName = "upshist.dat";
constexpr const char* kReprintFileName = "upstemp.dat";

// Key numbers of the entry files.
constexpr int16_t kReferenceKey = 0;
constexpr int16_t kNameKey = 1;
constexpr int16_t kCompanyKey = 2;
constexpr int16_t kPickupRecordKey = 3;
constexpr int16_t kShipDateKey = 4;

constexpr uint16_t kEntryPageSize = 1024;
constexpr int kLogKeyCount = 3;    // the log has keys 0 to 2
constexpr int kEntryKeyCount = 5;  // the history and the work file have keys 0 to 4

// One key of the entry files as the file specification states it.
struct EntryKey {
  uint16_t position;  // 1 = first byte of the record
  uint16_t length;
  uint16_t flags;
  uint16_t type;
};

// Keys 0 to 4 of the log and the history: REFERENCE unique (flags 2), the
// others with duplicates (3); all modifiable; PICKUPRECORD and SHIPDATE as
// 4-byte unsigned binary (flags 259 = extended type, type 14).
constexpr EntryKey kEntryKeys[kEntryKeyCount] = {
    {1, 11, 2, 0},      // REFERENCE
    {12, 30, 3, 0},     // NAME
    {42, 30, 3, 0},     // COMPANY
    {227, 4, 259, 14},  // PICKUPRECORD
    {231, 4, 259, 14},  // SHIPDATE
};

// The display names of indexes 1 to 5 (key numbers 0 to 4), 16 characters each.
constexpr const char* kEntryIndexNames[kEntryKeyCount] = {
    "Reference No    ", "Receiver Name   ", "Receiver Company", "Pickup Record   ",
    "Pickup Date     "};

// Creates `file` as the log: 246-byte records, keys 0 to 2. Replaces any
// existing file of that name; `file` is normalised in place. Leaves the
// status of the create request in RecordManagerStatus.
void CreateLogFile(std::string& file);

// Creates `file` as the history: keys 0 to 4. As CreateLogFile otherwise.
void CreateHistoryFile(std::string& file);

// Creates `file` as the reprint work file: keys 0 to 4, keys 3 and 4 of
// type signed integer. As CreateLogFile otherwise.
void CreateReprintFile(std::string& file);

}  // namespace shiptab
