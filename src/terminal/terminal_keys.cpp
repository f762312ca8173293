// The terminal input decoder: bytes to PC key and mouse events.
#include "terminal/terminal_keys.h"

#include <algorithm>
#include <cstring>

#include "platform/cp437.h"
#include "terminal/keymap.h"

namespace shiptab {
namespace {

// Turns the bytes of a terminal into key and mouse events. Feed appends to buffer_, and Next has
// ParseAt examine its front; the parsers are const and only report a length and perhaps an event,
// while Commit removes the bytes and tracks the mouse button. ParseAt chooses between added
// sequences, the escape parsers and the single-character parser. An unfinished front stays in
// buffer_ until more bytes arrive or Timeout settles it, queueing its events in ready_, which Next
// empties first. PlaceMouseEvent works apart from this state, on events already decoded.
constexpr char kEscape = 0x1B;
// Longer escape sequences are garbage; they are dropped, not waited for.
constexpr size_t kLongestSequence = 40;

InputEvent KeyEvent(uint8_t scanCode, uint8_t character, uint8_t shift = 0) {
  InputEvent e;
  e.kind = InputKind::Key;
  e.scanCode = scanCode;
  e.character = character;
  e.shift = shift;
  return e;
}

// strchr also finds the zero that ends its string, so without the test for 0 a zero byte would
// count as shifted.
bool IsShiftedCharacter(uint8_t c) {
  return (c >= 'A' && c <= 'Z') || (c != 0 && std::strchr("~!@#$%^&*()_+{}|:\"<>?", c) != nullptr);
}

// Modifier bits of an xterm key parameter (parameter - 1).
constexpr int kModShift = 1, kModAlt = 2, kModCtrl = 4, kModMeta = 8;

// Meta has no flag of its own and counts as Alt. The parameter does not tell the two Shift keys
// apart, so Shift is reported as the left one.
uint8_t ShiftFlags(int mods) {
  uint8_t s = 0;
  if (mods & kModShift) s |= kShiftLeft;
  if (mods & (kModAlt | kModMeta)) s |= kShiftAlt;
  if (mods & kModCtrl) s |= kShiftCtrl;
  return s;
}

// The PC scan code of a key without character pressed with modifiers: the
// function keys and the cursor keys have codes of their own with Shift, Ctrl
// or Alt (Alt before Ctrl before Shift, as the BIOS reports them).
uint8_t ModifiedScanCode(uint8_t scanCode, int mods) {
  bool alt = mods & (kModAlt | kModMeta), ctrl = mods & kModCtrl, shift = mods & kModShift;
  if (scanCode >= scan::kF1 && scanCode <= scan::kF10) {
    // The order of the tests decides combinations: F1 with Ctrl and Alt gives 104, the Alt code,
    // not 94.
    if (alt) return static_cast<uint8_t>(scanCode + 45);    // 104-113
    if (ctrl) return static_cast<uint8_t>(scanCode + 35);   // 94-103
    if (shift) return static_cast<uint8_t>(scanCode + 25);  // 84-93
    return scanCode;
  }
  // F11 and F12 sit apart from F1-F10, and their codes come in pairs: F12 (134) gives 136 with
  // Shift, 138 with Ctrl and 140 with Alt.
  if (scanCode == 133 || scanCode == 134) {  // F11, F12
    if (alt) return static_cast<uint8_t>(scanCode + 6);
    if (ctrl) return static_cast<uint8_t>(scanCode + 4);
    if (shift) return static_cast<uint8_t>(scanCode + 2);
    return scanCode;
  }
  struct Cursor {
    uint8_t plain, ctrl, alt;
  };
  static constexpr Cursor kCursor[] = {
      {scan::kHome, 119, 151}, {scan::kUp, 141, 152},  {scan::kPgUp, 132, 153},
      {scan::kLeft, 115, 155}, {scan::kRight, 116, 157}, {scan::kEnd, 117, 159},
      {scan::kDown, 145, 160}, {scan::kPgDn, 118, 161}, {scan::kIns, 146, 162},
      {scan::kDel, 147, 163},
  };
  for (const Cursor& c : kCursor) {
    // Shift alone keeps the plain code here, so a shifted cursor key differs only in the event's
    // shift flags.
    if (c.plain == scanCode) return alt ? c.alt : ctrl ? c.ctrl : scanCode;
  }
  return scanCode;
}

InputEvent SpecialKey(uint8_t scanCode, int mods) {
  return KeyEvent(ModifiedScanCode(scanCode, mods), 0, ShiftFlags(mods));
}

// Key of a "CSI n ~" sequence, or 0.
uint8_t TildeKey(int n) {
  switch (n) {
    case 1: case 7: return scan::kHome;
    case 2: return scan::kIns;
    case 3: return scan::kDel;
    case 4: case 8: return scan::kEnd;
    case 5: return scan::kPgUp;
    case 6: return scan::kPgDn;
    // The numbers skip 16 between F5 and F6, hence two ranges with their own base: 15 is kF1 + 4,
    // 17 is kF6 + 0.
    case 11: case 12: case 13: case 14: case 15: return static_cast<uint8_t>(scan::kF1 + n - 11);
    case 17: case 18: case 19: case 20: case 21: return static_cast<uint8_t>(scan::kF6 + n - 17);
    case 23: return 133;
    case 24: return 134;
    default: return 0;
  }
}

// Key of a final letter shared by CSI and SS3 sequences (cursor keys, F1-F4).
uint8_t LetterKey(char final) {
  switch (final) {
    case 'A': return scan::kUp;
    case 'B': return scan::kDown;
    case 'C': return scan::kRight;
    case 'D': return scan::kLeft;
    case 'H': return scan::kHome;
    case 'F': return scan::kEnd;
    case 'E': return 76;  // keypad 5 without Num Lock
    case 'P': return scan::kF1;
    case 'Q': return scan::kF2;
    case 'R': return scan::kF3;
    case 'S': return scan::kF4;
    default: return 0;
  }
}

// Numeric parameters of a CSI sequence; empty fields are 0.
std::vector<int> SplitParameters(std::string_view text) {
  // Starting with one zero means the result is never empty, so callers may read element 0 even for
  // empty text. "1;5" gives {1, 5} and ";5" gives {0, 5}.
  std::vector<int> values(1, 0);
  for (char c : text) {
    if (c == ';' || c == ':') {
      values.push_back(0);
    } else if (c >= '0' && c <= '9') {
      // Capping after each digit keeps the next multiplication far below the int limit, however
      // many digits arrive.
      values.back() = std::min(values.back() * 10 + (c - '0'), 100000);
    }
  }
  return values;
}

InputEvent MouseEvent(InputKind kind, MouseButton button, int column, int row, int mods) {
  InputEvent e;
  e.kind = kind;
  e.button = button;
  e.column = column;
  e.row = row;
  e.shift = ShiftFlags(mods);
  return e;
}

// The modifier bits of a mouse report's button byte (shift 4, meta 8, ctrl 16).
int MouseMods(int b) {
  int mods = 0;
  if (b & 4) mods |= kModShift;
  if (b & 8) mods |= kModAlt;
  if (b & 16) mods |= kModCtrl;
  return mods;
}

// The key of one byte below 128 that is not an escape sequence.
InputEvent AsciiKey(uint8_t b) {
  switch (b) {
    case 0x00: return KeyEvent(3, 0, kShiftCtrl);  // Ctrl+2 (Ctrl+Space)
    case 0x08:
    case 0x7F: return KeyEvent(scan::kBackspace, 8);
    case 0x09: return KeyEvent(scan::kTab, 9);
    case 0x0A: return KeyEvent(scan::kEnter, 10, kShiftCtrl);  // Ctrl+Enter
    case 0x0D: return KeyEvent(scan::kEnter, 13);
    case 0x1B: return KeyEvent(scan::kEsc, 27);
    case 0x1C: return KeyEvent(43, b, kShiftCtrl);  // Ctrl+backslash
    case 0x1D: return KeyEvent(27, b, kShiftCtrl);  // Ctrl+]
    case 0x1E: return KeyEvent(7, b, kShiftCtrl);   // Ctrl+6
    case 0x1F: return KeyEvent(12, b, kShiftCtrl);  // Ctrl+-
    default: break;
  }
  // Only 1 to 26 are left below 0x20 at this point, so the sum stays within 'a' to 'z': byte 3
  // takes the scan code of 'c' and keeps 3 as its character.
  if (b < 0x20) return KeyEvent(ScanCodeForCharacter(static_cast<uint8_t>('a' + b - 1)), b, kShiftCtrl);
  return KeyEvent(ScanCodeForCharacter(b), b, IsShiftedCharacter(b) ? kShiftLeft : 0);
}

// Alt held with a key: the key's scan code, no character.
InputEvent WithAlt(InputEvent e) {
  // Mouse events carry their modifiers already and pass unchanged. For keys the Alt flag is added
  // to the flags present, so ESC followed by 'A' reports both Shift and Alt.
  if (e.kind != InputKind::Key) return e;
  e.scanCode = ModifiedScanCode(e.scanCode, kModAlt);
  e.character = 0;
  e.shift |= kShiftAlt;
  return e;
}

}  // namespace

void TerminalKeyDecoder::AddSequence(std::string_view bytes, uint8_t scanCode, uint8_t character) {
  // ParseAt consults the added sequences only at an ESC, so others could never match. The size
  // test comes first because bytes[0] needs a byte to read.
  if (bytes.size() < 2 || bytes[0] != kEscape) return;
  extra_.push_back({std::string(bytes), KeyEvent(scanCode, character)});
}

void TerminalKeyDecoder::Feed(std::string_view bytes) { buffer_.append(bytes); }

bool TerminalKeyDecoder::HasPartial() const {
  // Parses afresh without consuming anything. Events waiting in ready_ do not count.
  return !buffer_.empty() && ParseAt(0).status == Status::Partial;
}

// Expects a complete parse made at position 0, because it erases from the front of the buffer.
// Callers must test for Partial first: such a parse has length 0 and would remove nothing.
std::optional<InputEvent> TerminalKeyDecoder::Commit(Parse& parse) {
  buffer_.erase(0, parse.length);
  if (!parse.event) return std::nullopt;
  InputEvent& e = *parse.event;
  if (e.kind == InputKind::MousePress) lastPressed_ = e.button;
  if (e.kind == InputKind::MouseRelease) {
    // A three-byte release arrives without a button and takes the remembered one. After a left
    // press the first such release becomes Left; a second finds the memory cleared and yields no
    // event.
    if (e.button == MouseButton::None) e.button = lastPressed_;
    lastPressed_ = MouseButton::None;
    if (e.button == MouseButton::None) return std::nullopt;
  }
  return e;
}

std::optional<InputEvent> TerminalKeyDecoder::Next() {
  // Queued events come from bytes that preceded whatever is still in buffer_, so they must go out
  // first to keep the typing order.
  if (!ready_.empty()) {
    InputEvent e = ready_.front();
    ready_.pop_front();
    return e;
  }
  while (!buffer_.empty()) {
    Parse p = ParseAt(0);
    if (p.status == Status::Partial) return std::nullopt;
    // A sequence without an event does not end the search. The loop still finishes, since every
    // complete parse consumes at least one byte.
    if (auto e = Commit(p)) return e;
  }
  return std::nullopt;
}

void TerminalKeyDecoder::Timeout() {
  // Settling an ESC can expose another unfinished piece behind it, hence the loop: two lone ESC
  // bytes become two Esc keys.
  while (!buffer_.empty() && ParseAt(0).status == Status::Partial) {
    if (buffer_[0] != kEscape) {
      // A lone byte above 127 is Alt sent as the eighth bit; a longer piece
      // of a UTF-8 character that never finished is dropped.
      if (buffer_.size() == 1) ready_.push_back(WithAlt(AsciiKey(static_cast<uint8_t>(buffer_[0]) & 0x7F)));
      // A partial character reaches to the end of the buffer, so clearing everything loses no
      // later key. A lone 0xE1 has become Alt+a by now (0xE1 & 0x7F is 0x61).
      buffer_.clear();
      return;
    }
    if (buffer_.size() == 2 && (buffer_[1] == '[' || buffer_[1] == 'O')) {
      ready_.push_back(WithAlt(AsciiKey(static_cast<uint8_t>(buffer_[1]))));
      buffer_.clear();
      return;
    }
    // Removing only the ESC turns the remaining bytes into ordinary input: "ESC [ 1 ;" becomes
    // Esc, '[', '1' and ';'.
    ready_.push_back(KeyEvent(scan::kEsc, 27));
    buffer_.erase(0, 1);
    // The rest is read as typed; its complete keys queue up behind the Esc.
    while (!buffer_.empty()) {
      Parse p = ParseAt(0);
      // Leaves the new unfinished piece to the outer loop, which settles it by the same rules.
      if (p.status == Status::Partial) break;
      if (auto e = Commit(p)) ready_.push_back(*e);
    }
  }
}

TerminalKeyDecoder::Parse TerminalKeyDecoder::ParseAt(size_t pos) const {
  if (buffer_[pos] != kEscape) return ParseSingle(pos);
  std::string_view rest = std::string_view(buffer_).substr(pos);
  bool prefix = false;
  // A full match returns at once, even if a longer added sequence starts with the same bytes. A
  // mere prefix is only noted, because a later entry may still match in full.
  for (const Sequence& s : extra_) {
    if (rest.substr(0, s.bytes.size()) == s.bytes) return {Status::Complete, s.bytes.size(), s.event};
    if (rest.size() < s.bytes.size() && s.bytes.compare(0, rest.size(), rest) == 0) prefix = true;
  }
  // While an added sequence could still be completed, the built-in parsers are held back, even if
  // they would already recognise a key in these bytes.
  if (prefix) return Unfinished();
  return ParseEscape(pos);
}

TerminalKeyDecoder::Parse TerminalKeyDecoder::ParseSingle(size_t pos) const {
  uint8_t b = static_cast<uint8_t>(buffer_[pos]);
  if (b < 0x80) return {Status::Complete, 1, AsciiKey(b)};
  // UTF-8: a lead byte and its continuation bytes.
  size_t need = (b >= 0xC2 && b <= 0xDF) ? 2 : (b >= 0xE0 && b <= 0xEF) ? 3 : (b >= 0xF0 && b <= 0xF4) ? 4 : 0;
  bool valid = need != 0;
  // Keeps the payload bits of the lead byte; each continuation byte adds six more. C3 A9 gives 3,
  // then (3 << 6) | 0x29 = 0xE9.
  char32_t u = need == 2 ? (b & 0x1F) : need == 3 ? (b & 0x0F) : (b & 0x07);
  for (size_t i = 1; valid && i < need; ++i) {
    if (pos + i >= buffer_.size()) return Unfinished();
    uint8_t c = static_cast<uint8_t>(buffer_[pos + i]);
    // A wrong byte ends the attempt without waiting for more. Only the lead byte is then consumed,
    // so the byte that broke the character is read again as input of its own.
    if ((c & 0xC0) != 0x80) valid = false;
    u = (u << 6) | (c & 0x3F);
  }
  // Not UTF-8: a terminal that sends Alt as the eighth bit.
  if (!valid) return {Status::Complete, 1, WithAlt(AsciiKey(b & 0x7F))};
  int code = UnicodeToCp437(u);
  // The whole character is consumed, or its continuation bytes would be read next as Alt keys.
  if (code < 0) return {Status::Complete, need, std::nullopt};
  // Text beyond ASCII has no scan code looked up; the event carries 0 and the code page character.
  return {Status::Complete, need, KeyEvent(0, static_cast<uint8_t>(code))};
}

TerminalKeyDecoder::Parse TerminalKeyDecoder::ParseEscape(size_t pos) const {
  const size_t size = buffer_.size();
  if (pos + 1 >= size) return Unfinished();
  char c = buffer_[pos + 1];
  if (c == '[') return ParseCsi(pos, pos + 2);
  if (c == 'O') return ParseSs3(pos, pos + 2);
  if (c == kEscape) {
    // ESC before a whole sequence is Alt with that key (rxvt's Alt+arrows).
    if (pos + 2 >= size) return Unfinished();
    char next = buffer_[pos + 2];
    // Only the first ESC is taken, leaving the second to begin its own sequence: ESC ESC 'a' is
    // Esc, then Alt+a.
    if (next != '[' && next != 'O') return {Status::Complete, 1, KeyEvent(scan::kEsc, 27)};
    Parse inner = next == '[' ? ParseCsi(pos + 1, pos + 3) : ParseSs3(pos + 1, pos + 3);
    if (inner.status == Status::Partial) return inner;
    // The inner parse counted from the second ESC; the one in front must be consumed too.
    inner.length += 1;
    if (inner.event) inner.event = WithAlt(*inner.event);
    return inner;
  }
  uint8_t b = static_cast<uint8_t>(c);
  // The byte may start a UTF-8 character, so it stays in the buffer to be decoded whole.
  if (b >= 0x80) return {Status::Complete, 1, KeyEvent(scan::kEsc, 27)};
  return {Status::Complete, 2, WithAlt(AsciiKey(b))};
}

// `start` is the ESC and `pos` the first byte after "ESC [". Lengths are measured from `start`, so
// that Commit removes the introducer as well.
TerminalKeyDecoder::Parse TerminalKeyDecoder::ParseCsi(size_t start, size_t pos) const {
  const size_t size = buffer_.size();
  if (pos >= size) return Unfinished();
  // Must come before the general scan, which would take 'M' as the final letter and leave the
  // three report bytes to be read as typed keys.
  if (buffer_[pos] == 'M') return ParseMouseX10(start, pos + 1);
  if (buffer_[pos] == '[') {  // Linux console F1-F5: ESC [ [ A .. E
    if (pos + 1 >= size) return Unfinished();
    char f = buffer_[pos + 1];
    size_t length = pos + 2 - start;
    if (f >= 'A' && f <= 'E') return {Status::Complete, length, KeyEvent(static_cast<uint8_t>(scan::kF1 + (f - 'A')), 0)};
    return {Status::Complete, length, std::nullopt};
  }
  size_t i = pos;
  size_t paramEnd = pos;
  for (;; ++i) {
    if (i >= size) {
      // Garbage this long is not waited for: what came of it is dropped.
      if (i - start > kLongestSequence) return {Status::Complete, i - start, std::nullopt};
      return Unfinished();
    }
    uint8_t c = static_cast<uint8_t>(buffer_[i]);
    if (c >= 0x30 && c <= 0x3F) {
      // Advances only while parameter bytes are contiguous; any that follow an intermediate byte
      // (0x20-0x2F) stay out of the parameter text.
      if (paramEnd == i) paramEnd = i + 1;
      continue;
    }
    if (c == '$' || (c >= 0x40 && c <= 0x7E)) break;  // '$' ends rxvt's shifted keys
    if (c >= 0x20 && c <= 0x2F) continue;
    // The length leaves out the offending byte, so an ESC that interrupts a sequence starts the
    // next one.
    return {Status::Complete, i - start, std::nullopt};  // broken off: drop it
  }
  const char final = buffer_[i];
  const size_t length = i + 1 - start;
  std::string_view text = std::string_view(buffer_).substr(pos, paramEnd - pos);
  char prefix = 0;
  if (!text.empty() && std::strchr("<=>?", text[0]) != nullptr) {
    prefix = text[0];
    text.remove_prefix(1);
  }
  std::vector<int> v = SplitParameters(text);
  if (prefix == '<' && (final == 'M' || final == 'm')) {
    // SGR report: button;column;row, M pressed, m released.
    if (v.size() < 3 || (v[0] & (32 | 64 | 128)) || v[1] < 1 || v[2] < 1) return {Status::Complete, length, std::nullopt};
    int b = v[0] & 3;
    if (b != 0 && b != 2) return {Status::Complete, length, std::nullopt};
    return {Status::Complete, length,
            MouseEvent(final == 'M' ? InputKind::MousePress : InputKind::MouseRelease,
                       b == 0 ? MouseButton::Left : MouseButton::Right, v[1], v[2], MouseMods(v[0]))};
  }
  // Without this test a prefixed sequence would be taken for a key, "ESC [ ? 1 ~" for Home.
  if (prefix != 0) return {Status::Complete, length, std::nullopt};
  // An absent or zero parameter means no modifiers. In "ESC [ 1 ; 5 A" the 5 gives 4, kModCtrl,
  // and so Ctrl+Up with scan code 141.
  int mods = v.size() > 1 && v[1] > 0 ? v[1] - 1 : 0;
  if (final == '~' || final == '$' || final == '^' || final == '@') {
    uint8_t key = TildeKey(v[0]);
    if (key == 0) return {Status::Complete, length, std::nullopt};
    // These finals name the modifier themselves and replace any parameter: "ESC [ 5 ^" is
    // Ctrl+PgUp, scan code 132.
    if (final == '$') mods = kModShift;
    if (final == '^') mods = kModCtrl;
    if (final == '@') mods = kModCtrl | kModShift;
    return {Status::Complete, length, SpecialKey(key, mods)};
  }
  if (final == 'Z') return {Status::Complete, length, KeyEvent(scan::kTab, 0, kShiftLeft)};
  if (uint8_t key = LetterKey(final)) return {Status::Complete, length, SpecialKey(key, mods)};
  return {Status::Complete, length, std::nullopt};
}

TerminalKeyDecoder::Parse TerminalKeyDecoder::ParseSs3(size_t start, size_t pos) const {
  const size_t size = buffer_.size();
  size_t i = pos;
  while (i < size && buffer_[i] >= '0' && buffer_[i] <= '9' && i - pos < 3) ++i;
  if (i >= size) return Unfinished();
  const char final = buffer_[i];
  const size_t length = i + 1 - start;
  // stoi throws on empty text, hence the test for digits; the scan above takes at most three, so
  // the value fits an int. "ESC O 5 P" gives 4, Ctrl, and F1 becomes 94.
  int mods = i > pos ? std::max(std::stoi(buffer_.substr(pos, i - pos)) - 1, 0) : 0;
  if (final == 'M') return {Status::Complete, length, KeyEvent(scan::kEnter, 13)};  // keypad Enter
  if (uint8_t key = LetterKey(final)) return {Status::Complete, length, SpecialKey(key, mods)};
  // The numeric keypad in application mode: its key's scan code and character.
  static constexpr struct {
    char final;
    uint8_t scanCode;
    char character;
  } kKeypad[] = {
      {'p', 82, '0'}, {'q', 79, '1'}, {'r', 80, '2'}, {'s', 81, '3'}, {'t', 75, '4'},
      {'u', 76, '5'}, {'v', 77, '6'}, {'w', 71, '7'}, {'x', 72, '8'}, {'y', 73, '9'},
      {'n', 83, '.'}, {'l', 83, ','}, {'j', 55, '*'}, {'k', 78, '+'}, {'m', 74, '-'},
      {'o', 53, '/'}, {'X', 13, '='},
  };
  for (const auto& k : kKeypad) {
    if (k.final == final) return {Status::Complete, length, KeyEvent(k.scanCode, static_cast<uint8_t>(k.character))};
  }
  return {Status::Complete, length, std::nullopt};
}

// ESC [ M then three bytes: button + 32, column + 32, row + 32.
TerminalKeyDecoder::Parse TerminalKeyDecoder::ParseMouseX10(size_t start, size_t pos) const {
  // The three bytes can have any value, even that of an ESC or a letter, so they are taken by
  // count and not scanned for an end.
  if (pos + 3 > buffer_.size()) return Unfinished();
  // The cast comes before the subtraction so that bytes above 127 stay positive and columns and
  // rows up to 223 can be read.
  int b = static_cast<uint8_t>(buffer_[pos]) - 32;
  int column = static_cast<uint8_t>(buffer_[pos + 1]) - 32;
  int row = static_cast<uint8_t>(buffer_[pos + 2]) - 32;
  const size_t length = pos + 3 - start;
  if (b < 0 || (b & (32 | 64)) || column < 1 || row < 1) return {Status::Complete, length, std::nullopt};
  switch (b & 3) {
    case 0: return {Status::Complete, length, MouseEvent(InputKind::MousePress, MouseButton::Left, column, row, MouseMods(b))};
    case 2: return {Status::Complete, length, MouseEvent(InputKind::MousePress, MouseButton::Right, column, row, MouseMods(b))};
    // Button value 3 says only that something was released; None asks Commit to fill in the button
    // last pressed.
    case 3: return {Status::Complete, length, MouseEvent(InputKind::MouseRelease, MouseButton::None, column, row, MouseMods(b))};
    default: return {Status::Complete, length, std::nullopt};  // middle button
  }
}

std::optional<InputEvent> PlaceMouseEvent(const InputEvent& event, const MouseBox& confine) {
  if (event.kind == InputKind::Key) return event;
  // Only presses are dropped. A release outside the screen must still arrive, or a button pressed
  // inside would seem to stay down.
  if (event.kind == InputKind::MousePress && !ScreenBuffer::Contains(event.row, event.column)) return std::nullopt;
  InputEvent e = event;
  // Each upper limit is clamped from the lower one up, because std::clamp requires low <= high. A
  // box with top 10 and bottom 5 becomes the single row 10.
  int top = std::clamp(confine.top, 1, kScreenRows), bottom = std::clamp(confine.bottom, top, kScreenRows);
  int left = std::clamp(confine.left, 1, kScreenColumns), right = std::clamp(confine.right, left, kScreenColumns);
  e.row = std::clamp(e.row, top, bottom);
  e.column = std::clamp(e.column, left, right);
  return e;
}

}  // namespace shiptab
