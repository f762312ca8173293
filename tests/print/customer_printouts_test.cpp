// The customer printouts over a customer file of an in-process record
// manager in a fresh directory, printed to a memory printer port: the
// customer listing (its header, two lines a customer in the current index,
// the page break after 26 customers, the printer modes) and the mailing
// labels (rows across from the label set-up, customers without a company,
// blank labels after the last customer, the alignment question, Escape
// between rows, the defaults before any set-up, a set-up out of range).
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "desk/customer_file.h"
#include "desk/customer_operations.h"
#include "desk/customer_record.h"
#include "desk/label_setup.h"
#include "desk_services/printer_channel.h"
#include "desk_services/program_state.h"
#include "desk_services/runtime_errors.h"
#include "platform/clock.h"
#include "platform/dos_files.h"
#include "print/customer_list.h"
#include "print/mailing_labels.h"
#include "printing/printer_port.h"
#include "recmgr/in_process_transport.h"
#include "records/keyword_layer.h"
#include "records/record_manager_call.h"
#include "support/shot_console.h"
#include "support/temp_dir.h"
#include "support/test_seams.h"
#include "terminal/keymap.h"
#include "terminal/script_console.h"
#include "ui/input.h"
#include "ui/screen_primitives.h"

namespace shiptab {
namespace {

// Pads with blanks or cuts to exactly width characters, so Fit("ACME", 6) gives ACME and two
// blanks, and an overlong text loses its end.
std::string Fit(std::string text, size_t width) {
  text.resize(width, ' ');
  return text;
}
std::string Blanks(size_t n) { return std::string(n, ' '); }

// Starts from BlankCustomer, so a field not set here keeps its blank value. The account goes into
// the address too, which gives customers with different accounts different address lines and makes
// a swapped pair show up.
CustomerRecord MakeCustomer(const std::string& account, const std::string& company,
                            const std::string& name, int zone = 5, bool residential = false) {
  CustomerRecord c = BlankCustomer();
  SetFieldText(c.accountNumber, account);
  SetFieldText(c.receiverCompany, company);
  SetFieldText(c.receiverName, name);
  SetFieldText(c.address, "9 ELM ST " + account);
  SetFieldText(c.city, "SPRINGFIELD");
  SetFieldText(c.state, "IL");
  SetFieldText(c.zipCode, "62701");
  c.zone = static_cast<int16_t>(zone);
  c.customerFlags = static_cast<int16_t>(residential ? kResidentialCustomer : 0);
  return c;
}

// The seams own the console and the printer port. console_ and printer_ are plain pointers into
// them for typing keys and reading output, and must not be used after TearDown has restored the
// seams.
class CustomerPrintoutTest : public TempDirTest {
 public:
  ProgramState state;

 protected:
  void SetUp() override {
    TempDirTest::SetUp();
    ResetProgramState(state);
    state.customerBuffer = BlankCustomer();
    // The transport has to be in place before CreateCustomerFile and OpenKeyedFile below, which
    // work on record manager files.
    seams_.UseRecordManager(std::make_unique<InProcessTransport>());
    console_ = &seams_.UseConsole(std::make_unique<ShotConsole>());
    printer_ = &seams_.UsePrinterPort(std::make_unique<MemoryPrinterPort>());
    seams_.ResetPrinterChannel();
    InstallPrinterFailureHandler(state);
    // ListingHeader expects this day as RUN DATE 03-07-1996, and the shipper fields set below as
    // its left-hand texts; change them together.
    seams_.FixToday({1996, 3, 7});

    CreateCustomerFile();
    std::string file = kCustomerFileName;
    OpenKeyedFile(file, 0, kCustomerRecordSize, kCustomerRecordSize);
    ASSERT_EQ(RecordManagerStatus, 0);

    ShipperSettings& s = state.settings;
    SetFieldText(s.shipperName, "SHIPPER INC");
    SetFieldText(s.shipperAddress, "1 DOCK RD");
    SetFieldText(s.shipperCityStateZip, "PEORIA, IL 61601");
    SetFieldText(state.shipperNumber.number, "IL 123-456");
  }
  // The failure handler was installed with this fixture's state, so it is removed before that
  // state is reset and later destroyed.
  void TearDown() override {
    Printer().SetFailureHandler(nullptr);
    ResetProgramState(state);
    state.customerBuffer = BlankCustomer();
    seams_.Restore();
    TempDirTest::TearDown();
  }

