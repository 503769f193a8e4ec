/*
 * Turns the raw bytes of an XMP packet into document properties plus a list of warnings.
 * ParseXmpMetadata drives the stages in order: DecodeXmpText produces UTF-8, XmlParser builds a
 * flat vector of nodes linked by index, and PropertyReader searches that vector by namespace and
 * local name. The caller's text limit is passed to each stage. Encoding, markup and limit errors
 * abort the whole parse, while a bad language, trapped value or date only costs that one field and
 * adds a warning.
 */
#include "pdf/xmp.h"

#include <algorithm>
#include <array>

#include "pdf/trees.h"

namespace nxpdf::pdf {
namespace {

using core::MakeErrorResult;
using core::MakeValueResult;

// Namespaces are compared as exact strings after prefix resolution, so a packet may bind any
// prefix it likes to these URIs and still be read.
constexpr std::string_view kXmlNamespace = "http://www.w3.org/XML/1998/namespace";
constexpr std::string_view kRdf = "http://www.w3.org/1999/02/22-rdf-syntax-ns#";
constexpr std::string_view kDc = "http://purl.org/dc/elements/1.1/";
constexpr std::string_view kXmp = "http://ns.adobe.com/xap/1.0/";
constexpr std::string_view kPdf = "http://ns.adobe.com/pdf/1.3/";
constexpr std::string_view kXmpMM = "http://ns.adobe.com/xap/1.0/mm/";

// Counted per element and including xmlns declarations, because the check runs before declarations
// are separated from ordinary attributes.
constexpr std::size_t kMaxAttributes = 256;
// Bindings visible at one element: those inherited from its ancestors plus its own, with the
// default namespace counting as one.
constexpr std::size_t kMaxBindings = 256;
// Total elements in the document, not per parent.
constexpr std::size_t kMaxNodes = 16384;
// Nesting depth. It bounds the number of live scope copies in the parser and also the recursion in
// PropertyReader, which walks the same tree.
constexpr std::size_t kMaxOpenElements = 64;

bool IsXmlSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
// Wider than IsXmlSpace by the form feed; used for trimming language tags, not for XML parsing.
bool IsTrimSpace(char c) { return c == '\t' || c == '\n' || c == '\f' || c == '\r' || c == ' '; }
bool IsAsciiLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool IsAsciiDigit(char c) { return c >= '0' && c <= '9'; }

// Accepts the characters XML 1.0 permits: tab, LF and CR are the only controls, and surrogates,
// U+FFFE and U+FFFF are out. The decoders rely on this check to reject surrogates and values above
// 0x10FFFF that their own arithmetic can produce.
bool IsXmlCharacter(std::uint32_t c) {
  if (c == 9 || c == 10 || c == 13) return true;
  if (c < 0x20 || c > 0x10FFFF) return false;
  if (c >= 0xD800 && c <= 0xDFFF) return false;
  return c != 0xFFFE && c != 0xFFFF;
}

// Appends one code point as UTF-8, or returns false and leaves out untouched if the character is
// not allowed in XML or would push out past limit bytes. For example U+00E9 needs two bytes: 0xC0
// | 3 gives C3 and 0x80 | 0x29 gives A9.
bool AppendXmlCodePoint(std::string& out, std::uint32_t c, std::uint64_t limit) {
  if (!IsXmlCharacter(c)) return false;
  const std::size_t length = c < 0x80 ? 1 : c < 0x800 ? 2 : c < 0x10000 ? 3 : 4;
  // Computed as remaining room, with zero when already full, so the unsigned subtraction cannot
  // wrap.
  const std::uint64_t room = out.size() >= limit ? 0 : limit - out.size();
  if (room < length) return false;
  if (length == 1) {
    out.push_back(static_cast<char>(c));
  } else if (length == 2) {
    out.push_back(static_cast<char>(0xC0 | (c >> 6)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else if (length == 3) {
    out.push_back(static_cast<char>(0xE0 | (c >> 12)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (c >> 18)));
    out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  }
  return true;
}

// Takes the text between '&' and ';'. Only the five predefined names and numeric references
// resolve; any other name gives nullopt, since DTDs, which could define more, are refused by the
// parser.
std::optional<std::uint32_t> DecodeXmlEntityReference(std::string_view name) {
  if (name == "amp") return '&';
  if (name == "lt") return '<';
  if (name == "gt") return '>';
  if (name == "quot") return '"';
  if (name == "apos") return '\'';
  if (name.empty() || name[0] != '#') return std::nullopt;
  name.remove_prefix(1);
  int base = 10;
  if (!name.empty() && (name[0] == 'x' || name[0] == 'X')) {
    base = 16;
    name.remove_prefix(1);
  }
  // Rejects "#" and "#x", which have no digits and would otherwise come out as zero.
  if (name.empty()) return std::nullopt;
  std::uint32_t value = 0;
  for (char c : name) {
    int digit = -1;
    if (IsAsciiDigit(c)) digit = c - '0';
    else if (base == 16 && c >= 'a' && c <= 'f') digit = c - 'a' + 10;
    else if (base == 16 && c >= 'A' && c <= 'F') digit = c - 'A' + 10;
    if (digit < 0) return std::nullopt;
    // Tests before multiplying so value never exceeds 0x10FFFF and cannot overflow, however many
    // digits follow. In decimal, 111411 followed by 1 passes because (1114111 - 1) / 10 is 111411,
    // while 111411 followed by 2 fails because the bound drops to 111410.
    if (value > (0x10FFFFu - static_cast<std::uint32_t>(digit)) / static_cast<std::uint32_t>(base)) return std::nullopt;
    value = value * static_cast<std::uint32_t>(base) + static_cast<std::uint32_t>(digit);
  }
  if (!IsXmlCharacter(value)) return std::nullopt;
  return value;
}

bool IsLeapYear(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }
// The month is range-checked before it indexes the table. February 29 passes for 2024 and 2000 but
// not for 1900, which is divisible by 100 and not by 400.
bool DateExists(int year, int month, int day) {
  static constexpr std::array<int, 12> kDays{31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (month < 1 || month > 12 || day < 1) return false;
  const int days = month == 2 && IsLeapYear(year) ? 29 : kDays[static_cast<std::size_t>(month - 1)];
  return day <= days;
}
// Reads exactly count ASCII digits starting at the given offset. It checks the bounds itself, so
// callers may pass an offset past the end and get false. On failure value may hold a partial
// number and must not be used.
bool Digits(std::string_view text, std::size_t at, std::size_t count, int& value) {
  if (at + count > text.size()) return false;
  value = 0;
  for (std::size_t i = 0; i < count; ++i) {
    if (!IsAsciiDigit(text[at + i])) return false;
    value = value * 10 + (text[at + i] - '0');
  }
  return true;
}

}  // namespace

// A run of whitespace is only remembered, and one space is written when the next visible character
// arrives. Leading and trailing runs therefore vanish: "  a \n b " becomes "a b", and blank input
// becomes the empty string, which PropertyReader treats as no value.
std::string CollapseXmlWhitespace(std::string_view text) {
  std::string out;
  bool pending = false;
  for (char c : text) {
    if (IsXmlSpace(c)) {
      pending = true;
      continue;
    }
    if (pending && !out.empty()) out.push_back(' ');
    pending = false;
    out.push_back(c);
  }
  return out;
}

// Checks the shape of a language tag and normalises its case; it does not look subtags up in any
// registry. "en_us" becomes "en-US" and "ZH-hant-tw" becomes "zh-Hant-TW". Returns nullopt for
// blank input, more than 128 bytes after trimming, or a malformed subtag.
std::optional<std::string> NormalizeLanguageTag(std::string_view text) {
  while (!text.empty() && IsTrimSpace(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsTrimSpace(text.back())) text.remove_suffix(1);
  if (text.empty() || text.size() > 128) return std::nullopt;
  std::string tag(text);
  std::replace(tag.begin(), tag.end(), '_', '-');
  std::vector<std::string> subtags;
  std::size_t start = 0;
  while (true) {
    const std::size_t end = tag.find('-', start);
    // Adjacent, leading or trailing hyphens yield empty subtags here, which the length check below
    // then rejects.
    subtags.push_back(tag.substr(start, end == std::string::npos ? std::string::npos : end - start));
    if (end == std::string::npos) break;
    start = end + 1;
  }
  // Set once a single-character subtag is seen. From there on subtags stay lower case, so
  // "en-x-US" becomes "en-x-us" and "x-default" keeps the spelling that ParseXmpMetadata compares
  // against.
  bool irregular = false;
  for (std::size_t i = 0; i < subtags.size(); ++i) {
    std::string& subtag = subtags[i];
    if (subtag.empty() || subtag.size() > 8) return std::nullopt;
    for (char c : subtag) {
      // The first subtag must be all letters; later ones may contain digits, as in "es-419".
      if (i == 0 ? !IsAsciiLetter(c) : !(IsAsciiLetter(c) || IsAsciiDigit(c))) return std::nullopt;
    }
    // Everything is lowered first, so the rules below only have to raise letters again: both for a
    // two-letter subtag, the first for a four-letter one.
    for (char& c : subtag) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (i == 0) {
      if (subtag.size() == 1) {
        if (subtag != "i" && subtag != "x") return std::nullopt;
        irregular = true;
      }
      // The first subtag never reaches the casing rules, which keeps a two-letter language in
      // lower case.
      continue;
    }
    if (subtag.size() == 1) irregular = true;
    if (irregular) continue;
    const bool letters = std::all_of(subtag.begin(), subtag.end(), IsAsciiLetter);
    if (letters && subtag.size() == 2) {
      for (char& c : subtag) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    } else if (letters && subtag.size() == 4) {
      subtag[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(subtag[0])));
    }
  }
  std::string out;
  for (std::size_t i = 0; i < subtags.size(); ++i) {
    if (i > 0) out.push_back('-');
    out += subtags[i];
  }
  return out;
}

// Accepts a year, year-month, full date, or date with time, with seconds, fraction and zone
// optional. The text length selects the form: 4, 7 and 10 return early, and anything from 16 up
// must carry at least hours and minutes. The precision given is kept, nothing is filled in, and
// "2024-02-29t10:30z" becomes "2024-02-29T10:30Z".
std::optional<std::string> NormalizeXmpDate(std::string_view input) {
  std::string text = CollapseXmlWhitespace(input);
  if (text.size() < 4) return std::nullopt;
  int year = 0, month = 0, day = 0, value = 0;
  if (!Digits(text, 0, 4, year) || year == 0) return std::nullopt;
  if (text.size() == 4) return text;
  // Lengths 5 and 6 are cut off here, so a dangling "2024-" or "2024-1" is refused instead of
  // being read as a bare year.
  if (text.size() <= 6 || text[4] != '-' || !Digits(text, 5, 2, month) || month < 1 || month > 12) return std::nullopt;
  if (text.size() == 7) return text;
  if (text.size() <= 9 || text[7] != '-' || !Digits(text, 8, 2, day) || !DateExists(year, month, day)) return std::nullopt;
  if (text.size() == 10) return text;
  if (text.size() < 16 || (text[10] != 'T' && text[10] != 't') || !Digits(text, 11, 2, value) || value > 23 ||
      text[13] != ':' || !Digits(text, 14, 2, value) || value > 59) {
    return std::nullopt;
  }
  // From here at is a cursor behind the minutes, and each optional part moves it forward over what
  // it consumed.
  std::size_t at = 16;
  if (at < text.size() && text[at] == ':') {
    if (!Digits(text, at + 1, 2, value) || value > 59) return std::nullopt;
    at += 3;
    // A fraction is accepted only after seconds and needs at least one digit; its length is not
    // restricted.
    if (at < text.size() && text[at] == '.') {
      std::size_t digits = 0;
      ++at;
      while (at < text.size() && IsAsciiDigit(text[at])) {
        ++at;
        ++digits;
      }
      if (digits == 0) return std::nullopt;
    }
  }
  if (at < text.size()) {
    if (text[at] == 'Z' || text[at] == 'z') {
      ++at;
    } else if (text[at] == '+' || text[at] == '-') {
      // The offset must have the form +hh:mm, six characters. The size test comes before text[at +
      // 3] is read, so a short "+05" fails without an access past the end.
      if (!Digits(text, at + 1, 2, value) || value > 23 || at + 3 >= text.size() || text[at + 3] != ':' ||
          !Digits(text, at + 4, 2, value) || value > 59) {
        return std::nullopt;
      }
      at += 6;
    } else {
      return std::nullopt;
    }
  }
  // Anything left after the zone makes the whole value invalid.
  if (at != text.size()) return std::nullopt;
  // Index 10 exists because every shorter form has already returned. Only the separator and a
  // trailing z can be lower-case letters at this point, so these two assignments complete the
  // normalisation.
  text[10] = 'T';
  if (text.back() == 'z') text.back() = 'Z';
  return text;
}

// Detects the packet's encoding from its first bytes and re-encodes it as UTF-8, so the XML parser
// can work on bytes. The encoding named in an XML declaration is not consulted. The byte-order
// mark is dropped, and any malformed sequence or character not allowed in XML fails the whole
// packet.
core::Result<std::string> DecodeXmpText(std::string_view packet, std::uint64_t limit) {
  if (packet.size() > limit) return MakeErrorResult(core::LimitExceeded, "XMP stream exceeds the metadata text limit");
  auto byte = [&](std::size_t i) { return static_cast<std::uint8_t>(packet[i]); };
  auto starts = [&](std::initializer_list<std::uint8_t> prefix) {
    if (packet.size() < prefix.size()) return false;
    std::size_t i = 0;
    for (std::uint8_t b : prefix) {
      if (byte(i++) != b) return false;
    }
    return true;
  };
  enum class Encoding { kUtf8, kUtf16Be, kUtf16Le, kUtf32Be, kUtf32Le } encoding = Encoding::kUtf8;
  std::size_t skip = 0;
  // Order matters: the UTF-32 little-endian mark FF FE 00 00 begins with the UTF-16 mark FF FE, so
  // the four-byte marks must be tried first. Without a mark, the pattern of zero bytes around '<'
  // or "<?" decides, and everything else is taken as UTF-8.
  if (starts({0, 0, 0xFE, 0xFF})) encoding = Encoding::kUtf32Be, skip = 4;
  else if (starts({0xFF, 0xFE, 0, 0})) encoding = Encoding::kUtf32Le, skip = 4;
  else if (packet.size() < 2) encoding = Encoding::kUtf8;
  else if (starts({0xEF, 0xBB, 0xBF})) encoding = Encoding::kUtf8, skip = 3;
  else if (starts({0xFE, 0xFF})) encoding = Encoding::kUtf16Be, skip = 2;
  else if (starts({0xFF, 0xFE})) encoding = Encoding::kUtf16Le, skip = 2;
  else if (starts({0, 0, 0, 0x3C})) encoding = Encoding::kUtf32Be;
  else if (starts({0x3C, 0, 0, 0})) encoding = Encoding::kUtf32Le;
  else if (starts({0, 0x3C, 0, 0x3F})) encoding = Encoding::kUtf16Be;
  else if (starts({0x3C, 0, 0x3F, 0})) encoding = Encoding::kUtf16Le;

  auto fail = [] { return MakeErrorResult(core::MalformedPdf, "XMP stream has an invalid XML character encoding"); };
  std::string out;
  out.reserve(packet.size());
  std::size_t i = skip;
  const std::size_t n = packet.size();
  while (i < n) {
    std::uint32_t c = 0;
    if (encoding == Encoding::kUtf8) {
      const std::uint8_t lead = byte(i);
      std::size_t length = 1;
      // Smallest code point that needs this sequence length. Comparing against it refuses overlong
      // forms: E0 80 80 decodes to 0, which is below 0x800.
      std::uint32_t minimum = 0;
      if (lead < 0x80) {
        c = lead;
      } else if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2, c = lead & 0x1F, minimum = 0x80;
      } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3, c = lead & 0x0F, minimum = 0x800;
      } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4, c = lead & 0x07, minimum = 0x10000;
      } else {
        return fail();
      }
      // Since i < n holds in the loop, n - i cannot wrap, and a sequence cut off by the end of the
      // packet is refused before its bytes are read.
      if (n - i < length) return fail();
      for (std::size_t k = 1; k < length; ++k) {
        const std::uint8_t next = byte(i + k);
        if (next < 0x80 || next > 0xBF) return fail();
        c = (c << 6) | (next & 0x3F);
      }
      if (length > 1 && c < minimum) return fail();
      i += length;
    } else if (encoding == Encoding::kUtf16Be || encoding == Encoding::kUtf16Le) {
      const bool be = encoding == Encoding::kUtf16Be;
      auto unit = [&](std::size_t at) -> std::uint32_t {
        return be ? (byte(at) << 8 | byte(at + 1)) : (byte(at + 1) << 8 | byte(at));
      };
      if (n - i < 2) return fail();
      c = unit(i);
      i += 2;
      // A low surrogate is only valid directly after a high one, and that case is consumed below.
      if (c >= 0xDC00 && c <= 0xDFFF) return fail();
      if (c >= 0xD800 && c <= 0xDBFF) {
        if (n - i < 2) return fail();
        const std::uint32_t low = unit(i);
        if (low < 0xDC00 || low > 0xDFFF) return fail();
        i += 2;
        // Joins the surrogate pair. D83D DE00 gives 0x10000 + 0x3D * 1024 + 0x200 = 0x1F600.
        c = 0x10000 + (c - 0xD800) * 1024 + (low - 0xDC00);
      }
    } else {
      if (n - i < 4) return fail();
      // The top byte is widened to unsigned before the shift by 24; as a promoted int it could
      // shift into the sign bit.
      c = encoding == Encoding::kUtf32Be
              ? (static_cast<std::uint32_t>(byte(i)) << 24 | byte(i + 1) << 16 | byte(i + 2) << 8 | byte(i + 3))
              : (static_cast<std::uint32_t>(byte(i + 3)) << 24 | byte(i + 2) << 16 | byte(i + 1) << 8 | byte(i));
      i += 4;
    }
    // The limit is needed again even though the packet passed it, because UTF-8 can be longer than
    // the source: U+20AC takes two bytes in UTF-16 and three here.
    if (!AppendXmlCodePoint(out, c, limit)) return fail();
  }
  return MakeValueResult(std::move(out));
}

// Expands entity references in element text and attribute values; CDATA content bypasses it.
// Expanded characters are not scanned again, so "&amp;lt;" yields "&lt;" and not "<". A literal
// '<' is refused, which matters for attribute values, since text runs already end before one.
core::Result<std::string> DecodeXmlCharacterData(std::string_view text, std::uint64_t limit) {
  std::string out;
  out.reserve(static_cast<std::size_t>(std::min<std::uint64_t>(limit, text.size())));
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '&') {
      const std::size_t semicolon = text.find(';', i + 1);
      // A reference needs its semicolon with at most 16 characters in between, so a stray '&' is
      // an error and not literal text.
      if (i + 1 >= text.size() || semicolon == std::string_view::npos || semicolon - i - 1 > 16) {
        return MakeErrorResult(core::MalformedPdf, "XMP XML contains an invalid or unbounded entity reference");
      }
      std::optional<std::uint32_t> code = DecodeXmlEntityReference(text.substr(i + 1, semicolon - i - 1));
      if (!code || !AppendXmlCodePoint(out, *code, limit)) {
        return MakeErrorResult(core::MalformedPdf, "XMP XML contains an unsupported entity reference");
      }
      // Lands on the semicolon; the loop increment then steps past it.
      i = semicolon;
    } else if (c == '<' || out.size() >= limit) {
      return MakeErrorResult(core::MalformedPdf, "XMP XML contains invalid character data");
    } else {
      out.push_back(c);
    }
  }
  return MakeValueResult(std::move(out));
}

