/*
 * Turns the loose text runs of a page set in columns into paragraphs that are captions, headings
 * or body text, and supplies the text and geometry tests for that. A promoted run is placed in a
 * column, then tried as a caption next to a picture or table, then as a heading, and otherwise has
 * to pass for body text. The promotion works in two passes: the first only reads the pages and may
 * refuse, the second sorts the results by column, joins heading lines and changes the pages.
 */
#include "docx/planning/flow/column_captions.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "docx/planning/flow/column_lines.h"
#include "docx/planning/flow/flow_sorts.h"
#include "docx/planning/flow/flowability.h"
#include "docx/planning/flow/paragraph_predicates.h"

namespace nxpdf::docx {
namespace {

// Digits count as separators, so "Figure3" is taken as a caption keyword while "Figures" is not.
bool IsKeywordSeparator(char c) {
  return c == ' ' || c == '\t' || c == '-' || c == '.' || c == ':' || (c >= '0' && c <= '9');
}

// The keyword, then a separator, in a text at least `minimum` bytes long.
bool HasLatinKeyword(std::string_view text, std::string_view keyword, std::size_t minimum) {
  // Callers pass a minimum one byte above the keyword's length (7 for "figure"), which keeps the
  // index keyword.size() inside the text. The size test has to stay first. A bare "Figure"
  // therefore does not match.
  return text.size() >= minimum && StartsWithAsciiFolded(text, keyword) && IsKeywordSeparator(text[keyword.size()]);
}

// A promoted paragraph and the index of its column, kept apart from the page until every page has
// passed.
struct PlacedParagraph {
  layout::Paragraph paragraph;
  std::size_t column = 0;
};

// Whether `next` is the following line of the heading `last`, in its column.
bool ContinuesColumnHeading(const PlacedParagraph& last, const PlacedParagraph& next) {
  const layout::Paragraph& q = last.paragraph;
  const layout::Paragraph& p = next.paragraph;
  if (!IsHeadingRole(p.role) || p.role != q.role || next.column != last.column) return false;
  // The heading so far may have at most two lines, so adding one more gives three, the most that
  // InferHeadingLevel accepts.
  if (BuildParagraphLines(q).size() > 2) return false;
  const layout::TextRun& a = LastRunInReadingOrder(q);
  const layout::TextRun& b = FirstRunInReadingOrder(p);
  if (!MatchRunTextStyle(a, b)) return false;
  const double gap = p.top - (q.top + q.height);
  // For 20 pt type the next line may start up to 15 pt below the heading's box; the 4 pt floor
  // serves very small type. Boxes may overlap by half a point.
  return gap >= -0.5 && gap <= std::max(0.75 * std::max(a.font_size, b.font_size), 4.0);
}

}  // namespace

// Only the text is folded, so a keyword containing a capital letter can never match. Bytes outside
// A to Z are compared as they are.
bool StartsWithAsciiFolded(std::string_view text, std::string_view lower_keyword) {
  if (text.size() < lower_keyword.size()) return false;
  for (std::size_t i = 0; i < lower_keyword.size(); ++i) {
    char c = text[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != lower_keyword[i]) return false;
  }
  return true;
}

layout::Paragraph ParagraphOfRun(const layout::TextRun& run) {
  layout::Paragraph paragraph;
  paragraph.left = run.left;
  paragraph.top = run.top;
  paragraph.width = run.width;
  paragraph.height = run.height;
  paragraph.paint_order = run.paint_order;
  paragraph.runs.push_back(run);
  return paragraph;
}

void MergeParagraphInto(layout::Paragraph& target, layout::Paragraph& next) {
  // The right and bottom edges are taken before left and top move, because the old width and
  // height count from the old corner. With spans 50 to 150 and 40 to 120 the result is left 40,
  // width 110.
  const double right = std::max(target.left + target.width, next.left + next.width);
  const double bottom = std::max(target.top + target.height, next.top + next.height);
  target.left = std::min(target.left, next.left);
  target.top = std::min(target.top, next.top);
  target.width = right - target.left;
  target.height = bottom - target.top;
  target.paint_order = std::min(target.paint_order, next.paint_order);
  // Runs are appended without sorting; the line builder orders them itself.
  for (layout::TextRun& run : next.runs) target.runs.push_back(std::move(run));
}

int ClassifyCaptionKeyword(std::string_view text) {
  const std::string_view t = TrimLineBlanks(text);
  if (HasLatinKeyword(t, "figure", 7)) return 1;
  if (HasLatinKeyword(t, "fig.", 5)) return 1;
  if (HasLatinKeyword(t, "table", 6)) return 2;
  // The CJK keywords take three bytes and need no separator, only at least one further byte.
  if (t.size() >= 4 && t.starts_with("\xE5\x9B\xBE")) return 1;  // U+56FE
  if (t.size() >= 4 && t.starts_with("\xE8\xA1\xA8")) return 2;  // U+8868
  return 0;
}

bool IsCaptionAlignedWith(const layout::Paragraph& p, double left, double width, double size) {
  const double narrower = std::min(width, p.width);
  // The comparisons are negated so that NaN is refused along with empty widths.
  if (!(narrower > 0.0)) return false;
  const double overlap = std::min(left + width, p.left + p.width) - std::max(left, p.left);
  if (!(overlap >= 0.35 * narrower)) return false;
  const double u = std::max(2.5 * size, 18.0);
  // Either edge or centre is enough. For an object from 100 to 300 and an 80 pt caption at 160 in
  // 10 pt type, the left edges differ by 60, beyond the 25 pt tolerance, but both centres lie at
  // 200.
  return std::fabs(p.left - left) <= u || std::fabs((p.left + p.width / 2) - (left + width / 2)) <= u;
}

int ClassifyCaptionParagraph(const layout::Paragraph& p, const layout::Page& page, const ColumnGrid& grid,
                             std::size_t column, double body_size) {
  const std::vector<ParagraphLine> lines = BuildParagraphLines(p);
  if (lines.size() != 1 || !std::isfinite(body_size) || !(body_size > 0.0)) return 0;
  const int keyword = ClassifyCaptionKeyword(lines[0].text);
  if (keyword == 0) return 0;
  // A line without width gets size 0 and fails the next test. With a 10 pt body, captions may be 5
  // to 12 pt.
  const double d = lines[0].right > lines[0].left ? FirstRunInReadingOrder(p).font_size : 0.0;
  if (d < 0.5 * body_size || d > 1.2 * body_size) return 0;
  const double e = std::max(0.75 * body_size, 4.0);
  const double f = std::max(2.5 * d, 18.0);
  // A figure caption sits below its picture, a table caption above its table.
  const auto captions = [&](double left, double top, double width, double height) {
    const double gap = keyword == 1 ? p.top - (top + height) : top - (p.top + p.height);
    // An object that fits no column yields an empty optional, which never equals `column`, so it
    // cannot claim a caption.
    return FindSpanColumn(left, width, grid, e) == column && gap >= -0.5 && gap <= f &&
           IsCaptionAlignedWith(p, left, width, d);
  };
  if (keyword == 1) {
    return std::ranges::any_of(page.images,
                               [&](const layout::Image& i) { return captions(i.left, i.top, i.width, i.height); })
               ? 1
               : 0;
  }
  return std::ranges::any_of(page.tables,
                             [&](const layout::LayoutTable& t) { return captions(t.left, t.top, t.width, t.height); })
             ? 2
             : 0;
}

bool PromoteLooseRunsToParagraphs(Document& document, const ColumnGrid& grid, const layout::TextRun& reference_run) {
  const double b = reference_run.font_size;
  const double h = std::max(0.75 * b, 4.0);
  std::vector<std::vector<PlacedParagraph>> promoted(document.pages.size());
  std::vector<std::vector<layout::TextRun>> remaining(document.pages.size());
  for (std::size_t page_index = 0; page_index < document.pages.size(); ++page_index) {
    const layout::Page& page = document.pages[page_index];
    for (const layout::TextRun& run : page.text_runs) {
      // One run that cannot flow, or whose paint order is 0, refuses the whole document.
      if (!IsFlowableRun(run) || run.paint_order == 0) return false;
      const std::optional<std::size_t> column = FindSpanColumn(run.left, run.width, grid, h);
      if (!column) {
        remaining[page_index].push_back(run);
        continue;
      }
      layout::Paragraph paragraph = ParagraphOfRun(run);
      const int caption = ClassifyCaptionParagraph(paragraph, page, grid, *column, b);
      if (caption == 1) {
        paragraph.role = "Caption";
      } else if (caption == 2) {
        paragraph.role = "TableCaption";
      } else if (const int level = InferHeadingLevel(paragraph, b); level == 0) {
        const double column_left = grid.column_lefts[*column];
        // A run that is neither caption nor heading must match the reference style, end a sentence
        // and start at the column's left edge. Anything else could be a fragment of a longer
        // paragraph, so the promotion gives up.
        if (!MatchRunTextStyle(reference_run, run) || !EndsSentence(run.text) ||
            !(std::fabs(run.left - column_left) <= h)) {
          return false;
        }
      } else {
        paragraph.role = HeadingRoleName(level);
        const double column_centre = grid.column_lefts[*column] + ColumnWidthAt(grid, *column) / 2;
        // A heading whose centre lies within 8 pt of the column's centre, for a 10 pt body, is
        // marked as centred.
        if (std::fabs(paragraph.left + paragraph.width / 2 - column_centre) <= std::max(0.8 * b, 6.0)) {
          paragraph.runs.front().alignment = 1;
        }
      }
      promoted[page_index].push_back({std::move(paragraph), *column});
    }
    // Refusing here costs nothing, since so far only copies were filled.
    if (!remaining[page_index].empty() && (page_index != 0 || remaining[page_index].size() > 1)) return false;
  }
  // Every page can be promoted: from here on the pages change.
  for (std::size_t page_index = 0; page_index < document.pages.size(); ++page_index) {
    std::vector<PlacedParagraph>& placed = promoted[page_index];
    std::vector<std::uint64_t> order(placed.size());
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
    // Column comes first, then top, then left, with paint order as the last tie-break, so a
    // heading's lines in one column become neighbours for the joining below.
    SortStably(std::span<std::uint64_t>(order), [&](std::uint64_t ia, std::uint64_t ib) {
      const PlacedParagraph& a = placed[ia];
      const PlacedParagraph& c = placed[ib];
      if (a.column != c.column) return a.column < c.column;
      const layout::Paragraph& pa = a.paragraph;
      const layout::Paragraph& pc = c.paragraph;
      if (std::fabs(pa.top - pc.top) > 0.5) return pa.top < pc.top;
      if (std::fabs(pa.left - pc.left) > 0.5) return pa.left < pc.left;
      return pa.paint_order < pc.paint_order;
    });
    std::vector<PlacedParagraph> output;
    output.reserve(placed.size());
    for (std::uint64_t i : order) {
      // The comparison is with the last output, which may already hold joined lines, so a
      // three-line heading grows step by step.
      if (!output.empty() && ContinuesColumnHeading(output.back(), placed[i])) {
        MergeParagraphInto(output.back().paragraph, placed[i].paragraph);
      } else {
        output.push_back(std::move(placed[i]));
      }
    }
    layout::Page& page = document.pages[page_index];
    page.text_runs = std::move(remaining[page_index]);
    // New paragraphs go after the existing ones; undoing the promotion by the old counts depends
    // on that.
    for (PlacedParagraph& p : output) page.paragraphs.push_back(std::move(p.paragraph));
  }
  return true;
}

}  // namespace nxpdf::docx
