// EditMoney and its adding-machine state MoneyEntry: amounts typed from the
// right into a picture of "#" positions and a point. Draws only the field
// and moves the hardware cursor.
#include <algorithm>
#include <cstdlib>

#include "ui/field_editor.h"
#include "ui/screen_primitives.h"
#include "ui/widget_keys.h"
#include "ui/window_record.h"

namespace shiptab {

namespace {

constexpr int kMaxDecimals = 4;
constexpr int kMaxWholeDigits = 14;

int64_t PowerOfTen(int n) {
  int64_t p = 1;
  while (n-- > 0) p *= 10;
  return p;
}

// The text of n with its minus sign, as the digit rules count it.
int TextLength(int64_t n) { return static_cast<int>(std::to_string(n).size()); }

int DigitCount(int64_t n) { return TextLength(n < 0 ? -n : n); }

}  // namespace

MoneyEntry::MoneyEntry(int width, int decimals, Currency value)
    : width_(std::max(width, 1)), decimals_(std::clamp(decimals, 0, kMaxDecimals)) {
  digits_ = std::max(decimals_ > 0 ? width_ - 1 : width_, 1);
  // A Currency holds 18 digits: at most 14 whole-number digits fit.
  digits_ = std::min(digits_, kMaxWholeDigits + decimals_);
  // Round half up to the decimals: floor(value * 10^d / 10^4 + 0.5).
  const __int128 scaled = static_cast<__int128>(value) * PowerOfTen(decimals_);
  __int128 twice = scaled * 2 + kCurrencyUnit;
  const __int128 den = 2 * static_cast<__int128>(kCurrencyUnit);
  __int128 q = twice / den;
  if (twice % den != 0 && twice < 0) --q;  // floor for negative amounts
  // Keep the trailing digits that fit; a negative amount keeps room for its sign.
  const int keep = q < 0 ? std::max(digits_ - 1, 1) : digits_;
  const __int128 limit = PowerOfTen(keep);
  n_ = static_cast<int64_t>(q % limit);
  entry_ = n_;
}

void MoneyEntry::Digit(int d) {
  if (digits_ == 1) n_ = d;
  else if (n_ == 0) n_ = d;
  else if (TextLength(n_) < digits_) n_ = n_ < 0 ? n_ * 10 - d : n_ * 10 + d;
}

void MoneyEntry::Point() {
  if (n_ == 0) return;
  const int needed = TextLength(n_) + decimals_;
  if (n_ > 0 ? needed <= digits_ : needed < digits_) n_ *= PowerOfTen(decimals_);
}

void MoneyEntry::Minus() {
  if (n_ > 0) {
    if (DigitCount(n_) + 1 < width_) n_ = -n_;
  } else {
    n_ = -n_;
  }
}

void MoneyEntry::DropDigit() { n_ /= 10; }

Currency MoneyEntry::Value() const { return n_ * PowerOfTen(kMaxDecimals - decimals_); }

std::string MoneyEntry::Picture(char fill) const {
  const int64_t unit = PowerOfTen(decimals_);
  const int64_t magnitude = n_ < 0 ? -n_ : n_;
  std::string whole = std::to_string(magnitude / unit);
  std::string text;
  if (decimals_ > 0) {
    std::string fraction = std::to_string(magnitude % unit);
    fraction.insert(0, static_cast<size_t>(decimals_) - fraction.size(), '0');
    // A single 0 before the point when there is room for it.
    const bool roomForZero = digits_ > decimals_;
    if (whole == "0" && !roomForZero) whole.clear();
    text = whole + "." + fraction;
    if (n_ < 0) text.insert(0, 1, '-');
    if (static_cast<int>(text.size()) > width_ && whole == "0") text.erase(n_ < 0 ? 1 : 0, 1);
  } else {
    text = (n_ < 0 ? "-" : "") + whole;
  }
  if (static_cast<int>(text.size()) > width_) return text.substr(text.size() - static_cast<size_t>(width_));
  return std::string(static_cast<size_t>(width_) - text.size(), fill) + text;
}

int16_t MoneyEntry::HandleKey(const std::string& key, uint16_t flags, Currency minimum,
                              Currency maximum) {
  const ExitKey exit = ExitKeyFor(key);
  if (exit.code != exit_code::kNone && (flags & exit.flag) != 0) {
    if (exit.code == exit_code::kEnter && (Value() < minimum || Value() > maximum)) {
      Beep();
      return exit_code::kNone;
    }
    return exit.code;
  }
  if (exit.code == exit_code::F(7)) {
    Clear();
    return exit_code::kNone;
  }
  if (exit.code != exit_code::kNone) return exit_code::kNone;  // exit key not allowed here: ignored

  const uint8_t ch = widget::CharOf(key);
  if (ch >= '0' && ch <= '9') Digit(ch - '0');
  else if (ch == '.') Point();
  else if (ch == '-') Minus();
  else if (ch == 8 || ch == 127) DropDigit();
  else if (ch != 0) return exit_code::kNone;  // other characters: ignored
  else {
    switch (widget::ScanOf(key)) {
      case scan::kDel:
      case scan::kLeft: DropDigit(); break;
      case widget::kAltR: Restore(); break;
      case widget::kAltD: Clear(); break;
      default: Beep(); break;
    }
  }
  return exit_code::kNone;
}

void EditMoney(uint16_t flags, int width, int decimals, Currency maximum, Currency minimum,
               Currency& value, FieldPosition at, int16_t& exitCode, FieldColours colours,
               Currency& copy) {
  const int row = at.row, column = at.column;
  MoneyEntry entry(width, decimals, value);
  const int fieldWidth = std::max(width, 1);
  const int editAttribute = MakeAttribute(colours.editForeground, colours.editBackground);
  const int cursorColumn = std::min(column + fieldWidth - 1, 80);

  WindowRecord events;
  for (;;) {
    WriteText(entry.Picture(), row, column, editAttribute);
    SetCursor(row, cursorColumn, true, 7, 7);
    const std::string key = widget::WaitKey(events);
    SetCursor(row, cursorColumn, false, 7, 7);

    const int16_t code = entry.HandleKey(key, flags, minimum, maximum);
    if (code != exit_code::kNone) {
      exitCode = code;
      break;
    }
  }

  value = entry.Value();
  copy = value;
  WriteText(entry.Picture(), row, column,
            MakeAttribute(colours.finishedForeground, colours.finishedBackground));
}

}  // namespace shiptab
