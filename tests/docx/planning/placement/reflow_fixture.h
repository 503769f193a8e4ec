// Paragraphs set in an installed face, with the advances FreeType reads
// from it: the runs carry what Word font preparation would bind (target
// advances, the face's line metrics) and source geometry as if the PDF had
// been set in that face.
#pragma once

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_ADVANCES_H
#include FT_TRUETYPE_TABLES_H
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "docx/fonts/run_word_state.h"
#include "docx/measure/word_spacing.h"
#include "docx/model/document_flow.h"
#include "layout/page.h"

namespace nxpdf::test {

// An installed face found by fontconfig, read with FreeType.
class InstalledFace {
 public:
  explicit InstalledFace(const char* family) {
    // A configuration of its own, released here: the library's default one
    // would outlive the test.
    FcConfig* config = FcInitLoadConfigAndFonts();
    FcPattern* pattern = FcNameParse(reinterpret_cast<const FcChar8*>(family));
    FcConfigSubstitute(config, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    FcPattern* match = FcFontMatch(config, pattern, &result);
    FcChar8* file = nullptr;
    int index = 0;
    if (match != nullptr && FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch) {
      FcPatternGetInteger(match, FC_INDEX, 0, &index);
      path_ = reinterpret_cast<const char*>(file);
    }
    if (match != nullptr) FcPatternDestroy(match);
    FcPatternDestroy(pattern);
    FcConfigDestroy(config);
    if (!path_.empty() && FT_Init_FreeType(&library_) == 0) FT_New_Face(library_, path_.c_str(), index, &face_);
  }
  ~InstalledFace() {
    if (face_ != nullptr) FT_Done_Face(face_);
    if (library_ != nullptr) FT_Done_FreeType(library_);
  }
  InstalledFace(const InstalledFace&) = delete;
  InstalledFace& operator=(const InstalledFace&) = delete;

  bool loaded() const { return face_ != nullptr; }
  const std::string& path() const { return path_; }
  double em() const { return face_->units_per_EM; }
  // The advance of one scalar at `size` points.
  double Advance(std::uint32_t scalar, double size) const {
    FT_Fixed units = 0;
    FT_Get_Advance(face_, FT_Get_Char_Index(face_, scalar), FT_LOAD_NO_SCALE, &units);
    return static_cast<double>(units) * size / em();
  }
  pdf::WordFontMetrics Metrics() const {
    pdf::WordFontMetrics metrics;
    const auto* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(face_, FT_SFNT_OS2));
    if (os2 != nullptr) {
      metrics.ascent = os2->usWinAscent / em();
      metrics.descent = os2->usWinDescent / em();
    }
    metrics.line_ascent = face_->ascender / em();
    metrics.line_descent = -face_->descender / em();
    metrics.line_height = face_->height / em();
    metrics.space_advance = Advance(' ', 1.0);
    return metrics;
  }

 private:
  std::string path_;
  FT_Library library_ = nullptr;
  FT_Face face_ = nullptr;
};

inline std::vector<std::uint32_t> Scalars(const std::string& text) {
  std::vector<std::uint32_t> scalars;
  docx::ForEachLeadScalar(text, [&](std::uint32_t scalar, std::size_t) {
    scalars.push_back(scalar);
    return true;
  });
  return scalars;
}

// One source line set in `face` at `size` from x `left` on `baseline`, each
// space widened by `extra_space` points (justification word spacing) and
// every glyph followed by `letter_spacing` points (character spacing).
inline layout::TextRun SetLine(const InstalledFace& face, const char* family, const std::string& text, double left,
                               double baseline, double size, double extra_space = 0.0, double letter_spacing = 0.0,
                               double word_size = 0.0) {
  layout::TextRun run;
  run.text = text;
  run.font_family = family;
  run.font_size = size;
  run.left = left;
  run.top = baseline - 0.82 * size;
  run.height = size * 1.15;
  run.font_metrics = face.Metrics();
  run.space_width = face.Advance(' ', size);
  docx::EditWordState(run).target_space_advance_per_point = face.Advance(' ', 1.0);
  auto geometry = std::make_shared<layout::TextRun::SourceGeometry>();
  geometry->origin = {left, baseline};
  geometry->baseline_point = {left, baseline};
  geometry->baseline_direction = {1.0, 0.0};
  geometry->character_spacing = letter_spacing;
  geometry->effective_font_size = size;
  auto advances = std::make_shared<std::vector<double>>();
  double pen = 0.0;
  double widths = 0.0;
  for (std::uint32_t scalar : Scalars(text)) {
    const double advance = face.Advance(scalar, size);
    const double width = advance + (scalar == ' ' ? extra_space : 0.0);
    // The planned advances are Word's, at the size Word holds the run in.
    advances->push_back(word_size > 0.0 ? face.Advance(scalar, word_size) : advance);
    geometry->glyph_offsets.push_back(pen);
    pen += width + letter_spacing;
    widths += width;
    geometry->last_glyph_width = width;
  }
  geometry->glyph_count = advances->size();
  // The visible advance ends with the last glyph; the pen goes on by the
  // character spacing that follows it.
  geometry->extent = pen - letter_spacing;
  geometry->advance = pen;
  geometry->glyph_width_sum = widths;
  run.width = geometry->extent;
  run.source_geometry = std::move(geometry);
  docx::EditWordState(run).target_advances = std::move(advances);
  return run;
}

// A natural width of the words joined by single spaces.
inline double TextWidth(const InstalledFace& face, const std::string& text, double size) {
  double width = 0.0;
  for (std::uint32_t scalar : Scalars(text)) width += face.Advance(scalar, size);
  return width;
}

// A reflowing single-column flow over a page `width` wide with 72 pt margins.
struct ReflowBody {
  layout::Page page;
  docx::DocumentFlow flow;
  explicit ReflowBody(double width = 612.0) {
    page.width = width;
    page.height = 792.0;
    flow.enabled = true;
    flow.left_margin = 72.0;
    flow.right_margin = 72.0;
    flow.top_margin = 72.0;
    flow.bottom_margin = 72.0;
  }
};

inline std::vector<docx::StoryParagraph> Single(layout::Paragraph paragraph) {
  std::vector<docx::StoryParagraph> container(1);
  container[0].paragraph = std::move(paragraph);
  return container;
}

}  // namespace nxpdf::test
