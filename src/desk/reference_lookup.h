// Which references a keyed file of entries already holds: the check that a
// finalisation makes of the log against the history, and that an import of
// orders makes of its rows against the log and the history. The references
// are looked up with Get Equal on key 0, for the key only, as many per
// request as a frame holds (records/bulk_records.h), so that a day of
// 10,000 entries costs two requests. Touches only the file named, which the
// caller has open; relies on the keyword layer.
#pragma once

#include <string>
#include <vector>

#include "platform/status.h"

namespace shiptab {

// The references among `references` (11-byte keys as the entries hold
// them, blank-padded) that the open entry file `file` holds on key 0, in
// key order, each once. A read the record manager refuses (other than the
// end of the file) is the failure: Unavailable for no record manager,
// IoError naming the status otherwise.
Result<std::vector<std::string>> ReferencesHeldIn(std::string& file,
                                                  std::vector<std::string> references);

}  // namespace shiptab
