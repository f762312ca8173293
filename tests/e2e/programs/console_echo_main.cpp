// console_echo: a small terminal program for the end-to-end tests of the
// terminal console. It draws a double-line frame and a row of code page 437
// glyphs straight into the screen buffer, then prints every input event it
// decodes ("key scan=59 char=0 shift=0", "press left col=10 row=5") on its
// own numbered line until the q key is typed. Uses only src/terminal.
#include <cstdio>
#include <deque>
#include <string>

#include "terminal/terminal_console.h"

namespace {

using shiptab::Console;
using shiptab::InputEvent;
using shiptab::InputKind;
using shiptab::MouseButton;

constexpr uint8_t kFrame = 0x1E;     // yellow on blue
constexpr uint8_t kInterior = 0x17;  // light grey on blue
constexpr int kFirstLine = 5, kLastLine = 22;

void Put(Console& console, int row, int column, const std::string& text, uint8_t attribute) {
  for (size_t i = 0; i < text.size() && column + static_cast<int>(i) <= shiptab::kScreenColumns; ++i) {
    console.screen().at(row, column + static_cast<int>(i)) = {static_cast<uint8_t>(text[i]), attribute};
  }
}

void DrawFrame(Console& console) {
  auto& s = console.screen();
  for (int r = 1; r <= shiptab::kScreenRows; ++r) {
    for (int c = 1; c <= shiptab::kScreenColumns; ++c) s.at(r, c) = {' ', kInterior};
  }
  for (int c = 2; c < shiptab::kScreenColumns; ++c) {
    s.at(1, c) = {205, kFrame};
    s.at(shiptab::kScreenRows, c) = {205, kFrame};
  }
  for (int r = 2; r < shiptab::kScreenRows; ++r) {
    s.at(r, 1) = {186, kFrame};
    s.at(r, shiptab::kScreenColumns) = {186, kFrame};
  }
  s.at(1, 1) = {201, kFrame};
  s.at(1, shiptab::kScreenColumns) = {187, kFrame};
  s.at(shiptab::kScreenRows, 1) = {200, kFrame};
  s.at(shiptab::kScreenRows, shiptab::kScreenColumns) = {188, kFrame};
  Put(console, 2, 3, "CONSOLE ECHO - type keys or click; q quits", 0x1F);
  Put(console, 3, 3, std::string("colour=") + (console.HasColour() ? "yes" : "no") +
                         " mouse=" + (console.HasMouse() ? "yes" : "no"), kInterior);
  // Glyphs: shades, block, arrows, smileys.
  const uint8_t glyphs[] = {176, 177, 178, 219, 32, 24, 25, 26, 27, 32, 1, 2, 3, 127};
  for (size_t i = 0; i < sizeof glyphs; ++i) s.at(24, 3 + static_cast<int>(i)) = {glyphs[i], 0x1A};
}

std::string Describe(const InputEvent& e) {
  char line[96];
  if (e.kind == InputKind::Key) {
    std::snprintf(line, sizeof line, "key scan=%d char=%d shift=%d", e.scanCode, e.character, e.shift);
  } else {
    std::snprintf(line, sizeof line, "%s %s col=%d row=%d", e.kind == InputKind::MousePress ? "press" : "release",
                  e.button == MouseButton::Left ? "left" : e.button == MouseButton::Right ? "right" : "none",
                  e.column, e.row);
  }
  return line;
}

}  // namespace

int main() {
  std::unique_ptr<Console> console;
  try {
    console = shiptab::OpenTerminalConsole();
  } catch (const shiptab::ConsoleUnavailable& e) {
    std::fprintf(stderr, "console_echo: %s\n", e.what());
    return 2;
  }
  DrawFrame(*console);
  console->SetCursor(23, 3, true, 6, 7);
  std::deque<std::string> lines;
  int count = 0;
  for (;;) {
    console->WaitInput();
    while (auto e = console->PollInput()) {
      if (e->kind == InputKind::Key && e->character == 'q') return 0;
      lines.push_back(std::to_string(++count) + ": " + Describe(*e));
      if (lines.size() > static_cast<size_t>(kLastLine - kFirstLine + 1)) lines.pop_front();
    }
    for (int r = kFirstLine; r <= kLastLine; ++r) {
      size_t i = static_cast<size_t>(r - kFirstLine);
      std::string text = i < lines.size() ? lines[i] : "";
      text.resize(shiptab::kScreenColumns - 4, ' ');
      Put(*console, r, 3, text, kInterior);
    }
  }
}
