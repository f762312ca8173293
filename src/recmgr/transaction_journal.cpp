// Byte format of the transaction journal: "SHTXN1", the fields in order
// (integers 8 bytes little-endian, strings as length + bytes), then an
// FNV-1a checksum of everything before it and "END!".
#include "recmgr/transaction_journal.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "recmgr/confined_files.h"

namespace shiptab {
namespace recmgr {
namespace {

// Turns a Journal into one self-checking byte string and back, and moves byte strings to and from
// disk. Encoding appends the fields in order and seals them with a checksum and an end mark;
// decoding tests that seal first, then walks the fields in the same order through a bounds-checked
// cursor. The bytes carry no field tags, so both walks must change together. File failures are
// worded from errno, which has to be read before another call replaces it.
constexpr char kMagic[] = "SHTXN1";
constexpr char kEnd[] = "END!";

uint64_t Checksum(const char* bytes, size_t length) {
  uint64_t hash = 0xcbf29ce484222325ull;
  for (size_t i = 0; i < length; ++i) {
    // The cast keeps a byte of 0x80 or more from being sign-extended where char is signed, which
    // would change the upper bits of the hash.
    hash ^= static_cast<uint8_t>(bytes[i]);
    hash *= 0x100000001b3ull;
  }
  return hash;
}

void PutU64(std::string& out, uint64_t v) {
  // Low byte first whatever the machine's own order: 258 goes out as 02 01 and six zero bytes.
  for (int i = 0; i < 8; ++i) out.push_back(static_cast<char>(v >> (8 * i)));
}

void PutText(std::string& out, const std::string& text) {
  PutU64(out, text.size());
  out += text;
}

class Reader {
 public:
  Reader(const std::string& bytes, size_t end) : bytes_(bytes), end_(end) {}
  bool U64(uint64_t& v) {
    // at_ never passes end_, so the difference cannot wrap around and is the number of bytes left.
    if (end_ - at_ < 8) return false;
    v = 0;
    for (int i = 0; i < 8; ++i) v |= static_cast<uint64_t>(static_cast<uint8_t>(bytes_[at_ + i])) << (8 * i);
    at_ += 8;
    return true;
  }
  bool Text(std::string& text) {
    uint64_t length;
    // Comparing with the bytes left, instead of adding length to at_, keeps a huge length from
    // overflowing its way past the test.
    if (!U64(length) || end_ - at_ < length) return false;
    text.assign(bytes_, at_, length);
    at_ += length;
    return true;
  }
  // A count of items each at least `minimum` bytes long, checked against what is left.
  bool Count(uint64_t& n, size_t minimum) { return U64(n) && n <= (end_ - at_) / minimum; }
  bool AtEnd() const { return at_ == end_; }

