// The billing history screen: the list of bills in pickup record order,
// tagging with the space bar and deleting the tagged bills on RETURN,
// ESCAPE changing nothing, and an empty or missing file showing nothing.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "history/billing_history.h"
#include "support/end_of_day_fixture.h"
#include "terminal/keymap.h"

namespace shiptab {
namespace {

// Runs the billing history screen against three stored bills and a queue of scripted keys, then
// compares the screen text and the bills that remain. The fixture starts the program and writes
// the bills before each test that uses it. Keys must be queued before ShowBillingHistory is
// called, since the call returns only once the screen is finished. RowOf picks single rows out of
// a captured screen, and Numbers reduces bills to pickup numbers.
BillingRecord Bill(int32_t pickup, Currency amount) {
  BillingRecord b{};
  b.pickupRecord = pickup;
  b.shipDate = 2460476;
  b.amount = amount;
  return b;
}

// Row `row` (1-based) of a screen text as ScriptConsole::ScreenText gives it.
std::string RowOf(const std::string& screen, int row) {
  std::istringstream lines(screen);
  std::string line;
  // Each read overwrites the one before, so row 3 takes three reads. The count is tested first, so
  // no line past the wanted row is consumed.
  for (int r = 1; r <= row && std::getline(lines, line); ++r) {
  }
  return line;
}

std::vector<int32_t> Numbers(const std::vector<BillingRecord>& bills) {
  std::vector<int32_t> numbers;
  for (const BillingRecord& b : bills) numbers.push_back(b.pickupRecord.get());
  return numbers;
}

class BillingHistoryTest : public EndOfDayTest {
 protected:
  void SetUp() override {
    EndOfDayTest::SetUp();
    StartProgram(EndOfDaySettings(), {});
    // Written from the highest number down, so an ascending list cannot simply be the order of
    // writing.
    WriteBills({Bill(20000000, Dollars(1234.56)), Bill(12345678, Dollars(84.50)), Bill(10000001, Dollars(5.00))});
  }
};

TEST(BillingListLine, NumberBlankAndAmount) {
  EXPECT_EQ(BillingListLine(Bill(12345678, Dollars(84.50))), "12345678   84.50");
  EXPECT_EQ(BillingListLine(Bill(10000000, Dollars(0))), "10000000    0.00");
}

TEST_F(BillingHistoryTest, ListsTheBillsInPickupOrderBesideTheHelpWindow) {
  const std::string before = script().ScreenText();
  script().Key(scan::kEsc, 27);
  ShowBillingHistory(state);

  ASSERT_EQ(script().seen.size(), 1u);
  const std::string& screen = script().seen[0];
  // RowOf counts from 1 but substr from 0, so this is row 2 from column 14. The 16 characters are
  // an 8-digit number, a blank and an amount right-aligned in 7.
  EXPECT_EQ(RowOf(screen, 2).substr(13, 16), "10000001    5.00");
  EXPECT_EQ(RowOf(screen, 3).substr(13, 16), "12345678   84.50");
  EXPECT_EQ(RowOf(screen, 4).substr(13, 16), "20000000 1234.56");
  EXPECT_EQ(RowOf(screen, 14).substr(42, 30), "DISPLAY/DELETE BILLING HISTORY");
  EXPECT_EQ(RowOf(screen, 19).substr(36, 42), "RETURN    - Exit and DELETE Selected Bills");
  EXPECT_EQ(script().ScreenText(), before) << "the screen is restored";
}

struct TagCase {
  const char* name;
  std::vector<std::pair<uint8_t, uint8_t>> keys;  // scan code, character
  std::vector<int32_t> left;
};

class BillingTagTest : public BillingHistoryTest, public ::testing::WithParamInterface<TagCase> {};

// The bar starts on the first bill. In the first case Down and space tag 12345678, Down and space
// tag 20000000, and RETURN leaves 10000001.
INSTANTIATE_TEST_SUITE_P(
    Keys, BillingTagTest,
    ::testing::Values(
        TagCase{"TagTwoThenReturnDeletesBoth",
                {{scan::kDown, 0}, {57, ' '}, {scan::kDown, 0}, {57, ' '}, {scan::kEnter, '\r'}},
                {10000001}},
        TagCase{"TagThenEscapeDeletesNothing",
                {{57, ' '}, {scan::kDown, 0}, {57, ' '}, {scan::kEsc, 27}},
                {10000001, 12345678, 20000000}},
        TagCase{"TagTwiceUntagsIt", {{57, ' '}, {57, ' '}, {scan::kEnter, '\r'}}, {10000001, 12345678, 20000000}},
        TagCase{"ReturnWithoutTagsDeletesNothing", {{scan::kEnter, '\r'}}, {10000001, 12345678, 20000000}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_P(BillingTagTest, DeletesExactlyTheTaggedBillsOnReturn) {
  const std::string before = script().ScreenText();
  for (const auto& [scanCode, character] : GetParam().keys) script().Key(scanCode, character);

  ShowBillingHistory(state);

  EXPECT_EQ(Numbers(Bills()), GetParam().left);
  EXPECT_EQ(script().ScreenText(), before) << "the screen is restored";
  // A key left over would mean that the screen closed before the script was through.
  EXPECT_EQ(script().Pending(), 0u);
}

TEST_F(BillingHistoryTest, FileWithoutBillsShowsNoList) {
  WriteBills({});
  WriteText("MAIN SCREEN", 5, 5, 7);
  const std::string before = script().ScreenText();
  ShowBillingHistory(state);  // would run out of script if it waited for a key
  EXPECT_EQ(script().ScreenText(), before);
}

TEST_F(BillingHistoryTest, MissingFileDoesNothing) {
  // SetUp has already written this file, so it is removed here; the check below shows that the
  // call does not create it again.
  std::filesystem::remove(kBillingFileName);
  ShowBillingHistory(state);
  EXPECT_FALSE(std::filesystem::exists(kBillingFileName));
}

}  // namespace
}  // namespace shiptab
