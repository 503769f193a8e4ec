#include "docx/planning/feedback/pagination_constraints.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <tuple>
#include <utility>
#include <vector>

#include "docx/planning/feedback/word_feedback.h"
#include "docx/planning/placement/native_flow_fixture.h"
#include "feedback_fixture.h"

namespace nxpdf::docx {
namespace {

using docx::test::InkedLine;
using docx::test::InkedRun;

// One 612 x 792 page flowing natively in one column, body from 36 to 756,
// that does not reflow: every paragraph block counts.
Document OnePage(std::uint64_t columns = 1) {
  Document document;
  layout::Page& page = document.pages.emplace_back();
  docx::test::EmbedArial(page);
  PageFlowPlan& plan = document.page_flow_plans.emplace_back(nxpdf::test::NativePlan());
  plan.reflowing = false;
  plan.flow.column_count = columns;
  return document;
}

void Add(Document& document, layout::Paragraph paragraph, std::uint64_t column = 0, bool full_width = false) {
  nxpdf::test::AddParagraph(document.pages[0], document.page_flow_plans[0], std::move(paragraph), column,
                            full_width);
}

// Two single-line 14 pt paragraphs whose baselines (100 and 112) are only
// 12 pt apart. Ink 8 above and 2 below the baseline gives a minimum of
// max(8.05 / 0.8, 2.05 / 0.2) = 10.25 pt. The budget between them is
// 0.2 hA + 0.8 hB <= 112 - 100 - 0.05 = 11.95; at 14 pt each it is 2.05 over.
// One reduction step with q = 0.2^2 + 0.8^2 = 0.68 takes
// ceil(0.2 x 2.05 / 0.68 x 20) = 13 twips from A and
// ceil(0.8 x 2.05 / 0.68 x 20) = 49 twips from B: 13.35 and 11.55 pt.
TEST(ApplyPaginationConstraints, LowersOverlappingLineHeightsDownToTheirInk) {
  Document document = OnePage();
  Add(document, InkedLine(1, 100.0, 14.0));
  Add(document, InkedLine(2, 112.0, 14.0));
  document = ApplyPaginationConstraints(std::move(document));
  const PaginationConstraints& result = document.pagination_constraints;
  EXPECT_TRUE(result.available);
  EXPECT_TRUE(result.converged);
  EXPECT_EQ(result.lanes, 1u);
  EXPECT_EQ(result.variables, 2u);
  EXPECT_EQ(result.constraints, 3u);  // page top, the pair, page bottom
  EXPECT_EQ(result.projection_steps, 1u);
  EXPECT_EQ(result.adjusted_paragraphs, 2u);
  EXPECT_TRUE(result.failures.empty());
  EXPECT_EQ(result.maximum_violation_points, 0.0);
  const layout::Page& page = document.pages[0];
  EXPECT_DOUBLE_EQ(*page.paragraphs[0].line_height, 13.35);
  EXPECT_DOUBLE_EQ(*page.paragraphs[1].line_height, 11.55);
  // The flow geometry keeps the baselines: top = baseline - 0.8 q.
  const auto& geometry = document.page_flow_plans[0].paragraphFeedback;
  ASSERT_TRUE(geometry[0] && geometry[1]);
  EXPECT_NEAR(geometry[0]->top, 100.0 - 0.8 * 13.35, 1e-9);
  EXPECT_NEAR(geometry[0]->height, 13.35, 1e-9);
  EXPECT_NEAR(geometry[1]->top, 112.0 - 0.8 * 11.55, 1e-9);
  EXPECT_TRUE(geometry[1]->line_pieces.empty());

  // 14 pt apart nothing is over: the document stays as it was.
  Document apart = OnePage();
  Add(apart, InkedLine(1, 100.0, 14.0));
  Add(apart, InkedLine(2, 114.1, 14.0));
  apart = ApplyPaginationConstraints(std::move(apart));
  EXPECT_TRUE(apart.pagination_constraints.converged);
  EXPECT_EQ(apart.pagination_constraints.adjusted_paragraphs, 0u);
  EXPECT_EQ(*apart.pages[0].paragraphs[1].line_height, 14.0);
  EXPECT_FALSE(apart.page_flow_plans[0].paragraphFeedback[0]);
  EXPECT_FALSE(apart.page_flow_plans[0].paragraphFeedback[1]);
}

// A picture from 30 to 50 starts 6 pt above the body top (36): no line
// height can help, so the page-top budget is reported with the overlap.
TEST(ApplyPaginationConstraints, BlockAboveTheBodyTopIsAFailure) {
  Document document = OnePage();
  nxpdf::test::AddPicture(document.pages[0], document.page_flow_plans[0], nxpdf::test::BoxPicture(30.0, 20.0));
  document = ApplyPaginationConstraints(std::move(document));
  const PaginationConstraints& result = document.pagination_constraints;
  EXPECT_TRUE(result.available);
  EXPECT_FALSE(result.converged);
  ASSERT_EQ(result.failures.size(), 1u);
  const PaginationFailure& failure = result.failures[0];
  EXPECT_EQ(failure.reason, "page_top");
  EXPECT_EQ(failure.page, 0u);
  EXPECT_EQ(failure.column, 0u);
  EXPECT_DOUBLE_EQ(failure.violation_points, 6.0);
  EXPECT_DOUBLE_EQ(result.maximum_violation_points, 6.0);
  EXPECT_FALSE(failure.first_paragraph);
  EXPECT_DOUBLE_EQ(failure.first_bottom, 50.0);
}

// Two 14 pt lines whose boxes overlap by 4 pt (baselines 100 and 110); their
// fonts are not embedded, so no height can be lowered and the pair's budget
// 98.8 - 102.8 - 0.05 is 4.05 pt short. The first line's ink runs from 92 to
// 102.
TEST(ApplyPaginationConstraints, SourceInkDecidesWhetherLinesLeaveTheFlow) {
  struct Case {
    const char* name;
    double second_above;  // ink of the second line above its baseline 110
    std::string second_role;
    bool moved_out;
  };
  const std::vector<Case> cases = {
      {"inks only touch at 102", 8.0, "P", true},
      {"inks overlap from 101.5", 8.5, "P", false},
      {"a heading stays", 8.0, "H1", false},
  };
  for (const Case& c : cases) {
    Document document = OnePage();
    document.pages[0].embedded_fonts.clear();
    Add(document, InkedLine(1, 100.0, 14.0));
    layout::Paragraph second = InkedLine(2, 110.0, 14.0, c.second_above, 2.0);
    second.role = c.second_role;
    Add(document, std::move(second));
    document = ApplyPaginationConstraints(std::move(document));
    const PageFlowPlan& plan = document.page_flow_plans[0];
    const PaginationConstraints& result = document.pagination_constraints;
    if (c.moved_out) {
      // Both leave the flow, and with them the page's last native block.
      EXPECT_EQ(plan.paragraphReasons[0], "word_line_box_infeasible_disjoint_source_ink") << c.name;
      EXPECT_EQ(plan.paragraphReasons[1], "word_line_box_infeasible_disjoint_source_ink") << c.name;
      EXPECT_TRUE(plan.nativeBlocks.empty()) << c.name;
      EXPECT_EQ(plan.enabled, 0) << c.name;
      EXPECT_EQ(result.lanes, 0u) << c.name;
      EXPECT_TRUE(result.failures.empty()) << c.name;
      // The paragraphs themselves are kept, to be written positioned.
      EXPECT_EQ(document.pages[0].paragraphs.size(), 2u) << c.name;
    } else {
      EXPECT_TRUE(plan.paragraphReasons[0].empty()) << c.name;
      EXPECT_EQ(plan.nativeBlocks.size(), 2u) << c.name;
      ASSERT_EQ(result.failures.size(), 1u) << c.name;
      const PaginationFailure& failure = result.failures[0];
      EXPECT_EQ(failure.reason, "adjacent_block") << c.name;
      EXPECT_NEAR(failure.violation_points, 4.05, 1e-9) << c.name;
      EXPECT_EQ(failure.first_paragraph, 0u) << c.name;
      EXPECT_EQ(failure.second_paragraph, 1u) << c.name;
      EXPECT_FALSE(failure.same_source_paragraph) << c.name;
      EXPECT_NEAR(failure.first_bottom, 102.8, 1e-9) << c.name;
      EXPECT_NEAR(failure.second_top, 98.8, 1e-9) << c.name;
    }
  }
}

// Two source columns that share one Word column: a 14 pt line at x 72 and
// one beside it at x 300, baselines 100 and 104. Fonts not embedded, so no
// height can be lowered: the pair's budget 104 - 11.2 - 102.8 - 0.05 is
// 10.05 pt short, and in one flow the second stands 10 pt below its place
// over whatever its column holds there. A paragraph beside a list item or a
// heading leaves the flow alone (they stay), also when its ink is not
// known; two lines that both must stay are only reported.
TEST(ApplyPaginationConstraints, ParagraphBesideAnotherColumnsBlockLeavesTheFlow) {
  struct Case {
    const char* name;
    std::string first_role;
    layout::ListKind first_list;
    bool ink_known;
    bool first_moved;
    bool second_moved;
  };
  const std::vector<Case> cases = {
      {"two paragraphs", "P", layout::ListKind::kNone, true, true, true},
      {"beside a list item", "LI", layout::ListKind::kBullet, true, false, true},
      {"beside a heading", "H2", layout::ListKind::kNone, true, false, true},
      {"beside a list item, ink unknown", "LI", layout::ListKind::kBullet, false, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Document document = OnePage();
    document.pages[0].embedded_fonts.clear();
    layout::Paragraph first = InkedLine(1, 100.0, 14.0);
    first.role = c.first_role;
    first.list_kind = c.first_list;
    Add(document, std::move(first));
    layout::Paragraph second = InkedLine(2, 104.0, 14.0);
    for (layout::TextRun& run : second.runs) {
      run.left += 228.0;
      auto geometry = std::make_shared<layout::TextRun::SourceGeometry>(*run.source_geometry);
      geometry->ink_box[0] += 228.0;
      geometry->ink_box[2] += 228.0;
      geometry->has_ink_box = c.ink_known;
      run.source_geometry = std::move(geometry);
    }
    second.left = 300.0;
    Add(document, std::move(second));
    document = ApplyPaginationConstraints(std::move(document));
    const PageFlowPlan& plan = document.page_flow_plans[0];
    const std::string left = "word_line_box_infeasible_disjoint_source_ink";
    EXPECT_EQ(plan.paragraphReasons[0], c.first_moved ? left : "");
    EXPECT_EQ(plan.paragraphReasons[1], c.second_moved ? left : "");
    EXPECT_EQ(plan.nativeBlocks.size(), (c.first_moved ? 0u : 1u) + (c.second_moved ? 0u : 1u));
    EXPECT_EQ(document.pages[0].paragraphs.size(), 2u);
  }

  // A four-line list item (baselines 100 to 136) beside three one-line
  // paragraphs of the other column, 16 pt apart from 104 (room enough among
  // themselves): each meets the item once the one before it has left, and
  // all three leave together.
  Document run = OnePage();
  run.pages[0].embedded_fonts.clear();
  layout::Paragraph item = InkedLine(1, 100.0, 14.0);
  item.role = "LI";
  item.list_kind = layout::ListKind::kBullet;
  for (std::uint64_t k = 1; k < 4; ++k) item.runs.push_back(InkedRun(1 + k, "Item", 72.0, 100.0 + 12.0 * k, 8.0, 2.0));
  Add(run, std::move(item));
  for (std::uint64_t k = 0; k < 3; ++k) {
    layout::Paragraph beside = InkedLine(10 + k, 104.0 + 16.0 * k, 14.0);
    beside.left = 300.0;
    beside.runs.front().left = 300.0;
    Add(run, std::move(beside));
  }
  run = ApplyPaginationConstraints(std::move(run));
  const PageFlowPlan& run_plan = run.page_flow_plans[0];
  EXPECT_TRUE(run_plan.paragraphReasons[0].empty());
  for (std::size_t k = 1; k <= 3; ++k) {
    EXPECT_EQ(run_plan.paragraphReasons[k], "word_line_box_infeasible_disjoint_source_ink") << k;
  }
  EXPECT_EQ(run_plan.nativeBlocks.size(), 1u);

  // Two list items side by side both stay: the pair is reported.
  Document lists = OnePage();
  lists.pages[0].embedded_fonts.clear();
  for (const auto& [operation, baseline, shift] : {std::tuple(1u, 100.0, 0.0), std::tuple(2u, 104.0, 228.0)}) {
    layout::Paragraph item = InkedLine(operation, baseline, 14.0);
    item.role = "LI";
    item.list_kind = layout::ListKind::kBullet;
    item.left += shift;
    item.runs.front().left += shift;
    Add(lists, std::move(item));
  }
  lists = ApplyPaginationConstraints(std::move(lists));
  EXPECT_EQ(lists.page_flow_plans[0].nativeBlocks.size(), 2u);
  ASSERT_EQ(lists.pagination_constraints.failures.size(), 1u);
  EXPECT_EQ(lists.pagination_constraints.failures[0].reason, "adjacent_block");
}

// A title across three columns above one paragraph per column: three lanes,
// each with its page top, the title-to-paragraph pair and its page bottom.
TEST(ApplyPaginationConstraints, FullWidthBlockJoinsEveryColumnsLane) {
  Document document = OnePage(3);
  Add(document, InkedLine(1, 100.0, 14.0), 0, 1);
  for (std::uint64_t column = 0; column < 3; ++column) {
    layout::Paragraph paragraph = InkedLine(2 + column, 150.0, 14.0);
    Add(document, std::move(paragraph), column);
  }
  document = ApplyPaginationConstraints(std::move(document));
  const PaginationConstraints& result = document.pagination_constraints;
  EXPECT_EQ(result.lanes, 3u);
  EXPECT_EQ(result.constraints, 9u);
  EXPECT_EQ(result.variables, 4u);
  EXPECT_TRUE(result.converged);
}

// A two-line paragraph of a reflowing page whose second line sits off its
// 14 pt pitch (at 120.5, not 114): cut into one block per line. (A literal
// label list item is not natural text, so the page does not reflow it.)
TEST(ApplyPaginationConstraints, DriftingParagraphIsCutIntoLinePieces) {
  Document document = OnePage();
  document.page_flow_plans[0].reflowing = true;
  layout::Paragraph drifting = docx::test::TwoLineParagraph(120.5);
  drifting.list_kind = layout::ListKind::kLiteralLabels;
  Add(document, std::move(drifting));
  document = ApplyPaginationConstraints(std::move(document));
  const PaginationConstraints& result = document.pagination_constraints;
  EXPECT_EQ(result.expanded_physical_paragraphs, 1u);
  EXPECT_EQ(result.variables, 2u);
  const auto& geometry = document.page_flow_plans[0].paragraphFeedback[0];
  ASSERT_TRUE(geometry);
  ASSERT_EQ(geometry->line_pieces.size(), 2u);
  EXPECT_EQ(geometry->line_pieces[0].runs.front().text, "Line");
  EXPECT_EQ(geometry->line_pieces[1].runs.front().text, "Next");
  // From the first line's top (88.8) to the second's bottom: 120.5 - 11.2
  // + 14.
  EXPECT_NEAR(geometry->top, 88.8, 1e-9);
  EXPECT_NEAR(geometry->height, 120.5 - 11.2 + 14.0 - 88.8, 1e-9);
}

// On a page that does not reflow, a cut paragraph is cut into pieces only
// when its lines drift: a piece's line box is its own line's height (12 pt,
// runs 8 above and 4 below the baseline) with the baseline 9.6 below its top,
// so the first line's box ends at 100 - 9.6 + 12 = 102.4. A second baseline
// at 110 puts the second line's box top at 100.4, 2 pt above that: it drifts.
// At 120.5 its top is 110.9, below 102.4, and the lines keep their places.
TEST(ApplyPaginationConstraints, OnlyDriftingLinesCutOnAPageThatDoesNotReflow) {
  struct Case {
    double second_baseline;
    std::uint64_t expanded;
  };
  for (const Case& c : {Case{110.0, 1}, Case{120.5, 0}}) {
    Document document = OnePage();
    layout::Paragraph paragraph = docx::test::TwoLineParagraph(c.second_baseline);
    paragraph.list_kind = layout::ListKind::kLiteralLabels;
    Add(document, std::move(paragraph));
    document = ApplyPaginationConstraints(std::move(document));
    EXPECT_EQ(document.pagination_constraints.expanded_physical_paragraphs, c.expanded) << c.second_baseline;
    // The paragraph lent to the line measure is back in place.
    const layout::Paragraph& kept = document.pages[0].paragraphs.at(0);
    ASSERT_EQ(kept.runs.size(), 2u);
    EXPECT_EQ(kept.runs[1].text, "Next");
  }
}

// A drifting paragraph is cut only when one of its line pieces can take an
// exact line box, and a piece cannot while it holds a graphic or labels: a
// graphic goes with the piece holding the run it stands before or after
// (paint orders 1 and 2 here), the labels with the first piece.
TEST(ApplyPaginationConstraints, LinePiecesWithGraphicsOrLabelsDoNotCut) {
  struct Case {
    const char* name;
    std::vector<std::pair<std::uint64_t, std::uint64_t>> graphics;  // before, after
    bool labels;
    std::uint64_t expanded;
  };
  const std::vector<Case> cases = {
      {"graphic before the first line's run", {{1, 0}}, false, 1},
      {"graphic after the second line's run", {{0, 2}}, false, 1},
      {"graphics on both lines", {{1, 0}, {0, 2}}, false, 0},
      {"one graphic between both lines", {{2, 1}}, false, 0},
      {"graphic anchored to no run", {{5, 0}}, false, 1},
      {"labels on the first line", {}, true, 1},
      {"labels and a graphic on the second line", {{2, 0}}, true, 0},
  };
  for (const Case& c : cases) {
    Document document = OnePage();
    document.page_flow_plans[0].reflowing = true;
    layout::Paragraph drifting = docx::test::TwoLineParagraph(120.5);
    drifting.list_kind = layout::ListKind::kLiteralLabels;
    drifting.runs[0].paint_order = 1;
    drifting.runs[1].paint_order = 2;
    for (const auto& [before, after] : c.graphics) {
      layout::InlineObject& object = drifting.inline_objects.emplace_back();
      object.image = std::make_shared<const layout::Image>();
      object.before_run_paint_order = before;
      object.after_run_paint_order = after;
    }
    if (c.labels) drifting.label_runs.push_back(InkedLine(3, 100.0, 14.0, 8.0, 2.0, "1.").runs.front());
    Add(document, std::move(drifting));
    document = ApplyPaginationConstraints(std::move(document));
    EXPECT_EQ(document.pagination_constraints.expanded_physical_paragraphs, c.expanded) << c.name;
  }
}

// `pages` pages of the kinds above, one after another: page p holds a pair
// of 14 pt lines 12 pt apart (lowered, as in the first test), a pair far
// apart (kept), a pair whose fonts are not embedded (4 pt over, so it leaves
// the flow and the pass runs again) on every third page, and a two-line
// paragraph; every fourth page keeps its source layout.
Document ManyPages(std::size_t pages) {
  Document document;
  for (std::size_t p = 0; p < pages; ++p) {
    layout::Page& page = document.pages.emplace_back();
    if (p % 3 != 2) docx::test::EmbedArial(page);
    PageFlowPlan& plan = document.page_flow_plans.emplace_back(nxpdf::test::NativePlan());
    plan.reflowing = false;
    if (p % 4 == 3) plan.enabled = 0;
    const double shift = static_cast<double>(p % 5);
    const double pitch = p % 3 == 2 ? 10.0 : 12.0 + 0.25 * shift;
    nxpdf::test::AddParagraph(page, plan, InkedLine(1, 100.0 + shift, 14.0), 0, false);
    nxpdf::test::AddParagraph(page, plan, InkedLine(2, 100.0 + shift + pitch, 14.0), 0, false);
    nxpdf::test::AddParagraph(page, plan, InkedLine(3, 300.0, 14.0), 0, false);
    nxpdf::test::AddParagraph(page, plan, InkedLine(4, 314.1, 14.0), 0, false);
    nxpdf::test::AddParagraph(page, plan, docx::test::TwoLineParagraph(114.0 + 400.0 - 100.0), 0, false);
  }
  return document;
}

// Page workers made of `threads` threads that take the pages in turn.
PaintedFaceWorkers Workers(std::size_t threads) {
  return [threads](std::size_t count, const std::function<void(std::size_t)>& work) {
    std::atomic<std::size_t> next{0};
    std::vector<std::thread> pool;
    for (std::size_t t = 0; t < threads; ++t) {
      pool.emplace_back([&] {
        for (std::size_t i = next++; i < count; i = next++) work(i);
      });
    }
    for (std::thread& thread : pool) thread.join();
  };
}

// Everything the pass decides, page by page, as text to compare.
std::string Outcome(const Document& document) {
  std::string text;
  const PaginationConstraints& r = document.pagination_constraints;
  text += "available " + std::to_string(r.available) + " converged " + std::to_string(r.converged) + " lanes " +
          std::to_string(r.lanes) + " variables " + std::to_string(r.variables) + " constraints " +
          std::to_string(r.constraints) + " steps " + std::to_string(r.projection_steps) + " adjusted " +
          std::to_string(r.adjusted_paragraphs) + " failures " + std::to_string(r.failures.size()) + "\n";
  for (std::size_t p = 0; p < document.pages.size(); ++p) {
    const PageFlowPlan& plan = document.page_flow_plans[p];
    text += "page " + std::to_string(p) + " enabled " + std::to_string(plan.enabled) + " blocks " +
            std::to_string(plan.nativeBlocks.size()) + "\n";
    for (std::size_t i = 0; i < document.pages[p].paragraphs.size(); ++i) {
      const layout::Paragraph& paragraph = document.pages[p].paragraphs[i];
      text += " line " + (paragraph.line_height ? std::to_string(*paragraph.line_height) : std::string("-"));
      if (i < plan.paragraphReasons.size()) text += " reason " + plan.paragraphReasons[i];
      if (i < plan.paragraphFeedback.size() && plan.paragraphFeedback[i]) {
        const auto& g = *plan.paragraphFeedback[i];
        text += " top " + std::to_string(g.top) + " height " + std::to_string(g.height) + " pieces " +
                std::to_string(g.line_pieces.size());
      }
      text += "\n";
    }
  }
  return text;
}

// Measuring the pages on workers changes nothing: 1 and 3 workers give what
// the pass gives alone, over pages that lower lines, keep them, take some
// out of flow and keep their source layout.
TEST(ApplyPaginationConstraints, PageWorkersGiveTheSingleThreadResult) {
  constexpr std::size_t kPages = 9;
  const Document alone = ApplyPaginationConstraints(ManyPages(kPages));
  const std::string expected = Outcome(alone);
  // The lowered pair of the first page is the one worked out by hand in
  // the first test; pages with fonts to lower (not every third) are counted.
  ASSERT_TRUE(alone.pages[0].paragraphs[0].line_height);
  EXPECT_DOUBLE_EQ(*alone.pages[0].paragraphs[0].line_height, 13.35);
  EXPECT_DOUBLE_EQ(*alone.pages[0].paragraphs[1].line_height, 11.55);
  EXPECT_EQ(alone.page_flow_plans[2].paragraphReasons[0], "word_line_box_infeasible_disjoint_source_ink");
  EXPECT_GE(alone.pagination_constraints.adjusted_paragraphs, 8u);
  for (const std::size_t threads : {1u, 3u}) {
    const Document shared = ApplyPaginationConstraints(ManyPages(kPages), 0, Workers(threads));
    EXPECT_EQ(Outcome(shared), expected) << threads << " workers";
  }
  const Document fed = ApplyWordLayoutFeedback(ManyPages(kPages), Workers(3));
  EXPECT_EQ(Outcome(fed), expected);
}

// The pass runs in the pipeline with no feedback; the driver's second call
// with feedback repeats it only when the feedback asks for line boxes.
TEST(ApplyWordLayoutFeedback, PaginationRunsOnceUnlessFeedbackAsksForLineBoxes) {
  Document plain = OnePage();
  Add(plain, InkedLine(1, 100.0, 14.0));
  plain = ApplyWordLayoutFeedback(std::move(plain));
  EXPECT_TRUE(plain.pagination_constraints.available);
  EXPECT_EQ(plain.pagination_constraints.lanes, 1u);

  // Marked as already paginated (lanes 99 cannot come from this page).
  auto sideways = std::make_shared<WordLayoutFeedback>();
  sideways->horizontal_observations[{0, 1, 0}] = 0.5;
  plain.pagination_constraints.lanes = 99;
  plain.layout_feedback = sideways;
  plain = ApplyWordLayoutFeedback(std::move(plain));
  EXPECT_EQ(plain.pagination_constraints.lanes, 99u);
  // Only sideways observations: nothing is applied.
  EXPECT_FALSE(plain.page_flow_plans[0].paragraphFeedback[0]);
  EXPECT_EQ(plain.layout_feedback, sideways);

  auto boxes = std::make_shared<WordLayoutFeedback>(*sideways);
  boxes->line_box_keys.insert({0, 1, 0});
  plain.layout_feedback = boxes;
  plain = ApplyWordLayoutFeedback(std::move(plain));
  EXPECT_EQ(plain.pagination_constraints.lanes, 1u);
}

}  // namespace
}  // namespace nxpdf::docx
