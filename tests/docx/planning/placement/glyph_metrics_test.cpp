#include "docx/planning/metrics/glyph_metrics.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "docx/planning/metrics/width_profile.h"
#include "docx/planning/placement/planner_font_queries.h"
#include "support/external_tool.h"
#include "support/pdf_objects.h"

namespace nxpdf::docx {
namespace {

constexpr const char* kLiberationSans =
    "/usr/share/fonts/truetype/liberation2/LiberationSans-Regular.ttf";
constexpr const char* kLiberationSansBold =
    "/usr/share/fonts/truetype/liberation2/LiberationSans-Bold.ttf";
constexpr const char* kDejaVuSans = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
// The system interpreter carries python3-fonttools; a user's own python3 on
// PATH may not.
constexpr const char* kPython = "/usr/bin/python3";

// Liberation Sans advances in font units of its 2048-unit em, read once with
// fontTools (hmtx through the Unicode cmap); they are the Helvetica widths
// H 722, e 556, l 222, o 556 per 1000.
constexpr double kEm = 2048.0;
constexpr double kH = 1479.0, kE = 1139.0, kL = 455.0, kO = 1139.0;
// Outline boxes of H and g (glyf xMin, yMin, xMax, yMax), read with fontTools.
constexpr double kBoxH[4] = {168, 0, 1312, 1409};
constexpr double kBoxG[4] = {86, -425, 1007, 1099};

layout::SharedProgram ReadProgram(const char* path) {
  auto bytes = test::ReadFileBytes(path);
  if (bytes.empty()) return nullptr;
  return std::make_shared<const std::vector<std::uint8_t>>(std::move(bytes));
}

layout::EmbeddedFont PageFont(const std::string& name, layout::SharedProgram program,
                              bool bold = false, bool italic = false) {
  layout::EmbeddedFont font;
  font.name = name;
  font.program = std::move(program);
  font.bold = bold;
  font.italic = italic;
  return font;
}

Document DocumentWith(std::vector<std::vector<layout::EmbeddedFont>> pages) {
  Document document;
  for (auto& fonts : pages) {
    layout::Page page;
    page.embedded_fonts = std::move(fonts);
    document.pages.push_back(std::move(page));
  }
  return document;
}

layout::TextRun TextRunIn(const std::string& family, const std::string& text, double size = 12.0) {
  layout::TextRun run;
  run.font_family = family;
  run.text = text;
  run.font_size = size;
  return run;
}

class GlyphMetricsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    sans_ = ReadProgram(kLiberationSans);
    if (!sans_) GTEST_SKIP() << "fonts-liberation2 is not installed";
  }
  layout::SharedProgram sans_;
};

TEST_F(GlyphMetricsTest, LatinRunMeasuresToTheFontAdvanceSum) {
  auto cache = CreateGlyphMetricsCache(DocumentWith({{PageFont("Sans", sans_)}}), false);
  // 11.3 pt is set by Word at 11.5 pt (23 half points).
  const auto m = MeasureTextRun(*cache, TextRunIn("Sans", "Hello", 11.3), "Hello");
  EXPECT_EQ(m.method, MeasureMethod::kPerCharacter);
  EXPECT_EQ(m.status, MeasureStatus::kMeasured);
  EXPECT_TRUE(m.exact_style);
  EXPECT_EQ(m.face_source, 1);
  EXPECT_FALSE(m.shaping_attempted);
  EXPECT_DOUBLE_EQ(m.size, 11.5);
  EXPECT_NEAR(m.width, 11.5 * (kH + kE + kL + kL + kO) / kEm, 1e-9);
  ASSERT_EQ(m.advances.size(), 5u);
  EXPECT_NEAR(m.advances[0], 11.5 * kH / kEm, 1e-9);
  EXPECT_NEAR(m.advances[2], 11.5 * kL / kEm, 1e-9);
  ASSERT_EQ(m.glyphs.size(), 5u);
  EXPECT_EQ(m.glyphs[4].cluster, 4u);
  EXPECT_NEAR(m.glyphs[4].x_advance, 11.5 * kO / kEm, 1e-9);

  // Clusters are byte offsets: "é" takes two bytes.
  const auto accented = MeasureTextRun(*cache, TextRunIn("Sans", "x"), "\xC3\xA9o");
  ASSERT_EQ(accented.glyphs.size(), 2u);
  EXPECT_EQ(accented.glyphs[1].cluster, 2u);
}

