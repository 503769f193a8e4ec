#include "base/digest.h"

#include <openssl/evp.h>

#include <memory>

namespace nxpdf::pdf {

namespace {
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

struct MdContextFree {
  void operator()(EVP_MD_CTX* context) const noexcept { EVP_MD_CTX_free(context); }
};
}  // namespace

core::Result<std::vector<std::uint8_t>> ComputeDigest(int kind, std::span<const std::uint8_t> data) {
  return DigestOfParts(kind, std::span<const std::span<const std::uint8_t>>(&data, 1));
}

// The parts are fed to the hash one after another rather than joined first:
// some callers hash a whole font program and should not copy it to do so.
core::Result<std::vector<std::uint8_t>> DigestOfParts(int kind,
                                                      std::span<const std::span<const std::uint8_t>> parts) {
  const EVP_MD* md = DigestFor(kind);
  if (md == nullptr) return core::MakeErrorResult(core::Internal, "Requested digest is unavailable");
  const int size = EVP_MD_get_size(md);
  if (size <= 0) return core::MakeErrorResult(core::Internal, "OpenSSL returned an invalid digest size");
  std::unique_ptr<EVP_MD_CTX, MdContextFree> context(EVP_MD_CTX_new());
  bool ok = context != nullptr && EVP_DigestInit_ex(context.get(), md, nullptr) == 1;
  for (std::size_t i = 0; ok && i < parts.size(); ++i) {
    if (!parts[i].empty()) ok = EVP_DigestUpdate(context.get(), parts[i].data(), parts[i].size()) == 1;
  }
  std::vector<std::uint8_t> out(static_cast<std::size_t>(size));
  unsigned int written = 0;
  if (!ok || EVP_DigestFinal_ex(context.get(), out.data(), &written) != 1 ||
      written != static_cast<unsigned int>(size)) {
    return core::MakeErrorResult(core::Internal, "Digest calculation failed");
  }
  return core::MakeValueResult(std::move(out));
}

}  // namespace nxpdf::pdf
