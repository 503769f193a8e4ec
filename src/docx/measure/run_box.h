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
  std::uint8_t vertical = 0;
  std::optional<double> unrotated_width;
};

RunTextBox PlanRunTextBox(const layout::TextRun& run);
double EstimateRunBoxHeight(const layout::TextRun& run);
// The text holds a carriage return, line feed or tab.
bool HasLineControl(std::string_view text);

}  // namespace nxpdf::docx
