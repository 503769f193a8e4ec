/*
 * Wraps a bare CFF program in an OpenType file. The program is parsed and checked against the
 * supplied widths, the tables are built one by one as big-endian bytes, and the shared SFNT layout
 * joins them. The table builders read the same wrap info, so style bits, vertical metrics and
 * glyph counts agree between tables only as long as they keep deriving them the same way. Names
 * pass through one lenient UTF-8 decoder, both when they are cleaned and when they are stored as
 * UTF-16.
 */
#include "fonts/cff_opentype.h"

#include <algorithm>

#include "fonts/cff_parser.h"
#include "base/unicode.h"

namespace nxpdf::fonts {
namespace {

using Bytes = std::vector<std::uint8_t>;

constexpr std::uint32_t kReplacement = 0xFFFD;

// Takes a signed value and keeps its low 16 bits, so negatives come out in two's complement: -200
// is written as 0xFF38.
void Put16(Bytes& b, std::int32_t v) { AppendBigEndian16(b, static_cast<std::uint32_t>(v) & 0xFFFF); }
void Put32(Bytes& b, std::uint32_t v) { AppendBigEndian32(b, v); }

// The box is ordered xMin, yMin, xMax, yMax. Ascent is never below 800 and descent never above
// -200: a box from -250 to 750 gives 800 and -250.
std::int16_t Ascent(const OpenTypeWrapInfo& info) { return std::max<std::int16_t>(info.bounding_box[3], 800); }
std::int16_t Descent(const OpenTypeWrapInfo& info) { return std::min<std::int16_t>(info.bounding_box[1], -200); }

const char* StyleName(bool bold, bool italic) {
  if (bold && italic) return "Bold Italic";
  if (bold) return "Bold";
  if (italic) return "Italic";
  return "Regular";
}

// Decodes UTF-8 for font names: every defect gives one U+FFFD; a complete
// but invalid sequence (over-long, surrogate, above U+10FFFF) is consumed
// whole, anything else only by its first byte.
template <typename Sink>
void DecodeNameText(std::string_view text, Sink&& sink) {
  std::size_t i = 0;
  while (i < text.size()) {
    const auto lead = static_cast<std::uint8_t>(text[i]);
    std::size_t length = 0;
    std::uint32_t scalar = 0;
    if (lead < 0x80) {
      sink(lead);
      ++i;
      continue;
    }
    if (lead >= 0xC0 && lead <= 0xDF) length = 2, scalar = lead & 0x1F;
    else if (lead >= 0xE0 && lead <= 0xEF) length = 3, scalar = lead & 0x0F;
    else if (lead >= 0xF0 && lead <= 0xF7) length = 4, scalar = lead & 0x07;
    // The length test comes first, so the loop never reads past the end of the text. A stray
    // continuation byte or a lead of 0xF8 and above leaves length at 0 and is incomplete as well.
    bool complete = length != 0 && text.size() - i >= length;
    for (std::size_t k = 1; complete && k < length; ++k) {
      const auto next = static_cast<std::uint8_t>(text[i + k]);
      if ((next & 0xC0) != 0x80) complete = false;
      scalar = (scalar << 6) | (next & 0x3F);
    }
    // Only the first byte is consumed, so the following bytes are judged again: E2 82 41 gives two
    // replacement characters and then "A".
    if (!complete) {
      sink(kReplacement);
      ++i;
      continue;
    }
    // Indexed by sequence length, 2 to 4 here; the first two entries only fill the index. C1 81
    // decodes to 0x41, below 0x80, and so gives one replacement for both bytes.
    static constexpr std::uint32_t kSmallest[] = {0, 0, 0x80, 0x800, 0x10000};
    const bool valid = scalar >= kSmallest[length] && scalar <= 0x10FFFF && !(scalar >= 0xD800 && scalar <= 0xDFFF);
    sink(valid ? scalar : kReplacement);
    i += length;
  }
}

}  // namespace

std::string SanitizeOpenTypeFamilyName(std::string_view text) {
  std::string out;
  // Once a character does not fit, all later ones are dropped too, even shorter ones. The result
  // is thus an unbroken start of the filtered name and never ends inside a character.
  bool full = false;
  DecodeNameText(text, [&](std::uint32_t scalar) {
    if (full || scalar <= 0x1F || scalar == 0x7F) return;
    const std::string encoded = core::EncodeUtf8CodePoint(scalar);
    if (out.size() + encoded.size() > 255) {
      full = true;
      return;
    }
    out += encoded;
  });
  return out.empty() ? "PDF Embedded CFF" : out;
}

std::string MakePostScriptName(std::string_view preferred, std::string_view fallback) {
  // The fallback is tried only when the preferred name has no permitted character at all. "Noto
  // Sans" becomes "NotoSans".
  for (const std::string_view source : {preferred, fallback}) {
    std::string out;
    for (const char c : source) {
      if (out.size() == 63) break;
      if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-') out.push_back(c);
    }
    if (!out.empty()) return out;
  }
  return "PDFEmbeddedCFF";
}

Bytes EncodeUtf16BeName(std::string_view text) {
  Bytes out;
  // Enough for any input, because no input byte leads to more than two output bytes.
  out.reserve(2 * text.size());
  DecodeNameText(text, [&out](std::uint32_t scalar) {
    if (scalar < 0x10000) {
      AppendBigEndian16(out, scalar);
    } else {
      // Splits the scalar into a surrogate pair: U+1F600 gives 0xD83D and 0xDE00.
      AppendBigEndian16(out, 0xD800 + ((scalar - 0x10000) >> 10));
      AppendBigEndian16(out, 0xDC00 + ((scalar - 0x10000) & 0x3FF));
    }
  });
  return out;
}

MappedScalars CollectCmapScalars(const OpenTypeWrapInfo& info) {
  MappedScalars out;
  for (const auto& [scalar, glyph] : info.unicode_mappings.unicode) {
    // Glyph 0 is the missing-glyph slot, so a scalar mapped to it counts as not covered. The order
    // of the mapping is kept, and the OS/2 builder depends on it being ascending.
    if (scalar > 0x10FFFF || (scalar >= 0xD800 && scalar <= 0xDFFF) || scalar == 0xFFFF || glyph == 0) continue;
    out.emplace_back(scalar, glyph);
  }
  return out;
}

Bytes BuildOpenTypeHeadTable(const OpenTypeWrapInfo& info) {
  Bytes b;
  b.reserve(54);
  Put32(b, 0x00010000);
  Put32(b, 0x00010000);
  Put32(b, 0);  // checkSumAdjustment, set once the file is laid out
  Put32(b, 0x5F0F3CF5);
  Put16(b, 0x000B);
  // Units per em. Advances, bounding box and vertical metrics must therefore all be in thousandths
  // of an em.
  Put16(b, 1000);
  for (int i = 0; i < 4; ++i) Put32(b, 0);  // created, modified
  for (const std::int16_t v : info.bounding_box) Put16(b, v);
  // Bit 0 is bold and bit 1 italic; the OS/2 selection bits and the style name must tell the same
  // story.
  Put16(b, (info.bold ? 1 : 0) | (info.italic ? 2 : 0));
  Put16(b, 8);
  Put16(b, 2);
  Put16(b, 0);
  Put16(b, 0);
  return b;
}

Bytes BuildOpenTypeHheaTable(const OpenTypeWrapInfo& info, std::uint16_t advance_width_max) {
  Bytes b;
  b.reserve(36);
  Put32(b, 0x00010000);
  Put16(b, Ascent(info));
  Put16(b, Descent(info));
  Put16(b, 0);
  Put16(b, advance_width_max);
  Put16(b, 0);
  Put16(b, 0);
  Put16(b, info.bounding_box[2]);
  Put16(b, 1);
  Put16(b, info.italic ? 200 : 0);
  Put16(b, 0);
  for (int i = 0; i < 4; ++i) Put16(b, 0);
  Put16(b, 0);
  // The number of full entries in hmtx, which holds one for each advance. The two must agree, or a
  // reader takes the metrics from the wrong offsets.
  Put16(b, static_cast<std::int32_t>(info.advance_widths.size()));
  return b;
}

Bytes BuildOpenTypeHmtxTable(const OpenTypeWrapInfo& info) {
  Bytes b;
  b.reserve(4 * info.advance_widths.size());
  for (const std::uint16_t advance : info.advance_widths) {
    // Each entry is four bytes: the advance and a left side bearing of zero.
    Put16(b, advance);
    Put16(b, 0);
  }
  return b;
}

Bytes BuildOpenTypeMaxpTable(std::uint16_t glyph_count) {
  Bytes b;
  b.reserve(6);
  // Version 0.5, the short form for CFF outlines, which holds nothing but the glyph count.
  Put32(b, 0x00005000);
  Put16(b, glyph_count);
  return b;
}

Bytes BuildOpenTypePostTable(bool italic) {
  Bytes b;
  b.reserve(32);
  // Version 3.0 carries no glyph names. The italic angle is 16.16 fixed point, so 0xFFF40000 is
  // -12 degrees.
  Put32(b, 0x00030000);
  Put32(b, italic ? 0xFFF40000u : 0u);
  Put16(b, -100);
  Put16(b, 50);
  for (int i = 0; i < 5; ++i) Put32(b, 0);
  return b;
}

Bytes BuildOpenTypeOs2Table(const OpenTypeWrapInfo& info, const MappedScalars& scalars) {
  std::uint64_t sum = 0;
  for (const std::uint16_t advance : info.advance_widths) sum += advance;
  // Averages all glyphs, including those of zero width. An empty list gives 0 instead of a
  // division by zero, and the result is capped below at the largest signed 16-bit value.
  const std::uint64_t average = info.advance_widths.empty() ? 0 : sum / info.advance_widths.size();
  std::uint32_t range1 = 0, range2 = 0;
  std::uint32_t first = 0, last = 0;
  bool any_bmp = false;
  for (const auto& [scalar, glyph] : scalars) {
    if (scalar < 0x80) range1 |= 1u << 0;
    if (scalar >= 0x80 && scalar <= 0xFF) range1 |= 1u << 1;
    if (scalar >= 0x100 && scalar <= 0x17F) range1 |= 1u << 2;
    if (scalar >= 0x3000 && scalar <= 0x303F) range2 |= 1u << 16;
    if ((scalar >= 0x2E80 && scalar <= 0x9FFF) || (scalar >= 0xF900 && scalar <= 0xFAFF) ||
        (scalar >= 0x20000 && scalar <= 0x3134F)) {
      range2 |= 1u << 27;
    }
    // The first and last character fields are 16 bits wide, so higher scalars only affect the
    // range bits. For 0x41, 0x4E00 and 0x20000 the fields become 0x41 and 0x4E00; with no scalar
    // below 0x10000 both stay 0.
    if (scalar < 0x10000) {
      if (!any_bmp) first = scalar;
      last = scalar;  // scalars come in ascending order
      any_bmp = true;
    }
  }
  const bool bold = info.bold != 0, italic = info.italic != 0;
  Bytes b;
  b.reserve(96);
  Put16(b, 4);
  Put16(b, static_cast<std::int32_t>(std::min<std::uint64_t>(average, 32767)));
  Put16(b, bold ? 700 : 400);
  Put16(b, 5);
  Put16(b, kWrappedFontFsType);
  for (const int v : {650, 600, 0, 75, 650, 600, 0, 350, 50, 250, 0}) Put16(b, v);
  for (const int v : {2, 0, bold ? 8 : 5, 3, 0, 0, 0, 0, 0, 0}) b.push_back(static_cast<std::uint8_t>(v));
  Put32(b, range1);
  Put32(b, range2);
  Put32(b, 0);
  Put32(b, 0);
  b.insert(b.end(), {'N', 'X', 'P', 'F'});
  // The regular bit excludes bold and italic: a plain face gives 0xC0 and a bold italic one 0xA1.
  Put16(b, 0x80 | (italic ? 0x01 : 0) | (bold ? 0x20 : 0) | (!bold && !italic ? 0x40 : 0));
  Put16(b, static_cast<std::int32_t>(first));
  Put16(b, static_cast<std::int32_t>(last));
  Put16(b, Ascent(info));
  Put16(b, Descent(info));
  Put16(b, 0);
  Put16(b, Ascent(info));
  // This descent counts downwards as a positive number: a yMin of -250 gives 250 and -120 gives
  // 200. Widening before the negation keeps -32768 from overflowing.
  Put16(b, std::max(-static_cast<std::int32_t>(info.bounding_box[1]), 200));
  Put32(b, 1u | ((range2 & (1u << 27)) ? 1u << 18 : 0u));
  Put32(b, 0);
  for (const int v : {500, 700, 0, 32, 1}) Put16(b, v);
  return b;
}

Bytes BuildOpenTypeNameTable(std::string_view family, std::string_view postscript_name, bool bold, bool italic) {
  const std::string style = StyleName(bold, italic);
  // "Regular" is left out of the full name: family "Foo" gives "Foo", and its bold face "Foo
  // Bold".
  const std::string full = style == "Regular" ? std::string(family) : std::string(family) + " " + style;
  const std::string unique = std::string(postscript_name) + ";" + style;
  // The records hold views into the local strings above, which must live until the loop ends. They
  // stay in ascending id order, as the name table requires.
  const std::pair<int, std::string_view> records[] = {{1, family}, {2, style},           {3, unique}, {4, full},
                                                      {6, postscript_name}, {16, family}, {17, style}};
  Bytes strings;
  Bytes b;
  Put16(b, 0);
  Put16(b, 7);
  // Offset of the string area: a 6-byte header and seven 12-byte records make 90. A further record
  // has to change the count here and in the line above.
  Put16(b, 6 + 12 * 7);
  for (const auto& [id, text] : records) {
    const Bytes encoded = EncodeUtf16BeName(text);
    Put16(b, 3);
    Put16(b, 1);
    Put16(b, 0x0409);
    Put16(b, id);
    Put16(b, static_cast<std::int32_t>(encoded.size()));
    // Taken before the text is appended, so it is the start of this string within the string area.
    Put16(b, static_cast<std::int32_t>(strings.size()));
    strings.insert(strings.end(), encoded.begin(), encoded.end());
  }
  b.insert(b.end(), strings.begin(), strings.end());
  return b;
}

core::Result<Bytes> WrapCffAsOpenType(std::span<const std::uint8_t> program, const OpenTypeWrapInfo& info) {
  if (program.empty() || program.size() > kMaxSfntProgramSize) {
    return core::MakeErrorResult(core::LimitExceeded, "CFF font program size is outside the supported limit");
  }
  auto parsed = ParseCff(program);
  if (!parsed) return core::PropagateError<Bytes>(parsed);
  const std::size_t glyph_count = parsed->charset.size();
  // The glyph count is a 16-bit field, so this bound also keeps the narrowing casts below exact.
  if (glyph_count == 0 || glyph_count > 65535) {
    return core::MakeErrorResult(core::Unsupported, "CFF glyph count cannot be represented by OpenType");
  }
  // hhea counts the widths and maxp the parsed glyphs, so a mismatch would produce tables that
  // contradict each other. With the check above it also means that the list is not empty when its
  // maximum is read.
  if (info.advance_widths.size() != glyph_count) {
    return core::MakeErrorResult(core::InvalidArgument,
                                 "CFF OpenType advance-width count does not match its glyph count");
  }
  const MappedScalars scalars = CollectCmapScalars(info);
  auto cmap = BuildOpenTypeCmap(info.unicode_mappings, static_cast<std::uint16_t>(glyph_count));
  if (!cmap) return cmap;
  // The program's own family name is used only when the given one is empty. A given name made of
  // control characters alone ends up as the built-in default instead.
  const std::string family =
      SanitizeOpenTypeFamilyName(info.family_name.empty() ? parsed->family_name : info.family_name);
  const std::string postscript = MakePostScriptName(info.postscript_name, parsed->font_name);
  const std::uint16_t advance_max = *std::max_element(info.advance_widths.begin(), info.advance_widths.end());

  std::vector<SfntTable> tables;
  tables.reserve(9);
  tables.push_back(MakeSfntTable("CFF ", Bytes(program.begin(), program.end())));
  tables.push_back(MakeSfntTable("OS/2", BuildOpenTypeOs2Table(info, scalars)));
  tables.push_back(MakeSfntTable("cmap", std::move(*cmap)));
  tables.push_back(MakeSfntTable("head", BuildOpenTypeHeadTable(info)));
  tables.push_back(MakeSfntTable("hhea", BuildOpenTypeHheaTable(info, advance_max)));
  tables.push_back(MakeSfntTable("hmtx", BuildOpenTypeHmtxTable(info)));
  tables.push_back(MakeSfntTable("maxp", BuildOpenTypeMaxpTable(static_cast<std::uint16_t>(glyph_count))));
  tables.push_back(MakeSfntTable("name", BuildOpenTypeNameTable(family, postscript, info.bold, info.italic)));
  tables.push_back(MakeSfntTable("post", BuildOpenTypePostTable(info.italic)));
  static constexpr std::uint8_t kOpenTypeVersion[4] = {'O', 'T', 'T', 'O'};
  auto font = RebuildSfnt(kOpenTypeVersion, std::move(tables));
  if (font) return font;
  // The shared layout names its limits for rebuilt fonts; say what this is.
  if (font.code() == core::Internal) {
    return core::MakeErrorResult(core::Internal, "Generated OpenType font has no head table");
  }
  // Tells the two limits apart by the wording of the layout's message. If that wording changes,
  // this case falls through to the size limit error below.
  if (font.message().find("resource limit") != std::string::npos) {
    return core::MakeErrorResult(core::LimitExceeded, "Generated OpenType font exceeds the resource limit");
  }
  return core::MakeErrorResult(core::LimitExceeded, "Generated OpenType font exceeds the SFNT size limit");
}

}  // namespace nxpdf::fonts
