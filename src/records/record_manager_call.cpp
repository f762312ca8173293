// RecordManagerCall and the transport it goes through: the one installed by
// SetRecordManagerTransport, or the socket to `recmgr`, made on first use.
// Process-wide state; there is one thread.
#include "records/record_manager_call.h"

namespace shiptab {
namespace {

std::unique_ptr<RecordManagerTransport>& Installed() {
  static std::unique_ptr<RecordManagerTransport> transport;
  return transport;
}

}  // namespace

void RecordManagerCall(int16_t operation, int16_t& status, uint8_t* positionBlock, void* data,
                       uint16_t& dataLength, uint8_t* keyBuffer, uint8_t keyLength,
                       int16_t keyNumber) {
  std::unique_ptr<RecordManagerTransport>& transport = Installed();
  if (!transport) transport = MakeSocketTransport();
  status = transport->Call(operation, positionBlock, data, dataLength, keyBuffer, keyLength, keyNumber);
}

std::unique_ptr<RecordManagerTransport> SetRecordManagerTransport(
    std::unique_ptr<RecordManagerTransport> transport) {
  std::unique_ptr<RecordManagerTransport> previous = std::move(Installed());
  Installed() = std::move(transport);
  return previous;
}

}  // namespace shiptab
