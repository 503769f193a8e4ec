/*
 * Feeds small in-memory PDF documents to the code that reads Pattern resources and compares the
 * built patterns, error codes and exact message texts. The first test calls the tiling builder
 * directly on one stream object. The others go through Document::ReadPatternResources, which fills
 * a ContentResources and reports skipped entries in document.warnings while itself succeeding. The
 * set of object references passed along serves to detect patterns that contain themselves, and the
 * depth argument bounds the nesting.
 */
#include "pdf/pattern_resources.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pdf/document.h"
#include "support/resource_fixture.h"

namespace nxpdf::pdf {
namespace {

using test::OpenResourceFixture;
using test::Plain;
using test::Ref;
using test::StreamObject;

// Holds valid values for the required keys, so a case that appends a Matrix fails for that Matrix
// alone. The trailing space separates the appended key from the BBox.
const std::string kTiling = "/PatternType 1 /PaintType 1 /TilingType 1 /XStep 10 /YStep 10 /BBox [0 0 10 10] ";

// The table also fixes the order of the checks. The row with only PatternType and PaintType lacks
// a BBox and steps as well as a TilingType, yet must be reported under `kinds`, so the kinds are
// checked before the geometry.
TEST(TilingPatternResource, BuilderChecks) {
  struct Case {
    std::string entries;
    int code;  // -1: built
    std::string message;
  };
  // Covers a missing or zero step and a BBox that is absent or not four entries long. A four-entry
  // BBox with a bad number or reversed corners has a message of its own.
  const std::string geometry = "Tiling pattern has invalid BBox or step values";
  const std::string kinds = "Tiling pattern has invalid PaintType or TilingType";
  // PatternType must be an integer object: 1.0 is refused although it equals 1.
  const std::vector<Case> cases = {
      {"/PatternType 2 /Shading 5 0 R", core::Unsupported, "Pattern resource is not a Tiling pattern"},
      {"/PatternType 1.0 /PaintType 1 /TilingType 1", core::Unsupported, "Pattern resource is not a Tiling pattern"},
      {"/PatternType 1 /PaintType 3 /TilingType 1", core::MalformedPdf, kinds},
      {"/PatternType 1 /PaintType 1", core::MalformedPdf, kinds},
      {"/PatternType 1 /PaintType 1 /TilingType 1 /XStep 0 /YStep 10 /BBox [0 0 10 10]", core::MalformedPdf, geometry},
      {"/PatternType 1 /PaintType 1 /TilingType 1 /XStep 10 /BBox [0 0 10 10]", core::MalformedPdf, geometry},
      {"/PatternType 1 /PaintType 1 /TilingType 1 /XStep 10 /YStep 10", core::MalformedPdf, geometry},
      {"/PatternType 1 /PaintType 1 /TilingType 1 /XStep 10 /YStep 10 /BBox [0 0 10 10 1]", core::MalformedPdf,
       geometry},
      {"/PatternType 1 /PaintType 1 /TilingType 1 /XStep 10 /YStep 10 /BBox [0 0 (a) 10]", core::MalformedPdf,
       "Tiling pattern BBox contains an invalid number"},
      {"/PatternType 1 /PaintType 1 /TilingType 1 /XStep 10 /YStep 10 /BBox [10 0 0 10]", core::MalformedPdf,
       "Tiling pattern has an empty or reversed BBox"},
      {"/PatternType 1 /PaintType 1 /TilingType 1 /XStep 10 /YStep 10 /BBox [0 0 0 10]", core::MalformedPdf,
       "Tiling pattern has an empty or reversed BBox"},
      {kTiling + "/Matrix [1 0 0 1 0 0 0]", core::MalformedPdf, "Tiling pattern has an invalid Matrix"},
      {kTiling + "/Matrix [1 0 0 1 0 /x]", core::MalformedPdf, "Tiling pattern Matrix contains an invalid number"},
  };
  for (const Case& c : cases) {
    // A new document and an empty path per case keep references and state from one case out of the
    // next.
    Document document = OpenResourceFixture({StreamObject(4, c.entries, "")});
    std::set<ObjectReference> path;
    auto built = BuildTilingPatternResource(document, Ref(4), "P0", 0, path);
    ASSERT_FALSE(built) << c.entries;
    EXPECT_EQ(built.code(), c.code) << c.entries;
    EXPECT_EQ(built.message(), c.message) << c.entries;
  }
  // The accepted pattern uses values that are easy to mix up: a negative XStep that must keep its
  // sign, steps that differ from the BBox size, and PaintType 2, which must give colored == false.
  Document document = OpenResourceFixture(
      {StreamObject(4, "/PatternType 1 /PaintType 2 /TilingType 3 /XStep -20 /YStep 5 /BBox [0 0 4 5] "
                       "/Matrix [2 0 0 2 1 1]", "0 0 4 5 re f")});
  std::set<ObjectReference> path;
  auto built = BuildTilingPatternResource(document, Ref(4), "P0", 0, path);
  ASSERT_TRUE(built) << built.message();
  EXPECT_FALSE((*built)->colored);
  EXPECT_EQ((*built)->x_step, -20.0);
  EXPECT_EQ((*built)->y_step, 5.0);
  EXPECT_EQ((*built)->bbox, (std::array<double, 4>{0, 0, 4, 5}));
  EXPECT_EQ((*built)->matrix, (std::array<double, 6>{2, 0, 0, 2, 1, 1}));
  EXPECT_EQ(std::string((*built)->content.begin(), (*built)->content.end()), "0 0 4 5 re f");
  // True because the stream has no /Resources entry; P0 in the next test covers the opposite case.
  EXPECT_TRUE((*built)->uses_caller_resources);
}

// Fails on a resource dictionary that has XObjects.
core::Result<void> FailingImages(Document& document, const Object& resources, ContentResources&) {
  // A value that cannot be read as a dictionary falls through to the same error, because success
  // needs both a dictionary and no XObject entry in it.
  auto dictionary = document.ExpectDictionary(&resources);
  if (dictionary && FindPdfDictionaryValue(**dictionary, "XObject") == nullptr) return core::MakeValueResult();
  return core::MakeErrorResult(core::Unsupported, "no images here");
}

// Reading P1 enters P2, whose own P1 is already on the path and is skipped. Reading P2 from the
// top then does the same with the roles swapped. So there is one cycle warning for P1 and one for
// P2, and both outer patterns survive.
TEST(PatternResources, TilingPatternsWithResourcesAndCycles) {
  // P1 and P2 list each other; P0 has resources whose images fail.
  Document document = OpenResourceFixture({
      Plain(4, "<< /Pattern << /P0 5 0 R /P1 6 0 R /P2 7 0 R >> >>"),
      StreamObject(5, kTiling + "/Resources << /XObject << /Im 8 0 R >> /ExtGState << /G << /ca 0.5 >> >> >>", ""),
      StreamObject(6, kTiling + "/Resources << /Pattern << /P2 7 0 R >> >>", ""),
      StreamObject(7, kTiling + "/Resources << /Pattern << /P1 6 0 R >> >>", ""),
      StreamObject(8, "/Subtype /Image /Width 1 /Height 1", "x"),
  });
  // Has to be installed before the read below, which calls it for the resources of the patterns.
  document.resource_readers.read_images = FailingImages;
  ContentResources out;
  std::set<ObjectReference> visited;
  ASSERT_TRUE(document.ReadPatternResources(Ref(4), out, 0, visited));
  ASSERT_EQ(out.tiling_patterns.size(), 3u);
  // References are removed again on the way back, so the set describes the current path and not
  // everything seen. If they stayed, the top-level P2 would look like a cycle merely because P1
  // had already read it.
  EXPECT_TRUE(visited.empty());
  const TilingPatternResource& p0 = *out.tiling_patterns.at("P0");
  EXPECT_FALSE(p0.uses_caller_resources);
  // The graphics state is present although reading the images of the same dictionary failed: that
  // failure costs a warning, not the pattern.
  EXPECT_EQ(p0.resources.graphics_states.at("G").fill_alpha, std::optional<double>(0.5));
  // Inside P1, P2 is read and its inner P1 is the repetition.
  const TilingPatternResource& p1 = *out.tiling_patterns.at("P1");
  ASSERT_EQ(p1.resources.tiling_patterns.count("P2"), 1u);
  EXPECT_TRUE(p1.resources.tiling_patterns.at("P2")->resources.tiling_patterns.empty());
  const std::string cycle = "Cycle detected in PDF tiling-pattern resources";
  EXPECT_EQ(document.warnings, (std::vector<std::string>{"Unable to read images for PDF Pattern /P0: no images here",
                                                         "Skipping PDF Pattern /P1: " + cycle,
                                                         "Skipping PDF Pattern /P2: " + cycle}));
}

// Of the eight entries only H is usable, and the seven bad ones must not stop it from being read.
// C holds valid entries but is a stream, E has determinant 2·0 - 0·0 = 0, and F has five numbers.
// G yields two warnings, first from the shading reader and then from the pattern reader.
TEST(PatternResources, EntryWarningsAndDepth) {
  Document document = OpenResourceFixture({
      Plain(4,
            "<< /Pattern << /A << /PatternType 3 >> /B << /PatternType 2.0 >> /C 5 0 R /D << /Shading 9 0 R >> "
            "/E << /PatternType 2 /Shading 9 0 R /Matrix [2 0 0 0 0 0] >> "
            "/F << /PatternType 2 /Shading 9 0 R /Matrix [1 0 0 1 0] >> "
            "/G << /PatternType 2 /Shading << /ShadingType 2 /ColorSpace /DeviceRGB /Coords [0 0 1 0] >> >> "
            "/H << /PatternType 2 /Shading 9 0 R /Matrix [0 1 -1 0 5 6] /ExtGState << /ca 0.25 >> >> >> >>"),
      StreamObject(5, "/PatternType 2 /Shading 9 0 R", ""),
      Plain(9, "<< /ShadingType 2 /ColorSpace /DeviceGray /Coords [0 0 1 0] "
               "/Function << /FunctionType 2 /Domain [0 1] /N 1 >> >>"),
  });
  ContentResources out;
  std::set<ObjectReference> visited;
  ASSERT_TRUE(document.ReadPatternResources(Ref(4), out, 0, visited));
  EXPECT_EQ(document.warnings,
            (std::vector<std::string>{"Skipping PDF Pattern /A: unsupported PatternType 3",
                                      "Skipping PDF Pattern /B: PatternType is not an integer",
                                      "Skipping PDF Pattern /C: Shading Pattern is not a dictionary",
                                      "Skipping PDF Pattern /D: Pattern has no PatternType",
                                      "Skipping PDF Pattern /E: Shading Pattern Matrix is singular",
                                      "Skipping PDF Pattern /F: Shading Pattern has an invalid Matrix",
                                      "Skipping PDF shading /nxpdf_pattern_shading: missing color function",
                                      "Skipping PDF Pattern /G: Shading Pattern contains an unsupported Shading "
                                      "dictionary"}));
  ASSERT_EQ(out.shading_patterns.size(), 1u);
  const ShadingPatternResource& h = *out.shading_patterns.at("H");
  EXPECT_EQ(h.matrix, (std::array<double, 6>{0, 1, -1, 0, 5, 6}));
  EXPECT_EQ(h.shading.type, 2);
  // The last table entry is t = 1. The function has exponent 1 and the default C0 = 0 and C1 = 1,
  // so it gives 1, which is white in DeviceGray.
  EXPECT_EQ(h.shading.color_table[255], (Rgba{255, 255, 255, 255}));
  ASSERT_TRUE(h.graphics_state.has_value());
  EXPECT_EQ(h.graphics_state->fill_alpha, std::optional<double>(0.25));

  ContentResources deep;
  // Depth 128 is the last one accepted. Object 9 has no /Pattern entry, so this call succeeds with
  // nothing to read, while at 129 the call itself fails instead of adding a warning.
  EXPECT_TRUE(document.ReadPatternResources(Ref(9), deep, 128, visited));
  auto too_deep = document.ReadPatternResources(Ref(4), deep, 129, visited);
  ASSERT_FALSE(too_deep);
  EXPECT_EQ(too_deep.code(), core::LimitExceeded);
  EXPECT_EQ(too_deep.message(), "PDF Pattern resource nesting exceeds the limit");
}

}  // namespace
}  // namespace nxpdf::pdf
