// Page-locked layout: every page becomes one Word page whose positioned
// elements are anchored, in paint order, inside one anchor paragraph, and
// whose native flow follows it (or stands alone when nothing is anchored).
#pragma once
#include "docx/model/document.h"
#include "docx/planning/natural/story_layout.h"

namespace nxpdf::docx {

void LayoutPageLockedStory(const Document& document, NaturalStoryLayout& story);

}  // namespace nxpdf::docx
