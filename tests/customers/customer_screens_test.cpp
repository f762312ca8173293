// The customer database screens, driven by keys on the script console over a
// customer file of an in-process record manager in a fresh directory: the
// customer form (a new customer, a known account number, the blank number,
// the province after F2, the ZIP masks, the zone check, Escape, a save the
// record manager refuses), deleting from the browse screen, and browsing by
// each of the five customer indexes.
#include <gtest/gtest.h>

#include <functional>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "customers/customer_database_screen.h"
#include "customers/customer_form.h"
#include "desk/chart_records.h"
#include "desk/customer_file.h"
#include "desk/customer_operations.h"
#include "desk/customer_record.h"
#include "desk/label_setup.h"
#include "desk_services/printer_channel.h"
#include "desk_services/program_state.h"
#include "desk_services/runtime_errors.h"
#include "desk_services/zone_lookup.h"
#include "platform/dos_files.h"
#include "printing/printer_port.h"
#include "recmgr/in_process_transport.h"
#include "records/keyword_layer.h"
#include "records/record_manager_call.h"
#include "records/record_manager_status.h"
#include "support/shot_console.h"
#include "support/temp_dir.h"
#include "support/test_seams.h"
#include "terminal/keymap.h"
#include "terminal/script_console.h"
#include "ui/input.h"
#include "ui/screen_primitives.h"

namespace shiptab {
namespace {

// Passes every request to an in-process record manager, except that it
// refuses the next `refusals` inserts and updates with `status`, and runs
// `beforeLockedRead` (once) ahead of the next read that takes a lock: what
// another desk does just before this one stands on a customer to change it.
class RefusingTransport : public RecordManagerTransport {
 public:
  int16_t Call(int16_t operation, uint8_t* positionBlock, void* data, uint16_t& dataLength,
               uint8_t* keyBuffer, uint8_t keyLength, int16_t keyNumber) override {
    if (operation >= 100 && beforeLockedRead) {
      const std::function<void()> hook = std::move(beforeLockedRead);
      beforeLockedRead = nullptr;
      hook();
    }
    if ((operation == rm_op::kInsert || operation == rm_op::kUpdate) && refusals > 0) {
      --refusals;
      return status;
    }
    return inner.Call(operation, positionBlock, data, dataLength, keyBuffer, keyLength, keyNumber);
  }
  InProcessTransport inner;
  std::function<void()> beforeLockedRead;
  int refusals = 0;
  int16_t status = rm_status::kDuplicateKey;
};

CustomerRecord MakeCustomer(const std::string& account, const std::string& company,
                            const std::string& name, const std::string& zip) {
  CustomerRecord c = BlankCustomer();
  SetFieldText(c.accountNumber, account);
  SetFieldText(c.receiverCompany, company);
  SetFieldText(c.receiverName, name);
  SetFieldText(c.zipCode, zip);
  SetFieldText(c.address, "9 ELM ST");
  SetFieldText(c.city, "SPRINGFIELD");
  SetFieldText(c.state, "IL");
  c.zone = 5;
  return c;
}

class CustomerScreenTest : public TempDirTest {
 public:
  ProgramState state;

 protected:
  void SetUp() override {
    TempDirTest::SetUp();
    ResetProgramState(state);
    state.customerBuffer = BlankCustomer();
    auto transport = std::make_unique<RefusingTransport>();
    transport_ = transport.get();
    seams_.UseRecordManager(std::move(transport));
    console_ = &seams_.UseConsole(std::make_unique<ShotConsole>());
    seams_.UsePrinterPort(std::make_unique<MemoryPrinterPort>());
    seams_.ResetPrinterChannel();
    InstallPrinterFailureHandler(state);

    CreateCustomerFile();
    ASSERT_EQ(RecordManagerStatus, 0);
    std::string file = kCustomerFileName;
    OpenKeyedFile(file, 0, kCustomerRecordSize, kCustomerRecordSize);
    ASSERT_EQ(RecordManagerStatus, 0);

    // ZIP prefixes 600-629 are ground zone 5; postal codes M5A-M5Z zone 51.
    ZoneRecord& us = state.zoneTable[0];
    us.lowPrefix = 600;
    us.highPrefix = 629;
    us.groundZone = 5;
    CanadianZoneRecord& ca = state.canadianZoneTable[0];
    std::memcpy(ca.lowPrefix, "M5A", 3);
    std::memcpy(ca.highPrefix, "M5Z ", 4);
    ca.zone = 51;
  }
  void TearDown() override {
    Printer().SetFailureHandler(nullptr);
    ResetProgramState(state);
    state.customerBuffer = BlankCustomer();
    seams_.Restore();
    TempDirTest::TearDown();
  }

