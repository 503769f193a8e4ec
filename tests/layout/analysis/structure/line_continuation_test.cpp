// Whether a lower line continues an upper one, the contents-entry guard,
// the early-painted insertions and page-range exceptions, and exact source
// geometry. Each case changes one thing in a pair that continues; the
// limits are worked out by hand next to the case.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "layout/analysis/structure/line_continuation.h"
#include "paragraph_fixtures.h"

namespace nxpdf::layout {
namespace {

using testing::Block;
using testing::Exact;
using testing::Word;

// Two lines of size 10, 20 pt tall (so h = 20: the pitch must lie in
// 13..33), the lower one 16 pt further down, painted after the upper.
struct Pair {
  // The last two numbers are the first and last paint order, so the upper line takes 1..5 and the
  // lower 6..9. The third coordinate is the right edge: the lower line ends at 290, 10 points
  // short of the upper, and the cases on short upper lines count from that 290.
  LineBlock upper = Block("the quick brown fox jumps over the", 50.0, 100.0, 300.0, 1, 5);
  LineBlock lower = Block("lazy dog and the rest", 50.0, 116.0, 290.0, 6, 9);
  // Stays empty except in the caption cases, which set it to describe the upper line.
  std::optional<CaptionLabel> label;
  Pair() {
    // Both heights are fixed here, and the pitch cases move only the baseline. So h stays 20 and
    // the limits stay at 0.65 * 20 = 13 and 1.65 * 20 = 33.
    upper.bottom = upper.top + 20.0;
    lower.bottom = lower.top + 20.0;
  }
};

TEST(LineContinuationTest, EachTestDecidesInItsTurn) {
  struct Case {
    const char* name;
    std::function<void(Pair&)> change;
    bool continues;
  };
  // Limits are tested from both sides, with one value that still continues and one just past it
  // that does not. A band limit may touch a line's edge but not cut into the line: 50.5 cuts the
  // upper line, which starts at 50, and 289 cuts the lower, which ends at 290. An upper line may
  // start further right, as a first line does (55 over 50), but only a little further left (48
  // passes, 45 fails).
  const Case cases[] = {
      {"plain pair", [](Pair&) {}, true},
      {"other column", [](Pair& p) { p.lower.band_column = 1; }, false},
      {"lower painted first", [](Pair& p) { p.lower.min_paint_order = 3; }, false},
      {"other painting layer", [](Pair& p) { p.lower.obstacle_layer = 1; }, false},
      {"band limit left of upper", [](Pair& p) { p.lower.band_left = 50.5; }, false},
      {"band limit on upper's left edge", [](Pair& p) { p.lower.band_left = 50.0; }, true},
      {"band limit inside lower", [](Pair& p) { p.upper.band_right = 289.0; }, false},
      {"pitch 0.65 h", [](Pair& p) { p.lower.baseline = p.upper.baseline + 13.0; }, true},
      {"pitch below 0.65 h", [](Pair& p) { p.lower.baseline = p.upper.baseline + 12.9; }, false},
      {"pitch 1.65 h", [](Pair& p) { p.lower.baseline = p.upper.baseline + 33.0; }, true},
      {"pitch above 1.65 h", [](Pair& p) { p.lower.baseline = p.upper.baseline + 33.1; }, false},
      {"sizes 10 and 11.3", [](Pair& p) { p.lower.font_size = 11.3; }, true},
      {"sizes 10 and 11.4", [](Pair& p) { p.lower.font_size = 11.4; }, false},
      {"upper indented by 5", [](Pair& p) { p.upper.left = 55.0; }, true},
      {"upper outdented by 5", [](Pair& p) { p.upper.left = 45.0; }, false},
      {"upper outdented by 2", [](Pair& p) { p.upper.left = 48.0; }, true},
      {"upper much shorter", [](Pair& p) { p.upper.right = 200.0; }, false},
      {"upper ends a sentence 5 short", [](Pair& p) {
         // A full stop alone does not end the paragraph. The line stops at 285, 290 - 285 = 5
         // short of the lower line's right edge, and still counts as full.
         p.upper.text = "ends here.";
         p.upper.right = 285.0;
       }, true},
      {"upper ends a sentence 12 short", [](Pair& p) {
         // The same text with the edge at 278 is 290 - 278 = 12 short. The full stop and the gap
         // together now break the pair.
         p.upper.text = "ends here.";
         p.upper.right = 278.0;
       }, false},
      {"upper ends in a CJK full stop 12 short", [](Pair& p) {
         // This full stop is three bytes in UTF-8, so comparing the last byte with '.' would miss
         // it and join the lines.
         p.upper.text = "句子。";
         p.upper.right = 278.0;
       }, false},
      {"upper ends in a colon 12 short", [](Pair& p) {
         // The gap of 12 that breaks a line ending in a full stop is allowed after a colon, and
         // blanks behind the colon do not change that.
         p.upper.text = "as follows:  ";
         p.upper.right = 278.0;
       }, true},
      {"upper ends in a comma 12 short", [](Pair& p) {
         p.upper.text = "first,";
         p.upper.right = 278.0;
       }, true},
      {"two contents entries", [](Pair& p) {
         // Both lines have a title, a leader and a number, so each is an entry of its own. The
         // next case shows that the guard needs both: an entry above plain text still continues.
         p.upper.text = "Introduction ........ 3";
         p.lower.text = "Methods .......... 17";
       }, false},
      {"contents entry above text", [](Pair& p) { p.upper.text = "Introduction ........ 3"; }, true},
      {"CJK caption above Latin caption", [](Pair& p) {
         // The label's third value is the 3 of the upper text. A right edge of 300 puts the lower
         // line's middle at (50 + 300) / 2 = 175, which is also the upper line's middle and the
         // label's last value. The pair is thus centred alike and the caption in the second script
         // stands as a line of its own.
         p.upper.text = "图3 系统结构";
         p.lower.text = "Figure 3: System structure";
         p.lower.right = 300.0;
         p.label = CaptionLabel{CaptionKind::kFigure, 1, 3, 175.0};
       }, false},
      {"CJK caption above Latin caption of another number", [](Pair& p) {
         p.upper.text = "图3 系统结构";
         // Only the number differs from the case before. 4 is not the label's 3, so the caption
         // rule does not apply and the ordinary tests join the lines.
         p.lower.text = "Figure 4: System structure";
         p.lower.right = 300.0;
         p.label = CaptionLabel{CaptionKind::kFigure, 1, 3, 175.0};
       }, true},
      {"Latin caption above Latin caption", [](Pair& p) {
         // With both captions in Latin script the second is no translation of the first, so the
         // equal number does not separate them.
         p.upper.text = "Figure 3: Overall structure";
         p.lower.text = "Figure 3: System structure";
         p.lower.right = 300.0;
         p.label = CaptionLabel{CaptionKind::kFigure, 0, 3, 175.0};
       }, true},
      {"hanging number body edge", [](Pair& p) {
         // The body beside the number starts at 70, and the lower line is measured against that
         // edge. Against the upper line's own left edge, 50, it would be 20 points off and fail.
         p.upper.label_body_left = 70.0;
         p.upper.body_max_paint_order = 5;
         p.lower.left = 70.0;
       }, true},
      {"hanging number, lower after the body but before the number", [](Pair& p) {
         // The number is painted last, at 9, after the body ended at 5. The lower line starts at
         // 6, which is before 9 but after 5, so the order has to be judged by the body's end.
         p.upper.label_body_left = 70.0;
         p.upper.max_paint_order = 9;
         p.upper.body_max_paint_order = 5;
         p.lower.left = 70.0;
         p.lower.min_paint_order = 6;
       }, true},
      {"hanging number, lower before the body end", [](Pair& p) {
         // Now the body itself runs to 7, past the lower line's start at 6, so the paint order no
         // longer follows the reading order.
         p.upper.label_body_left = 70.0;
         p.upper.max_paint_order = 9;
         p.upper.body_max_paint_order = 7;
         p.lower.left = 70.0;
         p.lower.min_paint_order = 6;
       }, false},
      {"hanging number elsewhere", [](Pair& p) {
         // The lower line at 70 matches neither the body edge at 71 nor the upper line's left edge
         // at 50.
         p.upper.label_body_left = 71.0;
         p.lower.left = 70.0;
       }, false},
  };
  // The page holds no runs, so the exceptions that read runs have nothing to work on and the
  // blocks alone decide.
  const Page page;
  for (const Case& c : cases) {
    // A new pair for each case keeps one case's change out of the next.
    Pair pair;
    c.change(pair);
    EXPECT_EQ(IsLineContinuation(pair.upper, pair.lower, page, pair.label), c.continues) << c.name;
  }
}

TEST(TocEntryLineTest, NeedsTitleLeaderAndNumber) {
  // Eight dots make a leader and seven do not. Blanks around the leader are optional, a stray dot
  // before it and blanks at the ends do no harm, and what follows must be a number, not a letter.
  const std::pair<const char*, bool> cases[] = {
      {"Introduction ........ 3", true},  {"Introduction ....... 3", false}, {"........ 3", false},
      {"Intro ........ x", false},        {"Intro........3", true},          {"Intro ..........", false},
      {"  Intro . ........ 12 \t", true}, {"", false},
  };
  for (const auto& [text, entry] : cases) {
    EXPECT_EQ(IsTocEntryLine(Block(text, 50.0, 100.0, 300.0, 1, 1)), entry) << text;
  }
}

// An upper line painted 10..12 above a lower line of runs given with their
// paint orders; the lower line's runs are "A" at 50..80, then the rest.
struct FormPage {
  Page page;
  LineBlock upper = Block("Name and date of the form", 50.0, 100.0, 300.0, 10, 12);
  // Add leaves this block's text empty and its paint range at 0..0. The cases differ only in the
  // paint orders and boxes of the runs.
  LineBlock lower = Block("", 50.0, 116.0, 300.0, 0, 0);

