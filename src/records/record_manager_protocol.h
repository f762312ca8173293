// The frames that carry record manager requests over the socket between
// RecordManagerCall's socket transport and `recmgr`, and the rules both
// sides share: which operations name a file, and how that name is taken
// from the key buffer. Header only; touches nothing but the bytes given.
//
// Every frame starts with an 8-byte prefix: a 4-byte magic word telling a
// request from an answer, and the 32-bit length of the body that follows.
// All integers are little-endian.
//
//   request body:  operation (16), key number (8, its low byte), key length
//                  (8), data length (16), path length (16), position block
//                  (128), data, key buffer, path
//   answer body:   status (16), data length (16), key length (8), zero (8),
//                  position block (128), data, key buffer
//
// The path is the absolute path of the file named in the key buffer, sent
// only with the operations that name a file (OperationNamesFile); the key
// buffer itself travels as the caller gave it. A connection carries strictly
// one request, then its answer, then the next request.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "records/field_types.h"
#include "records/record_manager_call.h"

namespace shiptab {
namespace rm_protocol {

using LeU32 = LittleEndian<uint32_t>;

constexpr uint32_t kRequestMagic = 0x31515253;  // "SRQ1"
constexpr uint32_t kAnswerMagic = 0x31415253;   // "SRA1"
constexpr size_t kMaxPathLength = 4096;

struct FramePrefix {
  LeU32 magic;
  LeU32 bodyLength;
};
static_assert(sizeof(FramePrefix) == 8);

struct RequestHeader {
  Le16 operation;
  uint8_t keyNumber;
  uint8_t keyLength;
  LeU16 dataLength;
  LeU16 pathLength;
  uint8_t positionBlock[kPositionBlockSize];
};
static_assert(sizeof(RequestHeader) == 136);
static_assert(offsetof(RequestHeader, dataLength) == 4);
static_assert(offsetof(RequestHeader, positionBlock) == 8);

struct AnswerHeader {
  Le16 status;
  LeU16 dataLength;
  uint8_t keyLength;
  uint8_t zero;
  uint8_t positionBlock[kPositionBlockSize];
};
static_assert(sizeof(AnswerHeader) == 134);
static_assert(offsetof(AnswerHeader, positionBlock) == 6);

constexpr size_t kMaxRequestBody = sizeof(RequestHeader) + 65535 + 255 + kMaxPathLength;
constexpr size_t kMaxAnswerBody = sizeof(AnswerHeader) + 65535 + 255;

// The operations whose key buffer holds a file name: Open (0) and Create
// (14), lock bias not counted.
inline bool OperationNamesFile(int16_t operation) {
  if (operation < 0 || operation >= 500) return false;
  int base = operation % 100;
  return base == 0 || base == 14;
}

// The file name a key buffer carries: cut at the first zero byte, blanks
// around it removed ("SHIPTAB.DAT " gives "SHIPTAB.DAT").
inline std::string_view FileNameInKeyBuffer(const uint8_t* keyBuffer, uint8_t keyLength) {
  std::string_view name(reinterpret_cast<const char*>(keyBuffer), keyLength);
  size_t zero = name.find('\0');
  if (zero != std::string_view::npos) name = name.substr(0, zero);
  size_t first = name.find_first_not_of(' ');
  if (first == std::string_view::npos) return {};
  size_t last = name.find_last_not_of(' ');
  return name.substr(first, last - first + 1);
}

// A decoded request; its pointers point into the frame body it came from.
struct RequestView {
  int16_t operation = 0;
  uint8_t keyNumber = 0;
  uint8_t keyLength = 0;
  uint16_t dataLength = 0;
  const uint8_t* positionBlock = nullptr;
  const uint8_t* data = nullptr;
  const uint8_t* key = nullptr;
  std::string_view path;
};

// A decoded answer; its pointers point into the frame body it came from.
struct AnswerView {
  int16_t status = 0;
  uint16_t dataLength = 0;
  uint8_t keyLength = 0;
  const uint8_t* positionBlock = nullptr;
  const uint8_t* data = nullptr;
  const uint8_t* key = nullptr;
};

// Appends a frame of `magic` to `out`: the prefix, `header`, then the
// `dataLength` bytes of `data`, the `keyLength` bytes of `key` and the bytes
// of `path`, as the header declares them.
template <typename Header>
inline void AppendFrame(std::vector<uint8_t>& out, uint32_t magic, const Header& header,
                        const void* data, uint16_t dataLength, const uint8_t* key,
                        uint8_t keyLength, std::string_view path = {}) {
  size_t body = sizeof(Header) + dataLength + keyLength + path.size();
  size_t start = out.size();
  out.resize(start + sizeof(FramePrefix) + body);
  uint8_t* p = out.data() + start;
  FramePrefix prefix;
  prefix.magic = magic;
  prefix.bodyLength = static_cast<uint32_t>(body);
  std::memcpy(p, &prefix, sizeof prefix);
  p += sizeof prefix;
  std::memcpy(p, &header, sizeof header);
  p += sizeof header;
  if (dataLength) std::memcpy(p, data, dataLength);
  p += dataLength;
  if (keyLength) std::memcpy(p, key, keyLength);
  p += keyLength;
  if (!path.empty()) std::memcpy(p, path.data(), path.size());
}

// Appends a whole request frame (prefix included) to `out`. `path` must be
// at most kMaxPathLength bytes.
inline void EncodeRequest(std::vector<uint8_t>& out, int16_t operation, uint8_t keyNumber,
                          const uint8_t* positionBlock, const void* data, uint16_t dataLength,
                          const uint8_t* key, uint8_t keyLength, std::string_view path) {
  RequestHeader header;
  header.operation = operation;
  header.keyNumber = keyNumber;
  header.keyLength = keyLength;
  header.dataLength = dataLength;
  header.pathLength = static_cast<uint16_t>(path.size());
  std::memcpy(header.positionBlock, positionBlock, kPositionBlockSize);
  AppendFrame(out, kRequestMagic, header, data, dataLength, key, keyLength, path);
}

// Appends a whole answer frame (prefix included) to `out`.
inline void EncodeAnswer(std::vector<uint8_t>& out, int16_t status, const uint8_t* positionBlock,
                         const void* data, uint16_t dataLength, const uint8_t* key,
                         uint8_t keyLength) {
  AnswerHeader header;
  header.status = status;
  header.dataLength = dataLength;
  header.keyLength = keyLength;
  header.zero = 0;
  std::memcpy(header.positionBlock, positionBlock, kPositionBlockSize);
  AppendFrame(out, kAnswerMagic, header, data, dataLength, key, keyLength);
}

// Reads a frame prefix. Returns false when the magic is not `expectedMagic`
// or the body is longer than `maxBody`.
inline bool DecodePrefix(const uint8_t* bytes, uint32_t expectedMagic, size_t maxBody,
                         uint32_t& bodyLength) {
  FramePrefix prefix;
  std::memcpy(&prefix, bytes, sizeof prefix);
  if (prefix.magic.get() != expectedMagic) return false;
  bodyLength = prefix.bodyLength.get();
  return bodyLength <= maxBody;
}

// Decodes a request body of `length` bytes. Returns false when the lengths
// it declares do not add up to `length` exactly.
inline bool DecodeRequest(const uint8_t* body, size_t length, RequestView& view) {
  if (length < sizeof(RequestHeader)) return false;
  RequestHeader header;
  std::memcpy(&header, body, sizeof header);
  size_t dataLength = header.dataLength.get();
  size_t pathLength = header.pathLength.get();
  if (pathLength > kMaxPathLength) return false;
  if (length != sizeof(RequestHeader) + dataLength + header.keyLength + pathLength) return false;
  view.operation = header.operation.get();
  view.keyNumber = header.keyNumber;
  view.keyLength = header.keyLength;
  view.dataLength = static_cast<uint16_t>(dataLength);
  view.positionBlock = body + offsetof(RequestHeader, positionBlock);
  view.data = body + sizeof(RequestHeader);
  view.key = view.data + dataLength;
  view.path = std::string_view(reinterpret_cast<const char*>(view.key + header.keyLength), pathLength);
  return true;
}

// Decodes an answer body of `length` bytes. Returns false when the lengths
// it declares do not add up to `length` exactly.
inline bool DecodeAnswer(const uint8_t* body, size_t length, AnswerView& view) {
  if (length < sizeof(AnswerHeader)) return false;
  AnswerHeader header;
  std::memcpy(&header, body, sizeof header);
  size_t dataLength = header.dataLength.get();
  if (length != sizeof(AnswerHeader) + dataLength + header.keyLength) return false;
  view.status = header.status.get();
  view.dataLength = static_cast<uint16_t>(dataLength);
  view.keyLength = header.keyLength;
  view.positionBlock = body + offsetof(AnswerHeader, positionBlock);
  view.data = body + sizeof(AnswerHeader);
  view.key = view.data + dataLength;
  return true;
}

}  // namespace rm_protocol
}  // namespace shiptab
