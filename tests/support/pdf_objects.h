// Small helpers for tests that build PDF objects from text: parse one
// direct object, write bytes as hex digits or a PDF hex string, read a
// whole file.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "syntax/lexer.h"
#include "syntax/object.h"
#include "syntax/parser.h"

namespace nxpdf::test {

// One direct object; a parse failure fails the calling test and gives null.
inline pdf::Object ParsePdfObject(std::string_view text) {
  const std::vector<std::uint8_t> bytes(text.begin(), text.end());
  pdf::PdfLexer lexer = pdf::CreatePdfLexer(bytes);
  auto object = pdf::ReadDirectObject(lexer);
  EXPECT_TRUE(object) << object.message() << " in " << text;
  return object ? std::move(object).value() : pdf::Object();
}

// Two hex digits a byte, lower case unless `upper`: "0a1b..."
inline std::string HexDigits(std::span<const std::uint8_t> bytes, bool upper = false) {
  const char* digits = upper ? "0123456789ABCDEF" : "0123456789abcdef";
  std::string out;
  out.reserve(2 * bytes.size());
  for (const std::uint8_t b : bytes) {
    out.push_back(digits[b >> 4]);
    out.push_back(digits[b & 15]);
  }
  return out;
}

// "<0A1B...>"
inline std::string PdfHexString(std::span<const std::uint8_t> bytes) {
  return std::string("<").append(HexDigits(bytes, true)).append(">");
}

inline std::vector<std::uint8_t> ReadFileBytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace nxpdf::test
