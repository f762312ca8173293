// The entry form's image, help lines, opening and field steps.
#include "log/entry_form.h"

#include <algorithm>
#include <cstring>

#include "customers/customer_search.h"
#include "desk/customer_operations.h"
#include "desk_services/program_state.h"
#include "log/browsing.h"
#include "log/entry_form_fields.h"
#include "log/main_screen.h"
#include "log/save_entry.h"
#include "ui/field_editor.h"
#include "ui/screen_image.h"
#include "ui/screen_primitives.h"

namespace shiptab {

namespace {

constexpr uint8_t kBackground = 14;  // 14 on 0
constexpr uint8_t kKeyFrame = 2;     // 2 on 0
constexpr uint8_t kMeaning = 6;      // 6 on 0
constexpr uint8_t kLetterWeight = 12;
constexpr uint8_t kLetterRate = 4;
constexpr uint8_t kSecondDayFrame = 11;
constexpr uint8_t kNextDayFrame = 4;
constexpr int kHelpLabel = 12, kHelpText = 7;

// Customer index used by F1 in the Company field: "Receiver Company".
constexpr int kCompanyIndex = 3;

// A double-line frame, with an optional title centred in its top line.
void Frame(ScreenBuffer& image, int top, int left, int bottom, int right, uint8_t attribute,
           const std::string& title = "") {
  // The frame goes down first because the title then overwrites part of its top line; in the other
  // order the line characters would cover the title.
  PutFrame(image, top, left, bottom, right, 2, attribute);
  if (!title.empty()) {
    // Counts the columns between the two side lines. For left 47 and right 80 that is 32, so the
    // 17 characters of "2ND DAY AIR ZONES" start at 47 + 1 + (32 - 17) / 2 = 55. An odd remainder
    // is rounded down, which leaves the extra blank on the right.
    const int inside = right - left - 1;
    PutText(image, top, left + 1 + (inside - static_cast<int>(title.size())) / 2, title, attribute);
  }
}

void KeyLine(ScreenBuffer& image, int row, const std::string& key, const std::string& meaning) {
  // The key has columns 50 to 60 before the dash; "Down Arrow" with its ten characters ends at 59.
  PutText(image, row, 50, key, kBackground);
  PutText(image, row, 61, "-", kBackground);
  PutText(image, row, 63, meaning, kMeaning);
}

// "12 - 48 States": zone and dash in 14 on 0, the place in 6 on 0.
void ZoneLine(ScreenBuffer& image, int row, const std::string& zone, const std::string& place) {
  PutText(image, row, 50, zone + " -", kBackground);
  // The added 3 covers the blank, the dash and the blank after it: "12 -" fills columns 50 to 53
  // and the place starts at 50 + 2 + 3 = 55.
  PutText(image, row, 50 + static_cast<int>(zone.size()) + 3, place, kMeaning);
}

ScreenBuffer BuildEntryFormImage() {
  // Works on a copy, so the shared main screen image keeps its own help box. Columns 1 to 41 are
  // taken over as they are, with the field labels and the charges summary box, whose right edge is
  // column 41.
  ScreenBuffer image = MainScreenImage();
  // The right side and the bottom line belong to the form.
  for (int r = 1; r <= kScreenRows; ++r)
    for (int c = 42; c <= kScreenColumns; ++c) image.at(r, c) = Cell{' ', kBackground};
  for (int c = 1; c <= kScreenColumns; ++c) image.at(25, c) = Cell{' ', kBackground};
  // Exactly 14 characters, so it covers both the old "Company" label and the separate colon at
  // column 14.
  PutText(image, 3, 1, "Company/Acc #:", kBackground);

  Frame(image, 2, 47, 11, 80, kKeyFrame);
  image.at(9, 47) = Cell{204, kKeyFrame};  // the divider
  for (int c = 48; c < 80; ++c) image.at(9, c) = Cell{205, kKeyFrame};
  image.at(9, 80) = Cell{185, kKeyFrame};
  KeyLine(image, 3, "Up Arrow", "Previous Line");
  KeyLine(image, 4, "Down Arrow", "Next Line");
  KeyLine(image, 5, "F1", "Customer Look Up");
  KeyLine(image, 6, "F9", "Go To Weight");
  KeyLine(image, 7, "F10", "Save Record");
  KeyLine(image, 8, "Escape", "Abort Entry");
  // 99 is the weight that the Weight field accepts as a letter, and ShowCurrentEntry shows it as
  // LTR instead of a number.
  PutText(image, 10, 50, "99 Lbs", kLetterWeight);
  PutText(image, 10, 57, "=", kBackground);
  PutText(image, 10, 59, "UPS LETTER RATE", kLetterRate);

  Frame(image, 12, 47, 17, 80, kSecondDayFrame, "2ND DAY AIR ZONES");
  ZoneLine(image, 13, "12", "48 States");
  ZoneLine(image, 14, "14", "Alaska & Hawaii");
  ZoneLine(image, 15, "15", "Puerto Rico");
  ZoneLine(image, 16, "16", "Alaska Rural");

  Frame(image, 18, 47, 23, 80, kNextDayFrame, "NEXT DAY AIR ZONES");
  ZoneLine(image, 19, "22", "48 States");
  ZoneLine(image, 20, "24", "Alaska & Hawaii");
  ZoneLine(image, 21, "25", "Puerto Rico");
  ZoneLine(image, 22, "26", "Alaska (Rural)");
  return image;
}

struct HelpLine {
  const char* label;
  const char* text;
};
// The order must follow the entry_field constants, because ShowFieldHelp uses the field index as
// the subscript. There is one line fewer than there are fields since Alt Control borrows the
// Instructions line. Labels are 13 characters long because the text starts at column 14, which
// leaves 67 characters for it up to column 80.
constexpr HelpLine kHelpLines[entry_field::kCount - 1] = {
    {"Reference # -", "Unique number to identify package."},
    {"Company     -", "To whom the package is addressed or account number. F1-Customer."},
    {"Attention   -", "To whom package is directed. F9 goto Weight."},
    {"Address     -", "Place where the package is to be delivered."},
    {"City        -", "City where package is to be delivered."},
    {"State       -", "State where package is to be delivered.  F2 for CANADA toggle."},
    {"Zip Code    -", "Zip code for address where package is to be delivered. F2 for HELP."},
    {"Residential -", "If this package is a residence, please answer Yes otherwise No."},
    {"Zone        -", "Ground zones are looked up automatically. F1 for help on Zones."},
    {"Weight      -", "Shipping weight of the package. If Next Day Letter enter 99 Lbs."},
    {"Oversize    -", "If the package is deemed oversize by UPS answer Yes otherwise No."},
    {"Declared Val-", "If package has a value greater than $100, enter amount."},
    {"Ground Track-", "If using UPS Ground Track, Please answer Yes otherwise No."},
    {"Call Tag    -", "If a call tag is being issued, please answer Yes otherwise No."},
    {"COD Amount  -", "If package is being shipped COD, enter amount to be collected."},
    {"Instructions-", "If there are special instructions for COD TAG, please enter them."},
};

// Keeps the main screen told that the form is open while it runs.
class FormOpen {
 public:
  // ShowCurrentEntry reads this flag and then leaves out the index name and history state, whose
  // places on the screen belong to the form's key box. The guard therefore has to exist before the
  // entry is first drawn on the form.
  explicit FormOpen(ProgramState& state) : state_(state) { state_.entryFormOpen = true; }
  // Runs on a normal return and also when an exception unwinds through the form, so the main
  // screen does not stay in form mode after a failed charge computation.
  ~FormOpen() { state_.entryFormOpen = false; }
  // A copy would clear the flag in its own destructor while the form is still running.
  FormOpen(const FormOpen&) = delete;
  FormOpen& operator=(const FormOpen&) = delete;

