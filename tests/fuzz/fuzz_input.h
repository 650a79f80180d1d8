// Splits one fuzz input into the few parts a target needs: fixed-size numbers taken from the
// front, then texts separated by a byte the target chooses. Works the same in the fuzzing build
// and in the plain replay build, so a saved input always means the same case.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

class FuzzInput {
 public:
  FuzzInput(const uint8_t* data, size_t size) : m_rest(reinterpret_cast<const char*>(data), size) {}

  // The next sizeof(T) bytes as a T, zero when the input has run out.
  template <typename T>
  T Take() {
    T value{};
    const size_t n = std::min(sizeof(T), m_rest.size());
    std::memcpy(&value, m_rest.data(), n);
    m_rest.remove_prefix(n);
    return value;
  }

  // The text up to the next separator (which is dropped), or all that is left.
  std::string Text(char separator) {
    const size_t at = m_rest.find(separator);
    std::string text(m_rest.substr(0, at));
    m_rest.remove_prefix(at == std::string_view::npos ? m_rest.size() : at + 1);
    return text;
  }

  std::string Rest() {
    std::string text(m_rest);
    m_rest = {};
    return text;
  }

  bool Empty() const { return m_rest.empty(); }

 private:
  std::string_view m_rest;
};
