/*
 * Pins down the geometry of text columns, the recognition of contents lines (label, leader, page
 * number), the mapping of joined-text offsets back to runs, and the indent that keeps a table in
 * its band. The column cases start from one three-column flow and alter a copy of it. The contents
 * cases build a one-line paragraph from runs with fixed font metrics, so expected positions follow
 * from each run's left, width and blank width. The smaller text helpers are also tested alone with
 * literal strings. No state is shared between tests.
 */
#include "docx/planning/natural/columns.h"

#include <gtest/gtest.h>

#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace nxpdf::docx {
namespace {

DocumentFlow ThreeColumns() {
  DocumentFlow flow;
  flow.column_count = 3;
  flow.left_margin = 50.0;
  // Three widths go with two gaps, since nothing follows the last column. The lefts follow by
  // summing: 50, then 50 + 100 + 10 = 160, then 160 + 120 + 20 = 300.
  flow.column_widths = {100.0, 120.0, 80.0};
  flow.column_gaps = {10.0, 20.0};
  // The uniform width and gap differ from every listed value, so a result shows which of the two
  // sources it came from.
  flow.column_width = 90.0;
  flow.column_gap = 15.0;
  return flow;
}

TEST(ColumnGeometry, ListedColumnsDefaultsAndColumnsPastTheCount) {
  struct Case {
    const char* name;
    bool valid;
    std::uint64_t column;
    double left;
    double width;
    double gap;
  };
  const Case cases[] = {
      {"first", true, 0, 50.0, 100.0, 10.0},
      {"second", true, 1, 160.0, 120.0, 20.0},
      {"last: no gap after it", true, 2, 300.0, 80.0, 0.0},
      {"column equal to the count is the last", true, 3, 300.0, 80.0, 0.0},
      {"far past the count", true, 1000, 300.0, 80.0, 0.0},
      {"one width missing: defaults, first", false, 0, 50.0, 90.0, 15.0},
      {"one width missing: defaults, last", false, 2, 260.0, 90.0, 0.0},
      {"one width missing: column equal to the count", false, 3, 260.0, 90.0, 0.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DocumentFlow flow = ThreeColumns();
    // Two widths for three columns invalidate the whole list, not just the missing entry: column 0
    // then gets width 90 rather than 100, and the last column starts at 50 + 2 x (90 + 15) = 260.
    if (!c.valid) flow.column_widths.pop_back();
    EXPECT_DOUBLE_EQ(GetColumnLeft(flow, c.column), c.left);
    EXPECT_DOUBLE_EQ(GetColumnWidth(flow, c.column), c.width);
    EXPECT_DOUBLE_EQ(GetColumnGap(flow, c.column), c.gap);
  }
  DocumentFlow negative_gap = ThreeColumns();
  // With no listed widths the uniform gap applies, and its negative value is reported as 0.
  negative_gap.column_widths.clear();
  negative_gap.column_gap = -4.0;
  EXPECT_DOUBLE_EQ(GetColumnGap(negative_gap, 0), 0.0);
}

// Vertical position and font size are the same for every run, so runs built here sit on one line.
// The 2.5 pt blank width is what trailing blanks are measured with.
layout::TextRun LineRun(std::string text, double left, double width) {
  layout::TextRun run;
  run.text = std::move(text);
  run.left = left;
  run.width = width;
  run.font_size = 10.0;
  run.top = 92.0;
  run.height = 10.0;
  run.space_width = 2.5;
  return run;
}

layout::Paragraph Line(std::vector<layout::TextRun> runs) {
  layout::Paragraph paragraph;
  // The left edge must be read before the runs are moved away, and the list must not be empty
  // because front() needs an element.
  paragraph.left = runs.front().left;
  paragraph.width = 300.0;
  paragraph.runs = std::move(runs);
  return paragraph;
}

TEST(DetectContentsEntry, OneRunWithLeaderAndNumber) {
  // "1.2 Methods" is 11 bytes; the leader read starts at the blank after it
  // and the number "17" at byte 21. The run ends at 372 without trailing
  // blanks.
  const layout::Paragraph line = Line({LineRun("1.2 Methods ........ 17", 72, 300)});
  const auto entry = DetectContentsEntry(line, 0, 1);
  ASSERT_TRUE(entry);
  EXPECT_EQ(entry->leader_run, 0u);
  EXPECT_EQ(entry->leader_offset, 11u);
  EXPECT_EQ(entry->number_run, 0u);
  EXPECT_EQ(entry->number_offset, 21u);
  EXPECT_DOUBLE_EQ(entry->number_right, 372.0);
  EXPECT_EQ(entry->level, 2u);
  EXPECT_EQ(entry->leader_kind, kLeaderDot);
  // The level found from the whole paragraph must agree with the entry's own level; both come to 2
  // for the label number 1.2.
  EXPECT_EQ(DetectTocEntryLevel(line), 2u);

  // Two trailing blanks of a 2.5 pt space leave the number 5 pt earlier.
  const auto trailing = DetectContentsEntry(Line({LineRun("Scope ________ iv  ", 72, 300)}), 0, 1);
  ASSERT_TRUE(trailing);
  EXPECT_DOUBLE_EQ(trailing->number_right, 367.0);
  EXPECT_EQ(trailing->leader_kind, kLeaderUnderscore);
  EXPECT_EQ(trailing->level, 1u);
}

TEST(DetectContentsEntry, LeaderNeedsEightDotsOfOneKind) {
  struct Case {
    const char* name;
    std::string text;
    bool found;
  };
  // The threshold counts dots, not characters: four U+2025 characters of two dots each reach
  // eight, and so do eight two-byte middle dots.
  const Case cases[] = {
      {"seven dots", "Intro ....... 5", false},
      {"eight dots", "Intro ........ 5", true},
      {"four dots then four hyphens count four", "Intro ....---- 5", false},
      {"U+2025 counts two dots", "Intro \xE2\x80\xA5\xE2\x80\xA5\xE2\x80\xA5\xE2\x80\xA5 5", true},
      {"middle dots", "Intro \xC2\xB7\xC2\xB7\xC2\xB7\xC2\xB7\xC2\xB7\xC2\xB7\xC2\xB7\xC2\xB7 5", true},
      {"no label", "........ 5", false},
      {"no number", "Intro ........", false},
      {"a word is no page number", "Intro ........ Appendix", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(DetectContentsEntry(Line({LineRun(c.text, 72, 300)}), 0, 1).has_value(), c.found);
  }
}

TEST(DetectContentsEntry, LeaderInARunOfItsOwn) {
  // The blank first run leaves the single-run form without a label; the
  // separate-run form takes the leader run 1 and the number run 2.
  const layout::Paragraph line =
      Line({LineRun(" ", 72, 3), LineRun("..........", 80, 250), LineRun("  12", 340, 20)});
  const auto entry = DetectContentsEntry(line, 0, 3);
  ASSERT_TRUE(entry);
  EXPECT_EQ(entry->leader_run, 1u);
  EXPECT_EQ(entry->leader_offset, 0u);
  EXPECT_EQ(entry->number_run, 2u);
  // The number's offset skips the two blanks that open its run, while its right edge is still the
  // run's end, 340 + 20 = 360.
  EXPECT_EQ(entry->number_offset, 2u);
  EXPECT_DOUBLE_EQ(entry->number_right, 360.0);

  EXPECT_FALSE(DetectContentsEntry(Line({LineRun("..........", 80, 250), LineRun("12", 340, 20)}), 0, 2))
      << "the leader run starts the line";
  EXPECT_FALSE(DetectContentsEntry(Line({LineRun(" ", 72, 3), LineRun("..........", 80, 250)}), 0, 2))
      << "the leader run ends the line";
  EXPECT_FALSE(DetectContentsEntry(line, 0, 4)) << "the line is longer than the paragraph";
}

TEST(FindLeaderTabEntry, SkippedWhenTheGlyphsAreKeptExactly) {
  using Geometry = layout::TextRun::SourceGeometry;
  layout::Paragraph line = Line({LineRun("A ........ 3", 72, 300)});
  // This check has to run before the geometry is attached below, because the same paragraph is
  // reused.
  ASSERT_TRUE(FindLeaderTabEntry(line, 0, 1, false)) << "no valid glyph positions: the tab is written";
  auto geometry = std::make_shared<Geometry>();
  // Twelve matches the text's length: one letter, a blank, eight dots, a blank and one digit.
  geometry->glyph_count = 12;
  for (int i = 0; i < 12; ++i) geometry->glyph_offsets.push_back(5.0 * i);
  line.runs[0].source_geometry = geometry;
  EXPECT_FALSE(FindLeaderTabEntry(line, 0, 1, false));
  // The last argument set to true yields the entry even though the run has usable glyph positions.
  EXPECT_TRUE(FindLeaderTabEntry(line, 0, 1, true));
}

TEST(IsPageNumberText, DigitsRomanNumeralsAndShortWords) {
  struct Case {
    const char* text;
    bool number;
  };
  // The en dash literal is split in two because a hex escape takes all hex digits that follow, so
  // an unsplit 14 would become part of the last byte's escape.
  const Case cases[] = {
      {"17", true},          {"iv", true},       {"XLII", true},         {"A-1", true},
      {"12\xE2\x80\x93" "14", true},  // en dash
      {"3 - 4", true},       {"abc", true},      {"abcd", false},        {"Appendix", false},
      {"12abcde", false},    {"", false},        {"   ", false},        {"5#", false},
      {"1234567890123456789012345", false},  // 25 characters
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(IsPageNumberText(c.text), c.number);
  }
}

TEST(ComputeTocLevelFromLabel, DotSeparatedNumberGroups) {
  struct Case {
    const char* label;
    std::uint64_t level;
  };
  // Leading blanks are skipped and a dot after the last number adds no level, so "1.2. x" stays at
  // 2. Ten groups are capped at 9.
  const Case cases[] = {{"1.2.3 Title", 3}, {"Title", 1},  {"  4.1 Scope", 2},
                        {"1. Intro", 1},    {"1.2. x", 2}, {"1.2.3.4.5.6.7.8.9.10 Deep", 9}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(ComputeTocLevelFromLabel(c.label), c.level);
  }
}

TEST(MatchLeaderCharacter, KindLengthAndDots) {
  const auto two_dots = MatchLeaderCharacter("x\xE2\x80\xA5", 1);
  ASSERT_TRUE(two_dots);
  EXPECT_EQ(two_dots->kind, kLeaderDot);
  // Length is in UTF-8 bytes, the amount a scan must advance, and is independent of the dot count.
  EXPECT_EQ(two_dots->length, 3u);
  EXPECT_EQ(two_dots->dots, 2u);
  const auto heavy = MatchLeaderCharacter("\xE2\x94\x81", 0);
  ASSERT_TRUE(heavy);
  EXPECT_EQ(heavy->kind, kLeaderHeavy);
  EXPECT_FALSE(MatchLeaderCharacter("a", 0));
  // An offset equal to the text's length gives no match.
  EXPECT_FALSE(MatchLeaderCharacter(".", 1));
}

TEST(MapJoinedTextOffset, LastRunNotBeyondTheOffset) {
  // Runs "abcde", "", "wxyz", "012": starts 0, 5, 5, 9; the text is 12 long.
  const std::vector<std::uint64_t> starts = {0, 5, 5, 9};
  EXPECT_EQ(MapJoinedTextOffset(starts, 3), (std::pair<std::uint64_t, std::uint64_t>{0, 3}));
  // Runs 1 and 2 both start at 5; taking the later one passes over the empty run.
  EXPECT_EQ(MapJoinedTextOffset(starts, 5), (std::pair<std::uint64_t, std::uint64_t>{2, 0}));
  // The offset at the very end of the text stays in the last run, one past its final character: 12
  // - 9 = 3.
  EXPECT_EQ(MapJoinedTextOffset(starts, 12), (std::pair<std::uint64_t, std::uint64_t>{3, 3}));
}

TEST(FitTableIndent, KeepsTheTableWithinItsBand) {
  // A band from 54 pt, 504 pt wide (a letter page with 0.75 in margins):
  // the table's right edge may reach 558 pt.
  constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    const char* name;
    double left;
    double width;
    double indent;
  };
  // The expected indent is the smaller of left and 558 - width, less 54, and not below 0. For 150
  // and 450 that is 108 - 54 = 54; for width 560 the limit is -2, so the indent is 0.
  const Case cases[] = {
      {"fits at its place", 100.0, 300.0, 46.0},
      {"ends exactly at the band's edge", 108.0, 450.0, 54.0},
      {"past the edge moves left", 150.0, 450.0, 54.0},
      {"left of the band starts at its edge", 20.0, 300.0, 0.0},
      {"wider than the band starts at its edge", 150.0, 560.0, 0.0},
      {"not finite left", kNaN, 300.0, 0.0},
      {"not finite width", 100.0, kNaN, 0.0},
  };
  for (const Case& c : cases) EXPECT_DOUBLE_EQ(FitTableIndent(c.left, c.width, 54.0, 504.0), c.indent) << c.name;
}

}  // namespace
}  // namespace nxpdf::docx
