/*
 * Turns the bytes of a PDF string into UTF-8. DecodeTextString looks for a byte-order mark and
 * passes the bytes after it to the Unicode helpers; without a mark it looks up each byte in
 * kPdfDoc, a table built at compile time that PdfDocEncodingToUnicode also reads. In that table 0
 * stands for an undefined byte, except at index 0.
 */
#include "syntax/text_string.h"

#include <array>

namespace nxpdf::pdf {

namespace {

constexpr std::uint32_t kReplacement = 0xFFFD;

// PDFDocEncoding (ISO 32000-1, Annex D): 0x00-0x17 are the C0 controls,
// 0x18-0x1F spacing diacritics, 0x20-0x7E ASCII, 0x80-0x9E typographic
// marks, 0xA0 the euro sign, 0xA1-0xFF Latin-1; 0x7F, 0x9F and 0xAD are
// undefined.
constexpr std::array<std::uint16_t, 256> MakePdfDocTable() {
  // Starts all zero; 0x7F and 0x9F are never written, which leaves them marked undefined.
  std::array<std::uint16_t, 256> t{};
  for (unsigned i = 0; i < 0x18; ++i) t[i] = static_cast<std::uint16_t>(i);
  constexpr std::uint16_t k18[8] = {0x02D8, 0x02C7, 0x02C6, 0x02D9, 0x02DD, 0x02DB, 0x02DA, 0x02DC};
  for (unsigned i = 0; i < 8; ++i) t[0x18 + i] = k18[i];
  for (unsigned i = 0x20; i < 0x7F; ++i) t[i] = static_cast<std::uint16_t>(i);
  constexpr std::uint16_t k80[31] = {0x2022, 0x2020, 0x2021, 0x2026, 0x2014, 0x2013, 0x0192, 0x2044,
                                     0x2039, 0x203A, 0x2212, 0x2030, 0x201E, 0x201C, 0x201D, 0x2018,
                                     0x2019, 0x201A, 0x2122, 0xFB01, 0xFB02, 0x0141, 0x0152, 0x0160,
                                     0x0178, 0x017D, 0x0131, 0x0142, 0x0153, 0x0161, 0x017E};
  for (unsigned i = 0; i < 31; ++i) t[0x80 + i] = k80[i];
  t[0xA0] = 0x20AC;
  for (unsigned i = 0xA1; i < 0x100; ++i) t[i] = i == 0xAD ? 0 : static_cast<std::uint16_t>(i);
  return t;
}
constexpr std::array<std::uint16_t, 256> kPdfDoc = MakePdfDocTable();

// The body after a byte-order mark; an odd final byte is lost to U+FFFD.
void DecodeUtf16(std::span<const std::uint8_t> bytes, bool big_endian, std::string& out) {
  // Needs at least the two bytes of the mark; DecodeTextString checks that first.
  const auto body = bytes.subspan(2);
  core::AppendUtf16Text(body, big_endian, out);
  // FE FF 00 41 42 gives "A" and then U+FFFD for the lone 42.
  if (body.size() % 2 != 0) core::AppendUtf8CodePoint(out, kReplacement);
}

}  // namespace

std::uint16_t PdfDocEncodingToUnicode(std::uint8_t byte) noexcept { return kPdfDoc[byte]; }

std::string DecodeTextString(std::span<const std::uint8_t> bytes) {
  const std::size_t n = bytes.size();
  std::string out;
  // The length is tested before the bytes are read; an empty string falls to the last branch and
  // stays empty.
  if (n >= 2 && bytes[0] == 0xFE && bytes[1] == 0xFF) {
    out.reserve(n);
    DecodeUtf16(bytes, true, out);
  } else if (n >= 2 && bytes[0] == 0xFF && bytes[1] == 0xFE) {
    out.reserve(n);
    DecodeUtf16(bytes, false, out);
  } else if (n >= 3 && bytes[0] == 0xEF && bytes[1] == 0xBB && bytes[2] == 0xBF) {
    out.reserve(n - 3);
    core::AppendSanitizedUtf8(bytes.subspan(3), out);
  } else {
    out.reserve(n);
    for (const std::uint8_t b : bytes) {
      const std::uint16_t u = kPdfDoc[b];
      // A zero entry means undefined, but byte 0x00 truly maps to U+0000 and must pass.
      if (u == 0 && b != 0) {
        core::AppendUtf8CodePoint(out, kReplacement);
      } else {
        core::AppendUtf8CodePoint(out, u);
      }
    }
  }
  return out;
}

}  // namespace nxpdf::pdf
