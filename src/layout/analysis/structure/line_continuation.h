// Whether a lower line block continues an upper one inside one paragraph,
// and the exceptions that let a pair pass that the general tests refuse.
#pragma once

#include <optional>

#include "layout/analysis/structure/captions.h"
#include "layout/analysis/structure/line_blocks.h"
#include "layout/page.h"

namespace nxpdf::layout {

// `upper_label` is the caption label the upper block holds (possibly carried
// down from a line above it).
bool IsLineContinuation(const LineBlock& upper, const LineBlock& lower, const Page& page,
                        const std::optional<CaptionLabel>& upper_label);

// A contents entry: a title, a leader of at least eight dots, a page number.
bool IsTocEntryLine(const LineBlock& block);

// The lower line was painted after the upper one except for runs painted
// before the whole upper line that sit exactly in gaps of the lower line.
bool HasEarlyPaintedInsertions(const LineBlock& upper, const LineBlock& lower, const Page& page);

// The lower line is a bare page range ("123–145.") continuing a reference
// entry that ends in ", 2019.".
bool IsPageRangeContinuation(const LineBlock& upper, const LineBlock& lower, const Page& page);

// Plain horizontal text whose source geometry matches its box exactly.
bool HasExactSourceGeometry(const TextRun& run);

}  // namespace nxpdf::layout
