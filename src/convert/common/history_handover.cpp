// Checks, rename and roll-back around the history file the converters replace.
#include "convert/common/history_handover.h"

#include "platform/dos_files.h"
#include "platform/failure.h"
#include "records/keyword_layer.h"
#include "records/record_manager_status.h"

namespace shiptab {

// Moves the history out of a converter's way and back again when the conversion stops.
// CheckHistoryRename and RecordManagerAnswers come first, then RenameHistoryAside. PutHistoryBack
// belongs after a successful rename, since it deletes the current upshist.dat. File failures come
// back as text for the closing message.
std::string NothingChanged(const std::string& why) { return why + "\nNothing was changed.\n"; }

std::string CheckHistoryRename() {
  try {
    if (!DosFileExists(kCurrentHistoryName)) {
      return NothingChanged("There is no upshist.dat in this directory to convert.");
    }
    if (DosFileExists(kOldHistoryName)) {
      return NothingChanged(
          "oupshist.dat already exists: upshist.dat cannot be renamed to it without mixing two "
          "old histories.\nMove oupshist.dat away, then run the conversion again.");
    }
  } catch (const PlatformFailure& failure) {
    return NothingChanged("The files cannot be checked: " + failure.description() + ".");
  }
  return {};
}

bool RecordManagerAnswers() {
  std::string version;
  // The version text is dropped; what counts is the status the request leaves behind.
  GetVersion(version);
  return RecordManagerStatus != rm_status::kNotLoaded;
}

std::string RenameHistoryAside() {
  try {
    if (!RenameDosFile(kCurrentHistoryName, kOldHistoryName)) {
      return "upshist.dat has disappeared.";
    }
  } catch (const PlatformFailure& failure) {
    return "upshist.dat cannot be renamed to oupshist.dat: " + std::string(failure.what()) + ".";
  }
  return {};
}

std::string PutHistoryBack(const std::string& why) {
  // The new history may still be open here, so it is closed before its file is deleted.
  CloseAllKeyedFiles();
  try {
    // The new file must go before the rename, as the old history takes over its name.
    DeleteDosFile(kCurrentHistoryName);
    // A false result means that oupshist.dat was not found, which leads to the last message below.
    if (RenameDosFile(kOldHistoryName, kCurrentHistoryName)) return NothingChanged(why);
  } catch (const PlatformFailure& failure) {
    return why + "\nThe old history could not be put back (" + failure.what() +
           "): it is kept in oupshist.dat.\nRename it to upshist.dat before using the history.\n";
  }
  return why + "\nThe old history could not be put back: oupshist.dat has disappeared.\n";
}

}  // namespace shiptab
