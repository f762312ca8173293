// A script console for tests that look at the screens a program showed: it
// keeps the screen as it was each time a scripted key was read (not when
// the script had run out). Relies only on the script console.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "terminal/script_console.h"

namespace shiptab {

class ShotConsole : public ScriptConsole {
 public:
  std::optional<InputEvent> PollInput() override {
    if (Pending() > 0) screens.push_back(ScreenText());
    return ScriptConsole::PollInput();
  }
  // True when `text` was on the screen while some scripted key was read.
  bool EverShowed(const std::string& text) const {
    for (const std::string& s : screens)
      if (s.find(text) != std::string::npos) return true;
    return false;
  }
  std::vector<std::string> screens;
};

}  // namespace shiptab
