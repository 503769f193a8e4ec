// Includes only the interpreter-state header: it must compile on its own.
#include "pdf/graphics/text_state.h"

#include <gtest/gtest.h>

namespace nxpdf::pdf {
namespace {

TEST(TextStateRecord, FreshStateMapsUserSpaceToTopLeftLayoutSpace) {
  const TextState state;
  // User space has its origin at the bottom and layout space at the top, so y becomes 792 - y: 0
  // maps to 792 and 792 to 0.
  EXPECT_EQ(TransformPoint(state, 792.0, 0.0, 0.0), (Point{0.0, 792.0}));
  EXPECT_EQ(TransformPoint(state, 792.0, 0.0, 792.0), (Point{0.0, 0.0}));
  EXPECT_EQ(state.font_size, 12.0);
  EXPECT_EQ(state.horizontal_scaling, 100.0);
  EXPECT_EQ(state.line_width, 1.0);
  EXPECT_EQ(state.miter_limit, 10.0);
  EXPECT_EQ(state.fill_alpha, 1.0);
  EXPECT_EQ(state.stroke_alpha, 1.0);
  // Both colour spaces are the one shared DeviceGray record.
  const TextState other;
  ASSERT_NE(state.fill_color_space, nullptr);
  EXPECT_EQ(state.fill_color_space->kind, kDeviceGray);
  EXPECT_EQ(state.fill_color_space.get(), other.stroke_color_space.get());
  EXPECT_EQ(SavedGraphicsState{}.fill_color_space.get(), state.fill_color_space.get());
}

TEST(TextStateRecord, RestoreWithoutSaveChangesNothing) {
  TextState state;
  // Values other than the defaults show that an unmatched restore leaves the state alone instead
  // of resetting it; a reset would bring the width back to 1.
  state.line_width = 3.0;
  state.font_name = "F1";
  RestoreGraphicsState(state);
  EXPECT_EQ(state.line_width, 3.0);
  EXPECT_EQ(state.font_name, "F1");
  EXPECT_TRUE(state.saved_states.empty());
}

TEST(TextStateRecord, SaveRestoreCoversGraphicsStateButNotPathOrTextMatrices) {
  TextState state;
  // This colour is set before the save, so the restore has to bring back the saved value and not
  // the default.
  state.fill_color = {10, 20, 30};
  SaveGraphicsState(state);
  state.line_width = 4.0;
  state.fill_color = {200, 0, 0};
  state.fill_color_space = GetDeviceColorSpace("RGB");
  state.font_name = "F2";
  state.font_size = 9.0;
  state.dash_array = {3.0, 1.0};
  state.clip_rectangle = Rectangle{0, 0, 100, 100};
  state.clip_paths.push_back(ClipPath{{PathElement{}}, true});
  state.blend_mode = layout::kBlendMultiply;
  state.ctm = {2, 0, 0, 2, 0, 0};
  state.text_matrix = {1, 0, 0, 1, 50, 60};
  state.path.push_back(PathElement{layout::kMoveTo, 1, 2, 0, 0, 0, 0});
  state.current_point = Point{1, 2};
  state.clip_pending = true;
  MarkedContentScope scope;
  scope.properties.alt = "x";
  state.marked_content.push_back(scope);

  RestoreGraphicsState(state);
  EXPECT_TRUE(state.saved_states.empty());
  EXPECT_EQ(state.line_width, 1.0);
  EXPECT_EQ(state.fill_color, (Rgb{10, 20, 30}));
  // The colour and its colour space must come back together, or the old components would be read
  // in the wrong space.
  EXPECT_EQ(state.fill_color_space.get(), GetDeviceGrayColorSpace().get());
  EXPECT_EQ(state.font_name, "");
  EXPECT_EQ(state.font_size, 12.0);
  EXPECT_TRUE(state.dash_array.empty());
  EXPECT_FALSE(state.clip_rectangle.has_value());
  EXPECT_TRUE(state.clip_paths.empty());
  EXPECT_EQ(state.blend_mode, layout::kBlendNormal);
  EXPECT_EQ(state.ctm, kIdentityMatrix);
  // Not part of the saved state:
  EXPECT_EQ(state.text_matrix, (Matrix{1, 0, 0, 1, 50, 60}));
  // A restore between building a path and painting it leaves the path, the current point and the
  // waiting clip request in place.
  EXPECT_EQ(state.path.size(), 1u);
  EXPECT_EQ(state.current_point, (Point{1, 2}));
  EXPECT_TRUE(state.clip_pending);
  EXPECT_EQ(state.marked_content.size(), 1u);
}

TEST(TextStateRecord, NestedSavesRestoreInOrder) {
  TextState state;
  for (int depth = 1; depth <= 3; ++depth) {
    state.line_width = depth;
    SaveGraphicsState(state);
  }
  // The width 9 is never saved, so the restores give 3, 2 and 1, the last saved first.
  state.line_width = 9.0;
  for (int depth = 3; depth >= 1; --depth) {
    RestoreGraphicsState(state);
    EXPECT_EQ(state.line_width, depth);
  }
}

TEST(TextStateRecord, CopyForNestedInterpretationIsIndependent) {
  TextState caller;
  SaveGraphicsState(caller);
  TextState nested = caller;
  nested.ctm = ConcatenateMatrices(nested.ctm, {1, 0, 0, 1, 10, 20});
  // The saved states must be copied with the rest, or a change made in the nested run would
  // surface when the caller restores.
  nested.saved_states[0].line_width = 7.0;
  EXPECT_EQ(caller.ctm, kIdentityMatrix);
  EXPECT_EQ(caller.saved_states[0].line_width, 1.0);
}

TEST(TextStateRecord, MatrixConcatenationAppliesSecondFirst) {
  // Scale by 2, then translate by (10, 20): (1, 1) -> (2, 2) -> (12, 22).
  const Matrix translate{1, 0, 0, 1, 10, 20};
  const Matrix scale{2, 0, 0, 2, 0, 0};
  TextState state;
  state.ctm = ConcatenateMatrices(translate, scale);
  // The matrix gives (12, 22); the page height passed here is 0, so the flip yields 0 - 22 = -22.
  EXPECT_EQ(TransformPoint(state, 0.0, 1.0, 1.0), (Point{12.0, -22.0}));
  // The general formula, with every entry in play.
  const Matrix first{1, 2, 3, 4, 5, 6};
  const Matrix second{7, 8, 9, 10, 11, 12};
  // For example 31 = 7 * 1 + 8 * 3 and 52 = 11 * 1 + 12 * 3 + 5. With the arguments swapped the
  // first entry would be 1 * 7 + 2 * 9 = 25.
  EXPECT_EQ(ConcatenateMatrices(first, second), (Matrix{31, 46, 39, 58, 52, 76}));
}

TEST(TextStateRecord, MoveTextLineTranslatesInLineSpace) {
  TextState state;
  state.line_matrix = {2, 0, 0, 3, 100, 200};
  state.text_matrix = {1, 0, 0, 1, 0, 0};
  MoveTextLine(state, 5, -10);
  // The offset is scaled by the line matrix before it is added: 100 + 5 * 2 = 110 and 200 - 10 * 3
  // = 170. The text matrix then takes the same value, whatever it held before.
  EXPECT_EQ(state.line_matrix, (Matrix{2, 0, 0, 3, 110, 170}));
  EXPECT_EQ(state.text_matrix, state.line_matrix);
}

TEST(TextStateRecord, MarkedContentVisibilityAndAltText) {
  auto scope = [](std::optional<std::string> alt, std::optional<std::string> actual, bool visible) {
    MarkedContentScope s;
    if (alt) s.properties.alt = *alt;
    if (actual) s.properties.actual_text = *actual;
    s.properties.visible = visible;
    return s;
  };
  struct Case {
    const char* name;
    std::vector<MarkedContentScope> scopes;  // outermost first
    std::string alt_text;
    bool visible;
  };
  // The innermost scope with a text that is not empty wins, and within one scope alt is preferred
  // to actual text. Visibility differs: one hidden scope is enough, even when an inner one is
  // visible.
  const Case cases[] = {
      {"no scopes", {}, "", true},
      {"inner actual text beats outer alt", {scope("y", {}, true), scope({}, "x", true)}, "x", true},
      {"alt beats actual text in one scope", {scope("a", "b", true)}, "a", true},
      {"empty texts are skipped", {scope("y", {}, true), scope("", "", true)}, "y", true},
      {"one hidden scope hides", {scope({}, {}, false), scope({}, {}, true)}, "", false},
  };
  for (const Case& c : cases) {
    TextState state;
    state.marked_content = c.scopes;
    EXPECT_EQ(FindMarkedContentAltText(state), c.alt_text) << c.name;
    EXPECT_EQ(IsMarkedContentVisible(state), c.visible) << c.name;
  }
}

}  // namespace
}  // namespace nxpdf::pdf
