#include "docx/planning/placement/physical_lines.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <utility>
#include <vector>

#include "docx/measure/natural_text_eligibility.h"
#include "native_flow_fixture.h"
#include "support/layout_page.h"

namespace nxpdf::docx {
namespace {

TEST(SplitIntoBalancedChunks, CutsIntoTheFewestNearEqualChunksLargerFirst) {
  struct Case {
    const char* name;
    std::int64_t count, limit;
    bool flag;
    std::vector<std::int64_t> sizes;
  };
  const Case cases[] = {
      {"1000 by 400", 1000, 400, true, {334, 333, 333}},
      {"nothing still gives one chunk", 0, 0, false, {1}},
      {"a limit above 480 counts as 480", 1000, 1000, false, {334, 333, 333}},
      {"exact multiple", 960, 480, true, {480, 480}},
      {"one past the limit", 481, 480, false, {241, 240}},
      {"limit below 1 counts as 1", 3, -5, true, {1, 1, 1}},
      {"fits in one", 200, 480, true, {200}},
  };
  for (const Case& c : cases) {
    const std::vector<BalancedChunk> chunks = SplitIntoBalancedChunks(c.count, c.limit, c.flag);
    ASSERT_EQ(chunks.size(), c.sizes.size()) << c.name;
    for (std::size_t i = 0; i < chunks.size(); ++i) {
      EXPECT_EQ(chunks[i].size, c.sizes[i]) << c.name << " chunk " << i;
      EXPECT_EQ(chunks[i].first, i == 0 && c.flag ? 1 : 0) << c.name << " chunk " << i;
    }
  }
}

// Three source lines 14 pt high whose tops stand at 100, 114.01 and 128; an
// explicit pitch of 13.8 makes the paragraph drift off its grid, so it is
// cut into one paragraph per line.
layout::Paragraph DriftingParagraph() {
  layout::Paragraph paragraph;
  paragraph.left = 72.0;
  paragraph.top = 100.0;
  paragraph.width = 200.0;
  paragraph.height = 42.0;
  paragraph.line_height = 13.8;
  paragraph.list_kind = layout::ListKind::kLiteralLabels;  // a literal-label item: never natural text
  for (double top : {100.0, 114.01, 128.0}) paragraph.runs.push_back(test::RunOver(72.0, 272.0, top, 14.0, 12.0));
  return paragraph;
}

TEST(SplitContainerIntoPhysicalLines, LinesKeepTheTwipGridOfTheFirstAndNeverOverlap) {
  std::vector<StoryParagraph> container(1);
  container[0].page = 2;
  container[0].column = 1;
  container[0].full_width = true;
  container[0].paragraph = DriftingParagraph();
  const std::vector<PhysicalLineEntry> lines = SplitContainerIntoPhysicalLines(container, DocumentFlow{}, 5.0, 7.0);
  ASSERT_EQ(lines.size(), 3u);
  // The second top rounds to 114, the first line's bottom: no space before.
  const double before[] = {5.0, 0.0, 0.0};
  const double after[] = {0.0, 0.0, 7.0};
  const double tops[] = {100.0, 114.01, 128.0};
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_NEAR(lines[i].space_before, before[i], 1e-9) << i;
    EXPECT_EQ(lines[i].space_after, after[i]) << i;
    ASSERT_EQ(lines[i].container.size(), 1u);
    const StoryParagraph& line = lines[i].container[0];
    EXPECT_EQ(line.page, 2u);
    EXPECT_EQ(line.column, 1u);
    EXPECT_EQ(line.full_width, 1);
    ASSERT_EQ(line.paragraph->runs.size(), 1u);
    EXPECT_EQ(line.paragraph->runs[0].top, tops[i]);
    EXPECT_FALSE(line.geometry.has_value());
  }
}

TEST(SplitContainerIntoPhysicalLines, StoredLineTopsAndShiftsGiveEachLineItsOwnGeometry) {
  // A line whose stored top (210) lies above the bottom of the first (212)
  // moves down to it; the third keeps its gap of 6 pt.
  std::vector<StoryParagraph> container = test::SteppedLineContainer();
  StoryParagraphGeometry& stored = *container[0].geometry;
  stored.line_horizontal_corrections = {0.5, -1.0, 2.0};
  const std::vector<PhysicalLineEntry> lines = SplitContainerIntoPhysicalLines(container, DocumentFlow{});
  ASSERT_EQ(lines.size(), 3u);
  const double before[] = {0.0, 0.0, 6.0};
  const double tops[] = {200.0, 212.0, 230.0};
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_NEAR(lines[i].space_before, before[i], 1e-9) << i;
    const auto& geometry = lines[i].container[0].geometry;
    ASSERT_TRUE(geometry.has_value()) << i;
    EXPECT_NEAR(geometry->top, tops[i], 1e-9) << i;
    EXPECT_EQ(geometry->height, 12.0) << i;
    EXPECT_EQ(geometry->horizontal_correction, stored.line_horizontal_corrections[i]) << i;
    EXPECT_TRUE(geometry->line_pieces.empty()) << i;
    EXPECT_TRUE(geometry->line_tops.empty()) << i;
  }
}

