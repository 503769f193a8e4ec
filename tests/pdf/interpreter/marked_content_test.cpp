// Marked content: structure tags, hidden optional content and ActualText.
#include <gtest/gtest.h>

#include <string>

#include "pdf/interpreter/content_operators.h"
#include "pdf/interpreter/interpreter_fixture.h"

namespace nxpdf::test {
namespace {

using pdf::Object;

// Widths count in thousandths of the font size. At the 10-point size used below, f advances 3
// points, i 2.5 and H 7, and the expected run widths are built from these numbers.
pdf::ContentResources FontResources() {
  pdf::ContentResources resources;
  resources.fonts["F1"].widths = {{'f', 300}, {'i', 250}, {'H', 700}};
  return resources;
}

std::string Repeat(std::string_view piece, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += piece;
  return out;
}

// A run takes the tags of the structure element its MCID resolves to; a tag
// operand that no element stands behind (no MCID, an MCID the page's map does
// not hold) leaves the run untagged, also inside a resolved scope's parent.
TEST(MarkedContent, StructureTagsOnlyFromResolvedElements) {
  pdf::ContentResources resources = FontResources();
  pdf::StructureElementTag paragraph;
  paragraph.type = "P";
  paragraph.element_id = 12;
  // MCID 3 is the only entry in the map, so the 4 and 9 used in the cases resolve to nothing. The
  // dictionary operand alone must not produce a tag.
  resources.marked_content_by_mcid[3].tags = {paragraph};
  struct Case {
    const char* name;
    const char* content;
    std::vector<std::string> tags;
  };
  const Case cases[] = {
      {"an MCID that resolves", "/P <</MCID 3>> BDC (H) Tj EMC", {"P"}},
      {"a bare operand", "/Span BMC (H) Tj EMC", {}},
      {"a cell operand whose MCID points nowhere", "/TD <</MCID 4>> BDC (H) Tj EMC", {}},
      {"a header cell operand without an MCID", "/TH <<>> BDC (H) Tj EMC", {}},
      {"an unresolved operand inside a resolved scope", "/P <</MCID 3>> BDC /TD <</MCID 9>> BDC (H) Tj EMC EMC",
       {"P"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Interpreted run = Interpret(std::string("BT /F1 10 Tf ") + c.content + " ET", resources);
    ASSERT_TRUE(run.result);
    ASSERT_EQ(run.page.text_runs.size(), 1u);
    std::vector<std::string> tags;
    for (const layout::StructureTag& tag : run.page.text_runs[0].semantic_path) tags.push_back(tag.structure_type);
    EXPECT_EQ(tags, c.tags);
  }
  // The loop compares tag names only. This run checks that the element's id travels with its tag.
  const Interpreted resolved = Interpret("BT /F1 10 Tf /P <</MCID 3>> BDC (H) Tj EMC ET", resources);
  ASSERT_EQ(resolved.page.text_runs.size(), 1u);
  ASSERT_EQ(resolved.page.text_runs[0].semantic_path.size(), 1u);
  EXPECT_EQ(resolved.page.text_runs[0].semantic_path[0].element_id, 12);
}

// BeginMarkedContent is called directly with ready operands, so the scope can be examined while it
// is still open and before any text is painted. The operand's name is kept as a tag in the scope
// here, even with no structure element behind it; the test above shows that such a tag does not
// reach a run.
TEST(MarkedContent, ScopePropertiesAsOpened) {
  pdf::ContentResources resources;
  // Reached when the second operand is the name Props rather than an inline dictionary.
  resources.marked_content["Props"].alt = "from the map";
  const auto dictionary = [](std::initializer_list<std::pair<const std::string, Object>> entries) {
    return Object::MakeDictionary(pdf::PdfDictionary(entries));
  };
  struct Case {
    const char* name;
    // True opens the scope as BDC does, with a property operand; false as BMC does, with the tag
    // alone.
    bool bdc;
    std::vector<Object> operands;
    std::vector<std::string> tags;
    std::string alt;
  };
  const Case cases[] = {
      {"an artifact has no tag", false, {Object::MakeName("Artifact")}, {}, ""},
      {"a property list by name", true, {Object::MakeName("Figure"), Object::MakeName("Props")}, {"Figure"},
       "from the map"},
      {"an inline Alt", true,
       {Object::MakeName("Figure"), dictionary({{"Alt", Object::MakeString(std::string_view("inline"))}})},
       {"Figure"}, "inline"},
      {"a negative MCID and a non-string Alt are ignored", true,
       {Object::MakeName("Figure"), dictionary({{"MCID", Object::MakeInteger(-1)}, {"Alt", Object::MakeInteger(5)}})},
       {"Figure"}, ""},
      {"BDC with one operand takes it as the tag", true, {Object::MakeName("Span")}, {"Span"}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh state for each case keeps the opened scope at index 0 and stops an Alt text from one
    // case being found in the next.
    pdf::TextState state;
    layout::Page page;
    ASSERT_TRUE(pdf::BeginMarkedContent(c.bdc, c.operands, resources, state, page));
    ASSERT_EQ(state.marked_content.size(), 1u);
    const pdf::MarkedContentProperties& properties = state.marked_content[0].properties;
    std::vector<std::string> tags;
    for (const pdf::StructureElementTag& tag : properties.tags) tags.push_back(tag.type);
    EXPECT_EQ(tags, c.tags);
    // Where no usable Alt was given the lookup yields an empty string, which is what the cases
    // with an empty alt expect.
    EXPECT_EQ(pdf::FindMarkedContentAltText(state), c.alt);
  }
}

TEST(MarkedContent, ActualTextReplacesWhatTheSequencePainted) {
  const pdf::ContentResources resources = FontResources();
  // f at x 0 (width 3), i at x 10 (width 2.5): one run "fi" over both.
  const Interpreted merged =
      Interpret("BT /F1 10 Tf /Span <</ActualText (fi)>> BDC (f) Tj 1 0 0 1 10 0 Tm (i) Tj EMC ET", resources);
  ASSERT_EQ(merged.page.text_runs.size(), 1u);
  const layout::TextRun& run = merged.page.text_runs[0];
  EXPECT_EQ(run.text, "fi");
  EXPECT_DOUBLE_EQ(run.left, 0.0);
  // The replacement covers the painted extent: i starts at 10 and is 2.5 wide, so the run goes
  // from 0 to 12.5, including the gap after f.
  EXPECT_DOUBLE_EQ(run.width, 12.5);
  ASSERT_NE(run.source_geometry, nullptr);
  EXPECT_EQ(run.source_geometry->actual_text, 1);
  // Both painted pieces stay on record in the geometry although the page shows a single run.
  EXPECT_EQ(run.source_geometry->glyph_sequences.size(), 2u);
  EXPECT_DOUBLE_EQ(run.source_geometry->extent, 12.5);
  EXPECT_TRUE(run.source_geometry->glyph_offsets.empty());
  EXPECT_DOUBLE_EQ(run.source_geometry->advance, 12.5) << "from f's origin to where i ends, not f's own 3";

  // An empty ActualText removes what its own sequence painted, the f. The H painted before the
  // sequence opened has to survive.
  const Interpreted removed = Interpret("BT /F1 10 Tf (H) Tj /Span <</ActualText ()>> BDC (f) Tj EMC ET", resources);
  ASSERT_EQ(removed.page.text_runs.size(), 1u);
  EXPECT_EQ(removed.page.text_runs[0].text, "H");

  // With nothing painted between BDC and EMC there is no run to take the replacement, so x is
  // dropped. It must not land on the H that came before.
  const Interpreted nothing = Interpret("BT /F1 10 Tf (H) Tj /Span <</ActualText (x)>> BDC EMC ET", resources);
  ASSERT_EQ(nothing.page.text_runs.size(), 1u);
  EXPECT_EQ(nothing.page.text_runs[0].text, "H");
}

TEST(MarkedContent, ActualTextOverTurnedTextMeasuresAlongTheBaseline) {
  const pdf::ContentResources resources = FontResources();
  // Turned a quarter to the left: f at the origin (100, 200), i 10 points
  // further up the page. Along the baseline the pair spans 10 + 2.5 points;
  // on the page's axes the two boxes are only 3 points wide.
  const Interpreted turned = Interpret(
      "BT /F1 10 Tf /Span <</ActualText (fi)>> BDC 0 1 -1 0 100 200 Tm (f) Tj 0 1 -1 0 100 210 Tm (i) Tj EMC ET",
      resources);
  ASSERT_EQ(turned.page.text_runs.size(), 1u);
  const layout::TextRun& run = turned.page.text_runs[0];
  EXPECT_EQ(run.text, "fi");
  // The matrix 0 1 -1 0 turns text a quarter counter-clockwise in PDF space, and the layout
  // reports that turn as -90 degrees.
  EXPECT_NEAR(run.rotation, -90.0, 1e-9);
  EXPECT_NEAR(run.width, 12.5, 1e-9);
  EXPECT_NEAR(run.height, 12.0, 1e-9);
  EXPECT_NEAR(run.left, 100.0, 1e-9);
  ASSERT_NE(run.source_geometry, nullptr);
  EXPECT_NEAR(run.source_geometry->extent, 12.5, 1e-9);
  EXPECT_NEAR(run.source_geometry->origin[0], 100.0, 1e-9);

  // Painted from the top down, the frame starts at the upper piece: its
  // origin moves 10 points back along the baseline.
  const Interpreted reversed = Interpret(
      "BT /F1 10 Tf /Span <</ActualText (if)>> BDC 0 1 -1 0 100 210 Tm (i) Tj 0 1 -1 0 100 200 Tm (f) Tj EMC ET",
      resources);
  ASSERT_EQ(reversed.page.text_runs.size(), 1u);
  const layout::TextRun& back = reversed.page.text_runs[0];
  EXPECT_NEAR(back.width, 12.5, 1e-9);
  ASSERT_NE(back.source_geometry, nullptr);
  // Painting order must not matter: the i at 210 comes first here, but the frame still begins at
  // the f at 200, just as in the run painted from the bottom up.
  EXPECT_NEAR(back.source_geometry->origin[1] - turned.page.text_runs[0].source_geometry->origin[1], 0.0, 1e-9);
  EXPECT_NEAR(turned.page.text_runs[0].source_geometry->advance, 12.5, 1e-9);
  EXPECT_NEAR(back.source_geometry->advance, 12.5, 1e-9) << "measured from the moved origin";

  // Pieces turned by different angles have no common frame: the page-axis
  // union stays (f turned at x 0, i upright at x 20: 0 .. 22.5).
  const Interpreted mixed = Interpret(
      "BT /F1 10 Tf /Span <</ActualText (fi)>> BDC 0 1 -1 0 0 200 Tm (f) Tj 1 0 0 1 20 200 Tm (i) Tj EMC ET",
      resources);
  ASSERT_EQ(mixed.page.text_runs.size(), 1u);
  EXPECT_NEAR(mixed.page.text_runs[0].width, 22.5, 1e-9);
}

TEST(MarkedContent, HiddenContentPaintsNothing) {
  // The form's own stream holds no marked content, so it can only be hidden through the scope that
  // is open around its Do operator.
  pdf::ContentResources resources = FontResources();
  resources.marked_content["Off"].visible = false;
  resources.forms["Fm"] = MakeForm("0 0 10 10 re f");
  // Text, a form and a filled path all sit inside the hidden scope, one for each way of painting.
  // The same form is painted again after EMC to show that visibility comes back; had anything
  // leaked, there would be a run or more than one shape.
  const Interpreted run =
      Interpret("/OC /Off BDC BT /F1 10 Tf (H) Tj ET /Fm Do 0 0 5 5 re f EMC /Fm Do", resources);
  ASSERT_TRUE(run.result);
  EXPECT_TRUE(run.page.text_runs.empty());
  ASSERT_EQ(run.page.shapes.size(), 1u);  // only the form painted after EMC
}

TEST(MarkedContent, NestingLimitAndUnmatchedEnds) {
  // Exactly 256 open scopes are still accepted. One more makes the whole stream fail with an
  // error, not just a warning.
  EXPECT_TRUE(Interpret(Repeat("/P BMC ", 256) + Repeat("EMC ", 256)).result);
  const Interpreted deep = Interpret(Repeat("/P BMC ", 257));
  EXPECT_EQ(deep.result.code(), core::LimitExceeded);
  EXPECT_EQ(deep.result.message(), "PDF marked-content nesting exceeds the limit");
  // Surplus end operators are tolerated, and each one is reported: two EMC give two equal
  // warnings, not one merged entry.
  const Interpreted unmatched = Interpret("EMC EMC");
  EXPECT_EQ(CountOf(unmatched.page.warnings, "Ignoring unmatched PDF marked-content end operator"), 2);
}

}  // namespace
}  // namespace nxpdf::test
