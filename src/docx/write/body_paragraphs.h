// Flowing paragraphs of the body: one Word paragraph per compiled text
// container, written line by line with its list label, tabs, hyperlinks,
// bookmarks and the shapes anchored to its characters; and the small
// writers the table and text-box paragraphs share with it.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string_view>

#include "docx/model/document.h"
#include "docx/planning/natural/body_story.h"
#include "docx/planning/natural/natural_text_run.h"
#include "docx/write/bookmarks.h"
#include "docx/write/content_types.h"
#include "docx/write/word_xml_stream.h"
#include "layout/page.h"

namespace nxpdf::docx {

// The heading level of a structure role: "H" and "H1" are level 0, "H2" to
// "H6" levels 1 to 5; every other role (H0, H7, "Heading") has none.
std::optional<std::int32_t> HeadingLevelOfRole(std::string_view role);

// "center", "right", "both" or "left" for the codes 1, 2, 3 and any other.
const char* JustificationName(std::int32_t code, bool right_to_left = false);

// relativeHeight is a 32-bit value: later paint orders all stay on top.
std::uint32_t PaintOrderHeight(std::uint64_t paint_order);

// Word list levels stop at 8; deeper source levels share the last one.
std::uint64_t WordListLevel(std::uint64_t list_level);

// A synthetic white-space piece: it opens no link of its own and carries no
// drawings, which belong to the text around it.
bool IsWhiteSpaceSlice(const NaturalTextRun& piece);

// "<w:tabs>" with one stop per entry; nothing for an empty list.
void WriteTabStops(WordXmlStream& stream, std::span<const WordTabStop> stops);

// The pieces of a Word line other than text: kind 1 a tab, 2 a tab with
// its run's properties, 3 an inline picture; nothing for other kinds.
void WriteTabOrPicturePiece(WordXmlStream& stream, const NaturalTextRun& piece,
                            const std::map<const layout::Image*, std::uint64_t>& picture_ids,
                            std::uint32_t& drawing_id);

// Opens "<w:hyperlink ...>" for `link` and says so; writes nothing and
// answers false without a link, or for an external link that has no
// relationship (its target was refused).
bool OpenHyperlink(WordXmlStream& stream, const layout::LinkRegion* link, const DocumentRelationshipIds& relationships);

// Inside a positioned box whose page the stream names: keeps the hyperlink
// of the runs written one after another open while they share a link, and
// closes it when the link changes or the box's paragraph ends.
class BoxHyperlink {
 public:
  explicit BoxHyperlink(WordXmlStream& stream) : stream_(stream) {}
  BoxHyperlink(const BoxHyperlink&) = delete;
  BoxHyperlink& operator=(const BoxHyperlink&) = delete;
  ~BoxHyperlink() { Close(); }
  // Before a text run: opens its link, closing another one first.
  void Before(const layout::TextRun& run);
  void Close();

 private:
  WordXmlStream& stream_;
  const layout::LinkRegion* open_ = nullptr;
};

// The lines of one piece of a flowing paragraph, each in reading order for
// a paragraph of that direction; `bookmarks` may be null.
void WriteParagraphLines(WordXmlStream& stream, const layout::Paragraph& paragraph, const layout::Page& page,
                         std::uint64_t page_index, const DocumentRelationshipIds& relationships,
                         std::uint32_t& drawing_id, const NaturalFragment& fragment,
                         const CompiledParagraphFormat& format, const BookmarkPlacement* bookmarks,
                         bool right_to_left);

// Where a body paragraph stands and what it may anchor.
struct BodyParagraphContext {
  std::span<const layout::Page> pages;
  std::uint64_t block_page = 0;
  // The pieces come from one page's own flow, which numbers its page 0: they
  // lie on the block's page. A document flow's pieces name their pages.
  bool pieces_on_block_page = false;
  bool anchor_page_objects = false;
  double top_margin = 0.0;  // of a section this paragraph ends
  const PageFlowPlan* page_plan = nullptr;
  const BookmarkPlacement* bookmarks = nullptr;
  std::uint64_t header_id = 0;
  std::uint64_t footer_id = 0;
  std::uint64_t even_header_id = 0;
};

// One flowing Word paragraph (with its spacer paragraphs before it).
void WriteBodyParagraph(WordXmlStream& stream, const CompiledNaturalTextPlan& paragraph,
                        const BodyParagraphContext& context, const DocumentRelationshipIds& relationships,
                        std::uint32_t& drawing_id);

}  // namespace nxpdf::docx
