// The watched folder: one file taken at a time, the folder watched with
// inotify, stop signals read through a signalfd.
#include "exchange/order_watch.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdio.h>
#include <sys/inotify.h>
#include <sys/signalfd.h>
#include <sys/stat.h>
#include <unistd.h>
#include <dirent.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <ctime>
#include <deque>
#include <iostream>
#include <map>
#include <set>
#include <vector>

#include "exchange/imported_files.h"
#include "exchange/shipment_import.h"
#include "platform/file_modes.h"
#include "platform/unique_fd.h"

namespace shiptab {
namespace {

// Turns a folder into an import queue: WatchOrders prepares the folders, blocks the stop signals
// and opens the two descriptors, then TakeOrdersUntilStopped loops over poll. Names come from a
// folder scan or from inotify and pass through Queue to TakeOrderFile, which reads, identifies,
// imports and moves one file. The fate it reports decides whether Queue forgets the name or keeps
// it for a retry. The import is committed before the move, so a file whose move failed is found in
// the record of imported files next time and only moved.
constexpr char kDoneFolder[] = "done";
constexpr char kFailedFolder[] = "failed";
constexpr int kRetryMilliseconds = 5000;


std::string Errno(const std::string& what) { return what + ": " + std::strerror(errno); }

// "orders.csv" with suffix 2 is "orders-2.csv".
std::string Suffixed(const std::string& name, int suffix) {
  // Suffix 0 is the name itself, so the first try in MoveInto keeps it. Only the last dot counts:
  // "a.b.csv" with suffix 2 gives "a.b-2.csv". A name without a dot, or whose last dot is its
  // first character, is all stem and gets the number at its end.
  if (suffix == 0) return name;
  const size_t dot = name.rfind('.');
  const std::string stem = dot == std::string::npos || dot == 0 ? name : name.substr(0, dot);
  const std::string extension = stem.size() == name.size() ? "" : name.substr(dot);
  return stem + "-" + std::to_string(suffix) + extension;
}

// Writes `lines` as `name` of the folder `folderFd` (replacing an older
// one), with the mode of the data files of `folder`.
Status WriteErrorsFile(int folderFd, const std::string& folder, const std::string& name,
                       const std::vector<std::string>& lines) {
  const std::string path = folder + "/" + name;
  // Frees the name for the O_EXCL open below, which refuses anything already there, even a link.
  // The result is not checked: a name that could not be removed makes that open fail.
  unlinkat(folderFd, name.c_str(), 0);
  const mode_t mode = NewFileMode(folder);
  UniqueFd fd(openat(folderFd, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode));
  // The umask may have cut the mode given to openat, so fchmod sets it again in full.
  if (!fd.ok() || fchmod(fd.get(), mode) != 0) return Status::IoError(Errno("cannot write " + path));
  std::string text;
  for (const std::string& line : lines) text += line + "\n";
  if (write(fd.get(), text.data(), text.size()) != static_cast<ssize_t>(text.size()))
    return Status::IoError(Errno("cannot write " + path));
  return Status::Ok();
}

// Moves `name` of `directory` into its `folder`, under the first free name
// (suffixed when taken), writing `errors` as NAME.errors.txt beside it
// first when there are any. Returns the name it got there. The folder is
// used only as the real folder it is (a member may have put a link there).
Result<std::string> MoveInto(const std::string& directory, const std::string& name, const char* folder,
                             const std::vector<std::string>& errors) {
  const std::string target = directory + "/" + folder;
  // O_DIRECTORY with O_NOFOLLOW makes a link fail here. From now on the folder is reached through
  // this descriptor, so putting something else under its path later does not redirect the file or
  // its refusals.
  UniqueFd targetFd(open(target.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (!targetFd.ok())
    return Status::IoError(Errno("cannot move " + name + " into " + target + " (a folder is needed there)"));
  for (int suffix = 0; suffix < 10000; ++suffix) {
    const std::string moved = Suffixed(name, suffix);
    struct stat st {};
    if (fstatat(targetFd.get(), moved.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) continue;
    // The refusals are written before the rename, so a file does not turn up in the folder without
    // them; if they cannot be written, the file stays where it was.
    if (!errors.empty()) {
      if (Status written = WriteErrorsFile(targetFd.get(), target, moved + ".errors.txt", errors); !written.ok())
        return written;
    }
    // Another process may take the name after the look above. RENAME_NOREPLACE then fails with
    // EEXIST instead of overwriting that file, and the next suffix is tried.
    if (renameat2(AT_FDCWD, (directory + "/" + name).c_str(), targetFd.get(), moved.c_str(), RENAME_NOREPLACE) == 0)
      return moved;
    if (errno == EEXIST) continue;
    return Status::IoError(Errno("cannot move " + name + " into " + target));
  }
  return Status::Full("no free name for " + name + " in " + target);
}

// The bytes of a regular file `name` of `directory`, or why it is not one
// (NotFound when it is gone, InvalidArgument when it is to be refused).
Result<std::string> ReadOrderFile(const std::string& directory, const std::string& name) {
  // O_NONBLOCK keeps the open from hanging on a FIFO with a .csv name; O_NOFOLLOW turns a link
  // into ELOOP, told apart below.
  UniqueFd fd(open((directory + "/" + name).c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  if (!fd.ok() && errno == ENOENT) return Status::NotFound(name + " is gone");
  if (!fd.ok() && errno == ELOOP) return Status::InvalidArgument(name + ": a symbolic link, not an order file");
  if (!fd.ok()) return Status::IoError(Errno("cannot read " + name));
  struct stat st {};
  if (fstat(fd.get(), &st) != 0) return Status::IoError(Errno("cannot read " + name));
  // Checked on the open descriptor, not on the path, so the answer holds for the very file that is
  // read.
  if (!S_ISREG(st.st_mode)) return Status::InvalidArgument(name + ": not a regular file");
  if (st.st_size > kLargestShipmentFile)
    return Status::InvalidArgument(name + ": larger than " + std::to_string(kLargestShipmentFile >> 20) + " MiB");
  // The size is only a first guess, since the file may still grow or shrink. For 100 bytes the
  // first read fills the buffer, the loop adds 65536, the next read returns 0 and the text is cut
  // back to 100. Because there is room before each read, a 0 means the end of the file and not a
  // full buffer.
  std::string content(static_cast<size_t>(st.st_size), '\0');
  size_t have = 0;
  for (;;) {
    if (have == content.size()) content.resize(content.size() + 65536);
    const ssize_t got = read(fd.get(), content.data() + have, content.size() - have);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return Status::IoError(Errno("cannot read " + name));
    if (got == 0) break;
    have += static_cast<size_t>(got);
    // The limit is checked again on the bytes really read, because the file may have grown since
    // fstat.
    if (have > static_cast<size_t>(kLargestShipmentFile))
      return Status::InvalidArgument(name + ": larger than " + std::to_string(kLargestShipmentFile >> 20) + " MiB");
  }
  content.resize(have);
  return content;
}

OrderFileReport Moved(const std::string& directory, const std::string& name, const char* folder,
                      const std::vector<std::string>& errors, OrderFileFate fate, const std::string& what) {
  Result<std::string> moved = MoveInto(directory, name, folder, errors);
  // The fate passed in counts only once the file is moved. When the move fails the file is
  // reported as left, so the watch tries it again even if its rows are already imported.
  if (!moved.ok()) return {OrderFileFate::kLeft, name + ": " + what + ", but " + moved.status().message()};
  std::string message = name + ": " + what + "; moved to " + folder + "/" + *moved;
  if (!errors.empty()) message += " (refusals in " + std::string(folder) + "/" + *moved + ".errors.txt)";
  return {fate, message};
}

std::string Joined(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += (text.empty() ? "" : "; ") + line;
  return text;
}

}  // namespace

bool IsOrderFileName(const std::string& name) {
  // Five characters are the least that leave something before ".csv", as in "a.csv"; this also
  // keeps the substr below in range.
  if (name.empty() || name[0] == '.' || name.size() < 5) return false;
  std::string extension = name.substr(name.size() - 4);
  for (char& c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return extension == ".csv";
}

Status PrepareOrderFolder(const std::string& directory) {
  struct stat st {};
  if (stat(directory.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
    return Status::NotFound(Errno("cannot watch " + directory));
  for (const char* folder : {kDoneFolder, kFailedFolder}) {
    const std::string path = directory + "/" + folder;
    if (mkdir(path.c_str(), st.st_mode & 07777) == 0) {
      chmod(path.c_str(), st.st_mode & 07777);  // the umask may have taken bits away
      continue;
    }
    // A folder that is already there is accepted with the mode it has. lstat does not follow
    // links, so a link to a folder is refused here, as MoveInto would refuse it later. errno is
    // tested first, before lstat can change it.
    struct stat there {};
    if (errno != EEXIST || lstat(path.c_str(), &there) != 0 || !S_ISDIR(there.st_mode))
      return Status::IoError("cannot make the folder " + path + " (a folder is needed there)");
  }
  return Status::Ok();
}

OrderFileReport TakeOrderFile(const std::string& directory, const std::string& name, bool skipBad) {
  Result<std::string> content = ReadOrderFile(directory, name);
  // An ordinary case, as when a name is queued again after its file was moved; the empty message
  // keeps it out of the log.
  if (!content.ok() && content.status().Is(Status::Code::kNotFound)) return {OrderFileFate::kGone, ""};
  if (!content.ok() && content.status().Is(Status::Code::kInvalidArgument))
    return Moved(directory, name, kFailedFolder, {content.status().message()}, OrderFileFate::kRefused,
                 "refused");
  // Other read errors may pass, so the file stays for a retry instead of going to failed/.
  if (!content.ok()) return {OrderFileFate::kLeft, content.status().message()};

  ImportedFileRecord identity = IdentifyFile(name, *content);
  // Declared outside the lambda below, which uses it by reference while ImportShipments runs.
  ImportedFiles imported;
  if (Status open = imported.Open(); !open.ok()) return {OrderFileFate::kLeft, name + ": " + open.message()};
  Result<ImportedFileRecord> before = imported.Find(identity);
  if (before.ok())
    return Moved(directory, name, kDoneFolder, {}, OrderFileFate::kAlreadyImported, "imported before");
  // Only NotFound shows that the file is new. After any other error it is unknown whether its rows
  // are in, and importing now could enter them twice.
  if (!before.status().Is(Status::Code::kNotFound)) return {OrderFileFate::kLeft, name + ": " + before.status().message()};

  ShipmentImportOptions options;
  options.skipBad = skipBad;
  // Runs as part of the import's transaction, so the record and the entries are committed together
  // or not at all. A failure returned here comes back as outcome.failure, including the kDuplicate
  // handled below.
  options.alsoInTransaction = [&](int entries, Currency charges) {
    ImportedFileRecord record = identity;
    record.importedAt = static_cast<int64_t>(std::time(nullptr));
    record.entries = entries;
    record.charges = charges;
    return imported.Record(record);
  };
  const ShipmentImportOutcome outcome = ImportShipments(name, *content, options);
  if (outcome.failure.Is(Status::Code::kDuplicate))  // another watch took it meanwhile
    return Moved(directory, name, kDoneFolder, {}, OrderFileFate::kAlreadyImported, "imported before");
  if (!outcome.failure.ok()) return {OrderFileFate::kLeft, name + ": " + outcome.failure.message()};
  switch (outcome.result) {
    case ShipmentImportOutcome::Result::kAll:
      return Moved(directory, name, kDoneFolder, {}, OrderFileFate::kImported, Joined(outcome.lines));
    case ShipmentImportOutcome::Result::kSome:
      return Moved(directory, name, kDoneFolder, outcome.refusals, OrderFileFate::kPartlyImported,
                   Joined(outcome.lines));
    // Leaves the switch for the return below, which files the order under failed/ with its
    // refusals.
    case ShipmentImportOutcome::Result::kNone: break;
  }
  return Moved(directory, name, kFailedFolder, outcome.refusals, OrderFileFate::kRefused,
               "refused, nothing imported");
}

namespace {

// The order files of `directory` now, in name order.
std::vector<std::string> OrderFilesIn(const std::string& directory) {
  std::vector<std::string> names;
  DIR* dir = opendir(directory.c_str());
  // A folder that cannot be opened gives an empty list, not an error; its disappearance is noticed
  // through inotify.
  if (dir == nullptr) return names;
  while (const dirent* entry = readdir(dir)) {
    if (IsOrderFileName(entry->d_name)) names.push_back(entry->d_name);
  }
  closedir(dir);
  std::sort(names.begin(), names.end());
  return names;
}

// The names of files that inotify says arrived, in order, and whether the
// folder itself went away or the queue overflowed (a scan is needed).
struct Arrivals {
  std::vector<std::string> names;
  bool folderGone = false;
  bool overflow = false;
};

Arrivals ReadArrivals(int fd) {
  Arrivals arrivals;
  // Events are read in place through a cast, so the buffer needs the alignment of inotify_event.
  alignas(inotify_event) char buffer[64 * 1024];
  const ssize_t length = read(fd, buffer, sizeof buffer);
  // A failed read gives -1, the loop does not run, and the caller gets an Arrivals with nothing in
  // it.
  for (ssize_t at = 0; at < length;) {
    const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
    if (event->mask & IN_Q_OVERFLOW) arrivals.overflow = true;
    if (event->mask & (IN_DELETE_SELF | IN_MOVE_SELF | IN_IGNORED)) arrivals.folderGone = true;
    // Events about the watched folder itself and the overflow event carry no name; len is 0 for
    // them and name must not be read.
    if ((event->mask & (IN_MOVED_TO | IN_CLOSE_WRITE)) && event->len > 0 && IsOrderFileName(event->name))
      arrivals.names.push_back(event->name);
    // len counts the name with its padding zeros, so the step lands on the next event header.
    at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
  }
  return arrivals;
}

// The files waiting to be taken, each once, in arrival order; and those
// left for a later try, with the last reason told.
class Queue {
 public:
  void Add(const std::string& name) {
    // A name already waiting is not added twice. Next takes it out of both containers, so a file
    // of the same name arriving while the first is in hand gets its own turn.
    if (queued_.insert(name).second) order_.push_back(name);
  }
  bool Empty() const { return order_.empty(); }
  std::string Next() {
    std::string name = order_.front();
    order_.pop_front();
    queued_.erase(name);
    return name;
  }
  // Remembers `name` for a later try; true when `reason` is new for it.
  bool Leave(const std::string& name, const std::string& reason) {
    // A name not seen before gets an empty reason here, so its first real reason counts as new.
    // Later tries that fail for the same reason return false and stay out of the log.
    std::string& told = left_[name];
    const bool fresh = told != reason;
    told = reason;
    return fresh;
  }
  void Forget(const std::string& name) { left_.erase(name); }
  bool AnyLeft() const { return !left_.empty(); }
  void RetryLeft() {
    // The names stay in left_ with their reasons until Forget, so a retry that fails the same way
    // is not told again.
    for (const auto& [name, reason] : left_) Add(name);
  }

 private:
  std::deque<std::string> order_;
  std::set<std::string> queued_;
  std::map<std::string, std::string> left_;
};

void TakeQueued(const std::string& directory, bool skipBad, Queue& queue, int stopFd) {
  while (!queue.Empty()) {
    // A look without waiting. The signal is not read from the descriptor, so the poll in
    // TakeOrdersUntilStopped still finds it and ends the watch.
    pollfd stop{stopFd, POLLIN, 0};
    if (poll(&stop, 1, 0) > 0) return;  // a stop waits for no more files
    const std::string name = queue.Next();
    const OrderFileReport report = TakeOrderFile(directory, name, skipBad);
    if (report.fate == OrderFileFate::kLeft) {
      if (queue.Leave(name, report.message))
        std::cerr << "shiptab-data: " << report.message << " (tried again every " << kRetryMilliseconds / 1000
                  << " seconds)\n";
      continue;
    }
    queue.Forget(name);
    if (!report.message.empty()) std::cerr << "shiptab-data: " << report.message << "\n";
  }
}

// Takes the order files of `directory` as they come until a stop signal
// (read from `stopFd`) or the folder goes; `watchFd` is the folder's
// inotify descriptor. Returns the exit status.
int TakeOrdersUntilStopped(const std::string& directory, bool skipBad, int stopFd, int watchFd) {
  std::cerr << "shiptab-data: watching " << directory << " for *.csv order files\n";
  Queue queue;
  for (const std::string& name : OrderFilesIn(directory)) queue.Add(name);  // arrived while not watched
  auto nextTry = std::chrono::steady_clock::now();  // of the files left
  for (;;) {
    TakeQueued(directory, skipBad, queue, stopFd);
    const auto now = std::chrono::steady_clock::now();
    // With nothing left over, the retry time keeps moving ahead; once a file is left it stands
    // still, so new arrivals cannot put the retry off.
    if (!queue.AnyLeft()) nextTry = now + std::chrono::milliseconds(kRetryMilliseconds);
    const auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(nextTry - now).count();
    pollfd fds[2] = {{stopFd, POLLIN, 0}, {watchFd, POLLIN, 0}};
    // Waits without limit when no file is left over. Otherwise the time is held at 0 or more,
    // because a negative timeout would also mean waiting without limit.
    const int ready = poll(fds, 2, queue.AnyLeft() ? static_cast<int>(std::max<int64_t>(wait, 0)) : -1);
    if (ready < 0 && errno != EINTR) {
      std::cerr << "shiptab-data: " << Errno("waiting for order files") << "\n";
      return 1;
    }
    if (fds[0].revents & POLLIN) {
      std::cerr << "shiptab-data: stopped watching " << directory << "\n";
      return 0;
    }
    if (queue.AnyLeft() && std::chrono::steady_clock::now() >= nextTry) {
      queue.RetryLeft();  // also when arrivals keep the poll from timing out
      nextTry = std::chrono::steady_clock::now() + std::chrono::milliseconds(kRetryMilliseconds);
    }
    // Also reached after EINTR, when revents still hold the zeros set above and nothing is to be
    // read.
    if (ready <= 0 || !(fds[1].revents & POLLIN)) continue;
    const Arrivals arrivals = ReadArrivals(watchFd);
    if (arrivals.folderGone) {
      std::cerr << "shiptab-data: " << directory << " is gone; the watch ends\n";
      return 1;
    }
    for (const std::string& name : arrivals.names) queue.Add(name);
    // An overflow means events were lost, so the folder itself is read again; Queue drops the
    // names it already holds.
    if (arrivals.overflow)
      for (const std::string& name : OrderFilesIn(directory)) queue.Add(name);
  }
}

}  // namespace

int WatchOrders(const std::string& directory, bool skipBad) {
  if (Status prepared = PrepareOrderFolder(directory); !prepared.ok()) {
    std::cerr << "shiptab-data: " << prepared.message() << "\n";
    return 1;
  }
  sigset_t stops;
  sigemptyset(&stops);
  for (int signal : {SIGTERM, SIGINT, SIGHUP}) sigaddset(&stops, signal);
  // Must come before the signalfd is used: unblocked, these signals would take their default
  // action and end the process in the middle of a file.
  sigprocmask(SIG_BLOCK, &stops, nullptr);
  UniqueFd stopFd(signalfd(-1, &stops, SFD_CLOEXEC));
  UniqueFd watchFd(inotify_init1(IN_CLOEXEC));
  // The watch is set before the first scan in TakeOrdersUntilStopped, so a file arriving between
  // the two is still reported. The mask names renames and closes after writing, not creation, and
  // it does not cover what happens inside done/ and failed/.
  if (!stopFd.ok() || !watchFd.ok() ||
      inotify_add_watch(watchFd.get(), directory.c_str(),
                        IN_MOVED_TO | IN_CLOSE_WRITE | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR) < 0) {
    std::cerr << "shiptab-data: " << Errno("cannot watch " + directory) << "\n";
    return 1;
  }
  return TakeOrdersUntilStopped(directory, skipBad, stopFd.get(), watchFd.get());
}

}  // namespace shiptab