  // The loop copies each record, so inserting cannot alter the caller's vector, which the tests
  // use afterwards to build the expected output. A failed ASSERT_EQ leaves only this helper; the
  // calling test goes on.
  void AddCustomers(const std::vector<CustomerRecord>& customers) {
    for (CustomerRecord c : customers) ASSERT_EQ(InsertCustomer(c), 0);
  }
  // Stores the values without a range check, which lets a test write a set-up that is out of
  // range.
  void StoreLabelSetup(int across, int lines, int width, int offset) {
    LabelSetup setup{};
    setup.labelsAcross = static_cast<int16_t>(across);
    setup.labelLines = static_cast<int16_t>(lines);
    setup.labelWidth = static_cast<int16_t>(width);
    setup.leftOffset = static_cast<int16_t>(offset);
    WriteLabelSetup(setup);
  }

  TestSeams seams_;
  ShotConsole* console_ = nullptr;
  MemoryPrinterPort* printer_ = nullptr;
};

std::string Line(const std::string& text) { return text + "\r\n"; }

// Eight lines. The blank runs put the right-hand texts flush at column 132: 40 + 67 + 25 for the
// shipper number, 40 + 73 + 19 for the run date, and 40 + 85 + 5 + 2 for the page, whose number is
// padded to two characters.
std::string ListingHeader(int page) {
  return Line(Blanks(68) + "CUSTOMER LISTING") +
         Line(Fit("SHIPPER INC", 40) + Blanks(67) + "SHIPPER NUMBER IL 123-456") +
         Line(Fit("1 DOCK RD", 40) + Blanks(73) + "RUN DATE 03-07-1996") +
         Line(Fit("PEORIA, IL 61601", 40) + Blanks(85) + "PAGE " + (page < 10 ? " " : "") +
              std::to_string(page)) +
         Line("") +
         Line("Number" + Blanks(9) + "Customer/Attn" + Blanks(18) + "Company/Name" + Blanks(19) +
              "Address" + Blanks(24) + "Zone" + Blanks(2) + "Res") +
         Line(Blanks(2) + "City" + Blanks(17) + "State/Province" + Blanks(17) + "Zip") +
         Line(std::string(132, '-'));
}

// Two lines a customer. The zone is right-aligned in four columns, so 13 gets two blanks before
// it. The subtraction is unsigned, so a zone of more than four characters would wrap around.
std::string ListingCustomer(const CustomerRecord& c) {
  const std::string zone = std::to_string(c.zone.get());
  return Line(Fit(FieldText(c.accountNumber), 15) + " " + Fit(FieldText(c.receiverCompany), 30) +
              " " + Fit(FieldText(c.receiverName), 30) + " " + Fit(FieldText(c.address), 30) +
              " " + Blanks(4 - zone.size()) + zone + Blanks(3) +
              (IsResidentialCustomer(c) ? "Y" : "N")) +
         Line(Blanks(2) + Fit(FieldText(c.city), 20) + Blanks(2) + Fit(FieldText(c.state), 30) +
              Blanks(2) + Fit(FieldText(c.zipCode), 10));
}

TEST_F(CustomerPrintoutTest, ListingBreaksThePageAfter26CustomersInTheCurrentIndex) {
  // Company order (index 3) is the reverse of account order.
  std::vector<CustomerRecord> customers;
  // 27 customers are one more than a page holds. 100 - i runs from 99 down to 73, always two
  // digits, so the companies sort as text in the same order as their numbers.
  for (int i = 1; i <= 27; ++i) {
    const std::string n = (i < 10 ? "0" : "") + std::to_string(i);
    customers.push_back(MakeCustomer("C" + n, "COMPANY " + std::to_string(100 - i), "NAME " + n,
                                     i % 8 + 2, i % 2 == 0));
  }
  AddCustomers(customers);
  state.settings.printerType = 1;  // Epson

  PrintCustomerList(state, 3);

  // Page one holds customers 27 down to 2, which is 26 of them, and customer 1 is alone on page
  // two. With the Epson type, a mode string comes before the first header and another after the
  // last customer, ahead of the closing form feed.
  std::string expected = "\x0f\r\n" + ListingHeader(1);
  for (int i = 27; i >= 2; --i) expected += ListingCustomer(customers[static_cast<size_t>(i - 1)]);
  expected += "\x0c" + ListingHeader(2) + ListingCustomer(customers[0]);
  expected += std::string("\x12\x1bP\r\n") + "\x0c";
  EXPECT_EQ(printer_->bytes(), expected);
  // One more than the 132 characters of the longest header lines.
  EXPECT_EQ(Printer().width(), 133);
  EXPECT_EQ(FieldText(state.customerBuffer.accountNumber), "C01") << "the last customer read";
}

TEST_F(CustomerPrintoutTest, ListingOfOnePageWithAnUnknownPrinterSendsNoModes) {
  // A two-digit zone and an empty name cover the padding of both columns.
  CustomerRecord c = MakeCustomer("9", "ACME", "", 13, true);
  std::memset(c.city, 0, sizeof c.city);  // a field never written prints as blanks
  AddCustomers({c});
  PrintCustomerList(state, 1);
  EXPECT_EQ(printer_->bytes(), ListingHeader(1) + ListingCustomer(c) + "\x0c");
}

// --- mailing labels ---

// The four text lines of one label as the set-up of the test prints them.
struct Label {
  std::string lines[4];
};
// The city line is 27 characters, with the zip code padded to ten, so the widths used here (30, 32
// and 35) keep it whole. Without a company the address and city move up one line and the fourth is
// blank, so a label still takes four lines.
Label LabelOf(const CustomerRecord& c, size_t width) {
  const std::string city = "SPRINGFIELD, IL  62701     ";
  if (FieldText(c.receiverCompany).empty())
    return {{Fit(FieldText(c.receiverName), width), Fit(FieldText(c.address), width),
             Fit(city, width), Blanks(width)}};
  return {{Fit(FieldText(c.receiverName), width), Fit(FieldText(c.receiverCompany), width),
           Fit(FieldText(c.address), width), Fit(city, width)}};
}
Label BlankLabel(size_t width) { return {{Blanks(width), Blanks(width), Blanks(width), Blanks(width)}}; }

// Joins the labels line by line, with the offset once at the left edge. Empty lines then fill up
// to height: 7 adds three, while 3 adds none and still leaves all four text lines.
std::string Row(const std::vector<Label>& labels, size_t offset, int height) {
  std::string text;
  for (int line = 0; line < 4; ++line) {
    std::string l = Blanks(offset);
    for (const Label& label : labels) l += label.lines[line];
    text += Line(l);
  }
  for (int line = 4; line < height; ++line) text += Line("");
  return text;
}

// Accounts A1 to A7 sort in the order they are made. The third has no company, to cover the label
// whose lines move up.
std::vector<CustomerRecord> SevenCustomers() {
  std::vector<CustomerRecord> c;
  for (int i = 1; i <= 7; ++i)
    c.push_back(MakeCustomer("A" + std::to_string(i), i == 3 ? "" : "COMPANY " + std::to_string(i),
                             "NAME " + std::to_string(i)));
  return c;
}

struct LabelRunCase {
  const char* name;
  std::vector<std::string> keys;  // "Y", "N", "\x1b", other characters
  std::vector<int> rows;          // the rows printed, in order (1 to 3)
};

TEST_F(CustomerPrintoutTest, LabelsThreeAcrossForSevenCustomers) {
  const std::vector<CustomerRecord> c = SevenCustomers();
  AddCustomers(c);
  StoreLabelSetup(3, 7, 32, 2);
  const std::string rows[] = {
      Row({LabelOf(c[0], 32), LabelOf(c[1], 32), LabelOf(c[2], 32)}, 2, 7),
      Row({LabelOf(c[3], 32), LabelOf(c[4], 32), LabelOf(c[5], 32)}, 2, 7),
      Row({LabelOf(c[6], 32), BlankLabel(32), BlankLabel(32)}, 2, 7),
  };
  // Each N prints the first row again and asks again, so N, N, Y gives it three times. After Y one
  // waiting key is taken between rows: q lets the next row print, Escape ends the run, and with no
  // key waiting the run goes on. Each case ends with the form feed.
  const LabelRunCase cases[] = {
      {"aligned at once", {"Y"}, {1, 2, 3}},
      {"first row again until aligned", {"N", "N", "Y"}, {1, 1, 1, 2, 3}},
      {"escape between rows", {"Y", "\x1b"}, {1}},
      {"escape after the second row", {"Y", "q", "\x1b"}, {1, 2}},
  };
  for (const LabelRunCase& t : cases) {
    SCOPED_TRACE(t.name);
    // The cases share one fixture, so output and screens of the case before must go, or the
    // comparisons below would include them.
    printer_->Clear();
    console_->screens.clear();
    for (const std::string& k : t.keys) console_->Type(k);
    PrintMailingLabels(state);
    std::string expected;
    for (int r : t.rows) expected += rows[r - 1];
    expected += "\x0c";
    EXPECT_EQ(printer_->bytes(), expected);
    EXPECT_EQ(console_->Pending(), 0u);
    EXPECT_EQ(Printer().width(), 255);
    EXPECT_TRUE(console_->EverShowed("Are labels properly aligned? (Y/N)?"));
    // With 81 characters to a screen line, this offset is the start of the 13th line. The 25
    // characters are the 15 of the prompt and a zip code padded to ten.
    EXPECT_EQ(console_->screens.front().substr(12 * 81, 25), "Print Zip Code:62701     ");
  }
}

TEST_F(CustomerPrintoutTest, LabelsBeforeAnySetUpUseTheDefaultsAndMakeNoFile) {
  const std::vector<CustomerRecord> c = SevenCustomers();
  AddCustomers({c[0], c[2]});
  console_->Type("Y");
  PrintMailingLabels(state);
  // The defaults show in the arguments: one label across, 35 wide, no offset, six lines high.
  EXPECT_EQ(printer_->bytes(),
            Row({LabelOf(c[0], 35)}, 0, 6) + Row({LabelOf(c[2], 35)}, 0, 6) + "\x0c");
  EXPECT_FALSE(DosFileExists(kLabelSetupFileName));
}

TEST_F(CustomerPrintoutTest, LabelsKeepToFourAcrossWhateverTheSetUpHolds) {
  const std::vector<CustomerRecord> c = SevenCustomers();
  AddCustomers({c[0], c[1], c[3], c[4], c[5]});
  StoreLabelSetup(5, 3, 30, 0);  // saved out of range with Down and F10
  console_->Type("Y");
  PrintMailingLabels(state);
  // Five across is cut to four, so the fifth customer starts a second row that three blank labels
  // fill up. The stored height of 3 does not shorten the label: its four text lines still print.
  EXPECT_EQ(printer_->bytes(),
            Row({LabelOf(c[0], 30), LabelOf(c[1], 30), LabelOf(c[3], 30), LabelOf(c[4], 30)}, 0, 3) +
                Row({LabelOf(c[5], 30), BlankLabel(30), BlankLabel(30), BlankLabel(30)}, 0, 3) +
                "\x0c");
}

// No key is typed, since without a first row there is no alignment to ask about.
TEST_F(CustomerPrintoutTest, LabelsOfAnEmptyFileAreOnlyAFormFeed) {
  PrintMailingLabels(state);
  EXPECT_EQ(printer_->bytes(), "\x0c");
}

}  // namespace
}  // namespace shiptab