TEST(SplitContainerIntoPhysicalLines, AContainerGivenUpHandsItsStoredPiecesToItsLinesInOrder) {
  // The stored pieces start at 200, 210 and 230: line i takes piece i.
  const double piece_tops[] = {200.0, 210.0, 230.0};
  std::vector<StoryParagraph> given = test::SteppedLineContainer();
  const std::vector<PhysicalLineEntry> copied = SplitContainerIntoPhysicalLines(given, DocumentFlow{});
  const std::vector<PhysicalLineEntry> moved = SplitContainerIntoPhysicalLines(std::move(given), DocumentFlow{});
  ASSERT_EQ(copied.size(), 3u);
  ASSERT_EQ(moved.size(), 3u);
  for (std::size_t i = 0; i < 3; ++i) {
    ASSERT_EQ(moved[i].container.size(), 1u) << i;
    const layout::Paragraph& piece = moved[i].container[0].paragraph;
    EXPECT_EQ(piece.top, piece_tops[i]) << i;
    ASSERT_EQ(piece.runs.size(), copied[i].container[0].paragraph->runs.size()) << i;
    EXPECT_EQ(piece.runs.front().top, copied[i].container[0].paragraph->runs.front().top) << i;
    EXPECT_EQ(moved[i].space_before, copied[i].space_before) << i;
  }
  // The container keeps its entry; only the pieces it gave up are gone.
  ASSERT_EQ(given.size(), 1u);
  EXPECT_EQ(given[0].paragraph->top, 200.0);
  for (const layout::Paragraph& piece : given[0].geometry->line_pieces) EXPECT_TRUE(piece.runs.empty());

  // A container of two entries is never cut: its stored pieces stay.
  std::vector<StoryParagraph> pair = test::SteppedLineContainer();
  pair.push_back(pair.front());
  EXPECT_TRUE(SplitContainerIntoPhysicalLines(std::move(pair), DocumentFlow{}).empty());
  ASSERT_EQ(pair.size(), 2u);
  for (const layout::Paragraph& piece : pair[0].geometry->line_pieces) EXPECT_EQ(piece.runs.size(), 1u);
}

TEST(MeasureContainerPhysicalLines, GeometryOfTheSplitLinesWithoutTheirContainers) {
  // Cut here: each line is 1.2 x 12 = 14.4 pt high, its pitch; runs without
  // font metrics prove no exact box and the line leaves no room above its
  // 14.4 pt, so every first-line offset is 0. Tops: 100; 114.01 -> 114 on
  // the twip grid, pushed to the first line's bottom 114.4; 128 pushed to
  // 128.8.
  std::vector<StoryParagraph> cut(1);
  cut[0].paragraph = DriftingParagraph();
  // Stored: the tops 200, 210 -> 212 (below the first line), 230; pitch 12.
  const std::vector<StoryParagraph> stored = test::SteppedLineContainer();
  struct Case {
    const char* name;
    const std::vector<StoryParagraph>& container;
    double before, after;
    std::vector<double> tops, spaces_before, spaces_after;
    double pitch;
  };
  const Case cases[] = {
      {"cut", cut, 5.0, 7.0, {100.0, 114.4, 128.8}, {5.0, 0.0, 0.0}, {0.0, 0.0, 7.0}, 14.4},
      {"stored", stored, 0.0, 0.0, {200.0, 212.0, 230.0}, {0.0, 0.0, 6.0}, {0.0, 0.0, 0.0}, 12.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<PhysicalLineGeometry> geometry =
        MeasureContainerPhysicalLines(c.container, DocumentFlow{}, c.before, c.after);
    const std::vector<PhysicalLineEntry> lines =
        SplitContainerIntoPhysicalLines(c.container, DocumentFlow{}, c.before, c.after);
    ASSERT_EQ(geometry.size(), c.tops.size());
    ASSERT_EQ(lines.size(), c.tops.size());
    for (std::size_t i = 0; i < geometry.size(); ++i) {
      SCOPED_TRACE(i);
      EXPECT_NEAR(geometry[i].top, c.tops[i], 1e-9);
      EXPECT_NEAR(geometry[i].pitch, c.pitch, 1e-9);
      EXPECT_NEAR(geometry[i].space_before, c.spaces_before[i], 1e-9);
      EXPECT_EQ(geometry[i].space_after, c.spaces_after[i]);
      EXPECT_EQ(geometry[i].space_before, lines[i].space_before);
      EXPECT_EQ(geometry[i].space_after, lines[i].space_after);
    }
  }
  std::vector<StoryParagraph> whole(1);
  whole[0].paragraph = test::LineParagraph(100.0);
  EXPECT_TRUE(MeasureContainerPhysicalLines(whole, DocumentFlow{}).empty());
}

TEST(SplitContainerIntoPhysicalLines, LeavesWholeWhatIsNotOnePhysicalParagraphCutIntoLines) {
  DocumentFlow reflow;
  reflow.enabled = true;
  std::vector<StoryParagraph> drifting(1);
  drifting[0].paragraph = DriftingParagraph();
  std::vector<StoryParagraph> single(1);
  single[0].paragraph = test::LineParagraph(100.0);
  std::vector<StoryParagraph> natural = drifting;
  natural[0].paragraph.Edit().list_kind = layout::ListKind::kNone;
  ASSERT_TRUE(IsNaturalTextParagraph(natural[0].paragraph));
  std::vector<StoryParagraph> two = drifting;
  two.push_back(drifting[0]);

  EXPECT_EQ(SplitContainerIntoPhysicalLines(drifting, reflow).size(), 3u);  // not natural: still cut
  EXPECT_TRUE(SplitContainerIntoPhysicalLines(single, reflow).empty());
  EXPECT_TRUE(SplitContainerIntoPhysicalLines(natural, reflow).empty());
  EXPECT_EQ(SplitContainerIntoPhysicalLines(natural, DocumentFlow{}).size(), 3u);  // reflow off: not natural
  EXPECT_TRUE(SplitContainerIntoPhysicalLines(two, DocumentFlow{}).empty());
  EXPECT_TRUE(SplitContainerIntoPhysicalLines({}, DocumentFlow{}).empty());
}

}  // namespace
}  // namespace nxpdf::docx
