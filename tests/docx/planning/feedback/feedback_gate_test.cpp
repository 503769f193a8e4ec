/*
 * Checks which source lines layout feedback may speak about. The collectors read a planned
 * document and return the keys of the lines eligible for one kind of feedback; the key checks take
 * such a set and accept or refuse a feedback object against it. A key is written {page, operation,
 * scalar_begin} with pages counted from 0, so {0, 2, 5} is the line that starts at scalar 5 of
 * operation 2 on the first page. The two halves are tested apart: the checks get hand-written
 * sets, the collectors small documents built here.
 */
#include "docx/planning/feedback/feedback_gate.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "docx/planning/natural/cell_fixture.h"
#include "docx/planning/placement/native_flow_fixture.h"

namespace nxpdf::docx {
namespace {

using docx::test::KeyedRun;
using docx::test::Source;

// Splits the root key over the three fields in which a control stores it. Spacing and fonts keep
// their defaults, so the cases below differ in keys and roots alone.
CellParagraphControl RootedAt(const SourceLineKey& root) {
  CellParagraphControl control;
  control.page = root.page;
  control.bundle_root_operation = root.operation;
  control.bundle_root_scalar_begin = root.scalar_begin;
  return control;
}

TEST(FeedbackKeyChecks, CellParagraphControlsMustNameTheirCellsRoot) {
  // Cell A holds lines (0,1,0) and (0,2,0); cell B holds (0,3,0).
  const CellParagraphCandidates candidates = {
      {{0, 1, 0}, {0, 1, 0}}, {{0, 2, 0}, {0, 1, 0}}, {{0, 3, 0}, {0, 3, 0}}};
  struct Case {
    const char* name;
    std::vector<std::pair<SourceLineKey, SourceLineKey>> controls;  // key, bundle root
    bool passes;
  };
  // A control passes when its key is a candidate and its root is the one the candidates give for
  // that key. {0, 2, 0} rooted in {0, 3, 0} fails although both are candidate keys, because they
  // belong to different cells. Feedback without controls fails as well.
  const std::vector<Case> cases = {
      {"none", {}, false},
      {"both lines of A", {{{0, 1, 0}, {0, 1, 0}}, {{0, 2, 0}, {0, 1, 0}}}, true},
      {"a line of A rooted in B", {{{0, 1, 0}, {0, 1, 0}}, {{0, 2, 0}, {0, 3, 0}}}, false},
      {"a line in no cell", {{{0, 4, 0}, {0, 4, 0}}}, false},
      {"the root on another page", {{{0, 3, 0}, {1, 3, 0}}}, false},
  };
  for (const Case& c : cases) {
    WordLayoutFeedback feedback;
    for (const auto& [key, root] : c.controls) feedback.cell_paragraph_controls[key] = RootedAt(root);
    EXPECT_EQ(CheckCellParagraphFeedbackKeys(feedback, candidates), c.passes) << c.name;
  }
}

TEST(FeedbackKeyChecks, CellLineBoxesAndNativeLinesStayInTheirDomain) {
  const SourceLineKeySet candidates = {{0, 1, 0}, {0, 2, 5}};
  WordLayoutFeedback boxes;
  EXPECT_FALSE(CheckCellLineBoxFeedbackKeys(boxes, candidates));  // no response
  boxes.cell_line_box_responses[{0, 2, 5}] = 1.0;
  EXPECT_TRUE(CheckCellLineBoxFeedbackKeys(boxes, candidates));
  // Right in page and operation, but one scalar past the candidate {0, 2, 5}: a key has to match
  // in its three parts, and one foreign key spoils the feedback even beside a good one.
  boxes.cell_line_box_responses[{0, 2, 6}] = 1.0;
  EXPECT_FALSE(CheckCellLineBoxFeedbackKeys(boxes, candidates));
  boxes.cell_line_box_responses.erase({0, 2, 6});
  // {0, 1, 0} is itself a candidate, so this refusal comes from the kind of record: a baseline
  // observation may not stand beside cell line boxes.
  boxes.baseline_observations[{0, 1, 0}] = 0.5;
  EXPECT_FALSE(CheckCellLineBoxFeedbackKeys(boxes, candidates));

  WordLayoutFeedback native;
  native.baseline_observations[{0, 1, 0}] = 0.5;
  native.horizontal_observations[{0, 1, 0}] = 0.5;
  native.position_grids[{std::string(64, 'f'), 0, 0, 22}] = {0.5, 0.0};  // not keyed by line
  native.lock_x_keys.insert({0, 1, 0});
  EXPECT_TRUE(CheckNaturalFeedbackLineKeys(native, candidates));
  struct Change {
    const char* name;
    std::function<void(WordLayoutFeedback&)> apply;
  };
  // The first five changes use the candidate key {0, 1, 0} and fail because native lines do not
  // take that kind of record. The last five use {0, 3, 0}, which is outside the candidates.
  const std::vector<Change> breaking = {
      {"target origin policy", [](WordLayoutFeedback& f) { f.target_origin_keys.insert({0, 1, 0}); }},
      {"atomic glyph policy", [](WordLayoutFeedback& f) { f.atomic_glyph_keys.insert({0, 1, 0}); }},
      {"glyph observation", [](WordLayoutFeedback& f) { f.glyph_observations[{0, 1, 0}] = {"f", 0.1}; }},
      {"cell line box", [](WordLayoutFeedback& f) { f.cell_line_box_responses[{0, 1, 0}] = 0.1; }},
      {"cell control", [](WordLayoutFeedback& f) { f.cell_paragraph_controls[{0, 1, 0}] = RootedAt({0, 1, 0}); }},
      {"unknown baseline", [](WordLayoutFeedback& f) { f.baseline_observations[{0, 3, 0}] = 0.1; }},
      {"unknown limit", [](WordLayoutFeedback& f) { f.line_displacement_limits[{0, 3, 0}] = {}; }},
      {"unknown height", [](WordLayoutFeedback& f) { f.line_height_controls[{0, 3, 0}] = 240; }},
      {"unknown line box", [](WordLayoutFeedback& f) { f.line_box_keys.insert({0, 3, 0}); }},
      {"unknown legacy position", [](WordLayoutFeedback& f) { f.legacy_position_keys.insert({0, 3, 0}); }},
  };
  for (const Change& c : breaking) {
    // A fresh copy of the accepted feedback, so that the one addition is the only reason for a
    // refusal.
    WordLayoutFeedback changed = native;
    c.apply(changed);
    EXPECT_FALSE(CheckNaturalFeedbackLineKeys(changed, candidates)) << c.name;
  }
}

// One page with a 2 x 2 table that Word may grow: cell 0 "Alpha" (operation
// 1), cell 1 "Beta" (2), cell 2 two lines "Gamma" (3) and "Delta" (4),
// cell 3 the same source line as cell 0.
Document TableDocument() {
  Document document;
  // This reference and the one to the plan stay valid up to AddTable because neither vector grows
  // again.
  layout::Page& page = document.pages.emplace_back();
  page.width = 612.0;
  page.height = 792.0;
  PageFlowPlan& plan = document.page_flow_plans.emplace_back(nxpdf::test::NativePlan());
  layout::LayoutTable table = nxpdf::test::GridTable(100.0, {30.0, 30.0});
  table.cells[0].runs = {KeyedRun(1, "Alpha", 74.0, 112.0)};
  table.cells[1].runs = {KeyedRun(2, "Beta", 174.0, 112.0)};
  table.cells[2].runs = {KeyedRun(3, "Gamma", 74.0, 140.0), KeyedRun(4, "Delta", 74.0, 152.0)};
  // Placed in cell 3, but its source is still operation 1 at (74, 112). The key {0, 1, 0}
  // therefore turns up in two cells and cannot tell which one is meant.
  table.cells[3].runs = {KeyedRun(Source(0, 1, "Alpha", 74.0, 112.0), "Alpha", 174.0, 142.0)};
  nxpdf::test::AddTable(page, plan, std::move(table));
  return document;
}

TEST(FeedbackCandidateKeys, CellKeysFoundInOneCellOnly) {
  const Document document = TableDocument();
  // Only "Beta" is left: the key of "Alpha" lies in two cells, and cell 2 has two lines. The
  // paragraph candidates below do take cell 2, with its first line, {0, 3, 0}, as the root of
  // both.
  EXPECT_EQ(CollectCellLineBoxCandidateKeys(document), (SourceLineKeySet{{0, 2, 0}}));
  EXPECT_EQ(CollectCellParagraphCandidateKeys(document),
            (CellParagraphCandidates{{{0, 2, 0}, {0, 2, 0}}, {{0, 3, 0}, {0, 3, 0}}, {{0, 4, 0}, {0, 3, 0}}}));

  Document fixed_rows = TableDocument();
  // Rows held at their source height rule the table out for both kinds of cell feedback.
  fixed_rows.pages[0].tables[0].keeps_source_height = true;
  EXPECT_TRUE(CollectCellLineBoxCandidateKeys(fixed_rows).empty());
  EXPECT_TRUE(CollectCellParagraphCandidateKeys(fixed_rows).empty());

  // A run of cell 1 from the next page's source: the cell is no paragraph
  // candidate, though its line still has a key of this page.
  Document mixed = TableDocument();
  mixed.pages[0].tables[0].cells[1].runs.push_back(KeyedRun(Source(1, 9, "x", 200.0, 112.0), "x", 200.0, 112.0));
  EXPECT_FALSE(CollectCellParagraphCandidateKeys(mixed).contains({0, 2, 0}));

  Document no_tables;
  no_tables.pages.emplace_back();
  no_tables.page_flow_plans.push_back(nxpdf::test::NativePlan());
  EXPECT_TRUE(CollectCellLineBoxCandidateKeys(no_tables).empty());
  EXPECT_TRUE(CollectCellParagraphCandidateKeys(no_tables).empty());
}

TEST(FeedbackCandidateKeys, NativeLinesOfTheDocumentFlow) {
  Document document;
  document.pages.emplace_back();
  document.page_flow_plans.emplace_back();
  layout::Paragraph one;
  one.runs = {KeyedRun(Source(0, 7, "  One", 72.0, 100.0), "  One", 72.0, 100.0)};
  // This paragraph's own text is operation 8, and {0, 8, 0} is absent from the expected set: a
  // paragraph with label runs contributes no key for its line.
  layout::Paragraph labelled = one;
  labelled.label_runs.push_back(one.runs.front());
  labelled.runs = {KeyedRun(8, "Two", 72.0, 120.0)};
  auto& container = document.document_flow.text_containers.emplace_back();
  container.push_back({0, one, 0, 0, std::nullopt});
  container.push_back({0, labelled, 0, 0, std::nullopt});
  // The line starts at its first non-blank character, the third.
  EXPECT_EQ(CollectNaturalFeedbackLineKeys(document), (SourceLineKeySet{{0, 7, 2}}));
  document.document_flow.enabled = true;  // a reflowed story is re-measured, not fed back
  EXPECT_TRUE(CollectNaturalFeedbackLineKeys(document).empty());
}

}  // namespace
}  // namespace nxpdf::docx
