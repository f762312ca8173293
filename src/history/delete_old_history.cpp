// Deleting the history entries shipped before a date.
#include "history/delete_old_history.h"

#include <string>
#include <vector>

#include "desk/chart_files.h"
#include "desk/entry_files.h"
#include "desk/julian_date.h"
#include "desk/shipment_entry.h"
#include "desk_services/data_files.h"
#include "desk_services/program_state.h"
#include "records/keyword_layer.h"
#include "records/record_manager_status.h"
#include "ui/dialogs.h"

namespace shiptab {

void DeleteOldHistory() {
  const std::vector<std::string> lines = {"", "DELETE SHIPPING HISTORY",
                                          "Enter the date prior to which you would",
                                          "like to DELETE all shipping history."};
  std::string date = "19-39-2999";  // the input box's empty date field
  InputBox(lines, date, 10);
  const int32_t cutoff = DateTextToJulian(date);

  std::string history = kHistoryFileName;
  // Text that is not a date gives day number 0, so this test is what keeps an empty or mistyped
  // field from deleting entries.
  if (cutoff > 0) {
    OpenKeyedFile(history, 0, kShipmentEntrySize, kShipmentEntrySize);
    ShipmentEntry entry = BlankEntry();
    std::string key(sizeof entry.SHIPDATE, '\0');
    GetByKeyword(history, kShipDateKey, entry, key, "", "LO");
    // Each pass reads the lowest shipping date afresh, so the loop needs no position that survives
    // a delete. With entries of days 100, 105 and 110 and a cutoff of 110, the first two go and
    // the third ends the loop. An emptied file ends it through the failed read.
    while (RecordManagerStatus == rm_status::kSuccess && entry.SHIPDATE.get() < cutoff) {
      DeleteRecord(history, kReferenceKey);
      if (RecordManagerStatus != rm_status::kSuccess) break;  // it would be read again
      GetByKeyword(history, kShipDateKey, entry, key, "", "LO");
    }
  }
  CloseKeyedFile(history);
}

void DeleteOldHistoryFromMenu(ProgramState& state) {
  // The chart files are closed before the deletion starts, and the reopening comes last because
  // DeleteOldHistory leaves the history closed and no log open in its place.
  CloseChartFiles(state.chartFiles);
  DeleteOldHistory();
  ReopenDataFiles(state);
}

}  // namespace shiptab
