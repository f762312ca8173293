// The references a file holds, looked up many per request.
#include "desk/reference_lookup.h"

#include <algorithm>

#include "desk/entry_files.h"
#include "desk/shipment_entry.h"
#include "records/bulk_records.h"
#include "records/keyword_layer.h"
#include "records/record_manager_status.h"

namespace shiptab {

Result<std::vector<std::string>> ReferencesHeldIn(std::string& file,
                                                  std::vector<std::string> references) {
  constexpr size_t kLength = sizeof(ShipmentEntry::REFERENCE);
  for (std::string& reference : references) reference.resize(kLength, ' ');
  // std::string orders bytes as unsigned values, as the file's string keys.
  std::sort(references.begin(), references.end());
  references.erase(std::unique(references.begin(), references.end()), references.end());
  // All of them looked up at once, many keys per request; only the key
  // travels back.
  std::vector<std::string> held;
  const std::vector<FoundRecord> found = GetEqualRecords(file, kReferenceKey, references, true, kShipmentEntrySize);
  if (RecordManagerStatus != rm_status::kSuccess) {
    const std::string name = file.substr(0, file.find_last_not_of(' ') + 1);
    const std::string what = "reading " + name + " (status " + std::to_string(RecordManagerStatus) + ")";
    if (RecordManagerStatus == rm_status::kNotLoaded) return Status::Unavailable("no record manager answers " + what);
    return Status::IoError("the record manager refused " + what);
  }
  for (size_t i = 0; i < found.size(); ++i) {
    if (found[i].status == rm_status::kSuccess) held.push_back(references[i]);
  }
  return held;
}

}  // namespace shiptab
