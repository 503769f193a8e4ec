/*
 * Assembles the main document XML in one stream. It first gathers what every block needs, namely
 * the bookmark placement, the relationship ids and the section context, then checks the plan and
 * passes each story block with its compiled layout to the block writer.
 */
#include "docx/writer/document_part.h"

#include <stdexcept>
#include <utility>

#include "docx/writer/bookmarks.h"
#include "docx/writer/content_types.h"
#include "docx/writer/package_pictures.h"
#include "docx/writer/section_properties.h"
#include "docx/writer/story_blocks.h"
#include "docx/writer/word_xml_stream.h"

namespace nxpdf::docx {

namespace {
constexpr std::uint32_t kFirstBodyDrawingId = 1;
}  // namespace

std::string WriteDocumentPart(const Document& document, bool fonts, const NumberingPlan& numbering, WordPlan& plan,
                              const EmbeddedFontAudit& font_audit, const CompiledBodyStory& story,
                              std::span<const PageMarginContent> margin_content,
                              std::vector<PageWarning>* warnings) {
  WordXmlStream stream;
  // The stream only borrows the plan and the audit. It lives no longer than this call, so the
  // pointers cannot outlast the arguments.
  stream.plan = &plan;
  stream.font_audit = &font_audit;
  stream.flowing = HasFlowingText(document);
  stream << "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?><w:document " << kStoryPartNamespaces
         << "<w:body>";
  std::uint32_t drawing_id = kFirstBodyDrawingId;
  std::uint32_t z_order = kFirstRelativeHeight;
  const BookmarkPlacement bookmarks = PlaceBookmarksOnLines(document);
  // The same ids as "word/_rels/document.xml.rels": one computation serves both.
  const DocumentRelationshipIds relationships =
      AssignDocumentRelationshipIds(document, fonts, !numbering.definitions.empty(),
                                    MarginStoryHasText(document.header_story),
                                    MarginStoryHasText(document.footer_story), margin_content);
  // The loop below uses one index for both block lists, so unequal sizes would read past the end
  // of the shorter layout list.
  if (!IsWordPlanSealed(plan) || story.layout.blocks.size() != story.blocks.size()) {
    throw std::logic_error(kUnsealedDocumentPlanError);
  }
  const SectionContext section{stream, document, margin_content, relationships.margin_parts, relationships.header,
                               relationships.footer};
  for (std::size_t i = 0; i < story.blocks.size(); ++i) {
    const StoryBlockEmitter emitter{stream,   section,    document,  bookmarks, story.blocks[i], relationships,
                                    drawing_id, z_order, numbering, warnings};
    WriteStoryBlock(emitter, story.layout.blocks[i]);
  }
  stream << "</w:body></w:document>";
  // Moving the stream hands over its text without a copy; the stream is not used afterwards.
  return std::move(stream).str();
}

}  // namespace nxpdf::docx
