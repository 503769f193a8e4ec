// The font policy of a conversion: the one FontResourcePolicy the driver
// creates and hands to the document it opens. It prepares every embedded
// font program for Word once per conversion and measures each installed
// family and style once, whichever page worker asks first.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "docx/fonts/font_style_key.h"
#include "docx/fonts/installed_fonts.h"
#include "pdf/font_policy.h"
#include "records/font_metrics.h"
#include "records/resources.h"

namespace nxpdf::docx {


// One prepared form of an embedded program under a family and style.
struct PreparedFontVariant {
  pdf::SharedBytes incoming_program;  // as the font resource carried it
  pdf::SharedBytes prepared_program;  // what Word embeds
  std::string family_name;            // the family the prepared program is known by
  pdf::WordFontMetrics metrics;
  std::shared_ptr<const pdf::GlyphBoundsMap> glyph_bounds;
};

using EmbeddedFontCache = std::map<FontStyleKey, std::vector<PreparedFontVariant>>;

// Prepares the embedded program of one font under the policy's lock. The
// font is changed only when preparation succeeds.
core::Result<void> PrepareEmbeddedFont(EmbeddedFontCache& cache, pdf::FontResource& font);

class DocxFontPolicy final : public pdf::FontResourcePolicy {
 public:
  using SystemFontMeasurer = std::function<SystemFontMeasurement(std::string_view, bool, bool)>;

  DocxFontPolicy();
  // Measures installed fonts with `measure` instead of the system's font
  // service (tests count and fake the queries).
  explicit DocxFontPolicy(SystemFontMeasurer measure);
  DocxFontPolicy(const DocxFontPolicy&) = delete;
  DocxFontPolicy& operator=(const DocxFontPolicy&) = delete;

  std::string MapFontFamily(std::string_view pdf_font_name,
                            std::string_view descriptor_family) const override;
  core::Result<void> PrepareFont(pdf::FontResource& font) override;

 private:
  std::mutex mutex_;
  EmbeddedFontCache embedded_fonts_;
  std::map<FontStyleKey, SystemFontMeasurement> system_metrics_;
  SystemFontMeasurer measure_;
};

}  // namespace nxpdf::docx
