// SelectCustomer: the search input box, the pages of the selection list and
// the operator's moves on them.
#include "customers/customer_search.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <string>
#include <vector>

#include "desk/chart_records.h"
#include "desk/customer_operations.h"
#include "desk_services/program_state.h"
#include "desk_services/runtime_errors.h"
#include "records/keyword_layer.h"
#include "records/record_manager_status.h"
#include "terminal/keymap.h"
#include "ui/dialogs.h"
#include "ui/input.h"
#include "ui/screen_primitives.h"
#include "ui/window_record.h"

namespace shiptab {

namespace {

constexpr int kFirstListRow = 7;
constexpr int kLastListRow = kFirstListRow + kCustomerPageSize - 1;  // 23
constexpr int kListColumn = 5;
constexpr int kLineWidth = 70;
// Clicks inside the list window's interior count.
constexpr int kListLeft = 4, kListRight = 75;

// One line of a page: the customer and its record-manager position.
struct Line {
  CustomerRecord customer = BlankCustomer();
  std::string position = std::string(4, '\0');
};
using Page = std::vector<Line>;

// Key buffer for the reads that do not depend on a key value.
std::string BlankKeyBuffer(int16_t key) { return std::string(key == 0 ? 15 : 30, ' '); }

std::string CurrentPosition() {
  std::string file = kCustomerFileName;
  std::string position(4, '\0');
  GetPosition(file, position);
  return position;
}

// Reads with `word` on `key` into `line`; true on success.
bool ReadLine(const char* word, int16_t key, std::string keyBuffer, Line& line) {
  if (ReadCustomer(word, key, line.customer, keyBuffer) != rm_status::kSuccess) return false;
  line.position = CurrentPosition();
  return true;
}

// Appends up to `count` customers that follow the current record in the
// direction of `word` ("NX" or "PV").
void Follow(const char* word, int16_t key, int count, Page& page) {
  for (int i = 0; i < count; ++i) {
    Line line;
    if (!ReadLine(word, key, BlankKeyBuffer(key), line)) return;
    page.push_back(line);
  }
}

// Makes the customer at `position` the current record of index `key` and
// reads it into `customer`. False, `customer` unchanged, when it fails.
bool ReadAt(const std::string& position, int16_t key, CustomerRecord& customer) {
  std::string file = kCustomerFileName;
  CustomerRecord read = BlankCustomer();
  std::memcpy(&read, position.data(), std::min<size_t>(4, position.size()));
  std::string keyBuffer = BlankKeyBuffer(key);
  GetDirect(file, key, read, keyBuffer, "");
  if (RecordManagerStatus != rm_status::kSuccess) return false;
  customer = read;
  return true;
}

// The page that starts with the customer read by `word` with `keyBuffer`.
Page PageStartingWith(const char* word, int16_t key, const std::string& keyBuffer) {
  Page page;
  Line first;
  if (!ReadLine(word, key, keyBuffer, first)) return page;
  page.push_back(first);
  Follow("NX", key, kCustomerPageSize - 1, page);
  return page;
}

// The last 17 customers of the index, in index order.
Page LastPage(int16_t key) {
  Page page;
  Line last;
  if (!ReadLine("HI", key, BlankKeyBuffer(key), last)) return page;
  page.push_back(last);
  Follow("PV", key, kCustomerPageSize - 1, page);
  std::reverse(page.begin(), page.end());
  return page;
}

// PgDn: a full page gives way to the customers after its last, or to the
// last 17 of the index when fewer than 17 follow. A page that is not full
// stays.
Page NextPage(const Page& page, int16_t key) {
  if (static_cast<int>(page.size()) < kCustomerPageSize) return page;
  CustomerRecord scratch;
  if (!ReadAt(page.back().position, key, scratch)) return page;
  Page next;
  Follow("NX", key, kCustomerPageSize, next);
  if (static_cast<int>(next.size()) == kCustomerPageSize) return next;
  Page last = LastPage(key);
  return last.empty() ? page : last;
}

// PgUp: the 17 customers before the page's first, or the first 17 of the
// index when fewer precede it.
Page PreviousPage(const Page& page, int16_t key) {
  if (page.empty()) return page;
  CustomerRecord scratch;
  if (!ReadAt(page.front().position, key, scratch)) return page;
  Page before;
  Follow("PV", key, kCustomerPageSize, before);
  if (static_cast<int>(before.size()) == kCustomerPageSize) {
    std::reverse(before.begin(), before.end());
    return before;
  }
  Page first = PageStartingWith("LO", key, BlankKeyBuffer(key));
  return first.empty() ? page : first;
}

template <size_t N>
std::string Shown(const char (&field)[N]) {
  std::string text(field, N);
  std::replace(text.begin(), text.end(), '\0', ' ');
  return text;
}

// Account number, company and name, cut to 70 characters.
std::string LineText(const CustomerRecord& c) {
  std::string text =
      Shown(c.accountNumber) + " " + Shown(c.receiverCompany) + " " + Shown(c.receiverName);
  text.resize(kLineWidth, ' ');
  return text;
}

std::string UpperTrimmed(std::string text) {
  while (!text.empty() && text.back() == ' ') text.pop_back();
  for (char& ch : text) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
  return text;
}

void ShowNoCustomers(const ProgramState& state) {
  ShowWarningBox(state, {"", "", "There are NO CUSTOMERS!  Please select the",
                  "customer database option and enter customers",
                  "if you would like to use this option."},
                 4);
}

// The two windows of the selection; removes them (restoring the screen)
// when it goes, also when an exception passes.
class SelectionWindows {
 public:
  explicit SelectionWindows(const ProgramState& state) {
    const bool colour = IsColorMonitor(state.settings);
    InitWindowRecord(outer_);
    outer_.top = 1;
    outer_.left = 1;
    outer_.bottom = 24;
    outer_.right = 78;
    outer_.frameAttribute = colour ? MakeAttribute(6, 7) : MakeAttribute(0, 7);
    outer_.interiorAttribute = MakeAttribute(0, 7);
    outer_.shadowAttribute = 0;
    outer_.savedArea = SaveWindowArea(outer_);
    DrawWindow(outer_);

    const std::string title = "Customer Selection";
    WriteText(title, 2, 3 + (72 - static_cast<int>(title.size())) / 2, MakeAttribute(4, 7));
    WriteText("Use the UP and DOWN ARROWS to make your selection from the current list or", 3, 3,
              MakeAttribute(0, 7));
    WriteText("PAGE UP or PAGE DOWN for more selections.  ESCAPE will exit with no choice.", 4, 3,
              MakeAttribute(0, 7));

    list_ = outer_;
    list_.top = 6;
    list_.left = 3;
    list_.bottom = 24;
    list_.right = 76;
    list_.frameAttribute = colour ? MakeAttribute(4, 7) : MakeAttribute(0, 7);
    list_.savedArea = -1;
    DrawWindow(list_);
  }
  ~SelectionWindows() { RestoreWindowArea(outer_); }
  SelectionWindows(const SelectionWindows&) = delete;
  SelectionWindows& operator=(const SelectionWindows&) = delete;

