// Repair by scanning: rebuilds the cross-reference table from the "n g obj"
// headers found in the file and takes the last usable trailer, for files
// whose cross-reference chain cannot be read.
#include <algorithm>
#include <map>
#include <optional>
#include <cstring>
#include <string_view>

#include "pdf/document.h"
#include "syntax/lexer.h"
#include "syntax/parser.h"

namespace nxpdf::pdf {
namespace {

using core::MakeErrorResult;
using core::MakeValueResult;

constexpr std::string_view kObj = "obj";
constexpr std::string_view kTrailer = "trailer";
constexpr std::string_view kEndstream = "endstream";
constexpr std::size_t kStreamDictionaryWindow = 4096;
// A trailer dictionary is read within this many bytes of its keyword, so
// that many "trailer" words before unterminated strings stay linear.
constexpr std::size_t kTrailerWindow = 65536;

// Bytes the repair may spend parsing stream dictionaries and trailers: a
// few times the file, so that a file full of unterminated strings (each
// read to the end of its window) keeps the scan linear.
struct ParseBudget {
  std::size_t remaining;
  // Takes what one parse read; false once the budget is spent.
  bool Spend(std::size_t bytes) {
    remaining = bytes < remaining ? remaining - bytes : 0;
    return remaining > 0;
  }
  bool Exhausted() const { return remaining == 0; }
};

bool IsDigit(std::uint8_t byte) { return byte >= '0' && byte <= '9'; }

// Reads a run of decimal digits at `p`; false when there is none, when it
// reaches the end of the data, or when its value leaves 64 bits.
bool ReadDigitRun(std::span<const std::uint8_t> data, std::size_t& p, std::uint64_t& value) {
  if (p >= data.size() || !IsDigit(data[p])) return false;
  value = 0;
  while (p < data.size() && IsDigit(data[p])) {
    const std::uint64_t digit = data[p] - '0';
    if (value > (UINT64_MAX - digit) / 10) return false;
    value = value * 10 + digit;
    ++p;
  }
  return p < data.size();
}

bool SkipWhitespaceRun(std::span<const std::uint8_t> data, std::size_t& p) {
  const std::size_t start = p;
  while (p < data.size() && IsPdfWhitespace(data[p])) ++p;
  return p > start;
}

// When `p` starts an object header, its number and generation, and sets
// `after` to the byte after "obj".
bool MatchHeader(std::span<const std::uint8_t> data, std::size_t p, std::uint64_t& number,
                 std::uint64_t& generation, std::size_t& after) {
  if (p > 0 && !IsPdfWhitespace(data[p - 1])) return false;
  std::size_t q = p;
  if (!ReadDigitRun(data, q, number)) return false;
  if (!SkipWhitespaceRun(data, q)) return false;
  if (!ReadDigitRun(data, q, generation)) return false;
  if (!SkipWhitespaceRun(data, q)) return false;
  if (data.size() - q < kObj.size() || std::memcmp(data.data() + q, kObj.data(), kObj.size()) != 0) return false;
  q += kObj.size();
  if (q < data.size() && !IsPdfWhitespace(data[q]) && !IsPdfDelimiter(data[q])) return false;
  if (number > kMaxPdfObjectNumber || generation > 65535) return false;
  after = q;
  return true;
}

bool IsCatalog(const PdfDictionary& dictionary) {
  const std::string* type = AsPdfName(FindPdfDictionaryValue(dictionary, "Type"));
  return type != nullptr && *type == "Catalog";
}

// The newest catalogue seen: the highest generation, and of equals the
// last in the file, as a later update would have written it.
struct CatalogCandidate {
  std::optional<ObjectReference> reference;
  void Offer(std::uint32_t number, std::uint16_t generation) {
    if (!reference || generation >= reference->generation) reference = ObjectReference{number, generation};
  }
};

std::size_t Find(std::span<const std::uint8_t> data, std::size_t from, std::string_view needle) {
  std::string_view haystack(reinterpret_cast<const char*>(data.data()), data.size());
  return haystack.find(needle, from);
}

// When the object whose body starts at `body` is a stream, the offset just
// after its "endstream" (found through a direct Length, else by searching);
// otherwise 0. Headers inside stream data are thus not taken for objects.
// `no_endstream_from` remembers the earliest offset from which a search
// found nothing, so that many unterminated streams cost one search.
// `dictionary` receives the stream's dictionary when the stream is intact
// (its end was found).
// `catalog` is set when the object is a dictionary of Type Catalog.
std::size_t SkipStreamBody(std::span<const std::uint8_t> data, std::size_t body, std::size_t& no_endstream_from,
                           ParseBudget& budget, std::optional<Object>& dictionary_out, bool& catalog) {
  // Only the dictionary and the keyword are parsed, within a window (a
  // stream dictionary is small) and within the budget.
  if (budget.Exhausted() || body >= data.size()) return 0;
  const std::size_t window_end = std::min(data.size(), body + kStreamDictionaryWindow);
  PdfLexer lexer = CreatePdfLexer(data.first(window_end), body);
  core::Result<Object> value = ReadDirectObject(lexer, 0);
  budget.Spend((value ? lexer.position : window_end) - body);
  if (!value) return 0;
  const PdfDictionary* dictionary = AsPdfDictionary(&*value);
  if (dictionary == nullptr) return 0;
  catalog = IsCatalog(*dictionary);
  core::Result<PdfToken> keyword = NextPdfToken(lexer);
  if (!keyword || keyword->kind != kPdfTokenKeyword || keyword->text != "stream") return 0;
  std::size_t start = lexer.position;
  if (start < data.size() && data[start] == '\r') ++start;
  if (start < data.size() && data[start] == '\n') ++start;

  std::optional<std::int64_t> length = AsPdfInteger(FindPdfDictionaryValue(*dictionary, "Length"));
  if (length && *length >= 0 && static_cast<std::uint64_t>(*length) <= data.size() - start) {
    std::size_t end = start + static_cast<std::size_t>(*length);
    while (end < data.size() && IsPdfWhitespace(data[end])) ++end;
    if (data.size() - end >= kEndstream.size() &&
        std::memcmp(data.data() + end, kEndstream.data(), kEndstream.size()) == 0) {
      dictionary_out = std::move(value.value());
      return end + kEndstream.size();
    }
  }
  if (start >= no_endstream_from) return 0;
  std::size_t end = Find(data, start, kEndstream);
  if (end == std::string_view::npos) {
    no_endstream_from = start;
    return 0;
  }
  dictionary_out = std::move(value.value());
  return end + kEndstream.size();
}

}  // namespace

core::Result<void> Document::RepairXref() {
  const std::span<const std::uint8_t> data = file_bytes_;
  std::optional<Object> last_xref_stream_trailer;
  repaired_object_streams_.clear();
  std::size_t no_endstream_from = data.size();
  ParseBudget budget{4 * data.size() + (1u << 20)};
  CatalogCandidate catalog_candidate;
  for (std::size_t p = 0; p < data.size();) {
    std::uint64_t number = 0;
    std::uint64_t generation = 0;
    std::size_t after = 0;
    if (!IsDigit(data[p]) || !MatchHeader(data, p, number, generation, after)) {
      ++p;
      continue;
    }
    XrefEntry entry;
    entry.kind = XrefEntry::kInUse;
    entry.offset = p;
    entry.generation = static_cast<std::uint16_t>(generation);
    xref_[static_cast<std::uint32_t>(number)] = entry;
    std::optional<Object> stream_dictionary;
    bool catalog = false;
    const std::size_t resume = SkipStreamBody(data, after, no_endstream_from, budget, stream_dictionary, catalog);
    if (catalog) catalog_candidate.Offer(static_cast<std::uint32_t>(number), entry.generation);
    if (stream_dictionary) {
      // Files written since PDF 1.5 often keep their trailer only in a
      // cross-reference stream and most objects in object streams; both
      // are remembered for when no classic trailer is found.
      const PdfDictionary* dictionary = AsPdfDictionary(&*stream_dictionary);
      const std::string* type = AsPdfName(FindPdfDictionaryValue(*dictionary, "Type"));
      if (type != nullptr && *type == "XRef" && FindPdfDictionaryValue(*dictionary, "Root") != nullptr) {
        last_xref_stream_trailer = std::move(stream_dictionary);
      } else if (type != nullptr && *type == "ObjStm") {
        repaired_object_streams_.push_back(static_cast<std::uint32_t>(number));
      }
    }
    p = resume > p ? resume : p + 1;
  }
  if (xref_.empty()) {
    return MakeErrorResult(core::MalformedPdf, "No indirect objects were found during xref repair");
  }

  // The last usable trailer wins: search from the end and stop at it.
  const std::string_view text(reinterpret_cast<const char*>(data.data()), data.size());
  for (std::size_t q = text.rfind(kTrailer); q != std::string_view::npos && !trailer_found_ && !budget.Exhausted();
       q = q == 0 ? std::string_view::npos : text.rfind(kTrailer, q - 1)) {
    const std::size_t window_end = std::min(data.size(), q + kTrailerWindow);
    PdfLexer lexer = CreatePdfLexer(data.first(window_end), q);
    core::Result<PdfToken> keyword = NextPdfToken(lexer);
    if (!keyword || keyword->kind != kPdfTokenKeyword || keyword->text != kTrailer) continue;
    core::Result<Object> dictionary = ReadDirectObject(lexer, 0);
    budget.Spend((dictionary ? lexer.position : window_end) - q);
    if (!dictionary) continue;
    const PdfDictionary* trailer = AsPdfDictionary(&*dictionary);
    if (trailer == nullptr || FindPdfDictionaryValue(*trailer, "Root") == nullptr) continue;
    trailer_ = std::move(dictionary.value());
    trailer_found_ = true;
  }
  if (!trailer_found_ && last_xref_stream_trailer) {
    trailer_ = std::move(*last_xref_stream_trailer);
    trailer_found_ = true;
  }
  if (!trailer_found_ && !catalog_candidate.reference) {
    // A file cut inside its last cross-reference stream keeps its catalogue
    // in an object stream, most often: the later stream wins there too.
    for (const std::uint32_t container : repaired_object_streams_) {
      core::Result<const ObjectStreamData*> stream = ReadObjectStream(container);
      if (!stream) continue;
      for (const auto& [number, offset] : (*stream)->locations) {
        PdfLexer lexer = CreatePdfLexer((*stream)->bytes, offset);
        core::Result<Object> value = ReadDirectObject(lexer, 0);
        const PdfDictionary* dictionary = value ? AsPdfDictionary(&*value) : nullptr;
        if (dictionary != nullptr && IsCatalog(*dictionary) && !xref_.contains(number)) {
          catalog_candidate.Offer(number, 0);
        }
      }
    }
  }
  if (!trailer_found_ && catalog_candidate.reference) {
    // No trailer survived: the catalogue found by scanning stands in for
    // its Root, as other readers recover such files.
    PdfDictionary trailer;
    trailer.emplace("Root", Object::MakeReference(catalog_candidate.reference->object_number,
                                                  catalog_candidate.reference->generation));
    trailer_ = Object::MakeDictionary(std::move(trailer));
    trailer_found_ = true;
  }
  if (!trailer_found_) {
    return MakeErrorResult(core::MalformedPdf, "A usable trailer was not found during xref repair");
  }
  return MakeValueResult();
}

void Document::IndexRepairedObjectStreams() {
  std::vector<std::uint32_t> containers = std::move(repaired_object_streams_);
  repaired_object_streams_.clear();
  std::map<std::uint32_t, XrefEntry> found;
  for (std::uint32_t container : containers) {
    core::Result<const ObjectStreamData*> data = ReadObjectStream(container);
    if (!data) continue;
    const auto& locations = (*data)->locations;
    for (std::size_t index = 0; index < locations.size(); ++index) {
      const std::uint32_t number = locations[index].first;
      // An object defined directly in the file wins over one in an object
      // stream; among object streams the later one in the file wins.
      if (xref_.contains(number)) continue;
      XrefEntry entry;
      entry.kind = XrefEntry::kCompressed;
      entry.object_stream = container;
      entry.index = static_cast<std::uint32_t>(index);
      found[number] = entry;
    }
  }
  for (const auto& [number, entry] : found) xref_.emplace(number, entry);
}

}  // namespace nxpdf::pdf
