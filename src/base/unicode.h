// UTF-8 and UTF-16 readers and writers shared by the whole engine: text
// strings, font names, ToUnicode values and file paths all go through them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace nxpdf::core {

// Appends the UTF-8 form of a scalar: 1 byte below U+0080, 2 below U+0800,
// 3 below U+10000, 4 up to U+10FFFF. Surrogates and values above U+10FFFF
// append U+FFFD (EF BF BD).
void AppendUtf8CodePoint(std::string& text, std::uint32_t scalar);

// Appends any value up to U+10FFFF in the UTF-8 bit layout, surrogates
// included (they become three-byte forms). Only for keys that must stay
// faithful to the bytes of a file; text uses AppendUtf8CodePoint.
void AppendUtf8CodePointUnchecked(std::string& text, std::uint32_t value);

// What AppendUtf8CodePoint would append to an empty string.
std::string EncodeUtf8CodePoint(std::uint32_t scalar);

// Appends UTF-16 code units as UTF-8: surrogate pairs combine, an unpaired
// surrogate becomes U+FFFD. An odd final byte is not read; what it means is
// the caller's choice.
void AppendUtf16Text(std::span<const std::uint8_t> units, bool big_endian, std::string& out);

// One UTF-8 sequence read from bytes[at] (at < bytes.size()). A well-formed
// sequence gives its scalar and length. An ill-formed one (stray
// continuation byte, over-long form, surrogate, value above U+10FFFF, a
// continuation byte missing) gives no scalar and the bytes to pass over: the
// lead alone, or all of a sequence that the end of the data cuts short.
struct Utf8Sequence {
  std::optional<std::uint32_t> scalar;
  std::size_t length = 1;
};
Utf8Sequence ReadUtf8Sequence(std::span<const std::uint8_t> bytes, std::size_t at);

// Copies well-formed UTF-8 and replaces every ill-formed sequence (stray
// continuation bytes, over-long forms, surrogates, values above U+10FFFF,
// truncated sequences) with U+FFFD, then carries on with the next byte.
std::string SanitizeUtf8Text(std::span<const std::uint8_t> bytes);
// The same, appended to out.
void AppendSanitizedUtf8(std::span<const std::uint8_t> bytes, std::string& out);

// A message fit for a terminal and for any UTF-8 reader: printable ASCII
// (0x20..0x7E) is kept, every other byte (controls, escape sequences, bytes
// of the PDF that are not ASCII) becomes \xNN with two upper-case digits.
std::string EscapeMessageText(std::string_view text);

}  // namespace nxpdf::core
