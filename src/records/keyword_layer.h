// The keyword access layer: the only road from the programs to their keyed
// files. Callers name a file by its file name (normalised in their own
// variable), pick a keyed read by an operation word ("EQ", "NX", "LO" ...)
// and a lock by a lock word, build a creation specification by small calls,
// and test RecordManagerStatus after every call. The layer keeps the table of
// open files (48 slots of name, position block and record length), turns
// words into operation codes, and makes every request through
// RecordManagerCall. Its state is process-wide; there is one thread.
//
// Records are the callers' fixed-length buffers: any trivially copyable
// struct (its size caps the bytes offered, so the record manager never
// writes past it) or a raw pointer (the caller vouches for the size). Key
// buffers are the callers' strings: their current length is the key buffer
// size and the record manager writes into them in place.
#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>
#include <type_traits>

namespace shiptab {

// Status of the last keyed-file request (values in records/record_manager_status.h).
extern int16_t RecordManagerStatus;

constexpr int kOpenFileSlots = 48;
constexpr size_t kTransferBufferSize = 768;
constexpr size_t kFileSpecSize = 16;            // file part of a specification
constexpr size_t kKeySpecSize = 16;             // one key segment of a specification
constexpr size_t kCollatingSequenceSize = 265;  // record 1 of a collating-sequence file

// Record manager operation codes the layer sends (lock bias not included).
namespace rm_op {
constexpr int16_t kOpen = 0, kClose = 1, kInsert = 2, kUpdate = 3, kDelete = 4;
constexpr int16_t kGetEqual = 5, kGetNext = 6, kGetPrevious = 7, kGetGreater = 8;
constexpr int16_t kGetGreaterOrEqual = 9, kGetLess = 10, kGetLessOrEqual = 11;
constexpr int16_t kGetFirst = 12, kGetLast = 13, kCreate = 14, kStat = 15, kExtend = 16;
constexpr int16_t kSetDirectory = 17, kGetDirectory = 18;
constexpr int16_t kBeginTransaction = 19, kEndTransaction = 20, kAbortTransaction = 21;
constexpr int16_t kGetPosition = 22, kGetDirect = 23, kStepNext = 24, kStop = 25;
constexpr int16_t kVersion = 26, kUnlock = 27, kReset = 28, kSetOwner = 29, kClearOwner = 30;
constexpr int16_t kCreateSupplementalIndex = 31, kDropSupplementalIndex = 32;
constexpr int16_t kStepFirst = 33, kStepLast = 34, kStepPrevious = 35;
constexpr int16_t kGetNextExtended = 36, kGetPreviousExtended = 37;
constexpr int16_t kStepNextExtended = 38, kStepPreviousExtended = 39, kInsertExtended = 40;
constexpr int16_t kRejected = 1023;  // what an unknown lock word turns a request into
}  // namespace rm_op

// Key flag bits and extended key types of a key specification.
namespace key_flag {
constexpr uint16_t kDuplicates = 1, kModifiable = 2, kNullKey = 8, kExtendedType = 256;
}
namespace key_type {
constexpr uint16_t kString = 0, kSignedInteger = 1, kUnsignedBinary = 14;
}

// A caller's record buffer: its address and, when known, its size.
class RecordRef {
 public:
  static constexpr size_t kUnknownSize = std::numeric_limits<size_t>::max();

  RecordRef(void* data) : data_(data), capacity_(kUnknownSize) {}  // NOLINT: implicit by design
  template <typename R>
    requires(std::is_trivially_copyable_v<R> && !std::is_pointer_v<R> && !std::is_const_v<R> &&
             !std::is_same_v<R, RecordRef>)
  RecordRef(R& record) : data_(&record), capacity_(sizeof(R)) {}  // NOLINT: implicit by design

  void* data() const { return data_; }
  size_t capacity() const { return capacity_; }

