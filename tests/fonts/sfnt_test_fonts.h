// Small SFNT programs built in tests, and access to the Debian fonts that
// the tests read when they are installed.
#pragma once

#include <algorithm>
#include <cstdint>
#include <optional>
#include <span>
#include <tuple>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include <functional>

#include "fonts/sfnt_cmap.h"
#include "fonts/sfnt_directory.h"
#include "fonts/sfnt_freetype.h"
#include "fonts/sfnt_table.h"

namespace nxpdf::fonts::testing {

using Bytes = std::vector<std::uint8_t>;
using TableList = std::vector<std::pair<std::string, Bytes>>;

// Returns an empty vector when the file cannot be opened, which lets a test skip a font that is
// not installed.
inline Bytes ReadFileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return {};
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline const char* kDejaVuSans = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
inline const char* kLiberationSans = "/usr/share/fonts/truetype/liberation2/LiberationSans-Regular.ttf";
inline const char* kNotoSansCjk = "/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc";

inline void Put16(Bytes& b, std::uint32_t v) { AppendBigEndian16(b, v); }
inline void Put32(Bytes& b, std::uint32_t v) { AppendBigEndian32(b, v); }

// A program with the tables in the given directory order, each 4-aligned.
// Checksums are left 0: the readers never verify them.
inline Bytes BuildProgram(const TableList& tables, std::uint32_t version = 0x00010000) {
  Bytes out;
  Put32(out, version);
  Put16(out, static_cast<std::uint32_t>(tables.size()));
  Put16(out, 0);
  Put16(out, 0);
  Put16(out, 0);
  // Tables start right behind the 12-byte header and the 16-byte directory entries. That sum is a
  // multiple of 4, so padding the whole output below agrees with rounding up the lengths here. Two
  // tables of 5 and 8 bytes land at 44 and 52.
  std::size_t offset = 12 + 16 * tables.size();
  for (const auto& [tag, bytes] : tables) {
    Put32(out, SfntTagValue(tag));
    Put32(out, ComputeSfntChecksum(bytes));
    Put32(out, static_cast<std::uint32_t>(offset));
    Put32(out, static_cast<std::uint32_t>(bytes.size()));
    offset += (bytes.size() + 3) & ~std::size_t{3};
  }
  for (const auto& [tag, bytes] : tables) {
    out.insert(out.end(), bytes.begin(), bytes.end());
    while (out.size() % 4 != 0) out.push_back(0);
  }
  return out;
}

struct HeadFields {
  std::uint16_t units_per_em = 1000;
  std::int16_t x_min = 0, y_min = -200, x_max = 1000, y_max = 800;
  std::uint16_t mac_style = 0;
  // 1 means 32-bit loca offsets and 0 means halved 16-bit ones; it has to agree with the loca
  // table in the same font.
  std::int16_t index_to_loc_format = 1;
};
inline Bytes HeadTable(const HeadFields& f = {}) {
  Bytes b;
  Put32(b, 0x00010000);
  Put32(b, 0x00010000);
  Put32(b, 0);  // checkSumAdjustment
  Put32(b, 0x5F0F3CF5);
  Put16(b, 0x000B);
  Put16(b, f.units_per_em);
  for (int i = 0; i < 4; ++i) Put32(b, 0);  // created, modified
  Put16(b, static_cast<std::uint16_t>(f.x_min));
  Put16(b, static_cast<std::uint16_t>(f.y_min));
  Put16(b, static_cast<std::uint16_t>(f.x_max));
  Put16(b, static_cast<std::uint16_t>(f.y_max));
  Put16(b, f.mac_style);
  Put16(b, 8);
  Put16(b, 2);
  Put16(b, static_cast<std::uint16_t>(f.index_to_loc_format));
  Put16(b, 0);
  return b;  // 54 bytes
}

// long_metrics is the number of advance and bearing pairs in hmtx, so it must match the table
// stored beside it; BuildTrueTypeFont passes the glyph count.
inline Bytes HheaTable(std::int16_t ascender, std::int16_t descender, std::int16_t line_gap,
                       std::uint16_t long_metrics = 1) {
  Bytes b;
  Put32(b, 0x00010000);
  Put16(b, static_cast<std::uint16_t>(ascender));
  Put16(b, static_cast<std::uint16_t>(descender));
  Put16(b, static_cast<std::uint16_t>(line_gap));
  Put16(b, 1000);  // advanceWidthMax
  for (int i = 0; i < 11; ++i) Put16(b, i == 3 ? 1 : 0);  // caretSlopeRise 1, the rest 0
  Put16(b, long_metrics);
  return b;  // 36 bytes
}

// Version 0.5 ends after the glyph count, at 6 bytes; version 1 adds 13 limits and comes to 32.
// The limits other than maxZones stay 0 whatever the outlines hold.
inline Bytes MaxpTable(std::uint16_t glyphs, bool version1 = true) {
  Bytes b;
  Put32(b, version1 ? 0x00010000 : 0x00005000);
  Put16(b, glyphs);
  if (version1) {
    for (int i = 0; i < 13; ++i) Put16(b, i == 4 ? 2 : 0);  // maxZones 2
  }
  return b;
}

struct Os2Fields {
  std::uint16_t version = 4;
  std::uint16_t fs_type = 0;
  std::int16_t typo_ascender = 800, typo_descender = -200, typo_line_gap = 0;
  std::uint16_t win_ascent = 800, win_descent = 200;
  std::uint32_t code_page1 = 1, code_page2 = 0;
  std::uint16_t first_char = 0x20, last_char = 0x7E;
  std::size_t length = 96;
};
inline Bytes Os2Table(const Os2Fields& f = {}) {
  // The buffer has at least 96 bytes so that the fixed writes, which end at offset 86, stay inside
  // it even when a test asks for a shorter table. The resize at the end then cuts it: a length of
  // 78 gives a table without the code page fields.
  Bytes b(std::max<std::size_t>(f.length, 96), 0);
  WriteBigEndian16(b, 0, f.version);
  WriteBigEndian16(b, 2, 500);
  WriteBigEndian16(b, 4, 400);
  WriteBigEndian16(b, 6, 5);
  WriteBigEndian16(b, 8, f.fs_type);
  WriteBigEndian16(b, 64, f.first_char);
  WriteBigEndian16(b, 66, f.last_char);
  WriteBigEndian16(b, 68, static_cast<std::uint16_t>(f.typo_ascender));
  WriteBigEndian16(b, 70, static_cast<std::uint16_t>(f.typo_descender));
  WriteBigEndian16(b, 72, static_cast<std::uint16_t>(f.typo_line_gap));
  WriteBigEndian16(b, 74, f.win_ascent);
  WriteBigEndian16(b, 76, f.win_descent);
  WriteBigEndian32(b, 78, f.code_page1);
  WriteBigEndian32(b, 82, f.code_page2);
  b.resize(f.length);
  return b;
}

struct NameRecord {
  std::uint16_t platform, encoding, language, name_id;
  std::string text;  // stored as given (already encoded)
};
// Makes the big-endian UTF-16 that platform 3 name records need by putting a zero byte before each
// character, so AB becomes 00 41 00 42. The input must be plain ASCII; UTF-8 bytes would come out
// as separate characters.
inline std::string Utf16(const std::string& ascii) {
  std::string out;
  for (char c : ascii) {
    out.push_back('\0');
    out.push_back(c);
  }
  return out;
}
inline Bytes NameTable(const std::vector<NameRecord>& records) {
  Bytes b;
  Put16(b, 0);
  Put16(b, static_cast<std::uint32_t>(records.size()));
  // Strings begin after the 6-byte header and 12 bytes per record, at 54 for four records. The
  // offsets in the records count from there, not from the table start.
  Put16(b, static_cast<std::uint32_t>(6 + 12 * records.size()));
  std::string storage;
  for (const NameRecord& r : records) {
    Put16(b, r.platform);
    Put16(b, r.encoding);
    Put16(b, r.language);
    Put16(b, r.name_id);
    Put16(b, static_cast<std::uint32_t>(r.text.size()));
    // Written before the text is appended, because the current storage size is where this string
    // will start.
    Put16(b, static_cast<std::uint32_t>(storage.size()));
    storage += r.text;
  }
  b.insert(b.end(), storage.begin(), storage.end());
  return b;
}

inline Bytes PostTableV3() {
  Bytes b;
  Put32(b, 0x00030000);
  for (int i = 0; i < 7; ++i) Put32(b, 0);
  return b;
}

// A version 2 post table naming the glyphs in order.
inline Bytes PostTableV2(const std::vector<std::string>& names, const std::map<std::string, int>& standard) {
  Bytes b;
  Put32(b, 0x00020000);
  for (int i = 0; i < 7; ++i) Put32(b, 0);
  Put16(b, static_cast<std::uint32_t>(names.size()));
  std::vector<std::string> custom;
  for (const std::string& name : names) {
    auto it = standard.find(name);
    if (it != standard.end()) {
      Put16(b, static_cast<std::uint32_t>(it->second));
    } else {
      // Indices 0 to 257 belong to the standard names, so the first custom name is 258 and the
      // next 259. The strings below have to follow in that same order.
      Put16(b, static_cast<std::uint32_t>(258 + custom.size()));
      custom.push_back(name);
    }
  }
  for (const std::string& name : custom) {
    b.push_back(static_cast<std::uint8_t>(name.size()));
    b.insert(b.end(), name.begin(), name.end());
  }
  return b;
}

// A cmap table holding the given subtables under the given records.
inline Bytes CmapTable(const std::vector<std::pair<std::pair<std::uint16_t, std::uint16_t>, Bytes>>& subtables) {
  Bytes b;
  Put16(b, 0);
  Put16(b, static_cast<std::uint32_t>(subtables.size()));
  // Subtable offsets count from the start of the cmap table: one record puts the first subtable at
  // 12, two put it at 20. Records are written as given, so pass them sorted by platform and
  // encoding.
  std::uint32_t offset = static_cast<std::uint32_t>(4 + 8 * subtables.size());
  for (const auto& [ids, bytes] : subtables) {
    Put16(b, ids.first);
    Put16(b, ids.second);
    Put32(b, offset);
    offset += static_cast<std::uint32_t>(bytes.size());
  }
  for (const auto& entry : subtables) b.insert(b.end(), entry.second.begin(), entry.second.end());
  return b;
}

// A format 4 subtable with one segment per (start, end, delta) and
// idRangeOffset 0, plus the final 0xFFFF segment.
inline Bytes Format4(std::vector<std::tuple<std::uint16_t, std::uint16_t, std::int16_t>> segments) {
  // The format requires a last segment that ends at 0xFFFF. Delta 1 wraps that code to glyph 0, so
  // it maps nothing. Nothing is sorted here, so the caller's segments must come in rising order.
  segments.emplace_back(0xFFFF, 0xFFFF, 1);
  const std::uint32_t s = static_cast<std::uint32_t>(segments.size());
  Bytes b;
  Put16(b, 4);
  Put16(b, 16 + 8 * s);
  Put16(b, 0);
  Put16(b, 2 * s);
  Put16(b, 0);
  Put16(b, 0);
  Put16(b, 0);
  for (auto& seg : segments) Put16(b, std::get<1>(seg));
  Put16(b, 0);
  for (auto& seg : segments) Put16(b, std::get<0>(seg));
  for (auto& seg : segments) Put16(b, static_cast<std::uint16_t>(std::get<2>(seg)));
  for (std::uint32_t i = 0; i < s; ++i) Put16(b, 0);
  return b;
}

// A format 12 (or 13) subtable from (start, end, glyph) groups.
inline Bytes Format12(const std::vector<std::tuple<std::uint32_t, std::uint32_t, std::uint32_t>>& groups,
                      std::uint16_t format = 12) {
  Bytes b;
  Put16(b, format);
  Put16(b, 0);
  Put32(b, static_cast<std::uint32_t>(16 + 12 * groups.size()));
  Put32(b, 0);
  Put32(b, static_cast<std::uint32_t>(groups.size()));
  // In format 12 the glyph belongs to the start code and rises with the code; in format 13 the
  // whole range shares it. (0x41, 0x43, 5) gives 5, 6, 7 in the first and 5, 5, 5 in the second.
  for (auto& [start, end, glyph] : groups) {
    Put32(b, start);
    Put32(b, end);
    Put32(b, glyph);
  }
  return b;
}

// A TrueType font of straight-line glyphs: glyph i has the contours of
// outlines[i] (on-curve points only) and advance `advances[i]`. Glyph 0 is
// usually an empty .notdef.
struct TestGlyph {
  std::vector<std::vector<std::pair<int, int>>> contours;
  std::uint16_t advance = 500;
};
struct TestFontOptions {
  std::uint16_t units_per_em = 1000;
  std::uint16_t fs_type = 0;
  bool short_loca = false;
  bool with_post_v2 = false;
  std::vector<std::string> glyph_names;  // for post v2
  bool with_os2 = true;
  bool with_name = true;
  bool with_post = true;
  std::string family = "Test Sans";
  std::vector<std::pair<std::string, Bytes>> extra_tables;
  std::optional<Bytes> cmap;  // replaces the generated one
  bool with_cmap = true;
  // Replaces the default fields as a whole, so fs_type above is ignored when this is set.
  std::optional<Os2Fields> os2;
  std::optional<Bytes> post;  // replaces the generated one
};
inline Bytes GlyphRecord(const TestGlyph& glyph) {
  Bytes b;
  // A blank glyph has no data at all. Its loca entry then equals the next one, which is how the
  // format marks it.
  if (glyph.contours.empty()) return b;
  int x_min = 32767, y_min = 32767, x_max = -32768, y_max = -32768;
  std::size_t points = 0;
  for (auto& c : glyph.contours) {
    for (auto [x, y] : c) {
      x_min = std::min(x_min, x), x_max = std::max(x_max, x);
      y_min = std::min(y_min, y), y_max = std::max(y_max, y);
    }
    points += c.size();
  }
  Put16(b, static_cast<std::uint32_t>(glyph.contours.size()));
  for (int v : {x_min, y_min, x_max, y_max}) Put16(b, static_cast<std::uint16_t>(v));
  std::size_t end = 0;
  for (auto& c : glyph.contours) {
    end += c.size();
    // An end point is the index of a contour's last point, counted over the whole glyph: two
    // squares give 3 and 7.
    Put16(b, static_cast<std::uint32_t>(end - 1));
  }
  Put16(b, 0);
  // Flag 0x01 says on-curve and sets no short, same or repeat bit, so both coordinates of a point
  // are stored as 16-bit differences.
  for (std::size_t i = 0; i < points; ++i) b.push_back(0x01);
  // The first difference is taken from 0, and prev carries over from one contour to the next. The
  // y values form a second block, so prev starts again at 0 there.
  int prev = 0;
  for (auto& c : glyph.contours)
    for (auto [x, y] : c) {
      Put16(b, static_cast<std::uint16_t>(x - prev));
      prev = x;
    }
  prev = 0;
  for (auto& c : glyph.contours)
    for (auto [x, y] : c) {
      Put16(b, static_cast<std::uint16_t>(y - prev));
      prev = y;
    }
  // Short loca stores halved offsets, so an odd length would put the next glyph in the wrong
  // place. A square takes 10 + 2 + 2 + 4 + 16 = 34 bytes; a triangle takes 29 and gets one byte of
  // padding.
  if (b.size() % 2) b.push_back(0);
  return b;
}
// Encodes the outlines first, because loca, hmtx and the counts in hhea and maxp must agree with
// the glyph list. The unicode map feeds the generated cmap and has no effect when options.cmap is
// set or with_cmap is false.
inline Bytes BuildTrueTypeFont(const std::vector<TestGlyph>& glyphs, const UnicodeGlyphMap& unicode,
                               const TestFontOptions& options = {}) {
  Bytes glyf, loca;
  for (const TestGlyph& g : glyphs) {
    if (options.short_loca) Put16(loca, static_cast<std::uint32_t>(glyf.size() / 2));
    else Put32(loca, static_cast<std::uint32_t>(glyf.size()));
    Bytes rec = GlyphRecord(g);
    glyf.insert(glyf.end(), rec.begin(), rec.end());
  }
  // loca has one entry more than there are glyphs, so the length of the last glyph can also be
  // taken as a difference.
  if (options.short_loca) Put16(loca, static_cast<std::uint32_t>(glyf.size() / 2));
  else Put32(loca, static_cast<std::uint32_t>(glyf.size()));
  Bytes hmtx;
  for (const TestGlyph& g : glyphs) {
    Put16(hmtx, g.advance);
    // The left side bearing is the smallest x of the outline, so loading does not shift the glyph;
    // a blank glyph gets 0.
    int x_min = 0;
    if (!g.contours.empty()) {
      x_min = 32767;
      for (auto& c : g.contours)
        for (auto [x, y] : c) x_min = std::min(x_min, x);
    }
    Put16(hmtx, static_cast<std::uint16_t>(x_min));
  }
  HeadFields head;
  head.units_per_em = options.units_per_em;
  head.index_to_loc_format = options.short_loca ? 0 : 1;
  TableList tables;
  CmapMappings mappings;
  mappings.unicode = unicode;
  if (options.with_cmap) tables.emplace_back("cmap", options.cmap ? *options.cmap : BuildOpenTypeCmap(mappings, static_cast<std::uint16_t>(glyphs.size())).value());
  tables.emplace_back("glyf", glyf);
  tables.emplace_back("head", HeadTable(head));
  tables.emplace_back("hhea", HheaTable(800, -200, 0, static_cast<std::uint16_t>(glyphs.size())));
  tables.emplace_back("hmtx", hmtx);
  tables.emplace_back("loca", loca);
  tables.emplace_back("maxp", MaxpTable(static_cast<std::uint16_t>(glyphs.size())));
  if (options.with_name) {
    tables.emplace_back("name", NameTable({{1, 0, 0, 1, options.family},
                                           {1, 0, 0, 2, "Regular"},
                                           {3, 1, 0x409, 1, Utf16(options.family)},
                                           {3, 1, 0x409, 2, Utf16("Regular")}}));
  }
  if (options.with_os2) {
    Os2Fields os2 = options.os2.value_or(Os2Fields{});
    if (!options.os2) os2.fs_type = options.fs_type;
    tables.emplace_back("OS/2", Os2Table(os2));
  }
  if (options.with_post) {
    if (options.post) {
      tables.emplace_back("post", *options.post);
    } else if (options.with_post_v2) {
      tables.emplace_back("post", PostTableV2(options.glyph_names, {{".notdef", 0}, {"space", 3}, {"A", 36}, {"B", 37}}));
    } else {
      tables.emplace_back("post", PostTableV3());
    }
  }
  // Extra tables are added beside the generated ones and do not replace them, so a tag already in
  // the list would appear twice.
  for (const auto& extra : options.extra_tables) tables.push_back(extra);
  // SFNT directories are ordered by tag value so that readers can search them by halves. Capitals
  // come first, which puts OS/2 before cmap.
  std::sort(tables.begin(), tables.end(), [](auto& a, auto& b) { return SfntTagValue(a.first) < SfntTagValue(b.first); });
  return BuildProgram(tables);
}

// The corners run clockwise with y pointing up, the direction TrueType uses for filled contours.
inline TestGlyph Square(int x0, int y0, int x1, int y1, std::uint16_t advance = 600) {
  return TestGlyph{{{{x0, y0}, {x0, y1}, {x1, y1}, {x1, y0}}}, advance};
}

// One face of a collection as a standalone program: the face's directory
// moved to the front. Collection table offsets count from the file start, so
// they stay right; the bytes overwritten hold only the collection header and
// face directories.
inline Bytes ExtractCollectionFace(Bytes collection, std::size_t index) {
  const std::uint32_t face = ReadBigEndian32(collection, 12 + 4 * index);
  const std::size_t directory = 12 + 16 * std::size_t{ReadBigEndian16(collection, face + 4)};
  // The destination lies before the source, so this forward copy is right even where the two
  // ranges overlap.
  std::copy_n(collection.begin() + face, directory, collection.begin());
  return collection;
}

// A copy of one table of an accepted program (empty when absent).
inline Bytes TableBytes(const Bytes& font, const char* tag) {
  // The outer result reports a program that cannot be read, the inner one a table that is absent;
  // both end as an empty vector here.
  auto t = FindSfntTable(font, tag);
  return t.has_value() && t->has_value() ? Bytes((*t)->begin(), (*t)->end()) : Bytes{};
}

// The program rebuilt after `patch` edited one of its tables.
inline Bytes PatchTable(const Bytes& font, const std::string& tag, const std::function<void(Bytes&)>& patch) {
  SfntTableMap tables = *CopySfntTables(font, true);
  // checkSumAdjustment is defined over a font with this field at 0, so the old value must not
  // stay. It is cleared before patch runs, so a patch of head can still set it.
  WriteBigEndian32(tables["head"], 8, 0);
  patch(tables[tag]);
  return RebuildSfntFromMap(font, std::move(tables)).value();
}

// A version 2 post table from raw glyph name indices and custom strings.
inline Bytes PostTableV2Raw(const std::vector<std::uint16_t>& indices, const std::vector<std::string>& strings) {
  Bytes b;
  Put32(b, 0x00020000);
  for (int i = 0; i < 7; ++i) Put32(b, 0);
  Put16(b, static_cast<std::uint32_t>(indices.size()));
  for (std::uint16_t i : indices) Put16(b, i);
  for (const std::string& s : strings) {
    b.push_back(static_cast<std::uint8_t>(s.size()));
    b.insert(b.end(), s.begin(), s.end());
  }
  return b;
}

// A FreeType face over a program, for reading results back.
struct FreeTypeTestFace {
  // owner must stay declared before face, because members are initialised in declaration order and
  // face is obtained from it. Tests check face for null before they read its fields.
  FreeTypeFace owner;
  FT_Face face;
  explicit FreeTypeTestFace(const Bytes& font) : owner(font), face(owner.get()) {}
  FT_UInt CharIndex(FT_ULong code) { return owner.UnicodeGlyphIndex(code); }
  FT_Pos Advance(FT_UInt glyph) {
    return FT_Load_Glyph(face, glyph, FT_LOAD_NO_SCALE) == 0 ? face->glyph->metrics.horiAdvance : -1;
  }
  std::vector<std::pair<long, long>> Points(FT_UInt glyph) {
    std::vector<std::pair<long, long>> out;
    // A failed load and a blank glyph both give an empty list. Scaling is off, so the points are
    // in font units and compare directly with the numbers given to Square.
    if (FT_Load_Glyph(face, glyph, FT_LOAD_NO_SCALE | FT_LOAD_NO_HINTING) != 0) return out;
    for (int i = 0; i < face->glyph->outline.n_points; ++i) {
      out.emplace_back(face->glyph->outline.points[i].x, face->glyph->outline.points[i].y);
    }
    return out;
  }
};

}  // namespace nxpdf::fonts::testing
