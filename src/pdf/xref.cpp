// The cross-reference chain (ISO 32000-1, clauses 7.5.4 to 7.5.8): the last
// usable startxref, then the sections from the newest back through Prev.
// Classic tables, cross-reference streams and hybrid files (a table whose
// trailer names a stream in XRefStm). The newest entry of each object and
// the newest value of each trailer key win.
#include <cstring>
#include <set>
#include <string_view>

#include "pdf/document.h"
#include "syntax/lexer.h"
#include "syntax/parser.h"

namespace nxpdf::pdf {
namespace {

using core::MakeErrorResult;
using core::MakeValueResult;

using SectionResult = core::Result<std::optional<std::uint64_t>>;

// Bytes searched backwards from the end of the file, which bounds the scan on a large file that
// has no usable startxref.
constexpr std::size_t kStartxrefWindow = 1048576;
constexpr std::string_view kStartxref = "startxref";

// A non-negative integer stored directly (a reference or a real is refused).
std::optional<std::uint64_t> NonNegativeInteger(const Object* value) {
  std::optional<std::int64_t> integer = AsPdfInteger(value);
  // The sign is checked before the cast, which would otherwise turn -1 into 18446744073709551615.
  if (!integer || *integer < 0) return std::nullopt;
  return static_cast<std::uint64_t>(*integer);
}

bool IsKeyword(const PdfToken& token, std::string_view text) {
  return token.kind == kPdfTokenKeyword && token.text == text;
}

// Drops the parser's own error: callers treat an empty result as a malformed number and report it
// in their own words.
std::optional<std::uint64_t> ToUnsigned(const PdfToken& token) {
  core::Result<std::uint64_t> value = ParsePdfUnsignedInteger(token);
  if (!value) return std::nullopt;
  return *value;
}

// Shifts the bytes in from the left, so 01 2C with width 2 gives 1, then 256 + 44 = 300. A width
// of 0 reads nothing and gives 0. The width must not exceed 8, or the leading bytes would be
// shifted out.
std::uint64_t ReadBigEndian(const std::uint8_t* data, int width) {
  std::uint64_t value = 0;
  for (int i = 0; i < width; ++i) value = (value << 8) | data[i];
  return value;
}

}  // namespace

// try_emplace keeps an entry that is already there, so the order of insertion is the order of
// precedence and sections must arrive newest first. A free entry takes the place too: an object
// freed in a newer section stays free even if an older one has it in use.
void Document::InsertXrefEntry(std::uint32_t number, const XrefEntry& entry) { xref_.try_emplace(number, entry); }

// Adds only the keys that trailer_ lacks. With Root 5 0 R held and an older trailer giving Root 1
// 0 R and Info 2 0 R, the result has Root 5 0 R and Info 2 0 R. If either object is not a
// dictionary, nothing changes.
void Document::MergeTrailer(const Object& older) {
  const PdfDictionary* held = AsPdfDictionary(&trailer_);
  const PdfDictionary* old = AsPdfDictionary(&older);
  if (held == nullptr || old == nullptr) return;
  // Merges into a copy, because the held dictionary may be shared with the xref stream it came
  // from.
  PdfDictionary merged = *held;
  for (const auto& [key, value] : *old) merged.try_emplace(key, value);
  trailer_.storage().emplace<kPdfDictionary>(std::make_shared<PdfDictionary>(std::move(merged)));
}

// Finds the starting offset, then lets ReadXrefSection fill xref_ and trailer_ one section at a
// time, following the offset each call returns.
core::Result<void> Document::ReadXrefChain() {
  const std::size_t n = file_bytes_.size();
  std::optional<std::uint64_t> start;
  // A file shorter than the keyword would make the unsigned subtraction below wrap.
  if (n >= kStartxref.size()) {
    // With n = 3000000 the scan stops at 1951424; a file no longer than the window is searched
    // down to byte 0.
    const std::size_t low = n > kStartxrefWindow ? n - kStartxrefWindow : 0;
    // The test comes before the decrement, so the body sees n - 9 down to low, and the unsigned p
    // never enters it wrapped when low is 0.
    for (std::size_t p = n - kStartxref.size() + 1; p-- > low;) {
      if (std::memcmp(file_bytes_.data() + p, kStartxref.data(), kStartxref.size()) != 0) continue;
      PdfLexer lexer = CreatePdfLexer(file_bytes_, p + kStartxref.size());
      core::Result<PdfToken> token = NextPdfToken(lexer);
      if (!token) break;
      std::optional<std::uint64_t> value = ToUnsigned(*token);
      // A number at or past the end of the file is passed over, and the search goes on to an
      // earlier startxref.
      if (value && *value < n) {
        start = *value;
        break;
      }
    }
  }
  if (!start) return MakeErrorResult(core::MalformedPdf, "PDF startxref was not found");

  std::set<std::uint64_t> visited;
  std::uint64_t offset = *start;
  bool first = true;
  for (;;) {
    // Each section is read at most once. As every offset followed is below the file size, this
    // also guarantees that the loop ends.
    if (!visited.insert(offset).second) {
      return MakeErrorResult(core::MalformedPdf, "Cycle detected in PDF xref chain");
    }
    // Two levels of result: a failed Result aborts the chain, while a successful one holding no
    // offset means that the oldest section has been read.
    SectionResult section = ReadXrefSection(offset, first);
    if (!section) return core::PropagateError<void>(section);
    if (!section->has_value()) break;
    offset = **section;
    first = false;
  }
  if (!trailer_found_) return MakeErrorResult(core::MalformedPdf, "PDF trailer was not found");
  return MakeValueResult();
}

// Reads the section at offset, which must lie inside the file, and returns its Prev offset if it
// has one. Anything that does not begin with the xref keyword is tried as a cross-reference
// stream.
core::Result<std::optional<std::uint64_t>> Document::ReadXrefSection(std::uint64_t offset, bool first) {
  const std::uint64_t size = file_bytes_.size();
  PdfLexer lexer = CreatePdfLexer(file_bytes_, static_cast<std::size_t>(offset));
  core::Result<PdfToken> keyword = NextPdfToken(lexer);
  if (!keyword || !IsKeyword(*keyword, "xref")) return ReadXrefStream(offset, first, false);

  struct Collected {
    std::uint32_t number;
    XrefEntry entry;
  };
  // Entries wait here until the trailer has been read, since only the trailer tells whether an
  // XRefStm stream must be inserted before them.
  std::vector<Collected> collected;
  for (;;) {
    core::Result<PdfToken> peek = PeekPdfToken(lexer);
    if (!peek) return core::PropagateError<std::optional<std::uint64_t>>(peek);
    if (IsKeyword(*peek, "trailer")) {
      // Consumes the keyword just peeked: the lexer already read it once, so
      // reading it again cannot fail.
      (void)NextPdfToken(lexer);
      break;
    }
    core::Result<PdfToken> first_token = NextPdfToken(lexer);
    // A failed first token is passed on as the second, so nothing more is read after a failure and
    // one check covers both.
    core::Result<PdfToken> count_token = first_token ? NextPdfToken(lexer) : first_token;
    if (!first_token || !count_token) {
      return MakeErrorResult(core::MalformedPdf, "Truncated PDF xref subsection");
    }
    std::optional<std::uint64_t> first_number = ToUnsigned(*first_token);
    std::optional<std::uint64_t> count = ToUnsigned(*count_token);
    // Both numbers are bounded before they are added, so a huge value cannot wrap the sum and slip
    // under the limit. A subsection with count 0 is accepted and has no entries.
    if (!first_number || !count || *first_number > kMaxPdfObjectNumber || *count > kMaxPdfObjectNumber ||
        *first_number + *count > kMaxPdfObjectNumber) {
      return MakeErrorResult(core::LimitExceeded, "PDF xref subsection exceeds object limits");
    }
    for (std::uint64_t i = 0; i < *count; ++i) {
      // Entries are read as three tokens, not as fixed 20-byte rows, so unusual spacing or line
      // ends do not matter.
      core::Result<PdfToken> offset_token = NextPdfToken(lexer);
      if (!offset_token) return MakeErrorResult(core::MalformedPdf, "Truncated PDF xref entry");
      core::Result<PdfToken> generation_token = NextPdfToken(lexer);
      if (!generation_token) return MakeErrorResult(core::MalformedPdf, "Truncated PDF xref entry");
      core::Result<PdfToken> type_token = NextPdfToken(lexer);
      if (!type_token) return MakeErrorResult(core::MalformedPdf, "Truncated PDF xref entry");
      std::optional<std::uint64_t> entry_offset = ToUnsigned(*offset_token);
      std::optional<std::uint64_t> generation = ToUnsigned(*generation_token);
      if (!entry_offset || !generation || type_token->kind != kPdfTokenKeyword) {
        return MakeErrorResult(core::MalformedPdf, "Invalid PDF xref entry");
      }
      // The generation is stored in 16 bits. A skipped entry leaves its number open for an older
      // section, and its three tokens are already consumed, so the next entry starts in the right
      // place.
      if (*generation > 65535) continue;
      const auto number = static_cast<std::uint32_t>(*first_number + i);
      XrefEntry entry;
      entry.generation = static_cast<std::uint16_t>(*generation);
      // An in-use entry whose offset lies outside the file matches neither branch and is skipped
      // like an unknown type.
      if (type_token->text == "n" && *entry_offset < size) {
        entry.kind = XrefEntry::kInUse;
        entry.offset = *entry_offset;
      } else if (type_token->text == "f") {
        entry.kind = XrefEntry::kFree;
      } else {
        continue;
      }
      collected.push_back({number, entry});
    }
  }

  core::Result<Object> trailer = ReadDirectObject(lexer, 0);
  if (!trailer || AsPdfDictionary(&*trailer) == nullptr) {
    return MakeErrorResult(core::MalformedPdf, "Invalid PDF trailer dictionary");
  }
  const PdfDictionary& section_trailer = *AsPdfDictionary(&*trailer);
  if (first) {
    trailer_ = *trailer;
    trailer_found_ = true;
  } else {
    MergeTrailer(*trailer);
  }

  if (const Object* xref_stream = FindPdfDictionaryValue(section_trailer, "XRefStm")) {
    std::optional<std::uint64_t> stream_offset = NonNegativeInteger(xref_stream);
    // Naming the table's own offset is refused, as that position holds the xref keyword and not a
    // stream object.
    if (!stream_offset || *stream_offset >= size || *stream_offset == offset) {
      return MakeErrorResult(core::MalformedPdf, "Invalid XRefStm offset in PDF trailer");
    }
    // Goes in before the table's entries so that the stream wins: hybrid files list objects kept
    // in object streams as free in the table, and inserting those first would hide them.
    SectionResult stream = ReadXrefStream(*stream_offset, false, true);
    if (!stream) return stream;
  }

  for (const Collected& c : collected) InsertXrefEntry(c.number, c.entry);

  // Taken from this section's dictionary, not from trailer_, which keeps the newest Prev and would
  // send the chain back to a visited offset.
  const Object* prev = FindPdfDictionaryValue(section_trailer, "Prev");
  if (prev == nullptr) return MakeValueResult(std::optional<std::uint64_t>());
  std::optional<std::uint64_t> prev_offset = NonNegativeInteger(prev);
  if (!prev_offset || *prev_offset >= size) {
    return MakeErrorResult(core::MalformedPdf, "Invalid Prev offset in PDF trailer");
  }
  return MakeValueResult(prev_offset);
}

// Decodes the stream at offset into xref_ entries. With hybrid set it adds entries only, leaving
// trailer_ alone and returning no Prev, because the table that named the stream governs both.
core::Result<std::optional<std::uint64_t>> Document::ReadXrefStream(std::uint64_t offset, bool first, bool hybrid) {
  const std::uint64_t size = file_bytes_.size();
  core::Result<ParsedIndirectObject> parsed = ParseIndirectObject(file_bytes_, static_cast<std::size_t>(offset));
  const Stream* stream = parsed ? AsPdfStream(&parsed->value) : nullptr;
  if (stream == nullptr || !stream->dictionary) {
    return MakeErrorResult(core::MalformedPdf, "startxref points to neither a classic xref table nor an xref stream");
  }
  const PdfDictionary& dictionary = *stream->dictionary;

  const std::string* type = AsPdfName(FindPdfDictionaryValue(dictionary, "Type"));
  // Every section that is not a classic table ends up here, so this check is what turns away an
  // ordinary stream object.
  if (type == nullptr || *type != "XRef") {
    return MakeErrorResult(core::MalformedPdf, "Object at startxref is not an xref stream");
  }
  const PdfArray* w = AsPdfArray(FindPdfDictionaryValue(dictionary, "W"));
  if (w == nullptr || w->size() != 3) {
    return MakeErrorResult(core::MalformedPdf, "PDF xref stream has an invalid W array");
  }
  int widths[3];
  for (int i = 0; i < 3; ++i) {
    std::optional<std::uint64_t> width = NonNegativeInteger(&(*w)[static_cast<std::size_t>(i)]);
    if (!width || *width > 8) {
      return MakeErrorResult(core::MalformedPdf, "PDF xref stream field width exceeds eight bytes");
    }
    widths[i] = static_cast<int>(*width);
  }
  const std::size_t entry_width = static_cast<std::size_t>(widths[0] + widths[1] + widths[2]);
  // With zero-width rows the truncation check below would pass for any count, even without data.
  if (entry_width == 0) return MakeErrorResult(core::MalformedPdf, "PDF xref stream entry width is zero");

  std::vector<std::pair<std::uint32_t, std::uint32_t>> subsections;
  const Object* index = FindPdfDictionaryValue(dictionary, "Index");
  // Without Index the rows cover objects 0 to Size - 1. An Index of [0 1 20 3] describes objects
  // 0, 20, 21 and 22.
  if (index == nullptr) {
    const Object* size_value = FindPdfDictionaryValue(dictionary, "Size");
    if (size_value == nullptr) return MakeErrorResult(core::MalformedPdf, "PDF xref stream has no Size entry");
    std::optional<std::uint64_t> count = NonNegativeInteger(size_value);
    if (!count || *count > kMaxPdfObjectNumber) {
      return MakeErrorResult(core::LimitExceeded, "PDF xref stream Size exceeds object limits");
    }
    subsections.emplace_back(0, static_cast<std::uint32_t>(*count));
  } else {
    const PdfArray* pairs = AsPdfArray(index);
    if (pairs == nullptr || pairs->size() % 2 != 0) {
      return MakeErrorResult(core::MalformedPdf, "PDF xref stream has an invalid Index array");
    }
    for (std::size_t i = 0; i < pairs->size(); i += 2) {
      std::optional<std::uint64_t> first_number = NonNegativeInteger(&(*pairs)[i]);
      std::optional<std::uint64_t> count = NonNegativeInteger(&(*pairs)[i + 1]);
      if (!first_number || !count || *first_number > kMaxPdfObjectNumber || *count > kMaxPdfObjectNumber ||
          *first_number + *count > kMaxPdfObjectNumber) {
        return MakeErrorResult(core::LimitExceeded, "PDF xref stream Index exceeds object limits");
      }
      subsections.emplace_back(static_cast<std::uint32_t>(*first_number), static_cast<std::uint32_t>(*count));
    }
  }

  core::Result<std::vector<std::uint8_t>> decoded = DecodeStream(*stream);
  if (!decoded) return MakeErrorResult(decoded.code(), "Unable to decode xref stream: " + decoded.message());
  const std::vector<std::uint8_t>& data = *decoded;

  std::size_t position = 0;
  for (const auto& [first_number, count] : subsections) {
    for (std::uint32_t i = 0; i < count; ++i) {
      // position never passes data.size(), so the subtraction cannot wrap. Rows of all subsections
      // lie end to end, and bytes left after the last row are ignored.
      if (data.size() - position < entry_width) {
        return MakeErrorResult(core::MalformedPdf, "Truncated PDF xref stream entry");
      }
      const std::uint8_t* row = data.data() + position;
      position += entry_width;
      // A type field of width 0 means type 1. With widths 1, 2, 1 the row 01 01 2C 00 gives t = 1,
      // u = 300, v = 0: in use at offset 300, generation 0.
      const std::uint64_t t = widths[0] == 0 ? 1 : ReadBigEndian(row, widths[0]);
      const std::uint64_t u = ReadBigEndian(row + widths[0], widths[1]);
      const std::uint64_t v = ReadBigEndian(row + widths[0] + widths[1], widths[2]);
      const std::uint32_t number = first_number + i;
      XrefEntry entry;
      if (t == 1) {
        if (u >= size || v > 65535) continue;
        entry.kind = XrefEntry::kInUse;
        entry.offset = u;
        entry.generation = static_cast<std::uint16_t>(v);
      } else if (t == 0) {
        // For a free entry u is not used; only the generation in v is kept.
        if (v > 65535) continue;
        entry.kind = XrefEntry::kFree;
        entry.generation = static_cast<std::uint16_t>(v);
      } else if (t == 2) {
        // Here u is the number of the object stream that holds the object and v the position
        // inside it, so u is not checked against the file size.
        if (u > kMaxPdfObjectNumber || v > kMaxPdfObjectNumber) continue;
        entry.kind = XrefEntry::kCompressed;
        entry.object_stream = static_cast<std::uint32_t>(u);
        entry.index = static_cast<std::uint32_t>(v);
      } else {
        continue;
      }
      InsertXrefEntry(number, entry);
    }
  }

  if (hybrid) return MakeValueResult(std::optional<std::uint64_t>());

  // The stream's own dictionary, shared (built in place: GCC 12 warns
  // falsely about the variant moves of Object::MakeDictionary here).
  Object stream_trailer;
  stream_trailer.storage().emplace<kPdfDictionary>(stream->dictionary);
  if (first) {
    trailer_ = std::move(stream_trailer);
    trailer_found_ = true;
  } else {
    MergeTrailer(stream_trailer);
  }

  // Still valid after the move above, since the parsed stream holds its own pointer to the
  // dictionary.
  const Object* prev = FindPdfDictionaryValue(dictionary, "Prev");
  if (prev == nullptr) return MakeValueResult(std::optional<std::uint64_t>());
  std::optional<std::uint64_t> prev_offset = NonNegativeInteger(prev);
  if (!prev_offset || *prev_offset >= size) {
    return MakeErrorResult(core::MalformedPdf, "Invalid Prev offset in PDF xref stream");
  }
  return MakeValueResult(prev_offset);
}

}  // namespace nxpdf::pdf
