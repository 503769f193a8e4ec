/*
 * Reads one inline image from a content stream: its dictionary up to ID, then its data up to EI.
 * ReadInlineImage finds the end of the data in up to three steps: from the dimensions when there
 * is no filter, from the encoded form of a known filter, and last by searching for a standalone
 * EI. An end from the first two steps counts only once IsFollowedByEi has read EI behind it, which
 * also moves the lexer past EI. The functions that look for an end return an offset into the whole
 * content, just past the data, or nothing.
 */
#include <zlib.h>

#include <array>
#include <limits>

#include "pdf/interpreter/inline_image.h"
#include "syntax/parser.h"

namespace nxpdf::pdf {

namespace {

using Bytes = std::span<const std::uint8_t>;
constexpr std::uint64_t kU64Max = std::numeric_limits<std::uint64_t>::max();

// The value under the full key, else under its abbreviation.
const Object* FullOrShort(const PdfDictionary& dictionary, std::string_view full, std::string_view abbreviation) {
  const Object* value = FindPdfDictionaryValue(dictionary, full);
  return value != nullptr ? value : FindPdfDictionaryValue(dictionary, abbreviation);
}

// A positive integer under the full key, else under the abbreviation.
std::optional<std::uint64_t> PositiveEntry(const PdfDictionary& dictionary, std::string_view full,
                                           std::string_view abbreviation) {
  // Unlike FullOrShort, this also turns to the abbreviation when the full key is present but holds
  // zero, a negative number or a non-integer.
  for (std::string_view key : {full, abbreviation}) {
    std::optional<std::int64_t> value = AsPdfInteger(FindPdfDictionaryValue(dictionary, key));
    if (value && *value > 0) return static_cast<std::uint64_t>(*value);
  }
  return std::nullopt;
}

// Tests by division, so the overflow never happens. On failure `out` keeps its old value. The
// factors are passed by value, so `out` may be the same variable as one of them, as with row_bits
// in ExpectedInlineDataLength.
bool MultiplyChecked(std::uint64_t a, std::uint64_t b, std::uint64_t& out) {
  if (a != 0 && b > kU64Max / a) return false;
  out = a * b;
  return true;
}

// The family is the name itself or the first element of an array. Indexed counts as 1 because a
// sample is one palette index, whatever the base space. A name outside the known families gives
// nothing, which lets the caller's hint step in.
std::optional<std::uint64_t> ComponentsOfSpace(const Object* space) {
  const std::string* family = AsPdfName(space);
  const PdfArray* array = AsPdfArray(space);
  if (family == nullptr && array != nullptr && !array->empty()) family = AsPdfName(&array->front());
  if (family == nullptr) return std::nullopt;
  const std::string& f = *family;
  if (f == "DeviceGray" || f == "G" || f == "Indexed" || f == "I" || f == "CalGray" || f == "Separation") return 1;
  if (f == "DeviceRGB" || f == "RGB" || f == "CalRGB" || f == "Lab") return 3;
  if (f == "DeviceCMYK" || f == "CMYK") return 4;
  // DeviceN and ICCBased take their count from the second array element, so a bare name or a
  // one-element array can't give one.
  if (array == nullptr || array->size() < 2) return std::nullopt;
  if (f == "DeviceN") {
    const PdfArray* names = AsPdfArray(&(*array)[1]);
    if (names == nullptr || names->empty() || names->size() > 8) return std::nullopt;
    for (const Object& name : *names) {
      if (AsPdfName(&name) == nullptr) return std::nullopt;
    }
    return names->size();
  }
  if (f == "ICCBased") {
    const Stream* profile = AsPdfStream(&(*array)[1]);
    if (profile == nullptr || !profile->dictionary) return std::nullopt;
    std::optional<std::int64_t> n = AsPdfInteger(FindPdfDictionaryValue(*profile->dictionary, "N"));
    if (n && (*n == 1 || *n == 3 || *n == 4)) return static_cast<std::uint64_t>(*n);
  }
  return std::nullopt;
}

// The early change of an LZW first filter, or nothing when the parameters
// give an unusable value.
std::optional<int> LzwEarlyChange(const PdfDictionary& dictionary) {
  const Object* filter = FullOrShort(dictionary, "Filter", "F");
  const Object* parameters = FullOrShort(dictionary, "DecodeParms", "DP");
  const Object* chosen = parameters;
  // With an array of filters, only the first element of a parameter array applies. A lone
  // dictionary beside a filter array is ignored, and the result is then the default of 1.
  if (AsPdfArray(filter) != nullptr) {
    const PdfArray* list = AsPdfArray(parameters);
    chosen = list != nullptr && !list->empty() ? &list->front() : nullptr;
  }
  const PdfDictionary* values = AsPdfDictionary(chosen);
  if (values == nullptr) return 1;
  const Object* early = FindPdfDictionaryValue(*values, "EarlyChange");
  if (early == nullptr) return 1;
  std::optional<std::int64_t> value = AsPdfInteger(early);
  if (!value || (*value != 0 && *value != 1)) return std::nullopt;
  return static_cast<int>(*value);
}

// Does no bounds check: the caller must know that four bytes are there. Bytes 00 00 01 02 give
// 258. The casts come before the shifts so that a high first byte can't reach the sign bit of an
// int.
std::uint32_t ReadBigEndian32(Bytes content, std::size_t at) {
  return (static_cast<std::uint32_t>(content[at]) << 24) | (static_cast<std::uint32_t>(content[at + 1]) << 16) |
         (static_cast<std::uint32_t>(content[at + 2]) << 8) | content[at + 3];
}

}  // namespace

// Has three outcomes: an empty string when there is no filter entry, the first filter's name, or
// nothing when the entry is unusable, such as an empty array. Callers must tell the first from the
// last, since only the first means raw data.
std::optional<std::string> InlineImageFirstFilter(const PdfDictionary& dictionary) {
  const Object* filter = FullOrShort(dictionary, "Filter", "F");
  if (filter == nullptr) return std::string();
  if (const std::string* name = AsPdfName(filter)) return *name;
  if (const PdfArray* array = AsPdfArray(filter); array != nullptr && !array->empty()) {
    if (const std::string* name = AsPdfName(&array->front())) return *name;
  }
  return std::nullopt;
}

// Gives a length for unfiltered data only. Ten pixels of 3 components at 1 bit make 30 bits, so a
// row takes 4 bytes and 5 rows take 20.
std::optional<std::uint64_t> ExpectedInlineDataLength(const PdfDictionary& dictionary, std::uint64_t limit,
                                                      std::optional<std::uint64_t> component_hint) {
  std::optional<std::string> filter = InlineImageFirstFilter(dictionary);
  if (!filter || !filter->empty()) return std::nullopt;
  std::optional<std::uint64_t> width = PositiveEntry(dictionary, "Width", "W");
  std::optional<std::uint64_t> height = PositiveEntry(dictionary, "Height", "H");
  std::optional<std::uint64_t> bits = PositiveEntry(dictionary, "BitsPerComponent", "BPC");
  const bool mask = AsPdfBoolean(FullOrShort(dictionary, "ImageMask", "IM")) == true;
  // A mask may leave out its bit depth, and it ignores the colour space altogether.
  if (mask && !bits) bits = 1;
  std::optional<std::uint64_t> components;
  if (mask) {
    components = 1;
  } else {
    components = ComponentsOfSpace(FullOrShort(dictionary, "ColorSpace", "CS"));
    // The hint is a fallback: a count found from the dictionary's own colour space wins.
    if (!components && component_hint && *component_hint >= 1 && *component_hint <= 8) components = component_hint;
  }
  if (!width || !height || !bits || !components) return std::nullopt;
  std::uint64_t row_bits = 0;
  std::uint64_t length = 0;
  // Each row is padded to a whole byte. Rounding up through the remainder, not by adding 7 first,
  // can't overflow near the top of the range.
  if (!MultiplyChecked(*width, *components, row_bits) || !MultiplyChecked(row_bits, *bits, row_bits) ||
      !MultiplyChecked(*height, row_bits / 8 + (row_bits % 8 != 0 ? 1 : 0), length) || length > limit) {
    return std::nullopt;
  }
  return length;
}

// Works on a separate probe and moves the real lexer only on success, so after a failed guess the
// next method starts from an unchanged position.
bool IsFollowedByEi(PdfLexer& lexer, Bytes content, std::size_t position) {
  PdfLexer probe = CreatePdfLexer(content, position);
  auto token = NextPdfToken(probe);
  if (!token || token.value().kind != kPdfTokenKeyword || token.value().text != "EI") return false;
  lexer.position = probe.position;
  return true;
}

// Takes the full filter names and their abbreviations. Flate and LZW get nothing here, because
// their scans need a limit or an early change value, and ReadInlineImage calls them itself.
std::optional<std::size_t> FindFilterDataEnd(Bytes content, std::size_t start, std::string_view filter) {
  const std::size_t size = content.size();
  if (filter == "ASCIIHexDecode" || filter == "AHx") {
    for (std::size_t i = start; i < size; ++i) {
      if (content[i] == '>') return i + 1;
    }
    return std::nullopt;
  }
  if (filter == "ASCII85Decode" || filter == "A85") {
    for (std::size_t i = start; i + 1 < size; ++i) {
      if (content[i] == '~' && content[i + 1] == '>') return i + 2;
    }
    return std::nullopt;
  }
  if (filter == "RunLengthDecode" || filter == "RL") {
    std::size_t i = start;
    while (i < size) {
      const std::uint8_t length = content[i++];
      // 128 ends the data. A lower value n is followed by n + 1 literal bytes, so 2 skips three,
      // and a higher one by a single byte to repeat. Stepping over whole runs keeps a 128 inside a
      // run from being taken for the end.
      if (length == 128) return i;
      const std::size_t run = length < 128 ? static_cast<std::size_t>(length) + 1 : 1;
      if (run > size - i) return std::nullopt;
      i += run;
    }
    return std::nullopt;
  }
  if (filter == "DCTDecode" || filter == "DCT") {
    for (std::size_t i = start; i + 1 < size; ++i) {
      if (content[i] == 0xFF && content[i + 1] == 0xD9) return i + 2;
    }
    return std::nullopt;
  }
  if (filter == "JBIG2Decode") return FindJbig2DataEnd(content, start);
  return std::nullopt;
}

// Inflates the stream just to learn where it stops. `limit` bounds the decoded size here, so a
// small input that expands hugely is given up early.
std::optional<std::size_t> FindFlateDataEnd(Bytes content, std::size_t start, std::uint64_t limit) {
  if (start >= content.size()) return std::nullopt;
  z_stream stream{};
  if (inflateInit_(&stream, ZLIB_VERSION, static_cast<int>(sizeof(z_stream))) != Z_OK) return std::nullopt;
  // The output is only counted; one scratch buffer takes every piece.
  std::array<std::uint8_t, 16384> scratch{};
  std::optional<std::size_t> end;
  std::size_t offset = start;
  std::uint64_t produced = 0;
  bool failed = false;
  bool output_full = false;  // inflate may hold output that needs no more input
  while (!failed && !end) {
    // New input is given only when the old is used up and the last call left room in the scratch
    // buffer. After a full buffer, inflate runs again first to hand over what it still holds.
    if (stream.avail_in == 0 && !output_full) {
      // The input ran out before the stream ended, so `end` stays empty and the result is nothing.
      if (offset >= content.size()) break;
      // avail_in is a uInt, which may be narrower than size_t, so very large content goes in by
      // pieces.
      const std::size_t piece =
          std::min<std::size_t>(content.size() - offset, std::numeric_limits<uInt>::max());
      stream.next_in = const_cast<Bytef*>(content.data() + offset);
      stream.avail_in = static_cast<uInt>(piece);
      offset += piece;
    }
    stream.next_out = scratch.data();
    stream.avail_out = static_cast<uInt>(scratch.size());
    const int status = inflate(&stream, Z_NO_FLUSH);
    const std::uint64_t out = scratch.size() - stream.avail_out;
    // `produced` never exceeds `limit`, so the subtraction can't wrap, whereas adding `out` to
    // `produced` could.
    if (out > limit - produced) {
      failed = true;
      break;
    }
    produced += out;
    output_full = stream.avail_out == 0;
    if (status == Z_STREAM_END) {
      // `offset` is the end of the input handed over, and avail_in is what inflate left unread.
      // With 600 handed over to and 40 unread, the stream ended at 560.
      end = offset - stream.avail_in;
    } else if (status != Z_OK) {
      failed = true;
    }
  }
  // The loop is left by break or by its condition, never by return, so the zlib state is freed on
  // each path.
  inflateEnd(&stream);
  return failed ? std::nullopt : end;
}

// Follows the code widths without building any strings: the width depends only on how many table
// entries exist, which next_code tracks. A wrong early change value would put the reading out of
// step with the codes.
std::optional<std::size_t> FindLzwDataEnd(Bytes content, std::size_t start, int early_change) {
  if (early_change < 0 || early_change > 1 || start >= content.size()) return std::nullopt;
  const std::uint64_t total_bits = static_cast<std::uint64_t>(content.size() - start) * 8;
  std::uint64_t bit = 0;
  unsigned width = 9;
  // 256 and 257 are the clear and end codes, so 258 is the first free entry.
  unsigned next_code = 258;
  bool first = true;
  while (total_bits - bit >= width) {
    unsigned code = 0;
    for (unsigned k = 0; k < width; ++k, ++bit) {
      const std::uint8_t byte = content[start + static_cast<std::size_t>(bit / 8)];
      code = (code << 1) | ((byte >> (7 - bit % 8)) & 1u);
    }
    if (code == 256) {
      width = 9;
      next_code = 258;
      first = true;
      continue;
    }
    // The end code may stop inside a byte, whose remaining bits are padding: ending after 27 bits
    // gives 4 bytes.
    if (code == 257) return start + static_cast<std::size_t>((bit + 7) / 8);
    if (code > next_code) return std::nullopt;
    // A code equal to next_code names the entry that this very code completes. That needs a
    // previous code since the last clear and a free place in the table.
    if (code == next_code && (first || next_code >= 4096)) return std::nullopt;
    // The first code after a clear adds no entry, as there is no earlier string to extend.
    if (!first && next_code < 4096) {
      ++next_code;
      // With early change 1 the width grows to 10 bits when next_code reaches 511, with 0 when it
      // reaches 512. It stays at 12 from then on.
      if (width < 12 && next_code + static_cast<unsigned>(early_change) == (1u << width)) ++width;
    }
    first = false;
  }
  return std::nullopt;
}

// Walks the segments header by header, skipping their data by the stated length. The result is the
// end of the last type 49 segment, or of a type 51 segment that follows one.
std::optional<std::size_t> FindJbig2DataEnd(Bytes content, std::size_t start) {
  const std::size_t size = content.size();
  std::size_t at = start;
  std::optional<std::size_t> page_end;
  // Tests `at` first so that the subtraction can't wrap. Each read or skip below relies on a call
  // to this beforehand.
  auto fits = [&](std::uint64_t count) { return at <= size && count <= size - at; };
  while (true) {
    // Six bytes cover the segment number, the flags and the first byte of the reference count.
    if (!fits(6)) break;
    const std::uint32_t number = ReadBigEndian32(content, at);
    const std::uint8_t flags = content[at + 4];
    at += 5;
    const unsigned type = flags & 0x3Fu;
    const bool long_page = (flags & 0x40u) != 0;
    std::uint64_t referred = content[at] >> 5;
    // The top three bits hold a small count in one byte. A value of 7 marks the long form: a
    // four-byte field with the count in its low 29 bits, then one bit per reference plus one more,
    // rounded up to bytes. Nine references take 2 such bytes.
    if (referred <= 6) {
      at += 1;
    } else {
      if (!fits(4)) break;
      referred = ReadBigEndian32(content, at) & 0x1FFFFFFFu;
      at += 4;
      const std::uint64_t retention = (referred + 1 + 7) / 8;
      if (!fits(retention)) break;
      at += static_cast<std::size_t>(retention);
    }
    // The size of each reference depends on this segment's own number, not on the numbers referred
    // to.
    const std::uint64_t entry = number <= 256 ? 1 : number <= 65536 ? 2 : 4;
    if (referred > kU64Max / entry || !fits(referred * entry)) break;
    at += static_cast<std::size_t>(referred * entry);
    const std::size_t page_bytes = long_page ? 4 : 1;
    if (!fits(page_bytes)) break;
    at += page_bytes;
    if (!fits(4)) break;
    const std::uint32_t length = ReadBigEndian32(content, at);
    at += 4;
    // All ones means an unknown length, so the next segment can't be located and the walk stops.
    if (length == 0xFFFFFFFFu || !fits(length)) break;
    at += length;
    if (type == 49) page_end = at;
    if (type == 51 && page_end) return at;
  }
  // Bytes after the last segment, such as EI itself, may fail to parse as a header. That merely
  // stops the walk, and the page end found before still stands.
  return page_end;
}

// `lexer` must run over `content` and stand at the first dictionary key, since its position is
// used as an index into `content`. On success it stands just past EI.
core::Result<InlineImage> ReadInlineImage(PdfLexer& lexer, Bytes content, std::uint64_t limit,
                                          const std::map<std::string, Object>* color_space_objects,
                                          const ColorComponentCounter& component_count) {
  InlineImage image;
  while (true) {
    auto token = NextPdfToken(lexer);
    if (!token) return core::PropagateError<InlineImage>(token);
    const PdfToken& t = token.value();
    if (t.kind == kPdfTokenEnd) {
      return core::MakeErrorResult(core::MalformedPdf, "Inline image dictionary ended before ID");
    }
    if (t.kind == kPdfTokenKeyword && t.text == "ID") break;
    if (t.kind != kPdfTokenName) {
      return core::MakeErrorResult(core::MalformedPdf, "Inline image dictionary key is not a name");
    }
    // Checked before the value is read. Once the dictionary is full, even a repeated key is
    // refused; below the limit, a repeated key replaces the earlier value.
    if (image.dictionary.size() >= kMaxInlineImageEntries) {
      return core::MakeErrorResult(core::LimitExceeded, "Inline image dictionary exceeds the entry limit");
    }
    auto value = ReadDirectObject(lexer, 0);
    if (!value) return core::PropagateError<InlineImage>(value);
    image.dictionary.insert_or_assign(t.text, std::move(value.value()));
  }

  std::size_t start = lexer.position;
  if (start >= content.size() || !IsPdfWhitespace(content[start])) {
    return core::MakeErrorResult(core::MalformedPdf, "Inline image ID operator is not followed by whitespace");
  }
  // Skips a single whitespace byte, or CR LF as a pair. Further bytes that look like whitespace
  // may already be image data.
  start += content[start] == '\r' && start + 1 < content.size() && content[start + 1] == '\n' ? 2 : 1;

  // Colour-space names become the resource's object, so a named space still
  // gives the component count.
  PdfDictionary hinted = image.dictionary;
  // The substitution goes into the copy, so the returned dictionary keeps the name as written. It
  // must use the key that lookups prefer, or the replaced value would not be seen.
  const char* space_key = FindPdfDictionaryValue(image.dictionary, "ColorSpace") != nullptr ? "ColorSpace" : "CS";
  const Object* written_space = FindPdfDictionaryValue(image.dictionary, space_key);
  if (color_space_objects != nullptr) {
    if (const std::string* name = AsPdfName(written_space)) {
      if (auto found = color_space_objects->find(*name); found != color_space_objects->end()) {
        hinted.insert_or_assign(space_key, found->second);
      }
    }
  }
  std::optional<std::uint64_t> hint;
  if (written_space != nullptr && component_count) hint = component_count(*written_space);

  std::optional<std::size_t> end;
  const std::size_t available = content.size() - start;
  // Comparing with the bytes available first keeps the addition to `start` inside the content.
  if (auto length = ExpectedInlineDataLength(hinted, limit, hint); length && *length <= available) {
    if (IsFollowedByEi(lexer, content, start + static_cast<std::size_t>(*length))) {
      end = start + static_cast<std::size_t>(*length);
    }
  }
  if (!end) {
    std::optional<std::string> filter = InlineImageFirstFilter(hinted);
    if (filter && !filter->empty()) {
      std::optional<std::size_t> found = FindFilterDataEnd(content, start, *filter);
      if (!found && (*filter == "FlateDecode" || *filter == "Fl")) found = FindFlateDataEnd(content, start, limit);
      if (!found && (*filter == "LZWDecode" || *filter == "LZW")) {
        if (std::optional<int> early = LzwEarlyChange(image.dictionary)) found = FindLzwDataEnd(content, start, *early);
      }
      // A marker can also turn up by chance within the data. Without EI behind it the offset is
      // dropped, and the plain search below takes over.
      if (found && IsFollowedByEi(lexer, content, *found)) end = found;
    }
  }
  if (!end) {
    // Accepts EI only as a word of its own: at the start of the data or after whitespace, and
    // before whitespace, a delimiter or the end of the content.
    for (std::size_t j = start; j + 2 <= content.size(); ++j) {
      if (content[j] != 'E' || content[j + 1] != 'I') continue;
      if (j + 2 < content.size() && !IsPdfWhitespace(content[j + 2]) && !IsPdfDelimiter(content[j + 2])) continue;
      if (j != start && !IsPdfWhitespace(content[j - 1])) continue;
      // Drops the whole run of whitespace before EI, since here separators can't be told from
      // data. The loop stops at `start`, so data of nothing but whitespace becomes empty.
      std::size_t data_end = j;
      while (data_end > start && IsPdfWhitespace(content[data_end - 1])) --data_end;
      end = data_end;
      // Leaves the lexer just past EI, as IsFollowedByEi does for the other two steps.
      lexer.position = j + 2;
      break;
    }
    if (!end) return core::MakeErrorResult(core::MalformedPdf, "Inline image data ended before EI");
  }
  // Applies to all three steps and measures the encoded bytes, unlike the limit in
  // FindFlateDataEnd. It comes before the copy, so oversized data is never allocated.
  if (*end - start > limit) {
    return core::MakeErrorResult(core::LimitExceeded, "Inline image encoded data exceeds the configured limit");
  }
  image.data.assign(content.begin() + static_cast<std::ptrdiff_t>(start),
                    content.begin() + static_cast<std::ptrdiff_t>(*end));
  return core::MakeValueResult(std::move(image));
}

}  // namespace nxpdf::pdf
