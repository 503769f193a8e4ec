#include "docx/fonts/installed_fonts.h"

namespace nxpdf::docx {

// No installed-font source is wired in yet: every family counts as not
// installed, so fonts without a program keep the metrics they were read with.
SystemFontMeasurement MeasureSystemFontMetrics(std::string_view, bool, bool) { return {}; }

}  // namespace nxpdf::docx
