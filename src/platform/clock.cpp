// The settable clock.
#include "platform/clock.h"

#include <ctime>
#include <optional>

namespace shiptab {
namespace {
// Holds an optional fixed date in a function-local static, which Today consults before the system
// clock.
std::optional<CalendarDate>& Fixed() {
  static std::optional<CalendarDate> fixed;
  return fixed;
}
}  // namespace

CalendarDate Today() {
  if (Fixed()) return *Fixed();
  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  // tm_year counts from 1900 and tm_mon from 0, so 95 and 0 stand for January 1995.
  return CalendarDate{local.tm_year + 1900, local.tm_mon + 1, local.tm_mday};
}

void SetToday(const CalendarDate& date) { Fixed() = date; }
void ClearToday() { Fixed().reset(); }

ClockTime TimeOfDay() {
  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  return ClockTime{local.tm_hour, local.tm_min, local.tm_sec};
}

}  // namespace shiptab
