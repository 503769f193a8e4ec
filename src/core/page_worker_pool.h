// The page worker pool: the selected pages are interpreted and laid out on
// up to 64 threads; the driver's thread reports progress and collects the
// pages in selection order.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include "base/memory_budget.h"
#include "base/result.h"
#include "core/converter.h"
#include "docx/fonts/external_fonts.h"
#include "layout/page.h"
#include "pdf/font_policy.h"
#include "pdf/page_input.h"

namespace nxpdf::pdf_to_docx {

// Completes a page input read without its content (see
// pdf::Document::LoadPageContent), given its PDF page index.
using PageContentLoader = std::function<core::Result<void>(std::size_t, pdf::PageInput&)>;

// Pages first_page .. first_page + selected - 1 of `page_inputs` (the
// converter's first_page). Each selected input is moved out by the worker
// that takes its page, completed by `load_content` when one is given, and
// dropped once the page is interpreted, so no page's decoded content
// outlives its interpretation. Fails with the first page failure in
// completion order, prefixed "Page N: ", or with a cancellation. A thread
// that cannot be started throws after the running workers are joined.
// With `held_layouts`, each laid-out page is counted there, as a lasting
// reservation in the conversion's budget, for as long as the caller keeps
// the reservation; a page that cannot be counted ends the conversion with
// the memory limit's failure.
core::Result<std::vector<layout::Page>> RunPageWorkerPool(Converter& converter,
                                                          std::vector<pdf::PageInput>& page_inputs,
                                                          std::uint32_t selected,
                                                          pdf::FontResourcePolicy& font_policy,
                                                          const docx::ExternalFontCatalog& external_fonts,
                                                          const PageContentLoader& load_content = {},
                                                          core::MemoryReservation* held_layouts = nullptr);

// What a worker does to an interpreted page before the layout passes: the
// runs get their source text (`index` is the page's 0-based position among
// the converted pages), rich-text spans their fonts, and clipped runs their
// clip fonts.
void PreparePageForLayout(layout::Page& page, std::uint32_t index, const docx::ExternalFontCatalog& external_fonts);

// How many workers the pool starts: min(selected, threads), threads taken
// into 1..64.
std::uint32_t PageWorkerCount(std::uint32_t threads, std::uint32_t selected);

}  // namespace nxpdf::pdf_to_docx
