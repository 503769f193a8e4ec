#include "docx/planning/natural/columns.h"
#include "docx/write/paragraph_text_boxes.h"

#include <algorithm>
#include <cmath>

#include "docx/measure/run_segments.h"
#include "docx/measure/word_units.h"
#include "docx/planning/natural/body_story.h"
#include "docx/planning/natural/natural_text_run.h"
#include "docx/write/anchor_frame.h"
#include "docx/write/body_paragraphs.h"
#include "docx/write/numbering.h"
#include "docx/write/pictures.h"
#include "docx/write/run_properties.h"
#include "docx/write/shapes.h"
#include "docx/write/tables.h"
#include "docx/write/text_box_paragraphs.h"
#include "docx/write/text_direction.h"

namespace nxpdf::docx {
namespace {

constexpr std::int64_t kOnePointEmu = 12700;

// Box extents: below one EMU counts as none, and a box is at least a point.
std::int64_t BoxExtent(double points) {
  std::int64_t emu = PointsToEmu(points);
  if (emu < 1) emu = 0;
  return std::max(emu, kOnePointEmu);
}

// The frame, shape and text-box opening every paragraph or table box shares.
void OpenTextBox(WordXmlStream& stream, std::uint32_t id, std::uint32_t relative_height, const char* name, double left,
                 double top, double width, double height, bool behind = false) {
  const std::int64_t cx = BoxExtent(width);
  const std::int64_t cy = BoxExtent(height);
  stream << "<w:r><w:drawing>";
  WriteAnchorFrame(stream, relative_height, behind, "page", "page", PointsToEmu(left), PointsToEmu(top), cx, cy);
  stream << "<wp:docPr id=\"" << DrawingIdText{id} << "\" name=\"" << name << ' ' << DrawingIdText{id}
         << "\"/><wp:cNvGraphicFramePr/><a:graphic><a:graphicData "
            "uri=\"http://schemas.microsoft.com/office/word/2010/wordprocessingShape\"><wps:wsp><wps:cNvSpPr "
            "txBox=\"1\"/><wps:spPr><a:xfrm><a:off x=\"0\" y=\"0\"/><a:ext cx=\""
         << cx << "\" cy=\"" << cy
         << "\"/></a:xfrm><a:prstGeom prst=\"rect\"><a:avLst/></a:prstGeom><a:noFill/><a:ln><a:noFill/></a:ln>"
            "</wps:spPr><wps:txbx><w:txbxContent>";
}

void CloseTextBox(WordXmlStream& stream, const char* wrap_attributes) {
  stream << "</w:txbxContent></wps:txbx><wps:bodyPr lIns=\"0\" tIns=\"0\" rIns=\"0\" bIns=\"0\" anchor=\"t\" "
         << wrap_attributes
         << "><a:noAutofit/></wps:bodyPr></wps:wsp></a:graphicData></a:graphic></wp:anchor></w:drawing></w:r>";
}

// The label Word would number a list item with, as a run of its own: its
// text, in the marker style's font and size, standing in the list indent
// left of the paragraph on its first line.
layout::TextRun NumberingLabelRun(const layout::Paragraph& paragraph) {
  const layout::ListMarkerStyle& style = paragraph.marker_style;
  layout::TextRun label;
  label.text = WordListLabelText(paragraph);
  label.font_family = style.font_family;
  const layout::TextRun& first = paragraph.runs.front();
  label.font_size = style.font_size > 0.0 ? style.font_size : first.font_size;
  label.height = label.font_size;
  label.left = paragraph.left - paragraph.list_indent;
  label.width = paragraph.list_indent > 0.0 ? paragraph.list_indent : label.font_size;
  // The label shares the first line's baseline.
  label.top = layout::EffectiveBaseline(first) - layout::kBaselineToTopEm * label.font_size;
  label.fill_color = style.color;
  label.bold = style.bold;
  label.paint_order = first.paint_order;
  return label;
}

// Boxes of single runs have no Word paragraph to number: without boxes of
// its own the list label would be lost.
void WriteLabelBoxes(WordXmlStream& stream, const layout::Paragraph& paragraph, std::uint32_t relative_height,
                     std::uint32_t& drawing_id) {
  if (paragraph.list_kind == layout::ListKind::kLiteralLabels) {
    for (const layout::TextRun& label : paragraph.label_runs) {
      WriteUnplannedRunBox(stream, label, drawing_id++, relative_height);
    }
  } else if (layout::IsWordNumbering(paragraph.list_kind)) {
    WriteUnplannedRunBox(stream, NumberingLabelRun(paragraph), drawing_id++, relative_height);
  }
}

// The room, in twips, a box's line may take past one of the box's edges:
// 30 pt, and a box of one line as far as the page's edge when that is
// further, since a substitute font may be wider by more than 30 pt over a
// long line, and no line below it is pushed down when its tail is kept.
std::int64_t RoomPastEdge(double to_page_edge, bool one_line) {
  constexpr std::int64_t kRoom = 600;
  if (!one_line || !std::isfinite(to_page_edge)) return kRoom;
  return std::max<std::int64_t>(kRoom, static_cast<std::int64_t>(std::floor(std::min(to_page_edge, 1e6) * 20.0)));
}

void WriteBoxParagraphProperties(WordXmlStream& stream, const layout::Paragraph& paragraph, std::int32_t numbering_id,
                                 const NaturalLayoutGroup& group, bool right_to_left) {
  const layout::TextRun& first = paragraph.runs.front();
  const std::optional<std::int32_t> heading = HeadingLevelOfRole(paragraph.role);
  const bool literal = UsesLiteralListMarker(paragraph);
  const std::int64_t marker = PointsToPositiveTwips(paragraph.list_indent);
  // Properties in the schema's sequence, so that strict readers keep them.
  stream << "<w:p><w:pPr>";
  if (const std::optional<std::int32_t> toc = DetectTocEntryLevel(paragraph)) {
    stream << "<w:pStyle w:val=\"TOC" << *toc << "\"/>";
  }
  if (heading && stream.flowing) stream << "<w:keepNext/>";
  if (numbering_id != 0) {
    stream << "<w:numPr><w:ilvl w:val=\"" << WordListLevel(paragraph.list_level) << "\"/><w:numId w:val=\""
           << numbering_id << "\"/></w:numPr><w:tabs><w:tab w:val=\"num\" w:pos=\"" << marker << "\"/></w:tabs>";
  } else if (literal) {
    stream << "<w:tabs><w:tab w:val=\"left\" w:pos=\"" << marker << "\"/></w:tabs>";
  } else if (first.alignment == 0) {
    WriteTabStops(stream, group.tab_stops);
  }
  stream << "<w:autoSpaceDE w:val=\"0\"/><w:autoSpaceDN w:val=\"0\"/>";
  if (right_to_left) stream << "<w:bidi/>";
  stream << "<w:spacing w:before=\"0\" w:after=\"0\" w:line=\""
         << std::max<long long>(1, std::llround(group.word_box.pitch * 20.0)) << "\" w:lineRule=\"exact\"/>";
  // Room past the box's edges away from the line's alignment edge, so that
  // a renderer's wider measure of the line (or a wider substitute for a font
  // that is not embedded) does not wrap its tail onto a line of its own:
  // left-aligned lines and list items past their end, right-aligned ones
  // past their start, centred ones past both, which keeps their centre. A
  // right-to-left paragraph names its sides from its start, on the right.
  // Justified lines keep their measure.
  const char* const start_side = right_to_left ? "w:right" : "w:left";
  const char* const end_side = right_to_left ? "w:left" : "w:right";
  const bool list_item = numbering_id != 0 || literal;
  // A list item's indent is written on the left whatever its direction.
  const bool room_past_end = (first.alignment == 0 || first.alignment == 1) && !(list_item && right_to_left);
  const bool room_past_start = !list_item && (first.alignment == 1 || first.alignment == 2);
  const ParagraphWordBox& box = group.word_box;
  const bool one_line = group.page_width > 0.0 && group.lines.size() == 1 && group.lines.front().break_count == 0;
  const double left_room = box.x;
  const double right_room = group.page_width - box.x - box.width;
  double start_room = right_to_left ? right_room : left_room;
  double end_room = right_to_left ? left_room : right_room;
  // A centred line grows alike on both sides, which keeps its centre.
  if (room_past_start && room_past_end) start_room = end_room = std::min(start_room, end_room);
  if (list_item || room_past_end || room_past_start) {
    stream << "<w:ind";
    if (list_item) {
      stream << " w:left=\"" << marker << "\"";
    } else if (room_past_start) {
      stream << ' ' << start_side << "=\"-" << RoomPastEdge(start_room, one_line) << "\"";
    }
    if (room_past_end) stream << ' ' << end_side << "=\"-" << RoomPastEdge(end_room, one_line) << "\"";
    if (list_item) stream << " w:hanging=\"" << marker << "\"";
    stream << "/>";
  }
  stream << "<w:jc w:val=\"" << JustificationName(first.alignment, right_to_left)
         << "\"/><w:textAlignment w:val=\"baseline\"/>";
  if (heading) stream << "<w:outlineLvl w:val=\"" << *heading << "\"/>";
  stream << "</w:pPr>";
}

void WriteBoxLines(WordXmlStream& stream, const layout::Paragraph& paragraph,
                   const std::map<const layout::Image*, std::uint64_t>& picture_ids, std::uint32_t& drawing_id,
                   const NaturalLayoutGroup& group, bool right_to_left) {
  BoxHyperlink link(stream);
  if (UsesLiteralListMarker(paragraph)) {
    for (const NaturalTextRun& label : group.label_runs) {
      link.Before(TextRunOf(label));
      WriteTextRun(stream, TextRunOf(label), label.text, 0.0, 0, 0.0, true, &label);
    }
    stream << "<w:r><w:tab/></w:r>";
  }
  for (const NaturalLine& line : group.lines) {
    const std::optional<std::vector<NaturalTextRun>> reading = LineInReadingOrder(line.runs, right_to_left);
    for (const NaturalTextRun& item : reading ? *reading : line.runs) {
      if (item.kind == NaturalRunKind::kText) {
        link.Before(TextRunOf(item));
        WriteTextRun(stream, TextRunOf(item), item.text, item.target_width, item.width_run_id, item.spacing, true,
                     &item);
      } else {
        WriteTabOrPicturePiece(stream, item, picture_ids, drawing_id);
      }
    }
    for (std::uint64_t k = 0; k < line.break_count; ++k) stream << "<w:r><w:br/></w:r>";
  }
}

}  // namespace

void WriteUnplannedRunBox(WordXmlStream& stream, const layout::TextRun& run, std::uint32_t id,
                          std::uint32_t relative_height) {
  TextBoxItem item;
  static_cast<RunTextBox&>(item) = PlanRunTextBox(run);
  item.box_height = item.unrotated_width ? *item.unrotated_width : EstimateRunBoxHeight(item.run);
  WriteRunTextBox(stream, run, id, relative_height, item);
}

void WriteParagraphTextBox(WordXmlStream& stream, const layout::Paragraph& paragraph, std::uint32_t id,
                           std::uint32_t relative_height, std::int32_t numbering_id,
                           const std::map<const layout::Image*, std::uint64_t>& picture_ids, std::uint32_t& drawing_id,
                           const NaturalLayoutGroup& group) {
  if (paragraph.runs.empty()) return;
  // An overlapping group keeps its one piece only to plan the run boxes:
  // it has no child paragraphs.
  const bool split = !group.overlapping && !group.pieces.empty();
  if (!split) {
    // Run backgrounds and decorations lie behind the text.
    for (const layout::TextRun& run : paragraph.runs) {
      for (const auto& shape : run.decoration_shapes) {
        if (shape != nullptr) WriteShapeDrawing(stream, *shape, drawing_id++, relative_height, true);
      }
    }
  }
  if (group.overlapping) {
    WriteLabelBoxes(stream, paragraph, relative_height, drawing_id);
    // Boxes are planned for the runs of the group's one piece when it keeps
    // one (runs merged as loose runs would be), else for the paragraph's.
    const std::vector<layout::TextRun>& runs = group.pieces.size() == 1 ? group.pieces[0].runs : paragraph.runs;
    for (std::size_t i = 0; i < runs.size(); ++i) {
      const TextBoxItem& item = group.text_boxes.at(i);
      // A clipped-away run still takes its id, so ids do not depend on clipping.
      const std::uint32_t run_id = i == 0 ? id : drawing_id++;
      WriteRunTextBox(stream, runs[i], run_id, relative_height, item);
    }
    return;
  }
  if (split) {
    for (std::size_t i = 0; i < group.pieces.size(); ++i) {
      const NaturalLayoutGroup& child = group.children.at(i);
      const std::uint32_t child_id = i == 0 ? id : drawing_id++;
      WriteParagraphTextBox(stream, group.pieces[i], child_id, relative_height, i == 0 ? numbering_id : 0, picture_ids,
                            drawing_id, child);
    }
    return;
  }
  const ParagraphWordBox& box = group.word_box;
  const bool inkless = std::all_of(paragraph.runs.begin(), paragraph.runs.end(), PaintsNoInk);
  OpenTextBox(stream, id, relative_height, "PDF Paragraph", box.x, box.top, box.width, box.height, inkless);
  // A line with tabs keeps its stops where the PDF's gaps put them, measured
  // from the left, so its paragraph reads left to right.
  const bool right_to_left = !AnyLineHoldsTab(group.lines) && IsRightToLeftParagraph(paragraph);
  WriteBoxParagraphProperties(stream, paragraph, numbering_id, group, right_to_left);
  WriteBoxLines(stream, paragraph, picture_ids, drawing_id, group, right_to_left);
  stream << "</w:p>";
  CloseTextBox(stream, "wrap=\"none\" numCol=\"1\"");
}

void WriteTableTextBox(WordXmlStream& stream, const layout::LayoutTable& table, std::uint32_t id,
                       std::uint32_t relative_height, bool emit, double top, double height, const TablePlan& plan,
                       std::uint32_t& drawing_id) {
  if (!emit) return;
  OpenTextBox(stream, id, relative_height, "PDF Table", table.left, top, table.width, height);
  const double indent = table.cells.empty() ? 0.0 : table.cells.front().inset_left;
  // Cell runs link as in a body table when the box belongs to a known page.
  const TableCellContext context{nullptr, stream.link_relationships ? stream.link_page : nullptr, 0,
                                 stream.link_relationships, &drawing_id};
  WriteTable(stream, table, indent, false, plan, context);
  CloseTextBox(stream, "wrap=\"square\"");
}

}  // namespace nxpdf::docx
