/*
 * Writes a header or footer as one XML part, and separately the relationships that its positioned
 * items refer to. The part holds up to two text paragraphs, a centred line and a page-number line,
 * followed by an anchor paragraph that carries the positioned items. Items refer to relationships
 * by number, so both functions must walk the items in the same order and count from 1. The plan is
 * changed while the part is written, as text emissions are counted in it.
 */
#include "docx/write/margin_story_part.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "docx/write/link_hot_spots.h"
#include "docx/write/package_pictures.h"
#include "docx/write/story_blocks.h"
#include "docx/write/text_box_paragraphs.h"
#include "docx/write/word_xml_stream.h"
#include "docx/write/xml_escape.h"

namespace nxpdf::docx {

namespace {

// The amount is unsigned, so its direction is expressed by the side it goes on. In a centred
// paragraph an indent moves the text by half its size: a right indent of 200 twips shifts the
// centre 100 twips to the left.
void WriteIndent(WordXmlStream& stream, bool right, std::uint64_t amount) {
  stream << "<w:ind " << (right ? "w:right=\"" : "w:left=\"") << amount << "\"/>";
}

}  // namespace

core::Result<std::string> WriteMarginStoryPart(bool header, std::uint32_t first_drawing_id, std::uint64_t page_count,
                                               const CompiledMarginStory& story, const EmbeddedFontAudit& font_audit,
                                               WordPlan& plan, bool flowing, std::uint32_t* next_drawing_id) {
  if (!IsWordPlanSealed(plan)) return core::MakeErrorResult(core::Internal, kUnsealedStoryPlanError);
  WordXmlStream stream;
  // The stream only borrows the plan and the font audit; both belong to the caller and outlive
  // this local stream.
  stream.plan = &plan;
  stream.font_audit = &font_audit;
  stream.flowing = flowing;
  stream << "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>" << (header ? "<w:hdr " : "<w:ftr ")
         << kStoryPartNamespaces;
  if (story.centred_line) {
    const MarginLineBox& line = *story.centred_line;
    stream << "<w:p><w:pPr><w:spacing w:before=\"" << line.top << "\" w:after=\"0\" w:line=\""
           << line.line_height << "\" w:lineRule=\"exact\"/>";
    WriteIndent(stream, line.negative, line.offset);
    stream << "<w:jc w:val=\"center\"/></w:pPr>";
    for (const MarginLineRun& piece : line.runs) {
      // The gap becomes a run of its own, formatted like the piece that follows it.
      if (piece.gap_before) WritePlainRun(stream, *piece.run, " ");
      WritePlainRun(stream, *piece.run, piece.run->text);
    }
    stream << "</w:p>";
  }
  // The non-empty check protects the uses of the first run below, which supplies the formatting
  // for the whole folio.
  if (story.folio_line && !story.folio_line->runs.empty()) {
    const MarginLineBox& line = *story.folio_line;
    // The observations behind the folio are counted only when its line is written, once per entry
    // in the list.
    for (std::uint64_t id : story.folio_observations) CountSourceTextEmission(plan, id);
    stream << "<w:p><w:pPr><w:spacing w:before=\"0\" w:after=\"0\" w:line=\"" << line.line_height
           << "\" w:lineRule=\"exact\"/>";
    WriteIndent(stream, line.negative, line.offset);
    stream << "<w:jc w:val=\"center\"/><w:textAlignment w:val=\"baseline\"/></w:pPr>";
    // A label split into parts keeps its fixed text around the number. For "Page 3 of 12" the
    // pieces are "Page ", "3", " of " and "12" with an empty suffix; without a total, nullopt is
    // passed.
    if (const std::optional<FolioText>& parts = story.folio_parts) {
      const FolioPattern& label = parts->pattern;
      WritePageNumberRuns(stream, *line.runs.front().run, label.prefix, parts->number_text, label.middle,
                          label.has_total ? std::optional<std::string_view>(parts->total_text) : std::nullopt,
                          label.suffix);
    } else {
      // A bare number or numeral is the whole placeholder of the field.
      WriteSimpleField(stream, *line.runs.front().run, "PAGE", story.folio_text);
    }
    stream << "</w:p>";
  }
  // Every positioned item is anchored in one paragraph of one twip.
  stream << "<w:p><w:pPr><w:spacing w:before=\"0\" w:after=\"0\" w:line=\"1\" w:lineRule=\"exact\"/></w:pPr>";
  std::uint32_t drawing_id = first_drawing_id;
  // Starts at 1 to match the ids given out in WriteMarginStoryRelationshipsPart.
  std::uint32_t relationship = 1;
  std::uint32_t z_order = kFirstRelativeHeight;
  for (const CompiledMarginObject& item : story.items) {
    WriteMarginObject({stream, drawing_id, z_order, page_count, relationship}, item);
    z_order += kRelativeHeightStep;
  }
  // Checked before next_drawing_id is set, so on failure the caller's id stays as it was.
  if (stream.failed()) return core::MakeErrorResult(core::Internal, stream.failure());
  stream << "</w:p>" << (header ? "</w:hdr>" : "</w:ftr>");
  if (next_drawing_id != nullptr) *next_drawing_id = drawing_id;
  return core::MakeValueResult(std::move(stream).str());
}

core::Result<std::string> WriteMarginStoryRelationshipsPart(const CompiledMarginStory& story,
                                                            const DocumentRelationshipIds& ids) {
  std::string xml =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Relationships "
      "xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">";
  std::uint32_t id = 1;
  for (const CompiledMarginObject& item : story.items) {
    // Items without a relationship use up no id: a picture, such an item and then a link give rId1
    // for the picture and rId2 for the link.
    if (!MarginObjectHasRelationship(item)) continue;
    xml += "<Relationship Id=\"rId" + std::to_string(id++) + "\" Type=\"http://schemas.openxmlformats.org/";
    if (item.kind == MarginObjectKind::kLink) {
      // The target is dereferenced below without a test, which relies on
      // MarginObjectHasRelationship admitting only links whose target is accepted. Bookmark
      // targets starting with "#" are written as external too.
      const auto target = HyperlinkRelationshipTarget(*static_cast<const layout::LinkRegion*>(item.element));
      xml += "officeDocument/2006/relationships/hyperlink\" Target=\"" + EscapeXmlText(*target) +
             "\" TargetMode=\"External\"/>";
    } else {
      // Margin pictures refer to the package's media parts by their number.
      const auto* image = static_cast<const layout::Image*>(item.element);
      // Pictures are matched by address, not by content, so the story must point at the very image
      // objects registered in the ids. The position found also indexes the media part list, which
      // must stay parallel to the picture list.
      const auto found = std::find_if(ids.pictures.begin(), ids.pictures.end(),
                                      [&](const auto& entry) { return entry.first == image; });
      if (found == ids.pictures.end()) return core::MakeErrorResult(core::Internal, "A margin picture has no media part");
      const std::uint32_t part = ids.media.part_of[static_cast<std::size_t>(found - ids.pictures.begin())];
      xml += "officeDocument/2006/relationships/image\" Target=\"" + EscapeXmlText(PictureMediaTarget(part, *image)) +
             "\"/>";
    }
  }
  xml += "</Relationships>";
  return core::MakeValueResult(std::move(xml));
}

}  // namespace nxpdf::docx
