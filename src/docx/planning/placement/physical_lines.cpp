/*
 * Splits a container that holds one paragraph into an entry per physical line, and cuts counts
 * into near-equal chunks. MeasureLines works out the line geometry for both public forms:
 * MeasureContainerPhysicalLines returns it as it is, and SplitLines joins each line's geometry to
 * its piece of the paragraph. Stored geometry is preferred, and the paragraph is cut only when it
 * has no stored pieces. An empty result means that the container is not split.
 */
#include "docx/planning/placement/physical_lines.h"

#include <algorithm>
#include <cmath>
#include <optional>

#include "docx/measure/natural_text_eligibility.h"
#include "docx/measure/paragraph_lines.h"

namespace nxpdf::docx {

namespace {

// The lines SplitContainerIntoPhysicalLines makes, without their
// containers; `cut` receives how the entry's paragraph is cut when it has
// no stored line pieces.
std::vector<PhysicalLineGeometry> MeasureLines(const std::vector<StoryParagraph>& container, const DocumentFlow& flow,
                                               double space_before, double space_after, ParagraphLineCut& cut) {
  if (container.size() != 1 || IsNaturalTextContainer(container, flow)) return {};
  const StoryParagraph& entry = container.front();
  const std::optional<StoryParagraphGeometry>& stored = entry.geometry;
  const bool stored_pieces = stored && !stored->line_pieces.empty();
  if (!stored_pieces) {
    // `cut` is filled only on this path; with stored pieces it reaches the caller in its default
    // state.
    cut = CutParagraphIntoLines(entry.paragraph, false);
    if (!cut.cut) return {};
  }
  const std::size_t count = stored_pieces ? stored->line_pieces.size() : cut.lines.size();

  std::optional<LinePieceMeasure> first;
  double base = 0.0;
  if (stored) {
    // Stored geometry may exist without pieces. Its top is then the base, `first` stays empty, and
    // the loop measures piece 0 itself.
    base = stored->top;
  } else {
    first = MeasureLinePiece(entry.paragraph, cut, 0);
    base = CutParagraphLineOrigin(entry.paragraph, *first);
  }
  // Stored tops are used only when there is one for each line; otherwise every top is derived from
  // its piece.
  const bool stored_tops = stored && stored->line_tops.size() == count;
  double free_top = base;
  std::vector<PhysicalLineGeometry> lines;
  lines.reserve(count);
  for (std::size_t i = 0; i < count; ++i) {
    double source_top = 0.0;
    double pitch = 0.0;
    if (stored_pieces) {
      const layout::Paragraph& piece = stored->line_pieces[i];
      // The offset of the first line is taken off to get from the top of the piece to the top of
      // its line box.
      source_top = stored_tops ? stored->line_tops[i] : piece.top - MeasureFirstLineOffset(piece, false);
      pitch = MeasureParagraphLinePitch(piece);
    } else {
      const LinePieceMeasure piece = i == 0 && first ? *first : MeasureLinePiece(entry.paragraph, cut, i);
      source_top = stored_tops ? stored->line_tops[i] : piece.top - piece.first_line_offset;
      pitch = piece.pitch;
    }
    // Rounded against the base so that every line keeps the twip grid of the
    // first; a line never starts above the bottom of the one before.
    const double top = std::max(base + std::round(20.0 * (source_top - base)) / 20.0, free_top);
    PhysicalLineGeometry& out = lines.emplace_back();
    out.top = top;
    out.pitch = pitch;
    // The gap left under the line before. With base 100 and pitch 12, a second line at 114.02 is
    // rounded to 114 and gets 2. One at 111 would overlap, so it is pushed down to 112 and gets 0.
    out.space_before = top - free_top + (i == 0 ? space_before : 0.0);
    out.space_after = i + 1 == count ? space_after : 0.0;
    // Advances from the adjusted top, so a line that was pushed down also limits the one after it.
    free_top = top + pitch;
  }
  return lines;
}

}  // namespace

std::vector<PhysicalLineGeometry> MeasureContainerPhysicalLines(const std::vector<StoryParagraph>& container,
                                                                const DocumentFlow& flow, double space_before,
                                                                double space_after) {
  ParagraphLineCut cut;
  return MeasureLines(container, flow, space_before, space_after, cut);
}

namespace {

// `stored_pieces`, when given, is the entry's stored line pieces, free to be
// moved from.
std::vector<PhysicalLineEntry> SplitLines(const std::vector<StoryParagraph>& container, const DocumentFlow& flow,
                                          double space_before, double space_after,
                                          std::vector<layout::Paragraph>* stored_pieces) {
  ParagraphLineCut cut;
  const std::vector<PhysicalLineGeometry> geometry = MeasureLines(container, flow, space_before, space_after, cut);
  // Past this point the container is known to hold exactly one entry, which `front` needs.
  if (geometry.empty()) return {};
  const StoryParagraph& entry = container.front();
  const std::optional<StoryParagraphGeometry>& stored = entry.geometry;
  const bool stored_shifts = stored && stored->line_horizontal_corrections.size() == geometry.size();
  // Pieces cut here are moved into their lines; stored ones are copied
  // unless the caller gave them up.
  std::vector<layout::Paragraph> pieces = BuildLinePieces(entry.paragraph, cut);
  std::vector<PhysicalLineEntry> lines;
  lines.reserve(geometry.size());
  for (std::size_t i = 0; i < geometry.size(); ++i) {
    StoryParagraph line;
    line.page = entry.page;
    line.column = entry.column;
    line.full_width = entry.full_width;
    if (!pieces.empty()) {
      line.paragraph = std::move(pieces[i]);
    } else if (stored_pieces != nullptr) {
      line.paragraph = std::move((*stored_pieces)[i]);
    } else {
      line.paragraph = stored->line_pieces[i];
    }
    // Without a correction for every line, the lines are left without stored geometry.
    if (stored_shifts) {
      StoryParagraphGeometry shifted;
      shifted.top = geometry[i].top;
      shifted.height = geometry[i].pitch;
      shifted.horizontal_correction = stored->line_horizontal_corrections[i];
      line.geometry = std::move(shifted);
    }
    PhysicalLineEntry& out = lines.emplace_back();
    out.container.push_back(std::move(line));
    out.space_before = geometry[i].space_before;
    out.space_after = geometry[i].space_after;
  }
  return lines;
}

}  // namespace

std::vector<PhysicalLineEntry> SplitContainerIntoPhysicalLines(const std::vector<StoryParagraph>& container,
                                                               const DocumentFlow& flow, double space_before,
                                                               double space_after) {
  return SplitLines(container, flow, space_before, space_after, nullptr);
}

std::vector<PhysicalLineEntry> SplitContainerIntoPhysicalLines(std::vector<StoryParagraph>&& container,
                                                               const DocumentFlow& flow, double space_before,
                                                               double space_after) {
  // May point to an empty list when the geometry has no pieces; the lines are then cut afresh and
  // the list is not read.
  std::vector<layout::Paragraph>* stored = container.size() == 1 && container.front().geometry
                                               ? &container.front().geometry->line_pieces
                                               : nullptr;
  return SplitLines(container, flow, space_before, space_after, stored);
}

std::vector<BalancedChunk> SplitIntoBalancedChunks(std::int64_t count, std::int64_t limit, bool flag_first) {
  // A limit of zero or less becomes 1, so the divisions below never divide by zero.
  const std::int64_t step = std::clamp<std::int64_t>(limit, 1, 480);
  const std::int64_t total = std::max<std::int64_t>(count, 1);
  // Rounds up without first adding to the total, which could overflow for a huge count. For count
  // 1000 and limit 600 the step is 480, giving 2 + 1 = 3 chunks; base 333 and remainder 1 make
  // them 334, 333 and 333.
  const std::int64_t chunks = total / step + (total % step != 0 ? 1 : 0);
  const std::int64_t base = total / chunks;
  const std::int64_t larger = total % chunks;
  std::vector<BalancedChunk> result(static_cast<std::size_t>(chunks));
  for (std::int64_t i = 0; i < chunks; ++i) {
    result[static_cast<std::size_t>(i)].size = base + (i < larger ? 1 : 0);
  }
  // There is at least one chunk, because a count below 1 was raised to 1.
  result.front().first = flag_first;
  return result;
}

}  // namespace nxpdf::docx
