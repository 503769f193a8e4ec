// One line per story block, for golden block lists: the block's kind and the
// fields that place it, spaces in whole twips so that a line compares
// exactly. A paragraph shows its first run's text.
#pragma once

#include <cmath>
#include <sstream>
#include <string>
#include <type_traits>
#include <variant>
#include <vector>

#include "docx/planning/natural/story_layout.h"

namespace nxpdf::test {

// Rounds to the nearest twip, halves away from zero, so tiny floating-point differences don't
// change a golden line: 12.04 pt is 240.8 twips and prints as 241. The input must be finite, as
// llround has no defined result for NaN or infinity.
inline long long DumpTwips(double points) { return std::llround(points * 20.0); }

// Each name that is on brings its own leading space, so the result can follow a field directly and
// adds nothing when all are off. Names appear in list order, which makes that order part of the
// golden text: two set flags give " first own".
inline std::string DumpFlags(std::initializer_list<std::pair<bool, const char*>> flags) {
  std::string out;
  for (const auto& [on, name] : flags)
    if (on) out += std::string(" ") + name;
  return out;
}

// A section without flow prints cols=0, while a missing page label leaves its field out
// altogether. Page anchors reuse this text for the section they carry.
inline std::string DumpSection(const docx::SectionBreakBlock& b) {
  std::ostringstream out;
  out << "section type=" << b.section_type << " top=" << DumpTwips(b.top_margin)
      << " cols=" << (b.flow ? b.flow->column_count : 0)
      << DumpFlags({{b.use_document_margins, "first"}, {b.own_paragraph, "own"}});
  if (b.page_label) out << " label=" << b.page_label->number;
  return out.str();
}

// The branch is chosen at compile time by exact type. The chain has no final else, so a block type
// added to the variant without a branch here still compiles and prints an empty line.
inline std::string DumpStoryBlock(const docx::StoryBlock& block) {
  using namespace docx;
  std::ostringstream out;
  std::visit(
      [&](const auto& b) {
        using T = std::decay_t<decltype(b)>;
        if constexpr (std::is_same_v<T, SectionBreakBlock>) {
          out << DumpSection(b);
        } else if constexpr (std::is_same_v<T, SpacerParagraphBlock>) {
          // This spacing is printed as stored, whereas paragraphs and pictures convert theirs from
          // points through DumpTwips.
          out << "spacer before=" << b.space_before
              << DumpFlags({{b.page_break_before, "page-break"}, {b.column_break, "column-break"},
                            {b.bookmarks, "bookmarks"}});
        } else if constexpr (std::is_same_v<T, PageAnchorStartBlock>) {
          out << "anchor page=" << b.page_index << DumpFlags({{b.page_break_before, "page-break"}, {b.space_run, "space"}});
          // The brackets keep the section's fields apart from the anchor's own.
          if (b.section) out << " [" << DumpSection(*b.section) << "]";
        } else if constexpr (std::is_same_v<T, PageAnchorEndBlock>) {
          out << "anchor-end";
        } else if constexpr (std::is_same_v<T, ContentsControlBlock>) {
          out << (b.open ? "contents-open" : "contents-close");
        } else if constexpr (std::is_same_v<T, VerticalGapBlock>) {
          out << "gap";
          // A trailing p marks a chunk that starts with a page break: heights 240 and 100, the
          // second with a break, print as "gap 240 100p".
          for (const auto& chunk : b.chunks) out << " " << chunk.line_height << (chunk.page_break_before ? "p" : "");
        } else if constexpr (std::is_same_v<T, LayoutTableStartBlock>) {
          out << "layout-table";
          for (const auto w : b.grid) out << " " << w;
        } else if constexpr (std::is_same_v<T, LayoutTableEndBlock>) {
          out << "layout-table-end";
        } else if constexpr (std::is_same_v<T, LayoutCellStartBlock>) {
          out << "cell " << b.width;
        } else if constexpr (std::is_same_v<T, LayoutCellEndBlock>) {
          out << "cell-end";
        } else if constexpr (std::is_same_v<T, LayoutGapCellBlock>) {
          out << "gap-cell " << b.width;
        } else if constexpr (std::is_same_v<T, NaturalParagraphBlock>) {
          // Occupancy shows only as present or absent, so a change inside it does not alter the
          // line.
          out << "paragraph page=" << b.page_index << " before=" << DumpTwips(b.space_before)
              << DumpFlags({{b.new_page, "new-page"}, {b.page_break_before, "page-break"},
                            {b.column_start, "column-start"}, {b.lead_end, "lead-end"},
                            {b.proven_boundary, "proven"}, {b.occupancy.has_value(), "occupancy"}});
          // Both lists are tested before front() is called, which is undefined on an empty vector.
          // The piece's paragraph pointer must not be null.
          if (!b.pieces.empty() && !b.pieces.front().paragraph->runs.empty())
            out << " \"" << b.pieces.front().paragraph->runs.front().text << "\"";
        } else if constexpr (std::is_same_v<T, NaturalImageBlock>) {
          out << "picture page=" << b.page_index << " before=" << DumpTwips(b.space_before)
              << DumpFlags({{b.new_page, "new-page"}, {b.page_break_before, "page-break"},
                            {b.column_start, "column-start"}, {b.keep_with_next, "keep-next"},
                            {b.occupancy.has_value(), "occupancy"}});
        } else if constexpr (std::is_same_v<T, NaturalTableBlock>) {
          out << "table page=" << b.page_index << " indent=" << DumpTwips(b.left_indent)
              << DumpFlags({{b.occupancy.has_value(), "occupancy"}});
        } else if constexpr (std::is_same_v<T, PositionedItemBlock>) {
          // The kind is written as its number, so renumbering the kinds changes the golden lines.
          out << "item kind=" << static_cast<std::int32_t>(b.kind);
        } else if constexpr (std::is_same_v<T, GraphicGroupBlock>) {
          // Indent, spacing and carried height go out as stored, without a conversion from points.
          out << "group page=" << b.page_index << " indent=" << b.left_indent_twips << " before=" << b.before_spacing
              << " carried=" << b.carried_height << DumpFlags({{b.new_page, "new-page"}, {b.page_break, "page-break"}});
        }
      },
      block);
  return out.str();
}

// Keeps the block order, so line i describes block i. Nesting is not indented; it shows only
// through the start and end lines of tables, cells and anchors.
inline std::vector<std::string> DumpStoryBlocks(const std::vector<docx::StoryBlock>& blocks) {
  std::vector<std::string> lines;
  lines.reserve(blocks.size());
  for (const auto& block : blocks) lines.push_back(DumpStoryBlock(block));
  return lines;
}

}  // namespace nxpdf::test
