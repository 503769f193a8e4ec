#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "fonts/cid_cmap.h"
#include "fonts/code_decoding.h"
#include "fonts/glyph_names.h"
#include "pdf/graphics/color_operators.h"
#include "pdf/graphics/paths.h"
#include "pdf/interpreter/content_interpreter.h"
#include "pdf/interpreter/content_operators.h"
#include "pdf/interpreter/text_effects.h"

namespace nxpdf::pdf {
namespace {

using fonts::DecodedCode;
using Codes = std::span<const DecodedCode>;

const FontResource& DefaultFont() {
  static const FontResource font;
  return font;
}

bool IsSpace(const DecodedCode& code) { return IsSingleByteSpaceCode(code.code, code.length); }

bool HasSingleByteSpace(Codes codes) { return std::any_of(codes.begin(), codes.end(), IsSpace); }
bool HasNonSpaceCode(Codes codes) {
  return std::any_of(codes.begin(), codes.end(), [](const DecodedCode& c) { return !IsSpace(c); });
}
bool InCodeSet(const FontResource& font, const DecodedCode& code) { return font.private_use_codes.contains(code.code); }
bool HasZeroWidthSetCode(const FontResource& font, Codes codes) {
  return std::any_of(codes.begin(), codes.end(), [&](const DecodedCode& c) {
    return InCodeSet(font, c) && fonts::LookupGlyphWidth(font, c.cid) == 0.0;
  });
}
bool AllCodesHaveUnicodeEntries(const FontResource& font, Codes codes) {
  return std::all_of(codes.begin(), codes.end(), [&](const DecodedCode& c) {
    return c.code <= 255 && font.to_unicode.contains(std::string(1, static_cast<char>(c.code)));
  });
}

// The text rendering matrix Tm × CTM and the points it gives.
struct Rendering {
  Matrix m;
  double page_height;

