// The SQLite back end's snapshot: keyed files found in a data directory, a
// file's bytes frozen for the copy (checkpointed, then no checkpoint until
// thawed), and keyed files written from rows (or read as rows) for the
// snapshots of a back end of tables. Relies on the layout of keyed_file.h.
#include "recmgr/backup_sqlite.h"

#include <dirent.h>
#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

#include "platform/side_files.h"
#include "recmgr/backup_snapshot.h"
#include "recmgr/keyed_file.h"

namespace shiptab {
namespace recmgr {
namespace {

// Recognizes, writes and reads back keyed files, which are SQLite databases told from others by
// the application id in their header. Directory listings and single paths go through the same
// header test. Writing pulls rows from a callback into one transaction and syncs the file after
// closing it; reading runs the other way, filling in the specification and sequence first and then
// pushing each row into a callback. Both sides share the columns id, data, k0, k1 and so on, one k
// column per key of the specification, so a change to one side must be matched in the other.
constexpr char kSqliteMagic[] = "SQLite format 3";  // 16 bytes with its zero

// Closes the connection on early returns too. A Database must be declared before the Statements
// made from it, so that they are finalized first: sqlite3_close refuses a connection that still
// has statements.
struct CloseDatabase {
  void operator()(sqlite3* db) const { sqlite3_close(db); }
};
using Database = std::unique_ptr<sqlite3, CloseDatabase>;

struct FinalizeStatement {
  void operator()(sqlite3_stmt* statement) const { sqlite3_finalize(statement); }
};
using Statement = std::unique_ptr<sqlite3_stmt, FinalizeStatement>;

// Call it before db is used again, since SQLite keeps just the latest error. The mask drops the
// extended part of the code, so a full disk is matched by its primary code; a null db, left by an
// open without memory, gets a fixed text.
Status SqliteFailure(sqlite3* db, const std::string& what) {
  int code = sqlite3_errcode(db) & 0xff;
  std::string message = what + ": " + (db ? sqlite3_errmsg(db) : "out of memory");
  return code == SQLITE_FULL ? Status::Full(message) : Status::IoError(message);
}

// A name must be longer than the suffix to count as a side file; one that equals the suffix is
// kept.
bool IsSideOrHidden(const std::string& name) {
  if (name.empty() || name[0] == '.') return true;
  for (const char* suffix : kSideFileSuffixes) {
    size_t n = std::strlen(suffix);
    if (name.size() > n && name.compare(name.size() - n, n, suffix) == 0) return true;
  }
  return false;
}

// The keyed files of the directory `dirFd`: name and status of each.
std::vector<std::pair<std::string, struct stat>> KeyedFilesIn(int dirFd) {
  std::vector<std::pair<std::string, struct stat>> found;
  // fdopendir takes over the descriptor and closedir closes it, so a duplicate is used and the
  // caller's dirFd stays open. A failed fdopendir has taken nothing, which is why the copy is then
  // closed by hand.
  int copy = dup(dirFd);
  DIR* dir = copy < 0 ? nullptr : fdopendir(copy);
  if (!dir) {
    if (copy >= 0) close(copy);
    return found;
  }
  while (dirent* entry = readdir(dir)) {
    std::string name = entry->d_name;
    struct stat info {};
    // A symbolic link is reported as a link here, so S_ISREG drops it even when it points to a
    // keyed file.
    if (IsSideOrHidden(name) || fstatat(dirFd, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0 ||
        !S_ISREG(info.st_mode)) {
      continue;
    }
    // Examined above, but a member may have swapped it for a FIFO since.
    int fd = openat(dirFd, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) continue;
    unsigned char header[100] = {};
    ssize_t n = pread(fd, header, sizeof header, 0);
    close(fd);
    // The sign is tested first: a failed pread gives -1, which as a size_t would pass the length
    // check.
    if (n > 0 && LooksLikeKeyedFile(header, static_cast<size_t>(n))) found.emplace_back(name, info);
  }
  closedir(dir);
  std::sort(found.begin(), found.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  return found;
}

}  // namespace

std::vector<std::string> KeyedFileNamesIn(int dirFd) {
  std::vector<std::string> names;
  for (const auto& [name, info] : KeyedFilesIn(dirFd)) names.push_back(name);
  return names;
}

// Runs the full reader and breaks it off at the first row, by which time spec and sequence are
// filled in. With no rows the callback never runs and the reader's own Ok is returned, as is an
// error met before the first row.
Status ReadKeyedFileHead(const std::string& path, FileSpec& spec, uint64_t& sequence) {
  bool stopped = false;
  Status status = ReadKeyedFileRows(path, spec, sequence, [&](const StoredRow&) {
    stopped = true;
    return Status::Exists("enough");  // the head is read: no rows needed
  });
  return stopped ? Status::Ok() : status;
}

bool LooksLikeKeyedFile(const unsigned char* header, size_t length) {
  // The id is stored big-endian in bytes 68 to 71, hence the minimum of 72: bytes 01 02 03 04 give
  // 0x01020304.
  if (length < 72 || std::memcmp(header, kSqliteMagic, sizeof kSqliteMagic) != 0) return false;
  uint32_t id = (static_cast<uint32_t>(header[68]) << 24) | (static_cast<uint32_t>(header[69]) << 16) |
                (static_cast<uint32_t>(header[70]) << 8) | header[71];
  return id == static_cast<uint32_t>(kApplicationId);
}

bool FileLooksLikeKeyedFile(const std::string& path) {
  unsigned char header[100] = {};
  // O_NONBLOCK keeps the open from waiting for a writer when the path is a FIFO.
  const int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat st{};
  // The type is checked on the open descriptor, so it belongs to the very file that is read,
  // whatever the path names by now.
  const ssize_t n = fstat(fd, &st) == 0 && S_ISREG(st.st_mode) ? pread(fd, header, sizeof header, 0) : -1;
  close(fd);
  return n > 0 && LooksLikeKeyedFile(header, static_cast<size_t>(n));
}

Result<uint64_t> KeyedFile::Freeze() {
  if (inTransaction_) return Status::Locked(path_ + ": in a transaction");
  if (Status stopped = StopReading(); !stopped.ok()) return Status::IoError(path_ + ": " + stopped.message());
  int logFrames = 0, checkpointed = 0;
  int code = sqlite3_wal_checkpoint_v2(db_, "main", SQLITE_CHECKPOINT_TRUNCATE, &logFrames, &checkpointed);
  // A complete truncating checkpoint leaves no frames in the log. Another count means that the
  // main file alone may not hold all the data.
  if (code != SQLITE_OK || logFrames != 0) return SqliteFailure(db_, "cannot checkpoint " + path_);
  // With automatic checkpoints off, later commits stay in the log and the main file's bytes do not
  // move until Thaw.
  if (sqlite3_wal_autocheckpoint(db_, 0) != SQLITE_OK) return SqliteFailure(db_, path_);
  struct stat info {};
  // The copy will be made by name, so the name must still lead to the inode this object opened.
  // Otherwise checkpoints are turned on again, since the caller has nothing to thaw.
  if (stat(path_.c_str(), &info) != 0 || info.st_dev != device_ || info.st_ino != inode_) {
    Thaw();
    return Status::NotFound(path_ + ": no longer under its name");
  }
  return static_cast<uint64_t>(info.st_size);
}

// SQLite's own default: a checkpoint once the log holds 1000 pages.
void KeyedFile::Thaw() { sqlite3_wal_autocheckpoint(db_, 1000); }

Result<std::vector<std::string>> SqliteKeyedFileNames(const std::string& dir) {
  int dirFd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dirFd < 0) return Status::NotFound(dir + ": " + std::strerror(errno));
  std::vector<std::string> names = KeyedFileNamesIn(dirFd);
  close(dirFd);
  return names;
}

Result<uint64_t> WriteKeyedFileFromRows(int dirFd, const std::string& name, const FileSpec& spec,
                                        uint64_t sequence,
                                        const std::function<Result<bool>(StoredRow&)>& next) {
  const std::string path = PathInOpenDirectory(dirFd, name);
  if (Status created = KeyedFile::CreateFile(path, spec); !created.ok()) return created.Annotate(name);
  sqlite3* raw = nullptr;
  int code = sqlite3_open_v2(path.c_str(), &raw, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr);
  // Owned before the code is checked: a failed open usually still yields a handle, which carries
  // the message and must be closed.
  Database db(raw);
  if (code != SQLITE_OK) return SqliteFailure(raw, name);
  std::string columns, values;
  // Parameters 1 and 2 are id and data, so key k binds at k + 3. Two keys give "id, data, k0, k1"
  // and "?1, ?2, ?3, ?4".
  for (size_t k = 0; k < spec.keys.size(); ++k) {
    columns += ", k" + std::to_string(k);
    values += ", ?" + std::to_string(k + 3);
  }
  sqlite3_stmt* rawInsert = nullptr;
  // One transaction spares a commit per row. Syncing can be off meanwhile because SyncWrittenFile
  // syncs the finished file.
  sqlite3_exec(db.get(), "PRAGMA synchronous = OFF; BEGIN", nullptr, nullptr, nullptr);
  const std::string sql = "INSERT INTO shiptab_records(id, data" + columns + ") VALUES(?1, ?2" + values + ")";
  code = sqlite3_prepare_v2(db.get(), sql.c_str(), -1, &rawInsert, nullptr);
  Statement insert(rawInsert);
  if (code != SQLITE_OK) return SqliteFailure(db.get(), name);
  StoredRow row;
  while (true) {
    Result<bool> more = next(row);
    // Returning here finalizes the statement and closes the connection, which rolls the open
    // transaction back.
    if (!more.ok()) return more.status();
    if (!*more) break;
    sqlite3_bind_int64(insert.get(), 1, row.id);
    // SQLITE_STATIC makes no copy, so row must stay unchanged until sqlite3_step is done; next
    // refills it after that.
    sqlite3_bind_blob(insert.get(), 2, row.data.data(), static_cast<int>(row.data.size()), SQLITE_STATIC);
    for (size_t k = 0; k < spec.keys.size(); ++k) {
      int at = static_cast<int>(k) + 3;
      // An absent value, or a column the row does not have, is stored as NULL. An empty string is
      // different: its data() is not null, so it is stored as an empty blob.
      if (k < row.columns.size() && row.columns[k]) {
        sqlite3_bind_blob(insert.get(), at, row.columns[k]->data(), static_cast<int>(row.columns[k]->size()),
                          SQLITE_STATIC);
      } else {
        sqlite3_bind_null(insert.get(), at);
      }
    }
    code = sqlite3_step(insert.get());
    sqlite3_reset(insert.get());
    if (code != SQLITE_DONE) return SqliteFailure(db.get(), name);
  }
  // The sequence is set in the same transaction as the rows, so they are committed together.
  std::string update = "UPDATE shiptab_file SET seq = " + std::to_string(sequence) + "; COMMIT";
  if (sqlite3_exec(db.get(), update.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK) {
    return SqliteFailure(db.get(), name);
  }
  // The statement goes first, or the close would fail as busy. release() then hands over the
  // handle so that it is not closed twice.
  insert.reset();
  if (sqlite3_close(db.release()) != SQLITE_OK) return Status::IoError("cannot close " + name);
  return SyncWrittenFile(dirFd, name, 0660);
}

bool HeldByAnotherProcess(const std::string& path) {
  // SQLite's lock bytes on Unix: the pending byte at 1 GiB, the reserved
  // byte after it, then 510 bytes that readers lock shared.
  constexpr off_t kPendingByte = 0x40000000;
  constexpr off_t kLockBytes = 2 + 510;
  int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return false;
  struct flock probe {};
  // A read-lock probe conflicts with write locks alone, so ordinary shared readers do not count as
  // holding the file. With no conflict the kernel sets l_type to F_UNLCK.
  probe.l_type = F_RDLCK;
  probe.l_whence = SEEK_SET;
  probe.l_start = kPendingByte;
  probe.l_len = kLockBytes;
  const bool held = fcntl(fd, F_OFD_GETLK, &probe) == 0 && probe.l_type != F_UNLCK;
  close(fd);
  return held;
}

int OpenForReading(const std::string& path, sqlite3** db) {
  // Without a write-ahead log beside it nothing can change the file under
  // the reader: read as immutable, which makes no side files.
  struct stat info {};
  bool atRest = stat((path + "-wal").c_str(), &info) != 0;
  std::string uri = "file:";
  // These three characters have a meaning in a URI; unescaped, a '?' in the path would start the
  // options. "a?b%" becomes "a%3Fb%25".
  for (char c : path) {
    if (c == '?' || c == '#' || c == '%') {
      char escaped[4];
      std::snprintf(escaped, sizeof escaped, "%%%02X", static_cast<unsigned char>(c));
      uri += escaped;
    } else {
      uri += c;
    }
  }
  uri += atRest ? "?mode=ro&immutable=1" : "?mode=ro";
  return sqlite3_open_v2(uri.c_str(), db, SQLITE_OPEN_READONLY | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX, nullptr);
}

// spec and sequence are set before the first call of each, so the callback may use them. A failure
// returned by each ends the reading and is passed on as it is.
Status ReadKeyedFileRows(const std::string& path, FileSpec& spec, uint64_t& sequence,
                         const std::function<Status(const StoredRow&)>& each) {
  sqlite3* raw = nullptr;
  int code = OpenForReading(path, &raw);
  Database db(raw);
  if (code != SQLITE_OK) return SqliteFailure(raw, path);
  sqlite3_stmt* rawStatement = nullptr;
  if (sqlite3_prepare_v2(db.get(), "SELECT spec, seq FROM shiptab_file", -1, &rawStatement, nullptr) != SQLITE_OK) {
    return Status::Corrupt(path + ": no keyed file");
  }
  Statement head(rawStatement);
  if (sqlite3_step(head.get()) != SQLITE_ROW) return Status::Corrupt(path + ": no file specification");
  std::string reason;
  const auto* bytes = static_cast<const uint8_t*>(sqlite3_column_blob(head.get(), 0));
  if (!bytes || !ParseFileSpec(bytes, static_cast<size_t>(sqlite3_column_bytes(head.get(), 0)), spec, reason)) {
    return Status::Corrupt(path + ": " + reason);
  }
  sequence = static_cast<uint64_t>(sqlite3_column_int64(head.get(), 1));
  std::string columns;
  // A table lacking one of these columns makes the prepare fail, which is how a specification that
  // does not match the records is noticed.
  for (size_t k = 0; k < spec.keys.size(); ++k) columns += ", k" + std::to_string(k);
  if (sqlite3_prepare_v2(db.get(), ("SELECT id, data" + columns + " FROM shiptab_records ORDER BY id").c_str(), -1,
                         &rawStatement, nullptr) != SQLITE_OK) {
    return Status::Corrupt(path + ": the records do not fit the file's key layout");
  }
  Statement rows(rawStatement);
  StoredRow row;
  while ((code = sqlite3_step(rows.get())) == SQLITE_ROW) {
    row.id = sqlite3_column_int64(rows.get(), 0);
    const char* data = static_cast<const char*>(sqlite3_column_blob(rows.get(), 1));
    row.data.assign(data ? data : "", static_cast<size_t>(sqlite3_column_bytes(rows.get(), 1)));
    // row is reused, so the previous row's values are cleared before the NULL columns are skipped.
    row.columns.assign(spec.keys.size(), std::nullopt);
    for (size_t k = 0; k < spec.keys.size(); ++k) {
      // Result columns count from 0, unlike the parameters in WriteKeyedFileFromRows: k0 is column
      // 2 here and parameter 3 there.
      int at = static_cast<int>(k) + 2;
      // The type has to be asked, because NULL and an empty blob both come back as a null pointer.
      if (sqlite3_column_type(rows.get(), at) == SQLITE_NULL) continue;
      const char* value = static_cast<const char*>(sqlite3_column_blob(rows.get(), at));
      row.columns[k] = std::string(value ? value : "", static_cast<size_t>(sqlite3_column_bytes(rows.get(), at)));
    }
    Status status = each(row);
    if (!status.ok()) return status;
  }
  // The loop also ends on errors; SQLITE_DONE alone means that all rows were seen.
  if (code != SQLITE_DONE) return SqliteFailure(db.get(), path);
  return Status::Ok();
}

}  // namespace recmgr
}  // namespace shiptab
