// The shared annotation readers (opacity, border, dash, effect, colour,
// texts and names), number and colour texts, icons under the geometry
// budget and link regions under their byte budget.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "pdf/annotation_properties.h"
#include "pdf/annotation_text.h"
#include "pdf/document.h"
#include "support/document_fixture.h"
#include "support/pdf_writer.h"

namespace nxpdf::pdf {
namespace {

using test::PdfWriter;

// Object 10 holds `entries` as a dictionary; 11 is the number 0.25.
class Dictionary {
 public:
  explicit Dictionary(const std::string& entries, std::uint64_t limit = test::kTestStreamLimit) {
    PdfWriter w;
    w.Object(1, "<< /Type /Catalog >>");
    w.Object(10, "<< " + entries + " >>");
    w.Object(11, "0.25");
    w.EndRevision();
    auto opened = test::OpenTestDocument(w.Bytes(), limit);
    if (!opened) {
      ADD_FAILURE() << opened.message();
      return;
    }
    document_.emplace(std::move(*opened));
    auto object = test::LoadTestObject(*document_, 10);
    dictionary_ = object ? AsPdfDictionary(*object) : nullptr;
    if (dictionary_ == nullptr) ADD_FAILURE() << "no dictionary";
  }
  Document& document() { return *document_; }
  const PdfDictionary& dictionary() const { return *dictionary_; }
  const Object* Value(const char* key) const { return FindPdfDictionaryValue(*dictionary_, key); }

