// Lays the document body out as story blocks; never fails.
#pragma once
#include "docx/model/document.h"
#include "docx/planning/natural/story_layout.h"

namespace nxpdf::docx {

NaturalStoryLayout BuildWordNaturalParagraphLayouts(const Document& document);

}  // namespace nxpdf::docx
