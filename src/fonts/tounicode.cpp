/*
 * Reads a ToUnicode stream token by token into a map from code bytes to UTF-8 text. The main loop
 * reacts to names, which may precede usecmap, and to integers, which may open a section; other
 * tokens are skipped. Section readers pull their operands from the same lexer, so the order of
 * reads decides what a token means. The first error ends the parse, and the entries gathered so
 * far are dropped.
 */
#include "fonts/tounicode.h"

#include <algorithm>
#include <iterator>

#include "fonts/cid_cmap.h"
#include "fonts/cid_cmap_reader.h"
#include "base/unicode.h"
#include "syntax/lexer.h"

namespace nxpdf::fonts {
namespace {

using cmap_reader::CodeBytes;
using cmap_reader::IsHex;
using cmap_reader::IsKeyword;
using cmap_reader::NextToken;
using cmap_reader::TokenBytes;

constexpr std::uint64_t kMaxBfrangeSpan = 1000000;  // hi - lo, so 1,000,001 codes

core::ErrorResult Malformed(const char* message) { return core::MakeErrorResult(core::MalformedPdf, message); }
core::ErrorResult OverLimit(const char* message) { return core::MakeErrorResult(core::LimitExceeded, message); }

// Adds one big-endian to the bytes; false when the carry runs past the first
// byte or there are no bytes.
bool IncrementBigEndian(std::vector<std::uint8_t>& bytes) {
  for (std::size_t i = bytes.size(); i-- > 0;) {
    // A byte that wraps to zero passes the carry left: 00 FF becomes 01 00 and returns true, while
    // FF FF becomes 00 00 and returns false.
    if (++bytes[i] != 0) return true;
  }
  return false;
}

// Holds the lexer position and the growing result of a single parse; Run moves the result out, so
// an instance serves once.
class ToUnicodeParser {
 public:
  explicit ToUnicodeParser(std::span<const std::uint8_t> bytes) : lexer_(pdf::CreatePdfLexer(bytes, 0)) {}

  core::Result<ToUnicodeCMap> Run() {
    while (true) {
      auto token = pdf::NextPdfToken(lexer_);
      if (!token) return core::PropagateError<ToUnicodeCMap>(token);
      if (token->kind == pdf::kPdfTokenEnd) return core::MakeValueResult(std::move(cmap_));
      core::Result<void> step = core::MakeValueResult();
      if (token->kind == pdf::kPdfTokenName) {
        step = ReadName(token->text);
      } else if (token->kind == pdf::kPdfTokenInteger) {
        step = ReadSection(*token);
      }
      if (!step) return core::PropagateError<ToUnicodeCMap>(step);
    }
  }

 private:
  core::Result<void> ReadName(const std::string& name) {
    // Peeking leaves a token other than usecmap for the main loop, which may need it as the next
    // name or section count.
    auto next = pdf::PeekPdfToken(lexer_);
    if (!next) return core::PropagateError<void>(next);
    if (!IsKeyword(*next, "usecmap")) return core::MakeValueResult();
    // Consumes the keyword just peeked: the lexer already read it once, so
    // reading it again cannot fail.
    (void)pdf::NextPdfToken(lexer_);
    if (name.empty() || cmap_.usecmap_base) return Malformed("Invalid or repeated ToUnicode CMap usecmap base");
    cmap_.usecmap_base = name;
    return core::MakeValueResult();
  }

  core::Result<void> ReadSection(const pdf::PdfToken& integer) {
    static constexpr std::array<std::string_view, 3> kKeywords = {"begincodespacerange", "beginbfchar",
                                                                  "beginbfrange"};
    // The kind numbers tested in the callback follow the order of kKeywords, so the two must
    // change together.
    return cmap_reader::ReadCMapSection(lexer_, integer, kKeywords, false, "CMap section count exceeds the limit",
                                        [this](std::size_t kind) {
                                          return kind == 0 ? ReadCodespaceEntry() : kind == 1 ? ReadBfChar()
                                                                                              : ReadBfRange();
                                        });
  }

  void RaiseLength(std::size_t length) {
    cmap_.max_code_length = std::max<std::uint64_t>(cmap_.max_code_length, length);
  }

  // Maps a code, refusing to grow the map past the limit.
  core::Result<void> Map(std::string code, std::string text) {
    // Ranges map ascending codes: appending past the last key needs no search.
    if (cmap_.mappings.empty() || std::prev(cmap_.mappings.end())->first < code) {
      // Tested just before an insertion, here and below; replacing the text of an existing code is
      // allowed even when the map is full.
      if (cmap_.mappings.size() >= kMaxCMapEntries) return OverLimit("ToUnicode CMap entries exceed the limit");
      cmap_.mappings.emplace_hint(cmap_.mappings.end(), std::move(code), std::move(text));
      return core::MakeValueResult();
    }
    auto it = cmap_.mappings.find(code);
    if (it != cmap_.mappings.end()) {
      // A later entry for the same code wins.
      it->second = std::move(text);
      return core::MakeValueResult();
    }
    if (cmap_.mappings.size() >= kMaxCMapEntries) return OverLimit("ToUnicode CMap entries exceed the limit");
    cmap_.mappings.emplace(std::move(code), std::move(text));
    return core::MakeValueResult();
  }

