// The page worker pool: the selected pages are interpreted and laid out on
// up to 64 threads; the driver's thread reports progress and collects the
// pages in selection order.
#pragma once

#include <cstdint>
#include <vector>

#include "core/converter.h"
#include "base/result.h"
#include "docx/external_fonts.h"
#include "layout/page.h"
#include "pdf/font_policy.h"
#include "pdf/page_input.h"

namespace nxpdf::pdf_to_docx {

// Pages first_page .. first_page + selected - 1 of `page_inputs` (the
// converter's first_page). Fails with the first page failure in completion
// order, prefixed "Page N: ", or with a cancellation. A thread that cannot
// be started throws after the running workers are joined.
core::Result<std::vector<layout::Page>> RunPageWorkerPool(Converter& converter,
                                                          const std::vector<pdf::PageInput>& page_inputs,
                                                          std::uint32_t selected,
                                                          pdf::FontResourcePolicy& font_policy,
                                                          const docx::ExternalFontList& external_fonts);

}  // namespace nxpdf::pdf_to_docx
