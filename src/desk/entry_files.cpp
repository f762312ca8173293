// The key specifications of the entry files and their creation.
#include "desk/entry_files.h"

#include "desk/shipment_entry.h"
#include "records/keyword_layer.h"

namespace shiptab {

// The keys are the record's fields.
static_assert(kEntryKeys[kReferenceKey].position == offsetof(ShipmentEntry, REFERENCE) + 1);
static_assert(kEntryKeys[kReferenceKey].length == sizeof(ShipmentEntry::REFERENCE));
// Positions count from 1, hence the added 1: NAME follows the 11 bytes of REFERENCE, so its offset
// 11 becomes position 12.
static_assert(kEntryKeys[kNameKey].position == offsetof(ShipmentEntry, NAME) + 1);
static_assert(kEntryKeys[kNameKey].length == sizeof(ShipmentEntry::NAME));
static_assert(kEntryKeys[kCompanyKey].position == offsetof(ShipmentEntry, COMPANY) + 1);
static_assert(kEntryKeys[kCompanyKey].length == sizeof(ShipmentEntry::COMPANY));
static_assert(kEntryKeys[kPickupRecordKey].position == offsetof(ShipmentEntry, PICKUPRECORD) + 1);
static_assert(kEntryKeys[kPickupRecordKey].length == sizeof(ShipmentEntry::PICKUPRECORD));
static_assert(kEntryKeys[kShipDateKey].position == offsetof(ShipmentEntry, SHIPDATE) + 1);
static_assert(kEntryKeys[kShipDateKey].length == sizeof(ShipmentEntry::SHIPDATE));
// Without kDuplicates the reference stays unique; the build stops if the number in the table and
// the named flag drift apart.
static_assert(kEntryKeys[kReferenceKey].flags == key_flag::kModifiable);
static_assert(kEntryKeys[kShipDateKey].flags ==
              (key_flag::kModifiable | key_flag::kDuplicates | key_flag::kExtendedType));

namespace {

// Builds the file specification of `keyCount` keys (`binaryType` for keys 3 and 4)
// and creates the file.
void CreateEntryFile(std::string& file, int keyCount, uint16_t binaryType) {
  // From key 3 on, the caller's type replaces the one in the table; keys 0 to 2 keep theirs.
  auto type = [&](int key) { return key >= kPickupRecordKey ? binaryType : kEntryKeys[key].type; };
  const EntryKey& first = kEntryKeys[0];
  // The specification is built up across these calls, so their order matters: the first key goes
  // in here, the others follow, and the create request comes last. The key count given here must
  // match the keys supplied: for the log, 3 is this one plus two from the loop.
  BeginFileSpec(kShipmentEntrySize, kEntryPageSize, static_cast<uint16_t>(keyCount), 0, 0,
                first.position, first.length, first.flags, type(0));
  for (int key = 1; key < keyCount; ++key) {
    AddKeySpec(kEntryKeys[key].position, kEntryKeys[key].length, kEntryKeys[key].flags,
               type(key));
  }
  CreateKeyedFile(file);
}

}  // namespace

void CreateLogFile(std::string& file) {
  // With three keys the loop ends before key 3, so the binary type passed here has no effect.
  CreateEntryFile(file, kLogKeyCount, key_type::kUnsignedBinary);
}

void CreateHistoryFile(std::string& file) {
  CreateEntryFile(file, kEntryKeyCount, key_type::kUnsignedBinary);
}

void CreateReprintFile(std::string& file) {
  // Same layout as the history, but keys 3 and 4 compare as signed, so a value with its top bit
  // set sorts before zero instead of last.
  CreateEntryFile(file, kEntryKeyCount, key_type::kSignedInteger);
}

}  // namespace shiptab
