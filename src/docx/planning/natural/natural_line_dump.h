// A plain-text dump of compiled lines, one line per NaturalLine and one per
// NaturalTextRun, for comparing compilations as text (tests, tools).
#pragma once
#include <span>
#include <string>

#include "docx/planning/natural/natural_text_run.h"

namespace nxpdf::docx {

// "run kind=<k> text=\"...\"" followed by the members that are set:
// tab=, spacing=, target=, width_run=, shift=, picture=. Numbers are
// written with up to three decimals, trailing zeros dropped.
std::string DumpNaturalTextRun(const NaturalTextRun& record);

// Per line "line runs=<first>..<end> baseline=<y>" with breaks=,
// height=, after= when set, then its runs indented by two spaces; every
// record ends with '\n'.
std::string DumpNaturalLines(std::span<const NaturalLine> lines);

}  // namespace nxpdf::docx
