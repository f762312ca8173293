// Number formatting through masks: "####.##", "PAGE ##", ".##" and the like,
// used by every report and by the screens that show amounts. Pure text work;
// touches nothing. Relies on the Currency type of records/field_types.h.
#pragma once

#include <concepts>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "records/field_types.h"

namespace shiptab {

// One value for a mask field: a whole number or a Currency amount, kept as
// `scaled` = value x 10^decimals (decimals 0 for whole numbers, 4 for
// Currency). Since Currency is a plain 64-bit integer, 64-bit values must
// say what they are: MaskValue::Money(amount) or MaskValue::Whole(count);
// a bare 64-bit integer or Le64 field does not compile. Integers of 32 bits
// or less (and Le16 / Le32 fields) convert implicitly as whole numbers.
class MaskValue {
 public:
  template <typename T>
    requires(std::integral<T> && !std::same_as<T, bool> && sizeof(T) <= 4)
  constexpr MaskValue(T whole) : scaled_(whole), decimals_(0) {}
  template <typename T>
    requires(std::integral<T> && sizeof(T) > 4)
  MaskValue(T) = delete;  // may be Currency: use Money() or Whole()
  MaskValue(Le16 whole) : scaled_(whole.get()), decimals_(0) {}
  MaskValue(Le32 whole) : scaled_(whole.get()), decimals_(0) {}
  MaskValue(Le64) = delete;  // may be Currency: use Money() or Whole()

  static constexpr MaskValue Money(Currency amount) { return MaskValue(amount, 4); }
  static constexpr MaskValue Whole(int64_t whole) { return MaskValue(whole, 0); }

  constexpr int64_t scaled() const { return scaled_; }
  constexpr int decimals() const { return decimals_; }

 private:
  constexpr MaskValue(int64_t scaled, int decimals) : scaled_(scaled), decimals_(decimals) {}
  int64_t scaled_;
  int decimals_;
};

// Shorthand for MaskValue::Money.
constexpr MaskValue Money(Currency amount) { return MaskValue::Money(amount); }

// The mask with its fields filled by `values`, in order. A field is a run of
// "#" optionally holding one "." followed by "#" ("####.##"), or a "."
// followed by "#" (".##"); every other character is literal and copied. For
// each field the next value is
//  1. rounded to the field's decimals (the "#" after its point; none without
//     a point), halves away from zero;
//  2. written right-aligned in the field's width (every "#" and the "."),
//     blank-padded; a negative value (one not 0 after rounding) carries a
//     leading "-"; an integer part of 0 is written "0" when the field has a
//     "#" before its point, and nothing when the field starts with ".";
//  3. when it does not fit, written whole after a "%" (the rest of the line
//     moves right).
// When the values run out, output stops just before the next field; values
// beyond the last field are ignored. A "." not followed by "#" is literal
// ("##." is the field "##" and a point: the same text either way).
// Examples: "####.##" with Money(12.5) is "  12.50"; "##" with 7 is " 7";
// ".##" with Money(0.25) is ".25" and with Money(1.25) "%1.25".
std::string FormatWithMask(std::string_view mask, std::span<const MaskValue> values);

template <typename... Values>
  requires(std::constructible_from<MaskValue, const Values&> && ...)
std::string FormatWithMask(std::string_view mask, const Values&... values) {
  const MaskValue list[] = {MaskValue(values)..., MaskValue(0)};  // the 0 keeps the array non-empty
  return FormatWithMask(mask, std::span<const MaskValue>(list, sizeof...(Values)));
}

inline std::string FormatWithMask(std::string_view mask, const std::vector<MaskValue>& values) {
  return FormatWithMask(mask, std::span<const MaskValue>(values));
}

}  // namespace shiptab
