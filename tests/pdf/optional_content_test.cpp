// Optional content: which groups the default configuration shows, how
// membership dictionaries and visibility expressions combine them, the
// entry and depth limits, and images hidden by an off group.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "pdf/optional_content.h"
#include "support/document_fixture.h"
#include "support/pdf_writer.h"

namespace nxpdf::pdf {
namespace {

using test::PdfWriter;

constexpr const char* kEvaluationWarning =
    "Ignoring an invalid PDF optional-content membership or visibility expression; content was kept visible";

// "n 0 R " repeated `count` times.
std::string Repeat(const std::string& item, std::size_t count) {
  std::string out;
  out.reserve((item.size() + 1) * count);
  for (std::size_t i = 0; i < count; ++i) out.append(item).push_back(' ');
  return out;
}

struct OcCase {
  std::string name;
  std::string properties;  // raw /OCProperties value
  std::vector<std::pair<std::uint32_t, std::string>> objects = {};
  // Each /OC value (a reference to this object) and whether it is visible.
  std::vector<std::pair<std::uint32_t, bool>> checks = {};
  std::vector<std::string> warnings = {};  // after reading and every check
};

// Groups 5 and 6 are valid OCGs; 7 is a valid OCG listed nowhere unless a
// case lists it; 8 has /Usage /View /ViewState /ON.
void RunCase(const OcCase& c) {
  SCOPED_TRACE(c.name);
  PdfWriter w;
  w.Object(1, "<< /Type /Catalog /Pages 2 0 R /OCProperties " + c.properties + " >>");
  w.Object(2, "<< /Type /Pages /Kids [] /Count 0 >>");
  w.Object(5, "<< /Type /OCG /Name (g1) >>");
  w.Object(6, "<< /Type /OCG /Name (g2) >>");
  w.Object(7, "<< /Type /OCG /Name (g3) >>");
  w.Object(8, "<< /Type /OCG /Name (g4) /Usage << /View << /ViewState /ON >> >> >>");
  for (const auto& [number, body] : c.objects) w.Object(number, body);
  Document document = test::EndAndOpen(w);
  auto catalog = test::LoadTestObject(document, 1);
  ASSERT_TRUE(catalog) << catalog.message();
  ASSERT_NE(AsPdfDictionary(*catalog), nullptr);
  OptionalContentState state;
  const ObjectResolver resolver = document.Resolver();
  ReadOptionalContentProperties(state, *AsPdfDictionary(*catalog), resolver);
  for (const auto& [number, visible] : c.checks) {
    EXPECT_EQ(EvaluateOptionalContent(state, test::TestReference(number), resolver), visible) << "object " << number;
  }
  EXPECT_EQ(TakeCollectedWarnings(state), c.warnings);
  EXPECT_TRUE(state.collected_warnings.empty());
}

TEST(OptionalContent, DefaultConfigurationDecidesGroupVisibility) {
  const std::vector<OcCase> cases = {
      {"base state off, one group on", "<< /OCGs [5 0 R 6 0 R] /D << /BaseState /OFF /ON [5 0 R] >> >>", {},
       {{5, true}, {6, false}}},
      {"on then off: off wins", "<< /OCGs [5 0 R 6 0 R] /D << /ON [5 0 R] /OFF [5 0 R] >> >>", {},
       {{5, false}, {6, true}}},
      {"base state on and unchanged change nothing", "<< /OCGs [5 0 R 6 0 R] /D << /BaseState /ON /OFF [6 0 R] >> >>",
       {}, {{5, true}, {6, false}}},
      {"an unlisted group is visible without a warning", "<< /OCGs [5 0 R] /D << /BaseState /OFF >> >>", {},
       {{5, false}, {7, true}}},
      {"off naming an unlisted group changes nothing", "<< /OCGs [5 0 R] /D << /OFF [7 0 R] >> >>", {},
       {{7, true}}},
      {"no default configuration: all on", "<< /OCGs [5 0 R 6 0 R] >>", {}, {{5, true}, {6, true}}},
      {"unknown base state warns and keeps groups on", "<< /OCGs [5 0 R] /D << /BaseState /Half >> >>", {},
       {{5, true}}, {"Ignoring an unknown PDF optional-content /BaseState value"}},
      {"/ON and /OFF that are not arrays warn by key",
       "<< /OCGs [5 0 R 6 0 R] /D << /BaseState /OFF /ON 5 0 R /OFF /x >> >>", {}, {{5, false}},
       {"Ignoring an invalid PDF optional-content /ON array", "Ignoring an invalid PDF optional-content /OFF array"}},
      {"properties not a dictionary", "[5 0 R]", {}, {{5, true}},
       {"Ignoring invalid PDF optional-content properties"}},
      {"no /OCGs array", "<< /OCGs 5 0 R /D << /BaseState /OFF >> >>", {}, {{5, true}},
       {"Ignoring PDF optional-content properties without a valid /OCGs array"}},
      {"configuration not a dictionary", "<< /OCGs [5 0 R] /D [/OFF] >>", {}, {{5, true}},
       {"Ignoring an invalid PDF default optional-content configuration"}},
      {"direct and invalid groups each warn once",
       "<< /OCGs [<< /Type /OCG >> << /Type /OCG >> 20 0 R 21 0 R 5 0 R] /D << /BaseState /OFF >> >>",
       {{20, "<< /Type /Foo >>"}, {21, "[1]"}},
       {{5, false}},
       {"Ignoring a direct PDF optional-content group; OCG entries must be indirect objects",
        "Ignoring an invalid PDF optional-content group"}},
      {"print usage application changes nothing",
       "<< /OCGs [5 0 R 8 0 R] /D << /OFF [8 0 R] /AS [<< /Event /Print /Category [/View] /OCGs [8 0 R] >>] >> >>",
       {}, {{8, false}}},
      {"view usage application applies the group's view state",
       "<< /OCGs [5 0 R 8 0 R] /D << /OFF [8 0 R] /AS [<< /Event /View /Category [/Zoom /View] /OCGs 8 0 R >>] >> >>",
       {}, {{8, true}}},
      {"view usage application without a view category changes nothing",
       "<< /OCGs [8 0 R] /D << /OFF [8 0 R] /AS [<< /Event /View /Category [/Zoom] /OCGs [8 0 R] >>] >> >>", {},
       {{8, false}}},
      {"usage applications not an array", "<< /OCGs [8 0 R] /D << /OFF [8 0 R] /AS 3 >> >>", {}, {{8, false}},
       {"Ignoring an invalid PDF optional-content usage application array"}},
  };
  for (const OcCase& c : cases) RunCase(c);
}

TEST(OptionalContent, MembershipDictionariesAndVisibilityExpressions) {
  // 5 is on, 6 is off; 30 is an OCMD that is invalid (empty member list).
  const std::string properties = "<< /OCGs [5 0 R 6 0 R] /D << /OFF [6 0 R] >> >>";
  const std::pair<std::uint32_t, std::string> invalid{30, "<< /Type /OCMD /OCGs [] >>"};
  struct Expression {
    std::string body;  // object 20
    bool visible;
    bool warns;
  };
  const std::vector<Expression> expressions = {
      {"<< /Type /OCMD /OCGs [5 0 R 6 0 R] >>", true, false},
      {"<< /Type /OCMD /OCGs [5 0 R 6 0 R] /P /AnyOn >>", true, false},
      {"<< /Type /OCMD /OCGs [5 0 R 6 0 R] /P /AllOn >>", false, false},
      {"<< /Type /OCMD /OCGs [5 0 R 6 0 R] /P /AnyOff >>", true, false},
      {"<< /Type /OCMD /OCGs [5 0 R 6 0 R] /P /AllOff >>", false, false},
      {"<< /Type /OCMD /OCGs [6 0 R] /P /AllOff >>", true, false},
      {"<< /Type /OCMD /OCGs [6 0 R] /P /AnyOn >>", false, false},
      {"<< /Type /OCMD /OCGs 6 0 R >>", false, false},
      {"<< /Type /OCMD /OCGs [5 0 R 6 0 R] /P 3 >>", true, false},  // not a name: AnyOn
      {"<< /Type /OCMD /OCGs [6 0 R] /P /Most >>", true, true},
      {"<< /Type /OCMD /OCGs [] >>", true, true},
      {"<< /Type /OCMD >>", true, true},
      {"<< /Type /OCMD /OCGs [6 0 R 30 0 R] /P /AllOn >>", true, true},  // an invalid member spoils the list
      {"<< /Type /OCMD /OCGs [6 0 R] /VE [/Not 6 0 R] >>", true, false},  // /VE wins over /OCGs
      {"<< /Type /OCMD /VE [/Not 5 0 R] >>", false, false},
      {"<< /Type /OCMD /VE [/Not 5 0 R 6 0 R] >>", true, true},
      {"<< /Type /OCMD /VE [/Not] >>", true, true},
      {"<< /Type /OCMD /VE [/And] >>", true, true},
      {"<< /Type /OCMD /VE [] >>", true, true},
      {"<< /Type /OCMD /VE [/Xor 5 0 R] >>", true, true},
      {"<< /Type /OCMD /VE [/And 5 0 R [/Not 6 0 R]] >>", true, false},
      {"<< /Type /OCMD /VE [/Or 6 0 R [/And 5 0 R 6 0 R]] >>", false, false},
      // Short-circuit: the invalid operand after the deciding one is never seen.
      {"<< /Type /OCMD /VE [/And 6 0 R 30 0 R] >>", false, false},
      {"<< /Type /OCMD /VE [/Or 5 0 R 30 0 R] >>", true, false},
      {"<< /Type /OCMD /VE [/And 5 0 R 30 0 R] >>", true, true},
      // A membership dictionary that refers back to itself.
      {"<< /Type /OCMD /VE [/And 5 0 R 20 0 R] >>", true, true},
      {"<< /Type /OCMD /OCGs [20 0 R] >>", true, true},
      {"<< /Type /Other /OCGs [6 0 R] >>", true, false},  // not an OCMD: visible
  };
  for (const Expression& e : expressions) {
    OcCase c{e.body, properties, {{20, e.body}, invalid}, {{20, e.visible}, {20, e.visible}}, {}};
    if (e.warns) c.warnings = {kEvaluationWarning};  // once, though evaluated twice
    RunCase(c);
  }
}

// A chain of OCMDs 100, 101, ... each listing the next; the last lists the
// off group 6, which is then evaluated at depth `length`.
TEST(OptionalContent, DepthAboveSixtyFourIsInvalid) {
  for (const auto& [length, visible, warns] :
       {std::tuple{64u, false, false}, std::tuple{65u, true, true}}) {
    OcCase c{"chain of " + std::to_string(length), "<< /OCGs [5 0 R 6 0 R] /D << /OFF [6 0 R] >> >>"};
    for (std::uint32_t i = 0; i < length; ++i) {
      const std::string next = i + 1 == length ? "6 0 R" : std::to_string(101 + i) + " 0 R";
      c.objects.emplace_back(100 + i, "<< /Type /OCMD /OCGs [" + next + "] >>");
    }
    c.checks = {{100, visible}};
    if (warns) c.warnings = {kEvaluationWarning};
    RunCase(c);
  }
}

TEST(OptionalContent, EntryLimits) {
  const std::size_t limit = kMaxOptionalContentEntries;
  ASSERT_EQ(limit, 100000u);
  const std::vector<OcCase> cases = {
      // Group 6 is entry 100,001: not registered, so /OFF does not touch it.
      {"groups beyond the limit", "<< /OCGs [" + Repeat("5 0 R", limit) + "6 0 R] /D << /OFF [5 0 R 6 0 R] >> >>",
       {}, {{5, false}, {6, true}},
       {"Ignoring PDF optional-content groups beyond the group limit"}},
      {"groups at the limit", "<< /OCGs [" + Repeat("5 0 R", limit - 1) + "6 0 R] /D << /OFF [6 0 R] >> >>", {},
       {{6, false}}},
      {"off entries beyond the limit", "<< /OCGs [5 0 R 6 0 R] /D << /OFF [" + Repeat("null", limit) + "6 0 R] >> >>",
       {}, {{6, true}}},
      {"off entries at the limit",
       "<< /OCGs [5 0 R 6 0 R] /D << /OFF [" + Repeat("null", limit - 1) + "6 0 R] >> >>", {}, {{6, false}}},
      {"usage applications beyond the limit",
       "<< /OCGs [8 0 R] /D << /OFF [8 0 R] /AS [" + Repeat("null", limit) +
           "<< /Event /View /Category [/View] /OCGs [8 0 R] >>] >> >>",
       {}, {{8, false}}, {"Ignoring PDF optional-content usage applications beyond the limit"}},
      {"usage applications at the limit",
       "<< /OCGs [8 0 R] /D << /OFF [8 0 R] /AS [" + Repeat("null", limit - 1) +
           "<< /Event /View /Category [/View] /OCGs [8 0 R] >>] >> >>",
       {}, {{8, true}}},
      // An expression of 100,000 elements is read; one more is invalid.
      {"expression at the limit", "<< /OCGs [6 0 R] /D << /OFF [6 0 R] >> >>",
       {{20, "<< /Type /OCMD /VE [/Or " + Repeat("6 0 R", limit - 1) + "] >>"}}, {{20, false}}},
      {"expression beyond the limit", "<< /OCGs [6 0 R] /D << /OFF [6 0 R] >> >>",
       {{20, "<< /Type /OCMD /VE [/Or " + Repeat("6 0 R", limit) + "] >>"}}, {{20, true}}, {kEvaluationWarning}},
  };
  for (const OcCase& c : cases) RunCase(c);
}

// A page whose image /Hidden belongs to group 5, off or on, and /Shown to
// no group.
TEST(OptionalContent, ImagesOfAnOffGroupAreHiddenRecordsWithoutPictures) {
  for (const bool off : {true, false}) {
    SCOPED_TRACE(off ? "group off" : "group on");
    PdfWriter w;
    w.Object(1, std::string("<< /Type /Catalog /Pages 2 0 R /OCProperties << /OCGs [5 0 R] /D << /OFF [") +
                    (off ? "5 0 R" : "") + "] >> >> >>");
    w.Object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    w.Object(3,
             "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 100] "
             "/Resources << /XObject << /Hidden 11 0 R /Shown 12 0 R >> >> >>");
    w.Object(5, "<< /Type /OCG /Name (layer) >>");
    w.Stream(11,
             "/Type /XObject /Subtype /Image /Width 2 /Height 1 /ColorSpace /DeviceGray /BitsPerComponent 8 "
             "/OC 5 0 R",
             std::string("\x00\xff", 2));
    w.Stream(12, "/Type /XObject /Subtype /Image /Width 1 /Height 1 /ColorSpace /DeviceGray /BitsPerComponent 8",
             std::string("\x80", 1));
    Document document = test::EndAndOpen(w);
    auto pages = document.ReadPages();
    ASSERT_TRUE(pages) << pages.message();
    ASSERT_EQ(pages->size(), 1u);
    const auto& images = (*pages)[0].resources.images;
    ASSERT_EQ(images.count("Shown"), 1u);
    EXPECT_TRUE(images.at("Shown").visible);
    EXPECT_FALSE(images.at("Shown").image.encoded_bytes.empty());
    ASSERT_EQ(images.count("Hidden"), 1u);
    const ImageResource& hidden = images.at("Hidden");
    EXPECT_EQ(hidden.visible, !off);
    if (off) {
      EXPECT_EQ(hidden.width, 0u);
      EXPECT_EQ(hidden.height, 0u);
      EXPECT_TRUE(hidden.image.encoded_bytes.empty());
    } else {
      EXPECT_EQ(hidden.width, 2u);
      EXPECT_FALSE(hidden.image.encoded_bytes.empty());
    }
  }
}

}  // namespace
}  // namespace nxpdf::pdf
