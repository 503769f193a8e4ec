/*
 * Puts text that ended up in a paragraph of its own back into the paragraph it belongs to, judging
 * by geometry, paint order and font size. The steps share a pattern: measure a candidate, look for
 * a host line beside or around it, move the runs over and restore reading order. Apart from the
 * side-by-side join, which erases at once, they only mark absorbed paragraphs and erase them at
 * the end, so that indexes stay valid meanwhile. A step budget bounds the pairwise searches, and
 * doubtful matches leave the text where it was.
 */
#include "layout/analysis/page_repair.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <string>

#include "layout/analysis/baselines.h"
#include "layout/box.h"
#include "layout/analysis/source_text.h"
#include "layout/analysis/tables/rule_segments.h"
#include "layout/analysis/text_lines.h"

namespace nxpdf::layout {

namespace {

constexpr double kInfinity = std::numeric_limits<double>::infinity();

// Paragraphs with a structure order, list, label or inline object are kept out of the joins,
// because moving bare runs would not carry those along.
bool IsPlain(const Paragraph& p) {
  return (p.role.empty() || p.role == "P") && p.structure_order == 0 && p.list_kind == ListKind::kNone && p.label_runs.empty() &&
         p.inline_objects.empty();
}

// Plain in the sense of the number steps: the role is not looked at.
bool IsPlainNumberHost(const Paragraph& p) {
  return p.structure_order == 0 && p.list_kind == ListKind::kNone && p.label_runs.empty() && p.inline_objects.empty();
}

double Right(const TextRun& r) { return r.left + r.width; }

// The NaN for a run without geometry makes a test of the form !(difference <= limit) refuse it, so
// callers need no separate branch.
double GeometryBaseline(const TextRun& r) {
  return r.source_geometry ? r.source_geometry->baseline_point[1] : std::nan("");
}

// At most four digits, so the value ends at 9999 and cannot overflow. Signs and spaces are
// refused; leading zeros are accepted, "007" giving 7.
std::optional<int> NumberValue(std::string_view text) {
  if (text.empty() || text.size() > 4) return std::nullopt;
  int value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + (c - '0');
  }
  return value;
}

// Accepts a run of ASCII digits whose source text still matches both its geometry and its present
// text. A judge that was not supplied counts as a "no", so without run_may_flow no run passes.
bool IsNumeralRun(const TextRun& run, const Page& page, const RepairJudges& judges) {
  if (!run.source_geometry || !run.source_text) return false;
  const auto& g = *run.source_geometry;
  if (g.has_clip_rectangle || g.actual_text || g.vertical) return false;
  if (!judges.run_may_flow || !judges.run_may_flow(run, page)) return false;
  if (run.source_text->geometry != run.source_geometry || run.source_text->text != run.text) return false;
  if (run.text.empty()) return false;
  return std::all_of(run.text.begin(), run.text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// IsNumeralRun must come first: it establishes that source_text and source_geometry are present,
// and the later terms dereference both.
bool IsCleanNumeralRun(const TextRun& run, const Page& page, const RepairJudges& judges) {
  return IsNumeralRun(run, page, judges) && judges.is_monospace_family &&
         judges.is_monospace_family(run.source_text->font_family) &&
         std::isfinite(run.source_geometry->baseline_point[1]) &&
         std::fabs(run.source_geometry->origin[0] - run.left) <= 0.025;
}

// The line must hold at least one run. The width reaches from the first run's left to the last
// run's right, so the runs have to stand in left-to-right order. They are copied; the source
// paragraph keeps its own.
Paragraph LineParagraph(std::span<const TextRun> runs, const PhysicalLine& line) {
  Paragraph p;
  p.runs.assign(runs.begin() + line.first, runs.begin() + line.end);
  p.left = p.runs.front().left;
  p.top = line.top;
  p.height = line.height;
  p.width = Right(p.runs.back()) - p.left;
  p.paint_order = p.runs.front().paint_order;
  return p;
}

// The runs come in by value, so a caller may pass those of a paragraph it is about to erase.
// Sorting the whole list puts them between the existing runs rather than after them.
void AppendRunsInReadingOrder(Paragraph& target, std::vector<TextRun> runs) {
  for (auto& run : runs) target.runs.push_back(std::move(run));
  SortRunsIntoReadingOrder(target.runs);
}

}  // namespace

// The four edges are worked out before any field is written, since the right and bottom edges need
// the old left and top. A target from 10 to 30 united with a box at 25 of width 15 becomes left
// 10, width 30.
void UniteParagraphBox(Paragraph& target, double x, double y, double width, double height) {
  const double left = std::min(target.left, x);
  const double top = std::min(target.top, y);
  const double right = std::max(target.left + target.width, x + width);
  const double bottom = std::max(target.top + target.height, y + height);
  target.left = left;
  target.top = top;
  target.width = right - left;
  target.height = bottom - top;
}

// ---- Side-by-side halves of one block -------------------------------------

std::optional<std::vector<SideLine>> MeasureSideBySideLines(const Paragraph& p) {
  // Nothing is returned unless the whole paragraph can be measured: one unfit run refuses it. The
  // comparisons are negated so that NaN fails them too.
  if (!IsPlain(p) || p.line_height || !std::isfinite(p.left) || !std::isfinite(p.top) || !std::isfinite(p.width) ||
      !std::isfinite(p.height) || !(p.width > 0.0) || !(p.height > 0.0)) {
    return std::nullopt;
  }
  const auto lines = SplitRunsIntoLines(p.runs);
  // A single line is too little evidence for two halves of a block; the upper limit bounds the
  // line-by-line comparison.
  if (lines.size() < 2 || lines.size() > 16) return std::nullopt;
  std::vector<SideLine> result;
  for (const auto& line : lines) {
    // The extremes start at their opposite ends, so the first run of the line sets them.
    SideLine side{0.0, kInfinity, -kInfinity, 0.0, std::numeric_limits<std::uint64_t>::max(), 0};
    for (std::size_t i = line.first; i < line.end; ++i) {
      const TextRun& r = p.runs[i];
      if (!r.source_geometry || r.paint_order == 0 || !std::isfinite(r.left) || !std::isfinite(r.width) ||
          !(r.width > 0.0) || !std::isfinite(r.font_size) || !(r.font_size > 0.0) ||
          !std::isfinite(GeometryBaseline(r))) {
        return std::nullopt;
      }
      if (i == line.first) {
        // The first run fixes the line's baseline and the others are held against it, not against
        // their neighbour, so small shifts cannot add up along the line.
        side.baseline = GeometryBaseline(r);
      } else if (!(std::fabs(GeometryBaseline(r) - side.baseline) <= 0.75)) {
        return std::nullopt;
      }
      side.left = std::min(side.left, r.left);
      side.right = std::max(side.right, Right(r));
      side.largestSize = std::max(side.largestSize, r.font_size);
      side.firstPaint = std::min(side.firstPaint, r.paint_order);
      side.lastPaint = std::max(side.lastPaint, r.paint_order);
    }
    result.push_back(side);
  }
  return result;
}

// Tests whether `right` continues the lines of `left`, row by row from the top. The right side may
// have fewer lines, in which case the last lines of the left stand alone; it may not have more.
bool CanJoinSideBySide(const Paragraph& left, const Paragraph& right, const Page& page,
                       const std::vector<SideLine>& leftLines, const std::vector<SideLine>& rightLines) {
  if (!(right.left > left.left)) return false;
  if (rightLines.size() > leftLines.size() || rightLines.empty()) return false;
  if (!(std::fabs(leftLines.front().baseline - rightLines.front().baseline) <= 0.75)) return false;
  // Overlapping boxes give a negative distance and pass here; the gap of each row is checked
  // below.
  if (!(right.left - (left.left + left.width) <= 6.0)) return false;
  // A thin upright shape, at most 2 wide and at least 10 high, that stands between the halves and
  // spans the right side's baselines is a divider, and the halves stay apart.
  for (const Shape& s : page.shapes) {
    if ((!s.fills && !s.strokes) || s.analysis_excluded || !IsValidBox(s.left, s.top, s.width, s.height)) continue;
    if (s.width < 0.0 || s.width > 2.0 || s.height < 10.0) continue;
    const double centre = s.left + s.width / 2.0;
    if (centre >= leftLines.front().right - 0.5 && centre <= rightLines.front().left + 0.5 &&
        s.top <= rightLines.front().baseline + 1.0 && s.top + s.height >= rightLines.back().baseline - 1.0) {
      return false;
    }
  }
  for (std::size_t i = 0; i < rightLines.size(); ++i) {
    const SideLine& l = leftLines[i];
    const SideLine& r = rightLines[i];
    if (!(std::fabs(l.baseline - r.baseline) <= 0.75)) return false;
    const double gap = r.left - l.right;
    // The gap may be half the left line's largest size but no more than 6: up to 5 at size 10, and
    // 6 at size 14. Half a point of overlap is tolerated.
    if (!(gap >= -0.5 && gap <= std::min(0.5 * l.largestSize, 6.0))) return false;
    // The order is compared before subtracting because paint orders are unsigned and the
    // difference would wrap.
    if (r.firstPaint <= l.lastPaint || r.firstPaint - l.lastPaint > 4) return false;
    if (i + 1 < leftLines.size()) {
      // The left half's next line must be painted soon after this right line. Paint orders 1, 2,
      // 3, 4 for left, right, left, right pass; two columns painted one after the other do not.
      const SideLine& next = leftLines[i + 1];
      if (next.firstPaint <= r.lastPaint || next.firstPaint - r.lastPaint > 4) return false;
    }
  }
  return true;
}

// `measured` runs parallel to the paragraph list and has to be erased from and refreshed together
// with it. Measuring once up front keeps the pair loop from splitting the same runs into lines
// again and again.
std::size_t JoinSideBySideParagraphs(Page& page, StepBudget& budget) {
  auto& paragraphs = page.paragraphs;
  std::vector<std::optional<std::vector<SideLine>>> measured;
  measured.reserve(paragraphs.size());
  for (const auto& p : paragraphs) measured.push_back(MeasureSideBySideLines(p));
  std::size_t joins = 0;
  for (std::size_t a = 0; a < paragraphs.size(); ++a) {
    if (!measured[a]) continue;
    for (std::size_t i = 0; i < paragraphs.size(); ++i) {
      if (i == a || !measured[i]) continue;
      // Stopping here is sound because each join is carried through before the next step is taken;
      // the count covers the joins made so far.
      if (!budget.Take()) return joins;
      if (!CanJoinSideBySide(paragraphs[a], paragraphs[i], page, *measured[a], *measured[i])) continue;
      Paragraph& target = paragraphs[a];
      UniteParagraphBox(target, paragraphs[i].left, paragraphs[i].top, paragraphs[i].width, paragraphs[i].height);
      AppendRunsInReadingOrder(target, paragraphs[i].runs);
      target.paint_order = std::min(target.paint_order, paragraphs[i].paint_order);
      paragraphs.erase(paragraphs.begin() + static_cast<std::ptrdiff_t>(i));
      measured.erase(measured.begin() + static_cast<std::ptrdiff_t>(i));
      // Erasing an earlier paragraph moves the joined one down by one. The reference `target` is
      // not used after the erase; the index is.
      if (i < a) --a;
      ++joins;
      // The joined lines have new right edges and paint orders, so the old measurements no longer
      // hold. A result that cannot be measured takes no further partner.
      measured[a] = MeasureSideBySideLines(paragraphs[a]);
      if (!measured[a]) break;
      // The loop's increment wraps this to 0. Paragraphs refused earlier are tried again, since
      // the grown block may now reach them.
      i = static_cast<std::size_t>(-1);  // the scan restarts at 0
    }
  }
  return joins;
}

std::size_t JoinSideBySideParagraphs(Page& page) {
  StepBudget budget;
  return JoinSideBySideParagraphs(page, budget);
}

// ---- Text painted into a line's gap ---------------------------------------

bool IsCleanGlyphRun(const TextRun& run, const RepairJudges& judges) {
  // Runs with exact glyphs, a container fill or border, or a vertical shift are refused, as are
  // those without geometry or a paint order.
  if (!run.source_geometry || run.paint_order == 0 || run.glyph_exact || run.container_fill.present ||
      run.container_border.present || run.vertical_align != 0) {
    return false;
  }
  if (!std::isfinite(run.font_size) || !(run.font_size > 0.0) || !std::isfinite(run.width) || !(run.width > 0.0))
    return false;
  const auto& g = *run.source_geometry;
  if (!std::isfinite(g.baseline_point[1]) || !std::isfinite(EffectiveBaseline(run))) return false;
  // The run's box must still agree with its source geometry in left edge and advance, because gaps
  // are measured from the box.
  if (!(std::fabs(g.origin[0] - run.left) <= 0.025) || !(std::fabs(g.advance - run.width) <= 0.025)) return false;
  return judges.glyph_positions_follow_text && judges.glyph_positions_follow_text(run);
}

// A fragment is one plain line of clean runs, short enough to fit a gap. At least one run needs a
// non-empty ink box, so blank text does not qualify.
std::optional<LineFragment> MeasureLineFragment(const Paragraph& p, const RepairJudges& judges) {
  if (!IsPlain(p) || p.shape_decoration || p.runs.empty()) return std::nullopt;
  if (SplitRunsIntoLines(p.runs).size() != 1) return std::nullopt;
  LineFragment f{kInfinity, -kInfinity, 0.0, kInfinity, 0.0, std::numeric_limits<std::uint64_t>::max()};
  bool glyph_box = false;
  for (const TextRun& r : p.runs) {
    if (!IsCleanGlyphRun(r, judges)) return std::nullopt;
    f.left = std::min(f.left, r.left);
    f.right = std::max(f.right, Right(r));
    f.smallestSize = std::min(f.smallestSize, r.font_size);
    f.largestSize = std::max(f.largestSize, r.font_size);
    f.firstPaint = std::min(f.firstPaint, r.paint_order);
    const auto& g = *r.source_geometry;
    if (g.has_ink_box && IsFiniteNonEmptyBox(g.ink_box[0], g.ink_box[1], g.ink_box[2], g.ink_box[3]))
      glyph_box = true;
  }
  if (!glyph_box) return std::nullopt;
  // Same width limit as for the gaps: 30 at size 10, while at size 6 the floor of 24 applies.
  if (f.right - f.left > std::max(3.0 * f.largestSize, 24.0)) return std::nullopt;
  const auto baseline = FindDominantBaseline(p.runs);
  if (!baseline) return std::nullopt;
  f.baseline = *baseline;
  return f;
}

namespace {

// The space between two neighbouring runs on one line of a paragraph; `size` is the smaller of the
// two font sizes.
struct LineGap {
  std::size_t paragraph = 0;
  double left = 0.0;
  double right = 0.0;
  double baseline = 0.0;
  double size = 0.0;
};

// The gap chosen for a fragment, kept at the index of the fragment's paragraph; `target` is the
// paragraph that has the gap.
struct GapMatch {
  bool matched = false;
  std::size_t target = 0;
  double left = 0.0, right = 0.0, baseline = 0.0, size = 0.0;
};

// Whether an element painted at or after the fragment (or without a paint
// order) covers the fragment's band; broken boxes count as covering.
bool CoversFragment(double x, double y, double w, double h, std::uint64_t paint_order, const LineFragment& f) {
  if (paint_order != 0 && paint_order < f.firstPaint) return false;
  if (!std::isfinite(x) || !std::isfinite(y) || !std::isfinite(w) || !std::isfinite(h) || w < 0.0 || h < 0.0)
    return true;
  // The band reaches from one font size above the baseline to a quarter below it: 88 to 103 for
  // baseline 100 and size 12. Elements that merely touch it do not cover it.
  return x < f.right && x + w > f.left && y < f.baseline + 0.25 * f.largestSize && y + h > f.baseline - f.largestSize;
}

}  // namespace

// Works in four stages: collect gaps, match fragments to them, drop fragments that collide, move
// the rest. The budget is asked only in stages that change nothing, so a return of 0 on exhaustion
// leaves the page as it was.
std::size_t AbsorbLineGapFragments(Page& page, const PageRunBands& bands, const RepairJudges& judges,
                                   StepBudget& budget) {
  auto& paragraphs = page.paragraphs;
  // Keyed by baseline, so that a fragment looks only at gaps near its own height.
  std::multimap<double, LineGap> gaps;
  double tolerance = 0.75;
  for (std::size_t k = 0; k < paragraphs.size(); ++k) {
    const Paragraph& p = paragraphs[k];
    if (!IsPlain(p) || p.shape_decoration) continue;
    const auto lines = SplitRunsIntoLines(p.runs);
    if (lines.size() < 2) continue;
    for (const auto& line : lines) {
      for (std::size_t i = line.first + 1; i < line.end; ++i) {
        const TextRun& a = p.runs[i - 1];
        const TextRun& c = p.runs[i];
        if (!IsCleanGlyphRun(a, judges) || !IsCleanGlyphRun(c, judges)) continue;
        const double ra = EffectiveBaseline(a), rc = EffectiveBaseline(c);
        // Both neighbours must sit on their effective baseline and share it; a raised or lowered
        // run does not bound a gap.
        if (!(std::fabs(RunBaseline(a) - ra) <= 0.25) || !(std::fabs(RunBaseline(c) - rc) <= 0.25) ||
            !(std::fabs(ra - rc) <= 0.25)) {
          continue;
        }
        const double left = Right(a), right = c.left;
        const double size = std::min(a.font_size, c.font_size);
        if (!(right - left > 0.0) || !(right - left <= std::max(3.0 * size, 24.0))) continue;
        // A white channel running through the gap separates columns, and text in it does not
        // belong to this line.
        if (HasBandAt(bands, ra, left, right)) continue;
        gaps.emplace(ra, LineGap{k, left, right, ra, size});
        // Grows to the largest baseline difference that any gap could accept below, so the range
        // look-up cannot miss a candidate. The exact test follows for each gap.
        tolerance = std::max(tolerance, 0.2 * size);
      }
    }
  }
  if (gaps.empty()) return 0;

  std::vector<GapMatch> matches(paragraphs.size());
  for (std::size_t k = 0; k < paragraphs.size(); ++k) {
    const auto fragment = MeasureLineFragment(paragraphs[k], judges);
    if (!fragment) continue;
    bool refused = false;
    // Anything painted over the fragment's place rules it out, since moving the runs into another
    // paragraph could change what lies on top.
    for (const Shape& s : page.shapes) {
      if (!budget.Take()) return 0;
      if (CoversFragment(s.left, s.top, s.width, s.height, s.paint_order, *fragment)) refused = true;
      if (refused) break;
    }
    for (std::size_t i = 0; !refused && i < page.images.size(); ++i) {
      const Image& m = page.images[i];
      refused = CoversFragment(m.left, m.top, m.width, m.height, m.paint_order, *fragment);
    }
    for (std::size_t i = 0; !refused && i < page.tables.size(); ++i) {
      const LayoutTable& t = page.tables[i];
      refused = CoversFragment(t.left, t.top, t.width, t.height, t.max_paint_order, *fragment);
    }
    if (refused) continue;
    GapMatch match;
    int passed = 0;
    const auto first = gaps.lower_bound(fragment->baseline - tolerance);
    const auto last = gaps.upper_bound(fragment->baseline + tolerance);
    for (auto it = first; it != last; ++it) {
      if (!budget.Take()) return 0;
      const LineGap& gap = it->second;
      if (gap.paragraph == k) continue;
      // For a gap of size 10 the fragment's sizes must lie between 7.5 and 12.5, and its baseline
      // may be off by 2 when its smallest size is 10 or more. Below size 3.75 the floor of 0.75
      // takes over.
      if (!(gap.left - 0.025 <= fragment->left) || !(fragment->right <= gap.right + 0.025) ||
          !(fragment->smallestSize >= 0.75 * gap.size) || !(fragment->largestSize <= 1.25 * gap.size) ||
          !(std::fabs(fragment->baseline - gap.baseline) <=
            std::max(0.2 * std::min(gap.size, fragment->smallestSize), 0.75))) {
        continue;
      }
      // An explicit baseline is overwritten on the move, so it must already agree with that of the
      // gap.
      const bool explicit_ok = std::all_of(
          paragraphs[k].runs.begin(), paragraphs[k].runs.end(), [&](const TextRun& r) {
            return !r.explicit_baseline || std::fabs(*r.explicit_baseline - gap.baseline) <= 0.25;
          });
      if (!explicit_ok) continue;
      ++passed;
      match = {true, gap.paragraph, gap.left, gap.right, gap.baseline, gap.size};
    }
    // Two gaps that fit equally leave the choice open, and the fragment then stays a paragraph.
    // `match` holds the last gap that passed and is used only when it was the sole one.
    if (passed == 1) matches[k] = match;
  }

  std::vector<bool> dropped(paragraphs.size(), false);
  for (std::size_t s = 0; s < matches.size(); ++s) {
    if (!matches[s].matched) continue;
    for (std::size_t t = s + 1; t < matches.size(); ++t) {
      if (!matches[t].matched) continue;
      if (!budget.Take()) return 0;
      const GapMatch& a = matches[s];
      const GapMatch& b = matches[t];
      if (a.target != b.target || !(std::fabs(a.baseline - b.baseline) <= 0.25)) continue;
      // The paragraphs have not changed since matching, so both measurements succeed again and can
      // be dereferenced.
      const auto fa = MeasureLineFragment(paragraphs[s], judges);
      const auto fb = MeasureLineFragment(paragraphs[t], judges);
      // Overlapping fragments on one baseline of the same target are both dropped, as neither has
      // a better claim. The slack of 0.025 lets neighbours that just touch pass.
      if (fb->right - 0.025 > fa->left && fa->right - 0.025 > fb->left) dropped[s] = dropped[t] = true;
    }
  }

  std::vector<bool> marked(paragraphs.size(), false);
  std::size_t absorbed = 0;
  for (std::size_t k = 0; k < matches.size(); ++k) {
    if (!matches[k].matched || dropped[k] || marked[matches[k].target]) continue;
    Paragraph& target = paragraphs[matches[k].target];
    for (TextRun& run : paragraphs[k].runs) {
      // Pins the moved runs to the baseline of the gap. The target's box is not widened, because
      // the fragment lies between two of its runs.
      run.explicit_baseline = matches[k].baseline;
      target.runs.push_back(std::move(run));
    }
    paragraphs[k].runs.clear();
    SortRunsIntoReadingOrder(target.runs);
    marked[k] = true;
    ++absorbed;
  }
  EraseMarked(paragraphs, marked);
  return absorbed;
}

std::size_t AbsorbLineGapFragments(Page& page, const PageRunBands& bands, const RepairJudges& judges) {
  StepBudget budget;
  return AbsorbLineGapFragments(page, bands, judges, budget);
}

// ---- Line numbers, labels and markers -------------------------------------

namespace {

// A number taken out of the column, or found above it, as a paragraph of its own with its value.
struct NumberParagraph {
  Paragraph paragraph;
  int value = 0;
};

// The joined text of runs [first, end) when it is a number text.
std::optional<int> LineNumber(std::span<const TextRun> runs, const PhysicalLine& line, const Page& page,
                              const RepairJudges& judges) {
  // Digits split over several runs count as one number: "1" and "2" on a line give 12. One unclean
  // run refuses the line.
  std::string text;
  for (std::size_t i = line.first; i < line.end; ++i) {
    if (!IsCleanNumeralRun(runs[i], page, judges)) return std::nullopt;
    text += runs[i].text;
  }
  return NumberValue(text);
}

// A rule exactly at x0 or x1 does not count as between, whereas one that ends exactly at y does.
bool HasVerticalRuleBetween(const std::vector<RuleSegment>& segments, double x0, double x1, double y) {
  return std::any_of(segments.begin(), segments.end(), [&](const RuleSegment& s) {
    return s.orientation == kVerticalSegment && s.position > x0 && s.position < x1 && s.start <= y && y <= s.end;
  });
}

}  // namespace

// Takes apart a narrow paragraph of consecutive numbers and hands each number to the nearest text
// line on its right. A column is changed only after its numbers have been checked and matched, so
// giving up leaves it whole.
void SplitLineNumberColumns(Page& page, const RepairJudges& judges, StepBudget& budget) {
  const std::vector<RuleSegment> segments = CollectRuleSegments(page, RuleSegmentSource::kStrokedOutlines);
  auto& paragraphs = page.paragraphs;
  // The list keeps its length until the end of the function. References and indexes into it stay
  // good, and numbers without a text line wait in `set_aside`.
  const std::size_t count = paragraphs.size();
  std::vector<bool> marked(count, false);
  std::vector<Paragraph> set_aside;
  for (std::size_t m = 0; m < count && !budget.exhausted; ++m) {
    const Paragraph& column = paragraphs[m];
    if (marked[m] || !IsPlainNumberHost(column) || column.runs.empty()) continue;
    if (!(column.width <= 3.0 * column.runs.front().font_size)) continue;
    const auto lines = SplitRunsIntoLines(column.runs);
    if (lines.size() < 3 || lines.size() > 256) continue;
    std::vector<NumberParagraph> numbers;
    bool ok = true;
    double first_right = 0.0, previous_baseline = 0.0, previous_pitch = 0.0;
    for (std::size_t l = 0; l < lines.size() && ok; ++l) {
      const auto value = LineNumber(column.runs, lines[l], page, judges);
      // The values must rise by exactly one per line, so 7, 8, 9 pass and 7, 9 ends the attempt.
      if (!value || (l > 0 && *value != numbers.back().value + 1)) {
        ok = false;
        break;
      }
      Paragraph number = LineParagraph(column.runs, lines[l]);
      const double right = number.left + number.width;
      const double baseline = EffectiveBaseline(column.runs[lines[l].first]);
      if (l == 0) {
        first_right = right;
      } else {
        const double size = column.runs[lines[l].first].font_size;
        const double pitch = baseline - previous_baseline;
        // At size 10 the pitch must be 8 to 30. From the third line on it must also stay within
        // 0.5 of the pitch before it; the second line has none to compare with.
        if (!(pitch >= 0.8 * size && pitch <= 3.0 * size) || !(std::fabs(right - first_right) <= 0.5) ||
            (l >= 2 && !(std::fabs(pitch - previous_pitch) <= 0.5))) {
          ok = false;
          break;
        }
        previous_pitch = pitch;
      }
      previous_baseline = baseline;
      numbers.push_back({std::move(number), *value});
    }
    if (!ok) continue;
    // Earlier numbers above the column, one per value.
    const TextRun& head = column.runs.front();
    const int first_value = numbers.front().value;
    const double first_baseline = EffectiveBaseline(column.runs[lines.front().first]);
    std::vector<std::size_t> earlier;
    std::vector<int> taken;
    for (std::size_t k = 0; k < count; ++k) {
      if (k == m || marked[k] || !IsPlainNumberHost(paragraphs[k]) || paragraphs[k].runs.size() != 1) continue;
      if (!budget.Take()) break;
      const TextRun& r = paragraphs[k].runs.front();
      if (!IsNumeralRun(r, page, judges)) continue;
      const auto u = NumberValue(r.text);
      if (!u || !head.source_text || r.source_text->font_family != head.source_text->font_family ||
          r.fill_color != head.fill_color || !(std::fabs(r.font_size - head.font_size) <= 0.025)) {
        continue;
      }
      // Only the two values just before the column's first are sought. For a column starting at 3
      // with pitch 12, a lone 2 may stand up to 36 above the first line and a lone 1 up to 72.
      if (!(*u < first_value && first_value - *u <= 2)) continue;
      const double gap = first_baseline - EffectiveBaseline(r);
      if (!(gap > 0.0 && gap <= 3.0 * previous_pitch * (first_value - *u))) continue;
      if (!(std::fabs(Right(r) - first_right) <= 0.5)) continue;
      // When a value occurs twice, the paragraph that comes first in the list keeps it.
      if (std::find(taken.begin(), taken.end(), *u) != taken.end()) continue;
      taken.push_back(*u);
      earlier.push_back(k);
      numbers.push_back({paragraphs[k], *u});
    }
    if (budget.exhausted) break;
    // Each number looks for the nearest text line right of it.
    std::vector<std::optional<std::size_t>> targets(numbers.size());
    for (std::size_t n = 0; n < numbers.size() && ok; ++n) {
      const TextRun& first = numbers[n].paragraph.runs.front();
      const double y = EffectiveBaseline(first);
      const double r_edge = first_right;
      const double n_left = numbers[n].paragraph.left;
      // `best` begins as the farthest reach allowed and shrinks to the nearest gap found. The
      // lines of a paragraph are measured from the column's common right edge, not from the single
      // number.
      double best = 0.65 * page.width;
      bool ambiguous = false;
      std::optional<std::size_t> best_target;
      for (std::size_t t = 0; t < count; ++t) {
        if (t == m || marked[t] || std::find(earlier.begin(), earlier.end(), t) != earlier.end()) continue;
        const Paragraph& text = paragraphs[t];
        if (!IsPlainNumberHost(text) || text.runs.empty()) continue;
        if (!budget.Take()) break;
        for (const auto& line : SplitRunsIntoLines(text.runs)) {
          const TextRun& q = text.runs[line.first];
          const double gap = q.left - r_edge;
          // The extra 0.025 lets in a line as near as the best one, so that a tie can be noticed.
          if (!(gap >= 0.5 * first.font_size && gap <= best + 0.025)) continue;
          if (!(std::fabs(EffectiveBaseline(q) - y) <= 0.25)) continue;
          bool clean = true;
          for (std::size_t i = line.first; i < line.end && clean; ++i) {
            const TextRun& r = text.runs[i];
            clean = r.source_geometry && !r.source_geometry->has_clip_rectangle &&
                    judges.run_may_flow && judges.run_may_flow(r, page);
          }
          if (!clean || HasVerticalRuleBetween(segments, r_edge, q.left, y)) continue;
          // A table crossing this height between the number and the text means that the number may
          // belong to the table, so the line is passed over.
          const bool table_between = std::any_of(page.tables.begin(), page.tables.end(), [&](const auto& tb) {
            return tb.left < q.left && n_left < tb.left + tb.width && tb.top <= y && y <= tb.top + tb.height;
          });
          if (table_between) continue;
          // Gaps of 20 and 20.01 in two paragraphs are a tie; a later gap of 18 settles it and
          // clears the flag. A tie that remains gives up the whole column.
          if (best_target && *best_target != t && std::fabs(gap - best) <= 0.025) {
            ambiguous = true;
          } else if (!best_target || gap < best - 0.025) {
            best = gap;
            best_target = t;
            ambiguous = false;
          }
        }
      }
      if (budget.exhausted) break;
      if (ambiguous) ok = false;
      targets[n] = best_target;
    }
    if (!ok || budget.exhausted) continue;
    const std::size_t matched =
        static_cast<std::size_t>(std::count_if(targets.begin(), targets.end(), [](const auto& t) { return t; }));
    // At least two numbers, and at least half of them, need a text line: 2 of 3, or 5 of 10.
    // Otherwise the paragraph is not taken for line numbers.
    if (!(matched > 1 && 2 * matched >= numbers.size())) continue;
    for (std::size_t n = 0; n < numbers.size(); ++n) {
      // Several numbers may go to the same paragraph, one per line of it. The numbers are copies,
      // so changing the target does not disturb those still to come.
      if (targets[n]) {
        Paragraph& target = paragraphs[*targets[n]];
        const Paragraph& number = numbers[n].paragraph;
        UniteParagraphBox(target, number.left, number.top, number.width, number.height);
        AppendRunsInReadingOrder(target, number.runs);
      } else {
        set_aside.push_back(std::move(numbers[n].paragraph));
      }
    }
    marked[m] = true;
    for (std::size_t k : earlier) marked[k] = true;
  }
  // Erasing comes before appending, because `marked` has one flag for each paragraph of the old
  // list.
  EraseMarked(paragraphs, marked);
  for (auto& p : set_aside) paragraphs.push_back(std::move(p));
}

// Joins a lone number to the nearest text line on its right, provided that other lone numbers
// share its left edge. The alignment is the evidence that it is a label and not stray digits.
void AttachNumberLabels(Page& page, const PageRunBands& bands, StepBudget& budget) {
  auto& paragraphs = page.paragraphs;
  std::vector<std::size_t> candidates;
  for (std::size_t i = 0; i < paragraphs.size(); ++i) {
    const auto& p = paragraphs[i];
    if (p.structure_order == 0 && p.list_kind == ListKind::kNone && p.runs.size() == 1 && NumberValue(p.runs.front().text))
      candidates.push_back(i);
  }
  std::vector<bool> marked(paragraphs.size(), false);
  for (std::size_t d : candidates) {
    if (budget.exhausted) break;
    if (marked[d]) continue;
    std::size_t aligned = 0;
    for (std::size_t c : candidates) {
      if (!budget.Take()) break;
      // The count includes the label itself, so two others are needed. Labels already attached
      // still count, as they stay in the list until the end; otherwise the last of three would
      // find too few.
      if (std::fabs(paragraphs[c].left - paragraphs[d].left) <= 1.0) ++aligned;
    }
    if (aligned < 3 || budget.exhausted) continue;
    const Paragraph& label = paragraphs[d];
    const TextRun& run = label.runs.front();
    const double s = run.font_size;
    const double label_right = label.left + label.width;
    const double label_baseline = EffectiveBaseline(run);
    double limit = 4.0 * s;
    std::optional<std::size_t> target;
    for (std::size_t k = 0; k < paragraphs.size(); ++k) {
      const auto& p = paragraphs[k];
      if (k == d || marked[k] || p.structure_order != 0 || p.list_kind != ListKind::kNone || p.runs.empty() || !(p.width >= 6.0 * s))
        continue;
      if (!budget.Take()) break;
      for (const auto& line : SplitRunsIntoLines(p.runs)) {
        const TextRun& q = p.runs[line.first];
        const double a = q.left - label_right;
        // At size 10 the text must start 5 to 40 right of the label. Each hit lowers the limit to
        // its own distance, so the nearest line wins, and the later one when equal.
        if (!(a >= 0.5 * s && a <= limit)) continue;
        if (!(std::fabs(EffectiveBaseline(q) - label_baseline) <=
              std::max(0.2 * std::min(s, q.font_size), 0.75))) {
          continue;
        }
        // A white channel between label and text puts them in different columns.
        if (HasBandAt(bands, label_baseline, label_right, q.left)) continue;
        target = k;
        limit = a;
      }
    }
    if (budget.exhausted || !target) continue;
    Paragraph& host = paragraphs[*target];
    UniteParagraphBox(host, label.left, label.top, label.width, label.height);
    AppendRunsInReadingOrder(host, label.runs);
    marked[d] = true;
  }
  EraseMarked(paragraphs, marked);
}

// Attaches a small raised number to the one line it stands at. Height, size and distance are
// checked line by line, and a marker that fits no line or several is left alone.
void AttachSuperscriptMarkers(Page& page, const PageRunBands& bands, StepBudget& budget) {
  auto& paragraphs = page.paragraphs;
  std::vector<bool> marked(paragraphs.size(), false);
  for (std::size_t c = 0; c < paragraphs.size() && !budget.exhausted; ++c) {
    if (marked[c] || !IsShortNumericMarker(paragraphs[c])) continue;
    const Paragraph& marker = paragraphs[c];
    const double e = MaxRunFontSize(marker);
    const double g = RunBaseline(marker.runs.front());
    if (!std::isfinite(e) || !(e > 0.0) || !std::isfinite(g) || !(marker.width <= 2.5 * e)) continue;
    // Counts lines, not paragraphs, so two fitting lines of the same paragraph refuse the marker
    // as well.
    int qualifying = 0;
    std::size_t host_index = 0;
    double host_baseline = 0.0;
    for (std::size_t k = 0; k < paragraphs.size(); ++k) {
      const auto& p = paragraphs[k];
      if (k == c || marked[k] || p.runs.empty() || !(p.width >= 4.0 * e)) continue;
      if (!budget.Take()) break;
      for (const auto& line : SplitRunsIntoLines(p.runs)) {
        const TextRun& first = p.runs[line.first];
        const double size = first.font_size;
        const double base = EffectiveBaseline(first);
        if (!std::isfinite(size) || !(size > 0.0) || !std::isfinite(base)) continue;
        // Baselines grow downwards, so base - g is how far the marker is raised. Beside text of
        // size 10 its size must be 4.5 to 12.5 and its rise 1.8 to 6.5.
        if (!(e >= 0.45 * size && e <= 1.25 * size && base - g >= 0.18 * size && base - g <= 0.65 * size)) continue;
        // The marker's runs must share one baseline, and an explicit baseline must already be that
        // of the line. Runs without source geometry are accepted only from three quarters of the
        // text size up.
        const bool runs_ok = std::all_of(marker.runs.begin(), marker.runs.end(), [&](const TextRun& r) {
          const double rb = RunBaseline(r);
          return std::isfinite(rb) && std::fabs(rb - g) <= 0.75 &&
                 (!r.explicit_baseline || std::fabs(*r.explicit_baseline - base) <= 0.75) &&
                 (r.source_geometry || e >= 0.75 * size);
        });
        if (!runs_ok) continue;
        double lo = kInfinity, hi = -kInfinity;
        for (std::size_t i = line.first; i < line.end; ++i) {
          lo = std::min(lo, p.runs[i].left);
          hi = std::max(hi, Right(p.runs[i]));
        }
        // Zero when the marker lies over the line's extent, otherwise the gap to its nearer end. A
        // line ending at 100 and a marker starting at 104 give 4, within the limit of 5 at size
        // 10.
        const double distance = std::max({0.0, lo - (marker.left + marker.width), marker.left - hi});
        if (!(distance <= 0.5 * size)) continue;
        if (HasBandAt(bands, base, std::min(lo, marker.left), std::max(hi, marker.left + marker.width)))
          continue;
        ++qualifying;
        host_index = k;
        host_baseline = base;
      }
    }
    if (budget.exhausted || qualifying != 1) continue;
    Paragraph& host = paragraphs[host_index];
    const double left = std::min(host.left, marker.left);
    // The host grows sideways only; its top and height stay, even if the marker rises above its
    // first line.
    const double right = std::max(host.left + host.width, marker.left + marker.width);
    host.left = left;
    host.width = right - left;
    std::vector<TextRun> runs = marker.runs;
    for (TextRun& r : runs) {
      // The runs are tied to the host line's baseline, and the raised position is carried by
      // vertical_align instead.
      r.vertical_align = 1;
      r.explicit_baseline = host_baseline;
    }
    AppendRunsInReadingOrder(host, std::move(runs));
    marked[c] = true;
  }
  EraseMarked(paragraphs, marked);
}

// One line of at most 8 bytes, made of digits, brackets, commas and hyphens with at least one
// digit: "(1,2)" passes, "(a)" and "--" do not.
bool IsShortNumericMarker(const Paragraph& p) {
  if (SplitRunsIntoLines(p.runs).size() != 1) return false;
  std::string text;
  for (const TextRun& run : p.runs) {
    text += run.text;
    if (text.size() > 8) return false;
  }
  if (text.empty()) return false;
  bool digit = false;
  for (char c : text) {
    if (c >= '0' && c <= '9') {
      digit = true;
    } else if (std::string_view("(),-[]").find(c) == std::string_view::npos) {
      return false;
    }
  }
  return digit;
}

// Gives 0 for a paragraph without runs, which the marker step refuses. A NaN size is skipped,
// since the comparison inside std::max is false for it.
double MaxRunFontSize(const Paragraph& p) {
  double size = 0.0;
  for (const TextRun& r : p.runs) size = std::max(size, r.font_size);
  return size;
}

}  // namespace nxpdf::layout
