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
#include <functional>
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
  bool proceed = false;            // Snapshot: copy the next part of the frozen files
};

struct SnapshotFile {
  std::string name;
  uint64_t bytes = 0;
  bool keyed = true;  // false: a plain file copied as it was
};

struct SnapshotAnswer {
  std::vector<SnapshotFile> files;  // written whole (keyed, copied)
  std::vector<SnapshotFile> frozen;  // held as of the moment, still to be copied
  std::vector<SnapshotFile> progress;  // copied so far (bytes) of the file under way
  uint64_t heldMicroseconds = 0;  // how long the record manager served no one else
  uint64_t momentMicroseconds = 0;  // RequestSnapshot: that of the moment itself (the first request)
  bool more = false;              // frozen files remain: ask again with `proceed`
};

// "SNAP1", then "from PATH", "into PATH", "copy NAME"... and "replace" one
// a line (or "continue" alone). Paths must be absolute and hold no line
// end; names no slash.
Result<std::string> EncodeSnapshotRequest(const SnapshotRequest& request);
Result<SnapshotRequest> DecodeSnapshotRequest(std::string_view text);
// "keyed NAME BYTES", "copied NAME BYTES", "frozen NAME BYTES", "at NAME
// BYTES", "held MICROSECONDS" and "more 1", one a line.
std::string EncodeSnapshotAnswer(const SnapshotAnswer& answer);
Result<SnapshotAnswer> DecodeSnapshotAnswer(std::string_view text);

// Asks the record manager for a snapshot: the moment, then the copy of the
// files it froze, part by part (`progress` is told each part's answer),
// until every file is written. The answer: every file, and the longest
// time one request held the others back. The failures say why in words:
// no record manager, a transaction that stayed open, a destination it may
// not write.
Result<SnapshotAnswer> RequestSnapshot(const SnapshotRequest& request,
                                       const std::function<void(const SnapshotAnswer&)>& progress = {});
// Asks the record manager to load the snapshot in `request.from` into the
// site of the data directory `request.into`. Status::Code::kRefused with
// "files" in its message when the record manager keeps SQLite files (a
// restore then copies them); kExists when the site holds data and
// `replace` is false.
Result<SnapshotAnswer> RequestLoad(const SnapshotRequest& request);

}  // namespace shiptab
