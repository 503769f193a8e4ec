// A ruled row that holds several records, one under another with no rule
// between them (a light table style rules only the header), is cut into
// one row per record.
#pragma once

#include "layout/page.h"

namespace nxpdf::layout {

// Cuts each row of the table in which two cells at least hold the same
// number of lines, two or more, on shared baselines line by line, when in
// two of those cells at least no line break can be a wrap: every line is a
// number, or no line goes on as a sentence in lower case and the first word of each next
// line (its first character in East Asian text) would have fitted on the
// line before. A cell of one line goes to the record whose line it sits on,
// or, set beside them all, spans the records as a merged cell. Rows that a
// vertical merge touches are left whole. The new rows draw no border
// between them; the cells keep their shading, spans and side borders.
void SplitStackedRows(LayoutTable& table);

}  // namespace nxpdf::layout
