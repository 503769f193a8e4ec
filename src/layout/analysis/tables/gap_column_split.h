// A ruled column that holds two columns of text in every row, with no rule
// between them (a typesetter's column pair ruled only on its outer sides), is
// cut into those columns.
#pragma once

#include "layout/page.h"

namespace nxpdf::layout {

// Cuts each column of the table at every gap, an em wide at least (the
// largest size of the column's text), that no run of the column crosses and
// that has text on both sides in each of its cells holding text: three such
// cells at least, each one column wide. A column with a vertical merge is
// left whole. The new cells draw no border along the cut; they keep the
// shading and the top and bottom borders of the cell they come from, and a
// cell spanning the column spans its parts too.
void SplitColumnsAtTextGaps(LayoutTable& table);

}  // namespace nxpdf::layout