  Point Device(double u, double v) const { return Point{m[0] * u + m[2] * v + m[4], m[1] * u + m[3] * v + m[5]}; }
  Point Layout(double u, double v) const {
    const Point p = Device(u, v);
    return Point{p.x, page_height - p.y};
  }
  double AxisLength() const { return std::hypot(m[0], m[1]); }
  // The device length of the text-space vector (du, dv). Taken from the
  // matrix rather than as the distance between two device points: points
  // far from the origin would lose the last bits of the difference, and a
  // 9 pt font would measure 8.99999999999994 pt at some heights and 9 at
  // others, which breaks every exact size comparison later on.
  double Length(double du, double dv) const { return std::hypot(m[0] * du + m[2] * dv, m[1] * du + m[3] * dv); }
  // The device height of `v` text-space units across the baseline. A matrix
  // that slants the glyphs makes its y axis longer than the em is high
  // (by 2 % at 12 degrees), which would set a slanted 14 pt face at 14.5.
  // A lean under a ten-thousandth (the rounding of a rotation) keeps the
  // y axis' length, so that upright text measures as it always has.
  double Height(double v) const {
    const double axis = AxisLength();
    const double across = m[0] * m[3] - m[1] * m[2];
    if (!(axis > 0.0) || !(std::fabs(m[0] * m[2] + m[1] * m[3]) > 1e-4 * std::fabs(across))) return Length(0.0, v);
    return std::fabs(across * v) / axis;
  }
};

double AngleDegrees(Point from, Point to) { return std::atan2(to.y - from.y, to.x - from.x) * 180.0 / M_PI; }

// Whether the rendering matrix leans upright glyphs forward as an oblique
// face does: its y axis tilted towards the x axis by 5 to 45 degrees, in a
// matrix that does not mirror the glyphs. The lean is taken against the x
// axis itself, so that a rotated line of slanted text is slanted too, and
// it does not depend on the size or the horizontal scaling.
bool LeansForward(const Matrix& m, double horizontal_scale) {
  const double x0 = m[0] * horizontal_scale, x1 = m[1] * horizontal_scale;
  const double along = x0 * m[2] + x1 * m[3];  // y axis projected on the x axis
  const double across = x0 * m[3] - x1 * m[2];  // and across it
  if (!(across > 0.0) || !std::isfinite(along)) return false;
  const double lean = along / across;  // the tangent of the slant angle
  constexpr double kLeast = 0.0875;    // tan 5 degrees
  return lean >= kLeast && lean <= 1.0;
}

// The rendering matrix with the program's own slant in front of it: the
// font matrix tilts a glyph's y axis to (lean, 1) in text space, before the
// horizontal scaling narrows it with the x axis.
Matrix SlantedByProgram(const Matrix& m, double lean, double horizontal_scale) {
  if (lean == 0.0 || !std::isfinite(lean)) return m;
  Matrix slanted = m;
  slanted[2] = m[2] + lean * horizontal_scale * m[0];
  slanted[3] = m[3] + lean * horizontal_scale * m[1];
  return slanted;
}

// A run whose origin o and x-axis end lie in PDF page space: the box starts
// 0.82 em above the baseline and is 1.2 em high, at least a quarter em wide.
layout::TextRun LaidOutRun(std::string text, Point o, Point x_end, double extent, double size,
                           double page_height) {
  layout::TextRun run;
  run.text = std::move(text);
  run.left = o.x;
  run.top = page_height - o.y - layout::kBaselineToTopEm * size;
  run.width = std::max(0.25 * size, extent);
  run.height = 1.2 * size;
  run.font_size = size;
  run.rotation = -AngleDegrees(o, x_end);
  return run;
}

// Text-space quantities of the state.
struct TextSpace {
  double size, tc, tw, th, rise;
  explicit TextSpace(const TextState& s)
      : size(s.font_size), tc(s.character_spacing), tw(s.word_spacing), th(s.horizontal_scaling / 100.0),
        rise(s.rise) {}
  double Spacing(const DecodedCode& code) const { return tc + (IsSpace(code) ? tw : 0.0); }
};

std::shared_ptr<const layout::TextRun::SourceGlyphSequence> BuildSourceGlyphSequence(
    Codes codes, std::span<const std::uint8_t> bytes, const FontResource& font, const TextState& state,
    const Rendering& r) {
  auto sequence = std::make_shared<layout::TextRun::SourceGlyphSequence>();
  sequence->source_bytes.assign(bytes.begin(), bytes.end());
  sequence->font_resource_name = state.font_name;
  sequence->pdf_font_name = font.pdf_font_name;
  sequence->font_program = font.word_program ? font.word_program : font.program_as_read;
  sequence->vertical = font.vertical;
  sequence->glyphs.reserve(codes.size());
  const TextSpace t(state);
  double pos = 0.0;
  std::uint64_t offset = 0;
  for (const DecodedCode& code : codes) {
    layout::SourceGlyph glyph;
    glyph.code = code.code;
    glyph.cid = code.cid;
    glyph.byte_offset = offset;
    glyph.byte_length = code.length;
    glyph.unicode = code.text;
    glyph.exact_metrics = code.mapped != 0;
    glyph.exact_unicode = code.unicode_known != 0;
    offset += code.length;
    Point start, end;
    if (font.vertical) {
      const VerticalMetric v = fonts::LookupVerticalMetrics(font, code.cid);
      const double u = -v.vx / 1000.0 * t.size * t.th;
      const double k = v.w1y / 1000.0 * t.size + t.Spacing(code);
      start = r.Layout(u, pos - v.vy / 1000.0 * t.size + t.rise);
      end = r.Layout(u, pos + k - v.vy / 1000.0 * t.size + t.rise);
      pos += k;
    } else {
      const double w = fonts::LookupGlyphWidth(font, code.cid);
      const double next = pos + (w / 1000.0 * t.size + t.Spacing(code)) * t.th;
      start = r.Layout(pos, t.rise);
      end = r.Layout(next, t.rise);
      pos = next;
    }
    glyph.x = start.x;
    glyph.y = start.y;
    glyph.dx = end.x - start.x;
    glyph.dy = end.y - start.y;
    sequence->glyphs.push_back(std::move(glyph));
  }
  return sequence;
}

struct ShowContext : ContentCall {
  std::span<const std::uint8_t> bytes;
};

core::Result<void> ShowType3(const ShowContext& c, const FontResource& font, const Type3FontResource& type3,
                             Codes codes) {
  TextState& state = c.state;
  const TextSpace t(state);
  const Matrix& fm = type3.font_matrix;
  const double axis = std::hypot(fm[0], fm[1]);
  const bool paints = state.render_mode != 3 && state.render_mode != 7 && IsMarkedContentVisible(state);
  const ContentResources& glyph_resources = type3.uses_caller_resources ? c.resources : type3.resources;
  for (const DecodedCode& code : codes) {
    const auto found = type3.glyphs.find(code.code);
    const Type3GlyphResource* glyph = found != type3.glyphs.end() ? found->second.get() : nullptr;
    if (glyph != nullptr && paints) {
      // A glyph that shows its own font through inherited resources would
      // double the work at every level.
      if (state.context != nullptr && state.context->IsExpanding(&type3)) {
        AddPageWarningOnce(c.page, std::string(kReentryWarning));
      } else {
        ExpansionGuard guard(state.context, &type3);
        TextState nested = state;
        nested.in_text_object = false;
        nested.saved_states.clear();
        nested.ignored_saves = 0;
        ClearPath(nested);
        nested.clip_pending = false;
        nested.clip_even_odd = false;
        nested.color_locked = state.color_locked || glyph->metrics_operator == 2;
        const Matrix size{t.size * t.th, 0.0, 0.0, t.size, 0.0, t.rise};
        nested.ctm = ConcatenateMatrices(state.ctm,
                                         ConcatenateMatrices(state.text_matrix, ConcatenateMatrices(size, fm)));
        nested.page_matrix = nested.ctm;
        core::Result<void> painted = InterpretStream(glyph->content, c.page_height, glyph_resources, nested, c.page,
                                                     c.depth + 1, c.decoded_limit);
        if (!painted) return painted;
      }
    }
    double wx = fonts::LookupGlyphWidth(font, code.code);
    const auto width = font.widths.find(code.code);
    if ((width == font.widths.end() || width->second == 0.0) && glyph != nullptr && glyph->metrics_operator != 0) {
      wx = glyph->x_advance;
    }
    const double tx = (axis * wx * t.size + t.Spacing(code)) * t.th;
    state.text_matrix = ConcatenateMatrices(state.text_matrix, TranslationMatrix(tx, 0.0));
  }
  return core::MakeValueResult();
}

void ShowVertical(const ShowContext& c, const FontResource& font, Codes codes) {
  TextState& state = c.state;
  const TextSpace t(state);
  std::size_t offset = 0;
  for (std::size_t i = 0; i < codes.size(); ++i) {
    const DecodedCode& code = codes[i];
    const Rendering r{ConcatenateMatrices(state.ctm, state.text_matrix), c.page_height};
    const VerticalMetric v = fonts::LookupVerticalMetrics(font, code.cid);
    const double w = fonts::LookupGlyphWidth(font, code.cid);
    const double u = -v.vx / 1000.0 * t.size * t.th;
    const double y = t.rise - v.vy / 1000.0 * t.size;
    const Point o = r.Device(u, y);
    const Point x_end = r.Device(u + 1.0, y);
    const double s = r.Length(0.0, t.size);
    const double size = std::max(s, 0.1);
    const double g = r.Length(w / 1000.0 * t.size * t.th, 0.0);
    const double advance = v.w1y / 1000.0 * t.size + t.Spacing(code);

    layout::TextRun run = LaidOutRun(code.text, o, x_end, g, size, c.page_height);
    run.glyph_exact = true;
    const Matrix& m = r.m;
    auto geometry = std::const_pointer_cast<layout::TextRun::SourceGeometry>(layout::MakeSourceGeometry(
        layout::SourceGeometryInput{m[0], m[1], m[2], m[3], {o.x, o.y}, {x_end.x, x_end.y}, c.page_height, g,
                                    advance, s, true, 0.0, 0.0, font.pdf_font_name}));
    const std::span<const std::uint8_t> code_bytes = c.bytes.subspan(offset, code.length);
    geometry->glyph_sequences.push_back(BuildSourceGlyphSequence(codes.subspan(i, 1), code_bytes, font, state, r));
    run.source_geometry = std::move(geometry);
    offset += code.length;
    EmitTextRun(std::move(run), font, c.page_height, c.resources, state, c.page, c.depth, c.decoded_limit);
    state.text_matrix = ConcatenateMatrices(state.text_matrix, TranslationMatrix(0.0, advance));
  }
}

void ShowHorizontalRun(const ShowContext& c, const FontResource& font, Codes codes) {
  TextState& state = c.state;
  const TextSpace t(state);
  const Rendering r{ConcatenateMatrices(state.ctm, state.text_matrix), c.page_height};
  const Matrix& m = r.m;
  std::string text;
  double widths = 0.0;
  double spaces = 0.0;
  bool negative_width = false;
  for (const DecodedCode& code : codes) {
    text += code.text;
    const double width = fonts::LookupGlyphWidth(font, code.cid);
    widths += width;
    negative_width = negative_width || width < 0.0;
    if (IsSpace(code)) spaces += 1.0;
  }
  const double n = static_cast<double>(codes.size());
  const double tx = (t.tc * n + widths / 1000.0 * t.size + spaces * t.tw) * t.th;
  if (!text.empty()) {
    // A character spacing more negative than the glyphs are wide (a script
    // whose letters must touch, set with advances that point back) paints
    // each glyph before the one painted earlier: the string's ink then lies
    // behind its start, and the run covers it from its first glyph's end
    // back to the glyph painted furthest back.
    // Advances that never point back (no negative size, spacing or width:
    // the common case) leave every glyph ahead of the start, with no walk.
    double back = 0.0, front = 0.0, at = 0.0;
    if (t.size < 0.0 || t.tc < 0.0 || t.tw < 0.0 || negative_width) {
      for (const DecodedCode& code : codes) {
        const double width = fonts::LookupGlyphWidth(font, code.cid) / 1000.0 * t.size * t.th;
        back = std::min(back, at);
        front = std::max(front, at + width);
        at += width + t.Spacing(code) * t.th;
      }
    }
    const bool backwards = back < 0.0 && t.th > 0.0;
    const Point o = r.Device(backwards ? back : 0.0, t.rise);
    const Point xe = r.Device(backwards ? back + 1.0 : 1.0, t.rise);
    const double visible =
        backwards ? front - back
                  : ((codes.empty() ? 0.0 : (n - 1.0) * t.tc) + widths / 1000.0 * t.size + spaces * t.tw) * t.th;
    const double extent = r.Length(visible, 0.0);
    const double s = r.Height(t.size);
    const double size = std::max(s, 0.1);
    const double axis = r.AxisLength();

    double trailing_widths = 0.0, trailing = 0.0, trailing_spaces = 0.0;
    for (auto code = codes.rbegin(); code != codes.rend() && IsWhitespaceGlyph(code->text); ++code) {
      trailing_widths += fonts::LookupGlyphWidth(font, code->cid);
      trailing += 1.0;
      if (IsSpace(*code)) trailing_spaces += 1.0;
    }
    const double trailing_width = std::clamp(
        axis * std::fabs((trailing_widths / 1000.0 * t.size + trailing * t.tc + trailing_spaces * t.tw) * t.th), 0.0,
        extent);

    layout::TextRun run = LaidOutRun(std::move(text), o, xe, extent, size, c.page_height);
    // An upright font program slanted by its own font matrix, the text or the
    // page matrix is an oblique face: Word draws it upright unless the run is
    // italic.
    run.italic = LeansForward(SlantedByProgram(m, font.program_slant, t.th), t.th) ? 1 : 0;
    run.source_horizontal_scale = r.Length(1.0, 0.0) * std::fabs(t.th) * std::fabs(t.size) / size;
    run.glyph_exact =
        std::any_of(codes.begin(), codes.end(), [&](const DecodedCode& code) { return InCodeSet(font, code); });
    auto geometry = std::const_pointer_cast<layout::TextRun::SourceGeometry>(layout::MakeSourceGeometry(
        layout::SourceGeometryInput{m[0], m[1], m[2], m[3], {o.x, o.y}, {xe.x, xe.y}, c.page_height, extent,
                                    axis * tx, s, false, axis * std::fabs(widths / 1000.0 * t.size * t.th),
                                    trailing_width, font.pdf_font_name}));

    const bool single_scalars = std::all_of(codes.begin(), codes.end(), [](const DecodedCode& code) {
      return fonts::DecodeSingleUtf8Scalar(code.text).has_value();
    });
    const bool exact = single_scalars && std::all_of(codes.begin(), codes.end(), [](const DecodedCode& code) {
                         return code.mapped != 0 && code.unicode_known != 0;
                       });
    // Glyph offsets and a character spacing that Word could repeat describe
    // glyphs set forwards from the run's start; a string painted backwards has none.
    if ((t.tw == 0.0 || spaces == 0.0) && exact && !backwards) {
      const double spacing = axis * std::fabs(t.th * 100.0) * t.tc / 100.0;
      geometry->character_spacing = spacing;
      geometry->glyph_count = codes.size();
      geometry->last_glyph_width =
          axis * std::fabs(fonts::LookupGlyphWidth(font, codes.back().cid) / 1000.0 * t.size * t.th);
      if (m[0] * t.size * t.th > 0.0 && std::fabs(m[1]) <= std::fabs(m[0]) * 1e-7) {
        geometry->glyph_offsets.reserve(codes.size());
        double offset = 0.0;
        for (std::size_t i = 0; i < codes.size(); ++i) {
          if (i > 0) {
            offset += axis * std::fabs(t.size * t.th) / 1000.0 * fonts::LookupGlyphWidth(font, codes[i - 1].cid) +
                      spacing;
          }
          geometry->glyph_offsets.push_back(offset);
        }
      }
    }
    if (font.glyph_bounds && single_scalars) {
      double x0 = INFINITY, y0 = INFINITY, x1 = -INFINITY, y1 = -INFINITY;
      double advance = 0.0;
      for (const DecodedCode& code : codes) {
        const auto box = font.glyph_bounds->find(*fonts::DecodeSingleUtf8Scalar(code.text));
        if (box != font.glyph_bounds->end()) {
          const GlyphInkBox& b = box->second;
          if (b[0] < b[2] && b[1] < b[3]) {
            for (const auto& [bx, by] : {std::pair{b[0], b[1]}, std::pair{b[2], b[1]}, std::pair{b[2], b[3]},
                                        std::pair{b[0], b[3]}}) {
              const Point p = r.Layout(bx * t.size * t.th + advance, by * t.size + t.rise);
              x0 = std::min(x0, p.x);
              y0 = std::min(y0, p.y);
              x1 = std::max(x1, p.x);
              y1 = std::max(y1, p.y);
            }
          }
        }
        advance += (fonts::LookupGlyphWidth(font, code.cid) / 1000.0 * t.size + t.Spacing(code)) * t.th;
      }
      if (x0 > x1) {
        x0 = x1 = o.x;
        y0 = y1 = c.page_height - o.y;
      }
      geometry->ink_box = {x0, y0, x1, y1};
      geometry->has_ink_box = true;
    }
    geometry->glyph_sequences.push_back(BuildSourceGlyphSequence(codes, c.bytes, font, state, r));
    run.source_geometry = std::move(geometry);
    EmitTextRun(std::move(run), font, c.page_height, c.resources, state, c.page, c.depth, c.decoded_limit);
  }
  state.text_matrix = ConcatenateMatrices(state.text_matrix, TranslationMatrix(tx, 0.0));
}

core::Result<void> ShowCodes(const ShowContext& c, const FontResource& font, Codes codes);

// Shows codes [first, last) on their own bytes.
core::Result<void> ShowPart(const ShowContext& c, const FontResource& font, Codes codes, std::size_t first,
                            std::size_t last) {
  std::size_t begin = 0;
  for (std::size_t i = 0; i < first; ++i) begin += codes[i].length;
  std::size_t length = 0;
  for (std::size_t i = first; i < last; ++i) length += codes[i].length;
  ShowContext part = c;
  part.bytes = c.bytes.subspan(begin, length);
  return ShowCodes(part, font, codes.subspan(first, last - first));
}

// The face that draws a code: the font's own, or the companion face that
// holds its glyph at the character the code reads as.
const FontResource& FaceOf(const FontResource& font, const DecodedCode& code) {
  const auto found = font.companion_codes.find(code.code);
  if (found == font.companion_codes.end() || found->second == 0 || found->second > font.companions.size()) return font;
  return *font.companions[found->second - 1u];
}

core::Result<void> ShowCodes(const ShowContext& c, const FontResource& font, Codes codes) {
  if (!font.companions.empty() &&
      std::any_of(codes.begin(), codes.end(), [&](const DecodedCode& code) { return &FaceOf(font, code) != &font; })) {
    std::size_t start = 0;
    for (std::size_t i = 1; i <= codes.size(); ++i) {
      if (i < codes.size() && &FaceOf(font, codes[i]) == &FaceOf(font, codes[start])) continue;
      core::Result<void> shown = ShowPart(c, FaceOf(font, codes[start]), codes, start, i);
      if (!shown) return shown;
      start = i;
    }
    return core::MakeValueResult();
  }
  if (codes.size() >= 2) {
    if (HasZeroWidthSetCode(font, codes)) {
      for (std::size_t i = 0; i < codes.size(); ++i) {
        core::Result<void> shown = ShowPart(c, font, codes, i, i + 1);
        if (!shown) return shown;
      }
      return core::MakeValueResult();
    }
    const double tw = c.state.word_spacing;
    if (std::isfinite(tw) && tw != 0.0 && HasSingleByteSpace(codes) && HasNonSpaceCode(codes)) {
      std::size_t start = 0;
      for (std::size_t i = 1; i <= codes.size(); ++i) {
        if (i == codes.size() || IsSpace(codes[i]) != IsSpace(codes[start])) {
          core::Result<void> shown = ShowPart(c, font, codes, start, i);
          if (!shown) return shown;
          start = i;
        }
      }
      return core::MakeValueResult();
    }
  }
  ShowHorizontalRun(c, font, codes);
  return core::MakeValueResult();
}

}  // namespace

core::Result<void> ShowText(std::span<const std::uint8_t> bytes, double page_height,
                            const ContentResources& resources, TextState& state, layout::Page& page,
                            std::size_t depth, std::size_t decoded_limit) {
  if (!state.in_text_object || bytes.empty()) return core::MakeValueResult();
  const auto found = resources.fonts.find(state.font_name);
  const FontResource& font = found != resources.fonts.end() ? found->second : DefaultFont();
  const std::vector<DecodedCode> codes = fonts::DecodeCMapCodes(font, bytes);
  if (std::any_of(codes.begin(), codes.end(), [](const DecodedCode& code) { return code.mapped == 0; })) {
    AddPageWarningOnce(page,
                       "A predefined Unicode CMap code has no exact Unicode-to-CID metric mapping; default CID "
                       "metrics were used");
  }
  if (std::any_of(codes.begin(), codes.end(), [](const DecodedCode& code) { return code.unicode_known == 0; })) {
    AddPageWarningOnce(page, !font.unicode_warning.empty()
                                 ? font.unicode_warning
                                 : std::string("A PDF CID has no exact Unicode mapping; replacement text was used"));
  }
  const ShowContext c{{page_height, resources, state, page, depth, decoded_limit}, bytes};
  if (const auto type3 = resources.type3_fonts.find(state.font_name);
      type3 != resources.type3_fonts.end() && type3->second != nullptr &&
      !(font.from_type3 && AllCodesHaveUnicodeEntries(font, codes))) {
    return ShowType3(c, font, *type3->second, codes);
  }
  if (font.vertical) {
    ShowVertical(c, font, codes);
    return core::MakeValueResult();
  }
  return ShowCodes(c, font, codes);
}

}  // namespace nxpdf::pdf
