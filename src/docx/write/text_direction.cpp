#include "docx/write/text_direction.h"

#include <unicode/ubidi.h>
#include <unicode/uchar.h>
#include <unicode/ustring.h>

#include <algorithm>
#include <array>
#include <climits>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "base/unicode.h"
#include "fonts/glyph_names.h"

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
                    std::u16string* reordered, std::vector<UBiDiLevel>* levels = nullptr) {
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
  if (levels != nullptr) {
    levels->resize(visual.size());
    for (std::int32_t i = 0; i < length; ++i) (*levels)[static_cast<std::size_t>(i)] = ubidi_getLevelAt(bidi.get(), i);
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

// One UTF-16 unit that stands for a glyph's whole text in the algorithm: the
// text itself when it is one BMP character, else a letter of the direction
// of its first strong character (or a digit, or a space). A glyph whose text
// holds letters of both directions (a ToUnicode map that gives one glyph an
// Arabic word, a space and the first letter of the Latin word after it) was
// painted in a left-to-right stretch, and its text, in the order the map
// gives, joins the left-to-right letters beside it: it stands as one of them.
char16_t StandIn(std::string_view text) {
  const std::optional<std::uint32_t> single = fonts::DecodeSingleUtf8Scalar(text);
  if (single && *single <= 0xFFFF && !(*single >= 0xD800 && *single <= 0xDFFF)) return static_cast<char16_t>(*single);
  bool left_to_right = false;
  VisitCodePoints(text, [&](std::uint32_t code_point) {
    return left_to_right = u_charDirection(static_cast<UChar32>(code_point)) == U_LEFT_TO_RIGHT;
  });
  if (left_to_right && HasRightToLeftText(text)) return u'a';
  char16_t stand_in = u' ';
  VisitCodePoints(text, [&](std::uint32_t code_point) {
    switch (u_charDirection(static_cast<UChar32>(code_point))) {
      case U_RIGHT_TO_LEFT_ARABIC: stand_in = u'\u0627'; return true;
      case U_RIGHT_TO_LEFT: stand_in = u'\u05D0'; return true;
      case U_LEFT_TO_RIGHT: stand_in = u'a'; return true;
      case U_EUROPEAN_NUMBER: stand_in = u'1'; return true;
      case U_ARABIC_NUMBER: stand_in = u'\u0661'; return true;
      default: return false;
    }
  });
  return stand_in;
}

}  // namespace

std::string VisualUnitsToLogicalText(std::span<const std::string_view> units, bool right_to_left) {
  std::string joined;
  for (std::string_view unit : units) joined += unit;
  std::u16string stand_ins;
  stand_ins.reserve(units.size());
  for (std::string_view unit : units) stand_ins.push_back(StandIn(unit));
  std::vector<std::int32_t> order;
  std::vector<UBiDiLevel> levels;
  if (units.empty() || !RunInverseBidi(stand_ins, right_to_left, &order, nullptr, &levels)) return joined;
  std::string logical;
  logical.reserve(joined.size());
  for (const std::int32_t index : order) {
    if (index < 0 || static_cast<std::size_t>(index) >= units.size()) return joined;
    const auto at = static_cast<std::size_t>(index);
    const std::optional<std::uint32_t> single = fonts::DecodeSingleUtf8Scalar(units[at]);
    // A bracket read right to left turns to face the other way.
    if (single && (levels[at] & 1) != 0) {
      logical += core::EncodeUtf8CodePoint(static_cast<std::uint32_t>(u_charMirror(static_cast<UChar32>(*single))));
    } else {
      logical += units[at];
    }
  }
  return logical;
}

namespace {

// The text cut where its glyphs cut it: the text one glyph painted (a
// ligature's letters, a word a ToUnicode map gives a single glyph) is one
// unit, already in reading order, and moves as a whole; every other
// character (a space put between two joined pieces) is a unit of its own.
// `text` is the run's text or a stretch of it.
std::vector<std::string_view> GlyphUnits(const layout::TextRun& run, std::string_view text) {
  const std::string_view whole = run.text;
  std::size_t offset = whole.find(text);
  if (text.empty() || offset == std::string_view::npos) offset = std::string_view::npos;
  std::vector<std::string_view> units;
  auto one_code_point = [&](std::string_view from) {
    std::size_t length = 1;
    while (length < from.size() && IsContinuation(static_cast<unsigned char>(from[length]))) ++length;
    return from.substr(0, length);
  };
  if (offset == std::string_view::npos) {
    for (std::size_t at = 0; at < text.size();) {
      units.push_back(one_code_point(text.substr(at)));
      at += units.back().size();
    }
    return units;
  }
  const std::size_t end = offset + text.size();
  std::vector<const layout::SourceGlyph*> glyphs;
  for (const auto& sequence : run.source_geometry->glyph_sequences) {
    if (sequence == nullptr) continue;
    for (const layout::SourceGlyph& glyph : sequence->glyphs) {
      if (!glyph.unicode.empty()) glyphs.push_back(&glyph);
    }
  }
  std::size_t next = 0;
  for (std::size_t at = 0; at < end;) {
    const std::string_view rest = whole.substr(at);
    std::string_view unit;
    if (next < glyphs.size() && rest.starts_with(glyphs[next]->unicode)) {
      unit = rest.substr(0, glyphs[next++]->unicode.size());
    } else {
      unit = one_code_point(rest);
      // A glyph whose text was changed after painting stands for this
      // character; a space only joins pieces.
      if (unit != " " && next < glyphs.size()) ++next;
    }
    const std::size_t unit_end = at + unit.size();
    if (unit_end > offset) {
      if (at >= offset && unit_end <= end) {
        units.push_back(unit);
      } else {
        // A unit cut by the stretch's edge: its characters inside it, one by one.
        for (std::size_t k = std::max(at, offset); k < std::min(unit_end, end);) {
          units.push_back(one_code_point(whole.substr(k, std::min(unit_end, end) - k)));
          k += units.back().size();
        }
      }
    }
    at = unit_end;
  }
  return units;
}

}  // namespace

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
  if (geometry == nullptr || geometry->actual_text || !HasRightToLeftText(text)) return std::nullopt;
  if (PaintedFromTheRight(*geometry)) return std::nullopt;
  const std::vector<std::string_view> units = GlyphUnits(run, text);
  return VisualUnitsToLogicalText(units, ClassifyTextDirection(text) == 2);
}

