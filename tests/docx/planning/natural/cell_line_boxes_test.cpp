/*
 * Checks how the compiled lines of a table cell become paragraph boxes: spacing, line height,
 * indent and alignment in twips, 20 to the point, plus anchored shapes. A line refers to the
 * cell's runs by index, so cell and lines are passed together and must match. The first tests
 * measure from the source alone; the later ones add feedback from an earlier rendering, looked up
 * by source line key, which may move the spacing only within measured limits. Lines that do not
 * fit their cell fail as Internal, feedback that does not fit it as InvalidArgument.
 */
#include "docx/planning/natural/cell_line_boxes.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "docx/planning/natural/cell_fixture.h"

namespace nxpdf::docx {
namespace {

using test::KeyedRun;

// A compiled line over runs [first, end) of the cell, one piece per run.
NaturalLine CompiledLine(const layout::LayoutTableCell& cell, std::uint64_t first, std::uint64_t end,
                         double line_height, double space_after) {
  // The run range is half open, and the run at first must exist because the baseline is read from
  // it. KeyedRun puts a run's top 8 pt above its baseline, so adding 8 gives it back: a baseline
  // of 100 means a top of 92, and 92 + 8 = 100.
  NaturalLine line;
  line.first_run = first;
  line.end_run = end;
  line.baseline = cell.runs[first].top + 8.0;
  line.line_height = line_height;
  line.space_after = space_after;
  for (std::uint64_t r = first; r < end; ++r) line.runs.push_back(MakeNaturalTextRun(cell.runs[r], cell.runs[r].text, 0.0, false));
  return line;
}

// Two lines: "Alpha" at x 72 on baseline 100, "Beta" at x 82 on baseline
// 114 (operations 1 and 2 of page 0).
layout::LayoutTableCell TwoLineCell(double inset_top) {
  layout::LayoutTableCell cell;
  cell.inset_top = inset_top;
  cell.runs.push_back(KeyedRun(1, "Alpha", 72.0, 100.0));
  cell.runs.push_back(KeyedRun(2, "Beta", 82.0, 114.0));
  return cell;
}

std::vector<NaturalLine> TwoLines(const layout::LayoutTableCell& cell) {
  // The first line is 14 pt high, the distance between the baselines 100 and 114. The second has
  // no line below it, so it gets its own 12 pt box and 2 pt of space after.
  return {CompiledLine(cell, 0, 1, 14.0, 0.0), CompiledLine(cell, 1, 2, 12.0, 2.0)};
}

// A heading at x 72 over a line `text` further right; runs are 6 pt a
// character at 10 pt, so a third of an em is 3.33 pt.
TEST(CellLineBoxes, LinesKeepRoomForWiderAdvancesInLeftAlignedCells) {
  struct Case {
    const char* name;
    std::string text;
    double left;
    std::int32_t alignment;
    std::int64_t room;  // twips
    bool right_aligned;
    std::int64_t indent;
    double trailing = 0.0;  // points of trailing blanks
  };
  const std::string twenty(20, '8');
  // The heading puts the cell's left edge at 72, so a number at 100 is indented by 28 pt, or 560
  // twips, and its six glyphs end at 28 + 36 = 64 pt. A room of 1320 twips is 66 pt and leaves 2
  // pt, less than the 3.33 pt required, so the line is set against the right edge and loses its
  // indent; 1200 twips are 60 pt, which it already passes. A room of 0 means unknown, not zero
  // width, so the indent stays. For the wide line, 2720 twips leave 6 pt, more than the 3.6 pt
  // that 3 % of 120 asks for.
  const Case cases[] = {
      // "218.00" from 28 to 64 pt: 6 pt clear of a 70 pt room.
      {"number clear of the edge keeps its indent", "218.00", 100.0, 0, 1400, false, 560},
      {"number 2 pt from the edge", "218.00", 100.0, 0, 1320, true, 0},
      {"number past the edge", "218.00", 100.0, 0, 1200, true, 0},
      {"number the source aligns right", "218.00", 100.0, 2, 1400, true, 0},
      {"no room given", "218.00", 100.0, 0, 0, false, 560},
      // Its ink ends at 64 pt; its two trailing blanks would reach 76 pt.
      {"number with trailing blanks", "218.00  ", 100.0, 0, 1400, false, 560, 12.0},
      // 120 pt from 10 pt in 133.5 pt: 3.5 pt clear, under 3 % of its width;
      // the indent shrinks to 133.5 - 123.6 = 9.9 pt.
      {"wide line short of its slack", twenty, 82.0, 0, 2670, false, 198},
      {"wide line with its slack", twenty, 82.0, 0, 2720, false, 200},
  };
  for (const Case& c : cases) {
    layout::LayoutTableCell cell;
    cell.runs.push_back(KeyedRun(1, "Price", 72.0, 100.0));
    cell.runs.push_back(KeyedRun(2, c.text, c.left, 114.0));
    cell.runs[1].alignment = c.alignment;
    // KeyedRun's own geometry has no trailing width set, so it is replaced by one that has. For
    // the number with two blanks the run is 8 x 6 = 48 pt wide and would end at 28 + 48 = 76 pt;
    // taking off the 12 pt of blanks brings the visible end back to 64.
    auto geometry = test::Upright(c.left, 114.0, c.text.size());
    geometry->trailing_whitespace_width = c.trailing;
    cell.runs[1].source_geometry = geometry;
    const std::vector<NaturalLine> lines = TwoLines(cell);
    CellLineBoxContext context;
    context.room_twips = c.room;
    const std::vector<CellLineBox> boxes = MeasureCellLineBoxes(cell, lines, false, 0.0, context).value();
    ASSERT_EQ(boxes.size(), 2u) << c.name;
    EXPECT_EQ(boxes[0].right_aligned, false) << c.name;  // the heading starts the cell
    EXPECT_EQ(boxes[0].indent_twips, 0) << c.name;
    EXPECT_EQ(boxes[1].right_aligned, c.right_aligned) << c.name;
    EXPECT_EQ(boxes[1].indent_twips, c.indent) << c.name;
  }
}

// Runs are 12 pt high boxes; the second line's source reaches to the next
// line `gap` points below its top.
TEST(CellLineBoxes, LinesReachingFarDownKeepTheirOwnBoxAndSpaceAfter) {
  struct Case {
    const char* name;
    double gap;
    std::int64_t line;
    std::int64_t after;
  };
  // Line height and space after add up to the gap in all three rows, for example 240 + 1450 = 1690
  // twips = 84.5 pt. The next line therefore keeps its place however the gap is split; what
  // changes is only whether the height belongs to the line or follows it.
  const Case cases[] = {
      {"next line 84.5 pt down", 84.5, 240, 1450},  // 12 pt box, 72.5 pt after
      {"next line 24 pt down", 24.0, 480, 0},       // twice its box: kept
      {"next line 14 pt down", 14.0, 280, 0},
  };
  for (const Case& c : cases) {
    layout::LayoutTableCell cell;
    cell.runs.push_back(KeyedRun(1, "Amount", 72.0, 100.0));
    cell.runs.push_back(KeyedRun(2, "-43.40", 72.0, 112.0));
    cell.runs.push_back(KeyedRun(3, "174.60", 72.0, 112.0 + c.gap));
    // Only the middle line is compiled with the gap as its height. The first is 12 pt above its
    // neighbour, which equals its own box, so nothing has to be split off there.
    const std::vector<NaturalLine> lines = {CompiledLine(cell, 0, 1, 12.0, 0.0), CompiledLine(cell, 1, 2, c.gap, 0.0),
                                            CompiledLine(cell, 2, 3, 12.0, 0.0)};
    const std::vector<CellLineBox> boxes = MeasureCellLineBoxes(cell, lines, false, 0.0, {}).value();
    ASSERT_EQ(boxes.size(), 3u) << c.name;
    EXPECT_EQ(boxes[0].line_twips, 240) << c.name;
    EXPECT_EQ(boxes[1].line_twips, c.line) << c.name;
    EXPECT_EQ(boxes[1].after_twips, c.after) << c.name;
    EXPECT_EQ(boxes[2].line_twips, 240) << c.name;  // the last line is its own box already
  }
}

TEST(CellLineBoxes, SourceSpacingHeightsAndIndents) {
  struct Case {
    const char* name;
    double inset_top;
    double allowance;
    bool rows_grow;
    std::int64_t first_before;
  };
  // First before = max(inset - allowance, 0) in twips; 3.5 - 0.5 = 3 pt.
  const Case cases[] = {
      {"inset equal to the allowance", 0.5, 0.5, false, 0},
      {"inset 3 pt above the allowance", 3.5, 0.5, false, 60},
      {"inset below the allowance", 0.2, 0.5, true, 0},
  };
  for (const Case& c : cases) {
    const layout::LayoutTableCell cell = TwoLineCell(c.inset_top);
    const std::vector<NaturalLine> lines = TwoLines(cell);
    const std::vector<CellLineBox> boxes = MeasureCellLineBoxes(cell, lines, c.rows_grow, c.allowance, {}).value();
    ASSERT_EQ(boxes.size(), 2u) << c.name;
    EXPECT_EQ(boxes[0].valid, 1) << c.name;
    EXPECT_EQ(boxes[0].before_twips, c.first_before) << c.name;
    EXPECT_EQ(boxes[0].source_before_twips, c.first_before) << c.name;
    EXPECT_EQ(boxes[0].after_twips, 0) << c.name;
    EXPECT_EQ(boxes[0].line_twips, 280) << c.name;  // 14 pt
    EXPECT_EQ(boxes[0].indent_twips, 0) << c.name;
    EXPECT_EQ(boxes[1].before_twips, 0) << c.name;  // only the first line has an inset
    EXPECT_EQ(boxes[1].after_twips, 40) << c.name;  // 2 pt
    EXPECT_EQ(boxes[1].line_twips, 240) << c.name;  // 12 pt
    EXPECT_EQ(boxes[1].indent_twips, 200) << c.name;  // 10 pt right of the leftmost run
    // Growing rows clear both measured defaults, while fixed rows keep both as long as no feedback
    // is applied.
    const std::uint8_t defaults = c.rows_grow ? 0 : 1;
    EXPECT_EQ(boxes[1].rows_grow, c.rows_grow ? 1 : 0) << c.name;
    EXPECT_EQ(boxes[1].measured_defaults, (std::array<std::uint8_t, 2>{defaults, defaults})) << c.name;
    // The context is empty and brings no feedback, so neither a control nor a response can have
    // been applied.
    EXPECT_EQ(boxes[1].control_applied + boxes[1].response_applied, 0) << c.name;
  }
}

TEST(CellLineBoxes, AnchorsSitAgainstTheFirstRunAndTheBaselineOffset) {
  layout::LayoutTableCell cell = TwoLineCell(3.0);
  auto shape = std::make_shared<layout::Shape>();
  shape->left = 75.0;
  shape->top = 95.0;
  cell.runs[0].decoration_shapes.push_back(shape);
  // 12 pt line without an exact line box (no font ascent): baseline offset
  // 0.8 x 12 = 9.6; y = 95 - 100 + 9.6 + 3 (the first line's before).
  const std::vector<NaturalLine> lines{CompiledLine(cell, 0, 1, 12.0, 0.0), CompiledLine(cell, 1, 2, 12.0, 0.0)};
  const std::vector<CellLineBox> boxes = MeasureCellLineBoxes(cell, lines, false, 0.0, {}).value();
  ASSERT_EQ(boxes[0].anchors.size(), 1u);
  // The anchor holds the very shape object of the run, not a copy, so this compares pointers.
  EXPECT_EQ(boxes[0].anchors[0].shape, shape);
  // The distance from the line's first run: 75 - 72 = 3.
  EXPECT_DOUBLE_EQ(boxes[0].anchors[0].x, 3.0);
  // The vertical distance starts from the baseline at 100, not from the run's top at 92: 95 - 100
  // = -5, then + 9.6 + 3 = 7.6.
  EXPECT_NEAR(boxes[0].anchors[0].y, 7.6, 1e-12);
  EXPECT_EQ(boxes[0].anchors[0].behind_text, 1);
  // The shape hangs on run 0, which belongs to the first line alone; it must not be repeated for
  // the second.
  EXPECT_TRUE(boxes[1].anchors.empty());
}

TEST(CellLineBoxes, LinesThatDoNotBelongToTheCellAreInternalErrors) {
  const layout::LayoutTableCell cell = TwoLineCell(0.0);
  NaturalLine reversed = CompiledLine(cell, 0, 1, 12.0, 0.0);
  reversed.end_run = 0;
  NaturalLine beyond = CompiledLine(cell, 1, 2, 12.0, 0.0);
  beyond.end_run = 3;
  NaturalLine unmeasured = CompiledLine(cell, 0, 1, 12.0, 0.0);
  unmeasured.line_height = std::numeric_limits<double>::infinity();
  // One line has an end that is not past its first run, one ends at run 3 in a cell of two runs,
  // and one has an infinite height. They are measured one at a time so that one fault cannot hide
  // another.
  for (const NaturalLine& line : {reversed, beyond, unmeasured}) {
    const auto boxes = MeasureCellLineBoxes(cell, std::vector<NaturalLine>{line}, false, 0.0, {});
    ASSERT_FALSE(boxes.has_value());
    EXPECT_EQ(boxes.code(), core::Internal);  // a binding fault is not bad input
    EXPECT_EQ(boxes.message(), "Invalid table paragraph source binding");
  }
  layout::LayoutTableCell empty;
  // This line is sound for the cell it was compiled from, but it is measured against a cell
  // without runs, which gets a message of its own.
  const std::vector<NaturalLine> with_runs{CompiledLine(cell, 0, 1, 12.0, 0.0)};
  const auto orphan = MeasureCellLineBoxes(empty, with_runs, false, 0.0, {});
  ASSERT_FALSE(orphan.has_value());
  EXPECT_EQ(orphan.code(), core::Internal);
  EXPECT_EQ(orphan.message(), "Table line has no source cell text");
  // Lines without runs are accepted for an empty cell. They give one box per line, marked not
  // valid and 1 twip high, so callers still find as many boxes as lines.
  const std::vector<CellLineBox> blank =
      MeasureCellLineBoxes(empty, std::vector<NaturalLine>(2), false, 0.0, {}).value();
  ASSERT_EQ(blank.size(), 2u);
  EXPECT_EQ(blank[0].valid, 0);
  EXPECT_EQ(blank[0].line_twips, 1);
}

TEST(CellParagraphValidation, ProvesLineByLineCorrespondence) {
  Document document;
  // The plan comes from an empty document, so it knows no target advances for the runs of this
  // cell.
  WordPlanHandle plan = CreateWordPlan(document, false);
  const layout::LayoutTableCell cell = TwoLineCell(0.0);
  std::vector<NaturalLine> three = TwoLines(cell);
  // The last line is repeated, which leaves three compiled lines against two lines of source text.
  three.push_back(three.back());
  EXPECT_EQ(ValidateCompiledCellParagraph(cell, three, *plan).reason, "unproven_cell_physical_source");
  std::vector<NaturalLine> empty_line = TwoLines(cell);
  empty_line[0].runs.clear();
  EXPECT_EQ(ValidateCompiledCellParagraph(cell, empty_line, *plan).reason, "invalid_compiled_cell_paragraph");
  // Runs without planned target advances have no verified Word face.
  const CellParagraphBundle unproven = ValidateCompiledCellParagraph(cell, TwoLines(cell), *plan);
  EXPECT_EQ(unproven.reason, "unproven_measured_cell_face");
  // A refusal is a bundle that carries a reason and no lines, not an error, so a caller has to
  // look at the reason before using the lines.
  EXPECT_TRUE(unproven.lines.empty());
}

// The feedback of an earlier rendering, built in memory: controls for the
// two lines of TwoLineCell (keys (0, 1, 0) and (0, 2, 0)), both owned by
// the first line, in face "f".
CellParagraphControl Control(const SourceLineKey& root, std::uint64_t before, std::uint64_t after,
                             std::set<std::string> faces) {
  // The root's key is stored field by field, followed by the spacing before and after in twips.
  // Both lines of the fixture name the first line as root, because one paragraph owns them.
  return {root.scalar_begin, root.operation, root.page, before, after, std::move(faces), false};
}

// Starts with feedback that agrees with the measured cell: 60 twips before and 0 after for the
// first line, 0 and 40 for the second. A test then changes one thing, so a failure can be traced
// to that change.
struct ControlFixture {
  layout::LayoutTableCell cell = TwoLineCell(3.0);  // source before 60 twips
  // Must be declared after the cell, since members are initialized in the order of declaration and
  // the lines are built from the cell's runs.
  std::vector<NaturalLine> lines = TwoLines(cell);  // source after 0 and 40
  CellParagraphBundle bundle;
  WordLayoutFeedback feedback;

