// Verifying a backup or a data directory, file by file.
#include "exchange/verify.h"

#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <map>
#include <set>

#include "exchange/backup_archive.h"
#include "exchange/backup_files.h"
#include "recmgr/backup_sqlite.h"
#include "recmgr/keyed_file_check.h"

namespace shiptab {
namespace {

// The name is compared without regard to case, so a directory entry in capitals finds the same
// fixed-length file as one in small letters. The result points at an element of the list and is
// not the caller's to free; null means the name is not a fixed-length file.
const FixedFile* FixedFileNamed(const std::string& name) {
  for (const FixedFile& file : FixedFilesOfDataDirectory()) {
    if (strcasecmp(file.name, name.c_str()) == 0) return &file;
  }
  return nullptr;
}

void CheckFixedFile(const std::string& dir, const std::string& name, const FixedFile& file,
                    std::vector<std::string>& problems) {
  struct stat info {};
  if (stat((dir + "/" + name).c_str(), &info) != 0) return;
  const auto size = static_cast<uint64_t>(info.st_size);
  const std::string records = std::to_string(file.recordLength) + "-byte records";
  // The remainder shows a file cut off inside a record: 2300 bytes of 12-byte records leave 8
  // over. An empty file leaves none and passes. The length limit applies only when maxRecords is
  // not 0, and its product is taken in 64 bits so that a large record count cannot wrap.
  if (size % file.recordLength != 0) {
    problems.push_back(name + ": " + std::to_string(size) + " bytes, not a whole number of " + records);
  } else if (file.maxRecords && size > uint64_t{file.recordLength} * file.maxRecords) {
    problems.push_back(name + ": " + std::to_string(size) + " bytes, more than its " +
                       std::to_string(file.maxRecords) + " " + records);
  }
}

void CheckSums(const std::string& dir, std::vector<std::string>& problems, std::set<std::string>& listed) {
  auto manifest = ReadManifest(dir);
  if (!manifest.ok()) {
    // A directory without a manifest is taken as a data directory, so it gets no line and the
    // search for unlisted files below is not reached. Any other failure to read the manifest is a
    // problem in itself.
    if (!manifest.status().Is(Status::Code::kNotFound)) problems.push_back(manifest.status().message());
    return;
  }
  // The manifest does not have to name itself; without this the last loop would report it as an
  // unlisted file.
  listed.insert(kManifestName);
  for (const auto& [name, sum] : *manifest) {
    listed.insert(name);
    struct stat info {};
    // lstat looks at the name itself and does not follow a link, so a link whose target is gone is
    // not called missing here but goes on to the reading of its sum.
    if (lstat((dir + "/" + name).c_str(), &info) != 0) {
      problems.push_back(name + ": missing");
      continue;
    }
    Result<std::string> actual = Sha256OfFile(dir + "/" + name);
    if (!actual.ok()) {
      problems.push_back(name + ": " + actual.status().message());
    } else if (*actual != sum) {
      problems.push_back(name + ": its SHA-256 sum is not the one in " + kManifestName);
    }
  }
  // The loop above goes from the manifest to the folder; this one goes the other way and finds
  // files that no manifest line names.
  for (const std::string& name : RegularFilesIn(dir)) {
    if (!listed.count(name)) problems.push_back(name + ": not in " + std::string(kManifestName));
  }
}

// One line when the record manager holds keyed files of `dir` open.
std::string InUse(const std::string& dir) {
  std::string held;
  for (const std::string& name : RegularFilesIn(dir)) {
    const std::string path = dir + "/" + name;
    if (recmgr::FileLooksLikeKeyedFile(path) && recmgr::HeldByAnotherProcess(path)) held += (held.empty() ? "" : ", ") + name;
  }
  if (held.empty()) return "";
  return dir + ": in use: the record manager holds " + held +
         " open; take a backup (shiptab-data backup DEST) and verify that, or stop the desks";
}

}  // namespace

std::vector<std::string> VerifyDirectory(const std::string& dir) {
  std::vector<std::string> problems;
  struct stat info {};
  if (stat(dir.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) return {dir + ": no such folder"};
  // This comes before any check because files that are being written could show faults that are
  // not there. The one line then stands in for the whole result.
  if (std::string inUse = InUse(dir); !inUse.empty()) return {inUse};
  std::set<std::string> listed;
  CheckSums(dir, problems, listed);
  for (const std::string& name : RegularFilesIn(dir)) {
    const std::string path = dir + "/" + name;
    // The order of the tests decides the outcome: a file that looks keyed is checked as one
    // whatever its name, a well-known keyed name on anything else is a problem, and the size test
    // is for the remaining names. A file that fits none of these gets no line here.
    if (recmgr::FileLooksLikeKeyedFile(path)) {
      for (const std::string& line : recmgr::CheckKeyedFile(path)) problems.push_back(name + ": " + line);
    } else if (IsWellKnownKeyedName(name)) {
      problems.push_back(name + ": not a keyed file (damaged or cut short)");
    } else if (const FixedFile* fixed = FixedFileNamed(name)) {
      CheckFixedFile(dir, name, *fixed, problems);
    }
  }
  return problems;
}

std::vector<std::string> VerifyBackup(const std::string& path) {
  if (!IsArchiveName(path)) return VerifyDirectory(path);
  const char* tmp = std::getenv("TMPDIR");
  // TMPDIR counts only when it is set and not empty; otherwise /tmp is used. With TMPDIR=/var/tmp
  // the path passed on is /var/tmp/verify.
  auto unpacked = UnpackIntoPartial(path, std::string(tmp && *tmp ? tmp : "/tmp") + "/verify", nullptr);
  if (!unpacked.ok()) return {unpacked.status().message()};
  // The unpacked object stays in scope until the check has returned, and the lines are strings of
  // their own that do not depend on it.
  return VerifyDirectory((*unpacked)->path());
}

}  // namespace shiptab
