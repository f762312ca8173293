// The converters' rows on their way into the new history, many per request:
// the rows read are held (with the lines the screen shows for them, and the
// lines of rows left out before the copy, in their order) and inserted
// kRowsPerRequest at a time, inside the copy's batch transactions
// (copy_batches.h); then each row's lines are shown, its refusal with it,
// so that the screen reads as when each row went on its own. Touches the
// record manager through records/bulk_records.h and the screen stream.
#pragma once

#include <cstdint>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "convert/common/conversion_result.h"
#include "convert/common/copy_batches.h"

namespace shiptab {

class BufferedCopy {
 public:
  // A divisor of kCopyBatchRows: a request never spans two batches.
  static constexpr size_t kRowsPerRequest = 200;
  static_assert(kCopyBatchRows % kRowsPerRequest == 0);

  // `refusal` words the "left out" line of a row the history refused.
  BufferedCopy(std::string& history, std::ostream& screen, std::function<std::string(int16_t)> refusal,
               ConversionResult& result, CopyBatches& batches);

  // A line shown in its turn (a row left out before the copy).
  void Show(std::string line);
  // A row to insert (its record bytes), shown in its turn as `line`.
  void Add(std::string line, std::string record);
  // Inserts the rows held once kRowsPerRequest are held, or, with `all`,
  // whatever is held. Returns "" or the closing reason of a stop (the
  // record manager gone, a batch refused); the rows before it are shown.
  std::string Send(bool all);

 private:
  struct Held {
    std::string line;
    bool row = false;
  };
  std::string& history_;
  std::ostream& screen_;
  std::function<std::string(int16_t)> refusal_;
  ConversionResult& result_;
  CopyBatches& batches_;
  std::vector<Held> held_;
  std::vector<std::string> records_;
};

}  // namespace shiptab
