/*
 * Decides whether the paragraphs, pictures and tables of an untagged document fit one body column
 * well enough to flow as a story. Each of the three checks works out that column afresh from the
 * document's body template, so they share no state and can run in any order. Paragraphs are held
 * to the column's type and edges. Pictures and tables pass through one common frame for size,
 * place, overlap and stacking, with a predicate for what differs between them. The order lists
 * give, page by page, the indices of the paragraphs to judge, and the first misfit refuses the
 * whole document.
 */
#include "docx/planning/flow/untagged_checks.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>
#include <span>
#include <type_traits>
#include <string_view>

#include "docx/planning/flow/column_lines.h"
#include "docx/planning/flow/flow_sorts.h"
#include "docx/planning/flow/loose_runs.h"
#include "docx/planning/flow/paragraph_predicates.h"
#include "docx/positioned/table_geometry.h"

namespace nxpdf::docx {

namespace {

// The body column the checks measure against.
struct Column {
  BodyTemplate body;
  double left = 0.0;
  double right = 0.0;
  double width = 0.0;
  double size = 0.0;  // body font size
};

// Plain paragraphs supply the template where they can; list items stand in when there are none to
// use. Without either there is nothing to measure against, and every check refuses.
std::optional<Column> BodyColumn(const Document& document) {
  Column column;
  column.body = FindBodyTemplate(document, "P");
  if (!column.body.found) column.body = FindBodyTemplate(document, "LI");
  if (!column.body.found) return std::nullopt;
  column.left = column.body.paragraph->left;
  column.right = column.body.column_right;
  column.width = column.right - column.left;
  column.size = column.body.run->font_size;
  return column;
}

// Alignment 1 passes only where centring is allowed. An empty run list would pass as well, so
// CheckParagraph refuses that case beforehand.
bool AllAligned(const layout::Paragraph& paragraph, bool centre_allowed) {
  return std::all_of(paragraph.runs.begin(), paragraph.runs.end(), [centre_allowed](const layout::TextRun& run) {
    return run.alignment == 0 || (centre_allowed && run.alignment == 1);
  });
}

// Left-aligned with the column or centred in it, within `tolerance`, and not
// sticking out of it by more.
bool SitsInColumn(const Column& column, double left, double width, double tolerance) {
  // In a column from 72 to 540 with tolerance 9, an object 200 wide at 206 passes because its
  // centre is 306, the same as the column's. At 150 it fails: its centre is 56 off and its left
  // edge 78.
  if (left < column.left - tolerance || left + width > column.right + tolerance) return false;
  return std::fabs(left - column.left) <= tolerance ||
         std::fabs(left + width / 2.0 - (column.left + column.width / 2.0)) <= tolerance;
}

// Boxes that share 0.5 or less at an edge count as touching, not overlapping: one ending at 150
// and one starting at 149.6 are apart.
bool OverlapsVertically(double top, double height, double other_top, double other_height) {
  return top < other_top + other_height - 0.5 && other_top < top + height - 0.5;
}

bool CheckListParagraph(const layout::Paragraph& q, const layout::TextRun& r, const Column& column, double d) {
  if (q.role != "LI" || q.list_id == 0 || q.list_number == 0) return false;
  const double indent = q.list_indent;
  // Written as a negated range so that an indent that is not a number is refused too.
  if (!(indent >= 4.0 && indent <= 72.0)) return false;
  if (!AllAligned(q, false) || !MatchRunTextStyle(*column.body.run, r)) return false;
  const std::uint64_t level = q.list_level;
  if (level == 0) {
    if (!(std::fabs(q.left - column.left) <= d)) return false;
  } else if (level <= 8) {
    // Nested items may start anywhere from just inside the column to 72 per level. At level 2,
    // with the column at 72 and d at 4.2, that is 71.8 to 220.2.
    if (!(q.left >= column.left + 4.0 - d && q.left <= column.left + 72.0 * static_cast<double>(level) + d)) {
      return false;
    }
  } else {
    return false;
  }
  // The first run must begin where the indent puts it, and the item may not stick out on the
  // right.
  return std::fabs(r.left - (q.left + indent)) <= d && q.left + q.width <= column.right + d;
}

bool CheckParagraph(const layout::Paragraph& q, const Column& column) {
  if (q.structure_order != 0 || q.runs.empty()) return false;
  const layout::TextRun& r = FirstRunByBaseline(q);
  // The larger of the two type sizes sets the tolerance: at size 12 edges may differ by 4.2, and
  // never by less than 3.
  const double s = std::max(r.font_size, column.size);
  const double d = std::max(0.35 * s, 3.0);
  if (q.list_kind != layout::ListKind::kNone) return CheckListParagraph(q, r, column, d);
  const std::string_view role = q.role;
  if (role == "Caption" || role == "TableCaption") {
    if (!AllAligned(q, true)) return false;
    // Captions need not match the body style, only stay near its size: a body of 10 takes captions
    // from 5 to 12.
    if (!(r.font_size >= 0.5 * column.size && r.font_size <= 1.2 * column.size)) return false;
    return SitsInColumn(column, q.left, q.width, std::max(0.8 * column.size, 6.0));
  }
  static constexpr std::array<std::string_view, 7> kHeadings = {"H", "H1", "H2", "H3", "H4", "H5", "H6"};
  if (std::find(kHeadings.begin(), kHeadings.end(), role) != kHeadings.end()) {
    // The role alone is not enough: the level inferred against the body template must name the
    // same heading.
    const int level = InferBodyHeadingLevel(q, column.body);
    return level != 0 && role == HeadingRoleName(level);
  }
  if (role != "P") return false;
  if (!AllAligned(q, false) || !MatchRunTextStyle(*column.body.run, r)) return false;
  if (!(std::fabs(q.left - column.left) <= d)) return false;
  // A paragraph that stops well short of the right edge must read as closed. At size 12 a gap of
  // up to 36 needs no such proof.
  return column.right - (q.left + q.width) <= std::max(3.0 * s, 24.0) || IsClosedParagraph(q);
}

// The frame shared by pictures and tables: size, place in the column, no
// listed paragraph beside the object, and objects stacked without overlap.
template <typename Object>
bool CheckObjectsOfPage(const layout::Page& page, std::span<const std::uint64_t> order, const Column& column,
                        const std::vector<Object>& objects, bool needs_text_around, auto&& plain) {
  // A page without objects passes before its order list is looked at; one with objects needs at
  // least two listed paragraphs, even where text around them is not required.
  if (objects.empty()) return true;
  if (order.size() < 2) return false;
  const double w = std::max(0.75 * column.size, 4.0);
  for (const auto& object : objects) {
    if (!plain(object)) return false;
    // On a page 792 high with a column 468 wide, an object may be up to 514.8 high and must be at
    // least 163.8 wide.
    if (!(object.height <= 0.65 * page.height) || !(object.width >= 0.35 * column.width)) return false;
    if (!SitsInColumn(column, object.left, object.width, w)) return false;
    bool above = false, below = false;
    for (const std::uint64_t index : order) {
      if (index >= page.paragraphs.size()) return false;
      const auto& p = page.paragraphs[index];
      // One listed paragraph level with the object is enough to refuse, however far to the side it
      // lies, since a single column cannot set them next to each other.
      if (OverlapsVertically(object.top, object.height, p.top, p.height)) return false;
      above = above || p.top + p.height <= object.top + 0.5;
      below = below || p.top >= object.top + object.height - 0.5;
    }
    if (needs_text_around && (!above || !below)) return false;
  }
  // Sorting pointers leaves the page's own list, and so the indices into it, as they were.
  std::vector<const Object*> sorted;
  sorted.reserve(objects.size());
  for (const auto& object : objects) sorted.push_back(&object);
  if constexpr (std::is_same_v<Object, layout::Image>) {
    SortPicturesByPosition(sorted);
  } else {
    SortTablesByPosition(sorted);
  }
  // Once sorted by position, each object is compared with the one before it. After one that ends
  // at 300, the next may start at 299.6 but not at 299.4.
  for (std::size_t i = 1; i < sorted.size(); ++i) {
    if (!(sorted[i - 1]->top + sorted[i - 1]->height <= sorted[i]->top + 0.5)) return false;
  }
  return true;
}

std::optional<Column> ObjectColumn(const Document& document) {
  auto column = BodyColumn(document);
  // The width must be positive, or the minimum share of it would let objects of any width through.
  if (!column || !std::isfinite(column->width) || !(column->width > 0.0)) return std::nullopt;
  return column;
}

// The object frame over every page: `objects_of` names a page's pictures or
// tables, `plain` judges one of them on its page.
template <typename ObjectsOf, typename Plain>
bool CheckObjectsOfDocument(const Document& document, const PageOrderLists& order_lists, ObjectsOf objects_of,
                            bool needs_text_around, Plain plain) {
  // The column is required even if no page holds an object, so a document without a usable one is
  // refused here as well.
  const auto column = ObjectColumn(document);
  if (!column) return false;
  for (std::size_t i = 0; i < document.pages.size(); ++i) {
    const auto& page = document.pages[i];
    // A page without a list gets an empty one, which refuses the page if it has objects.
    const std::span<const std::uint64_t> order =
        i < order_lists.size() ? std::span<const std::uint64_t>(order_lists[i]) : std::span<const std::uint64_t>();
    const auto plain_here = [&](const auto& object) { return plain(page, object); };
    if (!CheckObjectsOfPage(page, order, *column, objects_of(page), needs_text_around, plain_here)) return false;
  }
  return true;
}

}  // namespace

namespace untagged {

bool IsPlainPicture(const layout::Image& picture, const layout::Page& page) {
  static constexpr std::array<std::string_view, 5> kFormats = {"png", "jpg", "jpeg", "tif", "tiff"};
  // Format names are compared as they stand, so the same name in capitals is refused.
  if (std::find(kFormats.begin(), kFormats.end(), picture.format) == kFormats.end()) return false;
  if (picture.encoded_bytes.empty()) return false;
  const auto& p = picture;
  // This must come before the range tests: a left edge that is not a number would slip through a
  // plain less-than.
  if (!std::isfinite(p.left) || !std::isfinite(p.top) || !std::isfinite(p.width) || !std::isfinite(p.height) ||
      !std::isfinite(p.opacity)) {
    return false;
  }
  if (p.left < -0.5 || p.top < -0.5 || !(p.width > 0.0) || !(p.height > 0.0)) return false;
  if (p.left + p.width > page.width + 0.5 || p.top + p.height > page.height + 0.5) return false;
  // A partly transparent picture passes, a fully transparent one does not.
  return p.opacity > 0.0 && p.opacity <= 1.0 && std::fabs(p.rotation) <= 0.5 && p.blend_mode == layout::kBlendNormal;
}

}  // namespace untagged

bool CheckUntaggedBodyParagraphs(const Document& document, const PageOrderLists& order_lists) {
  const auto column = BodyColumn(document);
  if (!column) return false;
  for (std::size_t i = 0; i < document.pages.size() && i < order_lists.size(); ++i) {
    const auto& page = document.pages[i];
    for (const std::uint64_t index : order_lists[i]) {
      // The bound is tested first, so an index beyond the page's paragraphs refuses the document
      // instead of reading past the list.
      if (index >= page.paragraphs.size() || !CheckParagraph(page.paragraphs[index], *column)) return false;
    }
  }
  return true;
}

bool CheckUntaggedPictures(const Document& document, const PageOrderLists& order_lists) {
  // Pictures must have listed text both above and below them on their page, so one at the very top
  // or foot is refused.
  return CheckObjectsOfDocument(
      document, order_lists, [](const layout::Page& page) -> const auto& { return page.images; }, true,
      [](const layout::Page& page, const layout::Image& picture) { return untagged::IsPlainPicture(picture, page); });
}

bool CheckUntaggedTables(const Document& document, const PageOrderLists& order_lists) {
  // A table needs no text around it, but no picture beside it either.
  const auto plain = [](const layout::Page& page, const layout::LayoutTable& table) {
    if (!ValidateTableGeometry(table, page)) return false;
    // Only the vertical extents are compared, so a picture off to one side of the table refuses it
    // just as one on top of it would.
    return std::none_of(page.images.begin(), page.images.end(), [&table](const layout::Image& picture) {
      return OverlapsVertically(table.top, table.height, picture.top, picture.height);
    });
  };
  return CheckObjectsOfDocument(
      document, order_lists, [](const layout::Page& page) -> const auto& { return page.tables; }, false, plain);
}

}  // namespace nxpdf::docx
