/*
 * Turns a compiled paragraph plan into WordprocessingML. WriteBodyParagraph drives the work: it
 * writes the spacers, opens the paragraph with its properties, then pairs the container's pieces
 * with the plan's fragments by index and has WriteParagraphLines write the runs of each. A page
 * break between pieces closes the paragraph and opens a continuation. One drawing id counter is
 * passed by reference through the calls, so each drawing takes the next id. Hyperlinks are opened
 * by OpenHyperlink, whose result tells the caller whether there is an element to close.
 */
#include "docx/planning/natural/columns.h"
#include "docx/write/body_paragraphs.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>

#include "docx/measure/word_units.h"
#include "docx/write/pictures.h"
#include "docx/write/run_properties.h"
#include "docx/write/section_properties.h"
#include "docx/write/shapes.h"
#include "docx/write/text_direction.h"
#include "docx/write/xml_escape.h"
#include "layout/analysis/source_text.h"
#include "layout/analysis/structure/link_regions.h"

namespace nxpdf::docx {
namespace {

constexpr std::uint32_t kFirstRelativeHeightOfPage = 251658240;
// Successive drawings of a page lie this far apart in stacking height: the first at 251658240, the
// second at 251659264.
constexpr std::uint32_t kPageDrawingStep = 1024;

// Leader 0 and codes not listed here come out as dots.
const char* LeaderName(std::int32_t leader) {
  switch (leader) {
    case 1:
      return "hyphen";
    case 2:
      return "underscore";
    case 3:
      return "heavy";
    case 4:
      return "middleDot";
    default:
      return "dot";
  }
}

// Only a right-aligned stop carries a leader; a left stop's leader code is ignored.
void WriteStop(WordXmlStream& stream, const WordTabStop& stop) {
  stream << "<w:tab w:val=\"" << (stop.right_aligned ? "right" : "left") << "\"";
  if (stop.right_aligned) stream << " w:leader=\"" << LeaderName(stop.leader) << "\"";
  stream << " w:pos=\"" << stop.position << "\"/>";
}

// A list label's tab ("num" for Word numbering, "left" for a hanging label)
// joins the paragraph's own stops: Word reads only one w:tabs.
void WriteTabsWithLabel(WordXmlStream& stream, std::span<const WordTabStop> stops, const char* label_kind,
                        std::int64_t label_position) {
  stream << "<w:tabs>";
  for (const WordTabStop& stop : stops) WriteStop(stream, stop);
  stream << "<w:tab w:val=\"" << label_kind << "\" w:pos=\"" << label_position << "\"/></w:tabs>";
}

// The offset of the piece's last glyph from the run's left edge, from the
// source geometry's advances; 0 when they do not cover the piece.
double LastGlyphAdvance(const NaturalTextRun& piece) {
  const std::uint64_t n = layout::CountUtf8CodePoints(piece.text);
  const auto& geometry = TextRunOf(piece).source_geometry;
  // The offsets are indexed by code point, not by byte: a piece of three code points reads entry
  // 2, however many bytes its text takes.
  if (geometry == nullptr || n == 0 || geometry->glyph_offsets.size() < n) return 0.0;
  return geometry->glyph_offsets[n - 1];
}

// Writes the shapes that decorate a run, each placed relative to the piece's last glyph and line,
// so that they move with the text. It has to follow the piece's own run in the stream.
void WriteCharacterAnchoredShapes(WordXmlStream& stream, const NaturalLine& line, bool first_line,
                                  const NaturalTextRun& piece, const CompiledParagraphFormat& format,
                                  std::uint32_t& drawing_id) {
  if (TextRunOf(piece).decoration_shapes.empty()) return;
  // The line's baseline lies at 0.8 of an exact line. Proving that the runs
  // fit the line gives that same offset, since the line height is already
  // a whole number of twips, so no proof is needed.
  const double ascent = 0.8 * static_cast<double>(format.line) / 20.0;
  const double advance = LastGlyphAdvance(piece);
  // Format heights are in twips, 20 to the point, so a space before of 120 adds 6 points, and only
  // on the first line.
  const double before = first_line ? static_cast<double>(format.before) / 20.0 : 0.0;
  for (const auto& shape : TextRunOf(piece).decoration_shapes) {
    if (shape == nullptr) continue;
    // With an exact line of 240 twips the ascent is 9.6 points, so a shape whose top lies 2 points
    // below the baseline gets a vertical offset of 11.6, plus any space before.
    const ShapeCharacterAnchor anchor{shape->left - TextRunOf(piece).left - advance,
                                      shape->top - line.baseline + ascent + before, &TextRunOf(piece)};
    WriteShapeDrawing(stream, *shape, drawing_id++, PaintOrderHeight(shape->paint_order), true, &anchor);
  }
}

// A run's own hyperlink, when it differs from the one already open.
void WriteLinkedRun(WordXmlStream& stream, const layout::Page& page, const NaturalTextRun& piece,
                    const layout::LinkRegion* active, const DocumentRelationshipIds& relationships,
                    bool planned_width) {
  const layout::LinkRegion* region = layout::RegionOfRun(page, TextRunOf(piece));
  // False when the run has no link, shares the open one or its link has no relationship, so the
  // closing tag below is written only after an opening one.
  const bool own = region != active && OpenHyperlink(stream, region, relationships);
  // Pieces of a line carry the width and spacing planned for them; list labels pass zeros instead.
  if (planned_width) {
    WriteTextRun(stream, TextRunOf(piece), piece.text, piece.target_width, piece.width_run_id, piece.spacing, true,
                 &piece);
  } else {
    WriteTextRun(stream, TextRunOf(piece), piece.text, 0.0, 0, 0.0, true, &piece);
  }
  if (own) stream << "</w:hyperlink>";
}

// The link every run with text shares; none when one of them has none or
// two differ.
const layout::LinkRegion* CommonLink(const layout::Page& page, const NaturalFragment& fragment,
                                     const layout::Paragraph& paragraph) {
  const layout::LinkRegion* common = nullptr;
  bool any = false;
  const auto visit = [&](const layout::TextRun& run) {
    // Empty runs show nothing, so they neither set nor break the common link.
    if (run.text.empty()) return true;
    const layout::LinkRegion* region = layout::RegionOfRun(page, run);
    // The flag tells the first run, which sets the link, from later ones, which must match it.
    if (region == nullptr || (any && region != common)) return false;
    common = region;
    any = true;
    return true;
  };
  for (const NaturalTextRun& label : fragment.label_runs) {
    if (!visit(TextRunOf(label))) return nullptr;
  }
  for (const layout::TextRun& run : paragraph.runs) {
    if (!visit(run)) return nullptr;
  }
  return common;
}

// A piece on a page the document does not have is a broken plan: null, and
// the stream fails.
const layout::Page* PageAt(WordXmlStream& stream, std::span<const layout::Page> pages, std::uint64_t index) {
  if (index < pages.size()) return &pages[index];
  stream.Fail("A paragraph piece names a page the document does not have");
  return nullptr;
}

// The document page a piece lies on: its links and anchors are that page's.
std::uint64_t PieceOfPage(const BodyParagraphContext& context, const StoryParagraph& piece) {
  // With a block on page 4 whose flow numbers its own pieces from 0, piece page 1 is document page
  // 5; otherwise the piece already holds the document page.
  return context.pieces_on_block_page ? context.block_page + piece.page : piece.page;
}

// Each spacer is an empty paragraph of exact height that pushes the following paragraph down. A
// gate of 0 or less turns them all off, whatever the list holds.
void WriteSpacers(WordXmlStream& stream, const CompiledNaturalTextPlan& plan) {
  if (plan.spacer_gate <= 0) return;
  for (const SpacerLine& spacer : plan.spacers) {
    stream << "<w:p><w:pPr>";
    if (spacer.page_break_before) stream << "<w:pageBreakBefore/>";
    stream << "<w:spacing w:before=\"0\" w:after=\"0\" w:line=\"" << spacer.height
           << "\" w:lineRule=\"exact\"/><w:ind w:left=\"" << PointsToPositiveTwips(plan.spacer_left)
           << "\" w:right=\"0\"/></w:pPr></w:p>";
  }
}

void WriteParagraphMark(WordXmlStream& stream, const layout::Paragraph& paragraph, std::uint64_t index) {
  // An index beyond the paragraph's runs throws here instead of formatting the mark with a wrong
  // font.
  const layout::TextRun& run = paragraph.runs.at(index);
  // Word sizes are in half points: 10.5 points becomes 21, and a size that rounds to 0 or below
  // becomes 1.
  const long size = std::max(std::lround(run.font_size * 2.0), 1L);
  const XmlText family{run.font_family};
  stream << "<w:rPr><w:rFonts w:ascii=\"" << family << "\" w:hAnsi=\"" << family << "\" w:eastAsia=\"" << family
         << "\" w:cs=\"" << family << "\"/>";
  if (run.bold) stream << "<w:b/><w:bCs/>";
  if (run.italic) stream << "<w:i/><w:iCs/>";
  stream << "<w:sz w:val=\"" << size << "\"/><w:szCs w:val=\"" << size << "\"/>";
  WriteRunLanguage(stream, run.language);
  stream << "</w:rPr>";
}

// Anchors the page's shapes and then its pictures, each higher than the one before, so pictures
// stack above all shapes.
void WritePageDrawings(WordXmlStream& stream, const layout::Page& page, const PageFlowPlan* plan,
                       const DocumentRelationshipIds& relationships, std::uint32_t& drawing_id) {
  std::uint32_t z = kFirstRelativeHeightOfPage;
  for (std::size_t i = 0; i < page.shapes.size(); ++i) {
    // An omitted shape uses up neither a drawing id nor a stacking height. The plan names shapes
    // by their index in the page, so the page's shape list must keep its order between planning
    // and writing.
    if (plan != nullptr && std::find(plan->omittedWhiteCanvasShapes.begin(), plan->omittedWhiteCanvasShapes.end(), i) !=
                               plan->omittedWhiteCanvasShapes.end()) {
      continue;
    }
    WriteShapeDrawing(stream, page.shapes[i], drawing_id++, z, true);
    z += kPageDrawingStep;
  }
  for (const layout::Image& image : page.images) {
    // Throws when the picture has no relationship. The map is keyed by address, so these must be
    // the same image objects the ids were given to, not copies.
    const auto relationship = static_cast<std::uint32_t>(relationships.picture_ids.at(&image));
    WritePictureAnchor(stream, image, drawing_id++, z, relationship, false, false, 0.0);
    z += kPageDrawingStep;
  }
}

}  // namespace

// Levels count from 0, as the outline level does: H3 gives 2, and the style name adds 1 again.
// Roles such as H7 or H10 give no level.
std::optional<std::int32_t> HeadingLevelOfRole(std::string_view role) {
  if (role == "H" || role == "H1") return 0;
  if (role.size() == 2 && role[0] == 'H' && role[1] >= '2' && role[1] <= '6') return role[1] - '1';
  return std::nullopt;
}

const char* JustificationName(std::int32_t code, bool right_to_left) {
  // In a right-to-left paragraph Word reads "left" as the side where the line starts, so left and
  // right change places: code 0 becomes 2 and 2 becomes 0. Centred and justified text stay as they
  // are.
  if (right_to_left && (code == 0 || code == 2)) code = 2 - code;
  switch (code) {
    case 1:
      return "center";
    case 2:
      return "right";
    case 3:
      return "both";
    default:
      return "left";
  }
}

// Paint orders beyond 32 bits all get the highest value instead of wrapping round to the bottom of
// the stack.
std::uint32_t PaintOrderHeight(std::uint64_t paint_order) {
  return static_cast<std::uint32_t>(std::min<std::uint64_t>(paint_order, std::numeric_limits<std::uint32_t>::max()));
}

// Word lists have nine levels, 0 to 8; deeper items share the last.
std::uint64_t WordListLevel(std::uint64_t list_level) { return std::min<std::uint64_t>(list_level, 8); }

bool IsWhiteSpaceSlice(const NaturalTextRun& piece) {
  return piece.source_slice.match == layout::SourceTextMatch::WhiteSpaceOnly;
}

void WriteTabStops(WordXmlStream& stream, std::span<const WordTabStop> stops) {
  // An empty w:tabs element is not valid, so no stops means no element.
  if (stops.empty()) return;
  stream << "<w:tabs>";
  for (const WordTabStop& stop : stops) WriteStop(stream, stop);
  stream << "</w:tabs>";
}

void WriteTabOrPicturePiece(WordXmlStream& stream, const NaturalTextRun& piece,
                            const std::map<const layout::Image*, std::uint64_t>& picture_ids,
                            std::uint32_t& drawing_id) {
  switch (piece.kind) {
    case NaturalRunKind::kPlainTab:
      stream << "<w:r><w:tab/></w:r>";
      break;
    case NaturalRunKind::kLeaderTab:
      stream << "<w:r>";
      // The leader is drawn with the tab run's own properties, so it takes the font and size of
      // the source run; a plain tab needs none.
      WriteRunProperties(stream, TextRunOf(piece));
      stream << "<w:tab/></w:r>";
      break;
    case NaturalRunKind::kInlinePicture:
      WriteInlinePicture(stream, piece, picture_ids, drawing_id);
      break;
    // Text is left to the caller, which needs the link and the planned width to write it.
    case NaturalRunKind::kText:
      break;
  }
}

// Returns true only when the opening tag was written, and the caller must then close it. A link
// with a target leads to a bookmark in the document; one without needs a relationship, and if that
// is missing the text is written unlinked.
bool OpenHyperlink(WordXmlStream& stream, const layout::LinkRegion* link,
                   const DocumentRelationshipIds& relationships) {
  if (link == nullptr) return false;
  if (link->target.empty()) {
    const auto found = relationships.links.find(link);
    if (found == relationships.links.end()) return false;
    stream << "<w:hyperlink r:id=\"rId" << found->second.id << "\" w:history=\"1\">";
    return true;
  }
  stream << "<w:hyperlink w:anchor=\"" << XmlText{link->target} << "\" w:history=\"1\">";
  return true;
}

// Called ahead of each run of a box, it keeps one hyperlink open over neighbouring runs of the
// same region. Runs in regions A, A, B give two elements: the first run opens A, the second
// changes nothing, the third closes A and opens B.
void BoxHyperlink::Before(const layout::TextRun& run) {
  const layout::LinkRegion* region = nullptr;
  if (stream_.link_page != nullptr && stream_.link_relationships != nullptr) {
    region = layout::RegionOfRun(*stream_.link_page, run);
    // A box may hold a copy the planner made of the page's runs.
    if (region != nullptr && !layout::RunLiesUnderRegion(run, *region)) region = nullptr;
  }
  if (region == open_) return;
  Close();
  // The region is remembered only if its tag was written, so that Close never writes a closing tag
  // without an opening one.
  if (region != nullptr && OpenHyperlink(stream_, region, *stream_.link_relationships)) open_ = region;
}

// Has to be called after the last run as well, since Before closes a link only when another run
// follows. Calling it twice does no harm.
void BoxHyperlink::Close() {
  if (open_ != nullptr) stream_ << "</w:hyperlink>";
  open_ = nullptr;
}

// Writes one fragment's lines into a paragraph that is already open. A link shared by all the text
// is opened once around everything, tabs and pictures included; otherwise each run opens its own.
void WriteParagraphLines(WordXmlStream& stream, const layout::Paragraph& paragraph, const layout::Page& page,
                         std::uint64_t page_index, const DocumentRelationshipIds& relationships,
                         std::uint32_t& drawing_id, const NaturalFragment& fragment,
                         const CompiledParagraphFormat& format, const BookmarkPlacement* bookmarks,
                         bool right_to_left) {
  const bool literal_label = UsesLiteralListMarker(paragraph);
  const layout::LinkRegion* common = CommonLink(page, fragment, paragraph);
  const bool open = OpenHyperlink(stream, common, relationships);
  // When the shared link could not be opened, the runs are treated as if no link were open.
  const layout::LinkRegion* active = open ? common : nullptr;
  for (std::size_t i = 0; i < fragment.lines.size(); ++i) {
    const NaturalLine& line = fragment.lines[i];
    // Bookmarks go ahead of the line's runs and are looked up by the line's first source run; a
    // line whose index lies past the runs gets none.
    if (bookmarks != nullptr && line.first_run < paragraph.runs.size()) {
      WriteBookmarks(stream, FindRunBookmarks(*bookmarks, page_index, paragraph.runs[line.first_run]));
    }
    // A literal marker is ordinary text, so its runs and the tab that leads to the body are
    // written here, once, ahead of the first line.
    if (i == 0 && literal_label) {
      for (const NaturalTextRun& label : fragment.label_runs) {
        WriteLinkedRun(stream, page, label, active, relationships, false);
      }
      stream << "<w:r><w:tab/></w:r>";
    }
    // No value means the line's runs are already in the order to write.
    const std::optional<std::vector<NaturalTextRun>> reading = LineInReadingOrder(line.runs, right_to_left);
    for (const NaturalTextRun& piece : reading ? *reading : line.runs) {
      if (piece.kind != NaturalRunKind::kText) {
        WriteTabOrPicturePiece(stream, piece, relationships.picture_ids, drawing_id);
        continue;
      }
      WriteLinkedRun(stream, page, piece, active, relationships, true);
      // A piece of white space alone carries no decoration shapes into the output.
      if (!IsWhiteSpaceSlice(piece)) WriteCharacterAnchoredShapes(stream, line, i == 0, piece, format, drawing_id);
    }
    // A line with a count of 0 runs straight on into the next, leaving the wrapping to Word.
    for (std::uint64_t k = 0; k < line.break_count; ++k) stream << "<w:r><w:br/></w:r>";
  }
  if (open) stream << "</w:hyperlink>";
}

namespace {

// A paragraph that runs on across a page is written as one paragraph a page:
// a page break inside a paragraph gives the part after it the paragraph's
// space before again in some renderers, and that page's first line would
// stand low. The part after a break is a `continuation`: it starts a page,
// with no space before, first-line indent or label. The section ends with
// the `last` part.
void WriteParagraphProperties(WordXmlStream& stream, const CompiledNaturalTextPlan& plan,
                              const BodyParagraphContext& context, bool continuation, bool last) {
  // The plan either points to its pieces or owns them. With neither, value() throws, and an empty
  // container throws at the first access below.
  const std::vector<StoryParagraph>& container =
      plan.container != nullptr ? *plan.container : plan.owned_container.value();
  const layout::Paragraph& first = container.at(0).paragraph;
  const CompiledParagraphFormat& format = plan.format;
  const std::optional<std::int32_t> heading = HeadingLevelOfRole(first.role);
  const bool caption = first.role == "Caption";
  const bool table_caption = first.role == "TableCaption";

  // Properties in the schema's sequence, so that strict readers keep them.
  stream << "<w:p><w:pPr>";
  if (heading) {
    stream << "<w:pStyle w:val=\"Heading" << *heading + 1 << "\"/>";
  } else if (caption || table_caption) {
    stream << "<w:pStyle w:val=\"Caption\"/>";
  } else if (const std::optional<std::int32_t> toc = DetectTocEntryLevel(first)) {
    // Tested last, so a heading or caption is never styled as a contents entry.
    stream << "<w:pStyle w:val=\"TOC" << *toc << "\"/>";
  }
  // Table captions always stay with what follows; headings do so only in flowing output, and other
  // paragraphs when the plan asks.
  if (table_caption || (heading && stream.flowing) || plan.keep_next) stream << "<w:keepNext/>";
  if (caption || table_caption) stream << "<w:keepLines/>";
  if (format.page_break_before || continuation) stream << "<w:pageBreakBefore/>";
  // Numbering and hanging labels belong to the paragraph's first part. A continuation must not
  // take the list number again, or the list would count one item twice.
  const bool label_form = !continuation && (plan.numbering_id != 0 || format.label_hanging);
  if (plan.numbering_id != 0 && !continuation) {
    stream << "<w:numPr><w:ilvl w:val=\"" << WordListLevel(first.list_level) << "\"/><w:numId w:val=\""
           << plan.numbering_id << "\"/></w:numPr>";
  }
  if (label_form) {
    WriteTabsWithLabel(stream, format.tab_stops, plan.numbering_id != 0 ? "num" : "left", format.left);
  } else {
    WriteTabStops(stream, format.tab_stops);
  }
  // Three states: with no value the element is left out and the inherited setting holds, otherwise
  // it is switched on or off outright.
  if (format.kinsoku) stream << "<w:kinsoku w:val=\"" << (*format.kinsoku ? 1 : 0) << "\"/>";
  if (format.word_wrap_off) stream << "<w:wordWrap w:val=\"0\"/>";
  if (format.overflow_punctuation_off) stream << "<w:overflowPunct w:val=\"0\"/>";
  stream << "<w:autoSpaceDE w:val=\"0\"/><w:autoSpaceDN w:val=\"0\"/>";
  // A line with tabs keeps its stops where the PDF's gaps put them, measured
  // from the left, so its paragraph reads left to right.
  const bool tabbed = std::any_of(plan.fragments.begin(), plan.fragments.end(),
                                  [](const NaturalFragment& fragment) { return AnyLineHoldsTab(fragment.lines); });
  const bool right_to_left = !tabbed && IsRightToLeftParagraph(first);
  if (right_to_left) stream << "<w:bidi/>";
  stream << "<w:spacing w:before=\"" << (continuation ? 0 : format.before) << "\" w:after=\"" << format.after << "\" w:line=\""
         << format.line << "\" w:lineRule=\"" << (format.line_at_least ? "atLeast" : "exact") << "\"/>";
  // Word reads a right-to-left paragraph's left indent as the one at its
  // start, on the right of the page.
  stream << "<w:ind w:left=\"" << (right_to_left ? format.right : format.left) << "\" w:right=\""
         << (right_to_left ? format.left : format.right) << "\"";
  if (label_form) {
    stream << " w:hanging=\"" << format.hanging << "\"";
  } else if (continuation) {
    // The paragraph's first line is on the page before.
  } else if (format.first_line && *format.first_line < 0) {
    // The schema's first-line indent is unsigned: a line that starts left
    // of the others is a hanging indent.
    stream << " w:hanging=\"" << -*format.first_line << "\"";
  } else if (format.first_line) {
    stream << " w:firstLine=\"" << *format.first_line << "\"";
  }
  stream << "/><w:jc w:val=\"" << JustificationName(format.justification, right_to_left) << "\"/>";
  if (!format.line_at_least) stream << "<w:textAlignment w:val=\"baseline\"/>";
  if (heading) stream << "<w:outlineLvl w:val=\"" << *heading << "\"/>";
  if (format.mark_run) WriteParagraphMark(stream, first, *format.mark_run);
  const layout::Page* block_page =
      context.block_page < context.pages.size() ? &context.pages[context.block_page] : nullptr;
  // Word takes section properties from the last paragraph of a section. On an earlier part they
  // would end the section before the rest of the paragraph, so only the part marked last carries
  // them.
  if (plan.section_reset && block_page != nullptr && last) {
    WriteSectionProperties(stream, *block_page, 0, context.header_id, context.footer_id, context.top_margin,
                           &*plan.section_reset, block_page->page_label ? &*block_page->page_label : nullptr, 0.0,
                           context.even_header_id);
  }
  stream << "</w:pPr>";
}

}  // namespace

void WriteBodyParagraph(WordXmlStream& stream, const CompiledNaturalTextPlan& plan, const BodyParagraphContext& context,
                        const DocumentRelationshipIds& relationships, std::uint32_t& drawing_id) {
  const std::vector<StoryParagraph>& container =
      plan.container != nullptr ? *plan.container : plan.owned_container.value();
  const CompiledParagraphFormat& format = plan.format;
  const bool right_to_left = IsRightToLeftParagraph(container.at(0).paragraph);
  const layout::Page* block_page =
      context.block_page < context.pages.size() ? &context.pages[context.block_page] : nullptr;
  // Page breaks are counted ahead because each opening of the paragraph must say whether it is the
  // last. With two breaks the opening part and the first continuation are not last, and the second
  // continuation, where the count reaches 0, is.
  std::size_t page_breaks = 0;
  for (std::size_t i = 0; i < container.size() && i < plan.fragments.size(); ++i) {
    if (plan.fragments[i].break_kind == FragmentBreak::kPage) ++page_breaks;
  }
  WriteSpacers(stream, plan);
  WriteParagraphProperties(stream, plan, context, false, page_breaks == 0);
  static const BookmarkPlacement kNoAnchors;
  const BookmarkPlacement& anchors = context.bookmarks != nullptr ? *context.bookmarks : kNoAnchors;
  if (plan.page_bookmark) {
    // The block's page: a page's own flow numbers its pieces from 0.
    WritePageBookmark(stream, anchors, context.block_page);
    // Page objects are anchored in the runs of this paragraph, so they are written after its
    // properties and before its text.
    if (context.anchor_page_objects && block_page != nullptr) {
      WritePageDrawings(stream, *block_page, context.page_plan, relationships, drawing_id);
    }
  }
  if (plan.column_start) stream << "<w:r><w:br w:type=\"column\"/></w:r>";
  for (std::size_t i = 0; i < container.size() && i < plan.fragments.size(); ++i) {
    const StoryParagraph& piece = container[i];
    const NaturalFragment& fragment = plan.fragments[i];
    // The joining run ends the previous piece, so it is written before any break and takes its
    // link from the previous piece's page. The first piece has no predecessor, and a plan that
    // claims one fails the stream.
    if (fragment.joining_run) {
      if (i == 0) return stream.Fail("The first piece of a paragraph has nothing to join");
      const layout::Page* previous = PageAt(stream, context.pages, PieceOfPage(context, container[i - 1]));
      if (previous == nullptr) return;
      const bool own =
          OpenHyperlink(stream, layout::RegionOfRun(*previous, TextRunOf(*fragment.joining_run)), relationships);
      WriteTextRun(stream, TextRunOf(*fragment.joining_run), fragment.joining_run->text, 0.0, 0, 0.0, true,
                   &*fragment.joining_run);
      if (own) stream << "</w:hyperlink>";
    }
    // A page break closes this paragraph and starts a continuation, while a column break is a run
    // inside the same paragraph.
    if (fragment.break_kind == FragmentBreak::kPage) {
      stream << "</w:p>";
      WriteParagraphProperties(stream, plan, context, true, --page_breaks == 0);
    }
    if (fragment.break_kind == FragmentBreak::kColumn) stream << "<w:r><w:br w:type=\"column\"/></w:r>";
    const std::uint64_t page_index = PieceOfPage(context, piece);
    // Written after the break, so that the bookmark lands on the new page and not at the end of
    // the one before.
    if (fragment.page_bookmark) WritePageBookmark(stream, anchors, page_index);
    const layout::Page* page = PageAt(stream, context.pages, page_index);
    if (page == nullptr) return;
    WriteParagraphLines(stream, piece.paragraph, *page, page_index, relationships, drawing_id, fragment, format,
                        context.bookmarks, right_to_left);
  }
  stream << "</w:p>";
}

}  // namespace nxpdf::docx
