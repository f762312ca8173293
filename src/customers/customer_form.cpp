// The customer screens' stored forms, ShowCustomer, the customer form and
// its field help.
#include "customers/customer_form.h"

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "desk/customer_operations.h"
#include "desk/field_text.h"
#include "desk/mask_format.h"
#include "desk/state_codes.h"
#include "desk/valid_zones.h"
#include "desk_services/runtime_errors.h"
#include "desk_services/zone_lookup.h"
#include "records/record_manager_status.h"
#include "ui/dialogs.h"
#include "ui/field_editor.h"
#include "ui/input.h"
#include "ui/screen_primitives.h"
#include "ui/widget_keys.h"
#include "ui/window_record.h"

namespace shiptab {

namespace {

// Fields are known by number, 0 to 8, and stand on rows 2 to 10. The same numbers index the screen
// labels and the help table and pick the cases in ShowField and EditField, so a field added or
// moved has to change in all four places.
constexpr int kFieldCount = 9;
constexpr int kFirstRow = 2;      // row of field 0
constexpr int kValueColumn = 16;  // where the values and the editors stand
constexpr int kShownAttribute = MakeAttribute(7, 0);

// Editing 0 on 7, finished 7 on 0.
constexpr FieldColours kFieldColours = kEditedInReverse;

constexpr std::array<const char*, kFieldCount> kScreenLabels = {
    "Account No", "Company", "Name/Attn", "Address", "City",
    "State",      "Zip",     "Zone",      "Residential"};

// --- the stored forms ---

constexpr int kBoxLeft = 47, kBoxRight = 80, kBoxTop = 2;
// The browse box is two rows taller because its divider takes row 7 and "INDEX:" row 8, while the
// form's last key stands on row 6, just above its frame.
constexpr int kBrowseBoxBottom = 9, kFormBoxBottom = 7;
constexpr int kKeyColumn = 50;
constexpr int kLabelAttribute = MakeAttribute(11, 0);
constexpr int kBoxAttribute = MakeAttribute(3, 0);
constexpr int kKeyAttribute = MakeAttribute(14, 0);
constexpr int kKeyTextAttribute = MakeAttribute(7, 0);

// Both boxes start their keys in column 50, and textColumn clears the longest key: "Down Arrow"
// ends in column 59, so the form's texts start in 61.
struct KeyHelp {
  int row;
  const char* key;
  const char* text;  // empty: none
  int textColumn;
};

const std::vector<KeyHelp> kBrowseKeys = {
    {3, "F1", "- Search Records", 58},
    {4, "F5", "- Previous Record", 58},
    {5, "F6", "- Next Record", 58},
    {6, "Escape", "- Return to Main Menu", 58},
    {8, "INDEX:", "", 0},
};
const std::vector<KeyHelp> kFormKeys = {
    {3, "Up Arrow", "- Previous Line", 61},
    {4, "Down Arrow", "- Next Line", 61},
    {5, "F10", "- Save Record", 61},
    {6, "Escape", "- Abort Entry", 61},
};

void BlankScreen() {
  const std::string blanks(80, ' ');
  for (int row = 1; row <= 25; ++row) WriteText(blanks, row, 1, kShownAttribute);
}

// The window has to be drawn before the divider and the keys, which are written over its interior.
// `divided` suits the browse box, since in the form box row 7 is already the bottom frame.
void DrawKeyBox(int bottom, const std::vector<KeyHelp>& keys, bool divided) {
  WindowRecord box;
  InitWindowRecord(box);
  box.top = kBoxTop;
  box.left = kBoxLeft;
  box.bottom = static_cast<int16_t>(bottom);
  box.right = kBoxRight;
  box.frameStyle = 2;
  box.frameAttribute = kBoxAttribute;
  box.interiorAttribute = kShownAttribute;
  box.shadowAttribute = 0;
  DrawWindow(box);
  if (divided) {
    // The line above "INDEX:", joined to the double frame.
    const std::string line = std::string(1, static_cast<char>(204)) +
                             std::string(kBoxRight - kBoxLeft - 1, static_cast<char>(205)) +
                             std::string(1, static_cast<char>(185));
    // One corner piece, 80 - 47 - 1 = 32 line characters and the other corner piece make 34
    // characters, which cover columns 47 to 80 exactly.
    WriteText(line, 7, kBoxLeft, kBoxAttribute);
  }
  for (const KeyHelp& k : keys) {
    WriteText(k.key, k.row, kKeyColumn, kKeyAttribute);
    if (k.text[0] != '\0') WriteText(k.text, k.row, k.textColumn, kKeyTextAttribute);
  }
}

// --- values ---

template <size_t N>
std::string_view View(const char (&field)[N]) {
  // The length is passed because record fields fill their whole array and need not end in a zero
  // byte. The view points into the record, so it must not outlive it.
  return std::string_view(field, N);
}

// Zero bytes of a form field become blanks (a new customer's fields are all
// the form's, visited or not).
template <size_t N>
void BlankZeroBytes(char (&field)[N]) {
  for (char& ch : field)
    if (ch == '\0') ch = ' ';
}

// Rounds halves away from zero: 2.5 units become 3 and -2.5 units become -3. Negative values are
// negated first because integer division cuts towards zero.
int16_t RoundToWhole(Currency value) {
  const Currency half = kCurrencyUnit / 2;
  return static_cast<int16_t>(value >= 0 ? (value + half) / kCurrencyUnit
                                         : -((-value + half) / kCurrencyUnit));
}

// Draws from the record, not from what an editor returned, so the screen shows what is really
// stored. An unknown field number draws nothing.
void ShowField(const CustomerRecord& c, int field) {
  const int row = kFirstRow + field;
  std::string text;
  switch (field) {
    case 0: text = ShownText(c.accountNumber); break;
    case 1: text = ShownText(c.receiverCompany); break;
    case 2: text = ShownText(c.receiverName); break;
    case 3: text = ShownText(c.address); break;
    case 4: text = ShownText(c.city); break;
    case 5: text = ShownText(c.state); break;
    case 6: text = ShownText(c.zipCode); break;
    case 7: text = FormatWithMask("##", c.zone); break;
    case 8: text = IsResidentialCustomer(c) ? "Y" : "N"; break;
    default: return;
  }
  WriteText(text, row, kValueColumn, kShownAttribute);
}

// --- the form ---

class CustomerForm {
 public:
  // The account number and the record are copied here, before Run blanks the buffer for a new
  // customer. That is how Escape from a new entry can bring back the customer shown before.
  CustomerForm(ProgramState& state, int16_t mode)
      : state_(state), c_(state.customerBuffer), mode_(mode),
        remembered_(RawText(state.customerBuffer.accountNumber)),
        startedFrom_(state.customerBuffer) {}

