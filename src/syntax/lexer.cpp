/*
 * Splits PDF syntax into tokens, one per call. NextPdfToken skips whitespace and comments, then
 * chooses by the first byte: it builds bracket tokens itself and leaves strings, names and plain
 * runs to helpers, which move the lexer's position past what they consumed. A table with one class
 * per byte value decides where names and plain runs end, and also backs the whitespace and
 * delimiter tests. The lexer borrows its input, which has to outlive it.
 */
#include "syntax/lexer.h"

#include <array>
#include <string_view>

namespace nxpdf::pdf {

namespace {

enum CharClass : std::uint8_t { kRegular = 0, kWhite = 1, kDelim = 2 };

// Bytes not listed keep the 0 of the empty array, which is kRegular; that includes those from 0x80
// up.
constexpr std::array<std::uint8_t, 256> MakeClassTable() {
  std::array<std::uint8_t, 256> t{};
  for (unsigned c : {0x00u, 0x09u, 0x0Au, 0x0Cu, 0x0Du, 0x20u}) t[c] = kWhite;
  for (unsigned char c : {'%', '(', ')', '/', '<', '>', '[', ']', '{', '}'}) t[c] = kDelim;
  return t;
}
constexpr std::array<std::uint8_t, 256> kClass = MakeClassTable();


core::Result<PdfToken> Fail(const char* message) {
  return core::MakeErrorResult(core::MalformedPdf, message);
}

PdfToken MakeToken(std::int32_t kind, std::size_t start, std::string_view text = {}) {
  PdfToken token;
  token.kind = kind;
  token.text.assign(text);
  token.start = start;
  return token;
}

// Starts after the opening parenthesis, hence a depth of 1. Balanced inner parentheses are part of
// the string: `(a(b)c)` gives a(b)c.
core::Result<PdfToken> LexLiteralString(PdfLexer& lx, std::size_t start) {
  PdfToken token = MakeToken(kPdfTokenLiteralString, start);
  const std::uint8_t* d = lx.data;
  const std::size_t n = lx.size;
  std::size_t i = lx.position;
  std::size_t depth = 1;
  auto& out = token.bytes;
  while (i < n) {
    const std::uint8_t c = d[i];
    if (c == '(') {
      ++depth;
      out.push_back(c);
      ++i;
    } else if (c == ')') {
      ++i;
      if (--depth == 0) {
        lx.position = i;
        return core::MakeValueResult(std::move(token));
      }
      out.push_back(c);
    } else if (c == '\\') {
      ++i;
      if (i >= n) break;
      const std::uint8_t e = d[i++];
      switch (e) {
        case 'n': out.push_back(0x0A); break;
        case 'r': out.push_back(0x0D); break;
        case 't': out.push_back(0x09); break;
        case 'b': out.push_back(0x08); break;
        case 'f': out.push_back(0x0C); break;
        // A backslash at the end of a line joins it to the next: nothing is added, and CR LF
        // counts as one line end.
        case '\r':
          if (i < n && d[i] == '\n') ++i;
          break;
        case '\n': break;
        default:
          if (e >= '0' && e <= '7') {
            unsigned value = e - '0';
            // Takes up to two more octal digits, so `\0053` is the byte 5 followed by the
            // character 3. Three digits can reach 511, and the mask below keeps the low 8 bits.
            for (int k = 0; k < 2 && i < n && d[i] >= '0' && d[i] <= '7'; ++k) value = value * 8 + (d[i++] - '0');
            out.push_back(static_cast<std::uint8_t>(value & 0xFF));
          } else {
            // "(", ")", "\" and any other byte stand for themselves.
            out.push_back(e);
          }
          break;
      }
    } else {
      // Copy a run of ordinary bytes at once.
      std::size_t j = i + 1;
      while (j < n && d[j] != '(' && d[j] != ')' && d[j] != '\\') ++j;
      out.insert(out.end(), d + i, d + j);
      i = j;
    }
  }
  lx.position = n;
  return Fail("Unterminated literal PDF string");
}

core::Result<PdfToken> LexHexString(PdfLexer& lx, std::size_t start) {
  PdfToken token = MakeToken(kPdfTokenHexString, start);
  const std::uint8_t* d = lx.data;
  const std::size_t n = lx.size;
  std::size_t i = lx.position;
  int high = -1;
  while (i < n) {
    const std::uint8_t c = d[i++];
    if (c == '>') {
      // An odd last digit is completed with 0: `<901FA>` gives 90 1F A0.
      if (high >= 0) token.bytes.push_back(static_cast<std::uint8_t>(high << 4));
      lx.position = i;
      return core::MakeValueResult(std::move(token));
    }
    if (kClass[c] == kWhite) continue;
    const int v = PdfHexDigitValue(c);
    if (v < 0) {
      lx.position = i;
      return Fail("Invalid digit in PDF hex string");
    }
    if (high < 0) {
      high = v;
    } else {
      token.bytes.push_back(static_cast<std::uint8_t>((high << 4) | v));
      high = -1;
    }
  }
  lx.position = n;
  return Fail("Unterminated PDF hex string");
}

PdfToken LexName(PdfLexer& lx, std::size_t start) {
  PdfToken token = MakeToken(kPdfTokenName, start);
  const std::uint8_t* d = lx.data;
  const std::size_t n = lx.size;
  std::size_t i = lx.position;
  std::size_t end = i;
  bool escaped = false;
  while (end < n && kClass[d[end]] == kRegular) {
    escaped |= d[end] == '#';
    ++end;
  }
  // Without a `#` the name is copied in one go; a lone `/` also ends here, with empty text.
  if (!escaped) {
    token.text.assign(reinterpret_cast<const char*>(d + i), end - i);
  } else {
    token.text.reserve(end - i);
    while (i < end) {
      const std::uint8_t c = d[i];
      // The two digits must lie inside the data; both are regular bytes, so
      // they lie inside the name as well.
      if (c == '#' && i + 2 < end) {
        // `A#42` becomes AB. If either character is no hex digit, the `#` is kept as an ordinary
        // byte and reading goes on after it, so `A#2G` stays as written.
        const int hi = PdfHexDigitValue(d[i + 1]);
        const int lo = PdfHexDigitValue(d[i + 2]);
        if (hi >= 0 && lo >= 0) {
          token.text.push_back(static_cast<char>((hi << 4) | lo));
          i += 3;
          continue;
        }
      }
      token.text.push_back(static_cast<char>(c));
      ++i;
    }
  }
  lx.position = end;
  return token;
}

PdfToken LexRegular(PdfLexer& lx, std::size_t start) {
  const std::uint8_t* d = lx.data;
  const std::size_t n = lx.size;
  std::size_t end = start;
  while (end < n && kClass[d[end]] == kRegular) ++end;
  std::size_t i = start;
  if (d[i] == '+' || d[i] == '-') ++i;
  std::size_t digits = 0;
  std::size_t points = 0;
  bool numeric = true;
  for (; i < end; ++i) {
    const std::uint8_t c = d[i];
    if (c >= '0' && c <= '9') {
      ++digits;
    } else if (c == '.' && points == 0) {
      ++points;
    } else {
      numeric = false;
      break;
    }
  }
  std::int32_t kind = kPdfTokenKeyword;
  // At least one digit is required, so `-`, `.` and `+.` are keywords, as are `1.2.3` and `1e5`;
  // `4.` and `-.5` are reals.
  if (numeric && digits > 0) kind = points ? kPdfTokenReal : kPdfTokenInteger;
  PdfToken token = MakeToken(kind, start);
  token.text.assign(reinterpret_cast<const char*>(d + start), end - start);
  lx.position = end;
  return token;
}

}  // namespace

PdfLexer CreatePdfLexer(std::span<const std::uint8_t> data, std::size_t start) {
  PdfLexer lexer;
  lexer.data = data.data();
  lexer.size = data.size();
  lexer.position = start < data.size() ? start : data.size();
  return lexer;
}

void SeekPdfLexer(PdfLexer& lexer, std::size_t offset) {
  lexer.position = offset < lexer.size ? offset : lexer.size;
}

bool IsPdfWhitespace(std::uint8_t byte) noexcept { return kClass[byte] == kWhite; }
bool IsPdfDelimiter(std::uint8_t byte) noexcept { return kClass[byte] == kDelim; }
int PdfHexDigitValue(std::uint8_t c) noexcept {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

core::Result<PdfToken> NextPdfToken(PdfLexer& lx) {
  const std::uint8_t* d = lx.data;
  const std::size_t n = lx.size;
  std::size_t i = lx.position;
  // Whitespace and comments can alternate, so both are skipped in turns until neither is left. The
  // comment scan stops at the line end, which the next pass takes as whitespace.
  for (;;) {
    while (i < n && kClass[d[i]] == kWhite) ++i;
    if (i >= n) {
      // The position stays at the end, so further calls give the end token again.
      lx.position = n;
      return core::Result<PdfToken>::Value(MakeToken(kPdfTokenEnd, n));
    }
    if (d[i] != '%') break;
    while (i < n && d[i] != '\r' && d[i] != '\n') ++i;
  }
  const std::size_t p = i;
  // Set before the switch so that strings and names start at their body, and so that a stray
  // delimiter has been passed when its error is returned; LexRegular starts from `p` instead.
  lx.position = p + 1;
  switch (d[p]) {
    case '(':
      return LexLiteralString(lx, p);
    case ')':
      return Fail("Unexpected ')' PDF delimiter");
    case '/':
      return core::Result<PdfToken>::Value(LexName(lx, p));
    case '<':
      // Has to be tested first: read as a hex string, `<<` would fail on its second byte.
      if (p + 1 < n && d[p + 1] == '<') {
        lx.position = p + 2;
        return core::Result<PdfToken>::Value(MakeToken(kPdfTokenDictionaryOpen, p, "<<"));
      }
      return LexHexString(lx, p);
    case '>':
      if (p + 1 < n && d[p + 1] == '>') {
        lx.position = p + 2;
        return core::Result<PdfToken>::Value(MakeToken(kPdfTokenDictionaryClose, p, ">>"));
      }
      return Fail("Unexpected '>' PDF delimiter");
    case '[':
      return core::Result<PdfToken>::Value(MakeToken(kPdfTokenArrayOpen, p, "["));
    case ']':
      return core::Result<PdfToken>::Value(MakeToken(kPdfTokenArrayClose, p, "]"));
    case '{':
    case '}':
      return Fail("Unexpected PDF brace delimiter");
    default:
      return core::Result<PdfToken>::Value(LexRegular(lx, p));
  }
}

core::Result<PdfToken> PeekPdfToken(PdfLexer& lexer) {
  const std::size_t saved = lexer.position;
  auto result = NextPdfToken(lexer);
  // Put back after a failure as well, so the next call meets the same error.
  lexer.position = saved;
  return result;
}

}  // namespace nxpdf::pdf