  void AddCustomers(const std::vector<CustomerRecord>& customers) {
    for (CustomerRecord c : customers) {
      ASSERT_EQ(InsertCustomer(c), 0) << FieldText(c.accountNumber);
    }
  }
  // The stored customer of that account number, if any.
  std::optional<CustomerRecord> Stored(const std::string& account) {
    CustomerRecord c = BlankCustomer();
    std::string key = AccountKey(account);
    if (ReadCustomer("EQ", customer_key::kAccount, c, key) != 0) return std::nullopt;
    return c;
  }
  // Every account number on file, in account order.
  std::vector<std::string> Accounts() {
    std::vector<std::string> accounts;
    CustomerRecord c = BlankCustomer();
    std::string key(15, ' ');
    for (int16_t s = ReadCustomer("LO", 0, c, key); s == 0; s = ReadCustomer("NX", 0, c, key))
      accounts.push_back(FieldText(c.accountNumber));
    return accounts;
  }

  ShotConsole& keys() { return *console_; }
  void Enter() { console_->Key(scan::kEnter, 13); }
  void Esc() { console_->Key(scan::kEsc, 27); }
  void F(int n) { console_->Key(static_cast<uint8_t>(scan::kF1 + n - 1)); }

  // Runs the form; the script must end it.
  bool Form(int16_t mode) { return EditCustomer(state, mode); }
  // Runs the database screen; the script must quit it.
  void Database() { CustomerDatabaseScreen(state); }
  void Quit() { console_->Type("fq"); }

  TestSeams seams_;
  ShotConsole* console_ = nullptr;
  RefusingTransport* transport_ = nullptr;

