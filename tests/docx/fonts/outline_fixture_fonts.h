// Fonts for the outline tests, made once per build tree with
// python3-fonttools: small TrueType and CFF programs that show one case
// each, and a CID-keyed CFF subset of the installed Noto Sans CJK.
#pragma once

#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_BBOX_H
#include FT_CID_H
#include FT_OUTLINE_H

#include "support/fixture_directory.h"

namespace nxpdf::test {

inline constexpr const char* kOutlineFixturePython = "/usr/bin/python3";
inline constexpr const char* kNotoCjkCollection = "/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc";
inline constexpr const char* kNimbusSans = "/usr/share/fonts/opentype/urw-base35/NimbusSans-Regular.otf";

inline constexpr const char* kOutlineFontScript = R"PY(
import sys, os
from fontTools.fontBuilder import FontBuilder
from fontTools.pens.ttGlyphPen import TTGlyphPen
from fontTools.pens.t2CharStringPen import T2CharStringPen
from fontTools.ttLib.tables._c_m_a_p import cmap_format_4, cmap_format_12, cmap_format_6
from fontTools.ttLib import newTable

out = sys.argv[1]

def box(pen, x0, y0, x1, y1):
    # clockwise, the TrueType winding
    pen.moveTo((x0, y0)); pen.lineTo((x0, y1)); pen.lineTo((x1, y1)); pen.lineTo((x1, y0)); pen.closePath()

def tri(pen):
    # an asymmetric triangle: (100,0) (500,0) (100,700), clockwise
    pen.moveTo((100, 0)); pen.lineTo((100, 700)); pen.lineTo((500, 0)); pen.closePath()

def tt_font(path, shapes, advances, cmap, upem=1000, fs_type=0, fixed=False, post_names=True, extra=None):
    order = list(shapes)
    fb = FontBuilder(upem, isTTF=True)
    fb.setupGlyphOrder(order)
    fb.setupCharacterMap(cmap)
    glyphs = {}
    for name in order:
        pen = TTGlyphPen(None)
        if shapes[name]:
            shapes[name](pen)
        glyphs[name] = pen.glyph()
    fb.setupGlyf(glyphs)
    metrics = {}
    for name in order:
        g = glyphs[name]
        g.recalcBounds(fb.font['glyf']) if hasattr(g, 'recalcBounds') else None
        metrics[name] = (advances[name], getattr(g, 'xMin', 0))
    fb.setupHorizontalMetrics(metrics)
    fb.setupHorizontalHeader(ascent=800, descent=-200)
    fb.setupNameTable({"familyName": "Outline Fixture", "styleName": "Regular"})
    fb.setupOS2(fsType=fs_type, sTypoAscender=800, sTypoDescender=-200, usWinAscent=800, usWinDescent=200)
    fb.setupPost(isFixedPitch=1 if fixed else 0, keepGlyphNames=post_names)
    if extra:
        extra(fb)
    fb.save(os.path.join(out, path))

ascii_all = {c: 'A' for c in range(0x21, 0x7F)}

# A proportional font that maps all printable ASCII, space included.
tt_font('tt_space.ttf', {'.notdef': None, 'space': None, 'A': lambda p: box(p, 50, 0, 550, 700)},
        {'.notdef': 500, 'space': 250, 'A': 600}, {**ascii_all, 0x20: 'space'})

# Fixed-width fonts without a space: 100 glyphs, 90 or 89 of them 600 wide,
# the rest 500; the letter n is 600 wide.
def mono(path, wide):
    shapes = {'.notdef': None, 'n': lambda p: box(p, 50, 0, 550, 500)}
    adv = {'.notdef': 500, 'n': 600}
    for i in range(98):
        shapes['g%d' % i] = (lambda p: box(p, 50, 0, 450, 500))
        adv['g%d' % i] = 600 if i < wide - 1 else 500
    tt_font(path, shapes, adv, {0x6E: 'n', 0x41: 'g0'}, fixed=True)
mono('tt_mono90.ttf', 90)
mono('tt_mono89.ttf', 89)

# Proportional fonts without a space: one without the letter n (em 1001),
# one whose n is 555 wide.
tt_font('tt_no_space_no_n.ttf', {'.notdef': None, 'A': lambda p: box(p, 50, 0, 550, 700)},
        {'.notdef': 500, 'A': 600}, {0x41: 'A'}, upem=1001)
tt_font('tt_no_space_n555.ttf', {'.notdef': None, 'n': lambda p: box(p, 50, 0, 500, 500)},
        {'.notdef': 500, 'n': 555}, {0x6E: 'n'})
# Embedding limited to bitmaps (fsType 0x0200), and restricted (0x0002).
tt_font('tt_bitmap_only.ttf', {'.notdef': None, 'A': lambda p: box(p, 50, 0, 550, 700)},
        {'.notdef': 500, 'A': 600}, {0x41: 'A'}, fs_type=0x0200)

# Coverage fonts: printable ASCII on outline glyphs, space on an empty one.
cov_shapes = {'.notdef': None, 'space': None, 'A': lambda p: box(p, 50, 0, 550, 700), 'emptyA': None}
cov_adv = {'.notdef': 500, 'space': 250, 'A': 600, 'emptyA': 600}
full = {**ascii_all, 0x20: 'space'}
tt_font('cov_full.ttf', cov_shapes, cov_adv, full)
tt_font('cov_empty_a.ttf', cov_shapes, cov_adv, {**full, 0x41: 'emptyA'})
tt_font('cov_no_subset.ttf', cov_shapes, cov_adv, full, fs_type=0x0100)
tt_font('cov_no_tilde.ttf', cov_shapes, cov_adv, {k: v for k, v in full.items() if k != 0x7E})

def add_mac(fb):
    t = cmap_format_6(6); t.platformID, t.platEncID, t.language = 1, 0, 0
    t.cmap = {0x41: 'A'}
    fb.font['cmap'].tables.append(t)
tt_font('cov_mac.ttf', cov_shapes, cov_adv, full, extra=add_mac)

def add_conflict(fb):
    t = cmap_format_12(12); t.platformID, t.platEncID, t.language = 3, 10, 0
    t.cmap = {**full, 0x42: 'emptyA'}
    fb.font['cmap'].tables = [x for x in fb.font['cmap'].tables if x.format == 4] + [t]
tt_font('cov_conflict.ttf', cov_shapes, cov_adv, full, extra=add_conflict)

# The reflected-glyph font: U+0041 is the triangle, U+0042 two contours.
tt_font('reflect.ttf', {'.notdef': None, 'space': None, 'A': tri,
                        'B': lambda p: (box(p, 0, -100, 300, 200), box(p, 400, 300, 600, 600))},
        {'.notdef': 500, 'space': 250, 'A': 600, 'B': 700}, {0x20: 'space', 0x41: 'A', 0x42: 'B'})

# A variable font (an fvar axis) for the stroker's refusal.
def add_fvar(fb):
    fb.setupFvar([('wght', 100, 400, 900, 'Weight')], [])
    fb.setupGvar({})
tt_font('variable.ttf', {'.notdef': None, 'A': lambda p: box(p, 50, 0, 550, 700)},
        {'.notdef': 500, 'A': 600}, {0x41: 'A'}, extra=add_fvar)

# A stroke font: a space-less one with a 400 x 700 bar, and a mapped space.
tt_font('stroke.ttf', {'.notdef': None, 'space': None, 'I': lambda p: box(p, 100, 0, 500, 700)},
        {'.notdef': 500, 'space': 250, 'I': 600}, {0x20: 'space', 0x49: 'I'})
tt_font('stroke_no_space.ttf', {'.notdef': None, 'I': lambda p: box(p, 100, 0, 500, 700)},
        {'.notdef': 500, 'I': 600}, {0x49: 'I'})

# CFF fonts: glyphs 1..16 are 400 x 400 squares; glyph 17 a 40-sided polygon.
def cff_font(path, names, draw, cmap):
    fb = FontBuilder(1000, isTTF=False)
    fb.setupGlyphOrder(names)
    fb.setupCharacterMap(cmap)
    charstrings = {}
    for n in names:
        pen = T2CharStringPen(600, None)
        draw(n, pen)
        charstrings[n] = pen.getCharString()
    fb.setupCFF('OutlineFixtureCFF', {'FullName': 'Outline Fixture CFF'}, charstrings, {})
    fb.setupHorizontalMetrics({n: (600, 0) for n in names})
    fb.setupHorizontalHeader(ascent=800, descent=-200)
    fb.setupNameTable({"familyName": "Outline Fixture CFF", "styleName": "Regular"})
    fb.setupOS2(sTypoAscender=800, sTypoDescender=-200, usWinAscent=800, usWinDescent=200)
    fb.setupPost()
    fb.save(os.path.join(out, path))

import math
def draw18(n, pen):
    if n == '.notdef':
        return
    i = int(n[1:])
    if i < 17:
        pen.moveTo((100, 0)); pen.lineTo((500, 0)); pen.lineTo((500, 400)); pen.lineTo((100, 400)); pen.closePath()
    else:
        pts = [(300 + round(250 * math.cos(2 * math.pi * k / 40)), 300 + round(250 * math.sin(2 * math.pi * k / 40)))
               for k in range(40)]
        pen.moveTo(pts[0])
        for p in pts[1:]:
            pen.lineTo(p)
        pen.closePath()
names18 = ['.notdef'] + ['g%d' % i for i in range(1, 18)]
cff_font('cff_budget.otf', names18, draw18, {0x41 + i - 1: 'g%d' % i for i in range(1, 18)})
)PY";

