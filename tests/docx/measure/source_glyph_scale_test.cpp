#include "docx/measure/source_glyph_scale.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "docx/fonts/run_word_state.h"
#include "layout/analysis/source_text.h"

namespace nxpdf::docx {
namespace {

using Geometry = layout::TextRun::SourceGeometry;

// A plain run whose source glyphs have the given advances (spacing `s`
// between them), with its source text attached.
layout::TextRun GlyphRun(const std::string& text, double size, const std::vector<double>& advances,
                         double s = 0.0) {
  layout::TextRun run;
  run.text = text;
  run.font_size = size;
  auto geometry = std::make_shared<Geometry>();
  double pen = 0.0;
  for (double advance : advances) {
    geometry->glyph_offsets.push_back(pen);
    pen += advance + s;
    geometry->glyph_width_sum += advance;
  }
  geometry->glyph_count = advances.size();
  geometry->character_spacing = s;
  geometry->last_glyph_width = advances.back();
  geometry->effective_font_size = size;
  run.source_geometry = geometry;
  auto source = std::make_shared<layout::TextRun::SourceText>();
  source->text = text;
  source->geometry = geometry;
  run.source_text = source;
  return run;
}

// The run with a changed copy of its geometry, which its source text shares.
template <typename Change>
layout::TextRun WithGeometry(layout::TextRun run, Change change) {
  auto geometry = std::make_shared<Geometry>(*run.source_geometry);
  change(*geometry);
  run.source_geometry = geometry;
  auto source = std::make_shared<layout::TextRun::SourceText>(*run.source_text);
  source->geometry = geometry;
  run.source_text = source;
  return run;
}

TEST(SourceGlyphScale, ScaleComesFromTheSourceToTargetRatio) {
  // Targets 5, 6, 4 pt at Word size 10; the source glyphs are 0.9 of them
  // (4.5, 5.4, 3.6; 0.9 x 6 is not exact in binary, so the ratio carries
  // noise below the tolerance).
  const std::vector<double> targets{5.0, 6.0, 4.0};
  const auto fit = FitSourceGlyphScale(GlyphRun("abc", 10.0, {4.5, 0.9 * 6.0, 3.6}), "abc", targets, 0.0);
  ASSERT_TRUE(fit.valid);
  EXPECT_EQ(fit.scale, 90);
  EXPECT_EQ(fit.spacing, 0);
  EXPECT_NEAR(fit.advance_ratio, 0.9, 1e-12);
  EXPECT_DOUBLE_EQ(fit.size_ratio, 1.0);
  EXPECT_DOUBLE_EQ(fit.effective_horizontal_scale, 0.9);

  // 0.6299 of the targets: 62.99 percent lies 0.01 x 15 / 100 = 0.0015 pt
  // from 63, far beyond the snap tolerance, and truncates to 62.
  const auto narrow =
      FitSourceGlyphScale(GlyphRun("abc", 10.0, {3.1495, 3.7794, 2.5196}), "abc", targets, 0.0);
  ASSERT_TRUE(narrow.valid);
  EXPECT_EQ(narrow.scale, 62);
  EXPECT_DOUBLE_EQ(narrow.effective_horizontal_scale, 0.62);

  // The spacing is carried in twips: 0.3 pt is 6 twips.
  const auto spaced = FitSourceGlyphScale(GlyphRun("abc", 10.0, {5.0, 6.0, 4.0}), "abc", targets, 0.3);
  ASSERT_TRUE(spaced.valid);
  EXPECT_EQ(spaced.scale, 100);
  EXPECT_EQ(spaced.spacing, 6);
}

TEST(SourceGlyphScale, WordSizeIsTheHalfPointSize) {
  struct Case {
    double size;
    double word_size;
    std::int32_t scale;  // 100 x size / word size, truncated
  };
  for (const Case c : {Case{9.7, 9.5, 102}, Case{0.2, 0.5, 40}, Case{12.25, 12.5, 98}}) {
    SCOPED_TRACE(c.size);
    // Source glyphs exactly as wide as the targets per em: the scale makes
    // up for the Word size, 100 x size / word size, truncated.
    const std::vector<double> targets{0.5 * c.word_size, 0.6 * c.word_size};
    const auto fit = FitSourceGlyphScale(GlyphRun("ab", c.size, {0.5 * c.size, 0.6 * c.size}), "ab", targets, 0.0);
    ASSERT_TRUE(fit.valid);
    EXPECT_DOUBLE_EQ(fit.size_ratio, c.size / c.word_size);
    EXPECT_EQ(fit.scale, c.scale);
    EXPECT_NEAR(fit.effective_horizontal_scale, c.scale * c.word_size / (c.size * 100.0), 1e-12);
  }
}

TEST(SourceGlyphScale, RunsThatCannotBeComparedPerGlyphHaveNoFit) {
  const std::vector<double> two{5.0, 5.0};
  struct Case {
    const char* name;
    layout::TextRun run;
    std::string text;
  };
  std::vector<Case> cases;
  cases.push_back({"tab", GlyphRun("a\tb", 10.0, {5, 5, 5}), "a\tb"});
  cases.push_back({"combining mark", GlyphRun("e\xCC\x81", 10.0, {5, 5}), "e\xCC\x81"});
  cases.push_back({"text differs from the run", GlyphRun("ab", 10.0, {5, 5}), "ac"});
  cases.push_back({"no last glyph advance",
                   WithGeometry(GlyphRun("ab", 10.0, {5, 5}), [](Geometry& g) { g.last_glyph_width.reset(); }),
                   "ab"});
  {
    layout::TextRun run = GlyphRun("ab", 10.0, {5, 5});
    run.source_geometry = std::make_shared<Geometry>(*run.source_geometry);
    cases.push_back({"source text of another geometry", run, "ab"});
  }
  // The glyphs do not add up to the total.
  cases.push_back({"glyphs short of the total",
                   WithGeometry(GlyphRun("ab", 10.0, {5, 5}), [](Geometry& g) { g.glyph_width_sum = 10.1; }), "ab"});
  {
    layout::TextRun run = GlyphRun("ab", 10.0, {5, 5});
    run.rotation = 0.02;
    cases.push_back({"rotated", run, "ab"});
  }
  {
    layout::TextRun run = GlyphRun("ab", 10.0, {5, 5});
    docx::EditWordState(run).word_font_settled = true;
    cases.push_back({"substituted font", run, "ab"});
  }
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<double> targets(layout::CountUtf8CodePoints(c.text), 5.0);
    EXPECT_FALSE(FitSourceGlyphScale(c.run, c.text, targets, 0.0).valid);
  }
  // Target advances that do not match the code points.
  EXPECT_FALSE(FitSourceGlyphScale(GlyphRun("ab", 10.0, {5, 5}), "ab", std::vector<double>{5.0}, 0.0).valid);
  // A spacing Word cannot write.
  EXPECT_FALSE(FitSourceGlyphScale(GlyphRun("ab", 10.0, {5, 5}), "ab", two, 1585.0).valid);
}

TEST(SourceGlyphScale, Conversions) {
  struct Twips {
    double points;
    std::optional<std::int32_t> twips;
  };
  for (const Twips c : {Twips{-0.0004, 0}, Twips{1585.0, std::nullopt}, Twips{1584.0, 31680},
                        Twips{-0.05, -1}, Twips{0.3, 6}, Twips{-1584.0, -31680},
                        Twips{std::numeric_limits<double>::quiet_NaN(), std::nullopt}}) {
    SCOPED_TRACE(c.points);
    EXPECT_EQ(SpacingPointsToTwips(c.points), c.twips);
  }
  struct Percent {
    double value;
    std::optional<std::int32_t> scale;
  };
  for (const Percent c : {Percent{62.99, 62}, Percent{0.3, 1}, Percent{700.0, 600}, Percent{-5.0, 1},
                          Percent{std::numeric_limits<double>::infinity(), std::nullopt}}) {
    SCOPED_TRACE(c.value);
    EXPECT_EQ(ClampScalePercent(c.value), c.scale);
  }
  const std::vector<double> a{1.0, 2.0};
  const std::vector<double> b{2.0, 2.0};
  const std::vector<double> zero{0.0, 0.0};
  EXPECT_EQ(RatioOfAdvanceSums(a, b), 0.75);
  EXPECT_EQ(RatioOfAdvanceSums(a, zero), 1.0);
  EXPECT_EQ(RatioOfAdvanceSums(a, std::vector<double>{1.0}), std::nullopt);
}

}  // namespace
}  // namespace nxpdf::docx
