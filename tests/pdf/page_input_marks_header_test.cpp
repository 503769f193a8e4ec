// Includes only the page-marks header: this translation unit is the check
// that the header compiles on its own. The label defaults are tested with
// the page input.
#include "records/page_marks.h"

#include <type_traits>

static_assert(std::is_nothrow_move_constructible_v<nxpdf::pdf::BookmarkAnchor>);
static_assert(std::is_copy_constructible_v<nxpdf::pdf::PageLabel>);
