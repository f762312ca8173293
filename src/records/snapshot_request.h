// The backup's requests to the record manager and their answers: Snapshot
// (operation 47) writes every keyed file of a data directory, as of one
// moment between two requests, into a directory the client has made; Load
// (operation 48) puts such a snapshot's keyed files into the store of a
// record manager whose files are tables (PostgreSQL). The request travels
// in the data buffer as lines of text, so that the frame format stays as it
// is; so does the answer. Encoding and decoding are pure; Request* make the
// call through RecordManagerCall.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/status.h"

namespace shiptab {

constexpr int16_t kSnapshotOperation = 47;
constexpr int16_t kLoadOperation = 48;
// Room for the answer of a snapshot (one line per file).
constexpr uint16_t kSnapshotBufferSize = 32768;

struct SnapshotRequest {
  std::string from;                // the data directory (absolute)
  std::string into;                // the directory the files go into (absolute)
  std::vector<std::string> copies;  // plain files of `from` copied byte for byte at the same moment
  bool replace = false;            // Load: the site may hold data; it is replaced
};

struct SnapshotFile {
  std::string name;
  uint64_t bytes = 0;
  bool keyed = true;  // false: a plain file copied as it was
};

struct SnapshotAnswer {
  std::vector<SnapshotFile> files;
  uint64_t heldMicroseconds = 0;  // how long the record manager served no one else
};

// "SNAP1", then "from PATH", "into PATH", "copy NAME"... and "replace" one
// a line. Paths must be absolute and hold no line end; names no slash.
Result<std::string> EncodeSnapshotRequest(const SnapshotRequest& request);
Result<SnapshotRequest> DecodeSnapshotRequest(std::string_view text);
// "keyed NAME BYTES", "copied NAME BYTES", "held MICROSECONDS", one a line.
std::string EncodeSnapshotAnswer(const SnapshotAnswer& answer);
Result<SnapshotAnswer> DecodeSnapshotAnswer(std::string_view text);

// Asks the record manager for a snapshot. The failures say why in words:
// no record manager, a transaction that stayed open, a destination it may
// not write, a back end that takes none.
Result<SnapshotAnswer> RequestSnapshot(const SnapshotRequest& request);
// Asks the record manager to load the snapshot in `request.from` into the
// site of the data directory `request.into`. Status::Code::kRefused with
// "files" in its message when the record manager keeps SQLite files (a
// restore then copies them); kExists when the site holds data and
// `replace` is false.
Result<SnapshotAnswer> RequestLoad(const SnapshotRequest& request);

}  // namespace shiptab
