// The entry form as an operator uses it, on the script console over files
// opened as start-up opens them: a new entry typed field by field and saved,
// a known reference turning the form into an update, the address filled from
// an account number and from the F1 customer list, the zone looked up from
// the ZIP code and chosen from the ZONE SELECTION box, refused zones and
// weights, the letter-zone warning, Ground Track only for Ground zones, the
// default reference, the Canadian state and ZIP, and the moves between fields.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

#include "log/main_screen.h"
#include "support/entry_fixture.h"
#include "log/entry_form.h"

namespace shiptab {
namespace {

// Keys are queued first and the form is run afterwards. Call suits scripts that end the form with
// F10 or Escape; CallUntilScriptEnds stops where the form waits for a key that is not there, and
// waitingRow then names the field. The rows are Reference 2, Company 3, Attention 4, Address 5,
// City 6, State 7, ZIP 8, Residential 9, Zone 10, Weight 11, Oversize 12, Declared Value 13,
// Ground Track 14, Call Tag 15, COD 16, Instructions 17 and Alt Control 18.
class EntryFormTest : public EntryTest {
 protected:
  void SetUp() override {
    EntryTest::SetUp();
    OpenFilesAsStartUpDoes();
    // ZIP prefixes 600-629: Ground 2, 3 Day Select 32, 2nd Day Air 12, Next Day Air 22.
    state.zoneTable[0] = UsZoneRow(600, 629, 2, 32, 12, 22);
    // The record starts as zero bytes and memcpy adds no terminator, so just the prefix characters
    // are set. A postal code beginning K1A lies in the range K1A to K1Z and gets zone 51.
    CanadianZoneRecord row{};
    std::memcpy(row.lowPrefix, "K1A", 3);
    std::memcpy(row.highPrefix, "K1Z ", 4);
    row.zone = 51;
    state.canadianZoneTable[0] = row;
  }
  const ShipmentEntry& Current() const { return state.currentEntry; }
  // From the Reference field to the Weight field with zone `zone`.
  void TypeUpToWeight(int zone) {
    TypeUpToZone("7", "IL", "62701");
    // On arrival the field already holds zone 2, looked up for 62701, so it is emptied before
    // another zone is typed.
    Clear();
    Field(std::to_string(zone));
  }
};

TEST_F(EntryFormTest, NewEntryTypedFieldByFieldIsSavedShownOnTheMainScreenAndStored) {
  Field("A100");
  Field("ACME WIDGETS");
  Field("JOHN DOE");
  Field("1 MAIN ST");
  Field("SPRINGFIELD");
  Field("IL");
  Field("62701");
  Field("Y");
  Enter();  // the zone looked up from the ZIP code, 2
  Field("12");
  Field("N");
  // The trailing point ends the whole-number part, so "150." is 150.00. Amounts are stored in
  // ten-thousandths, which makes this 1500000 in the file.
  Field("150.");
  Field("Y");
  Field("N");
  Field("25.");
  Field("LEAVE AT DOOR");
  // No Enter follows, so F10 has to take in the text of the field still being edited; X1 is
  // expected on the screen and in the file.
  script().Type("X1");
  F(10);
  Call(EnterNewEntry);

  // The main loop shows the saved entry on the main screen.
  EXPECT_EQ(At(8, 50, 5), "Index") << "the main screen image is drawn";
  ShowCurrentEntry(state);
  EXPECT_EQ(At(2, 16, 11), "A100       ");
  EXPECT_EQ(At(3, 16, 12), "ACME WIDGETS");
  EXPECT_EQ(At(4, 16, 8), "JOHN DOE");
  EXPECT_EQ(At(7, 16, 3), "IL ");
  EXPECT_EQ(At(8, 16, 7), "62701  ");
  EXPECT_EQ(At(9, 16, 1), "Y");
  EXPECT_EQ(At(10, 16, 4), "   2");
  EXPECT_EQ(At(11, 16, 4), "  12");
  EXPECT_EQ(At(13, 16, 7), " 150.00");
  EXPECT_EQ(At(14, 16, 1), "Y");
  EXPECT_EQ(At(16, 16, 7), "  25.00");
  EXPECT_EQ(At(17, 16, 20), "LEAVE AT DOOR       ");
  EXPECT_EQ(At(18, 16, 10), "X1        ");

  // The log holds it, and it is the first entry after the files are reopened.
  EXPECT_EQ(LogReferences(), std::vector<std::string>{"A100"});
  // Reopening reads the current entry from disk again, so the checks below see stored bytes and
  // not what the form left in memory.
  ReopenDataFiles(state);
  const ShipmentEntry& e = Current();
  // RawText compares the padding too: a reference fills 11 characters and a company 30. FieldText
  // is used where just the content matters.
  EXPECT_EQ(RawText(e.REFERENCE), "A100       ");
  EXPECT_EQ(RawText(e.COMPANY), "ACME WIDGETS                  ");
  EXPECT_EQ(FieldText(e.NAME), "JOHN DOE");
  EXPECT_EQ(FieldText(e.ADDRESS), "1 MAIN ST");
  EXPECT_EQ(FieldText(e.CITY), "SPRINGFIELD");
  EXPECT_EQ(RawText(e.STATE), "IL" + std::string(28, ' '));
  EXPECT_EQ(RawText(e.ZIP), "62701  ");
  EXPECT_EQ(e.RESDEL.get(), 1);
  EXPECT_EQ(e.ZONE.get(), 2);
  EXPECT_EQ(e.LBS.get(), 12);
  EXPECT_EQ(e.OS.get(), 0);
  EXPECT_EQ(e.VALUE.get(), 1500000);
  EXPECT_EQ(e.GROUNDTRAC.get(), 1);
  EXPECT_EQ(e.CALLTAG.get(), 0);
  EXPECT_EQ(e.COD.get(), 250000);
  EXPECT_EQ(RawText(e.INSTRUCTIONS), "LEAVE AT DOOR       ");
  EXPECT_EQ(RawText(e.ALTCONTROL), "X1        ");
  EXPECT_EQ(e.PICKUPRECORD.get(), 0);
  EXPECT_EQ(e.TAG.get(), 0);
}

TEST_F(EntryFormTest, TheFormImageAndTheHelpLineOfTheReferenceField) {
  // With no keys queued the form stops at its first field, which leaves the untouched image and
  // the first help line on the screen.
  CallUntilScriptEnds(EnterNewEntry);
  EXPECT_EQ(At(3, 1, 14), "Company/Acc #:");
  EXPECT_EQ(At(4, 1, 14), "Attention    :");
  EXPECT_EQ(At(3, 50, 26), "Up Arrow   - Previous Line");
  EXPECT_EQ(At(8, 50, 24), "Escape     - Abort Entry");
  EXPECT_EQ(At(10, 50, 24), "99 Lbs = UPS LETTER RATE");
  // The row changes colour inside the text: "99 Lbs = " takes columns 50 to 58, so column 59 is
  // the first letter of the rate name. The help line is checked in the same way at columns 1 and
  // 14.
  EXPECT_EQ(script().AttributeAt(10, 50), 12);
  EXPECT_EQ(script().AttributeAt(10, 59), 4);
  EXPECT_TRUE(script().RowText(12).find("2ND DAY AIR ZONES") != std::string::npos);
  EXPECT_EQ(At(22, 50, 24), "26 - Alaska (Rural)     ");
  EXPECT_TRUE(script().RowText(20).find("UPS Shipping Charges Summary") != std::string::npos);
  // The text has 47 characters and is filled with 33 blanks to the full 80 columns, so a longer
  // help line shown earlier leaves nothing behind.
  EXPECT_EQ(script().RowText(25),
            "Reference # -Unique number to identify package." + std::string(33, ' '));
  EXPECT_EQ(script().AttributeAt(25, 1), 12);
  EXPECT_EQ(script().AttributeAt(25, 14), 7);
  EXPECT_EQ(script().waitingRow(), 2);
  EXPECT_TRUE(EntryIsAbsent(Current())) << "a new entry starts blank";
}

TEST_F(EntryFormTest, AKnownReferenceTurnsTheFormIntoAnUpdateOfThatEntry) {
  AddEntries({StoredEntry("42", "OLD CO", "SMITH", 5, 10)});
  // A reference already in the log is not an error in a new entry: the form beeps, loads the
  // stored entry and goes on as an update of it.
  Field("42");
  CallUntilScriptEnds(EnterNewEntry);
  EXPECT_GE(script().beeps(), 1);
  EXPECT_EQ(script().waitingRow(), 2) << "the form stays on the Reference field";
  EXPECT_EQ(At(3, 16, 6), "OLD CO") << "the stored entry fills the form";
  EXPECT_EQ(FieldText(Current().NAME), "SMITH");

  Field("42");
  // After the switch the form is still on Reference, so Down is needed to reach Company.
  Down();
  Clear();
  Field("NEW CO");
  F(10);
  Call(EnterNewEntry);
  EXPECT_EQ(LogReferences(), std::vector<std::string>{"42"}) << "no second entry 42";
  const auto stored = Stored("42");
  ASSERT_TRUE(stored);
  EXPECT_EQ(FieldText(stored->COMPANY), "NEW CO");
  EXPECT_EQ(FieldText(stored->NAME), "SMITH");
  // Zone and weight were not touched in the form. They must come through from the stored entry and
  // not be reset by the update.
  EXPECT_EQ(stored->ZONE.get(), 5);
  EXPECT_EQ(stored->LBS.get(), 10);
}

TEST_F(EntryFormTest, UpdateKeepsWhatWasTypedWhenTheReferenceFieldIsLeftAgain) {
  AddEntries({StoredEntry("42", "OLD CO", "SMITH", 5, 10)});
  Down();
  Clear();
  Field("NEW CO");
  Up();
  Up();  // back on the Reference field of the entry being updated
  // Enter leaves the Reference field with the entry's own number in it. Were 42 treated as a newly
  // typed known reference here, the stored entry would be loaded again and NEW CO would be lost.
  Enter();
  F(10);
  Call(UpdateCurrentEntry);
  const auto stored = Stored("42");
  ASSERT_TRUE(stored);
  EXPECT_EQ(FieldText(stored->COMPANY), "NEW CO");
}

TEST_F(EntryFormTest, AnAccountNumberInTheCompanyFieldFillsTheAddress) {
  CustomerRecord acme = MakeCustomer("ACME01", "ACME CORP", "JANE ROE", true, 3);
  SetFieldText(acme.city, "SPRINGFIELD NORTHX");  // 18 of its 20 characters reach the entry
  AddCustomers({acme, MakeCustomer("OTHER", "OTHER CO")});
  Field("7");
  // Typed in small letters on purpose: the account is found as ACME01.
  Field("acme01");
  CallUntilScriptEnds(EnterNewEntry);
  const ShipmentEntry& e = Current();
  EXPECT_EQ(FieldText(e.COMPANY), "ACME CORP");
  EXPECT_EQ(FieldText(e.NAME), "JANE ROE");
  EXPECT_EQ(FieldText(e.ADDRESS), "9 ELM ST");
  EXPECT_EQ(RawText(e.CITY), "SPRINGFIELD NORTHX");
  EXPECT_EQ(FieldText(e.STATE), "IL");
  EXPECT_EQ(RawText(e.ZIP), "62701  ");
  EXPECT_EQ(e.RESDEL.get(), 1);
  // The zone is the customer's own 3; the chart would have given 2 for ZIP code 62701.
  EXPECT_EQ(e.ZONE.get(), 3);
  EXPECT_EQ(At(3, 16, 9), "ACME CORP");
  EXPECT_EQ(At(4, 16, 8), "JANE ROE");
  EXPECT_EQ(script().waitingRow(), 4) << "on to Attention";
}

TEST_F(EntryFormTest, F1InTheCompanyFieldPicksACustomerFromTheListAcrossPages) {
  std::vector<CustomerRecord> customers;
  for (int i = 1; i <= 20; ++i) {
    // The numbers are padded to two digits because the index sorts as text; without the zero, 10
    // would come before 2.
    const std::string n = (i < 10 ? "0" : "") + std::to_string(i);
    customers.push_back(MakeCustomer("C" + n, "COMPANY " + n, "NAME " + n, false, 4));
  }
  AddCustomers(customers);
  Field("7");
  F(1);
  Enter();  // search from the start of the company index
  // The page holds 17 customers and the last one is kept full, so it runs from 4 to 20. The
  // selection stands on its first line, and Enter takes COMPANY 04.
  PgDn();   // customers 4 to 20
  Enter();
  CallUntilScriptEnds(EnterNewEntry);
  // EverShowed searches what was on the screen at some time during the run; the search box and the
  // list are gone again when the script ends.
  EXPECT_TRUE(script().EverShowed("CUSTOMER DATABASE SEARCH"));
  EXPECT_TRUE(script().EverShowed("Customer Selection"));
  EXPECT_EQ(FieldText(Current().COMPANY), "COMPANY 04");
  EXPECT_EQ(FieldText(Current().NAME), "NAME 04");
  EXPECT_EQ(Current().ZONE.get(), 4);
  EXPECT_EQ(At(3, 16, 10), "COMPANY 04") << "the form is shown again";
  EXPECT_EQ(script().waitingRow(), 4) << "on to Attention";
}

TEST_F(EntryFormTest, EscapeFromTheCustomerListKeepsTheFormAsItWas) {
  AddCustomers({MakeCustomer("C01", "COMPANY 01")});
  Field("7");
  // Left without Enter, so the form must keep the text of the unfinished field when F1 opens the
  // list over it.
  script().Type("TYPED CO");
  F(1);
  Enter();
  Esc();
  CallUntilScriptEnds(EnterNewEntry);
  EXPECT_EQ(FieldText(Current().COMPANY), "TYPED CO");
  EXPECT_EQ(At(3, 16, 8), "TYPED CO");
  EXPECT_EQ(script().waitingRow(), 3) << "still on the Company field";
}

TEST_F(EntryFormTest, EnteringTheZoneFieldLooksTheZoneUpFromTheZipCode) {
  TypeUpToZone("7", "IL", "62701");
  // No key is typed in the Zone field itself. The lookup happens on arrival: prefix 627 lies
  // within 600 to 629, and the Ground zone 2 is filled in.
  CallUntilScriptEnds(EnterNewEntry);
  EXPECT_EQ(Current().ZONE.get(), 2);
  EXPECT_EQ(At(10, 18, 2), " 2");
  EXPECT_EQ(script().waitingRow(), 10);
}

TEST_F(EntryFormTest, AZipCodeNotInTheChartWarnsAndLeavesTheZoneToTheOperator) {
  TypeUpToZone("7", "IL", "99999");
  Enter();  // dismisses the warning
  CallUntilScriptEnds(EnterNewEntry);
  EXPECT_TRUE(script().EverShowed("Zip Code 99999 was NOT"));
  // Prefix 999 is outside the chart row, so the zone stays 0, and the operator has to type one
  // before the entry can be saved.
  EXPECT_EQ(Current().ZONE.get(), 0);
  EXPECT_EQ(script().waitingRow(), 10);
}

TEST_F(EntryFormTest, F1InTheZoneFieldOffersTheServicesOfTheZipCode) {
  struct Case {
    int downs;
    int zone;
  };
  for (const Case& c : {Case{0, 2}, Case{1, 32}, Case{2, 12}, Case{3, 22}}) {
    SCOPED_TRACE("choice " + std::to_string(c.downs + 1));
    // A fresh console for each round, so that beeps and texts from the round before cannot satisfy
    // the checks of this one.
    NewConsole();
    TypeUpToZone("7", "IL", "62701");
    Clear();
    // This matters most for the first choice: without it, zone 2 would already be in the field
    // from the lookup and choosing Ground would change nothing.
    Field("5");  // a zone typed by hand ...
    Up();        // ... and back to the zone field
    F(1);
    // The box lists the services in the order Ground, 3 Day Select, 2nd Day Air, Next Day Air, so
    // two Downs reach zone 12.
    for (int i = 0; i < c.downs; ++i) Down();
    Enter();
    CallUntilScriptEnds(EnterNewEntry);
    EXPECT_TRUE(script().EverShowed("ZONE SELECTION"));
    EXPECT_TRUE(script().EverShowed("3 Day Select"));
    EXPECT_EQ(Current().ZONE.get(), c.zone);
    // The zone is right-aligned in two columns, so a single digit has a blank before it.
    EXPECT_EQ(At(10, 18, 2), std::to_string(c.zone).size() == 1 ? " " + std::to_string(c.zone)
                                                                  : std::to_string(c.zone));
    EXPECT_EQ(script().waitingRow(), 10) << "the zone is edited again";
  }
}

TEST_F(EntryFormTest, AnInvalidZoneIsRefusedWhereItIsTyped) {
  for (const char* zone : {"13", "23", "9", "50"}) {
    SCOPED_TRACE(zone);
    NewConsole();
    TypeUpToZone("7", "IL", "62701");
    Clear();
    Field(zone);
    CallUntilScriptEnds(EnterNewEntry);
    EXPECT_GE(script().beeps(), 1);
    EXPECT_EQ(script().waitingRow(), 10) << "the zone field runs again";
  }
  TypeUpToZone("7", "IL", "62701");
  Clear();
  Field("13");
  // The refused 13 leads back into the same field, so it is emptied before the valid zone is
  // typed.
  Clear();
  Field("5");
  CallUntilScriptEnds(EnterNewEntry);
  EXPECT_EQ(Current().ZONE.get(), 5);
  EXPECT_EQ(script().waitingRow(), 11) << "a valid zone leads on to Weight";
}

TEST_F(EntryFormTest, AWeightOf71To98CannotBeLeft) {
  TypeUpToWeight(5);
  // Packages may weigh up to 70 pounds, and 99 stands for a letter; the weights between are
  // refused, and the cursor stays on row 11.
  Field("85");
  CallUntilScriptEnds(EnterNewEntry);
  EXPECT_EQ(script().waitingRow(), 11);

  TypeUpToWeight(5);
  Field("85");
  Down();  // leaving by another key does not help either
  Clear();
  Field("70");
  CallUntilScriptEnds(EnterNewEntry);
  EXPECT_EQ(Current().LBS.get(), 70);
  EXPECT_EQ(script().waitingRow(), 12) << "on to Oversize";
}

TEST_F(EntryFormTest, ALetterInAZoneWithoutALetterRateGoesBackToTheZone) {
  // Zone 5 is valid for a package, so the Zone field let it pass. It is the weight 99, a letter,
  // that makes it unsuitable, which is why the warning comes at the Weight field.
  TypeUpToWeight(5);
  Field("99");
  Enter();  // dismisses the warning
  CallUntilScriptEnds(EnterNewEntry);
  EXPECT_TRUE(script().EverShowed("ZONE is not correct for a UPS LETTER"));
  EXPECT_TRUE(script().EverShowed("Please correct by selecting one of these zones."));
  EXPECT_EQ(script().waitingRow(), 10) << "Enter leads back to the Zone field";
}

TEST_F(EntryFormTest, ALetterInZone26ShowsLtr) {
  TypeUpToWeight(26);
  Field("99");
  CallUntilScriptEnds(EnterNewEntry);
  EXPECT_FALSE(script().EverShowed("ZONE is not correct for a UPS LETTER"));
  // The screen shows LTR in place of the number while the entry keeps 99 in LBS, so code that
  // reads the weight must still look for 99.
  EXPECT_EQ(At(11, 16, 4), " LTR");
  EXPECT_EQ(Current().LBS.get(), 99);
  EXPECT_EQ(script().waitingRow(), 12);
}

TEST_F(EntryFormTest, GroundTrackIsRefusedOutsideTheGroundZones) {
  // Queues the keys from Reference to Ground Track in zone 22, the Next Day Air zone of the chart.
  // It is used twice because each run of the form starts again at the Reference field.
  const auto upToGroundTrack = [this] {
    TypeUpToWeight(22);
    Field("5");
    Field("N");
    Enter();  // declared value 0
  };
  upToGroundTrack();
  Field("Y");
  CallUntilScriptEnds(EnterNewEntry);
  EXPECT_GE(script().beeps(), 1);
  EXPECT_EQ(script().waitingRow(), 14) << "the cursor stays on Ground Track";
  // The refused Y must not stay in the entry, even though the operator has not yet answered again.
  EXPECT_EQ(Current().GROUNDTRAC.get(), 0);

  upToGroundTrack();
  Field("Y");
  // The same field is answered a second time, which shows that the refusal leaves the operator a
  // way on.
  Field("N");
  CallUntilScriptEnds(EnterNewEntry);
  EXPECT_EQ(Current().GROUNDTRAC.get(), 0);
  EXPECT_EQ(script().waitingRow(), 15) << "N leads on to Call Tag";
}

TEST_F(EntryFormTest, YesNoFieldsTakeOnlyYOrN) {
  Field("7");
  // An empty Field is just Enter, so Company, Attention, Address and City are passed without text
  // on the way to State.
  Field("");
  Field("");
  Field("");
  Field("");
  Field("IL");
  Field("62701");
  Field("Q");  // neither Y nor N: asked again
  CallUntilScriptEnds(EnterNewEntry);
  EXPECT_EQ(script().waitingRow(), 9);
  EXPECT_EQ(Current().RESDEL.get(), 0);
}

TEST_F(EntryFormTest, TheDefaultReferenceIsOfferedAgainWhenTheTypedOneIsNoNumber) {
  // The counter is held in currency units, so it is multiplied here, and the form shows the whole
  // number 1045 without decimals.
  state.settings.defaultReference = 1045 * kCurrencyUnit;  // kept as an amount
  WriteShipperSettings(state.chartFiles, state.settings);  // the form offers the number on file
  CallUntilScriptEnds(EnterNewEntry);
  EXPECT_EQ(At(2, 16, 11), "1045       ");

  Clear();
  Field("ABC");
  // ABC was accepted and the cursor went on to Company. Going back with Up is what makes the form
  // offer 1045 again in place of a reference that is no number.
  Up();
  CallUntilScriptEnds(EnterNewEntry);
  EXPECT_EQ(At(2, 16, 11), "1045       ");
  EXPECT_EQ(script().waitingRow(), 2);
}

TEST_F(EntryFormTest, WithPackageIdIsAltNumberTheReferenceFillsTheAltControl) {
  SetOption(state.settings, OptionFlag::PackageIdIsAltNumber, true);
  WriteShipperSettings(state.chartFiles, state.settings);
  // The reference has 11 characters and the Alt Control holds 10, so the final K is cut off in the
  // copy.
  Field("ABCDEFGHIJK");
  CallUntilScriptEnds(EnterNewEntry);
  EXPECT_EQ(RawText(Current().ALTCONTROL), "ABCDEFGHIJ");
  EXPECT_EQ(At(18, 16, 10), "ABCDEFGHIJ");
}

TEST_F(EntryFormTest, AnsweringNClearsAYesOfTheStoredEntry) {
  ShipmentEntry stored = StoredEntry("42", "CO");
  stored.CALLTAG = 1;
  AddEntries({stored});
  Down();
  F(9);  // from Company to Weight
  Enter();
  Enter();
  Enter();
  Enter();  // Weight, Oversize, Declared Value, Ground Track as they are
  // The stored entry has a Call Tag of 1. N has to write a 0 over it and not just leave the field
  // as it was.
  Field("N");
  F(10);
  Call(UpdateCurrentEntry);
  EXPECT_EQ(Stored("42")->CALLTAG.get(), 0);
}

TEST_F(EntryFormTest, ABlankReferenceIsRefused) {
  Enter();
  // The form beeps and stays on row 2, so the operator cannot go on to Company without a
  // reference.
  CallUntilScriptEnds(EnterNewEntry);
  EXPECT_GE(script().beeps(), 1);
  EXPECT_EQ(script().waitingRow(), 2);
}

TEST_F(EntryFormTest, MovesBetweenFieldsWrapAndF9JumpsToTheWeight) {
  struct Case {
    const char* name;
    std::function<void(EntryFormTest&)> keys;
    int row;
  };
  const Case cases[] = {
      {"Up from Reference goes to Alt Control",
       [](EntryFormTest& t) {
         // A reference is typed first because a blank one is not accepted. Up from row 2 then
         // wraps to the last field, row 18, and Down from there wraps back to row 2.
         t.script().Type("1");
         t.Up();
       },
       18},
      {"Down from Alt Control goes to Reference",
       [](EntryFormTest& t) {
         t.script().Type("1");
         t.Up();
         t.Down();
       },
       2},
      {"F9 in Company", [](EntryFormTest& t) { t.Field("1"); t.F(9); }, 11},
      {"F9 in Attention",
       [](EntryFormTest& t) {
         t.Field("1");
         t.Field("");
         t.F(9);
       },
       11},
      {"F9 in City",
       [](EntryFormTest& t) {
         t.Field("1");
         t.Field("");
         t.Field("");
         // The third empty field leaves Address, so F9 is pressed in City, on row 6.
         t.Field("");
         t.F(9);
       },
       11},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    NewConsole();
    // The lambdas get the fixture as an argument, so they can queue keys through its helpers on
    // the console made just above.
    c.keys(*this);
    CallUntilScriptEnds(EnterNewEntry);
    EXPECT_EQ(script().waitingRow(), c.row);
  }
}

TEST_F(EntryFormTest, F2InTheStateFieldTakesACanadianProvinceAndPostalCode) {
  Field("7");
  Field("");
  Field("");
  Field("");
  Field("");
  // F2 turns the State field from a two-letter US code into a free province name, and the ZIP
  // field then follows the Canadian pattern.
  F(2);
  Field("ontario");
  // Six characters fill the seven places: the form puts in the blank itself, giving K1A 0B1, and
  // turns the letters into capitals.
  script().Type("k1a0b1");  // the blank of the pattern is skipped
  Enter();
  Field("N");
  CallUntilScriptEnds(EnterNewEntry);
  const ShipmentEntry& e = Current();
  EXPECT_EQ(FieldText(e.STATE), "ONTARIO");
  EXPECT_EQ(RawText(e.ZIP), "K1A 0B1");
  EXPECT_EQ(e.ZONE.get(), 51) << "looked up in the Canadian chart";
  EXPECT_EQ(script().waitingRow(), 10);

  // Back on the State field, the province is edited on all 30 characters.
  Field("7");
  Field("");
  Field("");
  Field("");
  Field("");
  F(2);
  Field("ontario");
  Up();
  // The seventh character, a blank, is needed: it covers the last letter of ONTARIO, which would
  // otherwise leave QUEBECO.
  script().Type("QUEBEC ");  // overwrites from the first position
  Enter();
  CallUntilScriptEnds(EnterNewEntry);
  EXPECT_EQ(FieldText(Current().STATE), "QUEBEC");
}

TEST_F(EntryFormTest, AUsZipEditedOverAPostalCodeShowsNoLeftOverCharacters) {
  Field("7");
  Field("");
  Field("");
  Field("");
  Field("");
  F(2);
  Field("ontario");
  script().Type("k1a0b1");
  // Up leaves the ZIP field for the State field, with the postal code already in the entry.
  Up();
  Clear();  // the province gives way to a US state code
  Field("il");
  CallUntilScriptEnds(EnterNewEntry);
  EXPECT_EQ(script().waitingRow(), 8) << "on the ZIP field";
  // The postal code took columns 16 to 22 and a five-digit ZIP code takes 16 to 20, so columns 21
  // and 22 would keep the old "B1" if they were not cleared.
  EXPECT_EQ(At(8, 21, 2), "  ") << "the last two places of the postal code are cleared";
}

TEST_F(EntryFormTest, AStateCodeOutsideTheListIsRefused) {
  Field("7");
  Field("");
  Field("");
  Field("");
  Field("");
  // Without F2 the field takes US codes from a list, so an unknown pair of letters beeps and keeps
  // the cursor on row 7.
  Field("XX");
  CallUntilScriptEnds(EnterNewEntry);
  EXPECT_GE(script().beeps(), 1);
  EXPECT_EQ(script().waitingRow(), 7);
}

}  // namespace
}  // namespace shiptab
