// The page box of a text run that cannot flow and is written as a Word text
// box anchored to the page: where Word must put the box so that the run's
// baseline lands on its source origin, upright or turned.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "layout/page.h"

namespace nxpdf::docx {

// A run turned by less than this many degrees counts as upright.
inline constexpr double kUprightDegrees = 0.01;

struct RunTextBox {
  layout::TextRun run;  // box fields hold the planned box
  std::optional<std::int32_t> width_twips;
  bool vertical = false;
  std::optional<double> unrotated_width;
};

// Room a one-line box of text `width` points wide at `size` points needs
// beyond the source's width so that no renderer wraps or clips its tail:
// the renderer's advances may run up to 3 % wider than the source's, the
// size Word writes in half points may be larger than the source's, and
// kerning and the last glyph's overhang take up to an em more. Whole half
// points.
double RendererSlack(double width, double size);
// Widens the box [run.left, run.left + run.width] by `slack` on the side
// away from its alignment edge: left-aligned and justified text keeps its
// left edge, right-aligned its right edge, centred text its centre.
void AddSlackAwayFromAlignment(layout::TextRun& run, double slack);

RunTextBox PlanRunTextBox(const layout::TextRun& run);
double EstimateRunBoxHeight(const layout::TextRun& run);
// Whether the run's text matrix mirrors it left to right only: its x axis
// points leftwards and its y axis up, both along the page's axes. The
// glyphs stand upright, the line runs from the origin to the left.
bool MirroredLeftRight(const layout::TextRun& run);
// The text holds a carriage return, line feed or tab.
bool HasLineControl(std::string_view text);

}  // namespace nxpdf::docx
