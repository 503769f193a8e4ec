/*
 * These tests pin the numeric rules for spaces between text runs and for glyph advances planned to
 * replace the source ones. Many tables start from SpacedRun, whose numbers agree with one another,
 * and change one value through EditGeometry or docx::EditWordState, so that a different result can
 * be traced to that value. Geometry and advances are held by shared pointer, and some checks
 * compare the pointer and not the numbers. The expected values therefore depend both on the
 * helper's size, spacing and pens and on which objects two records share.
 */
#include "docx/measure/word_spacing.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "docx/fonts/painted_faces.h"
#include "docx/fonts/run_word_state.h"
#include "docx/fonts/word_optical_cell.h"

namespace nxpdf::docx {
namespace {

using Geometry = layout::TextRun::SourceGeometry;
// Used for measurements that are unknown. Comparisons with NaN are false, so a range check written
// the wrong way round would let it through.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Returns a new object on each call, even for equal numbers. The "advances replaced" case below
// needs that, because it swaps in the same values under another pointer.
std::shared_ptr<const std::vector<double>> Advances(std::vector<double> values) {
  return std::make_shared<const std::vector<double>>(std::move(values));
}

// A letter-spaced run of two 5 pt glyphs, size 10, at x: pens at 0 and 6
// (5 pt glyph + 1 pt spacing), visible advance 11, pen advance 12.
layout::TextRun SpacedRun(const std::string& text, double x) {
  layout::TextRun run;
  run.text = text;
  run.font_family = "Sans";
  run.font_size = 10.0;
  run.left = x;
  run.width = 11.0;
  run.space_width = 1.5;  // word-gap threshold 0.75
  auto geometry = std::make_shared<Geometry>();
  geometry->origin = {x, 50.0};
  geometry->baseline_point = {x, 50.0};
  // The extent is the last pen plus the last glyph, 6 + 5 = 11. The advance adds the spacing after
  // the last glyph, 11 + 1 = 12, which is where a following run of the same text starts.
  geometry->extent = 11.0;
  geometry->advance = 12.0;
  geometry->glyph_offsets = {0.0, 6.0};
  geometry->glyph_count = 2;
  geometry->character_spacing = 1.0;
  geometry->last_glyph_width = 5.0;
  // The widths must agree with pens and spacing: (6 - 1) + 5 = 10. A test that changes the spacing
  // alone breaks this sum.
  geometry->glyph_width_sum = 10.0;
  geometry->effective_font_size = 10.0;
  run.source_geometry = geometry;
  return run;
}

// Replaces the run's geometry with a private copy before handing it out for writing, since copies
// of a run share one geometry and would change along with it. The run must already have a
// geometry. The reference belongs to the copy just installed, so a second call leaves an earlier
// reference behind.
Geometry& EditGeometry(layout::TextRun& run) {
  auto copy = std::make_shared<Geometry>(*run.source_geometry);
  run.source_geometry = copy;
  return *copy;
}

TEST(WordSpacing, SpaceAdvanceAndWordGapThreshold) {
  struct Case {
    double space_width;
    double size;
    double threshold;
    double space;
  };
  const Case cases[] = {
      {0.4, 10.0, 0.25, 0.4},  // measured: half of it, at least 0.25
      {6.0, 10.0, 3.0, 6.0},
      {0.1, 10.0, 0.25, 0.25},
      {0.0, 10.0, 2.0, 5.0},  // unknown: from the size
      {kNaN, 1.0, 0.5, 1.0},
      {-1.0, 4.0, 0.8, 2.0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.space_width);
    layout::TextRun run;
    run.space_width = c.space_width;
    run.font_size = c.size;
    EXPECT_DOUBLE_EQ(EstimateWordGapThreshold(run), c.threshold);
    EXPECT_DOUBLE_EQ(EstimateRunSpaceAdvance(run), c.space);
  }
}

// Each decoder judges just its own end of the text, so a damaged sequence at one end leaves the
// other result intact. Empty text gives 0, and a broken sequence gives U+FFFD.
TEST(WordSpacing, ScalarsAtTheEnds) {
  struct Case {
    const char* text;
    std::uint32_t first;
    std::uint32_t last;
  };
  // The literal with the missing continuation byte is written in two pieces because a hex escape
  // takes in every hex digit after it, and the letter a is one.
  const Case cases[] = {
      {"", 0, 0},
      {"ab", 'a', 'b'},
      {"\xC3\xA9x\xE4\xB8\xAD", 0xE9, 0x4E2D},
      {"\xF0\x9F\x98\x80", 0x1F600, 0x1F600},
      {"\xE4\xB8", 0xFFFD, 0xFFFD},   // cut three-byte sequence
      {"\xC3" "a", 0xFFFD, 'a'},      // continuation byte missing
      {"a\x80", 'a', 0xFFFD},         // stray continuation byte
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(DecodeFirstScalar(c.text), c.first);
    EXPECT_EQ(DecodeLastScalar(c.text), c.last);
  }
  // The ideographic space counts as blank, the zero width space does not, so the latter cannot
  // stand for a word gap.
  EXPECT_TRUE(IsBlankScalar(0x3000));
  EXPECT_FALSE(IsBlankScalar(0x200B));
  // U+323AF is the last code point of CJK Extension H, and U+2E7F lies just before the CJK
  // Radicals Supplement.
  EXPECT_TRUE(IsCjkIdeograph(0x323AF));
  EXPECT_FALSE(IsCjkIdeograph(0x2E7F));
}

// The characters at the joint decide. A full stop prevents the space when it opens the right text,
// but not when it closes the left one, as "end." and "Next" show.
TEST(WordSpacing, SpaceBetweenJoinedTexts) {
  struct Case {
    const char* left;
    const char* right;
    bool space;
  };
  // The escaped bytes are a soft hyphen (C2 AD), which joins like the hyphen in "well-", a
  // no-break space (C2 A0), which already separates the texts, and a CJK ideograph, which takes no
  // space on either side.
  const Case cases[] = {
      {"word", "(note", true},  {"(", "note", false},     {"note", ")", false},
      {"well-", "known", false}, {"co\xC2\xAD", "op", false}, {"[", "x", false},
      {"x", "]", false},        {"end", ".", false},      {"end.", "Next", true},
      {"a", "?", false},        {"a ", "b", false},       {"a", "\xC2\xA0" "b", false},
      {"", "b", false},         {"\xE4\xB8\xAD", "a", false}, {"a", "\xE4\xB8\xAD", false},
      {"1", "2", true},
  };
  for (const auto& c : cases) {
    // The bar marks the joint, which would otherwise be hard to see when one side is empty or ends
    // in a space.
    SCOPED_TRACE(std::string(c.left) + "|" + c.right);
    EXPECT_EQ(NeedsSpaceBetweenTexts(c.left, c.right), c.space);
  }
}

// A group of n spaces becomes half of n, rounded up, so a single space survives: 3 give 2 and 5
// give 3. The geometry still states two glyphs for these longer texts, so the halving does not
// depend on a matching glyph count.
TEST(WordSpacing, DoubledSpacesHalveOnlyWithPlainGeometry) {
  struct Case {
    const char* text;
    const char* normalised;
  };
  const Case cases[] = {
      {"a b", "a b"},    {"a  b", "a b"},     {"a   b", "a  b"},
      {"a    b", "a  b"}, {"a     b", "a   b"}, {"  x  ", " x "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    auto run = SpacedRun(c.text, 0.0);
    EXPECT_EQ(NormalizeRunWordText(run), c.normalised);
    // The three states must come in this order, because EditGeometry reads the geometry that the
    // reset below removes.
    EditGeometry(run).actual_text = true;
    EXPECT_EQ(NormalizeRunWordText(run), c.text);
    run.source_geometry.reset();
    EXPECT_EQ(NormalizeRunWordText(run), c.text);
  }
}

TEST(WordSpacing, SpaceStretchedToTheGap) {
  struct Case {
    const char* name;
    double gap;
    bool wide;
    std::optional<double> base;
    double expected;
  };
  // Size 10, unknown measured space: base 5; narrow range 1.5..7.5, wide
  // range 1.5..30.
  const Case cases[] = {
      {"gap of 0.1 x size keeps the base", 1.0, false, std::nullopt, 5.0},
      {"lower end", 1.5, false, std::nullopt, 1.5},
      {"1/20 pt steps", 6.03, false, std::nullopt, 6.05},
      {"2 x size, narrow", 20.0, false, std::nullopt, 5.0},
      {"2 x size, wide", 20.0, true, std::nullopt, 20.0},
      {"above the wide range", 30.5, true, std::nullopt, 5.0},
      {"given base", 6.0, false, 4.0, 6.0},
      {"gap not finite", kNaN, true, std::nullopt, 5.0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto run = SpacedRun("ab", 0.0);
    // Clears the helper's measured 1.5, so that the base comes from the size: 0.5 x 10 = 5.
    run.space_width = 0.0;
    // The result is rounded to twentieths of a point: 6.03 x 20 = 120.6, rounded to 121, gives 121
    // / 20 = 6.05.
    EXPECT_DOUBLE_EQ(FitSpaceAdvanceToGap(run, c.gap, c.wide, c.base), c.expected);
  }
  // A gap of 6 lies in the narrow range, so the base of 5 returned here comes from the inexact
  // geometry, and further down from having no geometry at all.
  auto inexact = SpacedRun("ab", 0.0);
  inexact.space_width = 0.0;
  EditGeometry(inexact).inexact = true;
  EXPECT_DOUBLE_EQ(FitSpaceAdvanceToGap(inexact, 6.0, false, std::nullopt), 5.0);
  inexact.source_geometry.reset();
  EXPECT_DOUBLE_EQ(FitSpaceAdvanceToGap(inexact, 6.0, false, std::nullopt), 5.0);
}

TEST(WordSpacing, GapsThatAreOnlyLetterSpacing) {
  // "ab" ends at 111 (visible) with 1 pt spacing; "cd" follows.
  struct Case {
    const char* name;
    std::string previous_text;
    std::string next_family;
    double gap;
    double next_baseline;
    bool previous_inexact;
    bool word_gap;
  };
  // The helper's space width of 1.5 puts the threshold at 0.75, so a gap of 1 would pass as a word
  // gap by width alone. It is turned down when the next run starts where the letter spacing puts
  // it, 100 + 12 = 112, in the same font and on the same baseline.
  const Case cases[] = {
      {"letter spacing of one style", "ab", "Sans", 1.0, 50.0, false, false},
      {"letter spacing before another font", "ab", "Serif", 1.0, 50.0, false, true},
      {"wider than the spacing", "ab", "Sans", 1.2, 50.0, false, true},
      {"below the threshold", "ab", "Serif", 0.5, 50.0, false, false},
      {"not finite", "ab", "Serif", kNaN, 50.0, false, false},
      {"CJK before the gap", "a\xE4\xB8\xAD", "Serif", 1.0, 50.0, false, false},
      {"baselines apart", "ab", "Sans", 1.0, 50.3, false, true},
      {"inexact geometry", "ab", "Sans", 1.0, 50.0, true, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto previous = SpacedRun(c.previous_text, 100.0);
    if (c.previous_inexact) EditGeometry(previous).inexact = true;
    // The start of the next run follows from the gap, so that position and argument agree. For NaN
    // a valid start is used, which leaves the argument as the one bad value.
    auto next = SpacedRun("cd", 111.0 + (std::isfinite(c.gap) ? c.gap : 1.0));
    next.font_family = c.next_family;
    EditGeometry(next).baseline_point[1] = c.next_baseline;
    EXPECT_EQ(IsWordGapBetweenRuns(previous, next, c.gap), c.word_gap);
  }
}

// A run of one character has no second pen from which spacing could be read, so the stated
// character spacing has to connect it to the next run.
TEST(WordSpacing, LetterSpacedContinuationOfOneCharacter) {
  auto single = SpacedRun("a", 100.0);
  auto& g = EditGeometry(single);
  // Pens, count, widths and extent are changed together, since the run must still describe one
  // consistent 5 pt glyph.
  g.glyph_offsets = {0.0};
  g.glyph_count = 1;
  g.glyph_width_sum = 5.0;
  g.extent = 5.0;
  single.width = 5.0;
  // The expected start is 100 + 5 for the glyph + 1 for the spacing = 106.
  auto next = SpacedRun("cd", 106.0);
  EXPECT_TRUE(IsLetterSpacedContinuation(single, next));
  {
    // Another spacing (1.5 pt, its glyphs still consistent): not one text.
    auto& n = EditGeometry(next);
    // With 1.5 pt spacing the first glyph measures 6 - 1.5 = 4.5, so the sum has to become 4.5 + 5
    // = 9.5.
    n.character_spacing = 1.5;
    n.glyph_width_sum = 9.5;
  }
  // Shows that the changed run is still valid by itself, so the refusal on the next line comes
  // from the differing spacing and not from broken glyph data.
  EXPECT_TRUE(ValidateRunGlyphPositions(next, 2));
  EXPECT_FALSE(IsLetterSpacedContinuation(single, next));

  // Both followers start at 112, exactly where the text would continue, so the leading space and
  // the half point of size are what refuse them.
  auto previous = SpacedRun("ab", 100.0);
  auto blank = SpacedRun(" d", 112.0);
  EXPECT_FALSE(IsLetterSpacedContinuation(previous, blank));
  auto bigger = SpacedRun("cd", 112.0);
  bigger.font_size = 10.5;
  EXPECT_FALSE(IsLetterSpacedContinuation(previous, bigger));
}

TEST(WordSpacing, GlyphPositionsFitForWidthFitting) {
  struct Case {
    const char* name;
    // A plain function pointer is enough because the lambdas capture nothing. An edit gets both
    // run and geometry, as some conditions are stored in the run.
    void (*edit)(layout::TextRun&, Geometry&);
    std::uint64_t count;
    bool valid;
  };
  const Case cases[] = {
      {"clean", [](layout::TextRun&, Geometry&) {}, 2, true},
      {"count differs", [](layout::TextRun&, Geometry&) {}, 3, false},
      {"clip bounds", [](layout::TextRun&, Geometry& g) { g.has_clip_rectangle = true; }, 2, false},
      {"ActualText", [](layout::TextRun&, Geometry& g) { g.actual_text = true; }, 2, false},
      {"first effect", [](layout::TextRun& r, Geometry&) { docx::EditWordState(r).effect_flags[0] = true; }, 2, false},
      {"fourth effect", [](layout::TextRun& r, Geometry&) { docx::EditWordState(r).effect_flags[3] = true; }, 2, false},
      {"second effect", [](layout::TextRun& r, Geometry&) { docx::EditWordState(r).effect_flags[1] = true; }, 2, true},
      {"rotation 0.01", [](layout::TextRun& r, Geometry&) { r.rotation = 0.01; }, 2, true},
      {"rotation 0.02", [](layout::TextRun& r, Geometry&) { r.rotation = 0.02; }, 2, false},
      {"no spacing", [](layout::TextRun&, Geometry& g) { g.character_spacing.reset(); }, 2, false},
      {"spacing above half the size",
       [](layout::TextRun&, Geometry& g) {
         // Half of size 10 is 5, so 5.5 is over the limit. The second pen moves to 5 + 5.5 = 10.5
         // to keep both glyphs at 5 pt, which leaves the limit as the sole reason for refusal.
         g.character_spacing = 5.5;
         g.glyph_offsets = {0.0, 10.5};
       },
       2, false},
      {"glyphs overlap",
       [](layout::TextRun&, Geometry& g) {
         g.glyph_offsets = {0.0, 0.5};
         g.glyph_width_sum = 5.0;
       },
       2, false},
      {"sum off by 5e-6 (within 10 x 2^-20)", [](layout::TextRun&, Geometry& g) { g.glyph_width_sum = 10.0 + 5e-6; }, 2,
       true},
      {"sum off by 1e-3", [](layout::TextRun&, Geometry& g) { g.glyph_width_sum = 10.001; }, 2, false},
      {"first pen not at 0", [](layout::TextRun&, Geometry& g) { g.glyph_offsets[0] = 2e-6; }, 2, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto run = SpacedRun("ab", 0.0);
    // The geometry passed to the edit is the copy that EditGeometry has just installed in this
    // run, so the changes are seen by the check below.
    c.edit(run, EditGeometry(run));
    EXPECT_EQ(ValidateRunGlyphPositions(run, c.count), c.valid);
  }
}

// The scale makes up for the rounding of the size to half points: 10.3 / 10.5 = 0.981, kept as
// whole percent. Accepted results run from 1 to 600 percent, and a value outside gives 1.0, not
// the nearest limit.
TEST(WordSpacing, CharacterScaleFromTheWordSize) {
  struct Case {
    double size;
    double scale;
    double expected;
  };
  const Case cases[] = {
      {10.0, 1.0, 1.0},   {10.3, 1.0, 0.98},   // Word size 10.5: 98.1 -> 98
      {10.0, 6.0, 6.0},   {10.0, 6.01, 1.0},   // 601 percent is refused
      {10.0, 0.006, 0.01}, {10.0, 0.004, 1.0},  // 0.6 -> 1, 0.4 -> 0
  };
  for (const auto& c : cases) {
    layout::TextRun run;
    run.font_size = c.size;
    run.source_horizontal_scale = c.scale;
    EXPECT_DOUBLE_EQ(ComputeRunCharacterScale(run), c.expected) << c.size << " " << c.scale;
  }
}

TEST(WordSpacing, PlannedAdvancesReproduceSourcePositions) {
  // Source advances 5 and 5 (pens 0 and 6 less the 1 pt spacing; trailing 5).
  struct Case {
    const char* name;
    double size;
    std::vector<double> planned;
    bool strict;
    bool quantised;
  };
  const Case cases[] = {
      {"exact", 10.0, {5.0, 5.0}, true, true},
      {"within 0.025", 10.0, {5.0, 5.02}, true, true},
      {"off by 0.03", 10.0, {5.0, 5.03}, false, false},
      {"wrong count", 10.0, {5.0}, false, false},
      {"negative", 10.0, {-5.0, 5.0}, false, false},
      // Size 10.3: Word sets 10.5 pt at scale 0.98; 0.98 x 5.0724 = 4.971 is
      // 0.029 from 5 but 0.0241 from 5 x (10.5 x 0.98 / 10.3) = 4.99515.
      {"quantised only", 10.3, {4.971 / 0.98, 4.971 / 0.98}, false, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto run = SpacedRun("ab", 0.0);
    run.font_size = c.size;
    // Planned advances are stored before the character scale is applied, which is why the last
    // case divides by 0.98.
    docx::EditWordState(run).target_advances = Advances(c.planned);
    EXPECT_EQ(VerifyRunTargetAdvances(run, false), c.strict);
    EXPECT_EQ(VerifyRunTargetAdvances(run, true), c.quantised);
  }
  // A space is exempt from the position check.
  auto spaced = SpacedRun("a ", 0.0);
  // The source advance of the second glyph is 5, so a planned 2 would fail by far if it were not
  // for a space.
  docx::EditWordState(spaced).target_advances = Advances({5.0, 2.0});
  EXPECT_TRUE(VerifyRunTargetAdvances(spaced, false));
}

// A run set in an optical cell has a planned advance of a full em, 10, which can't match its 5 pt
// source advance. The check therefore compares the advances kept in the cell, 5.01 against 5, and
// accepts them only while cell and run still belong together.
TEST(WordSpacing, OpticalCellsAreCheckedAsTheirSourceRun) {
  auto make = [] {
    auto run = SpacedRun("\xE3\x80\x81", 0.0);  // U+3001
    auto& g = EditGeometry(run);
    g.glyph_offsets = {0.0};
    g.glyph_count = 1;
    g.character_spacing = 0.0;
    g.glyph_width_sum = 5.0;
    run.source_horizontal_scale = 0.5;  // halved for the cell
    docx::EditWordState(run).target_advances = Advances({10.0});  // the cell glyph: one em of the Word size
    docx::EditWordState(run).target_face_bound = true;
    docx::EditWordState(run).optical_cell_marker = 1;
    auto cell = std::make_shared<docx::WordOpticalCell>();
    // Taken after the last EditGeometry call, because cell and run must point to the same geometry
    // object. Another edit of the run's geometry would separate them.
    cell->source_geometry = run.source_geometry;
    cell->target_advances = Advances({5.01});
    cell->source_family = run.font_family;
    cell->cell_family = "Cell";
    cell->text = run.text;
    // Must be twice the run's scale, 2 x 0.5 = 1, since the run carries the halved value.
    cell->horizontal_scale = 1.0;
    cell->size = 10.0;
    return std::make_pair(run, cell);
  };
  struct Case {
    const char* name;
    void (*edit)(layout::TextRun&, docx::WordOpticalCell&);
    bool accepted;
  };
  const Case cases[] = {
      {"matching cell", [](layout::TextRun&, docx::WordOpticalCell&) {}, true},
      {"source advance off",
       [](layout::TextRun&, docx::WordOpticalCell& c) { c.target_advances = Advances({5.1}); },
       false},
      {"no marker", [](layout::TextRun& r, docx::WordOpticalCell&) { docx::EditWordState(r).optical_cell_marker = 0; },
       false},
      {"not bound", [](layout::TextRun& r, docx::WordOpticalCell&) { docx::EditWordState(r).target_face_bound = false; },
       false},
      {"scale not doubled", [](layout::TextRun&, docx::WordOpticalCell& c) { c.horizontal_scale = 0.5; }, false},
      {"planned advance is not the Word size",
       [](layout::TextRun& r, docx::WordOpticalCell&) { docx::EditWordState(r).target_advances = Advances({10.1}); },
       false},
      {"another geometry",
       [](layout::TextRun&, docx::WordOpticalCell& c) {
         // The copy holds equal numbers, yet it is refused: the link is the identity of the object
         // and not its contents.
         c.source_geometry = std::make_shared<Geometry>(*c.source_geometry);
       },
       false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh pair for each case keeps one edit from reaching the next. Copying the run into the
    // pair shares its geometry pointer, so the link to the cell survives.
    auto [run, cell] = make();
    c.edit(run, *cell);
    docx::EditWordState(run).optical_cell = cell;
    EXPECT_EQ(VerifyRunTargetAdvances(run, false), c.accepted);
  }
}

// The painted face holds a snapshot of the run it was made for. The advances count as current just
// as long as run and snapshot agree, so the edits change either side after the snapshot is taken.
TEST(WordSpacing, TargetAdvanceBindingFollowsThePaintedFace) {
  auto make = [] {
    auto run = SpacedRun("ab", 0.0);
    docx::EditWordState(run).target_advances = Advances({5.0, 5.0});
    docx::EditWordState(run).target_face_bound = true;
    docx::EditWordState(run).planned_character_spacing = 1.0;
    run.source_text = std::make_shared<layout::TextRun::SourceText>();
    auto face = std::make_shared<docx::WordPaintedFace>();
    face->source_geometry = run.source_geometry;
    face->source_text = run.source_text;
    face->source_family = "Source";
    face->target_family = run.font_family;
    face->text = run.text;
    face->size = run.font_size;
    face->horizontal_scale = run.source_horizontal_scale;
    // Shares the run's pointer instead of copying the numbers. Replacing the run's advances with
    // equal ones therefore makes the binding stale.
    face->target_advances = docx::WordState(run).target_advances;
    return std::make_pair(run, face);
  };
  struct Case {
    const char* name;
    void (*edit)(layout::TextRun&, docx::WordPaintedFace&);
    bool current;
  };
  const Case cases[] = {
      {"as bound", [](layout::TextRun&, docx::WordPaintedFace&) {}, true},
      {"painting refused",
       [](layout::TextRun& r, docx::WordPaintedFace&) { docx::EditWordState(r).painting_refused = true; }, false},
      {"text changed", [](layout::TextRun& r, docx::WordPaintedFace&) { r.text = "ac"; }, false},
      {"size changed", [](layout::TextRun&, docx::WordPaintedFace& f) { f.size = 11.0; }, false},
      {"advances replaced",
       [](layout::TextRun& r, docx::WordPaintedFace&) {
         docx::EditWordState(r).target_advances = Advances({5.0, 5.0});
       },
       false},
      {"no planned spacing",
       [](layout::TextRun& r, docx::WordPaintedFace&) { docx::EditWordState(r).planned_character_spacing.reset(); },
       false},
      {"no source family", [](layout::TextRun&, docx::WordPaintedFace& f) { f.source_family.clear(); }, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto [run, face] = make();
    c.edit(run, *face);
    docx::EditWordState(run).painted_face = face;
    EXPECT_EQ(IsTargetAdvanceBindingCurrent(run), c.current);
  }
}

// The space is measured from its own start to the start of the next run, and the result is the
// amount to add to its planned width. It is negative when the planned space is too wide.
TEST(WordSpacing, TrailingSpaceReachesTheNextRun) {
  // "ab " from 0 to 20, its space 2.5 pt in the source and 2.8 pt planned.
  auto make = [] {
    auto run = SpacedRun("ab ", 0.0);
    run.width = 20.0;
    EditGeometry(run).last_glyph_width = 2.5;
    docx::EditWordState(run).target_advances = Advances({5.0, 5.0, 2.8});
    return run;
  };
  struct Case {
    const char* name;
    double next_x;
    double next_baseline;
    std::optional<double> extra;
  };
  // The space starts at 20 - 2.5 = 17.5, so a next run at 25 gives 7.5, the upper limit of 0.75 x
  // 10, which is still accepted. At 20.31 the difference is 2.81 - 2.8 = 0.01, which rounds to
  // zero twentieths and gives no value.
  const Case cases[] = {
      {"space of 7.5 pt", 25.0, 50.0, 4.7},  // round((7.5 - 2.8) x 20) / 20
      {"space of 5.5 pt", 23.0, 50.0, 2.7},
      {"above 0.75 x size", 26.0, 50.0, std::nullopt},
      {"at 0.15 x size", 19.0, 50.0, -1.3},  // 1.5 pt: round(-26) / 20
      {"below 0.15 x size", 18.9, 50.0, std::nullopt},
      {"nothing to add", 20.31, 50.0, std::nullopt},
      {"another line", 25.0, 51.0, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto next = SpacedRun("cd", c.next_x);
    EditGeometry(next).baseline_point[1] = c.next_baseline;
    const auto extra = ComputeTrailingSpaceAdjustment(make(), &next);
    // Has to stop the test on a mismatch, because the comparison below reads the expected value,
    // which may be empty.
    ASSERT_EQ(extra.has_value(), c.extra.has_value());
    if (extra) {
      EXPECT_NEAR(*extra, *c.extra, 1e-12);
    }
  }
  EXPECT_FALSE(ComputeTrailingSpaceAdjustment(make(), nullptr).has_value());
  auto no_space = make();
  no_space.text = "abc";
  auto next = SpacedRun("cd", 25.0);
  EXPECT_FALSE(ComputeTrailingSpaceAdjustment(no_space, &next).has_value());
}

// The leading word is summed glyph by glyph across runs until a space, a gap between runs or a CJK
// ideograph ends it. One missing advance makes the width unknown, not partial.
TEST(WordSpacing, LeadingWordOfASpan) {
  auto run = [](const char* text, double x, double width, std::vector<double> advances) {
    layout::TextRun r;
    r.text = text;
    r.left = x;
    r.width = width;
    r.font_size = 10.0;
    r.top = 40.0;
    // Empty advances are left unset, which is what the cases without a plan need.
    if (!advances.empty()) docx::EditWordState(r).target_advances = Advances(std::move(advances));
    return r;
  };
  struct Case {
    const char* name;
    std::vector<layout::TextRun> span;
    bool target;
    std::optional<double> width;
  };
  // Whether runs join follows from their edges: 0 + 9 meets the next run at 9, while 0 + 10 leaves
  // a gap of 10 before the run at 20.
  const std::vector<Case> cases = {
      {"word across two runs",
       {run("Hel", 0, 9, {3, 3, 3}), run("lo world", 9, 30, {2, 4, 1, 9, 9, 9, 9, 9})},
       true,
       15.0},  // 3 + 3 + 3, then "lo": 2 + 4
      {"word gap between runs ends the word",
       {run("ab", 0, 10, {5, 5}), run("cd", 20, 10, {5, 5})},
       true,
       10.0},
      {"starts with a space", {run(" ab", 0, 10, {1, 5, 5})}, true, std::nullopt},
      {"space after the first run", {run("ab", 0, 10, {5, 5}), run(" cd", 10, 10, {1, 5, 5})},
       true, 10.0},
      {"CJK ends the word after one ideograph",
       {run("\xE4\xB8\xAD\xE6\x96\x87", 0, 20, {10, 10})},
       true,
       10.0},
      {"advances do not match the text", {run("abc", 0, 10, {5, 5})}, true, std::nullopt},
      {"without target advances", {run("ab", 0, 10, {5, 5})}, false, std::nullopt},
      {"empty runs are skipped", {run("", 0, 0, {}), run("ab", 0, 10, {4, 5})}, true, 9.0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Exact comparison works here because sums of small whole numbers have no rounding error in a
    // double.
    EXPECT_EQ(MeasureSpanLeadingWord(c.span, c.target), c.width);
  }
  // The second run opens with a space, so the word is the whole first run and its fixed width of
  // 7.5 is used in place of the run width of 10.
  std::vector<layout::TextRun> fixed = {run("ab", 0, 10, {}), run(" x", 10, 5, {})};
  docx::EditWordState(fixed[0]).fixed_text_width = 7.5;
  EXPECT_EQ(MeasureSpanLeadingWord(fixed, false), 7.5);
  EXPECT_EQ(MeasureLeadingWordWidth(fixed), 7.5);
}

// An explicit baseline counts only for a run with a vertical alignment other than 0 and a baseline
// value that is set; NaN means unset.
TEST(WordSpacing, ExplicitBaselinesAndSpanPositions) {
  auto sup = SpacedRun("2", 0.0);
  sup.vertical_align = 1;
  sup.explicit_baseline = 48.0;
  EXPECT_TRUE(HasExplicitRunBaseline(sup));
  auto plain = sup;
  plain.vertical_align = 0;
  EXPECT_FALSE(HasExplicitRunBaseline(plain));
  auto unset = sup;
  unset.explicit_baseline = kNaN;
  EXPECT_FALSE(HasExplicitRunBaseline(unset));

  // The second run starts at 12, the pen advance of the first, so the span reads as one spaced
  // text.
  std::vector<layout::TextRun> span = {SpacedRun("ab", 0.0), SpacedRun("cd", 12.0)};
  EXPECT_TRUE(ValidateSpanGlyphPositions(span));
  EXPECT_FALSE(ValidateSpanGlyphPositions({}));
  docx::EditWordState(span[1]).target_face_bound = true;
  EXPECT_FALSE(ValidateSpanGlyphPositions(span));
  // Undoes the binding, so that the refusals below come from the pens alone.
  docx::EditWordState(span[1]).target_face_bound = false;
  EditGeometry(span[1]).glyph_offsets = {0.0, -1.0};
  EXPECT_FALSE(ValidateSpanGlyphPositions(span));
  // A first pen just 1e-8 from zero is already refused, although the second pen is in order again.
  EditGeometry(span[1]).glyph_offsets = {1e-8, 6.0};
  EXPECT_FALSE(ValidateSpanGlyphPositions(span));
}

}  // namespace
}  // namespace nxpdf::docx
