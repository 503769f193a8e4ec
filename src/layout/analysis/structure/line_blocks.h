// Line blocks: stretches of free text runs on one baseline, left to right,
// without a wide gap and within one painting layer. Paragraph recognition
// links them into paragraphs; the runs stay in the page and a block names
// them by index.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "layout/analysis/run_bands.h"
#include "layout/page.h"

namespace nxpdf::layout {

struct LineBlock {
  std::vector<std::uint64_t> run_indices;  // into the page's text runs, left to right
  double left = 0.0;
  double top = 0.0;
  double right = 0.0;
  double bottom = 0.0;
  double baseline = 0.0;   // mean run baseline, or the dominant one
  double font_size = 0.0;  // width-weighted median of the run sizes
  std::uint64_t min_paint_order = 0;
  std::uint64_t max_paint_order = 0;
  std::uint64_t obstacle_layer = 0;  // layer of its first run
  std::string text;
  double band_left = 0.0;
  double band_right = 0.0;
  std::uint64_t band_column = 0;
  // Left edge of the body after a leading number label ("12." then text).
  std::optional<double> label_body_left;
  std::uint64_t body_max_paint_order = 0;  // 0 without a label
};

// A line holds at most this many runs, a page at most this many lines;
// runs beyond them are left out of every block.
inline constexpr std::size_t kMaxRunsPerLine = 16384;
inline constexpr std::size_t kMaxLinesPerPage = 65536;

// Whether the run may enter a line block: visible upright text with a real
// box, painted by the content stream, and tagged at most with untagged
// block roles.
bool IsParagraphCandidateRun(const TextRun& run);

// How many obstacles (ascending paint orders) were painted no later than
// `paint_order`.
std::uint64_t ObstacleLayer(std::span<const std::uint64_t> obstacles, std::uint64_t paint_order);

// The line blocks of the page's free runs, ordered by top, then left, then
// first paint order.
std::vector<LineBlock> BuildLineBlocks(const Page& page, std::span<const std::uint64_t> obstacles,
                                       const PageRunBands& bands);
// The same with the runs' EffectiveBaseline values given, one per text run
// of the page (a caller that needs them for other steps too).
std::vector<LineBlock> BuildLineBlocks(const Page& page, std::span<const std::uint64_t> obstacles,
                                       const PageRunBands& bands, std::span<const double> baselines);

}  // namespace nxpdf::layout
