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
// Read Many (45), on index `key number`: the request's data buffer starts
// with a ReadManyRequest and offers room for the answer (up to 65535 bytes).
// The walk starts as `start` says and goes on as Get Next would, until
// `wanted` records are read, the next one does not fit, or a read fails
// (end of file included). The answer: a ReadManyAnswer, then per record a
// RecordItem, its record bytes and the key as Get Next writes it into a key
// buffer of the request's key length. Status: that of the first read when
// none succeeded; otherwise 0, with the failure that ended the walk in
// `stoppedBy` (0 when `wanted` was reached or the room was full).
//
// Get Equal Many (46), on index `key number`: the data buffer holds a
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
// Insert Many (47): the data buffer holds an InsertManyRequest, then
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

#include "records/field_types.h"

namespace shiptab {
namespace rm_bulk {

constexpr int16_t kReadMany = 45;
constexpr int16_t kGetEqualMany = 46;
constexpr int16_t kInsertMany = 47;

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

}  // namespace rm_bulk
}  // namespace shiptab
