// The files of a data directory, their sums and the MANIFEST.
#include "exchange/backup_files.h"

#include <dirent.h>
#include <fcntl.h>
#include <openssl/evp.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>

namespace shiptab {
namespace {

// Lists, finds and hashes the files of a directory, and writes and reads the MANIFEST that ties
// names to sums. WriteManifest takes its names from RegularFilesIn and the sums it was not given
// from Sha256OfFile; ReadManifest accepts the same line layout and hands back the pairs. No state
// is kept between calls. Failing system calls are reported through errno, so the code saves errno
// before close(), which may change it, and puts it back before building the message.
std::string Errno(const std::string& what) { return what + ": " + std::strerror(errno); }

struct FreeDigest {
  void operator()(EVP_MD_CTX* context) const { EVP_MD_CTX_free(context); }
};

}  // namespace

const std::vector<FixedFile>& FixedFilesOfDataDirectory() {
  // The columns are those of FixedFile: name, record length, most records (0 for any number),
  // settings lock. So upszone.dat holds at most 192 records of 12 bytes, 2304 bytes in all, and
  // upsshipr.dat a single record of 298.
  static const std::vector<FixedFile> files = {
      {"upszone.dat", 12, 192, false},  {"upsczone.dat", 9, 168, false}, {"upsrates.dat", 560, 0, false},
      {"upsshipr.dat", 298, 1, true},   {"upsno.dat", 10, 0, false},     {"LABELSET.DAT", 8, 0, false},
  };
  return files;
}

bool IsWellKnownKeyedName(const std::string& name) {
  for (const char* known : {"shiptab.dat", "upshist.dat", "upsbill.dat", "upscust.dat"}) {
    if (strcasecmp(name.c_str(), known) == 0) return true;
  }
  return false;
}

// A directory that cannot be opened gives "", the same as no match.
std::string FindIgnoringCase(const std::string& dir, const std::string& name) {
  std::string found;
  if (DIR* d = opendir(dir.c_str())) {
    while (dirent* entry = readdir(d)) {
      // A match in other case is kept while the scan goes on: looking for "upsno.dat", "UPSNO.DAT"
      // is returned only if no entry is spelled exactly so. Among several inexact matches the last
      // one read stays.
      if (strcasecmp(entry->d_name, name.c_str()) == 0) found = entry->d_name;
      if (found == name) break;  // the exact name wins
    }
    closedir(d);
  }
  return found;
}

std::vector<std::string> RegularFilesIn(const std::string& dir) {
  std::vector<std::string> names;
  if (DIR* d = opendir(dir.c_str())) {
    while (dirent* entry = readdir(d)) {
      struct stat info {};
      std::string name = entry->d_name;
      // The dot test also drops "." and "..". AT_SYMLINK_NOFOLLOW examines a link itself, so a
      // link to a regular file is not listed; an entry that vanishes before it is examined is
      // passed over.
      if (name[0] == '.' || fstatat(dirfd(d), entry->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0) continue;
      if (S_ISREG(info.st_mode)) names.push_back(name);
    }
    closedir(d);
  }
  // readdir gives no particular order; sorting makes the MANIFEST's lines come out the same for
  // the same files.
  std::sort(names.begin(), names.end());
  return names;
}

Result<std::string> Sha256OfFile(const std::string& path) {
  // O_NOFOLLOW makes the open fail when the last part of the path is a symbolic link, in keeping
  // with RegularFilesIn, which leaves links out.
  int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return Status::IoError(Errno("cannot read " + path));
  posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
  std::unique_ptr<EVP_MD_CTX, FreeDigest> context(EVP_MD_CTX_new());
  bool ok = context && EVP_DigestInit_ex(context.get(), EVP_sha256(), nullptr) == 1;
  std::vector<unsigned char> buffer(1 << 20);
  while (ok) {
    ssize_t n = read(fd, buffer.data(), buffer.size());
    // A read interrupted by a signal is repeated; it is neither the end of the file nor an error.
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      ok = n == 0;
      break;
    }
    ok = EVP_DigestUpdate(context.get(), buffer.data(), static_cast<size_t>(n)) == 1;
  }
  const int error = errno;
  close(fd);
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  if (!ok || EVP_DigestFinal_ex(context.get(), digest, &length) != 1) {
    errno = error;
    return Status::IoError(Errno("cannot read " + path));
  }
  static const char kHex[] = "0123456789abcdef";
  std::string hex;
  for (unsigned int i = 0; i < length; ++i) {
    // The high four bits come first: byte 0xa7 gives 10, then 7, so "a7". The 32 bytes of a
    // SHA-256 sum become the 64 characters that ReadManifest expects.
    hex += kHex[digest[i] >> 4];
    hex += kHex[digest[i] & 15];
  }
  return hex;
}

Status WriteManifest(const std::string& dir, const std::map<std::string, std::string>& known) {
  std::string text;
  for (const std::string& name : RegularFilesIn(dir)) {
    // The MANIFEST cannot hold its own sum, so it gets no line.
    if (name == kManifestName) continue;
    auto given = known.find(name);
    Result<std::string> sum =
        given != known.end() ? Result<std::string>(given->second) : Sha256OfFile(dir + "/" + name);
    if (!sum.ok()) return sum.status();
    text += *sum + "  " + name + "\n";
  }
  const std::string path = dir + "/" + kManifestName;
  // The file is created only after every sum is known, so a file that cannot be read leaves no
  // MANIFEST behind. O_EXCL refuses to write over one that already exists.
  int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0640);
  if (fd < 0) return Status::IoError(Errno("cannot write " + path));
  bool ok = write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size()) && fsync(fd) == 0;
  const int error = errno;
  close(fd);
  errno = error;
  if (!ok) return error == ENOSPC ? Status::Full("the disk is full") : Status::IoError(Errno("cannot write " + path));
  return Status::Ok();
}

Result<std::vector<std::pair<std::string, std::string>>> ReadManifest(const std::string& dir) {
  std::ifstream in(dir + "/" + kManifestName);
  if (!in) return Status::NotFound(dir + " has no " + kManifestName);
  std::vector<std::pair<std::string, std::string>> entries;
  std::string line;
  int number = 0;
  while (std::getline(in, line)) {
    ++number;
    // 64 digits, two spaces and a name of at least one character make 67. The first character that
    // is not a lower-case hexadecimal digit must be the space at position 64; any earlier one lies
    // in the sum. The name starts at 66 and may hold no slash.
    if (line.size() < 67 || line.compare(64, 2, "  ") != 0 ||
        line.find_first_not_of("0123456789abcdef") < 64 || line.find('/', 66) != std::string::npos) {
      return Status::Corrupt(std::string(kManifestName) + " line " + std::to_string(number) + " is damaged");
    }
    // The pair is turned round, name before sum. Pairs keep the order of the lines, and an empty
    // MANIFEST gives an empty list, not an error.
    entries.emplace_back(line.substr(66), line.substr(0, 64));
  }
  return entries;
}

// Syncing a file does not by itself make its name in the directory durable; that takes an fsync of
// the directory, for which a read-only descriptor is enough.
Status SyncDirectoryEntries(const std::string& dir) {
  int fd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return Status::IoError(Errno("cannot open " + dir));
  bool ok = fsync(fd) == 0;
  const int error = errno;
  close(fd);
  errno = error;
  return ok ? Status::Ok() : Status::IoError(Errno("cannot sync " + dir));
}

}  // namespace shiptab
