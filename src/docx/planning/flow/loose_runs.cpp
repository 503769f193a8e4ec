/*
 * Turns runs that lie loose on a page into paragraphs and can undo this. A body paragraph found in
 * the document first gives the measure for column edges and text size. The runs of a page are then
 * sorted, cut into lines, cut again at wide gaps, and classed as caption, heading or body text.
 * The new paragraphs wait in a side buffer until the pages with loose runs have all succeeded; the
 * document and the backup change after that, and restoring uses the backup up.
 */
#include "docx/planning/flow/loose_runs.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <numeric>
#include <utility>

#include "docx/planning/flow/column_captions.h"
#include "docx/planning/flow/column_lines.h"
#include "docx/planning/flow/flow_sorts.h"
#include "docx/planning/flow/paragraph_predicates.h"
#include "layout/analysis/structure/link_regions.h"

namespace nxpdf::docx {

namespace {

bool Finite(double v) { return std::isfinite(v); }

bool IsAnyHeadingRole(std::string_view role) {
  static constexpr std::array<std::string_view, 7> kRoles = {"H", "H1", "H2", "H3", "H4", "H5", "H6"};
  return std::find(kRoles.begin(), kRoles.end(), role) != kRoles.end();
}

// A loose run that can be body text of a flowing paragraph.
bool IsConvertibleRun(const layout::TextRun& run) {
  // One run that fails here stops the conversion of the whole document, not just of its page.
  return run.semantic_path.empty() && !run.container_wrap && !run.container_fill.present &&
         !run.container_border.present && !run.is_annotation_text && Finite(run.left) && Finite(run.top) &&
         Finite(run.width) && Finite(run.height) && Finite(run.font_size) && run.width > 0.0 && run.height > 0.0 &&
         std::fabs(run.rotation) <= 0.5;
}

// Passing the same value twice asks for a single alignment. A paragraph without runs answers true.
bool AllAlignments(const layout::Paragraph& paragraph, std::int32_t a, std::int32_t b) {
  return std::all_of(paragraph.runs.begin(), paragraph.runs.end(),
                     [a, b](const layout::TextRun& run) { return run.alignment == a || run.alignment == b; });
}

// One paragraph from a segment of a line: its box, its smallest paint order
// and copies of its runs in segment order.
layout::Paragraph ParagraphFromSegment(const layout::Page& page, std::span<const std::uint64_t> segment) {
  // The segment must not be empty, or the box would stay infinite. Runs at left 72, width 30 and
  // left 110, width 40 give a box from 72 to 150.
  layout::Paragraph paragraph;
  double left = std::numeric_limits<double>::infinity(), top = left;
  double right = -left, bottom = -left;
  std::uint64_t paint_order = std::numeric_limits<std::uint64_t>::max();
  paragraph.runs.reserve(segment.size());
  for (const std::uint64_t index : segment) {
    const auto& run = page.text_runs[index];
    left = std::min(left, run.left);
    top = std::min(top, run.top);
    right = std::max(right, run.left + run.width);
    bottom = std::max(bottom, run.top + run.height);
    paint_order = std::min(paint_order, run.paint_order);
    // Copied, since a later run or page may still fail and the page must then keep its runs.
    paragraph.runs.push_back(run);
  }
  paragraph.left = left;
  paragraph.top = top;
  paragraph.width = right - left;
  paragraph.height = bottom - top;
  paragraph.paint_order = paint_order;
  return paragraph;
}

// Role and acceptance of one new paragraph (steps 5 and 6).
bool AssignRole(layout::Paragraph& paragraph, const layout::Page& page, const BodyTemplate& body) {
  const int caption = ClassifyCaptionByPlacement(paragraph, page);
  if (caption == 1) paragraph.role = "Caption";
  if (caption == 2) paragraph.role = "TableCaption";
  // A caption is never tested as a heading.
  const int level = caption == 0 ? InferBodyHeadingLevel(paragraph, body) : 0;
  if (level > 0) {
    paragraph.role = HeadingRoleName(level);
    // Left-aligned runs whose box sits in the middle of the column are marked as centred, so the
    // heading keeps its place when it flows.
    if (ClassifyBodyAlignment(paragraph, body) == 2) {
      for (auto& run : paragraph.runs) run.alignment = 1;
    }
  }
  if (!IsPlainParagraphGeometry(paragraph, page)) return false;
  // Captions may mix left and centred runs, headings must fit the column, and other text must be
  // left-aligned throughout.
  if (caption != 0) {
    if (!AllAlignments(paragraph, 0, 1)) return false;
  } else if (level > 0) {
    if (ClassifyBodyAlignment(paragraph, body) == 0) return false;
  } else if (!AllAlignments(paragraph, 0, 0)) {
    return false;
  }
  return IsClosedParagraph(paragraph);
}

}  // namespace

// The first matching paragraph supplies the left edge and the text size, while the right edge is
// the furthest one among the matches in the document. The result points into the document's
// paragraphs and is valid until they change.
BodyTemplate FindBodyTemplate(const Document& document, std::string_view role) {
  BodyTemplate body;
  body.column_right = -std::numeric_limits<double>::infinity();
  for (const auto& page : document.pages) {
    for (const auto& paragraph : page.paragraphs) {
      if (paragraph.role != role || !IsPlainParagraphGeometry(paragraph, page)) continue;
      if (role == "LI" && (paragraph.list_kind == layout::ListKind::kNone || paragraph.list_id == 0)) continue;
      if (body.paragraph == nullptr) {
        body.paragraph = &paragraph;
        body.run = &FirstRunByBaseline(paragraph);
      }
      body.column_right = std::max(body.column_right, paragraph.left + paragraph.width);
    }
  }
  body.found = body.paragraph != nullptr && Finite(body.column_right);
  return body;
}

// Returns 0 for no fit, 1 for text at the left edge and 2 for text centred in the column. The
// template must have been found, because its pointers are read at once.
int ClassifyBodyAlignment(const layout::Paragraph& paragraph, const BodyTemplate& body) {
  // 9.6 pt at a 12 pt body size; the floor of 6 applies below 7.5 pt.
  const double t = std::max(0.8 * body.run->font_size, 6.0);
  const double column_left = body.paragraph->left;
  const double column_right = body.column_right;
  const bool left_case = AllAlignments(paragraph, 0, 0);
  if (!left_case && !AllAlignments(paragraph, 1, 1)) return 0;
  if (paragraph.left < column_left - t || paragraph.left + paragraph.width > column_right + t) return 0;
  if (left_case && std::fabs(paragraph.left - column_left) <= t) return 1;
  // Left-aligned text that misses the left edge gets here too. In a column from 72 to 540 the
  // centre is 306, so a paragraph at left 206 with width 200 is centred.
  const double centre = column_left + (column_right - column_left) / 2.0;
  return std::fabs(paragraph.left + paragraph.width / 2.0 - centre) <= t ? 2 : 0;
}

int InferBodyHeadingLevel(const layout::Paragraph& paragraph, const BodyTemplate& body) {
  const auto lines = BuildBaselineLines(paragraph);
  if (lines.empty() || lines.size() > 3 || ClassifyBodyAlignment(paragraph, body) == 0) return 0;
  std::size_t length = 0;
  double largest = 0.0;
  for (const auto& line : lines) {
    const std::string_view text = TrimLineBlanks(line.text);
    // Limits are in bytes, per line here and for the sum below: three lines of 200 pass one by one
    // but fail together at 600. A line that ends a sentence rules out a heading.
    if (text.empty() || text.size() > 256 || EndsSentence(text)) return 0;
    length += text.size();
    largest = std::max(largest, line.size);
  }
  if (length > 512) return 0;
  const double base = body.run->font_size;
  if (!Finite(largest) || !(largest > 0.0) || !Finite(base) || !(base > 0.0)) return 0;
  bool all_bold = true;
  for (const auto& run : paragraph.runs) {
    // Sizes may differ by a fifth at most: beside 20 pt text, a 15 pt run fails because the limit
    // is 16. The negated form also refuses NaN.
    if (!(run.font_size >= 0.8 * largest)) return 0;
    all_bold = all_bold && run.bold;
  }
  // The level depends on the size relative to body text, so 18 pt over 12 pt is passed on as 1.5,
  // and on whether the runs are all bold.
  return HeadingLevelForSize(largest / base, all_bold);
}

bool ContinuesHeading(const layout::Paragraph& previous, const layout::Paragraph& next, const BodyTemplate& body) {
  if (!IsAnyHeadingRole(previous.role) || next.role != previous.role) return false;
  // With at most two lines so far, adding one more stays within the three lines allowed for a
  // heading.
  if (previous.runs.empty() || next.runs.empty() || BuildBaselineLines(previous).size() > 2) return false;
  if (ClassifyBodyAlignment(previous, body) != ClassifyBodyAlignment(next, body)) return false;
  const auto& last = LastRunByBaseline(previous);
  const auto& first = FirstRunByBaseline(next);
  if (!MatchRunTextStyle(last, first)) return false;
  // At 16 pt the gap may be up to 12 pt. Two segments of the same line overlap in height, which
  // makes the gap clearly negative, so they stay separate.
  const double gap = next.top - (previous.top + previous.height);
  return gap >= -0.5 && gap <= std::max(0.75 * std::max(last.font_size, first.font_size), 4.0);
}

// Returns 1 for a figure, 2 for a table and 0 otherwise. A separator or digit must follow the
// keyword: "Table 3" gives 2, "Tables" gives 0.
int DetectCaptionKeyword(std::string_view text) {
  const auto start = text.find_first_not_of(" \t\r\n");
  if (start == std::string_view::npos) return 0;
  text = text.substr(start);
  const std::size_t n = text.size();
  const auto starts_folded = [text](std::string_view keyword) {
    if (text.size() < keyword.size()) return false;
    for (std::size_t i = 0; i < keyword.size(); ++i) {
      char c = text[i];
      // Folds ASCII letters only, so the keywords passed in must be lower case.
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
      if (c != keyword[i]) return false;
    }
    return true;
  };
  const auto separated = [text](std::size_t at) {
    const char c = text[at];
    return c == ' ' || c == '\t' || c == '-' || c == '.' || c == ':' || (c >= '0' && c <= '9');
  };
  // The length must exceed the keyword's, so that the character after it exists before it is read.
  if (n > 6 && starts_folded("figure") && separated(6)) return 1;
  if (n > 4 && starts_folded("fig.") && separated(4)) return 1;
  if (n > 5 && starts_folded("table") && separated(5)) return 2;
  const auto cjk_separated = [text](std::size_t at) {
    // Without the cast, bytes from 0x80 up would be negative where char is signed and the last
    // comparison would fail.
    const auto c = static_cast<unsigned char>(text[at]);
    return c == ' ' || c == '\t' || (c >= '0' && c <= '9') || c >= 0x80;
  };
  // The character takes three bytes in UTF-8, so offset 3 is the first byte after it.
  if (n > 3 && text.starts_with("\u56FE") && cjk_separated(3)) return 1;
  if (n > 3 && text.starts_with("\u8868") && cjk_separated(3)) return 2;
  return 0;
}

// The keyword alone is not enough: a figure caption must stand just below a picture and a table
// caption just above a table, and both must be a single line.
int ClassifyCaptionByPlacement(const layout::Paragraph& paragraph, const layout::Page& page) {
  const auto lines = BuildBaselineLines(paragraph);
  if (lines.size() != 1) return 0;
  const int keyword = DetectCaptionKeyword(lines.front().text);
  if (keyword == 0) return 0;
  const double size = lines.front().size;
  // 25 pt for 10 pt text; below 7.2 pt the floor of 18 applies.
  const double reach = std::max(2.5 * size, 18.0);
  if (keyword == 1) {
    for (const auto& picture : page.images) {
      const double gap = paragraph.top - (picture.top + picture.height);
      if (gap >= -0.5 && gap <= reach && IsCaptionAlignedWith(paragraph, picture.left, picture.width, size)) return 1;
    }
    return 0;
  }
  for (const auto& table : page.tables) {
    const double gap = table.top - (paragraph.top + paragraph.height);
    if (gap >= -0.5 && gap <= reach && IsCaptionAlignedWith(paragraph, table.left, table.width, size)) return 2;
  }
  return 0;
}

// On false, `out` may hold part of the page and must be discarded.
bool BuildPageParagraphsFromRuns(const layout::Page& page, const BodyTemplate& body,
                                 std::vector<layout::Paragraph>& out) {
  const auto& runs = page.text_runs;
  std::vector<std::uint64_t> order(runs.size());
  std::iota(order.begin(), order.end(), std::uint64_t{0});
  SortLooseRuns(page, order);

  // Lines: each a range of `order`, started by its first run.
  std::vector<std::pair<std::size_t, std::size_t>> lines;
  for (std::size_t i = 0; i < order.size(); ++i) {
    const auto& run = runs[order[i]];
    if (!IsConvertibleRun(run)) return false;
    if (!lines.empty()) {
      // The run is compared with the latest line alone, so the sort must have put the runs of a
      // line next to each other.
      const auto& first = runs[order[lines.back().first]];
      const double reach = std::max(0.2 * std::min(run.font_size, first.font_size), 0.75);
      if (std::fabs(run.top - first.top) <= reach) {
        lines.back().second = i + 1;
        continue;
      }
    }
    lines.emplace_back(i, i + 1);
  }

  for (const auto& [begin, end] : lines) {
    const std::span<std::uint64_t> line(order.data() + begin, end - begin);
    // Reorders `order` within this line's range, so the ranges of the other lines stay valid.
    SortLineRuns(page, line);
    for (std::size_t at = 0; at < line.size();) {
      double right = runs[line[at]].left + runs[line[at]].width;
      double size = runs[line[at]].font_size;
      std::size_t stop = at + 1;
      // A wider gap starts a new paragraph. At 10 pt the limit is 30 pt: after text ending at 200,
      // a run at 225 joins and one at 235 does not. The right edge is a running maximum, so a
      // short run inside a wide one does not pull it back.
      while (stop < line.size() && runs[line[stop]].left - right <= std::max(3.0 * size, 24.0)) {
        right = std::max(right, runs[line[stop]].left + runs[line[stop]].width);
        size = std::max(size, runs[line[stop]].font_size);
        ++stop;
      }
      layout::Paragraph paragraph = ParagraphFromSegment(page, line.subspan(at, stop - at));
      at = stop;
      if (!AssignRole(paragraph, page, body)) return false;
      // Only the paragraph added last can take the new one in, which joins headings set over
      // several lines.
      if (IsAnyHeadingRole(paragraph.role) && !out.empty() && ContinuesHeading(out.back(), paragraph, body)) {
        MergeParagraphInto(out.back(), paragraph);
      } else {
        out.push_back(std::move(paragraph));
      }
    }
  }
  return !out.empty();
}

// Works in two passes: the first builds and may fail, the second changes the document and cannot
// refuse. A false result therefore leaves both document and backup as they were.
bool ConvertLooseRunsToParagraphs(Document& document, LooseRunBackup& backup) {
  auto& pages = document.pages;
  const bool any_loose =
      std::any_of(pages.begin(), pages.end(), [](const layout::Page& page) { return !page.text_runs.empty(); });
  BodyTemplate body = FindBodyTemplate(document, "P");
  if (!body.found) body = FindBodyTemplate(document, "LI");
  // Without loose runs no template is needed, and the call succeeds without changing a page.
  if (any_loose && !body.found) return false;

  std::vector<std::vector<layout::Paragraph>> created(pages.size());
  for (std::size_t i = 0; i < pages.size(); ++i) {
    const auto& page = pages[i];
    if (page.text_runs.empty()) continue;
    if (page.raster_composition || !page.shapes.empty() || !page.attachments.empty()) return false;
    if (!layout::VerifyRunRegionCoverage(page)) return false;
    if (std::any_of(page.paragraphs.begin(), page.paragraphs.end(),
                    [](const layout::Paragraph& p) { return p.structure_order != 0; })) {
      return false;
    }
    if (!BuildPageParagraphsFromRuns(page, body, created[i])) return false;
  }

  // The template points into the pages; nothing reads it from here on.
  backup.paragraph_counts.clear();
  backup.runs.clear();
  backup.paragraph_counts.reserve(pages.size());
  backup.runs.resize(pages.size());
  for (std::size_t i = 0; i < pages.size(); ++i) {
    auto& page = pages[i];
    // Taken before the new paragraphs are appended, and for unconverted pages too, since restoring
    // expects one count per page.
    backup.paragraph_counts.push_back(page.paragraphs.size());
    if (created[i].empty()) continue;
    backup.runs[i] = std::move(page.text_runs);
    // A moved-from vector has no guaranteed content, so it is emptied explicitly.
    page.text_runs.clear();
    for (auto& paragraph : created[i]) page.paragraphs.push_back(std::move(paragraph));
  }
  return true;
}

void RestoreLooseRuns(Document& document, LooseRunBackup& backup) {
  auto& pages = document.pages;
  // A backup that does not fit the page count is dropped without restoring. It is cleared in
  // either case, so a second call changes nothing.
  if (!pages.empty() && backup.paragraph_counts.size() == pages.size() && backup.runs.size() == pages.size()) {
    for (std::size_t i = 0; i < pages.size(); ++i) {
      auto& paragraphs = pages[i].paragraphs;
      // Cuts back to the old count, which relies on the original paragraphs still standing in
      // front.
      if (paragraphs.size() > backup.paragraph_counts[i]) {
        paragraphs.erase(paragraphs.begin() + static_cast<std::ptrdiff_t>(backup.paragraph_counts[i]),
                         paragraphs.end());
      }
      // Unconverted pages get an empty list back, which is what they had, because a page with
      // loose runs either yields paragraphs or stops the conversion.
      pages[i].text_runs = std::move(backup.runs[i]);
    }
  }
  backup.paragraph_counts.clear();
  backup.runs.clear();
}

}  // namespace nxpdf::docx