 private:
  std::optional<Document> document_;
  const PdfDictionary* dictionary_ = nullptr;
};

TEST(AnnotationProperties, OpacityBorderWidthAndDash) {
  struct Case {
    std::string entries;
    double opacity, width;
    std::vector<double> dash;
  };
  const std::vector<Case> cases = {
      {"", 1.0, 1.0, {}},
      {"/CA 1.5", 1.0, 1.0, {}},
      {"/CA -2", 0.0, 1.0, {}},
      {"/CA (abc)", 1.0, 1.0, {}},
      {"/CA 11 0 R", 0.25, 1.0, {}},
      {"/BS << /W -3 >>", 1.0, 0.0, {}},
      {"/BS << /W 2 >> /Border [0 0 5 [4]]", 1.0, 2.0, {}},  // /BS decides
      {"/BS 7 /Border [0 0 5]", 1.0, 1.0, {}},
      {"/BS << /W (x) >>", 1.0, 1.0, {}},
      {"/Border [0 0 5]", 1.0, 5.0, {}},
      {"/Border [0 0 -5]", 1.0, 0.0, {}},
      {"/Border [0 0]", 1.0, 1.0, {}},
      {"/BS << /S /D >>", 1.0, 1.0, {3}},
      {"/BS << /S /D /D [0 0] >>", 1.0, 1.0, {3}},
      {"/BS << /S /D /D [2 11 0 R] >>", 1.0, 1.0, {2, 0.25}},
      {"/BS << /S /S /D [2 1] >>", 1.0, 1.0, {}},
      {"/Border [0 0 1 [2 -1]]", 1.0, 1.0, {}},
      {"/Border [0 0 1 [2 0]]", 1.0, 1.0, {2, 0}},
      {"/Border [0 0 1 []]", 1.0, 1.0, {}},
  };
  for (const Case& c : cases) {
    Dictionary d(c.entries);
    EXPECT_EQ(ReadAnnotationOpacity(d.document(), d.dictionary()), c.opacity) << c.entries;
    EXPECT_EQ(ReadBorderWidth(d.document(), d.dictionary()), c.width) << c.entries;
    EXPECT_EQ(ReadBorderDashArray(d.document(), d.dictionary()), c.dash) << c.entries;
  }
  std::string many = "/Border [0 0 1 [";
  for (int i = 0; i < 257; ++i) many += "1 ";
  Dictionary d(many + "]]");
  EXPECT_TRUE(ReadBorderDashArray(d.document(), d.dictionary()).empty());  // more than 256 entries
}

TEST(AnnotationProperties, BorderEffectAndColour) {
  struct EffectCase {
    std::string entries;
    std::optional<double> intensity;
  };
  for (const EffectCase& c : std::vector<EffectCase>{{"/BE << /S /C /I 1 >>", 1.0},
                                                     {"/BE << /S /C /I 5 >>", 2.0},
                                                     {"/BE << /S /C >>", 0.0},
                                                     {"/BE << /S /C /I (x) >>", 0.0},
                                                     {"/BE << /S /S /I 1 >>", std::nullopt},
                                                     {"", std::nullopt}}) {
    Dictionary d(c.entries);
    EXPECT_EQ(ReadBorderEffect(d.document(), d.dictionary()), c.intensity) << c.entries;
  }
  struct ColorCase {
    std::string array;
    std::optional<RgbTriple> color;
  };
  for (const ColorCase& c : std::vector<ColorCase>{
           {"[]", std::nullopt},
           {"[1 0]", std::nullopt},
           {"[0.5]", RgbTriple{128, 128, 128}},  // 127.5 rounds away from zero
           {"[1 0 0.2]", RgbTriple{255, 0, 51}},
           {"[2 -1 11 0 R]", RgbTriple{255, 0, 64}},  // clamped; 63.75 rounds to 64
           {"[0 0 0 0]", RgbTriple{255, 255, 255}},   // CMYK white
           {"[0 0 0 0 0]", std::nullopt},
           {"[0 (x) 0]", std::nullopt},
           {"5", std::nullopt},
       }) {
    Dictionary d("/C " + c.array);
    EXPECT_EQ(ReadAnnotationColor(d.document(), d.Value("C")), c.color) << c.array;
  }
}

TEST(AnnotationProperties, TextAndNameEntriesWarnWithKeyAndSubtype) {
  const std::string oversized(70000, 'x');
  Dictionary d("/Contents (" + oversized + ") /T (Reviewer) /Subj 5 /Name /Comment /Bad (x) /Long /" +
               std::string(1025, 'n') + " /U <FEFF00E9>");
  Annotation text{&d.dictionary(), nullptr, 0, "Text", 0, std::nullopt, false};
  EXPECT_EQ(ReadAnnotationText(d.document(), text, "Contents"), "");
  EXPECT_EQ(ReadAnnotationText(d.document(), text, "T"), "Reviewer");
  EXPECT_EQ(ReadAnnotationText(d.document(), text, "Missing"), "");
  EXPECT_EQ(ReadAnnotationText(d.document(), text, "U"), "\xC3\xA9");
  EXPECT_EQ(ReadAnnotationName(d.document(), text, "Name", "Note"), "Comment");
  EXPECT_EQ(ReadAnnotationName(d.document(), text, "Missing", "Note"), "Note");
  EXPECT_EQ(ReadAnnotationName(d.document(), text, "Bad", "Note"), "Note");
  EXPECT_EQ(ReadAnnotationName(d.document(), text, "Long", "Note"), "Note");
  EXPECT_EQ(d.document().warnings, (std::vector<std::string>{
                                        "Ignoring invalid or oversized /Contents metadata in a PDF Text annotation",
                                        "Ignoring an invalid /Bad name in a PDF Text annotation",
                                        "Ignoring an invalid /Long name in a PDF Text annotation",
                                    }));
  // The readers without warnings.
  EXPECT_EQ(ReadTextValue(d.document(), d.Value("T")), "Reviewer");
  EXPECT_FALSE(ReadTextValue(d.document(), d.Value("Contents")));
  EXPECT_FALSE(ReadTextValue(d.document(), d.Value("Subj")));
  EXPECT_EQ(ReadTextStringEntry(d.document(), d.dictionary(), "U"), "\xC3\xA9");
  EXPECT_FALSE(ReadTextStringEntry(d.document(), d.dictionary(), "Contents"));
  EXPECT_EQ(ReadFileSpecText(d.document(), d.dictionary(), "Subj"), "");
  EXPECT_EQ(ReadFileSpecText(d.document(), d.dictionary(), "T"), "Reviewer");
}

TEST(AnnotationProperties, DecodedTextBeyondTheLimitWarnsDifferently) {
  // 40,000 PDFDocEncoding bytes of 0xE9 decode to 80,000 bytes of UTF-8.
  std::string hex;
  for (int i = 0; i < 40000; ++i) hex += "E9";
  Dictionary e("/Contents <" + hex + ">");
  Annotation square{&e.dictionary(), nullptr, 0, "Square", 0, std::nullopt, false};
  EXPECT_EQ(ReadAnnotationText(e.document(), square, "Contents"), "");
  EXPECT_EQ(e.document().warnings,
            std::vector<std::string>{"Ignoring oversized decoded /Contents metadata in a PDF Square annotation"});
  EXPECT_FALSE(ReadTextValue(e.document(), e.Value("Contents")));
  // The entry reader does not limit the decoded length.
  EXPECT_EQ(ReadTextStringEntry(e.document(), e.dictionary(), "Contents")->size(), 80000u);
}

TEST(AnnotationProperties, NumberAndColourTexts) {
  EXPECT_EQ(FormatNumber(1.0), "1");
  EXPECT_EQ(FormatNumber(0.1), "0.10000000000000001");
  EXPECT_EQ(FormatNumber(-2.5), "-2.5");
  EXPECT_EQ(FormatNumber(1e21), "1e+21");
  EXPECT_EQ(FormatNumber(NAN), "");
  EXPECT_EQ(FormatNumber(INFINITY), "");
  EXPECT_EQ(FormatRgbHex({0, 171, 255}), "#00ABFF");
  EXPECT_EQ(DescribeDefaultAppearance(DefaultAppearance{"Helv", 9.5, {255, 0, 0}}), "/Helv 9.5 pt #FF0000");
  EXPECT_EQ(DescribeDefaultAppearance(DefaultAppearance{"", NAN, {0, 0, 16}}), "default font #000010");
}

TEST(AnnotationProperties, IconsNeedTheirPointsFromTheBudget) {
  Dictionary d("/Rect [0 0 24 12]");
  PageInput page;  // 612 x 792, identity matrix
  AnnotationPageState state;
  state.geometry.limit = 10;
  state.geometry.used = 3;
  Annotation annotation{&d.dictionary(), nullptr, 0, "Text", 0, std::nullopt, false};
  AnnotationIcon icon{d.document(), page, state, annotation, {0, 0, 24, 12}, {10, 20, 30}, 0.5, "comment"};
  EXPECT_EQ(icon.MapIconPoint(0.5, 1.0), (PagePoint{12, 780}));
  icon.AddIconShape(AnnotationShapeKind::kSquare, std::vector<PagePoint>(8, PagePoint{1, 1}),
                    true);  // 7 points left: refused
  EXPECT_TRUE(page.shapes.empty());
  icon.AddIconShape(AnnotationShapeKind::kSquare, std::vector<PagePoint>(6, PagePoint{1, 1}), true);
  icon.AddSoundIconShape(AnnotationShapeKind::kLine, {{0, 0}}, true, false);
  ASSERT_EQ(page.shapes.size(), 2u);
  const AnnotationShape& shape = page.shapes[0];
  EXPECT_EQ(shape.kind, AnnotationShapeKind::kSquare);
  EXPECT_EQ(shape.fill_color, (RgbTriple{132, 137, 142}));  // (c + 255) / 2
  EXPECT_EQ(shape.line_width, 1.0);                         // 12 / 12
  EXPECT_EQ(shape.opacity, 0.5);
  EXPECT_EQ(shape.name, "comment");
  EXPECT_EQ(page.shapes[1].fill_color, (RgbTriple{10, 20, 30}));
  EXPECT_EQ(page.shapes[1].name, "");
  EXPECT_EQ(d.document().warnings,
            std::vector<std::string>{"Ignoring annotation geometry beyond the per-page limit"});
}

TEST(AnnotationProperties, LinkRegionsCostTheirBytes) {
  // A URI of 100 bytes costs 452 bytes, or 516 with its quad; a limit of
  // 968 holds one of each, not a third.
  Dictionary d("/Rect [0 0 10 10]", 968);
  PageInput page;
  LinkPageState links;
  Annotation annotation{&d.dictionary(), nullptr, 0, "Link", 0, std::nullopt, false};
  const std::array<PagePoint, 4> quad{{{0, 0}, {10, 0}, {10, 10}, {0, 10}}};
  const std::string uri(100, 'u');
  EXPECT_TRUE(AddLinkRegion(d.document(), page, links, annotation, quad, true, uri, std::nullopt, std::nullopt));
  EXPECT_EQ(links.link_bytes, 516u);
  EXPECT_TRUE(AddLinkRegion(d.document(), page, links, annotation, quad, false, uri, std::nullopt, std::nullopt));
  EXPECT_EQ(links.link_bytes, 968u);
  EXPECT_FALSE(AddLinkRegion(d.document(), page, links, annotation, quad, false, "", std::nullopt, std::nullopt));
  EXPECT_FALSE(AddLinkRegion(d.document(), page, links, annotation, quad, false, "", std::nullopt, std::nullopt));
  EXPECT_EQ(d.document().warnings,
            std::vector<std::string>{"Ignoring PDF link activation regions beyond the document memory limit"});
  ASSERT_EQ(page.links.size(), 2u);
  EXPECT_EQ(page.links[0].quad_points,
            (std::vector<std::array<double, 2>>{{0, 792}, {10, 792}, {10, 782}, {0, 782}}));
  EXPECT_EQ((std::array<double, 4>{page.links[1].x, page.links[1].y, page.links[1].width, page.links[1].height}),
            (std::array<double, 4>{0, 782, 10, 10}));
  EXPECT_TRUE(page.links[1].quad_points.empty());
}

}  // namespace
}  // namespace nxpdf::pdf
