/*
 * Turns pages of plain text with simple decoration (rules, panels, bullet dots, pictures) into one
 * document flow, with one container for each paragraph or bullet item. It works in two passes: the
 * first checks every page and records a paragraph order, changing nothing, so one unfit page
 * returns the document as it was. The second pass moves the text into the flow, splits paragraphs
 * at their bullet dots and removes the dots and white page backgrounds used up on the way. Both
 * passes address paragraphs by one index, the page's own first and then the loose runs, and must
 * keep to that order.
 */
#include "docx/planning/flow/decorated_flow.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <optional>
#include <utility>

#include "docx/planning/flow/column_captions.h"
#include "docx/planning/flow/flow_sorts.h"
#include "layout/analysis/erase_positions.h"

namespace nxpdf::docx {

namespace {

constexpr std::size_t kPageParagraphLimit = 65536;
constexpr std::size_t kPageObjectLimit = 4096;
constexpr std::uint64_t kDocumentParagraphLimit = 262144;
constexpr double kSlack = 0.5;
// Each run box is shrunk by this much on all sides before an overlap test, so shapes that just
// touch a line of text do not count as covering it.
constexpr double kRunInset = 0.25;

bool Finite(double v) { return std::isfinite(v); }

// On a page 600 wide a rule is at least 150 wide and at most 2 pt high. A panel must be higher
// than 2 pt, so no shape is both.
bool IsRule(const layout::Page& page, const layout::Shape& shape) {
  return shape.width >= 0.25 * page.width && shape.height <= 2.0;
}

bool IsPanel(const layout::Page& page, const layout::Shape& shape) {
  return shape.fills && !shape.strokes && shape.path.size() == 5 && IsStraightPath(shape.path) &&
         shape.width >= 0.5 * page.width && shape.height > 2.0;
}

// The slack applies to the right and bottom edges only; a box starting left of or above the page
// is refused.
bool BoxInsidePage(const layout::Page& page, double x, double y, double width, double height) {
  return Finite(x) && Finite(y) && Finite(width) && Finite(height) && x >= 0.0 && y >= 0.0 &&
         x + width <= page.width + kSlack && y + height <= page.height + kSlack;
}

// The point a path element ends at.
std::pair<double, double> EndPoint(const layout::PathElement& element) {
  // A curve keeps its end in its third point, after the two control points; the other elements use
  // the first.
  if (element.kind == layout::kCurveTo) return {element.x3, element.y3};
  return {element.x1, element.y1};
}

// A loose run that may become a paragraph of its own: bold plain text.
bool IsPromotableLooseRun(const layout::TextRun& run) {
  return run.bold && !run.text.empty() && !run.container_wrap && !run.is_annotation_text &&
         !run.glyph_exact && !run.container_fill.present && !run.container_border.present &&
         run.semantic_path.empty() && std::fabs(run.rotation) <= 0.1;
}

bool IsFlowBodyRun(const layout::TextRun& run) {
  return !run.glyph_exact && !run.is_annotation_text && !run.container_fill.present &&
         !run.container_border.present && std::fabs(run.rotation) <= 0.1 && Finite(run.font_size) &&
         run.font_size > 0.0;
}

// What one page contributes once it has passed every test.
struct PagePlan {
  std::vector<layout::Paragraph> loose_paragraphs;  // one per loose run
  std::vector<std::uint64_t> order;  // working-list indices by top
};

// The working list of a page: its own paragraphs, then the loose-run
// paragraphs, addressed by one index.
struct WorkingList {
  // Holds references only, so it must be read before the second pass moves the paragraphs out of
  // the page and the plan.
  const layout::Page& page;
  const std::vector<layout::Paragraph>& loose;
  std::size_t size() const { return page.paragraphs.size() + loose.size(); }
  const layout::Paragraph& operator[](std::uint64_t i) const {
    return i < page.paragraphs.size() ? page.paragraphs[i] : loose[i - page.paragraphs.size()];
  }
};

// Steps 1 to 9 of one page; fills `plan` and the page's smallest left.
bool PlanPage(const layout::Page& page, const layout::Page& first_page, std::uint64_t& total, PagePlan& plan,
              double& smallest_left) {
  if (page.paragraphs.size() > kPageParagraphLimit || page.text_runs.size() > kPageObjectLimit ||
      page.images.size() > kPageObjectLimit || page.shapes.size() > kPageObjectLimit) {
    return false;
  }
  for (const auto& run : page.text_runs) {
    if (!IsPromotableLooseRun(run)) return false;
  }
  if (page.raster_composition || !page.tables.empty() || !page.link_regions.empty() ||
      !page.attachments.empty()) {
    return false;
  }
  const std::size_t working = page.paragraphs.size() + page.text_runs.size();
  if (working == 0 || working > kPageParagraphLimit) return false;
  if (!(std::fabs(page.width - first_page.width) <= 0.05) || !(std::fabs(page.height - first_page.height) <= 0.05)) {
    return false;
  }
  total += working;
  if (total > kDocumentParagraphLimit) return false;

  plan.loose_paragraphs.reserve(page.text_runs.size());
  for (const auto& run : page.text_runs) plan.loose_paragraphs.push_back(ParagraphOfRun(run));
  const WorkingList list{page, plan.loose_paragraphs};
  plan.order.resize(working);
  for (std::uint64_t i = 0; i < working; ++i) plan.order[i] = i;
  // The sort is stable: at equal tops the page's own paragraphs come before those made from loose
  // runs.
  SortStably(std::span<std::uint64_t>(plan.order),
             [&list](std::uint64_t a, std::uint64_t b) { return list[a].top < list[b].top; });

  double bottom = 0.0;
  smallest_left = std::numeric_limits<double>::infinity();
  std::vector<const layout::TextRun*> body_runs;
  for (const std::uint64_t index : plan.order) {
    const auto& p = list[index];
    if (p.runs.empty() || p.structure_order != 0) return false;
    if (!Finite(p.left) || !Finite(p.top) || !Finite(p.width) || !Finite(p.height)) return false;
    // Each paragraph must start below the one before it, with 0.5 pt of slack. After one ending at
    // 120, a top of 119.5 passes and 119 does not. Paragraphs side by side, as in columns, refuse
    // the page this way.
    if (!(p.width > 0.0) || !(p.height > 0.0) || p.left < 0.0 || p.top < bottom - kSlack) return false;
    if (p.left + p.width > page.width + kSlack || p.top + p.height > page.height + kSlack) return false;
    for (const auto& run : p.runs) {
      if (!IsFlowBodyRun(run)) return false;
      body_runs.push_back(&run);
    }
    bottom = p.top + p.height;
    smallest_left = std::min(smallest_left, p.left);
  }
  // Needs the smallest left of the whole page, hence a second loop: with 72 as the smallest, a
  // paragraph may start no further right than 120.
  for (std::size_t i = 0; i < working; ++i) {
    if (list[i].left - smallest_left > 48.0) return false;
  }

  // The rows keep pointers to runs in the page and in `plan.loose_paragraphs`, so neither list may
  // change while `rows` is in use.
  const RunRows rows(std::move(body_runs));
  for (const auto& picture : page.images) {
    if (!(std::fabs(picture.rotation) <= 0.1) || picture.blend_mode != layout::kBlendNormal) return false;
    if (!BoxInsidePage(page, picture.left, picture.top, picture.width, picture.height) || !(picture.width > 0.0) ||
        !(picture.height > 0.0)) {
      return false;
    }
    bool overlaps = false;
    // The rows narrow the search to runs near the picture's height; the exact box test still
    // decides.
    rows.ForEachVerticalCandidate(picture.top, picture.height, [&](const layout::TextRun& run) {
      overlaps = overlaps || OverlapsRunBox(picture.left, picture.top, picture.width, picture.height, run);
    });
    if (overlaps) return false;
  }
  for (const auto& shape : page.shapes) {
    if (!BoxInsidePage(page, shape.left, shape.top, shape.width, shape.height)) return false;
    if (shape.analysis_excluded || shape.blend_mode != layout::kBlendNormal) return false;
    const bool panel = IsPanel(page, shape);
    // A shape must be a rule, a panel or a bullet dot near the left edge. With a smallest left of
    // 72, a dot may start at 96 at most.
    if (!IsRule(page, shape) && !(IsBulletDot(shape) && shape.left <= smallest_left + 24.0) && !panel) return false;
    bool refused = false;
    rows.ForEachVerticalCandidate(shape.top, shape.height, [&](const layout::TextRun& run) {
      // Once one run has refused the shape, the remaining candidates return at once.
      if (refused || !OverlapsRunBox(shape.left, shape.top, shape.width, shape.height, run)) return;
      // Text may sit on a panel painted before it, inside the panel.
      refused = !panel || !(run.paint_order > shape.paint_order) || run.left < shape.left - kSlack ||
                run.top < shape.top - kSlack || run.left + run.width > shape.left + shape.width + kSlack ||
                run.top + run.height > shape.top + shape.height + kSlack;
    });
    if (refused) return false;
  }
  return true;
}

// Each channel within 4 of the other colour's.
bool SimilarColor(const layout::Rgb& a, const layout::Rgb& b) {
  for (std::size_t c = 0; c < 3; ++c) {
    // Channels of 250 and 254 are alike, 250 and 255 are not.
    if (std::abs(int{a[c]} - int{b[c]}) > 4) return false;
  }
  return true;
}

// Everything of a white page background but its paint order.
bool IsWhitePageRectangle(const layout::Page& page, const layout::Shape& shape) {
  if (!shape.fills || shape.strokes || shape.analysis_excluded || !shape.name.empty() ||
      shape.paint_order == 0) {
    return false;
  }
  if (!(shape.fill_rgb == layout::Rgb{255, 255, 255}) || shape.fill_alpha != 1.0 || shape.stroke_alpha != 1.0 ||
      shape.blend_mode != layout::kBlendNormal) {
    return false;
  }
  if (!(shape.width >= 0.8 * page.width) || !(shape.height >= 0.8 * page.height)) return false;
  const auto& path = shape.path;
  if (path.size() != 5 || path[0].kind != layout::kMoveTo || path[1].kind != layout::kLineTo ||
      path[2].kind != layout::kLineTo || path[3].kind != layout::kLineTo || path[4].kind != layout::kClosePath) {
    return false;
  }
  const std::array<std::pair<double, double>, 4> corners = {{{shape.left, shape.top},
                                                             {shape.left + shape.width, shape.top},
                                                             {shape.left + shape.width, shape.top + shape.height},
                                                             {shape.left, shape.top + shape.height}}};
  // One bit per corner. Four points can set all four bits only if each lies on a different corner,
  // so a path that visits one twice fails. The walk may go either way round.
  unsigned used = 0;
  for (std::size_t i = 0; i < 4; ++i) {
    const auto& point = path[i];
    bool near_corner = false;
    for (std::size_t c = 0; c < 4; ++c) {
      if (std::fabs(point.x1 - corners[c].first) <= 0.01 && std::fabs(point.y1 - corners[c].second) <= 0.01) {
        used |= 1u << c;
        near_corner = true;
      }
    }
    const auto& next = path[(i + 1) % 4];
    // Neighbouring points must share an x or a y, which refuses a path that crosses the page along
    // a diagonal.
    const bool shares = std::fabs(point.x1 - next.x1) <= 0.01 || std::fabs(point.y1 - next.y1) <= 0.01;
    if (!near_corner || !shares) return false;
  }
  return used == 0xF;
}

// The lowest paint order of the page's pictures, loose runs and paragraph
// runs (labels included); the largest value when there are none.
std::uint64_t LowestTextOrPicturePaintOrder(const layout::Page& page) {
  std::uint64_t lowest = std::numeric_limits<std::uint64_t>::max();
  for (const auto& picture : page.images) lowest = std::min(lowest, picture.paint_order);
  for (const auto& run : page.text_runs) lowest = std::min(lowest, run.paint_order);
  for (const auto& paragraph : page.paragraphs) {
    for (const auto& run : paragraph.runs) lowest = std::min(lowest, run.paint_order);
    for (const auto& run : paragraph.label_runs) lowest = std::min(lowest, run.paint_order);
  }
  return lowest;
}

// The white page backgrounds of a page, found with one look at the page's
// paint orders instead of one per shape.
std::vector<std::uint8_t> WhitePageBackgrounds(const layout::Page& page) {
  std::vector<std::uint8_t> white(page.shapes.size(), 0);
  // The two lowest shape paint orders: a shape is painted before every other
  // shape when it is below the lowest of the others.
  std::uint64_t lowest = std::numeric_limits<std::uint64_t>::max(), second = lowest;
  std::size_t lowest_at = page.shapes.size();
  for (std::size_t s = 0; s < page.shapes.size(); ++s) {
    const std::uint64_t order = page.shapes[s].paint_order;
    if (order < lowest) {
      second = lowest;
      lowest = order;
      lowest_at = s;
    } else if (order < second) {
      second = order;
    }
  }
  const std::uint64_t text = LowestTextOrPicturePaintOrder(page);
  for (std::size_t s = 0; s < page.shapes.size(); ++s) {
    const std::uint64_t others = s == lowest_at ? second : lowest;
    const std::uint64_t order = page.shapes[s].paint_order;
    // Gives the same answer as IsWhitePageBackground for each shape. The paint orders are compared
    // first, so the corners are checked for one shape at most.
    white[s] = order < others && order < text && IsWhitePageRectangle(page, page.shapes[s]);
  }
  return white;
}

}  // namespace

bool IsStraightPath(std::span<const layout::PathElement> path) {
  // A path without elements counts as straight.
  return std::none_of(path.begin(), path.end(),
                      [](const layout::PathElement& element) { return element.kind == layout::kCurveTo; });
}

bool IsBulletDot(const layout::Shape& shape) {
  if (!shape.fills || shape.strokes) return false;
  if (!(shape.width >= 1.0 && shape.width <= 6.0 && shape.height >= 1.0 && shape.height <= 6.0)) return false;
  // The division is sound because the height is at least 1 here. A dot of 3 by 4 has a ratio of
  // 0.75 and passes; 2 by 3 gives 0.67 and fails.
  const double ratio = shape.width / shape.height;
  if (!(ratio >= 0.7 && ratio <= 1.3)) return false;
  const auto& path = shape.path;
  if (path.size() < 4 || path.size() > 34 || path.front().kind != layout::kMoveTo) return false;
  // A closing element is left out of the count. With at least 4 elements in the path, `end` is 3
  // or more, so the element before it is one of the curves just checked.
  const std::size_t end = path.back().kind == layout::kClosePath ? path.size() - 1 : path.size();
  for (std::size_t i = 1; i < end; ++i) {
    if (path[i].kind != layout::kCurveTo) return false;
  }
  const auto [x, y] = EndPoint(path[end - 1]);
  // The last curve must end within 0.1 pt of the starting point, so an open arc is no dot.
  return std::hypot(x - path.front().x1, y - path.front().y1) <= 0.1;
}

bool IsWhitePageBackground(const layout::Page& page, const layout::Shape& shape) {
  if (!IsWhitePageRectangle(page, shape)) return false;
  for (const auto& other : page.shapes) {
    if (&other != &shape && !(shape.paint_order < other.paint_order)) return false;
  }
  return shape.paint_order < LowestTextOrPicturePaintOrder(page);
}

// For a run from 100 to 110, a shape starting at 109.8 does not overlap, as the shrunken run box
// ends at 109.75.
bool OverlapsRunBox(double x, double y, double width, double height, const layout::TextRun& run) {
  return x < run.left + run.width - kRunInset && x + width > run.left + kRunInset &&
         y < run.top + run.height - kRunInset && y + height > run.top + kRunInset;
}

// Runs whose top or height is not finite go to a list of their own: they would upset the sort and
// the tallest height, on which the binary search depends.
RunRows::RunRows(std::vector<const layout::TextRun*> runs) {
  rows_.reserve(runs.size());
  for (const layout::TextRun* run : runs) {
    if (Finite(run->top) && Finite(run->height)) {
      rows_.push_back({run->top, run});
      tallest_ = std::max(tallest_, run->height);
    } else {
      unbounded_.push_back(run);
    }
  }
  std::sort(rows_.begin(), rows_.end(), [](const Row& a, const Row& b) { return a.top < b.top; });
}

// A run overlaps [y, y + height] only when top < y + height - 0.25 and
// top + its height > y + 0.25, so its top lies above y + height and below
// y + 0.25 - the tallest height; one point of margin on each side keeps
// rounding from dropping a run the exact test would report.
std::pair<std::size_t, std::size_t> RunRows::CandidateRange(double y, double height) const {
  // For a picture at 200 that is 10 high and a tallest run of 12, tops from 187.25 to 211 are
  // candidates.
  const double low = y + kRunInset - tallest_ - 1.0;
  const double high = y + height + 1.0;
  // Written as a negation so that a position that is not a number gives an empty range instead of
  // a meaningless search.
  if (!(low <= high)) return {0, 0};
  const auto first = std::lower_bound(rows_.begin(), rows_.end(), low,
                                      [](const Row& row, double value) { return row.top < value; });
  const auto last =
      std::upper_bound(first, rows_.end(), high, [](double value, const Row& row) { return value < row.top; });
  return {static_cast<std::size_t>(first - rows_.begin()), static_cast<std::size_t>(last - rows_.begin())};
}

// Runs without a finite place are counted each time, since no height can rule them out.
std::size_t RunRows::CountCandidates(double y, double height) const {
  const auto [first, last] = CandidateRange(y, height);
  return unbounded_.size() + (last - first);
}

// Walks the paragraphs in `order` and starts a new piece at each line that has a bullet dot. It
// empties the runs of `paragraphs` and marks the dots it uses in `consumed`, which needs one entry
// for each shape of the page.
std::vector<layout::Paragraph> SplitBulletParagraphs(const layout::Page& page, std::span<const std::uint64_t> order,
                                                     std::vector<layout::Paragraph>& paragraphs,
                                                     std::vector<std::uint8_t>& consumed) {
  // Dots that can mark a line, by the height of their centre: a line looks
  // only at the dots level with its text instead of at every shape.
  struct Dot {
    double centre;
    std::size_t shape;
  };
  std::vector<Dot> dots;
  for (std::size_t s = 0; s < page.shapes.size(); ++s) {
    const auto& shape = page.shapes[s];
    if (IsBulletDot(shape) && shape.fill_alpha >= 0.999 && shape.stroke_alpha >= 0.999) {
      dots.push_back({shape.top + shape.height / 2.0, s});
    }
  }
  std::sort(dots.begin(), dots.end(), [](const Dot& a, const Dot& b) { return a.centre < b.centre; });
  const auto find_dot = [&](const layout::TextRun& r) -> std::optional<std::size_t> {
    // For a run at 100 in 10 pt type the level is 104.5 and the reach 3, so the dot's centre must
    // lie between 101.5 and 107.5.
    const double level = r.top + 0.45 * r.font_size;
    const double reach = 0.3 * r.font_size;
    if (!Finite(level) || !Finite(reach)) return std::nullopt;
    // The search range is 1 pt wider on each side than the exact test below, so rounding cannot
    // lose a dot.
    auto it = std::lower_bound(dots.begin(), dots.end(), level - reach - 1.0,
                               [](const Dot& dot, double value) { return dot.centre < value; });
    std::optional<std::size_t> best;
    for (; it != dots.end() && it->centre <= level + reach + 1.0; ++it) {
      // The dots are sorted by height, so the one with the lowest shape index has to be sought:
      // among several that fit, the first in the page's shape order wins.
      if (best && *best < it->shape) continue;
      const auto& dot = page.shapes[it->shape];
      // Measured from left edge to left edge. A 4 pt dot at 72 beside 10 pt text at 84 has a gap
      // of 12: 8 pt are clear, where at least 2 are needed, and 12 is within the limit of 20.
      const double gap = r.left - dot.left;
      if (consumed[it->shape] != 0 || !SimilarColor(dot.fill_rgb, r.fill_color) || !(gap - dot.width >= 2.0) ||
          !(gap <= 2.0 * r.font_size) || !(std::fabs(dot.top + dot.height / 2.0 - level) <= reach)) {
        continue;
      }
      best = it->shape;
    }
    return best;
  };

  std::vector<layout::Paragraph> out;
  for (const std::uint64_t index : order) {
    layout::Paragraph& source = paragraphs[index];
    // The runs are taken out first, so that the copies of `source` made below start without any.
    std::vector<layout::TextRun> runs = std::move(source.runs);
    source.runs.clear();
    for (std::size_t at = 0; at < runs.size();) {
      // A line is the stretch of runs whose tops lie within 0.75 pt of its first run. Only that
      // first run is tested for a dot.
      std::size_t end = at + 1;
      while (end < runs.size() && std::fabs(runs[end].top - runs[at].top) <= 0.75) ++end;
      const layout::TextRun& r = runs[at];
      const std::optional<std::size_t> dot = find_dot(r);
      // The first line opens a piece even without a dot, so `out.back()` exists for the lines that
      // follow. A paragraph of four lines with dots at the first and third becomes two items of
      // two lines each.
      if (at == 0 || dot) {
        layout::Paragraph started = source;
        // The label and the inline graphics belong to the paragraph's first
        // piece only; a copy in every piece would write them again.
        if (at != 0) {
          started.label_runs.clear();
          started.inline_objects.clear();
        }
        // The box starts as a point at the line's first run and grows as runs are added, since the
        // box of the whole paragraph would be too large for a piece.
        started.left = r.left;
        started.top = r.top;
        started.width = 0.0;
        started.height = 0.0;
        if (dot) {
          const auto& shape = page.shapes[*dot];
          started.role = "LI";
          started.list_kind = layout::ListKind::kBullet;
          started.list_id = 1;
          started.list_level = 0;
          // The item starts at the dot and the indent leads to the text: a dot at 72 and text at
          // 84 give a left of 72 and an indent of 12.
          started.left = shape.left;
          started.list_indent = r.left - shape.left;
          // A used dot cannot mark a second line, and the caller removes it from the page's
          // shapes.
          consumed[*dot] = 1;
        }
        out.push_back(std::move(started));
      }
      layout::Paragraph& target = out.back();
      for (; at < end; ++at) {
        layout::TextRun& run = runs[at];
        target.width = std::max(target.width, run.left + run.width - target.left);
        target.height = std::max(target.height, run.top + run.height - target.top);
        target.runs.push_back(std::move(run));
      }
    }
  }
  return out;
}

Document PlanDecoratedTextFlow(Document document) {
  auto& pages = document.pages;
  // A flow that already has text is left alone, as this one would replace it.
  if (pages.size() < 2 || !document.document_flow.text_containers.empty()) return document;
  if (std::none_of(pages.begin(), pages.end(), [](const layout::Page& page) { return !page.shapes.empty(); })) {
    return document;
  }
  std::vector<PagePlan> plans(pages.size());
  std::uint64_t total = 0;
  double top = std::numeric_limits<double>::infinity();
  double left = std::numeric_limits<double>::infinity();
  for (std::size_t i = 0; i < pages.size(); ++i) {
    double page_left = 0.0;
    // Nothing has been moved yet, so returning here hands back the document unchanged.
    if (!PlanPage(pages[i], pages[0], total, plans[i], page_left)) return document;
    const WorkingList list{pages[i], plans[i].loose_paragraphs};
    // The order is sorted by top and PlanPage refuses a page without paragraphs, so the front
    // exists and is the highest. The flow takes the smallest top and left of all pages.
    top = std::min(top, list[plans[i].order.front()].top);
    left = std::min(left, page_left);
  }
  if (total < 4) return document;

  DocumentFlow flow;
  flow.discontinuous = true;
  flow.top_margin = top;
  flow.left_margin = left;
  // The right margin mirrors the left; the widths of the lines play no part in it.
  flow.right_margin = left;
  // A starting size only: bullet splitting can make more pieces than there were paragraphs.
  flow.text_containers.reserve(total);
  flow.flow_order.reserve(total);
  for (std::size_t i = 0; i < pages.size(); ++i) {
    layout::Page& page = pages[i];
    // Must run before the paragraphs are moved out, because it compares the shapes with the paint
    // orders of their runs. Backgrounds start out as consumed and so go the same way as the used
    // dots.
    std::vector<std::uint8_t> consumed = WhitePageBackgrounds(page);
    // Rebuilds the list that the planned order refers to, the page's own paragraphs and then the
    // loose ones; another order would make the indices name the wrong paragraphs.
    std::vector<layout::Paragraph> working = std::move(page.paragraphs);
    for (auto& paragraph : plans[i].loose_paragraphs) working.push_back(std::move(paragraph));
    for (auto& paragraph : SplitBulletParagraphs(page, plans[i].order, working, consumed)) {
      FlowOrderEntry entry;
      entry.page = i;
      // Taken before the container is added, so it is the index the new one will get.
      entry.index = flow.text_containers.size();
      flow.flow_order.push_back(entry);
      StoryParagraph story;
      story.page = i;
      story.paragraph = std::move(paragraph);
      flow.text_containers.emplace_back().push_back(std::move(story));
    }
    // Comes after the splitting, since `consumed` and the dots name shapes by their position in
    // this list.
    layout::ErasePositions(page.shapes, [&](std::size_t s) { return consumed[s] != 0; });
    // The text now lives in the flow, so both lists are emptied to keep it from being held twice.
    // Pictures, rules and panels stay on the page.
    page.paragraphs.clear();
    page.text_runs.clear();
  }
  document.document_flow = std::move(flow);
  return document;
}

}  // namespace nxpdf::docx
