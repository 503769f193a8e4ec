/*
 * Writes the planned blocks of a story, and the objects of headers and footers, as
 * WordprocessingML. WriteStoryBlock picks the writer for a block's type; some blocks only open an
 * element that a later block closes, so blocks must arrive in document order. The writers share
 * the stream, the drawing id counter, the stacking height that grows with each positioned item,
 * and the page whose links are current. CarryOverStoryBlock advances the height and the page for a
 * block without writing it. WriteMarginObject serves margin parts through a context of its own,
 * with its own relationship numbering.
 */
#include "docx/write/story_blocks.h"

#include <algorithm>
#include <array>
#include <functional>
#include <utility>
#include <vector>
#include <limits>
#include <type_traits>

#include "docx/measure/word_units.h"
#include "docx/positioned/table_geometry.h"
#include "docx/write/anchored_text_boxes.h"
#include "docx/write/body_paragraphs.h"
#include "docx/write/link_hot_spots.h"
#include "docx/write/numbering.h"
#include "docx/write/ole_object.h"
#include "docx/write/paragraph_text_boxes.h"
#include "docx/write/pictures.h"
#include "docx/write/run_properties.h"
#include "docx/write/shapes.h"
#include "docx/write/tables.h"
#include "docx/write/text_box_paragraphs.h"

