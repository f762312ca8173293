// The keyword access layer: the open-file table, the word tables, the
// specification buffer and every request the programs make. Touches only its
// own process-wide state and, through RecordManagerCall, the record manager;
// AddCollatingSequence also reads one fixed-length file.
#include "records/keyword_layer.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "platform/dos_files.h"
#include "platform/failure.h"
#include "records/record_manager_call.h"
#include "records/record_manager_status.h"

namespace shiptab {

// Result of the latest call: Request passes it to the record manager call, and the layer also sets
// it itself when a file is not open, no slot is free or a specification is too long. The next
// request overwrites it, so read it straight after the call it belongs to.
int16_t RecordManagerStatus = 0;

namespace {

// One open file. Every request on the file passes the same position block, so the block lives in
// the static table and keeps its address from open to close.
struct FileSlot {
  std::string name;  // normalised; empty marks a free slot
  std::array<uint8_t, kPositionBlockSize> positionBlock{};
  uint16_t recordLength = 0;
};

// State shared by every call in this layer. There is one transfer buffer for all files, so a reply
// must be copied out of it before the next request that fills it.
struct KeywordLayer {
  std::array<FileSlot, kOpenFileSlots + 1> slots;  // slot 0 unused: slots count from 1
  // Set by every FindFileSlot: the matching slot, or on a miss the first free one, or 0 when the
  // table is full.
  int16_t currentSlot = 0;
  // Length returned by the latest request on whichever file, including requests that offered no
  // data.
  uint16_t lastDataLength = 0;
  // Grows through the Begin and Add calls until SendSpecification hands it over and empties it.
  std::string fileSpec;
  std::array<uint8_t, kTransferBufferSize> transfer{};
};

KeywordLayer& Layer() {
  // Built on first use, so the layer also works when called while other static objects are being
  // constructed.
  static KeywordLayer layer;
  return layer;
}

// ASCII upper case; other bytes (code page characters) stay as they are.
std::string Upper(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    // The explicit range keeps the result independent of the locale, which toupper would follow; a
    // changed code page byte would make the same file name compare differently.
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return out;
}

// Clearing the name is what releases the slot, because FindFileSlot takes an empty name as free.
void FreeSlot(FileSlot& slot) {
  slot.name.clear();
  slot.positionBlock.fill(0);
  slot.recordLength = 0;
}

// A key buffer for requests that carry none: a valid address of length 0.
std::string& NoKey() {
  // One shared string, emptied at each call so that the length passed is 0 whatever an earlier
  // request did with it.
  static std::string none;
  none.clear();
  return none;
}

// Keeps the length offered within the caller's buffer: 300 bytes wanted with a capacity of 256
// offers 256. Callers pass 16-bit lengths, so the narrowing loses nothing.
uint16_t Capped(size_t wanted, const RecordRef& record) {
  return static_cast<uint16_t>(std::min(wanted, record.capacity()));
}

// Makes one request and records the data length the record manager returned.
uint16_t Request(int16_t operation, uint8_t* positionBlock, void* data, uint16_t offered,
                 std::string& keyBuffer, int16_t keyNumber) {
  // Goes in as the size offered and comes back as the size returned.
  uint16_t length = offered;
  // The key length travels in one byte, so it is held at 255; without the limit a 300-byte buffer
  // would be announced as 44.
  auto keyLength = static_cast<uint8_t>(std::min<size_t>(keyBuffer.size(), 255));
  // The key is written back into the string's own bytes and its size never changes here, so a
  // caller expecting a key or name back must make the string long enough beforehand.
  RecordManagerCall(operation, RecordManagerStatus, positionBlock, data, length,
                    reinterpret_cast<uint8_t*>(keyBuffer.data()), keyLength, keyNumber);
  Layer().lastDataLength = length;
  return length;
}

// A request with no data: the transfer buffer offered with length 0.
uint16_t RequestWithoutData(int16_t operation, uint8_t* positionBlock, std::string& keyBuffer,
                            int16_t keyNumber) {
  return Request(operation, positionBlock, Layer().transfer.data(), 0, keyBuffer, keyNumber);
}

// The slot of an open file, or null after setting status 3.
FileSlot* OpenSlot(std::string& file) {
  // The lookup also normalises the caller's name in place and moves the current slot, even when
  // the file turns out not to be open. In that case callers return without a request, and the last
  // data length stays as it was.
  if (!FindFileSlot(file)) {
    RecordManagerStatus = rm_status::kFileNotOpen;
    return nullptr;
  }
  return &Layer().slots[Layer().currentSlot];
}

// Copies `bytes` into the cleared transfer buffer; returns the length held.
uint16_t FillTransfer(std::string_view bytes) {
  auto& transfer = Layer().transfer;
  // Clearing first leaves zeros behind a short text, so nothing from an earlier request follows
  // it. For the same reason `bytes` must not point into the transfer buffer itself.
  transfer.fill(0);
  size_t n = std::min(bytes.size(), transfer.size());
  std::memcpy(transfer.data(), bytes.data(), n);
  return static_cast<uint16_t>(n);
}

// Trims the owner name in place and gives it a trailing zero byte when not
// empty; returns what is handed over (9 blanks for an empty owner).
std::string PrepareOwnerName(std::string& ownerName) {
  size_t first = ownerName.find_first_not_of(' ');
  if (first == std::string::npos) {
    ownerName.clear();
  } else {
    size_t last = ownerName.find_last_not_of(' ');
    ownerName = ownerName.substr(first, last - first + 1);
  }
  // "  ABC " becomes "ABC" plus a zero byte, four bytes in all. A name that already ends in zero
  // gets no second one, so the same string can be passed again unchanged.
  if (!ownerName.empty() && ownerName.back() != '\0') ownerName.push_back('\0');
  return ownerName.empty() ? std::string(9, ' ') : ownerName;
}

// Requests that belong to no open file still need a position block; a fresh one per call carries
// nothing over and leaves the slots alone.
std::array<uint8_t, kPositionBlockSize> ScratchPositionBlock() {
  std::array<uint8_t, kPositionBlockSize> block;
  block.fill(' ');
  return block;
}

// Low byte first, whatever the host's byte order: 0x0102 is stored as 02 01.
void AppendWord(std::string& out, uint16_t value) {
  out.push_back(static_cast<char>(value & 0xFF));
  out.push_back(static_cast<char>(value >> 8));
}

void AppendZeros(std::string& out, size_t count) { out.append(count, '\0'); }

// Empties the file specification buffer and writes its 16-byte file part.
void StartFileSpec(uint16_t recordLength, uint16_t pageSize, uint16_t indexCount,
                   uint16_t fileFlags, uint16_t preallocation) {
  std::string& spec = Layer().fileSpec;
  // Drops whatever is left of a specification that was begun but never sent.
  spec.clear();
  AppendWord(spec, recordLength);
  AppendWord(spec, pageSize);
  AppendWord(spec, indexCount);
  // The zero runs hold later fields at their offsets: file flags at byte 10, preallocation at byte
  // 14.
  AppendZeros(spec, 4);
  AppendWord(spec, fileFlags);
  AppendZeros(spec, 2);
  AppendWord(spec, preallocation);
}

// Sends the file specification buffer as the data of `operation`; the buffer is
// emptied afterwards whether or not the request was made.
void SendSpecification(int16_t operation, uint8_t* positionBlock, std::string& keyBuffer,
                       int16_t keyNumber) {
  auto& layer = Layer();
  // FillTransfer would silently cut a longer specification, so this case is refused with a status
  // and no request is made.
  if (layer.fileSpec.size() > kTransferBufferSize) {
    RecordManagerStatus = rm_status::kSpecTooLong;
  } else {
    // Exactly the bytes built are offered: a file part and one key make 16 + 16 = 32.
    uint16_t length = FillTransfer(layer.fileSpec);
    Request(operation, positionBlock, layer.transfer.data(), length, keyBuffer, keyNumber);
  }
  layer.fileSpec.clear();
}

void CreateWithKeyNumber(std::string& file, int16_t keyNumber) {
  // Called for its normalising of `file`; the result is ignored, so an entry in the slot table
  // does not prevent the create.
  FindFileSlot(file);
  auto positionBlock = ScratchPositionBlock();
  // The request gets a copy, so anything written to the key buffer cannot alter the caller's name.
  std::string name = file;
  SendSpecification(rm_op::kCreate, positionBlock.data(), name, keyNumber);
}

// A request without a file: scratch position block, no data.
void RequestWithoutFile(int16_t operation, std::string& keyBuffer, int16_t keyNumber) {
  auto positionBlock = ScratchPositionBlock();
  RequestWithoutData(operation, positionBlock.data(), keyBuffer, keyNumber);
}

// Request `operation` on an open file offering `offered` bytes of `record`.
uint16_t FileRequest(int16_t operation, std::string& file, RecordRef record, size_t offered,
                     std::string& keyBuffer, int16_t keyNumber) {
  // Offers the length the caller gives, capped by the buffer, whereas KeyedOperation offers the
  // record length stored at open. Returns 0 with status 3 when the file is not open.
  FileSlot* slot = OpenSlot(file);
  if (slot == nullptr) return 0;
  return Request(operation, slot->positionBlock.data(), record.data(), Capped(offered, record),
                 keyBuffer, keyNumber);
}

// Request `operation` on an open file with no data.
void FileRequestWithoutData(int16_t operation, std::string& file, int16_t keyNumber) {
  FileSlot* slot = OpenSlot(file);
  if (slot == nullptr) return;
  RequestWithoutData(operation, slot->positionBlock.data(), NoKey(), keyNumber);
}

// Steps follow no index, so the key number is always 0; the lock word is added to the operation as
// for the keyed reads.
uint16_t StepRequest(int16_t operation, std::string& file, RecordRef record,
                     std::string& keyBuffer, std::string_view lockWord) {
  return KeyedOperation(ApplyLockWord(operation, lockWord), record, file, keyBuffer, 0);
}

void InsertWith(int16_t operation, std::string& file, int16_t keyNumber, RecordRef record,
                std::string& keyBuffer, uint16_t dataLength) {
  FileRequest(operation, file, record, dataLength, keyBuffer, keyNumber);
}

}  // namespace

// --- names, words and the slot table -------------------------------------

std::string& NormaliseFileName(std::string& name) {
  // " data.dat" becomes "DATA.DAT " and a blank name becomes one blank. The result is never empty,
  // so it cannot match a free slot, and normalising it again changes nothing, so slot names can be
  // passed back in.
  std::string upper = Upper(name);
  size_t first = upper.find_first_not_of(' ');
  if (first == std::string::npos) {
    name = " ";
  } else {
    size_t last = upper.find_last_not_of(' ');
    name = upper.substr(first, last - first + 1) + " ";
  }
  return name;
}

// Searches the whole table before reporting a miss, because a match may lie behind a slot freed
// earlier. On a miss the current slot is left at the first free one, which OpenKeyedFile then
// takes.
bool FindFileSlot(std::string& file) {
  NormaliseFileName(file);
  auto& layer = Layer();
  int16_t firstFree = 0;
  for (int16_t i = 1; i <= kOpenFileSlots; ++i) {
    const std::string& name = layer.slots[i].name;
    if (name == file) {
      layer.currentSlot = i;
      return true;
    }
    if (name.empty() && firstFree == 0) firstFree = i;
  }
  layer.currentSlot = firstFree;
  return false;
}

int16_t OperationFromWord(std::string_view operationWord) {
  struct Word {
    std::string_view word;
    int16_t operation;
  };
  static constexpr Word kWords[] = {
      {"EQ", rm_op::kGetEqual},          {"=", rm_op::kGetEqual},
      {"GT", rm_op::kGetGreater},        {">", rm_op::kGetGreater},
      {"GE", rm_op::kGetGreaterOrEqual}, {">=", rm_op::kGetGreaterOrEqual},
      {"LT", rm_op::kGetLess},           {"<", rm_op::kGetLess},
      {"LE", rm_op::kGetLessOrEqual},    {"<=", rm_op::kGetLessOrEqual},
      {"LO", rm_op::kGetFirst},          {"LOW", rm_op::kGetFirst},
      {"HI", rm_op::kGetLast},           {"HIGH", rm_op::kGetLast},
      {"NX", rm_op::kGetNext},           {"NEXT", rm_op::kGetNext},
      {"NXT", rm_op::kGetNext},          {"NXX", rm_op::kGetNextExtended},
      {"NEXTX", rm_op::kGetNextExtended}, {"NXTX", rm_op::kGetNextExtended},
      {"PV", rm_op::kGetPrevious},       {"PREV", rm_op::kGetPrevious},
      {"PRV", rm_op::kGetPrevious},      {"PVX", rm_op::kGetPreviousExtended},
      {"PREVX", rm_op::kGetPreviousExtended}, {"PRVX", rm_op::kGetPreviousExtended},
  };
  // Case is folded but blanks are not trimmed, so "gt" is found while "GT " is not.
  std::string upper = Upper(operationWord);
  for (const Word& w : kWords) {
    if (w.word == upper) return w.operation;
  }
  // An empty or unknown word counts as Get Equal and reports no error.
  return rm_op::kGetEqual;
}

// Adds the lock or key-only offset to the operation: 12 with "WAIT" becomes 112, with "KEY" 62.
// Only one word fits, so key-only and a lock cannot be combined here. Another word, even a single
// blank, replaces the whole operation with the rejected code, which is still sent so that the
// status comes from the record manager.
int16_t ApplyLockWord(int16_t operation, std::string_view lockWord) {
  std::string upper = Upper(lockWord);
  if (upper.empty()) return operation;
  if (upper == "WAIT") return static_cast<int16_t>(operation + 100);
  if (upper == "NOWAIT") return static_cast<int16_t>(operation + 200);
  if (upper == "MULTWAIT") return static_cast<int16_t>(operation + 300);
  if (upper == "MULTNOWAIT") return static_cast<int16_t>(operation + 400);
  if (upper == "KEY") return static_cast<int16_t>(operation + 50);
  return rm_op::kRejected;
}

int16_t CurrentFileInfo(int16_t& slot, std::string& name, uint16_t& recordLength,
                        uint16_t& lastLength) {
  auto& layer = Layer();
  // With no current slot the output arguments keep their old values, so test the result first.
  // After a failed lookup the current slot may be a free one, and the name returned is then empty.
  if (layer.currentSlot < 1 || layer.currentSlot > kOpenFileSlots) {
    layer.currentSlot = 0;
    return 0;
  }
  slot = layer.currentSlot;
  name = layer.slots[slot].name;
  recordLength = layer.slots[slot].recordLength;
  lastLength = layer.lastDataLength;
  return slot;
}

// Clears only this layer's memory; no request is made, so nothing is closed at the record manager.
void ResetKeywordLayerForTests() {
  auto& layer = Layer();
  for (FileSlot& slot : layer.slots) FreeSlot(slot);
  layer.currentSlot = 0;
  layer.lastDataLength = 0;
  layer.fileSpec.clear();
  layer.transfer.fill(0);
  RecordManagerStatus = rm_status::kSuccess;
}

// --- opening and closing --------------------------------------------------

void OpenKeyedFile(std::string& file, int16_t openMode, uint16_t recordLength, uint16_t dataLength,
                   std::string& ownerName) {
  // A file already in the table counts as opened without a request: the new mode, lengths and
  // owner name are ignored. Opens are not counted, so one successful close ends them all.
  if (FindFileSlot(file)) {
    RecordManagerStatus = rm_status::kSuccess;
    return;
  }
  auto& layer = Layer();
  // After a miss, 0 means that all slots are taken.
  if (layer.currentSlot == 0) {
    RecordManagerStatus = rm_status::kNoFreeSlot;
    return;
  }
  FileSlot& slot = layer.slots[layer.currentSlot];
  // The slot is claimed before the request, which needs its position block, and given back below
  // if the open fails.
  slot.name = file;
  slot.positionBlock.fill(' ');
  FillTransfer(PrepareOwnerName(ownerName));
  // The length offered is the caller's `dataLength`, not that of the owner name; the bytes behind
  // the name are zero.
  uint16_t offered = static_cast<uint16_t>(std::min<size_t>(dataLength, kTransferBufferSize));
  std::string name = file;
  // Open takes its mode in the place of the key number.
  Request(rm_op::kOpen, slot.positionBlock.data(), layer.transfer.data(), offered, name, openMode);
  if (RecordManagerStatus == rm_status::kSuccess) {
    // Not part of the open request; kept as the length KeyedOperation offers for later reads.
    slot.recordLength = recordLength;
  } else {
    FreeSlot(slot);
  }
}

void OpenKeyedFile(std::string& file, int16_t openMode, uint16_t recordLength, uint16_t dataLength,
                   std::string_view ownerName) {
  // The trimming and the added zero byte stay in this copy.
  std::string owner(ownerName);
  OpenKeyedFile(file, openMode, recordLength, dataLength, owner);
}

void CloseKeyedFile(std::string& file) {
  FileSlot* slot = OpenSlot(file);
  if (slot == nullptr) return;
  RequestWithoutData(rm_op::kClose, slot->positionBlock.data(), NoKey(), 0);
  // A failed close keeps the slot and its position block, so the close can be tried again.
  if (RecordManagerStatus == rm_status::kSuccess) FreeSlot(*slot);
}

void CloseAllKeyedFiles() {
  int16_t failed = 0;
  for (int i = 1; i <= kOpenFileSlots; ++i) {
    if (Layer().slots[i].name.empty()) continue;
    // A copy, because closing clears the slot's own name while the argument is still in use.
    std::string name = Layer().slots[i].name;
    CloseKeyedFile(name);
    if (RecordManagerStatus != rm_status::kSuccess) ++failed;
  }
  // Here the status is the number of files that failed to close, not a record manager code: two
  // failures leave 2. Those files stay in the table.
  RecordManagerStatus = failed;
}

// --- reading --------------------------------------------------------------

uint16_t KeyedOperation(int16_t operation, RecordRef record, std::string& file,
                        std::string& keyBuffer, int16_t keyNumber) {
  // Common path of the keyed reads and steps. It offers the record length given at open, limited
  // to the buffer's capacity, and returns the length received, or 0 when the file is not open.
  FileSlot* slot = OpenSlot(file);
  if (slot == nullptr) return 0;
  return Request(operation, slot->positionBlock.data(), record.data(),
                 Capped(slot->recordLength, record), keyBuffer, keyNumber);
}

uint16_t KeyedRequest(int16_t operation, void* data, uint16_t offered, std::string& file,
                      std::string& keyBuffer, int16_t keyNumber) {
  return FileRequest(operation, file, RecordRef(data), offered, keyBuffer, keyNumber);
}

uint16_t GetByKeyword(std::string& file, int16_t keyNumber, RecordRef record,
                      std::string& keyBuffer, std::string_view lockWord,
                      std::string_view operationWord) {
  // The word picks the operation first and the lock offset is added to it, so "GE" with "NOWAIT"
  // sends Get Greater Or Equal plus 200.
  int16_t operation = ApplyLockWord(OperationFromWord(operationWord), lockWord);
  return KeyedOperation(operation, record, file, keyBuffer, keyNumber);
}

uint16_t GetDirect(std::string& file, int16_t keyNumber, RecordRef record, std::string& keyBuffer,
                   std::string_view lockWord) {
  // Get Direct takes the wanted 4-byte position from the start of `record`, then overwrites it
  // with the record found.
  return KeyedOperation(ApplyLockWord(rm_op::kGetDirect, lockWord), record, file, keyBuffer,
                        keyNumber);
}

void GetPosition(std::string& file, std::string& positionBuffer) {
  FileSlot* slot = OpenSlot(file);
  if (slot == nullptr) return;
  auto& transfer = Layer().transfer;
  transfer.fill(0);
  Request(rm_op::kGetPosition, slot->positionBlock.data(), transfer.data(), 4, NoKey(), 0);
  if (RecordManagerStatus == rm_status::kSuccess) {
    // Only a successful request changes the caller's buffer; after a failure it still holds the
    // earlier position.
    positionBuffer.assign(reinterpret_cast<const char*>(transfer.data()), 4);
  }
}

uint16_t RereadCurrent(std::string& file, int16_t keyNumber, RecordRef record,
                       std::string& keyBuffer, std::string_view lockWord) {
  // Get Position writes the current record's 4-byte position to the start of `record`, and Get
  // Direct below reads it from there. The two must run in this order on the same buffer, which
  // needs room for at least four bytes; its earlier contents are lost.
  uint16_t length = KeyedOperation(rm_op::kGetPosition, record, file, keyBuffer, keyNumber);
  if (RecordManagerStatus != rm_status::kSuccess) return length;
  return KeyedOperation(ApplyLockWord(rm_op::kGetDirect, lockWord), record, file, keyBuffer,
                        keyNumber);
}

// --- writing --------------------------------------------------------------

void InsertRecord(std::string& file, int16_t keyNumber, RecordRef record, std::string& keyBuffer,
                  uint16_t dataLength) {
  InsertWith(rm_op::kInsert, file, keyNumber, record, keyBuffer, dataLength);
}

void InsertAndReread(std::string& file, int16_t keyNumber, RecordRef record,
                     std::string& keyBuffer, uint16_t dataLength, std::string_view lockWord) {
  InsertRecord(file, keyNumber, record, keyBuffer, dataLength);
  // Rereading after a refused insert would replace the caller's record with another one and hide
  // the refusal, so it is done only on success. The final status is then that of the reread.
  if (RecordManagerStatus == rm_status::kSuccess) {
    RereadCurrent(file, keyNumber, record, keyBuffer, lockWord);
  }
}

void InsertExtended(std::string& file, int16_t keyNumber, RecordRef record, std::string& keyBuffer,
                    uint16_t dataLength) {
  InsertWith(rm_op::kInsertExtended, file, keyNumber, record, keyBuffer, dataLength);
}

void InsertExtendedAndReread(std::string& file, int16_t keyNumber, RecordRef record,
                             std::string& keyBuffer, uint16_t dataLength,
                             std::string_view lockWord) {
  InsertExtended(file, keyNumber, record, keyBuffer, dataLength);
  // As in InsertAndReread, a refused insert leaves both its status and the caller's record in
  // place.
  if (RecordManagerStatus == rm_status::kSuccess) {
    RereadCurrent(file, keyNumber, record, keyBuffer, lockWord);
  }
}

void UpdateRecord(std::string& file, int16_t keyNumber, RecordRef record, std::string& keyBuffer,
                  uint16_t dataLength) {
  FileRequest(rm_op::kUpdate, file, record, dataLength, keyBuffer, keyNumber);
}

void UpdateAndReread(std::string& file, int16_t keyNumber, RecordRef record,
                     std::string& keyBuffer, uint16_t dataLength, std::string_view lockWord) {
  UpdateRecord(file, keyNumber, record, keyBuffer, dataLength);
  if (RecordManagerStatus == rm_status::kSuccess) {
    // Unlike the rereads after an insert, this one goes by key, not by position: it returns the
    // record Get Equal finds for the contents of `keyBuffer` on this index.
    GetByKeyword(file, keyNumber, record, keyBuffer, lockWord, "EQ");
  }
}

void DeleteRecord(std::string& file, int16_t keyNumber) {
  // Delete names no record; it acts on the file's current one, so a read must have established it
  // first.
  FileRequestWithoutData(rm_op::kDelete, file, keyNumber);
}

// --- file specifications and creation -------------------------------------

void BeginFileSpec(uint16_t recordLength, uint16_t pageSize, uint16_t indexCount,
                   uint16_t fileFlags, uint16_t preallocation, uint16_t keyPosition,
                   uint16_t keyLength, uint16_t keyFlags, uint16_t extendedType) {
  // Starts a specification with its first key. Further keys follow with AddKeySpec, then a
  // collating sequence if needed, then the create call. `indexCount` is written as given and not
  // compared with the keys added.
  StartFileSpec(recordLength, pageSize, indexCount, fileFlags, preallocation);
  AddKeySpec(keyPosition, keyLength, keyFlags, extendedType);
}

void BeginFileSpecWithNull(uint16_t recordLength, uint16_t pageSize, uint16_t indexCount,
                           uint16_t fileFlags, uint16_t preallocation, uint16_t keyPosition,
                           uint16_t keyLength, uint16_t keyFlags, uint16_t extendedType,
                           uint16_t nullValue) {
  StartFileSpec(recordLength, pageSize, indexCount, fileFlags, preallocation);
  AddKeySpecWithNull(keyPosition, keyLength, keyFlags, extendedType, nullValue);
}

void AddKeySpec(uint16_t keyPosition, uint16_t keyLength, uint16_t keyFlags,
                uint16_t extendedType) {
  // Appends 16 bytes. The type fills a whole word, so type 5 is stored as 05 00, the same as
  // AddKeySpecWithNull with a null value of 0.
  std::string& spec = Layer().fileSpec;
  AppendWord(spec, keyPosition);
  AppendWord(spec, keyLength);
  AppendWord(spec, keyFlags);
  AppendZeros(spec, 4);
  AppendWord(spec, extendedType);
  AppendZeros(spec, 4);
}

void AddKeySpecWithNull(uint16_t keyPosition, uint16_t keyLength, uint16_t keyFlags,
                        uint16_t extendedType, uint16_t nullValue) {
  std::string& spec = Layer().fileSpec;
  AppendWord(spec, keyPosition);
  AppendWord(spec, keyLength);
  AppendWord(spec, keyFlags);
  AppendZeros(spec, 4);
  // Type and null value share the word that AddKeySpec gives to the type alone, one byte each:
  // type 5 with null value 0x20 is stored as 05 20. Higher bits of either are dropped.
  spec.push_back(static_cast<char>(extendedType & 0xFF));
  spec.push_back(static_cast<char>(nullValue & 0xFF));
  AppendZeros(spec, 4);
}

void AddCollatingSequence(std::string_view sequenceFileName) {
  // Checked before anything is appended, so the specification built so far is intact when this
  // throws.
  if (!DosFileExists(sequenceFileName)) {
    throw PlatformFailure(FailureKind::FileNotFound);
  }
  char sequence[kCollatingSequenceSize];
  FixedRecordFile sequenceFile(sequenceFileName, kCollatingSequenceSize);
  sequenceFile.Read(1, sequence);
  // The sequence belongs behind the key specifications, so call this after the last key has been
  // added.
  Layer().fileSpec.append(sequence, kCollatingSequenceSize);
}

// Refers to the live buffer: later Add calls change it and sending empties it, so copy it if it
// must last.
const std::string& FileSpecBuffer() { return Layer().fileSpec; }

// Differs from CreateNewKeyedFile only in the key number, 0 here and -1 there.
void CreateKeyedFile(std::string& file) { CreateWithKeyNumber(file, 0); }

void CreateNewKeyedFile(std::string& file) { CreateWithKeyNumber(file, -1); }

void CreateSupplementalIndex(std::string& file) {
  // Returning here, before SendSpecification, leaves the specification in the buffer. The
  // operation takes key specifications alone, so build them with AddKeySpec without a file part.
  FileSlot* slot = OpenSlot(file);
  if (slot == nullptr) return;
  SendSpecification(rm_op::kCreateSupplementalIndex, slot->positionBlock.data(), NoKey(), 0);
}

void DropSupplementalIndex(std::string& file, int16_t keyNumber) {
  FileRequestWithoutData(rm_op::kDropSupplementalIndex, file, keyNumber);
}

// --- the rest of the record manager's operations --------------------------

void ExtendFile(std::string& file, int16_t keyNumber, std::string& extensionName) {
  // Done before the slot check, so the caller's extension name is normalised even when the file is
  // not open.
  NormaliseFileName(extensionName);
  FileSlot* slot = OpenSlot(file);
  if (slot == nullptr) return;
  std::string name = extensionName;
  RequestWithoutData(rm_op::kExtend, slot->positionBlock.data(), name, keyNumber);
}

uint16_t StatFile(std::string& file, RecordRef record, uint16_t& dataLength,
                  std::string& extensionName) {
  // Makes room for the name the record manager writes back, since a request cannot lengthen the
  // string.
  extensionName.assign(64, ' ');
  FileSlot* slot = OpenSlot(file);
  if (slot == nullptr) return 0;
  // `dataLength` goes in as the size offered and comes out as the size returned; it is unchanged
  // when the file is not open.
  dataLength = Request(rm_op::kStat, slot->positionBlock.data(), record.data(),
                       Capped(dataLength, record), extensionName, 0);
  return dataLength;
}

void SetOwner(std::string& file, int16_t ownerForAllAccess, int16_t encrypt,
              std::string& ownerName) {
  FileSlot* slot = OpenSlot(file);
  if (slot == nullptr) return;
  std::string passed = PrepareOwnerName(ownerName);
  int16_t keyNumber = 0;  // all access without encryption, and any pair not named
  // The flags are 0 for no and -1 for yes. No and no gives 1, both yes gives 2, encryption without
  // access for all gives 3.
  if (ownerForAllAccess == 0 && encrypt == 0) keyNumber = 1;
  else if (ownerForAllAccess == -1 && encrypt == -1) keyNumber = 2;
  else if (ownerForAllAccess == 0 && encrypt == -1) keyNumber = 3;
  uint16_t length = FillTransfer(passed);
  // The owner name is sent twice, as data and as key, and both must agree; hence the one prepared
  // string for both.
  Request(rm_op::kSetOwner, slot->positionBlock.data(), Layer().transfer.data(), length, passed,
          keyNumber);
}

void SetOwner(std::string& file, int16_t ownerForAllAccess, int16_t encrypt,
              std::string_view ownerName) {
  std::string owner(ownerName);
  SetOwner(file, ownerForAllAccess, encrypt, owner);
}

void ClearOwner(std::string& file) { FileRequestWithoutData(rm_op::kClearOwner, file, 0); }

uint16_t StepDirect(std::string& file, RecordRef record, std::string& keyBuffer,
                    std::string_view lockWord) {
  // Sends the same operation as StepNext.
  return StepRequest(rm_op::kStepNext, file, record, keyBuffer, lockWord);
}
uint16_t StepNext(std::string& file, RecordRef record, std::string& keyBuffer,
                  std::string_view lockWord) {
  return StepRequest(rm_op::kStepNext, file, record, keyBuffer, lockWord);
}
uint16_t StepFirst(std::string& file, RecordRef record, std::string& keyBuffer,
                   std::string_view lockWord) {
  return StepRequest(rm_op::kStepFirst, file, record, keyBuffer, lockWord);
}
uint16_t StepLast(std::string& file, RecordRef record, std::string& keyBuffer,
                  std::string_view lockWord) {
  return StepRequest(rm_op::kStepLast, file, record, keyBuffer, lockWord);
}
uint16_t StepPrevious(std::string& file, RecordRef record, std::string& keyBuffer,
                      std::string_view lockWord) {
  return StepRequest(rm_op::kStepPrevious, file, record, keyBuffer, lockWord);
}
uint16_t StepNextExtended(std::string& file, RecordRef record, std::string& keyBuffer,
                          std::string_view lockWord) {
  return StepRequest(rm_op::kStepNextExtended, file, record, keyBuffer, lockWord);
}
uint16_t StepPreviousExtended(std::string& file, RecordRef record, std::string& keyBuffer,
                              std::string_view lockWord) {
  return StepRequest(rm_op::kStepPreviousExtended, file, record, keyBuffer, lockWord);
}

void UnlockRecord(std::string& file) { FileRequestWithoutData(rm_op::kUnlock, file, 0); }

// The key number selects what Unlock releases: 0 a single lock, -1 the one at a given position, -2
// all of the file's multiple locks.
void UnlockAllRecords(std::string& file) { FileRequestWithoutData(rm_op::kUnlock, file, -2); }

void UnlockMultipleRecord(std::string& file, const std::string& positionBuffer) {
  FileSlot* slot = OpenSlot(file);
  if (slot == nullptr) return;
  // The position travels as data, always four bytes; a shorter buffer is filled up with zeros.
  FillTransfer(std::string_view(positionBuffer).substr(0, 4));
  Request(rm_op::kUnlock, slot->positionBlock.data(), Layer().transfer.data(), 4, NoKey(), -1);
}

// The three transaction calls name no file and leave the slot table untouched; their outcome shows
// only in RecordManagerStatus.
void BeginTransaction() { RequestWithoutFile(rm_op::kBeginTransaction, NoKey(), 0); }
void EndTransaction() { RequestWithoutFile(rm_op::kEndTransaction, NoKey(), 0); }
void AbortTransaction() { RequestWithoutFile(rm_op::kAbortTransaction, NoKey(), 0); }

void GetDirectory(int16_t drive, std::string& path) {
  // Room for the reply, which is written over these blanks; the string keeps its 65 bytes and is
  // not trimmed.
  path.assign(65, ' ');
  RequestWithoutFile(rm_op::kGetDirectory, path, drive);
}

void SetDirectory(std::string& path) {
  NormaliseFileName(path);
  std::string name = path;
  RequestWithoutFile(rm_op::kSetDirectory, name, 0);
}

void ResetStation(int16_t keyNumber, int16_t station) {
  std::string key;
  // The station number is passed as a two-byte key, low byte first.
  AppendWord(key, static_cast<uint16_t>(station));
  RequestWithoutFile(rm_op::kReset, key, keyNumber);
}

void GetVersion(std::string& versionBuffer) {
  auto positionBlock = ScratchPositionBlock();
  auto& transfer = Layer().transfer;
  transfer.fill(0);
  Request(rm_op::kVersion, positionBlock.data(), transfer.data(), 5, NoKey(), 0);
  // As in GetPosition, the caller's buffer changes only on success.
  if (RecordManagerStatus == rm_status::kSuccess) {
    versionBuffer.assign(reinterpret_cast<const char*>(transfer.data()), 5);
  }
}

// Sends the stop request only; the slot table keeps its entries, so files not closed beforehand
// still count as open in this layer.
void StopRecordManager() { RequestWithoutFile(rm_op::kStop, NoKey(), 0); }

}  // namespace shiptab
