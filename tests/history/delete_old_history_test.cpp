// The deletion of old history: entries shipped before the date go (those
// with no date too), a pickup shipped on the date stays, and an empty date
// deletes nothing. The menu item leaves the log current.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "desk/julian_date.h"
#include "history/delete_old_history.h"
#include "support/end_of_day_fixture.h"
#include "terminal/keymap.h"

namespace shiptab {
namespace {

ShipmentEntry Shipped(const std::string& reference, int32_t date) {
  ShipmentEntry e = Package(reference, 2, 1);
  e.PICKUPRECORD = date;  // one pickup per date
  e.SHIPDATE = date;
  return e;
}

const int32_t kJune1 = JulianDayNumber({2024, 6, 1});
const int32_t kJune14 = JulianDayNumber({2024, 6, 14});
const int32_t kJuly1 = JulianDayNumber({2024, 7, 1});

struct CutoffCase {
  const char* name;
  const char* typed;  // digits typed into the date field, then Enter
  std::set<std::string> left;
};

class DeleteOldHistoryTest : public EndOfDayTest, public ::testing::WithParamInterface<CutoffCase> {
 protected:
  std::set<std::string> References() {
    std::set<std::string> refs;
    for (const ShipmentEntry& e : History()) refs.insert(FieldText(e.REFERENCE));
    return refs;
  }
};

INSTANTIATE_TEST_SUITE_P(
    Dates, DeleteOldHistoryTest,
    ::testing::Values(CutoffCase{"CutoffOnAPickupsDateKeepsIt", "06142024", {"J14A", "J14B", "JUL1"}},
                      CutoffCase{"CutoffAfterEverything", "12312024", {}},
                      CutoffCase{"CutoffBeforeEverythingTakesOnlyUndated", "01012020", {"J01", "J14A", "J14B", "JUL1"}},
                      CutoffCase{"EmptyDateDeletesNothing", "", {"NODATE", "J01", "J14A", "J14B", "JUL1"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_P(DeleteOldHistoryTest, DeletesEverythingShippedBeforeTheDate) {
  WriteHistory({Shipped("J14A", kJune14), Shipped("JUL1", kJuly1), Shipped("NODATE", 0), Shipped("J01", kJune1),
                Shipped("J14B", kJune14)});
  WriteLog({Package("L1", 2, 1)});
  StartProgram(EndOfDaySettings(), {});
  script().Type(GetParam().typed);
  script().Key(scan::kEnter, '\r');

  DeleteOldHistoryFromMenu(state);

  EXPECT_EQ(References(), GetParam().left);
  EXPECT_TRUE(script().Saw("DELETE SHIPPING HISTORY"));
  EXPECT_EQ(state.historyMode, 0);
  EXPECT_EQ(FieldText(state.currentEntry.REFERENCE), "L1") << "the log is current again";
  EXPECT_TRUE(state.chartFiles.settings.isOpen()) << "the chart files are open again";
}

TEST_F(EndOfDayTest, DeleteOldHistoryOfAnEmptyHistoryDeletesNothing) {
  WriteHistory({});
  StartProgram(EndOfDaySettings(), {});
  script().Type("06142024");
  script().Key(scan::kEnter, '\r');
  DeleteOldHistoryFromMenu(state);
  EXPECT_TRUE(History().empty());
  EXPECT_EQ(script().Pending(), 0u);
}

}  // namespace
}  // namespace shiptab
