// External fonts: the catalogue of a font folder and font pack, and the
// choice of an external font for page runs. Expected values are worked out
// by hand from the rules, or read with fontTools and sha256sum.
#include "docx/fonts/external_fonts.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "docx/fonts/run_word_state.h"
#include "support/external_tool.h"

namespace nxpdf::docx {
namespace {

namespace fs = std::filesystem;

TEST(CollectRunCodePointsTest, AcceptsOnlyTextThatAnotherFontCanShow) {
  using Codes = std::vector<std::uint32_t>;
  struct Case {
    std::string text;
    bool accepted;
    Codes codes;
  };
  const Case cases[] = {
      {"A\tB\r\n", true, {0x41, 0x42}},
      {"\t\n", true, {}},
      {"   ", true, {0x20, 0x20, 0x20}},
      {"\xC2\xA0\xE3\x80\x80", true, {0xA0, 0x3000}},    // no-break and ideographic space
      {"\xE2\x80\x8B", true, {0x200B}},                  // zero-width space, the last of the first range
      {"\xE2\x80\x8E", true, {0x200E}},
      {"\xEF\xB8\x90", true, {0xFE10}},
      {"\xF0\x9F\x98\x80", true, {0x1F600}},
      {"\xF3\xA0\x87\xB0", true, {0xE01F0}},
      {"\xE2\x80\x8C", false, {}},                       // zero-width non-joiner
      {"a\xE2\x80\x8D", false, {}},                      // joiner
      {"\xEE\x80\x80", false, {}},                       // private use
      {"\xEF\xA3\xBF", false, {}},                       // U+F8FF
      {"\xEF\xB8\x8F", false, {}},                       // variation selector 16
      {"\xF3\xA0\x84\x80", false, {}},                   // U+E0100
      {"\xF3\xB0\x80\x80", false, {}},                   // U+F0000, supplementary private use
      {"\xF4\x8F\xBF\xBF", false, {}},                   // U+10FFFF
      {"\xF4\x90\x80\x80", false, {}},                   // above U+10FFFF
      {"\xED\xA0\x80", false, {}},                       // a surrogate
      {"\xC0\x80", false, {}},                           // over-long
      {"\xE0\x80\xBF", false, {}},                       // over-long three bytes
      {"\xF0\x80\x80\x80", false, {}},                   // over-long four bytes
      {"\xE3\x80", false, {}},                           // cut short
      {"\x80", false, {}},                               // stray continuation
      {"\xC3\x28", false, {}},                           // wrong continuation
  };
  for (const Case& c : cases) {
    Codes codes = {7};  // codes are appended
    EXPECT_EQ(CollectRunCodePoints(c.text, codes), c.accepted) << ::testing::PrintToString(c.text);
    if (!c.accepted) continue;
    Codes expected = {7};
    expected.insert(expected.end(), c.codes.begin(), c.codes.end());
    EXPECT_EQ(codes, expected) << ::testing::PrintToString(c.text);
  }
}

TEST(FontFamilyClassTest, ClassesOfFamilyNames) {
  struct Case {
    const char* name;
    int family_class;
  };
  const Case cases[] = {
      {"Courier New", 3},  {"DejaVu Sans Mono", 3},  {"Liberation Mono", 3}, {"Times New Roman", 1},
      {"TIMES", 1},        {"Georgia", 1},           {"serif", 1},           {"DejaVu Serif", 1},
      {"Noto Serif CJK", 1}, {"Arial", 2},           {"helvetica", 2},       {"Calibri", 2},
      {"sans-serif", 2},   {"Liberation Sans", 2},   {"Noto Sans", 2},       {"NotoSans", 0},
      {"Sans", 0},         {"Xserif", 0},            {"Garamond", 0},        {"", 0},
      // Sans-serif families whose names also contain " serif".
      {"MS Sans Serif", 2}, {"Microsoft Sans Serif", 2},
  };
  for (const Case& c : cases) EXPECT_EQ(FontFamilyClass(c.name), c.family_class) << c.name;
}

// A catalogue record for run tests; the program is a placeholder, since
// choosing a font never reads it.
ExternalFontRecord Record(std::string family, std::string name, std::vector<std::uint32_t> codes, double space,
                          bool from_pack, bool bold = false, bool italic = false) {
  ExternalFontRecord r;
  r.family = std::move(family);
  r.font.name = std::move(name);
  r.font.program = std::make_shared<const std::vector<std::uint8_t>>(4, std::uint8_t{1});
  r.font.bold = bold;
  r.font.italic = italic;
  r.code_points = std::move(codes);
  r.space_advance = space;
  r.metrics.space_advance = space;
  r.metrics.ascent = 0.9;
  r.from_pack = from_pack;
  return r;
}

const std::vector<std::uint32_t> kLatin = {0x20, 0x41, 0x42, 0x43};  // space, A, B, C

layout::TextRun MakeRun(std::string text, std::string family, double size = 10.0, double space_width = 0.0) {
  layout::TextRun run;
  run.text = std::move(text);
  run.font_family = std::move(family);
  run.font_size = size;
  run.space_width = space_width;
  return run;
}

struct Outcome {
  std::vector<std::string> families;  // of the runs, in order
  std::vector<std::string> warnings;
  std::vector<std::string> embedded;  // names of the page's embedded fonts
};

Outcome Apply(const ExternalFontCatalog& catalog, std::vector<layout::TextRun> runs,
              std::vector<layout::EmbeddedFont> embedded = {}) {
  layout::Page page;
  page.text_runs = std::move(runs);
  page.embedded_fonts = std::move(embedded);
  page.warnings = {"earlier warning"};
  ApplyExternalRunFonts(catalog, page);
  Outcome o;
  for (const layout::TextRun& run : page.text_runs) o.families.push_back(run.font_family);
  o.warnings.assign(page.warnings.begin() + 1, page.warnings.end());
  EXPECT_EQ(page.warnings.front(), "earlier warning");
  for (const layout::EmbeddedFont& f : page.embedded_fonts) o.embedded.push_back(f.name);
  return o;
}

std::string Embedded(const std::string& external, const std::string& previous) {
  return "External font '" + external + "' embedded for '" + previous +
         "' (complete character coverage and matching style)";
}
std::string Uncovered(const std::string& family) {
  return "No external font covers the complete text and exact style for '" + family + "'; original family retained";
}
std::string Kept(const std::string& family) {
  return "Font resolution kept '" + family +
         "': private-use, shaping-sensitive or invalid text requires its original font";
}
const std::string kSpans = "External font resolution retained rich-text span fonts; per-span fallback is not supported";

TEST(ApplyExternalRunFontsTest, ChoosesByFamilyThenPackClass) {
  ExternalFontCatalog catalog;
  catalog.enabled = true;
  catalog.fonts = {
      Record("notosans", "NXFloose", kLatin, 0.25, 0),
      Record("Liberation Serif", "NXFserif", kLatin, 0.25, 1),
      Record("Liberation Sans", "NXFsans", kLatin, 0.25, 1),
      Record("Liberation Sans", "NXFbold", kLatin, 0.25, 1, 1, 0),
      Record("DejaVu Sans Mono", "NXFmono", {0x41}, 0.6, 1),
  };
  struct Case {
    const char* name;
    layout::TextRun run;
    std::string family;   // afterwards
    std::string warning;  // the one warning
  };
  layout::TextRun bold_run = MakeRun("AB", "Arial");
  bold_run.bold = true;
  layout::TextRun italic_run = MakeRun("AB", "Arial");
  italic_run.italic = true;
  const Case cases[] = {
      // Pass 1 compares families with ASCII case folded, not blanks.
      {"family matches a loose font", MakeRun("ABC", "NotoSans"), "NXFloose", Embedded("notosans", "NotoSans")},
      // No blank before "Sans": class 0, so any covering pack font will do.
      {"class 0 takes the first covering pack font", MakeRun("A B", "NotoSansDisplay"), "NXFserif",
       Embedded("Liberation Serif", "NotoSansDisplay")},
      {"pack font of the run's class", MakeRun("ABC", "Times New Roman"), "NXFserif",
       Embedded("Liberation Serif", "Times New Roman")},
      {"sans before serif", MakeRun("ABC", "MS Sans Serif"), "NXFsans", Embedded("Liberation Sans", "MS Sans Serif")},
      {"bold takes the bold face", bold_run, "NXFbold", Embedded("Liberation Sans", "Arial")},
      {"no italic face", italic_run, "Arial", Uncovered("Arial")},
      {"uncovered character", MakeRun("ABD", "Arial"), "Arial", Uncovered("Arial")},
      // A monospaced run takes only a monospaced pack font, in any pass.
      {"mono run, mono font", MakeRun("A", "Courier New"), "NXFmono", Embedded("DejaVu Sans Mono", "Courier New")},
      {"mono run, no mono font covers", MakeRun("AB", "Courier New"), "Courier New", Uncovered("Courier New")},
      {"private use keeps the font", MakeRun("A\xEE\x80\x80", "Arial"), "Arial", Kept("Arial")},
      {"joiner keeps the font", MakeRun("A\xE2\x80\x8D" "B", "Arial"), "Arial", Kept("Arial")},
      {"spaces need a font with a space", MakeRun("   ", "Arial"), "NXFsans", Embedded("Liberation Sans", "Arial")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Outcome o = Apply(catalog, {c.run});
    EXPECT_EQ(o.families, std::vector<std::string>{c.family});
    EXPECT_EQ(o.warnings, std::vector<std::string>{c.warning});
  }
}

TEST(ApplyExternalRunFontsTest, LooseFontsServeOnlyTheirOwnFamily) {
  ExternalFontCatalog catalog;
  catalog.enabled = true;
  catalog.fonts = {Record("Noto Sans", "NXFloose", kLatin, 0.25, 0)};
  const Outcome o = Apply(catalog, {MakeRun("AB", "NotoSans"), MakeRun("AB", "Arial"), MakeRun("AB", "noto sans")});
  EXPECT_EQ(o.families, (std::vector<std::string>{"NotoSans", "Arial", "NXFloose"}));
  // Notes sorted byte-wise, not in run order.
  EXPECT_EQ(o.warnings, (std::vector<std::string>{Embedded("Noto Sans", "noto sans"), Uncovered("Arial"),
                                                  Uncovered("NotoSans")}));
}

TEST(ApplyExternalRunFontsTest, SpaceAdvanceScoreAndUpdate) {
  // Run of size 10 with a PDF space of 2 points. Candidates give 10 x
  // advance: 5 (|ln 2.5| = 0.92), 2.5 (|ln 1.25| = 0.22), 2.5 again (a tie,
  // the earlier stays), and 0 (not usable, only a first resort).
  ExternalFontCatalog catalog;
  catalog.enabled = true;
  catalog.fonts = {
      Record("Pack Sans A", "NXFzero", kLatin, 0.0, 1),
      Record("Pack Sans B", "NXFwide", kLatin, 0.5, 1),
      Record("Pack Sans C", "NXFnear", kLatin, 0.25, 1),
      Record("Pack Sans D", "NXFtie", kLatin, 0.25, 1),
  };
  struct Case {
    const char* name;
    double space_width;
    std::string family;
    double new_space_width;  // 10 x the chosen advance
    bool differs_note;       // |new / old - 1| > 0.2
  };
  const Case cases[] = {
      {"closest advance wins, tie keeps the earlier", 2.0, "NXFnear", 2.5, true},
      {"within a fifth: no note", 2.4, "NXFnear", 2.5, false},
      // No PDF space advance: nothing to compare, the first font wins and
      // sets the advance (0 here), no note.
      {"no PDF advance", 0.0, "NXFzero", 0.0, false},
      // Outside 0.05 to 2 times the size the advance is not compared either.
      {"advance too large to compare", 20.5, "NXFzero", 0.0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    layout::Page page;
    page.text_runs = {MakeRun("AB", "Arial", 10.0, c.space_width)};
    ApplyExternalRunFonts(catalog, page);
    const layout::TextRun& run = page.text_runs[0];
    EXPECT_EQ(run.font_family, c.family);
    EXPECT_DOUBLE_EQ(run.space_width, c.new_space_width);
    EXPECT_EQ(docx::WordState(run).word_font_settled, 1);
    EXPECT_EQ(run.font_metrics.space_advance, c.new_space_width / 10.0);
    EXPECT_EQ(run.font_metrics.ascent, 0.9);
    const std::string note = "Font metrics differ for 'Arial'; PDF run geometry retained, Word space advance updated";
    EXPECT_EQ(std::find(page.warnings.begin(), page.warnings.end(), note) != page.warnings.end(), c.differs_note);
  }
}

TEST(ApplyExternalRunFontsTest, EmbeddedFontsAndNotesOncePerPage) {
  ExternalFontCatalog catalog;
  catalog.enabled = true;
  catalog.fonts = {Record("Liberation Sans", "NXFsans", kLatin, 0.25, 1)};
  layout::EmbeddedFont bold_arial;
  bold_arial.name = "Arial";
  bold_arial.bold = true;
  bold_arial.program = std::make_shared<const std::vector<std::uint8_t>>(4, std::uint8_t{2});
  layout::EmbeddedFont programless_helvetica;
  programless_helvetica.name = "Helvetica";
  layout::EmbeddedFont times;
  times.name = "Times New Roman";
  times.program = bold_arial.program;
  layout::TextRun spans = MakeRun("AB", "Arial");
  spans.rich_text_spans.push_back({});
  const Outcome o = Apply(catalog,
                          {MakeRun("AB", "Arial"), MakeRun("", "Arial"), MakeRun("C", "Times New Roman"), MakeRun("A", "Helvetica"),
                           spans, spans, MakeRun("ABD", "Zeta"), MakeRun("ABD", "Zeta"), MakeRun("\xEE\x80\x80", "Alpha")},
                          {bold_arial, programless_helvetica, times});
  // The regular Arial run is not served by the bold Arial program; the
  // empty run and the run whose own program is embedded stay; a font entry
  // without a program does not count.
  EXPECT_EQ(o.families, (std::vector<std::string>{"NXFsans", "Arial", "Times New Roman", "NXFsans", "Arial", "Arial",
                                                   "Zeta", "Zeta", "Alpha"}));
  EXPECT_EQ(o.warnings, (std::vector<std::string>{Embedded("Liberation Sans", "Arial"),
                                                  Embedded("Liberation Sans", "Helvetica"), kSpans, Kept("Alpha"),
                                                  Uncovered("Zeta")}));
  EXPECT_EQ(o.embedded, (std::vector<std::string>{"Arial", "Helvetica", "Times New Roman", "NXFsans"}));
}

TEST(ApplyExternalRunFontsTest, DisabledCatalogueChangesNothing) {
  ExternalFontCatalog catalog;
  catalog.fonts = {Record("Liberation Sans", "NXFsans", kLatin, 0.25, 1)};
  const Outcome o = Apply(catalog, {MakeRun("AB", "Arial"), MakeRun("\xEE\x80\x80", "Arial")});
  EXPECT_EQ(o.families, (std::vector<std::string>{"Arial", "Arial"}));
  EXPECT_TRUE(o.warnings.empty());
  EXPECT_TRUE(o.embedded.empty());
  // Enabled without fonts, every run is reported.
  catalog.fonts.clear();
  catalog.enabled = true;
  EXPECT_EQ(Apply(catalog, {MakeRun("AB", "Arial")}).warnings, std::vector<std::string>{Uncovered("Arial")});
}

// Builds a tiny TrueType font with fontTools: "Tiny Test", 1000 units per
// em, win ascent 800 and descent 200, glyphs for U+0020 and U+0041 (a box
// from x 100 to 500); "variable" adds a weight axis with one glyph
// variation, "symbol" keeps only a symbol (3,0) cmap.
constexpr const char* kTinyFontScript = R"PY(import sys
from fontTools.fontBuilder import FontBuilder
from fontTools.pens.ttGlyphPen import TTGlyphPen
from fontTools.ttLib.tables._c_m_a_p import cmap_format_4
kind, path = sys.argv[1], sys.argv[2]
fb = FontBuilder(1000, isTTF=True)
fb.setupGlyphOrder([".notdef", "A", "space"])
fb.setupCharacterMap({0x41: "A", 0x20: "space"})
pen = TTGlyphPen(None)
pen.moveTo((100, 0)); pen.lineTo((100, 700)); pen.lineTo((500, 700)); pen.lineTo((500, 0)); pen.closePath()
glyph_a = pen.glyph()
fb.setupGlyf({".notdef": TTGlyphPen(None).glyph(), "A": glyph_a, "space": TTGlyphPen(None).glyph()})
fb.setupHorizontalMetrics({".notdef": (500, 0), "A": (600, 100), "space": (250, 0)})
fb.setupHorizontalHeader(ascent=800, descent=-200)
fb.setupNameTable({"familyName": "Tiny Test", "styleName": "Regular"})
fb.setupOS2(usWinAscent=800, usWinDescent=200)
fb.setupPost()
if kind == "variable":
    from fontTools.ttLib.tables.TupleVariation import TupleVariation
    fb.setupFvar(axes=[("wght", 100, 400, 900, "Weight")], instances=[])
    fb.setupGvar({"A": [TupleVariation({"wght": (0, 1.0, 1.0)}, [(0, 0), (0, 0), (50, 0), (50, 0)] + [(0, 0)] * 4)]})
if kind == "symbol":
    sub = cmap_format_4(4)
    sub.platformID, sub.platEncID, sub.language = 3, 0, 0
    sub.cmap = {0xF041: "A", 0xF020: "space"}
    fb.font["cmap"].tables = [sub]
fb.save(path)
)PY";

// Folders of real fonts, with a manifest in the pack's format.
class ExternalFontPackTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const fs::path& font : {kSans, kSerif, kCollection}) {
      if (!fs::exists(font)) GTEST_SKIP() << font << " is not installed";
    }
    if (!test::HasTool("sha256sum") || !test::HasTool("/usr/bin/python3")) GTEST_SKIP() << "sha256sum or python3 missing";
    root_ = fs::temp_directory_path() / ("nxpdf_external_" + std::to_string(::getpid()));
    fs::create_directories(root_ / "loose");
    fs::create_directories(root_ / "pack" / "fonts");
    std::ofstream(root_ / "pack" / "LICENSE.txt") << "licence";
  }
  void TearDown() override {
    if (!root_.empty()) fs::remove_all(root_);
  }

