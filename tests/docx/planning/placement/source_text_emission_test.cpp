/*
 * Checks how a run of PDF text is judged fit to be traced scalar by scalar into the Word output,
 * and how the result is written as a JSON trace. Classification yields a code, measurement in the
 * target face may add the proven flag, and an emission is eligible only when the code is 0 and the
 * flag is set. A tracking plan keeps one record per registered run; registration returns a 1-based
 * id, and each later consumption is counted against that id. The trace writer reads the tracker
 * alone, so its own tests fill one by hand, while the recording test goes through registering,
 * counting, sealing and writing in that order.
 */
#include "docx/planning/placement/source_text_emission.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cmath>
#include <filesystem>
#include <limits>
#include <memory>
#include <stdexcept>
#include <string>

#include "docx/planning/placement/word_plan.h"
#include "support/external_tool.h"
#include "support/pdf_objects.h"

namespace nxpdf::docx {
namespace {

using Geometry = layout::TextRun::SourceGeometry;
using SourceText = layout::TextRun::SourceText;

// NaN compares unequal even to itself, so the tests look for a refusal or a JSON null and never
// compare a result with this value.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// An upright geometry (page space, y down: d < 0) with one origin per glyph.
std::shared_ptr<Geometry> Upright(double origin_x, double baseline, std::vector<double> offsets) {
  // The axes are perpendicular and both 10 units long, which means no rotation and a shear of 0.
  // Tests that need an oblique or turned geometry overwrite one axis on the returned object, which
  // is why it is not const.
  auto geometry = std::make_shared<Geometry>();
  geometry->x_axis = {10.0, 0.0};
  geometry->y_axis = {0.0, -10.0};
  geometry->origin = {origin_x, baseline};
  geometry->baseline_point = {origin_x, baseline};
  // The count has to be read before the next statement moves the vector away; taken afterwards it
  // would no longer describe the glyphs.
  geometry->glyph_count = offsets.size();
  geometry->glyph_offsets = std::move(offsets);
  return geometry;
}

// The left edge is passed apart from the geometry's origin, so a caller has to keep the two equal
// when it wants a consistent source. Pages count from 0 here but from 1 in the trace: page 0 is
// printed as source_page 1.
std::shared_ptr<SourceText> Source(std::uint64_t page, std::uint64_t operation, std::string text, std::string family,
                                   std::shared_ptr<const Geometry> geometry, double left) {
  auto source = std::make_shared<SourceText>();
  source->page_index = page;
  source->operation = operation;
  source->text = std::move(text);
  source->font_family = std::move(family);
  source->geometry = std::move(geometry);
  source->left = left;
  return source;
}

// The range is half open and counts code points: 0 to 2 over "Ab" covers both letters. It is
// marked located without being checked against the text, which lets a test build a range that runs
// past the end, such as 4 to 6 of the five letters in "Hello".
layout::SourceTextSlice Slice(std::shared_ptr<const SourceText> source, std::uint64_t begin, std::uint64_t end,
                              layout::SourceTextMatch match = layout::SourceTextMatch::Exact) {
  layout::SourceTextSlice slice;
  slice.match = match;
  slice.source_text = std::move(source);
  slice.located = true;
  slice.code_point_begin = begin;
  slice.code_point_end = end;
  return slice;
}

// Puts the run exactly where its source stands, with the same text and left edge, so a test has to
// change only the one property it is about. The geometry is shared with the source and not cloned.
// Family, size, scale and rotation keep their defaults.
layout::TextRun RunOn(const std::shared_ptr<SourceText>& source) {
  layout::TextRun run;
  run.text = source->text;
  run.left = source->left;
  run.source_geometry = source->geometry;
  run.source_text = source;
  return run;
}

// Apart from the first, each row spoils one property of an otherwise acceptable run, so the code
// shows which check caught it. Code 1 stands for the range, 2 for the geometry and 3 for inline
// styles; 0 means that none of these objected.
TEST(SourceTextEmissionClassification, FirstFailingTestDecidesTheCode) {
  struct Case {
    const char* name;
    const char* text;           // the emitted text
    double origin_x;            // of the geometry
    double baseline;
    bool actual_text;   // the geometry stands for an ActualText span
    bool shear;                 // c = 2 (shear 0.2)
    double rotation;            // of the run, degrees
    bool styled;                // the run carries an inline style span
    bool verified;              // the slice's range was located
    std::int32_t code;
    const char* rejection;      // with the proven flag clear
  };
  // The slice below always covers the two code points of "Ab". "Abc" has three, so the counts
  // disagree and the range is refused although it was located.
  const Case cases[] = {
      {"plain upright run", "Ab", 72.0, 100.0, 0, false, 0.0, false, true, 0, "unproven_scalar_target_font"},
      {"one code point more than the slice", "Abc", 72.0, 100.0, 0, false, 0.0, false, true, 1,
       "unverified_source_range"},
      {"range not located", "Ab", 72.0, 100.0, 0, false, 0.0, false, false, 1, "unverified_source_range"},
      {"ActualText geometry", "Ab", 72.0, 100.0, 1, false, 0.0, false, true, 2, "unsupported_source_geometry"},
      {"origin not finite", "Ab", kNaN, 100.0, 0, false, 0.0, false, true, 2, "unsupported_source_geometry"},
      {"baseline not finite", "Ab", 72.0, INFINITY, 0, false, 0.0, false, true, 2, "unsupported_source_geometry"},
      {"rotated by 0.01 degree", "Ab", 72.0, 100.0, 0, false, 0.01, false, true, 2, "unsupported_source_geometry"},
      {"shear without the undoing scale", "Ab", 72.0, 100.0, 0, true, 0.0, false, true, 2,
       "unsupported_source_geometry"},
      {"inline style span", "Ab", 72.0, 100.0, 0, false, 0.0, true, true, 3, "unproven_inline_styles"},
  };
  for (const Case& c : cases) {
    // The two offsets match the two letters of the source, so the glyph count cannot be what makes
    // a row fail.
    auto geometry = Upright(c.origin_x, c.baseline, {0.0, 6.0});
    geometry->actual_text = c.actual_text;
    // With a vertical component of -10, a horizontal component of 2 is a shear of 2 / 10 = 0.2.
    // The run's horizontal scale is left at its default, so nothing makes up for the longer axis
    // and the geometry is refused.
    if (c.shear) geometry->y_axis = {2.0, -10.0};
    auto source = Source(0, 1, "Ab", "Serif", geometry, c.origin_x);
    layout::TextRun run = RunOn(source);
    run.rotation = c.rotation;
    if (c.styled) run.rich_text_spans.emplace_back();
    auto slice = Slice(source, 0, 2);
    slice.located = c.verified;
    const SourceTextEmissionClass result = ClassifySourceTextEmission(run, c.text, slice);
    EXPECT_EQ(result.code, c.code) << c.name;
    // Classification leaves the flag clear even for the plain run, because it is given no font
    // measurement. That is why code 0 still reads as "unproven_scalar_target_font" here; the
    // recording test shows a run that does get proven.
    EXPECT_FALSE(result.proven_scalar_target_font) << c.name;
    EXPECT_STREQ(DescribeEmissionRejection(result), c.rejection) << c.name;
  }
}

TEST(SourceTextEmissionClassification, RejectionTextsAndEligibility) {
  struct Case {
    SourceTextEmissionClass emission_class;
    const char* text;
    bool eligible;
  };
  // The code takes precedence over the flag: {1, true} still reports the range. Only {0, true}
  // gives an empty text, and an empty text goes together with eligibility in each row. The unknown
  // code 7 falls back to the range text, so a stray value is never taken as eligible.
  const Case cases[] = {
      {{0, true}, "", true},
      {{0, false}, "unproven_scalar_target_font", false},
      {{1, true}, "unverified_source_range", false},
      {{2, false}, "unsupported_source_geometry", false},
      {{3, false}, "unproven_inline_styles", false},
      {{7, false}, "unverified_source_range", false},
  };
  for (const Case& c : cases) {
    // The texts are C strings, so they are compared by content; a plain equality check would
    // compare pointers.
    EXPECT_STREQ(DescribeEmissionRejection(c.emission_class), c.text) << c.emission_class.code;
    EXPECT_EQ(IsEmissionEligible(c.emission_class), c.eligible) << c.emission_class.code;
  }
}

// Two conditions meet here: the shear must be an accepted one, and the run's scale must bring the
// slanted axis back to its upright length. The shears 0.1 and 0.4 come with their exact undoing
// scales and are still refused, so the scale alone is not enough. A clip rectangle rules out even
// the accepted shear.
TEST(SourceTextEmissionGeometry, ObliqueIsUsableOnlyWhenTheRunScaleUndoesTheShear) {
  struct Case {
    const char* name;
    double c;  // with a = -d = 10, b = 0
    double horizontal_scale;
    bool clipped;
    bool usable;
  };
  // A shear of 0.2 lengthens the axis to sqrt(1.04), about 1.0198 times its upright length, so the
  // undoing scale is about 0.9806.
  const double undo = 1.0 / std::sqrt(1.04);  // sqrt(1 + 0.2^2) x scale = 1
  const Case cases[] = {
      {"upright", 0.0, 1.0, false, true},
      {"shear 0.2 with its undoing scale", 2.0, undo, false, true},
      {"shear 0.2 at scale 1", 2.0, 1.0, false, false},
      {"shear 0.2 clipped", 2.0, undo, true, false},
      {"shear 0.1", 1.0, 1.0 / std::sqrt(1.01), false, false},
      {"shear 0.4", 4.0, 1.0 / std::sqrt(1.16), false, false},
  };
  for (const Case& c : cases) {
    auto geometry = Upright(72.0, 100.0, {0.0});
    geometry->y_axis = {c.c, -10.0};
    geometry->has_clip_rectangle = c.clipped;
    layout::TextRun run;
    run.source_horizontal_scale = c.horizontal_scale;
    EXPECT_EQ(IsUsableSourceGeometry(run, *geometry), c.usable) << c.name;
  }
  // The default run has neither rotation nor shear to object to, so the refusal can come only from
  // the x axis. Its vertical part of 0.5 against 10 tilts the baseline by nearly 3 degrees.
  auto skewed = Upright(72.0, 100.0, {0.0});
  skewed->x_axis = {10.0, 0.5};  // b beyond 1e-8: a rotated baseline
  EXPECT_FALSE(IsUsableSourceGeometry(layout::TextRun{}, *skewed));
}

TEST(SourceTextEmissionProfileAdvances, OnlyWholePerCharacterMeasurementsInAWellFormedFace) {
  const std::string lower(64, 'a');
  struct Case {
    const char* name;
    std::string identity;
    MeasureMethod method;
    MeasureStatus status;
    std::vector<double> advances;
    bool usable;
  };
  // The caller asks for two advances, so a list of one is refused. An advance of 0 is accepted
  // while a negative or non-finite one is not. The identity must be 64 characters long and in
  // lower case, the form in which the recording test gets its digest.
  const Case cases[] = {
      {"per character, two advances", lower, MeasureMethod::kPerCharacter, MeasureStatus::kMeasured, {5.0, 0.0}, true},
      {"upper-case identity", std::string(64, 'A'), MeasureMethod::kPerCharacter, MeasureStatus::kMeasured, {5.0, 6.0}, false},
      {"identity one digit short", std::string(63, 'a'), MeasureMethod::kPerCharacter, MeasureStatus::kMeasured, {5.0, 6.0}, false},
      {"shaped", lower, MeasureMethod::kShaped, MeasureStatus::kMeasured, {5.0, 6.0}, false},
      {"missing glyph", lower, MeasureMethod::kPerCharacter, MeasureStatus::kMissingGlyph, {5.0, 6.0}, false},
      {"one advance short", lower, MeasureMethod::kPerCharacter, MeasureStatus::kMeasured, {5.0}, false},
      {"negative advance", lower, MeasureMethod::kPerCharacter, MeasureStatus::kMeasured, {5.0, -1.0}, false},
      {"advance not finite", lower, MeasureMethod::kPerCharacter, MeasureStatus::kMeasured, {5.0, kNaN}, false},
  };
  for (const Case& c : cases) {
    TextRunMeasurement measurement;
    measurement.method = c.method;
    measurement.status = c.status;
    // The same face source is used in every row, so a refusal comes from the column the row
    // changes.
    measurement.face_source = 1;
    measurement.advances = c.advances;
    WordFontContext context;
    context.font_identity = c.identity;
    EXPECT_EQ(IsUsableProfileAdvances(measurement, 2, context), c.usable) << c.name;
  }
  // This measurement would pass with a good context, so the missing context is the only reason for
  // the refusal: without it there is no identity to tie the advances to.
  TextRunMeasurement measured;
  measured.method = MeasureMethod::kPerCharacter;
  measured.status = MeasureStatus::kMeasured;
  measured.face_source = 1;
  measured.advances = {5.0, 6.0};
  EXPECT_FALSE(IsUsableProfileAdvances(measured, 2, std::nullopt)) << "no font context";
}

// An ActualText span replaces its glyphs as a unit, so a run may claim it only as a whole: full
// range, exact match and an unmoved origin. The positive case comes first, so that each later
// refusal can be put down to its one change.
TEST(SourceTextEmissionActualText, WholeSpanNeedsTheExactSourceTextAtTheSameOrigin) {
  auto geometry = Upright(72.0, 100.0, {0.0, 6.0, 12.0});
  geometry->actual_text = true;
  auto source = Source(0, 4, "fin", "Serif", geometry, 72.0);
  const layout::TextRun run = RunOn(source);
  EXPECT_TRUE(MatchesWholeActualTextSpan(run, "fin", Slice(source, 0, 3)));
  // The same run is no per-scalar emission.
  EXPECT_EQ(ClassifySourceTextEmission(run, "fin", Slice(source, 0, 3)).code, 2);

  struct Case {
    const char* name;
    std::string text;
    std::uint64_t begin, end;
    double run_left;
    layout::SourceTextMatch match;
  };
  // The first row matches its own slice, "fi" over 0 to 2, and fails only because the span has
  // three code points. The second shows that even a shift of one millionth is a different origin.
  const Case cases[] = {
      {"a part of the span", "fi", 0, 2, 72.0, layout::SourceTextMatch::Exact},
      {"run moved by 1e-6", "fin", 0, 3, 72.000001, layout::SourceTextMatch::Exact},
      {"prefix match", "fin", 0, 3, 72.0, layout::SourceTextMatch::PrefixThenWhiteSpace},
  };
  for (const Case& c : cases) {
    layout::TextRun moved = run;
    moved.left = c.run_left;
    EXPECT_FALSE(MatchesWholeActualTextSpan(moved, c.text, Slice(source, c.begin, c.end, c.match))) << c.name;
  }
  // Text, range and origin all agree here, so the tab alone causes the refusal.
  auto tabbed_geometry = Upright(72.0, 100.0, {0.0, 6.0});
  tabbed_geometry->actual_text = true;
  auto tabbed = Source(0, 5, "a\t", "Serif", tabbed_geometry, 72.0);
  EXPECT_FALSE(MatchesWholeActualTextSpan(RunOn(tabbed), "a\t", Slice(tabbed, 0, 2))) << "tab in the span";
}

TEST(SourceTextEmissionSubrange, EligibleClassStaysOnlyForAVerifiedPieceInsideItsParent) {
  // Both sources have the same text and geometry and differ only in operation and object. The row
  // using the second one shows that a piece must come from its parent's source, not merely from
  // one that looks alike.
  auto source = Source(0, 1, "Hello", "Serif", Upright(0.0, 0.0, {0, 1, 2, 3, 4}), 0.0);
  auto other = Source(0, 2, "Hello", "Serif", Upright(0.0, 0.0, {0, 1, 2, 3, 4}), 0.0);
  // The parent covers code points 1 to 5, "ello". A piece from 2 to 4 lies inside with a count of
  // 2; one from 0 to 2 starts too early and one from 4 to 6 ends too late.
  const auto parent = Slice(source, 1, 5);
  struct Case {
    const char* name;
    SourceTextEmissionClass input;
    layout::SourceTextSlice sub;
    std::uint64_t count;
    std::int32_t code;
  };
  auto unlocated = Slice(source, 1, 3);
  unlocated.located = false;
  // The empty piece is given a matching count of 0 and is refused all the same. In the last row
  // the range and the count are both wrong, yet the code stays 3: a class that is already rejected
  // keeps its first reason and is not checked again.
  const Case cases[] = {
      {"inside", {0, true}, Slice(source, 2, 4), 2, 0},
      {"starts before the parent", {0, true}, Slice(source, 0, 2), 2, 1},
      {"ends after the parent", {0, true}, Slice(source, 4, 6), 2, 1},
      {"another source text", {0, true}, Slice(other, 2, 4), 2, 1},
      {"empty", {0, true}, Slice(source, 2, 2), 0, 1},
      {"count differs", {0, true}, Slice(source, 2, 4), 3, 1},
      {"not located", {0, true}, unlocated, 2, 1},
      {"rejected class passes unchanged", {3, false}, Slice(source, 0, 9), 1, 3},
  };
  for (const Case& c : cases) {
    const auto result = CheckEmissionSubrange(c.input, parent, c.sub, c.count);
    EXPECT_EQ(result.code, c.code) << c.name;
    // A failed range check changes the code only. The proven flag is carried over, so eligibility
    // is lost through the code and not by clearing the flag.
    EXPECT_EQ(result.proven_scalar_target_font, c.input.proven_scalar_target_font) << c.name;
  }
}

TEST(SourceTextEmissionConsumption, CountsGoToTheRecordOrToInvalidConsumptions) {
  Document document;
  auto plan = CreateWordPlan(document, true);
  ASSERT_NE(plan->emission_tracker, nullptr);
  // Two blank records give the valid ids 1 and 2, stored at positions 0 and 1.
  plan->emission_tracker->records.resize(2);
  struct Step {
    std::uint64_t id;
    std::uint64_t first, second, invalid;  // after the step
  };
  // The counts add up from step to step. Id 0 means that there is no record and changes nothing,
  // id 2 is counted twice on the second record, and id 3 lies past the end and goes to the invalid
  // count instead of touching a record.
  const Step steps[] = {{0, 0, 0, 0}, {2, 0, 1, 0}, {2, 0, 2, 0}, {3, 0, 2, 1}, {1, 1, 2, 1}};
  for (const Step& s : steps) {
    CountSourceTextEmission(*plan, s.id);
    EXPECT_EQ(plan->emission_tracker->records[0].emitted, s.first) << s.id;
    EXPECT_EQ(plan->emission_tracker->records[1].emitted, s.second) << s.id;
    EXPECT_EQ(plan->emission_tracker->invalid_consumptions, s.invalid) << s.id;
  }
  // Without tracking the plan has no tracker at all, so counting and tracing must both cope with a
  // null pointer. The trace is then an empty string and not an empty JSON object.
  auto untracked = CreateWordPlan(document, false);
  EXPECT_EQ(untracked->emission_tracker, nullptr);
  CountSourceTextEmission(*untracked, 1);  // nothing to count, nothing to crash
  EXPECT_EQ(GetEmittedSourceTextTrace(*untracked).value(), "");
}

// The recorder measures each run in its target face: a Latin run set in an
// embedded program is proven per character and carries the program's
// SHA-256 (as sha256sum computes it); a Hebrew run needs shaping and is not.
TEST(SourceTextEmissionRecording, RunsMeasuredPerCharacterInTheirFaceAreProven) {
  const char* font_path = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
  if (!std::filesystem::exists(font_path)) GTEST_SKIP() << "fonts-dejavu-core is not installed";
  if (!test::HasTool("sha256sum")) GTEST_SKIP() << "sha256sum is not available";
  const std::string digest = test::Sha256sumOfFile(font_path);
  ASSERT_EQ(digest.size(), 64u);

  auto program = std::make_shared<const std::vector<std::uint8_t>>(test::ReadFileBytes(font_path));
  Document document;
  layout::Page page;
  layout::EmbeddedFont font;
  font.name = "DejaVuTest";
  font.program = program;
  page.embedded_fonts.push_back(font);
  document.pages.push_back(std::move(page));
  auto plan = CreateWordPlan(document, true);

  struct Case {
    const char* name;
    std::string text;
    const char* rejection;
    bool has_font;
  };
  // Only the Latin row gets a target font. The last row uses the same text under a family that the
  // page does not embed, which shows that the face and not the text decides.
  const Case cases[] = {
      {"Latin", "Ab", "", true},
      {"Hebrew needs shaping", "\xd7\xa9\xd7\x9c\xd7\x95\xd7\x9d", "unproven_scalar_target_font", false},
      {"font without a face", "Ab", "unproven_scalar_target_font", false},
  };
  std::uint64_t expected_id = 0;
  for (const Case& c : cases) {
    std::vector<double> offsets;
    // Offsets are made per code point and not per byte: the Hebrew text is eight bytes but four
    // code points, giving 0, 7, 14 and 21. Counting bytes would break the match between slice and
    // glyphs.
    for (std::uint64_t k = 0; k < layout::CountUtf8CodePoints(c.text); ++k) offsets.push_back(7.0 * k);
    auto source = Source(0, 3, c.text, "DejaVuTest", Upright(72.0, 100.0, offsets), 72.0);
    layout::TextRun run = RunOn(source);
    run.font_family = std::string_view(c.name) == "font without a face" ? "Missing" : "DejaVuTest";
    run.font_size = 12.0;
    const std::uint64_t id =
        RegisterSourceObservation(*plan, run, c.text, Slice(source, 0, offsets.size()), std::nullopt);
    // Ids rise by one in order of registration, also for runs that are rejected, so the record for
    // an id is found at id - 1.
    EXPECT_EQ(id, ++expected_id) << c.name;
    const auto& record = plan->emission_tracker->records.at(id - 1);
    EXPECT_EQ(record.rejection, c.rejection) << c.name;
    EXPECT_EQ(record.emitted_text, c.text) << c.name;
    // This has to stop the test on failure, because the lines below read the optional font without
    // checking it again.
    ASSERT_EQ(record.target_font.has_value(), c.has_font) << c.name;
    if (c.has_font) {
      EXPECT_EQ(record.target_font->font_identity, digest);
      EXPECT_EQ(record.target_font->size, 24);  // 12 pt in half points
    }
  }
  // Each record is consumed once, which the trace needs in order to count the proven run as
  // eligible and the other two as skipped.
  for (std::uint64_t id = 1; id <= expected_id; ++id) CountSourceTextEmission(*plan, id);
  std::string error;
  ASSERT_EQ(SealWordPlan(*plan).message(), "");
  // The refusal returns id 0, which counting ignores, and is also remembered by the plan: the next
  // check of the planned widths reports it. The three earlier records stay as they were, so the
  // trace below still has three planned.
  EXPECT_EQ(RegisterSourceObservation(*plan, layout::TextRun{}, "x"), 0u);  // refused once sealed
  EXPECT_FALSE((error = CheckPlannedWidthFits(*plan).message()).empty());
  EXPECT_EQ(error, "Cannot register a source observation after the Word plan is sealed");

  const auto trace = nlohmann::json::parse(GetEmittedSourceTextTrace(*plan).value());
  EXPECT_EQ(trace["planned"], 3);
  EXPECT_EQ(trace["eligible"], 1);
  EXPECT_EQ(trace["skipped"]["unproven_scalar_target_font"], 2);
  EXPECT_EQ(trace["target_fonts"][0][0], digest);
  // The run starts at 72 and its second glyph lies 7 further on, hence 72 and 79.
  EXPECT_EQ(trace["source_records"][0][7], nlohmann::json::parse("[72,79]"));
}

// A record emitted once with no rejection is eligible and must name its
// Word font; one that does not is the planner's own fault.
TEST(EmittedSourceTextTrace, EligibleRecordWithoutTargetFontIsAnInternalError) {
  SourceTextEmissionTracker tracker;
  // The field is a counter, so true is stored as 1: emitted exactly once. With the rejection left
  // empty the record counts as eligible while its font is still unset.
  tracker.records.emplace_back().emitted = true;
  const auto trace = WriteEmittedSourceTextTrace(tracker);
  ASSERT_FALSE(trace.has_value());
  EXPECT_EQ(trace.code(), core::Internal);
  EXPECT_EQ(trace.message(), "An eligible source-text emission has no target font");
  tracker.records.back().rejection = "unproven_scalar_target_font";  // skipped, not eligible
  EXPECT_TRUE(WriteEmittedSourceTextTrace(tracker).has_value());
}

TEST(EmittedSourceTextTrace, EmptyTrackerWritesZeroCountsAndEmptyTables) {
  SourceTextEmissionTracker tracker;
  EXPECT_EQ(WriteEmittedSourceTextTrace(tracker).value(),
            "{\"schema\":1,\"domain\":\"emitted_source_text\",\"planned\":0,\"emitted\":0,\"eligible\":0,"
            "\"not_emitted\":0,\"multiply_emitted\":0,\"invalid_consumptions\":0,\"skipped\":{},"
            "\"target_font_columns\":[\"sha256\",\"bold\",\"italic\",\"half_points\",\"language\","
            "\"complex_properties\"],\"target_fonts\":[],"
            "\"source_record_columns\":[\"record\",\"source_page\",\"source_operation\",\"source_scalar_begin\","
            "\"source_scalar_end\",\"font\",\"source_baseline\",\"source_x_origins\"],\"source_records\":[],"
            "\"source_operation_columns\":[\"source_page\",\"source_operation\",\"source_text\",\"source_origin\","
            "\"source_x_origins\",\"source_font_family\"],\"source_operations\":[],"
            "\"emission_trace_columns\":[\"record\",\"source_page\",\"source_operation\",\"emitted_text\","
            "\"source_scalar_begin\",\"source_scalar_end\",\"range_verified\",\"origin_scope\",\"rejection\","
            "\"consumed\"],\"emission_trace\":[],"
            "\"trace_source_columns\":[\"source_page\",\"source_operation\",\"source_text\",\"source_origin\","
            "\"actual_text\",\"raw_glyph_origin_offsets\",\"source_font_family\"],\"trace_sources\":[]}");
}

// Three records: an eligible one emitted once, a rejected ActualText one
// whose origin is not finite and whose text needs escaping, and one without
// source text consumed twice. The expected text is written out by hand.
TEST(EmittedSourceTextTrace, SmallTrackerIsWrittenExactlyAndParsesStrictly) {
  // The identity is only 64 equal characters, since the writer copies it into the font row as it
  // stands.
  const std::string identity(64, 'c');
  SourceTextEmissionTracker tracker;
  tracker.invalid_consumptions = 1;

  // The x origins in the trace are the origin plus each offset: 72.5 + 0 and 72.5 + 6.5, printed
  // as 72.5 and 79.
  auto eligible_source = Source(0, 7, "Ab", "Serif", Upright(72.5, 100.25, {0.0, 6.5}), 72.5);
  SourceTextEmissionRecord eligible;
  eligible.source_slice = Slice(eligible_source, 0, 2);
  WordFontContext font;
  font.font_identity = identity;
  font.bold = false;
  font.italic = true;
  font.size = 24;
  font.language = "en-US";
  font.complex_script = false;
  eligible.target_font = font;
  eligible.emitted = true;
  eligible.emitted_text = "Ab";
  tracker.records.push_back(eligible);

  // The four offsets belong to the letter q, a quote, a backslash and a tab. The NaN origin has to
  // appear as null, and 0.1 is printed with 17 significant digits as 0.10000000000000001. The
  // trace lists this source with its raw offsets but gives it no row among the source operations,
  // which hold the eligible record's source only.
  auto crafted_geometry = Upright(kNaN, 0.1, {0.0, 1.0, 2.0, 3.0});
  crafted_geometry->actual_text = true;
  auto crafted_source = Source(1, 3, "q\"\\\t", "Mo\x01no", crafted_geometry, 0.0);
  SourceTextEmissionRecord rejected;
  rejected.source_slice = Slice(crafted_source, 0, 4);
  rejected.rejection = "unsupported_source_geometry";
  rejected.emitted = true;
  rejected.emitted_text = "q\"\\\t";
  tracker.records.push_back(rejected);

  // With no source text the page and operation become null and the range is printed as 0 to 0,
  // unverified. Being consumed twice, the record counts once in "emitted" and once in
  // "multiply_emitted", so three records give 3 and not 4. It is left out of "skipped", which here
  // holds only the record emitted once.
  SourceTextEmissionRecord sourceless;
  sourceless.source_slice.match = layout::SourceTextMatch::NoMatch;
  sourceless.rejection = "unverified_source_range";
  sourceless.emitted = 2;
  sourceless.emitted_text = "x";
  tracker.records.push_back(sourceless);

  const std::string trace = WriteEmittedSourceTextTrace(tracker).value();
  EXPECT_EQ(trace,
            "{\"schema\":1,\"domain\":\"emitted_source_text\",\"planned\":3,\"emitted\":3,\"eligible\":1,"
            "\"not_emitted\":0,\"multiply_emitted\":1,\"invalid_consumptions\":1,"
            "\"skipped\":{\"unsupported_source_geometry\":1},"
            "\"target_font_columns\":[\"sha256\",\"bold\",\"italic\",\"half_points\",\"language\","
            "\"complex_properties\"],\"target_fonts\":[[\"" +
                identity +
                "\",0,1,24,\"en-US\",0]],"
                "\"source_record_columns\":[\"record\",\"source_page\",\"source_operation\",\"source_scalar_begin\","
                "\"source_scalar_end\",\"font\",\"source_baseline\",\"source_x_origins\"],"
                "\"source_records\":[[1,1,7,0,2,0,100.25,[72.5,79]]],"
                "\"source_operation_columns\":[\"source_page\",\"source_operation\",\"source_text\",\"source_origin\","
                "\"source_x_origins\",\"source_font_family\"],"
                "\"source_operations\":[[1,7,\"Ab\",[72.5,100.25],[72.5,79],\"Serif\"]],"
                "\"emission_trace_columns\":[\"record\",\"source_page\",\"source_operation\",\"emitted_text\","
                "\"source_scalar_begin\",\"source_scalar_end\",\"range_verified\",\"origin_scope\",\"rejection\","
                "\"consumed\"],\"emission_trace\":["
                "[1,1,7,\"Ab\",0,2,1,\"scalar\",\"\",1],"
                "[2,2,3,\"q\\\"\\\\\\u0009\",0,4,1,\"unverified\",\"unsupported_source_geometry\",1],"
                "[3,null,null,\"x\",0,0,0,\"unverified\",\"unverified_source_range\",2]],"
                "\"trace_source_columns\":[\"source_page\",\"source_operation\",\"source_text\",\"source_origin\","
                "\"actual_text\",\"raw_glyph_origin_offsets\",\"source_font_family\"],\"trace_sources\":["
                "[1,7,\"Ab\",[72.5,100.25],0,[0,6.5],\"Serif\"],"
                "[2,3,\"q\\\"\\\\\\u0009\",[null,0.10000000000000001],1,[0,1,2,3],\"Mo\\u0001no\"]]}");

  const auto parsed = nlohmann::json::parse(trace);  // throws on NaN, Infinity or a raw control byte
  EXPECT_EQ(parsed["emission_trace"][1][3], "q\"\\\t");
  EXPECT_TRUE(parsed["trace_sources"][1][3][0].is_null());
  EXPECT_EQ(parsed["trace_sources"][1][6], "Mo\x01no");
}

TEST(EmittedSourceTextTrace, WholeActualTextSpanAndSharedFontRow) {
  const std::string identity(64, 'd');
  WordFontContext font;
  font.font_identity = identity;
  font.size = 20;
  SourceTextEmissionTracker tracker;
  auto source = Source(0, 2, "ab", "Sans", Upright(10.0, 20.0, {0.0, 5.0}), 10.0);
  // Two neighbouring slices of one source, "a" from 0 to 1 and "b" from 1 to 2, carry equal fonts.
  // Equal fonts and equal sources must be written once and shared by both records.
  for (int k = 0; k < 2; ++k) {
    SourceTextEmissionRecord record;
    record.source_slice = Slice(source, k, k + 1);
    record.target_font = font;
    record.emitted = true;
    record.emitted_text = k == 0 ? "a" : "b";
    tracker.records.push_back(record);
  }
  // This record keeps its rejection and is counted as skipped, yet its origin scope names the
  // whole span. The flag adds to the trace without making the record eligible.
  SourceTextEmissionRecord whole;
  whole.rejection = "unsupported_source_geometry";
  whole.whole_actual_text_span = true;
  whole.emitted = true;
  whole.emitted_text = "fi";
  tracker.records.push_back(whole);

  const auto parsed = nlohmann::json::parse(WriteEmittedSourceTextTrace(tracker).value());
  EXPECT_EQ(parsed["target_fonts"].size(), 1u);
  // Column 5 is the row number in the font table, so both records point to row 0.
  EXPECT_EQ(parsed["source_records"][0][5], 0);
  EXPECT_EQ(parsed["source_records"][1][5], 0);
  EXPECT_EQ(parsed["source_records"][1][7], nlohmann::json::parse("[15]"));  // 10 + 5
  EXPECT_EQ(parsed["source_operations"].size(), 1u);
  EXPECT_EQ(parsed["skipped"]["unsupported_source_geometry"], 1);
  EXPECT_EQ(parsed["emission_trace"][2][7], "whole_actual_text_span");
}

}  // namespace
}  // namespace nxpdf::docx
