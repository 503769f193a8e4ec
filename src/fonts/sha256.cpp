/*
 * Hashes bytes with SHA-256 and writes the leading digest bytes as hexadecimal text behind an
 * optional prefix; the two public functions differ just in digit case, byte count and prefix.
 */
#include "fonts/sha256.h"

#include <algorithm>

#include "base/digest.h"

namespace nxpdf::fonts {
namespace {

// The digit array has 17 elements because a 16-character literal carries a terminating NUL. The
// prefix in text is kept and extended: with upper-case digits, byte 0xA7 appends A, then 7.
core::Result<std::string> DigestHex(std::span<const std::uint8_t> bytes, const char (&digits)[17], std::size_t count,
                                    std::string text) {
  auto digest = pdf::ComputeDigest(pdf::DigestSha256, bytes);
  if (!digest) return core::PropagateError<std::string>(digest);
  count = std::min(count, digest->size());
  text.reserve(text.size() + count * 2);
  for (std::size_t i = 0; i < count; ++i) {
    text.push_back(digits[(*digest)[i] >> 4]);
    text.push_back(digits[(*digest)[i] & 0x0F]);
  }
  return core::MakeValueResult(std::move(text));
}

}  // namespace

core::Result<std::string> Sha256Hex(std::span<const std::uint8_t> bytes) {
  return DigestHex(bytes, "0123456789abcdef", 32, {});
}

core::Result<std::string> ProgramFamilyAlias(std::string_view tag, std::span<const std::uint8_t> program) {
  return DigestHex(program, "0123456789ABCDEF", 12, std::string(tag));
}

}  // namespace nxpdf::fonts