  // A tiny font of that kind in the loose folder.
  void TinyFont(const std::string& kind) {
    std::ofstream(root_ / "make_font.py") << kTinyFontScript;
    ASSERT_EQ(std::system(("/usr/bin/python3 '" + (root_ / "make_font.py").string() + "' " + kind + " '" +
                           (root_ / "loose" / (kind + ".ttf")).string() + "'")
                              .c_str()),
              0);
  }

  static std::string Sha256(const fs::path& path) {
    return test::Sha256sumOfFile(path.string());
  }
  // Pack entries: (file name under fonts/, digest written in the manifest).
  void Manifest(const std::vector<std::pair<std::string, std::string>>& entries) {
    std::ofstream manifest(root_ / "pack" / "fonts.manifest");
    manifest << "NXPDF-FONT-PACK\t1\n";
    for (const auto& [name, digest] : entries) {
      manifest << "font\tfonts/" << name << "\t" << digest << "\tLICENSE.txt\t" << Sha256(root_ / "pack" / "LICENSE.txt")
               << "\thttps://example.org/fonts\t1.0\n";
    }
  }
  core::Result<ExternalFontCatalog> Load(bool loose, bool pack, std::uint64_t budget = 128u << 20) {
    return LoadExternalFontPack(loose ? (root_ / "loose").string() : "", pack ? (root_ / "pack").string() : "",
                                budget);
  }

