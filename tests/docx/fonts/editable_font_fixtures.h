// Small TrueType and CFF fonts made with python3-fonttools at test set-up
// (once per build tree), their readings by fontTools, and builders of the
// documents the Word font passes work on.
#pragma once

#include <cstdint>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "docx/model/document.h"
#include "layout/page.h"
#include "support/external_tool.h"
#include "support/fixture_directory.h"

// Skips the test when the made fonts are missing (no python3-fonttools).
#define NXPDF_REQUIRE_MADE_FONTS(programs) \
  if (!(programs)) GTEST_SKIP() << "python3-fonttools is needed to make the fonts"

namespace nxpdf::docx::testing {

inline constexpr const char* kPython = "/usr/bin/python3";

// Every font has 1000 units per em and maps U+0020..U+007E (and U+00E9 where
// said); glyphs are boxes, the space is empty. Editing permissions come from
// the OS/2 fsType: 0 installable, 0x0004 preview-and-print (no editing).
inline constexpr const char* kFontScript = R"PY(
import sys
from fontTools.fontBuilder import FontBuilder
from fontTools.pens.ttGlyphPen import TTGlyphPen
from fontTools.pens.t2CharStringPen import T2CharStringPen

def draw(pen, empty):
    if empty:
        return
    pen.moveTo((50, 0)); pen.lineTo((50, 700)); pen.lineTo((550, 700)); pen.lineTo((550, 0)); pen.closePath()

def make(path, family, fs_type=0, empty=(), extra=(), cff=False, win=(900, 300), drop=(), bold=False):
    codes = [c for c in range(0x20, 0x7F) if c not in drop] + list(extra)
    names = ['.notdef'] + ['u%04X' % c for c in codes]
    fb = FontBuilder(1000, isTTF=not cff)
    fb.setupGlyphOrder(names)
    fb.setupCharacterMap({c: 'u%04X' % c for c in codes})
    hollow = {'u0020'} | {'u%04X' % c for c in empty}
    metrics = {}
    if cff:
        strings = {}
        for n in names:
            pen = T2CharStringPen(600, None)
            draw(pen, n in hollow)
            strings[n] = pen.getCharString()
        fb.setupCFF(family.replace(' ', ''), {'FullName': family}, strings, {})
    else:
        glyphs = {}
        for n in names:
            pen = TTGlyphPen(None)
            draw(pen, n in hollow)
            glyphs[n] = pen.glyph()
        fb.setupGlyf(glyphs)
    for n in names:
        metrics[n] = (600, 0 if n in hollow else 50)
    fb.setupHorizontalMetrics(metrics)
    fb.setupHorizontalHeader(ascent=800, descent=-200)
    fb.setupNameTable({'familyName': family, 'styleName': 'Bold' if bold else 'Regular'})
    fb.setupOS2(fsType=fs_type, usWinAscent=win[0], usWinDescent=win[1], sTypoAscender=800,
                sTypoDescender=-200, sTypoLineGap=0, fsSelection=0x20 if bold else 0x40,
                usWeightClass=700 if bold else 400)
    fb.setupPost()
    if bold:
        fb.font['head'].macStyle = 1
    fb.save(path)

out = sys.argv[1]
make(out + '/plain.ttf', 'Plain Test')
make(out + '/plain_alt.ttf', 'Plain Alt')
make(out + '/noedit.ttf', 'No Edit', fs_type=0x0004)
make(out + '/noedit_alt.ttf', 'No Edit Alt', fs_type=0x0004)
make(out + '/cff.otf', 'Cff Test', cff=True)
make(out + '/subset.ttf', 'Subset Test', empty=(0x41, 0x42, 0x37))
make(out + '/subset_alt.ttf', 'Subset Alt', empty=(0x41,))
make(out + '/installed_sans.ttf', 'Installed Sans', extra=(0xE9,), win=(905, 212))
make(out + '/installed_sans_bold.ttf', 'Installed Sans', extra=(0xE9,), win=(1000, 250), bold=True)
make(out + '/installed_mono.ttf', 'Installed Mono', win=(833, 300))
make(out + '/installed_no_q.ttf', 'Installed No Q', win=(880, 120), drop=(0x71,))
)PY";

