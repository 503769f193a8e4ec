// Source text of runs: attachment, slices of a run's text inside it, and the
// UTF-8 helpers. Expected offsets are counted by hand from the byte forms
// written in each case.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>

#include "layout/analysis/source_text.h"

namespace nxpdf::layout {
namespace {

// Fields other than the text keep TextRun's defaults, so each test sets just the ones its result
// depends on; source_text and source_geometry stay null until a test assigns them.
TextRun RunWithText(std::string text) {
  TextRun run;
  run.text = std::move(text);
  return run;
}

// Fills the text alone. The pointer comes back shared and to const, so tests can compare pointers
// to tell whether a run or slice refers to this same object rather than to an equal copy.
std::shared_ptr<const TextRun::SourceText> Source(std::string text) {
  auto source = std::make_shared<TextRun::SourceText>();
  source->text = std::move(text);
  return source;
}

// The defaults describe horizontal text that does not come from ActualText, the one form for which
// the tests below expect glyph ranges. The font name differs from the families set on the runs, so
// a family taken from the geometry would show up as a failure.
std::shared_ptr<const TextRun::SourceGeometry> Geometry(std::uint64_t glyphs, bool vertical = false,
                                                        bool actual_text = false) {
  auto geometry = std::make_shared<TextRun::SourceGeometry>();
  geometry->glyph_count = glyphs;
  geometry->vertical = vertical;
  geometry->actual_text = actual_text;
  geometry->font_name = "Helvetica-Bold";
  return geometry;
}

// The three loose runs cover the three starting states: no geometry, with a geometry, and source
// text already attached. Runs inside paragraphs and table cells must stay without source text.
TEST(AttachRunSourceText, RecordsEachLooseRunOnceAndLeavesOthers) {
  Page page;
  TextRun plain = RunWithText("Total");
  plain.font_family = "Calibri";
  plain.paint_order = 7;
  plain.left = 12.5;
  plain.width = 30.25;
  TextRun measured = RunWithText("Sum");
  measured.font_family = "Arial";
  measured.paint_order = 9;
  measured.source_geometry = Geometry(3);
  TextRun earlier = RunWithText("now changed");
  // This text differs from the run's current "now changed", and the pointer is kept so that the
  // check further down proves identity: an attached source is neither replaced nor rebuilt from
  // the present text.
  const auto kept = Source("as first seen");
  earlier.source_text = kept;
  // The runs are copied into the page here. From this point the locals are stale, and the results
  // have to be read through page.text_runs.
  page.text_runs = {plain, measured, earlier};
  page.paragraphs.emplace_back().runs.push_back(RunWithText("in a paragraph"));
  page.tables.emplace_back().cells.emplace_back().runs.push_back(RunWithText("in a cell"));

  AttachRunSourceText(page, 4);
  // A borrowed pointer, valid as long as the run in page.text_runs keeps its source. It is held on
  // to so the second attachment can be checked for leaving the same object in place.
  const TextRun::SourceText* first = page.text_runs[0].source_text.get();
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->page_index, 4u);
  EXPECT_EQ(first->operation, 7u);
  EXPECT_EQ(first->text, "Total");
  EXPECT_EQ(first->font_family, "Calibri");
  EXPECT_EQ(first->left, 12.5);
  EXPECT_EQ(first->width, 30.25);
  EXPECT_EQ(first->geometry, nullptr);
  const TextRun::SourceText* second = page.text_runs[1].source_text.get();
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(second->operation, 9u);
  // The geometry holds the PDF font name, not a Word family.
  EXPECT_EQ(second->font_family, "Arial");
  EXPECT_EQ(second->geometry, page.text_runs[1].source_geometry);
  EXPECT_EQ(page.text_runs[2].source_text, kept);
  EXPECT_EQ(page.paragraphs[0].runs[0].source_text, nullptr);
  EXPECT_EQ(page.tables[0].cells[0].runs[0].source_text, nullptr);

  // A second attachment, even with another index, changes nothing.
  page.text_runs[0].text = "Totals";
  // The run now reads "Totals" and the index is 5, yet the record must still hold "Total". Source
  // text is a snapshot from the first attachment and does not follow later edits of the run.
  AttachRunSourceText(page, 5);
  EXPECT_EQ(page.text_runs[0].source_text.get(), first);
  EXPECT_EQ(first->text, "Total");
  EXPECT_EQ(page.text_runs[1].source_text.get(), second);

