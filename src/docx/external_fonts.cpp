#include "docx/external_fonts.h"

namespace nxpdf::docx {

core::Result<ExternalFontList> LoadExternalFontPack(std::string_view font_folder,
                                                    std::string_view font_pack_folder,
                                                    std::uint64_t) {
  if (font_folder.empty() && font_pack_folder.empty()) return core::MakeValueResult(ExternalFontList{});
  return core::MakeErrorResult(core::Unsupported, "External font loading is not built yet");
}

// Without external fonts there is nothing to substitute.
void ResolveRichTextSpanFonts(const ExternalFontList&, layout::Page&) {}

}  // namespace nxpdf::docx
