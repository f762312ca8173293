// Decoding of what a terminal sends into PC input events: plain and control
// characters, UTF-8 text, the escape sequences of cursor, page and function
// keys (xterm, VT220, rxvt, the Linux console, screen and tmux), Alt as an
// ESC prefix or as the meta bit, and xterm mouse reports (SGR 1006 and the
// older three-byte form) of the left and right buttons. Each key becomes the
// scan code, character and shift state a PC keyboard would give.
//
// The decoder works on bytes only: it reads no terminal and keeps no clock.
// Whoever feeds it decides when an unfinished sequence (a lone ESC above
// all) has waited long enough and calls Timeout. Relies on the key tables of
// terminal/keymap.h and the code page of platform/cp437.h.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "terminal/console.h"

namespace shiptab {

class TerminalKeyDecoder {
 public:
  // Adds a key sequence the terminal's own description names (its F1, Home
  // ...), for terminals whose sequences the built-in table lacks. It is
  // matched before the built-in table. Sequences that do not start with ESC
  // or are shorter than two bytes are ignored.
  void AddSequence(std::string_view bytes, uint8_t scanCode, uint8_t character);

  // Appends bytes read from the terminal.
  void Feed(std::string_view bytes);

  // The next decoded event, or nothing when the buffer is empty or begins
  // with an unfinished sequence. Bytes that form no key (unknown escape
  // sequences, motion and wheel reports, characters the code page lacks)
  // are consumed silently.
  std::optional<InputEvent> Next();

  // True when buffered bytes begin a sequence that more bytes may complete
  // (a lone ESC, "ESC [" ..., part of a UTF-8 character).
  bool HasPartial() const;

  // Settles an unfinished sequence after the caller's wait: a lone ESC is the
  // Esc key, "ESC [" and "ESC O" are Alt with '[' or 'O', a longer unfinished
  // sequence is Esc followed by its other bytes as typed, a lone byte above
  // 127 is Alt with the key of its low seven bits (a terminal sending Alt as
  // the eighth bit), and a longer piece of a UTF-8 character is dropped.
  // Does nothing when nothing is unfinished.
  void Timeout();

 private:
  enum class Status { Complete, Partial };
  struct Parse {
    Status status = Status::Complete;
    size_t length = 0;               // bytes consumed when complete
    std::optional<InputEvent> event;  // empty: consumed without an event
  };
  static Parse Unfinished() { return Parse{Status::Partial, 0, std::nullopt}; }
  struct Sequence {
    std::string bytes;
    InputEvent event;
  };

  Parse ParseAt(size_t pos) const;
  Parse ParseEscape(size_t pos) const;
  Parse ParseCsi(size_t start, size_t pos) const;
  Parse ParseSs3(size_t start, size_t pos) const;
  Parse ParseMouseX10(size_t start, size_t pos) const;
  Parse ParseSingle(size_t pos) const;
  // Completes a parse that produced a mouse event: a release of the normal
  // report names no button, so the decoder remembers the last one pressed.
  std::optional<InputEvent> Commit(Parse& parse);

  std::string buffer_;
  std::deque<InputEvent> ready_;
  std::vector<Sequence> extra_;
  MouseButton lastPressed_ = MouseButton::None;
};

// The confinement box of the mouse (1-based, corners inclusive).
struct MouseBox {
  int top = 1, left = 1, bottom = kScreenRows, right = kScreenColumns;
};

// Fits a decoded event to the 80 x 25 screen as the PC mouse would be: a
// press outside the screen (a larger terminal) is dropped; any other mouse
// position is moved to the nearest cell of `confine`. Keys pass unchanged.
std::optional<InputEvent> PlaceMouseEvent(const InputEvent& event, const MouseBox& confine);

}  // namespace shiptab
