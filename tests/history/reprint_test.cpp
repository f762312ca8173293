// The reprint of a prior manifest: by number from the log (the reprint is
// the manifest the finalisation printed), an unknown number, a blank input,
// and from history mode, which it leaves on at the first history entry.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "desk/julian_date.h"
#include "desk_services/program_state.h"
#include "history/reprint.h"
#include "print/finalisation.h"
#include "support/end_of_day_fixture.h"
#include "terminal/keymap.h"

namespace shiptab {
namespace {

// Reprints stored pickups through ReprintPriorManifest and checks the printed text, the work file
// and the entry that is current afterwards. Most tests call SetUpHistory to store two pickups and
// a one-entry log, then queue the typed number with Answer, and only then start the reprint, which
// reads its input from that queue. The first test instead finalises a real pickup, so that the
// reprint can be compared with the manifest it repeats.
const int32_t kJune14 = JulianDayNumber({2024, 6, 14});

std::vector<ShipmentEntry> Pickup(int32_t number, int32_t date, const std::vector<std::string>& references) {
  std::vector<ShipmentEntry> entries;
  int zone = 2;
  for (const std::string& reference : references) {
    ShipmentEntry e = Package(reference, zone++, 4);
    e.PICKUPRECORD = number;
    e.SHIPDATE = date;
    entries.push_back(e);
  }
  return entries;
}

class ReprintTest : public EndOfDayTest {
 protected:
  // History: pickup 12345678 (B2, B1, B3) and 11111111 (C1, C2); a log.
  void SetUpHistory() {
    // B2 comes before B1 on purpose: a reprint that kept the stored order would fail the check for
    // reference order.
    std::vector<ShipmentEntry> history = Pickup(12345678, kJune14, {"B2", "B1", "B3"});
    // Day numbers count single days, so subtracting 7 from June 14 gives June 7, the date expected
    // when this pickup is reprinted.
    for (const ShipmentEntry& e : Pickup(11111111, kJune14 - 7, {"C1", "C2"})) history.push_back(e);
    WriteHistory(history);
    WriteLog({Package("L1", 2, 3)});
    StartProgram(EndOfDaySettings(), {2, 3, 4, 5});
  }
  void Answer(const std::string& typed) {
    script().Type(typed);
    script().Key(scan::kEnter, '\r');
  }
  static std::vector<std::string> ListedReferences(const std::string& printed) {
    std::vector<std::string> refs;
    for (const std::string& line : PrintedLines(printed)) {
      // The length is tested first because substr throws when its start lies beyond the end of a
      // short line. The consignee text then tells entry lines from other wide lines. Just two
      // characters are kept, so references in these tests must be two characters long.
      if (line.size() >= 132 && line.substr(11, 13) == " SMITH SUPPLY") refs.push_back(line.substr(0, 2));
    }
    return refs;
  }
};

TEST_F(ReprintTest, ReprintIsTheManifestPrintedAtFinalisation) {
  WriteLog({Package("D2", 3, 7), Package("D1", 2, 12), Package("D3", 22, 99)});
  StartProgram(EndOfDaySettings(), {2, 3});
  script().Type("Y");
  PrintManifestOfCurrentPickup(state, "06-14-2024");
  // Kept before the port is cleared, so that the later Printed() holds the reprint alone.
  const std::string bothCopies = Printed();
  port_->Clear();
  seams_.FixToday({2025, 1, 2});  // the reprint shows the stored date, not today's

  Answer("12345678");
  ReprintPriorManifest(state);

  // The finalisation prints two copies of equal length, so the first half of its text is exactly
  // one copy.
  EXPECT_EQ(Printed(), bothCopies.substr(0, bothCopies.size() / 2)) << "one copy, as first printed";
  EXPECT_NE(Printed().find("PICKUP RECORD 123 456 78"), std::string::npos);
  EXPECT_FALSE(std::filesystem::exists("upstemp.dat")) << "the work file is deleted";
  EXPECT_EQ(state.historyMode, 0);
}

TEST_F(ReprintTest, ListsOnlyThatPickupInReferenceOrderWithItsDate) {
  SetUpHistory();
  Answer("12345678");
  ReprintPriorManifest(state);

  EXPECT_EQ(ListedReferences(Printed()), (std::vector<std::string>{"B1", "B2", "B3"}));
  EXPECT_NE(Printed().find("SHIP DATE: 06-14-2024\r\n"), std::string::npos);
  EXPECT_FALSE(std::filesystem::exists("upstemp.dat"));
  EXPECT_EQ(FieldText(state.currentEntry.REFERENCE), "L1") << "back in the log at its first entry";
  EXPECT_EQ(state.historyMode, 0);
}

TEST_F(ReprintTest, UnknownNumberWarnsAndPrintsNothing) {
  SetUpHistory();
  Answer("22222222");
  // Queued behind the number and its Enter, because the warning waits for a key of its own.
  script().Key(scan::kEnter, '\r');  // closes the warning
  ReprintPriorManifest(state);

  EXPECT_TRUE(script().Saw("The PICKUP RECORD that you entered"));
  EXPECT_TRUE(script().Saw("could not be located.  Please check"));
  EXPECT_TRUE(script().Saw("the number and try again!"));
  EXPECT_EQ(Printed(), "");
  EXPECT_FALSE(std::filesystem::exists("upstemp.dat"));
  EXPECT_EQ(FieldText(state.currentEntry.REFERENCE), "L1");
}

TEST_F(ReprintTest, BlankInputDoesNothing) {
  SetUpHistory();
  script().Key(scan::kEnter, '\r');
  ReprintPriorManifest(state);
  EXPECT_EQ(Printed(), "");
  // Shows that the prompt did take the Enter, so the empty printout does not come from a call that
  // returned at once.
  EXPECT_EQ(script().Pending(), 0u);
}

TEST_F(ReprintTest, FromHistoryModeStaysInHistoryAtItsFirstEntry) {
  SetUpHistory();
  // History mode as the toggle leaves it: the history current at an entry.
  CloseKeyedFile(state.currentFileName);
  // The name may change only after the close above, which uses it to find the log; the open below
  // then uses the new one.
  state.currentFileName = kHistoryFileName;
  OpenKeyedFile(state.currentFileName, 0, kShipmentEntrySize, kShipmentEntrySize);
  state.historyMode = 1;
  // C2 is neither the first entry of its pickup nor of the history, so ending at B1 proves that
  // the reprint moved to another entry.
  state.currentEntry = Pickup(11111111, 0, {"C2"})[0];

  Answer("11111111");
  ReprintPriorManifest(state);

  EXPECT_EQ(ListedReferences(Printed()), (std::vector<std::string>{"C1", "C2"}));
  EXPECT_NE(Printed().find("SHIP DATE: 06-07-2024\r\n"), std::string::npos);
  EXPECT_EQ(state.historyMode, 1);
  EXPECT_EQ(FieldText(state.currentEntry.REFERENCE), "B1") << "the first history entry by reference";
  std::string history = kHistoryFileName;
  EXPECT_TRUE(FindFileSlot(history)) << "the history is open";
  EXPECT_FALSE(std::filesystem::exists("upstemp.dat"));
}

TEST(TypedNumber, ReadsLikeTheOperatorMeantIt) {
  // Blanks are skipped even between digits, so "1234 5678" gives 12345678, while a letter ends the
  // number: "12A4" gives 12, and "ABC" has no digits before it and gives 0.
  const std::pair<const char*, int32_t> cases[] = {
      {"12345678", 12345678}, {"1234 5678", 12345678}, {"  42    ", 42}, {"-17", -17}, {"ABC", 0}, {"12A4", 12}};
  for (const auto& [text, number] : cases) EXPECT_EQ(TypedNumber(text), number) << text;
}

}  // namespace
}  // namespace shiptab
