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
#include "records/keyword_layer.h"
#include "records/record_manager_status.h"

namespace shiptab {
namespace {

// The reference of a row as the screen shows it: its 6 characters.
std::string ReferenceOf(const LegacyHistoryRow& row) { return RawText(row.REFERENCE); }

std::string RefusalText(int16_t status) {
  if (status == rm_status::kDuplicateKey) return "this reference is already in the history";
  return "the history refused the row (status " + std::to_string(status) + ")";
}

}  // namespace

void CreateLegacyHistoryFile(std::string& file) {
  using namespace key_flag;
  using namespace key_type;
  BeginFileSpec(kLegacyHistoryRowSize, 1024, 5, 0, 0, 1, 6, kModifiable, kString);
  AddKeySpec(7, 30, kDuplicates | kModifiable, kString);
  AddKeySpec(37, 30, kDuplicates | kModifiable, kString);
  AddKeySpec(222, 4, kDuplicates | kModifiable | kExtendedType, kUnsignedBinary);
  AddKeySpec(226, 4, kDuplicates | kModifiable | kExtendedType, kUnsignedBinary);
  CreateKeyedFile(file);
}

ConversionResult RunIsamImport(std::ostream& screen) {
  if (std::string stop = CheckHistoryRename(); !stop.empty()) return StoppedWith(stop);
  if (!RecordManagerAnswers()) return StoppedWith(NothingChanged(kRecordManagerNotActive));

  // The table must be readable before the history is renamed.
  IsamHistoryTable table;
  try {
    std::string why = table.Open(ResolveDosPath(kCurrentHistoryName));
    if (!why.empty()) {
      return StoppedWith(NothingChanged("upshist.dat cannot be read as the ISAM history table UPSTable (" +
                                    why + ")."));
    }
  } catch (const PlatformFailure& failure) {
    return StoppedWith(NothingChanged("upshist.dat cannot be found: " + failure.description() + "."));
  }
  table.Close();

  if (std::string why = RenameHistoryAside(); !why.empty()) return StoppedWith(NothingChanged(why));

  std::string history = "upshist.dat";
  CreateLegacyHistoryFile(history);
  if (RecordManagerStatus != rm_status::kSuccess) {
    return StoppedWith(PutHistoryBack("The new upshist.dat cannot be created (status " +
                                  std::to_string(RecordManagerStatus) + ")."));
  }
  history = "UpsHist.dat";
  OpenKeyedFile(history, 0, kLegacyHistoryRowSize, kLegacyHistoryRowSize);
  if (RecordManagerStatus != rm_status::kSuccess) {
    return StoppedWith(PutHistoryBack("The new upshist.dat cannot be opened (status " +
                                  std::to_string(RecordManagerStatus) + ")."));
  }
  try {
    std::string why = table.Open(ResolveDosPath("oUPSHIST.DAT"));
    if (!why.empty()) return StoppedWith(PutHistoryBack("oupshist.dat cannot be read (" + why + ")."));
  } catch (const PlatformFailure& failure) {
    return StoppedWith(PutHistoryBack("oupshist.dat cannot be found: " + failure.description() + "."));
  }

  ConversionResult result;
  LegacyHistoryRow row;
  std::string detail;
  CopyBatches batches;
  // A stop during the copy: the batch under way is undone first.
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
  table.Close();
  CloseKeyedFile(history);
  CloseAllKeyedFiles();

  result.completed = true;
  result.message = std::to_string(result.copied) + " rows copied into upshist.dat, " +
                   std::to_string(result.leftOut) + " left out.\n" +
                   "The old history is kept in oupshist.dat.\n";
  return result;
}

}  // namespace shiptab