  inline static const fs::path kSans = "/usr/share/fonts/truetype/liberation2/LiberationSans-Regular.ttf";
  inline static const fs::path kSerif = "/usr/share/fonts/truetype/liberation2/LiberationSerif-Bold.ttf";
  inline static const fs::path kCollection = "/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc";
  fs::path root_;
};

TEST_F(ExternalFontPackTest, LoadsFontsOnceWithTheirPackOrigin) {
  fs::copy_file(kSans, root_ / "loose" / "a.ttf");
  fs::copy_file(kSans, root_ / "loose" / "b.TTF");  // the same bytes again
  fs::copy_file(kSerif, root_ / "loose" / "c.ttf");
  fs::copy_file(kSans, root_ / "pack" / "fonts" / "sans.ttf");
  Manifest({{"sans.ttf", Sha256(kSans)}});
  auto catalog = Load(true, true);
  ASSERT_TRUE(catalog.has_value()) << catalog.message();
  EXPECT_TRUE(catalog->enabled);
  ASSERT_EQ(catalog->fonts.size(), 2u);
  const ExternalFontRecord& sans = catalog->fonts[0];
  const ExternalFontRecord& serif = catalog->fonts[1];
  EXPECT_EQ(sans.family, "Liberation Sans");
  EXPECT_EQ(sans.font.name, "NXF" + Sha256(kSans).substr(0, 24));
  EXPECT_TRUE(sans.from_pack);  // its copy is listed in the pack
  EXPECT_EQ(std::make_pair(sans.font.bold, sans.font.italic), std::make_pair(false, false));
  EXPECT_EQ(serif.family, "Liberation Serif");
  EXPECT_FALSE(serif.from_pack);
  EXPECT_EQ(std::make_pair(serif.font.bold, serif.font.italic), std::make_pair(true, false));

  // fontTools' reading of the renamed program and of the source file.
  const fs::path renamed = root_ / "renamed.ttf";
  std::ofstream(renamed, std::ios::binary)
      .write(reinterpret_cast<const char*>(sans.font.program->data()),
             static_cast<std::streamsize>(sans.font.program->size()));
  int status = 0;
  const std::string facts = test::RunCapturing(
      "/usr/bin/python3 -c 'import sys\nfrom fontTools.ttLib import TTFont\n"
      "r = TTFont(sys.argv[1]); s = TTFont(sys.argv[2]); u = s[\"head\"].unitsPerEm\n"
      "codes = sorted(c for c, g in s.getBestCmap().items() if s.getGlyphID(g) != 0 and c <= 0x10FFFF)\n"
      "print(r[\"name\"].getDebugName(1), s[\"OS/2\"].usWinAscent / u, s[\"OS/2\"].usWinDescent / u,"
      " s[\"head\"].xMin / u, len(codes), codes[0], codes[-1])' '" +
          renamed.string() + "' '" + kSans.string() + "'",
      status);
  std::istringstream in(facts);
  std::string name;
  double ascent = 0, descent = 0, x_min = 0;
  std::size_t count = 0;
  std::uint32_t first = 0, last = 0;
  in >> name >> ascent >> descent >> x_min >> count >> first >> last;
  ASSERT_EQ(status, 0) << facts;
  EXPECT_EQ(name, sans.font.name);
  EXPECT_NEAR(sans.metrics.ascent.value_or(-1), ascent, 1e-12);
  EXPECT_NEAR(sans.metrics.descent.value_or(-1), descent, 1e-12);
  EXPECT_NEAR(sans.metrics.bbox_left, x_min, 1e-12);
  EXPECT_EQ(sans.metrics.space_advance, sans.space_advance);
  ASSERT_EQ(sans.code_points.size(), count);
  EXPECT_EQ(sans.code_points.front(), first);
  EXPECT_EQ(sans.code_points.back(), last);
  EXPECT_TRUE(std::is_sorted(sans.code_points.begin(), sans.code_points.end()));
}