namespace {

// An element whose end tag is still awaited. It keeps the qualified name as written, for matching
// the end tag, the element's index in nodes_, and a full copy of the namespace bindings in force,
// so popping the entry restores the parent's bindings.
struct OpenElement {
  std::string name;
  std::uint64_t node = 0;
  std::map<std::string, std::string> scope;
};

// Single-pass parser over text it does not own, so the viewed text must outlive it. Nodes are
// stored in document order with the root at index 0 and refer to children by index, because
// growing the vector would invalidate pointers. Parse moves the nodes out, so an object serves one
// call.
class XmlParser {
 public:
  XmlParser(std::string_view text, std::uint64_t limit) : text_(text), limit_(limit) {}

  // Dispatches on the markup at the cursor until the text ends or an error is recorded. The longer
  // prefixes "<!--" and "<![CDATA[" have to be tested before the general "<!", which is refused,
  // and all of them before plain "<".
  core::Result<std::vector<XmpXmlNode>> Parse() {
    while (position_ < text_.size() && !error_) {
      std::string_view rest = text_.substr(position_);
      if (rest.starts_with("<!--")) {
        const std::size_t end = text_.find("-->", position_ + 4);
        if (end == std::string_view::npos) return Fail(core::MalformedPdf, "XMP XML comment is not terminated");
        position_ = end + 3;
      } else if (rest.starts_with("<![CDATA[")) {
        const std::size_t end = text_.find("]]>", position_ + 9);
        if (end == std::string_view::npos) return Fail(core::MalformedPdf, "XMP XML CDATA section is not terminated");
        if (open_.empty()) return Fail(core::MalformedPdf, "XMP XML contains CDATA outside its document element");
        // CDATA is appended as it stands, without entity decoding. On failure the error is already
        // recorded, so leaving the loop is enough for it to be returned below.
        if (!AppendElementText(text_.substr(position_ + 9, end - position_ - 9))) break;
        position_ = end + 3;
      } else if (rest == "<") {
        StartTag();
      } else if (rest.starts_with("<?")) {
        const std::size_t end = text_.find("?>", position_ + 2);
        if (end == std::string_view::npos) return Fail(core::MalformedPdf, "XMP XML processing instruction is not terminated");
        // Processing instructions are skipped wherever they occur, which covers the XML
        // declaration and xpacket wrappers around the root.
        position_ = end + 2;
      } else if (rest.starts_with("</")) {
        EndTag();
      } else if (rest.starts_with("<!")) {
        return Fail(core::MalformedPdf, "XMP XML DTDs and declarations are not supported");
      } else if (rest.starts_with("<")) {
        StartTag();
      } else {
        Text();
      }
    }
    // StartTag, EndTag and Text return nothing; they report failure through error_, which stops
    // the loop and is turned into a result here.
    if (error_) return MakeErrorResult(error_code_, error_message_);
    if (!open_.empty()) return MakeErrorResult(core::MalformedPdf, "XMP XML contains an unterminated element");
    if (!document_seen_) return MakeErrorResult(core::MalformedPdf, "XMP stream does not contain an XML document element");
    return MakeValueResult(std::move(nodes_));
  }

