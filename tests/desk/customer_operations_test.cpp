// The customer file through the operations of customers/: insert, the
// look-up by account number, update and delete of the current record, the
// refusal of a second customer with the same account number, the order of
// account numbers, and the null keys that leave blank names, companies and
// phone numbers out of their indexes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "desk/customer_operations.h"
#include "support/entry_fixture.h"

namespace shiptab {
namespace {

// Runs the customer operations on files opened the way start-up opens them. A successful
// FindCustomerByAccount fills the buffer and makes that customer current, and UpdateCustomer and
// DeleteCustomer then act on the current record, so a look-up has to come before either.
// AccountsByKey walks one index from end to end to show its order and which customers it leaves
// out. The last test checks the key functions on records in memory.
class CustomerOperationsTest : public EntryTest {
 protected:
  void SetUp() override {
    EntryTest::SetUp();
    OpenFilesAsStartUpDoes();
  }
  // The account numbers in the order of key `key`.
  static std::vector<std::string> AccountsByKey(int16_t key) {
    std::vector<std::string> accounts;
    CustomerRecord c = BlankCustomer();
    // Key 0 is 15 bytes long and no other key exceeds 30, so these two sizes serve every index.
    std::string buffer(key == 0 ? 15 : 30, ' ');
    // The first read takes the start of the index and later ones continue from the position it
    // left. Any status other than 0 ends the walk, so a failed read shows as a shorter list.
    for (const char* word = "LO";; word = "NX") {
      if (ReadCustomer(word, key, c, buffer) != 0) return accounts;
      accounts.push_back(FieldText(c.accountNumber));
    }
  }
};

TEST_F(CustomerOperationsTest, InsertFindUpdateAndDelete) {
  CustomerRecord acme = MakeCustomer("ACME01", "ACME CORP", "JANE");
  ASSERT_EQ(InsertCustomer(acme), 0);
  CustomerRecord again = MakeCustomer("ACME01", "SOMEONE ELSE");
  EXPECT_EQ(InsertCustomer(again), rm_status::kDuplicateKey) << "account numbers are unique";

  ASSERT_TRUE(FindCustomerByAccount("ACME01", state.customerBuffer));
  EXPECT_EQ(FieldText(state.customerBuffer.receiverCompany), "ACME CORP");
  // Part of an account number is no match, and a miss overwrites the buffer.
  EXPECT_FALSE(FindCustomerByAccount("ACME0", state.customerBuffer));
  EXPECT_EQ(RawText(state.customerBuffer.accountNumber), std::string(15, '\0'))
      << "not found: the blank customer";

  // Looked up again because the miss above cleared the buffer that the update is about to change.
  ASSERT_TRUE(FindCustomerByAccount("ACME01", state.customerBuffer));
  SetFieldText(state.customerBuffer.receiverCompany, "ACME CORPORATION");
  EXPECT_EQ(UpdateCustomer(state.customerBuffer), 0);
  ASSERT_TRUE(FindCustomerByAccount("ACME01", state.customerBuffer));
  EXPECT_EQ(FieldText(state.customerBuffer.receiverCompany), "ACME CORPORATION");

  // Takes no argument: it removes the customer found just before.
  EXPECT_EQ(DeleteCustomer(), 0);
  EXPECT_FALSE(FindCustomerByAccount("ACME01", state.customerBuffer));
  EXPECT_TRUE(CustomerAccounts().empty());
}

TEST_F(CustomerOperationsTest, AccountNumbersSortAsTextAndBlankKeysStayOutOfTheirIndexes) {
  // One customer has no contact name and one no company, so each of those two indexes should be
  // short by a different account.
  AddCustomers({MakeCustomer("99", "NINETY NINE", "NANCY"), MakeCustomer("100", "HUNDRED", ""),
                MakeCustomer("B1", "", "BOB")});
  // Text order compares character by character, which puts 100 ahead of 99.
  EXPECT_EQ(AccountsByKey(customer_key::kAccount), (std::vector<std::string>{"100", "99", "B1"}));
  EXPECT_EQ(AccountsByKey(customer_key::kName), (std::vector<std::string>{"B1", "99"}))
      << "a blank name is not in the name index";
  EXPECT_EQ(AccountsByKey(customer_key::kCompany), (std::vector<std::string>{"100", "99"}))
      << "a blank company is not in the company index";
  EXPECT_EQ(AccountsByKey(customer_key::kZip).size(), 3u);
  EXPECT_EQ(AccountsByKey(customer_key::kPhone).size(), 3u)
      << "phone numbers are zero bytes, not blanks: every customer is in that index";
}

TEST_F(CustomerOperationsTest, KeysAndNullValues) {
  const CustomerRecord blankName = MakeCustomer("A", "CO", "");
  const CustomerRecord blank = BlankCustomer();
  struct Case {
    int key;
    int length;
    bool hasNull;
    bool nullForBlankName;
    bool nullForBlankRecord;
  };
  // A key counts as null only when its field is all blanks. The first record's empty name is
  // stored as blanks and is null for key 1; the blank record holds zero bytes and is null for
  // none.
  const Case cases[] = {{0, 15, false, false, false}, {1, 30, true, true, false},
                        {2, 30, true, false, false},  {3, 10, false, false, false},
                        {4, 10, true, false, false},  {5, 4, false, false, false},
                        {6, 3, false, false, false},  {7, 5, true, false, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE("key " + std::to_string(c.key));
    EXPECT_EQ(CustomerKeyLength(c.key), c.length);
    EXPECT_EQ(CustomerKeyHasNull(c.key), c.hasNull);
    EXPECT_EQ(CustomerKeyIsNull(blankName, c.key), c.nullForBlankName);
    EXPECT_EQ(CustomerKeyIsNull(blank, c.key), c.nullForBlankRecord)
        << "zero bytes are not the blank null value";
  }
  EXPECT_EQ(CustomerKeyBytes(blankName, 0), "A" + std::string(14, ' '));
  EXPECT_EQ(AccountKey("ACME01"), "ACME01         ");
  // Seventeen letters are cut to the key's 15, so longer texts that agree in their first 15
  // characters give the same key.
  EXPECT_EQ(AccountKey("ABCDEFGHIJKLMNOPQ"), "ABCDEFGHIJKLMNO");
}

}  // namespace
}  // namespace shiptab
