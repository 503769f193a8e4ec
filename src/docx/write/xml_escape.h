// Text from the PDF on its way into the XML of the Word package, and colours
// in the form Word's colour attributes take.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace nxpdf::docx {

// Makes arbitrary bytes, read as UTF-8, safe as XML 1.0 character data and
// as an attribute value between either kind of quote: the five markup
// characters become entities, ill-formed UTF-8 and U+FFFE/U+FFFF become
// U+FFFD, and C0 controls other than TAB, LF and CR are dropped. The result
// is always well-formed UTF-8.
std::string EscapeXmlText(std::span<const std::uint8_t> text);
std::string EscapeXmlText(std::string_view text);
// The same, appended to `out`.
void AppendEscapedXmlText(std::string& out, std::span<const std::uint8_t> text);
void AppendEscapedXmlText(std::string& out, std::string_view text);

// "RRGGBB" in upper-case hexadecimal from the low 8 bits of each value.
std::string FormatHexColor(std::uint32_t red, std::uint32_t green, std::uint32_t blue);

}  // namespace nxpdf::docx
