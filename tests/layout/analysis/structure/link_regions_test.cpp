// Link regions and the runs they link: which rectangles become one region,
// which tall regions shrink to their last line, and which runs a region
// takes. Expected indexes and boxes are worked out by hand from the fixture
// coordinates.
#include "layout/analysis/structure/link_regions.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "layout/analysis/baselines.h"
#include "layout/analysis/page_passes.h"
#include "support/layout_page.h"

namespace nxpdf::layout {
namespace {

// A 10-point run over x [left, right), y [top, top + 12).
TextRun LinkRun(double left, double right, double top = 100.0) {
  return test::RunOver(left, right, top, 12.0, 10.0, "link");
}

LinkRegion Region(double x0, double y0, double x1, double y1, std::string uri = "https://example.org/",
                  std::uint64_t paint_order = 1) {
  LinkRegion region;
  region.uri = std::move(uri);
  region.x0 = x0;
  region.y0 = y0;
  region.x1 = x1;
  region.y1 = y1;
  region.paint_order = paint_order;
  return region;
}

Page EmptyPage() {
  Page page;
  page.width = 600.0;
  page.height = 800.0;
  return page;
}

std::vector<std::uint32_t> LooseIndexes(const Page& page) {
  std::vector<std::uint32_t> indexes;
  for (const TextRun& run : page.text_runs) indexes.push_back(run.link_region_index);
  return indexes;
}

TEST(AssignRunsToRegions, OneRegionOverOneRun) {
  Page page = EmptyPage();
  page.text_runs = {LinkRun(100.0, 150.0), LinkRun(200.0, 250.0)};
  page.link_regions = {Region(100.0, 100.0, 150.0, 112.0)};
  EXPECT_TRUE(AssignRunsToRegions(page));
  EXPECT_EQ(LooseIndexes(page), (std::vector<std::uint32_t>{1, 0}));
  EXPECT_TRUE(VerifyRunRegionCoverage(page));
  EXPECT_EQ(RegionOfRun(page, page.text_runs[0]), &page.link_regions[0]);
  EXPECT_EQ(RegionOfRun(page, page.text_runs[1]), nullptr);
}

// The region is x 100..150, y 100..112; its run must be whole inside it.
TEST(AssignRunsToRegions, QuadPointsMustBeTheRectanglesCorners) {
  using Points = std::vector<std::array<double, 2>>;
  struct Case {
    std::string name;
    Points points;
    bool linked;
  };
  const std::vector<Case> cases = {
      {"none", {}, true},
      {"clockwise from top left", {{100, 100}, {150, 100}, {150, 112}, {100, 112}}, true},
      {"anticlockwise from bottom right", {{150, 112}, {150, 100}, {100, 100}, {100, 112}}, true},
      {"within half a point", {{100.4, 99.6}, {150.4, 100}, {150, 112.5}, {100, 112}}, true},
      {"crossing order", {{100, 100}, {150, 100}, {100, 112}, {150, 112}}, false},
      {"rotated", {{100, 106}, {125, 100}, {150, 106}, {125, 112}}, false},
      {"two corners twice", {{100, 100}, {150, 100}, {150, 100}, {100, 100}}, false},
      {"eight points", {{100, 100}, {150, 100}, {150, 112}, {100, 112},
                        {100, 100}, {150, 100}, {150, 112}, {100, 112}}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Page page = EmptyPage();
    page.text_runs = {LinkRun(100.0, 150.0)};
    page.link_regions = {Region(100.0, 100.0, 150.0, 112.0)};
    page.link_regions[0].quad_points = c.points;
    EXPECT_EQ(AssignRunsToRegions(page), c.linked);
    EXPECT_EQ(LooseIndexes(page), (std::vector<std::uint32_t>{c.linked ? 1u : 0u}));
  }
}

TEST(AssignRunsToRegions, WhichRunsARegionTakes) {
  struct Case {
    std::string name;
    std::function<void(Page&)> build;
    bool answer;
    std::vector<std::uint32_t> loose;
    std::vector<std::uint32_t> paragraph;
  };
  const std::vector<Case> cases = {
      // Positioned runs are boxes of their own: each box links.
      {"two page runs of one line", [](Page& page) {
         page.text_runs = {LinkRun(100.0, 150.0), LinkRun(150.0, 200.0)};
         page.link_regions = {Region(100.0, 100.0, 200.0, 112.0)};
       }, true, {1, 1}, {}},
      {"a page run and a paragraph run", [](Page& page) {
         Paragraph paragraph;
         paragraph.runs = {LinkRun(150.0, 200.0)};
         page.paragraphs = {paragraph};
         page.text_runs = {LinkRun(100.0, 150.0)};
         page.link_regions = {Region(100.0, 100.0, 200.0, 112.0)};
       }, false, {0}, {0}},
      {"runs of two paragraphs", [](Page& page) {
         Paragraph first;
         first.runs = {LinkRun(100.0, 150.0)};
         Paragraph second;
         second.runs = {LinkRun(150.0, 200.0)};
         page.paragraphs = {first, second};
         page.link_regions = {Region(100.0, 100.0, 200.0, 112.0)};
       }, false, {}, {0, 0}},
      {"the same two runs in one paragraph", [](Page& page) {
         Paragraph paragraph;
         paragraph.runs = {LinkRun(100.0, 150.0), LinkRun(150.0, 200.0)};
         page.paragraphs = {paragraph};
         page.link_regions = {Region(100.0, 100.0, 200.0, 112.0)};
       }, true, {}, {1, 1}},
      // At font size 10 the slack is max(3, 2) = 3 points.
      {"a run 3 points outside", [](Page& page) {
         page.text_runs = {LinkRun(100.0, 153.0)};
         page.link_regions = {Region(100.0, 100.0, 150.0, 112.0)};
       }, true, {1}, {}},
      // "link" over 100..153.5 has letters 13.375 wide: the last one's
      // middle, 146.8, is still under the link.
      {"a run 3.5 points outside", [](Page& page) {
         page.text_runs = {LinkRun(100.0, 153.5)};
         page.link_regions = {Region(100.0, 100.0, 150.0, 112.0)};
       }, true, {1}, {}},
      // Over 100..170 the letters are 17.5 wide: the last one's middle,
      // 161.25, lies outside, and a run here cannot be cut.
      {"a run whose last letter lies outside", [](Page& page) {
         page.text_runs = {LinkRun(100.0, 170.0)};
         page.link_regions = {Region(100.0, 100.0, 150.0, 112.0)};
       }, false, {0}, {}},
      // A closing bracket the link's edge overlaps by 1.5 of its 5 points:
      // its middle, 152.5, is outside, so it is not the link's text.
      {"a bracket the edge grazes", [](Page& page) {
         page.text_runs = {LinkRun(100.0, 150.0), test::RunOver(148.5, 153.5, 100.0, 12.0, 10.0, ")")};
         page.link_regions = {Region(100.0, 100.0, 150.0, 112.0)};
       }, true, {1, 0}, {}},
      // A 24-point sign, 28 high, under a link 8 high across its middle.
      {"a tall run under a low link over its middle", [](Page& page) {
         page.text_runs = {test::RunOver(100.0, 114.0, 90.0, 28.0, 24.0, "=")};
         page.link_regions = {Region(98.0, 100.0, 116.0, 108.0)};
       }, true, {1}, {}},
      {"a tall run under a low link over its top", [](Page& page) {
         page.text_runs = {test::RunOver(100.0, 114.0, 90.0, 28.0, 24.0, "=")};
         page.link_regions = {Region(98.0, 86.0, 116.0, 96.0)};
       }, false, {0}, {}},
      // A label over an arrow, the link drawn round the label: the arrow's
      // line, 109..121, reaches 3 points into the link (past the 2 a run
      // needs to be looked at), but its middle, 115, lies below the link's
      // bottom, 112, and its foot 9 points below: the label alone links.
      {"a label set over an arrow", [](Page& page) {
         page.text_runs = {test::RunOver(110.0, 140.0, 100.0, 12.0, 10.0, "Bem."),
                           test::RunOver(100.0, 150.0, 109.0, 12.0, 10.0, "⇒")};
         page.link_regions = {Region(108.0, 100.0, 150.0, 112.0)};
       }, true, {1, 0}, {}},
      // The second run overlaps 1.5 points, under min(15 % of 50, 2): it is
      // passed over and does not spoil the link of the first.
      {"a run barely touched", [](Page& page) {
         page.text_runs = {LinkRun(100.0, 150.0), LinkRun(148.5, 198.5)};
         page.link_regions = {Region(100.0, 100.0, 150.0, 112.0)};
       }, true, {1, 0}, {}},
      {"a run under two links", [](Page& page) {
         page.text_runs = {LinkRun(100.0, 150.0)};
         page.link_regions = {Region(100.0, 100.0, 150.0, 112.0, "https://a.example/", 1),
                              Region(99.0, 100.0, 151.0, 112.0, "https://b.example/", 2)};
       }, false, {0}, {}},
      {"empty, rotated and annotation runs", [](Page& page) {
         page.text_runs = {LinkRun(100.0, 150.0), LinkRun(100.0, 150.0), LinkRun(100.0, 150.0)};
         page.text_runs[0].text.clear();
         page.text_runs[1].rotation = 90.0;
         page.text_runs[2].is_annotation_text = true;
         page.link_regions = {Region(100.0, 100.0, 150.0, 112.0)};
       }, false, {0, 0, 0}, {}},
      {"links but no runs", [](Page& page) { page.link_regions = {Region(100.0, 100.0, 150.0, 112.0)}; },
       false, {}, {}},
      // Old indexes go, also when no region is left to give new ones.
      {"no links", [](Page& page) {
         page.text_runs = {LinkRun(100.0, 150.0)};
         page.text_runs[0].link_region_index = 3;
       }, true, {0}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Page page = EmptyPage();
    c.build(page);
    EXPECT_EQ(AssignRunsToRegions(page), c.answer);
    EXPECT_EQ(LooseIndexes(page), c.loose);
    std::vector<std::uint32_t> paragraph;
    for (const Paragraph& p : page.paragraphs)
      for (const TextRun& run : p.runs) paragraph.push_back(run.link_region_index);
    EXPECT_EQ(paragraph, c.paragraph);
  }
}

// One run cut where link rectangles begin and end. Letters are 10 points
// wide unless the source gave each glyph's offset; the cut falls between the
// letters whose middles lie inside and outside.
TEST(SplitRunsAtLinkEdges, CutsARunAtTheEdgesOfTheLinksOverIt) {
  struct Piece {
    std::string text;
    double left;
    double width;
    std::uint32_t link;
  };
  struct Case {
    std::string name;
    std::function<void(Page&)> build;
    std::vector<Piece> pieces;
  };
  const auto glyph_offsets = [](TextRun run, std::vector<double> offsets) {
    auto geometry = std::make_shared<TextRun::SourceGeometry>();
    geometry->glyph_offsets = std::move(offsets);
    run.source_geometry = geometry;
    return run;
  };
  const std::vector<Case> cases = {
      {"a word inside a sentence", [](Page& page) {
         page.text_runs = {test::RunOver(100.0, 230.0, 100.0, 12.0, 10.0, "see link here")};
         page.link_regions = {Region(139.0, 98.0, 181.0, 113.0)};
       }, {{"see ", 100.0, 40.0, 0}, {"link", 140.0, 40.0, 1}, {" here", 180.0, 50.0, 0}}},
      // "Wii" placed 0, 10 and 13 points in, 16 wide: W 100..110, i 110..113,
      // i 113..116. Equal shares would put only the last i under the link.
      {"glyph offsets of the source", [&](Page& page) {
         page.text_runs = {glyph_offsets(test::RunOver(100.0, 116.0, 100.0, 12.0, 10.0, "Wii"), {0.0, 10.0, 13.0})};
         page.link_regions = {Region(109.0, 98.0, 120.0, 113.0)};
       }, {{"W", 100.0, 10.0, 0}, {"ii", 110.0, 6.0, 1}}},
      {"two links over one run", [](Page& page) {
         page.text_runs = {test::RunOver(100.0, 150.0, 100.0, 12.0, 10.0, "ab cd")};
         page.link_regions = {Region(100.0, 98.0, 120.0, 113.0, "https://a.example/"),
                              Region(130.0, 98.0, 150.0, 113.0, "https://b.example/")};
       }, {{"ab", 100.0, 20.0, 1}, {" ", 120.0, 10.0, 0}, {"cd", 130.0, 20.0, 2}}},
      // "añb": ñ is two bytes and one letter.
      {"a letter of two bytes", [](Page& page) {
         page.text_runs = {test::RunOver(100.0, 130.0, 100.0, 12.0, 10.0, "a\xC3\xB1" "b")};
         page.link_regions = {Region(110.0, 98.0, 120.0, 113.0)};
       }, {{"a", 100.0, 10.0, 0}, {"\xC3\xB1", 110.0, 10.0, 1}, {"b", 120.0, 10.0, 0}}},
      {"a run wholly under the link", [](Page& page) {
         page.text_runs = {test::RunOver(100.0, 140.0, 100.0, 12.0, 10.0, "link")};
         page.link_regions = {Region(99.0, 98.0, 141.0, 113.0)};
       }, {{"link", 100.0, 40.0, 1}}},
      {"a run the edge only grazes", [](Page& page) {
         page.text_runs = {test::RunOver(100.0, 120.0, 100.0, 12.0, 10.0, ").")};
         page.link_regions = {Region(60.0, 98.0, 103.0, 113.0)};
       }, {{").", 100.0, 20.0, 0}}},
      {"a run drawn exactly stays whole and unlinked", [](Page& page) {
         page.text_runs = {test::RunOver(100.0, 230.0, 100.0, 12.0, 10.0, "see link here")};
         page.text_runs[0].glyph_exact = true;
         page.link_regions = {Region(139.0, 98.0, 181.0, 113.0)};
       }, {{"see link here", 100.0, 130.0, 0}}},
      {"a run on another line", [](Page& page) {
         page.text_runs = {test::RunOver(100.0, 230.0, 200.0, 12.0, 10.0, "see link here")};
         page.link_regions = {Region(139.0, 98.0, 181.0, 113.0)};
       }, {{"see link here", 100.0, 130.0, 0}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Page page = EmptyPage();
    c.build(page);
    SplitRunsAtLinkEdges(page);
    ASSERT_EQ(page.text_runs.size(), c.pieces.size());
    for (std::size_t i = 0; i < c.pieces.size(); ++i) {
      SCOPED_TRACE(i);
      EXPECT_EQ(page.text_runs[i].text, c.pieces[i].text);
      EXPECT_DOUBLE_EQ(page.text_runs[i].left, c.pieces[i].left);
      EXPECT_DOUBLE_EQ(page.text_runs[i].width, c.pieces[i].width);
      EXPECT_EQ(page.text_runs[i].link_region_index, c.pieces[i].link);
    }
  }
}

// The cut pieces go through the page passes apart, and the link then takes
// the word it covers, where before it covered the run only in part and took
// nothing.
TEST(SplitRunsAtLinkEdges, TheLinkTakesTheWordItCoversAfterThePagePasses) {
  Page page = EmptyPage();
  page.text_runs = {test::RunOver(100.0, 230.0, 100.0, 12.0, 10.0, "see link here")};
  page.link_regions = {Region(139.0, 98.0, 181.0, 113.0)};
  page = RunLayoutPasses(std::move(page));
  // The marks that kept the pieces apart are gone once the passes are done.
  for (const TextRun& run : page.text_runs) EXPECT_EQ(run.link_region_index, 0u) << run.text;
  EXPECT_TRUE(AssignRunsToRegions(page));
  std::string linked;
  std::string plain;
  for (const TextRun& run : page.text_runs) (run.link_region_index == 1 ? linked : plain) += run.text;
  EXPECT_EQ(linked, "link");
  EXPECT_EQ(plain, "see  here");
}

// A run with the interpreter's geometry: upright, the given size, its
// baseline at y on an 800-point page.
TextRun PlacedRun(double left, double right, double top, double size, double baseline, const char* text) {
  TextRun run = test::RunOver(left, right, top, 1.2 * size, size, text);
  SourceGeometryInput input;
  input.a = size;
  input.d = size;
  input.origin = {left, 800.0 - baseline};
  input.x_axis_end = {left + size, 800.0 - baseline};
  input.page_height = 800.0;
  input.extent = right - left;
  input.advance = right - left;
  input.effective_font_size = size;
  input.font_name = "F1";
  run.source_geometry = MakeSourceGeometry(std::move(input));
  return run;
}

TEST(SplitRunsAtLinkEdges, ARaisedMarkBesideCutPiecesFindsTheirLine) {
  // "by [SPB" and "14]," at 10 points on the baseline y = 110, a 7-point "+"
  // between them raised 3.5 points. The characters take equal shares of
  // their runs (5 points each), so the link from 118.5 to 149 holds the
  // middles of "S" (122.5) to "4" (146.5) and leaves those of "[" (117.5)
  // and "]" (151.5): both 10-point runs are cut. The mark belongs to the
  // line at 110.
  Page page = EmptyPage();
  page.text_runs = {PlacedRun(100.0, 135.0, 100.0, 10.0, 110.0, "by [SPB"),
                    PlacedRun(135.0, 139.0, 99.6, 7.0, 106.5, "+"),
                    PlacedRun(139.0, 159.0, 100.0, 10.0, 110.0, "14],")};
  page.link_regions = {Region(118.5, 98.0, 149.0, 113.0)};
  SplitRunsAtLinkEdges(page);
  std::string linked;
  for (const TextRun& run : page.text_runs) {
    if (run.link_region_index == 1) linked += run.text;
  }
  EXPECT_EQ(linked, "SPB+14");
  AnalyseRunBaselines(page.text_runs);
  for (const TextRun& run : page.text_runs) {
    SCOPED_TRACE(run.text);
    if (run.text == "+") {
      ASSERT_TRUE(run.explicit_baseline.has_value());
      EXPECT_NEAR(*run.explicit_baseline, 110.0, 1e-9);
    } else {
      EXPECT_NEAR(EffectiveBaseline(run), 110.0, 1e-9);
    }
  }
}

// 2,048 runs on a grid, each under a link rectangle of its own (URIs of
// their own, so normalisation merges none): 4,194,304 / 2,048 = 2,048
// regions are allowed, one more and the page gets no links.
TEST(AssignRunsToRegions, RegionRunPairsAreBounded) {
  const auto page_with = [](std::size_t regions) {
    Page page = EmptyPage();
    for (std::size_t i = 0; i < 2048; ++i) {
      const double left = 10.0 + 11.0 * static_cast<double>(i % 50);
      const double top = 10.0 + 14.0 * static_cast<double>(i / 50);
      page.text_runs.push_back(LinkRun(left, left + 10.0, top));
      page.text_runs.back().link_region_index = 9;
    }
    for (std::size_t i = 0; i < regions; ++i) {
      const TextRun& run = page.text_runs[i % 2048];
      page.link_regions.push_back(Region(run.left, run.top, run.left + run.width, run.top + run.height,
                                         "https://example.org/" + std::to_string(i)));
    }
    return page;
  };
  Page at = page_with(2048);
  EXPECT_TRUE(AssignRunsToRegions(at));
  for (std::size_t i = 0; i < at.text_runs.size(); ++i) ASSERT_EQ(at.text_runs[i].link_region_index, i + 1);

  Page over = page_with(2049);
  EXPECT_FALSE(AssignRunsToRegions(over));
  for (const TextRun& run : over.text_runs) ASSERT_EQ(run.link_region_index, 0u);
  EXPECT_EQ(over.link_regions.size(), 2049u);
}

// A copy of a run carries its index wherever it goes: the region it names
// is its link only when the run's middle lies over it, within 0.3 em (3
// points at 10 points).
TEST(RunLiesUnderRegion, TheRunsMiddleWithinAThirdOfAnEm) {
  struct Case {
    const char* name;
    TextRun run;
    bool linked;
  };
  const std::vector<Case> cases = {
      {"under the region", LinkRun(100.0, 150.0), true},
      {"middle 2.9 points right of it", LinkRun(127.9, 177.9), true},
      {"middle 3.1 points right of it", LinkRun(128.1, 178.1), false},
      {"on another line", LinkRun(100.0, 150.0, 300.0), false},
  };
  Page page = EmptyPage();
  page.link_regions = {Region(100.0, 100.0, 150.0, 112.0)};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(RunLiesUnderRegion(c.run, page.link_regions[0]), c.linked);
  }
}

TEST(VerifyRunRegionCoverage, IndexesMustNameRegionsAndRegionsRuns) {
  Page page = EmptyPage();
  page.text_runs = {LinkRun(100.0, 150.0), LinkRun(200.0, 250.0)};
  EXPECT_TRUE(VerifyRunRegionCoverage(page));
  page.text_runs[0].link_region_index = 1;
  EXPECT_FALSE(VerifyRunRegionCoverage(page));  // no regions at all

  for (int i = 0; i < 4; ++i) page.link_regions.push_back(Region(0.0, 0.0, 10.0, 10.0));
  page.text_runs[0].link_region_index = 5;
  EXPECT_FALSE(VerifyRunRegionCoverage(page));
  EXPECT_EQ(RegionOfRun(page, page.text_runs[0]), nullptr);

  Paragraph paragraph;
  paragraph.label_runs = {LinkRun(0.0, 5.0)};
  paragraph.label_runs[0].link_region_index = 1;
  paragraph.runs = {LinkRun(0.0, 5.0)};
  paragraph.runs[0].link_region_index = 2;
  page.paragraphs = {paragraph};
  LayoutTableCell cell;
  cell.runs = {LinkRun(0.0, 5.0)};
  cell.runs[0].link_region_index = 3;
  LayoutTable table;
  table.cells = {cell};
  page.tables = {table};
  page.text_runs[0].link_region_index = 4;
  EXPECT_TRUE(VerifyRunRegionCoverage(page));
  page.text_runs[0].link_region_index = 0;
  EXPECT_FALSE(VerifyRunRegionCoverage(page));  // region 4 has no run
}

std::vector<std::array<double, 4>> Boxes(const Page& page) {
  std::vector<std::array<double, 4>> boxes;
  for (const LinkRegion& region : page.link_regions) boxes.push_back({region.x0, region.y0, region.x1, region.y1});
  return boxes;
}

TEST(NormalizeLinkRegions, RectanglesOfOneLinkOnOneLine) {
  struct Case {
    std::string name;
    std::vector<LinkRegion> regions;
    std::vector<std::array<double, 4>> boxes;
  };
  LinkRegion with_points = Region(150.4, 100.0, 200.0, 112.0);
  with_points.quad_points = {{150.4, 100.0}, {200.0, 100.0}, {200.0, 112.0}, {150.4, 112.0}};
  LinkRegion blank = Region(0.0, 0.0, 10.0, 10.0, "");
  const std::vector<Case> cases = {
      {"a 0.4-point gap and an overlap",
       {Region(100.0, 100.0, 150.0, 112.0, "u", 1), Region(150.4, 100.0, 200.0, 112.0, "u", 7),
        Region(190.0, 100.0, 260.0, 112.0, "u", 3)},
       {{100.0, 100.0, 260.0, 112.0}}},
      {"a 0.6-point gap",
       {Region(100.0, 100.0, 150.0, 112.0, "u"), Region(150.6, 100.0, 200.0, 112.0, "u")},
       {{100.0, 100.0, 150.0, 112.0}, {150.6, 100.0, 200.0, 112.0}}},
      {"two lines",
       {Region(100.0, 100.0, 150.0, 112.0, "u"), Region(150.0, 112.0, 200.0, 124.0, "u")},
       {{100.0, 100.0, 150.0, 112.0}, {150.0, 112.0, 200.0, 124.0}}},
      {"two links", {Region(100.0, 100.0, 150.0, 112.0, "u"), Region(150.0, 100.0, 200.0, 112.0, "v")},
       {{100.0, 100.0, 150.0, 112.0}, {150.0, 100.0, 200.0, 112.0}}},
      {"quad points", {Region(100.0, 100.0, 150.0, 112.0), with_points},
       {{100.0, 100.0, 150.0, 112.0}, {150.4, 100.0, 200.0, 112.0}}},
      // Sorted by URI the second region comes first; the blank one stays
      // between them, and the merge of the others keeps the first's place.
      {"an unusable region keeps its place",
       {Region(300.0, 100.0, 350.0, 112.0, "z"), blank, Region(100.0, 100.0, 150.0, 112.0, "a"),
        Region(350.0, 100.0, 400.0, 112.0, "z")},
       {{300.0, 100.0, 400.0, 112.0}, {0.0, 0.0, 10.0, 10.0}, {100.0, 100.0, 150.0, 112.0}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Page page = EmptyPage();
    page.link_regions = c.regions;
    NormalizeLinkRegions(page);
    EXPECT_EQ(Boxes(page), c.boxes);
  }
  Page page = EmptyPage();
  page.link_regions = cases[0].regions;
  NormalizeLinkRegions(page);
  ASSERT_EQ(page.link_regions.size(), 1u);
  EXPECT_EQ(page.link_regions[0].paint_order, 7u);
}

// Two rectangles of one link, 40 points tall (y 100..140), over a block
// whose last line is a 10-point paragraph 12 points tall at their bottom.
TEST(NormalizeLinkRegions, TallRegionsShrinkToTheirLastLine) {
  const auto paragraph_at = [](double left, double top, double width) {
    Paragraph paragraph;
    paragraph.left = left;
    paragraph.top = top;
    paragraph.width = width;
    paragraph.height = 12.0;
    paragraph.runs = {LinkRun(left, left + width, top)};
    return paragraph;
  };
  const std::vector<LinkRegion> tall = {Region(100.0, 100.0, 150.0, 140.0), Region(150.0, 100.0, 200.0, 140.0)};
  // 90 % of the 100-point width, ending at y 140.
  const Paragraph last_line = paragraph_at(105.0, 128.0, 90.0);

  Page page = EmptyPage();
  page.link_regions = tall;
  page.paragraphs = {last_line};
  NormalizeLinkRegions(page);
  EXPECT_EQ(Boxes(page), (std::vector<std::array<double, 4>>{{100.0, 125.0, 200.0, 143.0}}));

  page.link_regions = tall;
  page.paragraphs = {last_line, last_line};  // which line is the link is unclear
  NormalizeLinkRegions(page);
  EXPECT_EQ(Boxes(page), (std::vector<std::array<double, 4>>{{100.0, 100.0, 200.0, 140.0}}));

  page.link_regions = {Region(100.0, 100.0, 200.0, 140.0), Region(300.0, 300.0, 320.0, 310.0, "other")};
  page.paragraphs = {last_line};
  NormalizeLinkRegions(page);  // a single rectangle is never cut
  EXPECT_EQ(Boxes(page), (std::vector<std::array<double, 4>>{{100.0, 100.0, 200.0, 140.0},
                                                            {300.0, 300.0, 320.0, 310.0}}));
}

TEST(NormalizeLinkRegions, PagesWithOneOrOverFourThousandRegionsStayAsTheyAre) {
  for (const std::size_t count : {std::size_t{1}, std::size_t{4097}}) {
    SCOPED_TRACE(count);
    Page page = EmptyPage();
    for (std::size_t i = 0; i < count; ++i) page.link_regions.push_back(Region(100.0, 100.0, 101.0, 112.0, "u"));
    const std::vector<std::array<double, 4>> before = Boxes(page);
    NormalizeLinkRegions(page);
    EXPECT_EQ(Boxes(page), before);
  }
  Page page = EmptyPage();
  for (int i = 0; i < 4096; ++i) page.link_regions.push_back(Region(100.0, 100.0, 101.0, 112.0, "u"));
  NormalizeLinkRegions(page);
  EXPECT_EQ(page.link_regions.size(), 1u);
}

TEST(IsUsableLinkRegion, OneDestinationAndABoxOnThePage) {
  const Page page = EmptyPage();
  struct Case {
    std::string name;
    LinkRegion region;
    bool usable;
  };
  LinkRegion both = Region(0.0, 0.0, 10.0, 10.0);
  both.target = "nxpdf_page_2";
  LinkRegion target = Region(0.0, 0.0, 10.0, 10.0, "");
  target.target = "nxpdf_page_2";
  for (const Case& c : std::vector<Case>{
           {"a URI", Region(0.0, 0.0, 10.0, 10.0), true},
           {"a target", target, true},
           {"both", both, false},
           {"neither", Region(0.0, 0.0, 10.0, 10.0, ""), false},
           {"half a point off the page", Region(-0.5, -0.5, 600.5, 800.5), true},
           {"more", Region(-0.6, 0.0, 10.0, 10.0), false},
           {"past the right edge", Region(590.0, 0.0, 600.6, 10.0), false},
           {"no height", Region(0.0, 10.0, 10.0, 10.0), false},
           {"not finite", Region(0.0, 0.0, std::numeric_limits<double>::infinity(), 10.0), false},
           {"no paint order", Region(0.0, 0.0, 10.0, 10.0, "u", 0), false},
       }) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(IsUsableLinkRegion(c.region, page), c.usable);
  }
}

}  // namespace
}  // namespace nxpdf::layout
