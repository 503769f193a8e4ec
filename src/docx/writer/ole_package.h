// An attached file as the compound-file image of an embedded package object.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "base/result.h"

namespace nxpdf::docx {

// Whether attached files can be embedded at all; until they can, the
// converter leaves them out of the layout with a warning rather than fail.
bool CanEmbedAttachedFiles();

core::Result<std::vector<std::uint8_t>> WriteOlePackageStorage(std::string_view name,
                                                               std::span<const std::uint8_t> data);

}  // namespace nxpdf::docx
