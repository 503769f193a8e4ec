#include "fonts/sha256.h"

#include "base/digest.h"

namespace nxpdf::fonts {

core::Result<std::string> Sha256Hex(std::span<const std::uint8_t> bytes) {
  auto digest = pdf::ComputeDigest(pdf::DigestSha256, bytes);
  if (!digest) return core::PropagateError<std::string>(digest);
  static constexpr char kHex[] = "0123456789abcdef";
  std::string text;
  text.reserve(digest->size() * 2);
  for (std::uint8_t b : *digest) {
    text.push_back(kHex[b >> 4]);
    text.push_back(kHex[b & 0x0F]);
  }
  return core::MakeValueResult(std::move(text));
}

}  // namespace nxpdf::fonts
