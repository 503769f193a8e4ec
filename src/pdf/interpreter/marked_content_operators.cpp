#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <utility>

#include "pdf/interpreter/content_operators.h"
#include "syntax/text_string.h"

namespace nxpdf::pdf {

std::optional<std::string> ReadMarkedContentTextEntry(const PdfDictionary& dictionary, std::string_view key) {
  const PdfBytes* bytes = AsPdfString(FindPdfDictionaryValue(dictionary, key));
  if (bytes == nullptr || bytes->size() > 65536) return std::nullopt;
  return DecodeTextString(*bytes);
}

core::Result<void> BeginMarkedContent(bool with_properties, const std::vector<Object>& operands,
                                      const ContentResources& resources, TextState& state, layout::Page& page) {
  if (state.marked_content.size() >= kMaxMarkedContentDepth) {
    return core::MakeErrorResult(core::LimitExceeded, "PDF marked-content nesting exceeds the limit");
  }
  MarkedContentScope scope;
  scope.first_run = page.text_runs.size();
  MarkedContentProperties& properties = scope.properties;
  if (with_properties && !operands.empty()) {
    const Object& last = operands.back();
    if (const std::string* name = AsPdfName(&last)) {
      if (const auto found = resources.marked_content.find(*name); found != resources.marked_content.end()) {
        properties = found->second;
      }
    } else if (const PdfDictionary* dictionary = AsPdfDictionary(&last)) {
      const std::optional<std::int64_t> mcid = AsPdfInteger(FindPdfDictionaryValue(*dictionary, "MCID"));
      if (mcid && *mcid >= 0) {
        if (const auto found = resources.marked_content_by_mcid.find(*mcid);
            found != resources.marked_content_by_mcid.end()) {
          properties = found->second;
        }
      }
      if (std::optional<std::string> text = ReadMarkedContentTextEntry(*dictionary, "ActualText")) {
        properties.actual_text = std::move(*text);
      }
      if (std::optional<std::string> text = ReadMarkedContentTextEntry(*dictionary, "Alt")) {
        properties.alt = std::move(*text);
      }
    }
  }
  if (properties.tags.empty() && !operands.empty()) {
    const Object& tag = with_properties && operands.size() >= 2 ? operands[operands.size() - 2] : operands.back();
    const std::string* name = AsPdfName(&tag);
    if (name != nullptr && !name->empty() && *name != "Artifact") {
      StructureElementTag element;
      element.type = *name;
      properties.tags.push_back(std::move(element));
      scope.operand_tag_only = true;
    }
  }
  state.marked_content.push_back(std::move(scope));
  return core::MakeValueResult();
}

void EndMarkedContent(TextState& state, layout::Page& page) {
  if (state.marked_content.empty()) {
    page.warnings.emplace_back("Ignoring unmatched PDF marked-content end operator");
    return;
  }
  const MarkedContentScope scope = std::move(state.marked_content.back());
  state.marked_content.pop_back();
  ApplyMarkedContentScope(scope, page);
}

namespace {

// Where the merged run of a turned sequence starts along the first run's
// baseline (0 or less), and its box in that run's own frame.
struct TurnedFrame {
  double start = 0.0;
  double width = 0.0;
  double height = 0.0;
};

// A turned run's box is its own frame: it starts at the origin and its width
// runs along the baseline. Page-axis corners of such boxes say nothing about
// that frame (the union of the pieces of a vertical word is as narrow as one
// glyph), so a sequence whose runs all turn alike is measured along the first
// run's baseline. Nothing for upright sequences, mixed angles or runs without
// an origin: those keep the page-axis union.
std::optional<TurnedFrame> MeasureTurnedFrame(std::span<const layout::TextRun> runs) {
  constexpr double kUpright = 0.01;  // degrees
  const layout::TextRun& first = runs.front();
  if (!std::isfinite(first.rotation) || std::abs(first.rotation) < kUpright || !first.source_geometry) {
    return std::nullopt;
  }
  const auto [dx, dy] = first.source_geometry->baseline_direction;
  if (!(std::abs(std::hypot(dx, dy) - 1.0) < 1e-6)) return std::nullopt;
  // The frame's second axis points from the glyph tops to their bottoms.
  const double ex = -dy, ey = dx;
  const auto [ox, oy] = first.source_geometry->origin;
  double u0 = 0.0, u1 = 0.0, v0 = 0.0, v1 = 0.0;
  bool any = false;
  for (const layout::TextRun& run : runs) {
    if (!run.source_geometry || !(std::abs(std::remainder(run.rotation - first.rotation, 360.0)) < kUpright)) {
      return std::nullopt;
    }
    const double px = run.source_geometry->origin[0] - ox;
    const double py = run.source_geometry->origin[1] - oy;
    const double u = px * dx + py * dy;
    const double v = px * ex + py * ey - layout::kBaselineToTopEm * run.font_size;  // the run's top
    const double right = u + std::max(run.width, 0.0);
    const double bottom = v + std::max(run.height, 0.0);
    if (!std::isfinite(u) || !std::isfinite(v) || !std::isfinite(right) || !std::isfinite(bottom)) return std::nullopt;
    u0 = any ? std::min(u0, u) : u;
    u1 = any ? std::max(u1, right) : right;
    v0 = any ? std::min(v0, v) : v;
    v1 = any ? std::max(v1, bottom) : bottom;
    any = true;
  }
  return TurnedFrame{std::min(u0, 0.0), u1 - std::min(u0, 0.0), v1 - v0};
}

}  // namespace

void ApplyMarkedContentScope(const MarkedContentScope& scope, layout::Page& page) {
  if (!scope.properties.actual_text) return;
  std::vector<layout::TextRun>& runs = page.text_runs;
  const std::size_t n = runs.size();
  const std::size_t s = static_cast<std::size_t>(std::min<std::uint64_t>(scope.first_run, n));
  if (s == n) return;
  const std::string& actual_text = *scope.properties.actual_text;
  if (actual_text.empty()) {
    runs.erase(runs.begin() + static_cast<std::ptrdiff_t>(s), runs.end());
    return;
  }
  double x0 = runs[s].left, y0 = runs[s].top;
  double x1 = runs[s].left + runs[s].width, y1 = runs[s].top + runs[s].height;
  for (std::size_t i = s + 1; i < n; ++i) {
    x0 = std::min(x0, runs[i].left);
    y0 = std::min(y0, runs[i].top);
    x1 = std::max(x1, runs[i].left + runs[i].width);
    y1 = std::max(y1, runs[i].top + runs[i].height);
  }
  const std::optional<TurnedFrame> turned = MeasureTurnedFrame(std::span(runs).subspan(s));
  layout::TextRun& first = runs[s];
  first.text = actual_text;
  // A turned box keeps its anchor at the origin, moved back along the
  // baseline when a piece starts before the first one.
  std::array<double, 2> shift{};
  if (turned) {
    const auto [dx, dy] = first.source_geometry->baseline_direction;
    shift = {turned->start * dx, turned->start * dy};
    x0 = first.left + shift[0];
    y0 = first.top + shift[1];
    x1 = x0 + turned->width;
    y1 = y0 + turned->height;
  }
  if (first.source_geometry) {
    auto merged = std::make_shared<layout::TextRun::SourceGeometry>(*first.source_geometry);
    merged->actual_text = true;
    merged->glyph_sequences.clear();
    merged->glyph_width_sum = 0.0;
    for (std::size_t i = s; i < n; ++i) {
      if (runs[i].source_geometry) layout::AppendSourceGeometry(*merged, *runs[i].source_geometry);
    }
    merged->extent = std::max(x1 - x0, 0.0);
    merged->trailing_whitespace_width = 0.0;
    merged->has_ink_box = false;
    if (turned) {
      for (auto* point : {&merged->origin, &merged->baseline_point}) {
        (*point)[0] += shift[0];
        (*point)[1] += shift[1];
      }
    }
    // The replacement text stands for every piece, so its advance runs from
    // its origin to the piece that ends furthest along the baseline, not to
    // the end of the first piece: a run measured by its advance would
    // otherwise be stretched over the rest.
    const auto [dx, dy] = merged->baseline_direction;
    if (dx != 0.0 || dy != 0.0) {
      double reach = merged->advance;
      for (std::size_t i = s; i < n; ++i) {
        const layout::TextRun::SourceGeometry* piece = runs[i].source_geometry.get();
        if (piece == nullptr) continue;
        reach = std::max(reach, (piece->origin[0] - merged->origin[0]) * dx +
                                    (piece->origin[1] - merged->origin[1]) * dy + piece->advance);
      }
      if (std::isfinite(reach)) merged->advance = reach;
    }
    first.source_geometry = std::move(merged);
  }
  first.left = x0;
  first.top = y0;
  first.width = std::max(x1 - x0, 0.0);
  first.height = std::max(y1 - y0, 0.0);
  runs.erase(runs.begin() + static_cast<std::ptrdiff_t>(s) + 1, runs.end());
}

}  // namespace nxpdf::pdf
