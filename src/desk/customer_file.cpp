// Creation of the customer file with its eight keys.
#include "desk/customer_file.h"

#include <string>

#include "desk/customer_record.h"
#include "records/keyword_layer.h"

namespace shiptab {

// Describes the customer file key by key to the keyword layer and then creates it; the
// specification calls build on each other, so their order fixes the key numbers.
void CreateCustomerFile() {
  using namespace key_flag;
  using namespace key_type;
  constexpr uint16_t kBlank = ' ';
  // This call already defines key 0, so seven added keys must follow to reach kCustomerKeyCount.
  BeginFileSpec(kCustomerRecordSize, 1024, kCustomerKeyCount, 0, 0, 1, 15, kModifiable, kString);
  AddKeySpecWithNull(16, 30, kDuplicates | kModifiable | kNullKey, kString, kBlank);
  AddKeySpecWithNull(46, 30, kDuplicates | kModifiable | kNullKey, kString, kBlank);
  // Positions count from 1 and run on without gaps: 76 plus 10 gives 86, the next key.
  AddKeySpec(76, 10, kDuplicates | kModifiable, kString);
  AddKeySpecWithNull(86, 10, kDuplicates | kModifiable | kNullKey, kString, kBlank);
  AddKeySpec(96, 4, kDuplicates | kModifiable | kExtendedType, kSignedInteger);
  AddKeySpec(100, 3, kDuplicates | kModifiable, kString);
  AddKeySpecWithNull(103, 5, kDuplicates | kModifiable | kExtendedType, kString, kBlank);
  std::string file = "upscust.dat";
  CreateKeyedFile(file);
}

}  // namespace shiptab
