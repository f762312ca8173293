// A RecordManagerTransport that runs a record manager engine inside the
// calling process: the keyword layer's requests go straight to an Engine,
// with the same statuses, files and file names as through `recmgr`. Used
// by tests and benchmarks:
//
//   SetRecordManagerTransport(MakeInProcessTransport());
//
// File names of Open and Create are resolved against the current directory
// as the socket transport does. After a successful Stop (25) the engine's
// files are closed and every request answers status 20, as when the
// resident record manager has gone; Restart() brings it back.
#pragma once

#include <memory>

#include "recmgr/engine.h"
#include "records/record_manager_call.h"

namespace shiptab {

class InProcessTransport final : public RecordManagerTransport {
 public:
  // A transport with an engine of its own.
  InProcessTransport();
  // A transport that is one more client of `engine` (two transports on one
  // engine behave as two programs using one record manager).
  explicit InProcessTransport(std::shared_ptr<recmgr::Engine> engine);
  ~InProcessTransport() override;

  int16_t Call(int16_t operation, uint8_t* positionBlock, void* data, uint16_t& dataLength,
               uint8_t* keyBuffer, uint8_t keyLength, int16_t keyNumber) override;

  recmgr::Engine& engine() { return *engine_; }
  const std::shared_ptr<recmgr::Engine>& sharedEngine() const { return engine_; }
  bool stopped() const { return stopped_; }
  // Answers requests again after a Stop.
  void Restart() { stopped_ = false; }

 private:
  std::shared_ptr<recmgr::Engine> engine_;
  recmgr::ClientId client_;
  bool stopped_ = false;
};

// A transport with an engine of its own.
std::unique_ptr<RecordManagerTransport> MakeInProcessTransport();

}  // namespace shiptab
