// layoutlift's conversion of the interim history into shipment entries.
#include "convert/common/layout_conversion.h"

#include "convert/common/buffered_copy.h"
#include "convert/common/conversion_progress.h"
#include "convert/common/copy_batches.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "convert/common/history_handover.h"
#include "desk/entry_files.h"
#include "records/bulk_records.h"
#include "platform/status.h"
#include "records/keyword_layer.h"
#include "records/record_manager_status.h"

namespace shiptab {
namespace {

// Formats the status at the moment of the call, so it must run before another keyword call
// overwrites RecordManagerStatus.
std::string StatusText() { return "status " + std::to_string(RecordManagerStatus); }

// Works from the status handed to it, not from the global, and words the expected case, a
// reference met twice, apart from other refusals.
std::string RefusalText(int16_t status) {
  if (status == rm_status::kDuplicateKey) return "this reference is already in the history";
  return "the history refused the record (status " + std::to_string(status) + ")";
}

// Reads an old record into `old`, zeroed first so that a shorter record
// leaves zero bytes after its end. `operationWord` is "LO" or "NX".
void ReadOld(std::string& file, InterimHistoryRecord& old, std::string& keyBuffer,
             const char* operationWord) {
  // Without the clearing, a record shorter than 241 bytes would leave whatever the struct held
  // before in its tail.
  std::memset(&old, 0, sizeof old);
  GetByKeyword(file, 0, old, keyBuffer, "", operationWord);
}

// Opens the history that is to be renamed and reads its first record,
// changing nothing. Returns an empty string when it reads as an old history,
// or the closing message of the stop.
std::string CheckOldHistory() {
  // The record manager reports through one global status, so each outcome is tested or saved
  // before the next call replaces it.
  std::string file = "UpsHist.dat";
  OpenKeyedFile(file, 0, kInterimHistoryRecordSize, kInterimHistoryRecordSize);
  if (RecordManagerStatus == rm_status::kNotLoaded) return NothingChanged(kRecordManagerNotActive);
  if (RecordManagerStatus != rm_status::kSuccess) {
    return NothingChanged("upshist.dat cannot be opened as a keyed history (" + StatusText() + ").");
  }
  InterimHistoryRecord old;
  std::string keyBuffer(30, ' ');
  ReadOld(file, old, keyBuffer, "LO");
  const int16_t readStatus = RecordManagerStatus;
  CloseKeyedFile(file);
  const int16_t closeStatus = RecordManagerStatus;
  CloseAllKeyedFiles();
  // End of file passes: an empty old history is valid and converts to zero records.
  if (readStatus != rm_status::kSuccess && readStatus != rm_status::kEndOfFile) {
    return NothingChanged("upshist.dat cannot be read as a history of 241-byte records (status " +
                          std::to_string(readStatus) + ").");
  }
  if (closeStatus != rm_status::kSuccess) {
    return NothingChanged("upshist.dat cannot be closed (status " + std::to_string(closeStatus) +
                          ").");
  }
  return {};
}

}  // namespace

// The layouts differ only in the reference, 6 characters against 11; those 5 extra bytes take 241
// to 246 and shift every later field, hence the copy field by field.
ShipmentEntry ConvertInterimRecord(const InterimHistoryRecord& old) {
  const LegacyHistoryRow& r = old.row;
  ShipmentEntry e = BlankEntry();
  std::memcpy(e.REFERENCE, r.REFERENCE, sizeof r.REFERENCE);
  // "ABC123" fills bytes 0 to 5 and blanks fill bytes 6 to 10.
  std::memset(e.REFERENCE + sizeof r.REFERENCE, ' ', sizeof e.REFERENCE - sizeof r.REFERENCE);
  std::memcpy(e.NAME, r.NAME, sizeof e.NAME);
  std::memcpy(e.COMPANY, r.COMPANY, sizeof e.COMPANY);
  std::memcpy(e.ADDRESS, r.ADDRESS, sizeof e.ADDRESS);
  std::memcpy(e.CITY, r.CITY, sizeof e.CITY);
  std::memcpy(e.STATE, r.STATE, sizeof e.STATE);
  std::memcpy(e.ZIP, r.ZIP, sizeof e.ZIP);
  e.RESDEL = r.RESDEL;
  e.ZONE = r.ZONE;
  e.LBS = r.LBS;
  e.OS = r.OS;
  e.VALUE = r.VALUE;
  e.COD = r.COD;
  e.CALLTAG = r.CALLTAG;
  e.TAG = r.TAG;
  e.INSURANCE = r.INSURANCE;
  e.COST = r.COST;
  std::memcpy(e.INSTRUCTIONS, r.INSTRUCTIONS, sizeof e.INSTRUCTIONS);
  e.PICKUPRECORD = r.PICKUPRECORD;
  e.SHIPDATE = r.SHIPDATE;
  e.GROUNDTRAC = old.GROUNDTRAC;
  std::memcpy(e.ALTCONTROL, old.ALTCONTROL, sizeof e.ALTCONTROL);
  return e;
}

namespace {

// Creates the new "upshist.dat" and opens it as `history`, and the renamed
// old one as `oldHistory`.
Status OpenBothHistories(std::string& history, std::string& oldHistory) {
  // The new file must be created and opened before the old one is read; both names go back to the
  // caller, which uses them for the copy.
  history = "upshist.dat";
  CreateHistoryFile(history);
  if (RecordManagerStatus != rm_status::kSuccess) {
    return Status::IoError("The new upshist.dat cannot be created (" + StatusText() + ").");
  }
  history = "UpsHist.dat";
  OpenKeyedFile(history, 0, kShipmentEntrySize, kShipmentEntrySize);
  if (RecordManagerStatus != rm_status::kSuccess) {
    return Status::IoError("The new upshist.dat cannot be opened (" + StatusText() + ").");
  }
  oldHistory = "oUpsHist.dat";
  OpenKeyedFile(oldHistory, 0, kInterimHistoryRecordSize, kInterimHistoryRecordSize);
  if (RecordManagerStatus != rm_status::kSuccess) {
    return Status::IoError("oupshist.dat cannot be opened (" + StatusText() + ").");
  }
  return Status::Ok();
}

}  // namespace

ConversionResult RunLayoutConversion(std::ostream& screen) {
  // Both checks come before the rename, so a stop here has nothing to undo.
  if (std::string stop = CheckHistoryRename(); !stop.empty()) return StoppedWith(stop);
  if (std::string stop = CheckOldHistory(); !stop.empty()) return StoppedWith(stop);
  if (std::string why = RenameHistoryAside(); !why.empty()) return StoppedWith(NothingChanged(why));

  std::string history, oldHistory;
  // From here on the old history is renamed, so every stop must go through PutHistoryBack.
  if (Status opened = OpenBothHistories(history, oldHistory); !opened.ok()) {
    return StoppedWith(PutHistoryBack(opened.message()));
  }

  ConversionResult result;
  InterimHistoryRecord old;
  std::string keyBuffer(30, ' ');
  CopyBatches batches;
  // A stop during the copy: the batch under way is undone first.
  auto stop = [&](const std::string& why) {
    // The abort has to precede PutHistoryBack, which deletes the file the batch writes to.
    batches.Abort();
    return StoppedWith(PutHistoryBack(why));
  };
  if (!batches.ok()) return stop(BatchRefusal(batches.status()));
  BufferedCopy copy(history, screen, [](int16_t status) { return RefusalText(status); }, result, batches);
  std::string stopped;
  ConversionProgress progress("converting the history");
  // Key 0 gives the order of the old reference. The callback returns false to end the reading as
  // soon as a send fails.
  ForEachRecord(oldHistory, 0, rm_bulk::kFirst, keyBuffer, kInterimHistoryRecordSize,
                [&](std::string_view record, std::string_view) {
                  progress.Update(result.copied + result.leftOut);
                  // Zeroed first: a shorter record leaves zero bytes after its end.
                  std::memset(&old, 0, sizeof old);
                  // The smaller size bounds the copy both ways: a 235-byte record fills
                  // ALTCONTROL, which starts at 231, for 4 characters and leaves 6 zero bytes,
                  // while a longer one is cut at 241.
                  std::memcpy(&old, record.data(), std::min(record.size(), sizeof old));
                  ShipmentEntry entry = ConvertInterimRecord(old);
                  // The entry travels as a string of explicit length, since its binary fields may
                  // contain zero bytes.
                  copy.Add(RawText(old.row.REFERENCE),
                           std::string(reinterpret_cast<const char*>(&entry), kShipmentEntrySize));
                  stopped = copy.Send(false);
                  return stopped.empty();
                });
  // Saved because the final send can overwrite the status that tells how the reading ended.
  const int16_t readStatus = RecordManagerStatus;
  // Sends what is still buffered, unless an earlier send already failed.
  if (stopped.empty()) stopped = copy.Send(true);
  // A failed send is reported first, because the read status says little once the callback has cut
  // the reading short.
  if (!stopped.empty()) return stop(stopped);
  RecordManagerStatus = readStatus;
  // Only end of file proves that every old record was seen; any other status, success included,
  // undoes the conversion.
  if (RecordManagerStatus != rm_status::kEndOfFile) {
    const std::string why = RecordManagerStatus == rm_status::kNotLoaded
                                ? std::string("The RECORD MANAGER stopped answering during the copy.")
                                : "Reading oupshist.dat failed (" + StatusText() + ").";
    return stop(why);
  }
  // The last batch must be finished before the result may say completed; a refusal here still puts
  // the old history back.
  if (!batches.Finish()) return stop(BatchRefusal(batches.status()));
  CloseAllKeyedFiles();

  result.completed = true;
  result.message = std::to_string(result.copied) + " records copied into upshist.dat, " +
                   std::to_string(result.leftOut) + " left out.\n" +
                   "The old history is kept in oupshist.dat.\n";
  return result;
}

}  // namespace shiptab
