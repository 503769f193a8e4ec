/*
 * Turns a Type 1 program into a bare CFF font, stopping at the first error. ConvertType1ToCff
 * splits and decrypts the program, puts .notdef first, and interprets every glyph into an outline
 * before it encodes any, because an accented composite may name a glyph that comes later.
 * WriteCffFont then lays out the Type 2 charstrings with names, charset and encoding at offsets
 * worked out beforehand. Names, widths, outlines, charstrings and string identifiers are matched
 * by glyph index, so no step may reorder one of them alone. The finished bytes are parsed again
 * before they are returned.
 */
#include "fonts/type1_to_cff.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "fonts/cff_parser.h"
#include "fonts/cff_standard_data.h"

namespace nxpdf::fonts {
namespace {

using core::MakeErrorResult;

// CFF predefines string identifiers 0 to 390, so 391 is entry 0 of the font's own String INDEX.
// WriteCffFont puts the family name there, which gives glyph i the identifier 391 + i.
constexpr std::uint32_t kFirstCustomSid = 391;
constexpr std::uint8_t kNotdefProgram[] = {0x8B, 0x8B, 0x0D, 0x0E};  // 0 0 hsbw endchar

// The glyph that a seac code names: seac components are found through the
// standard encoding, whatever the font's own encoding says.
const Type1GlyphOutline* FindSeacComponent(double code, const std::map<std::string, std::uint16_t>& index_by_name,
                                           const std::vector<Type1GlyphOutline>& outlines) {
  // The negated range test also turns away NaN, and the floor test fractions such as 65.5, so the
  // cast below yields a valid table index.
  if (!(code >= 0 && code <= 255) || code != std::floor(code)) return nullptr;
  const std::uint16_t sid = kCffStandardEncoding[static_cast<int>(code)];
  // Identifier 0 is .notdef, meaning that the standard encoding leaves this code unassigned.
  if (sid == 0) return nullptr;
  const auto it = index_by_name.find(kCffStandardStrings[sid]);
  if (it == index_by_name.end()) return nullptr;
  const Type1GlyphOutline& component = outlines[it->second];
  // A component that is itself a composite has no finished outline to merge, so it counts as not
  // found and nesting never arises.
  return component.accented ? nullptr : &component;
}

// A seac glyph drawn out: the base outline, then the accent moved by its
// offset from the composite's side bearing. CFF readers look seac
// components up by standard string identifiers, which the custom glyph
// strings here never are, so the components are merged at conversion.
Type1GlyphOutline ComposeSeacGlyph(const Type1GlyphOutline& composite, const Type1GlyphOutline& base,
                                   const Type1GlyphOutline& accent) {
  Type1GlyphOutline out;
  out.advance_width = composite.advance_width;
  out.width_set = composite.width_set;
  out.ended = 1;
  out.path = base.path;
  // With a side bearing of 50 and an accent offset of 120, an accent point at x = 10 lands at 180.
  // The base outline is not moved.
  const double dx = composite.side_bearing_x + composite.accent_offset_x;
  const double dy = composite.accent_offset_y;
  out.path.reserve(base.path.size() + accent.path.size());
  // Each element is copied, since the same accent outline may serve other composites and must stay
  // where it is.
  for (Type1PathElement element : accent.path) {
    element.x1 += dx, element.y1 += dy;
    // Moves and lines use the first point alone; the other two belong to curves.
    if (element.kind == kType1Curve) {
      element.x2 += dx, element.y2 += dy;
      element.x3 += dx, element.y3 += dy;
    }
    out.path.push_back(element);
  }
  return out;
}

}  // namespace

void AppendCffOffset(std::vector<std::uint8_t>& bytes, std::uint32_t value, std::uint32_t size) {
  // Most significant byte first: 0x1234 in two bytes gives 0x12, 0x34.
  for (std::uint32_t i = size; i-- > 0;) bytes.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

void AppendCffDictLongInteger(std::vector<std::uint8_t>& bytes, std::int32_t value) {
  // Operator 29 takes a full four-byte integer, so each number fills five bytes whatever its
  // value. WriteCffFont and BuildType3Cff depend on that to know the size of their Top DICT before
  // its offsets are known.
  bytes.push_back(29);
  AppendCffOffset(bytes, static_cast<std::uint32_t>(value), 4);
}

// Keeps ASCII letters, digits and hyphens, up to 63 of them, so "ABCDEF+My Font" becomes
// "ABCDEFMyFont". A name with nothing left gets a fixed one, as the Name INDEX entry should not be
// empty.
std::string SanitizeCffFontName(std::string_view name) {
  std::string out;
  for (const char c : name) {
    if (out.size() == 63) break;
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-') out.push_back(c);
  }
  return out.empty() ? "ConvertedType1" : out;
}

// Writes the count, the offset width, one offset more than there are objects, then the object
// bytes. The count field has 16 bits, so callers must stay within 65535 objects.
core::Result<std::vector<std::uint8_t>> BuildCffIndex(const std::vector<std::vector<std::uint8_t>>& objects) {
  std::uint64_t total = 0;
  for (const auto& object : objects) {
    total += object.size();
    // Checked while summing, so the 32-bit offsets below cannot overflow.
    if (total > kMaxCffProgramSize) {
      return MakeErrorResult(core::LimitExceeded, "Generated CFF INDEX exceeds the resource limit");
    }
  }
  std::vector<std::uint8_t> out;
  AppendBigEndian16(out, static_cast<std::uint32_t>(objects.size()));
  // An empty INDEX consists of its two count bytes alone, with no offset width or offsets.
  if (objects.empty()) return core::MakeValueResult(std::move(out));
  // Finds the narrowest width that holds the last offset, total + 1: 254 bytes of data end at
  // offset 255 and need one byte, 255 bytes end at 256 and need two.
  std::uint32_t off_size = 1;
  while (off_size < 4 && total + 1 >= (std::uint64_t{1} << (8 * off_size))) ++off_size;
  out.reserve(3 + (objects.size() + 1) * off_size + total);
  out.push_back(static_cast<std::uint8_t>(off_size));
  // Offsets count from the byte before the data, hence the start at 1. Objects of 3 and 5 bytes
  // give 1, 4, 9, and the last one marks the end.
  std::uint32_t offset = 1;
  AppendCffOffset(out, offset, off_size);
  for (const auto& object : objects) {
    offset += static_cast<std::uint32_t>(object.size());
    AppendCffOffset(out, offset, off_size);
  }
  for (const auto& object : objects) out.insert(out.end(), object.begin(), object.end());
  return core::MakeValueResult(std::move(out));
}

// Picks the shortest Type 2 form for a value. Nothing is appended when it fails.
core::Result<void> AppendType2Number(std::vector<std::uint8_t>& bytes, double value) {
  if (!std::isfinite(value)) {
    return MakeErrorResult(core::MalformedPdf, "Type 1 outline produced a non-finite coordinate");
  }
  const double n = std::round(value);
  // Tiny rounding noise is dropped to gain the short integer forms. The range test comes before
  // the cast, which would be undefined for a value too large for int.
  if (std::fabs(value - n) <= 1e-7 && n >= -32768 && n <= 32767) {
    const int v = static_cast<int>(n);
    if (v >= -107 && v <= 107) {
      bytes.push_back(static_cast<std::uint8_t>(v + 139));
    } else if (v >= 108 && v <= 1131) {
      // Two bytes for 108 to 1131: 500 leaves 392 after the bias, giving 248 and 136.
      bytes.push_back(static_cast<std::uint8_t>(247 + (v - 108) / 256));
      bytes.push_back(static_cast<std::uint8_t>((v - 108) % 256));
    } else if (v >= -1131 && v <= -108) {
      // The mirrored form for negatives: -500 gives 252 and 136.
      bytes.push_back(static_cast<std::uint8_t>(251 + (-v - 108) / 256));
      bytes.push_back(static_cast<std::uint8_t>((-v - 108) % 256));
    } else {
      bytes.push_back(28);
      AppendBigEndian16(bytes, static_cast<std::uint16_t>(static_cast<std::int16_t>(v)));
    }
    return core::MakeValueResult();
  }
  // What remains goes out as 16.16 fixed point, so 0.5 becomes 32768. A whole number beyond 16
  // bits, such as 40000, also arrives here and is refused by the range test.
  const double fixed = std::round(value * 65536.0);
  if (fixed < -2147483648.0 || fixed > 2147483647.0) {
    return MakeErrorResult(core::Unsupported, "Type 1 outline coordinate exceeds Type 2 fixed-point range");
  }
  bytes.push_back(255);
  AppendBigEndian32(bytes, static_cast<std::uint32_t>(static_cast<std::int32_t>(fixed)));
  return core::MakeValueResult();
}

// Outline points are absolute while Type 2 operands are relative, so x and y follow the pen. The
// width precedes the operands of the first move, and it is written unreduced because WriteCffFont
// sets the nominal width to 0.
core::Result<std::vector<std::uint8_t>> EncodeType2CharString(const Type1GlyphOutline& outline) {
  std::vector<std::uint8_t> out;
  const double width = outline.width_set ? outline.advance_width : 0;
  const auto put = [&out](double value) { return AppendType2Number(out, value); };
  // A composite gets here when ConvertType1ToCff did not find both components. It is written as
  // the five-operand endchar: width, offset, base code, accent code.
  if (outline.accented) {
    for (const double value :
         {width, outline.accent_offset_x, outline.accent_offset_y, outline.base_code, outline.accent_code}) {
      if (auto ok = put(value); !ok) return core::PropagateError<std::vector<std::uint8_t>>(ok);
    }
    out.push_back(14);
    return core::MakeValueResult(std::move(out));
  }
  bool width_written = false;
  double x = 0, y = 0;
  for (const Type1PathElement& e : outline.path) {
    core::Result<void> ok = core::MakeValueResult();
    if (e.kind == kType1Move) {
      if (!width_written) {
        ok = put(width);
        width_written = true;
      }
      if (ok) ok = put(e.x1 - x);
      if (ok) ok = put(e.y1 - y);
      // The operator is appended even after a failed number; that does no harm because the error
      // return below discards the whole buffer.
      out.push_back(21);
      x = e.x1, y = e.y1;
    } else if (e.kind == kType1Line) {
      ok = put(e.x1 - x);
      if (ok) ok = put(e.y1 - y);
      out.push_back(5);
      x = e.x1, y = e.y1;
    } else {
      ok = put(e.x1 - x);
      if (ok) ok = put(e.y1 - y);
      // Each control point is relative to the one before it, not to the start of the curve.
      if (ok) ok = put(e.x2 - e.x1);
      if (ok) ok = put(e.y2 - e.y1);
      if (ok) ok = put(e.x3 - e.x2);
      if (ok) ok = put(e.y3 - e.y2);
      out.push_back(8);
      x = e.x3, y = e.y3;
    }
    if (!ok) return core::PropagateError<std::vector<std::uint8_t>>(ok);
  }
  // A glyph without a path, such as a space, still has to carry its width, here as the operand of
  // endchar.
  if (!width_written) {
    if (auto ok = put(width); !ok) return core::PropagateError<std::vector<std::uint8_t>>(ok);
  }
  out.push_back(14);
  return core::MakeValueResult(std::move(out));
}

// Every part except the Top DICT is built first, because the Top DICT holds the offsets of the
// others. The parts must be joined in the order in which those offsets were summed.
core::Result<std::vector<std::uint8_t>> WriteCffFont(const Type1FontInfo& info,
                                                     const std::vector<std::string>& glyph_names,
                                                     const std::map<std::string, std::uint16_t>& glyph_index_by_name,
                                                     const std::vector<std::vector<std::uint8_t>>& charstrings,
                                                     const std::map<std::uint8_t, std::string>& builtin_encoding) {
  using Bytes = std::vector<std::uint8_t>;
  const std::string font_name = SanitizeCffFontName(info.font_name.empty() ? info.family_name : info.font_name);
  const std::string family = info.family_name.empty() ? font_name : info.family_name;

  auto name_index = BuildCffIndex({Bytes(font_name.begin(), font_name.end())});
  if (!name_index) return name_index;
  std::vector<Bytes> strings;
  strings.reserve(glyph_names.size());
  // The family name takes the first custom identifier. Glyph 0 adds no string, so glyph 1 follows
  // at 392 and the sum 391 + i holds.
  strings.emplace_back(family.begin(), family.end());
  for (std::size_t i = 1; i < glyph_names.size(); ++i) strings.emplace_back(glyph_names[i].begin(), glyph_names[i].end());
  auto string_index = BuildCffIndex(strings);
  if (!string_index) return string_index;
  const Bytes global_subrs = {0, 0};
  auto charstrings_index = BuildCffIndex(charstrings);
  if (!charstrings_index) return charstrings_index;

  // Format 0 charset: one identifier for each glyph after .notdef, which is implied.
  Bytes charset = {0};
  charset.reserve(1 + 2 * glyph_names.size());
  for (std::size_t i = 1; i < glyph_names.size(); ++i) {
    const std::uint64_t sid = kFirstCustomSid + i;
    // Identifiers run out before glyph indices do: glyph 65144 gets 65535, the last one possible.
    if (sid > 65535) return MakeErrorResult(core::LimitExceeded, "Generated CFF custom SID exceeds 16 bits");
    AppendBigEndian16(charset, static_cast<std::uint32_t>(sid));
  }
  Bytes supplements;
  std::uint32_t supplement_count = 0;
  for (const auto& [code, name] : builtin_encoding) {
    const auto it = glyph_index_by_name.find(name);
    // Codes that name an absent glyph or .notdef are left out.
    if (it == glyph_index_by_name.end() || it->second == 0) continue;
    // The supplement count is a single byte, so a font that encodes all 256 codes is refused.
    if (++supplement_count > 255) {
      return MakeErrorResult(core::LimitExceeded, "Generated CFF encoding has too many supplements");
    }
    supplements.push_back(code);
    AppendBigEndian16(supplements, kFirstCustomSid + it->second);
  }
  // Format 0 with the supplement flag and no regular codes: each code is mapped through the
  // supplements, by string identifier instead of glyph order.
  Bytes encoding = {0x80, 0x00, static_cast<std::uint8_t>(supplement_count)};
  encoding.insert(encoding.end(), supplements.begin(), supplements.end());

  // Five bytes of INDEX header and one-byte offsets plus a 56-byte DICT: ten five-byte integers
  // and six operators. Adding an entry below changes this number and thereby all offsets.
  constexpr std::size_t kTopDictIndexSize = 61;
  const std::uint64_t charset_offset =
      4 + name_index->size() + kTopDictIndexSize + string_index->size() + global_subrs.size();
  const std::uint64_t encoding_offset = charset_offset + charset.size();
  const std::uint64_t charstrings_offset = encoding_offset + encoding.size();
  const std::uint64_t private_offset = charstrings_offset + charstrings_index->size();
  // Sets the default and the nominal width to 0, so widths in the charstrings are taken as they
  // stand.
  const Bytes private_dict = {0x8B, 0x14, 0x8B, 0x15};
  const std::uint64_t total = private_offset + private_dict.size();
  if (total > kMaxCffProgramSize) {
    return MakeErrorResult(core::LimitExceeded, "Generated CFF font exceeds the resource limit");
  }

  Bytes top;
  top.reserve(56);
  AppendCffDictLongInteger(top, static_cast<std::int32_t>(kFirstCustomSid));
  top.push_back(3);
  for (const double value : info.bounding_box) {
    const double rounded = std::round(value);
    // NaN and infinity become 0 and large values are clamped, which keeps the cast to 32 bits
    // defined.
    const double clamped = std::isfinite(rounded) ? std::clamp(rounded, -2147483648.0, 2147483647.0) : 0.0;
    AppendCffDictLongInteger(top, static_cast<std::int32_t>(clamped));
  }
  top.push_back(5);
  AppendCffDictLongInteger(top, static_cast<std::int32_t>(charset_offset));
  top.push_back(15);
  AppendCffDictLongInteger(top, static_cast<std::int32_t>(encoding_offset));
  top.push_back(16);
  AppendCffDictLongInteger(top, static_cast<std::int32_t>(charstrings_offset));
  top.push_back(17);
  // The Private entry takes two operands, size first and then offset.
  AppendCffDictLongInteger(top, static_cast<std::int32_t>(private_dict.size()));
  AppendCffDictLongInteger(top, static_cast<std::int32_t>(private_offset));
  top.push_back(18);
  auto top_index = BuildCffIndex({top});
  if (!top_index) return top_index;

  Bytes out;
  out.reserve(static_cast<std::size_t>(total));
  out.insert(out.end(), {0x01, 0x00, 0x04, 0x04});
  for (const Bytes* part : std::initializer_list<const Bytes*>{&*name_index, &*top_index, &*string_index, &global_subrs, &charset, &encoding,
                            &*charstrings_index, &private_dict}) {
    out.insert(out.end(), part->begin(), part->end());
  }
  return core::MakeValueResult(std::move(out));
}

core::Result<Type1FontProgram> ConvertType1ToCff(std::span<const std::uint8_t> program) {
  using R = Type1FontProgram;
  auto sections = SplitType1Program(program);
  if (!sections) return core::PropagateError<R>(sections);
  auto info = ReadType1FontInfo(program);
  if (!info) return core::PropagateError<R>(info);
  // The encrypted section starts with four filler bytes that have to be dropped after decryption.
  auto decrypted = DecryptType1Bytes(sections->encrypted, kType1EexecKey, 4);
  if (!decrypted) return core::PropagateError<R>(decrypted);
  auto private_program = ReadType1PrivateProgram(*decrypted);
  if (!private_program) return core::PropagateError<R>(private_program);

  std::vector<Type1GlyphProgram>& glyphs = private_program->glyphs;
  // CFF requires .notdef as glyph 0. A missing one is added with zero width, and a misplaced one
  // trades places with the first glyph; neither changes a name.
  const auto notdef = std::find_if(glyphs.begin(), glyphs.end(), [](const auto& g) { return g.name == ".notdef"; });
  if (notdef == glyphs.end()) {
    glyphs.insert(glyphs.begin(), Type1GlyphProgram{".notdef", {std::begin(kNotdefProgram), std::end(kNotdefProgram)}});
  } else if (notdef != glyphs.begin()) {
    std::swap(*notdef, glyphs.front());
  }
  // Glyph indices are stored in 16 bits below, so the count is checked before the first cast.
  if (glyphs.size() >= 65536) return MakeErrorResult(core::LimitExceeded, "Type 1 glyph count exceeds the CFF limit");

  Type1FontProgram result;
  result.glyph_names.reserve(glyphs.size());
  result.advance_widths.reserve(glyphs.size());
  std::vector<Type1GlyphOutline> outlines(glyphs.size());
  for (std::size_t i = 0; i < glyphs.size(); ++i) {
    const std::string& name = glyphs[i].name;
    // The emplace fails for a name already present, so duplicates end the conversion here and the
    // name map stays one to one.
    if (name.empty() || !result.glyph_index_by_name.emplace(name, static_cast<std::uint16_t>(i)).second) {
      return MakeErrorResult(core::MalformedPdf, "Type 1 CharStrings contains an empty or duplicate glyph name");
    }
    Type1GlyphOutline& outline = outlines[i];
    if (auto ok = InterpretType1CharString(glyphs[i].charstring, private_program->subroutines, outline, 0); !ok) {
      return MakeErrorResult(ok.code(), "Unable to convert Type 1 glyph /" + name + ": " + ok.message());
    }
    if (!outline.ended) {
      return MakeErrorResult(core::MalformedPdf, "Type 1 glyph /" + name + " has no terminating endchar");
    }
    outline.operands = {};
    outline.othersubr_results = {};
    result.glyph_names.push_back(name);
    // A width that is missing, negative or not finite is listed as 0; the charstring is encoded
    // from the outline's own width.
    const double width = outline.width_set ? std::round(outline.advance_width) : 0;
    result.advance_widths.push_back(static_cast<std::uint16_t>(std::clamp(std::isfinite(width) ? width : 0, 0.0, 65535.0)));
  }

  std::vector<std::vector<std::uint8_t>> charstrings;
  charstrings.reserve(glyphs.size());
  for (std::size_t i = 0; i < glyphs.size(); ++i) {
    const Type1GlyphOutline& outline = outlines[i];
    const Type1GlyphOutline* base = nullptr;
    const Type1GlyphOutline* accent = nullptr;
    if (outline.accented) {
      base = FindSeacComponent(outline.base_code, result.glyph_index_by_name, outlines);
      accent = FindSeacComponent(outline.accent_code, result.glyph_index_by_name, outlines);
    }
    // Both components are needed for a merge; with one missing, the composite is encoded with its
    // codes.
    auto encoded = base && accent ? EncodeType2CharString(ComposeSeacGlyph(outline, *base, *accent))
                                  : EncodeType2CharString(outline);
    if (!encoded) {
      return MakeErrorResult(encoded.code(),
                             "Unable to encode converted Type 1 glyph /" + glyphs[i].name + ": " + encoded.message());
    }
    charstrings.push_back(std::move(*encoded));
  }

  auto cff = WriteCffFont(*info, result.glyph_names, result.glyph_index_by_name, charstrings, info->builtin_encoding);
  if (!cff) return core::PropagateError<R>(cff);
  // Reading the result back catches a wrong offset or INDEX here rather than when the font is
  // used. The charset read back counts .notdef, so its size must equal the number of names.
  auto parsed = ParseCff(*cff);
  if (!parsed) {
    return MakeErrorResult(parsed.code(), "Converted Type 1 CFF failed validation: " + parsed.message());
  }
  if (parsed->charset.size() != result.glyph_names.size()) {
    return MakeErrorResult(core::Internal, "Converted Type 1 CFF glyph count failed validation");
  }
  result.cff = std::move(*cff);
  // Moved last, since WriteCffFont still reads the info and its encoding above.
  result.font_info = std::move(*info);
  return core::MakeValueResult(std::move(result));
}

}  // namespace nxpdf::fonts