  void DrawPage(const Page& page, int highlight) const {
    for (int i = 0; i < kCustomerPageSize; ++i) {
      const bool shown = i < static_cast<int>(page.size());
      const int attribute =
          shown && i + 1 == highlight ? list_.highlightAttribute : MakeAttribute(0, 7);
      WriteText(shown ? LineText(page[static_cast<size_t>(i)].customer)
                      : std::string(kLineWidth, ' '),
                kFirstListRow + i, kListColumn, attribute);
    }
  }

 private:
  WindowRecord outer_;
  WindowRecord list_;
};

// What the operator did on the list.
enum class Outcome { kGoOn, kChoose, kCancel };

Outcome OnEvent(WindowRecord& event, Page& page, int& highlight, int16_t key) {
  if (event.rightButton != 0) {
    WaitMouseRelease();
    return Outcome::kCancel;
  }
  if (event.leftButton != 0) {
    const int column = event.scanCode, row = event.character;
    WaitMouseRelease();
    if (row < kFirstListRow || row > kLastListRow || column < kListLeft || column > kListRight)
      return Outcome::kGoOn;
    const int line = row - kFirstListRow + 1;
    if (line > static_cast<int>(page.size())) return Outcome::kGoOn;
    if (line == highlight) return Outcome::kChoose;
    highlight = line;
    return Outcome::kGoOn;
  }
  if (event.character == 13) return Outcome::kChoose;
  if (event.character == 27) return Outcome::kCancel;
  const int count = static_cast<int>(page.size());
  if (event.character == 0) {
    switch (event.scanCode) {
      case scan::kUp: highlight = std::max(1, highlight - 1); return Outcome::kGoOn;
      case scan::kDown: highlight = std::min(count, highlight + 1); return Outcome::kGoOn;
      case scan::kHome: highlight = 1; return Outcome::kGoOn;
      case scan::kEnd: highlight = count; return Outcome::kGoOn;
      case scan::kPgDn: page = NextPage(page, key); break;
      case scan::kPgUp: page = PreviousPage(page, key); break;
      default: Beep(); return Outcome::kGoOn;
    }
    highlight = std::clamp(highlight, 1, std::max(1, static_cast<int>(page.size())));
    return Outcome::kGoOn;
  }
  Beep();
  return Outcome::kGoOn;
}

// No choice: the file goes back to the customer that was in the buffer.
void PutBack(ProgramState& state, const CustomerRecord& remembered) {
  CustomerRecord scratch = BlankCustomer();
  std::string keyBuffer(remembered.accountNumber, sizeof remembered.accountNumber);
  ReadCustomer("GE", customer_key::kAccount, scratch, keyBuffer);
  state.customerBuffer = remembered;
}

}  // namespace

bool SelectCustomer(ProgramState& state, int index) {
  if (index < 1 || index > kIndexCount) index = 1;
  const int16_t key = static_cast<int16_t>(index - 1);
  CustomerRecord& buffer = state.customerBuffer;
  const CustomerRecord remembered = buffer;

  std::string firstKey = BlankKeyBuffer(customer_key::kAccount);
  if (ReadCustomer("LO", customer_key::kAccount, buffer, firstKey) != rm_status::kSuccess) {
    ShowNoCustomers(state);
    return false;
  }

  const IndexDefinition& definition = state.customerIndexTable[static_cast<size_t>(index - 1)];
  const std::vector<std::string> lines = {
      "", "CUSTOMER DATABASE SEARCH", "Enter the " + UpperTrimmed(definition.name) + " where you",
      "would like to start your search."};
  std::string text = index == 5 ? "(999) 999-9999" : "";
  InputBox(lines, text, definition.searchLength);
  // A read by value needs a key buffer at least as long as the key.
  if (static_cast<int>(text.size()) < CustomerKeyLength(key))
    text.resize(static_cast<size_t>(CustomerKeyLength(key)), ' ');

  Page page = PageStartingWith("GE", key, text);
  if (page.empty()) page = PageStartingWith("LE", key, text);
  if (page.empty()) {
    ShowNoCustomers(state);
    PutBack(state, remembered);
    return false;
  }

  SelectionWindows windows(state);
  int highlight = 1;
  for (;;) {
    windows.DrawPage(page, highlight);
    WindowRecord event;
    std::string keyText;
    WaitKeyOrMouse(event, keyText);
    const Outcome outcome = OnEvent(event, page, highlight, key);
    if (outcome == Outcome::kCancel) {
      PutBack(state, remembered);
      return false;
    }
    if (outcome == Outcome::kChoose) {
      const Line& chosen = page[static_cast<size_t>(highlight - 1)];
      if (!ReadAt(chosen.position, key, buffer)) buffer = chosen.customer;
      return true;
    }
  }
}

}  // namespace shiptab