TEST_F(ExternalFontPackTest, LoadOutcomes) {
  fs::copy_file(kSans, root_ / "pack" / "fonts" / "sans.ttf");
  struct Case {
    const char* name;
    std::function<void()> prepare;
    bool loose, pack;
    std::uint64_t budget;
    core::ErrorCode code;  // with an empty message: success
    std::string message;
    std::size_t fonts;
  };
  const std::string sans_digest = Sha256(kSans);
  const std::uint64_t sans_size = fs::file_size(kSans);
  const Case cases[] = {
      {"no folders: disabled, nothing read", [] {}, false, false, 0, core::InvalidArgument, "", 0},
      {"a folder without fonts is enabled", [] {}, true, false, 0, core::InvalidArgument, "", 0},
      {"the pack's font", [&] { Manifest({{"sans.ttf", sans_digest}}); }, false, true, 128u << 20,
       core::InvalidArgument, "", 1},
      {"the file changed after the manifest",
       [&] {
         Manifest({{"sans.ttf", sans_digest}});
         std::ofstream(root_ / "pack" / "fonts" / "sans.ttf", std::ios::app) << "x";
       },
       false, true, 128u << 20, core::InvalidArgument,
       "Font-pack font checksum mismatch: " + (fs::canonical(root_) / "pack" / "fonts" / "sans.ttf").string(), 0},
      {"budget below four times the first file",
       [&] { Manifest({{"sans.ttf", sans_digest}}); }, false, true, 4 * sans_size - 4, core::LimitExceeded,
       "PDF input exceeds the configured memory limit", 0},
      // Refused as unsupported, by the outline conversion (which names the
      // file) or by the single-face check after it.
      {"a collection is not a single face",
       [&] { fs::copy_file(kCollection, root_ / "loose" / "cjk.ttf"); }, true, false, 128u << 20,
       core::Unsupported, "External font " + (fs::canonical(root_) / "loose" / "cjk.ttf").string() + ": *", 0},
      {"a variable font", [&] { TinyFont("variable"); }, true, false, 128u << 20, core::Unsupported,
       "External font " + (fs::canonical(root_) / "loose" / "variable.ttf").string() + ": *", 0},
      {"a font without a Unicode cmap", [&] { TinyFont("symbol"); }, true, false, 128u << 20, core::Unsupported,
       "External font " + (fs::canonical(root_) / "loose" / "symbol.ttf").string() + ": *", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(root_ / "loose");
    fs::create_directories(root_ / "loose");
    fs::remove(root_ / "pack" / "fonts" / "sans.ttf");
    fs::copy_file(kSans, root_ / "pack" / "fonts" / "sans.ttf");
    c.prepare();
    auto catalog = Load(c.loose, c.pack, c.budget);
    if (c.message.empty()) {
      ASSERT_TRUE(catalog.has_value()) << catalog.message();
      EXPECT_EQ(catalog->enabled, c.loose || c.pack);
      EXPECT_EQ(catalog->fonts.size(), c.fonts);
    } else {
      ASSERT_FALSE(catalog.has_value());
      EXPECT_EQ(catalog.code(), c.code) << catalog.message();
      if (c.message.ends_with("*")) {
        const std::string prefix = c.message.substr(0, c.message.size() - 1);
        EXPECT_TRUE(catalog.message().starts_with(prefix) ||
                    catalog.message() == "External fonts must be static single-face Unicode TTF/OTF files")
            << catalog.message();
      } else {
        EXPECT_EQ(catalog.message(), c.message);
      }
    }
  }
}

TEST_F(ExternalFontPackTest, TinyFontRecordWorkedByHand) {
  TinyFont("plain");
  auto catalog = Load(true, false);
  ASSERT_TRUE(catalog.has_value()) << catalog.message();
  ASSERT_EQ(catalog->fonts.size(), 1u);
  const ExternalFontRecord& tiny = catalog->fonts[0];
  EXPECT_EQ(tiny.family, "Tiny Test");
  EXPECT_EQ(tiny.font.name, "NXF" + Sha256(root_ / "loose" / "plain.ttf").substr(0, 24));
  EXPECT_EQ(tiny.code_points, (std::vector<std::uint32_t>{0x20, 0x41}));
  EXPECT_EQ(tiny.metrics.ascent, 0.8);
  EXPECT_EQ(tiny.metrics.descent, 0.2);
  EXPECT_EQ(tiny.metrics.bbox_left, 0.1);
  EXPECT_FALSE(tiny.from_pack);
}

}  // namespace
}  // namespace nxpdf::docx
