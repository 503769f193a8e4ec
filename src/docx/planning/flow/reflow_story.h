// Reflow mode only: a document whose body runs down one column on every page
// becomes one story even when its pages carry what real pages carry around
// the body: rules and frames beside it or between its blocks, running heads
// and feet, pictures and tables between its paragraphs, loose lines. What
// stays in the margin bands stays on its page (the header and footer
// stories take what repeats); decoration shapes stay on their page. A page
// that cannot run as part of one story gives its reason and leaves the
// document exactly as it came.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "docx/model/document.h"

namespace nxpdf::docx {

// Why the body cannot run as one story, one word each.
inline constexpr std::string_view kReflowRasterPage = "raster_page";
inline constexpr std::string_view kReflowAttachment = "page_attachment";
inline constexpr std::string_view kReflowPageSize = "page_size_change";
inline constexpr std::string_view kReflowSideBySide = "side_by_side_blocks";
inline constexpr std::string_view kReflowShapeOverText = "shape_over_text";
inline constexpr std::string_view kReflowPictureOverText = "picture_over_text";
inline constexpr std::string_view kReflowUnplacedRun = "unplaced_run";
inline constexpr std::string_view kReflowNoBody = "no_body_text";
inline constexpr std::string_view kReflowLimit = "story_limit";
inline constexpr std::string_view kReflowContinuedTable = "continued_table";
inline constexpr std::string_view kReflowMarginText = "margin_text";
// Set in columns, but a block crosses the gutters below the opening title
// of the first page: the body cannot be one column section.
inline constexpr std::string_view kReflowColumnSpan = "column_span";
// One column, but a block starts more than half a point above the end of
// the one before it: the story would lay them one under the other.
inline constexpr std::string_view kReflowOverlappingBlocks = "overlapping_blocks";

// The share of the page height at its top and at its bottom that holds
// running heads and feet.
inline constexpr double kMarginBand = 0.09;

// One block of a page's body, in reading order.
struct ReflowBlock {
  FlowBlockKind kind = FlowBlockKind::kTextContainer;  // text, picture or table
  std::uint64_t index = 0;  // within the page's working paragraphs, pictures or tables
  double top = 0.0;
  double bottom = 0.0;
  double left = 0.0;
  double right = 0.0;
  // Working paragraphs on the same line after it (a contents entry and its
  // page number, a label and its text), joined to it left to right.
  std::vector<std::uint64_t> joined;
  // Loose pieces inside a paragraph of several lines, put into its runs in
  // reading order.
  std::vector<std::uint64_t> pieces;
  std::uint64_t column = 0;    // in a page set in columns
  bool spanning = false;       // over every column (an opening title, a wide figure)
  std::uint64_t band = 0;      // in a page set in columns: 0 the opening title, then columns and spans by turns
  bool note = false;           // a footnote under its body
  // A line of a margin band that no other page repeats (a title, a head
  // row, a note at the foot): body text that sets no margin of the story.
  bool margin_line = false;
};

// What one page gives the story: the loose lines turned paragraphs, which
// of the page's paragraphs stay in its margin bands, and the body blocks
// by top.
struct ReflowPagePlan {
  std::vector<layout::Paragraph> loose_lines;  // working indices after the page's own paragraphs
  std::vector<std::uint8_t> margin;            // one per working paragraph
  std::vector<ReflowBlock> blocks;
  std::size_t notes_from = 0;  // the first block of the notes under the body; the block count when none
  std::vector<std::uint8_t> frames;  // one per page shape: a frame around words that becomes their border
  bool stacked = true;  // every block starts below those above it: one column
};

// The working paragraph `i` of a page: its own paragraphs, then its loose
// lines.
const layout::Paragraph& ReflowWorkingParagraph(const layout::Page& page, const ReflowPagePlan& plan, std::uint64_t i);

// Where the notes of the blocks [begin, end) start: the first block under a
// short rule lying within [x_min, x_max] that has body text above it, when
// every block from there to `end` is text in smaller type than the body line
// just above the rule; `end` when there are none.
std::size_t FindReflowNotes(const layout::Page& page, const ReflowPagePlan& plan, std::size_t begin,
                            std::size_t end, double x_min, double x_max);

// Loose runs that share a line (their vertical extents overlap by half the
// smaller height) become one paragraph, runs by left; lines by top.
std::vector<layout::Paragraph> GroupLooseLines(const std::vector<layout::TextRun>& runs);

// One line of text: no taller than 1.8 times its largest type size.
bool IsOneLineParagraph(const layout::Paragraph& paragraph);

// Whether a paragraph is a one-line running head or foot: it lies wholly in
// the top or bottom margin band of its page.
bool IsMarginParagraph(const layout::Paragraph& paragraph, const layout::Page& page);

// Plans one page; the empty reason when it can run in the story. `first`
// is the document's first page, whose size every page shares.
std::string_view PlanReflowPage(const layout::Page& page, const layout::Page& first, ReflowPagePlan& plan);

// The pass: fills the document flow when every page can run in one story
// and the flow is still empty; otherwise the document comes back as it
// came, with the first refusal's reason in `refusal`.
Document PlanReflowStory(Document document, std::string* refusal = nullptr);

}  // namespace nxpdf::docx
