/*
 * Answers yes-or-no questions about how text, pictures, shapes, tables and rules lie on a page,
 * from their boxes and paint order. The tests for a graphic behind text or a table go through
 * GraphicBehindRuns and GraphicBehindTable, which both rest on SubstantialOverlap. An unusable box
 * counts as touching in the "may intersect" and image-row tests, but as no overlap in
 * SubstantialOverlap, so the two groups are not interchangeable. Nothing is remembered between
 * calls. DropPositionedBlocks is the one function that changes its arguments: it compacts a block
 * list and adjusts the flow plan.
 */
#include "docx/positioned/region_predicates.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <limits>
#include <string>

#include "docx/fonts/word_font_families.h"
#include "docx/positioned/text_positioning.h"
#include "layout/analysis/tables/rule_segments.h"
#include "layout/analysis/text_lines.h"

namespace nxpdf::docx {

namespace {

// Starting value for the ink spans, so the first run's edges replace it in min and max.
constexpr double kInfinity = std::numeric_limits<double>::infinity();

bool LinkHasValidBox(const layout::LinkRegion& link) {
  return IsValidBox(link.left(), link.top(), link.width(), link.height());
}

// Requiring at least one run lets CanJoinSingleLineParagraphs call runs.front() after this test
// without a check of its own.
bool IsPlainSingleLineCandidate(const layout::Paragraph& p) {
  return p.structure_order == 0 && p.list_kind == layout::ListKind::kNone && !IsShiftedNumericMarker(p) && p.label_runs.empty() &&
         !p.runs.empty();
}

bool HasOneLine(const layout::Paragraph& p) { return layout::SplitRunsIntoLines(p.runs).size() == 1; }

// The intersection of graphic box G and run box R is at least 0.75 pt each
// way and covers at least half of the smaller box each way.
bool SubstantialOverlap(double gx, double gy, double gw, double gh, const layout::TextRun& run) {
  for (double v : {gx, gy, gw, gh, run.left, run.top, run.width, run.height}) {
    if (!std::isfinite(v)) return false;
  }
  if (!(gw > 0.0 && gh > 0.0 && run.width > 0.0 && run.height > 0.0)) return false;
  const double iw = std::min(run.left + run.width, gx + gw) - std::max(gx, run.left);
  const double ih = std::min(run.top + run.height, gy + gh) - std::max(gy, run.top);
  // The 0.75 floor matters for thin boxes. A rule 1 pt high across a run 10 pt high needs only 0.5
  // by the half rule, so the floor raises that to 0.75.
  return iw > 0.0 && ih > 0.0 && iw >= 0.75 && ih >= 0.75 && 2.0 * iw >= std::min(gw, run.width) &&
         2.0 * ih >= std::min(gh, run.height);
}

bool AllFinite(std::initializer_list<double> values) {
  return std::all_of(values.begin(), values.end(), [](double v) { return std::isfinite(v); });
}

// True only if every run the graphic substantially covers was painted after it, and there is at
// least one such run. With graphic order 5, covered runs of order 7 and 9 give true, while 7 and 5
// give false. Order 0 on either side gives no evidence and counts against.
bool GraphicBehindRuns(double gx, double gy, double gw, double gh, std::uint64_t paint_order,
                       std::span<const layout::TextRun> runs) {
  if (paint_order == 0 || runs.empty()) return false;
  bool seen = false;
  for (const layout::TextRun& run : runs) {
    if (!AllFinite({gx, gy, gw, gh, run.left, run.top, run.width, run.height})) continue;
    if (!SubstantialOverlap(gx, gy, gw, gh, run)) continue;
    if (run.paint_order == 0 || run.paint_order <= paint_order) return false;
    seen = true;
  }
  return seen;
}

// The cell rule of the behind-table tests: the first plain cell that holds
// the graphic within its insets decides by its runs.
bool GraphicBehindTable(double gx, double gy, double gw, double gh, std::uint64_t paint_order,
                        std::int32_t blend_mode, bool stroked, const layout::LayoutTable& table) {
  if (paint_order == 0 || blend_mode != layout::kBlendNormal || table.cells.empty()) return false;
  // When the table's lowest known order is later than the graphic, position does not matter and
  // even a stroked graphic passes. The tests below handle a graphic painted in between or a table
  // whose lowest order is 0.
  if (table.min_paint_order != 0 && table.min_paint_order > paint_order) return true;
  if (stroked) return false;
  if (!AllFinite({gx, gy, gw, gh}) || !(gw > 0.0 && gh > 0.0)) return false;
  const std::size_t columns = table.column_widths.size();
  const std::size_t rows = table.row_heights.size();
  // Cells are read below as r * columns + c, so the list must fill the whole grid or the index
  // would reach the wrong cell or run past the end.
  if (columns == 0 || rows == 0 || table.cells.size() != columns * rows) return false;
  // Keeps the graphic clear of the painted half of the border inside the cell: a 1 pt border gives
  // 0.5, and an absent or hairline one gives 0.05.
  auto inset = [](const layout::CellBorder& border) {
    return border.present ? std::max(0.5 * border.width, 0.05) : 0.05;
  };
  double cell_top = table.top;
  for (std::size_t r = 0; r < rows; ++r) {
    double cell_left = table.left;
    const double cell_bottom = cell_top + table.row_heights[r];
    for (std::size_t c = 0; c < columns; ++c) {
      const double cell_right = cell_left + table.column_widths[c];
      const layout::LayoutTableCell& cell = table.cells[r * columns + c];
      // The cell box is built from one column and one row, so it would be wrong for a merged cell.
      // A shaded cell is passed over too.
      const bool plain = !cell.has_shading && !cell.covered_by_horizontal_merge && !cell.continues_vertical_merge &&
                         cell.column_span == 1 && cell.row_span == 1;
      if (plain && gx >= cell_left + inset(cell.left_border) && gy >= cell_top + inset(cell.top_border) &&
          gx + gw <= cell_right - inset(cell.right_border) && gy + gh <= cell_bottom - inset(cell.bottom_border)) {
        // Returns at once, whether true or false. A containing cell without runs therefore gives
        // false.
        return GraphicBehindRuns(gx, gy, gw, gh, paint_order, cell.runs);
      }
      cell_left = cell_right;
    }
    cell_top = cell_bottom;
  }
  return false;
}

}  // namespace

// Boxes must overlap by more than 0.5 on both axes, so touching neighbours do not count. With one
// box ending at x = 10, another starting at 9.5 is clear of it and one starting at 9.4 overlaps.
bool BoxesOverlap(double ax, double ay, double aw, double ah, double bx, double by, double bw, double bh) {
  return ax < bx + bw - 0.5 && bx < ax + aw - 0.5 && ay < by + bh - 0.5 && by < ay + ah - 0.5;
}

// The same 0.5 tolerance as BoxesOverlap on one axis, which is all the image-row tests need:
// content beside the image shares its rows at any horizontal distance.
bool ExtentsShare(double y1, double h1, double y2, double h2) { return y2 < y1 + h1 - 0.5 && y1 < y2 + h2 - 0.5; }

bool HasValidParagraphBox(const layout::Paragraph& p) { return IsValidBox(p.left, p.top, p.width, p.height); }
bool HasValidRunBox(const layout::TextRun& r) { return IsValidBox(r.left, r.top, r.width, r.height); }
bool HasValidImageBox(const layout::Image& i) { return IsValidBox(i.left, i.top, i.width, i.height); }
bool HasValidShapeBox(const layout::Shape& s) { return IsValidBox(s.left, s.top, s.width, s.height); }

// Answers true when either box is invalid, so a caller never takes unknown geometry as proof that
// the two are apart.
bool ParagraphBoxesMayIntersect(const layout::Paragraph& a, const layout::Paragraph& b) {
  if (!HasValidParagraphBox(a) || !HasValidParagraphBox(b)) return true;
  return BoxesOverlap(a.left, a.top, a.width, a.height, b.left, b.top, b.width, b.height);
}

bool RunBoxesMayIntersect(const layout::TextRun& a, const layout::TextRun& b) {
  if (!HasValidRunBox(a) || !HasValidRunBox(b)) return true;
  return BoxesOverlap(a.left, a.top, a.width, a.height, b.left, b.top, b.width, b.height);
}

// An invalid link or image box counts as overlap, but only once there is a link to test: an empty
// list gives false even for an invalid image.
bool AnyLinkOverlapsImageRows(std::span<const layout::LinkRegion> links, const layout::Image& image) {
  for (const layout::LinkRegion& link : links) {
    if (!LinkHasValidBox(link) || !HasValidImageBox(image) ||
        ExtentsShare(image.top, image.height, link.top(), link.height())) {
      return true;
    }
  }
  return false;
}

// The image is recognised by address, so it must be an element of `images`. A copy would be
// compared with its own original and reported as overlapping.
bool AnyOtherImageOverlapsImageRows(std::span<const layout::Image> images, const layout::Image& image) {
  for (const layout::Image& other : images) {
    if (&other == &image) continue;
    if (!HasValidImageBox(other) || !HasValidImageBox(image) ||
        ExtentsShare(image.top, image.height, other.top, other.height)) {
      return true;
    }
  }
  return false;
}

bool AnyParagraphOverlapsImageRows(std::span<const layout::Paragraph> paragraphs, const layout::Image& image) {
  for (const layout::Paragraph& p : paragraphs) {
    if (!HasValidParagraphBox(p) || !HasValidImageBox(image) || ExtentsShare(image.top, image.height, p.top, p.height))
      return true;
  }
  return false;
}

bool AnyPaintedShapeOverlapsImageRows(std::span<const layout::Shape> shapes, const layout::Image& image) {
  for (const layout::Shape& s : shapes) {
    // A shape that neither fills nor strokes leaves no paint, so it is skipped before its box is
    // checked and an invalid box on it has no effect.
    if (!s.fills && !s.strokes) continue;
    if (!HasValidShapeBox(s) || !HasValidImageBox(image) || ExtentsShare(image.top, image.height, s.top, s.height))
      return true;
  }
  return false;
}

bool HasParagraphBlockAboveImage(std::span<const NativeBlock> blocks, const layout::Page& page,
                                 const layout::Image& image) {
  return std::any_of(blocks.begin(), blocks.end(), [&](const NativeBlock& b) {
    // Block indices point into page.paragraphs only for text containers. Other kinds and
    // out-of-range indices are passed over.
    if (b.kind != FlowBlockKind::kTextContainer || b.index >= page.paragraphs.size()) return false;
    const layout::Paragraph& p = page.paragraphs[b.index];
    // No tolerance here: a paragraph ending at 100 is above an image whose top is 100, but one
    // ending at 100.1 is not.
    return p.top + p.height <= image.top;
  });
}

bool HasParagraphBlockBelowImage(std::span<const NativeBlock> blocks, const layout::Page& page,
                                 const layout::Image& image) {
  return std::any_of(blocks.begin(), blocks.end(), [&](const NativeBlock& b) {
    if (b.kind != FlowBlockKind::kTextContainer || b.index >= page.paragraphs.size()) return false;
    return page.paragraphs[b.index].top >= image.top + image.height;
  });
}

// Uses each run's ink box where it is usable and its layout box otherwise, so one span can mix
// both. A paragraph without runs returns (infinity, -infinity), which callers must not treat as a
// real extent.
std::pair<double, double> ParagraphInkSpanX(const layout::Paragraph& paragraph) {
  double left = kInfinity, right = -kInfinity;
  for (const layout::TextRun& run : paragraph.runs) {
    double x0 = run.left, x1 = run.left + run.width;
    if (run.source_geometry && run.source_geometry->has_ink_box) {
      const auto& box = run.source_geometry->ink_box;
      if (std::isfinite(box[0]) && std::isfinite(box[2]) && box[0] <= box[2]) {
        x0 = box[0];
        x1 = box[2];
      }
    }
    left = std::min(left, x0);
    right = std::max(right, x1);
  }
  return {left, right};
}

// Stricter than ParagraphInkSpanX: there is no fallback to the layout box, and one counted run
// without a usable ink box voids the whole result.
std::optional<std::pair<double, double>> ParagraphInkSpanY(const layout::Paragraph& paragraph) {
  double top = kInfinity, bottom = -kInfinity;
  bool any = false;
  for (const layout::TextRun& run : paragraph.runs) {
    // Skipped before the ink check, so a run with an explicit baseline neither stretches the span
    // nor voids it. If all runs are like this, the result is empty.
    if (run.explicit_baseline) continue;
    if (!run.source_geometry || !run.source_geometry->has_ink_box) return std::nullopt;
    const auto& box = run.source_geometry->ink_box;
    if (!AllFinite({box[0], box[1], box[2], box[3]}) || !(box[1] <= box[3])) return std::nullopt;
    top = std::min(top, box[1]);
    bottom = std::max(bottom, box[3]);
    any = true;
  }
  if (!any) return std::nullopt;
  return std::pair{top, bottom};
}

// Works in either argument order, since the paragraph further left is taken as the label. On a
// page 600 wide the text must start within 162 of the label's left edge. A label at 50 with width
// 40 beside text at 100 with width 300 has a gap of 10 and an offset of 50, and passes.
bool IsLabelBesideText(const layout::Page& page, const layout::Paragraph& a, const layout::Paragraph& b) {
  const bool a_left = !(b.left < a.left);
  const layout::Paragraph& l = a_left ? a : b;
  const layout::Paragraph& r = a_left ? b : a;
  const double gap = r.left - l.left - l.width;
  return l.width <= 65.0 && r.width >= l.width && gap >= -0.5 && gap <= 100.0 && r.left - l.left <= 0.27 * page.width;
}

// Each step can only refuse: both must be plain single lines, their baselines must agree, no two
// of their runs may touch, and no run may need positioning of its own.
bool CanJoinSingleLineParagraphs(const layout::Paragraph& a, const layout::Paragraph& b, const layout::Page& page,
                                 const layout::PageRunBands& bands) {
  if (!IsPlainSingleLineCandidate(a) || !IsPlainSingleLineCandidate(b)) return false;
  if (!HasOneLine(a) || !HasOneLine(b)) return false;
  const double base_a = layout::EffectiveBaseline(a.runs.front());
  const double base_b = layout::EffectiveBaseline(b.runs.front());
  const bool label = IsLabelBesideText(page, a, b);
  if (layout::RunsShareBaseline(a.runs.front(), b.runs.front())) {
    if (!label) {
      // The stretch between the two boxes, whichever comes first. Boxes spanning 50 to 90 and 120
      // to 200 ask for a band between 90 and 120. A label pair skips this test, as a gap is
      // expected there.
      const double inner_right = std::min(a.left + a.width, b.left + b.width);
      const double inner_left = std::max(a.left, b.left);
      if (layout::HasBandAt(bands, base_a, inner_right, inner_left)) return false;
    }
  } else if (!(label && std::fabs(base_a - base_b) <= 3.5)) {
    // Without a shared baseline only a label pair goes on, and only up to 3.5 apart: baselines 700
    // and 703 pass, 700 and 704 do not.
    return false;
  }
  for (const layout::TextRun& ra : a.runs) {
    for (const layout::TextRun& rb : b.runs) {
      // An invalid run box counts as touching, so it also prevents the join.
      if (RunBoxesMayIntersect(ra, rb)) return false;
    }
  }
  for (const auto* p : {&a, &b}) {
    for (const layout::TextRun& run : p->runs) {
      if (!ClassifyTextPositioning(run, page, false).empty()) return false;
    }
  }
  return true;
}

// One run moved by more than 0.75 towards larger y is enough: a source baseline of 100 with an
// explicit one of 101 counts, 100.75 does not. Runs lacking either baseline are ignored.
bool IsShiftedNumericMarker(const layout::Paragraph& p) {
  if (!IsShortNumericMarker(p)) return false;
  return std::any_of(p.runs.begin(), p.runs.end(), [](const layout::TextRun& run) {
    return run.source_geometry && run.explicit_baseline &&
           *run.explicit_baseline > run.source_geometry->baseline_point[1] + 0.75;
  });
}

std::uint64_t CountUtf8LeadBytes(std::string_view text) {
  return static_cast<std::uint64_t>(std::count_if(text.begin(), text.end(), [](char c) {
    // The cast is needed because char may be signed, which would make bytes from 0x80 up negative
    // and break the comparison. Only continuation bytes 0x80 to 0xBF are left out, so "é" (C3 A9)
    // counts once.
    const auto byte = static_cast<unsigned char>(c);
    return byte < 0x80 || byte > 0xBF;
  }));
}

// The order of the tests matters: NonStruct and Document pass even with an element id, while a
// Span passes only if its id is 0. Any other tag needs id 0 and a text block role. An empty path
// gives true.
bool HasResolvedStructureTags(const layout::TextRun& run) {
  for (const layout::StructureTag& tag : run.semantic_path) {
    const std::string_view name = tag.structure_type;
    if (name == "NonStruct" || name == "Document") continue;
    if (tag.element_id != 0) return false;
    if (name == "Span") continue;
    if (!layout::IsTextBlockRole(name)) return false;
  }
  return true;
}

// Works like std::remove_if: kept blocks move forward in order and the new end is returned, so the
// caller still has to erase the tail. `position` runs on across calls and counts dropped blocks
// too. With position 0, leading 2 and blocks A, B, C where A and C have reasons, A lowers the
// leading count by one, C (number 2) does not, and position ends at 3.
std::vector<NativeBlock>::iterator DropPositionedBlocks(std::vector<NativeBlock>& blocks, std::uint64_t& position,
                                                        std::uint64_t leading, PageFlowPlan& plan) {
  auto reason_set = [&](const NativeBlock& block) {
    if (block.kind == FlowBlockKind::kTextContainer) {
      // An index beyond the reason list means no reason, so the block is kept, as is any block
      // that is neither text nor a table.
      return block.index < plan.paragraphReasons.size() && !plan.paragraphReasons[block.index].empty();
    }
    if (block.kind == FlowBlockKind::kTable) {
      return block.index < plan.tableReasons.size() && !plan.tableReasons[block.index].empty();
    }
    return false;
  };
  auto out = blocks.begin();
  for (auto it = blocks.begin(); it != blocks.end(); ++it) {
    const std::uint64_t number = position++;
    if (reason_set(*it)) {
      // Compares the number before any removal with `leading`, which stays fixed while the plan's
      // own counter falls. The check above 0 stops the counter from wrapping.
      if (number < leading && plan.flow.leading_full_width_entries > 0) --plan.flow.leading_full_width_entries;
      continue;
    }
    // Avoids moving a block onto itself while nothing has been dropped yet.
    if (out != it) *out = std::move(*it);
    ++out;
  }
  return out;
}

bool IsRunOverlappedByImage(const layout::Image& image, const layout::TextRun& run) {
  return SubstantialOverlap(image.left, image.top, image.width, image.height, run);
}

bool IsRunOverlappedByShape(const layout::Shape& shape, const layout::TextRun& run) {
  return SubstantialOverlap(shape.left, shape.top, shape.width, shape.height, run);
}

bool IsParagraphOverlappedByImage(const layout::Image& image, const layout::Paragraph& paragraph) {
  return std::any_of(paragraph.runs.begin(), paragraph.runs.end(),
                     [&](const layout::TextRun& run) { return IsRunOverlappedByImage(image, run); });
}

bool IsParagraphOverlappedByShape(const layout::Shape& shape, const layout::Paragraph& paragraph) {
  return std::any_of(paragraph.runs.begin(), paragraph.runs.end(),
                     [&](const layout::TextRun& run) { return IsRunOverlappedByShape(shape, run); });
}

// Does not look at the blend mode, unlike IsImageBehindTable, so a caller that cares must check
// it.
bool IsImageBehindParagraph(const layout::Image& image, const layout::Paragraph& paragraph) {
  return GraphicBehindRuns(image.left, image.top, image.width, image.height, image.paint_order, paragraph.runs);
}

bool IsShapeBehindParagraph(const layout::Shape& shape, const layout::Paragraph& paragraph) {
  return GraphicBehindRuns(shape.left, shape.top, shape.width, shape.height, shape.paint_order, paragraph.runs);
}

bool IsImageBehindTable(const layout::Image& image, const layout::LayoutTable& table) {
  return GraphicBehindTable(image.left, image.top, image.width, image.height, image.paint_order, image.blend_mode,
                            false, table);
}

// Passing `strokes` means a stroked shape counts as behind only when the whole table was painted
// later; the cell test is not used for it.
bool IsShapeBehindTable(const layout::Shape& shape, const layout::LayoutTable& table) {
  return GraphicBehindTable(shape.left, shape.top, shape.width, shape.height, shape.paint_order, shape.blend_mode,
                            shape.strokes, table);
}

// Needs proof for every non-empty run on the page, labels and table cells included: a single
// unknown order gives false.
bool IsImageAboveAllText(const layout::Image& image, const layout::Page& page) {
  if (image.paint_order == 0 || image.blend_mode != layout::kBlendNormal) return false;
  bool seen = false;
  auto below = [&](const layout::TextRun& run) {
    if (run.text.empty()) return true;
    seen = true;
    return run.paint_order != 0 && run.paint_order < image.paint_order;
  };
  for (const layout::TextRun& run : page.text_runs) {
    if (!below(run)) return false;
  }
  for (const layout::Paragraph& p : page.paragraphs) {
    for (const layout::TextRun& run : p.runs) {
      if (!below(run)) return false;
    }
    for (const layout::TextRun& run : p.label_runs) {
      if (!below(run)) return false;
    }
  }
  for (const layout::LayoutTable& table : page.tables) {
    // Tested on the table as a whole, so a table without any text can still make the answer false.
    if (table.max_paint_order == 0 || table.max_paint_order >= image.paint_order) return false;
    for (const layout::LayoutTableCell& cell : table.cells) {
      for (const layout::TextRun& run : cell.runs) {
        if (!below(run)) return false;
      }
    }
  }
  // A page with no text at all gives false rather than a vacuous true.
  return seen;
}

// Looks for four rules that enclose the paragraph and meet at the corners. Candidates lie at most
// 50 outside an edge or 1.5 inside it, and must run the full length of that edge, give or take
// 1.5.
bool IsInsideRuledBox(const layout::Paragraph& p, const std::vector<layout::RuleSegment>& segments) {
  if (!HasValidParagraphBox(p) || segments.size() < 6 || !(p.width >= 8.0) || !(p.height >= 2.0)) return false;
  std::vector<const layout::RuleSegment*> left, right, top, bottom;
  const double px1 = p.left + p.width, py1 = p.top + p.height;
  for (const layout::RuleSegment& s : segments) {
    if (s.orientation == layout::kVerticalSegment) {
      if (!(s.start <= p.top + 1.5 && s.end >= py1 - 1.5)) continue;
      const double dl = p.left - s.position, dr = s.position - px1;
      if (dl >= -1.5 && dl <= 50.0) left.push_back(&s);
      if (dr >= -1.5 && dr <= 50.0) right.push_back(&s);
    } else {
      if (!(s.start <= p.left + 1.5 && s.end >= px1 - 1.5)) continue;
      const double dt = p.top - s.position, db = s.position - py1;
      if (dt >= -1.5 && dt <= 50.0) top.push_back(&s);
      if (db >= -1.5 && db <= 50.0) bottom.push_back(&s);
    }
  }
  // Caps the pair search below: 64 top and 64 bottom rules make 4096 and are searched, while one
  // more on either side gives false without a search.
  if (left.empty() || right.empty() || top.empty() || bottom.empty() || top.size() * bottom.size() > 4096)
    return false;
  auto joins = [](const std::vector<const layout::RuleSegment*>& sides, double t, double b) {
    return std::any_of(sides.begin(), sides.end(),
                       [&](const layout::RuleSegment* s) { return s->start <= t + 1.5 && s->end >= b - 1.5; });
  };
  for (const layout::RuleSegment* t : top) {
    for (const layout::RuleSegment* b : bottom) {
      // A rule can be in both lists when the paragraph is very low: at top 100 and height 2, a
      // rule at 101 is 1 inside both edges. The pair must also be at least 1 further apart than
      // the text is high, so 12 high text needs 13.
      if (t == b || !(b->position - t->position >= p.height + 1.0)) continue;
      if (joins(left, t->position, b->position) && joins(right, t->position, b->position)) return true;
    }
  }
  return false;
}

// Weighs runs by text length, not by number, and exactly half is enough: 10 of 20 gives true. A
// paragraph without text gives false.
bool IsMostlyMonospace(const layout::Paragraph& p) {
  std::size_t total = 0, mono = 0;
  for (const layout::TextRun& r : p.runs) {
    total += r.text.size();
    if (IsMonospaceFamily(r.font_family)) mono += r.text.size();
  }
  return total > 0 && 2 * mono >= total;
}

}  // namespace nxpdf::docx
