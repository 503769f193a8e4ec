// Pictures reached from the stream: `Do` on an image XObject and inline
// images between BI and EI, placed under the current matrix.
#include <gtest/gtest.h>

#include <string>

#include "image/encoded_image.h"
#include "pdf/interpreter/interpreter_fixture.h"

namespace nxpdf::test {
namespace {

pdf::ImageResource GreyPixel() {
  pdf::ImageResource image;
  const std::vector<std::uint8_t> samples{128};
  image.image.encoded_bytes = *pdf::EncodePng(1, 1, 1, samples, 1 << 20);
  image.image.extension = "png";
  image.image.media_type = "image/png";
  image.width = 1;
  image.height = 1;
  return image;
}

TEST(ImageDispatch, ImageXObjectPlacedUnderTheCtm) {
  pdf::ContentResources resources;
  resources.images["Im1"] = GreyPixel();
  resources.forms["Im1"] = MakeForm("0 0 1 1 re f");  // images win over forms
  const Interpreted run = Interpret("q 100 0 0 50 10 20 cm /Im1 Do Q", resources);
  ASSERT_TRUE(run.result);
  EXPECT_TRUE(run.page.shapes.empty());
  ASSERT_EQ(run.page.images.size(), 1u);
  const layout::Image& image = run.page.images[0];
  // The unit square from (10, 20) to (110, 70): top at 792 - 70.
  EXPECT_DOUBLE_EQ(image.left, 10.0);
  EXPECT_DOUBLE_EQ(image.top, 722.0);
  EXPECT_DOUBLE_EQ(image.width, 100.0);
  EXPECT_DOUBLE_EQ(image.height, 50.0);
  EXPECT_EQ(image.paint_order, 1u);
}

// The fixture interprets without a decoded-stream limit (0), which must not
// refuse the image data.
TEST(ImageDispatch, InlineImagesAreReadDecodedAndPlaced) {
  const Interpreted run = Interpret("q 20 0 0 10 5 5 cm BI /W 1 /H 1 /CS /G /BPC 8 ID \x80 EI Q 3 w");
  ASSERT_TRUE(run.result) << run.result.message();
  ASSERT_EQ(run.page.images.size(), 1u);
  EXPECT_DOUBLE_EQ(run.page.images[0].left, 5.0);
  EXPECT_DOUBLE_EQ(run.page.images[0].top, 777.0);
  EXPECT_DOUBLE_EQ(run.page.images[0].width, 20.0);
  EXPECT_EQ(run.state.line_width, 3.0);

  // An image that cannot be decoded is skipped and the stream goes on.
  const Interpreted bad = Interpret("BI /W 1 /H 1 /CS /G /BPC 8 /F /Fl ID \x80\x81 EI 4 w");
  ASSERT_TRUE(bad.result) << bad.result.message();
  EXPECT_TRUE(bad.page.images.empty());
  EXPECT_TRUE(HasWarningStartingWith(bad.page.warnings, "Skipping inline image: "));
  EXPECT_EQ(bad.state.line_width, 4.0);

  // Inside hidden marked content the image is read and dropped silently.
  pdf::ContentResources resources;
  resources.marked_content["Off"].visible = false;
  const Interpreted hidden = Interpret("/OC /Off BDC BI /W 1 /H 1 /CS /G /BPC 8 ID \x80 EI EMC", resources);
  ASSERT_TRUE(hidden.result);
  EXPECT_TRUE(hidden.page.images.empty());
  EXPECT_TRUE(hidden.page.warnings.empty());
}

}  // namespace
}  // namespace nxpdf::test
