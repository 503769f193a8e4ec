// Paragraphs and tables that keep their exact place on the page as floating
// text boxes holding real Word paragraphs and tables, so their text stays
// editable where it cannot flow with the body.
#pragma once

#include <cstdint>
#include <map>

#include "docx/planning/natural/layout_group.h"
#include "docx/planning/natural/table_plan.h"
#include "docx/write/word_xml_stream.h"
#include "layout/page.h"

namespace nxpdf::docx {

// A source run as a positioned box without a width plan.
void WriteUnplannedRunBox(WordXmlStream& stream, const layout::TextRun& run, std::uint32_t id,
                          std::uint32_t relative_height);

// Writes the paragraph as the group says: one box per run, one box per
// child paragraph, or one box for the whole paragraph; background shapes of
// its runs go behind the text first. A list label written box by box
// stands in boxes of its own before the runs' boxes. `id` names the first object, every
// further one takes the next value of `drawing_id`. `numbering_id` is the
// Word numId of its list (0 for none). A group short of run boxes or child
// groups throws std::out_of_range.
void WriteParagraphTextBox(WordXmlStream& stream, const layout::Paragraph& paragraph, std::uint32_t id,
                           std::uint32_t relative_height, std::int32_t numbering_id,
                           const std::map<const layout::Image*, std::uint64_t>& picture_ids, std::uint32_t& drawing_id,
                           const NaturalLayoutGroup& group);

// One box at the table's left and `top` holding the table; nothing unless
// `emit`. Lengths in points.
void WriteTableTextBox(WordXmlStream& stream, const layout::LayoutTable& table, std::uint32_t id,
                       std::uint32_t relative_height, bool emit, double top, double height, const TablePlan& plan,
                       std::uint32_t& drawing_id);

}  // namespace nxpdf::docx