inline constexpr const char* kCjkSubsetScript = R"PY(
import sys
from fontTools import subset
from fontTools.ttLib import TTFont
src, dst, count = sys.argv[1], sys.argv[2], int(sys.argv[3])
font = TTFont(src, fontNumber=0, lazy=False)
order = font.getGlyphOrder()
# every seventh glyph from the ideographs on, so CIDs differ from the subset's glyph ids
step = max(1, (len(order) - 1000) // count)
gids = list(range(0, 120)) + list(range(1000, len(order), step))[:count - 120]
opts = subset.Options()
opts.font_number = 0
opts.notdef_outline = True
opts.name_IDs = ['*']
opts.layout_features = []
opts.drop_tables += ['GSUB', 'GPOS', 'GDEF', 'BASE', 'VORG', 'vhea', 'vmtx']
sub = subset.Subsetter(opts)
sub.populate(gids=gids)
sub.subset(font)
cff = font['CFF '].cff
assert hasattr(cff.topDictIndex[0], 'ROS'), 'not CID-keyed'
font.save(dst)
)PY";

inline bool WriteFixtureText(const std::filesystem::path& path, const char* text) {
  std::ofstream out(path, std::ios::binary);
  out << text;
  return static_cast<bool>(out);
}

#ifdef NXPDF_TEST_DATA_DIR
// The folder of fixture fonts; nullopt without python3-fonttools. The CJK
// subset (cjk300.otf, 300 glyphs) is there only when Noto Sans CJK is.
inline std::optional<std::filesystem::path> OutlineFixtureFonts() {
  static const std::optional<std::filesystem::path> folder = FixtureDirectory(
      std::filesystem::path(NXPDF_TEST_DATA_DIR), "outline-fonts", [](const std::filesystem::path& dir) {
        const std::string python = kOutlineFixturePython;
        if (!RunQuietly(python + " -c 'import fontTools.fontBuilder, fontTools.subset'")) return false;
        if (!WriteFixtureText(dir / "make.py", kOutlineFontScript) ||
            !WriteFixtureText(dir / "cjk.py", kCjkSubsetScript) ||
            !RunQuietly(python + " " + (dir / "make.py").string() + " " + dir.string())) {
          return false;
        }
        if (std::filesystem::exists(kNotoCjkCollection)) {
          return RunQuietly(python + " " + (dir / "cjk.py").string() + " " + kNotoCjkCollection + " " +
                            (dir / "cjk300.otf").string() + " 300");
        }
        return true;
      });
  return folder;
}
#endif