 private:
  core::ErrorResult Fail(core::ErrorCode code, const char* message) {
    SetError(code, message);
    return MakeErrorResult(error_code_, error_message_);
  }
  // Keeps the first error only, so a later one cannot hide the cause.
  void SetError(core::ErrorCode code, const std::string& message) {
    if (error_) return;
    error_ = true;
    error_code_ = code;
    error_message_ = message;
  }
  // Names are limited to ASCII. A colon is let through here, and Resolve decides whether its
  // position is valid.
  static bool IsNameStart(char c) { return IsAsciiLetter(c) || c == '_' || c == ':'; }
  static bool IsNameChar(char c) { return IsNameStart(c) || IsAsciiDigit(c) || c == '-' || c == '.'; }
  // Returns an empty string without moving the cursor when no name starts here; callers treat that
  // as a syntax error.
  std::string ReadName() {
    if (position_ >= text_.size() || !IsNameStart(text_[position_])) return {};
    const std::size_t start = position_;
    while (position_ < text_.size() && IsNameChar(text_[position_])) ++position_;
    return std::string(text_.substr(start, position_ - start));
  }
  void SkipSpace() {
    while (position_ < text_.size() && IsXmlSpace(text_[position_])) ++position_;
  }
  // Requires an open element. The limit applies to the text of all elements together, and runs
  // separated by child elements or comments are joined in the same node.
  bool AppendElementText(std::string_view text) {
    if (text_used_ + text.size() > limit_) {
      SetError(core::LimitExceeded, "XMP XML text exceeds the metadata text limit");
      return false;
    }
    nodes_[open_.back().node].text.append(text);
    text_used_ += text.size();
    return true;
  }
  // Splits a qualified name into namespace and local name using the given bindings. With dc bound,
  // "dc:title" gives that URI and "title". Names such as ":a", "a:" or "a:b:c", and prefixes that
  // are unbound or bound to an empty string, give nullopt.
  std::optional<std::pair<std::string, std::string>> Resolve(const std::string& name,
                                                             const std::map<std::string, std::string>& scope,
                                                             bool attribute) {
    const std::size_t colon = name.find(':');
    if (colon != std::string::npos) {
      if (colon == 0 || colon + 1 == name.size() || name.find(':', colon + 1) != std::string::npos) return std::nullopt;
      const std::string prefix = name.substr(0, colon);
      std::string ns;
      // The xml prefix needs no declaration, and because it is tested first, a binding for it in
      // the scope has no effect.
      if (prefix == "xml") {
        ns = std::string(kXmlNamespace);
      } else {
        auto found = scope.find(prefix);
        if (found == scope.end() || found->second.empty()) return std::nullopt;
        ns = found->second;
      }
      return std::make_pair(std::move(ns), name.substr(colon + 1));
    }
    // The default namespace applies to elements but not to attributes: an unprefixed attribute has
    // no namespace.
    if (attribute) return std::make_pair(std::string(), name);
    auto found = scope.find("");
    return std::make_pair(found != scope.end() ? found->second : std::string(), name);
  }

