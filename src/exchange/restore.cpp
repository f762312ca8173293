// Restoring a backup: checks, the load into a site or the copy of the
// keyed files, the other files copied aside and renamed.
#include "exchange/restore.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "exchange/backup_archive.h"
#include "exchange/backup_files.h"
#include "exchange/partial_folder.h"
#include "exchange/verify.h"
#include "recmgr/backup_snapshot.h"
#include "recmgr/backup_sqlite.h"
#include "records/snapshot_request.h"

namespace shiptab {
namespace {

namespace fs = std::filesystem;

// The first file of `names` that `dataDir` holds already (by its DOS name,
// ignoring case), or a keyed file there; "" when none.
std::string DataAlreadyThere(const std::string& dataDir, const std::vector<std::string>& names, bool keyedToo) {
  for (const std::string& name : names) {
    std::string there = FindIgnoringCase(dataDir, name);
    if (!there.empty()) return there;
  }
  if (keyedToo) {
    for (const std::string& name : RegularFilesIn(dataDir)) {
      if (recmgr::FileLooksLikeKeyedFile(dataDir + "/" + name)) return name;
    }
  }
  return "";
}

// Copies each of `names` from `source` to `dataDir`: aside first, then all
// renamed into place, then the directory synced.
Status CopyInto(const std::string& source, const std::string& dataDir, const std::vector<std::string>& names) {
  int from = open(source.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  int to = open(dataDir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  Status status = from < 0 || to < 0 ? Status::IoError("cannot open " + source + " or " + dataDir) : Status::Ok();
  std::vector<std::string> aside;
  for (size_t i = 0; status.ok() && i < names.size(); ++i) {
    // The copy keeps the source's name inside a hidden folder of the data
    // directory, so that the rename needs no second name rule.
    std::string folder = dataDir + "/.restoring-" + std::to_string(i);
    fs::remove_all(folder);
    if (mkdir(folder.c_str(), 0700) != 0) {
      status = Status::IoError("cannot make " + folder + ": " + std::strerror(errno));
      break;
    }
    aside.push_back(folder);
    int into = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    Result<uint64_t> copied = recmgr::CopyPlainFile(from, into, names[i]);
    if (into >= 0) close(into);
    if (!copied.ok()) status = copied.status();
  }
  for (size_t i = 0; status.ok() && i < names.size(); ++i) {
    if (rename((aside[i] + "/" + names[i]).c_str(), (dataDir + "/" + names[i]).c_str()) != 0) {
      status = Status::IoError("cannot put " + names[i] + " in place: " + std::strerror(errno));
    }
  }
  for (const std::string& folder : aside) fs::remove_all(folder);
  if (from >= 0) close(from);
  if (to >= 0) close(to);
  if (status.ok()) status = SyncDirectoryEntries(dataDir);
  return status;
}

// Restores the backup folder `source`; `shown` is the backup's name in messages.
Result<RestoreReport> RestoreFolder(const std::string& source, const std::string& shown, const std::string& dataDir,
                                    bool replace) {
  auto manifest = ReadManifest(source);
  if (!manifest.ok()) return Status::InvalidArgument(shown + " is no backup: " + manifest.status().message());
  std::vector<std::string> problems = VerifyDirectory(source);
  if (!problems.empty()) {
    std::string text = shown + " does not verify, nothing was restored:";
    for (const std::string& line : problems) text += "\n  " + line;
    return Status::Corrupt(text);
  }
  std::vector<std::string> keyed, plain;
  for (const auto& [name, sum] : *manifest) (recmgr::FileLooksLikeKeyedFile(source + "/" + name) ? keyed : plain).push_back(name);

  const std::string plainThere = DataAlreadyThere(dataDir, plain, false);
  if (!plainThere.empty() && !replace) {
    return Status::Exists(dataDir + " holds data (" + plainThere + "); restore into an empty data directory");
  }
  RestoreReport report;
  SnapshotRequest load;
  load.from = source;
  load.into = dataDir;
  load.replace = replace;
  Result<SnapshotAnswer> loaded = RequestLoad(load);
  std::vector<std::string> toCopy = plain;
  if (loaded.ok()) {
    report.intoSite = true;
    report.files = keyed;
  } else if (loaded.status().Is(Status::Code::kRefused) || loaded.status().Is(Status::Code::kUnavailable)) {
    // SQLite files (or no record manager at all): the keyed files are copied.
    std::string there = DataAlreadyThere(dataDir, keyed, true);
    if (there.empty()) there = plainThere;
    if (!there.empty()) {
      return Status::Exists(dataDir + " holds data (" + there +
                            "); restore into an empty data directory (--replace applies to a site's tables)");
    }
    toCopy.insert(toCopy.begin(), keyed.begin(), keyed.end());
  } else {
    return loaded.status();
  }
  Status status = CopyInto(source, dataDir, toCopy);
  if (!status.ok()) return status;
  report.files.insert(report.files.end(), toCopy.begin(), toCopy.end());
  return report;
}

}  // namespace

Result<RestoreReport> RestoreBackup(const std::string& sourceGiven, const std::string& dataDirGiven, bool replace) {
  std::error_code error;
  const std::string source = fs::canonical(sourceGiven, error).string();
  if (error) return Status::NotFound("no backup " + sourceGiven);
  const std::string dataDir = fs::canonical(dataDirGiven, error).string();
  struct stat data {};
  if (error || stat(dataDir.c_str(), &data) != 0) return Status::NotFound("no data directory " + dataDirGiven);
  if (!IsArchiveName(source)) return RestoreFolder(source, source, dataDir, replace);
  // The archive is unpacked inside the data directory, of its mode, so that
  // the record manager may read it and its files are renamed into place.
  std::vector<std::string> stale = RemoveStalePartials(dataDir);
  auto unpacked = UnpackIntoPartial(source, dataDir + "/restore", &data);
  if (!unpacked.ok()) return Status::Corrupt(unpacked.status().message() + "; nothing was restored");
  Result<RestoreReport> report = RestoreFolder((*unpacked)->path(), source, dataDir, replace);
  if (report.ok()) report->stale = stale;
  return report;
}

}  // namespace shiptab
