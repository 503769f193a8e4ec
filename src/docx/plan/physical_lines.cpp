#include "docx/plan/physical_lines.h"

#include <algorithm>
#include <cmath>

#include "docx/plan/natural_text_eligibility.h"
#include "docx/plan/paragraph_lines.h"

namespace nxpdf::docx {

std::vector<PhysicalLineEntry> SplitContainerIntoPhysicalLines(const std::vector<StoryParagraph>& container,
                                                               const DocumentFlow& flow, double space_before,
                                                               double space_after) {
  if (container.size() != 1 || IsNaturalTextContainer(container, flow)) return {};
  const StoryParagraph& entry = container.front();
  const std::optional<StoryParagraphGeometry>& stored = entry.geometry;
  const bool stored_pieces = stored && !stored->line_pieces.empty();
  std::vector<layout::Paragraph> cut;
  if (!stored_pieces) cut = SplitParagraphIntoLines(entry.paragraph, false);
  const std::vector<layout::Paragraph>& pieces = stored_pieces ? stored->line_pieces : cut;
  if (pieces.empty()) return {};

  const double base = stored ? stored->top : entry.paragraph.top - MeasureFirstLineOffset(entry.paragraph, false);
  const bool stored_tops = stored && stored->line_tops.size() == pieces.size();
  const bool stored_shifts = stored && stored->line_horizontal_corrections.size() == pieces.size();
  double free_top = base;
  std::vector<PhysicalLineEntry> lines;
  lines.reserve(pieces.size());
  for (std::size_t i = 0; i < pieces.size(); ++i) {
    const layout::Paragraph& piece = pieces[i];
    const double source_top = stored_tops ? stored->line_tops[i] : piece.top - MeasureFirstLineOffset(piece, false);
    // Rounded against the base so that every line keeps the twip grid of the
    // first; a line never starts above the bottom of the one before.
    const double top = std::max(base + std::round(20.0 * (source_top - base)) / 20.0, free_top);
    const double pitch = MeasureParagraphLinePitch(piece);

    StoryParagraph line;
    line.page = entry.page;
    line.column = entry.column;
    line.full_width = entry.full_width;
    line.paragraph = piece;
    if (stored_shifts) {
      StoryParagraphGeometry geometry;
      geometry.top = top;
      geometry.height = pitch;
      geometry.horizontal_correction = stored->line_horizontal_corrections[i];
      line.geometry = std::move(geometry);
    }
    PhysicalLineEntry& out = lines.emplace_back();
    out.container.push_back(std::move(line));
    out.space_before = top - free_top + (i == 0 ? space_before : 0.0);
    out.space_after = i + 1 == pieces.size() ? space_after : 0.0;
    free_top = top + pitch;
  }
  return lines;
}

std::vector<BalancedChunk> SplitIntoBalancedChunks(std::int64_t count, std::int64_t limit, bool flag_first) {
  const std::int64_t step = std::clamp<std::int64_t>(limit, 1, 480);
  const std::int64_t total = std::max<std::int64_t>(count, 1);
  const std::int64_t chunks = total / step + (total % step != 0 ? 1 : 0);
  const std::int64_t base = total / chunks;
  const std::int64_t larger = total % chunks;
  std::vector<BalancedChunk> result(static_cast<std::size_t>(chunks));
  for (std::int64_t i = 0; i < chunks; ++i) {
    result[static_cast<std::size_t>(i)].size = base + (i < larger ? 1 : 0);
  }
  result.front().first = flag_first ? 1 : 0;
  return result;
}

}  // namespace nxpdf::docx