  void StartTag() {
    if (document_closed_) return SetError(core::MalformedPdf, "XMP XML contains more than one document element");
    ++position_;
    std::string name = ReadName();
    if (name.empty()) return SetError(core::MalformedPdf, "XMP XML contains an invalid element name");
    // Attributes are gathered before any name is resolved, because an xmlns declaration applies to
    // its whole tag, including the element name and attributes written ahead of it.
    std::vector<std::pair<std::string, std::string>> pairs;
    bool empty_element = false;
    bool ended = false;
    while (true) {
      SkipSpace();
      if (position_ >= text_.size()) break;
      if (text_[position_] == '>') {
        ++position_;
        ended = true;
        break;
      }
      if (text_.substr(position_).starts_with("/>")) {
        position_ += 2;
        ended = true;
        empty_element = true;
        break;
      }
      // Checked after the end-of-tag tests, so an element with exactly 256 attributes is still
      // accepted.
      if (pairs.size() >= kMaxAttributes) return SetError(core::LimitExceeded, "XMP XML element has too many attributes");
      std::string attribute = ReadName();
      SkipSpace();
      if (attribute.empty() || position_ >= text_.size() || text_[position_] != '=') {
        return SetError(core::MalformedPdf, "XMP XML contains an invalid attribute");
      }
      ++position_;
      SkipSpace();
      if (position_ >= text_.size() || (text_[position_] != '"' && text_[position_] != '\'')) {
        return SetError(core::MalformedPdf, "XMP XML attribute value is not quoted");
      }
      const char quote = text_[position_];
      const std::size_t end = text_.find(quote, position_ + 1);
      if (end == std::string_view::npos) return SetError(core::MalformedPdf, "XMP XML attribute value is not terminated");
      core::Result<std::string> value = DecodeXmlCharacterData(text_.substr(position_ + 1, end - position_ - 1), limit_);
      if (!value) return SetError(value.code(), value.message());
      // Duplicates are detected on the name as written, prefix included.
      if (std::any_of(pairs.begin(), pairs.end(), [&](const auto& pair) { return pair.first == attribute; })) {
        return SetError(core::MalformedPdf, "XMP XML element contains a duplicate attribute");
      }
      pairs.emplace_back(std::move(attribute), std::move(value.value()));
      position_ = end + 1;
    }
    if (!ended && (text_.empty() || text_.back() != '>')) {
      return SetError(core::MalformedPdf, "XMP XML start tag is not terminated");
    }
    // Starts from the parent's bindings; declarations on this element override them in the copy
    // and leave the parent's scope unchanged.
    std::map<std::string, std::string> scope = open_.empty() ? std::map<std::string, std::string>{} : open_.back().scope;
    auto is_declaration = [](const std::string& key) { return key == "xmlns" || key.starts_with("xmlns:"); };
    for (const auto& [key, value] : pairs) {
      if (key == "xmlns") {
        scope[""] = value;
      } else if (key.starts_with("xmlns:")) {
        const std::string prefix = key.substr(6);
        if (prefix.empty() || prefix == "xmlns") {
          return SetError(core::MalformedPdf, "XMP XML has an invalid namespace declaration");
        }
        scope[prefix] = value;
      }
    }
    if (scope.size() > kMaxBindings) return SetError(core::LimitExceeded, "XMP XML has too many namespace bindings");
    auto resolved = Resolve(name, scope, false);
    if (!resolved) return SetError(core::MalformedPdf, "XMP XML element uses an undeclared namespace prefix");
    if (nodes_.size() >= kMaxNodes) return SetError(core::LimitExceeded, "XMP XML contains too many elements");
    XmpXmlNode node;
    node.namespace_name = std::move(resolved->first);
    node.local_name = std::move(resolved->second);
    for (auto& [key, value] : pairs) {
      // Declarations have done their work in scope and are not stored as attributes of the node.
      if (is_declaration(key)) continue;
      auto attribute = Resolve(key, scope, true);
      if (!attribute) return SetError(core::MalformedPdf, "XMP XML attribute uses an undeclared namespace prefix");
      node.attributes.push_back(XmpXmlAttribute{std::move(attribute->first), std::move(attribute->second), std::move(value)});
    }
    // The index is taken before the push so that it names the new node. The parent link is made by
    // index afterwards, when the vector may already have moved.
    const std::uint64_t index = nodes_.size();
    nodes_.push_back(std::move(node));
    if (!open_.empty()) nodes_[open_.back().node].children.push_back(index);
    document_seen_ = true;
    if (!empty_element) {
      if (open_.size() >= kMaxOpenElements) return SetError(core::LimitExceeded, "XMP XML exceeds the maximum element depth");
      open_.push_back(OpenElement{std::move(name), index, std::move(scope)});
    } else if (open_.empty()) {
      document_closed_ = true;
    }
  }

