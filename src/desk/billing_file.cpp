// The billing history file "upsbill.dat": its keys and its creation.
#include "desk/billing_file.h"

#include "records/keyword_layer.h"

namespace shiptab {
namespace {

// Builds four-byte lookup keys and declares the record layout and two keys of the billing file, in
// one fixed order: file specification, added key, creation.
constexpr uint16_t kBillingPageSize = 1024;

}  // namespace

std::string FourByteKey(int32_t number) {
  // Shifting the unsigned bit pattern keeps negative numbers intact: 258 gives bytes 2, 1, 0, 0.
  const auto bits = static_cast<uint32_t>(number);
  std::string key(4, '\0');
  for (int i = 0; i < 4; ++i) key[static_cast<size_t>(i)] = static_cast<char>((bits >> (8 * i)) & 0xFF);
  return key;
}

void CreateBillingFile(std::string& file) {
  using namespace key_flag;
  BeginFileSpec(kBillingRecordSize, kBillingPageSize, 2, 0, 0, 1, 4, kModifiable | kExtendedType,
                key_type::kSignedInteger);
  // Key positions count from 1, so 5 is the field at offset 4.
  AddKeySpec(5, 4, kDuplicates | kModifiable | kExtendedType, key_type::kUnsignedBinary);
  CreateKeyedFile(file);
}

}  // namespace shiptab
