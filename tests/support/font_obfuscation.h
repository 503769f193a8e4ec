// The font obfuscation of embedded Word fonts, as ECMA-376 describes it, for
// tests that read the font parts of a package back.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdint>
#include <string>
#include <vector>

namespace nxpdf::test {

// The key is the GUID text of w:fontKey. Its 32 hexadecimal digits, read as
// 16 bytes in the order they are written, are put in reverse order; the
// first 16 bytes of the font are XORed with that sequence and so are the
// next 16. Applying the same steps again restores the font.
inline std::array<std::uint8_t, 16> ReversedGuidBytes(const std::string& guid_text) {
  std::string digits;
  for (char c : guid_text) {
    if (std::isxdigit(static_cast<unsigned char>(c))) digits += c;
  }
  EXPECT_EQ(digits.size(), 32u) << guid_text;
  std::array<std::uint8_t, 16> bytes{};
  for (std::size_t i = 0; i < 16 && 2 * i + 1 < digits.size(); ++i) {
    bytes[i] = static_cast<std::uint8_t>(std::stoi(digits.substr(2 * i, 2), nullptr, 16));
  }
  std::reverse(bytes.begin(), bytes.end());
  return bytes;
}

inline std::vector<std::uint8_t> Deobfuscate(std::vector<std::uint8_t> data, const std::string& guid_text) {
  const auto key = ReversedGuidBytes(guid_text);
  for (std::size_t i = 0; i < 32 && i < data.size(); ++i) data[i] ^= key[i % 16];
  return data;
}

}  // namespace nxpdf::test
