// Small CJK-style and licence-restricted TrueType fonts made with
// python3-fonttools at test set-up (once per build tree), and the documents
// of natural text the audit, verdict and catalogue tests work on.
#pragma once

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "docx/model/document.h"
#include "docx/planning/font_passes/embedded_font_audit.h"
#include "docx/fonts/editable_font_fixtures.h"
#include "layout/page.h"
#include "support/external_tool.h"
#include "support/fixture_directory.h"

namespace nxpdf::docx::testing {

// Every font has 1000 units per em and a .notdef advance of 1000. "Wide"
// glyphs advance 1000 (the .notdef advance), the others 500. The OS/2 code
// page bits are given by number: 18 GB2312, 17 JIS, 0 Latin 1.
inline constexpr const char* kCjkFontScript = R"PY(
import sys
from fontTools.fontBuilder import FontBuilder
from fontTools.pens.ttGlyphPen import TTGlyphPen
from fontTools.ttLib.tables._c_m_a_p import cmap_format_4

def make(path, family, code_pages=(18,), version=4, ascii=True, drop=(), wide=(0x4E00, 0x4E8C, 0x3002),
         narrow=(0xFF01, 0xFF1F), cmaps='unicode', fs_type=0):
    codes = ([c for c in range(0x20, 0x7F) if c not in drop] if ascii else []) + list(wide) + list(narrow)
    names = ['.notdef'] + ['u%04X' % c for c in codes]
    fb = FontBuilder(1000, isTTF=True)
    fb.setupGlyphOrder(names)
    fb.setupCharacterMap({c: 'u%04X' % c for c in codes})
    glyphs = {}
    for n in names:
        pen = TTGlyphPen(None)
        if n != 'u0020':
            pen.moveTo((50, 0)); pen.lineTo((50, 700)); pen.lineTo((450, 700)); pen.lineTo((450, 0)); pen.closePath()
        glyphs[n] = pen.glyph()
    fb.setupGlyf(glyphs)
    metrics = {'.notdef': (1000, 50)}
    for c in codes:
        metrics['u%04X' % c] = (1000 if c in wide else 500, 50)
    fb.setupHorizontalMetrics(metrics)
    fb.setupHorizontalHeader(ascent=880, descent=-120)
    fb.setupNameTable({'familyName': family, 'styleName': 'Regular'})
    fb.setupOS2(version=version, fsType=fs_type, usWinAscent=880, usWinDescent=120, sTypoAscender=880,
                sTypoDescender=-120, sTypoLineGap=0)
    fb.setupPost()
    if cmaps != 'unicode':
        symbol = cmap_format_4(4)
        symbol.platformID, symbol.platEncID, symbol.language = 3, 0, 0
        symbol.cmap = {0xF000 + (c & 0xFF): 'u%04X' % c for c in codes if c < 0x100}
        if cmaps == 'symbol':
            fb.font['cmap'].tables = [symbol]
        else:
            fb.font['cmap'].tables.append(symbol)
    os2 = fb.font['OS/2']
    os2.ulCodePageRange1 = sum(1 << bit for bit in code_pages)
    os2.ulCodePageRange2 = 0
    fb.font.recalcBBoxes = False
    fb.save(path)

out = sys.argv[1]
make(out + '/cjk.ttf', 'Cjk Test')
make(out + '/cjk_jis.ttf', 'Cjk Jis', code_pages=(17,))
make(out + '/cjk_gb_jis.ttf', 'Cjk Gb Jis', code_pages=(17, 18))
make(out + '/cjk_noascii.ttf', 'Cjk No Ascii', ascii=False)
make(out + '/cjk_extra.ttf', 'Cjk Extra', ascii=False, wide=(0x4E00, 0x4E01, 0x4E8C, 0x3002))
make(out + '/cjk_no_a.ttf', 'Cjk No A', drop=(0x41,))
make(out + '/cjk_symbol_too.ttf', 'Cjk Symbol Too', cmaps='both')
make(out + '/symbol.ttf', 'Symbol Only', cmaps='symbol')
make(out + '/os2v0.ttf', 'Os2 Version 0', version=0)
make(out + '/latin.ttf', 'Latin Test', code_pages=(0,))
make(out + '/restricted.ttf', 'Restricted', code_pages=(0,), fs_type=0x0002)
make(out + '/bitmap_only.ttf', 'Bitmap Only', code_pages=(0,), fs_type=0x0200)
make(out + '/preview.ttf', 'Preview', code_pages=(0,), fs_type=0x0004)
make(out + '/editable.ttf', 'Editable', code_pages=(0,), fs_type=0x0008)
)PY";

inline std::optional<std::filesystem::path> CjkFontDir() {
  static const std::optional<std::filesystem::path> dir = [] {
    return test::FixtureDirectory(NXPDF_TEST_DATA_DIR, "cjk-fonts", [](const std::filesystem::path& out) {
      if (!test::HasTool(kPython)) return false;
      const auto script = out / "make_fonts.py";
      std::ofstream(script) << kCjkFontScript;
      return test::RunQuietly(std::string(kPython) + " " + script.string() + " " + out.string());
    });
  }();
  return dir;
}

// A made font by file name, e.g. "cjk.ttf"; null when fontTools is missing.
inline layout::SharedProgram CjkFont(const std::string& name) {
  const auto dir = CjkFontDir();
  if (!dir) return nullptr;
  return ReadProgram(*dir / name);
}

// Paragraphs whose structure order is this number count as natural text in
// the tests' answers to the natural-text questions.
inline constexpr std::uint64_t kNaturalMark = 7;

inline NaturalTextQueries TestQueries(bool pages_flow) {
  return {[](const layout::Paragraph& paragraph) { return paragraph.structure_order == kNaturalMark; },
          [pages_flow](const layout::Page&, const PageFlowPlan&) { return pages_flow; }};
}

inline layout::Paragraph ParagraphOf(std::vector<layout::TextRun> runs, bool natural = true) {
  layout::Paragraph paragraph;
  paragraph.runs = std::move(runs);
  paragraph.structure_order = natural ? kNaturalMark : 0;
  return paragraph;
}

// One page that embeds `fonts` and holds `paragraphs`, with a flow plan
// that reflows every paragraph.
inline layout::Page ReflowedPage(std::vector<layout::EmbeddedFont> fonts, std::vector<layout::Paragraph> paragraphs) {
  layout::Page page;
  page.embedded_fonts = std::move(fonts);
  page.paragraphs = std::move(paragraphs);
  return page;
}

inline Document ReflowedDocument(std::vector<layout::Page> pages) {
  Document document = DocumentOfPages(std::move(pages));
  for (const auto& page : document.pages) {
    PageFlowPlan plan;
    plan.enabled = true;
    plan.reflowing = true;
    plan.paragraphReasons.assign(page.paragraphs.size(), "");
    document.page_flow_plans.push_back(std::move(plan));
  }
  return document;
}

}  // namespace nxpdf::docx::testing
