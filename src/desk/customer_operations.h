// Operations on the customer file "upscust.dat": the keys of the file with
// their lengths and null values,
// and the reads and writes the callers make (insert on key 0, update and
// delete of the current record, the look-up by account number). Every
// request goes through the keyword layer and leaves RecordManagerStatus;
// the functions here also return that status so that callers cannot forget
// to look at it. Touches only "upscust.dat"; relies on
// desk/customer_record.h and records/keyword_layer.h.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "desk/customer_record.h"
#include "desk/shipment_entry.h"

namespace shiptab {

// Key numbers of "upscust.dat"; customer index n (1..5) is key n - 1.
namespace customer_key {
constexpr int16_t kAccount = 0, kName = 1, kCompany = 2, kZip = 3, kPhone = 4;
constexpr int16_t kReserved5 = 5, kReserved6 = 6, kReserved7 = 7;
}  // namespace customer_key

// Length in bytes of key `key` (0..7) of "upscust.dat": 15, 30, 30, 10, 10,
// 4, 3, 5; 0 for any other number.
int CustomerKeyLength(int key);

// True when key `key` carries the null flag: 1, 2, 4 and 7, whose null value
// is the blank (a customer whose key bytes are all blanks is not in that
// index).
bool CustomerKeyHasNull(int key);

// The bytes of key `key` (0..7) of `customer`; empty for another number.
std::string CustomerKeyBytes(const CustomerRecord& customer, int key);

// True when `customer` is left out of index `key` because every byte of its
// key equals the null value (the blank). Always false for keys without the
// null flag.
bool CustomerKeyIsNull(const CustomerRecord& customer, int key);

// `account` as the 15-byte key of key 0: cut to 15 characters, blank-padded.
std::string AccountKey(std::string_view account);

// Reads a customer of "upscust.dat" into `customer`: `operationWord` ("EQ",
// "GE", "LO", "NX" ...) on key `key` with `keyBuffer` (at least the key's
// length for reads by value; the record manager writes the found key into
// it). Returns RecordManagerStatus: 0 found; 9 no customer in that
// direction; 4 no customer with exactly that key; 3 the file is not open.
// On failure `customer` is left as it was.
// `lockWord` ("NOWAIT" ...) locks the customer read, as the keyword layer's
// lock words do.
int16_t ReadCustomer(std::string_view operationWord, int16_t key, CustomerRecord& customer,
                     std::string& keyBuffer, std::string_view lockWord = "");

// Told when the customer on file is no longer the one this desk started from.
constexpr char kCustomerChangedAtAnotherDesk[] = "This customer was changed at another desk.";

// True when two customers hold the same 445 bytes.
bool SameCustomer(const CustomerRecord& a, const CustomerRecord& b);

// Inserts `customer` as a new customer (key 0, 445 bytes, its account number
// as key buffer); it becomes the current record. Returns RecordManagerStatus:
// 0 inserted; 5 (rm_status::kDuplicateKey) another customer has that account
// number, nothing written; any other value a refusal of the record manager.
int16_t InsertCustomer(CustomerRecord& customer);

// Rewrites the current record of "upscust.dat" with `customer` (key 0, 445
// bytes), then ends this desk's lock on it. Returns RecordManagerStatus of
// the update: 0 written; 8 no current record; 5 the changed account number
// is another customer's.
int16_t UpdateCustomer(CustomerRecord& customer);

// Deletes the current record of "upscust.dat", then ends this desk's lock
// on it. Returns RecordManagerStatus of the delete: 0 deleted; 8 no current
// record.
int16_t DeleteCustomer();

// Ends this desk's lock on the customer it last read locked, so that other
// desks may change it; RecordManagerStatus stays as it was.
void UnlockCustomer();

// Reads the customer whose accountNumber equals the first 15 characters of
// `account` (blank-padded; "EQ" on key 0) into `customer` and returns true.
// When there is none (or the read fails) `customer` becomes the blank
// customer and the result is false.
bool FindCustomerByAccount(std::string_view account, CustomerRecord& customer);

// The customer's address as an entry takes it from the customer database:
// receiverCompany to COMPANY, receiverName to NAME, address to ADDRESS, the
// first 18 characters of city to CITY, state to STATE, the first 7 of
// zipCode to ZIP, RESDEL 1 when the residential bit is set (else 0), and
// ZONE the customer's zone. The other fields of `entry` stay.
void CopyCustomerIntoEntry(const CustomerRecord& customer, ShipmentEntry& entry);

}  // namespace shiptab
