#include "docx/write/text_direction.h"

#include <unicode/ubidi.h>
#include <unicode/ustring.h>

#include <array>
#include <climits>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>

namespace nxpdf::docx {
namespace {

struct CodePointRange {
  std::uint32_t first;
  std::uint32_t last;
};

// Hebrew, Arabic, Syriac, Thaana, NKo... up to Arabic Extended-A, the Hebrew
// and Arabic presentation forms, and the Arabic mathematical letters.
constexpr std::array<CodePointRange, 4> kRightToLeft{{
    {0x0590, 0x08FF},
    {0xFB1D, 0xFDFF},
    {0xFE70, 0xFEFF},
    {0x1EE00, 0x1EEFF},
}};

constexpr std::array<CodePointRange, 7> kLeftToRight{{
    {'A', 'Z'},
    {'a', 'z'},
    {0x00C0, 0x058F},
    {0x0900, 0x1FFF},
    {0x2E80, 0xD7FF},
    {0xF900, 0xFAFF},
    {0x20000, 0x3134F},
}};

bool InRanges(std::span<const CodePointRange> ranges, std::uint32_t code_point) {
  for (const CodePointRange& range : ranges) {
    if (code_point >= range.first && code_point <= range.last) return true;
  }
  return false;
}

bool IsContinuation(unsigned char byte) { return (byte & 0xC0) == 0x80; }

// The shared UTF-8 reader of src/base rejects over-long forms; these tests
// must read them, so they keep their own lenient decoding. `visit` gets each
// code point and returns true to stop.
template <typename Visit>
void VisitCodePoints(std::string_view text, Visit visit) {
  std::size_t at = 0;
  while (at < text.size()) {
    const auto lead = static_cast<unsigned char>(text[at]);
    std::size_t length = 0;
    std::uint32_t code_point = 0;
    if (lead < 0x80) {
      length = 1;
      code_point = lead;
    } else if ((lead & 0xE0) == 0xC0) {
      length = 2;
      code_point = lead & 0x1F;
    } else if ((lead & 0xF0) == 0xE0) {
      length = 3;
      code_point = lead & 0x0F;
    } else if ((lead & 0xF8) == 0xF0) {
      length = 4;
      code_point = lead & 0x07;
    } else {
      ++at;  // stray continuation byte, or 0xF8 and above
      continue;
    }
    if (text.size() - at < length) break;
    std::size_t next = at + 1;
    for (; next < at + length; ++next) {
      const auto byte = static_cast<unsigned char>(text[next]);
      if (!IsContinuation(byte)) break;
      code_point = (code_point << 6) | (byte & 0x3F);
    }
    if (next < at + length) {
      at = next;  // the sequence is dropped; decoding resumes at the odd byte
      continue;
    }
    at = next;
    if (visit(code_point)) return;
  }
}

struct BidiDeleter {
  void operator()(UBiDi* bidi) const { ubidi_close(bidi); }
};

// The inverse algorithm over UTF-16 text painted left to right: the
// output's index of each input unit (`order[k]` is the input index of output
// unit k) and, with `reordered`, the logical text itself.
bool RunInverseBidi(const std::u16string& visual, bool right_to_left, std::vector<std::int32_t>* order,
                    std::u16string* reordered) {
  if (visual.empty() || visual.size() > static_cast<std::size_t>(INT32_MAX)) return false;
  const auto length = static_cast<std::int32_t>(visual.size());
  UErrorCode status = U_ZERO_ERROR;
  const std::unique_ptr<UBiDi, BidiDeleter> bidi(ubidi_openSized(length, 0, &status));
  if (U_FAILURE(status)) return false;
  // Numbers keep their digits in painted order, as a reader of the page
  // sees them, whichever script stands around them.
  ubidi_setReorderingMode(bidi.get(), UBIDI_REORDER_INVERSE_LIKE_DIRECT);
  ubidi_setPara(bidi.get(), visual.data(), length, right_to_left ? 1 : 0, nullptr, &status);
  if (U_FAILURE(status)) return false;
  if (order != nullptr) {
    order->assign(visual.size(), 0);
    ubidi_getVisualMap(bidi.get(), order->data(), &status);
    if (U_FAILURE(status)) return false;
  }
  if (reordered != nullptr) {
    reordered->assign(visual.size(), u'\0');
    const std::int32_t written =
        ubidi_writeReordered(bidi.get(), reordered->data(), length, UBIDI_DO_MIRRORING,
                             &status);
    if (U_FAILURE(status) || written < 0 || written > length) return false;
    reordered->resize(static_cast<std::size_t>(written));
  }
  return true;
}

std::optional<std::u16string> Utf8ToUtf16(std::string_view text) {
  if (text.size() > static_cast<std::size_t>(INT32_MAX)) return std::nullopt;
  UErrorCode status = U_ZERO_ERROR;
  std::int32_t length = 0;
  u_strFromUTF8(nullptr, 0, &length, text.data(), static_cast<std::int32_t>(text.size()), &status);
  if (status != U_BUFFER_OVERFLOW_ERROR && U_FAILURE(status)) return std::nullopt;
  status = U_ZERO_ERROR;
  std::u16string out(static_cast<std::size_t>(length), u'\0');
  u_strFromUTF8(out.data(), length, nullptr, text.data(), static_cast<std::int32_t>(text.size()), &status);
  if (U_FAILURE(status)) return std::nullopt;
  return out;
}

std::optional<std::string> Utf16ToUtf8(const std::u16string& text) {
  UErrorCode status = U_ZERO_ERROR;
  std::int32_t length = 0;
  u_strToUTF8(nullptr, 0, &length, text.data(), static_cast<std::int32_t>(text.size()), &status);
  if (status != U_BUFFER_OVERFLOW_ERROR && U_FAILURE(status)) return std::nullopt;
  status = U_ZERO_ERROR;
  std::string out(static_cast<std::size_t>(length), '\0');
  u_strToUTF8(out.data(), length, nullptr, text.data(), static_cast<std::int32_t>(text.size()), &status);
  if (U_FAILURE(status)) return std::nullopt;
  return out;
}

bool HasDigit(std::string_view text) {
  return text.find_first_of("0123456789") != std::string_view::npos;
}

}  // namespace

bool IsRightToLeftLanguage(std::string_view language) {
  const std::string_view primary = language.substr(0, language.find('-'));
  if (primary.size() != 2) return false;
  auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
  const char tag[2] = {lower(primary[0]), lower(primary[1])};
  static constexpr std::array<std::string_view, 10> kTags{"ar", "fa", "he", "ur", "ps",
                                                          "dv", "ku", "yi", "ug", "sd"};
  for (std::string_view known : kTags) {
    if (known == std::string_view(tag, 2)) return true;
  }
  return false;
}

int ClassifyTextDirection(std::string_view text) {
  int direction = 0;
  VisitCodePoints(text, [&](std::uint32_t code_point) {
    if (InRanges(kRightToLeft, code_point)) direction = 2;
    else if (InRanges(kLeftToRight, code_point)) direction = 1;
    return direction != 0;
  });
  return direction;
}

bool HasRightToLeftText(std::string_view text) {
  bool found = false;
  VisitCodePoints(text, [&](std::uint32_t code_point) { return found = InRanges(kRightToLeft, code_point); });
  return found;
}

std::string VisualToLogicalText(std::string_view visual, bool right_to_left) {
  const std::optional<std::u16string> utf16 = Utf8ToUtf16(visual);
  std::u16string logical;
  if (!utf16 || !RunInverseBidi(*utf16, right_to_left, nullptr, &logical)) return std::string(visual);
  return Utf16ToUtf8(logical).value_or(std::string(visual));
}

EndGlyphs FindEndGlyphs(const layout::TextRun::SourceGeometry& geometry) {
  EndGlyphs ends;
  for (const auto& sequence : geometry.glyph_sequences) {
    if (sequence == nullptr || sequence->glyphs.empty()) continue;
    if (ends.first == nullptr) ends.first = &sequence->glyphs.front();
    ends.last = &sequence->glyphs.back();
  }
  return ends;
}

namespace {

// Whether the run's glyphs were painted backwards, each one before the one
// painted earlier along the run's baseline (a string kerned back glyph by
// glyph, or set with advances that point back): its text then already comes
// in reading order. Measured along the baseline, so that turned text counts
// as it reads.
bool PaintedFromTheRight(const layout::TextRun::SourceGeometry& geometry) {
  const auto [first, last] = FindEndGlyphs(geometry);
  if (first == nullptr || first == last) return false;
  auto [along_x, along_y] = geometry.baseline_direction;
  if (along_x == 0.0 && along_y == 0.0) along_x = 1.0;
  const double progress = (last->x - first->x) * along_x + (last->y - first->y) * along_y;
  return std::isfinite(progress) && progress < 0.0;
}

}  // namespace

std::optional<std::string> PaintedTextInReadingOrder(const layout::TextRun& run, std::string_view text) {
  // Only glyphs painted from the left come in visual order: text an author
  // gave as ActualText, or that an annotation holds, is already in reading
  // order, and so is a string painted from the right.
  const layout::TextRun::SourceGeometry* geometry = run.source_geometry.get();
  if (geometry == nullptr || geometry->actual_text != 0 || !HasRightToLeftText(text)) return std::nullopt;
  if (PaintedFromTheRight(*geometry)) return std::nullopt;
  return VisualToLogicalText(text, ClassifyTextDirection(text) == 2);
}

std::optional<std::vector<NaturalTextRun>> LineInReadingOrder(const std::vector<NaturalTextRun>& pieces,
                                                                bool right_to_left_paragraph) {
  bool any = false;
  for (const NaturalTextRun& piece : pieces) {
    if (piece.kind == NaturalRunKind::kPlainTab || piece.kind == NaturalRunKind::kLeaderTab) return std::nullopt;
    if (piece.kind != NaturalRunKind::kText || !HasRightToLeftText(piece.text)) continue;
    if (!piece.split_offsets.empty()) return std::nullopt;
    any = true;
  }
  if (!any) return std::nullopt;
  // The spaces a line compiler adds after a line's last run join it to the
  // next line: they end the line in reading order too.
  std::size_t end = pieces.size();
  while (end > 0 && pieces[end - 1].kind == NaturalRunKind::kText &&
         pieces[end - 1].source_slice.match == layout::SourceTextMatch::WhiteSpaceOnly) {
    --end;
  }
  // Each piece stands in the line as one character of its own direction, so
  // the algorithm orders pieces as wholes: a right-to-left letter, a
  // left-to-right letter, a digit, a space, or an object for a picture.
  std::u16string units;
  units.reserve(end);
  for (const NaturalTextRun& piece : std::span(pieces).first(end)) {
    if (piece.kind != NaturalRunKind::kText) {
      units.push_back(u'\uFFFC');
      continue;
    }
    switch (ClassifyTextDirection(piece.text)) {
      case 2: units.push_back(u'\u05D0'); break;
      case 1: units.push_back(u'a'); break;
      default: units.push_back(HasDigit(piece.text) ? u'1' : u' '); break;
    }
  }
  std::vector<std::int32_t> order;
  if (!units.empty() && !RunInverseBidi(units, right_to_left_paragraph, &order, nullptr)) return std::nullopt;
  for (std::size_t index = end; index < pieces.size(); ++index) order.push_back(static_cast<std::int32_t>(index));
  std::vector<NaturalTextRun> reading;
  reading.reserve(pieces.size());
  for (const std::int32_t index : order) {
    if (index < 0 || static_cast<std::size_t>(index) >= pieces.size()) return std::nullopt;
    NaturalTextRun piece = pieces[static_cast<std::size_t>(index)];
    if (piece.kind == NaturalRunKind::kText) {
      if (std::optional<std::string> turned = PaintedTextInReadingOrder(TextRunOf(piece), piece.text)) {
        piece.text = std::move(*turned);
      }
    }
    reading.push_back(std::move(piece));
  }
  return reading;
}

bool IsRightToLeftParagraph(const layout::Paragraph& paragraph) {
  auto decide = [](const std::vector<layout::TextRun>& runs) -> std::optional<bool> {
    for (const layout::TextRun& run : runs) {
      if (IsRightToLeftLanguage(run.language)) return true;
      const int direction = ClassifyTextDirection(run.text);
      if (direction != 0) return direction == 2;
    }
    return std::nullopt;
  };
  if (auto label = decide(paragraph.label_runs)) return *label;
  return decide(paragraph.runs).value_or(false);
}

}  // namespace nxpdf::docx
