// isamlift's import of the ISAM history table into a keyed file.
#include "convert/common/isam_import.h"

#include "convert/common/buffered_copy.h"
#include "convert/common/conversion_progress.h"
#include "convert/common/copy_batches.h"

#include <string>

#include "convert/common/history_handover.h"
#include "convert/common/isam_table.h"
#include "convert/common/legacy_records.h"
#include "platform/dos_files.h"
#include "platform/failure.h"
#include "platform/status.h"
#include "records/keyword_layer.h"
#include "records/record_manager_status.h"

namespace shiptab {
namespace {

// The reference of a row as the screen shows it: its 6 characters.
std::string ReferenceOf(const LegacyHistoryRow& row) { return RawText(row.REFERENCE); }

// The reference is the one key created without kDuplicates, so a duplicate status can only come
// from it.
std::string RefusalText(int16_t status) {
  if (status == rm_status::kDuplicateKey) return "this reference is already in the history";
  return "the history refused the row (status " + std::to_string(status) + ")";
}

}  // namespace

void CreateLegacyHistoryFile(std::string& file) {
  using namespace key_flag;
  using namespace key_type;
  // Key positions count from 1: the reference fills bytes 1-6, and the last key, 4 bytes from 226,
  // ends at 229, the row size. A change to the row layout must be carried into these numbers.
  BeginFileSpec(kLegacyHistoryRowSize, 1024, 5, 0, 0, 1, 6, kModifiable, kString);
  AddKeySpec(7, 30, kDuplicates | kModifiable, kString);
  AddKeySpec(37, 30, kDuplicates | kModifiable, kString);
  AddKeySpec(222, 4, kDuplicates | kModifiable | kExtendedType, kUnsignedBinary);
  AddKeySpec(226, 4, kDuplicates | kModifiable | kExtendedType, kUnsignedBinary);
  CreateKeyedFile(file);
}

namespace {

// Opens the ISAM table of the DOS name `dosName`; otherwise the sentence
// that says why: `unreadable` with the reason in brackets, or `name` cannot
// be found.
Status OpenTable(IsamHistoryTable& table, const std::string& dosName, const std::string& unreadable,
                 const std::string& name) {
  try {
    std::string why = table.Open(ResolveDosPath(dosName));
    if (!why.empty()) return Status::Corrupt(unreadable + " (" + why + ").");
  } catch (const PlatformFailure& failure) {
    return Status::NotFound(name + " cannot be found: " + failure.description() + ".");
  }
  return Status::Ok();
}

// Creates the new "upshist.dat" and opens it as `history`.
Status CreateNewHistory(std::string& history) {
  history = "upshist.dat";
  CreateLegacyHistoryFile(history);
  if (RecordManagerStatus != rm_status::kSuccess) {
    return Status::IoError("The new upshist.dat cannot be created (status " + std::to_string(RecordManagerStatus) +
                           ").");
  }
  history = "UpsHist.dat";
  OpenKeyedFile(history, 0, kLegacyHistoryRowSize, kLegacyHistoryRowSize);
  if (RecordManagerStatus != rm_status::kSuccess) {
    return Status::IoError("The new upshist.dat cannot be opened (status " + std::to_string(RecordManagerStatus) +
                           ").");
  }
  return Status::Ok();
}

// Copies every row of the open table into `history` in batches, naming
// each on `screen` and saying why a row is left out. A stop undoes the
// batch under way, closes the table and puts the old history back.
ConversionResult CopyRows(IsamHistoryTable& table, std::string& history, std::ostream& screen) {
  ConversionResult result;
  LegacyHistoryRow row;
  std::string detail;
  CopyBatches batches;
  auto stop = [&](const std::string& why) {
    batches.Abort();
    table.Close();
    return StoppedWith(PutHistoryBack(why));
  };
  if (!batches.ok()) return stop(BatchRefusal(batches.status()));
  BufferedCopy copy(history, screen, RefusalText, result, batches);
  ConversionProgress progress("copying the history");
  for (;;) {
    progress.Update(result.copied + result.leftOut);
    const IsamHistoryTable::Step step = table.Next(row, detail);
    if (step == IsamHistoryTable::Step::End) break;
    if (step == IsamHistoryTable::Step::Failed) {
      if (std::string why = copy.Send(true); !why.empty()) return stop(why);
      return stop("oupshist.dat cannot be read (" + detail + ").");
    }
    if (step == IsamHistoryTable::Step::Unfit) {
      copy.Show(ReferenceOf(row));
      copy.Show("  left out: " + detail);
      ++result.leftOut;
      continue;
    }
    copy.Add(ReferenceOf(row), std::string(reinterpret_cast<const char*>(&row), kLegacyHistoryRowSize));
    if (std::string why = copy.Send(false); !why.empty()) return stop(why);
  }
  if (std::string why = copy.Send(true); !why.empty()) return stop(why);
  if (!batches.Finish()) return stop(BatchRefusal(batches.status()));
  result.completed = true;
  return result;
}

}  // namespace

ConversionResult RunIsamImport(std::ostream& screen) {
  if (std::string stop = CheckHistoryRename(); !stop.empty()) return StoppedWith(stop);
  if (!RecordManagerAnswers()) return StoppedWith(NothingChanged(kRecordManagerNotActive));

  // The table must be readable before the history is renamed.
  IsamHistoryTable table;
  if (Status opened = OpenTable(table, kCurrentHistoryName,
                                "upshist.dat cannot be read as the ISAM history table UPSTable", "upshist.dat");
      !opened.ok()) {
    return StoppedWith(NothingChanged(opened.message()));
  }
  table.Close();

  if (std::string why = RenameHistoryAside(); !why.empty()) return StoppedWith(NothingChanged(why));

  std::string history;
  if (Status created = CreateNewHistory(history); !created.ok()) {
    return StoppedWith(PutHistoryBack(created.message()));
  }
  if (Status opened = OpenTable(table, "oUPSHIST.DAT", "oupshist.dat cannot be read", "oupshist.dat");
      !opened.ok()) {
    return StoppedWith(PutHistoryBack(opened.message()));
  }

  ConversionResult result = CopyRows(table, history, screen);
  if (!result.completed) return result;
  table.Close();
  CloseKeyedFile(history);
  CloseAllKeyedFiles();
  result.message = std::to_string(result.copied) + " rows copied into upshist.dat, " +
                   std::to_string(result.leftOut) + " left out.\n" +
                   "The old history is kept in oupshist.dat.\n";
  return result;
}

}  // namespace shiptab
