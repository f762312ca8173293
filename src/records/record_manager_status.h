// Every status value a record manager request can return, named in one place.
// 0, 3, 9 and 20 are the ones the programs act on; the others are failures
// the record manager reports of its own.
#pragma once

#include <cstdint>

namespace shiptab {
namespace rm_status {
constexpr int16_t kSuccess = 0;
constexpr int16_t kFileNotOpen = 3;          // the keyword layer has no slot of that name
constexpr int16_t kEndOfFile = 9;            // a read found no record in that direction
constexpr int16_t kNotLoaded = 20;           // no record manager answers
// Reported by the record manager (recmgr); the request changed nothing:
constexpr int16_t kInvalidOperation = 1;     // no such operation code (1023, the unknown lock word, included)
constexpr int16_t kIoError = 2;              // the storage engine failed (logged by the record manager)
constexpr int16_t kKeyNotFound = 4;          // Get Equal found no record with exactly that key
constexpr int16_t kDuplicateKey = 5;         // a key without duplicates already has that value
constexpr int16_t kInvalidKeyNumber = 6;     // the key number names no key of the file
constexpr int16_t kNoCurrentRecord = 8;      // Update, Delete, Next, Previous, Get Position, Step
                                             // Next/Previous without a current record
constexpr int16_t kKeyNotModifiable = 10;    // Update would change a key without the modifiable flag
constexpr int16_t kInvalidFileName = 11;     // Open or Create without a usable (absolute) file name
constexpr int16_t kFileNotFound = 12;        // Open of a file that does not exist
constexpr int16_t kDiskFull = 18;            // the disk is full, or the file's 2^32 positions are used
constexpr int16_t kKeyBufferTooShort = 21;   // a key read by value got a key buffer shorter than the key
constexpr int16_t kDataBufferTooShort = 22;  // the data length offered cannot hold the answer
constexpr int16_t kRecordLengthMismatch = 23;  // Insert or Update offered other than the record length
constexpr int16_t kInvalidFileSpec = 25;     // Create: the file specification is malformed or unsupported
constexpr int16_t kNotKeyedFile = 30;        // Open: the file exists but is no keyed file
constexpr int16_t kInvalidRecordPosition = 43;  // Get Direct: no record at that position
constexpr int16_t kInvalidPositionBlock = 44;   // the position block names no file this client opened
constexpr int16_t kTransactionActive = 37;   // Begin Transaction while the client's transaction is open
constexpr int16_t kNoTransaction = 39;       // End or Abort Transaction without an open transaction
constexpr int16_t kFileExists = 59;          // Create with key number -1 on an existing file
constexpr int16_t kRecordInUse = 84;         // record in use: another client holds a lock on the record
                                             // (a locking read, Update or Delete refused; a "WAIT"
                                             // lock gets it once its wait has run out)
constexpr int16_t kFileLocked = 85;          // Open: another record manager holds the file
constexpr int16_t kTooManyOpenFiles = 86;    // the client has too many files open (1024)
constexpr int16_t kFileInTransaction = 87;   // another client's open transaction has changed the file;
                                             // answered once the wait for its end has run out
constexpr int16_t kFileInUse = 88;           // Create would replace a file that is open
constexpr int16_t kOperationNotSupported = 98;  // a known operation this record manager does not offer
constexpr int16_t kNameRefused = 89;         // Open or Create of a name the record manager does not serve:
                                             // outside its data directories, through "..", "." or a
                                             // symbolic link, or naming something not a regular file
                                             // (FIFO, directory, device, a file with other names);
                                             // logged with the user and the name, nothing touched
constexpr int16_t kUserLimitReached = 90;    // the user already holds as many connections, open files
                                             // or record locks as one user may (shared mode; logged)
constexpr int16_t kTransactionTimedOut = 91;  // the client's transaction sat idle past the time-out and
                                              // was undone; every request but Close, Reset, Begin and
                                              // Abort is refused until End or Abort Transaction
// Sent by the record manager instead of an answer when it cannot take one
// more connection (its descriptors are used up): it runs but is busy. The
// socket transport reports the request as 20 with the failure kind kBusy
// (LastRecordManagerFailure in records/record_manager_call.h).
constexpr int16_t kRecordManagerBusy = 95;
// Stop (25) asked of a shared record manager by a desk that is not its
// owner (nor root): the record manager keeps serving the other desks.
constexpr int16_t kStopNotAllowed = 96;
// Set by the keyword layer itself, no request made:
constexpr int16_t kNoFreeSlot = 1001;        // all 48 slots of the open-file table are taken
constexpr int16_t kSpecTooLong = 1002;       // the file specification exceeds the 768-byte transfer buffer
}  // namespace rm_status
}  // namespace shiptab
