/*
 * Turns colour operators into a colour space, an RGB colour and at most one pattern for the fill
 * or the stroke side of the text state. Selecting a space comes first: it sets the initial colour
 * and drops the old pattern, and the functions that take operands then judge them by the space now
 * current. SetDeviceColor runs both steps in one call. Look-ups, checks and conversions are
 * finished before anything is written through a Side, and a bad name or operand becomes a page
 * warning. While color_locked is set, the operators change nothing and add no warning.
 */
#include "pdf/graphics/color_operators.h"

#include <algorithm>
#include <cmath>
#include <optional>

#include "color/content_color.h"

namespace nxpdf::pdf {
namespace {

using SpacePointer = std::shared_ptr<const ContentColorSpace>;

// References into one TextState, so assigning to a member changes the interpreter state at once. A
// Side must not outlive the state it came from.
struct Side {
  SpacePointer& space;
  Rgb& color;
  std::shared_ptr<const TilingPatternResource>& tiling;
  std::shared_ptr<const ShadingPatternResource>& shading;
};

Side SideOf(TextState& state, bool stroke) {
  if (stroke) return {state.stroke_color_space, state.stroke_color, state.stroke_tiling_pattern, state.stroke_shading_pattern};
  return {state.fill_color_space, state.fill_color, state.fill_tiling_pattern, state.fill_shading_pattern};
}

Rgb ToRgb(const RgbColor& c) { return Rgb{c.red, c.green, c.blue}; }

std::string Text(std::string_view s) { return std::string(s); }

// Full and abbreviated device names share one default entry, so "RGB" and "DeviceRGB" both give
// "DefaultRGB". Null means that the name takes no substitution.
const char* DefaultSpaceName(std::string_view device) {
  if (device == "DeviceGray" || device == "G") return "DefaultGray";
  if (device == "DeviceRGB" || device == "RGB") return "DefaultRGB";
  if (device == "DeviceCMYK" || device == "CMYK") return "DefaultCMYK";
  return nullptr;
}

// A missing name and an entry that holds a null pointer give the same null result, so callers need
// one test. The result is a copy of the mapped pointer, not a reference into the map.
template <typename Map>
auto FindPresent(const Map& map, std::string_view name) -> typename Map::mapped_type {
  const auto found = map.find(std::string(name));
  return found == map.end() ? nullptr : found->second;
}

// The operands as finite numbers; none at the first that is not one.
std::optional<std::vector<double>> FiniteNumbers(std::span<const Object> operands) {
  std::vector<double> values;
  values.reserve(operands.size());
  for (const Object& operand : operands) {
    const auto v = AsPdfNumber(&operand);
    if (!v || !std::isfinite(*v)) return std::nullopt;
    values.push_back(*v);
  }
  return values;
}

}  // namespace

// The comparison covers the whole text: a bad operator repeated in a long stream leaves one entry,
// while the same problem under another operator name adds its own.
void AddPageWarningOnce(layout::Page& page, std::string warning) {
  if (std::find(page.warnings.begin(), page.warnings.end(), warning) == page.warnings.end()) {
    page.warnings.push_back(std::move(warning));
  }
}

// The first source that yields a space wins: the default substitution, the device space, the
// resource spaces already parsed, then the raw resource objects.
bool ResolveContentColorSpace(std::string_view name, bool stroke, const ContentResources& resources,
                              TextState& state, layout::Page& page) {
  // Returning false here also stops SetDeviceColor before it looks at its operands.
  if (state.color_locked) return false;
  SpacePointer candidate;
  if (name == "Pattern") candidate = GetPatternColorSpace();
  if (const char* default_name = DefaultSpaceName(name)) {
    if (auto resolved = FindPresent(resources.color_spaces, default_name)) {
      candidate = std::move(resolved);
    } else if (const auto object = resources.color_space_objects.find(default_name);
               object != resources.color_space_objects.end()) {
      auto parsed = ParseContentColorSpace(object->second);
      if (parsed) {
        candidate = std::move(*parsed);
      } else {
        // A broken default is not fatal. The candidate stays null, so the look-up below goes on
        // with the name as written.
        AddPageWarningOnce(page, "Ignoring invalid /" + std::string(default_name) + " substitution: " + parsed.message() +
                                     "; using /" + Text(name));
      }
    }
  }
  // This comes before the resources are searched by name, so an entry there is not reached when
  // its name already gives a device space.
  if (!candidate) candidate = GetDeviceColorSpace(name);
  if (!candidate) candidate = FindPresent(resources.color_spaces, name);
  if (!candidate) {
    const auto object = resources.color_space_objects.find(std::string(name));
    if (object == resources.color_space_objects.end()) {
      AddPageWarningOnce(page, "Ignoring unknown content color space /" + Text(name));
      return false;
    }
    // The parsed space is not put back into the resources, so selecting the same name again parses
    // the object again.
    auto parsed = ParseContentColorSpace(object->second);
    if (!parsed) {
      AddPageWarningOnce(page, "Ignoring " + parsed.message());
      return false;
    }
    candidate = std::move(*parsed);
  }
  // The initial colour is converted while the old space is still current. A space that cannot
  // convert even that colour is refused here, before the state is touched.
  const auto initial = InitialColorComponents(*candidate);
  const auto color = ConvertContentColor(*candidate, initial);
  if (!color) {
    AddPageWarningOnce(page, "Ignoring content color space /" + Text(name) + ": " + color.message());
    return false;
  }
  // These four fields change together. A pattern left over from the previous space would otherwise
  // stay set beside the new plain colour.
  Side side = SideOf(state, stroke);
  side.space = std::move(candidate);
  side.color = ToRgb(*color);
  side.tiling = nullptr;
  side.shading = nullptr;
  return true;
}

// Only the colour is written. The pattern fields are left alone because selecting the space has
// already cleared them.
void SetContentColor(std::string_view op, bool stroke, bool pattern_operator, const std::vector<Object>& operands,
                     TextState& state, layout::Page& page) {
  if (state.color_locked) return;
  Side side = SideOf(state, stroke);
  if (!side.space) {
    AddPageWarningOnce(page, "Ignoring " + Text(op) + " without a current color space");
    return;
  }
  const ContentColorSpace& space = *side.space;
  // sc and SC are taken for ICC-based spaces too: files in the wild use them
  // there, and refusing them would lose every such colour.
  if (!pattern_operator && (space.kind == kSeparation || space.kind == kDeviceN)) {
    AddPageWarningOnce(page, "Ignoring " + Text(op) + " for " + (space.kind == kSeparation ? "Separation" : "DeviceN") +
                                 "; SCN or scn is required");
    return;
  }
  // The count must match exactly: a space with 3 components refuses 4 operands instead of using
  // some of them.
  if (operands.size() != space.components) {
    AddPageWarningOnce(page, "Ignoring " + Text(op) + " with " + std::to_string(operands.size()) +
                                 " operands; current color space requires " + std::to_string(space.components));
    return;
  }
  const auto values = FiniteNumbers(operands);
  if (!values) {
    AddPageWarningOnce(page, "Ignoring " + Text(op) + " with a non-finite numeric operand");
    return;
  }
  const auto color = ConvertContentColor(space, *values);
  if (!color) {
    AddPageWarningOnce(page, "Ignoring " + Text(op) + ": " + color.message());
    return;
  }
  side.color = ToRgb(*color);
}

// With a default substitution in force the operands are read as components of the substitute
// space, not of the device space named by the operator.
void SetDeviceColor(std::string_view op, std::string_view device_name, bool stroke, std::size_t components,
                    const std::vector<Object>& operands, const ContentResources& resources, TextState& state,
                    layout::Page& page) {
  if (!ResolveContentColorSpace(device_name, stroke, resources, state, page)) return;
  if (operands.size() < components) return;
  // Surplus operands are dropped from the front: with 4 components and operands 9 0 0 0 1, the
  // colour is 0 0 0 1. The size check above keeps the start iterator inside the vector.
  const std::vector<Object> last(operands.end() - static_cast<std::ptrdiff_t>(components), operands.end());
  // Passing true for pattern_operator lets the colour through when the substituted default is a
  // Separation or DeviceN space, which SetContentColor would refuse otherwise.
  SetContentColor(op, stroke, true, last, state, page);
}

void SetPatternColor(std::string_view op, bool stroke, bool pattern_operator, const std::vector<Object>& operands,
                     const ContentResources& resources, TextState& state, layout::Page& page) {
  if (state.color_locked) return;
  if (!pattern_operator) {
    AddPageWarningOnce(page, "Ignoring " + Text(op) + " for Pattern; SCN or scn is required");
    return;
  }
  Side side = SideOf(state, stroke);
  if (!side.space || side.space->kind != kPattern) {
    AddPageWarningOnce(page, "Ignoring " + Text(op) + " without a current Pattern color space");
    return;
  }
  const SpacePointer& base = side.space->base;
  // The operands are the base components followed by the pattern name. A base of 3 components
  // needs 4 operands, such as 0.2 0.4 0.6 /P1; without a base, m is 0 and the name stands alone.
  const std::size_t m = base ? base->components : 0;
  const std::string* pattern_name = operands.empty() ? nullptr : AsPdfName(&operands.back());
  if (operands.size() != m + 1 || pattern_name == nullptr) {
    AddPageWarningOnce(page, "Ignoring " + Text(op) + " for Pattern without the required base-color components and pattern name");
    return;
  }
  // Converted before the pattern is looked up but stored only once the pattern is accepted, so an
  // unknown name leaves the old colour in place.
  std::optional<Rgb> base_color;
  if (base) {
    const auto values = FiniteNumbers(std::span<const Object>(operands.data(), m));
    if (!values) {
      AddPageWarningOnce(page, "Ignoring " + Text(op) + " with a non-finite Pattern base-color component");
      return;
    }
    const auto color = ConvertContentColor(*base, *values);
    if (!color) {
      AddPageWarningOnce(page, "Ignoring " + Text(op) + " Pattern base color: " + color.message());
      return;
    }
    base_color = ToRgb(*color);
  }
  const std::string& p = *pattern_name;
  // Tiling patterns are searched first, so a name present in both maps means the tiling pattern.
  if (auto tiling = FindPresent(resources.tiling_patterns, p)) {
    if (tiling->colored && base) {
      AddPageWarningOnce(page, "Ignoring colored PDF Pattern /" + p + " in a Pattern color space with a base color");
      return;
    }
    if (!tiling->colored && !base) {
      AddPageWarningOnce(page, "Ignoring uncolored PDF Pattern /" + p + "; the Pattern color space requires a base color");
      return;
    }
    // After the two checks above, a base colour exists exactly when the tiling pattern is
    // uncolored. A colored one leaves the side's previous colour untouched.
    if (base_color) side.color = *base_color;
    // Setting one kind of pattern clears the other, here and for shadings below, so that both are
    // never set on one side.
    side.tiling = std::move(tiling);
    side.shading = nullptr;
    return;
  }
  auto shading = FindPresent(resources.shading_patterns, p);
  if (!shading) {
    AddPageWarningOnce(page, "Ignoring unknown or unsupported PDF Pattern /" + p);
    return;
  }
  if (base) {
    AddPageWarningOnce(page, "Ignoring PDF shading Pattern /" + p + " in a Pattern color space with a base color");
    return;
  }
  side.shading = std::move(shading);
  side.tiling = nullptr;
}

}  // namespace nxpdf::pdf