bool HoldsTab(const std::vector<NaturalTextRun>& pieces) {
  return std::any_of(pieces.begin(), pieces.end(), [](const NaturalTextRun& piece) {
    return piece.kind == NaturalRunKind::kPlainTab || piece.kind == NaturalRunKind::kLeaderTab;
  });
}

bool AnyLineHoldsTab(std::span<const NaturalLine> lines) {
  return std::any_of(lines.begin(), lines.end(), [](const NaturalLine& line) { return HoldsTab(line.runs); });
}

namespace {

// The reading order of the pieces [begin, end) of a line, as indices: each
// piece stands in the line as one character of its own direction, so the
// algorithm orders pieces as wholes: a right-to-left letter, a left-to-right
// letter, a digit, a space, or an object for a picture.
bool OrderPieces(std::span<const NaturalTextRun> pieces, std::size_t begin, std::size_t end,
                 bool right_to_left_paragraph, std::vector<std::int32_t>& order) {
  std::u16string units;
  units.reserve(end - begin);
  for (const NaturalTextRun& piece : pieces.subspan(begin, end - begin)) {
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
  if (units.empty()) return true;
  std::vector<std::int32_t> local;
  if (!RunInverseBidi(units, right_to_left_paragraph, &local, nullptr)) return false;
  for (const std::int32_t index : local) order.push_back(static_cast<std::int32_t>(begin) + index);
  return true;
}

}  // namespace

std::optional<std::vector<NaturalTextRun>> LineInReadingOrder(const std::vector<NaturalTextRun>& pieces,
                                                                bool right_to_left_paragraph) {
  bool any = false;
  for (const NaturalTextRun& piece : pieces) {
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
  // A tab's stop is measured from the line's start, so the stretches between
  // tabs keep the order they were painted in and the tabs stay between them;
  // each stretch is read on its own.
  std::vector<std::int32_t> order;
  order.reserve(pieces.size());
  std::size_t begin = 0;
  for (std::size_t index = 0; index <= end; ++index) {
    const bool tab = index < end && (pieces[index].kind == NaturalRunKind::kPlainTab ||
                                     pieces[index].kind == NaturalRunKind::kLeaderTab);
    if (index < end && !tab) continue;
    if (!OrderPieces(pieces, begin, index, right_to_left_paragraph, order)) return std::nullopt;
    if (tab) order.push_back(static_cast<std::int32_t>(index));
    begin = index + 1;
  }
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
