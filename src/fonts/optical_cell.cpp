/*
 * Cuts one character's glyph out of a TrueType program and builds a small font around it, with the
 * outline twice as wide. BuildOpticalCellFont checks the source tables, finds the glyph through
 * FreeType and passes its record through DecodeGlyph, which doubles x, and EncodeGlyph, which
 * writes it back in a plainer form. It then copies and patches four source tables, makes the rest
 * anew and assembles them. The family name comes from a hash of the assembled bytes, so the alias
 * has to be applied last. Input that fails a check gives an error, not a partial font.
 */
#include "fonts/optical_cell.h"

#include <algorithm>
#include <map>
#include <optional>
#include <string_view>

#include "fonts/sfnt_cmap.h"
#include "fonts/sfnt_desktop.h"
#include "fonts/sfnt_directory.h"
#include "fonts/sfnt_freetype.h"
#include "fonts/sfnt_table.h"
#include "fonts/sha256.h"

namespace nxpdf::fonts {
namespace {

using Bytes = std::vector<std::uint8_t>;
using View = std::span<const std::uint8_t>;

// The one answer to source fonts and glyphs that fail a check here; errors from assembly and
// aliasing are passed on as they are.
core::ErrorResult Refuse() {
  return core::MakeErrorResult(core::Unsupported,
                               "Optical cell requires an editable, subsettable, instruction-free simple TrueType glyph");
}

// Holds one flag and one absolute x and y per point, with flag repeats expanded. The box is worked
// out from the points; the one in the source record is not read.
struct DecodedGlyph {
  std::vector<std::uint16_t> end_points;
  std::vector<std::uint8_t> flags;
  std::vector<int> xs, ys;
  int x_min = 0, y_min = 0, x_max = 0, y_max = 0;
};

// Reads a simple, instruction-free glyph record with x doubled.
std::optional<DecodedGlyph> DecodeGlyph(View record) {
  const std::size_t size = record.size();
  if (size < 12) return std::nullopt;
  const int n = ReadBigEndianS16(record, 0);
  // A composite glyph has a negative contour count and stops here. The size covers the 10-byte
  // header, two bytes per contour and the instruction length.
  if (n < 1 || n > 1024 || size < 2 * static_cast<std::size_t>(n) + 12) return std::nullopt;
  DecodedGlyph g;
  for (int i = 0; i < n; ++i) {
    const std::uint16_t end = ReadBigEndian16(record, 10 + 2 * i);
    // End points must rise strictly, so no later contour is empty and the last entry gives the
    // point count.
    if (i > 0 && end <= g.end_points.back()) return std::nullopt;
    g.end_points.push_back(end);
  }
  const std::size_t points = g.end_points.back() + 1u;
  if (points > 4096) return std::nullopt;
  std::size_t at = 10 + 2 * static_cast<std::size_t>(n);
  if (ReadBigEndian16(record, at) != 0) return std::nullopt;  // instructions
  at += 2;
  while (g.flags.size() < points) {
    if (at >= size) return std::nullopt;
    const std::uint8_t flag = record[at++];
    if (flag & 0x80) return std::nullopt;
    std::size_t repeat = 1;
    if (flag & 0x08) {
      if (at >= size) return std::nullopt;
      repeat += record[at++];
    }
    // A repeat may not run past the last point, or flags and coordinates would no longer pair up.
    if (g.flags.size() + repeat > points) return std::nullopt;
    g.flags.insert(g.flags.end(), repeat, flag);
  }
  for (int axis = 0; axis < 2; ++axis) {
    const std::uint8_t short_bit = axis == 0 ? 0x02 : 0x04, same_bit = axis == 0 ? 0x10 : 0x20;
    std::vector<int>& values = axis == 0 ? g.xs : g.ys;
    long sum = 0;
    for (std::uint8_t flag : g.flags) {
      // For a one-byte delta the "same" bit is the sign; without the short bit it means the
      // coordinate is unchanged and takes no bytes.
      long delta = 0;
      if (flag & short_bit) {
        if (at >= size) return std::nullopt;
        delta = record[at++];
        if (!(flag & same_bit)) delta = -delta;
      } else if (!(flag & same_bit)) {
        if (at + 2 > size) return std::nullopt;
        delta = ReadBigEndianS16(record, at);
        at += 2;
      }
      sum += delta;
      // The running total is doubled, not the delta: x steps of 100 and 50 give 200 and 300. A
      // value outside 16 bits is refused.
      const long value = axis == 0 ? 2 * sum : sum;
      if (value < -32768 || value > 32767) return std::nullopt;
      values.push_back(static_cast<int>(value));
    }
  }
  g.x_min = *std::min_element(g.xs.begin(), g.xs.end());
  g.x_max = *std::max_element(g.xs.begin(), g.xs.end());
  g.y_min = *std::min_element(g.ys.begin(), g.ys.end());
  g.y_max = *std::max_element(g.ys.begin(), g.ys.end());
  if (g.x_min >= g.x_max || g.y_min >= g.y_max) return std::nullopt;
  return g;
}

std::optional<Bytes> EncodeGlyph(const DecodedGlyph& g) {
  Bytes out;
  AppendBigEndian16(out, static_cast<std::uint32_t>(g.end_points.size()));
  for (int v : {g.x_min, g.y_min, g.x_max, g.y_max}) AppendBigEndian16(out, static_cast<std::uint16_t>(v));
  for (std::uint16_t end : g.end_points) AppendBigEndian16(out, end);
  AppendBigEndian16(out, 0);
  // Keeps the on-curve and overlap bits and clears the short, same and repeat bits, so each point
  // has one flag byte and two 16-bit deltas, as the loop below writes them.
  for (std::uint8_t flag : g.flags) out.push_back(flag & 0x41);
  for (const std::vector<int>* values : {&g.xs, &g.ys}) {
    int previous = 0;
    for (int v : *values) {
      const int delta = v - previous;
      // Two points can each fit 16 bits while the step between them does not: from -20000 to 20000
      // is 40000.
      if (delta < -32768 || delta > 32767) return std::nullopt;
      AppendBigEndian16(out, static_cast<std::uint16_t>(delta));
      previous = v;
    }
  }
  if (out.size() % 2 != 0) out.push_back(0);
  return out;
}

}  // namespace

core::Result<OpticalCellFont> BuildOpticalCellFont(std::span<const std::uint8_t> program, std::uint32_t scalar) {
  // Space is refused along with the control codes below it, because U+0020 is mapped to the blank
  // glyph 2 further down.
  if (program.size() > 0x4000000 || scalar < 0x21 || scalar > 0x10FFFF || (scalar >= 0xD800 && scalar <= 0xDFFF)) {
    return Refuse();
  }
  auto summary = ParseSfntTableDirectory(program);
  if (!summary || !summary->embedding_permitted || !summary->editable_embedding_permitted ||
      summary->no_subsetting || summary->cff_outlines || summary->units_per_em == 0) {
    return Refuse();
  }
  const int units = summary->units_per_em;
  const std::size_t glyph_count = summary->glyph_count;
  std::map<std::string, View, std::less<>> views;
  for (const SfntTableView& table : ListSfntTables(program)) {
    if (!views.emplace(table.tag, table.bytes).second) return Refuse();
  }
  for (const char* tag : {"head", "hhea", "OS/2", "name", "maxp", "hmtx", "glyf", "loca"}) {
    if (!views.count(tag)) return Refuse();
  }
  for (const char* tag : {"fvar", "gvar", "vhea"}) {
    if (views.count(tag)) return Refuse();
  }
  const View head = views["head"], hhea = views["hhea"], os2 = views["OS/2"], maxp = views["maxp"];
  const View hmtx = views["hmtx"], glyf = views["glyf"], loca = views["loca"];
  if (head.size() < 54 || hhea.size() < 36 || maxp.size() < 32 || os2.size() < 78) return Refuse();

  const FT_UInt glyph = FreeTypeFace(program).UnicodeGlyphIndex(scalar);
  if (glyph == 0 || glyph >= glyph_count) return Refuse();

  const std::uint16_t loc_format = ReadBigEndian16(head, 50);
  if (loc_format > 1) return Refuse();
  const bool long_loca = loc_format == 1;
  // The loca table has one entry more than there are glyphs, so entry glyph + 1 can be read as the
  // end.
  if (loca.size() / (long_loca ? 4 : 2) < glyph_count + 1) return Refuse();
  const std::size_t start = ReadSfntGlyphLocation(loca, long_loca, glyph);
  const std::size_t end = ReadSfntGlyphLocation(loca, long_loca, glyph + 1);
  if (end < start || end > glyf.size() || end - start < 12) return Refuse();
  const std::optional<DecodedGlyph> decoded = DecodeGlyph(glyf.subspan(start, end - start));
  if (!decoded) return Refuse();
  const std::optional<Bytes> record = EncodeGlyph(*decoded);
  if (!record) return Refuse();

  const std::size_t k = ReadBigEndian16(hhea, 34);
  // The first k glyphs take four bytes and the others a two-byte bearing, 4k + 2(glyph_count - k)
  // in all. With 100 glyphs and k = 10 that is 220 bytes.
  if (k < 1 || k > glyph_count || hmtx.size() < 2 * (glyph_count + k)) return Refuse();
  const std::uint16_t advance = ReadBigEndian16(hmtx, SfntAdvanceOffset(k, glyph));
  if (advance == 0) return Refuse();
  const int bearing = ReadBigEndianS16(hmtx, SfntSideBearingOffset(k, glyph));
  if (bearing < -16384 || bearing > 16383) return Refuse();

  if (head.size() + hhea.size() + os2.size() + views["name"].size() > 0x200000) return Refuse();
  SfntTableMap out;
  for (const char* tag : {"head", "hhea", "OS/2", "name"}) out[tag].assign(views[tag].begin(), views[tag].end());
  // The widened outline has to stay within one em, since the new glyph's advance is exactly one
  // em.
  if (decoded->x_min < 0 || decoded->x_max > units || bearing < 0 || 2 * bearing > units) return Refuse();

  Bytes& new_head = out["head"];
  WriteBigEndian32(new_head, 8, 0);
  // Selects long offsets, to match the 32-bit loca entries written below.
  WriteBigEndian16(new_head, 50, 1);
  WriteBigEndian16(new_head, 36, static_cast<std::uint16_t>(std::min(decoded->x_min, 0)));
  WriteBigEndian16(new_head, 38, static_cast<std::uint16_t>(std::min(decoded->y_min, 0)));
  WriteBigEndian16(new_head, 40, static_cast<std::uint16_t>(std::max(decoded->x_max, 0)));
  WriteBigEndian16(new_head, 42, static_cast<std::uint16_t>(std::max(decoded->y_max, 0)));
  Bytes& new_hhea = out["hhea"];
  WriteBigEndian16(new_hhea, 10, static_cast<std::uint32_t>(units));
  WriteBigEndian16(new_hhea, 12, 0);
  // The right bearing is what the advance leaves: with 1000 units, bearing 50 and x from 100 to
  // 900 it is 1000 - 100 - 800 = 100.
  WriteBigEndian16(new_hhea, 14,
                   static_cast<std::uint16_t>(std::min(units - 2 * bearing - (decoded->x_max - decoded->x_min), units)));
  WriteBigEndian16(new_hhea, 16, static_cast<std::uint16_t>(std::max(decoded->x_max, 0)));
  WriteBigEndian16(new_hhea, 34, 3);
  Bytes& new_os2 = out["OS/2"];
  WriteBigEndian16(new_os2, 2, static_cast<std::uint32_t>(units));
  WriteBigEndian16(new_os2, 64, 0x20);
  // The field has 16 bits, so a scalar such as U+1F600 is entered as 0xFFFF.
  WriteBigEndian16(new_os2, 66, std::min<std::uint32_t>(scalar, 0xFFFF));

  Bytes& new_maxp = out["maxp"];
  AppendBigEndian32(new_maxp, 0x00010000);
  AppendBigEndian16(new_maxp, 3);
  AppendBigEndian16(new_maxp, static_cast<std::uint32_t>(decoded->flags.size()));
  AppendBigEndian16(new_maxp, static_cast<std::uint32_t>(decoded->end_points.size()));
  // The zeroed limits hold because the font has no instructions and no composite glyphs.
  new_maxp.resize(32, 0);
  WriteBigEndian16(new_maxp, 14, 1);  // maxZones
  Bytes& new_hmtx = out["hmtx"];
  // Three full metrics, matching the count of 3 in hhea; the middle glyph's bearing is doubled
  // like its outline.
  for (int lsb : {0, 2 * bearing, 0}) {
    AppendBigEndian16(new_hmtx, static_cast<std::uint32_t>(units));
    AppendBigEndian16(new_hmtx, static_cast<std::uint16_t>(lsb));
  }
  const std::uint32_t length = static_cast<std::uint32_t>(record->size());
  out["glyf"] = *record;
  Bytes& new_loca = out["loca"];
  // Equal neighbours mean an empty glyph: glyphs 0 and 2 have no outline, and glyph 1 owns the
  // whole record.
  for (std::uint32_t v : {0u, 0u, length, length}) AppendBigEndian32(new_loca, v);
  Bytes& new_post = out["post"];
  new_post.assign(32, 0);
  // Version 3 carries no glyph names. The italic angle, underline and fixed-pitch fields are taken
  // over when the source table is long enough.
  WriteBigEndian32(new_post, 0, 0x00030000);
  if (auto post = views.find("post"); post != views.end() && post->second.size() >= 16) {
    std::copy(post->second.begin() + 4, post->second.begin() + 16, new_post.begin() + 4);
  }
  CmapMappings mappings;
  mappings.unicode = {{scalar, 1}, {0x20, 2}};
  auto cmap = BuildOpenTypeCmap(mappings, 3);
  if (!cmap) return Refuse();
  out["cmap"] = std::move(*cmap);

  auto assembled = AssembleTrueTypeProgram(std::move(out));
  if (!assembled) return core::PropagateError<OpticalCellFont>(assembled);
  // Hashed before the alias goes in, so the name doesn't depend on itself and equal cells get
  // equal names.
  auto digest = Sha256Hex(*assembled);
  if (!digest) return Refuse();
  OpticalCellFont cell;
  cell.family = "PDFO" + digest->substr(0, 24);
  auto aliased = ApplyEmbeddedFontFamilyAlias(*assembled, cell.family);
  if (!aliased) return core::PropagateError<OpticalCellFont>(aliased);
  cell.program = std::move(*aliased);
  // This is the source advance, not the cell's: 600 of 1000 units gives 0.6, while the new glyph
  // is one em wide.
  cell.advance_em = static_cast<double>(advance) / units;
  return core::MakeValueResult(std::move(cell));
}

}  // namespace nxpdf::fonts
