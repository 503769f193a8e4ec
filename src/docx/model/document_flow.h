// The flow of content through one Word section: its section geometry, its
// text containers and the order in which containers, pictures and tables
// follow one another. The planned document holds one for the whole document
// and every page flow plan holds one for its page.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "layout/page.h"

namespace nxpdf::docx {

// Flow geometry of a story paragraph, from layout feedback (points).
struct StoryParagraphGeometry {
  double top = 0.0;
  double height = 0.0;
  std::vector<layout::Paragraph> line_pieces;  // one per physical line
  std::vector<double> line_tops;
  double horizontal_correction = 0.0;
  // How many source lines the feedback recorded for the paragraph; carried
  // with the geometry, the planners only copy it.
  std::uint64_t recorded_line_count = 0;
  std::vector<double> line_horizontal_corrections;
};

// The paragraph a story container reads. A page flow's container borrows
// the page's own paragraph, which the held pages keep until the package is
// written; the first pass that changes it gives the container a copy of its
// own, so that the common case copies nothing and no pass edits the page
// through a container. A paragraph assigned to it (the document stories
// take theirs from their pages) is owned.
class ContainerParagraph {
 public:
  ContainerParagraph();
  ContainerParagraph(layout::Paragraph paragraph);  // NOLINT: owns what it is given
  ContainerParagraph(const ContainerParagraph& other);
  ContainerParagraph(ContainerParagraph&& other) noexcept;
  ContainerParagraph& operator=(const ContainerParagraph& other);
  ContainerParagraph& operator=(ContainerParagraph&& other) noexcept;
  ContainerParagraph& operator=(layout::Paragraph paragraph);
  ~ContainerParagraph();

  // Reads `paragraph` in place; it must outlive this container entry.
  void Borrow(const layout::Paragraph& paragraph);

  const layout::Paragraph& operator*() const { return *view_; }
  const layout::Paragraph* operator->() const { return view_; }
  operator const layout::Paragraph&() const { return *view_; }  // NOLINT: reads as the paragraph

  // The paragraph to change: copied first when it is borrowed.
  layout::Paragraph& Edit();
  // Whether the entry holds a paragraph of its own (what it counts).
  bool owned() const { return owned_ != nullptr; }

 private:
  std::unique_ptr<layout::Paragraph> owned_;
  const layout::Paragraph* view_;
};

// One paragraph of a text container. A move takes the geometry only when it
// is engaged (the moved-to entry's geometry is left empty otherwise).
struct StoryParagraph {
  std::uint64_t page = 0;  // index into the document's pages
  ContainerParagraph paragraph;
  std::uint64_t column = 0;
  bool full_width = false;  // a title spanning the columns
  std::optional<StoryParagraphGeometry> geometry;  // absent when the pipeline builds it
};

// The numbers are those the diagnostics and dumps write.
enum class FlowBlockKind : std::int32_t {
  kTextContainer = 0,  // in a page plan: a paragraph of the page
  kPicture = 1,
  kTable = 2,
  kGraphicGroup = 3,  // page plans only: an entry of the native graphic groups
};

// The pages and vertical extent over which a block flows.
struct FlowPageSpan {
  std::uint64_t first_page = 0;
  std::uint64_t last_page = 0;
  double top = 0.0;
  double bottom = 0.0;
};

// One element of a flow order. Page plans use the same record for their
// native blocks, with `page` 0 and no page span.
struct FlowOrderEntry {
  FlowBlockKind kind = FlowBlockKind::kTextContainer;
  std::uint64_t page = 0;
  // Text container index for kind 0 in the document flow (paragraph index in
  // a page plan); picture, table or group index within its page otherwise.
  std::uint64_t index = 0;
  std::uint64_t column = 0;
  bool full_width = false;
  std::optional<FlowPageSpan> page_span;
};
using NativeBlock = FlowOrderEntry;

struct DocumentFlow {
  bool enabled = false;
  bool story_flow = false;
  // Page flows: fixed content reaches into the band of the flowing
  // paragraphs, so single-run lines are fitted to their source width. Every
  // document flow builder leaves it clear.
  bool intrusion = false;
  // Page flows: the body does not flow. Every document flow builder sets it;
  // nothing reads it there.
  bool positioned_body = true;
  double bottom_margin = 0.0;
  bool discontinuous = false;
  double top_margin = 0.0;
  std::uint64_t column_count = 1;
  double left_margin = 0.0;
  double right_margin = 0.0;
  double column_width = 0.0;
  double column_gap = 0.0;
  std::vector<double> column_widths;
  std::vector<double> column_gaps;
  std::uint64_t leading_full_width_entries = 0;
  std::vector<double> section_tops;
  // Story flow: one flag per page, set when the page's first block starts a
  // new Word page (its source page began after the one before ended short).
  std::vector<std::uint8_t> page_breaks;
  std::vector<std::vector<StoryParagraph>> text_containers;
  std::vector<FlowOrderEntry> flow_order;
};

// The column lists describe the section when there are at least two columns,
// exactly `column_count` finite positive widths and one finite non-negative
// gap fewer.
bool IsValidColumnLayout(const DocumentFlow& flow);

}  // namespace nxpdf::docx