 private:
};

TEST_F(CustomerScreenTest, NewCustomerIsSavedWithEveryFieldUpperCased) {
  keys().Type("c100\racme corp\rjohn doe\r9 elm st\rspringfield\ril\r62701\r");
  Enter();  // the zone found in the chart (5) is accepted
  keys().Type("y");
  F(10);
  ASSERT_TRUE(Form(customer_form_mode::kNew));

  const std::optional<CustomerRecord> c = Stored("C100");
  ASSERT_TRUE(c.has_value());
  EXPECT_EQ(RawText(c->receiverCompany), "ACME CORP" + std::string(21, ' '));
  EXPECT_EQ(RawText(c->receiverName), "JOHN DOE" + std::string(22, ' '));
  EXPECT_EQ(RawText(c->address), "9 ELM ST" + std::string(22, ' '));
  EXPECT_EQ(RawText(c->city), "SPRINGFIELD" + std::string(9, ' '));
  EXPECT_EQ(RawText(c->state), "IL" + std::string(28, ' '));
  EXPECT_EQ(RawText(c->zipCode), "62701     ");
  EXPECT_EQ(c->zone.get(), 5);
  EXPECT_EQ(c->customerFlags.get(), kResidentialCustomer);
  EXPECT_EQ(std::string(c->phoneNumber, 10), std::string(10, '\0'));  // no screen writes it
  EXPECT_EQ(FieldText(state.customerBuffer.accountNumber), "C100");
}

TEST_F(CustomerScreenTest, NewCustomerSavedEarlyHasBlankFieldsAndNoName) {
  keys().Type("c7\rsolo co");
  F(10);
  ASSERT_TRUE(Form(customer_form_mode::kNew));
  const std::optional<CustomerRecord> c = Stored("C7");
  ASSERT_TRUE(c.has_value());
  // The form's fields are blanks, not zero bytes, so a blank name is the null key.
  EXPECT_EQ(RawText(c->receiverName), std::string(30, ' '));
  EXPECT_EQ(RawText(c->zipCode), std::string(10, ' '));
  EXPECT_TRUE(CustomerKeyIsNull(*c, customer_key::kName));
}

TEST_F(CustomerScreenTest, KnownAccountNumberTurnsTheNewFormIntoAnUpdate) {
  AddCustomers({MakeCustomer("100", "ACME CORP", "JOHN", "62701")});
  keys().Type("100\r");  // on file: beep, the customer shown, still on the account
  Enter();               // the same number again goes on to the company
  keys().Alt('d');
  keys().Type("ACME INC");
  F(10);
  const int beepsBefore = console_->beeps();
  ASSERT_TRUE(Form(customer_form_mode::kNew));

  EXPECT_EQ(console_->beeps() - beepsBefore, 1);
  EXPECT_TRUE(console_->EverShowed("JOHN"));  // the stored customer was shown
  EXPECT_EQ(Accounts(), std::vector<std::string>{"100"});
  EXPECT_EQ(FieldText(Stored("100")->receiverCompany), "ACME INC");
  EXPECT_EQ(FieldText(Stored("100")->receiverName), "JOHN");
}

TEST_F(CustomerScreenTest, BlankAccountNumberIsRefused) {
  Enter();                  // blank: refused
  keys().Type("   \r");     // blanks only: refused
  keys().Type("X9");        // still the account field
  F(10);
  ASSERT_TRUE(Form(customer_form_mode::kNew));
  EXPECT_EQ(console_->beeps(), 2);
  EXPECT_EQ(Accounts(), std::vector<std::string>{"X9"});
}

TEST_F(CustomerScreenTest, UpdateChangesTheAccountNumberToANewOne) {
  AddCustomers({MakeCustomer("100", "ACME CORP", "JOHN", "62701")});
  ASSERT_TRUE(FindCustomerByAccount("100", state.customerBuffer));
  keys().Alt('d');
  keys().Type("150");
  F(10);
  ASSERT_TRUE(Form(customer_form_mode::kUpdate));
  EXPECT_EQ(Accounts(), std::vector<std::string>{"150"});
  EXPECT_EQ(FieldText(state.customerBuffer.accountNumber), "150");
  EXPECT_EQ(FieldText(state.customerBuffer.receiverCompany), "ACME CORP");
}

TEST_F(CustomerScreenTest, F2GivesAProvinceAndTheCanadianPostalCodeMask) {
  keys().Type("200\rmaple ltd\r\r1 king st\rtoronto\ron");
  F(2);  // the two-letter field becomes a 30-character province
  keys().Type("ontario\r");
  keys().Type("m5h2n2\r");  // the mask puts the blank in
  Enter();                  // zone 51 from the Canadian chart
  Enter();                  // residential: N
  F(10);
  ASSERT_TRUE(Form(customer_form_mode::kNew));
  const std::optional<CustomerRecord> c = Stored("200");
  ASSERT_TRUE(c.has_value());
  EXPECT_EQ(RawText(c->state), "ONTARIO" + std::string(23, ' '));
  EXPECT_EQ(RawText(c->zipCode), "M5H 2N2   ");
  EXPECT_EQ(c->zone.get(), 51);
  EXPECT_EQ(c->customerFlags.get(), 0);

  // A province is edited at its full width the next time.
  ASSERT_TRUE(FindCustomerByAccount("200", state.customerBuffer));
  for (int i = 0; i < 5; ++i) Enter();
  keys().Alt('d');
  keys().Type("quebec\r");
  F(10);
  ASSERT_TRUE(Form(customer_form_mode::kUpdate));
  EXPECT_EQ(FieldText(Stored("200")->state), "QUEBEC");
}

TEST_F(CustomerScreenTest, StateCodesAndZipMasksRefuseWhatDoesNotFit) {
  keys().Type("300\rco\r\r\r\r");
  keys().Type("xx\r");        // no such state: beep, edited again
  keys().Alt('d');
  keys().Type("il\r");
  keys().Type("6a2b701\r");   // letters refused by "99999"
  Enter();                    // zone 5
  Enter();
  F(10);
  ASSERT_TRUE(Form(customer_form_mode::kNew));
  const std::optional<CustomerRecord> c = Stored("300");
  ASSERT_TRUE(c.has_value());
  EXPECT_EQ(FieldText(c->state), "IL");
  EXPECT_EQ(RawText(c->zipCode), "62701     ");
  EXPECT_EQ(console_->beeps(), 3);
}

TEST_F(CustomerScreenTest, ZoneThirteenIsRefused) {
  keys().Type("400\rco\r\r\r\ril\r99901\r");
  keys().Type(" ");          // the warning: ZIP not in the chart
  keys().Type("13\r");       // not a UPS zone: beep, edited again
  keys().Alt('d');
  keys().Type("8\r");
  Enter();
  F(10);
  ASSERT_TRUE(Form(customer_form_mode::kNew));
  EXPECT_TRUE(console_->EverShowed("found in the UPS zone chart."));
  EXPECT_EQ(Stored("400")->zone.get(), 8);
}

TEST_F(CustomerScreenTest, EscapeLeavesTheFileUnchangedInEitherMode) {
  AddCustomers({MakeCustomer("100", "ACME CORP", "JOHN", "62701")});
  const std::optional<CustomerRecord> before = Stored("100");

  // New: everything typed, then Escape.
  ASSERT_TRUE(FindCustomerByAccount("100", state.customerBuffer));
  keys().Type("500\rnew co\r");
  Esc();
  EXPECT_FALSE(Form(customer_form_mode::kNew));
  EXPECT_EQ(Accounts(), std::vector<std::string>{"100"});
  EXPECT_EQ(FieldText(state.customerBuffer.accountNumber), "100") << "back to the customer shown";

  // Update: company and account number changed, then Escape.
  ASSERT_TRUE(FindCustomerByAccount("100", state.customerBuffer));
  keys().Alt('d');
  keys().Type("600\r");
  keys().Alt('d');
  keys().Type("OTHER\r");
  Esc();
  EXPECT_FALSE(Form(customer_form_mode::kUpdate));
  EXPECT_EQ(Accounts(), std::vector<std::string>{"100"});
  const std::optional<CustomerRecord> after = Stored("100");
  ASSERT_TRUE(after.has_value());
  EXPECT_EQ(std::memcmp(&*after, &*before, sizeof(CustomerRecord)), 0);
  EXPECT_EQ(std::memcmp(&state.customerBuffer, &*before, sizeof(CustomerRecord)), 0)
      << "unsaved changes discarded";
}

TEST_F(CustomerScreenTest, ResidentialAnswerKeepsTheOtherFlagBits) {
  CustomerRecord c = MakeCustomer("100", "ACME", "", "62701");
  c.customerFlags = static_cast<int16_t>(0x0101);
  AddCustomers({c});
  ASSERT_TRUE(FindCustomerByAccount("100", state.customerBuffer));
  keys().Key(scan::kUp);  // from the account number up to the residential answer
  keys().Type("y");
  F(10);
  ASSERT_TRUE(Form(customer_form_mode::kUpdate));
  EXPECT_EQ(Stored("100")->customerFlags.get(), 0x0105);
}

// A save the record manager refuses must not look saved.
struct RefusalCase {
  const char* name;
  int16_t mode;
  int16_t status;
};

TEST_F(CustomerScreenTest, RefusedSaveIsReportedAndTheFormStaysOpen) {
  const RefusalCase cases[] = {
      {"insert refused as a duplicate", customer_form_mode::kNew, rm_status::kDuplicateKey},
      {"update refused, disk full", customer_form_mode::kUpdate, rm_status::kDiskFull},
  };
  for (const RefusalCase& t : cases) {
    SCOPED_TRACE(t.name);
    std::string file = kCustomerFileName;
    CloseKeyedFile(file);
    CreateCustomerFile();
    OpenKeyedFile(file, 0, kCustomerRecordSize, kCustomerRecordSize);
    AddCustomers({MakeCustomer("100", "ACME CORP", "JOHN", "62701")});
    ASSERT_TRUE(FindCustomerByAccount("100", state.customerBuffer));
    console_->screens.clear();

    transport_->refusals = 1;
    transport_->status = t.status;
    if (t.mode == customer_form_mode::kNew) {
      keys().Type("700\rfirst try");
      F(10);                 // refused: the warning ...
      keys().Type(" ");      // ... dismissed; the duplicate puts the cursor on the account
      keys().Alt('d');
      keys().Type("701");
      F(10);                 // saved
      EXPECT_TRUE(Form(t.mode));
      EXPECT_EQ(Accounts(), (std::vector<std::string>{"100", "701"}));
      EXPECT_EQ(FieldText(Stored("701")->receiverCompany), "FIRST TRY");
      EXPECT_TRUE(console_->EverShowed("is already on file."));
    } else {
      keys().Type("\r");
      keys().Alt('d');
      keys().Type("CHANGED");
      F(10);                 // refused
      keys().Type(" ");      // the warning dismissed; still on the company
      keys().Type("X");
      Esc();
      EXPECT_FALSE(Form(t.mode));
      EXPECT_EQ(FieldText(Stored("100")->receiverCompany), "ACME CORP");
      EXPECT_EQ(FieldText(state.customerBuffer.receiverCompany), "ACME CORP");
    }
    EXPECT_TRUE(console_->EverShowed("This customer has NOT been saved!"));
    EXPECT_EQ(console_->Pending(), 0u);
  }
}

TEST_F(CustomerScreenTest, DeletingTheLastCustomerByAccountShowsThePreviousOne) {
  AddCustomers({MakeCustomer("100", "A CO", "", "62701"), MakeCustomer("200", "B CO", "", "62701"),
                MakeCustomer("300", "C CO", "", "62701")});
  F(6);
  F(6);                 // on 300, the last
  keys().Type("fd");    // Functions, Delete Current Customer
  keys().Type("y");
  Quit();
  Database();
  EXPECT_EQ(Accounts(), (std::vector<std::string>{"100", "200"}));
  EXPECT_EQ(FieldText(state.customerBuffer.accountNumber), "200");
  EXPECT_EQ(console_->TextAt(2, 16, 15), "200" + std::string(12, ' '));
  EXPECT_TRUE(console_->EverShowed("Delete this Customer (Y/N)?"));
}

TEST_F(CustomerScreenTest, DeletingTheOnlyCustomerLeavesNoCustomerShown) {
  AddCustomers({MakeCustomer("100", "A CO", "", "62701")});
  keys().Type("fdy");
  F(6);  // nothing to move to
  Quit();
  Database();
  EXPECT_TRUE(Accounts().empty());
  const CustomerRecord blank = BlankCustomer();
  EXPECT_EQ(std::memcmp(&state.customerBuffer, &blank, sizeof blank), 0);
  EXPECT_EQ(console_->TextAt(2, 16, 15), std::string(15, ' '));
}

TEST_F(CustomerScreenTest, EachIndexBrowsesInItsOwnOrder) {
  // Inserted in this order; every phone number is the same (never written).
  AddCustomers({MakeCustomer("100", "ZETA", "", "30301"), MakeCustomer("20", "ALPHA", "MARY", "10001"),
                MakeCustomer("300", "MIDDLE", "BOB", "60601")});
  struct IndexCase {
    int index;
    std::vector<std::string> order;
  };
  const IndexCase cases[] = {
      {1, {"100", "20", "300"}},  // account numbers compare as text
      {2, {"300", "20"}},         // the blank name is not in the name index
      {3, {"20", "300", "100"}},
      {4, {"20", "100", "300"}},
      {5, {"100", "20", "300"}},  // equal keys in the order they were inserted
  };
  for (const IndexCase& t : cases) {
    SCOPED_TRACE("index " + std::to_string(t.index));
    console_->screens.clear();
    keys().Type("fc");  // Change Customer Index
    for (int i = 1; i < t.index; ++i) keys().Key(scan::kDown);
    Enter();
    for (int i = 0; i < 4; ++i) F(6);  // one more than needed: the last stays
    Quit();
    Database();

    // The customers the browse screen showed, in turn, once the index was chosen.
    const std::string name = state.customerIndexTable[static_cast<size_t>(t.index - 1)].name;
    std::vector<std::string> shown;
    for (const std::string& s : console_->screens) {
      const std::string row2 = s.substr(1 * 81, 80), row8 = s.substr(7 * 81, 80);
      // Only the browse screen uncovered: no pull-down over the labels.
      if (row2.substr(0, 14) != "Account No   :" || row8.substr(56, 16) != name) continue;
      std::string account = row2.substr(15, 15);
      account.erase(account.find_last_not_of(' ') + 1);
      if (shown.empty() || shown.back() != account) shown.push_back(account);
    }
    EXPECT_EQ(shown, t.order);
    EXPECT_EQ(state.currentIndex, t.index);
  }
}

TEST_F(CustomerScreenTest, PrintMenuListsInTheCurrentIndexAndComesBackToTheBrowseScreen) {
  AddCustomers({MakeCustomer("100", "ZETA", "", "30301"), MakeCustomer("20", "ALPHA", "MARY", "10001")});
  keys().Type("fc");
  keys().Key(scan::kDown);
  keys().Key(scan::kDown);
  Enter();             // index 3, "Receiver Company"
  keys().Type("pc");   // Customers List
  keys().Type("pm");   // Mailing Labels: one label across by default
  keys().Type("y  ");  // aligned; a key looked at after each row is ignored
  keys().Type("pl");   // Label Setup
  Esc();
  Quit();
  Database();

  const std::string& printed = static_cast<MemoryPrinterPort&>(ActivePrinterPort()).bytes();
  const size_t listing = printed.find("CUSTOMER LISTING");
  const size_t alpha = printed.find("20" + std::string(14, ' ') + "ALPHA");
  const size_t zeta = printed.find("100" + std::string(13, ' ') + "ZETA");
  ASSERT_NE(listing, std::string::npos);
  EXPECT_LT(listing, alpha);
  EXPECT_LT(alpha, zeta) << "company order";
  // The labels follow account order: "100" (ZETA) before "20" (ALPHA).
  const size_t labels = printed.find('\x0c', zeta);
  EXPECT_LT(printed.find("ZETA", labels), printed.find("ALPHA", labels));
  EXPECT_TRUE(DosFileExists(kLabelSetupFileName));
  EXPECT_TRUE(console_->EverShowed("MAILING LABEL SETUP"));
  EXPECT_EQ(console_->TextAt(2, 1, 14), "Account No   :");
  EXPECT_EQ(console_->TextAt(8, 57, 16), "Receiver Company");
  EXPECT_EQ(console_->Pending(), 0u);
}

TEST_F(CustomerScreenTest, EmptyFileShowsTheBlankCustomerAndIgnoresBrowsing) {
  F(1);
  F(5);
  F(6);
  keys().Type("fu");  // update: nothing current
  keys().Type("fd");  // delete: nothing current, no question
  Quit();
  Database();
  EXPECT_FALSE(console_->EverShowed("(Y/N)?"));
  EXPECT_FALSE(console_->EverShowed("NO CUSTOMERS"));
  EXPECT_EQ(console_->TextAt(2, 1, 14), "Account No   :");
  EXPECT_EQ(console_->TextAt(8, 57, 16), "Account No      ");
}

TEST_F(CustomerScreenTest, FieldHelpLines) {
  ShowCustomerFieldHelp(5);
  EXPECT_EQ(console_->TextAt(25, 1, 13), "State       -");
  const std::string help = "State where package will be delivered.  F2 for CANADA.";
  EXPECT_EQ(console_->TextAt(25, 14, static_cast<int>(help.size())), help);
  EXPECT_EQ(console_->AttributeAt(25, 1), MakeAttribute(12, 0));
  EXPECT_EQ(console_->AttributeAt(25, 14), MakeAttribute(7, 0));
  EXPECT_EQ(console_->AttributeAt(25, 80), MakeAttribute(12, 0));
  ShowCustomerFieldHelp(7);
  EXPECT_EQ(console_->TextAt(25, 1, 13), "Residential -");
}

}  // namespace
}  // namespace shiptab

