/*
 * Decides whether a page can be written as a two-column section and lists its blocks in reading
 * order: full-width text and tables above the columns, each column from left to right, then
 * full-width text and tables below. The column edges come from FindEdgeColumns; the widths and
 * gaps derived from them then decide where each paragraph and table goes. The passes over the
 * paragraphs share one record of what is placed, so their order decides which claim wins. A
 * refusal returns nullopt with the caller's flow untouched, as the section is built apart and
 * moved into it at the very end.
 */
#include "docx/positioned/column_section.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <span>

#include "docx/positioned/orderings.h"
#include "docx/positioned/region_predicates.h"
#include "docx/positioned/region_reasons.h"
#include "docx/positioned/table_geometry.h"
#include "layout/analysis/text_lines.h"

namespace nxpdf::docx {

namespace {

constexpr double kInfinity = std::numeric_limits<double>::infinity();

double Right(const layout::Paragraph& p) { return p.left + p.width; }
double Bottom(const layout::Paragraph& p) { return p.top + p.height; }

// Full-width blocks are made with column 0, so full_width and not the column tells them from
// blocks of the first column.
NativeBlock Block(FlowBlockKind kind, std::uint64_t index, std::uint64_t column, bool full_width) {
  NativeBlock block;
  block.kind = kind;
  block.index = index;
  block.column = column;
  block.full_width = full_width;
  return block;
}

// The column's text reaches down a quarter of the page at least, and one of
// its paragraphs holds three lines or more.
bool IsColumnOfBlocks(const layout::Page& page, const ColumnCandidate& column, double median, double H) {
  // The cheap height test comes before any splitting into lines. With a median size of 10 on a
  // page 800 high, the column needs 200 of text height and one paragraph at least 30 high with
  // three lines.
  if (!(column.totalHeight >= 0.25 * H)) return false;
  return std::ranges::any_of(column.members, [&](std::uint64_t i) {
    return page.paragraphs[i].height >= 3.0 * median && layout::SplitRunsIntoLines(page.paragraphs[i].runs).size() >= 3;
  });
}

}  // namespace

std::optional<std::vector<NativeBlock>> PlanColumnSection(const layout::Page& page,
                                                          const std::vector<std::string>& paragraphReasons,
                                                          const layout::PageRunBands& bands, DocumentFlow& flow) {
  const auto& paragraphs = page.paragraphs;
  const double W = page.width;
  const double H = page.height;
  // The reasons run parallel to the paragraphs, and an empty reason marks a paragraph as usable,
  // so the two lists must have equal length.
  if (paragraphs.size() != paragraphReasons.size() || !std::isfinite(W) || !(W > 0.0)) return std::nullopt;
  std::vector<std::uint64_t> usable;
  for (std::uint64_t i = 0; i < paragraphs.size(); ++i) {
    if (paragraphReasons[i].empty()) usable.push_back(i);
  }
  const std::size_t mono = static_cast<std::size_t>(
      std::count_if(usable.begin(), usable.end(), [&](std::uint64_t i) { return IsMostlyMonospace(paragraphs[i]); }));
  // A page mainly of monospace text is refused, but not on a handful of paragraphs: 4 of 8 are
  // enough to refuse, while 7 of 7 are not.
  if (usable.size() >= 8 && 2 * mono >= usable.size()) return std::nullopt;
  std::optional<layout::EdgeColumns> found = layout::FindEdgeColumns(page, usable, bands);
  if (!found) return std::nullopt;
  const double median = found->median_size;
  const double tolerance = found->tolerance;
  const std::vector<std::uint64_t>& candidates = found->candidates;
  const std::vector<ColumnCandidate>& columns = found->columns;
  const double shared_bottom = found->shared_bottom;
  const std::optional<layout::RunBand>& gutter = found->gutter;

  // These refer into the result held by found, which therefore has to live until the function
  // ends.
  const ColumnCandidate& first = columns.front();
  const ColumnCandidate& last = columns.back();
  // At least one paragraph left of the last column must share text lines with one in the last
  // column. Without such a pair the edges may be mere indents of blocks that follow one another
  // down the page.
  bool side_by_side = false;
  for (std::uint64_t a : candidates) {
    const layout::Paragraph& pa = paragraphs[a];
    if (!(pa.left >= first.left - tolerance && Right(pa) <= last.left - tolerance)) continue;
    for (std::uint64_t b : candidates) {
      const layout::Paragraph& pb = paragraphs[b];
      if (pb.left >= last.left - tolerance && ParagraphsShareTextLines(pa, pb)) {
        side_by_side = true;
        break;
      }
    }
    if (side_by_side) break;
  }
  if (!side_by_side) return std::nullopt;

  // Filled apart from the caller's flow, since many of the checks below can still refuse the page.
  DocumentFlow section;
  section.column_count = 2;
  section.left_margin = std::max(first.left, 0.0);
  for (std::size_t c = 0; c + 1 < columns.size(); ++c) {
    double width = columns[c].width;
    // The first column may reach to the gutter even if its lines are shorter. With a left edge of
    // 72, a width of 180, a gutter from 290 and the next column at 310, the width becomes 218 and
    // the gap 20.
    if (c == 0 && gutter) width = std::max(width, gutter->left - columns[c].left);
    if (width < 72.0) return std::nullopt;
    const double gap = columns[c + 1].left - columns[c].left - width;
    if (!(gap > 0.0)) return std::nullopt;
    section.column_widths.push_back(width);
    section.column_gaps.push_back(gap);
  }
  section.column_widths.push_back(last.width);
  // May come out slightly below zero when the last column passes the page edge within the
  // tolerance; the margin is clamped to zero further down.
  double section_right = W - last.left - last.width;
  if (last.width < 72.0 || section_right < -tolerance) return std::nullopt;
  // For a median size of 10 on a page 600 wide this is the larger of 120 and 150, so 150.
  const double min_width = std::max(12.0 * median, 0.25 * W);
  // A column of short lines (a listing, a code sample) is still a column
  // when its text runs down the page in blocks of several lines: it gets the
  // room before the next column up to the least width, not the width of its
  // longest line. Narrow strips of one-line labels keep their own width.
  for (std::size_t c = 0; c + 1 < columns.size(); ++c) {
    double& width = section.column_widths[c];
    if (width >= min_width || !IsColumnOfBlocks(page, columns[c], median, H)) continue;
    // The room ends short of the next column by the median size or the tolerance, whichever is
    // larger. With columns at 72 and 250, a median of 10 and a smaller tolerance, it is 168; a
    // least width of 150 fits, and the gap becomes 28.
    const double room = columns[c + 1].left - columns[c].left - std::max(tolerance, median);
    if (room < min_width) continue;
    width = min_width;
    section.column_gaps[c] = columns[c + 1].left - columns[c].left - width;
  }
  // Any column still too narrow refuses the page; this includes the last one, which the loop above
  // does not widen.
  for (double w : section.column_widths) {
    if (w < min_width) return std::nullopt;
  }
  section.right_margin = std::max(section_right, 0.0);
  double section_top = kInfinity;
  for (const ColumnCandidate& c : columns) section_top = std::min(section_top, c.top);
  section.section_tops.push_back(section_top);

  const double section_left_edge = first.left;
  const double section_right_edge = last.left + section.column_widths.back();
  double section_bottom = -kInfinity;
  for (const ColumnCandidate& c : columns) section_bottom = std::max(section_bottom, c.bottom);
  // For section edges at 72 and 540 this is 280.8, the least width at which an image, a table or a
  // closing note counts as full width.
  const double wide_span = 0.6 * (section_right_edge - section_left_edge);
  // The highest bottom edge among the wide, visible images below the columns. It serves as a limit
  // for the paragraphs under it; the image itself gets no block here.
  std::optional<double> closing_bottom;
  for (const layout::Image& image : page.images) {
    if (!HasValidImageBox(image) || image.encoded_bytes.empty()) continue;
    const double right = image.left + image.width;
    if (image.width >= wide_span && image.top >= shared_bottom - tolerance &&
        image.left <= section_left_edge + 0.5 * section.column_widths.front() &&
        right >= last.left + 0.5 * section.column_widths.back() && image.left >= -tolerance &&
        right <= W + tolerance && image.top + image.height <= H + tolerance && std::fabs(image.rotation) <= 0.5 &&
        image.opacity > 0.0 && image.blend_mode == layout::kBlendNormal) {
      const double bottom = image.top + image.height;
      if (!closing_bottom || bottom < *closing_bottom) closing_bottom = bottom;
    }
  }

  std::vector<std::uint64_t> leading, trailing;
  std::vector<std::vector<std::uint64_t>> in_column(columns.size());
  // Keeps a paragraph from being listed twice by the later passes. One that no pass places gets no
  // block.
  std::vector<bool> placed(paragraphs.size(), false);
  for (std::uint64_t i : usable) {
    const layout::Paragraph& p = paragraphs[i];
    // Text that ends above the columns either leads at full width or is left out, so the loop goes
    // on in both cases and it cannot fall into a column.
    if (Bottom(p) <= section_top + tolerance) {
      const bool spans = p.left < section_left_edge + section.column_widths.front() && Right(p) > last.left;
      bool overlapped = false;
      // The search covers all paragraphs, usable or not, since any text beside this one shows that
      // it does not have the full width to itself. Paragraphs no wider than the median size and
      // overlaps in height of up to 0.5 are ignored.
      for (std::uint64_t o = 0; o < paragraphs.size() && spans && !overlapped; ++o) {
        const layout::Paragraph& other = paragraphs[o];
        overlapped = o != i && other.width > median && other.top < Bottom(p) - 0.5 && Bottom(other) > p.top + 0.5;
      }
      if (spans && !overlapped) {
        leading.push_back(i);
        placed[i] = true;
      }
      continue;
    }
    // Tested before the columns, so that a narrow line under the closing image is not taken for
    // the end of a column.
    if (closing_bottom && p.top >= *closing_bottom - tolerance && p.left >= section_left_edge - tolerance &&
        Right(p) <= W - section_left_edge + tolerance) {
      trailing.push_back(i);
      placed[i] = true;
      continue;
    }
    std::optional<std::size_t> holder;
    int holders = 0;
    double column_left = section_left_edge;
    for (std::size_t c = 0; c < columns.size(); ++c) {
      column_left = columns[c].left;
      if (p.left >= column_left - tolerance && Right(p) <= column_left + section.column_widths[c] + tolerance) {
        ++holders;
        holder = c;
      }
    }
    // A paragraph that fits no column, or more than one within the tolerance, has no clear place
    // and stays unplaced.
    if (holders == 1 && p.top >= section_top - tolerance) {
      in_column[*holder].push_back(i);
      placed[i] = true;
    }
  }
  // Text below everything the columns hold that reaches across the gutter,
  // wide as full-width text is, closes the section at full width (a closing
  // note under two listings); a short line astride the gutter (a folio)
  // does not.
  double column_bottom = -kInfinity;
  for (const auto& list : in_column) {
    for (std::uint64_t i : list) column_bottom = std::max(column_bottom, Bottom(paragraphs[i]));
  }
  const double first_right = section_left_edge + section.column_widths.front();
  for (std::uint64_t i : usable) {
    const layout::Paragraph& p = paragraphs[i];
    if (placed[i] || Bottom(p) <= section_top + tolerance) continue;
    // Runs after all columns are filled because a column's paragraphs may reach below the bottom
    // that the candidates gave. A line that starts right of the first column or ends before the
    // last does not cross the gutter and is passed over.
    if (p.top >= std::max(section_bottom, column_bottom) - tolerance && p.left >= section_left_edge - tolerance &&
        p.left < first_right && Right(p) > last.left && Right(p) <= W - section_left_edge + tolerance &&
        p.width >= wide_span) {
      trailing.push_back(i);
      placed[i] = true;
    }
  }
  std::vector<std::uint64_t> leading_tables, trailing_tables;
  for (std::uint64_t t = 0; t < page.tables.size(); ++t) {
    const layout::LayoutTable& table = page.tables[t];
    if (!ValidateTableGeometry(table, page)) continue;
    if (!(table.left >= section_left_edge - tolerance && table.left + table.width <= section_right_edge + tolerance &&
          table.width >= wide_span)) {
      continue;
    }
    // A wide table that lies neither wholly above nor below the columns joins neither list; the
    // column pass further down looks at it again.
    if (table.top + table.height <= section_top + tolerance) {
      leading_tables.push_back(t);
    } else if (table.top >= section_bottom - tolerance) {
      trailing_tables.push_back(t);
    }
  }
  // With a full-width table below the columns, paragraphs below them that are centred on the
  // section also close it, even if they are too narrow for the test above. Those at most 1.0 wide
  // need not be centred.
  if (!trailing_tables.empty()) {
    const double centre = (section_left_edge + section_right_edge) / 2.0;
    for (std::uint64_t i : usable) {
      const layout::Paragraph& p = paragraphs[i];
      if (placed[i]) continue;
      if (p.top >= section_bottom - tolerance && p.left >= section_left_edge - tolerance &&
          Right(p) <= section_right_edge + tolerance &&
          (std::fabs(p.left + p.width / 2.0 - centre) <= std::max(median, tolerance) || p.width <= 1.0)) {
        trailing.push_back(i);
        placed[i] = true;
      }
    }
  }
  // A table that lies in one column below the section top flows in that
  // column among its paragraphs, as a paragraph there does.
  std::vector<std::vector<std::uint64_t>> tables_in_column(columns.size());
  for (std::uint64_t t = 0; t < page.tables.size(); ++t) {
    const layout::LayoutTable& table = page.tables[t];
    // Tables already listed at full width are skipped as well, so that no table gets two blocks.
    if (!ValidateTableGeometry(table, page) || table.top < section_top - tolerance) continue;
    if (std::ranges::find(leading_tables, t) != leading_tables.end() ||
        std::ranges::find(trailing_tables, t) != trailing_tables.end()) {
      continue;
    }
    std::optional<std::size_t> holder;
    int holders = 0;
    for (std::size_t c = 0; c < columns.size(); ++c) {
      if (table.left >= columns[c].left - tolerance &&
          table.left + table.width <= columns[c].left + section.column_widths[c] + tolerance) {
        ++holders;
        holder = c;
      }
    }
    if (holders == 1) tables_in_column[*holder].push_back(t);
  }
  // Each column needs a paragraph of its own; a table alone does not make a column.
  for (const auto& list : in_column) {
    if (list.empty()) return std::nullopt;
  }
  SortParagraphIndicesByTop(leading, page);
  for (auto& list : in_column) SortParagraphIndicesByTop(list, page);
  SortParagraphIndicesByTop(trailing, page);
  // A single leading paragraph without a leading table gets no block, and the top margin then
  // starts at the columns.
  if (leading.size() == 1 && leading_tables.empty()) leading.clear();

  // Paragraphs and tables are gathered separately and then merged by their top edges, so a table
  // keeps its place between the texts around it.
  auto full_width_blocks = [&](const std::vector<std::uint64_t>& ps, const std::vector<std::uint64_t>& ts) {
    std::vector<NativeBlock> blocks;
    for (std::uint64_t i : ps) blocks.push_back(Block(FlowBlockKind::kTextContainer, i, 0, true));
    for (std::uint64_t t : ts) blocks.push_back(Block(FlowBlockKind::kTable, t, 0, true));
    SortNativeBlocksByTop(blocks, page);
    return blocks;
  };
  std::vector<NativeBlock> blocks = full_width_blocks(leading, leading_tables);
  // Must be taken before the column blocks are added, as it counts the leading blocks alone.
  section.leading_full_width_entries = blocks.size();
  auto block_top = [&](const NativeBlock& b) {
    return b.kind == FlowBlockKind::kTable ? page.tables[b.index].top : paragraphs[b.index].top;
  };
  section.top_margin = blocks.empty() ? std::max(0.0, section_top) : std::max(0.0, block_top(blocks.front()));
  for (std::size_t c = 0; c < in_column.size(); ++c) {
    const std::size_t first_in_column = blocks.size();
    for (std::uint64_t i : in_column[c]) blocks.push_back(Block(FlowBlockKind::kTextContainer, i, c, false));
    if (tables_in_column[c].empty()) continue;
    for (std::uint64_t t : tables_in_column[c]) blocks.push_back(Block(FlowBlockKind::kTable, t, c, false));
    // Sorts just the blocks of this column; sorting the whole list would mix them with the column
    // beside it. A column without tables is already in order from the sort of its paragraphs.
    SortNativeBlocksByTop(std::span<NativeBlock>(blocks).subspan(first_in_column), page);
  }
  for (NativeBlock& b : full_width_blocks(trailing, trailing_tables)) blocks.push_back(b);
  if (blocks.size() < 4) return std::nullopt;
  // The last column reaches as far right as the widest full-width text, so
  // that the margins leave that text its own line width.
  double full_right = section_right_edge;
  for (const auto* list : {&leading, &trailing}) {
    for (std::uint64_t i : *list) full_right = std::max(full_right, Right(paragraphs[i]));
  }
  // With the section ending at 500 on a page 600 wide and a heading reaching 520, the last column
  // grows by 20 and the right margin becomes 80. If the widest text passes the page edge, nothing
  // is widened.
  if (full_right > section_right_edge && full_right <= W) {
    section.column_widths.back() += full_right - section_right_edge;
    section.right_margin = std::max(W - full_right, 0.0);
  }
  // The one place that writes to the caller's flow, after the last check that can refuse.
  flow = std::move(section);
  return blocks;
}

}  // namespace nxpdf::docx
