// Lays the document body out as story blocks; never fails.
#pragma once
#include "docx/document.h"
#include "docx/natural/story_layout.h"

namespace nxpdf::docx {

NaturalStoryLayout BuildWordNaturalParagraphLayouts(const Document& document);

}  // namespace nxpdf::docx
