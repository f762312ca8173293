// The lock on the shipper settings "upsshipr.dat" under which every program
// changes the counters that the desks share (the default reference and the
// pickup record number): an exclusive open-file-description lock (fcntl
// F_OFD_SETLKW) on the whole file, which also holds on a data directory
// that machines share over NFS, waited for while another holder has it and
// released when the value ends (or its holder does, however it ends).
// Touches only that file in the current directory.
#pragma once

namespace shiptab {

class SettingsFileLock {
 public:
  // Takes the lock, waiting for another holder. Throws PlatformFailure when
  // the file cannot be opened (it is never created here) or locked.
  SettingsFileLock();
  ~SettingsFileLock();
  SettingsFileLock(const SettingsFileLock&) = delete;
  SettingsFileLock& operator=(const SettingsFileLock&) = delete;

 private:
  int fd_ = -1;
};

}  // namespace shiptab
