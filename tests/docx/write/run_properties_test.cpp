/*
 * Each test builds a text run in memory, writes it with WriteTextRun, wraps the output as a small
 * document and parses it back, so the expectations concern the XML a reader sees and not the raw
 * string. Most tests go through Runs, which uses a fresh stream for each call, and many drive it
 * from a table of cases whose name is attached to every failure. OrderProblem checks alongside the
 * values that the properties come in schema order. The last test calls WriteTextRun directly,
 * because it needs one plan shared by two streams to see what the first write leaves behind.
 */
#include "docx/write/run_properties.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "docx/write/word_xml_stream.h"
#include "drawing_xpath.h"
#include "parsed_xml.h"
#include "schema_sequences.h"

namespace nxpdf::docx {
namespace {

using testing::ParsedXml;

// Leaves w:document and w:p open for Wrap to close. Both prefixes are declared here so that w and
// w14 names in a bare run resolve to their namespaces when parsed.
constexpr const char* kRoot =
    "<w:document xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\" "
    "xmlns:w14=\"http://schemas.microsoft.com/office/word/2010/wordml\"><w:p>";

// Wraps written runs in a paragraph of a document so libxml2 reads them with
// their namespaces.
std::string Wrap(const std::string& runs) { return std::string(kRoot) + runs + "</w:p></w:document>"; }

// The text is passed apart from run.text, so a test can write something other than what the run
// holds. The default options object lives until the call ends, which is long enough because its
// address is only used inside it. No plan is attached to the stream.
std::string Runs(const layout::TextRun& run, std::string_view text, const NaturalTextRun& options = {},
                 bool baseline_allowed = false, double spacing = 0.0) {
  WordXmlStream stream;
  WriteTextRun(stream, run, text, 0.0, 0, spacing, baseline_allowed, &options);
  return Wrap(stream.str());
}

// The top of 100 and the size matter to the baseline cases, which work out their expected shift
// from both.
layout::TextRun Plain(double size = 12.0) {
  layout::TextRun run;
  run.text = "Text";
  run.font_family = "Times New Roman";
  run.font_size = size;
  run.top = 100.0;
  return run;
}

// Each pair is the image of one text axis. In the cases below, upright text has a positive a and a
// negative d, and a non-zero c shears it.
std::shared_ptr<const layout::TextRun::SourceGeometry> Matrix(double a, double b, double c, double d) {
  auto geometry = std::make_shared<layout::TextRun::SourceGeometry>();
  geometry->x_axis = {a, b};
  geometry->y_axis = {c, d};
  return geometry;
}

// ParsedXml binds no w14 prefix, so a raw w14 query would fail to evaluate and read as no match,
// which would also satisfy a zero count. Queries for w14 nodes therefore pass through here. The
// result is a temporary, so its c_str() is good only within the same full expression.
std::string W14(std::string_view path) { return testing::DrawingXPath(path); }

// Gathers the order violations of all runs into one string, so a failure names each of them. Empty
// means no violation was found, which is also the answer for a document without runs.
std::string OrderProblem(const ParsedXml& xml) {
  std::string problems;
  const std::size_t runs = xml.Count("//w:r");
  for (std::size_t i = 1; i <= runs; ++i) {
    // XPath positions start at 1. The parentheses number the runs across the whole document;
    // without them the index would apply within each parent. The w:* step leaves the w14 children
    // out of the comparison.
    const std::string path = "(//w:r)[" + std::to_string(i) + "]/w:rPr/w:*";
    const std::string problem = testing::SchemaOrderViolation(xml.Names(path.c_str()), testing::kRunProperties);
    if (!problem.empty()) problems += problem + "; ";
  }
  return problems;
}

TEST(RunProperties, HandBuiltRunReadsBack) {
  layout::TextRun run = Plain(10.25);
  // The ampersand has to be escaped in the attribute for the part to parse, and the parser gives
  // it back as a plain character.
  run.font_family = "A&B Sans";
  run.bold = true;
  run.italic = true;
  run.underline = true;
  run.strikethrough = true;
  run.fill_color = {255, 128, 0};
  run.language = "de-DE";
  run.has_shading = true;
  run.shading_color = {1, 2, 3};
  run.has_run_border = true;
  run.run_border_width = 0.5;
  run.run_border_color = {0x10, 0x20, 0xAB};
  run.vertical_align = 1;
  const ParsedXml xml(Runs(run, run.text, {}, false, 1.5));
  ASSERT_TRUE(xml.ok()) << xml.error();
  EXPECT_EQ(OrderProblem(xml), "");
  // All four script slots must name the font, or characters of the slot left out would fall back
  // to another one.
  for (const char* slot : {"ascii", "hAnsi", "eastAsia", "cs"}) {
    EXPECT_EQ(xml.Value((std::string("//w:rFonts/@w:") + slot).c_str()), "A&B Sans") << slot;
  }
  // 10.25 pt is 20.5 half-points, rounded to 21; 2050 / 21 = 97.6 -> 98 %.
  EXPECT_EQ(xml.Value("//w:sz/@w:val"), "21");
  EXPECT_EQ(xml.Value("//w:szCs/@w:val"), "21");
  EXPECT_EQ(xml.Value("//w:w/@w:val"), "98");
  // 1.5 pt of character spacing is 30 twips.
  EXPECT_EQ(xml.Value("//w:spacing/@w:val"), "30");
  EXPECT_EQ(xml.Count("//w:b"), 1u);
  EXPECT_EQ(xml.Count("//w:i"), 1u);
  // The text is Latin, so bold appears only as w:b, without its complex script twin.
  EXPECT_EQ(xml.Count("//w:bCs"), 0u);
  EXPECT_EQ(xml.Count("//w:strike"), 1u);
  EXPECT_EQ(xml.Value("//w:u/@w:val"), "single");
  EXPECT_EQ(xml.Value("//w:color/@w:val"), "FF8000");
  EXPECT_EQ(xml.Value("//w:shd/@w:fill"), "010203");
  EXPECT_EQ(xml.Value("//w:bdr/@w:color"), "1020AB");
  // Border widths are in eighths of a point: 0.5 x 8 = 4.
  EXPECT_EQ(xml.Value("//w:bdr/@w:sz"), "4");
  EXPECT_EQ(xml.Value("//w:vertAlign/@w:val"), "superscript");
  EXPECT_EQ(xml.Value("//w:lang/@w:bidi"), "de-DE");
  EXPECT_EQ(xml.Count(W14("//w14:textFill").c_str()), 0u);
  EXPECT_EQ(xml.Value("//w:t"), "Text");
}

TEST(RunProperties, SizesScalesBordersAndShifts) {
  struct Case {
    const char* name;
    double size;
    double horizontal_scale;
    double border;
    std::optional<std::int64_t> position;
    std::optional<double> explicit_baseline;
    const char* sz;
    const char* w;
    const char* bdr;
    const char* shift;
  };
  // Size 0.2 pt is 0.4 half-points, which would round to 0 and is held at 1; the scale 100 x 0.2 /
  // 0.5 = 40 % makes up for it. A 20 pt border would be 160 eighths and stops at 96, while 0.1 pt
  // would be 0.8 and is lifted to 2. Position values are held within 3168 half-points either way.
  const Case cases[] = {
      {"tiny run keeps one half-point", 0.2, 1.0, 0.0, {}, {}, "1", "40", "<none>", "<none>"},
      {"whole half-points need no scale", 12.0, 1.0, 0.0, {}, {}, "24", "<none>", "<none>", "<none>"},
      {"narrowed by the matrix", 12.0, 0.8, 0.0, {}, {}, "24", "80", "<none>", "<none>"},
      {"scale beyond 600 % is dropped", 12.0, 7.0, 0.0, {}, {}, "24", "<none>", "<none>", "<none>"},
      {"thick border stops at 12 pt", 12.0, 1.0, 20.0, {}, {}, "24", "<none>", "96", "<none>"},
      {"hairline border at the least", 12.0, 1.0, 0.1, {}, {}, "24", "<none>", "2", "<none>"},
      {"position clamped upward", 12.0, 1.0, 0.0, 5000, {}, "24", "<none>", "<none>", "3168"},
      {"position clamped downward", 12.0, 1.0, 0.0, -5000, {}, "24", "<none>", "<none>", "-3168"},
      // top 100 + 0.82 x 10 = 108.2; raised 5 pt is -10 half-points.
      {"explicit baseline raised", 10.0, 1.0, 0.0, {}, 103.2, "20", "<none>", "<none>", "-10"},
      {"explicit baseline far below", 10.0, 1.0, 0.0, {}, 1e12, "20", "<none>", "<none>", "3168"},
  };
  for (const Case& c : cases) {
    layout::TextRun run = Plain(c.size);
    run.source_horizontal_scale = c.horizontal_scale;
    run.has_run_border = c.border > 0.0;
    run.run_border_width = c.border;
    run.explicit_baseline = c.explicit_baseline;
    run.vertical_align = 2;  // loses to any baseline shift
    NaturalTextRun options;
    options.baseline_shift = c.position;
    const ParsedXml xml(Runs(run, "x", options, true));
    ASSERT_TRUE(xml.ok()) << c.name << ": " << xml.error();
    EXPECT_EQ(OrderProblem(xml), "") << c.name;
    EXPECT_EQ(xml.Value("//w:sz/@w:val"), c.sz) << c.name;
    EXPECT_EQ(xml.Value("//w:w/@w:val"), c.w) << c.name;
    EXPECT_EQ(xml.Value("//w:bdr/@w:sz"), c.bdr) << c.name;
    EXPECT_EQ(xml.Value("//w:position/@w:val"), c.shift) << c.name;
    // Exactly one of the two is expected: w:vertAlign when no shift is written, w:position
    // otherwise.
    EXPECT_EQ(xml.Count("//w:vertAlign"), std::string(c.shift) == "<none>" ? 1u : 0u) << c.name;
  }
}

TEST(RunProperties, BaselineShiftOnlyWhereAllowed) {
  layout::TextRun run = Plain(10.0);
  run.explicit_baseline = 103.2;
  EXPECT_EQ(ParsedXml(Runs(run, "x", {}, false)).Count("//w:position"), 0u);
  // The same run does give a position here, so the zero above comes from the flag alone.
  EXPECT_EQ(ParsedXml(Runs(run, "x", {}, true)).Count("//w:position"), 1u);
}

TEST(RunProperties, SyntheticItalicFromShearedMatrix) {
  struct Case {
    const char* name;
    double a, b, c, d;
    bool italic;
  };
  // The slant is judged by c against the length of d. Ratios of 0.1405 and 0.364, about the
  // tangents of 8 and 20 degrees, still count as italic, while 0.13 and 0.4 do not. Any tilt of
  // the baseline, a flip of either axis or a non-finite entry rules it out.
  const Case cases[] = {
      {"12 degree slant", 10, 0, 2, -10, true},
      {"just under 8 degrees", 10, 0, 1.3, -10, false},
      {"lower bound", 10, 0, 1.405, -10, true},
      {"upper bound", 10, 0, 3.64, -10, true},
      {"steeper than 20 degrees", 10, 0, 4, -10, false},
      {"left-leaning", 10, 0, -2, -10, false},
      {"rotated baseline", 10, 0.5, 2, -10, false},
      {"mirrored", -10, 0, 2, -10, false},
      {"upside down", 10, 0, 2, 10, false},
      {"not finite", 10, 0, std::numeric_limits<double>::infinity(), -10, false},
  };
  for (const Case& c : cases) {
    layout::TextRun run = Plain();
    run.source_geometry = Matrix(c.a, c.b, c.c, c.d);
    // The run never sets italic itself, so a w:i can only come from the matrix.
    const ParsedXml xml(Runs(run, "x"));
    ASSERT_TRUE(xml.ok()) << c.name;
    EXPECT_EQ(xml.Count("//w:i"), c.italic ? 1u : 0u) << c.name;
  }
}

TEST(RunProperties, ComplexScriptRuns) {
  struct Case {
    const char* name;
    std::string text;
    std::string language;
    // Left unset, the writer decides from the run; a value replaces that decision.
    std::optional<bool> override_verdict;
    bool rtl;
    bool cs;
  };
  // The Arabic row holds only digits, so its language tag is what makes it right-to-left. The
  // forced row shows that w:cs and w:rtl are separate: the override turns on complex formatting
  // but not the direction.
  const std::vector<Case> cases = {
      {"Latin", "abc", "en", {}, false, false},
      {"Arabic language tag", "123", "ar-EG", {}, true, true},
      {"Hebrew letters", "\xD7\x90\xD7\x91", "", {}, true, true},
      {"forced complex", "abc", "", true, false, true},
  };
  for (const Case& c : cases) {
    layout::TextRun run = Plain();
    run.text = c.text;
    run.language = c.language;
    // Both styles are on so that complex runs have something to repeat in w:bCs and w:iCs.
    run.bold = true;
    run.italic = true;
    NaturalTextRun options;
    options.complex_override = c.override_verdict;
    const ParsedXml xml(Runs(run, c.text, options));
    ASSERT_TRUE(xml.ok()) << c.name;
    EXPECT_EQ(OrderProblem(xml), "") << c.name;
    EXPECT_EQ(xml.Count("//w:rtl"), c.rtl ? 1u : 0u) << c.name;
    EXPECT_EQ(xml.Count("//w:cs"), c.cs ? 1u : 0u) << c.name;
    EXPECT_EQ(xml.Count("//w:bCs"), c.cs ? 1u : 0u) << c.name;
    EXPECT_EQ(xml.Count("//w:iCs"), c.cs ? 1u : 0u) << c.name;
  }
}

TEST(RunProperties, GlyphFillAndOutline) {
  struct Case {
    const char* name;
    bool fill;
    double fill_alpha;
    std::vector<double> dashes;
    std::uint32_t join;
    std::uint32_t cap;
    const char* fill_kind;  // none, solid or noFill
    const char* fill_alpha_value;
    const char* dash;
    const char* join_name;
    const char* cap_name;
  };
  // An opaque fill needs no w14:textFill. A missing fill and a fill of alpha 0 both become noFill.
  // Between them, the alpha is written times 100000, so 0.5 gives 50000. The rows also run through
  // the codes 0, 1 and 2 for join and cap, and through dash arrays of none, equal, short-then-long
  // and three entries.
  const std::vector<Case> cases = {
      {"opaque, solid stroke", true, 1.0, {}, 0, 0, "none", "<none>", "solid", "miter", "flat"},
      {"half transparent", true, 0.5, {3, 3}, 1, 1, "solid", "50000", "dash", "round", "rnd"},
      {"stroked only", false, 1.0, {1, 3}, 2, 2, "noFill", "<none>", "dot", "bevel", "sq"},
      {"invisible fill", true, 0.0, {1, 2, 3}, 0, 0, "noFill", "<none>", "dashDot", "miter", "flat"},
  };
  for (const Case& c : cases) {
    layout::TextRun run = Plain();
    run.has_fill = c.fill;
    run.fill_alpha = c.fill_alpha;
    run.fill_color = {0, 0, 255};
    run.has_stroke = true;
    run.stroke_color = {255, 0, 0};
    run.stroke_width = 1.0;
    run.stroke_alpha = 0.25;
    run.stroke_dashes = c.dashes;
    run.stroke_join = c.join;
    run.stroke_cap = c.cap;
    run.miter_limit = 4.0;
    const ParsedXml xml(Runs(run, "x"));
    ASSERT_TRUE(xml.ok()) << c.name << ": " << xml.error();
    EXPECT_EQ(OrderProblem(xml), "") << c.name;
    // 1 pt is 12700 EMU.
    EXPECT_EQ(xml.Value(W14("//w14:textOutline/@w14:w").c_str()), "12700") << c.name;
    EXPECT_EQ(xml.Value(W14("//w14:textOutline/@w14:cap").c_str()), c.cap_name) << c.name;
    EXPECT_EQ(xml.Value(W14("//w14:textOutline//w14:srgbClr/@w14:val").c_str()), "FF0000") << c.name;
    EXPECT_EQ(xml.Value(W14("//w14:textOutline//w14:alpha/@w14:val").c_str()), "25000") << c.name;
    EXPECT_EQ(xml.Value(W14("//w14:prstDash/@w14:val").c_str()), c.dash) << c.name;
    // The join has to be the last child of the outline. Names returns local names, so the expected
    // value carries no prefix.
    EXPECT_EQ(xml.Names(W14("//w14:textOutline/*[last()]").c_str()), std::vector<std::string>{c.join_name}) << c.name;
    const std::string kind = c.fill_kind;
    EXPECT_EQ(xml.Count(W14("//w14:textFill/w14:noFill").c_str()), kind == "noFill" ? 1u : 0u) << c.name;
    EXPECT_EQ(xml.Count(W14("//w14:textFill/w14:solidFill").c_str()), kind == "solid" ? 1u : 0u) << c.name;
    EXPECT_EQ(xml.Value(W14("//w14:textFill//w14:alpha/@w14:val").c_str()), c.fill_alpha_value) << c.name;
    // The w14 paint follows every WordprocessingML property.
    EXPECT_EQ(xml.Value("name(//w:rPr/*[last()])"), kind == "none" ? "w14:textOutline" : "w14:textFill")
        << c.name;
  }
  layout::TextRun miter = Plain();
  miter.has_stroke = true;
  miter.miter_limit = 4.0;
  // The limit is scaled by 100000 as well: 4.0 becomes 400000.
  EXPECT_EQ(ParsedXml(Runs(miter, "x")).Value(W14("//w14:miter/@w14:lim").c_str()), "400000");
}

TEST(RunProperties, RunTextLinesAndSplits) {
  struct Case {
    const char* name;
    std::string text;
    std::vector<std::size_t> splits;
    std::size_t runs;
    std::vector<std::string> texts;
    std::size_t breaks;
  };
  // Line ends break the text inside one run, giving one more w:t than w:br, whereas a split offset
  // starts a new run: offsets 2 and 4 cut "abcdef" into "ab", "cd" and "ef".
  const std::vector<Case> cases = {
      {"CR LF is one break", "a\r\nb", {}, 1, {"a", "b"}, 1},
      {"lone CR and LF", "a\rb\nc", {}, 1, {"a", "b", "c"}, 2},
      {"trailing line end leaves an empty text", "a\n", {}, 1, {"a", ""}, 1},
      {"empty text", "", {}, 1, {""}, 0},
      {"tab becomes a space", "a\tb", {}, 1, {"a b"}, 0},
      {"markup escaped", "<&>", {}, 1, {"<&>"}, 0},
      {"split into two runs", "abcdef", {3}, 2, {"abc", "def"}, 0},
      {"two splits", "abcdef", {2, 4}, 3, {"ab", "cd", "ef"}, 0},
  };
  for (const Case& c : cases) {
    layout::TextRun run = Plain();
    NaturalTextRun options;
    options.split_offsets.assign(c.splits.begin(), c.splits.end());
    const ParsedXml xml(Runs(run, c.text, options));
    ASSERT_TRUE(xml.ok()) << c.name << ": " << xml.error();
    EXPECT_EQ(xml.Count("//w:r"), c.runs) << c.name;
    // Each piece of a split run must carry its own properties, since formatting does not pass from
    // one w:r to the next.
    EXPECT_EQ(xml.Count("//w:r/w:rPr"), c.runs) << c.name;
    EXPECT_EQ(xml.Values("//w:t"), c.texts) << c.name;
    EXPECT_EQ(xml.Count("//w:br"), c.breaks) << c.name;
    // Without the attribute a reader may drop spaces at the ends of a text. The xml prefix is
    // predefined, so the query needs no binding for it.
    EXPECT_EQ(xml.Values("//w:t/@xml:space"), std::vector<std::string>(c.texts.size(), "preserve")) << c.name;
  }
}

}  // namespace
}  // namespace nxpdf::docx