namespace nxpdf::docx {
namespace {

// The counter holds the next free id. It is shared by reference, so nested writers continue the
// same sequence and ids stay distinct.
std::uint32_t TakeDrawingId(std::uint32_t& counter) { return counter++; }

// Relationship ids are counted in 64 bits but written from 32, so an id must fit the smaller type.
std::uint32_t RelationshipOf(std::uint64_t id) { return static_cast<std::uint32_t>(id); }

// A one-twip empty paragraph: the least a cell or carrier can hold.
constexpr const char* kOneTwipParagraph =
    "<w:p><w:pPr><w:spacing w:before=\"0\" w:after=\"0\" w:line=\"1\" w:lineRule=\"exact\"/></w:pPr></w:p>";

// A table without a plan: the text of every cell as positioned boxes, so
// that none of it is lost.
void WriteTableAsPositionedRuns(WordXmlStream& stream, const layout::LayoutTable& table, std::uint32_t id,
                                std::uint32_t relative_height, std::uint32_t& drawing_id) {
  // The caller has already taken one id for the table. The first drawing uses it and later ones
  // draw from the counter: with id 12 and the counter at 13, three drawings get 12, 13 and 14.
  bool first = true;
  auto next_id = [&] {
    const std::uint32_t result = first ? id : TakeDrawingId(drawing_id);
    first = false;
    return result;
  };
  // The recogniser took the table's rules and fills off the page; the
  // cells' shading and borders are drawn from the table record so that the
  // table keeps its looks.
  auto segment = [&](double x0, double y0, double x1, double y1) {
    // Gives an open path of two points with neither fill nor stroke; the caller sets the stroke
    // before drawing it.
    layout::Shape shape;
    shape.path.push_back({layout::kMoveTo, x0, y0});
    shape.path.push_back({layout::kLineTo, x1, y1});
    return shape;
  };
  // Within a cell the shading is written before the borders, and the text of the table follows
  // after the cells, so the markup keeps the order in which the parts are painted.
  ForEachOwnedCellBox(table, [&](const layout::LayoutTableCell& cell, const layout::Box& box) {
    const double x0 = box.left, y0 = box.top, x1 = box.right, y1 = box.bottom;
    if (cell.has_shading) {
      layout::Shape fill;
      fill.path = {{layout::kMoveTo, x0, y0}, {layout::kLineTo, x1, y0}, {layout::kLineTo, x1, y1},
                   {layout::kLineTo, x0, y1}, {layout::kClosePath}};
      fill.fills = 1;
      fill.fill_rgb = cell.shading_rgb;
      // The box must be computed once the path is complete, because WriteShapeDrawing takes the
      // position, the size and the path origin from it.
      layout::ComputeShapeBox(fill);
      WriteShapeDrawing(stream, fill, next_id(), relative_height, 0);
    }
    const std::pair<const layout::CellBorder*, std::array<double, 4>> sides[] = {
        {&cell.top_border, {x0, y0, x1, y0}},
        {&cell.bottom_border, {x0, y1, x1, y1}},
        {&cell.left_border, {x0, y0, x0, y1}},
        {&cell.right_border, {x1, y0, x1, y1}}};
    for (const auto& [border, line] : sides) {
      // The negated comparison also drops a border whose width is not a number.
      if (!border->present || !(border->width > 0.0)) continue;
      layout::Shape rule = segment(line[0], line[1], line[2], line[3]);
      rule.strokes = 1;
      rule.stroke_rgb = border->rgb;
      rule.stroke_width = border->width;
      rule.dash = border->dash;
      layout::ComputeShapeBox(rule);
      WriteShapeDrawing(stream, rule, next_id(), relative_height, 0);
    }
  });
  for (const layout::LayoutTableCell& cell : table.cells) {
    for (const layout::TextRun& run : MergeAsLooseRuns(cell.runs)) {
      WriteUnplannedRunBox(stream, run, next_id(), relative_height);
    }
  }
}

// Gives null for an index past the last page, so callers must check before they read the page.
const layout::Page* PageAt(const Document& document, std::uint64_t index) {
  return index < document.pages.size() ? &document.pages[index] : nullptr;
}

// The paragraph itself is one twip high; the gap is carried by its space before. The bookmark and
// the column break are runs-level content and so come after the paragraph properties.
void WriteSpacer(const StoryBlockEmitter& e, const SpacerParagraphBlock& block) {
  // pageBreakBefore precedes spacing in the paragraph properties' sequence.
  e.stream << "<w:p><w:pPr>";
  if (block.page_break_before) e.stream << "<w:pageBreakBefore/>";
  e.stream << "<w:spacing w:before=\"" << block.space_before
           << "\" w:after=\"0\" w:line=\"1\" w:lineRule=\"exact\"/></w:pPr>";
  if (block.bookmarks) WritePageBookmark(e.stream, e.bookmarks, block.page_index);
  if (block.column_break) e.stream << "<w:r><w:br w:type=\"column\"/></w:r>";
  e.stream << "</w:p>";
}

// Leaves its w:p open on purpose. The positioned items that follow put their runs into this
// paragraph, and a PageAnchorEndBlock closes it.
void WriteAnchorStart(const StoryBlockEmitter& e, const PageAnchorStartBlock& block) {
  e.stream << "<w:p><w:pPr>";
  if (block.page_break_before) e.stream << "<w:pageBreakBefore/>";
  e.stream << "<w:spacing w:before=\"0\" w:after=\"0\" w:line=\"1\" w:lineRule=\"exact\"/>";
  if (block.section) {
    // The section properties close the paragraph properties.
    SectionBreak inside = *block.section;
    // The paragraph properties are already open here. A break with a paragraph of its own would
    // nest one w:p inside another, so the flag is cleared on a copy.
    inside.own_paragraph = false;
    WriteSectionBreak(e.section, inside);
  }
  e.stream << "</w:pPr>";
  if (block.bookmark) WritePageBookmark(e.stream, e.bookmarks, block.page_index);
  // Without xml:space the lone space would be dropped as insignificant.
  if (block.space_run) e.stream << "<w:r><w:t xml:space=\"preserve\"> </w:t></w:r>";
}

// One gap may span several empty paragraphs, one for each chunk. Their exact line heights, in
// twips, add up to the gap.
void WriteSpacerLines(const StoryBlockEmitter& e, const VerticalGapBlock& block) {
  for (const VerticalGapChunk& line : block.chunks) {
    e.stream << "<w:p><w:pPr>";
    if (line.page_break_before) e.stream << "<w:pageBreakBefore/>";
    e.stream << "<w:spacing w:before=\"0\" w:after=\"0\" w:line=\"" << line.line_height
             << "\" w:lineRule=\"exact\"/><w:ind w:left=\"" << PointsToPositiveTwips(block.left_indent)
             << "\" w:right=\"0\"/></w:pPr></w:p>";
  }
}

// Opens a table and its single row, which a LayoutTableEndBlock closes. The table width is the sum
// of the grid: columns of 3000, 400 and 3000 twips give 6400. Fixed layout stops Word from
// resizing the columns to their content, and zero cell margins leave the full width of a cell to
// the text.
void WriteColumnTableStart(const StoryBlockEmitter& e, const LayoutTableStartBlock& block) {
  std::uint64_t total = 0;
  for (std::uint64_t width : block.grid) total += width;
  e.stream << "<w:tbl><w:tblPr><w:tblW w:w=\"" << total
           << "\" w:type=\"dxa\"/><w:tblLayout w:type=\"fixed\"/><w:tblCellMar><w:top w:w=\"0\" w:type=\"dxa\"/>"
              "<w:left w:w=\"0\" w:type=\"dxa\"/><w:bottom w:w=\"0\" w:type=\"dxa\"/><w:right w:w=\"0\" "
              "w:type=\"dxa\"/></w:tblCellMar><w:tblLook w:val=\"0000\"/></w:tblPr><w:tblGrid>";
  for (std::uint64_t width : block.grid) e.stream << "<w:gridCol w:w=\"" << width << "\"/>";
  e.stream << "</w:tblGrid><w:tr>";
}

// Leaves the w:tc open for the cell's content; the caller closes it.
void WriteCellStart(const StoryBlockEmitter& e, std::uint64_t width) {
  e.stream << "<w:tc><w:tcPr><w:tcW w:w=\"" << width << "\" w:type=\"dxa\"/><w:vAlign w:val=\"top\"/></w:tcPr>";
}

// A container whose pieces were never compiled into Word lines keeps its
// text as one plain paragraph.
void WriteUncompiledParagraph(const StoryBlockEmitter& e, const NaturalParagraphBlock& block) {
  // The pieces share one w:p, so the breaks between them are not kept. The runs take the default
  // arguments of WriteTextRun: no width fit, spacing or baseline shift.
  e.stream << "<w:p>";
  for (const StoryParagraph& piece : block.pieces) {
    for (const layout::TextRun& run : piece.paragraph->runs) WriteTextRun(e.stream, run, run.text);
  }
  e.stream << "</w:p>";
}

// A plan either points to its container or owns one, and the pointer wins when both are set. The
// plan counts as compiled only when it has exactly one fragment for each piece, so three pieces
// with two fragments fail.
bool HasWordLines(const CompiledNaturalTextPlan& plan) {
  const std::vector<StoryParagraph>* container = plan.container != nullptr ? plan.container
                                                 : plan.owned_container ? &*plan.owned_container
                                                                        : nullptr;
  return container != nullptr && !container->empty() && plan.fragments.size() == container->size();
}

// The choice is made for the whole block: a single container without Word lines sends the complete
// block down the plain path. The separate check for an empty list is needed because all_of is true
// when there is nothing to test.
void WriteParagraphGroup(const StoryBlockEmitter& e, const NaturalParagraphBlock& block) {
  const bool compiled = !e.compiled.containers.empty() &&
                        std::all_of(e.compiled.containers.begin(), e.compiled.containers.end(), HasWordLines);
  if (!compiled) {
    WriteUncompiledParagraph(e, block);
    return;
  }
  BodyParagraphContext context;
  context.pages = e.document.pages;
  context.block_page = block.page_index;
  // Set when the document flow has no text containers.
  context.pieces_on_block_page = e.document.document_flow.text_containers.empty();
  context.top_margin = block.section_flow.top_margin;
  // A page without a flow plan passes null rather than an empty plan.
  context.page_plan =
      block.page_index < e.document.page_flow_plans.size() ? &e.document.page_flow_plans[block.page_index] : nullptr;
  context.bookmarks = &e.bookmarks;
  context.header_id = e.relationships.header;
  context.footer_id = e.relationships.footer;
  context.even_header_id = e.relationships.even_header;
  // The containers share one drawing counter, so drawings inside their paragraphs continue the ids
  // of the blocks before them.
  for (const CompiledNaturalTextPlan& paragraph : e.compiled.containers) {
    WriteBodyParagraph(e.stream, paragraph, context, e.relationships, e.drawing_id);
  }
}

// A table block: a Word table from its plan. Without a valid plan its text
// is kept as positioned runs on a carrier paragraph, and the page is told
// that the table did not become a Word table.
void WriteTableBlock(const StoryBlockEmitter& e, const NaturalTableBlock& block) {
  if (block.table == nullptr) return;
  if (e.compiled.table_plan && e.compiled.table_plan->valid) {
    // The left inset of the first cell is added to the block's indent. A table without cells has
    // an inset of 0, which also avoids reading the front of an empty list.
    const double inset = block.table->cells.empty() ? 0.0 : block.table->cells.front().inset_left;
    const TableCellContext context{&e.bookmarks, PageAt(e.document, block.page_index), block.page_index,
                                   &e.relationships, &e.drawing_id};
    WriteTable(e.stream, *block.table, inset + block.left_indent, true, *e.compiled.table_plan, context);
    return;
  }
  if (e.warnings != nullptr) e.warnings->push_back({block.page_index, kTableKeptAsPositionedTextWarning});
  e.stream << "<w:p><w:pPr><w:spacing w:before=\"0\" w:after=\"0\" w:line=\"1\" w:lineRule=\"exact\"/></w:pPr>";
  // The id is taken while the arguments are evaluated, so the counter, passed by reference,
  // already stands past it when the table's further drawings take theirs.
  WriteTableAsPositionedRuns(e.stream, *block.table, TakeDrawingId(e.drawing_id), e.z_order, e.drawing_id);
  e.stream << "</w:p>";
}

// A group of shapes and paragraphs drawn together: until groups are written
// as one drawing, each member is placed on its own on a carrier paragraph.
void WriteGraphicGroup(const StoryBlockEmitter& e, const GraphicGroupBlock& block) {
  const layout::Page* page = PageAt(e.document, block.page_index);
  e.stream << "<w:p><w:pPr>";
  if (block.page_break) e.stream << "<w:pageBreakBefore/>";
  // An exact line needs some height, so a carrier height of 0 is written as one twip.
  e.stream << "<w:spacing w:before=\"" << block.before_spacing << "\" w:after=\"0\" w:line=\""
           << std::max<std::uint64_t>(block.carrier_height, 1) << "\" w:lineRule=\"exact\"/></w:pPr>";
  if (block.new_page) WritePageBookmark(e.stream, e.bookmarks, block.page_index);
  // Without a page or a group only the empty carrier is written, which still keeps its space and
  // its page break.
  if (page != nullptr && block.group != nullptr) {
    // Indexes that lie outside the page are skipped. The stacking height comes from the paint
    // order of the shape or run, not from the emitter's running z_order, so a group leaves that
    // value unchanged.
    for (std::uint64_t index : block.group->shapes) {
      if (index < page->shapes.size()) {
        WriteShapeDrawing(e.stream, page->shapes[index], TakeDrawingId(e.drawing_id),
                          PaintOrderHeight(page->shapes[index].paint_order), true);
      }
    }
    for (std::uint64_t index : block.group->paragraphs) {
      if (index >= page->paragraphs.size()) continue;
      for (const layout::TextRun& run : MergeAsLooseRuns(page->paragraphs[index].runs)) {
        WriteUnplannedRunBox(e.stream, run, TakeDrawingId(e.drawing_id), PaintOrderHeight(run.paint_order));
      }
    }
  }
  e.stream << "</w:p>";
}

// While a positioned text box, paragraph box or table box of the current
// page is written, its runs' links are live; afterwards they are not. The
// box may be a copy the planner made of the page's element (a paragraph cut
// into pieces): its runs keep their link indexes, and a run that names a
// region it does not lie under takes no link.
class PositionedLinks {
 public:
  // Reads the stream's current page, which WriteStoryBlock must have set before this object is
  // made. Other item kinds, and pages without link regions, leave the links off.
  PositionedLinks(const StoryBlockEmitter& e, const PositionedItemBlock& block) : stream_(e.stream) {
    const layout::Page* page = e.stream.link_page;
    if (page == nullptr || page->link_regions.empty()) return;
    if (block.kind == PositionedItemKind::kTextRun || block.kind == PositionedItemKind::kParagraph ||
        block.kind == PositionedItemKind::kTable) {
      stream_.link_relationships = &e.relationships;
    }
  }
  PositionedLinks(const PositionedLinks&) = delete;
  PositionedLinks& operator=(const PositionedLinks&) = delete;
  // Resets to null instead of restoring an earlier value, so two of these objects must not be
  // nested on one stream.
  ~PositionedLinks() { stream_.link_relationships = nullptr; }

