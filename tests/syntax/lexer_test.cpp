/*
 * Runs the PDF lexer over short inputs and compares its tokens, errors and read position with
 * hand-counted values. Except for the character class test, the tests put a string in a named
 * variable or table row, view it as bytes, create a lexer over that view and pull tokens from it.
 * The lexer's position carries state between calls, so the order of the next, peek and seek calls
 * within a test matters. Two tables cover the first token of an input and the first failure, and
 * the remaining tests cover token sequences, peeking, clamping and byte classes.
 */
#include "syntax/lexer.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

namespace nxpdf::pdf {
namespace {

// The result borrows the characters, so the string must outlive every read through the span. The
// size comes from the view, so a NUL byte in the input does not end it.
std::span<const std::uint8_t> Span(std::string_view s) {
  return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

// Makes an owning copy for expected values. A plain literal passed here stops at its first NUL,
// which is why expected bytes containing zero are written as number lists, such as {0}.
std::vector<std::uint8_t> B(std::string_view s) { return {s.begin(), s.end()}; }

// Rows for string tokens expect their content in bytes and an empty text; the other kinds use text
// and leave bytes empty. Start is counted after skipped white space and comments, and
// position_after excludes what follows the token: "  -17 " starts at 2 and leaves the lexer at 5,
// before the last blank.
struct TokenCase {
  const char* label;
  // Held as std::string so that a row can give an explicit length and include a NUL, as in
  // std::string("\0 7", 3).
  std::string input;
  std::int32_t kind;
  std::string text;
  std::vector<std::uint8_t> bytes;
  std::size_t start;
  std::size_t position_after;
};

class FirstTokenTest : public ::testing::TestWithParam<TokenCase> {};

TEST_P(FirstTokenTest, KindTextBytesAndOffsets) {
  const TokenCase& c = GetParam();
  PdfLexer lexer = CreatePdfLexer(Span(c.input));
  auto token = NextPdfToken(lexer);
  // Must stop the test here on failure, because the lines below dereference the token.
  ASSERT_TRUE(token) << token.message();
  EXPECT_EQ(token->kind, c.kind);
  EXPECT_EQ(token->text, c.text);
  EXPECT_EQ(token->bytes, c.bytes);
  EXPECT_EQ(token->start, c.start);
  EXPECT_EQ(lexer.position, c.position_after);
}

// A run of ordinary characters is a number only if all of it fits, so "1.2.3" and "12abc" are
// keywords. Octal escapes take at most three digits and keep the low eight bits: \777 is 511,
// which becomes 0xFF, while \18 gives byte 1 and then '8'. An odd final hex digit is padded with
// zero, so <41 4> yields 0x41 and 0x40.
INSTANTIATE_TEST_SUITE_P(
    Lexer, FirstTokenTest,
    ::testing::Values(
        TokenCase{"empty", "", kPdfTokenEnd, "", {}, 0, 0},
        TokenCase{"white space only", " \t\r\n\f", kPdfTokenEnd, "", {}, 5, 5},
        TokenCase{"NUL is white space", std::string("\0 7", 3), kPdfTokenInteger, "7", {}, 2, 3},
        TokenCase{"comment without line end", "% just a comment", kPdfTokenEnd, "", {}, 16, 16},
        TokenCase{"token after comment", "%comment\r\n42", kPdfTokenInteger, "42", {}, 10, 12},
        TokenCase{"two comments", "%a\n%b\r7 ", kPdfTokenInteger, "7", {}, 6, 7},
        TokenCase{"integer", "  -17 ", kPdfTokenInteger, "-17", {}, 2, 5},
        TokenCase{"leading zeros", "007", kPdfTokenInteger, "007", {}, 0, 3},
        TokenCase{"plus integer", "+5", kPdfTokenInteger, "+5", {}, 0, 2},
        TokenCase{"real trailing point", "5.", kPdfTokenReal, "5.", {}, 0, 2},
        TokenCase{"real leading point", ".5", kPdfTokenReal, ".5", {}, 0, 2},
        TokenCase{"negative real", "-.5", kPdfTokenReal, "-.5", {}, 0, 3},
        TokenCase{"sign alone", "+", kPdfTokenKeyword, "+", {}, 0, 1},
        TokenCase{"point alone", ".", kPdfTokenKeyword, ".", {}, 0, 1},
        TokenCase{"sign and point", "-.", kPdfTokenKeyword, "-.", {}, 0, 2},
        TokenCase{"two points", "1.2.3", kPdfTokenKeyword, "1.2.3", {}, 0, 5},
        TokenCase{"exponent", "1e5", kPdfTokenKeyword, "1e5", {}, 0, 3},
        TokenCase{"digits then letters", "12abc", kPdfTokenKeyword, "12abc", {}, 0, 5},
        TokenCase{"keyword ends at delimiter", "true/X", kPdfTokenKeyword, "true", {}, 0, 4},
        TokenCase{"name", "/Type ", kPdfTokenName, "Type", {}, 0, 5},
        TokenCase{"name hex escape", "/A#20B", kPdfTokenName, "A B", {}, 0, 6},
        TokenCase{"name escape upper/lower", "/#4a#4B", kPdfTokenName, "JK", {}, 0, 7},
        TokenCase{"name escape to NUL", "/a#00b", kPdfTokenName, std::string("a\0b", 3), {}, 0, 6},
        TokenCase{"name short escape at end", "/A#2", kPdfTokenName, "A#2", {}, 0, 4},
        TokenCase{"name bad escape", "/A#zz", kPdfTokenName, "A#zz", {}, 0, 5},
        TokenCase{"empty name", "/ x", kPdfTokenName, "", {}, 0, 1},
        TokenCase{"name ends at delimiter", "/A(b)", kPdfTokenName, "A", {}, 0, 2},
        TokenCase{"literal nested", "(a(b)c)", kPdfTokenLiteralString, "", B("a(b)c"), 0, 7},
        TokenCase{"literal escapes", "(\\n\\r\\t\\b\\f\\(\\)\\\\)", kPdfTokenLiteralString, "",
                  B("\n\r\t\b\f()\\"), 0, 18},
        TokenCase{"escaped parenthesis does not nest", "(a\\(b)", kPdfTokenLiteralString, "", B("a(b"), 0, 6},
        TokenCase{"line continuation CRLF", "(a\\\r\nb)", kPdfTokenLiteralString, "", B("ab"), 0, 7},
        TokenCase{"line continuation CR", "(a\\\rb)", kPdfTokenLiteralString, "", B("ab"), 0, 6},
        TokenCase{"line continuation LF", "(a\\\nb)", kPdfTokenLiteralString, "", B("ab"), 0, 6},
        TokenCase{"raw CRLF kept", "(a\r\nb)", kPdfTokenLiteralString, "", B("a\r\nb"), 0, 6},
        TokenCase{"octal three digits", "(\\101)", kPdfTokenLiteralString, "", B("A"), 0, 6},
        TokenCase{"octal one digit", "(\\0)", kPdfTokenLiteralString, "", {0}, 0, 4},
        TokenCase{"octal stops at fourth digit", "(\\1011)", kPdfTokenLiteralString, "", B("A1"), 0, 7},
        TokenCase{"octal stops at non-octal", "(\\18)", kPdfTokenLiteralString, "", {1, '8'}, 0, 5},
        TokenCase{"octal modulo 256", "(\\777)", kPdfTokenLiteralString, "", {0xFF}, 0, 6},
        TokenCase{"unknown escape keeps byte", "(\\q)", kPdfTokenLiteralString, "", B("q"), 0, 4},
        TokenCase{"empty literal", "()", kPdfTokenLiteralString, "", {}, 0, 2},
        TokenCase{"hex pairs", "<4142>", kPdfTokenHexString, "", B("AB"), 0, 6},
        TokenCase{"hex odd digit", "<41 4>", kPdfTokenHexString, "", {0x41, 0x40}, 0, 6},
        TokenCase{"hex mixed case and white space", "<a B\n0c>", kPdfTokenHexString, "", {0xAB, 0x0C}, 0, 8},
        TokenCase{"hex empty", "<>", kPdfTokenHexString, "", {}, 0, 2},
        TokenCase{"dictionary open", "<<>>", kPdfTokenDictionaryOpen, "<<", {}, 0, 2},
        TokenCase{"dictionary close", " >>", kPdfTokenDictionaryClose, ">>", {}, 1, 3},
        TokenCase{"array open", "[1]", kPdfTokenArrayOpen, "[", {}, 0, 1},
        TokenCase{"array close", "]", kPdfTokenArrayClose, "]", {}, 0, 1}),
    [](const auto& info) {
      // GoogleTest accepts only letters, digits and underscores here and needs unique names, so
      // labels must still differ after replacement: "name escape upper/lower" becomes
      // name_escape_upper_lower.
      std::string name;
      // The cast matters because isalnum is undefined for negative char values.
      for (char ch : std::string(info.param.label)) name += std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
      return name;
    });

// The position after a failure is part of the contract: just past the offending byte, or at the
// end of the input for an unterminated string. In "<41G2>" the G is at offset 3, so the lexer
// stops at 4.
struct ErrorCase {
  std::string input;
  const char* message;
  std::size_t position_after;
};

TEST(LexerErrors, EachFailureHasCodeTwoMessageAndPosition) {
  const ErrorCase cases[] = {
      {"  )", "Unexpected ')' PDF delimiter", 3},
      {"> ", "Unexpected '>' PDF delimiter", 1},
      {"{", "Unexpected PDF brace delimiter", 1},
      {" }", "Unexpected PDF brace delimiter", 2},
      {"(abc", "Unterminated literal PDF string", 4},
      {"(a(b)", "Unterminated literal PDF string", 5},
      {"(abc\\", "Unterminated literal PDF string", 5},
      {"<41G2>", "Invalid digit in PDF hex string", 4},
      {"<4142", "Unterminated PDF hex string", 5},
  };
  for (const ErrorCase& c : cases) {
    // Adds the input to any failure message, since all rows share the same assertions.
    SCOPED_TRACE(c.input);
    PdfLexer lexer = CreatePdfLexer(Span(c.input));
    auto token = NextPdfToken(lexer);
    // A failure here leaves the whole test, so later rows do not run.
    ASSERT_FALSE(token);
    EXPECT_EQ(token.code(), core::MalformedPdf);
    EXPECT_EQ(token.message(), c.message);
    EXPECT_EQ(lexer.position, c.position_after);
  }
}

TEST(Lexer, SequenceOfTokensWithStarts) {
  // The reference "3 0 R" comes out as two integers and a keyword, not as one token. The comment
  // yields nothing: ">>" starts at 29 and the next token is the string at 39.
  const std::string input = "<< /Type /Page /Kids [3 0 R] >> % tail\n(x) <00> endobj";
  PdfLexer lexer = CreatePdfLexer(Span(input));
  std::vector<std::pair<std::int32_t, std::size_t>> seen;
  for (;;) {
    auto token = NextPdfToken(lexer);
    ASSERT_TRUE(token) << token.message();
    // Recorded before the end check, so the expected list finishes with the end token.
    seen.emplace_back(token->kind, token->start);
    if (token->kind == kPdfTokenEnd) break;
  }
  const std::vector<std::pair<std::int32_t, std::size_t>> expected = {
      {kPdfTokenDictionaryOpen, 0}, {kPdfTokenName, 3},       {kPdfTokenName, 9},       {kPdfTokenName, 15},
      {kPdfTokenArrayOpen, 21},     {kPdfTokenInteger, 22},   {kPdfTokenInteger, 24},   {kPdfTokenKeyword, 26},
      {kPdfTokenArrayClose, 27},    {kPdfTokenDictionaryClose, 29}, {kPdfTokenLiteralString, 39},
      {kPdfTokenHexString, 43},     {kPdfTokenKeyword, 48},   {kPdfTokenEnd, input.size()}};
  EXPECT_EQ(seen, expected);
  // The end of data repeats.
  auto again = NextPdfToken(lexer);
  ASSERT_TRUE(again);
  EXPECT_EQ(again->kind, kPdfTokenEnd);
  EXPECT_EQ(again->start, input.size());
}

// With "12 )", the number ends at 2. The second peek must pass the blank to meet the stray
// parenthesis, yet the position has to be 2 again afterwards.
TEST(Lexer, PeekRestoresPositionOnSuccessAndFailure) {
  const std::string input = "12 )";
  PdfLexer lexer = CreatePdfLexer(Span(input));
  auto peeked = PeekPdfToken(lexer);
  ASSERT_TRUE(peeked);
  EXPECT_EQ(lexer.position, 0u);
  auto taken = NextPdfToken(lexer);
  ASSERT_TRUE(taken);
  EXPECT_EQ(taken->text, peeked->text);
  EXPECT_EQ(taken->start, peeked->start);
  EXPECT_EQ(lexer.position, 2u);
  auto failed = PeekPdfToken(lexer);
  EXPECT_FALSE(failed);
  EXPECT_EQ(lexer.position, 2u);
}

TEST(Lexer, CreateAndSeekClampToTheData) {
  const std::string input = "abc";
  // A start offset beyond the three bytes becomes 3, so the first token is the end token.
  PdfLexer lexer = CreatePdfLexer(Span(input), 99);
  EXPECT_EQ(lexer.position, 3u);
  auto token = NextPdfToken(lexer);
  ASSERT_TRUE(token);
  EXPECT_EQ(token->kind, kPdfTokenEnd);
  // Seeking back after the end must make the lexer produce tokens again; from offset 1 it reads
  // "bc".
  SeekPdfLexer(lexer, 1);
  token = NextPdfToken(lexer);
  ASSERT_TRUE(token);
  EXPECT_EQ(token->text, "bc");
  SeekPdfLexer(lexer, 1000);
  EXPECT_EQ(lexer.position, 3u);
}

TEST(Lexer, CharacterClasses) {
  // The length of 6 is required: without it the leading NUL would make the string empty.
  const std::string white("\0\t\n\f\r ", 6);
  const std::string delimiters = "%()/<>[]{}";
  // The counter is an int because an 8-bit one would wrap before reaching 256 and the loop would
  // not finish.
  for (int b = 0; b < 256; ++b) {
    const char c = static_cast<char>(b);
    EXPECT_EQ(IsPdfWhitespace(static_cast<std::uint8_t>(b)), white.find(c) != std::string::npos) << b;
    EXPECT_EQ(IsPdfDelimiter(static_cast<std::uint8_t>(b)), delimiters.find(c) != std::string::npos) << b;
  }
}

}  // namespace
}  // namespace nxpdf::pdf
