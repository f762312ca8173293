// BufferedCopy: the rows held, inserted with InsertRecords, and shown.
#include "convert/common/buffered_copy.h"

#include <utility>

#include "records/bulk_records.h"
#include "records/keyword_layer.h"
#include "records/record_manager_status.h"

namespace shiptab {

// Queues rows with their screen lines, inserts them in groups, then replays the lines with each
// row's outcome. Add fills both lists and Show only held_, so the row entries of held_ match
// records_ in order, which Send relies on. The caller must finish with Send(true), or the last
// rows are never inserted; the objects passed by reference must outlive this one.
BufferedCopy::BufferedCopy(std::string& history, std::ostream& screen,
                           std::function<std::string(int16_t)> refusal, ConversionResult& result,
                           CopyBatches& batches)
    : history_(history), screen_(screen), refusal_(std::move(refusal)), result_(result), batches_(batches) {}

void BufferedCopy::Show(std::string line) { held_.push_back({std::move(line), false}); }

void BufferedCopy::Add(std::string line, std::string record) {
  held_.push_back({std::move(line), true});
  records_.push_back(std::move(record));
}

std::string BufferedCopy::Send(bool all) {
  if (records_.size() < kRowsPerRequest && !all) return {};
  // The answers of every row held: a failure that ends a request leaves
  // the row it stopped at refused, and the rows after it go again.
  std::vector<int16_t> statuses;
  // With 50 answers and then a failure, the failure becomes the 51st status and the next request
  // starts at the 52nd row.
  while (statuses.size() < records_.size()) {
    std::vector<std::string> rest(records_.begin() + static_cast<long>(statuses.size()), records_.end());
    std::string key(30, ' ');
    const std::vector<FoundRecord> answers = InsertRecords(history_, 0, rest, key);
    for (const FoundRecord& answer : answers) statuses.push_back(answer.status);
    if (RecordManagerStatus == rm_status::kNotLoaded) statuses.resize(records_.size(), rm_status::kNotLoaded);
    if (RecordManagerStatus != rm_status::kSuccess) statuses.push_back(RecordManagerStatus);
  }
  size_t row = 0;
  std::string stop;
  for (const Held& held : held_) {
    screen_ << held.line << '\n';
    if (!held.row) continue;
    const int16_t status = statuses[row++];
    if (status == rm_status::kSuccess) {
      ++result_.copied;
    } else if (status == rm_status::kNotLoaded) {
      stop = "The RECORD MANAGER stopped answering during the copy.";
      break;
    } else {
      screen_ << "  left out: " << refusal_(status) << '\n';
      ++result_.leftOut;
    }
    // Refused rows count too. When Send follows every Add, a batch fills exactly at the end of its
    // 20th request (20 * 200 = 4000).
    if (!batches_.AfterRow()) {
      stop = BatchRefusal(batches_.status());
      break;
    }
  }
  held_.clear();
  records_.clear();
  return stop;
}

}  // namespace shiptab
