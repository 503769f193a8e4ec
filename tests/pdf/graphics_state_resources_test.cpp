/*
 * Builds small PDF documents in memory, reads their /ExtGState dictionaries and checks the
 * resulting records together with the warnings left on the document. Most tests go through Read,
 * which stores one entry under the name GS; the cycle and replacement tests need several names or
 * objects and build their own documents. A bad value leaves its field unset or at a fallback,
 * often with a warning, while nesting that is too deep fails the read itself.
 */
#include "pdf/graphics_state_resources.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pdf/document.h"
#include "pdf/form_resources.h"
#include "support/resource_fixture.h"

namespace nxpdf::pdf {
namespace {

using test::OpenResourceFixture;
using test::Plain;
using test::Ref;
using test::StreamObject;

// Reads << /ExtGState << /GS <entry> >> >> with the extra objects given.
struct ReadState {
  Document document;
  ContentResources out;
  core::Result<void> result = core::MakeValueResult();
};
ReadState Read(const std::string& entry, std::vector<test::FixtureObject> extra = {}, std::size_t depth = 0) {
  // Object 4 is reserved for the resource dictionary, so extra objects must use other numbers.
  extra.push_back(Plain(4, "<< /ExtGState << /GS " + entry + " >> >>"));
  ReadState state{OpenResourceFixture(extra), {}};
  std::set<std::uint32_t> visited;
  // Reading works on the document inside the returned record, so its warnings stay available to
  // the test.
  state.result = ReadExtGStateResources(state.document, Ref(4), state.out, depth, visited);
  return state;
}

TEST(GraphicsStateResource, AlphaAndAlphaIsShape) {
  // Alpha values are clamped to 0..1 without a warning: 1.5 becomes 1 and -0.2 becomes 0.
  ReadState read = Read("<< /ca 1.5 /CA -0.2 /AIS true >>");
  ASSERT_TRUE(read.result);
  const GraphicsStateResource& state = read.out.graphics_states.at("GS");
  EXPECT_EQ(state.fill_alpha, std::optional<double>(1.0));
  EXPECT_EQ(state.stroke_alpha, std::optional<double>(0.0));
  EXPECT_EQ(state.alpha_is_shape, std::optional<bool>(true));
  EXPECT_FALSE(state.soft_mask_given);
  EXPECT_TRUE(read.document.warnings.empty());

  // A name given for /ca is dropped silently, while the integer for /AIS is reported; /LW and /D
  // cause no warning.
  ReadState odd = Read("<< /ca /Foo /AIS 1 /LW 3 /D [[2] 0] >>");
  EXPECT_FALSE(odd.out.graphics_states.at("GS").fill_alpha.has_value());
  EXPECT_FALSE(odd.out.graphics_states.at("GS").alpha_is_shape.has_value());
  EXPECT_EQ(odd.document.warnings, (std::vector<std::string>{"Graphics state /GS has a non-boolean /AIS entry"}));
}

TEST(GraphicsStateResource, BlendModes) {
  struct Case {
    std::string value;
    std::optional<std::int32_t> mode;
  };
  // In an array the first supported name is taken, so /Foo and 7 are passed over and /Multiply
  // wins over /Screen without a warning. Names are case-sensitive.
  for (const Case& c : std::vector<Case>{{"/Multiply", 1},
                                         {"[/Foo 7 /Multiply /Screen]", 1},
                                         {"/Compatible", 0},
                                         {"/Luminosity", 15},
                                         {"/Foo", std::nullopt},
                                         {"[/Foo]", std::nullopt},
                                         {"/multiply", std::nullopt},
                                         {"3", std::nullopt}}) {
    ReadState read = Read("<< /BM " + c.value + " >>");
    // An unset mode differs from mode 0: /Compatible must give 0, /Foo no value.
    EXPECT_EQ(static_cast<const std::optional<std::int32_t>&>(read.out.graphics_states.at("GS").blend_mode), c.mode)
        << c.value;
    const std::vector<std::string> warned{"Extended graphics state /GS uses an unsupported blend mode"};
    EXPECT_EQ(read.document.warnings, c.mode ? std::vector<std::string>{} : warned) << c.value;
  }
}

TEST(GraphicsStateResource, SoftMaskDictionaries) {
  // Object 9 is a usable group; object 10, added below, is a dictionary without a stream, which
  // makes that group unreadable.
  const test::FixtureObject group = StreamObject(9, "/Subtype /Form /Group << /S /Transparency >>", "0 g");
  struct Case {
    std::string smask;
    bool has_mask;
    std::string warning;  // empty: none
  };
  const std::string invalid = "Graphics state /GS has an invalid transparency soft mask";
  for (const Case& c : std::vector<Case>{
           {"/None", false, ""},
           {"/Other", false, invalid},
           {"<< /S /Luminosity >>", false, invalid},
           {"<< /S /Shape /G 9 0 R >>", false, invalid},
           {"<< /S /Alpha /G 10 0 R >>", false,
            "Unable to read transparency soft mask in graphics state /GS: Form XObject does not resolve to a stream"},
           {"<< /S /Alpha /G 9 0 R >>", true, ""},
       }) {
    ReadState read = Read("<< /SMask " + c.smask + " >>", {group, Plain(10, "<< >>")});
    const GraphicsStateResource& state = read.out.graphics_states.at("GS");
    // The flag is true even for /None and for broken masks, where soft_mask is null. That keeps an
    // entry that yields no mask apart from an absent one, which leaves the flag false.
    EXPECT_TRUE(state.soft_mask_given) << c.smask;
    EXPECT_EQ(state.soft_mask != nullptr, c.has_mask) << c.smask;
    EXPECT_EQ(read.document.warnings, c.warning.empty() ? std::vector<std::string>{} : std::vector{c.warning})
        << c.smask;
    if (state.soft_mask) {
      EXPECT_EQ(state.soft_mask->subtype, 0);
      ASSERT_NE(state.soft_mask->group, nullptr);
      EXPECT_TRUE(state.soft_mask->group->transparency_group);
      EXPECT_EQ(state.soft_mask->transfer, SoftMaskResource::IdentityTransfer());
    }
  }
}

TEST(GraphicsStateResource, Backdrops) {
  struct Case {
    std::string bc;
    double backdrop;
  };
  // The number of components picks the colour model: one is gray, three RGB, four CMYK. Full
  // magenta equals red plus blue, hence 0.3 + 0.11. The gray 2 is clamped to 1, and a list with
  // two components or with a name in it falls back to 0.
  for (const Case& c : std::vector<Case>{{"[1 0 0]", 0.3},
                                         {"[0 0 0 1]", 0.0},
                                         {"[0 1 0 0]", 0.3 + 0.11},  // cyan-free, magenta full
                                         {"[2]", 1.0},
                                         {"[0.2 0.3]", 0.0},
                                         {"[0.1 /x 0.3]", 0.0}}) {
    ReadState read = Read("<< /SMask << /S /Luminosity /G 9 0 R /BC " + c.bc + " >> >>",
                          {StreamObject(9, "/Subtype /Form", "")});
    const auto& mask = read.out.graphics_states.at("GS").soft_mask;
    ASSERT_NE(mask, nullptr) << c.bc;
    EXPECT_EQ(mask->subtype, 1);
    EXPECT_NEAR(mask->backdrop, c.backdrop, 1e-12) << c.bc;
  }
}

TEST(GraphicsStateResource, TransferTables) {
  const std::string unsupported =
      "Transparency soft mask in graphics state /GS uses an unsupported transfer function; identity was used";
  struct Case {
    std::string tr;
    std::vector<test::FixtureObject> objects;
    std::vector<std::pair<int, int>> entries;  // index, expected byte
    bool warns;
  };
  // Entry i holds the function's value at i / 255, scaled back to a byte. For y = 1 - x, entry 100
  // is 255 - 100 = 155. The sample string is given its length because its second byte is zero and
  // would otherwise end it.
  const std::vector<Case> cases = {
      {"/Identity", {}, {{0, 0}, {77, 77}, {255, 255}}, false},
      // (128/255)^2 * 255 = 64.25
      {"<< /FunctionType 2 /Domain [0 1] /N 2 >>", {}, {{128, 64}, {255, 255}, {0, 0}}, false},
      // Two 8-bit samples 255, 0: y = 1 - x.
      {"11 0 R",
       {StreamObject(11, "/FunctionType 0 /Domain [0 1] /Range [0 1] /Size [2] /BitsPerSample 8",
                     std::string("\xFF\x00", 2))},
       {{0, 255}, {100, 155}, {255, 0}},
       false},
      // A stitching function goes through the general function reader.
      {"<< /FunctionType 3 /Domain [0 1] /Functions [<< /FunctionType 2 /Domain [0 1] /N 1 /C0 [1] /C1 [0] >>] "
       "/Bounds [] /Encode [0 1] >>",
       {},
       {{0, 255}, {100, 155}, {255, 0}},
       false},
      {"[/Identity /Identity /Identity /Identity]", {}, {{10, 10}}, true},
      {"/Other", {}, {{10, 10}}, true},
  };
  for (const Case& c : cases) {
    std::vector<test::FixtureObject> objects = c.objects;
    objects.push_back(StreamObject(9, "/Subtype /Form", ""));
    ReadState read = Read("<< /SMask << /S /Luminosity /G 9 0 R /TR " + c.tr + " >> >>", objects);
    const auto& mask = read.out.graphics_states.at("GS").soft_mask;
    // An unsupported transfer function does not cost the mask: it is kept with the identity table,
    // so entry 10 stays 10.
    ASSERT_NE(mask, nullptr) << c.tr;
    for (auto [index, expected] : c.entries) {
      EXPECT_EQ(mask->transfer[static_cast<std::size_t>(index)], expected) << c.tr << " entry " << index;
    }
    EXPECT_EQ(read.document.warnings, c.warns ? std::vector<std::string>{unsupported} : std::vector<std::string>{})
        << c.tr;
  }
}

TEST(GraphicsStateResource, SoftMaskGroupBackOnThePathIsACycle) {
  Document document = OpenResourceFixture(
      {StreamObject(9, "/Subtype /Form /Resources << /ExtGState << /GS1 << /SMask << /S /Alpha /G 9 0 R >> >> >> >>",
                    ""),
       Plain(4, "<< /XObject << /Fm0 9 0 R >> >>")});
  ContentResources out;
  // Tracks the objects on the current reading path. Form 9 is on it when its own soft mask asks
  // for form 9 again, so the mask is refused while the form itself is still added.
  std::set<std::uint32_t> path;
  ASSERT_TRUE(ReadFormXObjectResources(document, Ref(4), out, 0, path));
  const GraphicsStateResource& state = out.forms.at("Fm0")->resources.graphics_states.at("GS1");
  EXPECT_TRUE(state.soft_mask_given);
  EXPECT_EQ(state.soft_mask, nullptr);
  EXPECT_EQ(document.warnings, (std::vector<std::string>{"Unable to read transparency soft mask in graphics state "
                                                         "/GS1: Cycle detected in PDF Form XObject resources"}));
}

TEST(GraphicsStateResource, DepthEntriesAndReplacement) {
  // Depth 128 is the last one allowed; 129 fails the whole read.
  ReadState deepest = Read("<< /ca 0.5 >>", {}, 128);
  EXPECT_TRUE(deepest.result);
  ReadState too_deep = Read("<< /ca 0.5 >>", {}, 129);
  ASSERT_FALSE(too_deep.result);
  EXPECT_EQ(too_deep.result.code(), core::LimitExceeded);
  EXPECT_EQ(too_deep.result.message(), "PDF graphics-state resource nesting exceeds the limit");

  // An entry that is not a dictionary adds neither a record nor a warning.
  ReadState skipped = Read("3");
  EXPECT_TRUE(skipped.result);
  EXPECT_TRUE(skipped.out.graphics_states.empty());
  EXPECT_TRUE(skipped.document.warnings.empty());

  Document document = OpenResourceFixture(
      {Plain(4, "<< /ExtGState << /GS1 << /ca 0.2 >> >> >>"), Plain(5, "<< /ExtGState << /GS1 << /ca 0.7 >> >> >>")});
  ContentResources out;
  std::set<std::uint32_t> visited;
  ASSERT_TRUE(ReadExtGStateResources(document, Ref(4), out, 0, visited));
  // The second read finds the same name, and its value replaces the earlier 0.2.
  ASSERT_TRUE(ReadExtGStateResources(document, Ref(5), out, 0, visited));
  EXPECT_EQ(out.graphics_states.at("GS1").fill_alpha, std::optional<double>(0.7));
}

}  // namespace
}  // namespace nxpdf::pdf
