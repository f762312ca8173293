// The engine's operations: decoding the operation code, checking the
// position block against the handle table, each operation's rules, record
// locks and transactions.
#include "recmgr/engine.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>
#include <random>
#include <set>
#include <vector>

#include "records/bulk_protocol.h"
#include "records/field_types.h"
#include "records/record_manager_call.h"
#include "records/record_manager_status.h"

namespace shiptab {
namespace recmgr {
namespace {

namespace st = rm_status;

// SetCurrent writes these four bytes at the start of a position block and FindHandle compares them
// first, so a block that no Open has filled is refused before its other fields are looked at.
constexpr char kBlockMagic[4] = {'R', 'M', 'P', 'B'};
constexpr size_t kMaxHandlesPerClient = 1024;
// Stands in the block until an operation that names a key succeeds; SetCurrent leaves the key
// number as it is when it is given a negative key.
constexpr uint8_t kNoKey = 0xFF;

// These values are stored in the caller's block. FindHandle refuses anything above kOnDeleted and
// requires rowid 0 exactly when the state is kNoCurrent, so a new state must be added with that
// check in mind.
enum : uint8_t { kNoCurrent = 0, kOnRecord = 1, kOnDeleted = 2 };

// The position travels in the caller's buffer and not in the handle: FindHandle copies it in at
// the start of a call and SetCurrent copies it out. Both use memcpy, so field order and sizes are
// the format of the block.
struct BlockLayout {
  char magic[4];
  LittleEndian<uint32_t> handle;
  LittleEndian<uint32_t> nonce;
  Le64 rowid;
  uint8_t state;
  uint8_t keyNumber;
};
// 4 + 4 + 4 + 8 + 1 + 1 = 22 holds only without padding, so every multi-byte field has to be a
// byte-aligned little-endian wrapper; a plain int64_t here would change the size.
static_assert(sizeof(BlockLayout) == 22);
static_assert(sizeof(BlockLayout) <= kPositionBlockSize);

// Operation codes (lock bias and key-only bias removed).
enum Op : int {
  // The numeric order matters: IsKeyedRead, IsRead and the range test in Dispatch compare against
  // the ends of runs of codes, such as 5 to 13 for the keyed reads.
  kOpen = 0, kClose = 1, kInsert = 2, kUpdate = 3, kDelete = 4, kGetEqual = 5, kGetNext = 6,
  kGetPrevious = 7, kGetGreater = 8, kGetGreaterOrEqual = 9, kGetLess = 10, kGetLessOrEqual = 11,
  kGetFirst = 12, kGetLast = 13, kCreate = 14, kStat = 15, kBeginTransaction = 19,
  kEndTransaction = 20, kAbortTransaction = 21, kGetPosition = 22, kGetDirect = 23,
  kStepNext = 24, kStop = 25, kVersion = 26, kUnlock = 27, kReset = 28, kStepFirst = 33,
  kStepLast = 34, kStepPrevious = 35, kSnapshot = 47, kLoad = 48,
};

bool IsKeyedRead(int op) { return op >= kGetEqual && op <= kGetLast; }

// The range runs on to 39 although 36 to 39 are not supported. A lock bias on them therefore
// passes this test and code 236 answers "not supported", while 240 answers "invalid operation".
bool IsRead(int op) {
  return IsKeyedRead(op) || op == kGetDirect || op == kStepNext ||
         (op >= kStepFirst && op <= 39);
}

bool IsNotSupported(int op) {
  return (op >= 16 && op <= 18) || (op >= 29 && op <= 32) || (op >= 36 && op <= 40);
}

// The SplitMix64 generator: the state advances by a fixed odd step and the mixed value is
// returned, so successive calls give different 64-bit results. Open keeps the low 32 bits as a
// handle's nonce.
uint64_t SplitMix(uint64_t& state) {
  uint64_t z = (state += 0x9E3779B97F4A7C15ull);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  return z ^ (z >> 31);
}

// Little-endian whatever the host: bytes 01 02 00 00 give 513. The casts come before the shifts
// because a byte would otherwise be promoted to int, and a top byte of 0x80 or more would be
// shifted into the sign bit.
uint32_t ReadU32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
         (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

void WriteU32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

void WriteU16(uint8_t* p, uint16_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}

// Bounds of a search by key value: index values of keys with duplicates
// carry an 8-byte sequence number, so the lowest and highest entries of one
// key value are the value followed by 8 zero bytes and by 8 0xFF bytes.
std::string Bound(const KeyDefinition& key, std::string value, bool high) {
  // A unique key's index value has no sequence number, so its low and high bounds are the same
  // string. With duplicates, "AB" becomes "AB" plus eight 0x00 bytes or "AB" plus eight 0xFF
  // bytes.
  if (key.duplicates) value.append(kSequenceBytes, high ? '\xFF' : '\0');
  return value;
}

}  // namespace

// The decoded block for the length of one call. Changes to it reach the caller only when
// SetCurrent writes the block back.
struct Engine::Position {
  uint32_t handle = 0;
  uint32_t nonce = 0;
  int64_t rowid = 0;
  uint8_t state = kNoCurrent;
  uint8_t keyNumber = kNoKey;
};

// One client's opening of a file. Several handles can share one StoredFile, while the cache and
// the locks listed here belong to the one handle; locks_ in the engine adds up the holds of all
// handles.
struct Engine::Handle {
  std::shared_ptr<StoredFile> file;
  ClientId owner = 0;
  uint32_t nonce = 0;
  // Index values of the record at cacheRowid; known[k] says which are filled.
  int64_t cacheRowid = 0;
  // An empty optional means that the record is not in that index, but this can be relied on only
  // where known[k] is true; elsewhere it just means "not read yet".
  KeyColumns cache;
  std::vector<bool> known;
  // Locks held through this handle.
  int64_t singleLock = 0;
  std::set<int64_t> multipleLocks;
};

// The shared pointers keep a changed file open until the transaction ends, even if the client
// closes its last handle on it first, because ForgetIfUnused counts them as uses.
struct Engine::Transaction {
  std::vector<std::shared_ptr<StoredFile>> files;  // the files it changed, in order
};

// The working state of a single call, passed down through the dispatch functions. The data length
// on entry is kept in `offered`, because the request's own dataLength is overwritten with the
// returned length at the end.
struct Engine::Context {
  ClientId client;
  EngineRequest& r;
  uint16_t offered;
  uint16_t returned = 0;
  int op = 0;
  bool keyOnly = false;
  Handle* handle = nullptr;
  Position pos;
  int lockBias = 0;  // 1 single wait, 2 single no wait, 3 multiple wait, 4 multiple no wait
};

Engine::Engine() : Engine(MakeSqliteStorage()) {}

// Two draws are joined to fill the 64-bit nonce state, as std::random_device yields 32 bits at a
// time.
Engine::Engine(std::unique_ptr<StorageBackend> backend) : backend_(std::move(backend)) {
  std::random_device device;
  nonceState_ = (static_cast<uint64_t>(device()) << 32) ^ device();
}

Engine::~Engine() { CloseAll(); }

ClientId Engine::AddClient() { return nextClient_++; }

// Undoes the client's transaction, then ends its snapshot and releases its handles with their
// locks. The ids are collected first because ReleaseHandle erases from handles_, which would
// invalidate the loop's iterator. The count goes last since ReleaseHandle still decrements it.
void Engine::RemoveClient(ClientId client) {
  FinishTransaction(client, false, nullptr);
  EndSnapshot(client);
  std::vector<uint32_t> owned;
  for (const auto& [id, handle] : handles_) {
    if (handle->owner == client) owned.push_back(id);
  }
  for (uint32_t id : owned) ReleaseHandle(id);
  handleCounts_.erase(client);
}

size_t Engine::HandleCountOf(ClientId client) const {
  auto it = handleCounts_.find(client);
  return it == handleCounts_.end() ? 0 : it->second;
}

// Counts holds, not records: a record locked through one handle by both a single and a multiple
// lock counts as two.
size_t Engine::LockCountOf(ClientId client) const {
  size_t count = 0;
  for (const auto& [id, handle] : handles_) {
    if (handle->owner == client) count += (handle->singleLock ? 1 : 0) + handle->multipleLocks.size();
  }
  return count;
}

// The order matters. Transactions are rolled back while their files are open, and row locks are
// given back to the back end while files_ still owns the StoredFile objects that the lock keys
// point to. Client ids are copied first because FinishTransaction erases from transactions_.
void Engine::CloseAll() {
  std::vector<ClientId> open;
  for (const auto& [client, transaction] : transactions_) open.push_back(client);
  for (ClientId client : open) FinishTransaction(client, false, nullptr);
  while (!snapshots_.empty()) EndSnapshot(snapshots_.begin()->first);
  for (const auto& [key, holder] : locks_) {
    auto file = files_.end();
    for (auto it = files_.begin(); it != files_.end(); ++it) {
      if (it->second.get() == key.first) file = it;
    }
    if (file != files_.end()) backend_->UnlockRow(*file->second, key.second);
  }
  locks_.clear();
  handles_.clear();
  handleCounts_.clear();
  files_.clear();
}

// The identity is copied before the handle is erased, because ForgetIfUnused needs it afterwards
// and can drop the file only once this handle's shared pointer is gone. An unknown id is ignored.
void Engine::ReleaseHandle(uint32_t id) {
  auto it = handles_.find(id);
  if (it == handles_.end()) return;
  DropLocks(*it->second, true, true);
  std::string identity = it->second->file->identity();
  auto count = handleCounts_.find(it->second->owner);
  if (count != handleCounts_.end() && count->second > 0) --count->second;
  handles_.erase(it);
  ForgetIfUnused(identity);
}

// Closes a file no handle and no transaction refers to any more.
void Engine::ForgetIfUnused(const std::string& identity) {
  // A use count of 1 means that files_ itself holds the last reference. Callers must therefore let
  // go of their own shared pointer before calling, or the file stays open.
  auto open = files_.find(identity);
  if (open != files_.end() && open->second.use_count() == 1) files_.erase(open);
}

// Tells the back end which client is acting, runs the operation and turns an exception into
// kIoError, so that a failing request does not end the engine. On any status but success the
// returned data length is 0.
int16_t Engine::Execute(ClientId client, EngineRequest& request) {
  Context c{client, request, request.dataLength, 0, 0, false, nullptr, Position{}, 0};
  request.wouldWait = false;
  backend_->Enter(client);
  int16_t status;
  try {
    status = Dispatch(c);
  } catch (const std::exception& failure) {
    if (log_) log_(std::string("request failed: ") + failure.what());
    status = st::kIoError;
  }
  request.dataLength = status == st::kSuccess ? c.returned : 0;
  return status;
}

// Runs one operation like Execute, but neither calls Enter nor catches exceptions; both are left
// to the caller. It also hands back the rowid the position ended on, which is 0 if no block was
// decoded.
int16_t Engine::Single(ClientId client, EngineRequest& r, int64_t& position) {
  Context c{client, r, r.dataLength, 0, 0, false, nullptr, Position{}, 0};
  r.wouldWait = false;
  int16_t status = Dispatch(c);
  r.dataLength = status == st::kSuccess ? c.returned : 0;
  position = c.pos.rowid;
  return status;
}

// Operations are sorted out in stages: decoding, bulk calls, those that need no open file, and
// last those on a handle. Only the last stage reads the position block, so Open and Create work
// with any block contents.
int16_t Engine::Dispatch(Context& c) {
  if (int16_t status = DecodeOperation(c)) return status;
  const int op = c.op;
  if (rm_bulk::IsBulkOperation(op)) return ExecuteMany(c.client, c.r, op, c.returned);
  if (std::optional<int16_t> status = DispatchWithoutFile(c)) return *status;
  if (op > kStepPrevious || (op > kReset && op < kStepFirst) || (op > kStat && op < kGetPosition)) {
    return st::kInvalidOperation;
  }
  if (int16_t status = FindHandle(c)) return status;
  // A file changed in one client's transaction is closed to the others, for reads too, until that
  // transaction ends. Close, GetPosition and Unlock are let through because they do not touch the
  // records.
  if (op != kClose && op != kGetPosition && op != kUnlock) {
    auto reserved = reservedBy_.find(c.handle->file.get());
    if (reserved != reservedBy_.end() && reserved->second != c.client) {
      c.r.wouldWait = true;
      return st::kFileInTransaction;
    }
  }
  return DispatchOnFile(c);
}

// The operation code: a base operation, + 50 for the key only, + 100 to
// 400 for a lock bias on a read.
int16_t Engine::DecodeOperation(Context& c) {
  // For example, 257 splits into lock bias 2 and 57, which is 7 for the key only: GetPrevious with
  // a single-record lock that does not wait. Code 73 is refused, since 23 (GetDirect) is not a
  // keyed read.
  int code = c.r.operation;
  if (code < 0 || code >= 500) return st::kInvalidOperation;
  bool biased = code >= 100;
  int op = code % 100;
  if (op >= 50) {
    if (!IsKeyedRead(op - 50)) return st::kInvalidOperation;
    op -= 50;
    c.keyOnly = true;
  }
  if (biased && !IsRead(op)) return st::kInvalidOperation;
  c.op = op;
  c.lockBias = code / 100;
  if (IsNotSupported(op)) return st::kOperationNotSupported;
  return st::kSuccess;
}

// An empty result means that the operation is not one of these and needs a handle; a status, even
// success, ends the dispatch.
std::optional<int16_t> Engine::DispatchWithoutFile(Context& c) {
  switch (c.op) {
    case kOpen:
      return Open(c);
    case kCreate:
      return Create(c);
    case kStop:
      stopRequested_ = true;
      return st::kSuccess;
    case kVersion:
      return Version(c);
    case kReset:
      return Reset(c);
    case kBeginTransaction:
      return BeginTransaction(c);
    case kEndTransaction:
      return EndTransaction(c, true);
    case kSnapshot:
      return Snapshot(c.client, c.r, c.offered, c.returned);
    case kLoad:
      return Load(c.r, c.offered, c.returned);
    case kAbortTransaction:
      return EndTransaction(c, false);
    default:
      return std::nullopt;
  }
}

int16_t Engine::DispatchOnFile(Context& c) {
  switch (c.op) {
    case kClose:
      return Close(c);
    case kInsert:
      return Insert(c);
    case kUpdate:
      return Update(c);
    case kDelete:
      return Delete(c);
    case kGetNext:
      return NextOrPrevious(c, true);
    case kGetPrevious:
      return NextOrPrevious(c, false);
    case kGetEqual:
    case kGetGreater:
    case kGetGreaterOrEqual:
    case kGetLess:
    case kGetLessOrEqual:
    case kGetFirst:
    case kGetLast:
      return SeekByKey(c);
    case kStat:
      return Stat(c);
    case kGetPosition:
      return GetPosition(c);
    case kGetDirect:
      return GetDirect(c);
    case kStepNext:
    case kStepFirst:
    case kStepLast:
    case kStepPrevious:
      return StepRecord(c);
    case kUnlock:
      return Unlock(c);
    default:
      return st::kInvalidOperation;
  }
}

// Checks the position block: it must name a live handle of this client
// with its nonce and a consistent state.
int16_t Engine::FindHandle(Context& c) {
  BlockLayout block;
  // Copied out instead of cast, since the caller's bytes need not be aligned or hold a live object
  // of this type.
  std::memcpy(&block, c.r.positionBlock, sizeof block);
  if (std::memcmp(block.magic, kBlockMagic, sizeof kBlockMagic) != 0) return st::kInvalidPositionBlock;
  Position& pos = c.pos;
  pos.handle = block.handle.get();
  pos.nonce = block.nonce.get();
  pos.rowid = block.rowid.get();
  pos.state = block.state;
  pos.keyNumber = block.keyNumber;
  auto it = handles_.find(pos.handle);
  // Handle numbers can come round again after the counter wraps, so the number alone does not
  // identify an opening. The nonce makes a block left over from a closed handle fail here even if
  // its number is in use again.
  if (it == handles_.end() || it->second->owner != c.client || it->second->nonce != pos.nonce) {
    return st::kInvalidPositionBlock;
  }
  // State and rowid must agree: kOnRecord with rowid 0 is refused, and so is kNoCurrent with rowid
  // 7. Whether the row still exists is found out later, by the operation that reads it.
  if (pos.state > kOnDeleted || (pos.state == kNoCurrent) != (pos.rowid == 0) || pos.rowid < 0) {
    return st::kInvalidPositionBlock;
  }
  c.handle = it->second.get();
  return st::kSuccess;
}

// The test for a negative number comes before the cast to an unsigned size. A file with two keys
// accepts 0 and 1; on success `key` can be used as an index into the specification's keys.
int16_t Engine::CheckKeyNumber(Context& c, int& key) {
  key = c.r.keyNumber;
  if (key < 0 || static_cast<size_t>(key) >= c.handle->file->spec().keys.size()) return st::kInvalidKeyNumber;
  return st::kSuccess;
}

// The mapping for operations on records, where a locked result means a record in use. Open and
// Create translate their results themselves, because there the same code means that the whole file
// is held.
int16_t AnswerFor(const Status& status) {
  switch (status.code()) {
    case Status::Code::kOk:
      return st::kSuccess;
    case Status::Code::kNotFound:
      return st::kNoCurrentRecord;
    case Status::Code::kDuplicate:
      return st::kDuplicateKey;
    case Status::Code::kFull:
      return st::kDiskFull;
    case Status::Code::kLocked:
      return st::kRecordInUse;
    case Status::Code::kExists:
      return st::kFileExists;
    default:
      return st::kIoError;
  }
}

// Logs only what ends up as kIoError; answers that belong to normal use, such as a duplicate key,
// pass without a log line. Success is 0, which lets callers write "if (status) return status".
int16_t Engine::Storage(const Status& status, const StoredFile& file) {
  int16_t answer = AnswerFor(status);
  if (answer == st::kIoError && log_) log_(file.path() + ": " + status.message());
  return answer;
}

// Writes the new position into the caller's block and, when the record changes, forgets the cached
// index values. Callers that have fresh index values must store them after this call, or they
// would be wiped here.
void Engine::SetCurrent(Context& c, uint8_t state, int64_t rowid, int key) {
  c.pos.state = state;
  c.pos.rowid = rowid;
  if (key >= 0) c.pos.keyNumber = static_cast<uint8_t>(key);
  BlockLayout block;
  std::memcpy(block.magic, kBlockMagic, sizeof kBlockMagic);
  block.handle = c.pos.handle;
  block.nonce = c.pos.nonce;
  block.rowid = c.pos.rowid;
  block.state = c.pos.state;
  block.keyNumber = c.pos.keyNumber;
  std::memcpy(c.r.positionBlock, &block, sizeof block);
  Handle& h = *c.handle;
  // A newly opened handle passes rowid 0, which equals the initial cacheRowid, so `known` stays
  // empty until the first record. NextOrPrevious checks the size of `known` for this reason.
  if (h.cacheRowid != rowid) {
    h.cacheRowid = rowid;
    h.known.assign(h.file->spec().keys.size(), false);
    h.cache.assign(h.file->spec().keys.size(), std::nullopt);
  }
}

void Engine::WriteKey(Context& c, int key, const std::string& record) {
  const KeyDefinition& definition = c.handle->file->spec().keys[static_cast<size_t>(key)];
  // A record shorter than the specification could end before the key's bytes do, so the key buffer
  // is then left as it was.
  if (record.size() < c.handle->file->spec().recordLength) return;
  std::string raw = RawKeyFromRecord(definition, reinterpret_cast<const uint8_t*>(record.data()));
  // A short key buffer gets the front part of the key and no error: for a 10-byte key and a 4-byte
  // buffer, the first 4 bytes.
  size_t n = std::min(raw.size(), static_cast<size_t>(c.r.keyLength));
  if (n) std::memcpy(c.r.key, raw.data(), n);
}

// A record was found: it goes into the data buffer (unless only the key was
// asked for), its key into the key buffer, and it becomes current.
// The read's lock is checked (and, through the back end, taken) before
// anything changes; a handle's single-record lock ends with its next read.
int16_t Engine::Deliver(Context& c, int key, int64_t rowid, const std::string& data) {
  // This comes before the lock, so a read refused for its buffer size takes no lock and leaves the
  // position alone. A key-only read returns no data and skips the test.
  if (!c.keyOnly && c.offered < data.size()) return st::kDataBufferTooShort;
  if (c.lockBias) {
    if (int16_t status = TakeLock(c, rowid)) return status;
  }
  if (!c.keyOnly) {
    if (!data.empty()) std::memcpy(c.r.data, data.data(), data.size());
    c.returned = static_cast<uint16_t>(data.size());
  }
  if (key >= 0) WriteKey(c, key, data);
  SetCurrent(c, kOnRecord, rowid, key);

  Handle& h = *c.handle;
  // Locks are kept per file object and rowid, not per handle, so two handles of one client on the
  // same record share an entry and raise its count to 2.
  const LockKey lock{h.file.get(), rowid};
  const bool single = c.lockBias == 1 || c.lockBias == 2;
  const bool multiple = c.lockBias == 3 || c.lockBias == 4;
  auto add = [&] {
    LockHolder& holder = locks_[lock];
    holder.client = c.client;
    ++holder.count;
  };
  if (multiple && !h.multipleLocks.count(rowid)) {
    add();
    h.multipleLocks.insert(rowid);
  }
  // Reading record 5 and then 8 with single locks moves the hold from 5 to 8, and a read without a
  // single lock then drops 8. Reading the locked record again with a single lock changes nothing,
  // so its count is not raised twice.
  if (single && h.singleLock != rowid) {
    add();
    if (h.singleLock) DropLock(h, h.singleLock);
    h.singleLock = rowid;
  } else if (!single && h.singleLock) {
    DropLock(h, h.singleLock);
    h.singleLock = 0;
  }
  return st::kSuccess;
}

// Looks only at this engine's own table. A client's own hold, even through another of its handles,
// is not in its way.
bool Engine::LockedByOther(ClientId client, const StoredFile* file, int64_t rowid) const {
  auto it = locks_.find(LockKey{file, rowid});
  return it != locks_.end() && it->second.client != client;
}

// May the read of `rowid` take its lock? Refused while another client (of
// this record manager, or of another one through the back end) holds it.
int16_t Engine::TakeLock(Context& c, int64_t rowid) {
  StoredFile* file = c.handle->file.get();
  // Nothing blocks here: wouldWait just reports that the request asked to wait, and the status is
  // the same either way.
  const bool wait = c.lockBias == 1 || c.lockBias == 3;
  if (LockedByOther(c.client, file, rowid)) {
    c.r.wouldWait = wait;
    return st::kRecordInUse;
  }
  // The back end is asked only for the first hold on a record, which matches DropLock giving the
  // row back with the last one. The hold is not entered in locks_ here; Deliver does that once the
  // record has been handed over.
  if (!locks_.count(LockKey{file, rowid})) {
    Status result = backend_->LockRow(*file, rowid);
    if (result.Is(Status::Code::kLocked)) {
      c.r.wouldWait = wait;
      return st::kRecordInUse;
    }
    if (!result.ok()) return Storage(result, *file);
  }
  return st::kSuccess;
}

// One hold of the handle on `rowid` ends (the caller updates the handle).
void Engine::DropLock(Handle& handle, int64_t rowid) {
  auto it = locks_.find(LockKey{handle.file.get(), rowid});
  if (it == locks_.end()) return;
  // With two holds on a record the first drop leaves the count at 1 and the back end's lock in
  // place; the second removes both.
  if (--it->second.count <= 0) {
    locks_.erase(it);
    backend_->UnlockRow(*handle.file, rowid);
  }
}

void Engine::DropLocks(Handle& handle, bool single, bool multiple) {
  if (single && handle.singleLock) {
    DropLock(handle, handle.singleLock);
    handle.singleLock = 0;
  }
  if (multiple) {
    // DropLock does not touch the handle's set, so the loop can walk it and clear it afterwards.
    for (int64_t rowid : handle.multipleLocks) DropLock(handle, rowid);
    handle.multipleLocks.clear();
  }
}

// Key number 0: the single-record lock; -1: the multiple-record lock at the
// position in the data buffer; -2: every lock of the handle.
int16_t Engine::Unlock(Context& c) {
  Handle& h = *c.handle;
  switch (c.r.keyNumber) {
    case 0:
      DropLocks(h, true, false);
      return st::kSuccess;
    case -1: {
      if (c.offered < 4) return st::kDataBufferTooShort;
      int64_t rowid = ReadU32(c.r.data);
      // The hold is dropped only if this handle had it; otherwise the count of another handle
      // would be lowered. A position that is not locked still answers success.
      if (h.multipleLocks.erase(rowid)) DropLock(h, rowid);
      return st::kSuccess;
    }
    case -2:
      DropLocks(h, true, true);
      return st::kSuccess;
    default:
      return st::kInvalidKeyNumber;
  }
}

// --- transactions ----------------------------------------------------------

int16_t Engine::BeginTransaction(Context& c) {
  // Transactions do not nest. A new one has no files yet: each file joins at the first change made
  // to it, so reading alone reserves nothing.
  if (transactions_.count(c.client)) return st::kTransactionActive;
  OpenTransaction(c.client);
  return st::kSuccess;
}

void Engine::OpenTransaction(ClientId client) { transactions_[client] = std::make_unique<Transaction>(); }

// Whatever the outcome, the client has no transaction afterwards; after a failed commit it has to
// begin a new one.
int16_t Engine::EndTransaction(Context& c, bool commit) {
  if (!transactions_.count(c.client)) return st::kNoTransaction;
  std::string error;
  FinishTransaction(c.client, commit, &error);
  if (!error.empty()) {
    if (log_) log_("transaction failed and was undone: " + error);
    return st::kIoError;
  }
  return st::kSuccess;
}

// Commits or undoes the client's transaction (if it has one) and frees its
// files; a failed commit leaves `error` set.
void Engine::FinishTransaction(ClientId client, bool commit, std::string* error) {
  // The transaction is taken out of the map but kept alive in a local variable, so the raw
  // pointers collected below stay valid through Commit or Rollback. It is reset before
  // ForgetIfUnused, which could not close the files otherwise.
  auto it = transactions_.find(client);
  if (it == transactions_.end()) return;
  std::unique_ptr<Transaction> transaction = std::move(it->second);
  transactions_.erase(it);
  std::vector<StoredFile*> files;
  std::vector<std::string> identities;
  for (const auto& file : transaction->files) {
    files.push_back(file.get());
    identities.push_back(file->identity());
    reservedBy_.erase(file.get());
  }
  // Needed because this also runs from RemoveClient and CloseAll, where the back end may last have
  // been working for another client.
  backend_->Enter(client);
  if (commit) {
    Status committed = backend_->Commit(client, files);
    // EndTransaction recognises a failure by a non-empty text, so an empty message is replaced by
    // a fixed one.
    if (!committed.ok() && error) {
      *error = committed.message().empty() ? "commit failed" : committed.message();
    }
  } else {
    backend_->Rollback(client, files);
  }
  transaction.reset();
  for (const std::string& identity : identities) ForgetIfUnused(identity);
}

// Before a change: inside a transaction, the file joins it (once).
int16_t Engine::JoinTransaction(Context& c) {
  auto it = transactions_.find(c.client);
  if (it == transactions_.end()) return st::kSuccess;
  Transaction& transaction = *it->second;
  const std::shared_ptr<StoredFile>& file = c.handle->file;
  for (const auto& joined : transaction.files) {
    if (joined == file) return st::kSuccess;
  }
  // The file is recorded and reserved only after the back end has accepted it, so a failed join
  // leaves neither behind. Once joined, it stays reserved until the transaction ends, even if the
  // change that follows fails.
  if (Status joined = backend_->Join(c.client, *file); !joined.ok()) {
    if (log_) log_(file->path() + ": cannot start the transaction: " + joined.message());
    return st::kIoError;
  }
  transaction.files.push_back(file);
  reservedBy_[file.get()] = c.client;
  return st::kSuccess;
}

// --- opening, closing, creating ----------------------------------------

int16_t Engine::Open(Context& c) {
  std::string path(c.r.path);
  if (path.empty() || path[0] != '/') return st::kInvalidFileName;
  if (handleCounts_[c.client] >= kMaxHandlesPerClient) return st::kTooManyOpenFiles;
  std::shared_ptr<StoredFile> file;
  std::string identity = backend_->IdentityOf(path);
  // Open files are matched by the back end's identity and not by path, so two names with the same
  // identity share one StoredFile. Locks and reservations are keyed by that object's address and
  // depend on this.
  auto open = identity.empty() ? files_.end() : files_.find(identity);
  if (open != files_.end()) {
    file = open->second;
  } else {
    Status opened = backend_->Open(path, file);
    switch (opened.code()) {
      case Status::Code::kOk:
        break;
      case Status::Code::kNotFound:
        return st::kFileNotFound;
      case Status::Code::kCorrupt:
        return st::kNotKeyedFile;
      case Status::Code::kLocked:
        if (log_) log_(path + ": refused: another record manager holds this file");
        return st::kFileLocked;
      default:
        if (log_) log_(path + ": " + opened.message());
        return st::kIoError;
    }
    files_[file->identity()] = file;
  }

  // Takes the next number that is neither 0 nor in use; after the 32-bit counter wraps, the
  // numbers of live handles are skipped.
  uint32_t id = nextHandle_;
  while (id == 0 || handles_.count(id)) ++id;
  nextHandle_ = id + 1;
  auto handle = std::make_unique<Handle>();
  handle->file = std::move(file);
  handle->owner = c.client;
  handle->nonce = static_cast<uint32_t>(SplitMix(nonceState_));
  c.handle = handle.get();
  c.pos = Position{};
  c.pos.handle = id;
  c.pos.nonce = handle->nonce;
  handles_[id] = std::move(handle);
  ++handleCounts_[c.client];
  // Clears the whole block, as SetCurrent fills just the first 22 bytes and the rest would keep
  // the caller's old contents.
  std::memset(c.r.positionBlock, 0, kPositionBlockSize);
  SetCurrent(c, kNoCurrent, 0, -1);
  return st::kSuccess;
}

int16_t Engine::Close(Context& c) {
  // Frees the object c.handle points to, so nothing may use c.handle after this line.
  ReleaseHandle(c.pos.handle);
  return st::kSuccess;
}

int16_t Engine::Create(Context& c) {
  std::string path(c.r.path);
  if (path.empty() || path[0] != '/' || path.back() == '/') return st::kInvalidFileName;
  FileSpec spec;
  std::string reason;
  if (!ParseFileSpec(c.r.data, c.offered, spec, reason)) {
    if (log_) log_(path + ": create refused: " + reason);
    return st::kInvalidFileSpec;
  }
  std::string identity = backend_->IdentityOf(path);
  // A file that is open here is not replaced, whoever opened it. Key number -1 asks not to replace
  // an existing file and gets "exists"; any other number gets "in use".
  if (!identity.empty() && files_.count(identity)) {
    return c.r.keyNumber == -1 ? st::kFileExists : st::kFileInUse;
  }
  Status result = backend_->Create(path, spec, c.r.keyNumber != -1);
  switch (result.code()) {
    case Status::Code::kOk:
      return st::kSuccess;
    case Status::Code::kExists:
      return st::kFileExists;
    case Status::Code::kNotFound:
      return st::kInvalidFileName;
    case Status::Code::kLocked:
      if (log_) log_(path + ": not replaced: another record manager holds this file");
      return st::kFileLocked;
    default:
      if (log_) log_(path + ": " + result.message());
      return st::kIoError;
  }
}

// Treats the client as if it had left, undoing an open transaction too, but its id stays valid and
// it can open files again at once.
int16_t Engine::Reset(Context& c) {
  RemoveClient(c.client);
  return st::kSuccess;
}

// --- writing -------------------------------------------------------------

int16_t Engine::Insert(Context& c) {
  int key;
  if (int16_t status = CheckKeyNumber(c, key)) return status;
  StoredFile& file = *c.handle->file;
  const FileSpec& spec = file.spec();
  // The length must match exactly. It is tested before JoinTransaction, so a malformed request
  // does not reserve the file.
  if (c.offered != spec.recordLength) return st::kRecordLengthMismatch;
  if (int16_t status = JoinTransaction(c)) return status;
  const uint8_t* record = c.r.data;
  uint64_t sequence = spec.hasDuplicateKeys ? file.SequenceForInsert() : 0;
  KeyColumns columns = file.ColumnsFor(record, sequence);
  int64_t rowid = 0;
  if (int16_t status = Storage(file.Insert(record, columns, sequence, rowid), file)) return status;
  std::string data(reinterpret_cast<const char*>(record), spec.recordLength);
  WriteKey(c, key, data);
  SetCurrent(c, kOnRecord, rowid, key);
  // Follows SetCurrent, which has just cleared the cache for the new rowid. With all index values
  // known, a Next or Previous on any key can start without reading the record back.
  c.handle->cache = std::move(columns);
  c.handle->known.assign(spec.keys.size(), true);
  c.returned = c.offered;
  return st::kSuccess;
}

int16_t Engine::Update(Context& c) {
  if (c.pos.state != kOnRecord) return st::kNoCurrentRecord;
  int key;
  if (int16_t status = CheckKeyNumber(c, key)) return status;
  StoredFile& file = *c.handle->file;
  const FileSpec& spec = file.spec();
  if (c.offered != spec.recordLength) return st::kRecordLengthMismatch;
  if (LockedByOther(c.client, &file, c.pos.rowid)) return st::kRecordInUse;
  std::string old;
  KeyColumns columns;
  // Fetches the stored index values, including the sequence numbers of keys with duplicates, which
  // cannot be worked out from the record itself.
  if (int16_t status = Storage(file.ReadRow(c.pos.rowid, old, &columns), file)) return status;
  if (int16_t status = JoinTransaction(c)) return status;

  const uint8_t* record = c.r.data;
  uint64_t sequence = 0;
  for (size_t k = 0; k < spec.keys.size(); ++k) {
    const KeyDefinition& definition = spec.keys[k];
    std::optional<std::string> value;
    if (!KeyIsNull(definition, record)) value = SortableFromRecord(definition, record);
    const std::optional<std::string>& before = columns[k];
    // The new value has no sequence number yet, so it is compared with the front of the stored
    // one: "AB" matches "AB" plus 8 sequence bytes. An unchanged key thus keeps its old sequence
    // number and its place among its duplicates.
    bool same = value.has_value() == before.has_value() &&
                (!value || (before->size() >= value->size() &&
                            before->compare(0, value->size(), *value) == 0));
    if (same) continue;
    if (!definition.modifiable) return st::kKeyNotModifiable;
    if (value && definition.duplicates) {
      // One number is drawn at the first changed key with duplicates and shared by the others; 0
      // means that none has been drawn.
      if (!sequence) sequence = file.NextSequence();
      AppendSequence(*value, sequence);
    }
    columns[k] = std::move(value);
  }
  if (int16_t status = Storage(file.Update(c.pos.rowid, record, columns, sequence), file)) return status;
  std::string data(reinterpret_cast<const char*>(record), spec.recordLength);
  WriteKey(c, key, data);
  SetCurrent(c, kOnRecord, c.pos.rowid, key);
  // The rowid has not changed, so SetCurrent kept the old index values and they must be replaced
  // here.
  c.handle->cache = std::move(columns);
  c.handle->known.assign(spec.keys.size(), true);
  c.returned = c.offered;
  return st::kSuccess;
}

int16_t Engine::Delete(Context& c) {
  if (c.pos.state != kOnRecord) return st::kNoCurrentRecord;
  StoredFile& file = *c.handle->file;
  if (LockedByOther(c.client, &file, c.pos.rowid)) return st::kRecordInUse;
  std::string old;
  KeyColumns columns;
  // The index values have to be read before the row goes, as they are stored in the cache below to
  // mark its place.
  if (int16_t status = Storage(file.ReadRow(c.pos.rowid, old, &columns), file)) return status;
  if (int16_t status = JoinTransaction(c)) return status;
  if (int16_t status = Storage(file.Delete(c.pos.rowid), file)) return status;
  // The record is gone: so are this handle's locks on it.
  if (c.handle->singleLock == c.pos.rowid) {
    DropLock(*c.handle, c.pos.rowid);
    c.handle->singleLock = 0;
  }
  if (c.handle->multipleLocks.erase(c.pos.rowid)) DropLock(*c.handle, c.pos.rowid);
  // The handle keeps the deleted record's index values: Next and Previous
  // go on from its place.
  SetCurrent(c, kOnDeleted, c.pos.rowid, -1);
  c.handle->cache = std::move(columns);
  c.handle->known.assign(file.spec().keys.size(), true);
  return st::kSuccess;
}

// --- reading -------------------------------------------------------------

int16_t Engine::SeekByKey(Context& c) {
  int key;
  if (int16_t status = CheckKeyNumber(c, key)) return status;
  StoredFile& file = *c.handle->file;
  const KeyDefinition& definition = file.spec().keys[static_cast<size_t>(key)];
  using Seek = StoredFile::Seek;
  Seek seek = Seek::kGreaterOrEqual;
  std::string bound;
  std::string value;
  if (c.op == kGetFirst) {
    // Every index value is at least the empty BLOB.
  } else if (c.op == kGetLast) {
    seek = Seek::kLessOrEqual;
    // Longer than key and sequence number together, so it sorts after even a value made up
    // entirely of 0xFF bytes: for a 4-byte key, 13 bytes against 12.
    bound.assign(definition.length + kSequenceBytes + 1, '\xFF');
  } else {
    if (c.r.keyLength < definition.length) return st::kKeyBufferTooShort;
    value = SortableFromKeyBuffer(definition, c.r.key);
    switch (c.op) {
      case kGetEqual:
      case kGetGreaterOrEqual:
        // The low bound with "greater or equal" finds the first of several duplicates.
        bound = Bound(definition, value, false);
        break;
      case kGetGreater:
        seek = Seek::kGreater;
        // The high bound steps over all duplicates of the value; with the low bound the search
        // would stop at the first of them.
        bound = Bound(definition, value, true);
        break;
      case kGetLess:
        seek = Seek::kLess;
        bound = Bound(definition, value, false);
        break;
      default:  // kGetLessOrEqual
        seek = Seek::kLessOrEqual;
        // The high bound with "less or equal" finds the last duplicate of the value, or the
        // nearest lower one if there is none.
        bound = Bound(definition, value, true);
        break;
    }
  }
  int64_t rowid = 0;
  std::string data, column;
  Status result = file.SeekKey(key, seek, bound, rowid, data, column);
  if (result.Is(Status::Code::kNotFound)) return c.op == kGetEqual ? st::kKeyNotFound : st::kEndOfFile;
  if (int16_t status = Storage(result, file)) return status;
  // GetEqual searches for "greater or equal" and may land further on: with keys 10 and 30, a
  // search for 20 finds 30. The front of the index value shows this, and the current record is
  // left as it was.
  if (c.op == kGetEqual && column.compare(0, value.size(), value) != 0) return st::kKeyNotFound;
  if (int16_t status = Deliver(c, key, rowid, data)) return status;
  // Stored after Deliver, whose SetCurrent clears the cache when the record changes. Only this
  // key's value is known; a later Next on another key reads the rest.
  c.handle->cache[static_cast<size_t>(key)] = std::move(column);
  c.handle->known[static_cast<size_t>(key)] = true;
  return st::kSuccess;
}

// Moves along the index of the request's key number from the current
// record (or from the place of the record this handle deleted). Nothing
// found: status 9 and the current record stays.
int16_t Engine::NextOrPrevious(Context& c, bool next) {
  if (c.pos.state == kNoCurrent) return st::kNoCurrentRecord;
  int key;
  if (int16_t status = CheckKeyNumber(c, key)) return status;
  StoredFile& file = *c.handle->file;
  Handle& h = *c.handle;
  size_t k = static_cast<size_t>(key);
  std::optional<std::string> from;
  // The cache belongs to the handle but the position comes from the block, so the rowids must
  // match. For a deleted record this is the sole source of its place, as the row can no longer be
  // read.
  if (h.cacheRowid == c.pos.rowid && k < h.known.size() && h.known[k]) {
    from = h.cache[k];
  } else if (c.pos.state == kOnRecord) {
    std::string data;
    KeyColumns columns;
    if (int16_t status = Storage(file.ReadRow(c.pos.rowid, data, &columns), file)) return status;
    from = columns[k];
    h.cacheRowid = c.pos.rowid;
    h.cache = std::move(columns);
    h.known.assign(h.cache.size(), true);
  } else {
    return st::kNoCurrentRecord;
  }
  if (!from) return st::kNoCurrentRecord;  // the current record is not in this index
  int64_t rowid = 0;
  std::string data, column;
  // The stored value includes the sequence number, so a strict comparison moves to the
  // neighbouring entry and goes through duplicates one at a time.
  Status result = file.SeekKey(key, next ? StoredFile::Seek::kGreater : StoredFile::Seek::kLess,
                               *from, rowid, data, column);
  if (result.Is(Status::Code::kNotFound)) return st::kEndOfFile;
  if (int16_t status = Storage(result, file)) return status;
  if (int16_t status = Deliver(c, key, rowid, data)) return status;
  h.cache[k] = std::move(column);
  h.known[k] = true;
  return st::kSuccess;
}

int16_t Engine::GetPosition(Context& c) {
  if (c.pos.state != kOnRecord) return st::kNoCurrentRecord;
  if (c.offered < 4) return st::kDataBufferTooShort;
  // The same four little-endian bytes are what GetDirect and Unlock with key number -1 take as a
  // position.
  WriteU32(c.r.data, static_cast<uint32_t>(c.pos.rowid));
  c.returned = 4;
  return st::kSuccess;
}

int16_t Engine::GetDirect(Context& c) {
  if (c.offered < 4) return st::kDataBufferTooShort;
  int key;
  if (int16_t status = CheckKeyNumber(c, key)) return status;
  // The data buffer carries the position in and the record out, so the position must be read
  // before Deliver overwrites it. Deliver then checks the buffer again, this time against the
  // record's length.
  int64_t rowid = ReadU32(c.r.data);
  if (rowid == 0) return st::kInvalidRecordPosition;
  StoredFile& file = *c.handle->file;
  std::string data;
  KeyColumns columns;
  Status result = file.ReadRow(rowid, data, &columns);
  if (result.Is(Status::Code::kNotFound)) return st::kInvalidRecordPosition;
  if (int16_t status = Storage(result, file)) return status;
  if (int16_t status = Deliver(c, key, rowid, data)) return status;
  c.handle->cache = std::move(columns);
  c.handle->known.assign(c.handle->cache.size(), true);
  return st::kSuccess;
}

// Physical order (by position); the key buffer is left alone.
int16_t Engine::StepRecord(Context& c) {
  using Step = StoredFile::Step;
  Step step = c.op == kStepFirst ? Step::kFirst
              : c.op == kStepLast ? Step::kLast
              : c.op == kStepNext ? Step::kNext
                                  : Step::kPrevious;
  // A deleted record still serves as a starting point, because its rowid remains in the block.
  if ((step == Step::kNext || step == Step::kPrevious) && c.pos.state == kNoCurrent) {
    return st::kNoCurrentRecord;
  }
  StoredFile& file = *c.handle->file;
  int64_t rowid = 0;
  std::string data;
  Status result = file.StepRow(step, c.pos.rowid, rowid, data);
  if (result.Is(Status::Code::kNotFound)) return st::kEndOfFile;
  if (int16_t status = Storage(result, file)) return status;
  // Key -1 leaves the key number in the block unchanged. Moving to another record empties the
  // cached index values, so a keyed Next after a step reads the row again to find its place.
  return Deliver(c, -1, rowid, data);
}

// The file specification as created, with the number of records in bytes 6-9 of
// the file part and each key's number of distinct values in bytes 6-9 of
// its first segment.
int16_t Engine::Stat(Context& c) {
  StoredFile& file = *c.handle->file;
  const FileSpec& spec = file.spec();
  if (c.offered < spec.specLength) return st::kDataBufferTooShort;
  // Works on a copy, so the counts do not alter the stored specification, and a count that fails
  // leaves the caller's buffer untouched.
  std::vector<uint8_t> answer(spec.bytes.begin(), spec.bytes.begin() + static_cast<long>(spec.specLength));
  uint32_t count = 0;
  if (int16_t status = Storage(file.CountRecords(count), file)) return status;
  WriteU32(answer.data() + 6, count);
  size_t at = kFileSpecBytes;
  for (size_t k = 0; k < spec.keys.size(); ++k) {
    if (int16_t status = Storage(file.CountDistinctKeys(static_cast<int>(k), count), file)) return status;
    WriteU32(answer.data() + at + 6, count);
    // A key takes one entry per segment, so if key 0 has two segments, key 1 starts at
    // kFileSpecBytes + 2 * kKeySpecBytes.
    at += kKeySpecBytes * spec.keys[k].segments.size();
  }
  std::memcpy(c.r.data, answer.data(), answer.size());
  c.returned = static_cast<uint16_t>(answer.size());
  return st::kSuccess;
}

// Version 1, revision 0, and 'S' for the SQLite-based engine.
int16_t Engine::Version(Context& c) {
  // The answer is five bytes, 01 00 00 00 and 'S', and needs no open file.
  if (c.offered < 5) return st::kDataBufferTooShort;
  WriteU16(c.r.data, 1);
  WriteU16(c.r.data + 2, 0);
  c.r.data[4] = 'S';
  c.returned = 5;
  return st::kSuccess;
}

}  // namespace recmgr
}  // namespace shiptab