namespace shiptab {
namespace {

// This desk read the customer before another desk changed it: the update and
// the delete write nothing and show the customer as stored.
TEST_F(CustomerScreenTest, ACustomerChangedAtAnotherDeskIsNotOverwritten) {
  AddCustomers({MakeCustomer("100", "ACME CORP", "JOHN", "62701")});
  ASSERT_TRUE(FindCustomerByAccount("100", state.customerBuffer));
  const CustomerRecord seenHere = state.customerBuffer;
  CustomerRecord other = seenHere;
  SetFieldText(other.receiverName, "MARY");  // the other desk's update
  std::string key = AccountKey("100");
  CustomerRecord scratch = BlankCustomer();
  ASSERT_EQ(ReadCustomer("EQ", customer_key::kAccount, scratch, key), 0);
  ASSERT_EQ(UpdateCustomer(other), 0);

  Enter();  // to the company field
  keys().Alt('d');
  keys().Type("ACME INC\r");
  F(10);
  Enter();  // the warning box
  Esc();
  EXPECT_FALSE(Form(customer_form_mode::kUpdate)) << "not saved";
  EXPECT_TRUE(keys().EverShowed("This customer was changed at another desk."));
  EXPECT_EQ(FieldText(Stored("100")->receiverName), "MARY") << "the other desk's change stays";
  EXPECT_EQ(FieldText(Stored("100")->receiverCompany), "ACME CORP");

  // The delete of a customer changed meanwhile deletes nothing.
  transport_->beforeLockedRead = [] {
    CustomerRecord again = BlankCustomer();
    std::string account = AccountKey("100");
    ASSERT_EQ(ReadCustomer("EQ", customer_key::kAccount, again, account), 0);
    SetFieldText(again.receiverName, "PETER");
    ASSERT_EQ(UpdateCustomer(again), 0);
  };
  keys().Type("fd");  // Functions, Delete
  keys().Type("Y");
  Enter();  // the warning box
  Quit();
  Database();
  EXPECT_TRUE(keys().EverShowed("This customer has NOT been deleted!"));
  EXPECT_EQ(Accounts(), std::vector<std::string>{"100"});
}

}  // namespace
}  // namespace shiptab
