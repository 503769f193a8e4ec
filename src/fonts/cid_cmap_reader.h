// Token helpers shared by the two CMap stream parsers (embedded CID CMaps and
// ToUnicode CMaps). Internal to the CMap code.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"
#include "fonts/cid_cmap.h"
#include "syntax/lexer.h"

namespace nxpdf::fonts::cmap_reader {

inline bool IsKeyword(const pdf::PdfToken& token, std::string_view text) {
  return token.kind == pdf::kPdfTokenKeyword && token.text == text;
}

inline bool IsHex(const std::optional<pdf::PdfToken>& token) {
  return token && token->kind == pdf::kPdfTokenHexString;
}

inline std::string_view TokenBytes(const pdf::PdfToken& token) {
  return {reinterpret_cast<const char*>(token.bytes.data()), token.bytes.size()};
}

// The next token, or none when the read fails (inside a section entry a
// failed read counts as a malformed entry).
inline std::optional<pdf::PdfToken> NextToken(pdf::PdfLexer& lexer) {
  auto token = pdf::NextPdfToken(lexer);
  if (!token) return std::nullopt;
  return std::move(*token);
}

// `value` written big-endian in `length` bytes.
inline std::string CodeBytes(std::uint32_t value, std::size_t length) {
  std::string code(length, '\0');
  for (std::size_t i = length; i-- > 0;) {
    code[i] = static_cast<char>(value & 0xFF);
    value >>= 8;
  }
  return code;
}

// After an integer token: reads the next token and, when it is one of the
// three begin keywords, holds the integer to the section-count rules and
// calls read_entry(keyword index) once per entry. An integer that no begin
// keyword follows (a /UniqueID, XUID values, a dict size) is plain data.
// A failed read of the keyword fails only when `report_read_failure`.
template <typename ReadEntry>
core::Result<void> ReadCMapSection(pdf::PdfLexer& lexer, const pdf::PdfToken& integer,
                                   const std::array<std::string_view, 3>& keywords, bool report_read_failure,
                                   const char* limit_message, ReadEntry&& read_entry) {
  auto keyword = pdf::NextPdfToken(lexer);
  if (!keyword) return report_read_failure ? core::PropagateError<void>(keyword) : core::MakeValueResult();
  std::size_t kind = 0;
  while (kind < keywords.size() && !IsKeyword(*keyword, keywords[kind])) ++kind;
  if (kind == keywords.size()) return core::MakeValueResult();
  auto count = ReadCMapSectionCount(integer);
  if (!count) return core::PropagateError<void>(count);
  if (*count > kMaxCMapEntries) return core::MakeErrorResult(core::LimitExceeded, limit_message);
  for (std::uint64_t i = 0; i < *count; ++i) {
    auto entry = read_entry(kind);
    if (!entry) return entry;
  }
  return core::MakeValueResult();
}

}  // namespace nxpdf::fonts::cmap_reader
