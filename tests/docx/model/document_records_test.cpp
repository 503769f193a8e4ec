// Includes only the planned-document header: it must compile on its own.
#include "docx/model/document.h"

#include <gtest/gtest.h>

#include <type_traits>
#include <utility>

namespace nxpdf::docx {
namespace {

// A pass takes the document by value and returns it; nothing may copy it.
static_assert(!std::is_copy_constructible_v<Document>);
static_assert(!std::is_copy_assignable_v<Document>);
static_assert(std::is_nothrow_move_constructible_v<Document>);
static_assert(std::is_nothrow_move_assignable_v<Document>);

TEST(PlannedDocument, DefaultIsEmptyWithDisabledSingleColumnFlow) {
  const Document document;
  EXPECT_TRUE(document.pages.empty());
  EXPECT_TRUE(document.outline.empty());
  EXPECT_EQ(document.flow_cursor_model, 0u);
  EXPECT_FALSE(document.document_flow.enabled);
  EXPECT_FALSE(document.document_flow.story_flow);
  EXPECT_FALSE(document.document_flow.intrusion);
  EXPECT_TRUE(document.document_flow.positioned_body);
  EXPECT_EQ(document.document_flow.column_count, 1u);
  EXPECT_FALSE(document.pagination_constraints.available);
  EXPECT_FALSE(document.pagination_constraints.converged);
  EXPECT_EQ(document.width_profile, nullptr);
  EXPECT_EQ(document.layout_feedback, nullptr);
  EXPECT_FALSE(document.header_story.compiled);
}

// A document with something in every kind of member, so that a move that
// drops or copies one shows.
Document FilledDocument() {
  Document document;
  document.properties.title = "Title";
  document.properties.trapped = "False";
  OutlineEntry& entry = document.outline.emplace_back();
  entry.title = "Chapter";
  entry.sourcePage = 3;
  document.pages.resize(2);
  document.pages[0].text_runs.emplace_back().text = "run";
  document.flow_cursor_model = 2;
  document.source_sha256 = std::string(64, 'a');
  document.word_font_faces[fonts::FontStyleKey{0, 1, "Calibri"}] =
      std::make_shared<const std::vector<std::uint8_t>>(3, std::uint8_t{7});
  document.header_story.runs.emplace_back().text = "header";
  document.header_story.decorations.push_back(MarginDecoration{nullptr, nullptr, true});
  document.footer_story.folio.emplace().role = "Folio";
  document.run_bands.resize(2);
  document.document_flow.enabled = true;
  document.document_flow.text_containers.emplace_back().emplace_back().page = 1;
  FlowOrderEntry& block = document.document_flow.flow_order.emplace_back();
  block.kind = FlowBlockKind::kTable;
  block.page = 1;
  document.page_flow_plans.resize(2);
  document.page_flow_plans[1].paragraphReasons.push_back("rotated_text");
  document.pagination_constraints.available = true;
  document.pagination_constraints.baseline_predictions[{0, 1, 2}] = {10.0, 11.0};
  document.pagination_constraints.failures.emplace_back().reason = "overflow";
  document.text_paint_constraints.stroke_runs = 4;
  document.font_identity_constraints.retained_families = {"Calibri"};
  document.graphics_paint_constraints.raster_failures = 5;
  document.text_container_constraints.maximum_expansion_points = 6.5;
  return document;
}

void ExpectFilled(const Document& document) {
  EXPECT_EQ(document.properties.title, "Title");
  EXPECT_EQ(document.properties.trapped, "False");
  ASSERT_EQ(document.outline.size(), 1u);
  EXPECT_EQ(document.outline[0].sourcePage, 3u);
  EXPECT_FALSE(document.outline[0].wordPage.has_value());
  ASSERT_EQ(document.pages.size(), 2u);
  EXPECT_EQ(document.pages[0].text_runs.at(0).text, "run");
  EXPECT_EQ(document.flow_cursor_model, 2u);
  EXPECT_EQ(document.source_sha256.size(), 64u);
  EXPECT_EQ(document.word_font_faces.size(), 1u);
  EXPECT_EQ(document.header_story.runs.at(0).text, "header");
  EXPECT_EQ(document.footer_story.folio->role, "Folio");
  EXPECT_EQ(document.run_bands.size(), 2u);
  EXPECT_TRUE(document.document_flow.enabled);
  EXPECT_EQ(document.document_flow.text_containers.at(0).at(0).page, 1u);
  EXPECT_EQ(document.document_flow.flow_order.at(0).kind, FlowBlockKind::kTable);
  EXPECT_EQ(document.page_flow_plans.at(1).paragraphReasons.at(0), "rotated_text");
  EXPECT_TRUE(document.pagination_constraints.available);
  EXPECT_EQ(document.pagination_constraints.baseline_predictions.size(), 1u);
  EXPECT_EQ(document.pagination_constraints.failures.at(0).reason, "overflow");
  EXPECT_EQ(document.text_paint_constraints.stroke_runs, 4u);
  EXPECT_EQ(document.font_identity_constraints.retained_families.at(0), "Calibri");
  EXPECT_EQ(document.graphics_paint_constraints.raster_failures, 5u);
  EXPECT_EQ(document.text_container_constraints.maximum_expansion_points, 6.5);
}

Document PassThrough(Document document) { return document; }

TEST(PlannedDocument, PassingByValueMovesStorageWithoutCopying) {
  Document document = FilledDocument();
  const layout::Page* pages = document.pages.data();
  const layout::TextRun* run = document.pages[0].text_runs.data();
  // A story's decoration points into a page; it stays valid across passes.
  const layout::Shape* shape = &document.pages[1].shapes.emplace_back();
  document.header_story.decorations[0].shape = shape;

  Document result = PassThrough(PassThrough(std::move(document)));
  ExpectFilled(result);
  EXPECT_EQ(result.pages.data(), pages);
  EXPECT_EQ(result.pages[0].text_runs.data(), run);
  EXPECT_EQ(result.header_story.decorations[0].shape, &result.pages[1].shapes[0]);
}

TEST(PlannedDocument, MovedFromDocumentIsEmpty) {
  Document source = FilledDocument();
  Document target;
  target = std::move(source);
  ExpectFilled(target);
  // NOLINTBEGIN(bugprone-use-after-move)
  EXPECT_TRUE(source.pages.empty());
  EXPECT_TRUE(source.outline.empty());
  EXPECT_TRUE(source.header_story.runs.empty());
  EXPECT_FALSE(source.footer_story.folio.has_value() && !source.footer_story.folio->runs.empty());
  EXPECT_TRUE(source.word_font_faces.empty());
  EXPECT_TRUE(source.page_flow_plans.empty());
  EXPECT_TRUE(source.document_flow.text_containers.empty());
  EXPECT_TRUE(source.pagination_constraints.baseline_predictions.empty());
  // NOLINTEND(bugprone-use-after-move)
}

TEST(PlannedDocument, SelfMoveAssignmentKeepsEveryMember) {
  Document document = FilledDocument();
  Document& alias = document;
  document = std::move(alias);
  ExpectFilled(document);
}

}  // namespace
}  // namespace nxpdf::docx
