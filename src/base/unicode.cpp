/*
 * Decodes UTF-8 and UTF-16 bytes and writes clean UTF-8. Both sanitizing entry points run
 * SanitizeInto, which asks ReadUtf8Sequence for one sequence at a time and moves on by the length
 * it returns, even when there is no scalar. Encoding ends in AppendUtf8CodePointUnchecked, which
 * AppendUtf8CodePoint calls after it has replaced what is not a scalar. EscapeMessageText stands
 * apart and works on single bytes.
 */
#include "base/unicode.h"

namespace nxpdf::core {

namespace {

constexpr std::uint32_t kReplacement = 0xFFFD;

void SanitizeInto(std::span<const std::uint8_t> bytes, std::string& out) {
  const std::size_t n = bytes.size();
  std::size_t i = 0;
  while (i < n) {
    if (bytes[i] < 0x80) {
      // Copy an ASCII run at once.
      std::size_t j = i + 1;
      while (j < n && bytes[j] < 0x80) ++j;
      out.append(reinterpret_cast<const char*>(bytes.data() + i), j - i);
      i = j;
      continue;
    }
    const Utf8Sequence sequence = ReadUtf8Sequence(bytes, i);
    if (sequence.scalar) {
      out.append(reinterpret_cast<const char*>(bytes.data() + i), sequence.length);
    } else {
      AppendUtf8CodePoint(out, kReplacement);
    }
    // The length is at least 1 for a bad sequence too, so the loop always moves forward.
    i += sequence.length;
  }
}

}  // namespace

Utf8Sequence ReadUtf8Sequence(std::span<const std::uint8_t> bytes, std::size_t at) {
  const std::size_t n = bytes.size();
  const std::uint8_t lead = bytes[at];
  if (lead < 0x80) return {lead, 1};
  std::size_t length;
  std::uint32_t lowest;
  std::uint32_t value;
  // C0 and C1 could only start over-long forms and F5 and up would pass U+10FFFF, so they fall to
  // the last branch together with stray continuation bytes 80 to BF.
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2, lowest = 0x80, value = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3, lowest = 0x800, value = lead & 0x0F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4, lowest = 0x10000, value = lead & 0x07;
  } else {
    return {};
  }
  // Check the continuation bytes that are present. A byte that breaks the
  // sequence is read again as a new lead; a sequence cut short by the end
  // of the data is one defect, and decoding goes on after it.
  std::size_t k = 1;
  while (k < length && at + k < n && (bytes[at + k] & 0xC0) == 0x80) {
    // Each continuation byte adds six bits: C3 A9 starts with 3 and gives (3 << 6) | 0x29 = 0xE9.
    value = (value << 6) | (bytes[at + k] & 0x3F);
    ++k;
  }
  // With E2 82 at the end of the data k is 2 and both bytes are passed over as one defect. With E2
  // 82 41 only E2 is passed over, 82 is then a defect of its own, and 41 is kept.
  if (k < length) return {std::nullopt, at + k >= n ? k : 1};
  // Otherwise only the lead is passed over; its continuation bytes then each
  // count as stray bytes.
  if (value < lowest || (value >= 0xD800 && value <= 0xDFFF) || value > 0x10FFFF) return {};
  return {value, length};
}

void AppendUtf8CodePoint(std::string& text, std::uint32_t cp) {
  if ((cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF) cp = kReplacement;
  AppendUtf8CodePointUnchecked(text, cp);
}

void AppendUtf8CodePointUnchecked(std::string& text, std::uint32_t cp) {
  if (cp < 0x80) {
    text.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    text.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    text.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    // U+20AC splits into 2, 2 and 0x2C, which gives E2 82 AC.
    text.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    text.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    text.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    text.push_back(static_cast<char>(0xF0 | (cp >> 18)));
    text.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    text.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    text.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

std::string EncodeUtf8CodePoint(std::uint32_t scalar) {
  std::string text;
  AppendUtf8CodePoint(text, scalar);
  return text;
}

std::string SanitizeUtf8Text(std::span<const std::uint8_t> bytes) {
  std::string out;
  // Only a first guess: a single bad byte turns into the three bytes of U+FFFD, so the text can
  // outgrow it.
  out.reserve(bytes.size());
  SanitizeInto(bytes, out);
  return out;
}

void AppendUtf16Text(std::span<const std::uint8_t> units, bool big_endian, std::string& out) {
  // Rounds down to whole units, 5 bytes to 4, so that unit_at can read i + 1 for each i below n.
  const std::size_t n = units.size() & ~std::size_t{1};
  auto unit_at = [&](std::size_t i) -> std::uint32_t {
    return big_endian ? (static_cast<std::uint32_t>(units[i]) << 8) | units[i + 1]
                      : (static_cast<std::uint32_t>(units[i + 1]) << 8) | units[i];
  };
  for (std::size_t i = 0; i < n; i += 2) {
    const std::uint32_t unit = unit_at(i);
    if (unit >= 0xD800 && unit <= 0xDBFF && i + 2 < n) {
      const std::uint32_t low = unit_at(i + 2);
      if (low >= 0xDC00 && low <= 0xDFFF) {
        // D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = U+1F600. If the second unit is not a
        // low surrogate, it is not consumed here and gets its own turn in the loop.
        AppendUtf8CodePoint(out, 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00));
        i += 2;
        continue;
      }
    }
    AppendUtf8CodePoint(out, unit);  // a lone surrogate becomes U+FFFD here
  }
}

void AppendSanitizedUtf8(std::span<const std::uint8_t> bytes, std::string& out) { SanitizeInto(bytes, out); }

std::string EscapeMessageText(std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(text.size());
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte >= 0x20 && byte <= 0x7E) {
      out.push_back(c);
    } else {
      out += "\\x";
      out.push_back(kHex[byte >> 4]);
      out.push_back(kHex[byte & 0xF]);
    }
  }
  return out;
}

}  // namespace nxpdf::core