  void Add(TextRun run) {
    // The index is taken before the push, when the size is still the position the new run will
    // get. The upper line's run holds index 0, so these start at 1.
    lower.run_indices.push_back(page.text_runs.size());
    page.text_runs.push_back(std::move(run));
  }
  FormPage() {
    page.text_runs.push_back(Exact(Word("Name and date of the form", 50.0, 100.0, 250.0, 10)));
    upper.run_indices = {0};
  }
};

TEST(EarlyPaintedInsertionsTest, InsertedRunsMustFitTheirGap) {
  struct Case {
    const char* name;
    std::vector<TextRun> runs;
    bool insertions;
  };
  // In the first case A ends at 80 and B starts at 110, and X covers 85..105 inside that gap. X is
  // painted at 5, before the upper line's 10..12, while A and B come after it at 13 and 14. An
  // order of 11 falls within the upper line and is not early. An insertion needs a neighbour on
  // both sides, and those need exact geometry too.
  const Case cases[] = {
      {"fits", {Exact(Word("A", 50, 116, 30, 13)), Exact(Word("X", 85, 116, 20, 5)), Exact(Word("B", 110, 116, 30, 14))},
       true},
      {"fills the gap exactly",
       {Exact(Word("A", 50, 116, 30, 13)), Exact(Word("X", 80, 116, 30, 5)), Exact(Word("B", 110, 116, 30, 14))},
       true},
      {"0.1 too wide",
       {Exact(Word("A", 50, 116, 30, 13)), Exact(Word("X", 80, 116, 30.1, 5)), Exact(Word("B", 110, 116, 30, 14))},
       false},
      {"starts 0.1 inside the left neighbour",
       {Exact(Word("A", 50, 116, 30, 13)), Exact(Word("X", 79.9, 116, 20, 5)), Exact(Word("B", 110, 116, 30, 14))},
       false},
      {"line begins with it",
       {Exact(Word("X", 50, 116, 30, 5)), Exact(Word("A", 85, 116, 20, 13)), Exact(Word("B", 110, 116, 30, 14))},
       false},
      {"two insertions",
       {Exact(Word("A", 50, 116, 30, 13)), Exact(Word("X", 85, 116, 20, 5)), Exact(Word("B", 110, 116, 30, 14)),
        Exact(Word("Y", 145, 116, 20, 6)), Exact(Word("C", 170, 116, 30, 15))},
       true},
      {"painted during the upper line",
       {Exact(Word("A", 50, 116, 30, 13)), Exact(Word("X", 85, 116, 20, 11)), Exact(Word("B", 110, 116, 30, 14))},
       false},
      {"later runs out of paint order",
       {Exact(Word("A", 50, 116, 30, 14)), Exact(Word("X", 85, 116, 20, 5)), Exact(Word("B", 110, 116, 30, 13))},
       false},
      {"no right neighbour",
       {Exact(Word("A", 50, 116, 30, 13)), Exact(Word("B", 85, 116, 20, 14)), Exact(Word("X", 110, 116, 30, 5))},
       false},
      {"neighbour without geometry",
       {Exact(Word("A", 50, 116, 30, 13)), Exact(Word("X", 85, 116, 20, 5)), Word("B", 110, 116, 30, 14)}, false},
      {"no insertion at all",
       {Exact(Word("A", 50, 116, 30, 13)), Exact(Word("X", 85, 116, 20, 14)), Exact(Word("B", 110, 116, 30, 15))},
       false},
  };
  for (const Case& c : cases) {
    // Add only appends, so a form shared between cases would pile up their runs.
    FormPage form;
    for (const TextRun& run : c.runs) form.Add(run);
    EXPECT_EQ(HasEarlyPaintedInsertions(form.upper, form.lower, form.page), c.insertions) << c.name;
  }
}

TEST(PageRangeContinuationTest, BareRangeUnderAnEntryEndingInAYear) {
  struct Case {
    const char* upper;
    const char* lower;
    double lower_left;
    bool geometry;
    bool continues;
  };
  // The cases below take away the colon after the authors, the comma before the year or the final
  // full stop, or make the year 3019. Any one of these is enough to refuse the range.
  const char* entry = "Smith, J.: A study of things. Publisher, 2019.";
  // The literals are split after the dash because a hex escape takes in all hex digits that
  // follow: "\x93145" would be read as a single, too large character. The bytes are an en dash, or
  // an em dash where the last is \x94. A range must not run backwards (145 to 123), start at 0 or
  // have a seven-digit number.
  const Case cases[] = {
      {entry, "123\xE2\x80\x93" "145.", 50.0, true, true},
      {entry, "123 - 145", 50.0, true, true},
      {entry, " 123\xE2\x80\x94" "145 ", 50.0, true, true},
      {entry, "145\xE2\x80\x93" "123.", 50.0, true, false},
      {entry, "0\xE2\x80\x93" "12.", 50.0, true, false},
      {entry, "1234567\xE2\x80\x93" "1234568.", 50.0, true, false},
      {entry, "123\xE2\x80\x93" "1234567.", 50.0, true, false},
      {entry, "123\xE2\x80\x93" "145a.", 50.0, true, false},
      {entry, "123/145.", 50.0, true, false},
      {"Smith, J.: A study of things. Publisher, 2019", "123\xE2\x80\x93" "145.", 50.0, true, false},
      {"Smith, J. A study of things. Publisher, 2019.", "123\xE2\x80\x93" "145.", 50.0, true, false},
      {"Smith, J.: A study of things. Publisher 2019.", "123\xE2\x80\x93" "145.", 50.0, true, false},
      {"Smith, J.: A study of things. Publisher, 3019.", "123\xE2\x80\x93" "145.", 50.0, true, false},
      {entry, "123\xE2\x80\x93" "145.", 50.75, true, true},
      {entry, "123\xE2\x80\x93" "145.", 50.8, true, false},
      {entry, "123\xE2\x80\x93" "145.", 50.0, false, false},
  };
  for (const Case& c : cases) {
    Page page;
    TextRun upper_run = Word(c.upper, 50.0, 100.0, 350.0, 1);
    // The left edge goes into both the run and the block, so the two agree when the case shifts
    // it. An offset of 0.75 passes and 0.8 does not.
    TextRun lower_run = Word(c.lower, c.lower_left, 112.0, 40.0, 2);
    if (c.geometry) {
      upper_run = Exact(upper_run);
      lower_run = Exact(lower_run);
    }
    page.text_runs = {upper_run, lower_run};
    LineBlock upper = Block(c.upper, 50.0, 100.0, 400.0, 1, 1);
    LineBlock lower = Block(c.lower, c.lower_left, 112.0, c.lower_left + 40.0, 2, 2);
    upper.run_indices = {0};
    lower.run_indices = {1};
    EXPECT_EQ(IsPageRangeContinuation(upper, lower, page), c.continues) << c.upper << " / " << c.lower << " at "
                                                                        << c.lower_left;
  }
}

TEST(PageRangeContinuationTest, GeometryAndFaceLimits) {
  const char* entry = "Smith, J.: A study of things. Publisher, 2019.";
  struct Case {
    const char* name;
    std::function<void(LineBlock&, LineBlock&, Page&)> change;
    bool continues;
  };
  // The blocks carry the positions and the runs the typeface, so a case changes whichever holds
  // its value. The narrow case cuts only the block to 129 - 50 = 79, while its run stays 350 wide.
  const Case cases[] = {
      {"as given", [](LineBlock&, LineBlock&, Page&) {}, true},
      {"baseline 13.5 lower", [](LineBlock& u, LineBlock& l, Page&) { l.baseline = u.baseline + 13.5; }, true},
      {"baseline 13.6 lower", [](LineBlock& u, LineBlock& l, Page&) { l.baseline = u.baseline + 13.6; }, false},
      {"upper only 79 wide", [](LineBlock& u, LineBlock&, Page&) { u.right = 129.0; }, false},
      {"other family", [](LineBlock&, LineBlock&, Page& p) { p.text_runs[1].font_family = "Times"; }, false},
      {"bold range", [](LineBlock&, LineBlock&, Page& p) { p.text_runs[1].bold = true; }, false},
      {"size 0.2 apart", [](LineBlock&, LineBlock&, Page& p) { p.text_runs[1].font_size = 10.2; }, false},
  };
  for (const Case& c : cases) {
    Page page;
    page.text_runs = {Exact(Word(entry, 50.0, 100.0, 350.0, 1)), Exact(Word("12-14.", 50.0, 112.0, 40.0, 2))};
    LineBlock upper = Block(entry, 50.0, 100.0, 400.0, 1, 1);
    LineBlock lower = Block("12-14.", 50.0, 112.0, 90.0, 2, 2);
    upper.run_indices = {0};
    lower.run_indices = {1};
    // The change comes last because it edits text_runs[1], the range's run, and the finished
    // blocks; set up afterwards, they would overwrite it.
    c.change(upper, lower, page);
    EXPECT_EQ(IsPageRangeContinuation(upper, lower, page), c.continues) << c.name;
  }
}

TEST(ExactSourceGeometryTest, OnlyPlainHorizontalTextMatchingItsBox) {
  struct Case {
    const char* name;
    std::function<void(TextRun&, TextRun::SourceGeometry&)> change;
    bool exact;
  };
  const Case cases[] = {
      {"plain", [](TextRun&, TextRun::SourceGeometry&) {}, true},
      {"actual text", [](TextRun&, TextRun::SourceGeometry& g) { g.actual_text = true; }, false},
      {"vertical", [](TextRun&, TextRun::SourceGeometry& g) { g.vertical = true; }, false},
      {"clipped", [](TextRun&, TextRun::SourceGeometry& g) { g.has_clip_rectangle = true; }, false},
      {"superscript", [](TextRun& r, TextRun::SourceGeometry&) { r.vertical_align = 1; }, false},
      {"complex script", [](TextRun& r, TextRun::SourceGeometry& g) {
         r.text = "\xD9\x85\xD8\xB1\xD8\xAD\xD8\xA8\xD8\xA7";  // five Arabic letters
         // Five glyphs for five letters keep the counts equal, so the script is the only reason
         // left to refuse the run.
         g.glyph_count = 5;
       }, false},
      {"glyphs fewer than characters", [](TextRun&, TextRun::SourceGeometry& g) { g.glyph_count -= 1; }, false},
      {"no glyph", [](TextRun& r, TextRun::SourceGeometry& g) {
         r.text.clear();
         // Text and count are both emptied. They still agree, 0 with 0, so this case tests the
         // lack of glyphs and not a mismatch.
         g.glyph_count = 0;
       }, false},
      {"no ink box", [](TextRun&, TextRun::SourceGeometry& g) { g.has_ink_box = false; }, false},
      {"empty ink box", [](TextRun&, TextRun::SourceGeometry& g) { g.ink_box[2] = g.ink_box[0]; }, false},
      {"origin 0.025 off", [](TextRun&, TextRun::SourceGeometry& g) { g.origin[0] += 0.025; }, true},
      {"origin 0.03 off", [](TextRun&, TextRun::SourceGeometry& g) { g.origin[0] += 0.03; }, false},
      {"advance 0.03 short", [](TextRun&, TextRun::SourceGeometry& g) { g.advance -= 0.03; }, false},
      {"baseline not finite", [](TextRun&, TextRun::SourceGeometry& g) { g.baseline_point[1] = NAN; }, false},
  };
  for (const Case& c : cases) {
    TextRun run = Exact(Word("word", 50.0, 100.0, 40.0, 1));
    // The case edits a copy of the geometry that Exact made, which can be changed freely before
    // the run gets it.
    auto geometry = std::make_shared<TextRun::SourceGeometry>(*run.source_geometry);
    c.change(run, *geometry);
    // Without this the run would keep the unchanged geometry, and the cases that alter only the
    // geometry would come out exact.
    run.source_geometry = geometry;
    EXPECT_EQ(HasExactSourceGeometry(run), c.exact) << c.name;
  }
  // A run straight from Word has not been through Exact, so it must be refused even though its
  // text and box are plain.
  TextRun without = Word("word", 50.0, 100.0, 40.0, 1);
  EXPECT_FALSE(HasExactSourceGeometry(without));
}

}  // namespace
}  // namespace nxpdf::layout