 private:
  const std::string& bytes_;
  size_t end_;
  size_t at_ = sizeof kMagic - 1;
};

}  // namespace

std::string EncodeJournal(const Journal& journal) {
  std::string out(kMagic, sizeof kMagic - 1);
  PutU64(out, journal.transaction);
  PutU64(out, journal.coordinator ? 1 : 0);
  PutText(out, journal.coordinatorPath);
  PutU64(out, journal.parts.size());
  for (const JournalPart& part : journal.parts) {
    PutText(out, part.path);
    PutText(out, part.uid);
    PutU64(out, part.sequence);
    PutU64(out, part.changes.size());
    for (const JournalChange& change : part.changes) {
      PutU64(out, change.remove ? 1 : 0);
      PutU64(out, static_cast<uint64_t>(change.rowid));
      PutText(out, change.data);
      PutU64(out, change.columns.size());
      for (const auto& column : change.columns) {
        PutU64(out, column ? 1 : 0);
        // A missing column still writes a text of length 0, so the reader finds a flag and a text
        // for each column; flag 1 with length 0 is a column holding an empty string.
        PutText(out, column ? *column : std::string());
      }
    }
  }
  // The checksum is computed before PutU64 appends anything, so it covers the magic and the fields
  // but not itself.
  PutU64(out, Checksum(out.data(), out.size()));
  out.append(kEnd, sizeof kEnd - 1);
  return out;
}

namespace {

// False when the bytes are no complete, undamaged journal.
bool DecodeInto(const std::string& bytes, Journal& journal) {
  const size_t magic = sizeof kMagic - 1, end = sizeof kEnd - 1;
  // The size test comes first: from 18 bytes on, the magic, checksum and end mark all fit and the
  // subtractions below cannot wrap.
  if (bytes.size() < magic + 8 + end || bytes.compare(0, magic, kMagic) != 0 ||
      bytes.compare(bytes.size() - end, end, kEnd) != 0) {
    return false;
  }
  size_t body = bytes.size() - end - 8;
  uint64_t stored = 0;
  for (int i = 0; i < 8; ++i) stored |= static_cast<uint64_t>(static_cast<uint8_t>(bytes[body + i])) << (8 * i);
  if (stored != Checksum(bytes.data(), body)) return false;

  Reader in(bytes, body);
  Journal j;
  uint64_t flag = 0, parts = 0;
  // A part takes at least 32 bytes: two text lengths, the sequence and the change count. With 100
  // bytes left, a count above 3 is refused before the loop starts.
  if (!in.U64(j.transaction) || !in.U64(flag) || !in.Text(j.coordinatorPath) || !in.Count(parts, 32)) return false;
  j.coordinator = flag != 0;
  for (uint64_t p = 0; p < parts; ++p) {
    JournalPart part;
    uint64_t changes = 0;
    if (!in.Text(part.path) || !in.Text(part.uid) || !in.U64(part.sequence) || !in.Count(changes, 32)) return false;
    for (uint64_t c = 0; c < changes; ++c) {
      JournalChange change;
      uint64_t remove = 0, rowid = 0, columns = 0;
      if (!in.U64(remove) || !in.U64(rowid) || !in.Text(change.data) || !in.Count(columns, 16)) return false;
      change.remove = remove != 0;
      change.rowid = static_cast<int64_t>(rowid);
      for (uint64_t k = 0; k < columns; ++k) {
        uint64_t present = 0;
        std::string value;
        if (!in.U64(present) || !in.Text(value)) return false;
        change.columns.push_back(present ? std::optional<std::string>(std::move(value)) : std::nullopt);
      }
      part.changes.push_back(std::move(change));
    }
    j.parts.push_back(std::move(part));
  }
  // Bytes left over before the checksum mean a different layout. The caller's journal is assigned
  // only after this test, so a refusal leaves it untouched.
  if (!in.AtEnd()) return false;
  journal = std::move(j);
  return true;
}

}  // namespace

Result<Journal> DecodeJournal(const std::string& bytes) {
  Journal journal;
  if (!DecodeInto(bytes, journal)) return Status::Corrupt("no complete transaction journal");
  return journal;
}

namespace {

// The failure of a system call on `path`: kFull for a full disk or quota.
Status FileFailure(const char* what, const std::string& path) {
  const int code = errno;
  std::string message = std::string(what) + " " + path + ": " + std::strerror(code);
  if (code == ENOSPC || code == EDQUOT) return Status::Full(std::move(message));
  return Status::IoError(std::move(message));
}

}  // namespace

Status WriteFileDurably(const std::string& path, const std::string& bytes) {
  int fd = ConfinedOpen(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return FileFailure("cannot write", path);
  size_t done = 0;
  // write may take only part of the bytes, so the loop goes on from `done`; a call interrupted by
  // a signal is simply repeated.
  while (done < bytes.size()) {
    ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      // A return of 0 sets no errno, and FileFailure builds its message from errno.
      if (n == 0) errno = EIO;
      Status failure = FileFailure("cannot write", path);
      close(fd);
      return failure;
    }
    done += static_cast<size_t>(n);
  }
  // Written bytes may still sit in the system's cache, so success is reported only after this
  // sync.
  if (fdatasync(fd) != 0) {
    Status failure = FileFailure("cannot sync", path);
    close(fd);
    return failure;
  }
  close(fd);
  return Status::Ok();
}

Result<std::optional<std::string>> ReadWholeFile(const std::string& path) {
  int fd = ConfinedOpen(path, O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) {
    // nullopt stands for no file; an existing empty file gives an empty string instead.
    if (errno == ENOENT) return std::optional<std::string>();
    return FileFailure("cannot read", path);
  }
  std::string text;
  char buffer[65536];
  while (true) {
    ssize_t n = read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      Status failure = FileFailure("cannot read", path);
      close(fd);
      return failure;
    }
    if (n == 0) break;
    text.append(buffer, static_cast<size_t>(n));
  }
  close(fd);
  return std::optional<std::string>(std::move(text));
}

}  // namespace recmgr
}  // namespace shiptab
