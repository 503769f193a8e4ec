#include "docx/planning/natural/natural_text_run.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "support/layout_page.h"
#include "support/placed_glyph_run.h"

namespace nxpdf::docx {
namespace {

using test::RunOver;

WordPlanHandle NewPlan() {
  Document document;
  return CreateWordPlan(document, false);
}

// A 10 pt run at x over [left, right) on the line whose top is `top`.
layout::TextRun TenPointRun(std::string text, double left, double right, double top = 100.0) {
  return RunOver(left, right, top, 12.0, 10.0, std::move(text));
}

TEST(NaturalTextRun, WidthRunsOnlyForTargetsWordCanWrite) {
  struct Case {
    double target;
    bool width_run;
  };
  for (const Case c : {Case{1584.0, true}, Case{1584.01, false}, Case{0.0, false}, Case{-3.0, false},
                       Case{12.5, true}}) {
    SCOPED_TRACE(c.target);
    auto plan = NewPlan();
    const auto group = AddWidthGroup(*plan, 20.0, std::nullopt);
    const auto record = BuildNaturalTextRun(TenPointRun("word", 0, 20), "word", c.target, group, 0.0, *plan, false,
                                            true, std::nullopt);
    EXPECT_EQ(record.target_width, c.target);
    EXPECT_EQ(record.width_run_id != 0, c.width_run);
    EXPECT_EQ(plan->runs.size(), c.width_run ? 1u : 0u);
  }
}

TEST(NaturalTextRun, TextAndSourceSlice) {
  layout::TextRun run = TenPointRun("a\tb", 0, 20);
  auto source = std::make_shared<layout::TextRun::SourceText>();
  source->text = "a\tb";
  run.source_text = source;

  // The TAB is written as a space; the slice is taken for "a b", which the
  // run's own text "a\tb" does not hold.
  const auto tabbed = MakeNaturalTextRun(run, "a\tb", 0.5, false);
  EXPECT_EQ(tabbed.text, "a b");
  EXPECT_EQ(tabbed.spacing, 0.5);
  EXPECT_EQ(tabbed.source_slice.match, layout::SourceTextMatch::NoMatch);

  run.text = "ab";
  source->text = "ab";
  const auto exact = MakeNaturalTextRun(run, "ab", 0.0, false);
  EXPECT_EQ(exact.source_slice.match, layout::SourceTextMatch::Exact);
  EXPECT_TRUE(exact.source_slice.located);

  // A space the source does not hold keeps the run's source text as owner.
  const auto synthetic = MakeNaturalTextRun(run, " ", 0.0, true);
  EXPECT_EQ(synthetic.source_slice.match, layout::SourceTextMatch::WhiteSpaceOnly);
  EXPECT_EQ(synthetic.source_slice.source_text, source);
  EXPECT_FALSE(synthetic.source_slice.located);
  EXPECT_FALSE(synthetic.source_slice.glyph_begin);
}

TEST(NaturalTextRun, PiecesOfOneRunShareOneCopyOfIt) {
  auto plan = NewPlan();
  auto shared = std::make_shared<const layout::TextRun>(TenPointRun(std::string(3000, 'x'), 0, 3000));
  std::vector<NaturalTextRun> pieces;
  for (int i = 0; i < 100; ++i)
    pieces.push_back(BuildNaturalTextRun(shared, "x", 0.0, 0, 0.0, *plan, false, true, std::nullopt));
  for (const auto& piece : pieces) EXPECT_EQ(piece.run.get(), shared.get());
  EXPECT_EQ(shared.use_count(), 101);

  // A default record (an inline picture) has no run and reads as an empty one.
  NaturalTextRun picture;
  picture.kind = NaturalRunKind::kInlinePicture;
  EXPECT_EQ(TextRunOf(picture).text, "");
}

// A plain run "abc" at 10 pt whose source glyphs advance 4.5, 5.4 and 3.6
// pt where its Word face advances 5, 6 and 4: its glyphs fit at 90 percent.
layout::TextRun NinetyPercentRun() { return test::PlacedGlyphRun({0.0, 4.5, 9.9}, 3.6, {5.0, 6.0, 4.0}); }

TEST(NaturalTextRun, FittedScaleIsSetInPlaceOnlyOnARunNoOtherRecordHolds) {
  auto plan = NewPlan();
  const layout::TextRun source = NinetyPercentRun();

  // Handed over unshared: the record keeps that very run, fitted.
  auto alone = std::make_shared<layout::TextRun>(source);
  const layout::TextRun* address = alone.get();
  const auto fitted = BuildNaturalTextRun(std::move(alone), "abc", 0.0, 0, 0.0, *plan, false, true, std::nullopt);
  EXPECT_EQ(fitted.run.get(), address);
  EXPECT_DOUBLE_EQ(fitted.run->source_horizontal_scale, 0.9);

  // Shared with an earlier space record: that record keeps the run as it
  // was, the text's record gets a fitted copy.
  auto shared = std::make_shared<layout::TextRun>(source);
  const auto space = BuildNaturalTextRun(std::shared_ptr<const layout::TextRun>(shared), " ", 0.0, 0, 0.0, *plan,
                                         true, false, std::nullopt);
  const auto text = BuildNaturalTextRun(std::move(shared), "abc", 0.0, 0, 0.0, *plan, false, true, std::nullopt);
  EXPECT_NE(text.run.get(), space.run.get());
  EXPECT_EQ(space.run->source_horizontal_scale, 1.0);
  EXPECT_DOUBLE_EQ(text.run->source_horizontal_scale, 0.9);

  // An immutable run and a borrowed one are never changed.
  const auto immutable = std::make_shared<const layout::TextRun>(source);
  const auto from_immutable =
      BuildNaturalTextRun(immutable, "abc", 0.0, 0, 0.0, *plan, false, true, std::nullopt);
  EXPECT_EQ(immutable->source_horizontal_scale, 1.0);
  EXPECT_DOUBLE_EQ(from_immutable.run->source_horizontal_scale, 0.9);
  const auto from_borrowed = BuildNaturalTextRun(source, "abc", 0.0, 0, 0.0, *plan, false, true, std::nullopt);
  EXPECT_EQ(source.source_horizontal_scale, 1.0);
  EXPECT_DOUBLE_EQ(from_borrowed.run->source_horizontal_scale, 0.9);

  // Without the fit request the run handed over stays unscaled.
  const auto unfitted = BuildNaturalTextRun(std::make_shared<layout::TextRun>(source), "abc", 0.0, 0, 0.0, *plan,
                                            false, false, std::nullopt);
  EXPECT_EQ(unfitted.run->source_horizontal_scale, 1.0);
}

TEST(NaturalTextRun, LabelRunsKeepTheirGapsAsSpaces) {
  auto plan = NewPlan();
  layout::Paragraph paragraph;
  paragraph.left = 72.0;
  // Space advance 4 pt: the second label starts 12 pt (3 spaces) after the
  // first ends; the third starts with a space of its own.
  auto first = TenPointRun("1.", 72, 80);
  auto second = TenPointRun("a)", 92, 100);
  auto third = TenPointRun(" b", 130, 140);
  for (auto* run : {&first, &second, &third}) run->space_width = 4.0;
  paragraph.label_runs = {first, second, third};
  const auto records = BuildNaturalTextRuns(paragraph, *plan);
  ASSERT_EQ(records.size(), 3u);
  EXPECT_EQ(records[0].text, "1.");
  EXPECT_EQ(records[1].text, "   a)");
  EXPECT_EQ(records[2].text, " b");
  for (const auto& record : records) EXPECT_EQ(record.width_run_id, 0u);
}

TEST(NaturalTextRun, LiteralListMarker) {
  layout::Paragraph paragraph;
  paragraph.list_kind = layout::ListKind::kLiteralLabels;
  paragraph.label_runs = {TenPointRun("-", 72, 76)};
  EXPECT_TRUE(UsesLiteralListMarker(paragraph));
  paragraph.list_number = 0;
  EXPECT_FALSE(UsesLiteralListMarker(paragraph));
  paragraph.list_number = 1;
  paragraph.label_runs.clear();
  EXPECT_FALSE(UsesLiteralListMarker(paragraph));
  paragraph.label_runs = {TenPointRun("-", 72, 76)};
  paragraph.list_kind = layout::ListKind::kBullet;
  EXPECT_FALSE(UsesLiteralListMarker(paragraph));
}

std::vector<std::int64_t> Positions(const std::vector<WordTabStop>& stops) {
  std::vector<std::int64_t> out;
  for (const auto& stop : stops) out.push_back(stop.position);
  return out;
}

TEST(NaturalTextRun, TabStopsOfIndentsAndWideGaps) {
  struct Case {
    const char* name;
    double first_x;
    std::vector<std::int64_t> stops;
  };
  // Paragraph at 72; 10 pt runs, so a wide gap is more than 30 pt.
  for (const Case& c : {Case{"indent 0.5", 72.5, {}}, Case{"indent 0.55", 72.55, {11}},
                        Case{"indent 40 is no wide gap once indented", 112.0, {800}}}) {
    SCOPED_TRACE(c.name);
    layout::Paragraph paragraph;
    paragraph.left = 72.0;
    paragraph.runs = {TenPointRun("text", c.first_x, c.first_x + 20)};
    EXPECT_EQ(Positions(CollectParagraphTabStops(paragraph, 72.0, true)), c.stops);
  }

  // Without indent stops, a first run 40 pt in is a wide gap from the
  // paragraph's left, measured from the origin; one 2000 pt away is capped.
  layout::Paragraph paragraph;
  paragraph.left = 72.0;
  paragraph.runs = {TenPointRun("a", 112, 120), TenPointRun("b", 2072, 2080)};
  const auto stops = CollectParagraphTabStops(paragraph, 0.0, false);
  EXPECT_EQ(Positions(stops), (std::vector<std::int64_t>{2240, 31680}));
  for (const auto& stop : stops) EXPECT_EQ(stop.right_aligned, 0);
}

TEST(NaturalTextRun, ContentsEntryGivesARightStopWithItsLeader) {
  layout::Paragraph paragraph;
  paragraph.left = 72.0;
  // "Intro" and a page number right-aligned at 450; a wide-gap run left of
  // the leader at 450 - 72 = 378 pt from the origin would be a left stop at
  // the same 7560 twips.
  paragraph.runs = {TenPointRun("Intro", 72, 100), TenPointRun("..........", 160, 440), TenPointRun("12", 440, 450)};
  auto stops = CollectParagraphTabStops(paragraph, 72.0, false);
  ASSERT_EQ(stops.size(), 1u);
  EXPECT_EQ(stops[0].position, 7560);
  EXPECT_EQ(stops[0].right_aligned, 1);
  EXPECT_EQ(stops[0].leader, 0);

  // A second line with a wide gap to x 450: its left stop lands on the right
  // stop and only the right stop stays.
  paragraph.runs.push_back(TenPointRun("Part", 72, 90, 120));
  paragraph.runs.push_back(TenPointRun("x", 450, 455, 120));
  stops = CollectParagraphTabStops(paragraph, 72.0, false);
  ASSERT_EQ(stops.size(), 1u);
  EXPECT_EQ(stops[0].right_aligned, 1);
}

TEST(NaturalTextRun, AtMostSixtyFourTabStops) {
  // Seven lines of ten 2 pt runs, each 29 pt after the last (a wide gap is
  // more than 24 pt): 70 distinct left stops, of which the 64 leftmost stay.
  layout::Paragraph paragraph;
  std::vector<std::int64_t> expected;
  for (int line = 0; line < 7; ++line) {
    for (int j = 0; j < 10; ++j) {
      const double x = 30.0 + 30.0 * j + 2.0 * line;
      paragraph.runs.push_back(RunOver(x, x + 1, 100.0 + 10.0 * line, 2.0, 2.0, "a"));
      expected.push_back(static_cast<std::int64_t>(20 * (30 + 30 * j + 2 * line)));
    }
  }
  std::sort(expected.begin(), expected.end());
  expected.resize(64);
  EXPECT_EQ(Positions(CollectParagraphTabStops(paragraph, 0.0, false)), expected);
}

}  // namespace
}  // namespace nxpdf::docx
