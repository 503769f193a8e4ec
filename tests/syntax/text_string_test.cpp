/*
 * Checks how the bytes of a PDF text string become UTF-8. A leading byte mark selects UTF-16 in
 * either byte order or UTF-8, and without one each byte goes through PDFDocEncoding. Malformed
 * input gives U+FFFD while the text around it is kept. The decoder is tested with a table of byte
 * strings, the single-byte mapping over its 256 values.
 */
#include "syntax/text_string.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace nxpdf::pdf {
namespace {

// U+FFFD in UTF-8, three bytes for one replacement character.
const std::string kFffd = "\xEF\xBF\xBD";

std::vector<std::uint8_t> B(std::initializer_list<int> bytes) {
  std::vector<std::uint8_t> out;
  for (int b : bytes) out.push_back(static_cast<std::uint8_t>(b));
  return out;
}

struct DecodeCase {
  const char* label;
  std::vector<std::uint8_t> in;
  std::string out;
};

TEST(DecodeTextString, Table) {
  // The number of replacements is part of the contract. E4 B8 cut off by the end gives one, but E4
  // B8 followed by a letter gives one for each of the two bytes, and so do over-long forms and
  // encoded surrogates. A lone high surrogate followed by a single byte gives two: one for the
  // surrogate, one for the odd byte.
  const DecodeCase cases[] = {
      {"empty", {}, ""},
      {"UTF-16BE mark alone", B({0xFE, 0xFF}), ""},
      {"UTF-16BE odd byte", B({0xFE, 0xFF, 0x41}), kFffd},
      {"UTF-16BE odd byte after text", B({0xFE, 0xFF, 0x00, 0x41, 0x42}), "A" + kFffd},
      {"UTF-16BE pair", B({0xFE, 0xFF, 0xD8, 0x3D, 0xDE, 0x00}), "\xF0\x9F\x98\x80"},
      {"UTF-16BE high then letter", B({0xFE, 0xFF, 0xD8, 0x3D, 0x00, 0x41}), kFffd + "A"},
      {"UTF-16BE high at end", B({0xFE, 0xFF, 0x00, 0x41, 0xD8, 0x3D}), "A" + kFffd},
      {"UTF-16BE high then one byte", B({0xFE, 0xFF, 0xD8, 0x3D, 0xDE}), kFffd + kFffd},
      {"UTF-16BE lone low", B({0xFE, 0xFF, 0xDE, 0x00}), kFffd},
      {"UTF-16BE escape passes through", B({0xFE, 0xFF, 0x00, 0x1B, 0x00, 0x41, 0x00, 0x1B}), "\x1B" "A\x1B"},
      {"UTF-16LE", B({0xFF, 0xFE, 0x41, 0x00}), "A"},
      {"UTF-16LE pair", B({0xFF, 0xFE, 0x3D, 0xD8, 0x00, 0xDE}), "\xF0\x9F\x98\x80"},
      {"UTF-8 mark alone", B({0xEF, 0xBB, 0xBF}), ""},
      {"UTF-8 text", B({0xEF, 0xBB, 0xBF, 0xC3, 0xA9, 0x41}), "\xC3\xA9" "A"},
      // Text after a truncated sequence is kept.
      {"UTF-8 truncated then ASCII", B({0xEF, 0xBB, 0xBF, 0xE4, 0x41}), kFffd + "A"},
      {"UTF-8 truncated at end", B({0xEF, 0xBB, 0xBF, 0x41, 0xE4, 0xB8}), "A" + kFffd},
      {"UTF-8 over-long", B({0xEF, 0xBB, 0xBF, 0xE0, 0x80, 0x80}), kFffd + kFffd + kFffd},
      {"UTF-8 surrogate", B({0xEF, 0xBB, 0xBF, 0xED, 0xA0, 0x80}), kFffd + kFffd + kFffd},
      {"UTF-8 above U+10FFFF", B({0xEF, 0xBB, 0xBF, 0xF4, 0x90, 0x80, 0x80}), kFffd + kFffd + kFffd + kFffd},
      {"UTF-8 bad lead bytes", B({0xEF, 0xBB, 0xBF, 0xC0, 0xF5, 0x80}), kFffd + kFffd + kFffd},
      {"UTF-8 broken continuation", B({0xEF, 0xBB, 0xBF, 0xE4, 0xB8, 0x41, 0xE4, 0xB8, 0xAD}),
       kFffd + kFffd + "A\xE4\xB8\xAD"},
      {"UTF-8 four bytes", B({0xEF, 0xBB, 0xBF, 0xF0, 0x9F, 0x98, 0x80}), "\xF0\x9F\x98\x80"},
      {"PDFDoc bullet", B({0x80}), "\xE2\x80\xA2"},
      {"PDFDoc euro", B({0xA0}), "\xE2\x82\xAC"},
      {"PDFDoc breve", B({0x18}), "\xCB\x98"},
      {"PDFDoc tilde", B({0x1F}), "\xCB\x9C"},
      {"PDFDoc zcaron", B({0x9E}), "\xC5\xBE"},
      {"PDFDoc undefined", B({0x7F, 0x9F, 0xAD}), kFffd + kFffd + kFffd},
      {"PDFDoc NUL", B({0x41, 0x00}), std::string("A\0", 2)},
      {"PDFDoc Latin-1", B({0xE9, 0xFF}), "\xC3\xA9\xC3\xBF"},
      {"PDFDoc one FE byte", B({0xFE}), "\xC3\xBE"},
      {"PDFDoc controls", B({0x09, 0x17}), "\x09\x17"},
  };
  for (const DecodeCase& c : cases) {
    EXPECT_EQ(pdf::DecodeTextString(c.in), c.out) << c.label;
  }
}

TEST(PdfDocEncoding, WholeTableAgreesWithTheRules) {
  // The counter is an int because an 8-bit one would wrap at 255 and the loop would not end.
  for (int b = 0; b < 256; ++b) {
    const std::uint16_t u = pdf::PdfDocEncodingToUnicode(static_cast<std::uint8_t>(b));
    if (b < 0x18 || (b >= 0x20 && b < 0x7F) || (b >= 0xA1 && b != 0xAD)) {
      EXPECT_EQ(u, b) << b;
    } else if (b == 0x7F || b == 0x9F || b == 0xAD) {
      // Zero marks an undefined byte, yet byte 0 maps to 0 as well. The decoder has to tell them
      // apart: the table above expects NUL for byte 0 and U+FFFD for 7F.
      EXPECT_EQ(u, 0) << b;
    } else {
      // Left here are 18 to 1F, 80 to 9E and A0; A0, for example, is the euro sign, U+20AC.
      EXPECT_GT(u, 0xFF) << b;  // the remapped ranges leave Latin-1
    }
  }
}

}  // namespace
}  // namespace nxpdf::pdf
