// The converters' copy in batches: the rows written into the new history go
// to the record manager inside transactions of kCopyBatchRows rows, so that
// a batch costs one durable commit instead of one per row. A copy that stops
// aborts the batch under way; the converter then removes the new file and
// puts the old history back, as for any failure. Touches only the record
// manager, through the keyword layer's transaction calls.
#pragma once

#include <cstdint>
#include <string>

namespace shiptab {

constexpr int kCopyBatchRows = 4000;

class CopyBatches {
 public:
  // Begins the first batch; ok() tells whether the record manager took it.
  CopyBatches();
  // Aborts the batch under way unless Finish() ended it.
  ~CopyBatches();
  CopyBatches(const CopyBatches&) = delete;
  CopyBatches& operator=(const CopyBatches&) = delete;

  // After each row: ends the batch when it is full and begins the next.
  // Returns false (the status in status()) when the record manager refused.
  bool AfterRow();
  // Ends the last batch; false (status()) when the record manager refused.
  bool Finish();
  // Undoes the batch under way (before the new file is removed).
  void Abort();

  bool ok() const { return status_ == 0; }
  int16_t status() const { return status_; }

 private:
  bool open_ = false;
  int rows_ = 0;
  int16_t status_ = 0;
};

// The closing reason of a copy whose batch the record manager refused with `status`.
std::string BatchRefusal(int16_t status);

}  // namespace shiptab