  // Keeps just the code length; the bounds themselves are not stored.
  core::Result<void> ReadCodespaceEntry() {
    auto low = NextToken(lexer_);
    auto high = low ? NextToken(lexer_) : std::nullopt;
    if (!IsHex(low) || !IsHex(high) || low->bytes.size() != high->bytes.size()) {
      return Malformed("Invalid CMap codespace range");
    }
    RaiseLength(low->bytes.size());
    return core::MakeValueResult();
  }

  core::Result<void> ReadBfChar() {
    auto source = NextToken(lexer_);
    auto destination = source ? NextToken(lexer_) : std::nullopt;
    if (!IsHex(source) || !IsHex(destination) || source->bytes.empty() || source->bytes.size() > 4) {
      return Malformed("Invalid CMap bfchar entry");
    }
    RaiseLength(source->bytes.size());
    // Keys are the raw source bytes, so 41 and 00 41 stay separate entries.
    return Map(std::string(TokenBytes(*source)), DecodeUtf16Be(destination->bytes));
  }

  core::Result<void> ReadBfRange() {
    auto low = NextToken(lexer_);
    auto high = NextToken(lexer_);
    auto destination = NextToken(lexer_);
    if (!IsHex(low) || !IsHex(high) || !destination || low->bytes.empty() || low->bytes.size() > 4 ||
        high->bytes.size() != low->bytes.size()) {
      return Malformed("Invalid CMap bfrange bounds");
    }
    std::uint64_t lo = CodeValue(TokenBytes(*low));
    std::uint64_t hi = CodeValue(TokenBytes(*high));
    // Testing hi < lo first keeps the unsigned difference from wrapping; a reversed range is
    // reported as over the limit too.
    if (hi < lo || hi - lo > kMaxBfrangeSpan) return OverLimit("CMap bfrange exceeds the limit");
    std::size_t length = low->bytes.size();
    RaiseLength(length);
    if (destination->kind == pdf::kPdfTokenHexString) {
      std::vector<std::uint8_t> text = destination->bytes;
      // The 64-bit counter lets the loop end even when hi is 0xFFFFFFFF. Codes 20 to 22 with
      // destination 00 41 map to A, B and C.
      for (std::uint64_t j = lo; j <= hi; ++j) {
        auto mapped = Map(CodeBytes(static_cast<std::uint32_t>(j), length), DecodeUtf16Be(text));
        if (!mapped) return mapped;
        // When the text cannot be raised further, the remaining codes stay unmapped without an
        // error. An empty destination thus maps the first code alone, to empty text.
        if (j < hi && !IncrementBigEndian(text)) break;
      }
      return core::MakeValueResult();
    }
    if (destination->kind == pdf::kPdfTokenArrayOpen) {
      // Wants exactly one string per code: codes 01 to 03 need three. With fewer, the closing
      // bracket fails the hex test; with more, the extra string fails the bracket test after the
      // loop.
      for (std::uint64_t j = lo; j <= hi; ++j) {
        auto element = NextToken(lexer_);
        if (!IsHex(element)) return Malformed("Invalid CMap bfrange destination array");
        auto mapped = Map(CodeBytes(static_cast<std::uint32_t>(j), length), DecodeUtf16Be(element->bytes));
        if (!mapped) return mapped;
      }
      auto close = NextToken(lexer_);
      if (!close || close->kind != pdf::kPdfTokenArrayClose) {
        return Malformed("Unterminated CMap bfrange destination array");
      }
      return core::MakeValueResult();
    }
    return Malformed("Unsupported CMap bfrange destination");
  }

  pdf::PdfLexer lexer_;
  ToUnicodeCMap cmap_;
};

}  // namespace

core::Result<ToUnicodeCMap> ParseToUnicodeCMap(std::span<const std::uint8_t> bytes) {
  return ToUnicodeParser(bytes).Run();
}

bool ApplyIdentityUcsCMap(std::string_view name, pdf::FontResource& font) {
  if (name != "Adobe-Identity-UCS") return false;
  font.identity_ucs = true;
  // Taking the maximum keeps a greater length that was set before.
  font.max_code_length = std::max<std::uint64_t>(font.max_code_length, 2);
  return true;
}

std::string DecodeUtf16Be(std::span<const std::uint8_t> bytes) {
  // The mark is dropped before the parity test and yields no text: FE FF 00 41 gives A.
  if (bytes.size() >= 2 && bytes[0] == 0xFE && bytes[1] == 0xFF) bytes = bytes.subspan(2);
  std::string text;
  if (bytes.size() % 2 != 0) {
    core::AppendUtf8CodePoint(text, 0xFFFD);
    return text;
  }
  // One 16-bit unit needs at most three UTF-8 bytes, and a surrogate pair four for its two units,
  // so this reserve covers the whole text.
  text.reserve(bytes.size() * 3 / 2);
  core::AppendUtf16Text(bytes, /*big_endian=*/true, text);
  return text;
}

}  // namespace nxpdf::fonts
