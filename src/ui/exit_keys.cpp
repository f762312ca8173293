// The exit keys of the field editors: which flag bit and exit code each of
// Up, PgUp, Down, PgDn, Enter, Esc and F1 to F10 stands for.
#include "ui/field_editor.h"
#include "ui/widget_keys.h"

namespace shiptab {

ExitKey ExitKeyFor(const std::string& keyText) {
  using widget::CharOf;
  using widget::ScanOf;
  if (CharOf(keyText) == 13) return {exit_flag::kEnter, exit_code::kEnter};
  if (CharOf(keyText) == 27) return {exit_flag::kEsc, exit_code::kEsc};
  switch (ScanOf(keyText)) {
    case scan::kUp: return {exit_flag::kUp, exit_code::kUp};
    case scan::kPgUp: return {exit_flag::kPgUp, exit_code::kPgUp};
    case scan::kDown: return {exit_flag::kDown, exit_code::kDown};
    case scan::kPgDn: return {exit_flag::kPgDn, exit_code::kPgDn};
    default: break;
  }
  const uint8_t s = ScanOf(keyText);
  if (s >= scan::kF1 && s <= scan::kF10) {
    const int n = s - scan::kF1 + 1;
    return {exit_flag::F(n), exit_code::F(n)};
  }
  return {};
}

}  // namespace shiptab
