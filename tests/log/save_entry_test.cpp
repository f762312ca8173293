// Saving, abandoning and deleting entries, as the operator does it through
// the entry form and the Delete Current Entry item, over files opened as
// start-up opens them: the validation warning, inserts and updates (a
// changed reference moving the entry), writes the record manager refuses,
// the default reference advancing only when its number is saved, the
// new-customer offer, Escape in new and update mode, and deletion.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

#include "desk_services/data_files.h"
#include "desk/desk_lock.h"
#include "platform/dos_files.h"
#include "support/entry_fixture.h"
#include "log/entry_form.h"
#include "log/save_entry.h"

namespace shiptab {
namespace {

// Most tests drive the whole form by keys. Some call SaveEntry directly with an EntryFormState
// made by hand, to reach cases the form heads off earlier: a known reference typed into a new
// entry, for instance, turns it into an update and so never comes to a refused insert.
class SaveEntryTest : public EntryTest {
 protected:
  void SetUp() override {
    EntryTest::SetUp();
    OpenFilesAsStartUpDoes();
    state.zoneTable[0] = UsZoneRow(600, 629, 2, 32, 12, 22);
  }
  const ShipmentEntry& Current() const { return state.currentEntry; }

  // Types a whole valid entry (zone 2 from the ZIP code, weight 5) and
  // saves it with F10 in the Oversize field.
  void TypeEntry(const std::string& reference, const std::string& company,
                 const std::string& residential = "N") {
    Field(reference);
    Field(company);
    Field("PAT");
    Field("5 OAK AVE");
    Field("SPRINGFIELD");
    Field("IL");
    Field("62701");
    Field(residential);
    // Accepts the zone looked up for 62701, so the entry depends on the chart row set in SetUp.
    Enter();
    Field("5");
    F(10);
  }
  void SetDefaultReference(int64_t reference) {
    state.settings.defaultReference = reference * kCurrencyUnit;  // kept as an amount
    WriteShipperSettings(state.chartFiles, state.settings);
  }
  // Reads the settings from the file and not from state, so the tests can tell a number that was
  // written from one that just changed in memory. At most the size of the structure is copied, and
  // a shorter file leaves the remaining fields zero.
  ShipperSettings SettingsOnDisk() const {
    const std::string bytes = ReadFile("upsshipr.dat");
    ShipperSettings settings{};
    std::memcpy(&settings, bytes.data(), std::min(bytes.size(), sizeof settings));
    return settings;
  }
  // Sets the option in memory and on file alike, so that the form's reading of the file does not
  // bring back the old value.
  void UseNewCustomers(bool on) {
    SetOption(state.settings, OptionFlag::NewCustomers, on);
    WriteShipperSettings(state.chartFiles, state.settings);  // the form reads the file
  }
};

TEST_F(SaveEntryTest, TheDefaultReferenceAdvancesOnlyWhenItsNumberIsSaved) {
  struct Case {
    const char* name;
    bool typeOver;
    const char* reference;
    const char* stored;
    int64_t next;
  };
  // The counter stands at 1045 before each case. Saving 1044 or ABC leaves it there; saving the
  // offered 1045 moves it to 1046.
  const Case cases[] = {
      {"another number", true, "1044", "1044", 1045},
      {"no number", true, "ABC", "ABC", 1045},
      {"the reference offered", false, "", "1045", 1046},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetDefaultReference(1045);
    // The field comes up with 1045 in it, so it is emptied before another reference is typed. In
    // the last case the empty reference is just Enter, which accepts the number offered.
    if (c.typeOver) Clear();
    TypeEntry(c.reference, "SOME CO");
    Call(EnterNewEntry);
    EXPECT_TRUE(Stored(c.stored)) << "the entry is saved";
    EXPECT_EQ(state.settings.defaultReference.get(), c.next * kCurrencyUnit);
    EXPECT_EQ(SettingsOnDisk().defaultReference.get(), c.next * kCurrencyUnit) << "upsshipr.dat";
  }

  // Updating the entry that carries the number leaves the counter alone.
  SetDefaultReference(1045);
  // Keys have the full width of the field: four digits and seven blanks make the 11 characters of
  // a reference.
  std::string key = "1045       ";
  ASSERT_TRUE(ReadIntoCurrentEntry(state, "EQ", kReferenceKey, key));
  // F10 straight away saves the entry unchanged. Its reference equals the counter, yet an update
  // uses up no new number, so 1045 must stay.
  F(10);
  Call(UpdateCurrentEntry);
  EXPECT_EQ(state.settings.defaultReference.get(), 1045 * kCurrencyUnit);
  EXPECT_EQ(SettingsOnDisk().defaultReference.get(), 1045 * kCurrencyUnit);
}

TEST_F(SaveEntryTest, ARefusedInsertKeepsTheEntryAsTypedAndTheDefaultReference) {
  SetDefaultReference(1045);
  AddEntries({StoredEntry("1045", "STORED CO")});
  EntryFormState form;
  // The entry is put into state directly and not typed, because typing 1045 would load the stored
  // entry and turn the form into an update.
  state.currentEntry = StoredEntry("1045", "TYPED CO");
  Enter();  // dismisses the warning
  // Starts as true so that the false checked below can only have come from SaveEntry. False means
  // the form is to stay open.
  bool finished = true;
  Call([&] { finished = SaveEntry(state, form); });
  EXPECT_FALSE(finished) << "the form stays open";
  EXPECT_TRUE(script().EverShowed("This record has NOT been saved!"));
  EXPECT_TRUE(script().EverShowed("Reference # 1045 is already in the log."));
  EXPECT_EQ(FieldText(Current().COMPANY), "TYPED CO");
  EXPECT_EQ(FieldText(Stored("1045")->COMPANY), "STORED CO");
  // The counter may move on only after the insert has succeeded; a refused number must still be on
  // offer, in memory and on disk.
  EXPECT_EQ(state.settings.defaultReference.get(), 1045 * kCurrencyUnit);
  EXPECT_EQ(SettingsOnDisk().defaultReference.get(), 1045 * kCurrencyUnit);
}

TEST_F(SaveEntryTest, ARefusedUpdateKeepsTheFormOpenAndBothEntries) {
  AddEntries({StoredEntry("42", "FORTY TWO"), StoredEntry("43", "FORTY THREE")});
  EntryFormState form;
  form.updateMode = true;
  form.returnReference = "42         ";
  // The snapshot matches the stored entry, so the check for changes at another desk passes and the
  // refusal comes from reference 43 being taken already.
  form.startedFrom = *Stored("42");  // as the form read it
  state.currentEntry = StoredEntry("43", "CHANGED");
  Enter();
  bool finished = true;
  Call([&] { finished = SaveEntry(state, form); });
  EXPECT_FALSE(finished);
  EXPECT_TRUE(script().EverShowed("Reference # 43 is already in the log."));
  EXPECT_EQ(FieldText(Stored("42")->COMPANY), "FORTY TWO");
  EXPECT_EQ(FieldText(Stored("43")->COMPANY), "FORTY THREE");
}

TEST_F(SaveEntryTest, AnUpdateWithAChangedReferenceMovesTheEntry) {
  AddEntries({StoredEntry("42", "FORTY TWO"), StoredEntry("50", "FIFTY")});
  std::string key = "42         ";
  ASSERT_TRUE(ReadIntoCurrentEntry(state, "EQ", kReferenceKey, key));
  // An update starts on the Reference field with 42 in it. Without the Clear, the new number would
  // be typed into the old one.
  Clear();
  Field("420");
  F(10);
  Call(UpdateCurrentEntry);
  // 42 is gone, so the entry was moved and not copied. References sort as text, which puts 420
  // before 50.
  EXPECT_EQ(LogReferences(), (std::vector<std::string>{"420", "50"}));
  EXPECT_EQ(FieldText(Stored("420")->COMPANY), "FORTY TWO");
  EXPECT_EQ(FieldText(Current().REFERENCE), "420") << "the saved entry stays current";
}

TEST_F(SaveEntryTest, AnInvalidEntryIsNotWrittenAndTheFormStays) {
  Field("7");
  F(10);    // zone and weight never reached
  Enter();  // dismisses the warning
  // After the warning the form goes on running where F10 was pressed, so the run ends with the
  // script and not with a saved entry.
  CallUntilScriptEnds(EnterNewEntry);
  EXPECT_TRUE(script().EverShowed("Invalid data has been entered for this record."));
  EXPECT_TRUE(script().EverShowed("Please correct or press ESCape to exit."));
  EXPECT_EQ(script().waitingRow(), 3) << "still on the Company field";
  EXPECT_TRUE(LogReferences().empty());
}

TEST_F(SaveEntryTest, EntryIsValidChecksReferenceZoneAndWeight) {
  struct Case {
    const char* reference;
    int zone, weight;
    bool valid;
  };
  // The limits are tried on both sides: 1 and 70 pass, while 0, -1, 71, 98 and 100 fail, and 99
  // passes as the letter weight. Zone 5 with 99 is valid here too; the warning about letter zones
  // comes from the form's Weight field and not from this check.
  const Case cases[] = {{"1", 2, 1, true},   {"1", 2, 70, true},  {"1", 26, 99, true},
                        {"1", 5, 99, true},  {"", 2, 5, false},   {"1", 13, 5, false},
                        {"1", 0, 5, false},  {"1", 2, 0, false},  {"1", 2, 71, false},
                        {"1", 2, 98, false}, {"1", 2, -1, false}, {"1", 2, 100, false}};
  for (const Case& c : cases) {
    state.currentEntry = StoredEntry(c.reference, "CO", "", c.zone, c.weight);
    EXPECT_EQ(EntryIsValid(state), c.valid)
        << "reference '" << c.reference << "' zone " << c.zone << " weight " << c.weight;
  }
}

TEST_F(SaveEntryTest, InstructionsNeverTypedAreStoredAsBlanks) {
  TypeEntry("7", "CO");
  Call(EnterNewEntry);
  // TypeEntry saves from the Oversize field, so Instructions is never reached. It still has to be
  // stored as 20 blanks and not as zero bytes.
  EXPECT_EQ(RawText(Stored("7")->INSTRUCTIONS), std::string(20, ' '));
}

TEST_F(SaveEntryTest, AnUnknownConsigneeIsOfferedAsANewCustomer) {
  UseNewCustomers(true);
  TypeEntry("7", "NEW CO", "Y");
  // The answers follow the F10 that TypeEntry queued: Y to the offer, then the account number,
  // which is stored in capitals.
  script().Type("Y");
  Field("acme01");
  Call(EnterNewEntry);
  EXPECT_TRUE(script().EverShowed(
      "This Customer was not found in CUSTOMER DATABASE!  Save customer (Y/N)?"));
  EXPECT_TRUE(script().EverShowed("ADD NEW CUSTOMER ACCOUNT"));
  EXPECT_TRUE(script().EverShowed("It may not be left blank!"));
  ASSERT_EQ(CustomerAccounts(), std::vector<std::string>{"ACME01"});
  // Reads the new record back into the customer buffer, so the checks below see what was written
  // to the file.
  ASSERT_TRUE(FindCustomerByAccount("ACME01", state.customerBuffer));
  const CustomerRecord& c = state.customerBuffer;
  EXPECT_EQ(RawText(c.accountNumber), "ACME01         ");
  EXPECT_EQ(FieldText(c.receiverCompany), "NEW CO");
  EXPECT_EQ(FieldText(c.receiverName), "PAT");
  EXPECT_EQ(FieldText(c.address), "5 OAK AVE");
  // The customer's fields are wider than the entry's: the city is filled with blanks to 20
  // characters and the ZIP code to 10.
  EXPECT_EQ(RawText(c.city), "SPRINGFIELD         ");
  EXPECT_EQ(FieldText(c.state), "IL");
  EXPECT_EQ(RawText(c.zipCode), "62701     ");
  EXPECT_EQ(c.zone.get(), 2);
  EXPECT_TRUE(IsResidentialCustomer(c));
  // The entry has no phone number to copy, so this field keeps zero bytes, unlike the copied
  // fields, which are filled with blanks.
  EXPECT_EQ(RawText(c.phoneNumber), std::string(10, '\0'));
  EXPECT_EQ(RawText(c.reserved253), std::string(150, '\0'));
  EXPECT_TRUE(Stored("7")) << "the entry itself is saved";
}

TEST_F(SaveEntryTest, TheNewCustomerOfferSavesNoCustomerWhenNotWanted) {
  struct Case {
    const char* name;
    bool option;
    std::function<void(SaveEntryTest&)> answer;
    bool asked;
  };
  const Case cases[] = {
      {"answered no", true, [](SaveEntryTest& t) { t.script().Type("N"); }, true},
      {"blank number", true,
       [](SaveEntryTest& t) {
         t.script().Type("Y");
         // Enter alone gives a blank account number. That drops the customer, while the call still
         // returns normally.
         t.Enter();
       },
       true},
      {"option off", false, [](SaveEntryTest&) {}, false},
  };
  // Each round needs a new reference; using one again would find the entry of the round before and
  // turn the form into an update.
  int reference = 1;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    UseNewCustomers(c.option);
    NewConsole();
    TypeEntry(std::to_string(reference++), "NEW CO");
    c.answer(*this);
    Call(EnterNewEntry);
    EXPECT_EQ(script().EverShowed("Save customer (Y/N)?"), c.asked);
    EXPECT_TRUE(CustomerAccounts().empty());
  }
}

TEST_F(SaveEntryTest, AConsigneeFoundInTheCustomerFileIsNotOffered) {
  UseNewCustomers(true);
  AddCustomers({MakeCustomer("ACME01", "ACME CORP", "JANE")});
  Field("7");
  // The customer was made without a zone, so the address is filled but the zone is 0. That is why
  // the F10 below meets the invalid-data warning.
  Field("ACME01");  // fills the address from the customer
  F(10);            // in Attention; zone and weight were not typed, so ...
  Enter();          // ... the invalid-data warning; then on to the weight
  F(9);
  // F9 went to Weight, so Up is needed to reach Zone on the row above; after the zone, Enter leads
  // on to Weight again.
  Up();             // the customer's zone 0: type one
  Clear();
  Field("2");
  Field("5");
  F(10);
  Call(EnterNewEntry);
  EXPECT_FALSE(script().EverShowed("Save customer (Y/N)?"));
  EXPECT_EQ(FieldText(Stored("7")->COMPANY), "ACME CORP");
  EXPECT_EQ(CustomerAccounts(), std::vector<std::string>{"ACME01"});
}

TEST_F(SaveEntryTest, ACustomerNumberAlreadyOnFileIsNamedAndAskedAgain) {
  UseNewCustomers(true);
  AddCustomers({MakeCustomer("ACME01", "ACME CORP")});
  TypeEntry("7", "NEW CO");
  script().Type("Y");
  Field("ACME01");
  Enter();  // dismisses the warning
  // After the warning the form asks for the number again and not whether to save, so no second Y
  // is queued.
  Field("ACME02");
  Call(EnterNewEntry);
  EXPECT_TRUE(script().EverShowed("Customer number ACME01 is already on file!"));
  EXPECT_EQ(CustomerAccounts(), (std::vector<std::string>{"ACME01", "ACME02"}));
  // A refused number must not overwrite the customer who has it, so the old record is checked as
  // well as the new one.
  ASSERT_TRUE(FindCustomerByAccount("ACME01", state.customerBuffer));
  EXPECT_EQ(FieldText(state.customerBuffer.receiverCompany), "ACME CORP") << "left as it was";
  ASSERT_TRUE(FindCustomerByAccount("ACME02", state.customerBuffer));
  EXPECT_EQ(FieldText(state.customerBuffer.receiverCompany), "NEW CO");
}

TEST_F(SaveEntryTest, EscapeInANewEntryBringsBackTheEntryCurrentBefore) {
  // An empty log: the blank entry.
  Field("7");
  Field("SOME CO");
  Esc();
  Call(EnterNewEntry);
  EXPECT_TRUE(EntryIsAbsent(Current()));
  EXPECT_TRUE(LogReferences().empty());
  EXPECT_EQ(At(8, 50, 5), "Index") << "the main screen image is drawn";

  // After browsing to entry 42.
  AddEntries({StoredEntry("41", "A"), StoredEntry("42", "B"), StoredEntry("43", "C")});
  std::string key = "42         ";
  // Makes 42 the current entry, as browsing would. Escape must come back to this one and not to
  // the first entry, 41.
  ASSERT_TRUE(ReadIntoCurrentEntry(state, "EQ", kReferenceKey, key));
  Field("7");
  Field("SOME CO");
  Esc();
  Call(EnterNewEntry);
  EXPECT_EQ(FieldText(Current().REFERENCE), "42");
  EXPECT_EQ(LogReferences(), (std::vector<std::string>{"41", "42", "43"}));

  // After the form switched to entry 43 and its company was changed.
  Field("43");
  Down();
  Clear();
  Field("CHANGED");
  Esc();
  Call(EnterNewEntry);
  EXPECT_EQ(FieldText(Current().REFERENCE), "43");
  EXPECT_EQ(FieldText(Current().COMPANY), "C") << "as stored";
}

TEST_F(SaveEntryTest, EscapeInAnUpdateDiscardsTheChanges) {
  AddEntries({StoredEntry("42", "STORED CO")});
  Down();
  Clear();
  Field("CHANGED");
  Esc();
  Call(UpdateCurrentEntry);
  // Both places are checked: the entry in memory must lose the change, and the log must never have
  // received it.
  EXPECT_EQ(FieldText(Current().COMPANY), "STORED CO");
  EXPECT_EQ(FieldText(Stored("42")->COMPANY), "STORED CO");
}

TEST_F(SaveEntryTest, DeleteRemovesTheCurrentEntryAndShowsTheLowestReference) {
  AddEntries({StoredEntry("10", "A", "ZED"), StoredEntry("20", "B", "YVES"),
              StoredEntry("30", "C", "XAVIER")});
  state.currentIndex = 2;  // browsing by Receiver Name
  // The name key is filled with blanks to its full 30 characters: 4 letters and 26 blanks.
  std::string key = "YVES" + std::string(26, ' ');
  ASSERT_TRUE(ReadIntoCurrentEntry(state, "EQ", kNameKey, key));

  // With N nothing may change, neither the log nor the entry shown; the same entry is then deleted
  // with Y.
  script().Type("N");
  Call(DeleteCurrentEntry);
  EXPECT_TRUE(script().EverShowed("Delete this record (Y/N)?"));
  EXPECT_EQ(LogReferences(), (std::vector<std::string>{"10", "20", "30"}));
  EXPECT_EQ(FieldText(Current().REFERENCE), "20");

  script().Type("Y");
  Call(DeleteCurrentEntry);
  EXPECT_EQ(LogReferences(), (std::vector<std::string>{"10", "30"}));
  // By name the first remaining entry would be XAVIER, reference 30. Reference 10, ZED, shows that
  // the lowest reference is chosen even though the browsing index stays on the name.
  EXPECT_EQ(FieldText(Current().REFERENCE), "10");
  EXPECT_EQ(state.currentIndex, 2);
}

TEST_F(SaveEntryTest, DeletingTheLastEntryLeavesTheBlankEntry) {
  AddEntries({StoredEntry("10", "A")});
  script().Type("Y");
  Call(DeleteCurrentEntry);
  EXPECT_TRUE(LogReferences().empty());
  EXPECT_TRUE(EntryIsAbsent(Current()));
}

TEST_F(SaveEntryTest, ARefusedDeleteIsToldAndChangesNothing) {
  AddEntries({StoredEntry("10", "A")});
  // Closing the files behind the program's back is a simple way to make the delete fail in the
  // record manager.
  CloseAllKeyedFiles();  // the record manager no longer knows the log
  script().Type("Y");
  Enter();  // dismisses the warning
  Call(DeleteCurrentEntry);
  EXPECT_TRUE(script().EverShowed("This record has NOT been deleted!"));
  EXPECT_EQ(FieldText(Current().REFERENCE), "10");
  // The log has to be open again before LogReferences can read it, and this shows that entry 10 is
  // still there.
  OpenLogAndCustomerFiles(state);
  EXPECT_EQ(LogReferences(), std::vector<std::string>{"10"});
}

// Another desk changed or deleted the entry while this desk had it on the
// form or the screen: nothing is overwritten, and the stored entry is shown.
TEST_F(SaveEntryTest, AnEntryChangedAtAnotherDeskIsNotOverwritten) {
  AddEntries({StoredEntry("42", "FORTY TWO")});
  std::string key = "42         ";
  ASSERT_TRUE(ReadIntoCurrentEntry(state, "EQ", kReferenceKey, key));
  // The other desk's update lands after this desk opened the form.
  EntryFormState form;
  form.updateMode = true;
  form.returnReference = key;
  // SaveEntry holds the stored entry against this snapshot. It is taken before the other desk
  // writes, so the two differ when this desk saves.
  form.startedFrom = state.currentEntry;
  ShipmentEntry other = StoredEntry("42", "OTHER DESK");
  std::string otherKey = key;
  GetByKeyword(state.currentFileName, kReferenceKey, other, otherKey, "", "EQ");
  SetFieldText(other.COMPANY, "OTHER DESK");
  // Writes past this desk's entry and form, just as another desk would: neither currentEntry nor
  // startedFrom learns of the change.
  UpdateRecord(state.currentFileName, kReferenceKey, other, otherKey, kShipmentEntrySize);
  ASSERT_EQ(RecordManagerStatus, 0);

  SetFieldText(state.currentEntry.COMPANY, "THIS DESK");
  Enter();
  bool finished = true;
  Call([&] { finished = SaveEntry(state, form); });
  EXPECT_FALSE(finished) << "the form stays open";
  EXPECT_TRUE(script().EverShowed("This entry was changed at another desk."));
  EXPECT_EQ(FieldText(Stored("42")->COMPANY), "OTHER DESK") << "the other desk's update stays";
  // The refusal replaces this desk's typed text with the stored entry, so the operator sees what
  // the other desk wrote and has to make the change again.
  EXPECT_EQ(FieldText(Current().COMPANY), "OTHER DESK") << "the stored entry is shown";

  // Saved again, now from what is stored, the update goes through.
  SetFieldText(state.currentEntry.COMPANY, "THIS DESK");
  // The same form object is used again and now succeeds, so the refused save must also have
  // brought startedFrom up to date.
  Call([&] { finished = SaveEntry(state, form); });
  EXPECT_TRUE(finished);
  EXPECT_EQ(FieldText(Stored("42")->COMPANY), "THIS DESK");

  // A delete of an entry changed meanwhile deletes nothing.
  ShipmentEntry shown = state.currentEntry;
  GetByKeyword(state.currentFileName, kReferenceKey, other, otherKey, "", "EQ");
  SetFieldText(other.COMPANY, "CHANGED AGAIN");
  UpdateRecord(state.currentFileName, kReferenceKey, other, otherKey, kShipmentEntrySize);
  // The delete has to start from the copy that is out of date: THIS DESK on the screen, CHANGED
  // AGAIN in the log.
  state.currentEntry = shown;
  script().Type("Y");
  Enter();
  Call(DeleteCurrentEntry);
  EXPECT_TRUE(script().EverShowed("This record has NOT been deleted!"));
  ASSERT_TRUE(Stored("42").has_value()) << "nothing deleted";
  EXPECT_EQ(FieldText(Current().COMPANY), "CHANGED AGAIN");
}

// A save or delete at a desk while another desk finalises (has the data
// directory to itself) is refused and told; nothing is lost or half written.
TEST_F(SaveEntryTest, WhileAnotherDeskFinalisesNothingIsSavedOrDeleted) {
  AddEntries({StoredEntry("42", "FORTY TWO")});
  // The lock covers the data directory, here the current one. While it is held exclusively,
  // SaveEntry and DeleteCurrentEntry must give up without writing.
  DeskLock finalising(".");
  ASSERT_EQ(finalising.TryExclusive(), DeskLock::Result::kTaken);

  EntryFormState form;
  state.currentEntry = StoredEntry("77", "NEW ONE");
  Enter();
  bool finished = true;
  Call([&] { finished = SaveEntry(state, form); });
  EXPECT_FALSE(finished) << "the form stays open with the entry as typed";
  EXPECT_TRUE(script().EverShowed("A pickup is being finalized at another desk."));
  EXPECT_FALSE(Stored("77").has_value());
  EXPECT_EQ(FieldText(Current().COMPANY), "NEW ONE");

  std::string key = "42         ";
  // Reading still works during the finalisation; it is saving and deleting that are refused.
  ASSERT_TRUE(ReadIntoCurrentEntry(state, "EQ", kReferenceKey, key));
  script().Type("Y");
  Enter();
  Call(DeleteCurrentEntry);
  EXPECT_TRUE(script().EverShowed("This record has NOT been deleted!"));
  EXPECT_TRUE(Stored("42").has_value());

  // The lock has to be released before the next save, which otherwise would be refused again.
  finalising.Release();
  // The entry is set up again because reading 42 for the delete replaced the one typed before.
  state.currentEntry = StoredEntry("77", "NEW ONE");
  Call([&] { finished = SaveEntry(state, form); });
  EXPECT_TRUE(finished) << "saved once the finalisation has ended";
  EXPECT_TRUE(Stored("77").has_value());
}

// The lock file replaced by a member while this desk held it, so that a
// finalisation at another desk ran beside it and emptied the log: this
// desk is refused while the finalisation holds the new lock file; after it,
// an update of an entry that went into the history is refused and told, and
// a new entry goes into the new log, never into the one deleted.
TEST_F(SaveEntryTest, AfterTheLogWasFinalizedUnderThisDeskANewEntryGoesIntoTheNewLog) {
  AddEntries({StoredEntry("42", "FORTY TWO")});
  DeskLock mine(".");
  ASSERT_EQ(mine.HoldShared(), DeskLock::Result::kTaken);
  state.deskLock = &mine;
  WriteFile("planted", "");
  ASSERT_EQ(std::rename("planted", kDeskLockFileName), 0);
  DeskLock finalising(".");
  ASSERT_EQ(finalising.TryExclusive(), DeskLock::Result::kTaken) << "the other desk sees no desk";

  EntryFormState form;
  state.currentEntry = StoredEntry("77", "NEW ONE");
  Enter();
  bool finished = true;
  Call([&] { finished = SaveEntry(state, form); });
  EXPECT_FALSE(finished);
  EXPECT_TRUE(script().EverShowed("A pickup is being finalized at another desk."));

  // The finalisation ends: the log is deleted.
  ASSERT_TRUE(DeleteDosFile(kLogFileName));
  finalising.Release();

  EntryFormState update;
  update.updateMode = true;
  update.returnReference = "42         ";
  update.startedFrom = StoredEntry("42", "FORTY TWO");
  state.currentEntry = StoredEntry("42", "CHANGED HERE");
  Enter();
  Call([&] { finished = SaveEntry(state, update); });
  EXPECT_FALSE(finished) << "the entry is in the history now";
  EXPECT_TRUE(script().EverShowed("The log was finalized at another desk meanwhile:"));
  EXPECT_EQ(FieldText(Current().COMPANY), "CHANGED HERE") << "the form keeps the entry as typed";

  state.currentEntry = StoredEntry("77", "NEW ONE");
  Call([&] { finished = SaveEntry(state, form); });
  EXPECT_TRUE(finished);
  EXPECT_TRUE(mine.HoldsTheDirectoryLock()) << "the desk holds the new lock file";
  ReopenDataFiles(state);  // the log as it is on disk now
  ASSERT_TRUE(Stored("77").has_value()) << "the new entry is in the new log";
  EXPECT_EQ(FieldText(Stored("77")->COMPANY), "NEW ONE");
  EXPECT_FALSE(Stored("42").has_value());
  state.deskLock = nullptr;
}

}  // namespace
}  // namespace shiptab
