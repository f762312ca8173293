// The customer buffer, the keys of "upscust.dat" and the requests on it.
#include "desk/customer_operations.h"

#include <cstring>

#include <cstddef>

#include "desk/customer_file.h"
#include "records/keyword_layer.h"
#include "records/record_manager_status.h"

namespace shiptab {

namespace {

// Answers questions about the customer keys from one table of offsets and lengths, and wraps the
// keyword layer's requests on the customer file. The request functions hand the layer a fresh
// string with the file name and return the status it leaves in the shared RecordManagerStatus.
// Update and delete act on the current record, so a read or insert has to come first.
constexpr char kCustomerFile[] = "upscust.dat";
constexpr char kNullValue = ' ';

// Offset and length of each key in the record, in key order.
struct KeyPlace {
  size_t offset;
  int length;
  bool nullKey;
};
// The index is the key number, so the order must match customer_key. Offsets count from 0, while
// the creation specification counts from 1: receiverName is 15 here and 16 there.
constexpr KeyPlace kKeyPlaces[kCustomerKeyCount] = {
    {offsetof(CustomerRecord, accountNumber), 15, false},
    {offsetof(CustomerRecord, receiverName), 30, true},
    {offsetof(CustomerRecord, receiverCompany), 30, true},
    {offsetof(CustomerRecord, zipCode), 10, false},
    {offsetof(CustomerRecord, phoneNumber), 10, true},
    {offsetof(CustomerRecord, reserved95), 4, false},
    {offsetof(CustomerRecord, reserved99), 3, false},
    {offsetof(CustomerRecord, reserved102), 5, true},
};

bool KnownKey(int key) { return key >= 0 && key < kCustomerKeyCount; }

}  // namespace

int CustomerKeyLength(int key) { return KnownKey(key) ? kKeyPlaces[key].length : 0; }

bool CustomerKeyHasNull(int key) { return KnownKey(key) && kKeyPlaces[key].nullKey; }

std::string CustomerKeyBytes(const CustomerRecord& customer, int key) {
  if (!KnownKey(key)) return {};
  const char* bytes = reinterpret_cast<const char*>(&customer);
  // The explicit length keeps zero bytes, which a blank record's keys consist of.
  return std::string(bytes + kKeyPlaces[key].offset, static_cast<size_t>(kKeyPlaces[key].length));
}

// A key of zero bytes is not null: the blank customer's name key yields false, since 0 differs
// from ' '.
bool CustomerKeyIsNull(const CustomerRecord& customer, int key) {
  if (!CustomerKeyHasNull(key)) return false;
  for (char byte : CustomerKeyBytes(customer, key))
    if (byte != kNullValue) return false;
  return true;
}

bool SameCustomer(const CustomerRecord& a, const CustomerRecord& b) {
  return std::memcmp(&a, &b, sizeof a) == 0;
}

// "A12" becomes those three characters and 12 blanks.
std::string AccountKey(std::string_view account) {
  std::string key(account.substr(0, 15));
  key.resize(15, ' ');
  return key;
}

int16_t ReadCustomer(std::string_view operationWord, int16_t key, CustomerRecord& customer,
                     std::string& keyBuffer, std::string_view lockWord) {
  std::string file = kCustomerFile;
  // The request works on a copy, so a failed read cannot disturb the caller's record.
  CustomerRecord read = customer;
  GetByKeyword(file, key, read, keyBuffer, lockWord, operationWord);
  if (RecordManagerStatus == rm_status::kSuccess) customer = read;
  return RecordManagerStatus;
}

int16_t InsertCustomer(CustomerRecord& customer) {
  std::string file = kCustomerFile;
  std::string key(customer.accountNumber, sizeof customer.accountNumber);
  InsertRecord(file, customer_key::kAccount, customer, key, kCustomerRecordSize);
  return RecordManagerStatus;
}

int16_t UpdateCustomer(CustomerRecord& customer) {
  std::string file = kCustomerFile;
  std::string key(customer.accountNumber, sizeof customer.accountNumber);
  UpdateRecord(file, customer_key::kAccount, customer, key, kCustomerRecordSize);
  // Taken before the unlock, which is a request of its own; the lock is given up even when the
  // update failed.
  const int16_t status = RecordManagerStatus;
  UnlockCustomer();
  return status;
}

int16_t DeleteCustomer() {
  std::string file = kCustomerFile;
  DeleteRecord(file, customer_key::kAccount);
  const int16_t status = RecordManagerStatus;
  UnlockCustomer();
  return status;
}

void UnlockCustomer() {
  // Saved and put back, so a caller checking RecordManagerStatus after a failed update still sees,
  // say, 5.
  const int16_t status = RecordManagerStatus;
  std::string file = kCustomerFile;
  UnlockRecord(file);
  RecordManagerStatus = status;
}

bool FindCustomerByAccount(std::string_view account, CustomerRecord& customer) {
  std::string key = AccountKey(account);
  CustomerRecord found = BlankCustomer();
  if (ReadCustomer("EQ", customer_key::kAccount, found, key) != rm_status::kSuccess) {
    // Clears whatever customer the caller held before, which would otherwise pass for the one
    // looked up.
    customer = BlankCustomer();
    return false;
  }
  customer = found;
  return true;
}

void CopyCustomerIntoEntry(const CustomerRecord& c, ShipmentEntry& e) {
  // Each count is the size of the entry's field, so the customer's field must be at least that
  // long.
  std::memcpy(e.COMPANY, c.receiverCompany, sizeof e.COMPANY);
  std::memcpy(e.NAME, c.receiverName, sizeof e.NAME);
  std::memcpy(e.ADDRESS, c.address, sizeof e.ADDRESS);
  std::memcpy(e.CITY, c.city, sizeof e.CITY);
  std::memcpy(e.STATE, c.state, sizeof e.STATE);
  std::memcpy(e.ZIP, c.zipCode, sizeof e.ZIP);
  e.RESDEL = static_cast<int16_t>(IsResidentialCustomer(c) ? 1 : 0);
  e.ZONE = c.zone.get();
}

}  // namespace shiptab
