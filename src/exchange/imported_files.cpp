// The imported-files file and the identity of an order file.
#include "exchange/imported_files.h"

#include <openssl/evp.h>

#include <cstring>

#include "platform/dos_files.h"
#include "records/keyword_layer.h"
#include "records/record_manager_status.h"

namespace shiptab {
namespace {

constexpr uint16_t kPageSize = 1024;

// Keeps a missing record manager (Unavailable) apart from a refusal (IoError, with the raw
// status). `what` is an infinitive such as "to open", so that the message reads as a sentence.
Status Refused(int16_t status, const std::string& what) {
  if (status == rm_status::kNotLoaded) return Status::Unavailable("no record manager answers (start it with recmgr)");
  return Status::IoError("the record manager refused " + what + " " + kImportedFilesName + " (status " +
                         std::to_string(status) + ")");
}

// Copies the record's leading 32 + 8 + 64 = 104 bytes. The explicit length keeps zero bytes inside
// the hash or size from ending the key early.
std::string KeyOf(const ImportedFileRecord& file) {
  return std::string(reinterpret_cast<const char*>(&file), kImportedFileKeyLength);
}

}  // namespace

ImportedFileRecord IdentifyFile(std::string_view name, std::string_view content) {
  ImportedFileRecord file;
  std::memset(&file, 0, sizeof file);
  unsigned int length = 0;
  EVP_Digest(content.data(), content.size(), file.sha256, &length, EVP_sha256(), nullptr);
  file.size = static_cast<int64_t>(content.size());
  // Names that differ only after 64 characters give the same key when the content is equal.
  SetFieldText(file.name, name);
  return file;
}

ImportedFiles::~ImportedFiles() {
  if (open_) CloseKeyedFile(name_);
}

Status ImportedFiles::Open() {
  if (open_) return Status::Ok();
  if (!DosFileExists(name_)) {
    BeginFileSpec(sizeof(ImportedFileRecord), kPageSize, 1, 0, 0, 1, kImportedFileKeyLength, 0, key_type::kString);
    CreateNewKeyedFile(name_);
    // kFileExists is no failure: the file may have appeared since the check above, and opening it
    // is all that is left.
    if (RecordManagerStatus != rm_status::kSuccess && RecordManagerStatus != rm_status::kFileExists)
      return Refused(RecordManagerStatus, "to create");
  }
  OpenKeyedFile(name_, 0, sizeof(ImportedFileRecord), sizeof(ImportedFileRecord));
  if (RecordManagerStatus != rm_status::kSuccess) return Refused(RecordManagerStatus, "to open");
  // Set only after a successful open, so a failed Open() can be tried again and the destructor
  // closes nothing that was not opened.
  open_ = true;
  return Status::Ok();
}

Result<ImportedFileRecord> ImportedFiles::Find(const ImportedFileRecord& file) {
  ImportedFileRecord found;
  std::memset(&found, 0, sizeof found);
  std::string key = KeyOf(file);
  GetByKeyword(name_, 0, found, key, "", "EQ");
  // Only this status means "not imported"; other failures stay errors, so that an unreadable file
  // is not taken for a new order.
  if (RecordManagerStatus == rm_status::kKeyNotFound) return Status::NotFound("not imported");
  if (RecordManagerStatus != rm_status::kSuccess) return Refused(RecordManagerStatus, "to read");
  return found;
}

Status ImportedFiles::Record(ImportedFileRecord file) {
  std::string key = KeyOf(file);
  InsertRecord(name_, 0, file, key, sizeof file);
  // The unique key detects the repeat during the insert itself, so this holds without a Find()
  // beforehand.
  if (RecordManagerStatus == rm_status::kDuplicateKey) return Status::Duplicate("imported already");
  if (RecordManagerStatus != rm_status::kSuccess) return Refused(RecordManagerStatus, "to write");
  return Status::Ok();
}

}  // namespace shiptab
