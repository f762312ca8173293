// Browsing a log and a history from the main screen by every index: F1
// searches, F5 and F6, Change Index, and the history toggle.
#include "desk/julian_date.h"
#include "shiptab_fixture.h"

namespace shiptab {
namespace {

// Reference order (11-byte strings): 100, 42, 420, 99, A1.
// Name order: ADAMS (99), BAKER (A1), JONES (420), SMITH (42), SMITHSON (100).
// Company order: ALPHA (A1), BETA (420), DELTA (100), GAMMA (42), OMEGA (99).
std::vector<ShipmentEntry> LogEntries() {
  // Inserted in an order that matches none of the three indexes, so a walk in file order would
  // fail. 42 and 420, and SMITH and SMITHSON, share a beginning, which shows whether a search
  // compares the whole key.
  return {MakeEntry("42", "SMITH", "GAMMA"), MakeEntry("420", "JONES", "BETA"),
          MakeEntry("99", "ADAMS", "OMEGA"), MakeEntry("100", "SMITHSON", "DELTA"),
          MakeEntry("A1", "BAKER", "ALPHA")};
}

// Day numbers run on by one per day: June 30 is four below July 4, across the end of the month.
const int32_t kJuly4 = 2449173;   // 07-04-1993
const int32_t kJuly5 = 2449174;   // 07-05-1993
const int32_t kJune30 = 2449169;  // 06-30-1993

// Pickup 1234567 (H5); pickup 12345678 (H2, H1, H3, inserted in that
// order); pickup 12345679 (H4).
std::vector<ShipmentEntry> HistoryEntries() {
  // Three entries share a pickup and go in as H2, H1, H3. By reference they read H1, H2, H3, so
  // the pickup index cases can tell insertion order from reference order.
  return {MakeEntry("H2", "CAROL", "KAPPA", 12345678, kJuly4),
          MakeEntry("H1", "ALICE", "IOTA", 12345678, kJuly4),
          MakeEntry("H3", "DAVE", "LAMBDA", 12345678, kJuly4),
          MakeEntry("H4", "ERIN", "MU", 12345679, kJuly5),
          MakeEntry("H5", "BOB", "NU", 1234567, kJune30)};
}

struct BrowseCase {
  const char* name;
  // A plain function pointer, so the lambdas of the tables cannot capture anything; they reach the
  // fixture through their argument and B().
  void (*script)(ShiptabTest&);
  const char* reference;  // shown at the end
  bool beeps;
  const char* indexName;
};

class BrowseTest : public ShiptabTest {
 public:
  // Public forwarders for the case table.
  void Ch(int index) { ChangeIndexTo(index); }
  void Find(const std::string& text) { Search(text); }
  void Key(int n, int times = 1) {
    for (int i = 0; i < times; ++i) F(n);
  }
  void History() { Choose('h', 'h'); }

