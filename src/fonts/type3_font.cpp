/*
 * Replaces Type 3 fonts whose glyphs are plain filled outlines with generated OpenType programs.
 * ConvertType3Font works in two passes: it first converts each font's glyph procedures and groups
 * fonts of the same family and style whose glyphs do not conflict into variants, then builds one
 * program for each variant and attaches it to all its fonts. Glyphs are keyed by Unicode scalar,
 * so each code needs a text of exactly one character. Conversion is all or nothing for a font: one
 * glyph that cannot be converted leaves the font as it was.
 */
#include "fonts/type3_font.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <map>
#include <memory>
#include <optional>

#include "fonts/cff_opentype.h"
#include "fonts/cid_cmap.h"
#include "fonts/code_decoding.h"
#include "fonts/font_style_key.h"
#include "fonts/glyph_names.h"
#include "fonts/sfnt_directory.h"
#include "fonts/sfnt_table.h"
#include "fonts/type1_to_cff.h"
#include "syntax/lexer.h"

namespace nxpdf::fonts {
namespace {

using Bytes = std::vector<std::uint8_t>;
using GlyphSet = std::map<std::uint32_t, ConvertedType3Glyph>;
using CodeTexts = std::map<std::string, std::string>;  // code bytes -> UTF-8, as ToUnicode

// The operators d1 and c take the most operands, six each.
constexpr std::size_t kMaxWaitingOperands = 6;
const Bytes kNotdefCharString = {0x1C, 0x03, 0xE8, 0x0E};  // 1000 endchar

// The unified ideographs of the Kangxi radicals U+2F00..U+2FD5 (their
// Unicode compatibility decompositions).
constexpr std::uint16_t kKangxiRadicalIdeographs[] = {
    0x4E00, 0x4E28, 0x4E36, 0x4E3F, 0x4E59, 0x4E85, 0x4E8C, 0x4EA0, 0x4EBA, 0x513F, 0x5165, 0x516B,
    0x5182, 0x5196, 0x51AB, 0x51E0, 0x51F5, 0x5200, 0x529B, 0x52F9, 0x5315, 0x531A, 0x5338, 0x5341,
    0x535C, 0x5369, 0x5382, 0x53B6, 0x53C8, 0x53E3, 0x56D7, 0x571F, 0x58EB, 0x5902, 0x590A, 0x5915,
    0x5927, 0x5973, 0x5B50, 0x5B80, 0x5BF8, 0x5C0F, 0x5C22, 0x5C38, 0x5C6E, 0x5C71, 0x5DDB, 0x5DE5,
    0x5DF1, 0x5DFE, 0x5E72, 0x5E7A, 0x5E7F, 0x5EF4, 0x5EFE, 0x5F0B, 0x5F13, 0x5F50, 0x5F61, 0x5F73,
    0x5FC3, 0x6208, 0x6236, 0x624B, 0x652F, 0x6534, 0x6587, 0x6597, 0x65A4, 0x65B9, 0x65E0, 0x65E5,
    0x66F0, 0x6708, 0x6728, 0x6B20, 0x6B62, 0x6B79, 0x6BB3, 0x6BCB, 0x6BD4, 0x6BDB, 0x6C0F, 0x6C14,
    0x6C34, 0x706B, 0x722A, 0x7236, 0x723B, 0x723F, 0x7247, 0x7259, 0x725B, 0x72AC, 0x7384, 0x7389,
    0x74DC, 0x74E6, 0x7518, 0x751F, 0x7528, 0x7530, 0x758B, 0x7592, 0x7676, 0x767D, 0x76AE, 0x76BF,
    0x76EE, 0x77DB, 0x77E2, 0x77F3, 0x793A, 0x79B8, 0x79BE, 0x7A74, 0x7ACB, 0x7AF9, 0x7C73, 0x7CF8,
    0x7F36, 0x7F51, 0x7F8A, 0x7FBD, 0x8001, 0x800C, 0x8012, 0x8033, 0x807F, 0x8089, 0x81E3, 0x81EA,
    0x81F3, 0x81FC, 0x820C, 0x821B, 0x821F, 0x826E, 0x8272, 0x8278, 0x864D, 0x866B, 0x8840, 0x884C,
    0x8863, 0x897E, 0x898B, 0x89D2, 0x8A00, 0x8C37, 0x8C46, 0x8C55, 0x8C78, 0x8C9D, 0x8D64, 0x8D70,
    0x8DB3, 0x8EAB, 0x8ECA, 0x8F9B, 0x8FB0, 0x8FB5, 0x9091, 0x9149, 0x91C6, 0x91CC, 0x91D1, 0x9577,
    0x9580, 0x961C, 0x96B6, 0x96B9, 0x96E8, 0x9751, 0x975E, 0x9762, 0x9769, 0x97CB, 0x97ED, 0x97F3,
    0x9801, 0x98A8, 0x98DB, 0x98DF, 0x9996, 0x9999, 0x99AC, 0x9AA8, 0x9AD8, 0x9ADF, 0x9B25, 0x9B2F,
    0x9B32, 0x9B3C, 0x9B5A, 0x9CE5, 0x9E75, 0x9E7F, 0x9EA5, 0x9EBB, 0x9EC3, 0x9ECD, 0x9ED1, 0x9EF9,
    0x9EFD, 0x9F0E, 0x9F13, 0x9F20, 0x9F3B, 0x9F4A, 0x9F52, 0x9F8D, 0x9F9C, 0x9FA0,
};

// Gives the ordinary ideograph for a radical character, so U+2F00 yields U+4E00. The table has one
// entry for each scalar of the tested range; the first two cases lie outside it.
std::optional<std::uint32_t> RadicalIdeograph(std::uint32_t scalar) {
  if (scalar == 0x2E9F) return 0x6BCD;
  if (scalar == 0x2EF3) return 0x9F9F;
  if (scalar >= 0x2F00 && scalar <= 0x2FD5) return kKangxiRadicalIdeographs[scalar - 0x2F00];
  return std::nullopt;
}

// Family name, bold, italic: family bytewise first, then bold, then italic.
struct Type3FontVariant {
  // One glyph for each scalar, shared by all fonts of the variant. FitsVariant must approve a set
  // before it is merged here.
  GlyphSet glyphs;
  // The fonts that take the program, each with the texts its glyph names
  // give (empty for a font that has a ToUnicode map of its own).
  std::vector<std::pair<pdf::FontResource*, CodeTexts>> fonts;
  // Sum of the sizes of all sets merged so far. A glyph that several fonts share is counted each
  // time, so this can exceed what is stored.
  std::uint64_t size = 0;
};

// An estimate for the size limits: charstring bytes plus four for each contour point.
std::uint64_t GlyphDataSize(const ConvertedType3Glyph& glyph) {
  std::uint64_t size = glyph.charstring.size();
  for (const auto& contour : glyph.contours) size += 4 * contour.size();
  return size;
}

// Accepts just the scale of 1/1000 without skew or offset, which is the matrix a CFF font has when
// it states none, as in BuildType3Cff. The vertical scale may be negative; the glyphs are then
// flipped during conversion.
bool FontMatrixAccepted(const std::array<double, 6>& m) {
  return std::fabs(m[0] - 0.001) <= 1e-10 && std::fabs(std::fabs(m[3]) - 0.001) <= 1e-10 && m[1] == 0 &&
         m[2] == 0 && m[4] == 0 && m[5] == 0;
}

// Both limits add the new set in full, even where its glyphs are already present, so a set may be
// sent to a new variant slightly early.
bool FitsVariant(const Type3FontVariant& variant, const GlyphSet& glyphs, std::uint64_t size) {
  if (variant.size + size > kMaxType3GlyphData) return false;
  if (variant.glyphs.size() + glyphs.size() > kMaxType3VariantGlyphs) return false;
  for (const auto& [scalar, glyph] : glyphs) {
    const auto it = variant.glyphs.find(scalar);
    // The same scalar may occur in both sets only with an equal glyph, as a program can show one
    // shape for it.
    if (it != variant.glyphs.end() && !(it->second == glyph)) return false;
  }
  return true;
}

// The first variant that can take the glyph set: room in size and glyph
// count, and no scalar with another glyph.
std::vector<Type3FontVariant>::iterator FindCompatibleType3Variant(std::vector<Type3FontVariant>& variants,
                                                                   const GlyphSet& glyphs, std::uint64_t size) {
  return std::find_if(variants.begin(), variants.end(),
                      [&](const Type3FontVariant& v) { return FitsVariant(v, glyphs, size); });
}

// For a Type 3 font without a ToUnicode map (charts from plotting tools name
// their glyphs only in /Differences): what the encoding's glyph names give
// every code that has a glyph procedure, as the text of any other simple font
// is read.
CodeTexts GlyphNameTexts(const pdf::Type3FontResource& type3, const pdf::FontResource& font) {
  CodeTexts texts;
  for (const auto& [code, procedure] : type3.glyphs) {
    if (procedure && code <= 255) {
      // The key is a one-byte string like a ToUnicode key, so CollectType3Glyphs and
      // ConvertType3Font can treat both kinds of map alike.
      texts.emplace(std::string(1, static_cast<char>(code)), SimpleFontCodeText(font, static_cast<std::uint8_t>(code)));
    }
  }
  return texts;
}

// The glyph set of one font, or nothing when any of its codes cannot be
// converted.
std::optional<std::pair<GlyphSet, std::uint64_t>> CollectType3Glyphs(const pdf::Type3FontResource& type3,
                                                                     const pdf::FontResource& font,
                                                                     const CodeTexts& texts) {
  GlyphSet glyphs;
  std::uint64_t size = 0;
  for (const auto& [code_bytes, text] : texts) {
    // Only one-byte codes are handled; ConvertType3Font later relies on this when it reads the
    // first byte of each key.
    if (code_bytes.size() != 1) return std::nullopt;
    const auto scalar = DecodeSingleUtf8Scalar(text);
    // Zero and the replacement character U+FFFD do not identify a character, so no glyph can be
    // filed under them.
    if (!scalar || *scalar == 0 || *scalar == 0xFFFD) return std::nullopt;
    const std::uint32_t code = static_cast<std::uint8_t>(code_bytes[0]);
    const auto procedure = type3.glyphs.find(code);
    if (procedure == type3.glyphs.end() || !procedure->second) return std::nullopt;
    // The font's width for the code has priority; the advance from the procedure is used when that
    // width is 0.
    double advance = LookupGlyphWidth(font, code);
    if (advance == 0) advance = procedure->second->x_advance;
    ConvertedType3Glyph glyph = ConvertType3GlyphProcedure(*procedure->second, type3, advance);
    if (!glyph.valid) return std::nullopt;
    size += GlyphDataSize(glyph);
    if (size > kMaxType3GlyphData) return std::nullopt;
    // try_emplace leaves the glyph untouched when the scalar is taken.
    const auto [it, inserted] = glyphs.try_emplace(*scalar, std::move(glyph));
    // Two codes may share a character, for example two spaces, but only if they draw the same
    // glyph with the same advance.
    if (!inserted && !(it->second == glyph)) return std::nullopt;
  }
  return std::make_pair(std::move(glyphs), size);
}

// Builds the program of one variant; nothing when a step fails.
std::optional<std::pair<Bytes, std::string>> BuildVariantProgram(const FontStyleKey& key,
                                                                 const Type3FontVariant& variant) {
  // Charstrings, outlines and advance widths each start with an entry for .notdef and grow
  // together, so one index means the same glyph in all three.
  OpenTypeWrapInfo info;
  info.bold = key.bold;
  info.italic = key.italic;
  std::vector<Bytes> charstrings = {kNotdefCharString};
  std::vector<TrueTypeGlyphOutline> outlines(1);
  info.advance_widths = {1000};
  // The hash covers each scalar and its charstring, and the map supplies them in ascending order.
  // Equal glyph sets thus get the same font name, whatever order their fonts were met in.
  std::uint64_t hash = 14695981039346656037ull;  // FNV-1a 64
  const auto feed = [&hash](std::uint8_t byte) {
    hash ^= byte;
    hash *= 1099511628211ull;
  };
  auto& unicode = info.unicode_mappings.unicode;
  for (const auto& [scalar, glyph] : variant.glyphs) {
    const auto g = static_cast<std::uint16_t>(charstrings.size());
    unicode.emplace(scalar, g);
    // The ideograph is mapped to the radical's glyph as well, so text with either character finds
    // it, unless the variant has a glyph of its own for the ideograph.
    if (const auto ideograph = RadicalIdeograph(scalar); ideograph && !variant.glyphs.count(*ideograph)) {
      unicode.emplace(*ideograph, g);
    }
    charstrings.push_back(glyph.charstring);
    outlines.push_back(glyph.contours);
    info.advance_widths.push_back(glyph.advance);
    // The scalar is fed as four bytes, lowest first, which makes the hash independent of the
    // machine's byte order.
    for (int i = 0; i < 4; ++i) feed(static_cast<std::uint8_t>(scalar >> (8 * i)));
    for (const std::uint8_t byte : glyph.charstring) feed(byte);
  }
  const std::string digits = std::to_string(hash);
  info.family_name = "PDF T3 " + digits;
  info.postscript_name = "PDFT3-" + digits;
  auto wrapped = WrapCffAsOpenType(BuildType3Cff(info.postscript_name, charstrings), info);
  if (!wrapped) return std::nullopt;
  // The wrapped font serves as the template here, and the flattened contours are passed in by
  // glyph index.
  auto program = ReplaceGlyphsInOutlineTemplate(*wrapped, outlines, {}, GlyphReplacementScope{}, false);
  if (!program) return std::nullopt;
  auto summary = ParseSfntTableDirectory(*program);
  // Without a cmap the Unicode mappings made above could not be used, so such a program is
  // dropped.
  if (!summary || !summary->has_cmap) return std::nullopt;
  return std::make_pair(std::move(*program), std::move(info.family_name));
}

}  // namespace

// Appends nothing when it refuses a value. The limit of 32000 keeps both the 16-bit form and the
// 16.16 form, at most 2097152000, within range.
bool EncodeType2Number(Bytes& charstring, double value) {
  if (!std::isfinite(value) || std::fabs(value) > 32000) return false;
  const double n = std::round(value);
  if (std::fabs(value - n) < 1e-5) {
    const int v = static_cast<int>(n);
    if (v >= -107 && v <= 107) {
      charstring.push_back(static_cast<std::uint8_t>(v + 139));
    } else {
      // Integers outside the one-byte range take the three-byte form: 200 becomes 28, 0, 200.
      charstring.push_back(28);
      AppendBigEndian16(charstring, static_cast<std::uint16_t>(static_cast<std::int16_t>(v)));
    }
    return true;
  }
  // Fractions go out as 16.16 fixed point: 0.25 becomes 16384, written after the marker byte 255.
  charstring.push_back(255);
  AppendBigEndian32(charstring, static_cast<std::uint32_t>(static_cast<std::int32_t>(std::round(value * 65536))));
  return true;
}

// Takes a point in the procedure's own coordinates and appends its distance from the pen. The
// builder's pen is kept in flipped coordinates, so with y_sign -1 a point at y = 700 moves the pen
// to -700.
bool AppendType2RelativePoint(Type3CharStringBuilder& builder, double x, double y) {
  const double target_y = builder.y_sign * y;
  const std::size_t mark = builder.charstring.size();
  if (!EncodeType2Number(builder.charstring, x - builder.x) ||
      !EncodeType2Number(builder.charstring, target_y - builder.y)) {
    // Removes the x operand if y was refused, so that no half point stays behind.
    builder.charstring.resize(mark);
    return false;
  }
  builder.x = x;
  builder.y = target_y;
  return true;
}

// Runs the procedure through a small interpreter that knows d1, path construction and one fill.
// Each operator extends the charstring and the flattened contours side by side. Every early return
// leaves valid unset, and callers must then ignore the rest of the result.
ConvertedType3Glyph ConvertType3GlyphProcedure(const pdf::Type3GlyphResource& glyph,
                                               const pdf::Type3FontResource& font, double advance) {
  ConvertedType3Glyph out;
  // Only glyphs with d1 metrics qualify, since those take their colour from the text and can
  // become plain outlines. The advance limits suit both the number encoder and the 16-bit field.
  if (glyph.metrics_operator != 2 || !FontMatrixAccepted(font.font_matrix) || !std::isfinite(advance) ||
      advance < 0 || advance > 32000 || glyph.content.size() > kMaxType3GlyphProcedure) {
    return out;
  }
  Type3CharStringBuilder builder;
  builder.y_sign = font.font_matrix[3] < 0 ? -1 : 1;
  // The width has to come before the operands of the first move, so it is written before any
  // operator is read. It keeps its fraction, while the advance field is rounded.
  if (!EncodeType2Number(builder.charstring, advance)) return out;
  out.advance = static_cast<std::uint16_t>(std::round(advance));

  bool d1_seen = false, path_open = false, filled = false, any_operator = false;
  // The start of the current subpath, in flipped coordinates like the pen.
  OutlinePoint start;
  std::vector<double> operands;
  pdf::PdfLexer lexer = pdf::CreatePdfLexer(glyph.content);
  // Reads the pen, so it gives the new point only after AppendType2RelativePoint has run.
  const auto point = [&builder] { return OutlinePoint{builder.x, builder.y}; };
  while (true) {
    auto token = pdf::NextPdfToken(lexer);
    if (!token) return out;
    if (token->kind == pdf::kPdfTokenEnd) break;
    if (token->kind == pdf::kPdfTokenInteger || token->kind == pdf::kPdfTokenReal) {
      double value = 0;
      const char* first = token->text.data();
      const char* last = first + token->text.size();
      const auto [end, error] = std::from_chars(first, last, value, std::chars_format::general);
      // The token must be a number to its last character, and a seventh waiting operand rejects
      // the glyph.
      if (error != std::errc() || end != last || !std::isfinite(value) || operands.size() >= kMaxWaitingOperands) {
        return out;
      }
      operands.push_back(value);
      continue;
    }
    if (token->kind != pdf::kPdfTokenKeyword) return out;
    const std::string& op = token->text;
    const std::vector<double> args = std::move(operands);
    // A moved-from vector has no guaranteed content, so it is emptied explicitly before operands
    // for the next operator are gathered.
    operands.clear();
    const bool first_operator = !any_operator;
    any_operator = true;
    const auto needs = [&args](std::size_t n) { return args.size() == n; };
    if (op == "d1") {
      // Must be the first operator, which also means that it can occur only once.
      if (!first_operator || !needs(6)) return out;
      d1_seen = true;
    } else if (op == "m") {
      // Several subpaths may come before the fill, but none after it, so one charstring holds
      // everything that is painted.
      if (!d1_seen || filled || !needs(2) || !AppendType2RelativePoint(builder, args[0], args[1])) return out;
      out.contours.emplace_back();
      if (!AppendOutlinePoint(out.contours.back(), point())) return out;
      builder.charstring.push_back(21);
      path_open = true;
      start = point();
    } else if (op == "l") {
      if (!path_open || !needs(2) || !AppendType2RelativePoint(builder, args[0], args[1]) ||
          !AppendOutlinePoint(out.contours.back(), point())) {
        return out;
      }
      builder.charstring.push_back(5);
    } else if (op == "c" || op == "v" || op == "y") {
      if (!path_open || !needs(op == "c" ? 6 : 4)) return out;
      // Saved before the pen moves, because flattening and the v operator need the point where the
      // curve starts.
      const OutlinePoint current = point();
      const double s = builder.y_sign;
      OutlinePoint c1, c2, end;
      if (op == "c") {
        c1 = {args[0], args[1]}, c2 = {args[2], args[3]}, end = {args[4], args[5]};
      } else if (op == "v") {
        // With v the first control point is the current point. The pen is already flipped, so
        // multiplying by s undoes that, and the later steps flip it once again.
        c1 = {current.x, current.y * s}, c2 = {args[0], args[1]}, end = {args[2], args[3]};
      } else {
        // With y the second control point coincides with the end point.
        c1 = {args[0], args[1]}, c2 = {args[2], args[3]}, end = {args[2], args[3]};
      }
      const auto flip = [s](OutlinePoint p) { return OutlinePoint{p.x, p.y * s}; };
      if (!FlattenCubicSegment(out.contours.back(), current, flip(c1), flip(c2), flip(end), 0)) return out;
      // Each call moves the pen, so the three pairs come out relative to one another, as the curve
      // operator expects.
      if (!AppendType2RelativePoint(builder, c1.x, c1.y) || !AppendType2RelativePoint(builder, c2.x, c2.y) ||
          !AppendType2RelativePoint(builder, end.x, end.y)) {
        return out;
      }
      builder.charstring.push_back(8);
    } else if (op == "h") {
      // Closing is drawn as a line back to the start. The start is already flipped, hence the
      // second multiplication. The path stays open for further segments or the fill.
      if (!path_open || !needs(0) || !AppendType2RelativePoint(builder, start.x, start.y * builder.y_sign) ||
          !AppendOutlinePoint(out.contours.back(), start)) {
        return out;
      }
      builder.charstring.push_back(5);
    } else if (op == "f" || op == "F") {
      // A fill before any path paints nothing: plotting tools end their
      // empty space glyph with one.
      if (!path_open && !filled && needs(0)) {
        filled = true;
        continue;
      }
      if (!path_open || filled || !needs(0)) return out;
      path_open = false;
      filled = true;
    } else {
      // Any other operator, such as a stroke, a clip or a colour change, rejects the glyph.
      return out;
    }
  }
  // A path left unpainted or operands left over mean that the outline would not show what the
  // procedure draws. A glyph with d1 alone passes and becomes an empty glyph with a width.
  if (!d1_seen || path_open || !operands.empty()) return out;
  builder.charstring.push_back(14);
  out.charstring = std::move(builder.charstring);
  out.valid = 1;
  return out;
}

// Offsets are four bytes wide whatever the data size, so the INDEX takes 3 + 4 * (n + 1) bytes
// plus its data, or two bytes when empty. BuildType3Cff counts on this.
Bytes BuildType3CffIndex(const std::vector<Bytes>& objects) {
  Bytes out;
  AppendBigEndian16(out, static_cast<std::uint32_t>(objects.size()));
  if (objects.empty()) return out;
  out.push_back(4);
  std::uint32_t offset = 1;
  AppendBigEndian32(out, offset);
  for (const Bytes& object : objects) {
    offset += static_cast<std::uint32_t>(object.size());
    AppendBigEndian32(out, offset);
  }
  for (const Bytes& object : objects) out.insert(out.end(), object.begin(), object.end());
  return out;
}

// Builds a minimal CFF font in which glyph i is named "g" followed by i. charstrings[0] must be
// .notdef, which gets no name.
Bytes BuildType3Cff(const std::string& font_name, const std::vector<Bytes>& charstrings) {
  const Bytes name_index = BuildType3CffIndex({Bytes(font_name.begin(), font_name.end())});
  std::vector<Bytes> names;
  for (std::size_t i = 1; i < charstrings.size(); ++i) {
    const std::string name = std::string("g").append(std::to_string(i));
    names.emplace_back(name.begin(), name.end());
  }
  const Bytes string_index = BuildType3CffIndex(names);
  Bytes charset = {0};
  // The first custom string identifier is 391, so glyph 1, named by string 0, gets 390 + 1.
  for (std::size_t i = 1; i < charstrings.size(); ++i) AppendBigEndian16(charset, static_cast<std::uint32_t>(390 + i));
  const Bytes charstrings_index = BuildType3CffIndex(charstrings);
  // The 40 bytes are the header (4), the Top DICT INDEX (11 of framing and 23 of DICT) and the
  // empty global subroutine INDEX (2). A further Top DICT entry would change this sum.
  const std::uint32_t charset_offset = static_cast<std::uint32_t>(40 + name_index.size() + string_index.size());
  const std::uint32_t charstrings_offset = charset_offset + static_cast<std::uint32_t>(charset.size());
  const std::uint32_t private_offset = charstrings_offset + static_cast<std::uint32_t>(charstrings_index.size());
  Bytes top;
  AppendCffDictLongInteger(top, static_cast<std::int32_t>(charset_offset));
  top.push_back(15);
  AppendCffDictLongInteger(top, static_cast<std::int32_t>(charstrings_offset));
  top.push_back(17);
  // The Private DICT has size 0 and its offset is the end of the data. The nominal width is then
  // the default 0, so the widths in the charstrings count as they stand.
  AppendCffDictLongInteger(top, 0);
  AppendCffDictLongInteger(top, static_cast<std::int32_t>(private_offset));
  top.push_back(18);
  Bytes out = {1, 0, 4, 4};
  out.reserve(private_offset);
  for (const Bytes& part : {name_index, BuildType3CffIndex({top}), string_index, Bytes{0, 0}, charset,
                            charstrings_index}) {
    out.insert(out.end(), part.begin(), part.end());
  }
  return out;
}

void ConvertType3Font(pdf::ContentResources& resources) {
  std::map<FontStyleKey, std::vector<Type3FontVariant>> variants;
  for (const auto& [name, type3] : resources.type3_fonts) {
    if (!type3) continue;
    const auto font_it = resources.fonts.find(name);
    if (font_it == resources.fonts.end()) continue;
    pdf::FontResource& font = font_it->second;
    // A font that already has a program is left alone, so a repeated call does not convert it
    // again.
    if (font.word_program) continue;
    CodeTexts names = font.to_unicode.empty() ? GlyphNameTexts(*type3, font) : CodeTexts{};
    // May refer to names, so names can be moved away only after the last use of texts.
    const CodeTexts& texts = font.to_unicode.empty() ? names : font.to_unicode;
    if (texts.empty()) continue;
    auto collected = CollectType3Glyphs(*type3, font, texts);
    if (!collected || collected->first.empty()) continue;
    auto& [glyphs, size] = *collected;
    // Only fonts of equal family, bold and italic can share a program, as these go into it as a
    // whole.
    auto& list = variants[FontStyleKey{font.italic, font.bold, font.family_name}];
    auto variant = FindCompatibleType3Variant(list, glyphs, size);
    if (variant == list.end()) variant = list.emplace(list.end());
    // A scalar already present keeps its glyph, which the compatibility check has shown to be
    // equal.
    for (auto& [scalar, glyph] : glyphs) variant->glyphs.emplace(scalar, std::move(glyph));
    variant->size += size;
    variant->fonts.push_back({&font, std::move(names)});
  }
  // Programs are built only after all fonts have been grouped, because the name and content of a
  // program depend on the full glyph set of its variant.
  for (const auto& [key, list] : variants) {
    for (const Type3FontVariant& variant : list) {
      auto built = BuildVariantProgram(key, variant);
      // The fonts have not been changed up to this point, so after a failed build they simply stay
      // Type 3.
      if (!built) continue;
      const auto program = std::make_shared<const Bytes>(std::move(built->first));
      for (const auto& [font, names] : variant.fonts) {
        // Text showing reads a converted font's text from its ToUnicode
        // map; a font converted through its glyph names gets them there.
        if (!names.empty()) font->to_unicode = names;
        for (const auto& [code_bytes, text] : font->to_unicode) {
          // Collection accepted only one-byte keys and single-character texts, so the first byte
          // is the whole code and the decoding and lookup below cannot come up empty.
          const std::uint32_t code = static_cast<std::uint8_t>(code_bytes[0]);
          // Codes without a width get the advance that the program uses; widths the font does
          // state are kept.
          if (LookupGlyphWidth(*font, code) != 0) continue;
          font->widths[code] = variant.glyphs.at(*DecodeSingleUtf8Scalar(text)).advance;
        }
        // The family name now refers to the generated program instead of the original font.
        font->family_name = built->second;
        font->word_program = program;
        font->from_type3 = true;
      }
    }
  }
}

}  // namespace nxpdf::fonts
