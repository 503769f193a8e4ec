// The body of "word/document.xml" written block by block, and the two
// dispatchers of positioned drawings (body blocks and header/footer items).
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "docx/model/document.h"
#include "docx/model/page_warning.h"
#include "docx/planning/natural/body_story.h"
#include "docx/planning/natural/margin_story.h"
#include "docx/write/bookmarks.h"
#include "docx/write/content_types.h"
#include "docx/write/numbering.h"
#include "docx/write/section_properties.h"
#include "docx/write/word_xml_stream.h"

namespace nxpdf::docx {

inline constexpr const char* kTableKeptAsPositionedTextWarning =
    "A table could not be planned as a Word table; it is kept as positioned text";

// The namespaces of the body, header and footer roots (after the element
// name), the same for all three so that every drawing writer can serve each.
inline constexpr const char* kStoryPartNamespaces =
    "xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\" "
    "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\" "
    "xmlns:wp=\"http://schemas.openxmlformats.org/drawingml/2006/wordprocessingDrawing\" "
    "xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\" "
    "xmlns:pic=\"http://schemas.openxmlformats.org/drawingml/2006/picture\" "
    "xmlns:wps=\"http://schemas.microsoft.com/office/word/2010/wordprocessingShape\" "
    "xmlns:v=\"urn:schemas-microsoft-com:vml\" xmlns:o=\"urn:schemas-microsoft-com:office:office\" "
    "xmlns:w14=\"http://schemas.microsoft.com/office/word/2010/wordml\" "
    "xmlns:mc=\"http://schemas.openxmlformats.org/markup-compatibility/2006\" mc:Ignorable=\"wps w14\">";

// Positioned drawings of a part stack from 0x0F000000, 1024 apart.
inline constexpr std::uint32_t kFirstRelativeHeight = 251658240;
inline constexpr std::uint32_t kRelativeHeightStep = 1024;

// The state one document part shares with every block, rebuilt around the
// compiled result of each block.
struct StoryBlockEmitter {
  WordXmlStream& stream;
  const SectionContext& section;
  const Document& document;
  const BookmarkPlacement& bookmarks;
  const CompiledStoryBlock& compiled;
  const DocumentRelationshipIds& relationships;  // pictures, links, attachments, header, footer
  std::uint32_t& drawing_id;                     // the next docPr id
  std::uint32_t& z_order;                        // relativeHeight of positioned blocks
  const NumberingPlan& numbering;
  std::vector<PageWarning>* warnings = nullptr;  // page warnings of the writer; may be null
};

void WriteStoryBlock(const StoryBlockEmitter& emitter, const StoryBlock& block);

// What writing a block leaves to the blocks after it: the page whose links
// positioned items take (that of the last block naming a page) and the
// stacking of positioned blocks (one step each). A run of blocks written
// apart starts from what the blocks before it left.
struct StoryBlockCarry {
  const layout::Page* link_page = nullptr;
  std::uint32_t z_order = kFirstRelativeHeight;
};
void CarryOverStoryBlock(const Document& document, const StoryBlock& block, StoryBlockCarry& carry);
void WriteImageParagraph(const StoryBlockEmitter& emitter, const NaturalImageBlock& block);
void WritePositionedObject(const StoryBlockEmitter& emitter, const PositionedItemBlock& block);

// What a header or footer part shares with its drawings.
struct MarginObjectContext {
  WordXmlStream& stream;
  std::uint32_t& drawing_id;
  std::uint32_t z_order;  // read only
  std::uint64_t page_count;
  std::uint32_t& next_relationship;  // shared by the part's links and pictures
};

void WriteMarginObject(const MarginObjectContext& context, const CompiledMarginObject& object);

// Whether a margin item gets a relationship of its part (links whose target
// passes the hyperlink check, pictures).
bool MarginObjectHasRelationship(const CompiledMarginObject& object);

}  // namespace nxpdf::docx
