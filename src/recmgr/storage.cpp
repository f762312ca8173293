// What every back end shares: the index values of a record.
#include "recmgr/storage.h"

namespace shiptab {
namespace recmgr {

KeyColumns StoredFile::ColumnsFor(const uint8_t* record, uint64_t sequence) const {
  KeyColumns columns(spec_.keys.size());
  for (size_t k = 0; k < spec_.keys.size(); ++k) {
    const KeyDefinition& definition = spec_.keys[k];
    if (KeyIsNull(definition, record)) continue;
    columns[k] = SortableFromRecord(definition, record);
    if (definition.duplicates) AppendSequence(*columns[k], sequence);
  }
  return columns;
}

}  // namespace recmgr
}  // namespace shiptab
