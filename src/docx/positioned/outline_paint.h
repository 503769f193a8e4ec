// Marks drawn as a fill and a stroke of one outline: each pair becomes one
// PNG picture, attached inline to the one paragraph it belongs to or kept as
// a positioned picture; a pair that cannot be rendered stays vector paint
// with a page warning. Every decision is recorded on the page.
#pragma once

#include <cstdint>
#include <memory>
#include <span>

#include "base/result.h"
#include "layout/page.h"

namespace nxpdf::docx {

inline constexpr std::uint64_t kOutlinePagePixelBudget = 8'388'608;

void ComposeOutlinePaint(layout::Page& page);
core::Result<std::shared_ptr<layout::Image>> RasterizeSourceOutline(std::span<const layout::Shape> shapes,
                                                                    double pageWidth, double pageHeight,
                                                                    std::uint64_t& budget);
bool IsOutlineOwnerParagraph(const layout::Paragraph& paragraph);
bool AreOutlineOwnerRuns(std::span<const layout::TextRun> runs);
bool AnyImagePaintedBetween(std::span<const layout::Image> images, std::uint64_t low, std::uint64_t high,
                            double left, double top, double right, double bottom);

}  // namespace nxpdf::docx
