/*
 * Builds docx::Document values in memory, has BuildConversionReport turn each into JSON text, and
 * checks that text. Small builders give single runs, pictures, shapes and tables, and MixedPage
 * and FlowingDocument join them into pages that several tests share as a starting point. From
 * there a test either parses the text and compares it with a golden JSON file through
 * ExpectMatches, or looks at chosen members or at the raw characters. Parsing for golden files
 * uses the ordered JSON type, because the order of members is part of what is compared. Each test
 * makes its own document, so tests share no state.
 */
#include "core/conversion_report.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <limits>
#include <memory>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "docx/fonts/painted_faces.h"
#include "docx/fonts/run_word_state.h"
#include "docx/planning/font_passes/optical_cells.h"
#include "support/decimal_comma_locale.h"
#include "support/external_tool.h"
#include "support/pdf_objects.h"

namespace nxpdf::pdf_to_docx {
namespace {

// JSON has no spelling for NaN or infinity, so the tests that plant these two values expect null
// in their place.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

using Ordered = nlohmann::ordered_json;

// Passes empty writer texts and no byte limit. A missing report is recorded as a failure and
// becomes "", which keeps value_or from throwing here; ParseReport then throws on the empty text,
// which ends that test.
std::string Report(const docx::Document& document) {
  const std::optional<std::string> report = BuildConversionReport(document, "", "");
  EXPECT_TRUE(report.has_value());
  return report.value_or("");
}

// Returns a value, not a reference. Indexing the result inside one call expression is fine, since
// the temporary lives until the whole expression ends; anything used longer needs a named copy.
Ordered ParseReport(const docx::Document& document) { return Ordered::parse(Report(document)); }

// EXPECT is used because the ASSERT macros need a function that returns void. If the file can't be
// opened, the failure names it and parsing the empty text then throws.
Ordered Golden(const std::string& name) {
  std::ifstream in(std::string(NXPDF_SOURCE_DIR) + "/tests/data/conversion_report/" + name);
  EXPECT_TRUE(in.good()) << name;
  std::stringstream text;
  text << in.rdbuf();
  return Ordered::parse(text.str());
}

// The entry must hold the golden file's members in the golden order; values
// are compared except where the golden file holds "*".
void ExpectMatches(const Ordered& actual, const Ordered& golden, const std::string& path) {
  // The wildcard accepts a value of whatever type, but not a missing member: the key lists were
  // already compared one level up, in the call for the enclosing object.
  if (golden.is_string() && golden.get<std::string>() == "*") return;
  if (golden.is_object()) {
    // ASSERT leaves only this call of the recursion, so the siblings of a member with the wrong
    // type are still compared and reported.
    ASSERT_TRUE(actual.is_object()) << path << ": " << actual.dump();
    std::vector<std::string> actual_keys, golden_keys;
    for (const auto& item : actual.items()) actual_keys.push_back(item.key());
    for (const auto& item : golden.items()) golden_keys.push_back(item.key());
    // Comparing the lists as vectors catches a missing member, an extra one and a changed order in
    // a single check.
    EXPECT_EQ(actual_keys, golden_keys) << path;
    for (const auto& item : golden.items()) {
      // A missing key has just been reported. It must be skipped here, because operator[] on a
      // const JSON object requires the key to exist.
      if (actual.contains(item.key())) ExpectMatches(actual[item.key()], item.value(), path + "." + item.key());
    }
  } else if (golden.is_array()) {
    ASSERT_TRUE(actual.is_array()) << path << ": " << actual.dump();
    EXPECT_EQ(actual.size(), golden.size()) << path << ": " << actual.dump();
    // After a size mismatch the common part is still compared, so the output also shows which
    // elements differ, and neither array is read past its end.
    for (std::size_t k = 0; k < std::min(actual.size(), golden.size()); ++k) {
      ExpectMatches(actual[k], golden[k], path + "[" + std::to_string(k) + "]");
    }
  } else if (golden.is_number()) {
    // get<double> throws on a value that is not a number, so the type is settled first. Reading
    // both sides as double lets 20 in one text equal 20.0 in the other; the comparison is exact,
    // with no tolerance.
    ASSERT_TRUE(actual.is_number()) << path << ": " << actual.dump();
    EXPECT_EQ(actual.get<double>(), golden.get<double>()) << path;
  } else {
    // Strings, booleans and nulls end up here. JSON equality also fails when the types differ,
    // such as null against false.
    EXPECT_EQ(actual, golden) << path;
  }
}

// The font size is fixed at 10 and no source geometry or source text is attached; a test that
// needs other values sets them on the returned run.
layout::TextRun TextRun(std::string text, double left, double top, double width, double height, std::uint64_t paint_order) {
  layout::TextRun run;
  run.text = std::move(text);
  run.left = left;
  run.top = top;
  run.width = width;
  run.height = height;
  run.font_size = 10.0;
  run.paint_order = paint_order;
  return run;
}

layout::Image Picture(double left, double top, double width, double height, std::uint64_t paint_order) {
  layout::Image image;
  image.left = left;
  image.top = top;
  image.width = width;
  image.height = height;
  image.paint_order = paint_order;
  return image;
}

// Left and top stay at the defaults of layout::Shape; only the size and the paint order are
// chosen.
layout::Shape BoxShape(double width, double height, std::uint64_t paint_order) {
  layout::Shape shape;
  shape.width = width;
  shape.height = height;
  shape.paint_order = paint_order;
  return shape;
}

// A table of one row and one column.
layout::LayoutTable OneCellTable(double left, double top, double width, double height) {
  layout::LayoutTable table;
  table.left = left;
  table.top = top;
  table.width = width;
  table.height = height;
  // The single column and row take the full width and height, and one cell matches the one-by-one
  // grid, so the table's lists agree with each other.
  table.column_widths = {width};
  table.row_heights = {height};
  table.cells.resize(1);
  return table;
}

// A page with one element of each kind, planned by nothing.
layout::Page MixedPage() {
  // The elements carry different paint orders: paragraph 2, loose run 3, shape 5, images 6 and 10,
  // table 7, outline decision 8, inline picture 9. A number taken from the wrong element therefore
  // shows up in a comparison.
  layout::Page page;
  page.width = 200;
  page.height = 300;
  layout::Paragraph paragraph;
  paragraph.left = 10;
  paragraph.top = 20;
  paragraph.width = 100;
  paragraph.height = 15;
  paragraph.structure_order = 4;
  paragraph.paint_order = 2;
  paragraph.runs.push_back(TextRun("Hi", 10, 20, 12, 10, 2));
  // The same name as the embedded font added below, so this run has a regular face to be matched
  // with, while the loose run "x" names no family.
  paragraph.runs.back().font_family = "Body";
  auto picture = std::make_shared<layout::Image>(Picture(1, 2, 3, 4, 9));
  layout::InlineObject object;
  object.image = picture;
  // Equal to the paint order of the paragraph's only run, which ties the picture to that run.
  object.before_run_paint_order = 2;
  object.baseline = 30;
  paragraph.inline_objects.push_back(object);
  layout::InlineObject shape_only;  // has no picture: not listed
  shape_only.shape = std::make_shared<layout::Shape>();
  paragraph.inline_objects.push_back(shape_only);
  page.paragraphs.push_back(paragraph);
  page.text_runs.push_back(TextRun("x", 50, 60, 5, 10, 3));
  layout::LayoutTable table = OneCellTable(10, 100, 50, 20);
  table.cells[0].inset_top = 1.5;
  table.max_paint_order = 7;
  page.tables.push_back(table);
  page.shapes.push_back(BoxShape(10, 10, 5));
  page.images.push_back(Picture(20, 20, 30, 30, 6));
  page.images.push_back(Picture(0, 0, 1, 1, 10));
  page.outline_graphic_decisions.push_back({8, "positioned", "complex_outline"});
  layout::EmbeddedFont font;
  font.name = "Body";
  // Four bytes of value 1, enough to be a present program without being a readable font. The bold
  // copy below shares these bytes through the pointer.
  font.program = std::make_shared<const std::vector<std::uint8_t>>(4, std::uint8_t{1});
  page.embedded_fonts.push_back(font);
  layout::EmbeddedFont bold = font;  // another style: does not match the regular run
  bold.bold = true;
  page.embedded_fonts.push_back(bold);
  return page;
}

// The page is empty. The digest is 64 characters long, the length of a SHA-256 in hex, and appears
// literally in the expected heads of the writer text cases.
docx::Document OnePage() {
  docx::Document document;
  document.pages.emplace_back();
  document.source_sha256 = std::string(64, 'e');
  return document;
}

// The two texts come in as finished JSON and are placed without being rewritten. An empty text
// leaves its member out altogether instead of writing null, and the cases with observations set
// contains_body_text to true, with or without width constraints.
TEST(ConversionReport, WriterTextsGoInVerbatimUnderTheirNames) {
  const docx::Document document = OnePage();
  struct Case {
    const char* name;
    std::string width_constraints;
    std::string observations;
    const char* expected_head;  // up to the PostScript identities
  };
  const Case cases[] = {
      {"neither", "", "",
       "{\"schema_version\":2,\"contains_body_text\":false,\"coordinate_system\":\"page_top_left_points\","
       "\"source_sha256\":\"eeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeee\","
       "\"measured_font_postscript_identities\":["},
      {"both", "{\"measurement\":\"m\",\"groups\":1}", "{\"schema\":1}",
       "{\"schema_version\":2,\"contains_body_text\":true,\"coordinate_system\":\"page_top_left_points\","
       "\"source_sha256\":\"eeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeee\","
       "\"width_constraints\":{\"measurement\":\"m\",\"groups\":1},\"source_text_observations\":{\"schema\":1},"
       "\"measured_font_postscript_identities\":["},
      {"observations only", "", "{\"schema\":1}",
       "{\"schema_version\":2,\"contains_body_text\":true,\"coordinate_system\":\"page_top_left_points\","
       "\"source_sha256\":\"eeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeee\","
       "\"source_text_observations\":{\"schema\":1},\"measured_font_postscript_identities\":["},
  };
  for (const Case& c : cases) {
    // value() throws if no report came back, so a missing report can't pass as an empty one.
    const std::string report = BuildConversionReport(document, c.width_constraints, c.observations).value();
    // Only the start is compared. What follows, beginning with the list of PostScript identities,
    // may change without touching these cases; the accept call below covers the syntax of the
    // whole text.
    EXPECT_TRUE(report.starts_with(c.expected_head)) << c.name << ": " << report;
    EXPECT_TRUE(nlohmann::json::accept(report)) << c.name;  // strict: no NaN, no raw control byte
  }
}

// Covers NaN and both infinities at document level and inside a failure entry. The strict parse
// would already throw if a bare nan or inf were written.
TEST(ConversionReport, NonFiniteNumbersAreNull) {
  docx::Document document = OnePage();
  document.pagination_constraints.maximum_violation_points = kNaN;
  document.pagination_constraints.maximum_feedback_baseline_correction_points = kInf;
  document.text_container_constraints.maximum_expansion_points = -kInf;
  docx::PaginationFailure failure;
  failure.page = 0;
  failure.reason = "overlap";
  failure.violation_points = kNaN;
  failure.first_paragraph = 3;
  failure.second_top = 12.5;
  document.pagination_constraints.failures.push_back(failure);
  // Kept in a named variable because the references taken below point into it.
  const auto parsed = nlohmann::json::parse(BuildConversionReport(document, "", "").value());
  const auto& pagination = parsed["pagination_constraints"];
  EXPECT_TRUE(pagination["maximum_violation_points"].is_null());
  EXPECT_TRUE(pagination["maximum_feedback_baseline_correction_points"].is_null());
  EXPECT_TRUE(parsed["text_container_constraints"]["maximum_expansion_points"].is_null());
  const auto& written = pagination["failures"][0];
  EXPECT_EQ(written["page"], 1);  // 1-based
  EXPECT_TRUE(written["violation_points"].is_null());
  EXPECT_EQ(written["first_paragraph"], 3);
  // An index that was never set is left out of the entry, unlike a number that is set but not
  // finite, which is written as null. The second paragraph's top is still written, though its
  // index is absent.
  EXPECT_FALSE(written.contains("second_paragraph"));
  EXPECT_EQ(written["second_top_points"], 12.5);
}

// Each embedded program is listed by its SHA-256 (as sha256sum computes it)
// with the PostScript name fc-scan reads from it, once however many pages
// embed it.
TEST(ConversionReport, ListsThePostScriptNameOfEachMeasuredFace) {
  const char* font_path = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
  if (!std::filesystem::exists(font_path)) GTEST_SKIP() << "fonts-dejavu-core is not installed";
  if (!test::HasTool("sha256sum")) GTEST_SKIP() << "sha256sum is not available";
  // The expected digest comes from the sha256sum tool, so it is obtained independently of the code
  // that writes the report.
  const std::string digest = test::Sha256sumOfFile(font_path);
  ASSERT_EQ(digest.size(), 64u);
  auto program = std::make_shared<const std::vector<std::uint8_t>>(test::ReadFileBytes(font_path));
  docx::Document document = OnePage();
  // OnePage already holds one page; this adds a second, so the same program is embedded twice and
  // a list with one entry per page would fail the comparison.
  document.pages.emplace_back();
  for (auto& page : document.pages) {
    layout::EmbeddedFont font;
    font.name = "DejaVuTest";
    font.program = program;
    page.embedded_fonts.push_back(font);
  }
  const auto parsed = nlohmann::json::parse(BuildConversionReport(document, "", "").value());
  // The whole list is compared, so it must hold exactly one pair of digest and name.
  EXPECT_EQ(parsed["measured_font_postscript_identities"],
            nlohmann::json::parse("[[\"" + digest + "\",\"DejaVuSans\"]]"));
}

// The document-level members in their order, each counter under its own
// name (distinct values show a member read from the wrong counter).
TEST(ConversionReport, EnvelopeMembersInOrder) {
  // No page is added, so the golden file describes the document-level members alone.
  docx::Document document;
  document.source_sha256 = std::string(64, 'e');
  document.flow_cursor_model = 2;
  // These brace lists fill the fields in declaration order without naming them. Reordering or
  // inserting a field in one of the structs moves the numbers to other counters, and this test
  // then fails or needs new lists.
  document.text_paint_constraints = {1, 2, 3, 4};
  document.font_identity_constraints = {5, 6, 7, 8, {"A", "B"}};
  document.text_container_constraints = {9, true, 1.5};
  document.graphics_paint_constraints = {10, 11, 12, 13, 14, 15};
  auto& p = document.pagination_constraints;
  p.available = true;
  p.lanes = 16;
  p.variables = 17;
  p.constraints = 18;
  p.adjusted_paragraphs = 19;
  p.expanded_physical_paragraphs = 20;
  p.projection_steps = 21;
  p.feedback_samples = 22;
  p.feedback_applied_lines = 23;
  p.feedback_horizontal_applied_lines = 24;
  p.maximum_feedback_horizontal_correction_points = 0.25;
  p.feedback_geometry_preserved = true;
  p.feedback_position_variables = 25;
  p.feedback_position_constraints = 26;
  p.feedback_position_passes = 27;
  p.feedback_adjusted_line_heights = 28;
  p.feedback_height_projection_steps = 29;
  p.feedback_incompatible_paragraphs = 30;
  p.maximum_feedback_baseline_correction_points = 0.75;
  p.maximum_violation_points = 2.5;
  // The numbers belong together: the first paragraph ends at 100.5 and the second starts at 98,
  // which gives the violation of 2.5. That is also the larger of the two failures, and so the
  // maximum set above.
  docx::PaginationFailure overlap;
  overlap.page = 1;
  overlap.column = 1;
  overlap.reason = "overlap";
  overlap.violation_points = 2.5;
  overlap.first_paragraph = 3;
  overlap.same_source_paragraph = true;
  overlap.first_bottom = 100.5;
  overlap.second_top = 98;
  // Sets the second paragraph but not the first, the reverse of the overlap entry, so each index
  // is seen both present and absent.
  docx::PaginationFailure order;
  order.reason = "order";
  order.violation_points = 0.5;
  order.second_paragraph = 4;
  p.failures = {overlap, order};
  // The entry with the larger key is added first. The two numbers in a value differ, 10 and 10.25,
  // so writing one of them twice or swapping them can be noticed.
  p.baseline_predictions[{1, 0, 0}] = {10, 10.25};
  p.baseline_predictions[{0, 2, 3}] = {40.5, 41};
  // One positive and one negative height, so that the sign has to survive the writing.
  p.native_line_heights[{2, 1, 0}] = 280;
  p.native_line_heights[{0, 5, 6}] = -240;
  ExpectMatches(ParseReport(document), Golden("envelope.json"), "report");
}

// With page_flow_plans left empty, the report has to describe the page without a plan and still
// give each region a mode and a reason.
TEST(ConversionReport, PageWithoutPlanIsPositionedForUnplannedReasons) {
  docx::Document document;
  document.pages.push_back(MixedPage());
  const Ordered report = ParseReport(document);
  ASSERT_EQ(report["pages"].size(), 1u);
  ExpectMatches(report["pages"][0], Golden("unplanned_page.json"), "page");

  // Raster composition names the other reason for the pictures.
  // The report is held by name: a range over a member of the temporary
  // itself would read it after it is destroyed.
  document.pages[0].raster_composition = true;
  const Ordered raster = ParseReport(document);
  std::vector<std::string> image_reasons;
  // Collects reasons from image regions only. Exactly two are expected, as many as page.images
  // holds; the picture inside the paragraph adds none.
  for (const auto& region : raster["pages"][0]["regions"]) {
    if (region["kind"] == "image") image_reasons.push_back(region["reason"].get<std::string>());
  }
  EXPECT_EQ(image_reasons, (std::vector<std::string>{"raster_composition", "raster_composition"}));
}

TEST(ConversionReport, PageWithoutPlanAmongPlannedPages) {
  // Plans and bands cover only the first page: the second is unplanned.
  docx::Document document;
  document.pages.push_back(layout::Page());
  document.pages.push_back(MixedPage());
  // Both lists are shorter than the page list. Index 1 is past their end, so the writer has to
  // treat the second page as unplanned and must not read beyond the lists.
  document.page_flow_plans.resize(1);
  document.run_bands.resize(1);
  const Ordered report = ParseReport(document);
  ASSERT_EQ(report["pages"].size(), 2u);
  EXPECT_EQ(report["pages"][0]["region_evidence"]["available"], true);
  Ordered golden = Golden("unplanned_page.json");
  // Assigning to an existing member keeps its place in the ordered object, so the key order check
  // in ExpectMatches still holds. Only the page number differs from the single-page case.
  golden["page"] = 2;
  ExpectMatches(report["pages"][1], golden, "pages[1]");
}

// A page whose body flows natively in source positions.
docx::Document FlowingDocument() {
  // One planned page with one element of each of four kinds: a flowing paragraph, a positioned
  // run, a full-page shape and a picture. Several tests index into the result, so adding or
  // reordering elements moves the regions they read.
  docx::Document document;
  layout::Page page;
  page.width = 400;
  page.height = 500;
  layout::TextRun hello = TextRun("Hello", 50, 100, 25, 10, 1);
  layout::SourceGeometryInput input;
  input.a = 10;
  input.d = 10;
  input.origin = {50, 392};  // PDF space: 500 - 108
  // The axis ends one extent to the right of the origin: 50 + 25 = 75, on the same baseline.
  input.x_axis_end = {75, 392};
  input.page_height = 500;
  input.extent = 25;
  input.advance = 25;
  input.glyph_width_sum = 25;
  // The cast gives write access so that the glyph count, 5 for "Hello", can be set on the finished
  // geometry before the run and its source text take hold of it.
  auto geometry = std::const_pointer_cast<layout::TextRun::SourceGeometry>(layout::MakeSourceGeometry(input));
  geometry->glyph_count = 5;
  hello.source_geometry = geometry;
  auto source = std::make_shared<layout::TextRun::SourceText>();
  source->page_index = 0;
  source->operation = 11;
  source->text = "Hello";
  source->font_family = hello.font_family;
  source->left = 50;
  source->width = 25;
  // The run and its source text hold the same geometry object, not equal copies. The source text
  // also repeats the run's text, family, left and width, so the run still agrees with its source.
  source->geometry = geometry;
  hello.source_text = source;
  layout::Paragraph paragraph;
  paragraph.left = 50;
  paragraph.top = 100;
  paragraph.width = 25;
  paragraph.height = 10;
  paragraph.paint_order = 1;
  // push_back copies the run, so its geometry and source text have to be in place before this
  // line.
  paragraph.runs.push_back(hello);
  page.paragraphs.push_back(paragraph);
  page.text_runs.push_back(TextRun("R", 200, 300, 5, 10, 3));
  // As large as the 400 by 500 page. The plan below lists it by index 0 among the omitted white
  // canvas shapes.
  page.shapes.push_back(BoxShape(400, 500, 4));
  page.images.push_back(Picture(10, 10, 20, 20, 5));
  document.pages.push_back(std::move(page));

  docx::PageFlowPlan plan;
  plan.enabled = true;
  // The reason lists run parallel to the page's own lists, one entry for each element. An empty
  // text means there is no reason against flowing; "rotated_text" belongs to text_runs[0], which
  // is reported as positioned.
  plan.paragraphReasons = {""};
  plan.textReasons = {"rotated_text"};
  plan.nativeImages = {true};
  plan.pageDecorations.push_back({0, 0, 1});
  plan.omittedWhiteCanvasShapes = {0};
  plan.flow.left_margin = 36;
  plan.flow.right_margin = 40;
  plan.flow.top_margin = 72;
  plan.flow.section_tops = {72};
  docx::NativeBlock text_block;
  docx::NativeBlock picture_block;
  picture_block.kind = docx::FlowBlockKind::kPicture;
  plan.nativeBlocks = {text_block, picture_block};
  // These are indices into nativeBlocks: the text block first, then the picture.
  plan.nativeReadingOrder = {0, 1};
  // The group refers to its members by index too, here shape 0 and paragraph 0 of the page. Its
  // box uses 1, 2, 3 and 4 so that swapped sides are visible.
  docx::NativeGraphicGroup group;
  group.x = 1;
  group.y = 2;
  group.width = 3;
  group.height = 4;
  group.shapes = {0};
  group.paragraphs = {0};
  plan.nativeGraphicGroups.push_back(group);
  document.page_flow_plans.push_back(std::move(plan));

  docx::PageRunBands bands;
  // Filled by position in declaration order. The test of non-finite page numbers changes this
  // band's left edge and reads it back as the first vertical separator.
  bands.bands.push_back({100, 120, 10, 400, 5, 6, 3});
  document.run_bands.push_back(bands);
  return document;
}

// If "pages" were missing, indexing the temporary would create a null in its place, and the
// comparison would then fail on the type instead of crashing.
TEST(ConversionReport, PlannedPageListsItsNativeFlowPositions) {
  const docx::Document document = FlowingDocument();
  ExpectMatches(ParseReport(document)["pages"][0], Golden("flowing_page.json"), "page");
}

// Unlike FlowingDocument, this plan has reflowing set. The paragraph ends at 30 + 10 = 40 and the
// table starts at 100, so the two blocks are stacked without overlapping.
TEST(ConversionReport, ReflowingPageListsOccupanciesAndParagraphModes) {
  docx::Document document;
  layout::Page page;
  page.width = 300;
  page.height = 400;
  layout::Paragraph paragraph;
  paragraph.left = 20;
  paragraph.top = 30;
  paragraph.width = 40;
  paragraph.height = 10;
  paragraph.paint_order = 1;
  paragraph.runs.push_back(TextRun("Flow text", 20, 30, 40, 10, 1));
  page.paragraphs.push_back(paragraph);
  page.tables.push_back(OneCellTable(20, 100, 100, 20));
  document.pages.push_back(std::move(page));
  docx::PageFlowPlan plan;
  plan.enabled = true;
  plan.reflowing = true;
  // Empty reasons for both the paragraph and the table, so neither is held back from the flow.
  plan.paragraphReasons = {""};
  plan.tableReasons = {""};
  docx::NativeBlock text_block;
  docx::NativeBlock table_block;
  table_block.kind = docx::FlowBlockKind::kTable;
  plan.nativeBlocks = {text_block, table_block};
  document.page_flow_plans.push_back(std::move(plan));
  ExpectMatches(ParseReport(document)["pages"][0], Golden("reflowing_page.json"), "page");
}

// Sets the optional parts of one run together, with values chosen to differ wherever two members
// could be confused, such as the explicit baseline of 13.5 against the source baseline point at
// 13.
TEST(ConversionReport, RunEntryWithEveryOptionalMember) {
  layout::TextRun run = TextRun("Ab", 5, 6, 7, 8, 12);
  run.font_size = 9;
  run.source_horizontal_scale = 0.5;
  run.explicit_baseline = 13.5;
  // EditWordState gives write access to the Word side of the run, while WordState, used further
  // down, only reads it.
  docx::EditWordState(run).word_font_settled = true;
  run.bold = true;
  run.font_family = "Target";
  docx::EditWordState(run).vertical_reflection = true;
  docx::EditWordState(run).word_glyph_ink_em = std::array<double, 4>{0.1, -0.2, 0.9, 0.7};
  run.font_metrics.ascent = 0.8;
  run.font_metrics.descent = 0.2;
  docx::EditWordState(run).word_space_advance = 2.5;
  docx::EditWordState(run).target_advances = std::make_shared<const std::vector<double>>(std::vector<double>{3.5, 3});
  run.semantic_path.resize(2);
  run.semantic_path[0].structure_type = "Span";
  run.semantic_path[1].structure_type = "P";

  // Created directly instead of through MakeSourceGeometry, so each field can be given its own
  // number. Extent 7, width sum 6.5 and advance 7.25 differ so that one written in place of
  // another is noticed.
  auto geometry = std::make_shared<layout::TextRun::SourceGeometry>();
  geometry->x_axis = {9, 0};
  geometry->y_axis = {0, -9};
  geometry->origin = {5, 13};
  geometry->baseline_point = {5, 13};
  geometry->extent = 7;
  geometry->glyph_width_sum = 6.5;
  geometry->advance = 7.25;
  geometry->character_spacing = 0.25;
  geometry->last_glyph_width = 3;
  geometry->glyph_count = 2;
  geometry->clip_rectangle = {0, 1, 100, 200};
  // The clip rectangle and the ink box each come with their own flag, and both flags are set here
  // along with the coordinates.
  geometry->has_clip_rectangle = true;
  geometry->actual_text = true;
  geometry->ink_box = {5, 6, 12, 14};
  geometry->has_ink_box = true;
  auto sequence = std::make_shared<layout::TextRun::SourceGlyphSequence>();
  // One byte for each glyph: the first is 0x41, code 65, and the second, at byte offset 1, is
  // 0xE2, code 226. Offsets, lengths and codes below have to stay in step with these bytes.
  sequence->source_bytes = {0x41, 0xE2};
  sequence->font_resource_name = "F1";
  sequence->pdf_font_name = "Name";
  sequence->font_program = std::make_shared<const std::vector<std::uint8_t>>(3, std::uint8_t{0});
  layout::SourceGlyph a;
  a.code = 65;
  a.cid = 65;
  a.byte_length = 1;
  a.unicode = "A";
  // Only the first glyph sets the exact flags; the second keeps the defaults.
  a.exact_metrics = true;
  a.exact_unicode = true;
  a.x = 5;
  a.y = 13;
  a.dx = 3.5;
  layout::SourceGlyph b;
  b.code = 226;
  // Differs from the code 226, while the first glyph has 65 for both, so a mix-up of code and cid
  // shows in the second glyph.
  b.cid = 1042;
  b.byte_offset = 1;
  b.byte_length = 1;
  b.unicode = "b";
  // The first glyph's x plus its dx: 5 + 3.5 = 8.5.
  b.x = 8.5;
  b.y = 13;
  b.dx = 3;
  sequence->glyphs = {a, b};
  geometry->glyph_sequences.push_back(sequence);
  run.source_geometry = geometry;

  auto source = std::make_shared<layout::TextRun::SourceText>();
  source->page_index = 1;
  source->operation = 7;
  // Six bytes, of which the quote, the backslash and the control byte need escaping, so the
  // escaped form is longer than the source text.
  source->text = "A\"b\\c\x01";
  source->font_family = "Source";
  run.source_text = source;

  // The painted face agrees with the run in family, text, size, boldness, geometry and advances.
  // It departs from it in the source text object, so the entry shows a comparison by identity next
  // to matching values.
  auto face = std::make_shared<docx::WordPaintedFace>();
  face->source_geometry = geometry;
  face->source_text = std::make_shared<layout::TextRun::SourceText>(*source);  // an equal copy is not the same
  face->target_family = "Target";
  face->text = "Ab";
  face->size = 9;
  face->horizontal_scale = 1.0;
  face->bold = true;
  // Takes the run's own pointer, so here the advances are the same object and not just equal
  // numbers.
  face->target_advances = docx::WordState(run).target_advances;
  face->space_advance = 2.5;
  face->has_space_advance = true;
  docx::EditWordState(run).painted_face = face;
  // The cell is left at its defaults; what matters is that one is attached.
  docx::EditWordState(run).optical_cell = std::make_shared<docx::WordOpticalCell>();

  docx::Document document;
  document.pages.emplace_back();
  // Added last because push_back copies: an edit to the local run after this line would not reach
  // the document.
  document.pages[0].text_runs.push_back(run);
  const Ordered report = ParseReport(document);
  ExpectMatches(report["pages"][0]["regions"][0]["runs"][0], Golden("full_run.json"), "run");
}

TEST(ConversionReport, DocumentFlowPlansOnlyWhereTheStorysFirstPageExists) {
  docx::Document document;
  document.pages.emplace_back();
  // Makes a story paragraph for a page and column, with a text run only when asked, so that
  // entries without text occur as well.
  auto entry = [](std::uint64_t page, std::uint64_t column, bool with_run) {
    docx::StoryParagraph paragraph;
    paragraph.page = page;
    paragraph.column = column;
    if (with_run) paragraph.paragraph.Edit().runs.push_back(TextRun("Words", 72, 72, 30, 10, 1));
    return paragraph;
  };
  // Three containers: one on page 0 in two columns, an empty one, and one that starts on page 5 of
  // a one-page document. The last also has an entry on page 0, so it is its first entry that
  // points outside the document.
  document.document_flow.text_containers = {{entry(0, 0, true), entry(0, 1, false)},
                                             {},
                                             {entry(5, 0, true), entry(0, 0, false)}};
  const Ordered golden = Golden("document_flow.json");
  // The containers stay the same for both comparisons; only this flag changes, and one golden file
  // holds the expected result for each setting.
  document.document_flow.enabled = true;
  ExpectMatches(ParseReport(document)["document_flow"], golden["with_flow"], "with flow");
  document.document_flow.enabled = false;
  ExpectMatches(ParseReport(document)["document_flow"], golden["without_flow"], "without flow");
}

// Texts from the PDF and the engine's own identifiers reach the report
// escaped and as valid UTF-8, whatever bytes they hold.
TEST(ConversionReport, EveryTextIsEscapedAndValidUtf8) {
  // Fifteen bytes: seven of ASCII with a quote, a backslash and two control bytes, then 0xFF, a
  // cut 0xC3, the three bytes of the euro sign and a three-byte encoded surrogate.
  const std::string hostile = std::string("q\"b\\c\x01\x1f") + "\xff" + "\xc3" + "\xe2\x82\xac" + "\xed\xa0\x80";
  // What Python's bytes.decode("utf-8", "replace") makes of it: U+FFFD for
  // 0xFF, for the cut 0xC3, the euro sign kept, U+FFFD for each byte of the
  // surrogate's encoding.
  const std::string expected = std::string("q\"b\\c\x01\x1f") + "\xef\xbf\xbd" + "\xef\xbf\xbd" + "\xe2\x82\xac" +
                               "\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd";
  docx::Document document = FlowingDocument();
  layout::Page& page = document.pages[0];
  layout::TextRun& run = page.text_runs[0];
  run.text = hostile;
  run.semantic_path.resize(1);
  run.semantic_path[0].structure_type = hostile;
  auto source = std::make_shared<layout::TextRun::SourceText>();
  source->text = hostile;
  run.source_text = source;
  auto geometry = std::make_shared<layout::TextRun::SourceGeometry>();
  auto sequence = std::make_shared<layout::TextRun::SourceGlyphSequence>();
  sequence->font_resource_name = hostile;
  sequence->pdf_font_name = hostile;
  layout::SourceGlyph glyph;
  glyph.unicode = hostile;
  sequence->glyphs.push_back(glyph);
  geometry->glyph_sequences.push_back(sequence);
  run.source_geometry = geometry;
  page.outline_graphic_decisions.push_back({1, hostile, hostile});
  // Replaces "rotated_text", so even a reason set by the planner goes through the same escaping as
  // text from the PDF.
  document.page_flow_plans[0].textReasons[0] = hostile;
  document.source_sha256 = hostile;
  docx::PaginationFailure failure;
  failure.reason = hostile;
  document.pagination_constraints.failures.push_back(failure);

  const std::string report = Report(document);
  Ordered parsed;
  ASSERT_NO_THROW(parsed = Ordered::parse(report));  // rejects raw controls and ill-formed UTF-8
  EXPECT_EQ(parsed["source_sha256"], expected);
  EXPECT_EQ(parsed["pagination_constraints"]["failures"][0]["reason"], expected);
  // The regions of FlowingDocument come as paragraph, loose run, shape, so index 1 is the run that
  // was changed above.
  const Ordered& text_region = parsed["pages"][0]["regions"][1];
  EXPECT_EQ(text_region["reason"], expected);
  EXPECT_EQ(text_region["mode"], "positioned");
  const Ordered& entry = text_region["runs"][0];
  // Counts the 15 bytes held in memory, not the 25 of the repaired text in which each replacement
  // character takes three bytes.
  EXPECT_EQ(entry["utf8_bytes"], hostile.size());  // the unescaped bytes
  EXPECT_EQ(entry["source_text_identity"]["text"], expected);
  EXPECT_EQ(entry["source_text_identity"]["utf8_bytes"], hostile.size());
  EXPECT_EQ(entry["semantic_path"][0], expected);
  const Ordered& written = entry["glyph_evidence"]["sequences"][0];
  EXPECT_EQ(written["font_resource"], expected);
  // The sequence's pdf_font_name is what appears under this member name.
  EXPECT_EQ(written["font_family"], expected);
  EXPECT_EQ(written["glyphs"][0]["unicode"], expected);
  EXPECT_EQ(parsed["pages"][0]["outline_graphic_decisions"][0]["mode"], expected);
  // The control bytes are written as escapes, never raw.
  EXPECT_EQ(report.find('\x01'), std::string::npos);
  EXPECT_NE(report.find("\\u0001\\u001f"), std::string::npos);
}

// Numbers keep at most 10 significant digits and a decimal point even when
// the program runs under a locale that writes decimal commas.
TEST(ConversionReport, NumbersUseTenDigitsAndAPointUnderADecimalCommaLocale) {
  // Has to exist before the report is built and stay alive while it is written. An empty name
  // means that no such locale could be found, and the test is skipped.
  test::DecimalCommaLocale locale;
  if (locale.name().empty()) GTEST_SKIP() << locale.why_missing();
  docx::Document document;
  document.pages.emplace_back();
  layout::Page& page = document.pages[0];
  page.width = 1234.567890123;   // 10 digits: 1234.56789
  page.height = 0.000012345678;  // 1.2345678e-05
  layout::Shape shape;
  shape.left = 123456789012.0;   // 1.23456789e+11
  shape.top = 2.0 / 3.0;         // 0.6666666667
  shape.width = 1000000;         // 1000000: no exponent below 10 digits
  shape.height = -0.5;
  page.shapes.push_back(shape);
  const std::string report = Report(document);
  // Searches the raw text because parsing would hide the spelling: 1000000 and 1e+06 read back as
  // the same number.
  EXPECT_NE(report.find("\"size\":[1234.56789,1.2345678e-05]"), std::string::npos) << report;
  EXPECT_NE(report.find("\"box\":[1.23456789e+11,0.6666666667,1000000,-0.5]"), std::string::npos) << report;
  EXPECT_TRUE(nlohmann::json::accept(report));
}

// Plants bad values in a run, a band and a shape, then checks that each turns to null, along with
// the numbers computed from it, while its neighbours keep their values.
TEST(ConversionReport, NonFiniteNumbersInPagesAndRunsAreNull) {
  docx::Document document = FlowingDocument();
  layout::TextRun& run = document.pages[0].text_runs[0];
  run.left = kNaN;
  run.font_size = kInf;
  run.explicit_baseline = -kInf;
  document.run_bands[0].bands[0].left = kInf;
  document.pages[0].shapes[0].width = kNaN;
  const std::string report = Report(document);
  ASSERT_TRUE(nlohmann::json::accept(report)) << report;
  const Ordered parsed = Ordered::parse(report);
  const Ordered& page = parsed["pages"][0];
  const Ordered& entry = page["regions"][1]["runs"][0];
  EXPECT_TRUE(entry["box"][0].is_null());
  // The top was left alone, so only the first number of the box is lost and not the whole box.
  EXPECT_EQ(entry["box"][1], 300);
  EXPECT_TRUE(entry["font_size"].is_null());
  EXPECT_TRUE(entry["baseline_y"].is_null());  // top + 0.82 x an infinite size
  EXPECT_TRUE(entry["physical_line_baseline_y"].is_null());
  const Ordered& separator = page["region_evidence"]["vertical_separators"][0];
  EXPECT_TRUE(separator["left"].is_null());
  // The centre is null as well, since it depends on the left edge that was made infinite.
  EXPECT_TRUE(separator["center"].is_null());
  // Index 2 is the canvas shape, and the third number of its box is the width set to NaN above.
  EXPECT_TRUE(page["regions"][2]["box"][2].is_null());
}

// The report is counted while it is written: a limit below its size gives
// nothing, its own size gives it whole.
TEST(ConversionReport, ByteLimitDropsTheReport) {
  docx::Document document;
  for (int p = 0; p < 30; ++p) {
    document.pages.push_back(MixedPage());
    // Paint orders from 20 to 119 stay clear of those MixedPage uses, which end at 10.
    for (int r = 0; r < 100; ++r) document.pages.back().text_runs.push_back(TextRun("text", 1, 2, 3, 4, 20 + r));
  }
  const std::string whole = Report(document);
  ASSERT_GT(whole.size(), 100000u);  // several of the buffer's chunks
  // The limit is inclusive: a report of exactly that many bytes is returned complete, and one byte
  // less gives no report instead of a cut one.
  EXPECT_EQ(BuildConversionReport(document, "", "", whole.size()), whole);
  EXPECT_FALSE(BuildConversionReport(document, "", "", whole.size() - 1).has_value());
  EXPECT_FALSE(BuildConversionReport(document, "", "", 1000).has_value());
  // Zero is a real limit that nothing fits into, not a way to ask for no limit.
  EXPECT_FALSE(BuildConversionReport(document, "", "", 0).has_value());
}

}  // namespace
}  // namespace nxpdf::pdf_to_docx
