// Test fixture for the lists and dialogs: a script console that also keeps
// the screen as it was when the widget last waited for input with the
// script used up (and at the last Flush), so a test can look at a widget
// that restores the screen before it returns. Tear-down checks that every
// saved screen area was released.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "support/saved_areas.h"
#include "support/test_seams.h"
#include "terminal/script_console.h"
#include "ui/input.h"
#include "ui/screen_primitives.h"
#include "ui/window_record.h"

namespace shiptab {

class PeekConsole : public ScriptConsole {
 public:
  void WaitInput() override {
    if (Pending() == 0) seen = screen();
    ScriptConsole::WaitInput();
  }
  void Flush() override {
    flushed = screen();
    ScriptConsole::Flush();
  }
  ScreenBuffer seen, flushed;

  static std::string Text(const ScreenBuffer& s, int row, int column, int length) {
    std::string text;
    for (int c = column; c < column + length && c <= kScreenColumns; ++c)
      text.push_back(static_cast<char>(s.at(row, c).character));
    return text;
  }
  std::string SeenText(int row, int column, int length) const {
    return Text(seen, row, column, length);
  }
  uint8_t SeenChar(int row, int column) const { return seen.at(row, column).character; }
  uint8_t SeenAttribute(int row, int column) const { return seen.at(row, column).attribute; }
};

class WidgetTest : public ::testing::Test {
 protected:
  void SetUp() override {
    con = &seams.UseConsole(std::make_unique<PeekConsole>());
    InitWindowRecord(record);
    // A recognisable background, to see that it comes back.
    for (int r = 1; r <= kScreenRows; ++r) WriteText(std::string(80, 'x'), r, 1, 0x17);
    background = con->ScreenText();
  }
  void TearDown() override {
    ExpectEverySavedAreaReleased();
    seams.Restore();
  }
  bool ScreenRestored() const {
    return con->ScreenText() == background && con->AttributeAt(12, 40) == 0x17;
  }

  TestSeams seams;
  PeekConsole* con = nullptr;
  WindowRecord record;
  std::string background;
};

}  // namespace shiptab