  // Compares the name with the innermost open element as written, so the prefix must match as
  // well, even if two prefixes share a namespace. Space before '>' is allowed.
  void EndTag() {
    position_ += 2;
    std::string name = ReadName();
    SkipSpace();
    if (name.empty() || position_ >= text_.size() || text_[position_] != '>') {
      return SetError(core::MalformedPdf, "XMP XML contains an invalid closing tag");
    }
    ++position_;
    if (open_.empty() || open_.back().name != name) {
      return SetError(core::MalformedPdf, "XMP XML contains mismatched element tags");
    }
    open_.pop_back();
    // Once the root is closed, only whitespace, comments and processing instructions may follow.
    if (open_.empty()) document_closed_ = true;
  }

  // Consumes everything up to the next '<' or the end. Outside the root only literal whitespace is
  // accepted, so even an entity that stands for a space is an error there.
  void Text() {
    std::size_t end = text_.find('<', position_);
    if (end == std::string_view::npos) end = text_.size();
    std::string_view run = text_.substr(position_, end - position_);
    position_ = end;
    if (open_.empty()) {
      if (!std::all_of(run.begin(), run.end(), IsXmlSpace)) {
        SetError(core::MalformedPdf, "XMP XML contains text outside its document element");
      }
      return;
    }
    core::Result<std::string> decoded = DecodeXmlCharacterData(run, limit_);
    if (!decoded) return SetError(decoded.code(), decoded.message());
    AppendElementText(*decoded);
  }