 private:
  ProgramState& state_;
};

// F1 in the Company field.
void CustomerSearchStep(ProgramState& state, EntryFormState& form) {
  // RunEntryForm comes here on the F1 exit. That exit does not move the cursor by itself, so this
  // step decides where it goes: on to Attention after a choice, or back to Company when nothing
  // was chosen.
  if (SelectCustomer(state, kCompanyIndex)) {
    CopyCustomerToEntry(state);
    form.customerFound = true;
    ++form.fieldIndex;
  } else {
    // Draws the unchanged entry again after the search, and the unmoved index makes the loop edit
    // Company once more.
    ShowCurrentEntry(state);
    form.customerFound = false;
  }
}

}  // namespace

const ScreenBuffer& EntryFormImage() {
  // Built on the first call and shared from then on; callers get a const reference and must copy
  // it to change it.
  static const ScreenBuffer image = BuildEntryFormImage();
  return image;
}

// Replaces every cell, field values included, so a form opened on an existing entry needs
// ShowCurrentEntry afterwards.
void ShowEntryFormImage() { ActiveConsole().screen() = EntryFormImage(); }

void ShowFieldHelp(int fieldIndex) {
  if (fieldIndex < 0 || fieldIndex >= entry_field::kCount) return;
  const HelpLine& line = kHelpLines[fieldIndex == entry_field::kAltControl
                                        ? entry_field::kInstructions
                                        : fieldIndex];
  std::string label = line.label;
  // Padding to the full width wipes the help of the previous field. The label must be written
  // before the text, or its blanks would erase the text.
  label.resize(kScreenColumns, ' ');
  WriteText(label, 25, 1, kHelpLabel);
  WriteText(line.text, 25, 14, kHelpText);
}

void CopyCustomerToEntry(ProgramState& state) {
  CopyCustomerIntoEntry(state.customerBuffer, state.currentEntry);
  ShowCurrentEntry(state);
}

// Each pass shows the help, runs one field editor and turns its exit code into the next field.
// EditEntryField may already have lowered fieldIndex, and the step here is added to that: a
// rejected state code goes from 5 to 4, and Enter brings it back to 5. Only Escape and a
// successful save end the loop.
void RunEntryForm(ProgramState& state, EntryFormState& form) {
  using namespace exit_code;
  for (;;) {
    // Taken before the editor runs, because the editor itself may lower fieldIndex.
    const int edited = form.fieldIndex;
    ShowFieldHelp(form.fieldIndex);
    EditEntryField(state, form);
    switch (form.exitCode) {
      case kUp:
        --form.fieldIndex;
        break;
      case kDown:
      case kEnter:
        ++form.fieldIndex;
        break;
      case kEsc:
        AbandonEntry(state, form);
        return;
      case F(1):
        CustomerSearchStep(state, form);
        break;
      case F(9):
        form.fieldIndex = entry_field::kWeight;
        break;
      case F(10):
        if (SaveEntry(state, form)) return;
        form.fieldIndex = edited;  // a refused save stays where F10 was pressed
        break;
      default:
        break;  // the field refused to be left
    }
    // Wraps at both ends: Up on Reference gives -1 and lands on Alt Control, Enter on Alt Control
    // gives 17 and lands on Reference. The index is back in 0 to 16 before the help table is used
    // again.
    if (form.fieldIndex < 0) form.fieldIndex = entry_field::kAltControl;
    if (form.fieldIndex > entry_field::kAltControl) form.fieldIndex = entry_field::kReference;
  }
}

void EnterNewEntry(ProgramState& state) {
  if (state.historyMode != 0) return;
  FormOpen open(state);
  ShowEntryFormImage();
  EntryFormState form;
  // Must be read before the next line blanks the entry, since abandoning needs the reference that
  // was current before the form opened.
  form.returnReference = RawText(state.currentEntry.REFERENCE);
  state.currentEntry = BlankEntry();
  RunEntryForm(state, form);
}

void UpdateCurrentEntry(ProgramState& state) {
  if (state.historyMode != 0 || EntryIsAbsent(state.currentEntry)) return;
  FormOpen open(state);
  ShowEntryFormImage();
  // The form image has just erased the values, so they are written again before editing starts.
  ShowCurrentEntry(state);
  EntryFormState form;
  form.updateMode = true;
  // EditReference compares against this to recognise the entry's own reference, so that leaving
  // the field unchanged does not load the stored entry over the operator's edits.
  form.returnReference = RawText(state.currentEntry.REFERENCE);
  // A full copy taken before the first edit; the fields change state.currentEntry directly, so it
  // could not be recovered later.
  form.startedFrom = state.currentEntry;
  RunEntryForm(state, form);
}

}  // namespace shiptab
