// WaitForValidKey: the key filter of the dialogs.
#include <cctype>

#include "ui/dialogs.h"
#include "ui/screen_primitives.h"
#include "ui/widget_keys.h"
#include "ui/window_record.h"

namespace shiptab {

// Splits keySpec at its first '|' into accepted characters and accepted scan codes. Without a bar,
// a single byte is a character and anything longer is scan codes, so "YN" accepts neither letter
// while "YN|" accepts both.
std::string WaitForValidKey(const std::string& keySpec) {
  std::string characters, scanCodes;
  const size_t bar = keySpec.find('|');
  if (bar != std::string::npos) {
    characters = keySpec.substr(0, bar);
    scanCodes = keySpec.substr(bar + 1);
  } else if (keySpec.size() == 1) {
    characters = keySpec;
  } else {
    scanCodes = keySpec;
  }
  for (char& c : characters) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  const auto inCharacters = [&](char c) { return characters.find(c) != std::string::npos; };

  SetCursor(1, 1, false, 7, 7);
  WindowRecord record;
  InitWindowRecord(record);
  for (;;) {
    std::string key = widget::WaitKey(record);
    // An empty spec takes any key and returns it as typed, before the upper-casing below.
    if (keySpec.empty()) return key;
    if (key.size() == 1) {
      key[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(key[0])));
      const char c = key[0];
      // In the spec '~' stands for RETURN, '`' for ESCAPE and '\' for the space bar; toupper
      // leaves all three unchanged.
      if ((c == '\r' && inCharacters('~')) || (c == '\x1b' && inCharacters('`')) ||
          (c == ' ' && inCharacters('\\')) || inCharacters(c))
        return key;
    } else if (widget::IsExtended(key) && scanCodes.find(key[1]) != std::string::npos) {
      return key;
    }
  }
}

}  // namespace shiptab
