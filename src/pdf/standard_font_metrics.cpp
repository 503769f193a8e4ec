/*
 * Looks up a font by exact name in a fixed table and fills in missing character widths from its
 * metric set. ApplyStandardFontWidths resolves a code to a glyph entry, by name through a binary
 * search or by built-in code through a linear scan, and copies that entry's width into the font.
 * The metric arrays are included inside the unnamed namespace, so they stay private to this source
 * file.
 */
#include "pdf/standard_font_metrics.h"

#include <algorithm>
#include <iterator>
#include <optional>

#include "fonts/encodings.h"

namespace nxpdf::pdf {
namespace {

#include "pdf/standard_font_metrics.inc"

struct NamedSet {
  std::string_view name;
  std::span<const StandardGlyphMetric> metrics;
};

// The four Courier names share one array, and the Helvetica obliques reuse the upright ones, so a
// change to such an array affects several fonts.
const NamedSet kStandardFonts[] = {
    {"Courier", kCourierMetrics},
    {"Courier-Bold", kCourierMetrics},
    {"Courier-Oblique", kCourierMetrics},
    {"Courier-BoldOblique", kCourierMetrics},
    {"Helvetica", kHelveticaMetrics},
    {"Helvetica-Oblique", kHelveticaMetrics},
    {"Helvetica-Bold", kHelveticaBoldMetrics},
    {"Helvetica-BoldOblique", kHelveticaBoldMetrics},
    {"Times-Roman", kTimesRomanMetrics},
    {"Times-Bold", kTimesBoldMetrics},
    {"Times-Italic", kTimesItalicMetrics},
    {"Times-BoldItalic", kTimesBoldItalicMetrics},
    {"Symbol", kSymbolMetrics},
    {"ZapfDingbats", kZapfDingbatsMetrics},
};

}  // namespace

const StandardGlyphMetric* FindStandardGlyph(std::span<const StandardGlyphMetric> set, std::string_view name) {
  auto it = std::lower_bound(set.begin(), set.end(), name,
                             [](const StandardGlyphMetric& m, std::string_view n) { return m.name < n; });
  return it != set.end() && it->name == name ? &*it : nullptr;
}

std::span<const StandardGlyphMetric> FindStandardFontMetrics(std::string_view name) {
  for (const auto& font : kStandardFonts) {
    if (font.name == name) return font.metrics;
  }
  return {};
}

bool ApplyStandardFontWidths(FontResource& font, std::string_view name, bool explicit_base_encoding) {
  auto set = FindStandardFontMetrics(name);
  if (set.empty()) return false;
  bool symbolic = name == "Symbol" || name == "ZapfDingbats";
  for (std::uint32_t code = 0; code < 256; ++code) {
    const StandardGlyphMetric* metric = nullptr;
    // A Differences name that the set lacks leaves the code without a width; there is no fallback
    // to the base encoding.
    if (auto diff = font.encoding_glyph_names.find(code); diff != font.encoding_glyph_names.end()) {
      metric = FindStandardGlyph(set, diff->second);
    } else if (!symbolic || explicit_base_encoding) {
      auto glyph = fonts::LookupEncodingGlyphName(static_cast<std::uint8_t>(code),
                                                  static_cast<BaseEncoding>(font.base_encoding));
      if (glyph) metric = FindStandardGlyph(set, *glyph);
    } else {
      auto it = std::find_if(set.begin(), set.end(),
                             [code](const StandardGlyphMetric& m) { return m.code == static_cast<int>(code); });
      if (it != set.end()) metric = &*it;
    }
    // emplace keeps an existing entry, so widths already in the font win.
    if (metric) font.widths.emplace(code, static_cast<double>(metric->width));
  }
  return true;
}

}  // namespace nxpdf::pdf
