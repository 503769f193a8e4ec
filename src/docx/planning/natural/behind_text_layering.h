// Which positioned items of a page go behind the text. An item put behind
// takes along the items painted before it that it overlaps and that may go
// behind; an item only goes behind when nothing painted at or below it that
// it overlaps stays in front.
#pragma once

#include <cstdint>
#include <variant>
#include <vector>

#include "docx/model/page_flow_plan.h"
#include "layout/box.h"
#include "layout/page.h"

namespace nxpdf::docx {

enum LayerItemKind : std::uint8_t {
  kLayerShape = 0,
  kLayerPicture = 1,
  kLayerTextRun = 2,
  kLayerParagraph = 3,
  kLayerTable = 4,
  kLayerLink = 5,
  kLayerAttachment = 6,
};

// One positioned item of the page; the index of `element` is its kind.
struct LayerItem {
  std::variant<const layout::Shape*, const layout::Image*, const layout::TextRun*, const layout::Paragraph*,
               const layout::LayoutTable*, const layout::LinkRegion*, const layout::LayoutAttachment*>
      element;
  bool behind_text = false;
};

using LayerBox = layout::Box;  // left, top, right, bottom

struct ItemLayer {
  LayerBox box;
  std::uint64_t paint_order = 0;  // 0: none
  bool may_go_behind = false;
  bool marked = false;
};

// Sets behind-text flags in place; does nothing unless the plan is planned
// and some item is already flagged.
void ResolveBehindTextLayering(const layout::Page& page, const PageFlowPlan& plan, std::vector<LayerItem>& items);

ItemLayer MeasureLayerItem(const layout::Page& page, const PageFlowPlan& plan, const LayerItem& item);
bool CanPlacePictureBehindText(const layout::Image& picture, const layout::Page& page, const PageFlowPlan& plan);
bool CanPlaceShapeBehindText(const layout::Shape& shape, const layout::Page& page, const PageFlowPlan& plan);

// All four values finite, right > left and bottom > top.
bool IsFiniteNonEmptyBox(const LayerBox& box);
// False only for two finite non-empty boxes that do not overlap; touching
// edges do not overlap.
bool BoxesMayOverlap(const LayerBox& a, const LayerBox& b);

}  // namespace nxpdf::docx