  std::string_view text_;
  std::uint64_t limit_;
  std::size_t position_ = 0;
  std::uint64_t text_used_ = 0;
  bool document_seen_ = false;
  bool document_closed_ = false;
  std::vector<XmpXmlNode> nodes_;
  std::vector<OpenElement> open_;
  bool error_ = false;
  core::ErrorCode error_code_ = core::InvalidArgument;
  std::string error_message_;
};

// Decides how list items become one string: the first non-empty one, the non-empty x-default one
// ahead of the others, or all of them joined with "; ".
enum class XmpPropertyMode { kSimple, kLanguageAlternative, kList };

// Looks properties up by scanning all nodes in document order, wherever they sit in the tree. An
// empty string stands for an absent value throughout, which is what drives the fallbacks from one
// source to the next.
class PropertyReader {
 public:
  PropertyReader(const std::vector<XmpXmlNode>& nodes, std::uint64_t limit) : nodes_(nodes), limit_(limit) {}

  // The element form wins; the shorthand attribute on rdf:Description is consulted only when no
  // element yields a value. The mode does not affect the attribute, which is a single string.
  std::string Read(std::string_view ns, std::string_view local, XmpPropertyMode mode) {
    std::string value = ReadElement(ns, local, mode);
    if (value.empty()) value = ReadAttribute(ns, local);
    return value;
  }

