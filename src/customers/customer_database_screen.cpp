// The customer database screen: its menu bar and the actions behind it.
#include "customers/customer_database_screen.h"

#include <string>
#include <vector>

#include "charts/label_setup_screen.h"
#include "customers/customer_form.h"
#include "customers/customer_index.h"
#include "customers/customer_search.h"
#include "desk/customer_operations.h"
#include "desk/label_setup.h"
#include "desk_services/runtime_errors.h"
#include "print/customer_list.h"
#include "print/mailing_labels.h"
#include "records/record_manager_status.h"
#include "terminal/keymap.h"
#include "ui/dialogs.h"
#include "ui/input.h"
#include "ui/menu_bar_settings.h"
#include "ui/window_record.h"

namespace shiptab {

namespace {

CustomerMenuDefinition BuildCustomerMenu() {
  CustomerMenuDefinition m;
  m.texts = {
      {},
      {"Functions", "Enter New Customer", "Delete Current Customer", "Update Current Customer",
       "Change Customer Index", "Quit to Main Menu"},
      {"Print", "Customers List", "Mailing Labels", "Label Setup"},
  };
  m.help = {
      {},
      {"ENTER, UPDATE OR DELETE CUSTOMER FROM DATABASE.", "ENTER A NEW CUSTOMER INTO THE DATABASE.",
       "DELETE THE CURRENT CUSTOMER FROM THE DATABASE.",
       "UPDATE THE CURRENT CUSTOMER FROM THE DATABASE.",
       "SWITCH BETWEEN DIFFERENT CUSTOMER INDEXES TO SORT INFORMATION SHOWN ON SCREEN.",
       "EXIT CUSTOMER DATA BASE AND RETURN TO MAIN MENU."},
      {"PRINT LIST OF CUSTOMERS.", "PRINT LIST OF CUSTOMER USING CURRENT INDEX.",
       "PRINT MAILING LABELS OF CUSTOMER USING CURRENT INDEX.", "SETUP MAILLING LABEL FORM."},
  };
  EnableAllMenuItems(m);
  m.exitKeys = {std::string(1, '\r'), ScanKeyText(scan::kF1), ScanKeyText(scan::kF5),
                ScanKeyText(scan::kF6), ScanKeyText(scan::kF8)};
  return m;
}

// The menu settings of the main menu bar, laid on the customer screen's own
// record before every call: bar row 1, help row 25, menu 1 with no pull-down
// open, and the colour or monochrome attributes of the ColorMonitor option.
void ApplyCustomerMenuSettings(WindowRecord& record, const WindowRecord& initial,
                               const ShipperSettings& settings) {
  ApplyMenuBarSettings(record, IsColorMonitor(settings), initial.barSelectedAttribute,
                       initial.highlightAttribute);
  record.menuNumber = customer_menu::kFunctions;
}

std::string BlankKey(int16_t key) { return std::string(key == 0 ? 15 : 30, ' '); }

// A customer is current when its account number was written.
bool CustomerIsCurrent(const ProgramState& state) {
  const CustomerRecord& c = state.customerBuffer;
  for (char ch : c.accountNumber)
    if (ch != '\0') return true;
  return false;
}

// A customer is shown when its company was written.
bool CustomerIsShown(const ProgramState& state) { return !FieldIsAbsent(state.customerBuffer.receiverCompany); }

class CustomerDatabase {
 public:
  explicit CustomerDatabase(ProgramState& state) : state_(state) {}
  void Run();

 private:
  int16_t Key() const { return static_cast<int16_t>(state_.currentIndex - 1); }
  // Reads with `word` on the current index into the buffer; the buffer
  // stays when there is no such customer.
  void Step(const char* word) {
    std::string key = BlankKey(Key());
    ReadCustomer(word, Key(), state_.customerBuffer, key);
  }
  void OnKey(int16_t scanCode);
  // Returns false when the operator quits.
  bool OnItem(int16_t menu, int16_t item);
  void DeleteCurrent();
  void ChangeIndex();