TEST_F(GlyphMetricsTest, EachGlyphIsLoadedOncePerFace) {
  auto cache = CreateGlyphMetricsCache(DocumentWith({{PageFont("Sans", sans_)}}), false);
  const GlyphFace* face = FindGlyphFace(*cache, GlyphFaceKey{0, 0, "Sans"});
  ASSERT_NE(face, nullptr);
  MeasureTextRun(*cache, TextRunIn("Sans", "Hello"), "Hello");
  EXPECT_EQ(face->glyph_loads, 4u);  // H, e, l, o
  MeasureTextRun(*cache, TextRunIn("Sans", "Hello"), "Hello");
  MeasureTextRun(*cache, TextRunIn("Sans", "hole"), "hole");
  EXPECT_EQ(face->glyph_loads, 5u);  // only h is new
  EXPECT_EQ(face->advance_cache.size(), 5u);
}

// Width and ink come from the same load, in either order, and neither
// changes what the other reads from it.
TEST_F(GlyphMetricsTest, AdvancesAndInkBoxesShareOneLoadPerGlyph) {
  auto cache = CreateGlyphMetricsCache(DocumentWith({{PageFont("Sans", sans_)}}), false);
  const GlyphFace* face = FindGlyphFace(*cache, GlyphFaceKey{0, 0, "Sans"});
  ASSERT_NE(face, nullptr);
  const auto run = TextRunIn("Sans", "Hole");

  const GlyphInkBox ink_first = MeasureGlyphInkBox(*cache, run, "H");
  EXPECT_EQ(face->glyph_loads, 1u);
  ASSERT_EQ(ink_first.valid, 1);
  EXPECT_DOUBLE_EQ(ink_first.x_max, kBoxH[2] / kEm);

  const auto measured = MeasureTextRun(*cache, run, "Hole");
  EXPECT_EQ(face->glyph_loads, 4u);  // H was loaded for its ink already
  ASSERT_EQ(measured.method, MeasureMethod::kPerCharacter);
  EXPECT_DOUBLE_EQ(measured.width, (kH + kO + kL + kE) / kEm * 12.0);

  const GlyphInkBox after = MeasureGlyphInkBox(*cache, run, "He");
  EXPECT_EQ(face->glyph_loads, 4u);  // e was loaded for its advance
  ASSERT_EQ(after.valid, 1);
  EXPECT_DOUBLE_EQ(after.x_min, kBoxH[0] / kEm);
  EXPECT_DOUBLE_EQ(after.y_max, kBoxH[3] / kEm);
}

