/*
 * Converts text between UTF-8 and UTF-16 without keeping any state. Decoding accepts any bytes and
 * puts U+FFFD where they are ill-formed. Both encoding functions share EncodeUtf8 and differ only
 * in whether an unpaired surrogate throws or becomes U+FFFD.
 */
#include "wide_string.h"

#include <cstdint>
#include <stdexcept>

namespace nxdesk {

namespace {

constexpr char16_t kReplacement = 0xFFFD;

// Expects at most U+10FFFF, which the lead and second byte ranges in Utf8ToWide ensure. U+1F600
// less 0x10000 is 0xF600, giving 0xD800 + 0x3D = 0xD83D and 0xDC00 + 0x200 = 0xDE00.
void AppendCodePoint(wstring& out, char32_t cp) {
  if (cp < 0x10000) {
    out.push_back(static_cast<char16_t>(cp));
  } else {
    cp -= 0x10000;
    out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
    out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
  }
}

}  // namespace

// Each ill-formed sequence is replaced by one U+FFFD per maximal subpart
// (the longest prefix that could still have begun a valid sequence), the
// practice Unicode recommends and the system converters follow. The ranges
// of the second byte rule out overlong forms, surrogates and values above
// U+10FFFF before any further byte is taken.
wstring Utf8ToWide(std::string_view text) {
  wstring out;
  // The byte count is always enough: four bytes give at most two units, and shorter sequences or
  // replacements give one.
  out.reserve(text.size());
  const auto* s = reinterpret_cast<const unsigned char*>(text.data());
  const std::size_t n = text.size();
  std::size_t i = 0;
  while (i < n) {
    const unsigned char lead = s[i];
    if (lead < 0x80) {
      out.push_back(lead);
      ++i;
      continue;
    }
    int trail = 0;
    unsigned char lo = 0x80, hi = 0xBF;
    char32_t cp = 0;
    if (lead >= 0xC2 && lead <= 0xDF) {
      trail = 1;
      cp = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
      trail = 2;
      cp = lead & 0x0F;
      if (lead == 0xE0) lo = 0xA0;
      if (lead == 0xED) hi = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
      trail = 3;
      cp = lead & 0x07;
      if (lead == 0xF0) lo = 0x90;
      if (lead == 0xF4) hi = 0x8F;
    } else {
      // Reached by stray continuation bytes, by C0 and C1, which could only begin overlong forms,
      // and by F5 and above.
      out.push_back(kReplacement);
      ++i;
      continue;
    }
    std::size_t j = i + 1;
    bool ok = true;
    for (int k = 0; k < trail; ++k, ++j) {
      if (j >= n || s[j] < lo || s[j] > hi) {
        ok = false;
        break;
      }
      cp = (cp << 6) | (s[j] & 0x3F);
      // Only the second byte has a narrowed range; later ones may be anything from 80 to BF.
      lo = 0x80;
      hi = 0xBF;
    }
    if (ok) {
      AppendCodePoint(out, cp);
    } else {
      out.push_back(kReplacement);
    }
    // The byte that broke a sequence is not consumed but decoded afresh: E2 82 41 gives one U+FFFD
    // and then "A".
    i = j;
  }
  return out;
}

namespace {

std::string EncodeUtf8(wstring_view text, bool strict) {
  std::string out;
  out.reserve(text.size());
  const std::size_t n = text.size();
  for (std::size_t i = 0; i < n; ++i) {
    char32_t cp = text[i];
    if (cp >= 0xD800 && cp <= 0xDFFF) {
      // Unpaired means a low surrogate that comes first, or a high one at the end or without a low
      // one after it. Only that unit is replaced; the next is examined on its own.
      if (cp >= 0xDC00 || i + 1 >= n || text[i + 1] < 0xDC00 || text[i + 1] > 0xDFFF) {
        if (strict) throw std::runtime_error("Invalid Unicode text");
        cp = kReplacement;
      } else {
        // D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600. The extra increment skips the low
        // surrogate just used.
        cp = 0x10000 + ((cp - 0xD800) << 10) + (text[i + 1] - 0xDC00);
        ++i;
      }
    }
    // The shortest form is chosen, as UTF-8 requires: U+20AC falls in the three-byte branch and
    // becomes E2 82 AC.
    if (cp < 0x80) {
      out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
      out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
      out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
      out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
      out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
      out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
  }
  return out;
}

}  // namespace

// Throws std::runtime_error on an unpaired surrogate, so stored text is never silently altered.
std::string WideToUtf8(wstring_view text) { return EncodeUtf8(text, true); }

std::string WideToUtf8Replacing(wstring_view text) { return EncodeUtf8(text, false); }

}  // namespace nxdesk
