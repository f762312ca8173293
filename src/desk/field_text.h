// Fixed-length text fields of the records as the screens and printouts show
// them. Pure text work; touches nothing.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace shiptab {

// A fixed-length text field as shown or printed: its full length, bytes
// never written (zero bytes) as blanks. (FieldText of records/field_types.h
// is the value instead: cut at the first zero byte, trailing blanks gone.)
inline std::string ShownText(std::string_view field) {
  std::string text(field);
  for (char& ch : text)
    if (ch == '\0') ch = ' ';
  return text;
}

template <size_t N>
std::string ShownText(const char (&field)[N]) {
  return ShownText(std::string_view(field, N));
}

}  // namespace shiptab
