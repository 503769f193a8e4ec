/*
 * Checks the conversions between UTF-8 and UTF-16 against fixed vectors. The functions treat bad
 * input differently: Utf8ToWide puts U+FFFD in its place, WideToUtf8 throws std::runtime_error on
 * a surrogate without its partner, and WideToUtf8Replacing writes U+FFFD for such a surrogate
 * instead. Valid text has to survive the trip to UTF-16 and back byte for byte.
 */
#include "platform/wide_string.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

namespace nxdesk {
namespace {

struct DecodeCase {
  const char* name;
  std::string utf8;
  wstring expected;
};

// Expected values are what Python's bytes.decode("utf-8", "replace") gives
// for the same bytes: one U+FFFD per maximal ill-formed subpart.
TEST(Utf8ToWideTest, MatchesKnownDecodings) {
  // Some literals are split in two because a \x escape takes in every hex digit after it: "\x82A"
  // would be one escape, not a byte followed by A. The embedded nul row passes a length, since a
  // bare literal would end at the nul.
  const DecodeCase cases[] = {
      {"empty", "", u""},
      {"ascii", "abc", u"abc"},
      {"two byte", "\xC3\xA9", u"\u00E9"},
      {"three byte", "\xE4\xB8\xAD\xE6\x96\x87", u"\u4E2D\u6587"},
      {"four byte becomes a pair", "\xF0\x9F\x98\x80", u"\xD83D\xDE00"},
      {"highest code point", "\xF4\x8F\xBF\xBF", u"\xDBFF\xDFFF"},
      {"stray continuation", "a\x80z", u"a\uFFFDz"},
      {"invalid lead bytes", "\xC0\x80\xFF", u"\uFFFD\uFFFD\uFFFD"},
      {"truncated three byte", "\xE2\x82", u"\uFFFD"},
      {"truncated before ascii", "\xE2\x82" "A", u"\uFFFD" "A"},
      {"truncated four byte in text", "a\xF0\x9F\x98" "b", u"a\uFFFD" "b"},
      {"encoded surrogate", "\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD"},
      {"overlong three byte", "\xE0\x80\xAF", u"\uFFFD\uFFFD\uFFFD"},
      {"above U+10FFFF", "\xF4\x90\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD"},
      {"lead then new lead", "\xC3\xC3\xA9", u"\uFFFD\u00E9"},
      {"embedded nul", std::string("a\0b", 3), wstring(u"a\0b", 3)},
  };
  for (const DecodeCase& c : cases) {
    EXPECT_EQ(Utf8ToWide(c.utf8), c.expected) << c.name;
  }
}

TEST(WideToUtf8Test, EncodesKnownVectors) {
  EXPECT_EQ(WideToUtf8(u""), "");
  EXPECT_EQ(WideToUtf8(u"abc"), "abc");
  EXPECT_EQ(WideToUtf8(u"\u00E9"), "\xC3\xA9");
  EXPECT_EQ(WideToUtf8(u"\u4E2D\u6587"), "\xE4\xB8\xAD\xE6\x96\x87");
  EXPECT_EQ(WideToUtf8(u"\xD83D\xDE00"), "\xF0\x9F\x98\x80");
  EXPECT_EQ(WideToUtf8(u"\xDBFF\xDFFF"), "\xF4\x8F\xBF\xBF");
  EXPECT_EQ(WideToUtf8(u"\uFFFD"), "\xEF\xBF\xBD");
}

TEST(WideToUtf8Test, LoneSurrogateIsRefused) {
  const wstring bad[] = {
      wstring(u"\xD800", 1),            // high at the end
      wstring(u"a\xDC00z", 3),          // low alone
      wstring(u"\xD800" u"a", 2),       // high before a non-surrogate
      wstring(u"\xDC00\xD800", 2),      // pair in the wrong order
      wstring(u"\xD83D\xD83D\xDE00", 3) // a high before a valid pair
  };
  for (const wstring& text : bad) {
    try {
      (void)WideToUtf8(text);
      ADD_FAILURE() << "accepted a text of " << text.size() << " units";
    } catch (const std::runtime_error& error) {
      EXPECT_STREQ(error.what(), "Invalid Unicode text");
    }
  }
}

TEST(WideToUtf8Test, ValidTextRoundTrips) {
  const std::string text = "Gr\xC3\xBC\xC3\x9F" "e \xE4\xB8\xAD \xF0\x9F\x98\x80 ;\"'";
  EXPECT_EQ(WideToUtf8(Utf8ToWide(text)), text);
}

}  // namespace
}  // namespace nxdesk

namespace nxdesk {
namespace {

TEST(WideToUtf8ReplacingTest, LoneSurrogateBecomesReplacementCharacter) {
  EXPECT_EQ(WideToUtf8Replacing(wstring(u"a\xD800z", 3)), "a\xEF\xBF\xBDz");
  // Units are replaced one by one, so the reversed pair gives two U+FFFD, six bytes in all.
  EXPECT_EQ(WideToUtf8Replacing(wstring(u"\xDC00\xD800", 2)), "\xEF\xBF\xBD\xEF\xBF\xBD");
  EXPECT_EQ(WideToUtf8Replacing(u"\xD83D\xDE00"), "\xF0\x9F\x98\x80");
}

}  // namespace
}  // namespace nxdesk
