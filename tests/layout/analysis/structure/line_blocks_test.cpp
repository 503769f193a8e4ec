// Line blocks from free runs: which runs enter, where a baseline line is
// cut, the joined text, the measures a block carries and the hanging
// number label. Expected values are worked out by hand from the fixtures.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "layout/analysis/structure/line_blocks.h"
#include "paragraph_fixtures.h"

namespace nxpdf::layout {
namespace {

using testing::Exact;
using testing::Tag;
using testing::Word;

std::vector<LineBlock> Blocks(const std::vector<TextRun>& runs, const std::vector<std::uint64_t>& obstacles = {},
                              const PageRunBands& bands = {}) {
  Page page;
  page.text_runs = runs;
  PageRunBands page_bands = bands;
  page_bands.width = page.width;
  page_bands.height = page.height;
  std::vector<LineBlock> blocks = BuildLineBlocks(page, obstacles, page_bands);
  // The paragraph step hands over the baselines it read already; every
  // expectation below holds for that path too.
  std::vector<double> baselines;
  for (const TextRun& run : page.text_runs) baselines.push_back(EffectiveBaseline(run));
  const std::vector<LineBlock> given = BuildLineBlocks(page, obstacles, page_bands, baselines);
  EXPECT_EQ(given.size(), blocks.size());
  for (std::size_t b = 0; b < std::min(given.size(), blocks.size()); ++b) {
    const LineBlock& x = blocks[b];
    const LineBlock& y = given[b];
    EXPECT_EQ(y.run_indices, x.run_indices);
    EXPECT_EQ(y.text, x.text);
    EXPECT_EQ(std::tie(y.left, y.top, y.right, y.bottom, y.baseline, y.font_size, y.band_left, y.band_right),
              std::tie(x.left, x.top, x.right, x.bottom, x.baseline, x.font_size, x.band_left, x.band_right));
    EXPECT_EQ(std::tie(y.min_paint_order, y.max_paint_order, y.obstacle_layer, y.band_column, y.label_body_left,
                       y.body_max_paint_order),
              std::tie(x.min_paint_order, x.max_paint_order, x.obstacle_layer, x.band_column, x.label_body_left,
                       x.body_max_paint_order));
  }
  return blocks;
}

std::vector<std::string> BlockTexts(const std::vector<LineBlock>& blocks) {
  std::vector<std::string> texts;
  for (const LineBlock& block : blocks) texts.push_back(block.text);
  return texts;
}

TEST(ParagraphCandidateRunTest, AdmitsOnlyPlainUntaggedText) {
  struct Case {
    const char* name;
    void (*change)(TextRun&);
    bool candidate;
  };
  const Case cases[] = {
      {"plain", [](TextRun&) {}, true},
      {"rotated 1 degree", [](TextRun& r) { r.rotation = 1.0; }, false},
      {"rotated 0.5 degree", [](TextRun& r) { r.rotation = -0.5; }, true},
      {"annotation text", [](TextRun& r) { r.is_annotation_text = true; }, false},
      {"clipped", [](TextRun& r) { r.glyph_exact = true; }, false},
      {"container fill", [](TextRun& r) { r.container_fill.present = true; }, false},
      {"zero width", [](TextRun& r) { r.width = 0.0; }, false},
      {"not painted", [](TextRun& r) { r.paint_order = 0; }, false},
      {"empty text", [](TextRun& r) { r.text.clear(); }, false},
      {"Span in P without ids", [](TextRun& r) { r.semantic_path = {Tag("Span", 0), Tag("P", 0)}; }, true},
      {"P with an id", [](TextRun& r) { r.semantic_path = {Tag("P", 5)}; }, false},
      {"NonStruct and Document with ids",
       [](TextRun& r) { r.semantic_path = {Tag("NonStruct", 3), Tag("P", 0), Tag("Document", 1)}; }, true},
      {"Figure without id", [](TextRun& r) { r.semantic_path = {Tag("Figure", 0)}; }, false},
  };
  for (const Case& c : cases) {
    TextRun run = Word("text", 10.0, 10.0, 30.0, 1);
    c.change(run);
    EXPECT_EQ(IsParagraphCandidateRun(run), c.candidate) << c.name;
  }
}

TEST(LineBlocksTest, BaselinesJoinWithinThreeQuartersOfAPointAtSmallSizes) {
  // Size 3: the tolerance is max(0.6, 0.75) = 0.75.
  for (const auto& [offset, blocks] : {std::pair{0.75, 1u}, std::pair{0.76, 2u}}) {
    TextRun a = Word("a", 10.0, 100.0, 5.0, 1, 3.0);
    TextRun b = Word("b", 15.0, 100.0, 5.0, 2, 3.0);
    a.explicit_baseline = 102.0;
    b.explicit_baseline = 102.0 + offset;
    EXPECT_EQ(Blocks({a, b}).size(), blocks) << offset;
  }
}

TEST(LineBlocksTest, GapsWiderThanThreeSizesCutTheLine) {
  // Size 10: the gap limit is max(30, 24) = 30; the first run ends at 50.
  EXPECT_EQ(BlockTexts(Blocks({Word("one", 10.0, 100.0, 40.0, 1), Word("two", 80.0, 100.0, 20.0, 2)})),
            (std::vector<std::string>{"one two"}));
  EXPECT_EQ(BlockTexts(Blocks({Word("one", 10.0, 100.0, 40.0, 1), Word("two", 81.0, 100.0, 20.0, 2)})),
            (std::vector<std::string>{"one", "two"}));
}

TEST(LineBlocksTest, ObstaclePaintedBetweenRunsCutsTheLine) {
  const std::vector<TextRun> runs = {Word("left", 10.0, 100.0, 40.0, 1), Word("right", 50.0, 100.0, 40.0, 3)};
  EXPECT_EQ(BlockTexts(Blocks(runs, {2})), (std::vector<std::string>{"left", "right"}));
  EXPECT_EQ(BlockTexts(Blocks(runs, {4})), (std::vector<std::string>{"leftright"}));
  const std::vector<LineBlock> layered = Blocks(runs, {2});
  EXPECT_EQ(layered[0].obstacle_layer, 0u);
  EXPECT_EQ(layered[1].obstacle_layer, 1u);
}

TEST(LineBlocksTest, SpacesGoWhereTheGapIsAFifthOfTheSize) {
  struct Case {
    const char* first;
    double gap;
    const char* text;
  };
  // Size 10: a space needs a gap of max(2, 0.5) = 2.
  const Case cases[] = {{"alpha", 3.0, "alpha beta"}, {"alpha", 1.0, "alphabeta"}, {"alpha ", 3.0, "alpha beta"}};
  for (const Case& c : cases) {
    const std::vector<LineBlock> blocks =
        Blocks({Word(c.first, 10.0, 100.0, 30.0, 1), Word("beta", 40.0 + c.gap, 100.0, 20.0, 2)});
    ASSERT_EQ(blocks.size(), 1u);
    EXPECT_EQ(blocks[0].text, c.text);
  }
}

TEST(LineBlocksTest, BlockMeasuresTheRunsItHolds) {
  // Given out of order: the block lists them left to right.
  std::vector<TextRun> runs = {Word("big", 120.0, 95.0, 20.0, 7, 20.0), Word("small", 10.0, 100.0, 100.0, 4)};
  runs[0].explicit_baseline = 108.0;
  runs[1].explicit_baseline = 108.4;
  const std::vector<LineBlock> blocks = Blocks(runs);
  ASSERT_EQ(blocks.size(), 1u);
  const LineBlock& block = blocks[0];
  EXPECT_EQ(block.run_indices, (std::vector<std::uint64_t>{1, 0}));
  EXPECT_DOUBLE_EQ(block.left, 10.0);
  EXPECT_DOUBLE_EQ(block.top, 95.0);
  EXPECT_DOUBLE_EQ(block.right, 140.0);
  EXPECT_DOUBLE_EQ(block.bottom, 119.0);  // 95 + 1.2 × 20
  EXPECT_DOUBLE_EQ(block.baseline, 108.2);
  EXPECT_DOUBLE_EQ(block.font_size, 10.0);  // 100 of the 120 points of width are size 10
  EXPECT_EQ(block.min_paint_order, 4u);
  EXPECT_EQ(block.max_paint_order, 7u);
  EXPECT_EQ(block.text, "small big");
  EXPECT_FALSE(block.label_body_left.has_value());
}

// With glyph evidence from every run the block sits on the dominant
// baseline; one run without it (a glyph count that is not its character
// count) leaves the mean of the run baselines.
TEST(LineBlocksTest, BlockBaselineIsTheDominantOneOnlyWithEvidenceFromEveryRun) {
  const auto with_geometry = [](TextRun run, double baseline, std::uint64_t glyphs) {
    run = Exact(std::move(run));
    auto geometry = std::make_shared<TextRun::SourceGeometry>(*run.source_geometry);
    geometry->baseline_point[1] = baseline;
    geometry->glyph_count = glyphs;
    run.source_geometry = std::move(geometry);
    return run;
  };
  struct Case {
    const char* name;
    std::uint64_t alpha_glyphs;
    std::uint64_t beta_glyphs;
    double baseline;
  };
  // alpha (5 glyphs) at 108.2 and beta (4) at 108.6 are one band less than
  // a point deep: the band's lowest line, 108.6, wins. The mean is 108.4.
  const Case cases[] = {{"evidence from both", 5, 4, 108.6},
                        {"beta miscounted", 5, 3, 108.4},
                        {"alpha miscounted", 4, 4, 108.4}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<LineBlock> blocks = Blocks({with_geometry(Word("alpha", 10.0, 100.0, 30.0, 1), 108.2, c.alpha_glyphs),
                                                  with_geometry(Word("beta", 45.0, 100.0, 20.0, 2), 108.6, c.beta_glyphs)});
    ASSERT_EQ(blocks.size(), 1u);
    EXPECT_EQ(blocks[0].text, "alpha beta");
    EXPECT_DOUBLE_EQ(blocks[0].baseline, c.baseline);
  }
}

TEST(LineBlocksTest, HangingNumberLabelGivesTheBodyEdge) {
  struct Case {
    const char* label;
    bool found;
  };
  const Case cases[] = {{"12.", true}, {"3)", true}, {"123456. ", true}, {"1.5", false}, {"1234567.", false},
                        {".", false}};
  for (const Case& c : cases) {
    // The body starts 18 pt right of the number at size 10 (between 5 and 30).
    const std::vector<LineBlock> blocks =
        Blocks({Exact(Word(c.label, 50.0, 100.0, 12.0, 3)), Exact(Word("Body", 68.0, 100.0, 100.0, 9))});
    ASSERT_EQ(blocks.size(), 1u) << c.label;
    EXPECT_EQ(blocks[0].label_body_left.has_value(), c.found) << c.label;
    if (c.found) {
      EXPECT_DOUBLE_EQ(*blocks[0].label_body_left, 68.0);
      EXPECT_EQ(blocks[0].body_max_paint_order, 9u);
    }
  }
  // Without source geometry the number is no label.
  const std::vector<LineBlock> plain = Blocks({Word("12.", 50.0, 100.0, 12.0, 3), Word("Body", 68.0, 100.0, 100.0, 9)});
  EXPECT_FALSE(plain[0].label_body_left.has_value());
}

TEST(LineBlocksTest, HeadingBetweenBandsStaysWholeWhileColumnLinesAreCut) {
  // Bands with centre 300 above (100..200) and below (260..400) a spanning
  // heading at top 220.
  PageRunBands bands;
  bands.bands.push_back({290.0, 310.0, 100.0, 200.0});
  bands.bands.push_back({290.0, 310.0, 260.0, 400.0});
  const std::vector<LineBlock> blocks = Blocks(
      {Word("left column", 50.0, 150.0, 240.0, 1), Word("right column", 310.0, 150.0, 250.0, 2),
       Word("Heading", 50.0, 220.0, 240.0, 3), Word("across", 310.0, 220.0, 250.0, 4),
       Word("left again", 50.0, 300.0, 240.0, 5), Word("right again", 310.0, 300.0, 250.0, 6)},
      {}, bands);
  EXPECT_EQ(BlockTexts(blocks), (std::vector<std::string>{"left column", "right column", "Heading across",
                                                          "left again", "right again"}));
  const std::uint64_t columns[] = {0, 1, 0, 0, 1};
  for (std::size_t i = 0; i < blocks.size(); ++i) EXPECT_EQ(blocks[i].band_column, columns[i]) << blocks[i].text;
  EXPECT_DOUBLE_EQ(blocks[1].band_left, 300.0);
  EXPECT_DOUBLE_EQ(blocks[1].band_right, 612.0);
  EXPECT_DOUBLE_EQ(blocks[0].band_right, 300.0);
  EXPECT_DOUBLE_EQ(blocks[2].band_left, 0.0);
}

TEST(LineBlocksTest, ToleranceOrderOfBlocksIsDefined) {
  // Tops 100, 100.4 and 100.8 with lefts 300, 200 and 100 form a cycle under
  // the 0.5 pt rule (each neighbour pair by left, the outer pair by top). By
  // hand, the insertion order of the shared sort: the second goes before
  // the first, the third stays last.
  std::vector<TextRun> trio;
  for (int k = 0; k < 3; ++k) {
    trio.push_back(Word("w" + std::to_string(k), 300.0 - 100.0 * k, 100.0 + 0.4 * k, 50.0, k + 1u));
    trio.back().explicit_baseline = 110.0 + 20.0 * k;  // three lines
  }
  EXPECT_EQ(BlockTexts(Blocks(trio)), (std::vector<std::string>{"w1", "w0", "w2"}));

  // Many such cycles (the merge path of the sort): every block survives.
  std::vector<TextRun> runs;
  for (int k = 0; k < 120; ++k) {
    runs.push_back(Word("w" + std::to_string(k), 300.0 - 100.0 * (k % 3), 100.0 + 0.4 * (k % 3) + 50.0 * (k / 3),
                        50.0, k + 1u));
    runs.back().explicit_baseline = 110.0 + 15.0 * (k % 3) + 50.0 * (k / 3);
  }
  std::vector<std::string> texts = BlockTexts(Blocks(runs));
  ASSERT_EQ(texts.size(), 120u);
  std::sort(texts.begin(), texts.end());
  EXPECT_EQ(std::unique(texts.begin(), texts.end()), texts.end());
}

}  // namespace
}  // namespace nxpdf::layout
