// The per-page decision about what flows as native Word content and what
// stays positioned where the PDF painted it, with a reason for every element
// that stays positioned. Member names follow the page classifier's spelling.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/record_members.h"
#include "docx/model/document_flow.h"

namespace nxpdf::docx {

// Reasons a text run stays positioned; an empty reason means it may flow.
inline constexpr std::string_view kInvalidTextGeometry = "invalid_text_geometry";
inline constexpr std::string_view kTextOutsidePage = "text_outside_page";
inline constexpr std::string_view kSourceRequiresPositioning = "source_requires_positioning";
inline constexpr std::string_view kAnnotationText = "annotation_text";
inline constexpr std::string_view kRotatedText = "rotated_text";
inline constexpr std::string_view kNonorthogonalTextTransform = "nonorthogonal_text_transform";
inline constexpr std::string_view kAuthoredTextContainer = "authored_text_container";
inline constexpr std::string_view kTextPaintEffect = "text_paint_effect";

enum MarginRole : std::int32_t {
  kMarginBody = 0,
  kMarginHeader = 1,
  kMarginFooter = 2,
};

enum FolioKind : std::int32_t {
  kFolioDecimal = 1,
  kFolioUpperRoman = 2,
  kFolioLowerRoman = 3,
};

// A shape or picture painted as page decoration.
struct PageDecoration {
  std::uint64_t sourceIndex = 0;
  bool isPicture = false;  // else a shape
  bool behindText = false;
};

// Shapes and paragraphs carried together as one graphic in the flow.
struct NativeGraphicGroup {
  double x = 0.0;
  double y = 0.0;
  double width = 0.0;
  double height = 0.0;
  std::vector<std::uint64_t> shapes;
  std::vector<std::uint64_t> paragraphs;
};

struct PageFlowPlan {
  NXPDF_DECLARE_RECORD_MEMBERS(PageFlowPlan);

  bool enabled = false;  // set exactly when nativeBlocks is not empty
  bool reflowing = false;
  DocumentFlow flow;
  std::vector<std::string> paragraphReasons;  // per page paragraph; empty: flows
  std::vector<std::int32_t> paragraphMarginRoles;
  bool hasMarginContent = false;
  std::vector<std::int32_t> shapeMarginRoles;
  std::vector<std::int32_t> linkMarginRoles;
  std::vector<PageDecoration> pageDecorations;
  std::vector<std::uint64_t> omittedWhiteCanvasShapes;
  std::optional<std::uint64_t> folioParagraph;
  std::optional<std::int32_t> folioStart;
  std::int32_t folioKind = kFolioDecimal;
  std::vector<std::string> textReasons;  // per loose run; never empty
  std::vector<std::string> tableReasons;  // per table; empty: flows
  std::vector<bool> nativeImages;
  std::vector<NativeBlock> nativeBlocks;
  std::vector<bool> nativeLinks;
  std::vector<std::uint64_t> nativeReadingOrder;
  std::vector<std::optional<StoryParagraphGeometry>> paragraphFeedback;
  std::vector<NativeGraphicGroup> nativeGraphicGroups;
};

// Whether the page's flow plan lets paragraph `paragraph_index` flow.
inline bool IsParagraphFlowing(const PageFlowPlan& plan, std::uint64_t paragraph_index) {
  return plan.enabled && paragraph_index < plan.paragraphReasons.size() &&
         plan.paragraphReasons[paragraph_index].empty();
}

// Whether the plan lets picture (link region) `index` flow natively; false
// for an index past the plan's list.
inline bool IsNativePicture(const PageFlowPlan& plan, std::uint64_t index) {
  return index < plan.nativeImages.size() && plan.nativeImages[index];
}
inline bool IsNativeLink(const PageFlowPlan& plan, std::uint64_t index) {
  return index < plan.nativeLinks.size() && plan.nativeLinks[index];
}

}  // namespace nxpdf::docx
