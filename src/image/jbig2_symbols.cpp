// Stand-ins for the symbol dictionary decoders, which are not built yet:
// they fail honestly so that pages using them are reported, not invented.
#include "image/jbig2_symbols.h"

namespace nxpdf::pdf {

core::Result<Jbig2SymbolDictionary> DecodeJbig2SymbolDictionary(std::span<const std::uint8_t>,
                                                                std::span<const Jbig2Bitmap>, std::uint64_t,
                                                                const Jbig2SymbolDictionary*) {
  return core::MakeErrorResult(core::Unsupported, "JBIG2 symbol dictionaries are not built yet");
}

core::Result<Jbig2SymbolDictionary> DecodeJbig2HuffmanSymbolDictionary(std::span<const std::uint8_t>,
                                                                       std::span<const Jbig2Bitmap>, std::uint64_t,
                                                                       std::span<const Jbig2HuffmanTable* const>) {
  return core::MakeErrorResult(core::Unsupported, "JBIG2 symbol dictionaries are not built yet");
}

}  // namespace nxpdf::pdf