  ProgramState& state_;
  bool browseOnScreen_ = false;
};

void CustomerDatabase::OnKey(int16_t scanCode) {
  if (!CustomerIsShown(state_)) return;
  if (scanCode == scan::kF1) SelectCustomer(state_, state_.currentIndex);
  else if (scanCode == scan::kF5) Step("PV");
  else if (scanCode == scan::kF6) Step("NX");
}

void CustomerDatabase::DeleteCurrent() {
  if (!CustomerIsCurrent(state_)) return;
  if (AskYesNo("Delete this Customer") != 1 || !CustomerIsShown(state_)) return;
  // The record deleted is the file's current record: make sure it is the
  // customer shown.
  CustomerRecord onFile = BlankCustomer();
  std::string account = RawText(state_.customerBuffer.accountNumber);
  int16_t status = ReadCustomer("EQ", customer_key::kAccount, onFile, account, "NOWAIT");
  if (status == rm_status::kSuccess && !SameCustomer(onFile, state_.customerBuffer)) {
    UnlockCustomer();
    ShowWarningBox(state_, {"", "", "This customer has NOT been deleted!", kCustomerChangedAtAnotherDesk},
                   3);
    state_.customerBuffer = onFile;
    return;
  }
  if (status == rm_status::kSuccess) status = DeleteCustomer();
  if (status != rm_status::kSuccess) {
    ShowWarningBox(state_, {"", "", "This customer has NOT been deleted!", "",
                    "The record manager refused it (status " + std::to_string(status) + ")."},
                   4);
    return;
  }
  std::string key = BlankKey(0);
  if (ReadCustomer("NX", customer_key::kAccount, state_.customerBuffer, key) == rm_status::kSuccess)
    return;
  key = BlankKey(0);
  if (ReadCustomer("PV", customer_key::kAccount, state_.customerBuffer, key) == rm_status::kSuccess)
    return;
  // The last customer is gone.
  state_.customerBuffer = BlankCustomer();
}

void CustomerDatabase::ChangeIndex() {
  if (!CustomerIsCurrent(state_)) return;
  state_.currentIndex = SelectCustomerIndex(state_);
  Step("LO");
}

bool CustomerDatabase::OnItem(int16_t menu, int16_t item) {
  using namespace customer_functions_item;
  using namespace customer_print_item;
  if (menu == customer_menu::kFunctions) {
    switch (item) {
      case kEnterNewCustomer:
        EditCustomer(state_, customer_form_mode::kNew);
        browseOnScreen_ = false;
        break;
      case kDeleteCurrentCustomer: DeleteCurrent(); break;
      case kUpdateCurrentCustomer:
        if (!CustomerIsCurrent(state_)) break;
        DrawCustomerScreen(CustomerScreen::Form);
        ShowCustomer(state_, false);
        EditCustomer(state_, customer_form_mode::kUpdate);
        browseOnScreen_ = false;
        break;
      case kChangeCustomerIndex: ChangeIndex(); break;
      case kQuitToMainMenu: return false;
      default: break;
    }
  } else if (menu == customer_menu::kPrint) {
    switch (item) {
      case kCustomersList:
        if (CustomerIsCurrent(state_)) PrintCustomerList(state_, state_.currentIndex);
        break;
      case kMailingLabels:
        PrintMailingLabels(state_);
        browseOnScreen_ = false;
        break;
      case kLabelSetup: EditLabelSetup(state_); break;
      default: break;
    }
  }
  return true;
}

void CustomerDatabase::Run() {
  // 1. Account order, the first customer, a clear screen.
  state_.currentIndex = 1;
  std::string key = BlankKey(0);
  if (ReadCustomer("LO", customer_key::kAccount, state_.customerBuffer, key) != rm_status::kSuccess)
    state_.customerBuffer = BlankCustomer();
  browseOnScreen_ = false;

  const CustomerMenuDefinition& menu = CustomerMenu();
  WindowRecord record;
  InitWindowRecord(record);
  const WindowRecord initial = record;
  for (;;) {
    // 2. The browse screen and the customer.
    if (!browseOnScreen_) {
      DrawCustomerScreen(CustomerScreen::Browse);
      browseOnScreen_ = true;
    }
    ShowCustomer(state_, true);

    // 3. The menu bar.
    ApplyCustomerMenuSettings(record, initial, state_.settings);
    PullDownMenu(record, menu.texts, menu.help, menu.disabled, menu.hotKeys, menu.exitKeys);

    // 4. The action. Function keys first (a pull-down may be open when one is
    // pressed); the right button and the other exit keys do nothing.
    if (record.rightButton != 0) continue;
    if (record.character == 0 && record.scanCode != 0) {
      OnKey(record.scanCode);
      continue;
    }
    if (record.itemNumber > 0 && !OnItem(record.menuNumber, record.itemNumber)) return;
  }
}

}  // namespace

const CustomerMenuDefinition& CustomerMenu() {
  static const CustomerMenuDefinition definition = BuildCustomerMenu();
  return definition;
}

void CustomerDatabaseScreen(ProgramState& state) { CustomerDatabase(state).Run(); }

}  // namespace shiptab