  bool Run();

 private:
  // Each editor returns the exit code that ends the field; `stay` asks to
  // edit the same field again whatever the code.
  int16_t EditAccount(bool& stay);
  int16_t EditTextField(int field, char* data, size_t size, int length);
  int16_t EditState();
  int16_t EditZip();
  int16_t EditZone();
  int16_t EditResidential();
  int16_t EditField(int field, bool& stay);

  // F10: inserts or updates; false (after telling the operator) when the
  // record manager refused, with `field` moved where the operator must act.
  bool Save(int& field);
  void Leave();

  ProgramState& state_;
  // A reference to the program state's own buffer: every edit changes the shared customer at once,
  // which is why leaving the form has to read the stored one again.
  CustomerRecord& c_;
  // Can turn from new to update while the form is open, when the number typed is already on file;
  // it does not turn back.
  int16_t mode_;
  std::string remembered_;  // the 15 bytes of the account number remembered
  // In update mode: the stored customer as the form began to change it; the
  // update is written only while the file still holds exactly this.
  CustomerRecord startedFrom_;
  bool saved_ = false;
};

// The account text as typed and as stored compare alike: zero bytes are blanks.
std::string AccountText(std::string_view raw) {
  std::string text = AccountKey(raw);
  for (char& ch : text)
    if (ch == '\0') ch = ' ';
  return text;
}

// Looks the typed number up before storing it, so the buffer still holds the old number while the
// operator is asked again or leaves with Escape. A blank number is refused whatever other key ends
// the field, Up and F10 included.
int16_t CustomerForm::EditAccount(bool& stay) {
  for (;;) {
    std::string text = RawText(c_.accountNumber);
    int16_t exit = exit_code::kNone;
    EditText(exit_flag::kStandard, 15, text, {.row = kFirstRow, .column = kValueColumn}, case_mode::kUpper,
             exit, kFieldColours);
    if (exit == exit_code::kEsc) return exit;
    if (widget::Trim(text).empty()) {
      Beep();
      continue;
    }
    // The look-up reads into a local record, so the customer being entered is untouched unless the
    // match is taken over below.
    CustomerRecord found = BlankCustomer();
    std::string key = AccountKey(text);
    if (ReadCustomer("EQ", customer_key::kAccount, found, key) == rm_status::kSuccess) {
      // In update mode the customer's own number is naturally found on file. Without this test,
      // pressing Enter on an unchanged number would reload the record and throw away the edits
      // made in other fields.
      const bool beingUpdated =
          mode_ == customer_form_mode::kUpdate && AccountText(text) == AccountText(remembered_);
      if (!beingUpdated) {
        // A customer on file: the form becomes its update.
        c_ = found;
        mode_ = customer_form_mode::kUpdate;
        remembered_ = RawText(found.accountNumber);
        startedFrom_ = found;
        Beep();
        ShowCustomer(state_, false);
        // Makes Run ignore the exit code, so that F10 pressed on this field does not save the
        // customer just loaded before the operator has seen it.
        stay = true;
        return exit;
      }
    }
    SetFieldText(c_.accountNumber, text);
    return exit;
  }
}

// Edits the first `length` characters and rewrites all `size` bytes, padded with blanks and
// without a closing zero byte. For the city, 18 characters of a 20-character field are edited and
// the last two are stored as blanks.
int16_t CustomerForm::EditTextField(int field, char* data, size_t size, int length) {
  std::string text(data, static_cast<size_t>(length) < size ? static_cast<size_t>(length) : size);
  int16_t exit = exit_code::kNone;
  EditText(exit_flag::kStandard, length, text, {.row = kFirstRow + field, .column = kValueColumn},
           case_mode::kUpper, exit, kFieldColours);
  text.resize(size, ' ');
  text.copy(data, size);
  return exit;
}

// The text is stored before the exit code is looked at, so F2 reopens the field with the letters
// already typed. Up and F10 pass the state check too; Escape skips it.
int16_t CustomerForm::EditState() {
  const int row = kFirstRow + 5;
  // Two letters while the third character is blank or never written.
  bool wide = !(c_.state[2] == ' ' || c_.state[2] == '\0');
  for (;;) {
    int16_t exit = exit_code::kNone;
    std::string text = RawText(c_.state).substr(0, wide ? sizeof c_.state : 2);
    EditText(exit_flag::kStandardF2, static_cast<int>(text.size()), text,
             {.row = row, .column = kValueColumn}, case_mode::kUpper, exit, kFieldColours);
    SetFieldText(c_.state, text);
    if (exit == exit_code::F(2)) {
      wide = true;  // a Canadian province, written out
      continue;
    }
    if (exit == exit_code::kEsc) return exit;
    const std::string code = widget::TrimRight(FieldText(c_.state));
    // The check covers codes of up to two characters. A longer text, such as ONTARIO, is taken as
    // typed.
    if (code.size() < 3 && IsStateCode(code) == 0) {
      Beep();
      ShowField(c_, 5);
      // Worked out again from what is now stored: if F2 had widened the field but just two letters
      // were typed, the next round is back to two letters.
      wide = !(c_.state[2] == ' ' || c_.state[2] == '\0');
      continue;
    }
    return exit;
  }
}

int16_t CustomerForm::EditZip() {
  // The mask follows the state, so the state has to be entered first. A state shorter than three
  // characters gives five digits; a longer one gives seven places with a blank in the middle, and
  // its letters are put in capitals.
  const bool us = FieldText(c_.state).size() < 3;
  const std::string mask = us ? "99999" : "$$$ $$$";
  std::string text = RawText(c_.zipCode).substr(0, mask.size());
  int16_t exit = exit_code::kNone;
  EditMaskedField(exit_flag::kStandard, text, {.row = kFirstRow + 6, .column = kValueColumn},
                  us ? case_mode::kAsTyped : case_mode::kUpper, exit, mask, kFieldColours);
  SetFieldText(c_.zipCode, text);
  return exit;
}

int16_t CustomerForm::EditZone() {
  // The look-up needs the state and the ZIP code, which come earlier in the field order. A zone
  // that is no longer 0 is kept, so returning here does not overwrite the operator's own entry.
  if (mode_ == customer_form_mode::kNew && c_.zone.get() == 0)
    c_.zone = LookupZone(state_, View(c_.state), View(c_.zipCode));
  for (;;) {
    // The zone is a whole number but goes through the money editor, so it is scaled up by
    // kCurrencyUnit and rounded back afterwards: zone 5 goes in as 5 units and comes back as 5.
    Currency value = static_cast<Currency>(c_.zone.get()) * kCurrencyUnit;
    Currency copy = value;
    int16_t exit = exit_code::kNone;
    EditMoney(exit_flag::kStandard, 2, 0, 89 * kCurrencyUnit, 2 * kCurrencyUnit, value,
              {.row = kFirstRow + 7, .column = kValueColumn}, exit, kFieldColours, copy);
    c_.zone = RoundToWhole(value);
    // The range of 2 to 89 is not enough by itself, as the zone must also pass IsValidZone. Up is
    // let through so that the operator can go back and correct the state or ZIP code behind a
    // wrong zone.
    if (exit != exit_code::kUp && exit != exit_code::kEsc && !IsValidZone(c_.zone.get())) {
      Beep();
      continue;
    }
    return exit;
  }
}

// The answer is stored for exits other than Up and Escape; with those two, a changed letter is
// dropped and Run redraws the old one. After a wrong answer the field starts again from the stored
// bit.
int16_t CustomerForm::EditResidential() {
  for (;;) {
    std::string text = IsResidentialCustomer(c_) ? "Y" : "N";
    int16_t exit = exit_code::kNone;
    EditText(exit_flag::kStandard, 1, text, {.row = kFirstRow + 8, .column = kValueColumn}, case_mode::kUpper,
             exit, kFieldColours);
    if (exit == exit_code::kUp || exit == exit_code::kEsc) return exit;
    const int16_t flags = c_.customerFlags.get();
    if (text == "Y") {
      // Only the residential bit is set or cleared; the other bits of customerFlags keep their
      // values.
      c_.customerFlags = static_cast<int16_t>(flags | kResidentialCustomer);
    } else if (text == "N") {
      c_.customerFlags = static_cast<int16_t>(flags & ~kResidentialCustomer);
    } else {
      Beep();
      continue;
    }
    return exit;
  }
}

int16_t CustomerForm::EditField(int field, bool& stay) {
  switch (field) {
    case 0: return EditAccount(stay);
    case 1: return EditTextField(field, c_.receiverCompany, sizeof c_.receiverCompany, 30);
    case 2: return EditTextField(field, c_.receiverName, sizeof c_.receiverName, 30);
    case 3: return EditTextField(field, c_.address, sizeof c_.address, 30);
    case 4: return EditTextField(field, c_.city, sizeof c_.city, 18);
    case 5: return EditState();
    case 6: return EditZip();
    case 7: return EditZone();
    default: return EditResidential();
  }
}

void TellNotSaved(const ProgramState& state, int16_t status, const CustomerRecord& c) {
  std::vector<std::string> lines = {"", "", "This customer has NOT been saved!", ""};
  if (status == rm_status::kDuplicateKey) {
    lines.push_back("Account No " + widget::TrimRight(ShownText(c.accountNumber)) +
                    " is already on file.");
    lines.push_back("Please enter another account number.");
  } else if (status == rm_status::kNotLoaded) {
    lines.push_back("The RECORD MANAGER is NOT active!");
  } else {
    lines.push_back("The record manager refused it (status " + std::to_string(status) + ").");
  }
  // The last argument is one less than the number of lines: 5 for a duplicate number, which adds
  // two lines to the first four, and 4 otherwise.
  ShowWarningBox(state, lines, static_cast<int>(lines.size()) - 1);
}

// A false result keeps the form open. `field` is Run's own field number, so setting it to 0 for a
// duplicate puts the operator on the account number.
bool CustomerForm::Save(int& field) {
  if (mode_ == customer_form_mode::kNew) {
    BlankZeroBytes(c_.accountNumber);
    BlankZeroBytes(c_.receiverCompany);
    BlankZeroBytes(c_.receiverName);
    BlankZeroBytes(c_.address);
    BlankZeroBytes(c_.city);
    BlankZeroBytes(c_.state);
    BlankZeroBytes(c_.zipCode);
  }
  if (mode_ == customer_form_mode::kUpdate) {
    // Stand on the stored customer, locked; a change made meanwhile at
    // another desk is shown, not overwritten.
    CustomerRecord onFile = BlankCustomer();
    // The key comes from the record as it was loaded, not from the buffer, because the operator
    // may have typed a new account number that is not on file yet.
    std::string key = AccountKey(RawText(startedFrom_.accountNumber));
    if (ReadCustomer("EQ", customer_key::kAccount, onFile, key, "NOWAIT") == rm_status::kSuccess &&
        !SameCustomer(onFile, startedFrom_)) {
      // The lock is given up before the warning box appears, so the record is not held while the
      // operator reads it.
      UnlockCustomer();
      ShowWarningBox(state_, {"", "", kCustomerChangedAtAnotherDesk,
                              "It is shown as it is stored now; nothing has been overwritten."},
                     3);
      // The form carries on from the record as it is now stored, and the operator's own changes
      // are gone from the buffer. With the comparison copy renewed as well, the next F10 is
      // checked against this version and can succeed.
      c_ = onFile;
      startedFrom_ = onFile;
      remembered_ = RawText(onFile.accountNumber);
      ShowCustomer(state_, false);
      return false;
    }
  }
  const int16_t status =
      mode_ == customer_form_mode::kNew ? InsertCustomer(c_) : UpdateCustomer(c_);
  if (status == rm_status::kSuccess) {
    // Leave reads the customer back by this number, so after a changed account number it must be
    // the new one.
    remembered_ = RawText(c_.accountNumber);
    startedFrom_ = c_;
    saved_ = true;
    return true;
  }
  TellNotSaved(state_, status, c_);
  if (status == rm_status::kDuplicateKey) field = 0;
  return false;
}

void CustomerForm::Leave() {
  // Back to the stored customer: changes not saved are discarded.
  if (!remembered_.empty() && remembered_[0] != '\0') FindCustomerByAccount(remembered_, state_.customerBuffer);
  else state_.customerBuffer = BlankCustomer();
}

// Each round edits one field, redraws it in the finished colours and then moves by the exit code.
// Up from field 0 goes to 8, and Enter or Down from 8 goes to 0. An exit code not handled here
// edits the same field again.
bool CustomerForm::Run() {
  if (mode_ == customer_form_mode::kNew) {
    DrawCustomerScreen(CustomerScreen::Form);
    state_.customerBuffer = BlankCustomer();
  }
  int field = 0;
  for (;;) {
    ShowCustomerFieldHelp(field);
    // Reset for each round, since EditAccount sets it to true but never to false.
    bool stay = false;
    const int16_t exit = EditField(field, stay);
    ShowField(c_, field);
    if (stay) continue;
    if (exit == exit_code::kUp) {
      field = field == 0 ? kFieldCount - 1 : field - 1;
    } else if (exit == exit_code::kEnter || exit == exit_code::kDown) {
      field = field == kFieldCount - 1 ? 0 : field + 1;
    } else if (exit == exit_code::kEsc) {
      break;
    } else if (exit == exit_code::F(10)) {
      if (Save(field)) break;
    }
  }
  Leave();
  return saved_;
}

// --- field help ---

struct FieldHelp {
  const char* label;
  const char* text;
};
// Indexed by field number. Each label is 13 characters long, so the help text can follow directly
// in column 14.
constexpr std::array<FieldHelp, kFieldCount> kFieldHelp = {{
    {"Account No  -", "Unique number to identify this customer - Suggest phone number."},
    {"Company     -", "Company or Person to whom the packages are addressed."},
    {"Name/Attn   -", "Person to whom packages are to be directed.  May be left blank."},
    {"Address     -", "Place where the packages will be delivered."},
    {"City        -", "City where packages will be delivered."},
    {"State       -", "State where package will be delivered.  F2 for CANADA."},
    {"Zip Code    -", "Zip code for customer. F2 for Zip Code lookup."},
    {"Residential -", "If this customer is a residence, answer Yes otherwise No."},
    {"Residential -", "If this customer is a residence, answer Yes otherwise No."},
}};

}  // namespace

void DrawCustomerScreen(CustomerScreen screen) {
  BlankScreen();
  for (int i = 0; i < kFieldCount; ++i) {
    const std::string label = widget::FitTo(kScreenLabels[static_cast<size_t>(i)], 13) + ":";
    WriteText(label, kFirstRow + i, 1, kLabelAttribute);
  }
  if (screen == CustomerScreen::Browse) DrawKeyBox(kBrowseBoxBottom, kBrowseKeys, true);
  else DrawKeyBox(kFormBoxBottom, kFormKeys, false);
}

void ShowCustomer(const ProgramState& state, bool withIndexName) {
  const CustomerRecord& c = state.customerBuffer;
  for (int field = 0; field < kFieldCount; ++field) ShowField(c, field);
  if (withIndexName) {
    int index = state.currentIndex;
    // An index outside the table falls back to the first one, which keeps the access below within
    // bounds; index 1 is entry 0 of the table.
    if (index < 1 || index > kIndexCount) index = 1;
    WriteText(state.customerIndexTable[static_cast<size_t>(index - 1)].name, 8, 57,
              MakeAttribute(4, 0));
  }
}

void ShowCustomerFieldHelp(int field) {
  if (field < 0 || field >= kFieldCount) {
    WriteText(std::string(80, ' '), 25, 1, MakeAttribute(12, 0));
    return;
  }
  const FieldHelp& help = kFieldHelp[static_cast<size_t>(field)];
  // Padding the label to 80 columns wipes the whole row first, so a shorter help text leaves
  // nothing behind of a longer one.
  WriteText(widget::FitTo(help.label, 80), 25, 1, MakeAttribute(12, 0));
  WriteText(help.text, 25, 14, MakeAttribute(7, 0));
}

// The form object lives for this one call, so nothing is carried from one entry to the next except
// through the customer buffer and the file.
bool EditCustomer(ProgramState& state, int16_t mode) {
  return CustomerForm(state, mode).Run();
}

}  // namespace shiptab
