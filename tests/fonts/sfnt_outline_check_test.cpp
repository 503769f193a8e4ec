#include "fonts/sfnt_outline_check.h"

#include <gtest/gtest.h>

#include <string>

#include "sfnt_test_fonts.h"

namespace nxpdf::fonts {
namespace {

using testing::Bytes;

// The glyph data of a font overwritten: 0x7FFF contours in a few bytes,
// whose end points would lie far past the glyph.
Bytes WithGarbageGlyphs(const Bytes& font) {
  return testing::PatchTable(font, "glyf", [](Bytes& glyf) {
    for (std::size_t i = 0; i < glyf.size(); ++i) glyf[i] = i % 2 == 0 ? 0x7F : 0xFF;
  });
}

TEST(SfntGlyphOutlinesParse, AcceptsReadableOutlinesAndRefusesGarbage) {
  const std::vector<testing::TestGlyph> glyphs = {
      {},  // an empty .notdef
      {{{{100, 0}, {400, 0}, {400, 700}, {100, 700}}}, 500},
      {{{{0, 0}, {300, 600}, {600, 0}}, {{200, 100}, {400, 100}, {300, 300}}}, 600}};
  const Bytes font = testing::BuildTrueTypeFont(glyphs, {{0x41, 1}, {0x42, 2}});
  EXPECT_TRUE(SfntGlyphOutlinesParse(font));

  EXPECT_FALSE(SfntGlyphOutlinesParse(WithGarbageGlyphs(font)));

  // Not a font at all, and nothing.
  const std::string text = "this is no font program";
  EXPECT_FALSE(SfntGlyphOutlinesParse(std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size())));
  EXPECT_FALSE(SfntGlyphOutlinesParse({}));
}

TEST(SfntGlyphOutlinesParse, ADebianFontPasses) {
  const Bytes dejavu = testing::ReadFileBytes(testing::kDejaVuSans);
  if (dejavu.empty()) GTEST_SKIP() << "fonts-dejavu-core is not installed";
  EXPECT_TRUE(SfntGlyphOutlinesParse(dejavu));
}

}  // namespace
}  // namespace nxpdf::fonts
