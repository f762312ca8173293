// The watched folder of orders: shiptab-data watch DIR imports every *.csv
// file that appears in DIR (renamed into it, or closed after writing;
// inotify tells both) as shipments, each file exactly once, and moves it to
// DIR/done/ (with a suffix when the name is taken there) or, when it is
// refused, to DIR/failed/ with NAME.errors.txt beside it holding the
// refusals. Exactly once holds across a stop at any moment: the record
// that a file was imported (exchange/imported_files.h) is committed in the
// same transaction as its entries, and a file found again is recognised by
// its name, size and SHA-256 and only moved. A file that cannot be taken
// now (a pickup being finalized, no record manager) stays and is tried
// again every few seconds, and the watch says so once. Touches DIR, its
// done/ and failed/ folders (made with DIR's mode), only regular files in
// them (names from the folder itself, no links followed), and what an
// import of shipments touches in the current directory.
#pragma once

#include <string>

#include "platform/status.h"

namespace shiptab {

// What became of one file of the watched folder.
enum class OrderFileFate {
  kImported,         // every row in the log; moved to done/
  kPartlyImported,   // skipBad: the good rows in the log; done/, NAME.errors.txt beside it
  kAlreadyImported,  // imported before a stop; only moved to done/
  kRefused,          // nothing imported; moved to failed/ with NAME.errors.txt
  kLeft,             // not taken now (see the message); to be tried again
  kGone,             // no longer in the folder
};

struct OrderFileReport {
  OrderFileFate fate = OrderFileFate::kGone;
  std::string message;  // one line for the log: what was done, or why not
};

// Makes DIR/done/ and DIR/failed/ when they are missing, with DIR's mode.
Status PrepareOrderFolder(const std::string& directory);

// Takes the file `name` (a name within `directory`, prepared by
// PrepareOrderFolder) as the watch does.
OrderFileReport TakeOrderFile(const std::string& directory, const std::string& name, bool skipBad);

// True for a name the watch takes: ends in ".csv" (any case), not hidden.
bool IsOrderFileName(const std::string& name);

// shiptab-data watch DIR: takes the files in DIR, then every file that
// arrives, until SIGTERM, SIGINT or SIGHUP (after the file in hand; exit
// status 0). Tells each file's fate on standard error. Returns 1 at once
// when DIR cannot be watched, and when DIR goes away.
int WatchOrders(const std::string& directory, bool skipBad);

}  // namespace shiptab
