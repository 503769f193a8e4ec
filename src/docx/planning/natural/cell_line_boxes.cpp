#include "docx/planning/natural/cell_line_boxes.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <optional>
#include <utility>

#include "docx/measure/paragraph_lines.h"
#include "docx/measure/word_spacing.h"

namespace nxpdf::docx {

namespace {

bool HasValidRunRange(const NaturalLine& line, std::size_t run_count) {
  return line.first_run < line.end_run && line.end_run <= run_count;
}

// Spacing in whole twips; nothing for a spacing that is not positive.
std::int64_t SpacingTwips(double points) {
  if (!(points > 0.0)) return 0;
  return std::max<std::int64_t>(std::llround(20.0 * points), 0);
}

// Shapes drawn with the runs of a line, placed against the line's first run
// and its baseline inside the Word line box.
void CollectCellLineAnchors(CellLineBox& box, const NaturalLine& line, double first_run_x, double baseline_offset,
                            double first_line_before) {
  for (std::size_t piece = 0; piece < line.runs.size(); ++piece) {
    const NaturalTextRun& natural = line.runs[piece];
    if (!natural.run || natural.source_slice.match == layout::SourceTextMatch::WhiteSpaceOnly) continue;
    for (const auto& shape : natural.run->decoration_shapes) {
      if (!shape) continue;
      box.anchors.push_back({0, shape, shape->left - first_run_x,
                             shape->top - line.baseline + baseline_offset + first_line_before, true});
    }
  }
}

// Places a line of a left-aligned cell `room` points wide, its source
// indent `indent` and width `width` points: a line that the source aligns
// right, or that ends within a third of an em of the right edge, is aligned
// right, since a left indent would hand all of a wider renderer's excess to
// the edge and wrap the number; any other line keeps its indent where the
// room allows its width plus the slack, and moves left as far as needed.
void PlaceCellLine(CellLineBox& box, double indent, double width, double room, double em, bool source_right) {
  if (!(room > 0.0) || !(width > 0.0)) return;
  const double gap = room - (indent + width);
  if (indent > 0.0 && (source_right || gap <= kCellEdgeReach * em)) {
    box.right_aligned = true;
    box.indent_twips = 0;
    return;
  }
  const double limit = std::max(room - width * (1.0 + kRendererSlack), 0.0);
  box.indent_twips = std::min<std::int64_t>(box.indent_twips, std::llround(20.0 * limit));
}

}  // namespace

double InkRight(const layout::TextRun& run) {
  std::size_t blanks = 0;
  while (blanks < run.text.size() && run.text[run.text.size() - 1 - blanks] == ' ') ++blanks;
  double trailing = 0.0;
  if (blanks > 0) {
    trailing = run.source_geometry && run.source_geometry->trailing_whitespace_width > 0.0
                   ? run.source_geometry->trailing_whitespace_width
                   : EstimateRunSpaceAdvance(run) * static_cast<double>(blanks);
  }
  return run.left + std::max(run.width - trailing, 0.0);
}

CellParagraphBundle ValidateCompiledCellParagraph(const layout::LayoutTableCell& cell,
                                                  std::span<const NaturalLine> lines, WordPlan& plan) {
  CellParagraphBundle bundle;
  const std::vector<SourceLineKey> keys = CollectSourceLineKeys(cell);
  if (keys.empty() || keys.size() != lines.size()) {
    bundle.reason = "unproven_cell_physical_source";
    return bundle;
  }
  std::vector<CellLineFaces> proven;
  proven.reserve(lines.size());
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const NaturalLine& line = lines[i];
    if (line.runs.empty() || !HasValidRunRange(line, cell.runs.size())) {
      bundle.reason = "invalid_compiled_cell_paragraph";
      return bundle;
    }
    CellLineFaces faces;
    faces.line_key = keys[i];
    faces.owner_key = keys.front();
    for (std::uint64_t r = line.first_run; r < line.end_run; ++r) {
      const layout::TextRun& run = cell.runs[r];
      std::optional<std::string> identity = ResolveVerifiedFaceIdentity(plan, run, run.text);
      if (!identity) {
        bundle.reason = "unproven_measured_cell_face";
        return bundle;
      }
      faces.target_faces.insert(std::move(*identity));
      if (!VerifyMeasuredRunAdvances(plan, run, run.text)) faces.unverified_advances = true;
    }
    proven.push_back(std::move(faces));
  }
  bundle.lines = std::move(proven);
  return bundle;
}