  // Like Read, but keeps the items apart so the caller can judge each one. The first matching
  // element that yields a non-empty value ends the search.
  std::vector<std::string> ReadValues(std::string_view ns, std::string_view local) {
    std::vector<std::string> values;
    for (std::size_t i = 0; i < nodes_.size(); ++i) {
      if (!Matches(nodes_[i], ns, local)) continue;
      std::vector<std::uint64_t> items;
      CollectListItems(i, items);
      if (!items.empty()) {
        for (std::uint64_t item : items) {
          std::string text = NodeText(item);
          if (!text.empty()) values.push_back(std::move(text));
        }
      } else if (std::string text = NodeText(i); !text.empty()) {
        values.push_back(std::move(text));
      }
      if (!values.empty()) return values;
    }
    if (std::string value = ReadAttribute(ns, local); !value.empty()) values.push_back(std::move(value));
    return values;
  }

 private:
  static bool Matches(const XmpXmlNode& node, std::string_view ns, std::string_view local) {
    return node.namespace_name == ns && node.local_name == local;
  }
  const XmpXmlAttribute* Attribute(const XmpXmlNode& node, std::string_view ns, std::string_view local) const {
    for (const XmpXmlAttribute& attribute : node.attributes) {
      if (attribute.namespace_name == ns && attribute.local_name == local) return &attribute;
    }
    return nullptr;
  }
  // Gathers rdf:li descendants in document order at any depth, without checking which container
  // holds them. Recursion ends because children always have higher indexes than their parent.
  void CollectListItems(std::uint64_t node, std::vector<std::uint64_t>& items) const {
    for (std::uint64_t child : nodes_[node].children) {
      if (Matches(nodes_[child], kRdf, "li")) items.push_back(child);
      CollectListItems(child, items);
    }
  }
  void CollectText(std::uint64_t node, std::string& out) const {
    const std::string& own = nodes_[node].text;
    // The size test guards the subtraction against wrapping. The parser caps the text of all
    // elements together, so when it ran with the same limit, as in ParseXmpMetadata, nothing is
    // cut here.
    if (out.size() < limit_) out.append(own, 0, static_cast<std::size_t>(std::min<std::uint64_t>(own.size(), limit_ - out.size())));
    for (std::uint64_t child : nodes_[node].children) CollectText(child, out);
  }
  std::string NodeText(std::uint64_t node) const {
    std::string text;
    CollectText(node, text);
    return CollapseXmlWhitespace(text);
  }
  // For each matching element tries list items, then its rdf:resource attribute, then its text,
  // and moves on to the next match if all are blank. List mode is the exception: once items exist,
  // their joined text is returned even when it is empty.
  std::string ReadElement(std::string_view ns, std::string_view local, XmpPropertyMode mode) {
    for (std::size_t i = 0; i < nodes_.size(); ++i) {
      if (!Matches(nodes_[i], ns, local)) continue;
      std::vector<std::uint64_t> items;
      CollectListItems(i, items);
      if (!items.empty()) {
        if (mode == XmpPropertyMode::kLanguageAlternative) {
          for (std::uint64_t item : items) {
            const XmpXmlAttribute* lang = Attribute(nodes_[item], kXmlNamespace, "lang");
            if (lang != nullptr && CollapseXmlWhitespace(lang->value) == "x-default") {
              if (std::string text = NodeText(item); !text.empty()) return text;
            }
          }
        }
        std::vector<std::string> texts;
        for (std::uint64_t item : items) {
          if (std::string text = NodeText(item); !text.empty()) texts.push_back(std::move(text));
        }
        if (mode == XmpPropertyMode::kList) {
          std::string joined;
          for (std::size_t k = 0; k < texts.size(); ++k) {
            // Counts the separator before appending, so {"A", "B"} costs 1 and then 2 + 1 bytes
            // for "A; B". A list that would exceed the limit yields nothing rather than a
            // shortened value.
            const std::size_t extra = (k > 0 ? 2 : 0) + texts[k].size();
            if (joined.size() + extra > limit_) return {};
            if (k > 0) joined += "; ";
            joined += texts[k];
          }
          return joined;
        }
        if (!texts.empty()) return texts.front();
      }
      if (const XmpXmlAttribute* resource = Attribute(nodes_[i], kRdf, "resource")) {
        if (std::string value = CollapseXmlWhitespace(resource->value); !value.empty()) return value;
      }
      if (std::string text = NodeText(i); !text.empty()) return text;
    }
    return {};
  }
  // Handles properties written as attributes of rdf:Description. A blank one is passed over, so a
  // later Description can still supply the value.
  std::string ReadAttribute(std::string_view ns, std::string_view local) {
    for (const XmpXmlNode& node : nodes_) {
      if (!Matches(node, kRdf, "Description")) continue;
      if (const XmpXmlAttribute* attribute = Attribute(node, ns, local)) {
        if (std::string value = CollapseXmlWhitespace(attribute->value); !value.empty()) return value;
      }
    }
    return {};
  }