  // Plays one table row on a fresh console: the script queues its keys, RunUntilScriptEnds works
  // through them, and the checks read what is left in the state and on the screen. The case name
  // goes into each message because the rows share these lines.
  void RunCase(const BrowseCase& c) {
    NewConsole();
    c.script(*this);
    RunUntilScriptEnds();
    EXPECT_EQ(FieldText(state.currentEntry.REFERENCE), c.reference) << c.name;
    // Pads the reference to the 11 characters of the field: "42" becomes 42 and nine blanks.
    // Remains of a longer reference shown before would therefore fail the check.
    EXPECT_EQ(ShownReference(), (std::string(c.reference) + "           ").substr(0, 11)) << c.name;
    // Compares whether there was a beep, not how many.
    EXPECT_EQ(script().beeps() > 0, c.beeps) << c.name;
    EXPECT_EQ(ShownIndexName(), c.indexName) << c.name;
  }
};

// The cast is valid because RunCase passes its own BrowseTest as the ShiptabTest; a script called
// with another fixture must not use it.
BrowseTest& B(ShiptabTest& t) { return static_cast<BrowseTest&>(t); }

TEST_F(BrowseTest, LogByEveryIndex) {
  WriteLog(LogEntries());
  // Index names are padded to 16 characters, the length of "Receiver Company", and are compared
  // with their blanks.
  const char* ref = "Reference No    ";
  const char* name = "Receiver Name   ";
  const char* company = "Receiver Company";
  // The expected references follow from the orders listed above LogEntries. Four F6 from 100 pass
  // 42, 420 and 99 and end on A1; two more change nothing and do not beep. A failed search beeps
  // and stays on the entry it started from. The last case moves to 420 by company, and choosing
  // index 1 then goes back to 100 instead of staying there.
  const BrowseCase cases[] = {
      {"start on the first reference", [](ShiptabTest&) {}, "100", false, ref},
      {"F6 once", [](ShiptabTest& t) { B(t).Key(6); }, "42", false, ref},
      {"F6 to the last", [](ShiptabTest& t) { B(t).Key(6, 4); }, "A1", false, ref},
      {"F6 past the last stays silently", [](ShiptabTest& t) { B(t).Key(6, 6); }, "A1", false, ref},
      {"F6 twice then F5", [](ShiptabTest& t) { B(t).Key(6, 2); B(t).Key(5); }, "42", false, ref},
      {"F5 on the first stays silently", [](ShiptabTest& t) { B(t).Key(5); }, "100", false, ref},
      {"search reference 42, not 420", [](ShiptabTest& t) { B(t).Find("42"); }, "42", false, ref},
      {"search reference 420", [](ShiptabTest& t) { B(t).Find("420"); }, "420", false, ref},
      {"search typed in lower case", [](ShiptabTest& t) { B(t).Find("a1"); }, "A1", false, ref},
      {"search without a match beeps", [](ShiptabTest& t) { B(t).Find("4200"); }, "100", true, ref},
      {"search then F6 goes on from it", [](ShiptabTest& t) { B(t).Find("420"); B(t).Key(6); }, "99", false, ref},
      {"index 2 starts on the first name", [](ShiptabTest& t) { B(t).Ch(2); }, "99", false, name},
      {"index 2 F6", [](ShiptabTest& t) { B(t).Ch(2); B(t).Key(6); }, "A1", false, name},
      {"name SMITH finds SMITH only", [](ShiptabTest& t) { B(t).Ch(2); B(t).Find("smith"); }, "42", false, name},
      {"name SMITHS is not found", [](ShiptabTest& t) { B(t).Ch(2); B(t).Find("SMITHS"); }, "99", true, name},
      {"name search then F6", [](ShiptabTest& t) { B(t).Ch(2); B(t).Find("SMITH"); B(t).Key(6); }, "100", false, name},
      {"index 3 starts on the first company", [](ShiptabTest& t) { B(t).Ch(3); }, "A1", false, company},
      {"company search then F5", [](ShiptabTest& t) { B(t).Ch(3); B(t).Find("GAMMA"); B(t).Key(5); }, "100", false, company},
      {"index 1 again after index 3", [](ShiptabTest& t) { B(t).Ch(3); B(t).Key(6); B(t).Ch(1); }, "100", false, ref},
  };
  for (const BrowseCase& c : cases) RunCase(c);
}

TEST_F(BrowseTest, HistoryByEveryIndex) {
  WriteLog(LogEntries());
  WriteHistory(HistoryEntries());
  const char* ref = "Reference No    ";
  const char* record = "Pickup Record   ";
  const char* date = "Pickup Date     ";
  // After the search for pickup 12345678 lands on H2, F6 gives H1, H3 and then H4 of the next
  // pickup. The last two cases differ in the index carried back to the log: the log has no index 5
  // and falls back to index 1, but index 2 stays. There F5 reaches 42, since SMITH comes just
  // before SMITHSON, so the log had come back on 100 and not on the first name.
  const BrowseCase cases[] = {
      {"toggle shows the first history reference", [](ShiptabTest& t) { B(t).History(); }, "H1", false, ref},
      {"history F6", [](ShiptabTest& t) { B(t).History(); B(t).Key(6, 2); }, "H3", false, ref},
      {"history name index", [](ShiptabTest& t) { B(t).History(); B(t).Ch(2); B(t).Key(6); }, "H5", false, "Receiver Name   "},
      {"history company search", [](ShiptabTest& t) { B(t).History(); B(t).Ch(3); B(t).Find("MU"); }, "H4", false, "Receiver Company"},
      {"pickup index starts on the lowest", [](ShiptabTest& t) { B(t).History(); B(t).Ch(4); }, "H5", false, record},
      {"pickup search finds the first of the pickup",
       [](ShiptabTest& t) { B(t).History(); B(t).Ch(4); B(t).Find("12345678"); }, "H2", false, record},
      {"F6 walks the pickup in insertion order",
       [](ShiptabTest& t) { B(t).History(); B(t).Ch(4); B(t).Find("12345678"); B(t).Key(6, 2); }, "H3", false, record},
      {"then the next higher pickup",
       [](ShiptabTest& t) { B(t).History(); B(t).Ch(4); B(t).Find("12345678"); B(t).Key(6, 3); }, "H4", false, record},
      {"pickup search without a match beeps",
       [](ShiptabTest& t) { B(t).History(); B(t).Ch(4); B(t).Find("123"); }, "H5", true, record},
      {"date search", [](ShiptabTest& t) { B(t).History(); B(t).Ch(5); B(t).Find("07-05-1993"); }, "H4", false, date},
      {"date index starts on the earliest", [](ShiptabTest& t) { B(t).History(); B(t).Ch(5); }, "H5", false, date},
      {"date search of a day without pickup beeps",
       [](ShiptabTest& t) { B(t).History(); B(t).Ch(5); B(t).Find("07-06-1993"); }, "H5", true, date},
      {"date search with no date typed beeps",
       [](ShiptabTest& t) { B(t).History(); B(t).Ch(5); B(t).Find(""); }, "H5", true, date},
      {"toggling back shows the log on index 1",
       [](ShiptabTest& t) { B(t).History(); B(t).Ch(5); B(t).History(); }, "100", false, ref},
      {"toggling back keeps a log index",
       [](ShiptabTest& t) { B(t).History(); B(t).Ch(2); B(t).History(); B(t).Key(5); }, "42", false, "Receiver Name   "},
  };
  for (const BrowseCase& c : cases) RunCase(c);
}

TEST_F(BrowseTest, HistoryScreenShowsPickupRecordAndShipDate) {
  WriteHistory(HistoryEntries());
  History();
  // The pickup index starts on its lowest number, which makes H5 the entry shown.
  Ch(4);
  RunUntilScriptEnds();
  EXPECT_EQ(ShownHistoryState(), "ON ");
  EXPECT_EQ(script().TextAt(19, 16, 10), "123 456 67");
  EXPECT_EQ(script().TextAt(19, 37, 10), "06-30-1993");

  NewConsole();
  // The toggle is needed again because the second run starts in the log; the search then goes by
  // reference, the index a run starts on.
  History();
  Find("H4");
  RunUntilScriptEnds();
  // The eight digits of 12345679 are shown in groups of three, three and two.
  EXPECT_EQ(script().TextAt(19, 16, 10), "123 456 79");
  EXPECT_EQ(script().TextAt(19, 37, 10), "07-05-1993");
}

TEST_F(BrowseTest, ChangeIndexOffersThreeIndexesInTheLogAndFiveInTheHistory) {
  WriteLog(LogEntries());
  WriteHistory(HistoryEntries());
  // Nothing answers the box, so it is still on the screen when the script runs out and its lines
  // can be read. The same way of looking at an open box is used in the tests below.
  Choose('f', 'c');
  RunUntilScriptEnds();
  EXPECT_TRUE(script().ScreenContains("CHANGE CURRENT INDEX"));
  EXPECT_TRUE(script().ScreenContains("Select the INDEX that you would"));
  EXPECT_TRUE(script().ScreenContains("Receiver Company"));
  // The trailing blanks belong to the padded index name and keep the check from matching the same
  // words followed directly by other text.
  EXPECT_FALSE(script().ScreenContains("Pickup Record   "));
  EXPECT_FALSE(script().ScreenContains("Pickup Date"));

  NewConsole();
  History();
  Choose('f', 'c');
  RunUntilScriptEnds();
  EXPECT_TRUE(script().ScreenContains("Pickup Record   "));
  EXPECT_TRUE(script().ScreenContains("Pickup Date     "));
}

TEST_F(BrowseTest, SearchBoxAsksByTheCurrentIndex) {
  WriteLog(LogEntries());
  WriteHistory(HistoryEntries());
  F(1);
  RunUntilScriptEnds();
  EXPECT_TRUE(script().ScreenContains("SEARCH SHIPTAB"));
  EXPECT_TRUE(script().ScreenContains("Enter the REFERENCE NO where you"));
  EXPECT_TRUE(script().ScreenContains("would like to start your search."));
  EXPECT_FALSE(script().ScreenContains("Use the format of MM-DD-YYYY"));

  NewConsole();
  History();
  Ch(5);
  F(1);
  RunUntilScriptEnds();
  EXPECT_TRUE(script().ScreenContains("Enter the PICKUP DATE where you"));
  EXPECT_TRUE(script().ScreenContains("Use the format of MM-DD-YYYY"));
  EXPECT_TRUE(script().ScreenContains("to search for date of shipment."));
  // The empty date field: blanks for two, two and four digits with the dashes already in place.
  EXPECT_TRUE(script().ScreenContains("  -  -    "));
}

// No log is written here, so there is no current entry. The three function keys and Change Index
// must then be ignored without a box and without a beep, unlike a search that fails.
TEST_F(BrowseTest, AnEmptyLogOffersNoBrowsing) {
  F(1);
  F(5);
  F(6);
  Choose('f', 'c');
  RunUntilScriptEnds();
  EXPECT_FALSE(script().ScreenContains("SEARCH SHIPTAB"));
  EXPECT_FALSE(script().ScreenContains("CHANGE CURRENT INDEX"));
  EXPECT_EQ(script().beeps(), 0);
  EXPECT_EQ(ShownIndexName(), "Reference No    ");
}

TEST_F(BrowseTest, TogglingOnAnEmptyHistoryWarnsAndKeepsTheLog) {
  WriteLog(LogEntries());
  // Writes a history without entries, which is not the same as having no history file: this one
  // brings up the warning, while the missing file of the next test is passed over in silence.
  WriteHistory({});
  Key(6);  // on 42
  History();
  RunUntilScriptEnds();
  EXPECT_TRUE(script().ScreenContains("- WARNING -"));
  EXPECT_TRUE(script().ScreenContains("History entries are not available."));

  NewConsole();
  Key(6);
  History();
  // The first run stopped with the warning open; here the blank closes it, so the F6 after it
  // reaches the main screen. From 100 the two F6 lead to 42 and 420, which shows that the failed
  // toggle kept the place in the log.
  script().Type(" ");  // the key that closes the warning
  Key(6);              // browsing goes on in the log from the same entry
  RunUntilScriptEnds();
  EXPECT_EQ(ShownHistoryState(), "OFF");
  EXPECT_EQ(state.historyMode, 0);
  EXPECT_EQ(FieldText(state.currentEntry.REFERENCE), "420");
  EXPECT_EQ(state.currentFileName, "SHIPTAB.DAT ");
}

TEST_F(BrowseTest, TogglingWithoutAHistoryFileDoesNothing) {
  WriteLog(LogEntries());
  Key(6);
  History();
  Key(6);
  RunUntilScriptEnds();
  EXPECT_FALSE(script().ScreenContains("WARNING"));
  EXPECT_EQ(ShownHistoryState(), "OFF");
  EXPECT_EQ(FieldText(state.currentEntry.REFERENCE), "420");
  // Trying the toggle must not leave a new history file behind, as that would turn this case into
  // the empty history of the test above.
  EXPECT_FALSE(std::filesystem::exists(dir_ / "upshist.dat"));
}

}  // namespace
}  // namespace shiptab
