#include "docx/planning/natural/natural_run_emission.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "docx/fonts/run_word_state.h"
#include "docx/planning/natural/natural_line_dump.h"
#include "support/layout_page.h"
#include "support/placed_glyph_run.h"

namespace nxpdf::docx {
namespace {

using Geometry = layout::TextRun::SourceGeometry;

WordPlanHandle NewPlan() {
  Document document;
  return CreateWordPlan(document, false);
}

// A 10 pt run on the baseline y 108.2 whose glyphs were placed by the
// source (a bare geometry on that baseline).
std::shared_ptr<const layout::TextRun> SourceRun(std::string text, double left, double right,
                                                 bool breaks = true) {
  layout::TextRun run = test::RunOver(left, right, 100.0, 12.0, 10.0, std::move(text));
  auto geometry = std::make_shared<Geometry>();
  geometry->origin = {left, 108.2};
  geometry->baseline_point = {left, 108.2};
  run.source_geometry = geometry;
  run.break_flag = breaks;
  return std::make_shared<const layout::TextRun>(std::move(run));
}

std::string Dump(const NaturalLine& line) {
  std::string out;
  for (const auto& record : line.runs) out += DumpNaturalTextRun(record) + "\n";
  return out;
}

struct Emission {
  NaturalLine line;
  NaturalPieceEmitter emitter;
  explicit Emission(bool reflow, WordPlan* plan = nullptr) {
    emitter.reflow = reflow;
    emitter.plan = plan;
    emitter.line_baseline = 108.2;
    emitter.line = &line;
  }
  void Append(const std::shared_ptr<const layout::TextRun>& run, const ScalarAdvances* advances = nullptr) {
    AppendNaturalTextPiece(emitter, run, run->text, 0.0, 0.0, 0, false, advances, 0, false);
  }
};

TEST(NaturalRunEmission, PlannedTargetsLeaveATenthOfAPoint) {
  struct Case {
    double target;
    double recorded;
    bool width_run;
  };
  for (const Case c : {Case{0.12, 0.05, true}, Case{1584.1, 1584.0, true}, Case{1584.2, 1584.1, false},
                       Case{0.0, 0.0, false}, Case{-2.0, 0.0, false}}) {
    SCOPED_TRACE(c.target);
    auto plan = NewPlan();
    Emission emission(false, plan.get());
    const auto group = AddWidthGroup(*plan, 10.0, std::nullopt);
    AppendNaturalTextPiece(emission.emitter, SourceRun("word", 0, 20), "word", 0.0, c.target, group, false,
                           nullptr, 0, false);
    ASSERT_EQ(emission.line.runs.size(), 1u);
    EXPECT_NEAR(emission.line.runs[0].target_width, c.recorded, 1e-9);
    EXPECT_EQ(emission.line.runs[0].width_run_id != 0, c.width_run);
  }
}

TEST(NaturalRunEmission, ReflowedCjkTextGetsBreakOpportunities) {
  // Three ideographs with measured advances 10, 11 and 12: a U+200B piece
  // of advance 0 between each two, each text piece with its bytes and its
  // own advance.
  ScalarAdvances advances;
  advances.advances = {10.0, 11.0, 12.0};
  Emission emission(true);
  emission.Append(SourceRun("中文字", 72, 102), &advances);
  EXPECT_EQ(Dump(emission.line),
            "run kind=0 text=\"中\" match=0 bytes=0..3 advances=10\n"
            "run kind=0 text=\"\\u200b\" match=2 advances=0\n"
            "run kind=0 text=\"文\" match=0 bytes=3..6 advances=11\n"
            "run kind=0 text=\"\\u200b\" match=2 advances=0\n"
            "run kind=0 text=\"字\" match=0 bytes=6..9 advances=12\n");

  struct Case {
    const char* name;
    std::string text;
  };
  // No opportunity before closing punctuation, next to blanks.
  for (const Case& c : {Case{"closing full stop", "中。"}, Case{"space", "中 文"}, Case{"no-break space", "中\u00A0文"},
                        Case{"ideographic space", "中\u3000文"}, Case{"latin", "ab"}}) {
    SCOPED_TRACE(c.name);
    Emission single(true);
    single.Append(SourceRun(c.text, 72, 102));
    ASSERT_EQ(single.line.runs.size(), 1u);
    EXPECT_EQ(single.line.runs[0].text, c.text);
  }
}

TEST(NaturalRunEmission, ReflowedPiecesCarryTheirPlaceInTheRun) {
  // A stretch "cd" 2 bytes into the run "abcde": its bytes and the advances
  // of its own scalars. A synthetic space takes the Word space (10 pt x
  // 0.25 = 2.5) plus its spacing on the 1/20 pt grid (0.33 -> 0.35).
  auto plain = std::make_shared<layout::TextRun>(*SourceRun("abcde", 72, 97, false));
  docx::EditWordState(*plain).target_space_advance_per_point = 0.25;
  const std::shared_ptr<const layout::TextRun> run = plain;
  ScalarAdvances advances;
  advances.advances = {5.0, 5.1, 5.2, 5.3, 5.4};
  Emission emission(true);
  AppendNaturalTextPiece(emission.emitter, run, "cd", 0.1, 0.0, 0, false, &advances, 2, false);
  AppendNaturalTextPiece(emission.emitter, run, " ", 0.33, 0.0, 0, true, nullptr, 0, false);
  EXPECT_EQ(Dump(emission.line),
            "run kind=0 text=\"cd\" match=0 spacing=0.1 bytes=2..4 advances=5.2,5.3\n"
            "run kind=0 text=\" \" match=2 spacing=0.33 advances=2.85\n");
}

TEST(NaturalRunEmission, BreakOpportunitiesAcrossRuns) {
  struct Case {
    const char* name;
    bool reflow;
    bool first_breaks;
    bool second_breaks;
    bool first_has_geometry;
    std::size_t pieces;  // of the second run
  };
  for (const Case& c : {Case{"earlier run breaks", true, true, false, true, 2},
                        Case{"later run breaks", true, false, true, true, 2},
                        Case{"neither breaks", true, false, false, true, 1},
                        Case{"earlier run emitted whole", true, true, true, false, 1},
                        Case{"lines kept", false, true, true, true, 1}}) {
    SCOPED_TRACE(c.name);
    Emission emission(c.reflow);
    auto first = SourceRun("中", 72, 82, c.first_breaks);
    if (!c.first_has_geometry) {
      auto bare = std::make_shared<layout::TextRun>(*first);
      bare->source_geometry.reset();
      first = bare;
    }
    emission.Append(first);
    const std::size_t before = emission.line.runs.size();
    emission.Append(SourceRun("文", 82, 92, c.second_breaks));
    ASSERT_EQ(emission.line.runs.size() - before, c.pieces);
    if (c.pieces == 2) {
      EXPECT_EQ(emission.line.runs[before].text, "\xE2\x80\x8B");
    }
  }
}

TEST(NaturalRunEmission, PiecesOfALongRunShareIt) {
  // 2000 ideographs that may break anywhere: 3999 pieces, one copy of the
  // run between them.
  std::string text;
  for (int i = 0; i < 2000; ++i) text += "中";
  auto source = std::make_shared<layout::TextRun::SourceText>();
  source->text = "x" + text;  // the run's text stands one byte in
  auto with_source = std::make_shared<layout::TextRun>(*SourceRun(text, 0, 20000));
  with_source->source_text = source;
  const std::shared_ptr<const layout::TextRun> run = with_source;
  Emission emission(true);
  emission.Append(run);
  ASSERT_EQ(emission.line.runs.size(), 3999u);
  for (const auto& piece : emission.line.runs) ASSERT_EQ(piece.run.get(), run.get());
  // Every text piece i is ideograph i of the source text: bytes 1 + 3i on,
  // code point 1 + i.
  for (std::size_t i = 0; i < 2000; ++i) {
    const auto& piece = emission.line.runs[2 * i];
    ASSERT_EQ(piece.piece_start, 3u * i);
    ASSERT_EQ(piece.piece_end, 3u * i + 3u);
    ASSERT_EQ(piece.source_slice.match, layout::SourceTextMatch::Exact);
    ASSERT_EQ(piece.source_slice.source_text, source);
    ASSERT_EQ(piece.source_slice.byte_begin, 1u + 3u * i);
    ASSERT_EQ(piece.source_slice.byte_end, 4u + 3u * i);
    ASSERT_EQ(piece.source_slice.code_point_begin, 1u + i);
    ASSERT_EQ(piece.source_slice.code_point_end, 2u + i);
  }
}

TEST(NaturalRunEmission, InlinePicturesWithGapSpaces) {
  // A 10 x 7 picture whose bottom lies 3 pt above its line's baseline:
  // position 6 half points. A space of the 10 pt run is 5 pt, so a 6 pt gap
  // is a space with 1 pt of spacing; the run starts 2 pt after the picture:
  // a space of 5 pt less 3.
  struct Case {
    const char* name;
    double x;
    double picture_left;
    std::string dump;
  };
  for (const Case& c :
       {Case{"gap of 6", 72.0, 78.0,
             "run kind=0 text=\" \" match=2 spacing=1\nrun kind=3 text=\"\" picture=6\n"
             "run kind=0 text=\" \" match=2 spacing=-3\n"},
        Case{"gap of 0.01", 0.0, 0.01,
             "run kind=3 text=\"\" picture=6\nrun kind=0 text=\" \" match=2 spacing=-3\n"}}) {
    SCOPED_TRACE(c.name);
    auto image = std::make_shared<layout::Image>();
    image->left = c.picture_left;
    image->top = 90.0;
    image->width = 10.0;
    image->height = 7.0;
    layout::Paragraph paragraph;
    layout::InlineObject object;
    object.image = image;
    object.before_run_paint_order = 5;
    object.baseline = 100.0;
    paragraph.inline_objects.push_back(object);
    auto plain = test::RunOver(c.picture_left + 12.0, c.picture_left + 30.0, 100, 12, 10, "after");
    plain.paint_order = 5;
    auto run = std::make_shared<const layout::TextRun>(plain);

    Emission emission(false);
    double x = c.x;
    AppendAnchoredInlinePictures(emission.emitter, paragraph, run, x, false, emission.line);
    EXPECT_EQ(Dump(emission.line), c.dump);
    EXPECT_EQ(x, run->left);
    // Nothing is anchored after the run.
    AppendAnchoredInlinePictures(emission.emitter, paragraph, run, x, true, emission.line);
    EXPECT_EQ(Dump(emission.line), c.dump);
  }
}

// "abc" whose Word advances are 5 pt each and whose source glyphs start at
// the given offsets (last glyph 5 pt).
layout::TextRun PlacedRun(double second, double third) {
  return test::PlacedGlyphRun({0.0, second, third}, 5.0, {5.0, 5.0, 5.0});
}

TEST(NaturalRunEmission, ScaleFitAgainstSourcePositions) {
  // Each advance is within 0.025 of its Word advance, so the advances
  // verify and the fit keeps 100 %; the positions drift: 0.02 and 0.02 stay
  // within 0.025, 0.02 and 0.04 do not.
  EXPECT_FALSE(ScaleFitMissesSourcePositions(PlacedRun(5.02, 10.02), "abc", 0.0));
  EXPECT_TRUE(ScaleFitMissesSourcePositions(PlacedRun(5.02, 10.04), "abc", 0.0));
  // Advances that do not verify give no verdict.
  EXPECT_FALSE(ScaleFitMissesSourcePositions(PlacedRun(5.03, 10.03), "abc", 0.0));
}

}  // namespace
}  // namespace nxpdf::docx
