// Writing keyed entry files for tests: creates a log, history or reprint file
// with its creation function and inserts entries on key 0 through the keyword
// layer, each request checked. Relies on the keyword layer and the entry
// record; the record manager is whichever transport the test installed.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "desk/shipment_entry.h"
#include "records/keyword_layer.h"

namespace shiptab {

// Creates `file` with `create`, opens it and inserts `entries` in order;
// the file is left open. A failed request fails the test.
inline void CreateEntryFile(std::string& file, void (*create)(std::string&),
                            const std::vector<ShipmentEntry>& entries) {
  create(file);
  ASSERT_EQ(RecordManagerStatus, 0) << "creating " << file;
  OpenKeyedFile(file, 0, kShipmentEntrySize, kShipmentEntrySize);
  ASSERT_EQ(RecordManagerStatus, 0) << "opening " << file;
  for (ShipmentEntry e : entries) {
    std::string key(11, ' ');
    InsertRecord(file, 0, e, key, kShipmentEntrySize);
    ASSERT_EQ(RecordManagerStatus, 0) << "inserting " << FieldText(e.REFERENCE);
  }
}

}  // namespace shiptab