 private:
  WordXmlStream& stream_;
};

// The reference points into the compiled item and is valid only as long as that item lives.
template <typename T>
const T& Payload(const CompiledPositionedItem& item) {
  // A payload of the wrong kind is a broken contract: std::get throws.
  return *std::get<std::unique_ptr<T>>(item);
}

}  // namespace

// Needs a compiled picture plan: value() throws when there is none. The paragraph's exact line
// height reserves the room that the floating picture covers.
void WriteImageParagraph(const StoryBlockEmitter& e, const NaturalImageBlock& block) {
  // A picture without bytes has no media part: its paragraph keeps the
  // space, without a drawing.
  const bool drawn = !block.picture->encoded_bytes.empty() || e.relationships.picture_ids.contains(block.picture);
  // A picture with bytes but no registered relationship makes at() throw, so no drawing is written
  // that refers to a missing part.
  const std::uint32_t relationship = drawn ? RelationshipOf(e.relationships.picture_ids.at(block.picture)) : 0;
  // An id is taken only for a picture that is drawn.
  const std::uint32_t id = drawn ? TakeDrawingId(e.drawing_id) : 0;
  const PictureParagraphPlan& plan = e.compiled.picture.value();
  e.stream << "<w:p><w:pPr>";
  if (plan.keep_with_next) e.stream << "<w:keepNext/>";
  if (block.page_break_before) e.stream << "<w:pageBreakBefore/>";
  // The plan's lengths are already in twips. Size 2 is in half-points, which makes the paragraph
  // mark 1 pt high.
  e.stream << "<w:spacing w:before=\"" << plan.space_before << "\" w:after=\"0\" w:line=\"" << plan.carried_height
           << "\" w:lineRule=\"exact\"/><w:ind w:left=\"" << plan.left_indent << "\" w:right=\"" << plan.right_indent
           << "\"/><w:jc w:val=\"left\"/><w:rPr><w:sz w:val=\"2\"/><w:szCs w:val=\"2\"/></w:rPr></w:pPr>";
  if (block.new_page) WritePageBookmark(e.stream, e.bookmarks, block.page_index);
  if (block.column_start) e.stream << "<w:r><w:br w:type=\"column\"/></w:r>";
  if (drawn) {
    // The anchor takes points: a picture_top of 240 twips becomes 12 pt.
    WritePictureAnchor(e.stream, *block.picture, id, PaintOrderHeight(block.picture->paint_order), relationship,
                       false, true, static_cast<double>(plan.picture_top) / 20.0);
  }
  e.stream << "</w:p>";
}

// The element is an untyped pointer and the kind decides the cast, so the two must agree; a
// mismatch is undefined behaviour and is not detected for the element.
void WritePositionedObject(const StoryBlockEmitter& e, const PositionedItemBlock& block) {
  // The object needs a name: a temporary would be destroyed at the end of this statement and
  // switch the links off before the item is written.
  const PositionedLinks links(e, block);
  const std::uint32_t z = e.z_order;
  const bool behind = block.behind_text;
  switch (block.kind) {
    case PositionedItemKind::kShape:
      WriteShapeDrawing(e.stream, *static_cast<const layout::Shape*>(block.element), TakeDrawingId(e.drawing_id), z,
                        behind);
      break;
    case PositionedItemKind::kPicture: {
      const auto& image = *static_cast<const layout::Image*>(block.element);
      // Pictures are looked up by address, so the element must be the very object that was
      // registered, not a copy of it.
      const auto found = e.relationships.picture_ids.find(&image);
      // A picture without bytes has no media part, hence no relationship:
      // it is left out rather than drawn as a broken picture.
      if (found == e.relationships.picture_ids.end() && image.encoded_bytes.empty()) break;
      const std::uint32_t relationship = RelationshipOf(e.relationships.picture_ids.at(&image));
      WritePictureAnchor(e.stream, image, TakeDrawingId(e.drawing_id), z, relationship, behind, false, 0.0);
      break;
    }
    case PositionedItemKind::kTextRun: {
      const TextBoxItem& item = Payload<TextBoxItem>(e.compiled.positioned_item);
      WriteRunTextBox(e.stream, *static_cast<const layout::TextRun*>(block.element), TakeDrawingId(e.drawing_id), z,
                      item);
      break;
    }
    case PositionedItemKind::kParagraph: {
      const NaturalLayoutGroup& group = Payload<NaturalLayoutGroup>(e.compiled.positioned_item);
      const auto& paragraph = *static_cast<const layout::Paragraph*>(block.element);
      const auto numbering_id = static_cast<std::int32_t>(TextBoxNumberingId(e.numbering, paragraph));
      WriteParagraphTextBox(e.stream, paragraph, TakeDrawingId(e.drawing_id), z, numbering_id,
                            e.relationships.picture_ids, e.drawing_id, group);
      break;
    }
    case PositionedItemKind::kTable: {
      // Called only for its check: it throws when the payload is not a compiled cell table. The
      // geometry and plan used below come from table_box.
      Payload<CompiledCellTable>(e.compiled.positioned_item);
      const auto& table = *static_cast<const layout::LayoutTable*>(block.element);
      // A missing box or an invalid plan falls back to separate drawings, so the cells' text is
      // still written.
      if (const auto& box = e.compiled.table_box; box && box->plan.valid) {
        WriteTableTextBox(e.stream, table, TakeDrawingId(e.drawing_id), z, box->emit, box->top, box->height,
                          box->plan, e.drawing_id);
      } else {
        WriteTableAsPositionedRuns(e.stream, table, TakeDrawingId(e.drawing_id), z, e.drawing_id);
      }
      break;
    }
    case PositionedItemKind::kLinkRegion: {
      const auto& link = *static_cast<const layout::LinkRegion*>(block.element);
      const auto found = e.relationships.links.find(&link);
      if (found == e.relationships.links.end()) {
        // A refused target: no hot spot; the text stays plain and the page says why.
        if (e.warnings != nullptr) {
          // Finds the page that owns the link by testing which page's array contains its address.
          // If none does, the warning carries the number of pages as its index.
          std::uint64_t page = 0;
          for (; page < e.document.pages.size(); ++page) {
            const auto& links = e.document.pages[page].link_regions;
            if (!links.empty() && &link >= links.data() && &link < links.data() + links.size()) break;
          }
          e.warnings->push_back({page, kRefusedLinkWarning});
        }
        break;
      }
      WriteLinkHotSpot(e.stream, link, TakeDrawingId(e.drawing_id), z, RelationshipOf(found->second.id));
      break;
    }
    case PositionedItemKind::kAttachment: {
      const auto& attachment = *static_cast<const layout::LayoutAttachment*>(block.element);
      // An attachment must have been registered under this address; at() throws otherwise.
      const std::uint32_t relationship = RelationshipOf(e.relationships.attachments.at(&attachment));
      WriteOleObject(e.stream, attachment, TakeDrawingId(e.drawing_id), z, relationship);
      break;
    }
    default:
      break;
  }
}

// The type of the block is resolved at compile time. A block with a page_index moves the stream's
// link page, and a block without one keeps the page of the block before it.
void WriteStoryBlock(const StoryBlockEmitter& e, const StoryBlock& block) {
  std::visit(
      [&](const auto& b) {
        using T = std::decay_t<decltype(b)>;
        // Positioned items follow the blocks of their page. What is set
        // here for later blocks, CarryOverStoryBlock follows.
        if constexpr (requires { b.page_index; }) e.stream.link_page = PageAt(e.document, b.page_index);
        if constexpr (std::is_same_v<T, SectionBreakBlock>) {
          WriteSectionBreak(e.section, b);
        } else if constexpr (std::is_same_v<T, SpacerParagraphBlock>) {
          WriteSpacer(e, b);
        } else if constexpr (std::is_same_v<T, PageAnchorStartBlock>) {
          WriteAnchorStart(e, b);
        } else if constexpr (std::is_same_v<T, PageAnchorEndBlock>) {
          e.stream << "</w:p>";
        } else if constexpr (std::is_same_v<T, ContentsControlBlock>) {
          // The opening and closing blocks must come in pairs, with the contents between them, or
          // the markup is not well formed.
          e.stream << (b.open ? "<w:sdt><w:sdtPr><w:docPartObj><w:docPartGallery w:val=\"Table of Contents\"/>"
                                "<w:docPartUnique/></w:docPartObj></w:sdtPr><w:sdtEndPr/><w:sdtContent>"
                              : "</w:sdtContent></w:sdt>");
        } else if constexpr (std::is_same_v<T, VerticalGapBlock>) {
          WriteSpacerLines(e, b);
        } else if constexpr (std::is_same_v<T, LayoutTableStartBlock>) {
          WriteColumnTableStart(e, b);
        } else if constexpr (std::is_same_v<T, LayoutTableEndBlock>) {
          e.stream << "</w:tr></w:tbl>";
        } else if constexpr (std::is_same_v<T, LayoutCellStartBlock>) {
          WriteCellStart(e, b.width);
        } else if constexpr (std::is_same_v<T, LayoutCellEndBlock>) {
          // Word requires a cell to end with a paragraph, even after a nested table, so the
          // smallest possible one is added before the cell closes.
          e.stream << kOneTwipParagraph << "</w:tc>";
        } else if constexpr (std::is_same_v<T, LayoutGapCellBlock>) {
          // A gap cell has no content blocks, so it is opened, filled and closed here.
          WriteCellStart(e, b.width);
          e.stream << kOneTwipParagraph << "</w:tc>";
        } else if constexpr (std::is_same_v<T, NaturalParagraphBlock>) {
          WriteParagraphGroup(e, b);
        } else if constexpr (std::is_same_v<T, NaturalImageBlock>) {
          WriteImageParagraph(e, b);
        } else if constexpr (std::is_same_v<T, NaturalTableBlock>) {
          WriteTableBlock(e, b);
        } else if constexpr (std::is_same_v<T, PositionedItemBlock>) {
          WritePositionedObject(e, b);
          // The height grows after the item, whether or not anything was drawn. A skipped picture
          // still uses up a step, and so CarryOverStoryBlock can reach the same value from the
          // block types alone.
          e.z_order += kRelativeHeightStep;
        } else if constexpr (std::is_same_v<T, GraphicGroupBlock>) {
          WriteGraphicGroup(e, b);
        }
      },
      block);
}

// Follows what WriteStoryBlock sets on the stream and the emitter.
void CarryOverStoryBlock(const Document& document, const StoryBlock& block, StoryBlockCarry& carry) {
  // Must be kept in step with WriteStoryBlock: any new state set there for later blocks has to be
  // followed here too. Drawing ids are not part of this carry.
  std::visit(
      [&](const auto& b) {
        if constexpr (requires { b.page_index; }) carry.link_page = PageAt(document, b.page_index);
        if constexpr (std::is_same_v<std::decay_t<decltype(b)>, PositionedItemBlock>) {
          carry.z_order += kRelativeHeightStep;
        }
      },
      block);
}

// Tells whether WriteMarginObject will use up a relationship number for the object. A picture does
// in any case, a link only when its target is accepted, and the other kinds do not.
bool MarginObjectHasRelationship(const CompiledMarginObject& object) {
  if (object.kind == MarginObjectKind::kPicture) return true;
  if (object.kind != MarginObjectKind::kLink) return false;
  return HyperlinkRelationshipTarget(*static_cast<const layout::LinkRegion*>(object.element)).has_value();
}

// Relationship numbers are handed out in call order, so the part's relationship list must be built
// over the same objects in the same order. Starting at 1, a picture, a refused link and an
// accepted link get 1, none and 2. The stacking height is only read here, so advancing it is left
// to the caller.
void WriteMarginObject(const MarginObjectContext& c, const CompiledMarginObject& object) {
  const bool behind = object.behind_text;
  switch (object.kind) {
    case MarginObjectKind::kTextRun:
      WriteRunTextBox(c.stream, *static_cast<const layout::TextRun*>(object.element), TakeDrawingId(c.drawing_id),
                      c.z_order, std::get<TextBoxItem>(object.payload));
      break;
    case MarginObjectKind::kParagraph: {
      // std::get throws when the payload does not match the object's kind.
      const auto& group = std::get<NaturalLayoutGroup>(object.payload);
      // Margin paragraphs are written with numbering id 0 and no picture relationships. The empty
      // map is static so that one instance serves repeated calls.
      static const std::map<const layout::Image*, std::uint64_t> kNoPictures;
      WriteParagraphTextBox(c.stream, *static_cast<const layout::Paragraph*>(object.element),
                            TakeDrawingId(c.drawing_id), c.z_order, 0, kNoPictures, c.drawing_id, group);
      break;
    }
    case MarginObjectKind::kFolio: {
      const auto& folio = *static_cast<const RepeatedMarginRun*>(object.element);
      // For a folio the payload is just the height of the box.
      const double height = std::get<double>(object.payload);
      // The paragraph is written by a callback, so that the page number markup ends up inside the
      // text box that this call opens and closes.
      WriteTextBoxDrawing(
          c.stream, folio.run, TakeDrawingId(c.drawing_id), c.z_order, "PDF Page Number",
          [&] {
            WritePageNumberParagraph(c.stream, folio.run, folio.prefix, folio.middle, folio.suffix, folio.with_total,
                                     c.page_count);
          },
          height, false, false);
      break;
    }
    case MarginObjectKind::kShape:
      WriteShapeDrawing(c.stream, *static_cast<const layout::Shape*>(object.element), TakeDrawingId(c.drawing_id),
                        c.z_order, behind);
      break;
    case MarginObjectKind::kLink:
      // A refused target has no relationship in the part and no hot spot.
      if (!MarginObjectHasRelationship(object)) break;
      // The number is taken after the check above, so a refused link leaves no hole in the
      // sequence.
      WriteLinkHotSpot(c.stream, *static_cast<const layout::LinkRegion*>(object.element), TakeDrawingId(c.drawing_id),
                       c.z_order, c.next_relationship++);
      break;
    case MarginObjectKind::kPicture:
      WritePictureAnchor(c.stream, *static_cast<const layout::Image*>(object.element), TakeDrawingId(c.drawing_id),
                         c.z_order, c.next_relationship++, behind, false, 0.0);
      break;
    default:
      break;
  }
}

}  // namespace nxpdf::docx
