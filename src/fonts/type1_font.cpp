/*
 * Takes an embedded Type 1 font apart, in either PFB (segmented) or PFA (plain) form.
 * ReadType1FontInfo needs only the clear text and gathers names, box, style and built-in encoding
 * from it. For glyphs, SplitType1Program separates the clear text from the still encrypted eexec
 * part, DecryptType1Bytes decrypts that part, and ReadType1PrivateProgram pulls subroutines and
 * glyph charstrings out of the result. Both readers share one tokenizer, whose tokens are views
 * into the input, so the input must outlive them.
 */
#include "fonts/type1_font.h"

#include <charconv>
#include <cmath>
#include <limits>

#include "fonts/encodings.h"

namespace nxpdf::fonts {
namespace {

using core::MakeErrorResult;
using core::MalformedPdf;

bool IsWhite(char c) { return c == 0 || c == 9 || c == 10 || c == 12 || c == 13 || c == 32; }
bool IsDelimiter(char c) {
  switch (c) {
    case '%': case '(': case ')': case '/': case '<': case '>': case '[': case ']': case '{': case '}':
      return true;
    default:
      return IsWhite(c);
  }
}
bool IsHexDigit(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
// Valid only for characters that IsHexDigit accepts. Setting bit 0x20 folds upper case to lower,
// so 'B' and 'b' both give 11.
int HexValue(char c) { return c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10; }

// Makes a view without copying, so the bytes must stay alive as long as the text is used.
std::string_view AsText(std::span<const std::uint8_t> bytes) {
  return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

void SkipWhiteAndComments(std::string_view text, std::size_t& position) {
  while (position < text.size()) {
    if (IsWhite(text[position])) {
      ++position;
    } else if (text[position] == '%') {
      while (position < text.size() && text[position] != 10 && text[position] != 13) ++position;
    } else {
      break;
    }
  }
}

// Returns position itself when it already stands on a delimiter; callers see that as an empty
// token.
std::size_t RunEnd(std::string_view text, std::size_t position) {
  while (position < text.size() && !IsDelimiter(text[position])) ++position;
  return position;
}

// Returns the next token as a slice of text and moves position past it, by at least one character,
// so loops over tokens end. A name keeps its slash, and a lone slash is a token of length one.
// With read_strings a parenthesised string is one token; without it a parenthesis is a single
// character, so a stray one cannot swallow the data behind it.
std::optional<std::string_view> NextToken(std::string_view text, std::size_t& position, bool read_strings) {
  SkipWhiteAndComments(text, position);
  if (position >= text.size()) return std::nullopt;
  const std::size_t start = position;
  const char c = text[position];
  if (c == '/') {
    position = RunEnd(text, position + 1);
  } else if (c == '(' && read_strings) {
    int depth = 0;
    while (position < text.size()) {
      const char d = text[position++];
      // An escaped character is skipped unseen, so \) does not close the string and \( does not
      // nest.
      if (d == '\\') {
        if (position < text.size()) ++position;
      } else if (d == '(') {
        ++depth;
      } else if (d == ')' && --depth == 0) {
        break;
      }
    }
  } else if (IsDelimiter(c)) {
    ++position;  // ( ) < > [ ] { } as single characters
  } else {
    position = RunEnd(text, position);
  }
  return text.substr(start, position - start);
}

// The whole token must be a number, so "12pt" fails. The finite test is needed because from_chars
// also accepts "inf" and "nan".
bool ParseDecimalDouble(std::string_view token, double& value) {
  if (token.empty() || token[0] == '+') return false;
  const auto [end, error] = std::from_chars(token.data(), token.data() + token.size(), value,
                                            std::chars_format::general);
  return error == std::errc() && end == token.data() + token.size() && std::isfinite(value);
}

// The sign is split off and the magnitude checked against its own limit, since the negative range
// is one larger: -2147483648 is accepted and 2147483648 is not. Negating in 64 bits avoids
// overflow.
std::optional<std::int32_t> ParseDecimalSigned(std::string_view token) {
  const bool negative = !token.empty() && token[0] == '-';
  const auto magnitude = ParseDecimalUnsigned(negative ? token.substr(1) : token);
  if (!magnitude || *magnitude > (negative ? 2147483648ull : 2147483647ull)) return std::nullopt;
  return static_cast<std::int32_t>(negative ? -static_cast<std::int64_t>(*magnitude)
                                            : static_cast<std::int64_t>(*magnitude));
}

std::optional<std::size_t> FindBytes(std::string_view data, std::string_view needle) {
  const std::size_t at = data.find(needle);
  return at == std::string_view::npos ? std::nullopt : std::optional<std::size_t>(at);
}

// After a reading operator ("RD" or "-|") the binary data starts past CR LF
// or one white-space byte.
std::size_t SkipBinaryLead(std::string_view data, std::size_t position) {
  if (data.size() - position >= 2 && data[position] == 13 && data[position + 1] == 10) return position + 2;
  if (position < data.size() && IsWhite(data[position])) return position + 1;
  return position;
}

bool IsReadOperator(std::string_view token) { return token == "RD" || token == "-|"; }

// A negative lenIV means the charstrings are stored unencrypted, so the bytes are copied as they
// are. Otherwise lenIV is the number of leading bytes to drop after decryption.
core::Result<std::vector<std::uint8_t>> DecryptCharString(std::span<const std::uint8_t> data, int len_iv) {
  if (len_iv < 0) return core::MakeValueResult(std::vector<std::uint8_t>(data.begin(), data.end()));
  return DecryptType1Bytes(data, kType1CharStringKey, static_cast<std::size_t>(len_iv));
}

struct PfbSegment {
  std::uint8_t type = 0;
  std::span<const std::uint8_t> data;
};

// Reads the segment at `position`; type 3 has no length or data.
core::Result<PfbSegment> ReadPfbSegment(std::span<const std::uint8_t> program, std::size_t& position) {
  // Position must not lie beyond the end of the program, or this subtraction would wrap.
  const std::size_t remaining = program.size() - position;
  if (remaining < 2 || program[position] != 128) {
    return MakeErrorResult(MalformedPdf, "Embedded PFB segment marker is invalid");
  }
  PfbSegment segment;
  segment.type = program[position + 1];
  // Position is left on the end marker, so a caller must stop at type 3 instead of reading on.
  if (segment.type == 3) return core::MakeValueResult(segment);
  if (remaining < 6) return MakeErrorResult(MalformedPdf, "Embedded PFB segment header is truncated");
  // The length is little-endian: 10 02 00 00 in hex is 528. The top byte is widened to unsigned
  // first so that the shift cannot reach the sign bit of an int.
  const std::uint32_t length = program[position + 2] | (program[position + 3] << 8) | (program[position + 4] << 16) |
                               (static_cast<std::uint32_t>(program[position + 5]) << 24);
  // Comparing with what remains after the six header bytes, rather than adding to position, keeps
  // a huge length from overflowing.
  if (length > remaining - 6) return MakeErrorResult(MalformedPdf, "Embedded PFB segment exceeds the program bounds");
  if (segment.type != 1 && segment.type != 2) {
    return MakeErrorResult(MalformedPdf, "Embedded PFB uses an unknown segment type");
  }
  segment.data = program.subspan(position + 6, length);
  position += 6 + length;
  return core::MakeValueResult(segment);
}

bool IsPfb(std::span<const std::uint8_t> program) { return program.size() >= 2 && program[0] == 128; }

}  // namespace

// Returns the part that is readable without decryption. A plain program with no eexec is returned
// whole, because substr with npos runs to the end. For a PFB the leading text segments are joined
// and the first segment of another type ends the search.
core::Result<std::string> ExtractType1ClearText(std::span<const std::uint8_t> program) {
  if (program.empty()) return MakeErrorResult(MalformedPdf, "Embedded Type 1 font is empty");
  const std::string_view text = AsText(program);
  if (!IsPfb(program)) {
    const std::size_t eexec = program.size() >= 5 ? text.find("eexec") : std::string_view::npos;
    return core::MakeValueResult(std::string(text.substr(0, eexec)));
  }
  std::string clear;
  std::size_t position = 0;
  do {
    auto segment = ReadPfbSegment(program, position);
    if (!segment) return core::PropagateError<std::string>(segment);
    if (segment->type != 1) break;
    clear.append(AsText(segment->data));
  } while (position < program.size());
  if (clear.empty()) return MakeErrorResult(MalformedPdf, "Embedded PFB has no clear-text dictionary segment");
  return core::MakeValueResult(std::move(clear));
}

// Returns the encrypted part as raw bytes, with hex already decoded but nothing decrypted. Unlike
// ExtractType1ClearText, it insists on an eexec section and walks all PFB segments up to the end
// marker, so text segments behind the binary ones are appended to the clear text too.
core::Result<Type1ProgramSections> SplitType1Program(std::span<const std::uint8_t> program) {
  if (program.empty()) return MakeErrorResult(MalformedPdf, "Embedded Type 1 font is empty");
  if (program.size() > kMaxType1ProgramSize) {
    return MakeErrorResult(core::LimitExceeded, "Embedded Type 1 font exceeds the resource limit");
  }
  Type1ProgramSections sections;
  const std::string_view text = AsText(program);
  if (IsPfb(program)) {
    std::size_t position = 0;
    while (position < program.size()) {
      auto segment = ReadPfbSegment(program, position);
      if (!segment) return core::PropagateError<Type1ProgramSections>(segment);
      if (segment->type == 3) break;
      if (segment->type == 1) {
        sections.clear_text.append(AsText(segment->data));
      } else {
        sections.encrypted.insert(sections.encrypted.end(), segment->data.begin(), segment->data.end());
      }
    }
  } else {
    const std::size_t eexec = program.size() >= 5 ? text.find("eexec") : std::string_view::npos;
    if (eexec == std::string_view::npos) return MakeErrorResult(MalformedPdf, "Embedded PFA has no eexec section");
    sections.clear_text.assign(text.substr(0, eexec));
    std::size_t start = eexec + 5;
    // The separator after eexec is not part of the cipher; keeping it would shift the key sequence
    // for everything that follows.
    start = SkipBinaryLead(text, start);
    // Hexadecimal when the first four significant characters are hex digits.
    bool hex = false;
    int digits = 0;
    for (std::size_t i = start; i < text.size(); ++i) {
      if (IsWhite(text[i])) continue;
      if (!IsHexDigit(text[i])) break;
      if (++digits == 4) {
        hex = true;
        break;
      }
    }
    if (!hex) {
      sections.encrypted.assign(program.begin() + static_cast<std::ptrdiff_t>(start), program.end());
    } else {
      // Two digits make one byte, so half the remaining length is an upper bound and the vector
      // need not grow.
      sections.encrypted.reserve((text.size() - start) / 2);
      int high = -1;
      for (std::size_t i = start; i < text.size(); ++i) {
        const char c = text[i];
        if (IsWhite(c)) continue;
        // This test must come before the digit test: the "c" of cleartomark is itself a hex digit
        // and would be taken as half a byte.
        if (text.size() - i >= 11 && text.compare(i, 11, "cleartomark") == 0) break;
        if (!IsHexDigit(c)) break;
        if (high < 0) {
          high = HexValue(c);
        } else {
          // The first digit of a pair is the high half, so "4f" gives 0x4F; high returns to -1 to
          // mark that no half is pending.
          sections.encrypted.push_back(static_cast<std::uint8_t>((high << 4) | HexValue(c)));
          high = -1;
        }
      }
      if (high >= 0) return MakeErrorResult(MalformedPdf, "Embedded PFA eexec hex data has an odd nibble count");
    }
  }
  // An eexec section begins with four random bytes, so anything shorter cannot hold a program.
  if (sections.clear_text.empty() || sections.encrypted.size() < 4) {
    return MakeErrorResult(MalformedPdf, "Embedded Type 1 font has no complete eexec program");
  }
  return core::MakeValueResult(std::move(sections));
}

// Serves both the eexec section and single charstrings, which differ in key and in the number of
// leading bytes dropped. Exactly discard bytes of input give an empty result, and fewer give an
// error.
core::Result<std::vector<std::uint8_t>> DecryptType1Bytes(std::span<const std::uint8_t> cipher, std::uint16_t key,
                                                          std::size_t discard) {
  if (cipher.size() < discard) return MakeErrorResult(MalformedPdf, "Type 1 encrypted data is shorter than lenIV");
  std::vector<std::uint8_t> plain;
  plain.reserve(cipher.size() - discard);
  std::uint16_t r = key;
  for (std::size_t i = 0; i < cipher.size(); ++i) {
    const std::uint8_t c = cipher[i];
    // The key's high byte masks the cipher byte: with r at 0x1234, cipher 0x56 gives 0x44.
    if (i >= discard) plain.push_back(static_cast<std::uint8_t>(c ^ (r >> 8)));
    // The next key depends on the cipher byte, so the discarded bytes must pass through here as
    // well. The unsigned constants matter, since the product can exceed the range of int before it
    // is cut to 16 bits.
    r = static_cast<std::uint16_t>((c + r) * 52845u + 22719u);
  }
  return core::MakeValueResult(std::move(plain));
}

std::optional<std::string_view> NextPostScriptToken(std::string_view text, std::size_t& position) {
  return NextToken(text, position, true);
}

// Reads the decrypted private part, where binary charstrings lie between the tokens, so
// parentheses are not treated as strings.
std::optional<std::string_view> NextPrivateToken(std::span<const std::uint8_t> data, std::size_t& position) {
  return NextToken(AsText(data), position, false);
}

// Takes the key without its slash and returns the offset just past the first match. The name must
// end there, so looking for "FontName" passes over "/FontNameExtra".
std::optional<std::size_t> FindPostScriptKey(std::string_view text, std::string_view key) {
  std::size_t from = 0;
  while (true) {
    const std::size_t at = text.find('/', from);
    if (at == std::string_view::npos) return std::nullopt;
    const std::size_t after = at + 1 + key.size();
    if (text.compare(at + 1, key.size(), key) == 0 && after <= text.size() &&
        (after == text.size() || IsDelimiter(text[after]))) {
      return after;
    }
    from = at + 1;
  }
}

// Expects position on the opening parenthesis and moves it past the closing one only on success.
// Balanced inner parentheses are kept in the output, and a string that never closes gives no
// value.
std::optional<std::string> ReadPostScriptString(std::string_view text, std::size_t& position) {
  if (position >= text.size() || text[position] != '(') return std::nullopt;
  std::size_t i = position + 1;
  int depth = 1;
  std::string out;
  while (i < text.size()) {
    const char c = text[i++];
    if (c == '\\') {
      if (i >= text.size()) return std::nullopt;
      const char e = text[i++];
      switch (e) {
        case 'n': out.push_back(10); break;
        case 'r': out.push_back(13); break;
        case 't': out.push_back(9); break;
        case 'b': out.push_back(8); break;
        case 'f': out.push_back(12); break;
        // A backslash before a line break joins the lines, so nothing is output; CR LF counts as
        // one break.
        case 13:
          if (i < text.size() && text[i] == 10) ++i;
          break;
        case 10: break;
        default:
          if (e >= '0' && e <= '7') {
            int value = e - '0';
            // An octal escape takes up to three digits: \101 gives 65 and \53 followed by x gives
            // 43. Larger values keep their low eight bits, so \777 gives 255.
            for (int k = 0; k < 2 && i < text.size() && text[i] >= '0' && text[i] <= '7'; ++k) {
              value = value * 8 + (text[i++] - '0');
            }
            out.push_back(static_cast<char>(value & 0xFF));
          } else {
            // An unknown escape yields the character itself, which also covers \(, \) and \\.
            out.push_back(e);
          }
      }
    } else if (c == '(') {
      ++depth;
      out.push_back(c);
    } else if (c == ')') {
      if (--depth == 0) {
        position = i;
        return out;
      }
      out.push_back(c);
    } else {
      out.push_back(c);
    }
  }
  return std::nullopt;
}

// Accepts the value as a string, a name or a bare word, so "(Bold)", "/Bold" and "Bold" all give
// Bold, and a number comes back as its text. The value is missing, not empty, if no word follows
// the key.
std::optional<std::string> ReadPostScriptKeyString(std::string_view text, std::string_view key) {
  auto at = FindPostScriptKey(text, key);
  if (!at) return std::nullopt;
  std::size_t position = *at;
  SkipWhiteAndComments(text, position);
  if (position >= text.size()) return std::nullopt;
  if (text[position] == '(') return ReadPostScriptString(text, position);
  if (text[position] == '/') ++position;
  const std::size_t end = RunEnd(text, position);
  if (end == position) return std::nullopt;
  return std::string(text.substr(position, end - position));
}

namespace {

// Succeeds only for exactly N numbers between matching brackets or braces. With N as 4, "[0 -200
// 1000 900]" and "{0 -200 1000 900}" work, while three or five numbers give no value.
template <std::size_t N>
std::optional<std::array<double, N>> ReadPostScriptKeyNumbers(std::string_view text, std::string_view key) {
  auto at = FindPostScriptKey(text, key);
  if (!at) return std::nullopt;
  std::size_t position = *at;
  SkipWhiteAndComments(text, position);
  if (position >= text.size() || (text[position] != '[' && text[position] != '{')) return std::nullopt;
  const char close = text[position] == '[' ? ']' : '}';
  ++position;
  std::array<double, N> box{};
  for (double& value : box) {
    SkipWhiteAndComments(text, position);
    const std::size_t end = RunEnd(text, position);
    // A closing bracket that comes too early yields an empty token here, which fails to parse.
    if (!ParseDecimalDouble(text.substr(position, end - position), value)) return std::nullopt;
    position = end;
  }
  SkipWhiteAndComments(text, position);
  if (position >= text.size() || text[position] != close) return std::nullopt;
  return box;
}

}  // namespace

std::optional<std::array<double, 4>> ReadPostScriptKeyBox(std::string_view text, std::string_view key) {
  return ReadPostScriptKeyNumbers<4>(text, key);
}

// Accepts only digits that fill the whole token. A sign, an empty token, trailing characters or a
// value beyond 64 bits give no value.
std::optional<std::uint64_t> ParseDecimalUnsigned(std::string_view token) {
  if (token.empty()) return std::nullopt;
  std::uint64_t value = 0;
  const auto [end, error] = std::from_chars(token.data(), token.data() + token.size(), value, 10);
  if (error != std::errc() || end != token.data() + token.size()) return std::nullopt;
  return value;
}

// Absent or malformed entries leave the defaults of the result in place; only a failure to get the
// clear text is an error.
core::Result<Type1FontInfo> ReadType1FontInfo(std::span<const std::uint8_t> program) {
  auto clear = ExtractType1ClearText(program);
  if (!clear) return core::PropagateError<Type1FontInfo>(clear);
  const std::string_view text = *clear;
  Type1FontInfo info;
  info.font_name = ReadPostScriptKeyString(text, "FontName").value_or("");
  // Without a family name the font name stands in, and that may itself be empty.
  info.family_name = ReadPostScriptKeyString(text, "FamilyName").value_or(info.font_name);
  if (auto box = ReadPostScriptKeyBox(text, "FontBBox")) info.bounding_box = *box;
  if (auto weight = ReadPostScriptKeyString(text, "Weight")) {
    std::string lower = *weight;
    // Folding ASCII case first lets one search match "Bold", "SemiBold" and "DEMI" alike.
    for (char& c : lower) {
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    info.bold = lower.find("bold") != std::string::npos || lower.find("demi") != std::string::npos ||
                lower.find("black") != std::string::npos;
  }
  if (auto angle = ReadPostScriptKeyString(text, "ItalicAngle")) {
    double value = 0;
    // An angle that does not parse counts as upright, and so does one within 0.01 of zero.
    info.italic = ParseDecimalDouble(*angle, value) && std::fabs(value) > 0.01;
  }
  if (auto matrix = ReadPostScriptKeyNumbers<6>(text, "FontMatrix")) info.slant = FontMatrixLean(*matrix);
  // "/Encoding StandardEncoding def" names the standard table instead of
  // listing it; without its names no code would reach a glyph.
  if (ReadPostScriptKeyString(text, "Encoding") == "StandardEncoding") {
    for (unsigned code = 0; code <= 255; ++code) {
      if (auto name = LookupEncodingGlyphName(static_cast<std::uint8_t>(code), pdf::StandardEncoding)) {
        info.builtin_encoding.emplace(static_cast<std::uint8_t>(code), std::string(*name));
      }
    }
  }
  // Looks for entries such as "dup 65 /A put" anywhere in the clear text. This runs after the
  // standard table is filled in and assigns by index, so an explicit entry replaces the standard
  // name and a later duplicate wins.
  std::size_t position = 0;
  while (auto token = NextPostScriptToken(text, position)) {
    if (*token != "dup") continue;
    const auto code = NextPostScriptToken(text, position);
    const auto name = NextPostScriptToken(text, position);
    const auto put = NextPostScriptToken(text, position);
    if (!code || !name || !put) break;
    const auto value = ParseDecimalUnsigned(*code);
    // Other uses of dup fail one of these tests and are passed over. The size test excludes a lone
    // slash, which would give an empty glyph name.
    if (value && *value <= 255 && name->size() >= 2 && (*name)[0] == '/' && *put == "put") {
      info.builtin_encoding[static_cast<std::uint8_t>(*value)] = std::string(name->substr(1));
    }
  }
  return core::MakeValueResult(std::move(info));
}

// Expects data that has been through the eexec decryption; the charstrings inside have a second
// layer, removed here. Subroutines are stored by their number and glyphs in file order, duplicates
// included.
core::Result<Type1PrivateProgram> ReadType1PrivateProgram(std::span<const std::uint8_t> decrypted) {
  const std::string_view data = AsText(decrypted);
  int len_iv = 4;
  if (auto at = FindBytes(data, "/lenIV")) {
    std::size_t position = *at + 6;
    if (auto token = NextPrivateToken(decrypted, position)) {
      // A value outside -1 to 32, or one that does not parse, leaves the usual 4 in force.
      if (auto value = ParseDecimalSigned(*token); value && *value >= -1 && *value <= 32) len_iv = *value;
    }
  }
  const auto charstrings_at = decrypted.size() > 11 ? FindBytes(data, "/CharStrings") : std::nullopt;
  if (!charstrings_at) {
    return MakeErrorResult(core::Unsupported, "Type 1 private dictionary has no CharStrings array");
  }
  // The start of CharStrings also bounds the Subrs section, so neither its entries nor its binary
  // data may run into the glyphs.
  const std::size_t bound = *charstrings_at;
  Type1PrivateProgram result;

  if (auto subrs_at = FindBytes(data, "/Subrs"); subrs_at && *subrs_at < bound) {
    std::size_t position = *subrs_at + 6;
    const auto count_token = NextPrivateToken(decrypted, position);
    const auto count = count_token ? ParseDecimalUnsigned(*count_token) : std::nullopt;
    if (!count || *count > 65535) {
      return MakeErrorResult(core::LimitExceeded, "Type 1 Subrs count is invalid or exceeds the limit");
    }
    // All slots exist from the start, so entries may come in any order or be left out; an omitted
    // one stays empty, and callsubr rejects it.
    result.subroutines.resize(*count);
    while (position < bound) {
      const auto token = NextPrivateToken(decrypted, position);
      if (!token) break;
      // An entry reads "dup 5 23 RD", one separator and 23 bytes of binary data. Tokens between
      // entries are skipped here.
      if (*token != "dup") continue;
      const auto number_token = NextPrivateToken(decrypted, position);
      const auto length_token = NextPrivateToken(decrypted, position);
      const auto op = NextPrivateToken(decrypted, position);
      if (!number_token || !length_token || !op) break;
      const auto number = ParseDecimalUnsigned(*number_token);
      const auto length = ParseDecimalUnsigned(*length_token);
      if (!number || !length || !IsReadOperator(*op) || *number >= *count) continue;
      const std::size_t start = SkipBinaryLead(data, position);
      // The min keeps the second subtraction from wrapping when the data would start beyond the
      // CharStrings key; the space left is then zero.
      if (*length > data.size() - start || *length > bound - std::min(bound, start)) {
        return MakeErrorResult(MalformedPdf, "Type 1 Subr binary data exceeds its bounds");
      }
      auto plain = DecryptCharString(decrypted.subspan(start, *length), len_iv);
      if (!plain) return core::PropagateError<Type1PrivateProgram>(plain);
      result.subroutines[*number] = std::move(*plain);
      // Jumping over the binary data keeps its bytes from being read as tokens, where a chance
      // "dup" or "%" would derail the scan.
      position = start + *length;
    }
  }

  // Twelve is the length of "/CharStrings", so the next token should be the declared count.
  std::size_t position = bound + 12;
  const auto count_token = NextPrivateToken(decrypted, position);
  const auto count = count_token ? ParseDecimalUnsigned(*count_token) : std::nullopt;
  if (!count || *count < 1 || *count > 65535) {
    return MakeErrorResult(core::LimitExceeded, "Type 1 CharStrings count is invalid or exceeds the limit");
  }
  // The declared count is the dictionary's capacity: fonts (subsets above
  // all) often hold fewer entries and close the dictionary with "end".
  bool closed = false;
  result.glyphs.reserve(*count);
  while (result.glyphs.size() < *count && position < data.size()) {
    const auto token = NextPrivateToken(decrypted, position);
    if (!token) break;
    if (*token == "end") {
      closed = true;
      break;
    }
    // Words such as dict, dup and begin before the first glyph, and the closing operator after
    // each one, are skipped because they are not names.
    if (token->size() < 2 || (*token)[0] != '/') continue;
    const auto length_token = NextPrivateToken(decrypted, position);
    const auto op = NextPrivateToken(decrypted, position);
    if (!length_token || !op) break;
    const auto length = ParseDecimalUnsigned(*length_token);
    if (!length || !IsReadOperator(*op)) continue;
    const std::size_t start = SkipBinaryLead(data, position);
    if (*length > data.size() - start) {
      return MakeErrorResult(MalformedPdf, "Type 1 glyph CharString exceeds the private program bounds");
    }
    auto plain = DecryptCharString(decrypted.subspan(start, *length), len_iv);
    if (!plain) return core::PropagateError<Type1PrivateProgram>(plain);
    // The name is stored without its slash, so "/A" becomes "A".
    result.glyphs.push_back({std::string(token->substr(1)), std::move(*plain)});
    position = start + *length;
  }
  // A short dictionary is accepted only if "end" was seen and it holds at least one glyph. With
  // 100 declared, 3 glyphs and "end" pass, while 3 glyphs and then the end of the data do not.
  if (result.glyphs.size() != *count && !(closed && !result.glyphs.empty())) {
    return MakeErrorResult(MalformedPdf, "Type 1 CharStrings array ended before its declared count");
  }
  return core::MakeValueResult(std::move(result));
}

}  // namespace nxpdf::fonts
