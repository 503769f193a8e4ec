/*
 * Turns curves into packed on-curve points and rebuilds a TrueType program around them.
 * FlattenCubicSegment halves a cubic until it is nearly straight and stores each piece's end
 * through AppendOutlinePoint, which enforces the coordinate range. ReplaceGlyphsInOutlineTemplate
 * then copies the template's tables, writes new glyf, loca and maxp data, and adjusts head, hhea
 * and hmtx to match. Its scope selects between replacing all outlines and replacing one while the
 * other glyphs keep their template bytes.
 */
#include "fonts/sfnt_outline.h"

#include <algorithm>
#include <cmath>
#include <optional>

#include "fonts/sfnt_directory.h"
#include "fonts/sfnt_table.h"

namespace nxpdf::fonts {
namespace {

using Bytes = std::vector<std::uint8_t>;

constexpr double kMaxCoordinate = 32000.0;
constexpr std::size_t kMaxGlyfBytes = 0x4000000;

OutlinePoint Mid(OutlinePoint a, OutlinePoint b) { return {(a.x + b.x) / 2, (a.y + b.y) / 2}; }

core::ErrorResult Fail(core::ErrorCode code, const char* message) { return core::MakeErrorResult(code, message); }

}  // namespace

bool AppendOutlinePoint(TrueTypeContour& contour, OutlinePoint p) {
  // The range check must precede the casts below, because converting a double that does not fit
  // int16 is undefined. A full list refuses even a repeated point.
  if (!std::isfinite(p.x) || !std::isfinite(p.y) || std::fabs(p.x) > kMaxCoordinate ||
      std::fabs(p.y) > kMaxCoordinate || contour.size() >= kMaxContourListPoints) {
    return false;
  }
  const auto x = static_cast<std::int16_t>(std::round(p.x));
  const auto y = static_cast<std::int16_t>(std::round(p.y));
  // Going through uint16 stops a negative x from sign-extending into the y half: x = -1, y = 2
  // packs as 0x0002FFFF.
  const std::uint32_t packed = static_cast<std::uint16_t>(x) | (static_cast<std::uint32_t>(static_cast<std::uint16_t>(y)) << 16);
  if (!contour.empty() && contour.back() == packed) return true;
  contour.push_back(packed);
  return true;
}

// On false, the contour may already hold points from the pieces that succeeded.
bool FlattenCubicSegment(TrueTypeContour& contour, OutlinePoint p0, OutlinePoint c1, OutlinePoint c2, OutlinePoint p3,
                         int depth) {
  // A cubic whose controls sit at one and two thirds of the chord is exactly that straight line,
  // so the distances from those spots measure the bend. With both at most 0.25 the curve strays at
  // most 0.1875 units from the chord. For p0 (0,0), c1 (10,0.2), c2 (20,0), p3 (30,0) the larger
  // distance is 0.2, so only p3 is appended.
  const OutlinePoint third{p0.x + (p3.x - p0.x) / 3, p0.y + (p3.y - p0.y) / 3};
  const OutlinePoint two_thirds{p0.x + 2 * (p3.x - p0.x) / 3, p0.y + 2 * (p3.y - p0.y) / 3};
  const double d1 = std::hypot(c1.x - third.x, c1.y - third.y);
  const double d2 = std::hypot(c2.x - two_thirds.x, c2.y - two_thirds.y);
  if (std::max(d1, d2) <= 0.25) return AppendOutlinePoint(contour, p3);
  if (depth >= 16) return false;
  // De Casteljau split at t = 0.5; the two halves together trace the same curve.
  const OutlinePoint p01 = Mid(p0, c1), p12 = Mid(c1, c2), p23 = Mid(c2, p3);
  const OutlinePoint p012 = Mid(p01, p12), p123 = Mid(p12, p23);
  const OutlinePoint middle = Mid(p012, p123);
  // The first half must run first: it appends middle, which the second half expects to be in the
  // list already.
  if (!FlattenCubicSegment(contour, p0, p01, p012, middle, depth + 1)) return false;
  return FlattenCubicSegment(contour, middle, p123, p23, p3, depth + 1);
}

core::Result<Bytes> ReplaceGlyphsInOutlineTemplate(std::span<const std::uint8_t> template_program,
                                                   const std::vector<TrueTypeGlyphOutline>& glyphs,
                                                   const std::set<std::uint16_t>& needs_nonzero_advance,
                                                   GlyphReplacementScope scope, bool keep_line_metrics) {
  auto summary = ParseSfntTableDirectory(template_program);
  if (!summary || summary->glyph_count != glyphs.size() || glyphs.empty()) {
    return Fail(core::InvalidArgument, "Outline glyph count does not match SFNT template");
  }
  const std::size_t n = glyphs.size();
  const bool one_glyph = scope.this_glyph_only;
  SfntTableMap t = *CopySfntTables(template_program, false);
  Bytes old_glyf = t.count("glyf") ? std::move(t["glyf"]) : Bytes{};
  Bytes old_loca = t.count("loca") ? std::move(t["loca"]) : Bytes{};
  Bytes old_maxp = t.count("maxp") ? std::move(t["maxp"]) : Bytes{};
  // The trailing space belongs to the four-character CFF tag. Removing that table leaves glyf as
  // the only outline source in the result.
  for (const char* tag : {"CFF ", "glyf", "loca", "maxp"}) t.erase(tag);

  auto head_it = t.find("head");
  auto hhea_it = t.find("hhea");
  auto hmtx_it = t.find("hmtx");
  if (head_it == t.end() || head_it->second.size() < 54 || hhea_it == t.end() || hhea_it->second.size() < 36 ||
      hmtx_it == t.end()) {
    return Fail(core::InvalidArgument, "Outline template lacks complete horizontal metrics");
  }
  Bytes& head = head_it->second;
  Bytes& hhea = hhea_it->second;
  Bytes& hmtx = hmtx_it->second;
  // Has to be read before head offset 50 is overwritten with the long format further down.
  const bool template_long_loca = ReadBigEndianS16(head, 50) == 1;

  std::vector<std::uint32_t> template_offsets;
  if (one_glyph) {
    // One entry more than there are glyphs, since a glyph ends where the next one starts.
    auto offsets = ReadSfntGlyphLocations(old_loca, template_long_loca, n + 1);
    if (scope.glyph >= n || old_glyf.empty() || old_maxp.size() < 32 || !offsets) {
      return Fail(core::InvalidArgument, "Glyph replacement requires complete TrueType outlines");
    }
    template_offsets = std::move(*offsets);
  }

  // The first k glyphs have four-byte advance and bearing pairs and the rest only a two-byte
  // bearing, so the table needs 4k + 2(n - k) = 2(n + k) bytes.
  const std::size_t k = ReadBigEndian16(hhea, 34);
  if (k < 1 || k > n || hmtx.size() < 2 * (n + k)) {
    return Fail(core::InvalidArgument, "Outline template has invalid horizontal metrics");
  }
  // Expands to a full pair per glyph so that any advance can change without affecting others. With
  // n = 3 and k = 1, 8 bytes become 12 and the single advance is stored three times.
  Bytes metrics(4 * n);
  for (std::size_t g = 0; g < n; ++g) {
    WriteBigEndian16(metrics, 4 * g, ReadBigEndian16(hmtx, SfntAdvanceOffset(k, g)));
    WriteBigEndian16(metrics, 4 * g + 2, ReadBigEndian16(hmtx, SfntSideBearingOffset(k, g)));
  }
  hmtx = std::move(metrics);
  WriteBigEndian16(hhea, 34, static_cast<std::uint32_t>(n));

  std::uint32_t max_points = 0, max_contours = 0;
  int box[4] = {0, 0, 0, 0};  // xMin, yMin, xMax, yMax
  // Untouched glyphs are not measured, so the template's limits and bounding box are the starting
  // point and can only grow.
  if (one_glyph) {
    max_points = ReadBigEndian16(old_maxp, 6);
    max_contours = ReadBigEndian16(old_maxp, 8);
    for (int i = 0; i < 4; ++i) box[i] = ReadBigEndianS16(head, 36 + 2 * i);
  }

  Bytes glyf, loca;
  loca.reserve(4 * (n + 1));
  for (std::size_t g = 0; g < n; ++g) {
    const bool from_list = !one_glyph || g == scope.glyph;
    const TrueTypeGlyphOutline& outline = glyphs[g];
    // The glyph header stores the contour count as a signed 16-bit number, where negative values
    // mark composites.
    if (glyf.size() > kMaxGlyfBytes || (from_list && outline.size() > 32767)) {
      return Fail(core::LimitExceeded, "TrueType outline data exceeds limits");
    }
    AppendBigEndian32(loca, static_cast<std::uint32_t>(glyf.size()));
    if (from_list) {
      // Two equal neighbouring loca offsets denote a blank glyph; its template metrics stay as
      // they are.
      if (outline.empty()) continue;
      std::size_t points = 0;
      int gx_min = 32767, gy_min = 32767, gx_max = -32768, gy_max = -32768;
      for (const TrueTypeContour& contour : outline) {
        // An empty contour has no last point, so its end index below could not be expressed.
        if (contour.empty()) return Fail(core::LimitExceeded, "Invalid TrueType contour size");
        points += contour.size();
        for (std::uint32_t p : contour) {
          gx_min = std::min<int>(gx_min, ContourPointX(p));
          gx_max = std::max<int>(gx_max, ContourPointX(p));
          gy_min = std::min<int>(gy_min, ContourPointY(p));
          gy_max = std::max<int>(gy_max, ContourPointY(p));
        }
      }
      if (points > 65535) return Fail(core::LimitExceeded, "Invalid TrueType contour size");
      max_points = std::max<std::uint32_t>(max_points, static_cast<std::uint32_t>(points));
      max_contours = std::max<std::uint32_t>(max_contours, static_cast<std::uint32_t>(outline.size()));
      box[0] = std::min(box[0], gx_min);
      box[1] = std::min(box[1], gy_min);
      box[2] = std::max(box[2], gx_max);
      box[3] = std::max(box[3], gy_max);
      AppendBigEndian16(glyf, static_cast<std::uint32_t>(outline.size()));
      for (int v : {gx_min, gy_min, gx_max, gy_max}) AppendBigEndian16(glyf, static_cast<std::uint16_t>(v));
      std::size_t end_point = 0;
      for (const TrueTypeContour& contour : outline) {
        end_point += contour.size();
        // Stores the index of each contour's last point, counted across the glyph: contours of 4
        // and 3 points give 3 and 6.
        AppendBigEndian16(glyf, static_cast<std::uint32_t>(end_point - 1));
      }
      // Zero instruction length: the new glyph carries no hinting.
      AppendBigEndian16(glyf, 0);
      // One flag byte per point, with only the on-curve bit set; the clear short and same bits
      // mean that each delta takes two bytes.
      glyf.insert(glyf.end(), points, 0x01);
      // All x deltas come before all y deltas. The previous value carries over from one contour to
      // the next and starts at 0 for each axis.
      for (int axis = 0; axis < 2; ++axis) {
        int previous = 0;
        for (const TrueTypeContour& contour : outline) {
          for (std::uint32_t p : contour) {
            const int value = axis == 0 ? ContourPointX(p) : ContourPointY(p);
            const int delta = value - previous;
            // Two valid coordinates can still be too far apart: -30000 to 30000 is a step of
            // 60000.
            if (delta < -32768 || delta > 32767) return Fail(core::LimitExceeded, "TrueType point delta exceeds int16");
            AppendBigEndian16(glyf, static_cast<std::uint16_t>(delta));
            previous = value;
          }
        }
      }
      // Keeps glyph starts even. A single triangle takes 10 + 2 + 2 + 3 + 12 = 29 bytes and is
      // padded to 30.
      if (glyf.size() % 2 != 0) glyf.push_back(0);
      // The left side bearing follows the new xMin, so the old bearing does not shift the outline.
      WriteBigEndian16(hmtx, 4 * g + 2, static_cast<std::uint16_t>(gx_min));
      if (needs_nonzero_advance.count(static_cast<std::uint16_t>(g)) != 0 && ReadBigEndian16(hmtx, 4 * g) == 0) {
        WriteBigEndian16(hmtx, 4 * g, static_cast<std::uint32_t>(std::max(gx_max, 1)));
      }
    } else {
      const std::uint32_t start = template_offsets[g], end = template_offsets[g + 1];
      if (end < start || end > old_glyf.size()) return Fail(core::InvalidArgument, "Invalid original glyph offsets");
      // Copied byte for byte; component references in composites still hold because glyph ids do
      // not change.
      glyf.insert(glyf.end(), old_glyf.begin() + start, old_glyf.begin() + end);
      if (glyf.size() % 2 != 0) glyf.push_back(0);
    }
  }
  AppendBigEndian32(loca, static_cast<std::uint32_t>(glyf.size()));

  Bytes maxp;
  if (one_glyph) {
    // The untouched glyphs may depend on the template's other limits, so only the point and
    // contour maxima are updated.
    maxp = std::move(old_maxp);
  } else {
    AppendBigEndian32(maxp, 0x00010000);
    AppendBigEndian16(maxp, static_cast<std::uint32_t>(n));
    maxp.resize(32, 0);
    WriteBigEndian16(maxp, 14, 1);  // maxZones
  }
  WriteBigEndian16(maxp, 6, max_points);
  WriteBigEndian16(maxp, 8, max_contours);

  // Clears the whole-file checksum adjustment, which the changed tables have made stale.
  WriteBigEndian32(head, 8, 0);
  WriteBigEndian16(head, 50, 1);
  for (int i = 0; i < 4; ++i) WriteBigEndian16(head, 36 + 2 * i, static_cast<std::uint16_t>(box[i]));
  if (!one_glyph && !keep_line_metrics) {
    // Line metrics cover the new box but never shrink below 800 up and 200 down. The hhea
    // descender is negative while the OS/2 one is positive: a yMin of -350 gives -350 and 350.
    WriteBigEndian16(hhea, 4, static_cast<std::uint16_t>(std::max(box[3], 800)));
    WriteBigEndian16(hhea, 6, static_cast<std::uint16_t>(std::min(box[1], -200)));
    if (auto os2 = t.find("OS/2"); os2 != t.end() && os2->second.size() >= 78) {
      WriteBigEndian16(os2->second, 74, static_cast<std::uint32_t>(std::max(box[3], 800)));
      WriteBigEndian16(os2->second, 76, static_cast<std::uint32_t>(std::max(-box[1], 200)));
    }
  }
  t["glyf"] = std::move(glyf);
  t["loca"] = std::move(loca);
  t["maxp"] = std::move(maxp);
  return AssembleTrueTypeProgram(std::move(t));
}

}  // namespace nxpdf::fonts