 private:
  void* data_;
  size_t capacity_;
};

// --- names, words and the slot table -------------------------------------

// Upper-cases `name`, strips leading and trailing blanks and appends one
// blank, in place ("upscust.dat" becomes "UPSCUST.DAT "). Returns `name`.
std::string& NormaliseFileName(std::string& name);

// Normalises `file` in place and looks it up in slots 1 to 48. Found: the
// current slot becomes that slot and the result is true. Not found: the
// current slot becomes the first free slot (0 when none) and the result is
// false. Leaves RecordManagerStatus alone.
bool FindFileSlot(std::string& file);

// The operation of a read word, upper-cased first but not trimmed: "EQ" and
// "=" 5, "GT" ">" 8, "GE" ">=" 9, "LT" "<" 10, "LE" "<=" 11, "LO" "LOW" 12,
// "HI" "HIGH" 13, "NX" "NEXT" "NXT" 6, "NXX" "NEXTX" "NXTX" 36, "PV" "PREV"
// "PRV" 7, "PVX" "PREVX" "PRVX" 37; any other word 5 (Get Equal).
int16_t OperationFromWord(std::string_view operationWord);

// `operation` plus the bias of the lock word (upper-cased first, not
// trimmed): "WAIT" 100, "NOWAIT" 200, "MULTWAIT" 300, "MULTNOWAIT" 400,
// "KEY" 50, "" none. Any other word gives 1023, which the record manager
// rejects.
int16_t ApplyLockWord(int16_t operation, std::string_view lockWord);

// Slot information of the current slot: when it is 1 to 48, writes the slot,
// its name, its record length and the last data length into the outputs and
// returns the slot. Otherwise the current slot becomes 0, the outputs are
// left alone and the result is 0.
int16_t CurrentFileInfo(int16_t& slot, std::string& name, uint16_t& recordLength,
                        uint16_t& lastLength);

// Empties the slot table, the file specification buffer, the current slot and the
// last data length, and sets the status to 0 (tests start from here).
void ResetKeywordLayerForTests();

// --- opening and closing --------------------------------------------------
//
// Every operation that names an open file first looks it up; a name in no
// slot means the request is not made and the status is 3 (kFileNotOpen).

// Opens `file`. Already in a slot: status 0 and nothing else (the first
// record length stays). Otherwise the first free slot takes the name and a
// position block of 128 blanks; `ownerName` is trimmed in place and given a
// trailing zero byte when not empty; the owner name (9 blanks when empty) is
// offered as `dataLength` bytes of the transfer buffer (at most 768) with
// operation 0, the name as key buffer and `openMode` as key number. Success
// keeps the slot with `recordLength`, the length offered on every read;
// failure frees it. No free slot: status kNoFreeSlot, no request.
void OpenKeyedFile(std::string& file, int16_t openMode, uint16_t recordLength, uint16_t dataLength,
                   std::string& ownerName);
// The same with an owner name the caller does not keep (empty by default).
void OpenKeyedFile(std::string& file, int16_t openMode, uint16_t recordLength, uint16_t dataLength,
                   std::string_view ownerName = {});

// Closes `file` (operation 1). Success frees its slot; failure keeps it.
void CloseKeyedFile(std::string& file);

// Closes every slot with a name, in slot order. Afterwards the status is the
// number of closes that failed (0 when all succeeded or none was open).
void CloseAllKeyedFiles();

// --- reading --------------------------------------------------------------
//
// Reads offer the slot's record length (capped by the size of a struct
// record) and return the data length received (0 when no request was made).

// Keyed read: operation from `operationWord` plus the lock bias, on index
// `keyNumber`; `keyBuffer` carries the key in and the found key out.
uint16_t GetByKeyword(std::string& file, int16_t keyNumber, RecordRef record,
                      std::string& keyBuffer, std::string_view lockWord,
                      std::string_view operationWord);

// Reads the record whose 4-byte position starts `record` (operation 23 plus
// lock bias); it becomes current on `keyNumber`.
uint16_t GetDirect(std::string& file, int16_t keyNumber, RecordRef record, std::string& keyBuffer,
                   std::string_view lockWord);

// Operation 22: on success `positionBuffer` becomes the 4-byte position of
// the current record; on failure it is left alone.
void GetPosition(std::string& file, std::string& positionBuffer);

// Reads the current record again: operation 22 into `record`, then, if that
// succeeded, operation 23 plus the lock bias with the same buffer.
uint16_t RereadCurrent(std::string& file, int16_t keyNumber, RecordRef record,
                       std::string& keyBuffer, std::string_view lockWord);

// --- writing --------------------------------------------------------------
//
// Writes offer `dataLength` bytes of the record (capped by a struct's size).

// Inserts the record (operation 2); it becomes current on `keyNumber`.
void InsertRecord(std::string& file, int16_t keyNumber, RecordRef record, std::string& keyBuffer,
                  uint16_t dataLength);
// InsertRecord, then, if it succeeded, RereadCurrent with `lockWord`.
void InsertAndReread(std::string& file, int16_t keyNumber, RecordRef record,
                     std::string& keyBuffer, uint16_t dataLength, std::string_view lockWord);
// As InsertRecord and InsertAndReread with operation 40.
void InsertExtended(std::string& file, int16_t keyNumber, RecordRef record, std::string& keyBuffer,
                    uint16_t dataLength);
void InsertExtendedAndReread(std::string& file, int16_t keyNumber, RecordRef record,
                             std::string& keyBuffer, uint16_t dataLength,
                             std::string_view lockWord);

// Rewrites the current record (operation 3).
void UpdateRecord(std::string& file, int16_t keyNumber, RecordRef record, std::string& keyBuffer,
                  uint16_t dataLength);
// UpdateRecord, then, if it succeeded, GetByKeyword with "EQ" and `lockWord`.
void UpdateAndReread(std::string& file, int16_t keyNumber, RecordRef record,
                     std::string& keyBuffer, uint16_t dataLength, std::string_view lockWord);

// Deletes the current record (operation 4; no data offered).
void DeleteRecord(std::string& file, int16_t keyNumber);

// --- file specifications and creation -------------------------------------
//
// The file specification is assembled in FileSpecBuffer: 16 bytes of file
// specification, then 16 bytes per key segment in call order, all integers
// 16-bit little-endian, unfilled bytes zero. These calls make no request and
// leave the status alone.

// Empties the buffer, writes the file specification (record length, page
// size, number of indexes, file flags in bytes 10-11, preallocation in bytes
// 14-15) and adds the first key with AddKeySpec.
void BeginFileSpec(uint16_t recordLength, uint16_t pageSize, uint16_t indexCount,
                   uint16_t fileFlags, uint16_t preallocation, uint16_t keyPosition,
                   uint16_t keyLength, uint16_t keyFlags, uint16_t extendedType);
// As BeginFileSpec with the first key added by AddKeySpecWithNull.
void BeginFileSpecWithNull(uint16_t recordLength, uint16_t pageSize, uint16_t indexCount,
                           uint16_t fileFlags, uint16_t preallocation, uint16_t keyPosition,
                           uint16_t keyLength, uint16_t keyFlags, uint16_t extendedType,
                           uint16_t nullValue);
// Appends a key segment: position (1 = first byte), length, flags, and the
// 16-bit extended type in bytes 10-11.
void AddKeySpec(uint16_t keyPosition, uint16_t keyLength, uint16_t keyFlags,
                uint16_t extendedType);
// Appends a key segment with the low byte of the type in byte 10 and the low
// byte of the null value in byte 11.
void AddKeySpecWithNull(uint16_t keyPosition, uint16_t keyLength, uint16_t keyFlags,
                        uint16_t extendedType, uint16_t nullValue);
// Appends record 1 (265 bytes) of the fixed-length file `sequenceFileName`.
// Throws PlatformFailure (FileNotFound) when the file does not exist; bytes
// beyond the end of a short file are zero.
void AddCollatingSequence(std::string_view sequenceFileName);
// The file specification assembled so far.
const std::string& FileSpecBuffer();

// Creates `file` from the file specification (operation 14, key number 0: an
// existing file is replaced), whatever the slot lookup finds, with a scratch
// position block of 128 blanks and the normalised name as key buffer. The
// buffer is emptied afterwards. A specification over 768 bytes: status
// kSpecTooLong, no request.
void CreateKeyedFile(std::string& file);
// As CreateKeyedFile with key number -1: an existing file is kept and the
// request fails.
void CreateNewKeyedFile(std::string& file);
// Adds the key segments of the buffer to the open `file` (operation 31);
// buffer emptied afterwards; over 768 bytes: status kSpecTooLong, no request.
void CreateSupplementalIndex(std::string& file);
// Drops index `keyNumber` of the open file (operation 32).
void DropSupplementalIndex(std::string& file, int16_t keyNumber);

// --- the rest of the record manager's operations --------------------------

// Normalises `extensionName` in place and extends `file` onto it (operation 16).
void ExtendFile(std::string& file, int16_t keyNumber, std::string& extensionName);
// File statistics (operation 15) into `record`, offering `dataLength` bytes;
// `extensionName` becomes 64 blanks and receives the extension's name.
// `dataLength` is set to, and the result is, the data length received.
uint16_t StatFile(std::string& file, RecordRef record, uint16_t& dataLength,
                  std::string& extensionName);

// Sets the owner of the open file (operation 29). The owner name is treated
// as for OpenKeyedFile (trimmed and zero-ended in place; 9 blanks when empty)
// and passed as data and key buffer. Key number from the pair (true is -1,
// false 0): 0 for all access without encryption, 1 for neither, 2 for both,
// 3 for encryption only, 0 for any other pair.
void SetOwner(std::string& file, int16_t ownerForAllAccess, int16_t encrypt,
              std::string& ownerName);
void SetOwner(std::string& file, int16_t ownerForAllAccess, int16_t encrypt,
              std::string_view ownerName);
// Clears the owner of the open file (operation 30).
void ClearOwner(std::string& file);

// Physical-order reads: operation 24 (StepDirect and StepNext are two names
// for it), 33, 34, 35, 38, 39, each plus the lock bias, on key number 0.
uint16_t StepDirect(std::string& file, RecordRef record, std::string& keyBuffer,
                    std::string_view lockWord);
uint16_t StepNext(std::string& file, RecordRef record, std::string& keyBuffer,
                  std::string_view lockWord);
uint16_t StepFirst(std::string& file, RecordRef record, std::string& keyBuffer,
                   std::string_view lockWord);
uint16_t StepLast(std::string& file, RecordRef record, std::string& keyBuffer,
                  std::string_view lockWord);
uint16_t StepPrevious(std::string& file, RecordRef record, std::string& keyBuffer,
                      std::string_view lockWord);
uint16_t StepNextExtended(std::string& file, RecordRef record, std::string& keyBuffer,
                          std::string_view lockWord);
uint16_t StepPreviousExtended(std::string& file, RecordRef record, std::string& keyBuffer,
                              std::string_view lockWord);

// Operation 27: key number 0 (the single-record lock), -2 (every lock), or
// -1 with the 4-byte position of `positionBuffer` as data (one of several).
void UnlockRecord(std::string& file);
void UnlockAllRecords(std::string& file);
void UnlockMultipleRecord(std::string& file, const std::string& positionBuffer);

// Operations 19, 20, 21 with a scratch position block.
void BeginTransaction();
void EndTransaction();
void AbortTransaction();

// `path` becomes 65 blanks and receives the current directory of `drive`
// (operation 18, key number drive).
void GetDirectory(int16_t drive, std::string& path);
// Normalises `path` in place and makes it the current directory (operation 17).
void SetDirectory(std::string& path);
// Operation 28 with the 2-byte little-endian station number as key buffer.
void ResetStation(int16_t keyNumber, int16_t station);
// Operation 26 with data length 5; on success `versionBuffer` becomes the 5 bytes.
void GetVersion(std::string& versionBuffer);
// Operation 25: unloads the record manager.
void StopRecordManager();

// The generic request on an open file: looks `file` up, offers the slot's
// record length (capped by a struct's size) with `operation` as given (lock
// bias included), records and returns the data length received.
uint16_t KeyedOperation(int16_t operation, RecordRef record, std::string& file,
                        std::string& keyBuffer, int16_t keyNumber);
// The same offering exactly `offered` bytes of `data` (the requests on
// several records at once, records/bulk_records.h).
uint16_t KeyedRequest(int16_t operation, void* data, uint16_t offered, std::string& file,
                      std::string& keyBuffer, int16_t keyNumber);

}  // namespace shiptab
