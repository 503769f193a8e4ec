/*
 * Tests the writing, reading, repairing and escaping of UTF-8 text at byte level. Code points that
 * cannot be encoded become the replacement character, while the reader reports a defect as a
 * missing scalar plus the number of bytes to pass over. Escaping works on single bytes instead of
 * characters, so its output is plain printable ASCII.
 */
#include "base/unicode.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

namespace nxpdf::core {
namespace {

// U+FFFD, the replacement character, in its three UTF-8 bytes.
const std::string kFffd = "\xEF\xBF\xBD";

// Takes ints so that tables can list values such as 0xC3 without a narrowing error in the braces.
std::vector<std::uint8_t> B(std::initializer_list<int> bytes) {
  std::vector<std::uint8_t> out;
  for (int b : bytes) out.push_back(static_cast<std::uint8_t>(b));
  return out;
}

TEST(Utf8Writers, BoundariesAndReplacements) {
  struct Case {
    std::uint32_t scalar;
    std::string bytes;
  };
  // Both sides of each length step are listed: 0x7F is the last one-byte value and 0x80 the first
  // of two bytes, and likewise at 0x7FF/0x800 and 0xFFFF/0x10000. Surrogates and values above
  // 0x10FFFF give the replacement.
  const Case cases[] = {
      {0x00, std::string(1, '\0')}, {0x7F, "\x7F"},         {0x80, "\xC2\x80"},
      {0x7FF, "\xDF\xBF"},          {0x800, "\xE0\xA0\x80"}, {0xFFFF, "\xEF\xBF\xBF"},
      {0x10000, "\xF0\x90\x80\x80"}, {0x10FFFF, "\xF4\x8F\xBF\xBF"},
      {0xD800, kFffd},              {0xDFFF, kFffd},         {0x110000, kFffd},
      {0xFFFFFFFF, kFffd},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(EncodeUtf8CodePoint(c.scalar), c.bytes) << std::hex << c.scalar;
    std::string appended = "x";
    // The append form must add to the text already there and agree with the form that returns a
    // string.
    AppendUtf8CodePoint(appended, c.scalar);
    EXPECT_EQ(appended, "x" + c.bytes);
  }
}

TEST(SanitizeUtf8Text, KeepsValidTextByteForByte) {
  const std::string valid = "plain \xC3\xA9 \xE4\xB8\xAD \xF0\x9F\x98\x80 \xEF\xBF\xBD";
  const std::vector<std::uint8_t> bytes(valid.begin(), valid.end());
  EXPECT_EQ(SanitizeUtf8Text(bytes), valid);
}

// What a caller passes over decides whether the bytes after a defect are
// read again: a broken sequence gives up its lead only, unless the data ends.
TEST(ReadUtf8Sequence, ScalarAndLengthToPassOver) {
  // In the row E4 B8 41 the length is 1, so a caller next meets B8 as a stray byte and then still
  // reads 41 as "A". In the row that ends early, both remaining bytes are passed over.
  struct Case {
    const char* label;
    std::vector<std::uint8_t> bytes;
    std::size_t at;
    std::optional<std::uint32_t> scalar;
    std::size_t length;
  };
  const Case cases[] = {
      {"ASCII", B({0x41, 0xC3}), 0, 0x41, 1},
      {"two bytes", B({0xC3, 0xA9}), 0, 0xE9, 2},
      {"four bytes at an offset", B({0x41, 0xF0, 0x9F, 0x98, 0x80}), 1, 0x1F600, 4},
      {"stray continuation", B({0x80}), 0, std::nullopt, 1},
      {"over-long", B({0xE0, 0x80, 0x80}), 0, std::nullopt, 1},
      {"surrogate", B({0xED, 0xA0, 0x80}), 0, std::nullopt, 1},
      {"broken by a new lead", B({0xE4, 0xB8, 0x41}), 0, std::nullopt, 1},
      {"cut short by the end", B({0x41, 0xE4, 0xB8}), 1, std::nullopt, 2},
  };
  for (const Case& c : cases) {
    const Utf8Sequence sequence = ReadUtf8Sequence(c.bytes, c.at);
    EXPECT_EQ(sequence.scalar, c.scalar) << c.label;
    EXPECT_EQ(sequence.length, c.length) << c.label;
  }
}

// Messages carry names and tokens of the file: a terminal must not obey
// them and a UTF-8 reader must accept them.
TEST(EscapeMessageText, PrintableAsciiStaysAndEveryOtherByteIsEscaped) {
  struct Case {
    std::string text;
    std::string escaped;
  };
  for (const Case& c : std::vector<Case>{
           {"Skipping PDF Pattern /P1: ok ~", "Skipping PDF Pattern /P1: ok ~"},
           {"text '\x1b[2J\x1b]0;owned\x07'", "text '\\x1B[2J\\x1B]0;owned\\x07'"},
           {std::string("font /A\0B", 9), "font /A\\x00B"},
           {"caf\xC3\xA9 \xFF\xFE \x7F\n\t", "caf\\xC3\\xA9 \\xFF\\xFE \\x7F\\x0A\\x09"},
           {"", ""}}) {
    const std::string escaped = EscapeMessageText(c.text);
    EXPECT_EQ(escaped, c.escaped);
    // Bytes from 0x80 up fail this test whether char is signed or not: they are either negative or
    // above 0x7E.
    EXPECT_TRUE(std::all_of(escaped.begin(), escaped.end(), [](char ch) { return ch >= 0x20 && ch <= 0x7E; }));
  }
}

}  // namespace
}  // namespace nxpdf::core