  ControlFixture() {
    const SourceLineKey first{0, 1, 0};
    const SourceLineKey second{0, 2, 0};
    bundle.lines = {{first, first, {"f"}, 0}, {second, first, {"f"}, 0}};
    feedback.cell_paragraph_controls[first] = Control(first, 60, 0, {"f"});
    feedback.cell_paragraph_controls[second] = Control(first, 0, 40, {"f"});
  }
  core::Result<std::vector<CellLineBox>> Measure(bool rows_grow = false, bool growing = true,
                                                 bool with_bundle = true) {
    // The context points at the fixture's own feedback and bundle, so a change made to either
    // before this call is what gets measured. Without a bundle a null pointer is passed.
    return MeasureCellLineBoxes(cell, lines, rows_grow, 0.0,
                                {growing, false, &feedback, with_bundle ? &bundle : nullptr});
  }
};

// The message of a measurement that fails as bad input, not as an internal
// fault (the conversion then fails with the invalid-argument status).
std::string FeedbackError(const core::Result<std::vector<CellLineBox>>& measured) {
  // Success and failures with another code give an empty string. The expected messages are all
  // non-empty, so an internal fault can never pass for the bad input a test is looking for.
  if (measured.has_value() || measured.code() != core::InvalidArgument) return "";
  return measured.message();
}

TEST(CellLineBoxFeedback, ControlsMoveTheFirstLineWithinEightyTwips) {
  ControlFixture f;
  // The inset of 3 pt gives 60 twips, and 140 is the last value accepted above it; the next test
  // shows 141 refused.
  f.feedback.cell_paragraph_controls[{0, 1, 0}].space_before = 140;  // 60 + 80
  const std::vector<CellLineBox> boxes = f.Measure().value();
  EXPECT_EQ(boxes[0].before_twips, 140);
  // The source value stays at 60 beside the changed one, so the size of the move can still be read
  // from the box.
  EXPECT_EQ(boxes[0].source_before_twips, 60);
  EXPECT_EQ(boxes[0].control_applied, 1);
  EXPECT_EQ(boxes[0].bounded_wrap, 1);
  // The call passed rows_grow as false; applying the control is what lets the row grow, as the
  // text may now need more height.
  EXPECT_EQ(boxes[0].rows_grow, 1);
  EXPECT_EQ(boxes[0].measured_defaults, (std::array<std::uint8_t, 2>{0, 1}));
  EXPECT_EQ(boxes[1].before_twips, 0);
  EXPECT_EQ(boxes[1].after_twips, 40);
}

TEST(CellLineBoxFeedback, FeedbackThatDoesNotFitTheCellIsBadInput) {
  const std::string kDomain = "Cell paragraph spacing exceeds its measured boundary domain";
  const std::string kOwner = "Cell paragraph controls have no complete measured physical owner";
  const std::string kBundle = "Cell paragraph bundle is incomplete or its target font identity changed";
  const std::string kTypography = "Cell typography changed after its font observations were bound";
  struct Case {
    const char* name;
    std::function<void(ControlFixture&)> change;
    bool rows_grow, growing, with_bundle;
    std::string message;
  };
  // The first line may move by 80 twips, so 141 - 60 = 81 is too far, whereas the second line's
  // space before and the last line's space after may not move at all. The owner cases show what
  // controls need: rows that do not already grow by themselves, a growing owner, and a bundle
  // without a reason. The bundle cases show that every line needs a control with the same faces
  // and the same root operation. The last case sets fonts_bound on one control only.
  const Case cases[] = {
      {"first line 81 twips off", [](ControlFixture& f) { f.feedback.cell_paragraph_controls[{0, 1, 0}].space_before = 141; },
       false, true, true, kDomain},
      {"second line before moved by 1", [](ControlFixture& f) { f.feedback.cell_paragraph_controls[{0, 2, 0}].space_before = 1; },
       false, true, true, kDomain},
      {"last line after changed", [](ControlFixture& f) { f.feedback.cell_paragraph_controls[{0, 2, 0}].space_after = 60; },
       false, true, true, kDomain},
      {"rows grow by themselves", [](ControlFixture&) {}, true, true, true, kOwner},
      {"owner not growing", [](ControlFixture&) {}, false, false, true, kOwner},
      {"no bundle", [](ControlFixture&) {}, false, true, false, kOwner},
      {"bundle with a reason", [](ControlFixture& f) { f.bundle.reason = "unproven_measured_cell_face"; }, false, true,
       true, kOwner},
      {"second control missing", [](ControlFixture& f) { f.feedback.cell_paragraph_controls.erase({0, 2, 0}); }, false,
       true, true, kBundle},
      {"face changed", [](ControlFixture& f) { f.bundle.lines[1].target_faces = {"g"}; }, false, true, true, kBundle},
      {"other owner", [](ControlFixture& f) { f.feedback.cell_paragraph_controls[{0, 2, 0}].bundle_root_operation = 2; }, false,
       true, true, kBundle},
      {"Unicode selection over unbound observations",
       [](ControlFixture& f) { f.feedback.cell_paragraph_controls[{0, 1, 0}].fonts_bound = true; }, false, true, true,
       kTypography},
  };
  for (const Case& c : cases) {
    ControlFixture f;
    c.change(f);
    EXPECT_EQ(FeedbackError(f.Measure(c.rows_grow, c.growing, c.with_bundle)), c.message) << c.name;
  }
}

TEST(CellLineBoxFeedback, ResponsesShiftASingleVerifiedLine) {
  // One line keyed (0, 1, 0); inset 2 pt gives before 40 twips, and a
  // response of 1.5 pt takes 30 of them.
  layout::LayoutTableCell cell;
  cell.inset_top = 2.0;
  cell.runs.push_back(KeyedRun(1, "Alpha", 72.0, 100.0));
  const std::vector<NaturalLine> lines{CompiledLine(cell, 0, 1, 12.0, 0.0)};
  WordLayoutFeedback feedback;
  feedback.cell_line_box_responses[{0, 1, 0}] = 1.5;
  // Both flags must be set for a response to be accepted, as the last two checks show. No bundle
  // is passed, which a response, unlike a control, does not need.
  const CellLineBoxContext certified{true, true, &feedback, nullptr};

  std::vector<CellLineBox> boxes = MeasureCellLineBoxes(cell, lines, false, 0.0, certified).value();
  // 2 pt of inset are 40 twips and the response of 1.5 pt takes 30, which leaves 10. The line is
  // lifted out of its own inset, so the baseline moves without any change to the line height.
  EXPECT_EQ(boxes[0].before_twips, 10);
  EXPECT_EQ(boxes[0].source_before_twips, 40);
  EXPECT_EQ(boxes[0].response_applied, 1);
  EXPECT_DOUBLE_EQ(boxes[0].baseline_shift, 1.5);
  EXPECT_EQ(boxes[0].bounded_wrap, 0);
  EXPECT_EQ(boxes[0].measured_defaults[0], 1);

  // The context holds a pointer to the feedback, so the next call sees this policy without a new
  // context. It turns on bounded wrapping for the line and gives up the first measured default,
  // both of which the response alone left as they were.
  feedback.cell_wrapping_policies.insert({0, 1, 0});
  boxes = MeasureCellLineBoxes(cell, lines, false, 0.0, certified).value();
  EXPECT_EQ(boxes[0].bounded_wrap, 1);
  EXPECT_EQ(boxes[0].measured_defaults[0], 0);

  layout::LayoutTableCell shallow = cell;
  // Only 1 pt of inset, or 20 twips, is there to take 30 from. The result would be -10, and it is
  // refused instead of being clamped to 0, which would leave the baseline short of its target.
  shallow.inset_top = 1.0;  // before 20 < 30
  EXPECT_EQ(FeedbackError(MeasureCellLineBoxes(shallow, lines, false, 0.0, certified)),
            "Measured cell line box cannot retain its baseline within the source inset");
  const std::string uncertified = "Cell line box response has no certified physical table owner";
  // Rows that grow rule the response out even though both context flags are set.
  EXPECT_EQ(FeedbackError(MeasureCellLineBoxes(cell, lines, true, 0.0, certified)), uncertified);
  // The same call with fixed rows, but with the second flag cleared, ends in the same message.
  EXPECT_EQ(FeedbackError(MeasureCellLineBoxes(cell, lines, false, 0.0, {1, 0, &feedback, nullptr})),
            uncertified);
}

}  // namespace
}  // namespace nxpdf::docx
