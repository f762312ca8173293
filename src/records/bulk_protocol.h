// The record manager's operations on several records per request, beside
// the single-record ones: their codes and the layout of their data buffers,
// shared by the keyword layer (records/bulk_records.h) and the engine
// (recmgr/engine_bulk.cpp). Header only; touches nothing but the bytes
// given. All integers are little-endian.
//
// Each operation works as the sequence of single-record requests it stands
// for, carried out in the record manager one after the other: the same
// statuses, the same current record (the last record read or inserted), the
// same key buffer (its key), the same positions for Get Position and Get
// Direct, the same held-back files of another client's transaction. None
// takes a lock bias (a locking bulk read is refused as an invalid
// operation); like any read without a lock, a bulk read ends the handle's
// single-record lock.
//
// Read Many (41), on index `key number`: the request's data buffer starts
// with a ReadManyRequest and offers room for the answer (up to 65535 bytes).
// The walk starts as `start` says and goes on as Get Next would, until
// `wanted` records are read, the next one does not fit, or a read fails
// (end of file included). The answer: a ReadManyAnswer, then per record a
// RecordItem, its record bytes and the key as Get Next writes it into a key
// buffer of the request's key length. Status: that of the first read when
// none succeeded; otherwise 0, with the failure that ended the walk in
// `stoppedBy` (0 when `wanted` was reached or the room was full).
//
// Get Equal Many (42), on index `key number`: the data buffer holds a
// GetEqualManyRequest, then `count` keys of the request's key length each,
// and offers room for the answer. Each key is looked up as Get Equal (with
// `keysOnly`, as Get Equal for the key only: no record travels). The
// answer: a GetEqualManyAnswer, then per key looked up a RecordItem with
// the status of that key (0 or 4; the position 0 and no record when not
// found) and the record. A failure other than "not found" ends the walk:
// as the request's status when it is the first key's, otherwise the keys
// answered so far are returned (`count`) and the rest may be asked again.
// The room may also end the walk before every key is answered.
//
// Insert Many (43): the data buffer holds an InsertManyRequest, then
// `count` records of `recordLength` bytes. Each is inserted as Insert on
// index `key number`, inside the client's transaction when it has one, or
// in one transaction of its own that commits when the last is done
// (durable then, all together). A record refused on its own (a duplicate
// key) is answered with its status and the others go on; a failure of the
// storage ends the request: in its own transaction nothing stays and the
// request answers that status, inside the client's it answers the records
// tried so far. The answer: an InsertManyAnswer, then per record tried an
// InsertItem (status, position).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <vector>

#include "records/field_types.h"