inline std::optional<std::filesystem::path> FontFixtureDir() {
  static const std::optional<std::filesystem::path> dir = [] {
    return test::FixtureDirectory(NXPDF_TEST_DATA_DIR, "editable-fonts", [](const std::filesystem::path& out) {
      if (!test::HasTool(kPython)) return false;
      const auto script = out / "make_fonts.py";
      std::ofstream(script) << kFontScript;
      return test::RunQuietly(std::string(kPython) + " " + script.string() + " " + out.string());
    });
  }();
  return dir;
}

inline layout::SharedProgram ReadProgram(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return nullptr;
  return std::make_shared<const std::vector<std::uint8_t>>(std::istreambuf_iterator<char>(in),
                                                           std::istreambuf_iterator<char>());
}

// A made font by file name, e.g. "plain.ttf"; null when fontTools is missing.
inline layout::SharedProgram MadeFont(const std::string& name) {
  const auto dir = FontFixtureDir();
  if (!dir) return nullptr;
  return ReadProgram(*dir / name);
}

// Runs a python3-fonttools snippet over a program written to a scratch file
// (`font` in the snippet) and returns what it printed, without the trailing
// newline; nullopt when the snippet failed.
inline std::optional<std::string> FontToolsReading(const std::vector<std::uint8_t>& program,
                                                   const std::string& snippet) {
  static int serial = 0;
  const auto dir = std::filesystem::temp_directory_path();
  const auto stem = "nxpdf-reading-" + std::to_string(::getpid()) + "-" + std::to_string(serial++);
  const auto font_path = dir / (stem + ".ttf");
  const auto script_path = dir / (stem + ".py");
  std::ofstream(font_path, std::ios::binary)
      .write(reinterpret_cast<const char*>(program.data()), static_cast<std::streamsize>(program.size()));
  std::ofstream(script_path) << "import sys, hashlib\nfrom fontTools.ttLib import TTFont\nfont = TTFont(sys.argv[1])\n"
                             << snippet << "\n";
  int status = 0;
  std::string out =
      test::RunCapturing(std::string(kPython) + " " + script_path.string() + " " + font_path.string(), status);
  std::filesystem::remove(font_path);
  std::filesystem::remove(script_path);
  if (status != 0) return std::nullopt;
  while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
  return out;
}

inline layout::EmbeddedFont Font(std::string name, layout::SharedProgram program, bool bold = false,
                                 bool italic = false) {
  layout::EmbeddedFont font;
  font.name = std::move(name);
  font.program = std::move(program);
  font.bold = bold;
  font.italic = italic;
  return font;
}

inline layout::TextRun TextIn(std::string text, std::string family, bool bold = false, bool italic = false) {
  layout::TextRun run;
  run.text = std::move(text);
  run.font_family = std::move(family);
  run.bold = bold;
  run.italic = italic;
  return run;
}

// A run whose glyphs were shown through the matrix [a b c d] (PDF's y-up
// form, as the interpreter reads Tm × CTM) at the origin (72, 700).
inline layout::TextRun ShearedRun(std::string text, std::string family, double a, double b, double c, double d,
                                  bool vertical = false) {
  layout::TextRun run = TextIn(std::move(text), std::move(family));
  layout::SourceGeometryInput input;
  input.a = a;
  input.b = b;
  input.c = c;
  input.d = d;
  input.origin = {72.0, 700.0};
  input.x_axis_end = {72.0 + a, 700.0 + b};
  input.page_height = 792.0;
  input.vertical = vertical;
  input.font_name = "ABCDEF+" + run.font_family;
  run.source_geometry = layout::MakeSourceGeometry(input);
  return run;
}

inline Document DocumentOfPages(std::vector<layout::Page> pages) {
  Document document;
  document.pages = std::move(pages);
  return document;
}

}  // namespace nxpdf::docx::testing
