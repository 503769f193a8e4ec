#include "docx/write/document_part.h"

#include <algorithm>
#include <utility>

#include "base/memory_budget.h"
#include "docx/write/bookmarks.h"
#include "docx/write/content_types.h"
#include "docx/write/package_pictures.h"
#include "docx/write/section_properties.h"
#include "docx/write/story_blocks.h"
#include "docx/write/word_xml_stream.h"

namespace nxpdf::docx {

namespace {
constexpr std::uint32_t kFirstBodyDrawingId = 1;
}  // namespace

DocumentPartCounts CountDocumentPartItems(const Document& document) {
  DocumentPartCounts counts;
  ForEachPlacedTextRun(document, [&counts](const layout::TextRun&) { ++counts.runs; });
  for (const layout::Page& page : document.pages) {
    for (const layout::Paragraph& paragraph : page.paragraphs) counts.runs += paragraph.label_runs.size();
    for (const layout::LayoutTable& table : page.tables) counts.cells += table.cells.size();
    counts.drawings += page.shapes.size() + page.images.size();
  }
  counts.pages = document.pages.size();
  return counts;
}

std::size_t EstimateDocumentPartBytes(const DocumentPartCounts& counts) {
  // A run's properties and text take about 0.5 to 1.9 KB, a drawing about
  // 1.3 KB. Erring high costs only address space; erring low costs one
  // doubling.
  constexpr std::size_t kRunBytes = 2048;
  constexpr std::size_t kDrawingBytes = 1536;
  constexpr std::size_t kCellBytes = 256;
  constexpr std::size_t kPageBytes = 4096;
  constexpr std::size_t kFixedBytes = 4096;
  constexpr std::size_t kLargest = std::size_t{256} << 20;
  // Each count is clamped first so that no product can wrap.
  const auto part = [](std::size_t count, std::size_t bytes) { return std::min(count, kLargest / bytes) * bytes; };
  const std::size_t total = kFixedBytes + part(counts.runs, kRunBytes) + part(counts.drawings, kDrawingBytes) +
                            part(counts.cells, kCellBytes) + part(counts.pages, kPageBytes);
  return std::min(total, kLargest);
}

core::Result<std::string> WriteDocumentPart(const Document& document, bool fonts, const NumberingPlan& numbering,
                                            WordPlan& plan, const EmbeddedFontAudit& font_audit,
                                            const CompiledBodyStory& story,
                                            std::span<const PageMarginContent> margin_content,
                                            std::vector<PageWarning>* warnings) {
  // The same ids as "word/_rels/document.xml.rels".
  const DocumentRelationshipIds relationships =
      AssignDocumentRelationshipIds(document, fonts, !numbering.definitions.empty(),
                                    MarginStoryHasText(document.header_story),
                                    MarginStoryHasText(document.footer_story), margin_content);
  return WriteDocumentPart(document, relationships, HasFlowingText(document), numbering, plan, font_audit, story,
                           margin_content, warnings);
}

core::Result<std::string> WriteDocumentPart(const Document& document, const DocumentRelationshipIds& relationships,
                                            bool flowing, const NumberingPlan& numbering, WordPlan& plan,
                                            const EmbeddedFontAudit& font_audit, const CompiledBodyStory& story,
                                            std::span<const PageMarginContent> margin_content,
                                            std::vector<PageWarning>* warnings) {
  WordXmlStream stream;
  stream.Reserve(EstimateDocumentPartBytes(CountDocumentPartItems(document)));
  stream.plan = &plan;
  stream.font_audit = &font_audit;
  stream.flowing = flowing;
  stream << "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?><w:document " << kStoryPartNamespaces
         << "<w:body>";
  std::uint32_t drawing_id = kFirstBodyDrawingId;
  std::uint32_t z_order = kFirstRelativeHeight;
  const BookmarkPlacement bookmarks = PlaceBookmarksOnLines(document);
  if (!IsWordPlanSealed(plan) || story.layout.blocks.size() != story.blocks.size()) {
    return core::MakeErrorResult(core::Internal, kUnsealedDocumentPlanError);
  }
  const SectionContext section{stream, document, margin_content, relationships.margin_parts, relationships.header,
                               relationships.footer};
  for (std::size_t i = 0; i < story.blocks.size(); ++i) {
    core::PollConversion();  // a cancel or the memory limit is answered within a block
    const StoryBlockEmitter emitter{stream,   section,    document,  bookmarks, story.blocks[i], relationships,
                                    drawing_id, z_order, numbering, warnings};
    WriteStoryBlock(emitter, story.layout.blocks[i]);
    if (stream.failed()) return core::MakeErrorResult(core::Internal, stream.failure());
  }
  stream << "</w:body></w:document>";
  return core::MakeValueResult(std::move(stream).str());
}

}  // namespace nxpdf::docx
