/*
 * Computes message digests with OpenSSL, over one span or over several parts taken as one. The
 * multi-part form joins its input and passes it to the single-span form, so both report an unknown
 * kind or a failed calculation in the same way.
 */
#include "pdf/digest.h"

#include <openssl/evp.h>

#include <limits>

namespace nxpdf::pdf {

namespace {
// An unknown kind gives null, which ComputeDigest reports as an Internal error.
const EVP_MD* DigestFor(int kind) {
  switch (kind) {
    case DigestMd5: return EVP_md5();
    case DigestSha1: return EVP_sha1();
    case DigestSha256: return EVP_sha256();
    case DigestSha384: return EVP_sha384();
    case DigestSha512: return EVP_sha512();
    default: return nullptr;
  }
}
}  // namespace

core::Result<std::vector<std::uint8_t>> ComputeDigest(int kind, std::span<const std::uint8_t> data) {
  const EVP_MD* md = DigestFor(kind);
  if (md == nullptr) return core::MakeErrorResult(core::Internal, "Requested digest is unavailable");
  const int size = EVP_MD_get_size(md);
  if (size <= 0) return core::MakeErrorResult(core::Internal, "OpenSSL returned an invalid digest size");
  std::vector<std::uint8_t> out(static_cast<std::size_t>(size));
  unsigned int written = 0;
  // EVP_Digest wants a non-null pointer even for no bytes.
  static const std::uint8_t kEmpty = 0;
  const std::uint8_t* in = data.empty() ? &kEmpty : data.data();
  // The written length must match the announced size, 32 bytes for SHA-256, so a short digest is
  // never returned.
  if (EVP_Digest(in, data.size(), out.data(), &written, md, nullptr) != 1 ||
      written != static_cast<unsigned int>(size)) {
    return core::MakeErrorResult(core::Internal, "Digest calculation failed");
  }
  return core::MakeValueResult(std::move(out));
}

// Part boundaries do not affect the result: "ab" and "c" hash like "abc". No parts at all give the
// digest of empty input.
core::Result<std::vector<std::uint8_t>> DigestOfParts(int kind,
                                                      std::span<const std::span<const std::uint8_t>> parts) {
  std::size_t total = 0;
  for (const auto& part : parts) {
    // Subtracting from the maximum avoids the overflow that adding first could cause.
    if (part.size() > std::numeric_limits<std::size_t>::max() - total) {
      return core::MakeErrorResult(core::LimitExceeded, "Digest input is too large");
    }
    total += part.size();
  }
  std::vector<std::uint8_t> joined;
  joined.reserve(total);
  for (const auto& part : parts) joined.insert(joined.end(), part.begin(), part.end());
  return ComputeDigest(kind, joined);
}

}  // namespace nxpdf::pdf
