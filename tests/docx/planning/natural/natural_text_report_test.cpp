/*
 * Checks the JSON report on natural text in two ways: as the result object itself when writing
 * fails, and as parsed JSON when it succeeds. Each test fills a compiled body story by hand, so no
 * planning runs and every reported value traces back to a field set here or to a default. For the
 * parsed form, the report goes through a temporary file to a Python process that runs the test's
 * assertions. Those tests end with that helper call, so a skip or failure inside it leaves nothing
 * after it to run.
 */
#include "docx/planning/natural/natural_text_report.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "docx/planning/natural/natural_text_plan.h"
#include "support/external_tool.h"

namespace nxpdf::docx {
namespace {

// Python's json module reads `report` (NaN or Infinity refused) and runs
// `checks` on it as `r`; prints what failed.
void CheckWithPython(const std::string& report, const std::string& checks) {
  // The skip returns from this helper only, not from the calling test, so a caller should do
  // nothing afterwards that relies on the checks.
  if (!test::HasTool("python3")) GTEST_SKIP() << "python3 is not installed";
  // Process id and test name keep test processes running side by side from overwriting each
  // other's report. The name lookup needs a running test, so the helper can't be called outside
  // one.
  const auto path = std::filesystem::temp_directory_path() /
                    ("nxpdf-natural-report-" + std::to_string(::getpid()) + "-" +
                     ::testing::UnitTest::GetInstance()->current_test_info()->name() + ".json");
  // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
  // file before Python opens it.
  std::ofstream(path) << report;
  // The closing print is appended directly to `checks`, so `checks` must end with a newline.
  const std::string script =
      "import json,sys\n"
      "def bad(x): raise ValueError('not JSON: ' + x)\n"
      "r = json.load(open(sys.argv[1]), parse_constant=bad)\n" +
      checks + "print('ok')\n";
  ::setenv("NXPDF_NATURAL_REPORT_SCRIPT", script.c_str(), 1);
  int status = 0;
  // The shell expands the quoted variable without parsing its content again, so quotes inside the
  // checks reach Python intact. Standard error is merged in so that a failed assertion's traceback
  // lands in `out`.
  const std::string out =
      test::RunCapturing("python3 -c \"$NXPDF_NATURAL_REPORT_SCRIPT\" '" + path.string() + "' 2>&1", status);
  std::filesystem::remove(path);
  EXPECT_EQ(status, 0) << out << "\n" << report;
  EXPECT_EQ(out, "ok\n") << report;
}

// A predicted line whose first scalar names a fragment the paragraph does
// not have: the report fails instead of reading past the fragments.
TEST(NaturalTextReportTest, ALineNamingAMissingFragmentIsAnInternalError) {
  CompiledBodyStory body;
  body.layout.blocks.emplace_back(SpacerParagraphBlock{});
  body.blocks.resize(1);
  const auto plan = std::make_shared<const WordNaturalTextPlan>();
  auto layout = std::make_shared<WordNaturalParagraphLayout>();
  layout->natural_text_plan = plan;
  layout->target_wrap_estimate = true;
  layout->lines.emplace_back();
  layout->scalar_sources.push_back({.fragment = 3});  // the entry holds no fragment
  // The entry keeps only a pointer to this container, so it has to outlive both report calls.
  const std::vector<StoryParagraph> container;
  CompiledNaturalTextPlan entry;
  entry.layout = layout;
  entry.plan = plan;
  entry.container = &container;
  body.blocks[0].containers.push_back(std::move(entry));
  const auto report = WriteNaturalTextReport(body, 64);
  ASSERT_FALSE(report.has_value());
  EXPECT_EQ(report.code(), core::Internal);
  EXPECT_EQ(report.message(), "Natural text report index out of range");
  // Beyond the detail limit nothing is read, so nothing fails.
  EXPECT_TRUE(WriteNaturalTextReport(body, 0).has_value());
}

TEST(NaturalTextReportTest, AStoryWithoutNaturalParagraphsCountsNothing) {
  CompiledBodyStory body;
  body.layout.story_flow_layout.fallback_reason = "not_continuous_single_column";
  // Python dicts keep the order of the JSON text, so the `list(r)[:7]` check also pins the order
  // in which the first keys are written.
  CheckWithPython(WriteNaturalTextReport(body, 64).value(),
                  "assert list(r)[:7] == ['paragraphs', 'shared_prediction_text', 'context_recompiled',"
                  " 'predicted_paragraphs', 'word_render_verified', 'word_break_equivalence_verified',"
                  " 'break_policy'], list(r)\n"
                  "assert r['paragraphs'] == 0 and r['predicted_paragraphs'] == 0\n"
                  "assert r['break_policy'] == 'simple_pair_v1' and r['word_render_verified'] is False\n"
                  "assert r['fallbacks'] == {} and r['details_truncated'] is False and r['paragraph_details'] == []\n"
                  "s = r['story_flow']\n"
                  "assert s == {'enabled': False, 'fallback_reason': 'not_continuous_single_column',"
                  " 'dynamic_line_height': False, 'block_count': 0, 'blocks': [], 'blocks_truncated': False}, s\n"
                  "assert r['page_continuations'] == []\n"
                  "for k in ('cell_line_box_domains', 'cell_paragraph_domains', 'cell_paragraph_rejections',"
                  " 'measured_cell_line_boxes', 'measured_cell_paragraphs'): assert r[k] == [], k\n");
}

TEST(NaturalTextReportTest, StoryBlocksAndContinuationsAreShownOneBased) {
  CompiledBodyStory body;
  StoryFlowLayout& flow = body.layout.story_flow_layout;
  // This one flag turns on both `enabled` and `dynamic_line_height` in the report.
  flow.flows = true;
  StoryFlowBlock picture;
  picture.kind = FlowBlockKind::kPicture;
  picture.item = 3;
  picture.first_source_page = picture.last_source_page = 0;
  picture.source_top = 100.0;
  picture.source_bottom = 150.0;
  picture.placement.realized_top = 100.0;
  picture.placement.exit_cursor = 150.0;
  picture.placement.exact_height = true;
  flow.blocks.push_back(picture);
  StoryFlowBlock caption;
  caption.item = 0;
  caption.first_source_page = 0;
  caption.last_source_page = 1;
  caption.source_top = 160.0;
  caption.source_bottom = std::nan("");  // not measurable: null, never NaN
  caption.released_source_page = false;
  // Unlike pages, block indices are not shifted: index 0 is reported as 0, while the picture's
  // unset anchor becomes null.
  caption.anchor_block = 0;
  flow.blocks.push_back(caption);
  // 2 + 70 = 72 blocks: the report still counts 72 but lists 64 and sets `blocks_truncated`.
  for (int i = 0; i < 70; ++i) flow.blocks.push_back(caption);
  body.layout.boundary_proofs.resize(2);
  // The embedded quotes must be escaped in the JSON for Python to read back the same text.
  body.layout.boundary_proofs[0].fallback_reason = "first \"page\"";
  body.layout.boundary_proofs[1].enabled = true;
  body.layout.boundary_proofs[1].first_before_twips = 240;
  body.layout.boundary_proofs[1].section_top = 72.5;
  CheckWithPython(WriteNaturalTextReport(body, 64).value(),
                  "s = r['story_flow']\n"
                  "assert s['enabled'] and s['dynamic_line_height'] and s['block_count'] == 72\n"
                  "assert len(s['blocks']) == 64 and s['blocks_truncated'] is True\n"
                  "p, c = s['blocks'][0], s['blocks'][1]\n"
                  "assert p == {'story': 0, 'kind': 1, 'item': 3, 'first_source_page': 1, 'last_source_page': 1,"
                  " 'source_top': 100, 'source_bottom': 150, 'target_top': 100, 'target_exit': 150,"
                  " 'exact_height': True, 'released_source_page': False, 'anchor_block': None}, p\n"
                  "assert c['kind'] == 0 and c['last_source_page'] == 2 and c['source_bottom'] is None\n"
                  "assert c['anchor_block'] == 0\n"
                  "q = r['page_continuations']\n"
                  "assert q[0] == {'source_page': 1, 'enabled': False, 'first_before_twips': 0,"
                  " 'source_tail_points': 0, 'section_top_points': 0, 'keep_first_with_next': False,"
                  " 'fallback_reason': 'first \"page\"'}, q[0]\n"
                  "assert q[1]['source_page'] == 2 and q[1]['enabled'] and q[1]['first_before_twips'] == 240\n"
                  "assert q[1]['section_top_points'] == 72.5\n");
}

}  // namespace
}  // namespace nxpdf::docx
