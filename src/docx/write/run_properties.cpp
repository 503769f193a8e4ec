#include "docx/write/run_properties.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "docx/measure/word_units.h"
#include "docx/planning/placement/word_plan.h"
#include "docx/write/text_direction.h"
#include "docx/write/xml_escape.h"

namespace nxpdf::docx {
namespace {

constexpr std::int64_t kMaxPositionHalfPoints = 3168;  // 1584 pt, Word's largest shift

std::string Hex(const layout::Rgb& color) { return FormatHexColor(color[0], color[1], color[2]); }

// A text matrix sheared like an oblique face (about 8 to 20 degrees), upright
// and unmirrored, marks an italic the PDF drew by slanting a roman font.
bool HasSyntheticSlant(const layout::TextRun& run) {
  const auto& geometry = run.source_geometry;
  if (!geometry) return false;
  // The layout keeps the matrix rows with y pointing down: (a, b) and (c, d).
  const double a = geometry->x_axis[0];
  const double b = geometry->x_axis[1];
  const double c = geometry->y_axis[0];
  const double d = geometry->y_axis[1];
  if (!std::isfinite(a) || !std::isfinite(b) || !std::isfinite(c) || !std::isfinite(d)) return false;
  if (!(a > 0.0) || !(d < 0.0) || std::fabs(b) > 0.001 * a) return false;
  const double shear = c / -d;
  return shear >= 0.1405 && shear <= 0.364;
}

// No shift is what a run has without the element (no style the package
// writes sets one), so a zero is left out.
void WritePosition(WordXmlStream& stream, std::int64_t half_points) {
  const std::int64_t shift = std::clamp(half_points, -kMaxPositionHalfPoints, kMaxPositionHalfPoints);
  if (shift != 0) stream << "<w:position w:val=\"" << shift << "\"/>";
}

}  // namespace

TextOutline RunTextOutline(const layout::TextRun& run) {
  TextOutline outline;
  outline.present = run.has_stroke;
  outline.color = run.stroke_color;
  outline.width = run.stroke_width;
  outline.alpha = run.stroke_alpha;
  outline.cap = run.stroke_cap;
  outline.join = run.stroke_join;
  outline.miter_limit = run.miter_limit;
  outline.dashes = run.stroke_dashes;
  return outline;
}

void WriteRunLanguage(WordXmlStream& stream, std::string_view language) {
  if (language.empty()) return;
  const XmlText tag{language};
  stream << "<w:lang w:val=\"" << tag << "\" w:eastAsia=\"" << tag << "\" w:bidi=\"" << tag
         << "\"/>";
}

void WriteTextOutline(WordXmlStream& stream, const TextOutline& outline) {
  constexpr std::int64_t kMaxWidthEmu = 20116800;  // 1584 pt
  std::int64_t width = PointsToEmu(outline.width);
  if (width < 1) width = 0;
  width = std::min(width, kMaxWidthEmu);
  const char* cap = outline.cap == 1 ? "rnd" : outline.cap == 2 ? "sq" : "flat";
  const std::string color = Hex(outline.color);
  stream << "<w14:textOutline w14:w=\"" << width << "\" w14:cap=\"" << cap
         << "\" w14:cmpd=\"sng\" w14:algn=\"ctr\"><w14:solidFill><w14:srgbClr w14:val=\"" << color
         << "\">";
  if (outline.alpha < 1.0) {
    stream << "<w14:alpha w14:val=\"" << OpacityToDrawingPercent(outline.alpha) << "\"/>";
  }
  const char* dash = "solid";
  if (outline.dashes.size() == 2) {
    dash = outline.dashes[0] <= 1.5 * std::max(0.1, outline.width) ? "dot" : "dash";
  } else if (!outline.dashes.empty()) {
    dash = "dashDot";
  }
  stream << "</w14:srgbClr></w14:solidFill><w14:prstDash w14:val=\"" << dash << "\"/>";
  if (outline.join == 1) {
    stream << "<w14:round/>";
  } else if (outline.join == 2) {
    stream << "<w14:bevel/>";
  } else {
    stream << "<w14:miter w14:lim=\"" << RatioToPositivePercent(outline.miter_limit) << "\"/>";
  }
  stream << "</w14:textOutline>";
}

// The children go in the schema's sequence order (rFonts, b, i, strike,
// noProof, color, spacing, w, position, sz, u, bdr, shd, fitText, vertAlign, rtl, cs,
// lang), then the w14 paint: Word drops properties it meets out of order.
void WriteRunProperties(WordXmlStream& stream, const layout::TextRun& run, double target_width,
                        std::uint64_t width_run_id, double spacing, bool baseline_allowed,
                        bool joining_space, std::optional<std::int64_t> position,
                        std::optional<bool> complex_override, const FitText* fit_text) {
  const long size = std::max(std::lround(run.font_size * 2.0), 1L);
  const XmlText font{run.font_family};

  bool right_to_left = IsRightToLeftLanguage(run.language) || ClassifyTextDirection(run.text) == 2;
  bool complex = right_to_left;
  if (!complex) {
    // Without the embedded-font audit nothing says the Word font needs the
    // complex-script slots, so only an explicit verdict turns them on.
    complex = complex_override.value_or(false);
  }

  stream << "<w:rPr><w:rFonts w:ascii=\"" << font << "\" w:hAnsi=\"" << font << "\" w:eastAsia=\""
         << font << "\" w:cs=\"" << font << "\"/>";
  if (run.bold) stream << (complex ? "<w:b/><w:bCs/>" : "<w:b/>");
  if (run.italic || HasSyntheticSlant(run)) stream << (complex ? "<w:i/><w:iCs/>" : "<w:i/>");
  if (run.strikethrough) stream << "<w:strike/>";
  stream << "<w:noProof/><w:color w:val=\"" << Hex(run.fill_color) << "\"/>";

  const bool unplanned = !(target_width > 0.0);
  if (unplanned && std::isfinite(spacing) && std::fabs(spacing) >= 0.025) {
    stream << "<w:spacing w:val=\"" << std::llround(spacing * 20.0) << "\"/>";
  }
  // A planned run takes the fit the Word plan solved for it, once: a second
  // claim finds none and the plan counts the fault.
  if (target_width > 0.0 && target_width <= 1584.0 && stream.plan != nullptr) {
    if (const WidthFitCandidate* fit = stream.ClaimWidthFit(width_run_id)) {
      if (fit->spacing_twips != 0) stream << "<w:spacing w:val=\"" << fit->spacing_twips << "\"/>";
      // 100 % is the scale in force: neither the document defaults nor any
      // style of the styles part sets another.
      if (fit->scale_percent != 100) stream << "<w:w w:val=\"" << fit->scale_percent << "\"/>";
    }
  }
  if (unplanned) {
    // The percentage makes up for the horizontal scale and for rounding the
    // size to half-points.
    const double scale = run.font_size * 200.0 * run.source_horizontal_scale / static_cast<double>(size);
    if (std::isfinite(scale)) {
      const long t = std::lround(scale);
      if (t != 100 && t >= 1 && t <= 600) stream << "<w:w w:val=\"" << t << "\"/>";
    }
  }

  bool vertical_alignment = false;
  if (position) {
    WritePosition(stream, *position);
  } else if ((baseline_allowed || (joining_space && run.source_geometry)) && run.explicit_baseline &&
             std::isfinite(*run.explicit_baseline)) {
    const double natural = run.source_geometry ? run.source_geometry->baseline_point[1]
                                               : run.top + layout::kBaselineToTopEm * run.font_size;
    const double shift = 2.0 * (*run.explicit_baseline - natural);
    // Clamped before rounding so that a far-off baseline cannot overflow.
    if (std::isfinite(shift)) WritePosition(stream, std::llround(std::clamp(shift, -1e7, 1e7)));
  } else {
    vertical_alignment = run.vertical_align == 1 || run.vertical_align == 2;
  }

  stream << "<w:sz w:val=\"" << size << "\"/><w:szCs w:val=\"" << size << "\"/>";
  if (run.underline) {
    stream << "<w:u w:val=\"single\"";
    if (run.has_underline_color) stream << " w:color=\"" << Hex(run.underline_color) << "\"";
    stream << "/>";
  }
  if (run.has_run_border) {
    const double eighths = run.run_border_width * 8.0;
    const long long border =
        std::isfinite(eighths) ? std::clamp(std::llround(std::clamp(eighths, 0.0, 1e6)), 2LL, 96LL) : 2LL;
    stream << "<w:bdr w:val=\"single\" w:sz=\"" << border << "\" w:space=\"0\" w:color=\""
           << Hex(run.run_border_color) << "\"/>";
  }
  if (run.has_shading) {
    stream << "<w:shd w:val=\"clear\" w:color=\"auto\" w:fill=\"" << Hex(run.shading_color) << "\"/>";
  }
  if (fit_text != nullptr) {
    stream << "<w:fitText w:val=\"" << fit_text->width << "\" w:id=\"" << fit_text->id << "\"/>";
  }
  if (vertical_alignment) {
    stream << (run.vertical_align == 1 ? "<w:vertAlign w:val=\"superscript\"/>"
                                       : "<w:vertAlign w:val=\"subscript\"/>");
  }
  if (right_to_left) stream << "<w:rtl/>";
  if (complex) stream << "<w:cs/>";
  WriteRunLanguage(stream, run.language);

  const TextOutline outline = RunTextOutline(run);
  if (outline.present) WriteTextOutline(stream, outline);
  if (!run.has_fill || !(run.fill_alpha > 0.0)) {
    stream << "<w14:textFill><w14:noFill/></w14:textFill>";
  } else if (run.fill_alpha < 1.0) {
    stream << "<w14:textFill><w14:solidFill><w14:srgbClr w14:val=\"" << Hex(run.fill_color)
           << "\"><w14:alpha w14:val=\"" << OpacityToDrawingPercent(run.fill_alpha)
           << "\"/></w14:srgbClr></w14:solidFill></w14:textFill>";
  }
  stream << "</w:rPr>";
}

void WriteTextRun(WordXmlStream& stream, const layout::TextRun& run, std::string_view text,
                  double target_width, std::uint64_t width_run_id, double spacing,
                  bool baseline_allowed, const NaturalTextRun* natural) {
  // The planned run's own width run, joining space and script and baseline
  // decisions win over the plain arguments.
  if (natural != nullptr) {
    stream.CountEmission(natural->source_observation);
    width_run_id = natural->width_run_id;
  }
  const bool joining_space = natural != nullptr && natural->joining;
  const std::optional<std::int64_t> position = natural ? natural->baseline_shift : std::nullopt;
  const std::optional<bool> complex_override = natural ? natural->complex_override : std::nullopt;
  const std::span<const std::uint64_t> splits =
      natural ? std::span<const std::uint64_t>(natural->split_offsets) : std::span<const std::uint64_t>();
  // A tab inside a run's text is written as a space; only text that has
  // one is copied to change it.
  std::string replaced;
  std::string_view body = text;
  if (text.find('\t') != std::string_view::npos) {
    replaced.assign(text);
    std::replace(replaced.begin(), replaced.end(), '\t', ' ');
    body = replaced;
  }
  auto properties = [&](std::uint64_t id) {
    WriteRunProperties(stream, run, target_width, id, spacing, baseline_allowed, joining_space, position,
                       complex_override);
  };
  auto text_element = [&](std::size_t from, std::size_t to) {
    stream << "<w:t xml:space=\"preserve\">"
           << XmlText{body.substr(from, to - from)} << "</w:t>";
  };
  stream << "<w:r>";
  properties(width_run_id);
  std::size_t start = 0;
  std::size_t split = 0;
  for (std::size_t i = 0; i <= body.size(); ++i) {
    if (split < splits.size() && i == splits[split] && i >= start) {
      text_element(start, i);
      stream << "</w:r><w:r>";
      ++split;
      properties(width_run_id + split);
      start = i;
    }
    if (i == body.size()) {
      text_element(start, i);
      break;
    }
    if (body[i] == '\r' || body[i] == '\n') {
      text_element(start, i);
      stream << "<w:br/>";
      if (body[i] == '\r' && i + 1 < body.size() && body[i + 1] == '\n') ++i;
      start = i + 1;
    }
  }
  stream << "</w:r>";
}

}  // namespace nxpdf::docx
