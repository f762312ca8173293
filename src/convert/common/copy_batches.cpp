// Transactions of a few thousand rows around the converters' copy.
#include "convert/common/copy_batches.h"

#include "records/keyword_layer.h"
#include "records/record_manager_status.h"

namespace shiptab {

// Keeps a record manager transaction open around the rows a converter inserts. AfterRow commits it
// when the batch is full and opens the next, and Finish commits the rest. open_ is true while a
// transaction is under way; once a begin or end is refused it stays false, so later calls return
// false and status_ keeps the refusal.
CopyBatches::CopyBatches() {
  BeginTransaction();
  status_ = RecordManagerStatus;
  open_ = ok();
}

CopyBatches::~CopyBatches() { Abort(); }

void CopyBatches::Abort() {
  if (!open_) return;
  // Cleared first, so the destructor does nothing after a converter's own Abort.
  open_ = false;
  const int16_t status = RecordManagerStatus;
  AbortTransaction();
  RecordManagerStatus = status;  // the caller's status stays what stopped it
}

std::string BatchRefusal(int16_t status) {
  if (status == rm_status::kNotLoaded) return "The RECORD MANAGER stopped answering during the copy.";
  return "The record manager refused to store a batch of the copy (status " + std::to_string(status) +
         ").";
}

bool CopyBatches::AfterRow() {
  if (!open_) return false;
  if (++rows_ < kCopyBatchRows) return true;
  rows_ = 0;
  EndTransaction();
  status_ = RecordManagerStatus;
  open_ = false;
  if (!ok()) return false;
  BeginTransaction();
  status_ = RecordManagerStatus;
  open_ = ok();
  return open_;
}

bool CopyBatches::Finish() {
  if (!open_) return false;
  EndTransaction();
  status_ = RecordManagerStatus;
  open_ = false;
  return ok();
}

}  // namespace shiptab
