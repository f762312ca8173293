// Field types of the fixed-layout records that the system writes byte for
// byte: little-endian integers of any alignment (`Le16`, `Le32`, `Le64`),
// `Currency` amounts (platform/currency.h), and blank-padded text
// fields with their readers and writers. Records built from these have no
// padding, so a struct's size and offsets are its file layout.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <type_traits>

#include "platform/currency.h"

namespace shiptab {

// A little-endian integer stored as bytes: reads and writes by value, so it
// may sit at any offset of a record.
template <typename T>
struct LittleEndian {
  uint8_t bytes[sizeof(T)];

  T get() const {
    using U = std::make_unsigned_t<T>;
    U v = 0;
    for (size_t i = 0; i < sizeof(T); ++i) v |= static_cast<U>(static_cast<U>(bytes[i]) << (8 * i));
    return static_cast<T>(v);
  }
  void set(T value) {
    using U = std::make_unsigned_t<T>;
    U v = static_cast<U>(value);
    for (size_t i = 0; i < sizeof(T); ++i) bytes[i] = static_cast<uint8_t>(v >> (8 * i));
  }
  operator T() const { return get(); }
  LittleEndian& operator=(T value) {
    set(value);
    return *this;
  }
  LittleEndian& operator+=(T value) {
    set(static_cast<T>(get() + value));
    return *this;
  }
  LittleEndian& operator-=(T value) {
    set(static_cast<T>(get() - value));
    return *this;
  }
};

using Le16 = LittleEndian<int16_t>;
using LeU16 = LittleEndian<uint16_t>;
using Le32 = LittleEndian<int32_t>;
using Le64 = LittleEndian<int64_t>;
static_assert(sizeof(Le16) == 2 && alignof(Le16) == 1);
static_assert(sizeof(Le32) == 4 && alignof(Le32) == 1);
static_assert(sizeof(Le64) == 8 && alignof(Le64) == 1);

// The text of a fixed-length field as stored (blanks and zero bytes included).
template <size_t N>
std::string RawText(const char (&field)[N]) {
  return std::string(field, N);
}

// The text of a fixed-length field without trailing blanks, cut at the first
// zero byte (bytes never written are zero).
template <size_t N>
std::string FieldText(const char (&field)[N]) {
  size_t n = 0;
  while (n < N && field[n] != '\0') ++n;
  while (n > 0 && field[n - 1] == ' ') --n;
  return std::string(field, n);
}

// Writes `text` into a fixed-length field, cut to its length and padded with blanks.
template <size_t N>
void SetFieldText(char (&field)[N], std::string_view text) {
  size_t n = text.size() < N ? text.size() : N;
  std::memcpy(field, text.data(), n);
  std::memset(field + n, ' ', N - n);
}

// True when the field begins with a zero byte: the record counts as absent.
template <size_t N>
bool FieldIsAbsent(const char (&field)[N]) {
  return field[0] == '\0';
}

}  // namespace shiptab
