// The colour operators of content streams (CS cs SC SCN sc scn G g RG rg K
// k) as operations on the interpreter state. A refused operator leaves the
// state as it was and adds a page warning that begins "Ignoring"; nothing
// here fails the page. The operator dispatcher checks operand counts and
// types first and sends SC/SCN/sc/scn to SetPatternColor when the side's
// space is a Pattern space, to SetContentColor otherwise.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "layout/page.h"
#include "pdf/graphics/text_state.h"
#include "records/resources.h"
#include "syntax/object.h"

namespace nxpdf::pdf {

// Adds the warning unless the page already holds the same text.
void AddPageWarningOnce(layout::Page& page, std::string warning);

// CS and cs: true when the space became current (with its initial colour
// and no pattern).
bool ResolveContentColorSpace(std::string_view name, bool stroke, const ContentResources& resources,
                              TextState& state, layout::Page& page);
// SC, SCN, sc, scn outside a Pattern space.
void SetContentColor(std::string_view op, bool stroke, bool pattern_operator, const std::vector<Object>& operands,
                     TextState& state, layout::Page& page);
// SCN and scn (and refused SC, sc) in a Pattern space.
void SetPatternColor(std::string_view op, bool stroke, bool pattern_operator, const std::vector<Object>& operands,
                     const ContentResources& resources, TextState& state, layout::Page& page);
// G g RG rg K k: the device space (after default-space substitution) and
// the last `components` operands as its colour.
void SetDeviceColor(std::string_view op, std::string_view device_name, bool stroke, std::size_t components,
                    const std::vector<Object>& operands, const ContentResources& resources, TextState& state,
                    layout::Page& page);

}  // namespace nxpdf::pdf