  // A reference, not a copy: the node vector must stay alive and unchanged while the reader is in
  // use.
  const std::vector<XmpXmlNode>& nodes_;
  std::uint64_t limit_;
};

}  // namespace

core::Result<std::vector<XmpXmlNode>> ParseXmpXml(std::string_view text, std::uint64_t limit) {
  return XmlParser(text, limit).Parse();
}

// Runs the stages and maps properties to fields. The names do not always line up: dc:description
// fills subject, while dc:subject is a fallback for keywords. Fields with no value in the packet
// are left empty without a warning.
core::Result<DocumentMetadata> ParseXmpMetadata(std::string_view packet, std::uint64_t limit) {
  if (limit == 0) return MakeErrorResult(core::LimitExceeded, "XMP metadata text limit is zero");
  core::Result<std::string> text = DecodeXmpText(packet, limit);
  if (!text) return core::PropagateError<DocumentMetadata>(text);
  core::Result<std::vector<XmpXmlNode>> nodes = ParseXmpXml(*text, limit);
  if (!nodes) return core::PropagateError<DocumentMetadata>(nodes);
  // The reader borrows the nodes, so the result holding them has to live until the last Read
  // below.
  PropertyReader reader(*nodes, limit);
  DocumentMetadata metadata;
  DocumentProperties& p = metadata.properties;
  using enum XmpPropertyMode;
  p.title = reader.Read(kDc, "title", kLanguageAlternative);
  p.creator = reader.Read(kDc, "creator", kList);
  p.subject = reader.Read(kDc, "description", kLanguageAlternative);
  p.keywords = reader.Read(kPdf, "Keywords", kSimple);
  // pdf:Keywords takes precedence; the dc:subject list is joined into one string only when it is
  // missing or blank.
  if (p.keywords.empty()) p.keywords = reader.Read(kDc, "subject", kList);
  p.creator_tool = reader.Read(kXmp, "CreatorTool", kSimple);
  p.producer = reader.Read(kPdf, "Producer", kSimple);
  p.rights = reader.Read(kDc, "rights", kLanguageAlternative);
  p.document_id = reader.Read(kXmpMM, "DocumentID", kSimple);
  p.instance_id = reader.Read(kXmpMM, "InstanceID", kSimple);
  p.pdf_version = reader.Read(kPdf, "PDFVersion", kSimple);
  // Takes the first entry that normalises and is not x-default: {"x-default", "en_us"} gives
  // "en-US".
  std::vector<std::string> languages = reader.ReadValues(kDc, "language");
  for (const std::string& value : languages) {
    std::optional<std::string> tag = NormalizeLanguageTag(value);
    if (tag && *tag != "x-default") {
      p.language = std::move(*tag);
      break;
    }
  }
  // Warns only if the packet offered some language. A list holding nothing but x-default also ends
  // up here.
  if (!languages.empty() && p.language.empty()) {
    metadata.warnings.push_back("XMP dc:language does not contain a valid language tag and was ignored");
  }
  if (std::string trapped = reader.Read(kPdf, "Trapped", kSimple); !trapped.empty()) {
    if (std::optional<std::string> value = NormalizeTrappedValue(trapped)) {
      p.trapped = std::move(*value);
    } else {
      metadata.warnings.push_back("XMP pdf:Trapped is not True, False, or Unknown and was ignored");
    }
  }
  // The local name serves both as the lookup key and in the warning text. A missing date returns
  // quietly; an invalid one leaves the field as it was and adds a warning.
  auto date = [&](std::string_view local, std::string& field) {
    std::string value = reader.Read(kXmp, local, kSimple);
    if (value.empty()) return;
    if (std::optional<std::string> normalised = NormalizeXmpDate(value)) {
      field = std::move(*normalised);
    } else {
      metadata.warnings.push_back("XMP xmp:" + std::string(local) + " is not a valid W3CDTF date and was ignored");
    }
  };
  date("CreateDate", p.creation_date);
  date("ModifyDate", p.modification_date);
  date("MetadataDate", p.metadata_date);
  return MakeValueResult(std::move(metadata));
}

}  // namespace nxpdf::pdf
