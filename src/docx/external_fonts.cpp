#include "docx/external_fonts.h"

namespace nxpdf::docx {

core::Result<ExternalFontCatalog> LoadExternalFontPack(std::string_view loose_font_folder,
                                                       std::string_view font_pack_folder, std::uint64_t) {
  if (loose_font_folder.empty() && font_pack_folder.empty()) return core::MakeValueResult(ExternalFontCatalog{});
  return core::MakeErrorResult(core::Unsupported, "External font loading is not built yet");
}

void ApplyExternalRunFonts(const ExternalFontCatalog&, layout::Page&) {}

bool CollectRunCodePoints(std::string_view, std::vector<std::uint32_t>&) { return false; }

int FontFamilyClass(std::string_view) { return 0; }

}  // namespace nxpdf::docx
