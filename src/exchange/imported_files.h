// The record that an order file was imported: the keyed file "upsorder.dat"
// of the data directory holds one record per file that the watched folder
// took into the log, keyed by the file's SHA-256, its size and its name, so
// that a file found again after a stop (imported, but not yet moved away)
// is known and not imported twice. The record is inserted inside the
// import's transaction, so that it is there exactly when the file's entries
// are. Touches only that keyed file, through the keyword layer; hashes with
// OpenSSL's libcrypto.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/status.h"
#include "records/field_types.h"

namespace shiptab {

constexpr char kImportedFilesName[] = "upsorder.dat";

struct ImportedFileRecord {
  uint8_t sha256[32];  // SHA-256 of the file's bytes
  Le64 size;           // its length in bytes
  char name[64];       // its name in the watched folder, blank-padded (cut at 64)
  Le64 importedAt;     // when: seconds since 1970-01-01 UTC
  Le32 entries;        // entries it added to the log
  Le64 charges;        // their charges (Currency)
};
static_assert(sizeof(ImportedFileRecord) == 124);
static_assert(offsetof(ImportedFileRecord, size) == 32);
static_assert(offsetof(ImportedFileRecord, name) == 40);
static_assert(offsetof(ImportedFileRecord, importedAt) == 104);

// Key 0: the first 104 bytes (hash, size, name) as one unique string key.
constexpr uint16_t kImportedFileKeyLength = offsetof(ImportedFileRecord, importedAt);

// The record of the file `name` holding `content`, importedAt 0 and no
// entries yet.
ImportedFileRecord IdentifyFile(std::string_view name, std::string_view content);

// The imported-files file, opened (created when missing) while the value
// lives.
class ImportedFiles {
 public:
  ImportedFiles() = default;
  ~ImportedFiles();
  ImportedFiles(const ImportedFiles&) = delete;
  ImportedFiles& operator=(const ImportedFiles&) = delete;

  // Opens "upsorder.dat" in the current directory, creating it when it is
  // missing. Unavailable without a record manager.
  Status Open();

  // The record of the file identified as `file` when it was imported: its
  // importedAt, entries and charges filled in. NotFound when it was not.
  Result<ImportedFileRecord> Find(const ImportedFileRecord& file);

  // Records `file` as imported (meant inside the import's transaction).
  // Duplicate when it is recorded already.
  Status Record(ImportedFileRecord file);

 private:
  std::string name_ = kImportedFilesName;
  bool open_ = false;
};

}  // namespace shiptab