namespace nxpdf::docx {
namespace {

// A planned run takes the fit its width run was solved to, once: written a
// second time it gets neither the scale nor the spacing, and the plan
// counts the fault.
TEST(RunProperties, PlannedFitIsClaimedOnce) {
  // The plan must outlive both streams, which hold only a pointer to it.
  WordPlan plan;
  plan.groups.push_back({});
  WidthRun width_run;
  // Ids count from 1, so group 1 is plan.groups[0] and run id 1 below is plan.runs[0].
  width_run.group_id = 1;
  width_run.planned_fit = {93, -4, 0};
  // This stores a copy, so the claim is later read from plan.runs[0] and not from width_run.
  plan.runs.push_back(width_run);
  plan.solved_groups = 1;
  plan.sealed = true;
  WordXmlStream stream;
  stream.plan = &plan;
  NaturalTextRun natural;
  natural.width_run_id = 1;
  const layout::TextRun run = Plain();
  WriteTextRun(stream, run, "Text", 40.0, 0, 0.0, false, &natural);
  const ParsedXml first(Wrap(stream.str()));
  ASSERT_TRUE(first.ok()) << first.error();
  EXPECT_EQ(OrderProblem(first), "");
  // The first two numbers of planned_fit come out as the scale in percent and the spacing in
  // twips.
  EXPECT_EQ(first.Value("//w:w/@w:val"), "93");
  EXPECT_EQ(first.Value("//w:spacing/@w:val"), "-4");
  EXPECT_EQ(plan.runs[0].claimed, 1);
  EXPECT_EQ(plan.faults, 0u);

  // A new stream keeps the first run out of the second document, while the claim carries over in
  // the shared plan.
  WordXmlStream again;
  again.plan = &plan;
  WriteTextRun(again, run, "Text", 40.0, 0, 0.0, false, &natural);
  const ParsedXml second(Wrap(again.str()));
  ASSERT_TRUE(second.ok());
  EXPECT_EQ(second.Count("//w:w"), 0u);
  EXPECT_EQ(second.Count("//w:spacing"), 0u);
  EXPECT_EQ(plan.faults, 1u);
}

}  // namespace
}  // namespace nxpdf::docx
