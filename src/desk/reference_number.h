// Reference numbers read as numbers, and the default reference that the
// entry form offers and advances: the settings keep the next number as an
// amount (times 10,000), 0 when the form offers none; a new entry saved with
// exactly that number moves it on by one. Pure functions over the settings
// record; the reading and writing of "upsshipr.dat" under its lock is
// desk/shared_settings.h's.
#pragma once

#include <cstdint>
#include <string>

#include "desk/chart_records.h"

namespace shiptab {

// The number written at the start of `text`, as BASIC's VAL reads it:
// blanks skipped anywhere, an optional sign, digits with at most one point;
// reading stops at the first other character (a zero byte too). No number
// gives 0: "1045" is 1045, " - 12.5x" -12.5, "ABC" 0.
double NumberInText(const std::string& text);

// A reference read as a number, the way the default reference is compared:
// blanks (and zero bytes) skipped, an optional sign, digits with at most one
// point; reading stops at the first other character. "1045" is 1045, "ABC"
// and a blank reference 0, "12AB" 12.
double ReferenceAsNumber(const std::string& reference);

// The default reference of `settings` as a whole number; 0 when none is offered.
int64_t DefaultReference(const ShipperSettings& settings);

// Sets the default reference of `settings` to `number`.
void SetDefaultReference(ShipperSettings& settings, int64_t number);

// True when a new entry saved with `reference` moves the default reference
// `next` on: `next` is not 0 and the reference reads as that number.
bool TakesDefaultReference(const std::string& reference, int64_t next);

}  // namespace shiptab
