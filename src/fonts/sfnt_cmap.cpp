/*
 * Reads character-to-glyph mappings from a font's cmap table and generates new ones. For reading,
 * ParseCmapEncodingRecords splits the table into views, SelectCmapSubtable or
 * FindVariationSubtable picks one, and the lookup functions search it on each call without
 * building an index. The views borrow the caller's bytes, which must outlive them. Lookups keep
 * two outcomes apart: broken data is an error, while a character without a glyph is a success
 * holding no value. For writing, BuildOpenTypeCmap checks the mappings, has formats 4, 12 and 14
 * built, and joins them behind one directory.
 */
#include "fonts/sfnt_cmap.h"

#include <algorithm>

#include "fonts/sfnt_table.h"

namespace nxpdf::fonts {
namespace {

using Glyph = std::optional<std::uint16_t>;

core::ErrorResult Malformed(const char* message) { return core::MakeErrorResult(core::MalformedPdf, message); }

// A success without a glyph. Callers must test the result first and the optional inside it second.
GlyphLookup NotMapped() { return core::MakeValueResult(Glyph{}); }

bool IsSurrogate(std::uint64_t v) { return v >= 0xD800 && v <= 0xDFFF; }
bool IsScalar(std::uint64_t v) { return v <= 0x10FFFF && !IsSurrogate(v); }

// Walks 12-byte (start, end, startGlyph) groups from `first`, enforcing
// ascending, non-overlapping ranges; gives the matching group's start glyph
// and start code, or nothing.
struct GroupHit {
  std::uint64_t start_code;
  std::uint64_t start_glyph;
};
// Stops at the first hit, so the order of later groups is not checked. The caller must already
// have made sure that all the groups lie inside the subtable.
core::Result<std::optional<GroupHit>> FindGroup(CmapSubtable t, std::size_t first, std::uint64_t groups,
                                                std::uint64_t value, const char* invalid_message) {
  std::uint64_t previous_end = 0;
  for (std::uint64_t i = 0; i < groups; ++i) {
    const std::size_t at = static_cast<std::size_t>(first + 12 * i);
    const std::uint64_t start = ReadBigEndian32(t, at);
    const std::uint64_t end = ReadBigEndian32(t, at + 4);
    // Touching ranges are refused too: after 10-20, a group that starts at 20 shares a code with
    // it.
    if (end < start || (i > 0 && start <= previous_end)) return Malformed(invalid_message);
    previous_end = end;
    if (value >= start && value <= end) {
      return core::MakeValueResult(std::optional<GroupHit>(GroupHit{start, ReadBigEndian32(t, at + 8)}));
    }
  }
  return core::MakeValueResult(std::optional<GroupHit>{});
}

// The format-specific part of a lookup; the result is a raw glyph number
// (possibly 0 or above 65535), checked by the caller.
core::Result<std::optional<std::uint64_t>> LookupRaw(CmapSubtable t, std::uint32_t format, std::uint64_t h,
                                                     std::uint64_t c) {
  using Raw = std::optional<std::uint64_t>;
  auto none = [] { return core::MakeValueResult(Raw{}); };
  auto found = [](std::uint64_t g) { return core::MakeValueResult(Raw{g}); };
  // Here h is the declared length and t is already cut to it, so a check against h also bounds
  // each read from t.
  switch (format) {
    case 0:
      // 262 bytes are the 6-byte header and one glyph byte for each of 256 codes.
      if (h < 262) return Malformed("Embedded font format 0 cmap is truncated");
      if (c > 255) return none();
      return found(t[static_cast<std::size_t>(6 + c)]);
    case 2: {
      if (c > 0xFFFF) return none();
      if (h < 526) return Malformed("Embedded font format 2 cmap is truncated");
      // Format 2 doesn't store its subheader count, so it is derived from the largest of the 256
      // keys. Keys are byte offsets in steps of 8: a largest key of 24 means 4 subheaders.
      std::uint32_t largest = 0;
      for (std::size_t i = 0; i < 256; ++i) {
        const std::uint32_t key = ReadBigEndian16(t, 6 + 2 * i);
        if (key % 8 != 0) return Malformed("Embedded font format 2 cmap has an invalid subheader key");
        largest = std::max(largest, key);
      }
      const std::uint64_t count = largest / 8 + 1;
      // Subheaders start at 518, after the 6-byte header and 512 bytes of keys.
      if ((h - 518) / 8 < count) return Malformed("Embedded font format 2 cmap subheaders are truncated");
      // The high byte picks the subheader and the low byte the entry in it: 0x8140 uses key 0x81
      // and low byte 0x40. Codes below 256 use key 0.
      const std::uint64_t k = ReadBigEndian16(t, static_cast<std::size_t>(6 + 2 * (c >> 8))) / 8;
      if (k >= count) return Malformed("Embedded font format 2 cmap references an invalid subheader");
      const std::size_t sub = static_cast<std::size_t>(518 + 8 * k);
      const std::uint64_t first_code = ReadBigEndian16(t, sub);
      const std::uint64_t entry_count = ReadBigEndian16(t, sub + 2);
      const std::uint32_t id_delta = ReadBigEndian16(t, sub + 4);
      const std::uint64_t id_range_offset = ReadBigEndian16(t, sub + 6);
      const std::uint64_t low = c & 0xFF;
      if (low < first_code || low >= first_code + entry_count) return none();
      // The range offset counts from its own field, which lies at 518 + 8k + 6. With k = 0, offset
      // 2, first code 0x20 and low byte 0x41, the entry is at 524 + 2 + 66 = 592.
      const std::uint64_t at = 524 + 8 * k + id_range_offset + 2 * (low - first_code);
      if (at + 2 > h) return Malformed("Embedded font format 2 cmap glyph array is truncated");
      const std::uint32_t entry = ReadBigEndian16(t, static_cast<std::size_t>(at));
      // Zero means no glyph and must be tested before the delta is added, which would turn it into
      // a real glyph number.
      if (entry == 0) return none();
      return found((entry + id_delta) & 0xFFFF);
    }
    case 4: {
      if (c > 0xFFFF) return none();
      if (h < 24) return Malformed("Embedded font format 4 cmap is truncated");
      const std::uint32_t seg_x2 = ReadBigEndian16(t, 6);
      if (seg_x2 == 0 || seg_x2 % 2 != 0) return Malformed("Embedded font format 4 cmap segment count is invalid");
      const std::uint64_t s = seg_x2 / 2;
      // Four parallel 16-bit arrays take 8 bytes per segment, and the fixed fields with the
      // padding word between end and start codes take 16.
      if ((h - 16) / 8 < s) return Malformed("Embedded font format 4 cmap arrays are truncated");
      std::uint32_t previous_end = 0;
      for (std::uint64_t i = 0; i < s; ++i) {
        const std::uint32_t end = ReadBigEndian16(t, static_cast<std::size_t>(14 + 2 * i));
        const std::uint32_t start = ReadBigEndian16(t, static_cast<std::size_t>(16 + 2 * s + 2 * i));
        // End codes may not fall. The scan ends at the first segment that holds the code, so later
        // segments are not checked.
        if (end < start || (i > 0 && end < previous_end)) {
          return Malformed("Embedded font format 4 cmap segments are invalid");
        }
        previous_end = end;
        if (c < start || c > end) continue;
        const std::uint32_t id_delta = ReadBigEndian16(t, static_cast<std::size_t>(16 + 4 * s + 2 * i));
        const std::size_t range_at = static_cast<std::size_t>(16 + 6 * s + 2 * i);
        const std::uint64_t id_range_offset = ReadBigEndian16(t, range_at);
        // The sum wraps at 16 bits, which lets a delta act as a negative number: 0x41 + 0xFFC4 =
        // 0x10005, giving glyph 5.
        if (id_range_offset == 0) return found((c + id_delta) & 0xFFFF);
        // As in format 2, the offset is relative to the field it was read from, so it reaches past
        // the segment arrays into the glyph array.
        const std::uint64_t at = range_at + id_range_offset + 2 * (c - start);
        if (at + 2 > h) return Malformed("Embedded font format 4 cmap glyph array is truncated");
        const std::uint32_t entry = ReadBigEndian16(t, static_cast<std::size_t>(at));
        if (entry == 0) return none();
        return found((entry + id_delta) & 0xFFFF);
      }
      return none();
    }
    case 6: {
      if (h < 10) return Malformed("Embedded font format 6 cmap is truncated");
      const std::uint64_t first = ReadBigEndian16(t, 6);
      const std::uint64_t e = ReadBigEndian16(t, 8);
      if ((h - 10) / 2 < e) return Malformed("Embedded font format 6 cmap glyph array is truncated");
      if (c < first || c >= first + e) return none();
      // With first code 32, code 65 is read at 10 + 2 * 33 = 76. A stored 0 is returned as it is
      // and turned into "not mapped" by LookupCmapGlyph.
      return found(ReadBigEndian16(t, static_cast<std::size_t>(10 + 2 * (c - first))));
    }
    case 8: {
      // 8208 bytes are a 12-byte header, 8192 bytes of bit flags and the 4-byte group count.
      if (h < 8208) return Malformed("Embedded font format 8 cmap is truncated");
      if (!IsScalar(c)) return none();
      // One bit per 16-bit unit, highest bit first, telling whether that unit begins a 32-bit
      // code.
      auto is32 = [&](std::uint64_t unit) { return (t[static_cast<std::size_t>(12 + unit / 8)] >> (7 - unit % 8)) & 1; };
      std::uint64_t value = c;
      if (c <= 0xFFFF) {
        // A unit flagged as the first half of a pair can't also be a character by itself.
        if (is32(c)) return none();
      } else {
        // Groups hold characters above U+FFFF as surrogate pairs packed into 32 bits. U+1F600
        // becomes 0xD83D and 0xDE00, so the value searched for is 0xD83DDE00.
        const std::uint64_t high = 0xD800 + ((c - 0x10000) >> 10);
        const std::uint64_t low = 0xDC00 + ((c - 0x10000) & 0x3FF);
        if (!is32(high)) return none();
        value = (high << 16) | low;
      }
      const std::uint64_t groups = ReadBigEndian32(t, 8204);
      if ((h - 8208) / 12 < groups) return Malformed("Embedded font format 8 cmap groups are truncated");
      auto hit = FindGroup(t, 8208, groups, value, "Embedded font format 8 cmap ranges are invalid");
      if (!hit) return core::PropagateError<Raw>(hit);
      if (!*hit) return none();
      const std::uint64_t glyph = (*hit)->start_glyph + (value - (*hit)->start_code);
      if (glyph > 0xFFFFFFFFull) return Malformed("Embedded font format 8 cmap glyph range overflows");
      return found(glyph);
    }
    case 10: {
      if (h < 20) return Malformed("Embedded font format 10 cmap is truncated");
      const std::uint64_t start = ReadBigEndian32(t, 12);
      const std::uint64_t n = ReadBigEndian32(t, 16);
      if ((h - 20) / 2 < n) return Malformed("Embedded font format 10 cmap glyph array is truncated");
      // Both numbers are 64 bits wide, so start + n can't wrap for a range near the top of 32
      // bits.
      if (c < start || c >= start + n) return none();
      return found(ReadBigEndian16(t, static_cast<std::size_t>(20 + 2 * (c - start))));
    }
    default: {  // 12 and 13
      if (h < 16) return Malformed("Embedded font grouped cmap is truncated");
      const std::uint64_t groups = ReadBigEndian32(t, 12);
      if ((h - 16) / 12 < groups) return Malformed("Embedded font grouped cmap records are truncated");
      auto hit = FindGroup(t, 16, groups, c, "Embedded font grouped cmap ranges are invalid");
      if (!hit) return core::PropagateError<Raw>(hit);
      if (!*hit) return none();
      // Format 12 counts glyphs up along the group, while format 13 gives the whole group one
      // glyph. For codes 100-110 with start glyph 7, code 103 gives 10 in format 12 and 7 in
      // format 13.
      return found(format == 12 ? (*hit)->start_glyph + (c - (*hit)->start_code) : (*hit)->start_glyph);
    }
  }
}

// Must stay in step with the switch in LookupRaw, whose default branch reads what is left as 12 or
// 13. Format 14 is absent because it needs a selector as well as a character.
bool IsReadableFormat(std::uint32_t f) {
  return f == 0 || f == 2 || f == 4 || f == 6 || f == 8 || f == 10 || f == 12 || f == 13;
}

}  // namespace

// One bad offset fails the whole table, even if the other records are good. A returned subtable
// runs to the end of the cmap, not to its own end; the lookups read its length and narrow it.
core::Result<std::vector<CmapEncodingRecord>> ParseCmapEncodingRecords(std::span<const std::uint8_t> cmap) {
  const std::uint64_t size = cmap.size();
  if (size < 4 || ReadBigEndian16(cmap, 0) != 0) return Malformed("Embedded font cmap header is invalid");
  const std::uint64_t n = ReadBigEndian16(cmap, 2);
  if (n == 0 || (size - 4) / 8 < n) return Malformed("Embedded font cmap encoding directory is invalid");
  std::vector<CmapEncodingRecord> records;
  records.reserve(static_cast<std::size_t>(n));
  for (std::uint64_t i = 0; i < n; ++i) {
    const std::size_t at = static_cast<std::size_t>(4 + 8 * i);
    const std::uint64_t offset = ReadBigEndian32(cmap, at + 4);
    // Two bytes are the least needed to read the format number, which is what subtable selection
    // looks at.
    if (offset > size || size - offset < 2) return Malformed("Embedded font cmap subtable offset is invalid");
    records.push_back({ReadBigEndian16(cmap, at), ReadBigEndian16(cmap, at + 2),
                       cmap.subspan(static_cast<std::size_t>(offset))});
  }
  return core::MakeValueResult(std::move(records));
}

GlyphLookup LookupCmapGlyph(CmapSubtable t, std::uint32_t code) {
  const std::uint64_t n = t.size();
  if (n < 4) return Malformed("Embedded font cmap subtable is truncated");
  const std::uint32_t format = ReadBigEndian16(t, 0);
  if (!IsReadableFormat(format)) {
    return core::MakeErrorResult(core::Unsupported, "Embedded font uses an unsupported cmap format");
  }
  std::uint64_t h;
  // Formats up to 6 keep a 16-bit length at byte 2; the later ones have a reserved word there and
  // a 32-bit length at byte 4.
  if (format <= 6) {
    h = ReadBigEndian16(t, 2);
  } else {
    if (n < 8) return Malformed("Embedded font cmap subtable is truncated");
    h = ReadBigEndian32(t, 4);
  }
  if (h < 4 || h > n) return Malformed("Embedded font cmap subtable length is invalid");
  // Cutting the view to the declared length keeps the lookup from reading into whatever subtable
  // follows.
  auto raw = LookupRaw(t.first(static_cast<std::size_t>(h)), format, h, code);
  if (!raw) return core::PropagateError<Glyph>(raw);
  if (!*raw) return NotMapped();
  if (**raw > 65535) return Malformed("Embedded font cmap contains a glyph index above 65535");
  // Glyph 0 is the missing-glyph shape, so a mapping to it counts as no mapping.
  if (**raw == 0) return NotMapped();
  return core::MakeValueResult(Glyph{static_cast<std::uint16_t>(**raw)});
}

// LookupCmapGlyph knows nothing of the font's size. Here a glyph number at or above the count is
// an error, not an unmapped character.
GlyphLookup LookupBoundedCmapGlyph(std::uint16_t glyph_count, CmapSubtable subtable, std::uint32_t code) {
  auto glyph = LookupCmapGlyph(subtable, code);
  if (glyph && *glyph && **glyph >= glyph_count) return Malformed("Embedded font cmap maps outside maxp.numGlyphs");
  return glyph;
}

std::optional<CmapSubtable> SelectCmapSubtable(const std::vector<CmapEncodingRecord>& records,
                                               std::span<const std::pair<std::uint16_t, std::uint16_t>> preferences) {
  // Preferences form the outer loop, so their order wins over the order in the font. A match in an
  // unreadable format is passed over and the search goes on.
  for (const auto& [platform, encoding] : preferences) {
    for (const CmapEncodingRecord& r : records) {
      if (r.platform_id == platform && r.encoding_id == encoding && r.subtable.size() >= 2 &&
          IsReadableFormat(ReadBigEndian16(r.subtable, 0))) {
        return r.subtable;
      }
    }
  }
  return std::nullopt;
}

std::optional<CmapSubtable> FindVariationSubtable(const std::vector<CmapEncodingRecord>& records) {
  for (const CmapEncodingRecord& r : records) {
    // Platform 0 with encoding 5 is the place for variation sequences; the format is checked as
    // well, since the lookup accepts nothing but 14.
    if (r.platform_id == 0 && r.encoding_id == 5 && r.subtable.size() >= 2 && ReadBigEndian16(r.subtable, 0) == 14) {
      return r.subtable;
    }
  }
  return std::nullopt;
}

// Covers the Mongolian selectors, VS1-VS16 and the supplementary VS17-VS256. U+180E lies among the
// Mongolian ones but is a vowel separator, so it is left out.
bool IsVariationSelector(std::uint32_t s) {
  return (s >= 0x180B && s <= 0x180D) || s == 0x180F || (s >= 0xFE00 && s <= 0xFE0F) || (s >= 0xE0100 && s <= 0xE01EF);
}

// Gives the sequence's own glyph if one is listed, default_glyph if the base is in a default
// range, and otherwise no glyph. All offsets inside count from the start of the subtable.
GlyphLookup LookupVariationSequenceGlyph(CmapSubtable t, VariationSequence sequence,
                                         std::optional<std::uint16_t> default_glyph) {
  if (t.size() < 10 || ReadBigEndian16(t, 0) != 14) return Malformed("Embedded font format 14 cmap is truncated");
  const std::uint64_t b = ReadBigEndian32(t, 2);
  if (b < 10 || b > t.size()) return Malformed("Embedded font format 14 cmap length is invalid");
  const std::uint64_t records = ReadBigEndian32(t, 6);
  // The header takes 10 bytes and a record 11: a 3-byte selector and two 4-byte offsets.
  if ((b - 10) / 11 < records) return Malformed("Embedded font format 14 cmap selector records are truncated");
  std::optional<std::size_t> match;
  std::uint32_t previous = 0;
  for (std::uint64_t i = 0; i < records; ++i) {
    const std::size_t at = static_cast<std::size_t>(10 + 11 * i);
    const std::uint32_t selector = ReadBigEndian24(t, at);
    if (!IsScalar(selector) || (i > 0 && selector <= previous)) {
      return Malformed("Embedded font format 14 cmap selectors are invalid");
    }
    previous = selector;
    // The loop goes on after a match, so the order of the whole selector list is checked.
    if (selector == sequence.selector) match = at;
  }
  if (!match) return NotMapped();
  if (!IsScalar(sequence.base) || !IsVariationSelector(sequence.selector)) {
    return Malformed("Embedded font format 14 cmap variation sequence is invalid");
  }
  // Either offset may be 0, meaning that the selector has no table of that kind.
  const std::uint64_t non_default = ReadBigEndian32(t, *match + 7);
  if (non_default != 0) {
    if (b < non_default || b - non_default < 4) {
      return Malformed("Embedded font format 14 cmap non-default UVS table is truncated");
    }
    const std::uint64_t count = ReadBigEndian32(t, static_cast<std::size_t>(non_default));
    if ((b - non_default - 4) / 5 < count) {
      return Malformed("Embedded font format 14 cmap non-default UVS records are truncated");
    }
    std::uint32_t previous_value = 0;
    for (std::uint64_t i = 0; i < count; ++i) {
      const std::size_t at = static_cast<std::size_t>(non_default + 4 + 5 * i);
      const std::uint32_t value = ReadBigEndian24(t, at);
      if (!IsScalar(value) || (i > 0 && value <= previous_value)) {
        return Malformed("Embedded font format 14 cmap non-default UVS records are invalid");
      }
      previous_value = value;
      if (value == sequence.base) {
        const std::uint16_t glyph = ReadBigEndian16(t, at + 3);
        if (glyph != 0) return core::MakeValueResult(Glyph{glyph});
        // A listed glyph of 0 doesn't settle the matter; the default ranges below still get their
        // say.
        break;
      }
    }
  }
  const std::uint64_t default_uvs = ReadBigEndian32(t, *match + 3);
  if (default_uvs == 0) return NotMapped();
  if (b < default_uvs || b - default_uvs < 4) {
    return Malformed("Embedded font format 14 cmap default UVS table is truncated");
  }
  const std::uint64_t count = ReadBigEndian32(t, static_cast<std::size_t>(default_uvs));
  if ((b - default_uvs - 4) / 4 < count) return Malformed("Embedded font format 14 cmap default UVS ranges are truncated");
  std::uint64_t previous_end = 0;
  for (std::uint64_t i = 0; i < count; ++i) {
    const std::size_t at = static_cast<std::size_t>(default_uvs + 4 + 4 * i);
    const std::uint64_t start = ReadBigEndian24(t, at);
    // The fourth byte counts the characters after the first: start 0x4E00 with 3 covers 0x4E00 to
    // 0x4E03.
    const std::uint64_t end = start + t[at + 3];
    if (!IsScalar(start) || !IsScalar(end) || (i > 0 && start <= previous_end)) {
      return Malformed("Embedded font format 14 cmap default UVS ranges are invalid");
    }
    previous_end = end;
    // A default sequence looks like its plain base character, so the caller's glyph is returned.
    // It may be empty, and then the sequence is unmapped.
    if (sequence.base >= start && sequence.base <= end) return core::MakeValueResult(default_glyph);
  }
  return NotMapped();
}

GlyphLookup LookupBoundedVariationGlyph(std::optional<CmapSubtable> format14,
                                        std::optional<CmapSubtable> unicode_subtable, std::uint16_t glyph_count,
                                        VariationSequence sequence) {
  // Without a format 14 subtable the answer is "not mapped"; the plain glyph of the base is not
  // given in its place.
  if (!format14) return NotMapped();
  Glyph default_glyph;
  if (unicode_subtable) {
    // The base is looked up before the sequence, so an error in the Unicode subtable is returned
    // even where the sequence has a glyph of its own.
    auto base = LookupBoundedCmapGlyph(glyph_count, *unicode_subtable, sequence.base);
    if (!base) return base;
    default_glyph = *base;
  }
  auto glyph = LookupVariationSequenceGlyph(*format14, sequence, default_glyph);
  if (glyph && *glyph && **glyph >= glyph_count) {
    return Malformed("Embedded font format 14 cmap maps outside maxp.numGlyphs");
  }
  return glyph;
}

// ---- Generation ----

std::optional<std::vector<std::uint8_t>> BuildCmapFormat4(const CmapPairs& pairs) {
  // A run of codes whose glyph numbers all differ from the code by the same 16-bit delta.
  struct Segment {
    std::uint32_t start, end;
    std::uint16_t delta;
  };
  std::vector<Segment> segments;
  // Pairs must come in ascending order of code, as they do from BuildOpenTypeCmap; the segments
  // are written in the order found.
  for (const auto& [c, g] : pairs) {
    // 0xFFFF belongs to the closing segment, and higher codes don't fit this format. Format 12
    // carries those above it.
    if (c > 0xFFFE) continue;
    // The difference wraps on purpose: code 0x41 with glyph 5 gives 0xFFC4, which the reader adds
    // back modulo 65536.
    const std::uint16_t d = static_cast<std::uint16_t>(g - c);
    if (!segments.empty() && c == segments.back().end + 1 && d == segments.back().delta) {
      segments.back().end = c;
    } else {
      segments.push_back({c, c, d});
    }
  }
  // The length field has 16 bits. 8188 segments and the closing one take 16 + 8 * 8189 = 65528
  // bytes; one more would need 65536.
  if (segments.size() > 8188) return std::nullopt;
  // The format requires a last segment ending at 0xFFFF. Its delta of 1 wraps 0xFFFF to glyph 0.
  segments.push_back({0xFFFF, 0xFFFF, 1});
  const std::uint32_t s = static_cast<std::uint32_t>(segments.size());
  // Finds the largest power of two not above s, for the binary search fields. With 39 segments p
  // is 32 and log2p is 5, so the fields are 64, 5 and 14.
  std::uint32_t p = 1;
  std::uint32_t log2p = 0;
  while (p * 2 <= s) {
    p *= 2;
    ++log2p;
  }
  std::vector<std::uint8_t> out;
  out.reserve(16 + 8 * s);
  AppendBigEndian16(out, 4);
  AppendBigEndian16(out, 16 + 8 * s);
  AppendBigEndian16(out, 0);
  AppendBigEndian16(out, 2 * s);
  AppendBigEndian16(out, 2 * p);
  AppendBigEndian16(out, log2p);
  AppendBigEndian16(out, 2 * s - 2 * p);
  for (const Segment& seg : segments) AppendBigEndian16(out, seg.end);
  AppendBigEndian16(out, 0);
  for (const Segment& seg : segments) AppendBigEndian16(out, seg.start);
  for (const Segment& seg : segments) AppendBigEndian16(out, seg.delta);
  // Zero range offsets tell the reader to use the delta alone, so no glyph array follows.
  for (std::uint32_t i = 0; i < s; ++i) AppendBigEndian16(out, 0);
  return out;
}

std::vector<std::uint8_t> BuildCmapFormat12(const CmapPairs& pairs) {
  struct Group {
    std::uint32_t start, end, glyph;
  };
  std::vector<Group> groups;
  for (const auto& [c, g] : pairs) {
    if (!groups.empty()) {
      Group& last = groups.back();
      // A group grows while code and glyph both rise by one. The pairs (0x41, 5), (0x42, 6),
      // (0x44, 7) give a group 0x41-0x42 from glyph 5 and a group of 0x44 alone.
      if (c == last.end + 1 && g == static_cast<std::uint32_t>(last.glyph + (c - last.start))) {
        last.end = c;
        continue;
      }
    }
    groups.push_back({c, c, g});
  }
  std::vector<std::uint8_t> out;
  out.reserve(16 + 12 * groups.size());
  AppendBigEndian16(out, 12);
  AppendBigEndian16(out, 0);
  AppendBigEndian32(out, static_cast<std::uint32_t>(16 + 12 * groups.size()));
  AppendBigEndian32(out, 0);
  AppendBigEndian32(out, static_cast<std::uint32_t>(groups.size()));
  for (const Group& group : groups) {
    AppendBigEndian32(out, group.start);
    AppendBigEndian32(out, group.end);
    AppendBigEndian32(out, group.glyph);
  }
  return out;
}

// The bases must be distinct. A repeated one would open a second range at the same start, which
// LookupVariationSequenceGlyph refuses.
std::vector<std::uint8_t> BuildDefaultUvsTable(std::vector<std::uint32_t> bases) {
  std::sort(bases.begin(), bases.end());
  std::vector<std::pair<std::uint32_t, std::uint32_t>> ranges;  // start, additional count
  for (std::uint32_t base : bases) {
    // The additional count is one byte, so a range holds at most 256 characters: 300 consecutive
    // bases become ranges of 256 and 44.
    if (!ranges.empty() && base == ranges.back().first + ranges.back().second + 1 && ranges.back().second < 255) {
      ++ranges.back().second;
    } else {
      ranges.emplace_back(base, 0);
    }
  }
  std::vector<std::uint8_t> out;
  out.reserve(4 + 4 * ranges.size());
  AppendBigEndian32(out, static_cast<std::uint32_t>(ranges.size()));
  for (const auto& [start, additional] : ranges) {
    // Packs the 24-bit start and the 8-bit count into one word: 0x4E00 with 3 more becomes
    // 0x004E0003.
    AppendBigEndian32(out, (start << 8) | additional);
  }
  return out;
}

std::vector<std::uint8_t> BuildCmapFormat14(const CmapMappings& mappings) {
  struct SelectorLists {
    std::vector<std::uint32_t> defaults;
    std::vector<std::pair<std::uint32_t, std::uint16_t>> non_defaults;
  };
  // The ordered map gives the selectors in ascending order, which the format and the reader here
  // require.
  std::map<std::uint32_t, SelectorLists> by_selector;
  for (const auto& [sequence, glyph] : mappings.variations) {
    SelectorLists& lists = by_selector[sequence.selector];
    auto base = mappings.unicode.find(sequence.base);
    // A sequence that draws the same glyph as its base goes into the compact default ranges, which
    // name no glyph. The others are stored with their glyph, including those whose base is
    // unmapped.
    if (base != mappings.unicode.end() && base->second == glyph) {
      lists.defaults.push_back(sequence.base);
    } else {
      lists.non_defaults.emplace_back(sequence.base, glyph);
    }
  }
  std::vector<std::uint8_t> out;
  AppendBigEndian16(out, 14);
  AppendBigEndian32(out, 0);
  AppendBigEndian32(out, static_cast<std::uint32_t>(by_selector.size()));
  for (const auto& [selector, lists] : by_selector) {
    out.push_back(static_cast<std::uint8_t>(selector >> 16));
    out.push_back(static_cast<std::uint8_t>(selector >> 8));
    out.push_back(static_cast<std::uint8_t>(selector));
    // Both offsets start as 0, meaning no table, and are filled in below once the position of a
    // table is known.
    AppendBigEndian32(out, 0);
    AppendBigEndian32(out, 0);
  }
  std::size_t record = 10;
  for (auto& [selector, lists] : by_selector) {
    if (!lists.defaults.empty()) {
      // The offset must be stored before the table is appended, while the current size is still
      // the table's start.
      WriteBigEndian32(out, record + 3, static_cast<std::uint32_t>(out.size()));
      const std::vector<std::uint8_t> table = BuildDefaultUvsTable(std::move(lists.defaults));
      out.insert(out.end(), table.begin(), table.end());
    }
    if (!lists.non_defaults.empty()) {
      WriteBigEndian32(out, record + 7, static_cast<std::uint32_t>(out.size()));
      std::sort(lists.non_defaults.begin(), lists.non_defaults.end());
      AppendBigEndian32(out, static_cast<std::uint32_t>(lists.non_defaults.size()));
      for (const auto& [base, glyph] : lists.non_defaults) {
        out.push_back(static_cast<std::uint8_t>(base >> 16));
        out.push_back(static_cast<std::uint8_t>(base >> 8));
        out.push_back(static_cast<std::uint8_t>(base));
        AppendBigEndian16(out, glyph);
      }
    }
    record += 11;
  }
  // The total length is known only now; it replaces the 0 written after the format number.
  WriteBigEndian32(out, 2, static_cast<std::uint32_t>(out.size()));
  return out;
}

core::Result<std::vector<std::uint8_t>> BuildOpenTypeCmap(const CmapMappings& mappings, std::uint16_t glyph_count) {
  if (glyph_count == 0) return core::MakeErrorResult(core::InvalidArgument, "OpenType cmap requires a nonzero glyph count");
  // U+FFFF is a valid scalar but is refused, since format 4 reserves that code for its closing
  // segment.
  auto valid_scalar = [](std::uint32_t s) { return IsScalar(s) && s != 0xFFFF; };
  auto valid_glyph = [glyph_count](std::uint16_t g) { return g >= 1 && g < glyph_count; };
  for (const auto& [scalar, glyph] : mappings.unicode) {
    if (!valid_scalar(scalar) || !valid_glyph(glyph)) {
      return core::MakeErrorResult(core::InvalidArgument, "OpenType Unicode cmap references an invalid scalar or GID");
    }
  }
  for (const auto& [sequence, glyph] : mappings.variations) {
    // The base may not be a selector itself, and glyph 0 is refused because the lookups would read
    // it as unmapped.
    if (!valid_scalar(sequence.base) || IsVariationSelector(sequence.base) || !IsVariationSelector(sequence.selector) ||
        !valid_glyph(glyph)) {
      return core::MakeErrorResult(core::InvalidArgument,
                                   "OpenType format 14 references an invalid variation sequence or GID");
    }
  }
  if (mappings.unicode.empty() && mappings.variations.empty()) {
    return core::MakeErrorResult(core::InvalidArgument, "OpenType cmap has no usable Unicode mappings");
  }
  const CmapPairs pairs(mappings.unicode.begin(), mappings.unicode.end());
  // With too many segments format 4 is left out, and the cmap still has format 12 with the full
  // set of pairs.
  const std::optional<std::vector<std::uint8_t>> f4 = BuildCmapFormat4(pairs);
  const std::vector<std::uint8_t> f12 = BuildCmapFormat12(pairs);
  std::vector<std::uint8_t> f14;
  if (!mappings.variations.empty()) f14 = BuildCmapFormat14(mappings);
  const std::uint32_t n = 1 + (f4 ? 1 : 0) + (f14.empty() ? 0 : 1);
  // The total is summed in 64 bits and checked before anything is joined, so the 32-bit offsets
  // below can't wrap unnoticed.
  const std::uint64_t total = 4 + 8ull * n + (f4 ? f4->size() : 0) + f12.size() + f14.size();
  if (total > kMaxSfntProgramSize) {
    return core::MakeErrorResult(core::LimitExceeded, "Generated OpenType cmap exceeds the resource limit");
  }
  std::vector<std::uint8_t> out;
  out.reserve(static_cast<std::size_t>(total));
  AppendBigEndian16(out, 0);
  AppendBigEndian16(out, n);
  // The first subtable follows the directory: with three records it starts at 4 + 24 = 28.
  std::uint32_t offset = 4 + 8 * n;
  auto record = [&](std::uint16_t platform, std::uint16_t encoding, std::size_t length) {
    AppendBigEndian16(out, platform);
    AppendBigEndian16(out, encoding);
    AppendBigEndian32(out, offset);
    offset += static_cast<std::uint32_t>(length);
  };
  // Directory records must be sorted by platform and then encoding. The subtables are appended
  // below in this same order, since each offset is the sum of the lengths before it.
  if (!f14.empty()) record(0, 5, f14.size());
  if (f4) record(3, 1, f4->size());
  record(3, 10, f12.size());
  out.insert(out.end(), f14.begin(), f14.end());
  if (f4) out.insert(out.end(), f4->begin(), f4->end());
  out.insert(out.end(), f12.begin(), f12.end());
  return core::MakeValueResult(std::move(out));
}

}  // namespace nxpdf::fonts
