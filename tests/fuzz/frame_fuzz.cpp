// libFuzzer target for what the record manager reads from its clients: the
// frame prefix and request body decoders, the answer decoder the client
// uses, and the file-specification parser with the key functions that read
// records through a parsed specification, and the decoders of the requests
// and answers on several records (records/bulk_protocol.h). The first input
// byte picks the target; the rest is the input. Built with clang by tests/fuzz/run.sh, not
// by the main build.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "recmgr/file_spec.h"
#include "records/bulk_protocol.h"
#include "records/record_manager_protocol.h"

namespace {

namespace proto = shiptab::rm_protocol;
namespace rm = shiptab::recmgr;

// The decoders: whatever they accept lies wholly inside the input.
void Frames(const uint8_t* bytes, size_t size) {
  if (size < sizeof(proto::FramePrefix)) return;
  uint32_t length = 0;
  const uint8_t* body = bytes + sizeof(proto::FramePrefix);
  size_t rest = size - sizeof(proto::FramePrefix);
  if (proto::DecodePrefix(bytes, proto::kRequestMagic, proto::kMaxRequestBody, length) && length <= rest) {
    proto::RequestView view;
    if (proto::DecodeRequest(body, length, view)) {
      const uint8_t* end = body + length;
      if (view.data + view.dataLength > end || view.key + view.keyLength > end ||
          reinterpret_cast<const uint8_t*>(view.path.data()) + view.path.size() > end) {
        __builtin_trap();
      }
      if (proto::OperationNamesFile(view.operation)) {
        std::string_view name = proto::FileNameInKeyBuffer(view.key, view.keyLength);
        if (name.size() > view.keyLength) __builtin_trap();
      }
      // What decodes encodes back to the same bytes.
      std::vector<uint8_t> again;
      proto::EncodeRequest(again, view.operation, view.keyNumber, view.positionBlock, view.data, view.dataLength,
                           view.key, view.keyLength, view.path);
      if (again.size() != sizeof(proto::FramePrefix) + length ||
          std::memcmp(again.data() + sizeof(proto::FramePrefix), body, length) != 0) {
        __builtin_trap();
      }
    }
  }
  if (proto::DecodePrefix(bytes, proto::kAnswerMagic, proto::kMaxAnswerBody, length) && length <= rest) {
    proto::AnswerView view;
    if (proto::DecodeAnswer(body, length, view)) {
      const uint8_t* end = body + length;
      if (view.data + view.dataLength > end || view.key + view.keyLength > end) __builtin_trap();
    }
  }
}

// The file-specification parser, then the key functions on a record of the
// parsed length made of the rest of the input.
void Specification(const uint8_t* bytes, size_t size) {
  rm::FileSpec spec;
  std::string reason;
  if (!rm::ParseFileSpec(bytes, size, spec, reason)) return;
  std::vector<uint8_t> record(spec.recordLength);
  for (size_t i = 0; i < record.size(); ++i) record[i] = bytes[i % size];
  for (const rm::KeyDefinition& key : spec.keys) {
    if (key.length > rm::kMaxKeyLength) __builtin_trap();
    for (const rm::KeySegment& segment : key.segments) {
      if (static_cast<size_t>(segment.offset) + segment.length > spec.recordLength) __builtin_trap();
    }
    std::string sortable = rm::SortableFromRecord(key, record.data());
    std::string raw = rm::RawKeyFromRecord(key, record.data());
    if (raw.size() != key.length) __builtin_trap();
    std::vector<uint8_t> keyBuffer(raw.begin(), raw.end());
    if (rm::SortableFromKeyBuffer(key, keyBuffer.data()) != sortable) __builtin_trap();
    (void)rm::KeyIsNull(key, record.data());
  }
}

// The bulk decoders: every view they give lies inside the input, and the
// items add up to the counts their headers declare.
void Bulk(const uint8_t* bytes, size_t size) {
  namespace bulk = shiptab::rm_bulk;
  if (size < 1) return;
  const size_t keyLength = bytes[0];
  const uint8_t* data = bytes + 1;
  const size_t length = size - 1;
  const char* begin = reinterpret_cast<const char*>(data);
  auto inside = [&](std::string_view view) {
    return view.empty() || (view.data() >= begin && view.data() + view.size() <= begin + length);
  };
  std::vector<bulk::ItemView> items;
  int16_t stoppedBy = 0;
  if (bulk::DecodeReadManyAnswer(data, length, keyLength, stoppedBy, items)) {
    if (items.size() != bulk::LoadAt<bulk::ReadManyAnswer>(data).count.get()) __builtin_trap();
    for (const bulk::ItemView& item : items) {
      if (!inside(item.record) || !inside(item.key) || item.key.size() != keyLength) __builtin_trap();
    }
  }
  if (bulk::DecodeGetEqualManyAnswer(data, length, items)) {
    for (const bulk::ItemView& item : items) {
      if (!inside(item.record) || !item.key.empty()) __builtin_trap();
    }
  }
  if (bulk::DecodeInsertManyAnswer(data, length, items)) {
    if (items.size() != (length - sizeof(bulk::InsertManyAnswer)) / sizeof(bulk::InsertItem)) __builtin_trap();
  }
  bulk::GetEqualManyRequest lookups;
  if (bulk::DecodeGetEqualManyRequest(data, length, keyLength, lookups) &&
      sizeof lookups + lookups.count.get() * keyLength > length) {
    __builtin_trap();
  }
  bulk::InsertManyRequest inserts;
  if (bulk::DecodeInsertManyRequest(data, length, inserts) &&
      sizeof inserts + static_cast<size_t>(inserts.count.get()) * inserts.recordLength.get() != length) {
    __builtin_trap();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  switch (data[0] % 3) {
    case 1:
      Specification(data + 1, size - 1);
      break;
    case 2:
      Bulk(data + 1, size - 1);
      break;
    default:
      Frames(data + 1, size - 1);
  }
  return 0;
}
