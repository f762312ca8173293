// The engine's operations on several records per request (Read Many, Get
// Equal Many, Insert Many; layouts in records/bulk_protocol.h). Each is
// carried out as the sequence of single-record requests it stands for,
// through the engine's own Dispatch, so that statuses, currency, locks,
// positions and the files held by another client's transaction are exactly
// those of the single-record operations; only the round trips are saved.
// Touches the client's buffers and, through the single requests, its files.
#include <algorithm>
#include <cstring>
#include <vector>

#include "recmgr/engine.h"
#include "records/bulk_protocol.h"
#include "records/record_manager_call.h"
#include "records/record_manager_status.h"

namespace shiptab {
namespace recmgr {
namespace {

namespace st = rm_status;
namespace bulk = rm_bulk;

constexpr int16_t kGetEqual = 5, kGetNext = 6, kGetGreater = 8, kGetGreaterOrEqual = 9, kGetFirst = 12;
constexpr int16_t kInsert = 2, kGetDirect = 23, kKeyOnly = 50;

template <typename T>
void StoreAt(uint8_t* p, const T& value) {
  // Copied byte by byte because an answer's items follow records and keys of any length, so `p` is
  // often not aligned for T.
  std::memcpy(p, &value, sizeof value);
}

// The record buffer of one single request inside a bulk one.
std::vector<uint8_t>& Scratch() {
  // One buffer serves every bulk request, which works because the engine carries out one request
  // at a time. Each single request overwrites it, so its answer has to be copied out before the
  // next one runs.
  static std::vector<uint8_t> scratch(bulk::kMaxData);
  return scratch;
}

// A single request on the bulk request's file, position block and key buffer.
EngineRequest SubRequest(const EngineRequest& r, int16_t operation, uint8_t* data, size_t length) {
  EngineRequest sub;
  sub.operation = operation;
  sub.keyNumber = r.keyNumber;
  sub.positionBlock = r.positionBlock;
  sub.data = data;
  // The cap keeps a single request from being offered more room than Scratch() has.
  sub.dataLength = static_cast<uint16_t>(std::min(length, bulk::kMaxData));
  sub.key = r.key;
  sub.keyLength = r.keyLength;
  sub.mayWait = r.mayWait;
  return sub;
}

bulk::RecordItem Item(int16_t status, int64_t position, uint16_t length) {
  bulk::RecordItem item;
  item.status = status;
  // Only a successful item carries a position; any other status is sent with 0, whatever the
  // current record is.
  item.position = status == st::kSuccess ? static_cast<uint32_t>(position) : 0;
  item.length = length;
  return item;
}

}  // namespace

int16_t Engine::ExecuteMany(ClientId client, EngineRequest& r, int op, uint16_t& returned) {
  // The default takes whatever is left, so callers must pass only the three bulk codes.
  switch (op) {
    case bulk::kReadMany:
      return ReadMany(client, r, returned);
    case bulk::kGetEqualMany:
      return GetEqualMany(client, r, returned);
    default:
      return InsertMany(client, r, returned);
  }
}

int16_t Engine::ReadMany(ClientId client, EngineRequest& r, uint16_t& returned) {
  const size_t room = r.dataLength;
  if (room < sizeof(bulk::ReadManyRequest)) return st::kDataBufferTooShort;
  // The request is copied out first, since the answer is built in the same buffer and soon
  // overwrites it.
  const auto request = bulk::LoadAt<bulk::ReadManyRequest>(r.data);
  int16_t first;
  switch (request.start) {
    case bulk::kAfterCurrent: first = kGetNext; break;
    case bulk::kFirst: first = kGetFirst; break;
    case bulk::kGreaterOrEqual: first = kGetGreaterOrEqual; break;
    case bulk::kGreater: first = kGetGreater; break;
    case bulk::kAtPosition: first = kGetDirect; break;
    default: return st::kInvalidOperation;
  }
  const size_t wanted = request.wanted.get();
  std::vector<uint8_t>& scratch = Scratch();
  size_t at = sizeof(bulk::ReadManyAnswer);
  size_t count = 0;
  int16_t stoppedBy = st::kSuccess;
  while (count < wanted) {
    // An item is header, record data, then key. Header and key have known sizes, so what is left
    // of the room after them is the most the record may take. At least one byte must be left for
    // it.
    const size_t fixed = at + sizeof(bulk::RecordItem) + r.keyLength;
    if (fixed >= room) break;
    // Get Direct expects the wanted position in its data buffer, where it then puts the record.
    if (count == 0 && first == kGetDirect) StoreAt(scratch.data(), request.position);
    // Only the first read uses the requested start. It leaves the position block on its record,
    // and each Get Next carries on from there along the same key number.
    EngineRequest sub = SubRequest(r, count == 0 ? first : kGetNext, scratch.data(), room - fixed);
    int64_t position = 0;
    const int16_t status = Single(client, sub, position);
    if (status != st::kSuccess) {
      // With no record read yet, the refusal is the answer to the whole request, and wouldWait
      // goes with it so that the server can hold the request back. After the first record, the
      // records already gathered are returned and the status goes into stoppedBy.
      if (count == 0) {
        r.wouldWait = sub.wouldWait;
        return status;
      }
      // A record that does not fit waits for the next request.
      stoppedBy = status == st::kDataBufferTooShort ? st::kSuccess : status;
      break;
    }
    StoreAt(r.data + at, Item(status, position, sub.dataLength));
    at += sizeof(bulk::RecordItem);
    std::memcpy(r.data + at, scratch.data(), sub.dataLength);
    at += sub.dataLength;
    // Every read writes its record's key into the one key buffer, so the key is saved here before
    // the next read replaces it.
    if (r.keyLength) std::memcpy(r.data + at, r.key, r.keyLength);
    at += r.keyLength;
    ++count;
  }
  // Reached with no record only when the buffer had no room for a first item. A request for 0
  // records gets an empty answer and success.
  if (count == 0 && wanted > 0) return st::kDataBufferTooShort;
  bulk::ReadManyAnswer answer;
  answer.count = static_cast<uint16_t>(count);
  answer.stoppedBy = stoppedBy;
  // The header goes in last because its count is known only now; `at` started behind it to keep
  // the space free.
  StoreAt(r.data, answer);
  returned = static_cast<uint16_t>(at);
  return st::kSuccess;
}

int16_t Engine::GetEqualMany(ClientId client, EngineRequest& r, uint16_t& returned) {
  const size_t room = r.dataLength;
  const size_t keyLength = r.keyLength;
  bulk::GetEqualManyRequest request;
  if (!bulk::DecodeGetEqualManyRequest(r.data, room, keyLength, request)) return st::kDataBufferTooShort;
  const size_t count = request.count.get();
  // The keys lie where the answer's items will be written, so they are copied out before the loop.
  const std::vector<uint8_t> keys(r.data + sizeof request, r.data + sizeof request + count * keyLength);
  // Get Equal for the key only is 5 + 50 = 55.
  const int16_t operation = request.keysOnly ? kGetEqual + kKeyOnly : kGetEqual;
  std::vector<uint8_t>& scratch = Scratch();
  size_t at = sizeof(bulk::GetEqualManyAnswer);
  size_t answered = 0, found = 0;
  for (; answered < count; ++answered) {
    const size_t fixed = at + sizeof(bulk::RecordItem);
    // An item without data may end exactly at the end of the room, as for a key that is not found;
    // hence > here where ReadMany has >=.
    if (fixed > room) break;
    if (keyLength) std::memcpy(r.key, keys.data() + answered * keyLength, keyLength);
    EngineRequest sub = SubRequest(r, operation, scratch.data(), room - fixed);
    int64_t position = 0;
    const int16_t status = Single(client, sub, position);
    // A key that is not found counts as answered: its item has that status, position 0 and no
    // data. Other failures end the loop, and `answered` tells the client how many of its keys were
    // dealt with.
    if (status != st::kSuccess && status != st::kKeyNotFound) {
      if (answered == 0) {
        r.wouldWait = sub.wouldWait;
        return status;
      }
      break;  // the keys from here on may be asked again
    }
    StoreAt(r.data + at, Item(status, position, sub.dataLength));
    at += sizeof(bulk::RecordItem);
    std::memcpy(r.data + at, scratch.data(), sub.dataLength);
    at += sub.dataLength;
    if (status == st::kSuccess) ++found;
  }
  if (answered == 0 && count > 0) return st::kDataBufferTooShort;
  bulk::GetEqualManyAnswer answer;
  answer.count = static_cast<uint16_t>(answered);
  answer.found = static_cast<uint16_t>(found);
  StoreAt(r.data, answer);
  returned = static_cast<uint16_t>(at);
  return st::kSuccess;
}

int16_t Engine::InsertMany(ClientId client, EngineRequest& r, uint16_t& returned) {
  const size_t offered = r.dataLength;
  if (offered < sizeof(bulk::InsertManyRequest)) return st::kDataBufferTooShort;
  bulk::InsertManyRequest request;
  if (!bulk::DecodeInsertManyRequest(r.data, offered, request)) return st::kRecordLengthMismatch;
  const size_t count = request.count.get();
  const size_t length = request.recordLength.get();
  // Checked before anything is inserted, with one item for every record, so that finished inserts
  // can't end up without room to report them.
  const size_t answerLength = sizeof(bulk::InsertManyAnswer) + count * sizeof(bulk::InsertItem);
  if (answerLength > offered) return st::kDataBufferTooShort;
  const std::vector<uint8_t> records(r.data + sizeof request, r.data + offered);
  // Undone whole, the request leaves the block and the key as they were.
  const std::vector<uint8_t> block(r.positionBlock, r.positionBlock + kPositionBlockSize);
  const std::vector<uint8_t> key(r.key, r.key + r.keyLength);
  // The single inserts have already written to the block and the key buffer, so aborting the
  // transaction alone would not keep Execute's promise that a failure changes nothing.
  auto undo = [&](int16_t status) {
    FinishTransaction(client, false, nullptr);
    std::memcpy(r.positionBlock, block.data(), block.size());
    if (!key.empty()) std::memcpy(r.key, key.data(), key.size());
    return status;
  };
  // Without a transaction of the client's, the request opens its own and is undone whole on any
  // failure but a duplicate key. Inside the client's transaction, earlier inserts stay and End or
  // Abort decides about them.
  const bool own = !InTransaction(client);
  if (own) OpenTransaction(client);

  std::vector<uint8_t>& scratch = Scratch();
  std::vector<bulk::InsertItem> items;
  size_t inserted = 0;
  for (size_t i = 0; i < count; ++i) {
    if (length) std::memcpy(scratch.data(), records.data() + i * length, length);
    EngineRequest sub = SubRequest(r, kInsert, scratch.data(), length);
    int64_t position = 0;
    const int16_t status = Single(client, sub, position);
    // A duplicate key refuses just its own record. Of three records with the second a duplicate,
    // the answer has count 3 and inserted 2.
    if (status != st::kSuccess && status != st::kDuplicateKey) {
      if (own || i == 0) {
        r.wouldWait = i == 0 && sub.wouldWait;
        return own ? undo(status) : status;
      }
      // Here the client's own transaction holds the earlier inserts, so the refusal becomes the
      // last item. If the fourth record is refused, count is 4 and the records after it are not
      // tried.
      bulk::InsertItem refused;
      refused.status = status;
      refused.position = 0;
      items.push_back(refused);
      break;
    }
    bulk::InsertItem item;
    item.status = status;
    item.position = status == st::kSuccess ? static_cast<uint32_t>(position) : 0;
    items.push_back(item);
    if (status == st::kSuccess) ++inserted;
  }
  if (own) {
    std::string error;
    FinishTransaction(client, true, &error);
    // A failed commit has already undone the transaction, so only the block and the key are left
    // to restore.
    if (!error.empty()) {
      if (log_) log_("insert of several records failed and was undone: " + error);
      std::memcpy(r.positionBlock, block.data(), block.size());
      if (!key.empty()) std::memcpy(r.key, key.data(), key.size());
      return st::kIoError;
    }
  }
  bulk::InsertManyAnswer answer;
  answer.count = static_cast<uint16_t>(items.size());
  answer.inserted = static_cast<uint16_t>(inserted);
  StoreAt(r.data, answer);
  size_t at = sizeof answer;
  for (const bulk::InsertItem& item : items) {
    StoreAt(r.data + at, item);
    at += sizeof item;
  }
  returned = static_cast<uint16_t>(at);
  return st::kSuccess;
}

}  // namespace recmgr
}  // namespace shiptab
