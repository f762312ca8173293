// The references a file holds, by walking its key 0 with "GE".
#include "desk/reference_lookup.h"

#include <algorithm>

#include "desk/entry_files.h"
#include "desk/shipment_entry.h"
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
  std::vector<std::string> held;
  size_t next = 0;  // the smallest reference not yet decided
  while (next < references.size()) {
    ShipmentEntry entry = BlankEntry();
    std::string key = references[next];
    GetByKeyword(file, kReferenceKey, entry, key, "", "GE");
    if (RecordManagerStatus == rm_status::kEndOfFile) break;  // none of the rest is held
    if (RecordManagerStatus != rm_status::kSuccess) {
      const std::string name = file.substr(0, file.find_last_not_of(' ') + 1);
      const std::string what =
          "reading " + name + " (status " + std::to_string(RecordManagerStatus) + ")";
      if (RecordManagerStatus == rm_status::kNotLoaded)
        return Status::Unavailable("no record manager answers " + what);
      return Status::IoError("the record manager refused " + what);
    }
    const std::string found = RawText(entry.REFERENCE);
    while (next < references.size() && references[next] < found) ++next;  // not held
    if (next < references.size() && references[next] == found) held.push_back(references[next++]);
  }
  return held;
}

}  // namespace shiptab
