// Installed fonts: the metrics of a family and style as the system has it,
// for PDF fonts that carry no program of their own.
#pragma once

#include <string_view>

#include "records/font_metrics.h"

namespace nxpdf::docx {

using FontOutputMetrics = pdf::WordFontMetrics;

// `metrics` means something only when `valid` is set.
struct SystemFontMeasurement {
  FontOutputMetrics metrics;
  bool valid = false;
};

// The installed face of that family and style, measured at an em of 1000
// units. Never fails: a family the system does not have, or has only under
// another name, gives an invalid measurement. Keeps no state; callers cache.
SystemFontMeasurement MeasureSystemFontMetrics(std::string_view family_name, bool bold, bool italic);

}  // namespace nxpdf::docx