inline std::vector<std::uint8_t> ReadFontFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// What FreeType reads from a program, for comparing a source with its
// conversion: glyph count, each glyph's unscaled outline box and advance,
// the glyph and advance of U+0020, and the orientation of each outline.
struct FreeTypeReading {
  bool opened = false;
  long glyph_count = 0;
  bool fixed_width = false;
  std::vector<FT_BBox> boxes;  // all zero for a glyph without points
  std::vector<long> advances;
  std::vector<FT_Orientation> orientations;
  std::vector<unsigned> cids;  // CID-keyed programs only
  unsigned space_glyph = 0;
  unsigned units_per_em = 0;
};

inline FreeTypeReading ReadWithFreeType(const std::vector<std::uint8_t>& program) {
  FreeTypeReading r;
  FT_Library library = nullptr;
  if (FT_Init_FreeType(&library) != 0) return r;
  FT_Face face = nullptr;
  if (FT_New_Memory_Face(library, program.data(), static_cast<FT_Long>(program.size()), 0, &face) == 0) {
    r.opened = true;
    r.glyph_count = face->num_glyphs;
    r.fixed_width = FT_IS_FIXED_WIDTH(face);
    r.units_per_em = face->units_per_EM;
    FT_Bool cid_keyed = 0;
    const bool cids = FT_Get_CID_Is_Internally_CID_Keyed(face, &cid_keyed) == 0 && cid_keyed;
    for (FT_Long g = 0; g < face->num_glyphs; ++g) {
      FT_BBox box{0, 0, 0, 0};
      long advance = -1;
      FT_Orientation orientation = FT_ORIENTATION_NONE;
      if (FT_Load_Glyph(face, static_cast<FT_UInt>(g), FT_LOAD_NO_SCALE | FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP) == 0) {
        if (face->glyph->outline.n_points > 0) FT_Outline_Get_BBox(&face->glyph->outline, &box);
        advance = face->glyph->metrics.horiAdvance;
        orientation = FT_Outline_Get_Orientation(&face->glyph->outline);
      }
      r.boxes.push_back(box);
      r.advances.push_back(advance);
      r.orientations.push_back(orientation);
      if (cids) {
        FT_UInt cid = 0;
        FT_Get_CID_From_Glyph_Index(face, static_cast<FT_UInt>(g), &cid);
        r.cids.push_back(cid);
      }
    }
    if (FT_Select_Charmap(face, FT_ENCODING_UNICODE) == 0) r.space_glyph = FT_Get_Char_Index(face, 0x20);
    FT_Done_Face(face);
  }
  FT_Done_FreeType(library);
  return r;
}

// The glyph FreeType's Unicode charmap gives a scalar (0: none).
inline unsigned UnicodeGlyph(const std::vector<std::uint8_t>& program, unsigned long scalar) {
  FT_Library library = nullptr;
  if (FT_Init_FreeType(&library) != 0) return 0;
  unsigned glyph = 0;
  FT_Face face = nullptr;
  if (FT_New_Memory_Face(library, program.data(), static_cast<FT_Long>(program.size()), 0, &face) == 0) {
    if (FT_Select_Charmap(face, FT_ENCODING_UNICODE) == 0) glyph = FT_Get_Char_Index(face, scalar);
    FT_Done_Face(face);
  }
  FT_Done_FreeType(library);
  return glyph;
}

}  // namespace nxpdf::test
