// The text of the Snapshot and Load requests and answers, and the calls.
#include "records/snapshot_request.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "records/record_manager_call.h"
#include "records/record_manager_status.h"

namespace shiptab {
namespace {

// Turns snapshot and load requests into lines of text, sends them through RecordManagerCall and
// turns the reply into a struct or a worded Status. Both kinds go through Call, which encodes,
// sends one buffer and decodes the answer. RequestSnapshot repeats Call with `proceed` set until
// an answer no longer has `more`, while RequestLoad calls it once. The request decoder runs the
// encoder on its own result, so both directions keep the same rules for paths and names.
constexpr std::string_view kMagic = "SNAP1";

// A line end inside a value would begin a new request line: the path "/a\nreplace" would decode as
// "/a" plus the replace flag. The explicit length 2 puts the NUL into the search set; without it
// the set would stop before the NUL.
bool Clean(const std::string& text) { return !text.empty() && text.find_first_of("\n\0", 0, 2) == std::string::npos; }

// The views point into the caller's buffer, which must outlive them. Empty lines are dropped.
std::vector<std::string_view> Lines(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    size_t end = text.find('\n');
    if (end == std::string_view::npos) end = text.size();
    if (end > 0) lines.push_back(text.substr(0, end));
    // A last line without a line end has `end` equal to the size, and remove_prefix must not be
    // given more than the size.
    text.remove_prefix(std::min(text.size(), end + 1));
  }
  return lines;
}

bool ParseCount(std::string_view text, uint64_t& value) {
  // The largest 19-digit number, 9999999999999999999, fits in 64 bits, so the loop cannot
  // overflow.
  if (text.empty() || text.size() > 19) return false;
  value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + static_cast<uint64_t>(c - '0');
  }
  return true;
}

Status FromStatus(int16_t status, const char* what) {
  namespace st = rm_status;
  const std::string w = what;
  switch (status) {
    case st::kNotLoaded:
      return Status::Unavailable("the record manager is not running (start recmgr first)");
    case st::kFileInTransaction:
      return Status::Locked(w + ": another program kept a transaction open past the wait; try again");
    case st::kInvalidFileName:
      return Status::Refused(w + ": the record manager may not write into the destination "
                             "(it must be a new, empty folder of yours that others cannot write)");
    case st::kFileNotFound:
      return Status::NotFound(w + ": the record manager cannot open the data directory");
    case st::kFileLocked:
      return Status::Locked(w + ": another record manager holds a keyed file of the directory");
    case st::kDiskFull:
      return Status::Full(w + ": the disk is full");
    case st::kFileExists:
      return Status::Exists(w + ": the site holds data already (--replace replaces it)");
    case st::kOperationNotSupported:
      // Callers recognise this refusal by the word "files" in the message, so keep it when
      // rewording, and keep it out of the other Refused texts.
      return Status::Refused(w + ": the record manager keeps SQLite files");
    case st::kInvalidOperation:
      return Status::Refused(w + ": this record manager is too old for backups (restart it)");
    default:
      return Status::IoError(w + ": the record manager answered status " + std::to_string(status) +
                             " (its log says why)");
  }
}

Result<SnapshotAnswer> Call(int16_t operation, const SnapshotRequest& request, const char* what) {
  Result<std::string> text = EncodeSnapshotRequest(request);
  if (!text.ok()) return text.status();
  if (text->size() > kSnapshotBufferSize) return Status::InvalidArgument("the request is too long");
  // The zero fill ends the request: DecodeSnapshotRequest cuts the text at the first NUL. A
  // request that fills the whole buffer has none and is read to its end.
  std::vector<uint8_t> buffer(kSnapshotBufferSize, 0);
  std::memcpy(buffer.data(), text->data(), text->size());
  uint8_t block[kPositionBlockSize] = {};
  uint8_t key[1] = {0};
  // Goes in as the room offered for the answer, not the request's length; after the call it is
  // read as the length of the answer.
  uint16_t length = kSnapshotBufferSize;
  int16_t status = 0;
  RecordManagerCall(operation, status, block, buffer.data(), length, key, 0, 0);
  if (status != rm_status::kSuccess) return FromStatus(status, what);
  return DecodeSnapshotAnswer(std::string_view(reinterpret_cast<const char*>(buffer.data()), length));
}

}  // namespace

Result<std::string> EncodeSnapshotRequest(const SnapshotRequest& request) {
  // A continuation carries nothing else: paths, copies and `replace` are ignored, not checked.
  if (request.proceed) return std::string(kMagic) + "\ncontinue\n";
  if (!Clean(request.from) || request.from[0] != '/' || !Clean(request.into) || request.into[0] != '/') {
    return Status::InvalidArgument("the snapshot needs two absolute paths");
  }
  std::string text = std::string(kMagic) + "\nfrom " + request.from + "\ninto " + request.into + "\n";
  for (const std::string& name : request.copies) {
    // Each name must stand for an entry directly inside `from`, hence no slash and neither dot
    // name.
    if (!Clean(name) || name.find('/') != std::string::npos || name == "." || name == "..") {
      return Status::InvalidArgument("not a file name: " + name);
    }
    text += "copy " + name + "\n";
  }
  if (request.replace) text += "replace\n";
  return text;
}

