// The scratch tree of the whole-program tests that key packages in: a
// launcher session (e2e/tmux_session.h) that types a field and waits for the
// next one, and the one-row zone chart that gives ZIPs 600 to 629 zone 2.
#pragma once

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>

#include "e2e/tmux_session.h"

namespace shiptab::e2e {

// How long a screen or the launcher's exit is waited for.
constexpr std::chrono::seconds kPatience(10);

// The US zone chart with one row: ZIP prefixes 600 to 629 in Ground zone 2.
inline void WriteZoneChart(const std::filesystem::path& file) {
  std::string bytes(192 * 12, '\0');
  const int row[6] = {600, 629, 2, 32, 12, 22};
  for (int i = 0; i < 6; ++i) {
    bytes[static_cast<size_t>(2 * i)] = static_cast<char>(row[i] & 0xFF);
    bytes[static_cast<size_t>(2 * i + 1)] = static_cast<char>(row[i] >> 8);
  }
  std::ofstream(file, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// The launcher test's scratch tree; each run of the program is a tmux
// session of its own name, started with "/BT" so that the record manager
// stays for the next run.
class EntrySession : public LauncherSession {
 public:
  explicit EntrySession(const std::string& tag = "entry") : LauncherSession(tag, kPatience) {}
  // `options`: more of the program's options, after "/BT".
  void Start(const std::string& name, const std::string& options = "") {
    LauncherSession::Start(name, options.empty() ? "/BT" : "/BT " + options);
  }
  // Types `text` into the field whose help line is up, leaves it with
  // Enter, and waits for the help line of the next field.
  bool FieldThen(const std::string& text, const std::string& nextHelp) {
    if (!text.empty()) Text(text);
    Keys("Enter");
    return WaitForScreen(nextHelp);
  }
};

}  // namespace shiptab::e2e
