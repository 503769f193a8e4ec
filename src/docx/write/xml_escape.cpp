#include "docx/write/xml_escape.h"

#include <array>
#include <cstddef>

namespace nxpdf::docx {
namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

// Length of the well-formed sequence that starts at `at`, or of the invalid
// prefix to replace: the lead byte and the continuation bytes accepted before
// the first byte out of range (or the end of the text). Surrogates and
// over-long forms are excluded by the narrowed range of the second byte.
struct Decoded {
  std::size_t length = 1;
  bool valid = false;
};

Decoded DecodeAt(std::span<const std::uint8_t> text, std::size_t at) {
  const std::uint8_t lead = text[at];
  std::size_t length = 0;
  std::uint8_t second_low = 0x80;
  std::uint8_t second_high = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead == 0xE0) {
    length = 3;
    second_low = 0xA0;
  } else if ((lead >= 0xE1 && lead <= 0xEC) || lead == 0xEE || lead == 0xEF) {
    length = 3;
  } else if (lead == 0xED) {
    length = 3;
    second_high = 0x9F;
  } else if (lead == 0xF0) {
    length = 4;
    second_low = 0x90;
  } else if (lead >= 0xF1 && lead <= 0xF3) {
    length = 4;
  } else if (lead == 0xF4) {
    length = 4;
    second_high = 0x8F;
  } else {
    return {1, false};
  }
  for (std::size_t i = 1; i < length; ++i) {
    if (at + i >= text.size()) return {i, false};
    const std::uint8_t byte = text[at + i];
    const std::uint8_t low = i == 1 ? second_low : 0x80;
    const std::uint8_t high = i == 1 ? second_high : 0xBF;
    if (byte < low || byte > high) return {i, false};
  }
  return {length, true};
}

// Bytes copied through unchanged: printable ASCII other than the markup
// characters, DEL, and the three controls XML keeps. A stretch of them, and
// of well-formed UTF-8 between them, goes out in one append.
constexpr std::array<bool, 256> kPassThrough = [] {
  std::array<bool, 256> table{};
  for (int byte = 0x20; byte < 0x80; ++byte) table[byte] = true;
  for (const char markup : {'&', '<', '>', '"', '\''}) table[static_cast<unsigned char>(markup)] = false;
  table['\t'] = table['\n'] = table['\r'] = true;
  return table;
}();

}  // namespace

void AppendEscapedXmlText(std::string& out, std::span<const std::uint8_t> text) {
  const char* const chars = reinterpret_cast<const char*>(text.data());
  std::size_t kept = 0;  // start of the stretch not yet appended
  std::size_t at = 0;
  const auto flush = [&] {
    if (at > kept) out.append(chars + kept, at - kept);
  };
  while (at < text.size()) {
    const std::uint8_t byte = text[at];
    if (kPassThrough[byte]) {
      ++at;
      continue;
    }
    if (byte < 0x80) {
      flush();
      switch (byte) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        case '\'': out += "&apos;"; break;
        // XML 1.0 has no way to write the other C0 controls, not even as
        // character references: they are dropped.
        default: break;
      }
      kept = ++at;
      continue;
    }
    const Decoded decoded = DecodeAt(text, at);
    // U+FFFE and U+FFFF (EF BF BE, EF BF BF) are not XML characters.
    const bool noncharacter = decoded.valid && decoded.length == 3 && byte == 0xEF &&
                              text[at + 1] == 0xBF && text[at + 2] >= 0xBE;
    if (decoded.valid && !noncharacter) {
      at += decoded.length;
      continue;
    }
    flush();
    out += kReplacement;
    at += decoded.length;
    kept = at;
  }
  flush();
}

void AppendEscapedXmlText(std::string& out, std::string_view text) {
  AppendEscapedXmlText(
      out, std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

std::string EscapeXmlText(std::span<const std::uint8_t> text) {
  std::string out;
  out.reserve(text.size());
  AppendEscapedXmlText(out, text);
  return out;
}

std::string EscapeXmlText(std::string_view text) {
  return EscapeXmlText(
      std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

std::string FormatHexColor(std::uint32_t red, std::uint32_t green, std::uint32_t blue) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string out(6, '0');
  const std::uint32_t channels[3] = {red & 0xFFu, green & 0xFFu, blue & 0xFFu};
  for (int i = 0; i < 3; ++i) {
    out[2 * i] = kDigits[channels[i] >> 4];
    out[2 * i + 1] = kDigits[channels[i] & 0xFu];
  }
  return out;
}

}  // namespace nxpdf::docx
