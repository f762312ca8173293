// Reading, looking up and inserting many records per request, for the bulk
// paths (manifest, finalisation, reports, exports, imports, converters):
// the record manager's Read Many, Get Equal Many and Insert Many
// (records/bulk_protocol.h) on files opened through the keyword layer, with
// as many records in one request as its frame holds. They work as the
// single-record requests they stand for (statuses, current record, key
// buffer), and each sets RecordManagerStatus as the keyword layer's calls
// do. A record manager without these operations (status 1 or 98 to the
// first request) gets the single-record requests instead, with the same
// results. Relies on the keyword layer's slot table; one thread.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/status.h"
#include "records/bulk_protocol.h"

namespace shiptab {

// One record of an answer.
struct FoundRecord {
  int16_t status = 0;     // 0; a lookup: 4 when no record has the key; an insert: its refusal
  uint32_t position = 0;  // its 4-byte position (as Get Position gives it); 0 when none
  std::string record;     // its bytes (none when not found, for keys only, and for inserts)
  std::string key;        // a walk: the key as Get Next writes it into the key buffer
};

// Walks `file` along index `keyNumber` from `start` (with kAtPosition, the
// record at `position`; with kGreater and kGreaterOrEqual, the key in
// `keyBuffer`), calling `visit(record, key)` for each record in key order
// until it returns false or no record follows. Records are offered
// `recordLength` bytes. Afterwards RecordManagerStatus is what the loop of
// Get Next would leave: the status of the read that found nothing (9 at
// the end of the file), or 0 when `visit` stopped the walk; the key buffer
// holds the key of the last record read, which is the current record (it
// may lie beyond the last one visited when `visit` stopped the walk).
void ForEachRecord(std::string& file, int16_t keyNumber, rm_bulk::Start start, std::string& keyBuffer,
                   uint16_t recordLength,
                   const std::function<bool(std::string_view record, std::string_view key)>& visit,
                   uint32_t position = 0);

// Opens the keyed file `name` (records of `recordLength` bytes) when it
// exists, walks it as ForEachRecord does along index `keyNumber` from its
// first record, or from the first at or after `startKey` when that is not
// empty (`keyLength` blanks start the others), and closes it; a progress
// line "`what` NAME" counts the records on a terminal. A missing file is an
// empty walk. Fails, naming the file, when it cannot be opened or read
// (kUnavailable when no record manager answers).
Status WalkKeyedFile(const char* name, uint16_t recordLength, int16_t keyNumber, size_t keyLength,
                     const std::string& startKey, const std::string& what,
                     const std::function<bool(std::string_view record)>& visit);

// Looks up each of `keys` (all of the length of the first) with Get Equal
// on index `keyNumber`: one answer per key, in order (status 0 or 4, the
// position, and the record unless `keysOnly`). A failure other than "not
// found" ends the lookups: RecordManagerStatus says which, and the answers
// before it are returned; otherwise it is 0.
std::vector<FoundRecord> GetEqualRecords(std::string& file, int16_t keyNumber,
                                         const std::vector<std::string>& keys, bool keysOnly,
                                         uint16_t recordLength);

// Inserts `records` (each of the file's record length) on index
// `keyNumber`, as many per request as a frame holds. Inside the caller's
// transaction they become durable with it; otherwise each request's
// records become durable together when it is answered. One answer per
// record tried (status 0 or its refusal, such as 5 for a duplicate key, and
// the position). A failure other than a refused record ends the inserts:
// RecordManagerStatus says which (outside a transaction, nothing of that
// request stays), and the answers before it are returned.
std::vector<FoundRecord> InsertRecords(std::string& file, int16_t keyNumber,
                                       const std::vector<std::string>& records, std::string& keyBuffer);

}  // namespace shiptab
