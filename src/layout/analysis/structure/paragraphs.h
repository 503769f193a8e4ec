// Paragraphs from line geometry: the page's free text is cut into line
// blocks, each block is linked to the block below it that continues its
// paragraph, and every linked group becomes one "P" paragraph (or one per
// line when the group does not have the shape of one paragraph).
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "layout/page.h"

namespace nxpdf::layout {

// Examinations the link scan may spend on one page; a page whose blocks
// crowd one baseline would otherwise cost the square of its blocks. Once
// spent, no further lines are linked.
inline constexpr std::uint64_t kParagraphLinkBudget = 4'000'000;

Page RecognizeParagraphs(Page page);
// The same with another link budget (tests exhaust it on small pages).
Page RecognizeParagraphs(Page page, std::uint64_t link_budget);
// The same for a caller that has just run AnalyseRunBaselines over this very
// run list: its marks depend on nothing else, so they are still current and
// are not worked out again; `effective_baselines` are what it gave back.
Page RecognizeParagraphsWithCurrentBaselines(Page page, std::span<const double> effective_baselines);

// The paint orders of everything that separates painting layers of text:
// shapes, pictures, tables and paragraphs already on the page; ascending.
// A run's underline bar is part of its run and separates nothing.
std::vector<std::uint64_t> CollectObstaclePaintOrders(const Page& page);
// The same with the loose runs' EffectiveBaseline values, one per run.
std::vector<std::uint64_t> CollectObstaclePaintOrders(const Page& page, std::span<const double> baselines);

}  // namespace nxpdf::layout
