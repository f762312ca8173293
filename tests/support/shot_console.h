// A script console for tests that look at the screens a program showed: it
// keeps the screen text as it was each time a scripted key was read (not
// when the script had run out), and the screen and cursor row as they were
// when the program waited for input after the script had run out, before
// the boxes and menus restored what they covered on the way out; it can run
// an action when the next scripted key is read (another desk acting while
// this one waits for the operator). Relies only on the script console.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "terminal/script_console.h"

namespace shiptab {

class ShotConsole : public ScriptConsole {
 public:
  using ScriptConsole::ScriptConsole;

  std::optional<InputEvent> PollInput() override {
    if (Pending() > 0) {
      screens.push_back(ScreenText());
      if (onKey_) std::exchange(onKey_, nullptr)();
    }
    return ScriptConsole::PollInput();
  }
  // Runs `action` once, when the next scripted key is read.
  void OnNextKey(std::function<void()> action) { onKey_ = std::move(action); }
  void WaitInput() override {
    if (Pending() == 0) {
      waitingScreen = screen();
      waitingRow_ = cursorRow();
    }
    ScriptConsole::WaitInput();
  }

  // True when `text` was on the screen while some scripted key was read.
  bool EverShowed(const std::string& text) const {
    for (const std::string& s : screens)
      if (s.find(text) != std::string::npos) return true;
    return false;
  }
  // Puts the screen of the wait back, so that the readers show it.
  void ShowWaitingScreen() { screen() = waitingScreen; }
  // The cursor row when the script ran out: the row of the field edited.
  int waitingRow() const { return waitingRow_; }

  std::vector<std::string> screens;
  ScreenBuffer waitingScreen;  // cells and colours when the script ran out

 private:
  std::function<void()> onKey_;
  int waitingRow_ = 0;
};

}  // namespace shiptab
