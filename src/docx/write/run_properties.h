// Text runs of the Word body, cells, text boxes and margin stories as `w:r`
// elements, and the `w:rPr` that makes Word reproduce a PDF run: the Word
// font in all four slots, complex-script formatting, synthetic italics from a
// sheared text matrix, the character width scale and spacing, the baseline
// shift and the glyph fill and outline paint.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "docx/planning/natural/natural_text_run.h"
#include "docx/write/word_xml_stream.h"
#include "layout/page.h"

namespace nxpdf::docx {

// The glyph stroke of a run, as the w14 text outline takes it.
struct TextOutline {
  bool present = false;
  layout::Rgb color{0, 0, 0};
  double width = 1.0;  // points
  double alpha = 1.0;
  std::uint32_t cap = 0;   // 1 round, 2 square, other flat
  std::uint32_t join = 0;  // 1 round, 2 bevel, other miter
  double miter_limit = 10.0;
  std::span<const double> dashes;
};

// The outline a layout run carries: its stroke when it is stroked.
TextOutline RunTextOutline(const layout::TextRun& run);

void WriteTextRun(WordXmlStream& stream, const layout::TextRun& run, std::string_view text,
                  double target_width = 0.0, std::uint64_t width_run_id = 0,
                  double spacing = 0.0, bool baseline_allowed = false,
                  const NaturalTextRun* natural = nullptr);

// Squeezes a run to `width` twips; `id` groups the runs Word fits together.
struct FitText {
  std::uint32_t width = 0;
  std::uint32_t id = 0;
};

void WriteRunProperties(WordXmlStream& stream, const layout::TextRun& run,
                        double target_width = 0.0, std::uint64_t width_run_id = 0,
                        double spacing = 0.0, bool baseline_allowed = false,
                        bool joining_space = false,
                        std::optional<std::int64_t> position = std::nullopt,
                        std::optional<bool> complex_override = std::nullopt,
                        const FitText* fit_text = nullptr);

void WriteTextOutline(WordXmlStream& stream, const TextOutline& outline);

// `w:lang` with the tag in all three attributes; nothing for an empty tag.
void WriteRunLanguage(WordXmlStream& stream, std::string_view language);

}  // namespace nxpdf::docx
