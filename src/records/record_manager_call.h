// The one call through which the system reaches the record manager, and the
// transports that carry it: the socket to the resident `recmgr` (the default)
// or any other RecordManagerTransport a test or benchmark installs (the
// in-process engine, a recording fake). Only the keyword layer calls
// RecordManagerCall.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace shiptab {

constexpr int kPositionBlockSize = 128;

// Carries one request to a record manager and its answer back.
//  operation:     operation code, lock bias included;
//  positionBlock: the file's 128-byte position block, in and out;
//  data:          buffer of `dataLength` bytes: the bytes offered (a record,
//                 a specification, a position) and the room for the answer;
//  dataLength:    in, the bytes offered; out, the bytes returned;
//  keyBuffer:     `keyLength` bytes, in and out (the record manager writes the
//                 key of the record it read);
//  keyNumber:     the key number; only its low byte travels.
// Returns the status (0 success, 9 end of file, 20 no record manager ...).
class RecordManagerTransport {
 public:
  virtual ~RecordManagerTransport() = default;
  virtual int16_t Call(int16_t operation, uint8_t* positionBlock, void* data, uint16_t& dataLength,
                       uint8_t* keyBuffer, uint8_t keyLength, int16_t keyNumber) = 0;
};

// The request of Part "record manager interface": the arguments in the order
// the keyword layer passes them. Writes the status into `status`; without an
// answering record manager the status is 20 and nothing else changes.
void RecordManagerCall(int16_t operation, int16_t& status, uint8_t* positionBlock, void* data,
                       uint16_t& dataLength, uint8_t* keyBuffer, uint8_t keyLength,
                       int16_t keyNumber);

// Installs the transport RecordManagerCall uses and returns the previous one.
// Null restores the default: the socket to the resident record manager.
std::unique_ptr<RecordManagerTransport> SetRecordManagerTransport(
    std::unique_ptr<RecordManagerTransport> transport);

// The socket transport: connects on first use to the record manager's socket
// (RecordManagerSocketPath()); status 20 while none answers, and the next
// request tries to connect again. Before it sends anything it checks the
// socket's directory and the listening process (records/socket_path.h). It
// waits for a connection and for an answer at most the time-out of
// SHIPTAB_RECMGR_TIMEOUT (seconds, default 30; the connection at most 5 s
// of it), then gives up with status 20.
std::unique_ptr<RecordManagerTransport> MakeSocketTransport();

// Why the last request got status 20 without an answer (or, kBadFileName,
// what went wrong on this side with an answered one).
enum class RecordManagerFailureKind {
  kNone,         // the last request was answered
  kBadFileName,  // answered, but its file name could not be resolved here (reason says why)
  kAbsent,     // nothing listens on the socket: the record manager is not loaded
  kBusy,       // it runs but took no more connections (descriptors used up, or its queue full)
  kUntrusted,  // refused by this side: the socket's directory or its listener is not to be trusted
  kNoAnswer,   // connected, but no answer came within the time-out
  kLost,       // the connection broke or the answer was malformed
};

struct RecordManagerFailure {
  RecordManagerFailureKind kind = RecordManagerFailureKind::kNone;
  std::string reason;  // one line for the operator; empty with kNone
};

// The outcome of the last request any socket transport of this process
// carried (kNone once a request is answered). Start-up uses it to tell the
// operator whether the record manager is absent, busy or refused, and why.
RecordManagerFailure LastRecordManagerFailure();

// For transports: records the outcome that LastRecordManagerFailure returns.
void NoteRecordManagerFailure(RecordManagerFailureKind kind, const std::string& reason);

}  // namespace shiptab
