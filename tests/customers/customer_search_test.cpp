// SelectCustomer as the operator uses it on the script console: the NO
// CUSTOMERS warning, the search start ("GE", then "LE"), pages of 17 with
// PgDn and PgUp, the highlight, the mouse, Escape, and the customer file
// positioned on the chosen customer (or back on the one before).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "desk/customer_operations.h"
#include "customers/customer_search.h"
#include "support/entry_fixture.h"
#include "ui/window_record.h"

namespace shiptab {
namespace {

// Each test stores numbered customers, queues keys or clicks on the script console, and only then
// runs SelectCustomer, which works through that queue. Select serves scripts that close the list,
// after which the tests check the result, the customer buffer and the file position. Scripts that
// leave the list open go through CallUntilScriptEnds, so the page can still be read off the
// screen. NextAccount reads one customer further to show where the file stands, and thereby moves
// it.
constexpr int kCompanyIndex = 3;

class CustomerSearchTest : public EntryTest {
 protected:
  void SetUp() override {
    EntryTest::SetUp();
    OpenFilesAsStartUpDoes();
  }
  // Customers C01..Cnn with companies COMPANY 01.. and names NAME 01..
  void AddNumbered(int count) {
    std::vector<CustomerRecord> customers;
    for (int i = 1; i <= count; ++i) {
      // Two digits keep text order equal to number order for counts up to 99: unpadded, "C10"
      // would sort before "C2". They also fix the account at the three columns AccountOnLine
      // reads.
      const std::string n = (i < 10 ? "0" : "") + std::to_string(i);
      customers.push_back(MakeCustomer("C" + n, "COMPANY " + n, "NAME " + n));
    }
    AddCustomers(customers);
  }
  // The account number shown on list line `line` (1..17), blank when none.
  std::string AccountOnLine(int line) const { return FieldText3(At(6 + line, 5, 3)); }
  static std::string FieldText3(std::string text) {
    while (!text.empty() && text.back() == ' ') text.pop_back();
    return text;
  }
  // The index counts from 1 (3 is the company, 4 the ZIP code), while NextAccount takes a key
  // number that counts from 0.
  bool Select(int index = kCompanyIndex) {
    bool chosen = false;
    Call([&] { chosen = SelectCustomer(state, index); });
    return chosen;
  }
  // The account number of the next customer by key `key` from where the
  // file stands.
  static std::string NextAccount(int16_t key) {
    CustomerRecord c = BlankCustomer();
    // Key 0, the account number, takes 15 blanks; the company key, the other one used here, takes
    // 30.
    std::string buffer(key == 0 ? 15 : 30, ' ');
    if (ReadCustomer("NX", key, c, buffer) != 0) return "";
    return FieldText(c.accountNumber);
  }
};

TEST_F(CustomerSearchTest, AnEmptyFileShowsOnlyTheNoCustomersWarning) {
  Enter();
  EXPECT_FALSE(Select());
  EXPECT_TRUE(script().EverShowed("There are NO CUSTOMERS!  Please select the"));
  EXPECT_TRUE(script().EverShowed("if you would like to use this option."));
  EXPECT_FALSE(script().EverShowed("CUSTOMER DATABASE SEARCH")) << "no search text is asked for";
}

TEST_F(CustomerSearchTest, PagesOf17WithPgDnAndPgUp) {
  AddNumbered(20);
  struct Case {
    const char* name;
    std::vector<uint8_t> pageKeys;
    const char* first;
    const char* last;
  };
  // With 20 customers, PgDn from C01-C17 finds only three more, so the page ends at C20 and starts
  // at 20 - 17 + 1 = 4. PgUp from C04 finds three before it and falls back to C01.
  const Case cases[] = {
      {"from the first", {}, "C01", "C17"},
      {"PgDn: fewer than 17 follow, so the last 17", {scan::kPgDn}, "C04", "C20"},
      {"a further PgDn changes nothing", {scan::kPgDn, scan::kPgDn}, "C04", "C20"},
      {"PgUp: fewer than 17 precede, so the first 17",
       {scan::kPgDn, scan::kPgDn, scan::kPgUp},
       "C01",
       "C17"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    NewConsole();
    Enter();  // search from the start
    for (uint8_t key : c.pageKeys) script().Key(key);
    CallUntilScriptEnds([&] { SelectCustomer(state, kCompanyIndex); });
    EXPECT_TRUE(script().EverShowed("CUSTOMER DATABASE SEARCH"));
    EXPECT_TRUE(script().EverShowed("Enter the RECEIVER COMPANY where you"));
    EXPECT_EQ(AccountOnLine(1), c.first);
    EXPECT_EQ(AccountOnLine(17), c.last);
    // The account fills 16 columns (3 characters and 13 blanks), so the company starts at column
    // 21; "COMPANY 01" and 6 blanks complete the 32.
    EXPECT_EQ(At(7, 5, 32), std::string(c.first) + std::string(13, ' ') + "COMPANY " +
                                std::string(c.first).substr(1) + std::string(6, ' '))
        << "account, then company";
  }
}

TEST_F(CustomerSearchTest, TheSelectionWindowAndTheHighlightThatStaysOnItsLine) {
  AddNumbered(20);
  Enter();
  for (int i = 0; i < 11; ++i) Down();
  PgDn();
  CallUntilScriptEnds([&] { SelectCustomer(state, kCompanyIndex); });
  // The 18-character title is centred in 72 columns from column 3: 3 + 27 = 30, the column whose
  // attribute is checked next.
  EXPECT_EQ(At(2, 3 + (72 - 18) / 2, 18), "Customer Selection");
  EXPECT_EQ(script().AttributeAt(2, 30), MakeAttribute(4, 7));
  EXPECT_EQ(At(3, 3, 20), "Use the UP and DOWN ");
  EXPECT_EQ(At(4, 3, 20), "PAGE UP or PAGE DOWN");
  EXPECT_EQ(AccountOnLine(1), "C04");
  EXPECT_EQ(script().AttributeAt(7 + 11, 5), 79) << "line 12 is still highlighted";
  EXPECT_EQ(AccountOnLine(12), "C15");
  EXPECT_EQ(script().AttributeAt(7, 5), MakeAttribute(0, 7));
}

TEST_F(CustomerSearchTest, ASearchTextAboveEveryKeyShowsTheLastCustomer) {
  AddNumbered(20);
  Field("ZZZ");
  CallUntilScriptEnds([&] { SelectCustomer(state, kCompanyIndex); });
  // No company is at or above "ZZZ", so the search falls back to the last one below it, and
  // nothing follows C20 on the page.
  EXPECT_EQ(AccountOnLine(1), "C20");
  EXPECT_EQ(AccountOnLine(2), "");
}

TEST_F(CustomerSearchTest, ASearchTextStartsThePageAtTheFirstKeyNotBelowIt) {
  AddNumbered(20);
  Field("COMPANY 07");
  CallUntilScriptEnds([&] { SelectCustomer(state, kCompanyIndex); });
  EXPECT_EQ(AccountOnLine(1), "C07");
  // C07 to C20 are 14 customers. Unlike PgDn, the first page is not moved back to fill all 17
  // lines.
  EXPECT_EQ(AccountOnLine(14), "C20");
  EXPECT_EQ(AccountOnLine(15), "") << "fewer lines when the index ends";
}

TEST_F(CustomerSearchTest, TheZipIndexTakesItsShorterSearchText) {
  AddNumbered(3);
  Field("62701");
  Enter();
  EXPECT_TRUE(Select(4));
  EXPECT_EQ(FieldText(state.customerBuffer.accountNumber), "C01");
}

TEST_F(CustomerSearchTest, EnterChoosesAndTheFileStandsOnTheChosenCustomer) {
  AddNumbered(20);
  Enter();
  Down();
  Enter();
  EXPECT_TRUE(Select());
  EXPECT_EQ(FieldText(state.customerBuffer.accountNumber), "C02");
  EXPECT_EQ(NextAccount(customer_key::kCompany), "C03") << "next in the index used";
}

TEST_F(CustomerSearchTest, AClickMovesTheHighlightAndASecondClickChooses) {
  AddNumbered(20);
  struct Case {
    const char* name;
    std::vector<int> rows;  // clicked rows; Enter afterwards when the list is still open
    bool enter;
    const char* chosen;
  };
  const Case cases[] = {
      {"twice on one line", {9, 9}, false, "C03"},
      {"once on another line only moves", {9, 10}, true, "C04"},
      {"a click outside the list does nothing", {2, 24}, true, "C01"},
      {"a click on the highlighted line chooses", {7}, false, "C01"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    NewConsole();
    Enter();
    for (int row : c.rows) script().Click(20, row);
    if (c.enter) Enter();
    EXPECT_TRUE(Select());
    EXPECT_EQ(FieldText(state.customerBuffer.accountNumber), c.chosen);
  }
}

TEST_F(CustomerSearchTest, EscapeAndTheRightButtonPutTheFileBackOnTheCustomerBefore) {
  AddNumbered(20);
  for (bool rightButton : {false, true}) {
    SCOPED_TRACE(rightButton ? "right button" : "Escape");
    NewConsole();
    // Found again on each pass, because NextAccount at the end of the previous one moved the file
    // on to C06.
    ASSERT_TRUE(FindCustomerByAccount("C05", state.customerBuffer));
    const std::string before = script().ScreenText();
    Enter();
    Down();
    if (rightButton) {
      script().Click(20, 12, MouseButton::Right);
    } else {
      Esc();
    }
    EXPECT_FALSE(Select());
    EXPECT_EQ(FieldText(state.customerBuffer.accountNumber), "C05") << "the buffer keeps it";
    EXPECT_EQ(NextAccount(customer_key::kAccount), "C06") << "the file stands on C05";
    EXPECT_EQ(script().ScreenText(), before) << "the screen is restored";
  }
}

TEST_F(CustomerSearchTest, OtherKeysBeepAndLinesAreCutAt70Characters) {
  AddCustomers({MakeCustomer("LONG", "LONG CO", "ABCDEFGHIJKLMNOPQRSTUVWXYZ")});
  Enter();
  script().Type("x");
  CallUntilScriptEnds([&] { SelectCustomer(state, kCompanyIndex); });
  EXPECT_EQ(script().beeps(), 1);
  // The account takes 16 columns and the company 31, leaving 23 of the 70 for the name: it stops
  // at W, and column 71 must be blank.
  EXPECT_EQ(At(7, 5, 71), "LONG" + std::string(12, ' ') + "LONG CO" + std::string(24, ' ') +
                              "ABCDEFGHIJKLMNOPQRSTUVW" + " ");
}

}  // namespace
}  // namespace shiptab
