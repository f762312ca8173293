// Fixture of the entry form, saving and customer tests: a fresh temporary
// directory as the current directory, an in-process record manager and a
// script console that keeps the screen as it was when the script ran out
// (both installed for the test through support/test_seams.h), and the
// data files opened as start-up opens them (log, customer file,
// chart and settings files). Helpers put entries and customers on file,
// read them back, and type into the form as an operator does.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <functional>
#include <optional>
#include <utility>
#include <string>
#include <type_traits>
#include <vector>

#include "desk/chart_files.h"
#include "desk/chart_records.h"
#include "desk/customer_operations.h"
#include "desk/customer_record.h"
#include "desk/entry_files.h"
#include "desk/shipment_entry.h"
#include "desk_services/data_files.h"
#include "desk_services/program_state.h"
#include "desk_services/zone_lookup.h"
#include "recmgr/in_process_transport.h"
#include "records/keyword_layer.h"
#include "records/record_manager_call.h"
#include "records/record_manager_status.h"
#include "support/entries.h"
#include "support/shot_console.h"
#include "support/temp_dir.h"
#include "support/test_seams.h"
#include "support/zone_rows.h"
#include "terminal/console.h"
#include "terminal/keymap.h"
#include "terminal/script_console.h"
#include "ui/input.h"
#include "ui/screen_primitives.h"

namespace shiptab {

// The console of the entry tests: the screens shown while keys were read,
// the screen when the script ran out, an action run at the next key.
using EntryTestConsole = ShotConsole;

// A stored entry with the fields the tests look at.
inline ShipmentEntry StoredEntry(const std::string& reference, const std::string& company,
                                 const std::string& name = "", int zone = 2, int weight = 5) {
  ShipmentEntry e = AddressedEntry(reference, name, company);
  e.ZONE = static_cast<int16_t>(zone);
  e.LBS = static_cast<int16_t>(weight);
  return e;
}

// A customer as the customer screens write one.
inline CustomerRecord MakeCustomer(const std::string& account, const std::string& company,
                                   const std::string& name = "", bool residential = false,
                                   int zone = 0) {
  CustomerRecord c = BlankCustomer();
  SetFieldText(c.accountNumber, account);
  SetFieldText(c.receiverCompany, company);
  SetFieldText(c.receiverName, name);
  SetFieldText(c.zipCode, "62701");
  SetFieldText(c.address, "9 ELM ST");
  SetFieldText(c.city, "SPRINGFIELD");
  SetFieldText(c.state, "IL");
  c.customerFlags = static_cast<int16_t>(residential ? kResidentialCustomer : 0);
  c.zone = static_cast<int16_t>(zone);
  return c;
}

class EntryTest : public TempDirTest {
 public:
  // The program state the code under test is handed.
  ProgramState state;

 protected:
  void SetUp() override {
    TempDirTest::SetUp();
    ResetProgramState(state);
    state.customerBuffer = BlankCustomer();
    seams_.UseRecordManager(std::make_unique<InProcessTransport>());
    NewConsole();
  }
  void TearDown() override {
    ResetProgramState(state);
    seams_.Restore();
    TempDirTest::TearDown();
  }

  // Opens the files as start-up does: the log and the customer file (both
  // created empty), the chart and settings files (zero).
  void OpenFilesAsStartUpDoes() {
    ProgramState& s = state;
    OpenLogAndCustomerFiles(state);
    OpenChartFiles(s.chartFiles, s.zoneTable, s.shipperNumber, s.canadianZoneTable, s.settings);
  }

  // Puts entries into the open log; the first by reference becomes current.
  void AddEntries(const std::vector<ShipmentEntry>& entries) {
    for (ShipmentEntry e : entries) {
      std::string key = RawText(e.REFERENCE);
      InsertRecord(state.currentFileName, kReferenceKey, e, key, kShipmentEntrySize);
      ASSERT_EQ(RecordManagerStatus, 0) << "inserting " << FieldText(e.REFERENCE);
    }
    ReadFirstEntry(state);
  }
  void AddCustomers(const std::vector<CustomerRecord>& customers) {
    for (CustomerRecord c : customers)
      ASSERT_EQ(InsertCustomer(c), 0) << "inserting customer " << FieldText(c.accountNumber);
  }

