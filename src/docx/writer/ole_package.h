// An attached file as the compound-file image of an embedded package object.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "base/result.h"

namespace nxpdf::docx {

core::Result<std::vector<std::uint8_t>> WriteOlePackageStorage(std::string_view name,
                                                               std::span<const std::uint8_t> data);

}  // namespace nxpdf::docx
