// Where Word may end a line between two scalars, and plain ASCII code
// containers, for which Word's East Asian line-breaking rules are switched
// off. Pure functions.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "docx/model/document_flow.h"

namespace nxpdf::docx {

// Whether a line may end between `prev` and the following `next`
// (0 stands for no scalar).
bool AllowsLineBreakBetween(std::uint32_t prev, std::uint32_t next);
// The same question for junctions that involve a CJK ideograph; false for
// every other junction.
bool AllowsCjkLineBreakBetween(std::uint32_t prev, std::uint32_t next);

// false (engaged) when every paragraph of the container is plain printable
// ASCII program code in a monospace family; empty otherwise or when not
// enabled.
std::optional<bool> DetectAsciiCodeBlock(const std::vector<StoryParagraph>& container, bool enabled);

}  // namespace nxpdf::docx