  // The stored entry with `reference`, if any.
  std::optional<ShipmentEntry> Stored(const std::string& reference) {
    ShipmentEntry e = BlankEntry();
    std::string key = reference;
    key.resize(11, ' ');
    GetByKeyword(state.currentFileName, kReferenceKey, e, key, "", "EQ");
    if (RecordManagerStatus != 0) return std::nullopt;
    return e;
  }
  // The references of the log in key order.
  std::vector<std::string> LogReferences() {
    std::vector<std::string> references;
    ShipmentEntry e = BlankEntry();
    std::string key(11, ' ');
    for (const char* word = "LO";; word = "NX") {
      GetByKeyword(state.currentFileName, kReferenceKey, e, key, "", word);
      if (RecordManagerStatus != 0) return references;
      references.push_back(FieldText(e.REFERENCE));
    }
  }
  // The account numbers of the customer file in key order.
  static std::vector<std::string> CustomerAccounts() {
    std::vector<std::string> accounts;
    CustomerRecord c = BlankCustomer();
    std::string key(15, ' ');
    for (const char* word = "LO";; word = "NX") {
      if (ReadCustomer(word, customer_key::kAccount, c, key) != 0) return accounts;
      accounts.push_back(FieldText(c.accountNumber));
    }
  }

  // Runs `operation` (on the fixture's state, when it takes one).
  template <typename Operation>
  void Run(Operation& operation) {
    if constexpr (std::is_invocable_v<Operation&, ProgramState&>) operation(state);
    else operation();
  }
  // Runs `operation` to its end.
  template <typename Operation>
  void Call(Operation&& operation) {
    ASSERT_NO_THROW(Run(operation)) << console_->ScreenText();
  }
  // Runs `operation` until the script runs out inside it; the screen is then
  // as it was while the program waited.
  template <typename Operation>
  void CallUntilScriptEnds(Operation&& operation) {
    EXPECT_THROW(Run(operation), ScriptExhausted) << "the operation ended before its script";
    console_->ShowWaitingScreen();
  }

  // --- script pieces ---
 public:
  // A fresh console: an empty script, no screens seen, no beeps.
  void NewConsole() {
    console_ = &seams_.UseConsole(std::make_unique<EntryTestConsole>());
  }
  EntryTestConsole& script() { return *console_; }
  void Enter() { console_->Key(scan::kEnter, '\r'); }
  void Esc() { console_->Key(scan::kEsc, 27); }
  void Up() { console_->Key(scan::kUp); }
  void Down() { console_->Key(scan::kDown); }
  void F(int n) { console_->Key(static_cast<uint8_t>(scan::kF1 + n - 1)); }
  void PgDn() { console_->Key(scan::kPgDn); }
  void PgUp() { console_->Key(scan::kPgUp); }
  // Clears a text field (Alt+D) or an amount (Alt+D gives zero).
  void Clear() { console_->Alt('d'); }
  // Types `text` into a field and leaves it with Enter.
  void Field(const std::string& text) {
    console_->Type(text);
    Enter();
  }
  // From the Reference field of a new entry to the Zone field: a reference,
  // blank company and attention, address, city, state, ZIP, residential N.
  void TypeUpToZone(const std::string& reference, const std::string& state,
                    const std::string& zip) {
    Field(reference);
    Field("");
    Field("");
    Field("");
    Field("");
    Field(state);
    Field(zip);
    Field("N");
  }

  // What the screen shows at a place.
  std::string At(int row, int column, int length) const {
    return console_->TextAt(row, column, length);
  }

  TestSeams seams_;
  EntryTestConsole* console_ = nullptr;
};

}  // namespace shiptab