core::Result<std::vector<CellLineBox>> MeasureCellLineBoxes(const layout::LayoutTableCell& cell,
                                                            std::span<const NaturalLine> lines, bool rows_grow,
                                                            double row_border_allowance,
                                                            const CellLineBoxContext& context) {
  std::vector<CellLineBox> boxes(lines.size());
  if (cell.runs.empty()) {
    for (const NaturalLine& line : lines)
      if (!line.runs.empty()) return core::MakeErrorResult(core::Internal, "Table line has no source cell text");
    return core::MakeValueResult(std::move(boxes));
  }
  double leftmost = cell.runs.front().left;
  for (const layout::TextRun& run : cell.runs) leftmost = std::min(leftmost, run.left);

  const WordLayoutFeedback* feedback = context.feedback;
  std::optional<SourceLineKey> response_key;
  std::optional<double> response;
  if (feedback != nullptr && HoldsCellLineBoxResponses(*feedback)) {
    response_key = FindSingleSourceLineKey(cell);
    if (response_key) response = FindCellLineBoxResponse(*feedback, *response_key);
  }

  // Paragraph controls: an earlier rendering measured this paragraph line
  // by line; they apply only to the same lines in the same faces.
  std::vector<const CellParagraphControl*> controls;
  if (feedback != nullptr && HoldsCellParagraphControls(*feedback)) {
    const std::vector<SourceLineKey> keys = CollectSourceLineKeys(cell);
    const bool named = std::any_of(keys.begin(), keys.end(), [&](const SourceLineKey& key) {
      return FindCellParagraphControl(*feedback, key) != nullptr;
    });
    if (named) {
      const CellParagraphBundle* bundle = context.bundle;
      if (rows_grow || !context.growing_owner || bundle == nullptr || !bundle->reason.empty() ||
          bundle->lines.size() != lines.size()) {
        return core::MakeErrorResult(core::InvalidArgument,
                                     "Cell paragraph controls have no complete measured physical owner");
      }
      for (const CellLineFaces& faces : bundle->lines) {
        const CellParagraphControl* control = FindCellParagraphControl(*feedback, faces.line_key);
        if (control == nullptr || control->BundleRoot() != faces.owner_key ||
            control->target_font_identities != faces.target_faces)
          return core::MakeErrorResult(core::InvalidArgument,
                                       "Cell paragraph bundle is incomplete or its target font identity changed");
        controls.push_back(control);
      }
    }
  }
  if (response && (rows_grow || !context.growing_owner || !context.verified))
    return core::MakeErrorResult(core::InvalidArgument, "Cell line box response has no certified physical table owner");

  for (std::size_t i = 0; i < lines.size(); ++i) {
    const NaturalLine& line = lines[i];
    if (line.runs.empty()) continue;
    if (!HasValidRunRange(line, cell.runs.size()) || !std::isfinite(line.line_height))
      return core::MakeErrorResult(core::Internal, "Invalid table paragraph source binding");
    CellLineBox& box = boxes[i];
    const layout::TextRun& first = cell.runs[line.first_run];
    box.valid = true;
    const double first_before = i == 0 ? std::max(cell.inset_top - row_border_allowance, 0.0) : 0.0;
    box.before_twips = SpacingTwips(first_before);
    box.after_twips = SpacingTwips(line.space_after);
    box.source_before_twips = box.before_twips;
    box.source_after_twips = box.after_twips;
    box.line_twips = std::max<std::int64_t>(std::llround(20.0 * line.line_height), 1);
    // A renderer sets the text of an exact line at its foot: a line that
    // reaches far down to the next one (a total below a blank stretch of
    // the cell) keeps its own box and leaves the rest as space after, so
    // its baseline stays where the source has it. Measured spacing sets its
    // own boxes.
    if (controls.empty() && !response && i + 1 < lines.size()) {
      double top = first.top;
      double bottom = first.top + first.height;
      for (std::uint64_t r = line.first_run; r < line.end_run; ++r) {
        top = std::min(top, cell.runs[r].top);
        bottom = std::max(bottom, cell.runs[r].top + cell.runs[r].height);
      }
      const double own = bottom - top;
      if (std::isfinite(own) && own > 0.0 && line.line_height > 2.0 * own) {
        const std::int64_t own_twips = std::max<std::int64_t>(std::llround(20.0 * own), 1);
        box.after_twips += box.line_twips - own_twips;
        box.source_after_twips = box.after_twips;
        box.line_twips = own_twips;
      }
    }
    const std::int64_t indent = std::llround(20.0 * (first.left - leftmost));
    box.indent_twips = indent > 0 ? indent : 0;
    if (context.room_twips > 0) {
      double right = first.left;
      for (std::uint64_t r = line.first_run; r < line.end_run; ++r) right = std::max(right, InkRight(cell.runs[r]));
      PlaceCellLine(box, first.left - leftmost, right - first.left, static_cast<double>(context.room_twips) / 20.0,
                    first.font_size, first.alignment == 2);
    }
    box.vertical_alignment = static_cast<std::uint32_t>(std::max(first.vertical_align, 0));
    box.rows_grow = rows_grow;
    box.measured_defaults = {static_cast<std::uint8_t>(!rows_grow), static_cast<std::uint8_t>(!rows_grow)};

    if (!controls.empty()) {
      const CellParagraphControl& control = *controls[i];
      // The measured spacing may move the paragraph's first line within a
      // small domain; inner line boundaries must stay as planned.
      // Both spacings are at most 31,680 twips, read from the file.
      const auto before = static_cast<std::int64_t>(control.space_before);
      const auto after = static_cast<std::int64_t>(control.space_after);
      if (std::llabs(before - box.source_before_twips) > 80 || std::llabs(after - box.source_after_twips) > 80 ||
          (i > 0 && before != box.source_before_twips) ||
          (i + 1 == lines.size() && after != box.source_after_twips)) {
        return core::MakeErrorResult(core::InvalidArgument,
                                     "Cell paragraph spacing exceeds its measured boundary domain");
      }
      box.before_twips = before;
      box.after_twips = after;
      box.rows_grow = true;
      box.measured_defaults[0] = 0;
      box.control_applied = true;
      box.bounded_wrap = true;
      box.ordinary_unicode = control.fonts_bound;
      if (box.ordinary_unicode) {
        for (const NaturalTextRun& natural : line.runs) {
          if (natural.source_observation == 0)
            return core::MakeErrorResult(core::InvalidArgument,
                                         "Cell typography changed after its font observations were bound");
        }
      }
    }
    if (response) {
      const std::int64_t shift = std::llround(20.0 * *response);
      if (lines.size() != 1 || box.before_twips - shift < 0)
        return core::MakeErrorResult(core::InvalidArgument,
                                     "Measured cell line box cannot retain its baseline within the source inset");
      box.before_twips -= shift;
      box.rows_grow = true;
      box.response_applied = true;
      box.baseline_shift = *response;
      box.bounded_wrap = feedback->cell_wrapping_policies.contains(*response_key);
      box.measured_defaults[0] = !box.bounded_wrap;
    }
    const std::span<const layout::TextRun> line_runs(cell.runs.data() + line.first_run, line.end_run - line.first_run);
    const double baseline_offset = ProveExactLineBox(line_runs, line.line_height).value_or(0.8 * line.line_height);
    CollectCellLineAnchors(box, line, first.left, baseline_offset, first_before);
  }
  return core::MakeValueResult(std::move(boxes));
}

}  // namespace nxpdf::docx
