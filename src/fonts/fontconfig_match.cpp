/*
 * Asks fontconfig for the one best face: it fills a pattern with family, weight, slant and
 * scalability, applies the configuration's substitutions, then the defaults, and matches.
 */
#include "fonts/fontconfig_match.h"

#include <string>

namespace nxpdf::fonts {

FontconfigPattern MatchScalableFace(FcConfig* config, std::string_view family, bool bold, bool italic) {
  FontconfigPattern pattern(FcPatternCreate());
  if (!pattern) return nullptr;
  // The copy supplies the terminating zero that a string_view need not have.
  const std::string family_text(family);
  // The name is one string value of the pattern; nothing in it is parsed.
  const bool built =
      FcPatternAddString(pattern.get(), FC_FAMILY, reinterpret_cast<const FcChar8*>(family_text.c_str())) &&
      FcPatternAddInteger(pattern.get(), FC_WEIGHT, bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR) &&
      FcPatternAddInteger(pattern.get(), FC_SLANT, italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN) &&
      FcPatternAddBool(pattern.get(), FC_SCALABLE, FcTrue);
  if (!built || !FcConfigSubstitute(config, pattern.get(), FcMatchPattern)) return nullptr;
  FcDefaultSubstitute(pattern.get());
  FcResult result = FcResultNoMatch;
  // The pointer alone tells the outcome; result is not read.
  return FontconfigPattern(FcFontMatch(config, pattern.get(), &result));
}

}  // namespace nxpdf::fonts
