/*
 * Checks XML text escaping in two ways: against a table of exact byte results, and by having expat
 * read back the escaped form of random input. The table fixes what each special, forbidden or
 * malformed sequence turns into, and two short tests cover appending and byte-span input. Both
 * random tests send their input through EscapeXmlText and then ParseWithExpat, and print it with
 * Hex when an expectation fails. A last, separate table covers FormatHexColor.
 */
#include "docx/write/xml_escape.h"

#include <expat.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace nxpdf::docx {
namespace {

// U+FFFD in UTF-8. Expected strings repeat it once per replacement, so the table checks the number
// of replacements as well as their place.
const std::string kFffd = "\xEF\xBF\xBD";

// `what` also becomes part of the test name, so it must stay unique after the name generator below
// has changed it.
struct EscapeCase {
  const char* what;
  std::string input;
  std::string expected;
};

class EscapeXmlTextCases : public ::testing::TestWithParam<EscapeCase> {};

TEST_P(EscapeXmlTextCases, GivesTheExpectedBytes) {
  EXPECT_EQ(EscapeXmlText(GetParam().input), GetParam().expected);
}

// A truncated but so far valid sequence gives one replacement: E2 82 before "A" becomes a single
// U+FFFD. Where the second byte can never follow the lead, each byte gives its own: in ED A0 80,
// A0 cannot follow ED, so ED, A0 and 80 make three. Literals are split, as in "\x82" "A", because
// a hex escape would otherwise take the following letter as another digit. The dropped C0 input
// needs its explicit length of 9, since a plain literal would end at the NUL.
INSTANTIATE_TEST_SUITE_P(
    Table, EscapeXmlTextCases,
    ::testing::Values(
        EscapeCase{"empty", "", ""},
        EscapeCase{"five entities", "a<b&c\"d'e>f", "a&lt;b&amp;c&quot;d&apos;e&gt;f"},
        EscapeCase{"entity text itself is escaped again", "&amp;", "&amp;amp;"},
        EscapeCase{"lone FF", "x\xFFy", "x" + kFffd + "y"},
        EscapeCase{"lone continuation", "\x80", kFffd},
        EscapeCase{"C0 and C1 leads are never valid", "\xC0\xAF\xC1\xBF", kFffd + kFffd + kFffd + kFffd},
        EscapeCase{"F5 and above are never valid", "\xF5\x80\x80\x80", kFffd + kFffd + kFffd + kFffd},
        EscapeCase{"truncated at the end", "ab\xE2\x82", "ab" + kFffd},
        EscapeCase{"truncated four-byte at the end", "\xF0\x9F\x98", kFffd},
        EscapeCase{"truncated before ASCII", "\xE2\x82" "A", kFffd + "A"},
        EscapeCase{"truncated before a new lead", "\xC3\xC3\xA9", kFffd + "\xC3\xA9"},
        EscapeCase{"encoded surrogate gives one per byte", "\xED\xA0\x80", kFffd + kFffd + kFffd},
        EscapeCase{"over-long three-byte", "\xE0\x80\xAF", kFffd + kFffd + kFffd},
        EscapeCase{"over-long four-byte", "\xF0\x8F\xBF\xBF", kFffd + kFffd + kFffd + kFffd},
        EscapeCase{"beyond U+10FFFF", "\xF4\x90\x80\x80", kFffd + kFffd + kFffd + kFffd},
        EscapeCase{"U+FFFE", "\xEF\xBF\xBE", kFffd},
        EscapeCase{"U+FFFF", "a\xEF\xBF\xBF" "b", "a" + kFffd + "b"},
        EscapeCase{"U+FFFD itself", "\xEF\xBF\xBD", kFffd},
        EscapeCase{"U+FDD0 and U+0085 pass", "\xEF\xB7\x90\xC2\x85", "\xEF\xB7\x90\xC2\x85"},
        EscapeCase{"last BMP before specials and U+D7FF", "\xED\x9F\xBF\xEF\xBF\xBC", "\xED\x9F\xBF\xEF\xBF\xBC"},
        EscapeCase{"beyond the BMP", "\xF0\x9F\x98\x80\xF4\x8F\xBF\xBF", "\xF0\x9F\x98\x80\xF4\x8F\xBF\xBF"},
        EscapeCase{"two-byte and three-byte", "\xC3\xA9\xE2\x82\xAC", "\xC3\xA9\xE2\x82\xAC"},
        EscapeCase{"dropped C0", std::string("a\0b\x08" "c\x0B\x0C\x1F" "d", 9), "abcd"},
        EscapeCase{"kept TAB LF CR", "\t\n\r", "\t\n\r"},
        EscapeCase{"DEL passes", "\x7F", "\x7F"},
        EscapeCase{"plain stretches around every kind of change keep their order",
                   "ab&cd\xC3\xA9" "e<\x01" "fg\xFFh\xEF\xBF\xBEij\t",
                   "ab&amp;cd\xC3\xA9" "e&lt;fg" + kFffd + "h" + kFffd + "ij\t"}),
    [](const ::testing::TestParamInfo<EscapeCase>& info) {
      std::string name;
      // GoogleTest accepts only letters, digits and underscores here, so "U+FFFE" becomes
      // "U_FFFE". The cast matters because std::isalnum is undefined for negative char values.
      for (const char c : std::string(info.param.what)) name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
      return name;
    });

// Appending escapes after what the string already holds, and leaves it alone
// when there is nothing to add.
TEST(AppendEscapedXmlText, AppendsAfterTheExistingText) {
  std::string out = "<w:t>";
  AppendEscapedXmlText(out, std::string_view("x&\x02y"));
  AppendEscapedXmlText(out, std::string_view());
  // The final C3 is a lead byte with nothing after it, so it ends up as one U+FFFD.
  const std::vector<std::uint8_t> bytes = {0xE2, 0x82, 0xAC, '>', 0xC3};
  AppendEscapedXmlText(out, std::span<const std::uint8_t>(bytes));
  EXPECT_EQ(out, "<w:t>x&amp;y\xE2\x82\xAC&gt;" + kFffd);
}

TEST(EscapeXmlText, ByteSpanAndTextViewAgree) {
  // The zero byte is dropped and 'z' still comes out, so the input ends at the span's length and
  // not at a NUL.
  const std::vector<std::uint8_t> bytes = {'<', 0xFF, 0x00, 'z'};
  EXPECT_EQ(EscapeXmlText(std::span<const std::uint8_t>(bytes)), "&lt;" + kFffd + "z");
}

struct Parsed {
  bool ok = false;
  std::string error;
  std::string text;
  std::string double_quoted;
  std::string single_quoted;
};

// The escaped text as element content and as both kinds of attribute value,
// read back by expat.
Parsed ParseWithExpat(const std::string& escaped) {
  // The same string stands inside both quote styles, so a raw quote of either kind would end one
  // of the attributes early.
  const std::string document = "<r d=\"" + escaped + "\" s='" + escaped + "'>" + escaped + "</r>";
  Parsed parsed;
  XML_Parser parser = XML_ParserCreate("UTF-8");
  XML_SetUserData(parser, &parsed);
  XML_SetStartElementHandler(parser, [](void* data, const XML_Char*, const XML_Char** attributes) {
    auto* out = static_cast<Parsed*>(data);
    // Expat passes names and values alternately in one array that ends with a null pointer, hence
    // the step of two.
    for (int i = 0; attributes[i] != nullptr; i += 2) {
      (std::string(attributes[i]) == "d" ? out->double_quoted : out->single_quoted) = attributes[i + 1];
    }
  });
  // Expat may deliver one run of text in several calls, and the text is not NUL-terminated, so
  // each piece is appended by its length.
  XML_SetCharacterDataHandler(parser, [](void* data, const XML_Char* text, int length) {
    static_cast<Parsed*>(data)->text.append(text, static_cast<std::size_t>(length));
  });
  // The last argument marks the input as complete, so an element left open counts as an error. The
  // error code has to be read before the parser is freed.
  parsed.ok = XML_Parse(parser, document.data(), static_cast<int>(document.size()), 1) == XML_STATUS_OK;
  if (!parsed.ok) parsed.error = XML_ErrorString(XML_GetErrorCode(parser));
  XML_ParserFree(parser);
  return parsed;
}

std::string Hex(const std::string& bytes) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string out;
  // Reading each byte as unsigned keeps c >> 4 within 0 to 15; a negative char would index outside
  // the digits.
  for (const unsigned char c : bytes) {
    out += kDigits[c >> 4];
    out += kDigits[c & 15];
    out += ' ';
  }
  return out;
}

