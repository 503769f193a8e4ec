// Runs one content stream (a page's joined content, or a nested form, group,
// tiling cell or Type 3 glyph) into the page layout.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "base/result.h"
#include "layout/page.h"
#include "pdf/graphics/text_state.h"
#include "records/resources.h"

namespace nxpdf::pdf {

// Shared by every interpretation that belongs to one page. Forms, tiling
// patterns and Type 3 fonts without resources of their own inherit the
// caller's, so they can reach themselves again; the chain of what is being
// expanded lets the interpreter refuse such a re-entry, and the budget keeps
// a wide but legal fan-out from growing without bound.
struct InterpretContext {
  // Forms, tiling patterns and Type 3 fonts being expanded, outermost first
  // (identified by the address of their shared resource record).
  std::vector<const void*> expanding;
  std::size_t nested_interpretations = 0;  // nested streams started on this page
  std::size_t nested_budget = 100000;
  const std::atomic<bool>* cancel_flag = nullptr;  // the converter's cancel request
  bool reentry_warned = false;
  bool budget_warned = false;
  bool raster_warned = false;
  bool save_depth_warned = false;
  std::size_t ignored_saves = 0;  // `q` beyond the saved-state limit still open
};

// depth: 0 for a page's own content, the caller's depth + 1 for nested
// content. decoded_limit: the document's decoded-stream limit, 0 = none.
// context: the page's shared record; null makes one for this call.
core::Result<void> InterpretStream(std::span<const std::uint8_t> content, double page_height,
                                   const ContentResources& resources, TextState& state,
                                   layout::Page& page, std::size_t depth, std::size_t decoded_limit,
                                   InterpretContext* context = nullptr);

}  // namespace nxpdf::pdf
