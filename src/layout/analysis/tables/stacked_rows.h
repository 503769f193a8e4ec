// A ruled row that holds several records, one under another with no rule
// between them (a light table style rules only the header), is cut into
// one row per record.
#pragma once

#include "layout/page.h"

namespace nxpdf::layout {

// Cuts each row of the table whose filled cells (two at least) all hold the
// same number of lines, two or more, on shared baselines line by line, when
// in most of those cells no line break can be a wrap: every line is a
// number, or the first word of each next line would have fitted on the line
// before. Rows that a vertical merge touches are left whole. The new rows draw no border between them;
// the cells keep their shading, spans and side borders.
void SplitStackedRows(LayoutTable& table);

}  // namespace nxpdf::layout
