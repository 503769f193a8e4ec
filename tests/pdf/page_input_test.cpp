// Includes only the page-input header: it must compile on its own.
#include "pdf/page_input.h"

#include <gtest/gtest.h>

#include <type_traits>
#include <utility>

namespace nxpdf::pdf {
namespace {

// A page input is handed to its worker, never duplicated.
static_assert(!std::is_copy_constructible_v<PageInput>);
static_assert(!std::is_copy_assignable_v<PageInput>);
static_assert(std::is_nothrow_move_constructible_v<PageInput>);

// The page size and box defaults are checked where they matter: a page
// without a MediaBox reads as 612 x 792 (page_tree_test).
TEST(PageInputRecord, AnnotationDefaults) {
  const AnnotationShape shape;
  EXPECT_EQ(shape.stroke_color, (RgbTriple{255, 255, 0}));
  EXPECT_FALSE(shape.fill_color.has_value());
  EXPECT_EQ(shape.opacity, 1.0);
  EXPECT_EQ(shape.line_width, 1.0);
  EXPECT_TRUE(shape.flag_first && shape.flag_second);

  const AnnotationTextItem item;
  EXPECT_EQ(item.font_size, 12.0);
  EXPECT_EQ(item.border_width, 1.0);
  EXPECT_EQ(item.opacity, 1.0);
  EXPECT_TRUE(item.wrap);
  EXPECT_FALSE(item.font_family.has_value());
  EXPECT_EQ(item.line_height.kind, 0);

  const PageLabel label;
  EXPECT_EQ(label.numbering_style, 1u);
  EXPECT_EQ(label.number, 1u);
}

TEST(PageInputRecord, MoveHandsOverContentAndResources) {
  PageInput input;
  input.rotation = 90;
  input.content_streams.push_back({'B', 'T'});
  input.resources.fonts["F1"].bold = true;
  input.links.emplace_back().uri = "https://example.com/";
  input.attachments.emplace_back().file_name = "a.txt";
  const std::uint8_t* stream = input.content_streams[0].data();

  std::vector<PageInput> pages;
  pages.push_back(std::move(input));
  pages.emplace_back();  // growth moves the first page again
  EXPECT_EQ(pages[0].content_streams[0].data(), stream);
  EXPECT_TRUE(pages[0].resources.fonts.at("F1").bold);
  EXPECT_EQ(pages[0].rotation, 90);
  // NOLINTBEGIN(bugprone-use-after-move)
  EXPECT_TRUE(input.content_streams.empty());
  EXPECT_TRUE(input.resources.fonts.empty());
  EXPECT_TRUE(input.links.empty());
  EXPECT_TRUE(input.attachments.empty());
  // NOLINTEND(bugprone-use-after-move)
}

}  // namespace
}  // namespace nxpdf::pdf
