// The numbering part and the list labels of Word-numbered paragraphs, from
// the numbering plan compiled for the whole document.
#pragma once

#include <cstdint>
#include <string>

#include "docx/compile/numbering_plan.h"
#include "layout/page.h"

namespace nxpdf::docx {

// The label Word shows for a paragraph it numbers: the bullet, or the
// paragraph's list number in its list's format (decimal, letters repeated
// past Z as Word does, roman up to 3999) between the marker's prefix and
// suffix, with a full stop when the marker has neither. For writers that
// must show the label themselves.
std::string WordListLabelText(const layout::Paragraph& paragraph);

// "word/numbering.xml"; written only for a plan with at least one definition.
std::string WriteNumberingPart(const NumberingPlan& plan);

}  // namespace nxpdf::docx
