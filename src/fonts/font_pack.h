// External fonts: a plain font folder and a font pack, a folder whose
// "fonts.manifest" names each font with its SHA-256, licence, origin and
// version.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"

namespace nxpdf::fonts {

struct ExternalFontFile {
  std::filesystem::path path;    // canonical
  std::string expected_sha256;   // 64 lower-case hex digits for a pack font, empty for a folder font
  bool from_pack = false;
};

inline constexpr std::size_t kMaxExternalFonts = 128;
inline constexpr std::uint64_t kMaxFontPackManifestBytes = 131072;
inline constexpr std::uint64_t kMaxFontPackLicenseBytes = 1048576;

// The folder's .ttf/.otf files sorted by path, then the pack's fonts in
// manifest order. Both folders are UTF-8 and may be empty.
core::Result<std::vector<ExternalFontFile>> LoadFontPackManifest(std::string_view font_folder,
                                                                 std::string_view pack_folder);

// The canonical path of a manifest path inside the canonical pack folder;
// refuses anything that could leave the folder.
core::Result<std::filesystem::path> ResolveFontPackPath(const std::filesystem::path& pack_folder,
                                                        std::string_view relative);

bool IsLowerHexSha256(std::string_view text);

}  // namespace nxpdf::fonts
