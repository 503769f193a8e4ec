#include "fonts/code_decoding.h"

#include <algorithm>
#include <set>
#include <string_view>

#include "fonts/cid_cmap.h"
#include "fonts/encodings.h"
#include "fonts/glyph_names.h"
#include "base/unicode.h"
#include "fonts/tounicode.h"

namespace nxpdf::fonts {
namespace {

const std::string& Replacement() {
  static const std::string text = core::EncodeUtf8CodePoint(0xFFFD);
  return text;
}

std::span<const std::uint8_t> AsBytes(std::string_view text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

bool InCodespace(const pdf::FontResource& font, std::size_t length, std::uint32_t value) {
  for (const auto& range : font.code_space_ranges) {
    if (range.byte_count == length && range.low <= value && value <= range.high) return true;
  }
  return false;
}

std::uint32_t PredefinedIndex(const pdf::FontResource& font) {
  return font.predefined_cmap > 0 ? static_cast<std::uint32_t>(font.predefined_cmap) : 0;
}

// The text of a code of a font whose codes are UTF-16. The predefined
// Unicode CMaps send codes 0 to 31 to CID 1 (their notdef range), the space
// of every Adobe character collection: such a code shows a blank and reads
// as a space, not as a control character a document cannot hold.
std::string Utf16CodeText(const pdf::FontResource& font, std::span<const std::uint8_t> bytes) {
  std::string text = DecodeUtf16Be(bytes);
  if (font.unicode_cmap && text.size() == 1 && static_cast<unsigned char>(text[0]) < 0x20) text = " ";
  return text;
}

bool IsHighSurrogate(std::uint32_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool IsLowSurrogate(std::uint32_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

// Scalars that cannot stand for a glyph in a Unicode cmap.
bool IsUnbindable(std::uint32_t scalar) {
  return scalar <= 31 || (scalar >= 127 && scalar <= 159) || scalar == 0xFFFD || scalar == 0xFFFF;
}

}  // namespace

bool IsLigatureScalar(std::uint32_t scalar) { return scalar >= 0xFB00 && scalar <= 0xFB06; }

std::string_view LigatureLetters(std::uint32_t scalar) {
  static constexpr std::string_view kLetters[] = {"ff", "fi", "fl", "ffi", "ffl", "st", "st"};
  return IsLigatureScalar(scalar) ? kLetters[scalar - 0xFB00] : std::string_view();
}

std::string SimpleFontCodeText(const pdf::FontResource& font, std::uint8_t code) {
  const auto diff = font.encoding_unicode.find(code);
  if (diff != font.encoding_unicode.end()) return diff->second;
  return DecodeBaseEncodingCode(code, static_cast<BaseEncoding>(font.base_encoding));
}

std::vector<DecodedCode> DecodeCMapCodes(const pdf::FontResource& font, std::span<const std::uint8_t> bytes) {
  std::vector<DecodedCode> codes;
  const std::size_t max_length = static_cast<std::size_t>(std::min<std::uint64_t>(font.max_code_length, 4));
  const std::uint32_t index = PredefinedIndex(font);
  // At least this many codes; exact when every code has the longest length.
  codes.reserve(bytes.size() / std::max<std::size_t>(max_length, 1));
  std::string candidate;
  std::size_t p = 0;
  while (p < bytes.size()) {
    const std::size_t remaining = bytes.size() - p;
    DecodedCode decoded;
    std::size_t d = 0;
    bool accepted = false;
    for (std::size_t length = std::min(remaining, std::max<std::size_t>(max_length, 1)); length >= 1; --length) {
      candidate.assign(reinterpret_cast<const char*>(bytes.data() + p), length);
      if (auto it = font.to_unicode.find(candidate); it != font.to_unicode.end()) {
        decoded.text = it->second;
        d = length;
        accepted = true;
        break;
      }
      const std::uint32_t value = CodeValue(candidate);
      const bool identity_pair = font.identity_ucs && length == 2;
      if (font.cmap_mappings.count(candidate) || PredefinedCMapCodeToCid(index, candidate) ||
          InCodespace(font, length, value) || IsPredefinedCMapCode(index, candidate) || identity_pair) {
        if (font.unicode_cmap || identity_pair) {
          decoded.text = Utf16CodeText(font, AsBytes(candidate));
        } else if (auto text = MapCidToUnicode(static_cast<std::uint32_t>(font.character_collection),
                                               MapCodeToCid(font, candidate))) {
          decoded.text = std::move(*text);
        } else {
          decoded.text = Replacement();
          decoded.unicode_known = 0;
        }
        d = length;
        accepted = true;
        break;
      }
    }
    if (!accepted) {
      const std::uint8_t* at = bytes.data() + p;
      if ((font.unicode_cmap || font.identity_ucs) && remaining >= 2) {
        d = 2;
        if (font.utf16_cmap && remaining >= 4 && IsHighSurrogate((std::uint32_t{at[0]} << 8) | at[1]) &&
            IsLowSurrogate((std::uint32_t{at[2]} << 8) | at[3])) {
          d = 4;
        }
        decoded.text = Utf16CodeText(font, {at, d});
      } else {
        d = font.cmap_coded && remaining >= 2 ? 2 : 1;
        candidate.assign(reinterpret_cast<const char*>(at), d);
        if (font.cmap_coded) {
          auto text = MapCidToUnicode(static_cast<std::uint32_t>(font.character_collection),
                                      MapCodeToCid(font, candidate));
          if (text) {
            decoded.text = std::move(*text);
          } else {
            decoded.unicode_known = 0;
          }
        }
        if (decoded.text.empty()) {
          if (!font.cmap_coded && d == 1) {
            decoded.text = SimpleFontCodeText(font, at[0]);
          } else {
            decoded.text = Replacement();
            if (font.cmap_coded) decoded.unicode_known = 0;
          }
        }
      }
    }
    candidate.assign(reinterpret_cast<const char*>(bytes.data() + p), d);
    decoded.code = CodeValue(candidate);
    decoded.cid = MapCodeToCid(font, candidate);
    decoded.mapped = HasCidMapping(font, candidate) ? 1 : 0;
    decoded.length = d;
    codes.push_back(std::move(decoded));
    p += d;
  }
  return codes;
}

FontUnicodeMap BuildFontUnicodeMap(const pdf::FontResource& font, bool explicit_base_encoding,
                                   const std::vector<std::string>& glyph_names,
                                   const std::map<std::uint8_t, std::string>& builtin_encoding) {
  FontUnicodeMap result;
  std::map<std::string_view, std::uint16_t> glyph_by_name;
  std::set<std::uint32_t> reserved;
  const std::size_t last_glyph = glyph_names.empty() ? 0 : std::min<std::size_t>(glyph_names.size() - 1, 65535);
  for (std::size_t glyph = 1; glyph <= last_glyph; ++glyph) {
    const std::string& name = glyph_names[glyph];
    if (name.empty() || name == ".notdef") continue;
    if (!glyph_by_name.emplace(name, static_cast<std::uint16_t>(glyph)).second) continue;
    if (auto scalar = GlyphNameToScalar(name); scalar && !IsUnbindable(*scalar)) reserved.insert(*scalar);
  }
  for (const auto& [code, text] : font.to_unicode) {
    if (auto scalar = DecodeSingleUtf8Scalar(text)) reserved.insert(*scalar);
  }

  std::vector<std::uint32_t> order;
  order.reserve(256);
  std::vector<bool> queued(256, false);
  auto queue = [&](std::uint32_t code) {
    if (code < 256 && !queued[code]) {
      queued[code] = true;
      order.push_back(code);
    }
  };
  for (const auto& entry : font.encoding_glyph_names) queue(entry.first);
  for (const auto& entry : font.widths) queue(entry.first);
  for (std::uint32_t code = 0; code < 256; ++code) queue(code);

  std::set<std::uint32_t> bound;  // scalars already in glyphs_by_unicode
  std::vector<std::pair<std::uint32_t, std::uint32_t>> ligatures;  // code, ligature scalar bound for it
  std::uint32_t next_private = 0xE000;
  std::map<std::uint32_t, std::uint8_t> companions_of_scalar;  // companion faces already drawing a scalar
  for (std::uint32_t code : order) {
    std::string_view name;
    if (auto diff = font.encoding_glyph_names.find(code); diff != font.encoding_glyph_names.end()) {
      name = diff->second;
    } else if (explicit_base_encoding) {
      auto glyph = LookupEncodingGlyphName(static_cast<std::uint8_t>(code), static_cast<BaseEncoding>(font.base_encoding));
      if (glyph) name = *glyph;
    } else if (auto builtin = builtin_encoding.find(static_cast<std::uint8_t>(code)); builtin != builtin_encoding.end()) {
      name = builtin->second;
    }
    if (name.empty()) continue;
    auto found = glyph_by_name.find(name);
    if (found == glyph_by_name.end()) continue;
    const std::uint16_t glyph = found->second;
    result.glyphs_by_code.emplace(code, glyph);
    result.glyph_widths.emplace(glyph, LookupGlyphWidth(font, code));

    const std::uint8_t byte = static_cast<std::uint8_t>(code);
    auto decoded = DecodeCMapCodes(font, {&byte, 1});
    const std::string text = decoded.empty() ? std::string() : std::move(decoded.front().text);
    auto scalar = DecodeSingleUtf8Scalar(text);
    if (scalar && !IsUnbindable(*scalar)) {
      if (result.glyphs_by_unicode.emplace(*scalar, glyph).second) {
        bound.insert(*scalar);
        if (IsLigatureScalar(*scalar)) ligatures.emplace_back(code, *scalar);
      }
      // A second glyph for a bound scalar keeps the scalar as its text:
      // Word draws the first glyph for it, and the text still reads as the
      // PDF means it instead of holding a private-use character.
      continue;
    }
    if (!text.empty() && !scalar) continue;  // several scalars or ill-formed text: no Unicode binding
    // A map that gives a control character (a tab for the space glyph, a NUL
    // for a circle) gives no character a reader reads: the glyph's name, the
    // next source, does.
    if (scalar && *scalar != 0xFFFD) {
      if (auto named = GlyphNameToScalar(name); named && !IsUnbindable(*named)) {
        if (result.glyphs_by_unicode.emplace(*named, glyph).second) bound.insert(*named);
        result.named_texts.emplace(code, core::EncodeUtf8CodePoint(*named));
        continue;
      }
    }
    // A size variant of TeX's extension font draws its base character. Word
    // draws one glyph per character of a face, so the first glyph to draw it
    // takes the character here and the bigger sizes take it in companion
    // faces: a bigger parenthesis shown as the small one would change the
    // formula.
    if (auto named = TexExtensionGlyphScalar(name)) {
      if (!bound.contains(*named) && !reserved.contains(*named)) {
        result.glyphs_by_unicode.emplace(*named, glyph);
        bound.insert(*named);
        result.named_texts.emplace(code, core::EncodeUtf8CodePoint(*named));
        continue;
      }
      std::uint8_t& companion = companions_of_scalar[*named];
      if (companion < kMaxCompanionFaces) {
        ++companion;
        if (result.companion_glyphs_by_unicode.size() < companion) result.companion_glyphs_by_unicode.resize(companion);
        result.companion_glyphs_by_unicode[companion - 1u].emplace(*named, glyph);
        result.companion_of_code.emplace(code, companion);
        result.named_texts.emplace(code, core::EncodeUtf8CodePoint(*named));
        continue;
      }
    }
    while (bound.count(next_private) || reserved.count(next_private)) ++next_private;
    result.substitute_texts.emplace(code, core::EncodeUtf8CodePoint(next_private));
    result.glyphs_by_unicode.emplace(next_private, glyph);
    bound.insert(next_private);
  }
  // A ligature is written as its letters where the program binds every one
  // of them, so that searching the Word text for "file" finds it.
  for (const auto& [code, scalar] : ligatures) {
    const std::string_view letters = LigatureLetters(scalar);
    if (std::all_of(letters.begin(), letters.end(), [&](char letter) {
          return result.glyphs_by_unicode.contains(static_cast<unsigned char>(letter));
        })) {
      result.letter_texts.emplace(code, letters);
    }
  }
  return result;
}

}  // namespace nxpdf::fonts