  Page empty;
  AttachRunSourceText(empty, 0);
  EXPECT_TRUE(empty.text_runs.empty());
}

TEST(SliceSourceText, MatchesAndLocationsTable) {
  // "Grüße Welt": G r ü(2 bytes) ß(2 bytes) e space = 8 bytes, 6 code points
  // before "Welt".
  const std::string greeting = "Gr\xC3\xBC\xC3\x9F" "e Welt";
  // Ranges are half-open. When located is true they count from the start of the source; for a
  // match that is not located they run from 0 to the length of the matched text; without a match
  // they are all zero.
  struct Case {
    const char* what;
    std::string run_text;
    std::optional<std::string> source;
    std::string request;
    SourceTextMatch match;
    bool located;
    std::uint64_t byte_begin, byte_end, cp_begin, cp_end;
  };
  using M = SourceTextMatch;
  // A location needs exactly one occurrence. "aa" begins at bytes 0 and 1 of "aaa", so overlapping
  // hits count and the place is ambiguous; an empty run fits at several places in "ab" but at just
  // one in an empty source. "Welt" after the 8-byte, 6-code-point prefix gives bytes 8..12 and
  // code points 6..10. An empty request against a non-empty run is NoMatch, neither a prefix nor
  // white space.
  const Case cases[] = {
      {"whole run, unchanged", "ab", "ab", "ab", M::Exact, true, 0, 2, 0, 2},
      {"prefix before spaces", "ab  ", "ab  ", "ab", M::PrefixThenWhiteSpace, true, 0, 2, 0, 2},
      {"prefix before NBSP and ideographic space", "ab\xC2\xA0\xE3\x80\x80", "ab\xC2\xA0\xE3\x80\x80", "ab",
       M::PrefixThenWhiteSpace, true, 0, 2, 0, 2},
      {"white space request", "ab", "ab", " ", M::WhiteSpaceOnly, false, 0, 0, 0, 0},
      {"empty request", "ab", "ab", "", M::NoMatch, false, 0, 0, 0, 0},
      {"empty run, empty request", "", "", "", M::Exact, true, 0, 0, 0, 0},
      {"empty run in a non-empty source", "", "ab", "", M::Exact, false, 0, 0, 0, 0},
      {"other text", "ab", "ab", "x", M::NoMatch, false, 0, 0, 0, 0},
      {"prefix followed by a letter", "abc", "abc", "ab", M::NoMatch, false, 0, 0, 0, 0},
      {"overlapping twice", "aa", "aaa", "aa", M::Exact, false, 0, 2, 0, 2},
      {"once after multi-byte text", "Welt", greeting, "Welt", M::Exact, true, 8, 12, 6, 10},
      {"no source text", "Welt", std::nullopt, "Welt", M::Exact, false, 0, 4, 0, 4},
      {"absent from the source", "xyz", "abc", "xyz", M::Exact, false, 0, 3, 0, 3},
      {"longer than the source", "abcd", "abc", "abcd", M::Exact, false, 0, 4, 0, 4},
      {"multi-byte request", "\xC3\xBC\xC3\x9F", greeting, "\xC3\xBC\xC3\x9F", M::Exact, true, 2, 6, 2, 4},
  };
  for (const Case& c : cases) {
    TextRun run = RunWithText(c.run_text);
    // A nullopt leaves the pointer null, which is a different case from a source whose text is
    // empty.
    if (c.source) run.source_text = Source(*c.source);
    const SourceTextSlice slice = SliceSourceText(run, c.request);
    EXPECT_EQ(slice.match, c.match) << c.what;
    EXPECT_EQ(slice.source_text, run.source_text) << c.what;  // whatever the outcome
    EXPECT_EQ(slice.located, c.located) << c.what;
    EXPECT_EQ(slice.byte_begin, c.byte_begin) << c.what;
    EXPECT_EQ(slice.byte_end, c.byte_end) << c.what;
    EXPECT_EQ(slice.code_point_begin, c.cp_begin) << c.what;
    EXPECT_EQ(slice.code_point_end, c.cp_end) << c.what;
    EXPECT_FALSE(slice.glyph_begin.has_value()) << c.what;  // no geometry
    // Being matched does not imply being located: "aa" in "aaa" is Exact and counts as matched
    // although its place is unknown.
    EXPECT_EQ(IsSourceTextSliceMatched(slice), c.match == M::Exact || c.match == M::PrefixThenWhiteSpace) << c.what;
  }
}

// A glyph range is given when glyphs can be paired one to one with code points. The glyph count is
// held against the whole run, not the request: three glyphs would cover "ab", but the run has four
// code points, so no range results.
TEST(SliceSourceText, GlyphRangeOnlyWithAGeometryThatMapsEveryCodePoint) {
  struct Case {
    const char* what;
    std::shared_ptr<const TextRun::SourceGeometry> geometry;
    // An empty value means that both ends of the range are expected to be absent; when present,
    // the range begins at 0 because the request is a prefix of the run.
    std::optional<std::uint64_t> glyph_end;
  };
  // The run "ab  " has four code points; the request "ab" two.
  const Case cases[] = {
      {"complete", Geometry(4), 2},
      {"one glyph of vertical writing", Geometry(4, true), std::nullopt},
      {"text from ActualText", Geometry(4, false, true), std::nullopt},
      {"fewer glyphs than code points", Geometry(3), std::nullopt},
      {"no geometry", nullptr, std::nullopt},
  };
  for (const Case& c : cases) {
    TextRun run = RunWithText("ab  ");
    // No source text is attached here, so the glyph range must not depend on locating the run.
    // Glyph indices count from the start of the run, not of the source.
    run.source_geometry = c.geometry;
    const SourceTextSlice slice = SliceSourceText(run, "ab");
    EXPECT_EQ(slice.match, SourceTextMatch::PrefixThenWhiteSpace) << c.what;
    EXPECT_EQ(slice.glyph_begin, c.glyph_end ? std::optional<std::uint64_t>(0) : std::nullopt) << c.what;
    EXPECT_EQ(slice.glyph_end, c.glyph_end) << c.what;
  }
}

// The begin and end passed in are byte offsets into the run's own text, while the byte and code
// point ranges that come back are shifted by where the outer slice lies in the source. Glyph
// ranges stay relative to the run.
TEST(SliceTextRun, NarrowsOnCharacterBoundariesOnly) {
  // "aüb" inside "xaüb": located at byte 1, code point 1; ü is bytes 1..2 of
  // the run's text.
  TextRun run = RunWithText("a\xC3\xBC" "b");
  // The literal is split because a hex escape takes in all hex digits that follow, and "b" is one;
  // joined up, it would no longer spell ü followed by b.
  run.source_text = Source("xa\xC3\xBC" "b");
  run.source_geometry = Geometry(3);
  // This slice is the base for all rows below. The checks after it are assertions because the
  // expected numbers mean nothing unless it starts at byte 1 and carries three glyphs.
  const SourceTextSlice whole = SliceSourceText(run, run.text);
  ASSERT_TRUE(whole.located);
  ASSERT_EQ(whole.byte_begin, 1u);
  ASSERT_EQ(whole.glyph_end, std::optional<std::uint64_t>(3));

  struct Case {
    std::uint64_t begin, end;
    bool accepted;
    std::uint64_t byte_begin, byte_end, cp_begin, cp_end, glyph_begin, glyph_end;
  };
  // For 1..3 the bytes become 1+1=2 and 1+3=4. One code point precedes ü in the run, so code
  // points are 1+1=2 to 3 and glyphs 1 to 2. In the reversed row both 3 and 1 are character
  // boundaries, so the order alone causes the rejection.
  const Case cases[] = {
      {1, 3, true, 2, 4, 2, 3, 1, 2},  // "ü"
      {0, 4, true, 1, 5, 1, 4, 0, 3},  // all of it: end at the text's length
      {3, 4, true, 4, 5, 3, 4, 2, 3},  // "b"
      {2, 4, false, 0, 0, 0, 0, 0, 0},  // begins inside ü
      {0, 2, false, 0, 0, 0, 0, 0, 0},  // ends inside ü
      {3, 1, false, 0, 0, 0, 0, 0, 0},  // reversed
      {0, 5, false, 0, 0, 0, 0, 0, 0},  // past the end
  };
  for (const Case& c : cases) {
    const SourceTextSlice slice = SliceTextRun(whole, run.text, c.begin, c.end);
    // A refused range drops the source pointer too, unlike SliceSourceText, which keeps it even
    // for NoMatch. The zeros in these rows are placeholders and are not compared.
    if (!c.accepted) {
      EXPECT_EQ(slice.match, SourceTextMatch::NoMatch) << c.begin << ".." << c.end;
      EXPECT_EQ(slice.source_text, nullptr) << c.begin << ".." << c.end;
      EXPECT_FALSE(slice.glyph_begin.has_value());
      continue;
    }
    EXPECT_EQ(slice.match, SourceTextMatch::Exact);
    EXPECT_EQ(slice.source_text, run.source_text);
    EXPECT_TRUE(slice.located);
    EXPECT_EQ(slice.byte_begin, c.byte_begin) << c.begin << ".." << c.end;
    EXPECT_EQ(slice.byte_end, c.byte_end) << c.begin << ".." << c.end;
    EXPECT_EQ(slice.code_point_begin, c.cp_begin) << c.begin << ".." << c.end;
    EXPECT_EQ(slice.code_point_end, c.cp_end) << c.begin << ".." << c.end;
    EXPECT_EQ(slice.glyph_begin, std::optional<std::uint64_t>(c.glyph_begin));
    EXPECT_EQ(slice.glyph_end, std::optional<std::uint64_t>(c.glyph_end));
  }

  // Unmatched slices come back unchanged; one without glyphs keeps none.
  const SourceTextSlice space = SliceSourceText(run, " ");
  ASSERT_EQ(space.match, SourceTextMatch::WhiteSpaceOnly);
  // The range 0..1 is valid for " ", so a byte_end still at 0 shows that the slice was passed
  // through and not narrowed.
  const SourceTextSlice same = SliceTextRun(space, " ", 0, 1);
  EXPECT_EQ(same.match, SourceTextMatch::WhiteSpaceOnly);
  EXPECT_EQ(same.source_text, run.source_text);
  EXPECT_EQ(same.byte_end, 0u);
  run.source_geometry = nullptr;
  // The base slice is made anew because the one above already holds its glyph range; clearing the
  // run's geometry would not change it. The byte offset is still 1+3=4, so narrowing works without
  // glyphs.
  const SourceTextSlice plain = SliceTextRun(SliceSourceText(run, run.text), run.text, 3, 4);
  EXPECT_EQ(plain.byte_begin, 4u);
  EXPECT_FALSE(plain.glyph_begin.has_value());
  EXPECT_FALSE(plain.glyph_end.has_value());
}

TEST(Utf8TextHelpers, ComplexShapingAndCodePointCounts) {
  struct Shaping {
    const char* what;
    const char* text;
    bool complex;
  };
  // One such code point anywhere is enough, even after a plain letter as in the first row. The Lao
  // row is the code point right after the Thai block, which pins the upper end of that range.
  const Shaping shaping[] = {
      {"e + combining acute U+0301", "e\xCC\x81", true},
      {"Hebrew alef U+05D0", "\xD7\x90", true},
      {"Arabic alef U+0627", "\xD8\xA7", true},
      {"Thai ko kai U+0E01", "\xE0\xB8\x81", true},
      {"zero width joiner U+200D", "a\xE2\x80\x8D", true},
      {"combining ring U+20D8 (symbols)", "\xE2\x83\x98", true},
      {"combining dotted grave U+1DC0", "\xE1\xB7\x80", true},
      {"Lao U+0E80, past the range", "\xE0\xBA\x80", false},
      {"Latin", "Hello, world", false},
      {"Greek alpha U+03B1", "\xCE\xB1", false},
      {"CJK U+4E2D", "\xE4\xB8\xAD", false},
      {"empty", "", false},
  };
  for (const Shaping& c : shaping) EXPECT_EQ(NeedsComplexShaping(c.text), c.complex) << c.what;

  struct Count {
    std::string text;
    std::uint64_t code_points;
  };
  // The lead byte decides how far to step, and the step stops at the end of the text. In "a" plus
  // E2 the lone byte announces three bytes but still counts as one, giving 2. Counting the bytes
  // that are not continuation bytes would give 0 for the last row instead of 1.
  const Count counts[] = {
      {"", 0},
      {"abc", 3},
      {"\xC3\xA9", 1},                 // é
      {"\xE2\x82\xAC" "5", 2},         // € 5
      {"\xF0\x9F\x98\x80", 1},         // one emoji of four bytes
      {"a\xE2", 2},                    // a lone lead byte at the end
      {"\x80\x80", 1},                 // a stray continuation byte steps two
  };
  for (const Count& c : counts) EXPECT_EQ(CountUtf8CodePoints(c.text), c.code_points) << c.text;

  // White space: ASCII space and tab to carriage return, and the Unicode
  // spaces written in UTF-8 (no-break, en quad to hair, ideographic).
  struct Space {
    std::string text;
    bool white;
  };
  // Each character has to be white space, so a letter at either end fails the text, and an empty
  // text passes. U+00A1 shares its first byte with U+00A0, and the cut sequence is the start of
  // U+2003, so a decision on leading bytes alone would get both wrong.
  const Space spaces[] = {
      {"", true},
      {" \t\r\n\v\f", true},
      {"\xC2\xA0", true},                    // U+00A0
      {" \xE2\x80\x83 ", true},             // U+2003 between spaces
      {"\xE3\x80\x80", true},               // U+3000
      {"  x", false},
      {"x  ", false},
      {" \x7F", false},                      // DEL is no space
      {"\xC2\xA1", false},                   // U+00A1
      {"\xE2\x80\x8B", false},              // U+200B zero width space paints nothing but is no space
      {"\xE2\x80", false},                   // a cut sequence
  };
  for (const Space& c : spaces) EXPECT_EQ(IsWhiteSpaceOnly(c.text), c.white) << c.text;
}

}  // namespace
}  // namespace nxpdf::layout