TEST_F(GlyphMetricsTest, EstimatesWithoutAFaceOrAGlyph) {
  auto cache = CreateGlyphMetricsCache(DocumentWith({{PageFont("Sans", sans_)}}), false);
  struct Case {
    const char* name;
    std::string family;
    std::string run_text;
    std::string text;
    double space_width;
    double geometry_advance;  // 0: no source geometry
    std::int32_t status;
    double width;
  };
  // Run width 80, size 10.
  const Case cases[] = {
      {"no face: share of the run width", "Missing", "abcdefgh", "abcd", 0.0, 0.0, 1, 40.0},
      {"no face: empty run text counts whole", "Missing", "", "abcd", 0.0, 0.0, 1, 80.0},
      {"no face: one space, measured", "Missing", "ab", " ", 3.0, 0.0, 1, 3.0},
      {"no face: one space, from the size", "Missing", "ab", " ", 0.0, 0.0, 1, 5.0},
      {"no face: geometry advance plus added bytes", "Missing", "ab", "ab  ", 0.0, 30.0, 1, 40.0},
      {"no face: geometry advance, shorter text", "Missing", "abcd", "ab", 0.0, 30.0, 1, 30.0},
      {"missing glyph", "Sans", "a\xE4\xB8\xAD", "a\xE4\xB8\xAD", 0.0, 0.0, 2, 80.0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto run = TextRunIn(c.family, c.run_text, 10.0);
    run.width = 80.0;
    run.space_width = c.space_width;
    if (c.geometry_advance > 0.0) {
      auto geometry = std::make_shared<layout::TextRun::SourceGeometry>();
      geometry->advance = c.geometry_advance;
      run.source_geometry = geometry;
    }
    const auto m = MeasureTextRun(*cache, run, c.text);
    EXPECT_EQ(m.method, MeasureMethod::kEstimate);
    EXPECT_EQ(static_cast<int>(m.status), c.status);
    EXPECT_FALSE(m.exact_style);
    EXPECT_EQ(m.face_source, c.status == 1 ? 0 : 1);
    EXPECT_TRUE(m.advances.empty());
    EXPECT_TRUE(m.glyphs.empty());
    EXPECT_DOUBLE_EQ(m.width, c.width);
  }
  const auto empty = MeasureTextRun(*cache, TextRunIn("Sans", "Hello"), "");
  EXPECT_EQ(empty.method, MeasureMethod::kPerCharacter);
  EXPECT_EQ(empty.status, MeasureStatus::kMeasured);
  EXPECT_EQ(empty.width, 0.0);
}

// A Word face without a program at hand whose widths are the standard
// fonts' (Arial: Helvetica, Times New Roman: Times, Courier New: Courier)
// is measured with those widths where the source's font is another one
// standing in for it; where the source's font is the face itself its own
// widths stand. Widths per 1000 from the published standard font metrics:
// Helvetica R 722 a 556 t 278 e 556; Helvetica-Bold t 333; Times-Italic
// T 556 a 500 x 444; Courier 600 each. The size is Word's half point.
TEST(GlyphMetricsStandardWidths, WordFacesWithStandardWidthsAreMeasuredWithoutAProgram) {
  auto cache = CreateGlyphMetricsCache(Document{}, false);
  struct Case {
    const char* name;
    std::string family;
    std::string source_font;  // empty: no source geometry
    bool bold, italic;
    std::string text;
    double size;
    MeasureMethod method;
    double width;  // for kEstimate: the source advance, 50
  };
  const Case cases[] = {
      {"narrow source, Arial bold", "Arial", "ArialNarrow-Bold", true, false, "Rate", 12.0,
       MeasureMethod::kStandardMetrics, 2167 * 12.0 / 1000},
      {"size in half points", "Arial", "ArialNarrow", false, false, "Rate", 10.44,
       MeasureMethod::kStandardMetrics, 2112 * 10.5 / 1000},
      {"no-break space as a space", "Arial", "Univers", false, false, "a\xC2\xA0" "a", 10.0,
       MeasureMethod::kStandardMetrics, (556 + 278 + 556) * 10.0 / 1000},
      {"Times New Roman italic", "Times New Roman", "Garamond-Italic", false, true, "Tax", 12.0,
       MeasureMethod::kStandardMetrics, 1500 * 12.0 / 1000},
      {"Courier New", "Courier New", "LucidaConsole", false, false, "abc", 10.0,
       MeasureMethod::kStandardMetrics, 1800 * 10.0 / 1000},
      {"source is Arial itself", "Arial", "ArialMT", false, false, "Rate", 12.0, MeasureMethod::kEstimate, 50.0},
      {"source is Helvetica, subset", "Arial", "ABCDEF+Helvetica-Bold", true, false, "Rate", 12.0,
       MeasureMethod::kEstimate, 50.0},
      {"no standard widths for the face", "Tahoma", "Verdana", false, false, "Rate", 12.0,
       MeasureMethod::kEstimate, 50.0},
      {"a character outside the code page", "Arial", "ArialNarrow", false, false, "R\xCE\xA9", 12.0,
       MeasureMethod::kEstimate, 50.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto run = TextRunIn(c.family, c.text, c.size);
    run.bold = c.bold;
    run.italic = c.italic;
    auto geometry = std::make_shared<layout::TextRun::SourceGeometry>();
    geometry->font_name = c.source_font;
    geometry->advance = 50.0;
    run.source_geometry = geometry;
    const auto m = MeasureTextRun(*cache, run, c.text);
    EXPECT_EQ(m.method, c.method);
    EXPECT_EQ(m.status, MeasureStatus::kNoFace);
    EXPECT_TRUE(m.advances.empty());
    EXPECT_NEAR(m.width, c.width, 1e-9);
  }
}

TEST_F(GlyphMetricsTest, FacesAreKeyedByNameAndStyle) {
  auto dejavu = ReadProgram(kDejaVuSans);
  auto bold = ReadProgram(kLiberationSansBold);
  if (!dejavu || !bold) GTEST_SKIP() << "fonts-dejavu-core or fonts-liberation2 is missing";
  // Page 2 embeds another program under page 1's key; the page font that
  // claims bold for a regular program is kept as the page says.
  Document document = DocumentWith({{PageFont("F", sans_), PageFont("Claimed", sans_, 1)},
                                     {PageFont("F", dejavu)}});
  document.word_font_faces[{0, 1, "Word Wrong"}] = sans_;  // regular program under a bold key
  document.word_font_faces[{0, 1, "Word Right"}] = bold;
  document.word_font_faces[{0, 0, "Word Absent"}] = nullptr;  // looked up, not found
  auto cache = CreateGlyphMetricsCache(document, false);

  const GlyphFace* f = FindGlyphFace(*cache, {0, 0, "F"});
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(f->program, sans_);
  EXPECT_NE(FindGlyphFace(*cache, {0, 1, "Claimed"}), nullptr);
  EXPECT_EQ(FindGlyphFace(*cache, {0, 1, "Word Wrong"}), nullptr);
  EXPECT_EQ(FindGlyphFace(*cache, {0, 0, "Word Absent"}), nullptr);
  const GlyphFace* right = FindGlyphFace(*cache, {0, 1, "Word Right"});
  ASSERT_NE(right, nullptr);
  EXPECT_EQ(right->source, 2);
  EXPECT_EQ(cache->faces.size(), 3u);

  const auto m = MeasureTextRun(*cache, TextRunIn("F", "H"), "H");
  EXPECT_NEAR(m.width, 12.0 * kH / kEm, 1e-9);

  // The Word face measures in its own program: Liberation Sans Bold "b" is
  // 1251 units (fontTools), the regular one 1139.
  auto word_run = TextRunIn("Word Right", "b");
  word_run.bold = true;
  const auto w = MeasureTextRun(*cache, word_run, "b");
  EXPECT_EQ(w.face_source, 2);
  EXPECT_TRUE(w.exact_style);
  EXPECT_NEAR(w.width, 12.0 * 1251.0 / kEm, 1e-9);

  // A bold run in a family with only a regular face: measured in it, but not
  // as its own style, so it has no font context and no ink box.
  auto bold_run = TextRunIn("F", "H");
  bold_run.bold = true;
  const auto b = MeasureTextRun(*cache, bold_run, "H");
  EXPECT_EQ(b.method, MeasureMethod::kPerCharacter);
  EXPECT_FALSE(b.exact_style);
  EXPECT_EQ(MeasureGlyphInkBox(*cache, bold_run, "H").valid, 0);
  auto with_identities = CreateGlyphMetricsCache(document, true);
  EXPECT_FALSE(BuildWordFontContext(*with_identities, bold_run, 0).has_value());
  EXPECT_TRUE(BuildWordFontContext(*with_identities, TextRunIn("F", "H"), 0).has_value());
}

TEST_F(GlyphMetricsTest, ProgramsAboveSixtyFourMebibytesAreNotOpened) {
  // Real font bytes padded with zeros: FreeType reads the tables by offset,
  // so only the size tells the two apart.
  auto padded = [&](std::size_t size) {
    auto bytes = std::make_shared<std::vector<std::uint8_t>>(*sans_);
    bytes->resize(size, 0);
    return layout::SharedProgram(bytes);
  };
  auto cache = CreateGlyphMetricsCache(
      DocumentWith({{PageFont("AtLimit", padded(67'108'864)), PageFont("Over", padded(67'108'865))}}),
      false);
  EXPECT_NE(FindGlyphFace(*cache, {0, 0, "AtLimit"}), nullptr);
  EXPECT_EQ(FindGlyphFace(*cache, {0, 0, "Over"}), nullptr);
  const auto m = MeasureTextRun(*cache, TextRunIn("Over", "H"), "H");
  EXPECT_EQ(m.method, MeasureMethod::kEstimate);
  EXPECT_EQ(m.status, MeasureStatus::kNoFace);
}

TEST_F(GlyphMetricsTest, ComplexScriptsAreShapedAndGlyphZeroFallsBackPerCharacter) {
  auto dejavu = ReadProgram(kDejaVuSans);
  if (!dejavu) GTEST_SKIP() << "fonts-dejavu-core is not installed";
  auto cache = CreateGlyphMetricsCache(
      DocumentWith({{PageFont("DejaVu", dejavu), PageFont("Sans", sans_)}}), false);

  // Hebrew without marks shapes to the sum of its letters' advances, which
  // fontTools reads from the font's own tables.
  const std::string shalom = "\xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D";  // U+05E9 U+05DC U+05D5 U+05DD
  const auto hebrew = MeasureTextRun(*cache, TextRunIn("DejaVu", shalom, 10.0), shalom);
  EXPECT_TRUE(hebrew.shaping_attempted);
  EXPECT_TRUE(hebrew.shaped);
  EXPECT_EQ(hebrew.method, MeasureMethod::kShaped);
  EXPECT_EQ(hebrew.glyphs.size(), 4u);
  EXPECT_TRUE(hebrew.advances.empty());
  if (test::HasTool(kPython)) {
    int status = 0;
    const std::string out = test::RunCapturing(
        std::string(kPython) +
            " -c \"from fontTools.ttLib import TTFont; f=TTFont('" + kDejaVuSans +
            "'); c=f.getBestCmap(); print(sum(f['hmtx'][c[u]][0] for u in (0x5E9,0x5DC,0x5D5,0x5DD)),"
            " f['head'].unitsPerEm)\" 2>/dev/null",
        status);
    double sum = 0.0, upem = 0.0;
    std::istringstream(out) >> sum >> upem;
    ASSERT_EQ(status, 0) << "python3-fonttools could not read the font: " << out;
    ASSERT_GT(upem, 0.0);
    EXPECT_NEAR(hebrew.width, 10.0 * sum / upem, 1e-9);
  }

  // Arabic joins: the shaped width is not the per-letter width, and
  // positions are scaled to points.
  const std::string salam = "\xD8\xB3\xD9\x84\xD8\xA7\xD9\x85";  // U+0633 U+0644 U+0627 U+0645
  const auto arabic = MeasureTextRun(*cache, TextRunIn("DejaVu", salam, 10.0), salam);
  EXPECT_EQ(arabic.method, MeasureMethod::kShaped);
  EXPECT_EQ(arabic.status, MeasureStatus::kMeasured);
  EXPECT_GT(arabic.width, 0.0);
  double sum = 0.0;
  for (const auto& g : arabic.glyphs) sum += g.x_advance;
  EXPECT_NEAR(arabic.width, sum, 1e-9);

  // Liberation Sans has no Arabic: shaping meets glyph 0, the per-character
  // path runs and finds no glyph either, so the estimate stands.
  auto run = TextRunIn("Sans", salam, 10.0);
  run.width = 33.0;
  const auto missing = MeasureTextRun(*cache, run, salam);
  EXPECT_TRUE(missing.shaping_attempted);
  EXPECT_FALSE(missing.shaped);
  EXPECT_EQ(missing.method, MeasureMethod::kEstimate);
  EXPECT_EQ(missing.status, MeasureStatus::kMissingGlyph);
  EXPECT_TRUE(missing.glyphs.empty());
  EXPECT_DOUBLE_EQ(missing.width, 33.0);
}

TEST_F(GlyphMetricsTest, ShapedWidthsDoNotFollowTheProcessLocale) {
  auto dejavu = ReadProgram(kDejaVuSans);
  if (!dejavu) GTEST_SKIP() << "fonts-dejavu-core is not installed";
  const std::string previous = std::setlocale(LC_ALL, nullptr);
  const std::string salam = "\xD8\xB3\xD9\x84\xD8\xA7\xD9\x85";
  std::vector<double> widths;
  for (const char* locale : {"C", "C.UTF-8"}) {
    if (std::setlocale(LC_ALL, locale) == nullptr) continue;
    auto cache = CreateGlyphMetricsCache(DocumentWith({{PageFont("DejaVu", dejavu)}}), false);
    widths.push_back(MeasureTextRun(*cache, TextRunIn("DejaVu", salam), salam).width);
  }
  std::setlocale(LC_ALL, previous.c_str());
  ASSERT_GE(widths.size(), 2u) << "a second locale is not available";
  EXPECT_EQ(widths[0], widths[1]);
}

TEST_F(GlyphMetricsTest, InkBoxesTakeTheFirstInkedGlyphAcrossAndAllGlyphsUpAndDown) {
  auto cache = CreateGlyphMetricsCache(DocumentWith({{PageFont("Sans", sans_)}}), false);
  const auto run = TextRunIn("Sans", "Hg");
  const GlyphInkBox box = MeasureGlyphInkBox(*cache, run, " Hg");
  ASSERT_EQ(box.valid, 1);
  EXPECT_DOUBLE_EQ(box.x_min, kBoxH[0] / kEm);
  EXPECT_DOUBLE_EQ(box.x_max, kBoxH[2] / kEm);
  EXPECT_DOUBLE_EQ(box.y_min, kBoxG[1] / kEm);
  EXPECT_DOUBLE_EQ(box.y_max, kBoxH[3] / kEm);

  const GlyphInkBox space = MeasureGlyphInkBox(*cache, run, " ");
  EXPECT_EQ(space.valid, 1);
  EXPECT_EQ(space.x_min, 0.0);
  EXPECT_EQ(space.y_max, 0.0);
  EXPECT_EQ(MeasureGlyphInkBox(*cache, run, "H\xE4\xB8\xAD").valid, 0);  // no glyph
  EXPECT_EQ(MeasureGlyphInkBox(*cache, run, "\xD7\xA9").valid, 0);      // needs shaping
  EXPECT_EQ(MeasureGlyphInkBox(*cache, TextRunIn("Missing", "H"), "H").valid, 0);

  // A full ink-box cache answers from what it holds and takes nothing new.
  auto& face = cache->faces.at({0, 0, "Sans"});
  for (std::uint32_t s = 0x10000; face.ink_box_cache.size() < kMaxGlyphInkBoxEntries; ++s)
    face.ink_box_cache.emplace(s, GlyphInkBox{});
  EXPECT_EQ(MeasureGlyphInkBox(*cache, run, "H").valid, 1);
  EXPECT_EQ(MeasureGlyphInkBox(*cache, run, "o").valid, 0);
  EXPECT_EQ(face.ink_box_cache.size(), kMaxGlyphInkBoxEntries);
}

TEST_F(GlyphMetricsTest, FontContextsAndPostScriptNamesNeedIdentities) {
  Document document = DocumentWith({{PageFont("Sans", sans_)}});
  auto plain = CreateGlyphMetricsCache(document, false);
  EXPECT_FALSE(plain->complex_script);
  EXPECT_FALSE(BuildWordFontContext(*plain, TextRunIn("Sans", "H"), 0).has_value());
  EXPECT_TRUE(CollectFacePostScriptNames(*plain).empty());

  auto cache = CreateGlyphMetricsCache(document, true);
  ASSERT_TRUE(cache->complex_script);
  std::string digest;
  if (test::HasTool("sha256sum")) {
    digest = test::Sha256sumOfFile(kLiberationSans);
    EXPECT_EQ(cache->faces.at({0, 0, "Sans"}).font_identity, digest);
  }
  const auto names = CollectFacePostScriptNames(*cache);
  ASSERT_EQ(names.size(), 1u);
  EXPECT_EQ(names.begin()->second, "LiberationSans");

  auto run = TextRunIn("Sans", "Hello", 10.3);
  run.language = "de-DE";
  run.bold = false;
  const auto context = BuildWordFontContext(*cache, run, 0x0101);
  ASSERT_TRUE(context.has_value());
  if (!digest.empty()) {
    EXPECT_EQ(context->font_identity, digest);
  }
  EXPECT_EQ(context->size, 21);  // lround(20.6)
  EXPECT_EQ(context->language, "de-DE");
  EXPECT_EQ(context->complex_script, 1);
  // A low byte alone is no override: the audit answers.
  EXPECT_EQ(BuildWordFontContext(*cache, run, 0x0001)->complex_script, 0);

  struct Case {
    const char* name;
    std::int32_t vertical_align;
    double rotation;
    const char* text;
  };
  for (const Case& c : {Case{"superscript", 1, 0.0, "H"}, Case{"rotated", 0, 0.02, "H"},
                        Case{"complex text", 0, 0.0, "\xD7\xA9"}}) {
    SCOPED_TRACE(c.name);
    auto r = TextRunIn("Sans", c.text);
    r.vertical_align = c.vertical_align;
    r.rotation = c.rotation;
    EXPECT_FALSE(BuildWordFontContext(*cache, r, 0).has_value());
  }
  EXPECT_TRUE(BuildWordFontContext(*cache, [] {
                auto r = TextRunIn("Sans", "H");
                r.rotation = 0.01;
                return r;
              }(), 0).has_value());
}

TEST_F(GlyphMetricsTest, ProfileLookupsNeedAProfileAFontContextAndSimpleText) {
  Document document = DocumentWith({{PageFont("Sans", sans_)}});
  auto unbound = CreateGlyphMetricsCache(document, true);
  EXPECT_TRUE(LookupRunProfileAdvances(*unbound, TextRunIn("Sans", "Hello"), "Hello", 0).empty());

  auto profile = std::make_shared<WordWidthProfile>();
  profile->sample_count = 1;
  document.width_profile = profile;
  auto bound = CreateGlyphMetricsCache(document, false);
  // A bound profile alone asks for identities and the audit.
  ASSERT_TRUE(bound->complex_script);
  EXPECT_EQ(bound->faces.at({0, 0, "Sans"}).font_identity.size(), 64u);
  EXPECT_TRUE(LookupRunProfileAdvances(*bound, TextRunIn("Sans", "Hello"), "\xD7\xA9", 0).empty());
  EXPECT_TRUE(LookupRunProfileAdvances(*bound, TextRunIn("Missing", "Hello"), "Hello", 0).empty());
}

// Font programs from a PDF are untrusted: cut and damaged copies of a real
// program either open or are left out, and every question still has an
// answer (run under the address sanitizer).
TEST_F(GlyphMetricsTest, DamagedProgramsNeverFault) {
  auto dejavu = ReadProgram(kDejaVuSans);
  std::vector<layout::SharedProgram> programs;
  for (const auto& source : {sans_, dejavu}) {
    if (!source) continue;
    for (std::size_t cut : {std::size_t{1}, std::size_t{12}, std::size_t{300}, std::size_t{5000},
                            source->size() / 3, source->size() / 2, source->size() - 1}) {
      programs.push_back(std::make_shared<const std::vector<std::uint8_t>>(
          source->begin(), source->begin() + static_cast<std::ptrdiff_t>(cut)));
    }
    for (std::size_t stride : {std::size_t{97}, std::size_t{997}, std::size_t{7919}}) {
      auto flipped = std::make_shared<std::vector<std::uint8_t>>(*source);
      for (std::size_t i = stride / 2; i < flipped->size(); i += stride) (*flipped)[i] ^= 0x5A;
      programs.push_back(flipped);
    }
  }
  std::vector<layout::EmbeddedFont> fonts;
  for (std::size_t i = 0; i < programs.size(); ++i)
    fonts.push_back(PageFont("F" + std::to_string(i), programs[i]));
  auto cache = CreateGlyphMetricsCache(DocumentWith({fonts}), true);
  const std::string texts[] = {"Hello, world", "\xD8\xB3\xD9\x84\xD8\xA7\xD9\x85",
                               "\xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D", "Hg \xC3\xA9"};
  for (std::size_t i = 0; i < programs.size(); ++i) {
    SCOPED_TRACE(i);
    for (const auto& text : texts) {
      auto run = TextRunIn("F" + std::to_string(i), text);
      run.width = 50.0;
      const auto m = MeasureTextRun(*cache, run, text);
      EXPECT_TRUE(m.method == MeasureMethod::kPerCharacter || m.method == MeasureMethod::kShaped ||
                  m.method == MeasureMethod::kEstimate);
      if (m.method == MeasureMethod::kEstimate) {
        EXPECT_DOUBLE_EQ(m.width, 50.0);
      }
      MeasureGlyphInkBox(*cache, run, text);
      BuildWordFontContext(*cache, run, 0);
    }
  }
  CollectFacePostScriptNames(*cache);
  DestroyGlyphMetricsCache(cache);
  EXPECT_EQ(cache, nullptr);
}

}  // namespace
}  // namespace nxpdf::docx
