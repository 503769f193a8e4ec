// The stream loop and the operator table: what ends a stream, what only
// warns, and what each state operator leaves behind.
#include <gtest/gtest.h>

#include <string>

#include "pdf/interpreter/content_operators.h"
#include "pdf/interpreter/interpreter_fixture.h"

namespace nxpdf::test {
namespace {

using pdf::Matrix;

// Joins the copies with nothing in between, so a piece of content needs its own trailing space: "1
// " three times gives three operands, while "1" would give the single number 111. Zero or fewer
// times gives an empty string.
std::string Repeat(std::string_view piece, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += piece;
  return out;
}

TEST(ContentStreamLoop, EndsOrDegradesAsTheStreamDemands) {
  struct Case {
    const char* name;
    std::string content;
    bool ok;
    // Read only in rows where `ok` is false, as is the message prefix. Successful rows hold
    // `core::Internal` and an empty prefix as filler.
    core::ErrorCode code;
    std::string message_prefix;
  };
  // The 256 and 257 rows pin the operand limit from both sides. In the row with the stray `]`, the
  // damage drops the 1 before it, and the 257 operands that follow still fail the stream, so
  // skipping damage does not lift the limit.
  const Case cases[] = {
      {"empty stream", "", true, core::Internal, ""},
      {"operands without an operator are dropped", "1 2 3", true, core::Internal, ""},
      {"256 operands are accepted", Repeat("1 ", 256) + "n", true, core::Internal, ""},
      {"the 257th operand fails", Repeat("1 ", 257) + "n", false, core::LimitExceeded,
       "PDF content operator has too many operands"},
      {"the 257th operand fails even after damage", "1 ] " + Repeat("1 ", 257) + "n", false, core::LimitExceeded,
       "PDF content operator has too many operands"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Interpreted run = Interpret(c.content);
    // The outcome is checked in each row; the code and message mean something only for a failure.
    EXPECT_EQ(run.result.has_value(), c.ok);
    if (!c.ok) {
      EXPECT_EQ(run.result.code(), c.code);
      EXPECT_TRUE(run.result.message().starts_with(c.message_prefix)) << run.result.message();
    }
  }
}

// Damage other readers skip is skipped with one page warning, and what
// follows it still paints: a stray delimiter or an operator inside a TJ
// array drops the operands read so far; an inline image without its end,
// or a byte the lexer cannot read, ends only this stream.
TEST(ContentStreamLoop, DamageIsSkippedWithAPageWarning) {
  struct Case {
    const char* name;
    std::string content;
    // Shows which `w` operators took effect. In the first two rows it is set after the damage and
    // proves that the stream went on; in the last two it is set before the damage and proves that
    // earlier work is kept.
    double line_width;
    std::string warning_prefix;
  };
  // In the last row the string has no closing parenthesis, so `6 w` is read as part of it and
  // never runs: the width stays 5. In the `TJ` row the text operators are given up, but `3 w`
  // after `ET` still counts.
  const Case cases[] = {
      {"a stray array end", "1 ] 2 w", 2.0,
       "Skipping malformed PDF content operands: Unexpected token while parsing a direct PDF object at byte "},
      {"an operator inside a TJ array", "BT [(a) 10 Tc (b)] TJ ET 3 w", 3.0,
       "Skipping PDF content operator Tc inside an array"},
      {"an inline image cut before EI", "4 w BI /W 1 /H 1 /BPC 8 /CS /G ID x", 4.0,
       "Skipping inline image and the rest of its content stream: Inline image data ended before EI"},
      {"a lexer failure ends the stream", "5 w (open string 6 w", 5.0,
       "Skipping the rest of a PDF content stream: Unterminated literal PDF string"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Interpreted run = Interpret(c.content);
    ASSERT_TRUE(run.result) << run.result.message();
    EXPECT_EQ(run.state.line_width, c.line_width);
    // Stops the row here when there is no warning, because `front()` on an empty vector is
    // undefined.
    ASSERT_FALSE(run.page.warnings.empty());
    // Only the beginning is compared, since a message can go on with details such as the byte
    // position.
    EXPECT_TRUE(run.page.warnings.front().starts_with(c.warning_prefix)) << run.page.warnings.front();
  }
}

// `d0` is a known operator and clears operands too: in `2 d0 w` the 2 is gone before `w` runs.
// Likewise `frob` takes all six numbers meant for `cm`.
TEST(ContentStreamLoop, KeywordsOutsideContainersAreOperatorsThatClearOperands) {
  // `true` and an unknown word each take the operands collected before them,
  // so the operator after them finds none and has no effect.
  const Interpreted with_true = Interpret("5 true w 1 0 0 1 7 7 frob cm 2 d0 w");
  ASSERT_TRUE(with_true.result);
  // 1.0 is the initial width, so neither the 5 nor the 2 reached a `w`.
  EXPECT_EQ(with_true.state.line_width, 1.0);
  EXPECT_EQ(with_true.state.ctm, pdf::kIdentityMatrix);
  // A known operator right after still works.
  EXPECT_EQ(Interpret("BX 4 w EX").state.line_width, 4.0);
}

TEST(ContentStreamLoop, NestingDepthLimit) {
  // The last argument is the nesting depth, given directly so that the test need not build a chain
  // of 128 forms. Depth 128 is the deepest accepted; 129 fails even though the stream itself is
  // trivial.
  EXPECT_TRUE(Interpret("1 w", {}, {}, nullptr, 128).result);
  const Interpreted too_deep = Interpret("1 w", {}, {}, nullptr, 129);
  EXPECT_EQ(too_deep.result.code(), core::LimitExceeded);
  EXPECT_EQ(too_deep.result.message(), "PDF Form XObject nesting exceeds the limit");
}

TEST(ContentStreamLoop, UnterminatedMarkedContentIsClosedWithAWarningPerStream) {
  pdf::TextState state;
  state.marked_content.emplace_back();  // opened by an enclosing stream
  Interpreted run = Interpret("/Span <<>> BDC /P BMC", {}, state);
  ASSERT_TRUE(run.result);
  // The stream starts with one open sequence and opens two more. Only its own two are closed at
  // its end, so the enclosing stream can still close the one it opened: 1 + 2 - 2 = 1.
  EXPECT_EQ(run.state.marked_content.size(), 1u);
  // Two sequences were left open, yet the stream gives one warning, not one per sequence.
  EXPECT_EQ(CountOf(run.page.warnings, "Ignoring unterminated PDF marked-content sequence"), 1);
  // A second stream ending open appends the warning again.
  const std::vector<std::uint8_t> again = Bytes("/Span BMC");
  // Runs on the same state and page as before, so the warnings add up; this is why `run` is not
  // const.
  ASSERT_TRUE(pdf::InterpretStream(again, kPageHeight, {}, run.state, run.page, 0, 0));
  EXPECT_EQ(CountOf(run.page.warnings, "Ignoring unterminated PDF marked-content sequence"), 2);
}

TEST(ContentOperators, StateOperatorsReadTheirOperandsAsTheTableSays) {
  struct Case {
    const char* content;
    double line_width;
    std::uint32_t cap;
    double miter;
    std::int32_t render_mode;
  };
  // Values a row does not set keep their initial state: width 1, cap 0, miter limit 10, render
  // mode 0. Operators treat bad operands differently: a negative width becomes 0 and a render mode
  // is clamped to 0 through 7, while `3 J` and `0 M` end with the initial value. Fractions are
  // rounded for `J` and `Tr`, so 1.6 gives 2 and 2.5 gives 3.
  const Case cases[] = {
      {"10 w -1 w", 0.0, 0, 10.0, 0},
      {"3 J", 1.0, 0, 10.0, 0},
      {"-1 J", 1.0, 0, 10.0, 0},
      {"1.6 J", 1.0, 2, 10.0, 0},
      {"0.5 J", 1.0, 1, 10.0, 0},  // half rounds away from zero
      {"0 M", 1.0, 0, 10.0, 0},
      {"4 M", 1.0, 0, 4.0, 0},
      {"9 Tr", 1.0, 0, 10.0, 7},
      {"-3 Tr", 1.0, 0, 10.0, 0},
      {"2.5 Tr", 1.0, 0, 10.0, 3},
      {"/Name w", 0.0, 0, 10.0, 0},  // a non-number reads as 0
      {"7 1 w", 1.0, 0, 10.0, 0},    // the operand nearest the operator counts
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.content);
    const Interpreted run = Interpret(c.content);
    ASSERT_TRUE(run.result);
    // All four values are checked in each row, so an operator that also wrote a neighbouring field
    // would fail.
    EXPECT_EQ(run.state.line_width, c.line_width);
    EXPECT_EQ(run.state.line_cap, c.cap);
    EXPECT_EQ(run.state.miter_limit, c.miter);
    EXPECT_EQ(run.state.render_mode, c.render_mode);
  }
}

TEST(ContentOperators, TextPositioningOperators) {
  struct Case {
    const char* content;
    Matrix line_matrix;
    double leading;
  };
  // `T*` moves down by the leading, hence -12. `TD` stores the negated vertical move as leading,
  // so 10 gives -10. `Td` moves in the scaled space set by `Tm`: 2 × 3 + 10 = 16 and 2 × 4 + 20 =
  // 28. In the last row a second `BT` resets both matrices even without an `ET` before it.
  const Case cases[] = {
      {"BT 12 TL T* ET", {1, 0, 0, 1, 0, -12}, 12.0},
      {"BT 5 10 TD ET", {1, 0, 0, 1, 5, 10}, -10.0},
      {"BT 2 0 0 2 10 20 Tm 3 4 Td ET", {2, 0, 0, 2, 16, 28}, 0.0},
      {"BT 1 0 0 1 10 20 Tm BT ET", {1, 0, 0, 1, 0, 0}, 0.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.content);
    const Interpreted run = Interpret(c.content);
    ASSERT_TRUE(run.result);
    EXPECT_EQ(run.state.line_matrix, c.line_matrix);
    // No row shows text, so nothing has moved the text matrix away from the start of the line.
    EXPECT_EQ(run.state.text_matrix, c.line_matrix);
    EXPECT_EQ(run.state.leading, c.leading);
  }
}

TEST(ContentOperators, FontSelectionNeedsANameAndASize) {
  // With a single operand `Tf` changes nothing, not even the name.
  EXPECT_EQ(Interpret("/F1 Tf").state.font_name, "");
  const Interpreted run = Interpret("/F1 12 Tf");
  EXPECT_EQ(run.state.font_name, "F1");
  EXPECT_EQ(run.state.font_size, 12.0);
  // A non-number size gives 0; a non-name keeps the font name.
  const Interpreted odd = Interpret("/F1 12 Tf 3 /X Tf");
  // In `3 /X Tf` the 3 stands where the name belongs and `/X` where the size belongs. Each operand
  // is handled on its own, so the name is kept while the size is overwritten.
  EXPECT_EQ(odd.state.font_name, "F1");
  EXPECT_EQ(odd.state.font_size, 0.0);
}

TEST(ContentOperators, TextSpacingQuoteOperators) {
  const Interpreted run = Interpret("BT 14 TL 2 1 (x) \" ET");
  EXPECT_EQ(run.state.word_spacing, 2.0);
  EXPECT_EQ(run.state.character_spacing, 1.0);
  // The `"` operator goes to the next line before it shows the string, so the line matrix drops by
  // the leading of 14. Its x stays 0 because showing text does not move the line matrix.
  EXPECT_EQ(run.state.line_matrix, (Matrix{1, 0, 0, 1, 0, -14}));
}

TEST(ContentOperators, ColourOperatorsNeedTheirOperands) {
  // Two of three components leave the colour as it was; the 1 is not applied to red alone.
  EXPECT_EQ(Interpret("1 0 RG").state.stroke_color, (pdf::Rgb{0, 0, 0}));
  // Components run from 0 to 1 and are stored as bytes, so 1 becomes 255.
  EXPECT_EQ(Interpret("1 0 0 RG").state.stroke_color, (pdf::Rgb{255, 0, 0}));
  EXPECT_EQ(Interpret("0 0 1 rg").state.fill_color, (pdf::Rgb{0, 0, 255}));
  const Interpreted cs = Interpret("/DeviceRGB /X cs");
  ASSERT_EQ(cs.page.warnings.size(), 1u);
  EXPECT_TRUE(cs.page.warnings[0].starts_with("Ignoring cs")) << cs.page.warnings[0];
}

TEST(ContentOperators, DashPatterns) {
  struct Case {
    const char* content;
    std::vector<double> dash;
    double phase;
    int invalid_warnings;
    int phase_warnings;
  };
  // In the third row only `[3 -1]` warns; an all-zero array silently means a solid line. In the
  // fourth the negative phase rejects the whole operator, so the earlier `[3]` survives. In the
  // fifth the phase stays in the state, and using it twice warns once.
  const Case cases[] = {
      {"[3 2] 0 d", {3, 2}, 0.0, 0, 0},
      {"[3 2] 0 d [] 0 d", {}, 0.0, 0, 0},
      {"[0 0] 0 d [3 -1] 0 d [0 0] 0 d", {}, 0.0, 1, 0},
      {"[3] 0 d [1] -1 d", {3}, 0.0, 1, 0},
      {"[3] 2 d [3] 2 d", {3}, 2.0, 0, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.content);
    const Interpreted run = Interpret(c.content);
    ASSERT_TRUE(run.result);
    EXPECT_EQ(run.state.dash_array, c.dash);
    EXPECT_EQ(run.state.dash_phase, c.phase);
    EXPECT_EQ(CountOf(run.page.warnings, "Ignoring invalid PDF line dash pattern"), c.invalid_warnings);
    EXPECT_EQ(CountOf(run.page.warnings, "PDF dash phase is not representable in DrawingML and was ignored"),
              c.phase_warnings);
  }
}

TEST(ContentOperators, GraphicsStateCopiesOnlyPresentMembers) {
  pdf::ContentResources resources;
  pdf::GraphicsStateResource half;
  half.fill_alpha = 0.5;
  half.blend_mode = layout::kBlendMultiply;
  resources.graphics_states["GS1"] = half;
  pdf::GraphicsStateResource stroke;
  stroke.stroke_alpha = 0.25;
  resources.graphics_states["GS2"] = stroke;
  // GS2 comes after GS1 on purpose: it sets only the stroke alpha, so copying its absent members
  // as well would wipe the fill alpha and blend mode from GS1. An unknown name changes nothing.
  const Interpreted run = Interpret("/GS1 gs /GS2 gs /Missing gs", resources);
  EXPECT_EQ(run.state.fill_alpha, 0.5);
  EXPECT_EQ(run.state.stroke_alpha, 0.25);
  EXPECT_EQ(run.state.blend_mode, layout::kBlendMultiply);
}

TEST(ContentOperators, TextAdjustmentsMoveTheTextMatrix) {
  // -500 at size 10 and 100 % scaling moves right by 5; with 50 % by 2.5.
  EXPECT_EQ(Interpret("BT /F1 10 Tf [-500] TJ ET").state.text_matrix, (Matrix{1, 0, 0, 1, 5, 0}));
  // The number is in thousandths of the font size and is subtracted: 500 / 1000 × 10 × 0.5 = 2.5.
  EXPECT_EQ(Interpret("BT /F1 10 Tf 50 Tz [-500] TJ ET").state.text_matrix, (Matrix{1, 0, 0, 1, 2.5, 0}));
  pdf::ContentResources resources;
  // In a vertical font the same adjustment moves y instead of x, by 500 / 1000 × 10 = 5.
  resources.fonts["V"].vertical = true;
  EXPECT_EQ(Interpret("BT /V 10 Tf [-500] TJ ET", resources).state.text_matrix, (Matrix{1, 0, 0, 1, 0, 5}));
  // The line matrix stays.
  EXPECT_EQ(Interpret("BT /F1 10 Tf [-500] TJ ET").state.line_matrix, pdf::kIdentityMatrix);
}

TEST(ContentOperators, PathSizeLimit) {
  // The `m` counts as a command too: 1 + 199,999 is exactly the 200,000 allowed. One more `l`
  // fails the stream instead of cutting the path short.
  const Interpreted fits = Interpret("0 0 m " + Repeat("1 1 l ", 199999));
  EXPECT_TRUE(fits.result);
  const Interpreted too_long = Interpret("0 0 m " + Repeat("1 1 l ", 200000));
  EXPECT_EQ(too_long.result.code(), core::LimitExceeded);
  EXPECT_EQ(too_long.result.message(), "PDF page path command count exceeds the limit");
}

TEST(ContentOperators, SaveRestoreRoundTripsGraphicsStateButKeepsThePath) {
  // `n` ends the clipping rectangle's path, so the only path left at `Q` is the one begun by `1 1
  // m`.
  const Interpreted run = Interpret("q 5 w 1 0 0 rg /F1 9 Tf [2] 0 d 0 0 10 10 re W n 2 0 0 2 0 0 cm 1 1 m Q");
  ASSERT_TRUE(run.result);
  EXPECT_EQ(run.state.line_width, 1.0);
  EXPECT_EQ(run.state.fill_color, (pdf::Rgb{0, 0, 0}));
  EXPECT_EQ(run.state.font_name, "");
  EXPECT_TRUE(run.state.dash_array.empty());
  EXPECT_FALSE(run.state.clip_rectangle.has_value());
  EXPECT_EQ(run.state.ctm, pdf::kIdentityMatrix);
  // The path begun under the scaled CTM survives the restore.
  ASSERT_EQ(run.state.path.size(), 1u);
  // Points are transformed when the path operator runs, so the later `Q` cannot change them. The
  // scale of 2 turns 1 into 2, and y is measured from the top of the 792 pt page: 792 - 2 = 790.
  EXPECT_EQ(run.state.path[0].x1, 2.0);
  EXPECT_EQ(run.state.path[0].y1, 790.0);
}

// Each `q` copies the dash array and every clip path, so an unbounded stack
// lets a short stream exhaust memory.
TEST(SavedStateLimit, DeeperSavesAndTheirRestoresAreIgnoredWithOneWarning) {
  // The 1024th `q` is the last one stored and saves width 3. The five after the `4 w` are over the
  // limit, and 7 is the width set while they are pending.
  const std::string deep = Repeat("q ", 1023) + "3 w q 4 w " + Repeat("q ", 5) + "7 w " + Repeat("Q ", 5);
  const Interpreted run = Interpret(deep);
  ASSERT_TRUE(run.result);
  EXPECT_EQ(run.state.saved_states.size(), 1024u);
  // The five refused `q` are matched by the five `Q`, which restore nothing.
  EXPECT_EQ(run.state.line_width, 7.0);
  // Refused saves are counted up by `q` and down by `Q`. Without that count the five `Q` would pop
  // real states and shift every later restore.
  EXPECT_EQ(run.state.ignored_saves, 0u);
  EXPECT_EQ(CountOf(run.page.warnings, "Ignoring PDF graphics state saves nested deeper than 1024 levels"), 1);
  // The next `Q` restores the state saved at level 1024.
  const std::vector<std::uint8_t> more = Bytes("Q");
  // A copy, because `run` is const and the stream changes the state it is given.
  pdf::TextState state = run.state;
  layout::Page page;
  ASSERT_TRUE(pdf::InterpretStream(more, kPageHeight, {}, state, page, 0, 0));
  EXPECT_EQ(state.line_width, 3.0);
  EXPECT_EQ(state.saved_states.size(), 1023u);
}

TEST(ContentPredicates, WhitespaceGlyphs) {
  // The no-break space counts as blank. The zero-width characters U+200B and U+2060 do not, nor
  // does a string of two spaces: the text must be exactly one blank character.
  for (const char* blank : {" ", "\t", "\r", "\n", "\u00A0", "\u2000", "\u200A", "\u3000"}) {
    EXPECT_TRUE(pdf::IsWhitespaceGlyph(blank)) << blank;
  }
  for (const char* other : {"", "a", "  ", "\u200B", "\u2060", " a"}) EXPECT_FALSE(pdf::IsWhitespaceGlyph(other)) << other;
  // The second argument is the byte length of the code. PDF applies word spacing to code 32 only
  // when it is a single byte.
  EXPECT_TRUE(pdf::IsSingleByteSpaceCode(32, 1));
  EXPECT_FALSE(pdf::IsSingleByteSpaceCode(32, 2));
}

}  // namespace
}  // namespace nxpdf::test
