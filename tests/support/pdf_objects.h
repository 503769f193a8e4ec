// Small helpers for tests that build PDF objects from text: parse one
// direct object, write bytes as a PDF hex string, read a whole file.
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

#include "pdf/lexer.h"
#include "pdf/object.h"
#include "pdf/parser.h"

namespace nxpdf::test {

// One direct object; a parse failure fails the calling test and gives null.
inline pdf::Object ParsePdfObject(std::string_view text) {
  const std::vector<std::uint8_t> bytes(text.begin(), text.end());
  pdf::PdfLexer lexer = pdf::CreatePdfLexer(bytes);
  auto object = pdf::ReadDirectObject(lexer);
  EXPECT_TRUE(object) << object.message() << " in " << text;
  return object ? std::move(object).value() : pdf::Object();
}

// "<0A1B...>"
inline std::string PdfHexString(std::span<const std::uint8_t> bytes) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string out = "<";
  for (const std::uint8_t b : bytes) {
    out.push_back(kDigits[b >> 4]);
    out.push_back(kDigits[b & 15]);
  }
  return out + ">";
}

inline std::vector<std::uint8_t> ReadFileBytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace nxpdf::test
