// The file specification of a keyed file, as the Create request brings it
// (16 bytes for the file, then 16 bytes per key segment), and the encoding
// of keys into index values whose byte order (memcmp, as SQLite compares
// BLOBs) is the key's order. Pure functions on the bytes given.
//
// Index value of a key: the segments in order, each encoded by its type
// (string and binary bytes as they are; signed integers big-endian with the
// sign bit flipped; unsigned binary big-endian; a descending segment
// complemented). A key that allows duplicates gets an 8-byte big-endian
// sequence number appended, so that equal keys keep the order in which they
// entered the index and every index value is distinct. A null key (flag 8)
// whose bytes all equal the null value has no index value.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace shiptab {
namespace recmgr {

// Key flag bits understood here.
namespace spec_flag {
constexpr uint16_t kDuplicates = 1;
constexpr uint16_t kModifiable = 2;
constexpr uint16_t kBinary = 4;
constexpr uint16_t kNullKey = 8;
constexpr uint16_t kSegmented = 16;  // another segment of the same key follows
constexpr uint16_t kAlternateCollating = 32;
constexpr uint16_t kDescending = 64;
constexpr uint16_t kSupplemental = 128;
constexpr uint16_t kExtendedType = 256;
constexpr uint16_t kManualNull = 512;
}  // namespace spec_flag

// Extended key types understood here.
namespace spec_type {
constexpr uint8_t kString = 0;
constexpr uint8_t kSignedInteger = 1;
constexpr uint8_t kUnsignedBinary = 14;
}  // namespace spec_type

constexpr size_t kFileSpecBytes = 16;
constexpr size_t kKeySpecBytes = 16;
constexpr size_t kCollatingSequenceBytes = 265;
constexpr size_t kMaxKeyLength = 255;
constexpr size_t kSequenceBytes = 8;

struct KeySegment {
  uint16_t offset = 0;  // 0-based position in the record
  uint16_t length = 0;
  uint8_t type = spec_type::kString;
  uint8_t nullValue = 0;
  bool descending = false;
};

struct KeyDefinition {
  std::vector<KeySegment> segments;
  uint16_t length = 0;  // bytes of the key: the segments' lengths added up
  bool duplicates = false;
  bool modifiable = false;
  bool nullable = false;
};

struct FileSpec {
  uint16_t recordLength = 0;
  uint16_t pageSize = 0;
  uint16_t fileFlags = 0;
  uint16_t preallocation = 0;
  std::vector<KeyDefinition> keys;
  std::string bytes;  // the file specification as it was given at creation
  size_t specLength = 0;  // file and key specifications, collating sequence excluded
  bool hasDuplicateKeys = false;
};

// Parses and checks a specification. Refused (false, with `reason`): fewer
// than 16 bytes; record length 0; no index or more than 64; fewer key
// specifications than the indexes need; bytes left over other than one
// 265-byte collating sequence; a segment outside the record or of length 0;
// a key longer than 255 bytes; an extended type other than string, signed
// integer and unsigned binary (a signed integer of another length than 1,
// 2, 4 or 8); flags asking for an alternate collating sequence, a
// supplemental or a manual key, or bits this record manager does not know.
bool ParseFileSpec(const uint8_t* bytes, size_t length, FileSpec& spec, std::string& reason);

// True when the key of `record` is null: the key carries the null flag and
// every byte of every segment equals that segment's null value.
bool KeyIsNull(const KeyDefinition& key, const uint8_t* record);

// The index value of the key of `record` without its sequence number.
std::string SortableFromRecord(const KeyDefinition& key, const uint8_t* record);

// The index value of a key given as the key buffer gives it: the segments'
// bytes one after the other (`key.length` bytes), without a sequence number.
std::string SortableFromKeyBuffer(const KeyDefinition& key, const uint8_t* keyBuffer);

// The key of `record` as a key buffer holds it: its segments' bytes one
// after the other.
std::string RawKeyFromRecord(const KeyDefinition& key, const uint8_t* record);

// Appends the 8-byte big-endian sequence number to an index value.
void AppendSequence(std::string& value, uint64_t sequence);

}  // namespace recmgr
}  // namespace shiptab