Result<SnapshotRequest> DecodeSnapshotRequest(std::string_view text) {
  size_t zero = text.find('\0');
  if (zero != std::string_view::npos) text = text.substr(0, zero);
  std::vector<std::string_view> lines = Lines(text);
  if (lines.empty() || lines[0] != kMagic) return Status::InvalidArgument("not a snapshot request");
  SnapshotRequest request;
  for (size_t i = 1; i < lines.size(); ++i) {
    std::string_view line = lines[i];
    if (line == "replace") {
      request.replace = true;
    } else if (line == "continue") {
      request.proceed = true;
    } else if (line.substr(0, 5) == "from ") {
      request.from = std::string(line.substr(5));
    } else if (line.substr(0, 5) == "into ") {
      request.into = std::string(line.substr(5));
    } else if (line.substr(0, 5) == "copy ") {
      request.copies.emplace_back(line.substr(5));
    } else {
      // An unknown word fails the whole request, so a new keyword has to be added here as well as
      // in the encoder.
      return Status::InvalidArgument("unknown line in a snapshot request");
    }
  }
  // A request with "continue" passes without paths, since the encoder returns before looking at
  // them.
  Result<std::string> again = EncodeSnapshotRequest(request);  // the same checks
  if (!again.ok()) return again.status();
  return request;
}

std::string EncodeSnapshotAnswer(const SnapshotAnswer& answer) {
  std::string text;
  for (const SnapshotFile& file : answer.files) {
    text += (file.keyed ? "keyed " : "copied ") + file.name + " " + std::to_string(file.bytes) + "\n";
  }
  for (const SnapshotFile& file : answer.frozen) text += "frozen " + file.name + " " + std::to_string(file.bytes) + "\n";
  for (const SnapshotFile& file : answer.progress) text += "at " + file.name + " " + std::to_string(file.bytes) + "\n";
  text += "held " + std::to_string(answer.heldMicroseconds) + "\n";
  if (answer.more) text += "more 1\n";
  return text;
}

Result<SnapshotAnswer> DecodeSnapshotAnswer(std::string_view text) {
  SnapshotAnswer answer;
  bool held = false;
  for (std::string_view line : Lines(text)) {
    size_t first = line.find(' ');
    // The number follows the last space, so a name may hold spaces itself: "keyed a b.dat 512" has
    // its first space at 5 and its last at 13, which gives the name "a b.dat" and 512 bytes.
    size_t last = line.rfind(' ');
    std::string_view word = line.substr(0, first);
    uint64_t value = 0;
    if (first == std::string_view::npos || !ParseCount(line.substr(last + 1), value)) {
      return Status::Corrupt("the record manager's answer is not understood");
    }
    // Equal positions mean a single space, that is a word and a number with no name between them.
    if (word == "held" && first == last) {
      answer.heldMicroseconds = value;
      held = true;
    } else if (word == "more" && first == last) {
      answer.more = value != 0;
    } else if ((word == "keyed" || word == "copied" || word == "frozen" || word == "at") && last > first + 1) {
      // Only "copied" marks a plain file; frozen files and the one under way count as keyed.
      SnapshotFile file{std::string(line.substr(first + 1, last - first - 1)), value, word != "copied"};
      (word == "frozen" ? answer.frozen : word == "at" ? answer.progress : answer.files).push_back(file);
    } else {
      return Status::Corrupt("the record manager's answer is not understood");
    }
  }
  // The encoder writes "held" even when there are no files, so an answer without it is empty or
  // cut short.
  if (!held) return Status::Corrupt("the record manager's answer is not understood");
  return answer;
}

Result<SnapshotAnswer> RequestSnapshot(const SnapshotRequest& request,
                                       const std::function<void(const SnapshotAnswer&)>& progress) {
  Result<SnapshotAnswer> first = Call(kSnapshotOperation, request, "snapshot");
  if (!first.ok()) return first;
  SnapshotAnswer all = std::move(*first);
  // Saved before the loop, which may raise heldMicroseconds. With a first answer of 1200 and parts
  // of 300 and 5000, the moment stays 1200 and the held time ends at 5000.
  all.momentMicroseconds = all.heldMicroseconds;
  if (progress) progress(all);
  SnapshotRequest next;
  next.proceed = true;
  while (all.more) {
    Result<SnapshotAnswer> part = Call(kSnapshotOperation, next, "snapshot");
    // A failed part fails the whole snapshot; the files gathered so far are not returned.
    if (!part.ok()) return part;
    if (progress) progress(*part);
    // Only files written whole are added up; a part's `progress` entries reach the caller through
    // the callback alone.
    all.files.insert(all.files.end(), part->files.begin(), part->files.end());
    all.heldMicroseconds = std::max(all.heldMicroseconds, part->heldMicroseconds);
    all.more = part->more;
  }
  // This list came with the first answer and named files still to be copied; once `more` is false
  // none are left.
  all.frozen.clear();
  return all;
}

Result<SnapshotAnswer> RequestLoad(const SnapshotRequest& request) {
  return Call(kLoadOperation, request, "load");
}

}  // namespace shiptab
