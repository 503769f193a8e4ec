// The per-line decisions of re-planning from layout feedback: whether a line
// height Word reported may replace the planned one, and how far a paragraph
// or a line piece must move so that Word's baselines and line starts land on
// the source's, quantised to the fonts' position grids and kept within the
// displacements the renderer certified.
#pragma once

#include <map>
#include <optional>
#include <vector>

#include "docx/planning/metrics/glyph_metrics.h"
#include "docx/planning/metrics/layout_feedback.h"
#include "docx/planning/natural/line_height_budgets.h"
#include "layout/page.h"

namespace nxpdf::docx {

// A signed distance (points) and the lines it was derived from.
struct LineCorrection {
  double points = 0.0;
  std::vector<SourceLineKey> keys;
};

enum class FeedbackAxis { kVertical, kHorizontal };

// A paragraph's explicit line height before re-planning first changed it.
using SavedLineHeights = std::map<layout::Paragraph*, std::optional<double>>;

// Sets the line height Word reported for the line `paragraph` when it still
// holds the ink and fits the block; the block's top moves so that the
// baseline stays. `top` and `height` are the block's (points).
void ApplyLineHeightControl(double& top, double& height, layout::Paragraph& paragraph,
                            const WordLayoutFeedback& feedback, const EmbeddedFontStyleKeys& embedded,
                            SavedLineHeights& saved);

// Distinct grid steps (points) of the fonts of the paragraph's inked runs on
// the axis; none when a run has no Word font context or no grid.
std::optional<std::vector<double>> CollectPositionGridSteps(const layout::Paragraph& paragraph,
                                                            const WordLayoutFeedback& feedback,
                                                            GlyphMetricsCache& cache, FeedbackAxis axis,
                                                            const std::vector<SourceLineKey>& keys);

// The correction (points, whole twips) of a median displacement `median`,
// against it, held to the grid and to the lines' displacement limits.
double QuantizeLineCorrection(double median, const std::vector<double>& steps,
                              const std::vector<SourceLineKey>& keys, const WordLayoutFeedback& feedback,
                              FeedbackAxis axis);

// None unless every line of the paragraph was measured and the
// measurements agree.
std::optional<LineCorrection> ComputeBaselineCorrection(const layout::Paragraph& paragraph,
                                                        const WordLayoutFeedback& feedback,
                                                        GlyphMetricsCache& cache);
std::optional<LineCorrection> ComputeHorizontalCorrection(const layout::Paragraph& paragraph,
                                                          const WordLayoutFeedback& feedback,
                                                          GlyphMetricsCache& cache);

}  // namespace nxpdf::docx
