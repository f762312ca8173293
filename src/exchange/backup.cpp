// Taking a backup: the folder made beside the destination, the snapshot,
// the fixed-length files under their locks, the MANIFEST, the rename.
#include "exchange/backup.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <iostream>
#include <thread>

#include "desk/desk_lock.h"
#include "exchange/backup_archive.h"
#include "exchange/backup_files.h"
#include "exchange/following_hasher.h"
#include "exchange/partial_folder.h"
#include "platform/progress_line.h"
#include "platform/unique_fd.h"
#include "recmgr/backup_snapshot.h"
#include "records/snapshot_request.h"

namespace shiptab {
namespace {

namespace fs = std::filesystem;

// Builds a backup in a partial folder and gives it its name as a late step. TakeBackup settles the
// final name, has FillBackup gather the files, renames the result and syncs the parent folder.
// Within FillBackup the snapshot's callback feeds a hasher while the copy runs; CopyFixedFiles
// then adds the remaining files, and the MANIFEST comes after them. One BackupReport is passed
// through the stages and collects their counts and times. A failed stage returns its Status before
// the rename, and older backups are pruned after the new one is in place.
std::string Errno(const std::string& what) { return what + ": " + std::strerror(errno); }


// The time is UTC and its fields have fixed widths from year down to second, so sorting names as
// text sorts them by time. KeepNewest depends on this.
std::string BackupNameForNow() {
  std::time_t now = std::time(nullptr);
  std::tm utc{};
  gmtime_r(&now, &utc);
  char name[40];
  std::strftime(name, sizeof name, "shiptab-%Y%m%d-%H%M%S", &utc);
  return name;
}

bool IsBackupName(const std::string& name) {
  // The length is 8 for the prefix, 8 for the date, 1 for the dash at index 16 and 6 for the time,
  // 23 in all. Entries with other names in the folder are thereby left out of the pruning.
  return name.size() == 23 && name.compare(0, 8, "shiptab-") == 0 && name[16] == '-' &&
         std::all_of(name.begin() + 8, name.end(), [](char c) { return c == '-' || (c >= '0' && c <= '9'); });
}

// Takes the directory lock shared, telling once when an import or a
// finalisation holds it, giving up after `seconds`.
Status HoldDirectoryLock(DeskLock& lock, const std::string& dataDir, int seconds) {
  // The steady clock keeps the wait at its length when the system time is set meanwhile.
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  bool told = false;
  while (DeskLock::HeldExclusivelyElsewhere(dataDir)) {
    if (!told) {
      std::cerr << "shiptab-data: a finalization or an import runs in " << dataDir
                << "; the backup waits for it to end\n";
      told = true;
    }
    if (std::chrono::steady_clock::now() > until) {
      return Status::Locked("a finalization or an import in " + dataDir + " did not end within " +
                            std::to_string(seconds) + " s");
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
  }
  // The loop above only looks and holds nothing, so another process may take the lock after the
  // last look; the result has to be checked.
  if (lock.HoldShared() != DeskLock::Result::kTaken) return Status::Locked(lock.problem());
  return Status::Ok();
}

// The settings record's lock (shared_settings.h), for reading: no desk
// changes the counters while it is held. A FIFO under the name is not
// waited on (the copy then refuses it).
class SettingsReadLock {
 public:
  explicit SettingsReadLock(const std::string& path)
      : fd_(open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC)) {
    // Zeroed, so that l_start and l_len of 0 cover the whole file; l_pid must also be 0 for an
    // open-file-description lock.
    struct flock lock {};
    lock.l_type = F_RDLCK;
    lock.l_whence = SEEK_SET;
    // The call sleeps while a writer holds the lock, and starts again when a signal interrupts it.
    while (fd_ >= 0 && fcntl(fd_, F_OFD_SETLKW, &lock) != 0 && errno == EINTR) {
    }
  }
  ~SettingsReadLock() {
    // The lock belongs to this open file description, so closing the descriptor releases it.
    if (fd_ >= 0) close(fd_);
  }
  // A copy would close the same descriptor a second time.
  SettingsReadLock(const SettingsReadLock&) = delete;
  SettingsReadLock& operator=(const SettingsReadLock&) = delete;

 private:
  int fd_;
};

Status CopyFixedFiles(const std::string& dataDir, const std::string& into, int lockWaitSeconds,
                      BackupReport& report) {
  // Lives until the function returns, so the shared directory lock spans the copying of all the
  // files, not each one singly.
  DeskLock lock(dataDir);
  Status held = HoldDirectoryLock(lock, dataDir, lockWaitSeconds);
  if (!held.ok()) return held;
  UniqueFd from(open(dataDir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  UniqueFd to(open(into.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (from.get() < 0 || to.get() < 0) return Status::IoError(Errno("cannot open " + dataDir));
  for (const FixedFile& file : FixedFilesOfDataDirectory()) {
    // The name as it is spelled on disk, which is also the name the copy gets. A file that is
    // absent is skipped and is no error.
    std::string name = FindIgnoringCase(dataDir, file.name);
    if (name.empty()) continue;
    // Declared inside the loop, so the settings lock is held for the copy of that one file and
    // released before the next.
    std::unique_ptr<SettingsReadLock> settingsLock;
    if (file.settings) settingsLock = std::make_unique<SettingsReadLock>(dataDir + "/" + name);
    Result<uint64_t> bytes = recmgr::CopyPlainFile(from.get(), to.get(), name);
    if (!bytes.ok()) {
      // The file can vanish between the lookup and the copy; it then counts as absent.
      if (bytes.status().Is(Status::Code::kNotFound)) continue;
      return bytes.status();
    }
    ++report.files;
    report.bytes += *bytes;
  }
  return Status::Ok();
}

// Removes the oldest backups of `folder` beyond the newest `keep`.
void KeepNewest(const std::string& folder, int keep, BackupReport& report) {
  std::vector<std::string> backups;
  std::error_code error;
  // With an error code passed, a folder that cannot be opened gives an empty loop, and nothing is
  // removed.
  for (const auto& entry : fs::directory_iterator(folder, error)) {
    std::string name = entry.path().filename().string();
    if (IsBackupName(name) && entry.is_directory(error)) backups.push_back(name);
  }
  std::sort(backups.begin(), backups.end());
  // Adding keep to i, rather than subtracting it from the unsigned size, avoids wrapping below
  // zero. With 5 backups and keep 3, indexes 0 and 1 go; with 2 backups the loop does not run.
  for (size_t i = 0; i + static_cast<size_t>(keep) < backups.size(); ++i) {
    fs::remove_all(fs::path(folder) / backups[i], error);
    // A removal that fails is left out of the report and does not fail the backup, which is
    // complete by now.
    if (!error) report.removed.push_back(backups[i]);
  }
}

Result<std::string> FinalName(const BackupOptions& options) {
  fs::path destination = fs::absolute(options.destination).lexically_normal();
  // A trailing slash leaves an empty last component: "/b/day/" becomes "/b/day", so that the
  // parent taken later is "/b" and not the destination itself.
  if (destination.filename().empty()) destination = destination.parent_path();
  if (options.keep > 0) {
    std::error_code error;
    fs::create_directories(destination, error);
    if (error) return Status::IoError("cannot make " + destination.string() + ": " + error.message());
    destination /= BackupNameForNow();
  }
  struct stat info {};
  // lstat also finds a symbolic link whose target is missing. This check stops early, before any
  // copying; the no-replace rename decides in the end. Two kept backups begun in the same second
  // get the same name, and the later one can stop here.
  if (lstat(destination.c_str(), &info) == 0) return Status::Exists(destination.string() + " exists already");
  return destination.string();
}

// The keyed files' snapshot, the fixed-length files and the MANIFEST, into
// the folder `into`, synced.
Status FillBackup(const std::string& dataDir, const std::string& into, const BackupOptions& options,
                  BackupReport& report) {
  SnapshotRequest request;
  request.from = dataDir;
  request.into = into;
  std::string journal = FindIgnoringCase(dataDir, kFinalisationJournalFile);
  // The journal is requested under its constant name even when the lookup finds none.
  request.copies.push_back(journal.empty() ? kFinalisationJournalFile : journal);
  const auto start = std::chrono::steady_clock::now();
  FollowingHasher hasher(into);
  ProgressLine progress("backing up", "bytes");
  uint64_t copied = 0;  // bytes of the files finished so far
  Result<SnapshotAnswer> snapshot = RequestSnapshot(request, [&](const SnapshotAnswer& part) {
    // Counted afresh at each call, while copied accumulates. With 300 bytes in finished files and
    // 50 in a growing one, the line shows 350.
    uint64_t growing = 0;
    for (const SnapshotFile& file : part.files) {
      hasher.Finished(file.name, file.bytes);
      copied += file.bytes;
    }
    for (const SnapshotFile& file : part.progress) {
      hasher.Grown(file.name, file.bytes);
      growing += file.bytes;
    }
    progress.Update(copied + growing);
  });
  progress.Clear();
  if (!snapshot.ok()) return snapshot.status();
  auto sums = hasher.Sums();
  if (!sums.ok()) return sums.status();
  report.heldMicroseconds = snapshot->heldMicroseconds;
  report.momentMicroseconds = snapshot->momentMicroseconds;
  for (const SnapshotFile& file : snapshot->files) {
    ++report.files;
    report.bytes += file.bytes;
  }
  report.snapshotSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  Status status = CopyFixedFiles(dataDir, into, options.lockWaitSeconds, report);
  const auto summing = std::chrono::steady_clock::now();
  // These sums cover the files the snapshot reported; the fixed-length files were copied later and
  // never passed to the hasher.
  if (status.ok()) status = WriteManifest(into, *sums);
  report.sumSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - summing).count();
  // Comes last so that the MANIFEST's directory entry is synced along with the others.
  if (status.ok()) status = SyncDirectoryEntries(into);
  return status;
}

constexpr char kArchiveAside[] = ".archive";

// The archive of the files of `folder`, written and synced inside it under
// a hidden name, of the data directory's mode, then renamed to `final`.
Status NameArchive(const std::string& folder, const std::string& final, const struct stat& data,
                   BackupReport& report) {
  UniqueFd dir(open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (dir.get() < 0) return Status::IoError(Errno("cannot open " + folder));
  UniqueFd out(openat(dir.get(), kArchiveAside, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
  if (out.get() < 0) return Status::IoError(Errno("cannot write the archive beside " + final));
  if ((data.st_mode & S_IWGRP) && fchown(out.get(), static_cast<uid_t>(-1), data.st_gid) != 0) {
    // Not a member of the data directory's group: the archive stays private.
  }
  if (fchmod(out.get(), 0600 | (data.st_mode & 0060)) != 0) {
    return Status::IoError(Errno("cannot set the mode of " + final));
  }
  Status status = WriteArchive(dir.get(), RegularFilesIn(folder), out.get());
  if (!status.ok()) return status;
  struct stat written {};
  // The size is for the report alone; if it cannot be read, archiveBytes stays 0 and the backup
  // goes on.
  if (fstat(out.get(), &written) == 0) report.archiveBytes = static_cast<uint64_t>(written.st_size);
  // WriteArchive has synced the data by now, so the final name does not appear ahead of the
  // contents. The rename fails if the name has been taken since FinalName looked.
  if (renameat2(dir.get(), kArchiveAside, AT_FDCWD, final.c_str(), RENAME_NOREPLACE) != 0) {
    return Status::IoError(Errno("cannot name the backup " + final));
  }
  return Status::Ok();
}

}  // namespace

Result<BackupReport> TakeBackup(const std::string& dataDirGiven, const BackupOptions& options) {
  std::error_code error;
  const std::string dataDir = fs::canonical(dataDirGiven, error).string();
  struct stat data {};
  if (error || stat(dataDir.c_str(), &data) != 0) return Status::NotFound("no data directory " + dataDirGiven);
  Result<std::string> final = FinalName(options);
  if (!final.ok()) return final.status();
  const std::string parent = fs::path(*final).parent_path().string();
  BackupReport report;
  // Must come before this run makes its own partial folder.
  report.stale = RemoveStalePartials(parent);
  auto partial = PartialFolder::Make(*final, &data);
  if (!partial.ok()) return partial.status();
  const std::string& folder = (*partial)->path();
  Status status = FillBackup(dataDir, folder, options, report);
  if (!status.ok()) return status;
  if (IsArchiveName(*final)) {
    // Here just the archive moves out; the folder keeps its partial name, so Named is not called
    // on this path.
    status = NameArchive(folder, *final, data, report);
    if (!status.ok()) return status;
  } else {
    // The folder lies beside the destination, on the same file system, so one rename shows the
    // whole backup at once.
    if (renameat2(AT_FDCWD, folder.c_str(), AT_FDCWD, final->c_str(), RENAME_NOREPLACE) != 0) {
      return Status::IoError(Errno("cannot name the backup " + *final));
    }
    (*partial)->Named();
  }
  // The rename is an entry in the parent folder and may be lost in a power cut until that folder
  // is synced.
  status = SyncDirectoryEntries(parent);
  if (!status.ok()) return status;
  report.path = *final;
  // Pruning waits until the new backup is named and synced, so a failed run costs no older backup.
  // The new one counts: keep 3 leaves it and two others.
  if (options.keep > 0) KeepNewest(parent, options.keep, report);
  return report;
}

}  // namespace shiptab
