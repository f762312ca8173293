// The bulk requests over the keyword layer's KeyedRequest, their answers
// taken apart, and the single-record requests used where the record manager
// does not offer them.
#include "records/bulk_records.h"

#include <algorithm>
#include <cstring>

#include "platform/dos_files.h"
#include "platform/progress_line.h"
#include "records/keyword_layer.h"
#include "records/record_manager_status.h"

namespace shiptab {
namespace {

namespace bulk = rm_bulk;

// Reads, looks up and inserts many records with few requests, packing them into one data buffer
// and unpacking the answer from the same buffer. Each bulk routine tries the bulk operation first
// and, if the very first request is answered as not offered, does the same work with single-record
// requests. RecordManagerStatus is the shared result: it says how the whole call ended, while the
// status of a single key or record travels in its own item. Long walks depend on the record
// manager's current record to go on from one request to the next.
template <typename T>
T Load(const uint8_t* p) {
  T value;
  std::memcpy(&value, p, sizeof value);
  return value;
}

// Copying bytes, here and in Load, lets a value lie at an address that is not aligned for its
// type.
template <typename T>
void Store(uint8_t* p, const T& value) {
  std::memcpy(p, &value, sizeof value);
}

// One buffer, made on first use and shared by the single-request helpers below. Its contents last
// only until the next request through it, so whatever must be kept is copied out first.
std::vector<uint8_t>& Buffer() {
  static std::vector<uint8_t> buffer(bulk::kMaxData);
  return buffer;
}

// The first bulk request of a kind answered "no such operation": this
// record manager does not offer it.
bool NotOffered(int16_t status) {
  return status == rm_status::kInvalidOperation || status == rm_status::kOperationNotSupported;
}

// The key length a request carries for `keyBuffer` (keyword_layer.cpp).
size_t KeyLength(const std::string& keyBuffer) { return std::min<size_t>(keyBuffer.size(), 255); }

// An answer that does not add up: the request counts as failed in the engine.
void Malformed() { RecordManagerStatus = rm_status::kIoError; }

// Ends with the status of the read that failed, end of file included. The record view given to
// visit points into the shared buffer and holds only until the next read.
void ForEachBySingleReads(std::string& file, int16_t keyNumber, bulk::Start start, std::string& keyBuffer,
                          const std::function<bool(std::string_view, std::string_view)>& visit,
                          uint32_t position) {
  std::vector<uint8_t>& record = Buffer();
  uint16_t length;
  if (start == bulk::kAtPosition) {
    // The position travels in the first four bytes of the same buffer the record comes back in.
    Store(record.data(), position);
    length = GetDirect(file, keyNumber, record.data(), keyBuffer, "");
  } else {
    const char* word = start == bulk::kFirst            ? "LO"
                       : start == bulk::kGreaterOrEqual ? "GE"
                       : start == bulk::kGreater        ? "GT"
                                                        : "NX";
    length = GetByKeyword(file, keyNumber, record.data(), keyBuffer, "", word);
  }
  while (RecordManagerStatus == rm_status::kSuccess) {
    std::string_view bytes(reinterpret_cast<const char*>(record.data()), length);
    if (!visit(bytes, keyBuffer)) return;
    // Whatever the start was, the walk goes on in key order from the current record.
    length = GetByKeyword(file, keyNumber, record.data(), keyBuffer, "", "NX");
  }
}

// The position of the current record of `file` (Get Position), 0 when none.
uint32_t CurrentPosition(std::string& file) {
  // Asking for the position replaces RecordManagerStatus, so callers save the status of their own
  // request before coming here.
  std::string position(4, '\0');
  GetPosition(file, position);
  return RecordManagerStatus == rm_status::kSuccess ? Load<uint32_t>(reinterpret_cast<const uint8_t*>(position.data()))
                                                    : 0;
}

// Get Equal of keys[next...] one request each, answers appended to `found`.
void GetEqualBySingleReads(std::string& file, int16_t keyNumber, const std::vector<std::string>& keys, size_t next,
                           bool keysOnly, size_t keyLength, std::vector<FoundRecord>& found) {
  std::vector<uint8_t>& record = Buffer();
  for (; next < keys.size(); ++next) {
    std::string keyBuffer = keys[next];
    // Each key gets the common length, as in a bulk request: with length 5, "AB" is sent with
    // three blanks after it.
    keyBuffer.resize(keyLength, ' ');
    uint16_t length = GetByKeyword(file, keyNumber, record.data(), keyBuffer, keysOnly ? "KEY" : "", "EQ");
    // A key not found is an answer like any other. Another failure ends the lookups, leaving its
    // status set and the earlier answers in `found`.
    if (RecordManagerStatus != rm_status::kSuccess && RecordManagerStatus != rm_status::kKeyNotFound) return;
    FoundRecord one;
    one.status = RecordManagerStatus;
    if (one.status == rm_status::kSuccess) {
      one.position = CurrentPosition(file);
      if (!keysOnly) one.record.assign(reinterpret_cast<const char*>(record.data()), length);
    }
    found.push_back(std::move(one));
    // The item already records a key not found, so a miss on the last key must not make the whole
    // call look failed.
    RecordManagerStatus = rm_status::kSuccess;
  }
}

// Insert of records[next...] one request each, answers appended to `answers`.
void InsertBySingleRequests(std::string& file, int16_t keyNumber, const std::vector<std::string>& records,
                            size_t next, std::string& keyBuffer, std::vector<FoundRecord>& answers) {
  for (; next < records.size(); ++next) {
    std::string record = records[next];
    InsertRecord(file, keyNumber, record.data(), keyBuffer, static_cast<uint16_t>(record.size()));
    FoundRecord one;
    one.status = RecordManagerStatus;
    if (one.status == rm_status::kSuccess) {
      one.position = CurrentPosition(file);
    } else if (one.status != rm_status::kDuplicateKey) {
      // No answer is added for the failed record; its status stays in RecordManagerStatus, and the
      // records after it are not tried.
      return;
    }
    answers.push_back(std::move(one));
  }
  // Duplicates are told in their own answers, so the call as a whole counts as successful.
  RecordManagerStatus = rm_status::kSuccess;
}

}  // namespace

void ForEachRecord(std::string& file, int16_t keyNumber, bulk::Start start, std::string& keyBuffer,
                   uint16_t recordLength,
                   const std::function<bool(std::string_view record, std::string_view key)>& visit,
                   uint32_t position) {
  // A local buffer instead of Buffer(): a visit that makes single requests of its own cannot
  // overwrite the views still being walked.
  std::vector<uint8_t> buffer(bulk::kMaxData);
  std::vector<bulk::ItemView> items;
  const size_t keyLength = KeyLength(keyBuffer);
  for (bool first = true;; first = false) {
    bulk::ReadManyRequest request;
    // The room ends a request, not this count: an item takes at least 8 bytes, so no more than
    // 8191 fit in 65535.
    request.wanted = 0xFFFF;
    request.start = start;
    request.zero = 0;
    request.position = position;
    // The answer overwrites the request, so the header is stored again each round. The full buffer
    // size is passed because it is also the room for the answer.
    Store(buffer.data(), request);
    const uint16_t got = KeyedRequest(bulk::kReadMany, buffer.data(), static_cast<uint16_t>(bulk::kMaxData), file,
                                      keyBuffer, keyNumber);
    if (first && NotOffered(RecordManagerStatus)) {
      return ForEachBySingleReads(file, keyNumber, start, keyBuffer, visit, position);
    }
    // Reached when a round reads nothing at all, for example at end of file just after an answer
    // that filled the room.
    if (RecordManagerStatus != rm_status::kSuccess) return;
    int16_t stoppedBy = 0;
    if (!bulk::DecodeReadManyAnswer(buffer.data(), got, keyLength, stoppedBy, items)) return Malformed();
    for (const bulk::ItemView& item : items) {
      // A record longer than the caller's buffer: as Get Next answers it.
      if (item.record.size() > recordLength) {
        RecordManagerStatus = rm_status::kDataBufferTooShort;
        return;
      }
      if (!visit(item.record, item.key)) {
        // visit may have made requests of its own; stopping early is reported as success whatever
        // status they left.
        RecordManagerStatus = rm_status::kSuccess;
        return;
      }
    }
    // Tested after the items, so records read before the failure are still delivered: three
    // records and then end of file give three visits, then that status.
    if (stoppedBy != rm_status::kSuccess) {
      RecordManagerStatus = stoppedBy;
      return;
    }
    // The next request goes on after the last record of this answer, so a visit that moves the
    // current record of `file` changes where the walk continues.
    start = bulk::kAfterCurrent;
  }
}

std::vector<FoundRecord> GetEqualRecords(std::string& file, int16_t keyNumber,
                                         const std::vector<std::string>& keys, bool keysOnly,
                                         uint16_t recordLength) {
  std::vector<FoundRecord> found;
  // Set before the test for an empty list, so that no keys means success and not the status of
  // some earlier call.
  RecordManagerStatus = rm_status::kSuccess;
  if (keys.empty()) return found;
  found.reserve(keys.size());
  std::string keyBuffer = keys.front();
  const size_t keyLength = KeyLength(keyBuffer);
  // Keys of 20 bytes go 3276 to a request, (65535 - 4) / 20. The inner maximum avoids a division
  // by zero when the first key is empty.
  const size_t perRequest = std::max<size_t>(
      1, (bulk::kMaxData - sizeof(bulk::GetEqualManyRequest)) / std::max<size_t>(keyLength, 1));
  std::vector<uint8_t> buffer(bulk::kMaxData);
  std::vector<bulk::ItemView> items;
  bool offered = true;
  size_t next = 0;
  while (next < keys.size() && offered) {
    const size_t count = std::min({perRequest, keys.size() - next, size_t{0xFFFF}});
    bulk::GetEqualManyRequest request;
    request.count = static_cast<uint16_t>(count);
    request.keysOnly = keysOnly ? 1 : 0;
    request.zero = 0;
    Store(buffer.data(), request);
    for (size_t i = 0; i < count; ++i) {
      std::string key = keys[next + i];
      key.resize(keyLength, ' ');
      std::memcpy(buffer.data() + sizeof request + i * keyLength, key.data(), keyLength);
    }
    const uint16_t got = KeyedRequest(bulk::kGetEqualMany, buffer.data(), static_cast<uint16_t>(bulk::kMaxData),
                                      file, keyBuffer, keyNumber);
    if (next == 0 && NotOffered(RecordManagerStatus)) {
      // `next` is still 0, so the helper after the loop looks up all keys. When the loop ends
      // normally, `next` equals keys.size() and the helper finds nothing to do.
      offered = false;
      break;
    }
    if (RecordManagerStatus != rm_status::kSuccess) return found;
    // An answer without items would leave `next` where it is and repeat the same request forever;
    // more items than keys could not be matched to them.
    if (!bulk::DecodeGetEqualManyAnswer(buffer.data(), got, items) || items.empty() || items.size() > count) {
      Malformed();
      return found;
    }
    for (const bulk::ItemView& item : items) {
      if (item.record.size() > recordLength) {  // as Get Equal answers it
        RecordManagerStatus = rm_status::kDataBufferTooShort;
        return found;
      }
      found.push_back({item.status, item.position, std::string(item.record), {}});
    }
    // Advances by the keys answered, not by those sent: if 40 of 100 are answered, the next
    // request starts at key 40. A failure that cut the answer short then meets that key first and
    // comes back as the request's status.
    next += items.size();
  }
  // Without Get Equal Many: one Get Equal per key.
  GetEqualBySingleReads(file, keyNumber, keys, next, keysOnly, keyLength, found);
  return found;
}

std::vector<FoundRecord> InsertRecords(std::string& file, int16_t keyNumber,
                                       const std::vector<std::string>& records, std::string& keyBuffer) {
  std::vector<FoundRecord> answers;
  RecordManagerStatus = rm_status::kSuccess;
  if (records.empty()) return answers;
  answers.reserve(records.size());
  const size_t length = records.front().size();
  // Records shorter than their answer item go one per request.
  const bool batched = length >= sizeof(bulk::InsertItem);
  // Request and answer share the buffer, with 4-byte headers and 6 bytes per answer item, so
  // records of 6 bytes or more leave room for the answer. Records of 100 bytes go 655 to a
  // request.
  const size_t perRequest =
      batched ? (bulk::kMaxData - sizeof(bulk::InsertManyRequest)) / std::max<size_t>(length, 1) : 0;
  std::vector<uint8_t> buffer(bulk::kMaxData);
  std::vector<bulk::ItemView> items;
  size_t next = 0;
  while (batched && next < records.size()) {
    const size_t count = std::min(perRequest, records.size() - next);
    bulk::InsertManyRequest request;
    request.count = static_cast<uint16_t>(count);
    request.recordLength = static_cast<uint16_t>(length);
    Store(buffer.data(), request);
    for (size_t i = 0; i < count; ++i) {
      const std::string& record = records[next + i];
      // The buffer still holds the previous answer or batch; clearing the slot makes a shorter
      // record end in zero bytes.
      std::memset(buffer.data() + sizeof request + i * length, 0, length);
      std::memcpy(buffer.data() + sizeof request + i * length, record.data(), std::min(record.size(), length));
    }
    // The exact length is sent here, not the whole buffer, because an Insert Many request must be
    // just its header and its records.
    const uint16_t got = KeyedRequest(bulk::kInsertMany, buffer.data(),
                                      static_cast<uint16_t>(sizeof request + count * length), file, keyBuffer,
                                      keyNumber);
    if (next == 0 && NotOffered(RecordManagerStatus)) break;
    if (RecordManagerStatus != rm_status::kSuccess) return answers;
    if (!bulk::DecodeInsertManyAnswer(buffer.data(), got, items) || items.empty() || items.size() > count) {
      Malformed();
      return answers;
    }
    for (const bulk::ItemView& item : items) answers.push_back({item.status, item.position, {}, {}});
    // Only the last item can carry a storage failure, since that failure ends the request; a
    // duplicate key lets the records after it go on.
    const int16_t last = answers.back().status;
    if (last != rm_status::kSuccess && last != rm_status::kDuplicateKey) {
      answers.pop_back();  // the failure that ended the request; the records after it were not tried
      RecordManagerStatus = last;
      return answers;
    }
    // Without such a failure every record sent has to be answered, so a shorter answer does not
    // add up.
    if (items.size() < count) {
      Malformed();
      return answers;
    }
    next += count;
  }
  // Without Insert Many: one Insert per record.
  InsertBySingleRequests(file, keyNumber, records, next, keyBuffer, answers);
  return answers;
}

namespace {

// A record manager that is not running gets its own status and a hint to start it; other refusals
// carry the status number.
Status WalkProblem(const std::string& file, const char* what, int16_t status) {
  if (status == rm_status::kNotLoaded)
    return Status::Unavailable("no record manager answers (start it with recmgr); nothing was read from " + file);
  return Status::IoError(std::string("the record manager refused to ") + what + " " + file + " (status " +
                         std::to_string(status) + ")");
}

}  // namespace

Status WalkKeyedFile(const char* name, uint16_t recordLength, int16_t keyNumber, size_t keyLength,
                     const std::string& startKey, const std::string& what,
                     const std::function<bool(std::string_view record)>& visit) {
  // A file that does not exist is treated as one without records: success, and visit is never
  // called.
  if (!DosFileExists(name)) return Status::Ok();
  std::string file = name;
  OpenKeyedFile(file, 0, recordLength, recordLength);
  if (RecordManagerStatus != rm_status::kSuccess) return WalkProblem(name, "open", RecordManagerStatus);
  // Even a walk from the first record needs a key buffer of the right size, because its length
  // tells ForEachRecord how long the keys in the answer are.
  std::string keyBuffer = startKey.empty() ? std::string(keyLength, ' ') : startKey;
  ProgressLine progress(what + " " + name, "records");
  uint64_t read = 0;
  ForEachRecord(file, keyNumber, startKey.empty() ? bulk::kFirst : bulk::kGreaterOrEqual, keyBuffer, recordLength,
                [&](std::string_view record, std::string_view) {
                  progress.Update(++read);
                  return visit(record);
                });
  // Saved before closing, which can replace RecordManagerStatus with its own result.
  const int16_t ended = RecordManagerStatus;
  CloseKeyedFile(file);
  // The normal endings: visit stopped the walk, the records ran out, or no key matched the start.
  if (ended == rm_status::kSuccess || ended == rm_status::kEndOfFile || ended == rm_status::kKeyNotFound)
    return Status::Ok();
  return WalkProblem(name, "read", ended);
}

}  // namespace shiptab
