// The billing history file and its review-and-delete screen.
#include "history/billing_history.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <vector>

#include "platform/dos_files.h"
#include "desk/mask_format.h"
#include "records/bulk_records.h"
#include "records/keyword_layer.h"
#include "records/record_manager_status.h"
#include "ui/screen_primitives.h"
#include "ui/tagging_list.h"

namespace shiptab {
namespace {

// The window beside the list that says what the keys do.
void DrawBillingWindow() {
  const char* const actions[] = {"Select Bill to Delete", "Exit and DELETE Selected Bills",
                                 "Exit With NO Changes"};
  DrawTaggingListWindow(22, "DISPLAY/DELETE BILLING HISTORY",
                        {{"You May Review and Delete Any Previous Bills", 15, 36, 12},
                         {"Use Up/Down Arrows to Move Through Bills", 16, 38, 14}},
                        18, actions);
}

// The number at the start of a list line (blanks skipped; 0 when none).
int32_t LeadingNumber(const std::string& text) {
  int64_t value = 0;
  bool negative = false, started = false;
  for (char c : text) {
    if (c == ' ') continue;
    if (!started && (c == '-' || c == '+')) {
      negative = c == '-';
      started = true;
      continue;
    }
    if (!std::isdigit(static_cast<unsigned char>(c))) break;
    started = true;
    value = value * 10 + (c - '0');
    if (value > INT32_MAX) break;
  }
  return static_cast<int32_t>(negative ? -value : value);
}

// Deletes the bill of each tagged line, in list order; a bill that cannot be
// read is passed over.
void DeleteTaggedBills(std::string& file, const std::vector<std::string>& lines,
                       const std::vector<int16_t>& tags) {
  for (size_t i = 1; i < lines.size(); ++i) {
    if (tags[i] == 0) continue;
    BillingRecord bill{};
    std::string key = FourByteKey(LeadingNumber(lines[i].substr(0, 8)));
    GetByKeyword(file, kBillPickupKey, bill, key, "", "EQ");
    if (RecordManagerStatus == rm_status::kSuccess) DeleteRecord(file, kBillPickupKey);
  }
}

}  // namespace

std::string BillingListLine(const BillingRecord& bill) {
  return FormatWithMask("########", bill.pickupRecord) + " " +
         FormatWithMask("####.##", Money(bill.amount.get()));
}

void ShowBillingHistory(ProgramState& /*state*/) {
  if (!DosFileExists(kBillingFileName)) return;
  SavedScreen screen;
  std::string file = kBillingFileName;
  OpenKeyedFile(file, 0, kBillingRecordSize, kBillingRecordSize);

  // The bills in pickup record order; element 0 of the table is not read.
  std::vector<std::string> lines = {""};
  BillingRecord bill{};
  std::string key(4, '\0');
  ForEachRecord(file, kBillPickupKey, rm_bulk::kFirst, key, kBillingRecordSize,
                [&](std::string_view record, std::string_view) {
                  std::memcpy(&bill, record.data(), std::min(record.size(), sizeof bill));
                  lines.push_back(BillingListLine(bill));
                  return true;
                });

  if (lines.size() > 1) {
    DrawBillingWindow();
    std::vector<int16_t> tags(lines.size(), 0);
    if (RunTaggingList(12, lines, tags)) DeleteTaggedBills(file, lines, tags);
  }
  CloseKeyedFile(file);
}

}  // namespace shiptab
