// Checking a keyed file at rest: SQLite's own check, then every record
// against the file's specification.
#include "recmgr/keyed_file_check.h"

#include <sqlite3.h>

#include <map>

#include "recmgr/backup_sqlite.h"
#include "recmgr/keyed_file.h"

namespace shiptab {
namespace recmgr {
namespace {

// Three stages write into one Findings. CheckDatabase runs first and its false ends the check,
// since the later stages need a database of this record manager. ReadKeyedFileRows then fills the
// specification and hands the rows to CheckRow; only when that read succeeds does
// CheckUniqueIndexes follow. A wrong record is noted without stopping the run, so one check shows
// problems of several kinds.
constexpr int kLinesOfAKind = 3;

// Problems of one kind: the first few in words, the rest counted.
class Findings {
 public:
  void Add(const std::string& kind, const std::string& line) {
    int& count = counts_[kind];
    // With 5 problems of one kind, three lines are kept and Lines() adds "2 more: " and the kind,
    // so the kind is also wording for the reader.
    if (++count <= kLinesOfAKind) lines_.push_back(line);
  }
  std::vector<std::string> Lines() const {
    std::vector<std::string> out = lines_;
    for (const auto& [kind, count] : counts_) {
      if (count > kLinesOfAKind) out.push_back(std::to_string(count - kLinesOfAKind) + " more: " + kind);
    }
    return out;
  }

 private:
  std::map<std::string, int> counts_;
  std::vector<std::string> lines_;
};

// SQLite's integrity check and the application id; false when the file
// is no keyed file at all.
bool CheckDatabase(const std::string& path, Findings& findings) {
  sqlite3* db = nullptr;
  if (OpenForReading(path, &db) != SQLITE_OK) {
    // A failed open can still leave a handle, which holds the error text and has to be closed;
    // without memory there is none, and closing null does nothing.
    findings.Add("open", std::string("cannot be opened: ") + (db ? sqlite3_errmsg(db) : "out of memory"));
    sqlite3_close(db);
    return false;
  }
  bool keyed = false;
  sqlite3_stmt* statement = nullptr;
  // SQLite reads the header only when a statement needs it, so a file of other content can get
  // past the open and fail here.
  if (sqlite3_prepare_v2(db, "PRAGMA application_id", -1, &statement, nullptr) == SQLITE_OK &&
      sqlite3_step(statement) == SQLITE_ROW) {
    keyed = sqlite3_column_int64(statement, 0) == kApplicationId;
    if (!keyed) findings.Add("id", "is not a keyed file of SHIPTAB's record manager");
  } else {
    findings.Add("open", std::string("is not a database: ") + sqlite3_errmsg(db));
  }
  sqlite3_finalize(statement);
  // Cleared because the next prepare is skipped when the id is wrong; the finalize after it would
  // otherwise get the statement already finalized.
  statement = nullptr;
  if (keyed && sqlite3_prepare_v2(db, "PRAGMA integrity_check(20)", -1, &statement, nullptr) == SQLITE_OK) {
    int code;
    while ((code = sqlite3_step(statement)) == SQLITE_ROW) {
      const char* line = reinterpret_cast<const char*>(sqlite3_column_text(statement, 0));
      std::string text = line ? line : "";
      if (text != "ok") findings.Add("integrity", "integrity check: " + text);
    }
    if (code != SQLITE_DONE) findings.Add("integrity", std::string("integrity check failed: ") + sqlite3_errmsg(db));
  }
  sqlite3_finalize(statement);
  sqlite3_close(db);
  return keyed;
}

void CheckRow(const FileSpec& spec, const StoredRow& row, Findings& findings) {
  const std::string which = "record at position " + std::to_string(row.id);
  // The key functions get a bare pointer without a length, so a record of another length stops
  // here: a short one could be read past its end.
  if (row.data.size() != spec.recordLength) {
    findings.Add("length", which + " has " + std::to_string(row.data.size()) + " bytes, not " +
                               std::to_string(spec.recordLength));
    return;
  }
  const auto* record = reinterpret_cast<const uint8_t*>(row.data.data());
  for (size_t k = 0; k < spec.keys.size(); ++k) {
    const KeyDefinition& key = spec.keys[k];
    const std::optional<std::string>& stored = row.columns[k];
    bool fits;
    if (KeyIsNull(key, record)) {
      fits = !stored.has_value();
    } else {
      std::string value = SortableFromRecord(key, record);
      // With duplicates the stored value is the key followed by kSequenceBytes of sequence number.
      // Its total length and its leading part are compared, the number itself is not.
      fits = stored && stored->size() == value.size() + (key.duplicates ? kSequenceBytes : 0) &&
             stored->compare(0, value.size(), value) == 0;
    }
    if (!fits) findings.Add("index", which + ": its index value of key " + std::to_string(k) + " is not its key");
  }
}

// Every key has its unique index of index values (those of keys with
// duplicates carry a sequence number): with the index values checked
// against the records, keys without duplicates are unique.
void CheckUniqueIndexes(const std::string& path, const FileSpec& spec, Findings& findings) {
  sqlite3* db = nullptr;
  sqlite3_stmt* statement = nullptr;
  std::map<std::string, bool> indexes;
  if (OpenForReading(path, &db) == SQLITE_OK &&
      sqlite3_prepare_v2(db, "PRAGMA index_list(shiptab_records)", -1, &statement, nullptr) == SQLITE_OK) {
    while (sqlite3_step(statement) == SQLITE_ROW) {
      const char* name = reinterpret_cast<const char*>(sqlite3_column_text(statement, 1));
      if (name) indexes[name] = sqlite3_column_int(statement, 2) != 0;
    }
  }
  sqlite3_finalize(statement);
  sqlite3_close(db);
  for (size_t k = 0; k < spec.keys.size(); ++k) {
    auto it = indexes.find("shiptab_key" + std::to_string(k));
    // An index that exists but is not unique counts as missing, since it would let two records
    // have the same index value.
    if (it == indexes.end() || !it->second) {
      findings.Add("unique", "key " + std::to_string(k) + " has no unique index: its keys may repeat");
    }
  }
}

}  // namespace

std::vector<std::string> CheckKeyedFile(const std::string& path) {
  Findings findings;
  if (!CheckDatabase(path, findings)) return findings.Lines();
  FileSpec spec;
  uint64_t sequence = 0;
  // The lambda holds spec by reference, so spec must be filled before the first row arrives. It
  // returns Ok for a wrong record too, which lets the reading go on.
  Status status = ReadKeyedFileRows(path, spec, sequence, [&](const StoredRow& row) {
    CheckRow(spec, row, findings);
    return Status::Ok();
  });
  if (status.ok()) CheckUniqueIndexes(path, spec, findings);
  if (!status.ok()) findings.Add("read", status.message());
  return findings.Lines();
}

}  // namespace recmgr
}  // namespace shiptab