namespace shiptab {
namespace rm_bulk {

constexpr int16_t kReadMany = 41;
constexpr int16_t kGetEqualMany = 42;
constexpr int16_t kInsertMany = 43;

// The most a request's data buffer holds.
constexpr size_t kMaxData = 65535;

// Where a Read Many walk starts.
enum Start : uint8_t {
  kAfterCurrent = 0,    // the record after the current one (Get Next)
  kFirst = 1,           // the first of the index (Get First)
  kGreaterOrEqual = 2,  // the first at or after the key buffer's key (Get Greater or Equal)
  kGreater = 3,         // the first after the key buffer's key (Get Greater)
  kAtPosition = 4,      // the record at `position` (Get Direct), then on in key order
};

struct ReadManyRequest {
  LeU16 wanted;
  uint8_t start;
  uint8_t zero;
  LittleEndian<uint32_t> position;  // kAtPosition only
};
static_assert(sizeof(ReadManyRequest) == 8);

struct ReadManyAnswer {
  LeU16 count;
  Le16 stoppedBy;
};
static_assert(sizeof(ReadManyAnswer) == 4);

// One record of an answer; `length` record bytes follow (then, in a Read
// Many answer, the key).
struct RecordItem {
  Le16 status;
  LittleEndian<uint32_t> position;
  LeU16 length;
};
static_assert(sizeof(RecordItem) == 8);

struct GetEqualManyRequest {
  LeU16 count;
  uint8_t keysOnly;
  uint8_t zero;
};
static_assert(sizeof(GetEqualManyRequest) == 4);

struct GetEqualManyAnswer {
  LeU16 count;
  LeU16 found;
};
static_assert(sizeof(GetEqualManyAnswer) == 4);

struct InsertManyRequest {
  LeU16 count;
  LeU16 recordLength;
};
static_assert(sizeof(InsertManyRequest) == 4);

struct InsertManyAnswer {
  LeU16 count;
  LeU16 inserted;
};
static_assert(sizeof(InsertManyAnswer) == 4);

struct InsertItem {
  Le16 status;
  LittleEndian<uint32_t> position;
};
static_assert(sizeof(InsertItem) == 6);

inline bool IsBulkOperation(int operation) {
  return operation == kReadMany || operation == kGetEqualMany || operation == kInsertMany;
}

template <typename T>
T LoadAt(const uint8_t* p) {
  T value;
  std::memcpy(&value, p, sizeof value);
  return value;
}

// A Get Equal Many request of `length` bytes: true when its header and the
// `count` keys of `keyLength` bytes it announces lie within it.
inline bool DecodeGetEqualManyRequest(const uint8_t* data, size_t length, size_t keyLength,
                                      GetEqualManyRequest& head) {
  if (length < sizeof head) return false;
  head = LoadAt<GetEqualManyRequest>(data);
  return sizeof head + head.count.get() * keyLength <= length;
}

// An Insert Many request: true when it is exactly its header and the
// records it announces.
inline bool DecodeInsertManyRequest(const uint8_t* data, size_t length, InsertManyRequest& head) {
  if (length < sizeof head) return false;
  head = LoadAt<InsertManyRequest>(data);
  return length == sizeof head + static_cast<size_t>(head.count.get()) * head.recordLength.get();
}

// One record of a decoded answer; the views point into the answer.
struct ItemView {
  int16_t status = 0;
  uint32_t position = 0;
  std::string_view record;
  std::string_view key;
};

// The answers, taken apart into `items`; false (items unusable) when the
// lengths they declare do not add up to `length` exactly.
inline bool DecodeReadManyAnswer(const uint8_t* data, size_t length, size_t keyLength, int16_t& stoppedBy,
                                 std::vector<ItemView>& items) {
  items.clear();
  if (length < sizeof(ReadManyAnswer)) return false;
  const auto head = LoadAt<ReadManyAnswer>(data);
  stoppedBy = head.stoppedBy.get();
  size_t at = sizeof head;
  for (size_t i = 0; i < head.count.get(); ++i) {
    if (length - at < sizeof(RecordItem)) return false;
    const auto item = LoadAt<RecordItem>(data + at);
    at += sizeof item;
    if (length - at < item.length.get() + keyLength) return false;
    const char* bytes = reinterpret_cast<const char*>(data + at);
    items.push_back({item.status.get(), item.position.get(), std::string_view(bytes, item.length.get()),
                     std::string_view(bytes + item.length.get(), keyLength)});
    at += item.length.get() + keyLength;
  }
  return at == length;
}

inline bool DecodeGetEqualManyAnswer(const uint8_t* data, size_t length, std::vector<ItemView>& items) {
  int16_t unused = 0;
  if (!DecodeReadManyAnswer(data, length, 0, unused, items)) return false;
  size_t found = 0;
  for (const ItemView& item : items) found += item.status == 0;
  return found == LoadAt<GetEqualManyAnswer>(data).found.get();
}

inline bool DecodeInsertManyAnswer(const uint8_t* data, size_t length, std::vector<ItemView>& items) {
  items.clear();
  if (length < sizeof(InsertManyAnswer)) return false;
  const auto head = LoadAt<InsertManyAnswer>(data);
  if (length != sizeof head + head.count.get() * sizeof(InsertItem)) return false;
  size_t inserted = 0;
  for (size_t i = 0; i < head.count.get(); ++i) {
    const auto item = LoadAt<InsertItem>(data + sizeof head + i * sizeof(InsertItem));
    items.push_back({item.status.get(), item.position.get(), {}, {}});
    inserted += item.status.get() == 0;
  }
  return inserted == head.inserted.get();
}

}  // namespace rm_bulk
}  // namespace shiptab
