// PDF text strings to UTF-8.
//
// A text string is PDFDocEncoding, UTF-16 with a byte-order mark, or UTF-8
// with a byte-order mark. Decoding never fails: every defect becomes U+FFFD.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "base/unicode.h"

namespace nxpdf::pdf {

// The raw bytes of a PDF string object (after decryption) as UTF-8 text:
// FE FF → UTF-16BE, FF FE → UTF-16LE, EF BB BF → UTF-8, else PDFDocEncoding.
std::string DecodeTextString(std::span<const std::uint8_t> bytes);

// The Unicode value of one PDFDocEncoding byte, or 0 where the encoding
// defines none (0x7F, 0x9F, 0xAD; 0x00 maps to U+0000 and is also 0).
std::uint16_t PdfDocEncodingToUnicode(std::uint8_t byte) noexcept;

}  // namespace nxpdf::pdf
