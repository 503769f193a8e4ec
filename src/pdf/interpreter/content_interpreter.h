// Runs one content stream (a page's joined content, or a nested form, group,
// tiling cell or Type 3 glyph) into the page layout.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "base/result.h"
#include "layout/page.h"
#include "pdf/graphics/interpret_context.h"
#include "pdf/graphics/text_state.h"
#include "records/resources.h"

namespace nxpdf::pdf {

// depth: 0 for a page's own content, the caller's depth + 1 for nested
// content. decoded_limit: the document's decoded-stream limit, 0 = none.
// context: the page's shared record; null takes the state's, and when the
// state has none either, one made for this call.
core::Result<void> InterpretStream(std::span<const std::uint8_t> content, double page_height,
                                   const ContentResources& resources, TextState& state,
                                   layout::Page& page, std::size_t depth, std::size_t decoded_limit,
                                   InterpretContext* context = nullptr);

}  // namespace nxpdf::pdf
