// Number reading and 32-bit arithmetic for the configuration readers.
//
// Texts from outside are read as the C library's atoi and atol read them (leading white space
// skipped, an optional sign, decimal digits up to the first other character, 0 without digits),
// but a number that does not fit never becomes undefined behaviour: it saturates at the limits
// of its type. Geometry sums wrap as two's complement 32-bit numbers, never trap.
#pragma once

#include <cstdint>
#include <string_view>

// The leading decimal number of the text, saturated to [INT64_MIN, INT64_MAX] (atol's reading).
int64_t ReadLeadingInt64(std::string_view text);

// The leading decimal number of the text, saturated to [INT32_MIN, INT32_MAX] (atoi's reading).
int32_t ReadLeadingInt32(std::string_view text);

// a + b and a - b with two's complement wrap-around at 32 bits.
constexpr int32_t WrapAdd(int32_t a, int32_t b) {
  return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}
constexpr int32_t WrapSub(int32_t a, int32_t b) {
  return static_cast<int32_t>(static_cast<uint32_t>(a) - static_cast<uint32_t>(b));
}
