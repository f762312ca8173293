// The in-process transport: the request's buffers handed to the engine as
// they are, file names resolved in the current directory. The outcome of
// each request is noted for LastRecordManagerFailure, as the socket
// transport does.
#include "recmgr/in_process_transport.h"

#include <cstring>
#include <exception>
#include <string>

#include "platform/dos_files.h"
#include "records/record_manager_protocol.h"
#include "records/record_manager_status.h"

namespace shiptab {

// Passes a request to an engine in the same process and copies the resulting data length back to
// the caller. The constructors register a client with the engine and the destructor removes it, so
// the engine can tell apart several transports that share it. Call resolves the file name where
// the operation has one, runs the request and notes the outcome. A successful Stop makes later
// calls end early until Restart.
InProcessTransport::InProcessTransport() : InProcessTransport(std::make_shared<recmgr::Engine>()) {}

// `client_` is initialised through the member, as the parameter has been moved from. This relies
// on `engine_` being declared before `client_`.
InProcessTransport::InProcessTransport(std::shared_ptr<recmgr::Engine> engine)
    : engine_(std::move(engine)), client_(engine_->AddClient()) {}

InProcessTransport::~InProcessTransport() { engine_->RemoveClient(client_); }

int16_t InProcessTransport::Call(int16_t operation, uint8_t* positionBlock, void* data,
                                 uint16_t& dataLength, uint8_t* keyBuffer, uint8_t keyLength,
                                 int16_t keyNumber) {
  // Nothing is passed on and `dataLength` stays as the caller set it.
  if (stopped_) {
    NoteRecordManagerFailure(RecordManagerFailureKind::kAbsent, "the record manager was stopped");
    return rm_status::kNotLoaded;
  }
  // Stands in for a missing position block. It is filled with blanks and lasts for this call only,
  // so nothing written to it is carried to the next request.
  uint8_t scratch[kPositionBlockSize];
  if (!positionBlock) {
    std::memset(scratch, ' ', sizeof scratch);
    positionBlock = scratch;
  }
  std::string path;
  std::string nameProblem;
  if (rm_protocol::OperationNamesFile(operation)) {
    std::string_view name = rm_protocol::FileNameInKeyBuffer(keyBuffer, keyLength);
    try {
      if (!name.empty()) path = ResolveDosPath(name);
    } catch (const std::exception& failure) {
      path.clear();  // the engine refuses the empty name
      nameProblem = "cannot resolve " + std::string(name) + ": " + failure.what();
    }
  }
  recmgr::EngineRequest request;
  request.operation = operation;
  // Only the low byte counts and it is read as signed, so 255 and -1 both arrive as -1.
  request.keyNumber = static_cast<int8_t>(static_cast<uint8_t>(keyNumber & 0xFF));
  request.positionBlock = positionBlock;
  request.data = static_cast<uint8_t*>(data);
  request.dataLength = dataLength;
  request.key = keyBuffer;
  request.keyLength = keyLength;
  request.path = path;
  int16_t status = engine_->Execute(client_, request);
  // Copied back whatever the status, so the caller sees the engine's length after a failure too.
  dataLength = request.dataLength;
  // Without a name problem this notes kNone even when the status is an error, which replaces the
  // note of an earlier call.
  NoteRecordManagerFailure(nameProblem.empty() ? RecordManagerFailureKind::kNone
                                               : RecordManagerFailureKind::kBadFileName,
                           nameProblem);
  if (status == rm_status::kSuccess && operation == 25) {
    stopped_ = true;
    engine_->CloseAll();
  }
  return status;
}

std::unique_ptr<RecordManagerTransport> MakeInProcessTransport() {
  return std::make_unique<InProcessTransport>();
}

}  // namespace shiptab
