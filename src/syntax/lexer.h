// The PDF tokenizer (ISO 32000-1, clause 7.2) over a caller-owned byte span.
//
// PdfLexer is a plain value: copy it to look ahead, or remember `position`
// and seek back. Numbers stay text in their tokens; the object parser
// converts them. Every failure carries code 2 (MalformedPdf).
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "base/result.h"

namespace nxpdf::pdf {

// Token kinds. The numbers appear in parser error messages: keep them.
enum PdfTokenKind : std::int32_t {
  kPdfTokenEnd = 0,
  kPdfTokenInteger = 1,
  kPdfTokenReal = 2,
  kPdfTokenName = 3,
  kPdfTokenLiteralString = 4,
  kPdfTokenHexString = 5,
  kPdfTokenKeyword = 6,
  kPdfTokenArrayOpen = 7,
  kPdfTokenArrayClose = 8,
  kPdfTokenDictionaryOpen = 9,
  kPdfTokenDictionaryClose = 10,
};

struct PdfLexer {
  // First byte of the data; owned by the caller, who keeps it alive.
  const std::uint8_t* data = nullptr;
  std::size_t size = 0;
  // Byte offset of the next unread byte, never above `size`. Callers read it
  // directly, e.g. to find the byte after "stream" or after inline image "ID".
  std::size_t position = 0;
};

struct PdfToken {
  std::int32_t kind = kPdfTokenEnd;
  // Integer, real and keyword characters as written; a name after #xx
  // decoding without its slash; "[", "]", "<<", ">>" for the delimiters.
  std::string text;
  // The decoded bytes of a literal or hexadecimal string.
  std::vector<std::uint8_t> bytes;
  // Offset of the token's first byte; the data size for the end of data.
  std::size_t start = 0;
};

// A lexer positioned at `start`, reduced to the data size when larger.
PdfLexer CreatePdfLexer(std::span<const std::uint8_t> data, std::size_t start = 0);

// Consumes and returns the next token; the end of data is kind 0, again and
// again. Failures: "Unexpected ')' PDF delimiter", "Unexpected '>' PDF
// delimiter", "Unexpected PDF brace delimiter", "Unterminated literal PDF
// string", "Invalid digit in PDF hex string", "Unterminated PDF hex string".
core::Result<PdfToken> NextPdfToken(PdfLexer& lexer);

// As NextPdfToken, with the position put back afterwards (success or not).
core::Result<PdfToken> PeekPdfToken(PdfLexer& lexer);

// Sets the position, reduced to the data size when larger.
void SeekPdfLexer(PdfLexer& lexer, std::size_t offset);

// NUL, tab, line feed, form feed, carriage return, space.
bool IsPdfWhitespace(std::uint8_t byte) noexcept;
// % ( ) / < > [ ] { }
bool IsPdfDelimiter(std::uint8_t byte) noexcept;
// The value of a hexadecimal digit (either case), or -1.
int PdfHexDigitValue(std::uint8_t byte) noexcept;

}  // namespace nxpdf::pdf
