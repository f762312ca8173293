// The additional charges screen and the frame and field loop of the
// settings screens.
#include "charts/additional_charges_screen.h"

#include <iterator>
#include <string>

#include "desk/chart_files.h"
#include "desk/mask_format.h"
#include "desk_services/runtime_errors.h"
#include "desk_services/shared_settings.h"
#include "ui/dialogs.h"
#include "ui/field_editor.h"
#include "ui/screen_primitives.h"

namespace shiptab {

namespace settings_screen {

// Draws one settings form over the current screen and edits the shipper settings through a table
// that gives each field's place, limits and storage. The settings are read afresh, copied as a
// baseline, and then edited directly in the program state. RunFields turns exit keys into field
// moves, saves and the final question, while EditField does the editing and reports changes
// through one shared flag. Saving passes the baseline along with the edited settings. A last read
// replaces whatever was left unsaved, so it has to follow the field loop.
Window::Window(const Layout& layout) {
  InitWindowRecord(record_);
  record_.top = static_cast<int16_t>(layout.top);
  record_.left = static_cast<int16_t>(layout.left);
  record_.bottom = static_cast<int16_t>(layout.bottom);
  record_.right = static_cast<int16_t>(layout.right);
  record_.frameAttribute = kFrameAttribute;
  record_.interiorAttribute = kFrameAttribute;
  record_.shadowAttribute = 0;
  // The area is saved before anything is drawn, because the destructor puts back this copy and it
  // must hold what lay underneath.
  record_.savedArea = SaveWindowArea(record_);
  DrawWindow(record_);
  // The title shares the top row with the frame, so it can only be written once the frame is
  // drawn.
  WriteText(layout.title, layout.top, layout.titleColumn, kFrameAttribute);
  WriteText(kSaveLine, layout.saveLineRow, layout.saveLineColumn, kSaveLineAttribute);
}

// Runs at the end of the owning scope, also when an exception such as ProgramExit passes through,
// so the screen is put back on either way out.
Window::~Window() { RestoreWindowArea(record_); }

// The read is handed over as a callable so that the error handler can run it again after a
// failure.
void ReadSettings(ProgramState& state) {
  HandleRuntimeError(state, [&] { RefreshSettings(state); });
}

void WriteSettings(ProgramState& state, const ShipperSettings& opened) {
  HandleRuntimeError(state, [&] { WriteEditedSettings(state, opened); });
}

bool RunFields(int fieldCount, const std::function<int16_t(int field, bool& changed)>& editField,
               const std::function<void(bool byF10)>& save) {
  int field = 1;
  bool changed = false;
  for (;;) {
    switch (editField(field, changed)) {
      case exit_code::kEnter:
      case exit_code::kDown:
        // Fields count from 1 and wrap: with 27 fields, Enter on 27 gives 1, and Up on 1 gives 27.
        field = field == fieldCount ? 1 : field + 1;
        break;
      case exit_code::kUp:
        field = field == 1 ? fieldCount : field - 1;
        break;
      case exit_code::F(10):
        // The mark is cleared only after the save returns; if the save throws, for instance
        // because the operator ends the program, this line is never passed.
        save(true);
        changed = false;
        break;
      case exit_code::kEsc:
        // An unchanged screen leaves without a question. Any answer other than 1 skips the save
        // and keeps the mark set, which makes the function return true.
        if (changed && AskYesNo(kSaveQuestion) == 1) {
          save(false);
          changed = false;
        }
        return changed;
      default:  // F9 does nothing
        break;
    }
  }
}

}  // namespace settings_screen

namespace {

using namespace settings_screen;

// One field of the screen: an amount (Currency, or a whole number kept in a
// 32- or 16-bit field) edited with EditMoney, or an option bit edited as Y/N.
struct ChargeField {
  int row, column;
  int width, decimals;
  int64_t maximum;   // in whole units of the field
  const char* mask;  // how the value is shown
  // At most one of these three pointers is set, and it decides how the value is stored: Le64 holds
  // a scaled Currency, while the other two hold plain whole numbers.
  Le64 ShipperSettings::*amount = nullptr;
  Le32 ShipperSettings::*whole32 = nullptr;
  Le16 ShipperSettings::*whole16 = nullptr;
  OptionFlag flag = OptionFlag::NewCustomers;  // when none of the above is set
};

ChargeField Amount(int row, int column, Le64 ShipperSettings::*field) {
  return {row, column, 8, 2, 9999, "#####.##", field};
}
// Leaves all three member pointers null, which is what marks the entry as an option bit. Width,
// maximum and mask are not used for such a field.
ChargeField YesNo(int row, OptionFlag flag) {
  return {row, 28, 1, 0, 0, "", nullptr, nullptr, nullptr, flag};
}
ChargeField Small(int row, int column, int width, int64_t maximum, const char* mask,
                  Le16 ShipperSettings::*field) {
  return {row, column, width, 0, maximum, mask, nullptr, nullptr, field};
}

using S = ShipperSettings;
// The order here is the order in which Enter walks the screen, with field 1 at index 0. The
// default reference shows no decimals but is a Le64 field, so it is stored scaled like the charges
// and not rounded by Store.
const ChargeField kFields[] = {
    {4, 28, 8, 0, 99999999, "########", nullptr, &S::pickupRecordNumber},
    Amount(5, 28, &S::codCharge),
    Amount(6, 28, &S::callTagCharge),
    Amount(7, 28, &S::insuranceCharge),
    Amount(8, 28, &S::residentialCharge),
    Amount(9, 28, &S::groundTracCharge),
    Amount(11, 28, &S::letterRate12),
    Amount(11, 38, &S::letterRate14),
    Amount(11, 48, &S::letterRate15),
    Amount(11, 58, &S::letterRate16),
    Amount(13, 28, &S::letterRate22),
    Amount(13, 38, &S::letterRate24),
    Amount(13, 48, &S::letterRate25),
    Amount(13, 58, &S::letterRate26),
    Amount(15, 28, &S::letterRate87),
    Amount(15, 38, &S::letterRate88),
    Amount(15, 48, &S::letterRate89),
    {16, 28, 11, 0, 99999999999, "###########", &S::defaultReference},
    Small(17, 28, 1, 3, "#", &S::printerType),
    YesNo(18, OptionFlag::ColorMonitor),
    YesNo(19, OptionFlag::NewCustomers),
    YesNo(20, OptionFlag::PackageIdOnCod),
    YesNo(21, OptionFlag::PrintReturn),
    Small(21, 43, 2, 1, "##", &S::labelType),
    Small(22, 28, 2, 25, "##", &S::labelHeight),
    Small(23, 28, 2, 25, "##", &S::labelStartLine),
    YesNo(24, OptionFlag::PackageIdIsAltNumber),
};
constexpr int kFieldCount = static_cast<int>(std::size(kFields));
static_assert(kFieldCount == 27);

bool IsYesNo(const ChargeField& f) {
  return f.amount == nullptr && f.whole32 == nullptr && f.whole16 == nullptr;
}

// Brings each kind of storage to Currency, so a pickup record number of 125 becomes 125 *
// kCurrencyUnit. Must not be called for a Y/N field, whose member pointers are all null and would
// end up in the last line.
Currency ValueOf(const ShipperSettings& s, const ChargeField& f) {
  if (f.amount != nullptr) return (s.*f.amount).get();
  if (f.whole32 != nullptr) return static_cast<Currency>((s.*f.whole32).get()) * kCurrencyUnit;
  return static_cast<Currency>((s.*f.whole16).get()) * kCurrencyUnit;
}

// `amount` rounded to a whole number, halves away from zero.
int64_t Whole(Currency amount) {
  // Integer division cuts toward zero, so half a unit is added to the magnitude first: 2.5 gives
  // 3, and -2.5 gives -3 because the sign is put back afterwards.
  const Currency half = kCurrencyUnit / 2;
  return amount >= 0 ? (amount + half) / kCurrencyUnit : -((-amount + half) / kCurrencyUnit);
}

// The reverse of ValueOf, with the same precondition that the field is not a Y/N one. Only the
// 32-bit and 16-bit fields lose a fraction here.
void Store(ShipperSettings& s, const ChargeField& f, Currency value) {
  if (f.amount != nullptr) (s.*f.amount).set(value);
  else if (f.whole32 != nullptr) (s.*f.whole32).set(static_cast<int32_t>(Whole(value)));
  else (s.*f.whole16).set(static_cast<int16_t>(Whole(value)));
}

void ShowValue(const ShipperSettings& s, const ChargeField& f) {
  const std::string text = IsYesNo(f) ? (HasOption(s, f.flag) ? "Y" : "N")
                                      : FormatWithMask(f.mask, Money(ValueOf(s, f)));
  WriteText(text, f.row, f.column, kValueAttribute);
}

struct Label {
  int row, column;
  const char* text;
};
// Positions are matched by hand to kFields: a 15-character label at column 12 ends at 26, and its
// value starts at 28. The zone headings end where the amounts below them end, so "12" stands in
// columns 34 and 35 under which an 8-wide amount from 28 finishes.
const Label kLabels[] = {
    {4, 12, "Pickup Record :"},
    {5, 12, "COD Charge    :"},
    {6, 12, "Call Tag      :"},
    {7, 12, "Insurance     :"},
    {8, 12, "Residential   :"},
    {9, 12, "GroundTrac    :"},
    {10, 12, "Blue Label Zone       12        14        15        16"},
    {11, 12, "Letter Rate   :"},
    {12, 12, "Red Label Zone        22        24        25        26"},
    {13, 12, "Letter Rate   :"},
    {14, 12, "Canada Zone           87        88        89"},
    {15, 12, "Letter Rate   :"},
    {16, 12, "Default Ref#  :              0 Defeats Automatic Default"},
    {17, 12, "Printer Type  :"},
    {17, 34, "0-Unknown 1-Epson 2-LaserJet 3-Okidata"},
    {18, 12, "Color Monitor :"},
    {19, 12, "New Customers :"},
    {20, 12, "Pkg ID on COD :"},
    {21, 12, "Print Return  :     Label Type:"},
    {22, 12, "Shipping Label:     height in lines"},
    {23, 12, "Start on Line :"},
    {24, 12, "Pkg ID = Alt #:"},
};

int16_t EditField(ShipperSettings& s, const ChargeField& f, bool& changed) {
  int16_t exitCode = exit_code::kNone;
  if (IsYesNo(f)) {
    const bool before = HasOption(s, f.flag);
    std::string answer = before ? "Y" : "N";
    // Repeats whatever key ended the edit, so even Escape or F10 takes effect only once the answer
    // is Y or N.
    do {
      EditText(kFieldExits, 1, answer, {.row = f.row, .column = f.column}, case_mode::kUpper, exitCode,
               kEditedInReverse);
    } while (answer != "Y" && answer != "N");
    SetOption(s, f.flag, answer == "Y");
    // The flag is only ever set here, never cleared, since it also carries changes made in other
    // fields.
    if ((answer == "Y") != before) changed = true;
    return exitCode;
  }
  const Currency before = ValueOf(s, f);
  Currency value = before, copy = 0;
  EditMoney(kFieldExits, f.width, f.decimals, f.maximum * kCurrencyUnit, 0, value,
            {.row = f.row, .column = f.column}, exitCode, kEditedInReverse, copy);
  Store(s, f, value);
  // Compares what was stored, not what was typed, so an entry that rounds back to the old whole
  // number does not count as a change.
  if (ValueOf(s, f) != before) changed = true;
  return exitCode;
}

constexpr Layout kLayout = {2,  10, 25, 77, "ADDITIONAL SHIPPING CHARGES AND DEFAULT INFORMATION",
                            19, 25, 23};

}  // namespace

void EditAdditionalCharges(ProgramState& state) {
  ReadSettings(state);
  // Taken after the read and before the first edit, so that a write can tell what this screen
  // changed.
  const ShipperSettings opened = state.settings;
  {
    const Window window(kLayout);
    for (const Label& label : kLabels) WriteText(label.text, label.row, label.column, kLabelAttribute);
    for (const ChargeField& f : kFields) ShowValue(state.settings, f);

    RunFields(
        kFieldCount,
        [&](int field, bool& changed) {
          // RunFields counts from 1, the table from 0.
          return EditField(state.settings, kFields[field - 1], changed);
        },
        [&](bool byF10) {
          WriteSettings(state, opened);
          // Reached only after the write has returned. A save on leaving with Escape shows no
          // message.
          if (byF10) ShowMessageWaitKey({"", kSavedMessage}, 1);
        });
  }
  // Runs whether or not the screen was saved, which is why the result of RunFields is not needed.
  ReadSettings(state);
}

}  // namespace shiptab
