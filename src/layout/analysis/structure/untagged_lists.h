// Lists that the PDF does not tag: two or more lines of one column that
// start with a label (a run of its own, or the head of the item's first
// run), whose labels continue one another and whose items stand at a
// regular pitch. A list right below another one and indented to its text
// becomes that list's sub-list.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "layout/box.h"
#include "layout/analysis/structure/list_labels.h"
#include "layout/page.h"

namespace nxpdf::layout {

// A line (or up to four lines) that may be one list item.
struct UntaggedListItem {
  // The reading of the label chosen for the item.
  ListKind kind = ListKind::kNone;
  std::int32_t number = 1;
  ListMarkerStyle marker_style;
  std::vector<ListLabel> candidates;  // every reading of the label, in order
  Box label_box;
  Box body_box;
  std::uint64_t label_run = 0;  // positions in the page's text_runs
  std::vector<std::uint64_t> body_runs;
  std::vector<std::uint64_t> separator_runs;
  // Runs of the text set raised or lowered on its line (a superscript), each
  // with the baseline of the line that holds it.
  std::vector<std::pair<std::uint64_t, double>> piece_baselines;
  // The first run of the item's text style: the first body run, or the run
  // after a run-in head in italics or bold.
  std::uint64_t text_style_run = 0;
  std::uint32_t line_count = 1;
  double last_line_right = 0.0;  // where the item's last line ends
  std::uint64_t min_paint_order = 0;
  std::uint64_t max_paint_order = 0;
};

// Every examination of an item while chains grow, and every item a pitch
// test reads, counts against this per-page budget; once it is spent no
// further list is taken from the page.
inline constexpr std::uint64_t kUntaggedListExaminationBudget = 4'000'000;

Page RecognizeUntaggedLists(Page page);
// The same with another examination budget.
Page RecognizeUntaggedLists(Page page, std::uint64_t examination_budget);

// The item a line of runs (positions) forms: a label run, then body runs in
// one style close enough to each other.
std::optional<UntaggedListItem> BuildUntaggedListItem(const Page& page,
                                                      std::span<const std::uint64_t> line);

// Adds a line that continues the item's body text (at most four lines in
// all); false, the item unchanged, when the line does not continue it.
bool AppendContinuationLine(const Page& page, UntaggedListItem& item,
                            std::span<const std::uint64_t> line);

// Whether at least two items follow each other at a regular, plausible
// distance.
bool HasRegularItemPitch(const Page& page, std::span<const UntaggedListItem* const> items);

// Whether the box meets, by more than 0.5 point, a picture, table, shape or
// link rectangle, or the page was composed into one raster picture. A link
// inside one of `item_texts` (the boxes of the items' lines) is part of
// that item's text.
bool OverlapsPageObjects(const Page& page, const Box& box, std::span<const Box> item_texts = {});

// A stable 32-bit name of the list (FNV-1a over the page size and the items'
// texts and lefts) with bit 31 set, which keeps it apart from structure
// element ids.
std::uint32_t HashListIdentity(const Page& page, std::span<const UntaggedListItem* const> items);

}  // namespace nxpdf::layout
