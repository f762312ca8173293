// The DOS file services the system relies on, on a POSIX file system: names
// given as DOS gave them ("UpsHist.dat") matched case-insensitively in the
// current directory, new files created in lower case (except "LABELSET.DAT"),
// deletion and renaming that take the storage engine's side files along, and
// fixed-length record files read and written by record number.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

namespace shiptab {

// The absolute path of a DOS-style name in the current directory: the
// existing entry whose name matches case-insensitively (blanks around the
// name ignored), otherwise the path a new file gets (the name in lower case,
// except "LABELSET.DAT", which keeps its upper case). A name holding a
// directory part is resolved the same way in that directory.
std::string ResolveDosPath(std::string_view dosName);

// True when a file of that name exists (case-insensitive match).
bool DosFileExists(std::string_view dosName);

// Which file a name stands for: its device and inode; both 0 for none.
struct FileIdentity {
  uint64_t device = 0;
  uint64_t inode = 0;
  bool operator==(const FileIdentity&) const = default;
};

// The identity of the file of that name (not followed through a link), or
// the empty one when there is none: a file deleted and made again under the
// same name has another.
FileIdentity DosFileIdentity(std::string_view dosName);

// Deletes the file and the engine's side files (kSideFileSuffixes of
// side_files.h). Returns false when the file did not exist; throws
// PlatformFailure on any other failure, a directory that cannot be synced
// afterwards included.
bool DeleteDosFile(std::string_view dosName);

// Renames a file with its side files; any side file left under the new name
// is removed first so a new file never meets an old journal. Returns false
// when `from` does not exist; throws PlatformFailure on any other failure.
bool RenameDosFile(std::string_view from, std::string_view to);

// A file of fixed-length records: record n of length L at byte L x (n - 1).
// Opening creates the file when it is missing. Failures throw PlatformFailure.
class FixedRecordFile {
 public:
  FixedRecordFile() = default;
  FixedRecordFile(std::string_view dosName, uint32_t recordLength) { Open(dosName, recordLength); }
  ~FixedRecordFile();
  FixedRecordFile(const FixedRecordFile&) = delete;
  FixedRecordFile& operator=(const FixedRecordFile&) = delete;
  FixedRecordFile(FixedRecordFile&& other) noexcept;
  FixedRecordFile& operator=(FixedRecordFile&& other) noexcept;

  void Open(std::string_view dosName, uint32_t recordLength);
  void Close();
  bool isOpen() const { return fd_ >= 0; }
  uint32_t recordLength() const { return recordLength_; }
  // Number of whole records in the file.
  uint32_t RecordCount() const;
  // Reads record `number` (1-based) into `buffer` (recordLength bytes); bytes
  // beyond the end of the file read as zero. Returns false when the record
  // lies wholly beyond the end. Record 0 throws "Bad record number".
  bool Read(uint32_t number, void* buffer) const;
  // Writes record `number` (1-based), extending the file as needed, and
  // makes it durable.
  void Write(uint32_t number, const void* buffer);

 private:
  int fd_ = -1;
  uint32_t recordLength_ = 0;
  std::string path_;
};

}  // namespace shiptab
