// Includes only the resource-records header: it must compile on its own.
#include "records/resources.h"

#include <gtest/gtest.h>

#include <utility>

namespace nxpdf::pdf {
namespace {

// Defaults every later stage sees for a key the PDF leaves out.
TEST(ResourceRecords, DefaultsForAbsentKeys) {
  // A record filled from an incomplete font dictionary keeps these values, so changing one changes
  // how such fonts are laid out. Codes are one byte long until something says otherwise, and 880
  // and -1000 are the PDF defaults for vertical writing.
  const FontResource font;
  EXPECT_EQ(font.family_name, "Arial");
  EXPECT_TRUE(font.pdf_font_name.empty());
  EXPECT_FALSE(font.cmap_coded);
  EXPECT_EQ(font.max_code_length, 1u);
  EXPECT_EQ(font.default_width, 500.0);
  EXPECT_EQ(font.base_encoding, WinAnsiEncoding);
  EXPECT_EQ(font.dw2_vy, 880.0);
  EXPECT_EQ(font.dw2_w1y, -1000.0);
  EXPECT_EQ(font.predefined_cmap, 0);
  EXPECT_EQ(font.character_collection, kNoCollection);
  EXPECT_EQ(font.word_program, nullptr);
  EXPECT_FALSE(font.metrics.ascent.has_value());

  const ImageResource image;
  EXPECT_TRUE(image.visible);
  EXPECT_FALSE(image.interpolate);
  EXPECT_EQ(image.width, 0u);

  const SoftMaskResource mask;
  EXPECT_EQ(mask.subtype, 0);
  EXPECT_EQ(mask.group, nullptr);
  // The default transfer table maps every value to itself, so a mask without a transfer function
  // stays as it is. ASSERT stops at the first wrong entry instead of reporting up to 256.
  for (int i = 0; i < 256; ++i) ASSERT_EQ(mask.transfer[static_cast<std::size_t>(i)], i);

  const ShadingResource shading;
  EXPECT_EQ(shading.type, 2);
  // Four numbers because a function-based shading has a domain in two directions; t_range holds
  // the single interval of the other kind of parameter.
  EXPECT_EQ(shading.domain, (std::array<double, 4>{0, 1, 0, 1}));
  EXPECT_EQ(shading.matrix, (std::array<double, 6>{1, 0, 0, 1, 0, 0}));
  EXPECT_EQ(shading.t_range, (std::array<double, 2>{0, 1}));
  EXPECT_FALSE(shading.bbox.has_value());
  EXPECT_FALSE(shading.background.has_value());

  const AlternateColorSpace alternate;
  EXPECT_EQ(alternate.kind, kDeviceRgb);
  EXPECT_EQ(alternate.components, 3u);

  const StructureElementTag tag;
  EXPECT_EQ(tag.row_span, 1u);
  EXPECT_EQ(tag.column_span, 1u);
  EXPECT_TRUE(MarkedContentProperties{}.visible);

  const FormResource form;
  // True until the form turns out to have resources of its own; Type 3 fonts follow the same rule.
  EXPECT_TRUE(form.uses_caller_resources);
  EXPECT_TRUE(form.visible);
  EXPECT_EQ(form.matrix, (std::array<double, 6>{1, 0, 0, 1, 0, 0}));
  EXPECT_TRUE(TilingPatternResource{}.colored);
  EXPECT_TRUE(Type3FontResource{}.uses_caller_resources);
}

// Moving a std::optional by itself leaves the source holding a moved-from value, so has_value()
// would stay true. These records promise more: after a move the source is empty, and the checks
// fail if a record falls back to memberwise moves.
TEST(ResourceRecords, MovesLeaveSourcesEmptyIncludingOptionals) {
  MarkedContentProperties properties;
  properties.actual_text = "fi";
  properties.alt = "ligature";
  properties.tags.emplace_back().type = "Span";
  MarkedContentProperties moved = std::move(properties);
  EXPECT_EQ(moved.actual_text, "fi");
  EXPECT_EQ(moved.tags.at(0).type, "Span");
  // NOLINTBEGIN(bugprone-use-after-move)
  EXPECT_FALSE(properties.actual_text.has_value());
  EXPECT_FALSE(properties.alt.has_value());
  EXPECT_TRUE(properties.tags.empty());

  GraphicsStateResource state;
  state.fill_alpha = 0.5;
  state.blend_mode = 3;
  state.soft_mask_given = true;
  GraphicsStateResource assigned;
  // Assignment is checked apart from construction, because each has to empty its source.
  assigned = std::move(state);
  EXPECT_EQ(assigned.fill_alpha, 0.5);
  EXPECT_EQ(assigned.blend_mode, 3);
  EXPECT_TRUE(assigned.soft_mask_given);
  EXPECT_FALSE(state.fill_alpha.has_value());
  EXPECT_FALSE(state.blend_mode.has_value());
  // NOLINTEND(bugprone-use-after-move)

  // Self-assignment keeps the value.
  GraphicsStateResource& alias = assigned;
  // The reference hides the self-move from the compiler. An assignment that takes the values and
  // then clears the source would wipe its own 0.5 here.
  assigned = std::move(alias);
  EXPECT_EQ(assigned.fill_alpha, 0.5);
}

TEST(ResourceRecords, ContainerCopySharesSharedRecordsMoveEmptiesEverything) {
  ContentResources resources;
  resources.fonts["F1"].family_name = "Courier New";
  resources.forms["Fm0"] = std::make_shared<FormResource>();
  resources.color_space_objects["CS0"] = Object::MakeName("DeviceRGB");
  resources.marked_content_by_mcid[4].alt = "figure";
  int resolver_calls = 0;
  // The counter is captured by reference, so a copied resolver still counts in the same variable.
  // One call through the copy must therefore give 1.
  resources.direct_color_space_resolver = [&resolver_calls](const Object&) {
    ++resolver_calls;
    return GetDeviceGrayColorSpace();
  };

  const ContentResources copy = resources;
  // Equal addresses show that the copy shares the form record, so a change to the form is seen
  // through both containers.
  EXPECT_EQ(copy.forms.at("Fm0").get(), resources.forms.at("Fm0").get());
  EXPECT_EQ(copy.fonts.at("F1").family_name, "Courier New");
  ASSERT_TRUE(copy.direct_color_space_resolver);
  copy.direct_color_space_resolver(Object());
  EXPECT_EQ(resolver_calls, 1);

  ContentResources moved(std::move(resources));
  EXPECT_EQ(moved.marked_content_by_mcid.at(4).alt, "figure");
  EXPECT_TRUE(moved.direct_color_space_resolver);
  // NOLINTBEGIN(bugprone-use-after-move)
  EXPECT_TRUE(resources.fonts.empty());
  EXPECT_TRUE(resources.forms.empty());
  EXPECT_TRUE(resources.color_space_objects.empty());
  EXPECT_TRUE(resources.marked_content_by_mcid.empty());
  EXPECT_FALSE(resources.direct_color_space_resolver);

  ContentResources target;
  // Gives the target content of its own, so the check below can tell replacing from merging: Im1
  // must be gone and only the moved font F1 remain.
  target.images["Im1"].width = 9;
  target = std::move(moved);
  EXPECT_TRUE(target.images.empty());
  EXPECT_EQ(target.fonts.size(), 1u);
  EXPECT_TRUE(moved.fonts.empty());
  EXPECT_FALSE(moved.direct_color_space_resolver);
  // NOLINTEND(bugprone-use-after-move)
}

}  // namespace
}  // namespace nxpdf::pdf
