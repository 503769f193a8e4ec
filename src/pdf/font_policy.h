// The font policy: how the PDF reader asks which Word family a font without
// an embedded program stands for, and has each font prepared for Word. The
// conversion owns the one implementation and hands it to the document it
// opens; every font read for a page, form, pattern or Type 3 glyph goes
// through it.
#pragma once

#include <string>
#include <string_view>

#include "base/result.h"

namespace nxpdf::pdf {

struct FontResource;

class FontResourcePolicy {
 public:
  virtual ~FontResourcePolicy() = default;

  // The Word family for a font that has no embedded program, from its
  // BaseFont name and its descriptor's FontFamily (empty when absent).
  // Touches no shared state and takes no lock.
  virtual std::string MapFontFamily(std::string_view pdf_font_name,
                                    std::string_view descriptor_family) const = 0;

  // Prepares one font resource for Word, changing it in place. May be called
  // from any page worker; implementations serialise internally.
  virtual core::Result<void> PrepareFont(FontResource& font) = 0;

 protected:
  FontResourcePolicy() = default;
  FontResourcePolicy(const FontResourcePolicy&) = default;
  FontResourcePolicy& operator=(const FontResourcePolicy&) = default;
};

}  // namespace nxpdf::pdf
