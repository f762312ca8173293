// The settings record read and changed under the file lock of "upsshipr.dat".
#include "desk_services/shared_settings.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "desk/chart_files.h"
#include "desk_services/program_state.h"
#include "platform/dos_files.h"
#include "platform/failure.h"

namespace shiptab {
namespace {

[[noreturn]] void ThrowLockFailure(int error, const std::string& what) {
  throw PlatformFailure(FailureFromErrno(error, false), what + ": " + std::strerror(error));
}

// An exclusive lock on the whole settings file for the lifetime of the value.
class SettingsFileLock {
 public:
  SettingsFileLock() {
    const std::string path = ResolveDosPath(kSettingsFileName);
    fd_ = open(path.c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW);
    if (fd_ < 0) ThrowLockFailure(errno, "Cannot open " + path);
    struct flock lock {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;  // start 0, length 0: the whole file
    while (fcntl(fd_, F_OFD_SETLKW, &lock) != 0) {
      if (errno == EINTR) continue;
      const int error = errno;
      close(fd_);
      ThrowLockFailure(error, "Cannot lock " + path);
    }
  }
  ~SettingsFileLock() { close(fd_); }  // closing the description releases the lock
  SettingsFileLock(const SettingsFileLock&) = delete;
  SettingsFileLock& operator=(const SettingsFileLock&) = delete;

 private:
  int fd_ = -1;
};

void EnsureSettingsOpen(ProgramState& state) {
  if (!state.chartFiles.settings.isOpen()) {
    state.chartFiles.settings.Open(kSettingsFileName, sizeof(ShipperSettings));
  }
}

}  // namespace

void UpdateSettingsUnderLock(ProgramState& state,
                             const std::function<bool(ShipperSettings&)>& change) {
  EnsureSettingsOpen(state);
  const SettingsFileLock lock;
  ShipperSettings current{};
  state.chartFiles.settings.Read(1, &current);
  state.settings = current;
  if (change(state.settings)) WriteShipperSettings(state.chartFiles, state.settings);
}

void RefreshSettings(ProgramState& state) {
  UpdateSettingsUnderLock(state, [](ShipperSettings&) { return false; });
}

void WriteEditedSettings(ProgramState& state, const ShipperSettings& opened) {
  const ShipperSettings edited = state.settings;
  UpdateSettingsUnderLock(state, [&](ShipperSettings& file) {
    const ShipperSettings onFile = file;
    file = edited;
    if (edited.defaultReference.get() == opened.defaultReference.get())
      file.defaultReference = onFile.defaultReference;
    if (edited.pickupRecordNumber.get() == opened.pickupRecordNumber.get())
      file.pickupRecordNumber = onFile.pickupRecordNumber;
    return true;
  });
}

}  // namespace shiptab
