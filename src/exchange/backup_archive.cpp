// Writing and unpacking gzipped tar archives of backups with libarchive.
#include "exchange/backup_archive.h"

#include <archive.h>
#include <archive_entry.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <set>

#include "exchange/backup_files.h"
#include "platform/progress_line.h"
#include "platform/unique_fd.h"

namespace shiptab {
namespace {

// Streams a folder's files into a gzipped tar archive and unpacks such an archive into an open
// folder. The two directions share one rule of order: WriteArchive puts the MANIFEST first, and
// UnpackArchive reads it before the other entries to learn which names to accept. An entry passes
// RefusedEntry before a file is created for it. Contents move through a fixed buffer, so memory
// use does not grow with file size. The deleters let unique_ptr free libarchive's objects on early
// returns too.
struct FreeWriter {
  void operator()(archive* a) const { archive_write_free(a); }
};
struct FreeReader {
  void operator()(archive* a) const { archive_read_free(a); }
};
struct FreeEntry {
  void operator()(archive_entry* e) const { archive_entry_free(e); }
};


Status ArchiveFailure(archive* a, const std::string& what) {
  const char* text = archive_error_string(a);
  // libarchive keeps the errno of the failed system call, so a full disk can be told from other
  // failures.
  if (archive_errno(a) == ENOSPC) return Status::Full("the disk is full");
  return Status::IoError(what + ": " + (text ? text : "failed"));
}

Status AppendFile(archive* a, int dirFd, const std::string& name, ProgressLine& progress, uint64_t& done) {
  UniqueFd fd(openat(dirFd, name.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
  struct stat info {};
  // The size and type come from the open descriptor, so they describe the very file that is read
  // below.
  if (fd.get() < 0 || fstat(fd.get(), &info) != 0 || !S_ISREG(info.st_mode)) {
    return Status::IoError("cannot read " + name + " for the archive");
  }
  std::unique_ptr<archive_entry, FreeEntry> entry(archive_entry_new());
  archive_entry_set_pathname(entry.get(), name.c_str());
  archive_entry_set_filetype(entry.get(), AE_IFREG);
  // Drops execute bits and all access for others: 0644 is stored as 0640.
  archive_entry_set_perm(entry.get(), info.st_mode & 0660);
  // The size goes into the header ahead of the data, so exactly this many bytes must follow.
  archive_entry_set_size(entry.get(), info.st_size);
  archive_entry_set_mtime(entry.get(), info.st_mtim.tv_sec, info.st_mtim.tv_nsec);
  if (archive_write_header(a, entry.get()) != ARCHIVE_OK) return ArchiveFailure(a, "cannot add " + name);
  std::vector<char> buffer(1 << 20);
  int64_t left = info.st_size;
  while (left > 0) {
    // Never asks for more than is left, so a file that has grown since fstat does not overrun its
    // entry.
    ssize_t n = read(fd.get(), buffer.data(), static_cast<size_t>(std::min<int64_t>(left, buffer.size())));
    if (n < 0 && errno == EINTR) continue;
    // End of file counts as failure too: bytes are still owed to the size in the header.
    if (n <= 0) return Status::IoError("cannot read " + name + " for the archive");
    if (archive_write_data(a, buffer.data(), static_cast<size_t>(n)) != n) {
      return ArchiveFailure(a, "cannot add " + name);
    }
    left -= n;
    // done runs on across files, so the progress line shows the total for the archive.
    done += static_cast<uint64_t>(n);
    progress.Update(done);
  }
  return Status::Ok();
}

// Why `name` may not be unpacked; "" when it may.
std::string RefusedName(const std::string& name) {
  if (name.empty()) return "an entry without a name";
  if (name[0] == '/') return "an absolute path";
  // Tested before the plain slash so that the message fits: "a/../b" is reported as leaving the
  // folder, "a/b" as a path into one.
  if (name == ".." || name.starts_with("../") || name.find("/../") != std::string::npos || name.ends_with("/..")) {
    return "a path out of the folder (..)";
  }
  if (name.find('/') != std::string::npos) return "a path into a folder";
  if (name[0] == '.') return "a hidden name";
  if (name.size() > 255) return "a name too long";
  return "";
}

// Why the entry may not be unpacked ("" when it may); its name in `name`.
std::string RefusedEntry(archive_entry* entry, const std::set<std::string>& listed, bool first, std::string& name) {
  const char* path = archive_entry_pathname(entry);
  // Set before any refusal, since the caller quotes the name in its message.
  name = path ? path : "";
  if (std::string why = RefusedName(name); !why.empty()) return why;
  // libarchive reports link targets apart from the file type, so the test for a regular file does
  // not replace this one.
  if (archive_entry_hardlink(entry) || archive_entry_symlink(entry)) return "a link";
  if (archive_entry_filetype(entry) != AE_IFREG) return "not a regular file";
  // The list is still empty at the first entry, so that entry is judged by its name alone. A
  // second MANIFEST fails the next test, because ListedNames never puts that name in the list.
  if (first) return name == kManifestName ? "" : std::string("the first entry is not the ") + kManifestName;
  if (!listed.count(name)) return std::string("not in the ") + kManifestName;
  return "";
}

// The entry's data into the new file `name` of `dirFd`, readable by the
// folder's group when the folder is (a shared record manager reads it).
Status WriteEntryData(archive* a, int dirFd, const std::string& name) {
  UniqueFd fd(openat(dirFd, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
  if (fd.get() < 0) {
    // O_EXCL makes creation fail for a name already unpacked, which exposes a repeated entry
    // instead of overwriting the first.
    if (errno == EEXIST) return Status::Corrupt(name + ": in the archive twice");
    return Status::IoError("cannot unpack " + name + ": " + std::strerror(errno));
  }
  struct stat folder {};
  // Only the group's read and write bits are taken over: a folder of mode 0750 gives files of
  // 0640, one of 0700 gives 0600.
  if (fstat(dirFd, &folder) != 0 || fchmod(fd.get(), 0600 | (folder.st_mode & 0060)) != 0) {
    return Status::IoError("cannot set the mode of " + name + ": " + std::strerror(errno));
  }
  std::vector<char> buffer(1 << 20);
  for (;;) {
    la_ssize_t n = archive_read_data(a, buffer.data(), buffer.size());
    if (n == 0) break;
    if (n < 0) return Status::Corrupt("the archive is damaged or cut short at " + name);
    // write may accept fewer bytes than offered, so the rest is sent until the block is done.
    for (la_ssize_t done = 0; done < n;) {
      ssize_t w = write(fd.get(), buffer.data() + done, static_cast<size_t>(n - done));
      if (w < 0 && errno == EINTR) continue;
      if (w < 0) return errno == ENOSPC ? Status::Full("the disk is full") : Status::IoError("cannot unpack " + name);
      done += w;
    }
  }
  return Status::Ok();
}

Status ListedNames(int dirFd, std::set<std::string>& listed) {
  // Addresses the folder through its open descriptor, so the MANIFEST is read from the directory
  // it was just written to, even if the path has changed.
  auto manifest = ReadManifest("/proc/self/fd/" + std::to_string(dirFd));
  if (!manifest.ok()) return Status::Corrupt(manifest.status().message());
  for (const auto& [name, sum] : *manifest) {
    // Listed names meet the same rules as entry names. Allowing the MANIFEST to list itself would
    // let a second one through RefusedEntry.
    if (!RefusedName(name).empty() || name == kManifestName) {
      return Status::Corrupt(std::string(kManifestName) + " lists \"" + name + "\", which no backup holds");
    }
    listed.insert(name);
  }
  return Status::Ok();
}

}  // namespace

// The suffix alone is 7 characters, so at least one must precede it: "a.tar.gz" has 8.
bool IsArchiveName(const std::string& path) { return path.size() > 7 && path.ends_with(".tar.gz"); }

Status WriteArchive(int dirFd, const std::vector<std::string>& names, int out) {
  std::unique_ptr<archive, FreeWriter> a(archive_write_new());
  // gzip's fastest level: more than twice the default level's speed, the
  // archive little larger (keyed files compress well).
  if (!a || archive_write_add_filter_gzip(a.get()) != ARCHIVE_OK ||
      archive_write_set_filter_option(a.get(), "gzip", "compression-level", "1") != ARCHIVE_OK ||
      archive_write_set_format_pax_restricted(a.get()) != ARCHIVE_OK ||
      archive_write_open_fd(a.get(), out) != ARCHIVE_OK) {
    return ArchiveFailure(a.get(), "cannot write the archive");
  }
  std::vector<std::string> ordered = names;
  // UnpackArchive refuses an archive that starts with anything else. The partition is stable, so
  // the other files keep the order given.
  std::stable_partition(ordered.begin(), ordered.end(), [](const std::string& n) { return n == kManifestName; });
  ProgressLine progress("writing the archive", "bytes");
  uint64_t done = 0;
  for (const std::string& name : ordered) {
    Status status = AppendFile(a.get(), dirFd, name, progress, done);
    if (!status.ok()) return status;
  }
  progress.Clear();
  // Closing writes the end of the tar and the last compressed bytes, so it can fail by itself and
  // has to come before the sync.
  if (archive_write_close(a.get()) != ARCHIVE_OK) return ArchiveFailure(a.get(), "cannot write the archive");
  if (fsync(out) != 0) {
    return errno == ENOSPC ? Status::Full("the disk is full") : Status::IoError("cannot sync the archive");
  }
  return Status::Ok();
}

Status UnpackArchive(const std::string& path, int dirFd) {
  UniqueFd in(open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (in.get() < 0) return Status::NotFound("cannot open " + path + ": " + std::strerror(errno));
  std::unique_ptr<archive, FreeReader> a(archive_read_new());
  // Just gzip and tar are enabled, so libarchive does not recognise other formats here.
  if (!a || archive_read_support_filter_gzip(a.get()) != ARCHIVE_OK ||
      archive_read_support_format_tar(a.get()) != ARCHIVE_OK ||
      archive_read_open_fd(a.get(), in.get(), 1 << 16) != ARCHIVE_OK) {
    return Status::Corrupt(path + " is no gzipped tar archive");
  }
  std::set<std::string> listed;
  for (bool first = true;; first = false) {
    archive_entry* entry = nullptr;
    const int code = archive_read_next_header(a.get(), &entry);
    if (code == ARCHIVE_EOF) {
      // The end before any entry means there was no MANIFEST; later on it is the normal end.
      if (first) return Status::Corrupt(path + " is empty");
      break;
    }
    if (code != ARCHIVE_OK) return Status::Corrupt(path + " is damaged or cut short");
    std::string name;
    if (std::string why = RefusedEntry(entry, listed, first, name); !why.empty()) {
      return Status::Corrupt(path + ": entry \"" + name + "\" refused: " + why);
    }
    Status status = WriteEntryData(a.get(), dirFd, name);
    // Runs right after the first entry is written, so the list is filled before the second entry
    // is judged.
    if (status.ok() && first) status = ListedNames(dirFd, listed);
    if (!status.ok()) return status;
  }
  return Status::Ok();
}

Result<std::unique_ptr<PartialFolder>> UnpackIntoPartial(const std::string& path, const std::string& beside,
                                                         const struct stat* like) {
  auto folder = PartialFolder::Make(beside, like);
  if (!folder.ok()) return folder.status();
  UniqueFd dir(open((*folder)->path().c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (dir.get() < 0) return Status::IoError("cannot open " + (*folder)->path() + ": " + std::strerror(errno));
  Status status = UnpackArchive(path, dir.get());
  if (!status.ok()) return status;
  // Ownership passes to the caller with the folder still under its partial name; giving it a final
  // name is left to the caller.
  return std::move(*folder);
}

}  // namespace shiptab
