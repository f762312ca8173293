// Parsing of file specifications (the file's 16 bytes, then each key's
// segments of 16 bytes, each checked) and the order-preserving key
// encoding. Pure code over the bytes it is given.
#include "recmgr/file_spec.h"

#include <cstring>

#include "platform/status.h"

namespace shiptab {
namespace recmgr {
namespace {

// Includes flags that ParseSegment refuses a moment later, so that those get their own reason
// instead of "unknown key flags".
constexpr uint16_t kKnownFlags = spec_flag::kDuplicates | spec_flag::kModifiable |
                                 spec_flag::kBinary | spec_flag::kNullKey |
                                 spec_flag::kSegmented | spec_flag::kAlternateCollating |
                                 spec_flag::kDescending | spec_flag::kSupplemental |
                                 spec_flag::kExtendedType | spec_flag::kManualNull;
constexpr size_t kMaxIndexes = 64;

// Little-endian whatever the machine: bytes 50 01 (hex) give 0x0150, which is 336.
uint16_t ReadU16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }

// Appends one segment's bytes, encoded by its type.
void AppendSegment(const KeySegment& segment, const uint8_t* bytes, std::string& out) {
  // `out` may already hold earlier segments; the sign flip and the complement below must touch
  // only this one's bytes.
  size_t start = out.size();
  switch (segment.type) {
    case spec_type::kSignedInteger:
    case spec_type::kUnsignedBinary:
      // Integers are stored low byte first. Reversed, they sort correctly when compared byte by
      // byte, and flipping the sign bit puts negatives first: as two bytes, -1 becomes 7F FF and 1
      // becomes 80 01. `out[start]` exists because ParseSegment refuses length 0.
      for (size_t i = segment.length; i-- > 0;) out.push_back(static_cast<char>(bytes[i]));
      if (segment.type == spec_type::kSignedInteger) out[start] = static_cast<char>(out[start] ^ 0x80);
      break;
    default:
      out.append(reinterpret_cast<const char*>(bytes), segment.length);
      break;
  }
  if (segment.descending) {
    // Complementing each byte reverses the order: 41 and 42 (hex) become BE and BD.
    for (size_t i = start; i < out.size(); ++i) out[i] = static_cast<char>(~out[i]);
  }
}

// One key segment's 16 bytes at `p` into `segment` and `flags`; refused
// (kInvalidArgument, the reason) as ParseFileSpec tells.
Status ParseSegment(const uint8_t* p, uint16_t recordLength, KeySegment& segment, uint16_t& flags) {
  uint16_t position = ReadU16(p);
  uint16_t segLength = ReadU16(p + 2);
  flags = ReadU16(p + 4);
  if (flags & ~kKnownFlags) return Status::InvalidArgument("unknown key flags");
  if (flags & (spec_flag::kAlternateCollating | spec_flag::kSupplemental | spec_flag::kManualNull)) {
    return Status::InvalidArgument("alternate collating, supplemental and manual keys are not supported");
  }
  // Positions count from 1. In a record of 100 bytes, position 97 with length 4 ends at 96 + 4 =
  // 100 and is accepted; length 5 is refused. The sum is made in size_t so that it can't wrap at
  // 16 bits.
  if (position == 0 || segLength == 0 || static_cast<size_t>(position) - 1 + segLength > recordLength) {
    return Status::InvalidArgument("key segment outside the record");
  }
  segment.offset = static_cast<uint16_t>(position - 1);
  segment.length = segLength;
  // Without the extended type flag the type byte is ignored and the segment is a string.
  segment.type = (flags & spec_flag::kExtendedType) ? p[10] : spec_type::kString;
  segment.nullValue = p[11];
  segment.descending = (flags & spec_flag::kDescending) != 0;
  if (segment.type != spec_type::kString && segment.type != spec_type::kSignedInteger &&
      segment.type != spec_type::kUnsignedBinary) {
    return Status::InvalidArgument("key type not supported");
  }
  if (segment.type == spec_type::kSignedInteger && segLength != 1 && segLength != 2 && segLength != 4 &&
      segLength != 8) {
    return Status::InvalidArgument("signed integer key of length other than 1, 2, 4 or 8");
  }
  return Status::Ok();
}

// One key (its segments, the first one's flags giving the key's) from the
// key specifications at `at`, which moves past them.
Status ParseKey(const uint8_t* bytes, size_t length, uint16_t recordLength, size_t& at, KeyDefinition& key) {
  bool more = true;
  bool first = true;
  while (more) {
    // Also stops a key whose last segment claims that another follows.
    if (at + kKeySpecBytes > length) return Status::InvalidArgument("key specifications missing");
    KeySegment segment;
    uint16_t flags = 0;
    if (Status parsed = ParseSegment(bytes + at, recordLength, segment, flags); !parsed.ok()) return parsed;
    at += kKeySpecBytes;
    // Duplicates, modifiable and null apply to the whole key and come from its first segment
    // alone; type, direction and null value are each segment's own.
    if (first) {
      key.duplicates = (flags & spec_flag::kDuplicates) != 0;
      key.modifiable = (flags & spec_flag::kModifiable) != 0;
      key.nullable = (flags & spec_flag::kNullKey) != 0;
      first = false;
    }
    key.length = static_cast<uint16_t>(key.length + segment.length);
    if (key.length > kMaxKeyLength) return Status::InvalidArgument("key longer than 255 bytes");
    key.segments.push_back(segment);
    more = (flags & spec_flag::kSegmented) != 0;
  }
  return Status::Ok();
}

}  // namespace

// Resets `spec`, then fills it as it reads; when it returns false, `reason` is set and `spec` may
// be half filled.
bool ParseFileSpec(const uint8_t* bytes, size_t length, FileSpec& spec, std::string& reason) {
  spec = FileSpec{};
  if (length < kFileSpecBytes) {
    reason = "specification shorter than 16 bytes";
    return false;
  }
  spec.recordLength = ReadU16(bytes);
  spec.pageSize = ReadU16(bytes + 2);
  uint16_t indexCount = ReadU16(bytes + 4);
  spec.fileFlags = ReadU16(bytes + 10);
  spec.preallocation = ReadU16(bytes + 14);
  if (spec.recordLength == 0) {
    reason = "record length 0";
    return false;
  }
  if (indexCount == 0 || indexCount > kMaxIndexes) {
    reason = "number of indexes not in 1 to 64";
    return false;
  }
  size_t at = kFileSpecBytes;
  for (uint16_t k = 0; k < indexCount; ++k) {
    KeyDefinition key;
    if (Status parsed = ParseKey(bytes, length, spec.recordLength, at, key); !parsed.ok()) {
      reason = parsed.message();
      return false;
    }
    spec.hasDuplicateKeys = spec.hasDuplicateKeys || key.duplicates;
    spec.keys.push_back(std::move(key));
  }
  // Ends after the key specifications: two keys of one segment each give 16 + 2 * 16 = 48. A
  // collating sequence may follow; it is kept in `spec.bytes` but not counted here.
  spec.specLength = at;
  if (length != at && length != at + kCollatingSequenceBytes) {
    reason = "unexpected bytes after the key specifications";
    return false;
  }
  spec.bytes.assign(reinterpret_cast<const char*>(bytes), length);
  return true;
}

// Null only when every byte of every segment equals that segment's null value; a single other byte
// makes the key a real one.
bool KeyIsNull(const KeyDefinition& key, const uint8_t* record) {
  if (!key.nullable) return false;
  for (const KeySegment& segment : key.segments) {
    const uint8_t* p = record + segment.offset;
    for (uint16_t i = 0; i < segment.length; ++i) {
      if (p[i] != segment.nullValue) return false;
    }
  }
  return true;
}

std::string SortableFromRecord(const KeyDefinition& key, const uint8_t* record) {
  std::string out;
  // Leaves room for AppendSequence to add its bytes without a reallocation.
  out.reserve(key.length + kSequenceBytes);
  for (const KeySegment& segment : key.segments) AppendSegment(segment, record + segment.offset, out);
  return out;
}

// The key buffer holds the segments packed in key order, not at their record offsets: with lengths
// 4 and 2 they are at bytes 0 and 4. The encoding is the one SortableFromRecord uses, so the two
// results can be compared. The buffer must hold the key's full length.
std::string SortableFromKeyBuffer(const KeyDefinition& key, const uint8_t* keyBuffer) {
  std::string out;
  out.reserve(key.length + kSequenceBytes);
  size_t at = 0;
  for (const KeySegment& segment : key.segments) {
    AppendSegment(segment, keyBuffer + at, out);
    at += segment.length;
  }
  return out;
}

// Gives the key unencoded in the key buffer's layout, so SortableFromKeyBuffer on the result
// equals SortableFromRecord on the record.
std::string RawKeyFromRecord(const KeyDefinition& key, const uint8_t* record) {
  std::string out;
  out.reserve(key.length);
  for (const KeySegment& segment : key.segments) {
    out.append(reinterpret_cast<const char*>(record + segment.offset), segment.length);
  }
  return out;
}

void AppendSequence(std::string& value, uint64_t sequence) {
  // Eight bytes, highest first, so that equal keys sort by sequence number: 258 ends in 01 02.
  for (int shift = 56; shift >= 0; shift -= 8) value.push_back(static_cast<char>(sequence >> shift));
}

}  // namespace recmgr
}  // namespace shiptab