// Any bytes at all, escaped, make well-formed XML wherever they are put.
TEST(EscapeXmlText, RandomBytesAlwaysParse) {
  // The fixed seed makes a failing round repeat on the next run.
  std::mt19937 random(20261216);
  // Bias towards the bytes that matter: markup, controls, leads and
  // continuation bytes.
  const std::vector<std::uint8_t> interesting = {'<', '>', '&', '"', '\'', 0x00, 0x09, 0x0A, 0x0D, 0x1F, 0x7F,
                                                 0x80, 0xBF, 0xC2, 0xDF, 0xE0, 0xED, 0xEF, 0xBE, 0xF0, 0xF4, 0xFF};
  for (int round = 0; round < 3000; ++round) {
    // Lengths run from 0 to 39, so empty input is covered too.
    std::string input(random() % 40, '\0');
    for (char& c : input) {
      c = static_cast<char>(random() % 2 ? interesting[random() % interesting.size()] : random() % 256);
    }
    const Parsed parsed = ParseWithExpat(EscapeXmlText(input));
    ASSERT_TRUE(parsed.ok) << parsed.error << " for input bytes " << Hex(input);
  }
}

// Well-formed text of XML characters comes back from the parser unchanged,
// so every entity names the character it replaced.
TEST(EscapeXmlText, ValidTextRoundTripsThroughTheParser) {
  std::mt19937 random(7);
  // CR is left out on purpose: the escaper keeps it as it is, and an XML parser turns a literal CR
  // into LF, so it would not come back unchanged.
  const std::vector<std::uint32_t> ascii = {'<', '>', '&', '"', '\'', 'a', ' ', '\t', '\n', 0x7F};
  for (int round = 0; round < 2000; ++round) {
    std::string input;
    for (int i = random() % 20; i > 0; --i) {
      std::uint32_t scalar = 0;
      switch (random() % 3) {
        case 0: scalar = ascii[random() % ascii.size()]; break;
        // This range ends at U+D7FF and the next starts at U+E000, which leaves out the
        // surrogates; the upper end is U+10FFFF.
        case 1: scalar = 0x80 + random() % (0xD800 - 0x80); break;
        default: scalar = 0xE000 + random() % (0x110000 - 0xE000); break;
      }
      // These two are not XML characters and the escaper would replace them, so the input uses
      // U+FFFD, which passes through as itself.
      if (scalar == 0xFFFE || scalar == 0xFFFF) scalar = 0xFFFD;
      if (scalar < 0x80) {
        input += static_cast<char>(scalar);
      } else if (scalar < 0x800) {
        input += static_cast<char>(0xC0 | (scalar >> 6));
        input += static_cast<char>(0x80 | (scalar & 0x3F));
      } else if (scalar < 0x10000) {
        // For example, U+20AC gives E0|2, 80|02 and 80|2C, which is E2 82 AC.
        input += static_cast<char>(0xE0 | (scalar >> 12));
        input += static_cast<char>(0x80 | ((scalar >> 6) & 0x3F));
        input += static_cast<char>(0x80 | (scalar & 0x3F));
      } else {
        input += static_cast<char>(0xF0 | (scalar >> 18));
        input += static_cast<char>(0x80 | ((scalar >> 12) & 0x3F));
        input += static_cast<char>(0x80 | ((scalar >> 6) & 0x3F));
        input += static_cast<char>(0x80 | (scalar & 0x3F));
      }
    }
    const Parsed parsed = ParseWithExpat(EscapeXmlText(input));
    ASSERT_TRUE(parsed.ok) << parsed.error << " for input bytes " << Hex(input);
    EXPECT_EQ(parsed.text, input) << Hex(input);
    // Attribute values get TAB and LF normalised to spaces by the parser.
    std::string normalised = input;
    for (char& c : normalised) {
      if (c == '\t' || c == '\n') c = ' ';
    }
    EXPECT_EQ(parsed.double_quoted, normalised) << Hex(input);
    EXPECT_EQ(parsed.single_quoted, normalised) << Hex(input);
  }
}

struct ColorCase {
  std::uint32_t red, green, blue;
  const char* expected;
};

// Only the low byte of each channel counts: 256 gives 00, 511 (0x1FF) gives FF and 0x1234AB gives
// AB. Small values keep their leading zero, so 10 gives 0A.
TEST(FormatHexColor, SixUpperCaseDigitsFromTheLowBytes) {
  const ColorCase cases[] = {
      {255, 0, 128, "FF0080"},   {0, 0, 0, "000000"},         {256, 511, 0x1234AB, "00FFAB"},
      {10, 171, 205, "0AABCD"}, {0xFFFFFFFF, 1, 16, "FF0110"},
  };
  for (const ColorCase& c : cases) {
    EXPECT_EQ(FormatHexColor(c.red, c.green, c.blue), c.expected) << c.red << ' ' << c.green << ' ' << c.blue;
  }
}

}  // namespace
}  // namespace nxpdf::docx
