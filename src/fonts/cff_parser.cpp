/*
 * Reads a bare CFF program into a CffFontInfo: names, style, charset and the map from codes to
 * glyphs. ParseCff drives the work. It checks the header, walks four INDEX structures that follow
 * one another, decodes the single Top DICT and uses the offsets found there to reach charstrings,
 * charset and encoding. The order matters: an INDEX starts where the previous one ended, the
 * charset needs the glyph count from the charstrings, and the encoding needs the charset. Failures
 * travel back as core::Result errors, and the helpers keep no state between calls.
 */
#include "fonts/cff_parser.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "fonts/cff_standard_data.h"

namespace nxpdf::fonts {
namespace {

using core::MakeErrorResult;
using core::MalformedPdf;

constexpr std::size_t kMaxDictOperands = 48;

// Big-endian read, so the bytes 0x01 0x02 give 258. It checks no bounds: callers must have proved
// that at + size fits the span, and a size above 4 would shift the leading bytes out.
std::uint32_t ReadOffset(std::span<const std::uint8_t> bytes, std::size_t at, std::uint32_t size) {
  std::uint32_t value = 0;
  for (std::uint32_t i = 0; i < size; ++i) value = (value << 8) | bytes[at + i];
  return value;
}

// A DICT operand usable as an offset or string identifier.
std::optional<std::uint32_t> UnsignedOperand(double value) {
  // The range test has to come before the cast, because converting a double outside the range of
  // uint32_t is undefined behaviour.
  if (!std::isfinite(value) || value < 0 || value > 4294967295.0 || value != std::floor(value)) return std::nullopt;
  return static_cast<std::uint32_t>(value);
}

// Gathers packed nibbles into decimal text and converts it when the nibble 0xf ends the number.
// After the marker, the bytes 0x2C 0x3F hold the nibbles 2, c, 3, f, so the text is "2E-3" and the
// value 0.002. On success position stands just past the byte with the terminator; running out of
// bytes before one is an error.
core::Result<double> ReadCffReal(std::span<const std::uint8_t> dict, std::uint64_t& position) {
  std::string text;
  ++position;  // the 30 marker
  while (position < dict.size()) {
    const std::uint8_t byte = dict[position++];
    for (const int nibble : {byte >> 4, byte & 0x0F}) {
      if (nibble <= 9) {
        text.push_back(static_cast<char>('0' + nibble));
      } else if (nibble == 0xa) {
        text.push_back('.');
      } else if (nibble == 0xb) {
        text.push_back('E');
      } else if (nibble == 0xc) {
        text += "E-";
      } else if (nibble == 0xd) {
        return MakeErrorResult(MalformedPdf, "CFF DICT real number contains a reserved nibble");
      } else if (nibble == 0xe) {
        text.push_back('-');
      } else {
        double value = 0;
        const char* first = text.data();
        const char* last = first + text.size();
        const auto [end, error] = std::from_chars(first, last, value, std::chars_format::general);
        // Comparing end with last rejects text that is a number just at its start, such as
        // "1.2.3", where conversion stops after "1.2".
        if (text.empty() || error != std::errc() || end != last || !std::isfinite(value)) {
          return MakeErrorResult(MalformedPdf, "CFF DICT real number is invalid");
        }
        return core::MakeValueResult(value);
      }
    }
  }
  return MakeErrorResult(MalformedPdf, "CFF DICT real number is invalid");
}

// The index of the first glyph whose charset entry is `sid`.
std::optional<std::uint32_t> FindCharsetGlyph(std::span<const std::uint32_t> charset, std::uint32_t sid) {
  for (std::size_t i = 0; i < charset.size(); ++i) {
    if (charset[i] == sid) return static_cast<std::uint32_t>(i);
  }
  return std::nullopt;
}

// Matches plain substrings and is case-sensitive, so the caller lowers the text first. "semibold"
// matches "bold".
bool ContainsAny(const std::string& text, std::initializer_list<const char*> words) {
  for (const char* word : words) {
    if (text.find(word) != std::string::npos) return true;
  }
  return false;
}

}  // namespace

std::optional<std::string> CffStandardString(std::uint32_t sid) {
  if (sid >= kCffStandardStringCount) return std::nullopt;
  return std::string(kCffStandardStrings[sid]);
}

// Identifiers below 391 name standard strings and the rest continue into the font's own String
// INDEX: 391 is element 0, 393 is element 2. One past the end gives no value, which ParseCff turns
// into an empty name.
std::optional<std::string> LookupCffString(std::uint32_t sid, const CffIndex& strings) {
  if (sid < kCffStandardStringCount) return CffStandardString(sid);
  const std::uint64_t index = sid - kCffStandardStringCount;
  if (index >= strings.elements.size()) return std::nullopt;
  const auto element = strings.elements[index];
  return std::string(element.begin(), element.end());
}

std::uint16_t CffStandardEncodingSid(std::uint8_t code) { return kCffStandardEncoding[code]; }

std::string ToLowerAscii(std::string text) {
  for (char& c : text) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return text;
}

// An INDEX is a two-byte count, a one-byte offset size, count + 1 offsets and the data. Offsets
// count from the byte before the data, so the first is 1. At offset 0 with count 2, offset size 1
// and offsets 1, 4, 6, the data starts at byte 6, the elements have 3 and 2 bytes, and end is 11.
// The elements are views, so the program must outlive the index.
core::Result<CffIndex> ReadCffIndex(std::span<const std::uint8_t> program, std::uint64_t offset) {
  const std::uint64_t n = program.size();
  if (offset > n || n - offset < 2) return MakeErrorResult(MalformedPdf, "CFF INDEX count is truncated");
  const std::uint32_t count = ReadOffset(program, offset, 2);
  CffIndex index;
  // An empty INDEX is its count alone, with no offset size or offsets, so the next structure
  // starts two bytes on.
  if (count == 0) {
    index.end = offset + 2;
    return core::MakeValueResult(std::move(index));
  }
  if (offset + 2 >= n) return MakeErrorResult(MalformedPdf, "CFF INDEX offSize is truncated");
  const std::uint32_t off_size = program[offset + 2];
  if (off_size < 1 || off_size > 4) return MakeErrorResult(MalformedPdf, "CFF INDEX offSize is invalid");
  // The check on offset + 2 above ensures that this subtraction cannot wrap. The extra offset
  // marks the end of the last object.
  if ((n - (offset + 3)) / off_size < std::uint64_t{count} + 1) {
    return MakeErrorResult(MalformedPdf, "CFF INDEX offsets are truncated");
  }
  const std::uint64_t offsets_at = offset + 3;
  const std::uint64_t data = offsets_at + (std::uint64_t{count} + 1) * off_size;
  const std::uint32_t first = ReadOffset(program, offsets_at, off_size);
  const std::uint32_t last = ReadOffset(program, offsets_at + std::uint64_t{count} * off_size, off_size);
  // Ruling out a last offset of 0 keeps last - 1 from wrapping.
  if (first != 1 || last == 0) return MakeErrorResult(MalformedPdf, "CFF INDEX offsets are malformed");
  const std::uint64_t length = last - 1;
  if (length > n - data) return MakeErrorResult(MalformedPdf, "CFF INDEX data is truncated");
  index.elements.reserve(count);
  std::uint32_t a = first;
  for (std::uint32_t i = 0; i < count; ++i) {
    const std::uint32_t b = ReadOffset(program, offsets_at + (std::uint64_t{i} + 1) * off_size, off_size);
    if (a == 0 || b < a) return MakeErrorResult(MalformedPdf, "CFF INDEX object offsets are not monotonic");
    // A middle offset can lie past the last one. Offsets 1, 9, 6 fail here at 9, because the block
    // holds 5 bytes.
    if (b - 1 > length) return MakeErrorResult(MalformedPdf, "CFF INDEX object exceeds its data block");
    index.elements.push_back(program.subspan(data + a - 1, b - a));
    a = b;
  }
  index.end = data + length;
  return core::MakeValueResult(std::move(index));
}

// Decodes one number and moves position past it. The caller must ensure position < dict.size(),
// since the first byte is read unchecked. That byte selects the form: one-byte integer, two-byte
// integer, 16-bit (28), 32-bit (29), 16.16 fixed point (255) or packed decimal (30).
core::Result<double> ReadCffDictOperand(std::span<const std::uint8_t> dict, std::uint64_t& position) {
  const std::uint64_t n = dict.size();
  const std::uint8_t b0 = dict[position];
  if (b0 >= 32 && b0 <= 246) {
    ++position;
    return core::MakeValueResult(static_cast<double>(b0) - 139);
  }
  if (b0 >= 247 && b0 <= 254) {
    if (n - position < 2) return MakeErrorResult(MalformedPdf, "CFF DICT number is truncated");
    const int b1 = dict[position + 1];
    position += 2;
    // The two-byte forms carry on where the one-byte range of -107 to 107 stops: 247, 0 gives 108
    // and 250, 255 gives 3 * 256 + 255 + 108 = 1131, while 251, 0 gives -108 and 254, 255 gives
    // -1131.
    const double value = b0 <= 250 ? (b0 - 247) * 256 + b1 + 108 : -(b0 - 251) * 256 - b1 - 108;
    return core::MakeValueResult(value);
  }
  if (b0 == 28) {
    if (n - position < 3) return MakeErrorResult(MalformedPdf, "CFF DICT shortint is truncated");
    // The cast restores the sign: 0xFF 0x9C is read as 65436 and becomes -100.
    const auto value = static_cast<std::int16_t>(ReadOffset(dict, position + 1, 2));
    position += 3;
    return core::MakeValueResult(static_cast<double>(value));
  }
  if (b0 == 29 || b0 == 255) {
    if (n - position < 5) return MakeErrorResult(MalformedPdf, "CFF DICT long number is truncated");
    const auto value = static_cast<std::int32_t>(ReadOffset(dict, position + 1, 4));
    position += 5;
    return core::MakeValueResult(b0 == 29 ? static_cast<double>(value) : value / 65536.0);
  }
  if (b0 == 30) return ReadCffReal(dict, position);
  return MakeErrorResult(MalformedPdf, "CFF DICT operand marker is invalid");
}

// A DICT is postfix: operands pile up until an operator takes them. Operators without a case are
// skipped together with their operands, and fields whose operator is absent keep the defaults of
// CffTopDict.
core::Result<CffTopDict> ParseCffTopDict(std::span<const std::uint8_t> dict) {
  CffTopDict top;
  std::vector<double> stack;
  stack.reserve(kMaxDictOperands);
  std::uint64_t position = 0;
  // A missing operand, or one that is not a whole number in 32-bit range, leaves the field empty,
  // so ParseCff treats the operator as absent instead of failing.
  const auto last_unsigned = [&stack]() -> std::optional<std::uint32_t> {
    return stack.empty() ? std::nullopt : UnsignedOperand(stack.back());
  };
  while (position < dict.size()) {
    const std::uint8_t byte = dict[position];
    // Bytes up to 21 are operators. Among the higher ones, 22 to 27 and 31 start no number and are
    // turned down by ReadCffDictOperand.
    if (byte > 21) {
      auto operand = ReadCffDictOperand(dict, position);
      if (!operand) return core::PropagateError<CffTopDict>(operand);
      if (stack.size() >= kMaxDictOperands) {
        return MakeErrorResult(core::LimitExceeded, "CFF DICT operand stack exceeds the limit");
      }
      stack.push_back(*operand);
      continue;
    }
    std::uint32_t op = byte;
    ++position;
    if (byte == 12) {
      if (position >= dict.size()) return MakeErrorResult(MalformedPdf, "CFF escaped DICT operator is truncated");
      // Escaped operators get a number range of their own: 12 7 becomes case 1207 and cannot be
      // mistaken for operator 7.
      op = 1200 + dict[position++];
    }
    switch (op) {
      case 3: top.family_name_sid = last_unsigned(); break;
      case 4: top.weight_sid = last_unsigned(); break;
      case 15: top.charset_offset = last_unsigned(); break;
      case 16: top.encoding_offset = last_unsigned(); break;
      case 17: top.charstrings_offset = last_unsigned(); break;
      case 18: {
        // The size comes before the offset. Unlike the offsets above, bad operands here fail the
        // whole parse.
        if (stack.size() != 2) return MakeErrorResult(MalformedPdf, "CFF Private DICT operands are invalid");
        const auto size = UnsignedOperand(stack[0]);
        const auto offset = UnsignedOperand(stack[1]);
        if (!size || !offset) return MakeErrorResult(MalformedPdf, "CFF Private DICT bounds are invalid");
        top.private_size = *size;
        top.private_offset = *offset;
        break;
      }
      case 5:
        if (stack.size() == 4 && std::isfinite(stack[0]) && std::isfinite(stack[1]) && std::isfinite(stack[2]) &&
            std::isfinite(stack[3])) {
          top.font_bbox = {stack[0], stack[1], stack[2], stack[3]};
          top.has_font_bbox = true;
        }
        break;
      case 1202:
        if (!stack.empty()) top.italic_angle = stack.back();
        break;
      case 1207:
        if (stack.size() == 6) std::copy(stack.begin(), stack.end(), top.font_matrix.begin());
        break;
      case 1230: top.cid_keyed = true; break;
      default: break;
    }
    // Operands belong to one operator. Leftovers would upset the exact counts of 2, 4 and 6 tested
    // above.
    stack.clear();
  }
  return core::MakeValueResult(std::move(top));
}

// Returns one identifier per glyph. Glyph 0 is .notdef and is not stored in the program, so it
// keeps the initial 0 and filling starts at glyph 1. Offsets 0, 1 and 2 select predefined charsets
// rather than a place in the program.
core::Result<std::vector<std::uint32_t>> ReadCffCharset(std::span<const std::uint8_t> program,
                                                        std::uint32_t charset_offset, std::uint64_t glyph_count) {
  std::vector<std::uint32_t> charset(glyph_count, 0);
  if (glyph_count <= 1) return core::MakeValueResult(std::move(charset));
  if (charset_offset == 0) {
    if (glyph_count > 229) return MakeErrorResult(core::Unsupported, "CFF ISOAdobe charset has too many glyphs");
    for (std::uint32_t i = 0; i < glyph_count; ++i) charset[i] = i;
    return core::MakeValueResult(std::move(charset));
  }
  if (charset_offset == 1 || charset_offset == 2) {
    const bool expert = charset_offset == 1;
    const std::span<const std::uint16_t> table =
        expert ? std::span<const std::uint16_t>(kCffExpertCharset) : std::span<const std::uint16_t>(kCffExpertSubsetCharset);
    if (glyph_count > table.size()) {
      return MakeErrorResult(MalformedPdf, expert ? "CFF Expert charset has too many glyphs"
                                                  : "CFF ExpertSubset charset has too many glyphs");
    }
    for (std::uint64_t i = 1; i < glyph_count; ++i) charset[i] = table[i];
    return core::MakeValueResult(std::move(charset));
  }
  const std::uint64_t n = program.size();
  if (charset_offset >= n) return MakeErrorResult(MalformedPdf, "CFF charset offset is out of bounds");
  const std::uint8_t format = program[charset_offset];
  std::uint64_t position = std::uint64_t{charset_offset} + 1;
  std::uint64_t glyph = 1;
  while (glyph < glyph_count) {
    if (n - position < 2) return MakeErrorResult(MalformedPdf, "CFF charset is truncated");
    const std::uint32_t first = ReadOffset(program, position, 2);
    position += 2;
    std::uint32_t left = 0;
    if (format == 1) {
      if (position >= n) return MakeErrorResult(MalformedPdf, "CFF charset range is truncated");
      left = program[position++];
    } else if (format == 2) {
      if (n - position < 2) return MakeErrorResult(MalformedPdf, "CFF charset range is truncated");
      left = ReadOffset(program, position, 2);
      position += 2;
    } else if (format != 0) {
      return MakeErrorResult(MalformedPdf, "CFF charset format is invalid");
    }
    // A range covers left + 1 glyphs. With 3 glyphs still to fill, left = 2 passes and left = 3
    // fails, which keeps the writes below inside charset. With first = 34 and left = 2 the next
    // glyphs get 34, 35 and 36. Format 0 arrives here with left = 0, one glyph at a time.
    if (left >= glyph_count - glyph) return MakeErrorResult(MalformedPdf, "CFF charset range is too long");
    for (std::uint32_t k = 0; k <= left; ++k) charset[glyph++] = first + k;
  }
  return core::MakeValueResult(std::move(charset));
}

// Builds the map from codes to glyphs. The predefined tables name string identifiers, so the glyph
// is found through the charset, while a custom encoding lists codes in glyph order from glyph 1. A
// code whose character the charset lacks gets no entry, and when a code occurs twice the later
// entry wins.
core::Result<std::map<std::uint8_t, std::uint32_t>> ReadCffEncoding(std::span<const std::uint8_t> program,
                                                                    std::uint32_t encoding_offset,
                                                                    std::span<const std::uint32_t> charset) {
  std::map<std::uint8_t, std::uint32_t> codes;
  if (encoding_offset <= 1) {
    const std::uint16_t* table = encoding_offset == 0 ? kCffStandardEncoding : kCffExpertEncoding;
    for (int code = 0; code < 256; ++code) {
      if (table[code] == 0) continue;
      if (const auto glyph = FindCharsetGlyph(charset, table[code])) codes[static_cast<std::uint8_t>(code)] = *glyph;
    }
    return core::MakeValueResult(std::move(codes));
  }
  const std::uint64_t n = program.size();
  const std::uint64_t c = charset.size();
  if (encoding_offset >= n) return MakeErrorResult(MalformedPdf, "CFF encoding offset is out of bounds");
  const std::uint8_t format = program[encoding_offset];
  std::uint64_t position = std::uint64_t{encoding_offset} + 1;
  // The top bit flags a supplement and the low seven bits hold the format, so 0x81 means ranges
  // followed by a supplement.
  if ((format & 0x7F) == 0) {
    if (position >= n) return MakeErrorResult(MalformedPdf, "CFF encoding count is truncated");
    const std::uint32_t count = program[position++];
    // Glyph 0 is not listed, so at most c - 1 codes fit. A count equal to c would produce an index
    // past the charset.
    if (count > n - position || count >= c) return MakeErrorResult(MalformedPdf, "CFF encoding codes are invalid");
    for (std::uint32_t i = 1; i <= count; ++i) codes[program[position++]] = i;
  } else if ((format & 0x7F) == 1) {
    if (position >= n) return MakeErrorResult(MalformedPdf, "CFF encoding ranges are truncated");
    const std::uint32_t ranges = program[position++];
    std::uint64_t glyph = 1;
    for (std::uint32_t r = 0; r < ranges; ++r) {
      if (n - position < 2) return MakeErrorResult(MalformedPdf, "CFF encoding range is truncated");
      const std::uint32_t first = program[position];
      const std::uint32_t left = program[position + 1];
      position += 2;
      // first = 65 and left = 25 cover codes 65 to 90 and use up 26 glyphs. Both the last code and
      // the last glyph are tested before anything is written; glyph runs on from one range to the
      // next.
      if (first + left > 255 || glyph + left >= c) {
        return MakeErrorResult(MalformedPdf, "CFF encoding range exceeds its glyphs");
      }
      for (std::uint32_t k = 0; k <= left; ++k) codes[static_cast<std::uint8_t>(first + k)] = static_cast<std::uint32_t>(glyph++);
    }
  } else {
    return MakeErrorResult(MalformedPdf, "CFF encoding format is invalid");
  }
  // Applied last, so a supplement can add a second code for a glyph or replace an earlier entry.
  // An entry is three bytes: the code and a two-byte string identifier.
  if (format & 0x80) {
    if (position >= n) return MakeErrorResult(MalformedPdf, "CFF supplemental encoding count is truncated");
    const std::uint32_t count = program[position++];
    if (n - position < 3ull * count) return MakeErrorResult(MalformedPdf, "CFF supplemental encodings are truncated");
    for (std::uint32_t i = 0; i < count; ++i, position += 3) {
      if (const auto glyph = FindCharsetGlyph(charset, ReadOffset(program, position + 1, 2))) {
        codes[program[position]] = *glyph;
      }
    }
  }
  return core::MakeValueResult(std::move(codes));
}

// Divides the dot product of the two matrix rows by the determinant. Both grow with the square of
// the scale, so it cancels: {0.001, 0, 0.0002126, 0.001} gives 2.126e-7 / 1e-6 = 0.2126.
double FontMatrixLean(const std::array<double, 6>& matrix) {
  const double along = matrix[0] * matrix[2] + matrix[1] * matrix[3];
  const double across = matrix[0] * matrix[3] - matrix[1] * matrix[2];
  // The negated comparison also catches NaN, which across <= 0.0 would let through.
  if (!(across > 0.0) || !std::isfinite(along)) return 0.0;
  const double lean = along / across;
  return std::isfinite(lean) ? lean : 0.0;
}

// The result holds copies of the strings, so it does not depend on the program buffer afterwards.
// A font without charstrings, or a CID-keyed one, returns early with the later fields left empty.
core::Result<CffFontInfo> ParseCff(std::span<const std::uint8_t> program) {
  const std::uint64_t n = program.size();
  // Byte 0 is the major version, byte 2 the header size, where the Name INDEX begins, and byte 3
  // an offset size. The length test comes first so that these reads stay in bounds.
  if (n < 4 || program[0] != 1 || program[2] < 4 || program[2] > n || program[3] < 1 || program[3] > 4) {
    return MakeErrorResult(MalformedPdf, "CFF header is invalid");
  }
  auto names = ReadCffIndex(program, program[2]);
  if (!names) return core::PropagateError<CffFontInfo>(names);
  if (names->elements.empty()) return MakeErrorResult(MalformedPdf, "CFF Name INDEX is empty");
  auto top_dicts = ReadCffIndex(program, names->end);
  if (!top_dicts) return core::PropagateError<CffFontInfo>(top_dicts);
  if (top_dicts->elements.size() != 1) {
    return MakeErrorResult(core::Unsupported, "CFF font set must contain exactly one font");
  }
  auto strings = ReadCffIndex(program, top_dicts->end);
  if (!strings) return core::PropagateError<CffFontInfo>(strings);
  // Nothing is taken from this INDEX; reading it rejects a program that breaks off or is malformed
  // there.
  auto global_subrs = ReadCffIndex(program, strings->end);
  if (!global_subrs) return core::PropagateError<CffFontInfo>(global_subrs);
  auto top = ParseCffTopDict(top_dicts->elements[0]);
  if (!top) return core::PropagateError<CffFontInfo>(top);

  CffFontInfo info;
  info.cid_keyed = top->cid_keyed ? 1 : 0;
  if (top->private_offset) {
    if (*top->private_offset > n || top->private_size > n - *top->private_offset) {
      return MakeErrorResult(MalformedPdf, "CFF Private DICT exceeds the program bounds");
    }
    info.has_private_dict = 1;
  }
  const auto name = names->elements[0];
  info.font_name.assign(name.begin(), name.end());
  if (top->has_font_bbox) info.bounding_box = top->font_bbox;
  if (top->family_name_sid) info.family_name = LookupCffString(*top->family_name_sid, *strings).value_or("");
  // Must come before the bold test, which searches the family name and so sees the font name when
  // the DICT gives none.
  if (info.family_name.empty()) info.family_name = info.font_name;
  std::string weight;
  if (top->weight_sid) weight = ToLowerAscii(LookupCffString(*top->weight_sid, *strings).value_or(""));
  info.bold = ContainsAny(weight, {"bold", "demi", "black"}) ||
              ToLowerAscii(info.family_name).find("bold") != std::string::npos;
  // Depends on the italic angle alone, in either direction. A slant in the font matrix is reported
  // in slant and does not set this flag.
  info.italic = std::isfinite(top->italic_angle) && std::fabs(top->italic_angle) > 0.01;
  info.slant = FontMatrixLean(top->font_matrix);

  if (!top->charstrings_offset) return core::MakeValueResult(std::move(info));
  auto charstrings = ReadCffIndex(program, *top->charstrings_offset);
  if (!charstrings) return core::PropagateError<CffFontInfo>(charstrings);
  auto charset = ReadCffCharset(program, top->charset_offset.value_or(0), charstrings->elements.size());
  if (!charset) return core::PropagateError<CffFontInfo>(charset);
  info.charset = std::move(*charset);
  // Here the charset holds CIDs, and looking them up as string identifiers would yield unrelated
  // names.
  if (info.cid_keyed) return core::MakeValueResult(std::move(info));

  info.glyph_names.reserve(info.charset.size());
  // An unknown identifier adds an empty string, so glyph_names stays parallel to charset and can
  // be indexed by glyph below.
  for (const std::uint32_t sid : info.charset) info.glyph_names.push_back(LookupCffString(sid, *strings).value_or(""));
  auto encoding = ReadCffEncoding(program, top->encoding_offset.value_or(0), info.charset);
  if (!encoding) return core::PropagateError<CffFontInfo>(encoding);
  for (const auto& [code, glyph] : *encoding) {
    if (glyph >= info.charset.size() || glyph > 65535) continue;
    info.glyph_indices_by_code[code] = static_cast<std::uint16_t>(glyph);
    if (!info.glyph_names[glyph].empty()) info.glyph_names_by_code[code] = info.glyph_names[glyph];
  }
  return core::MakeValueResult(std::move(info));
}

}  // namespace nxpdf::fonts
