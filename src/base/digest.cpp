/*
 * Hashes bytes through OpenSSL's EVP interface, with DigestStream doing the work for both free
 * functions. ComputeDigest wraps its span as a list of one for DigestOfParts, which feeds a stream
 * and finishes it. Errors in the constructor or in Update are not reported there; they stay in the
 * context as a null md or a false ok until Finish turns them into an error result.
 */
#include "base/digest.h"

#include <openssl/evp.h>

#include <memory>

namespace nxpdf::pdf {

namespace {
// The EVP_MD objects belong to OpenSSL and are not freed here; an unknown kind gives null.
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
  DigestStream digest(kind);
  for (const std::span<const std::uint8_t> part : parts) digest.Update(part);
  return digest.Finish();
}

// Defined here so that the header needs no OpenSSL types. ok is true only while the hash can take
// more data.
struct DigestStream::Context {
  const EVP_MD* md = nullptr;
  std::unique_ptr<EVP_MD_CTX, MdContextFree> context;
  bool ok = false;
};

DigestStream::DigestStream(int kind) : context_(std::make_unique<Context>()) {
  context_->md = DigestFor(kind);
  // ok stays false, so Update does nothing and Finish reports the digest as unavailable.
  if (context_->md == nullptr) return;
  context_->context.reset(EVP_MD_CTX_new());
  context_->ok = context_->context != nullptr && EVP_DigestInit_ex(context_->context.get(), context_->md, nullptr) == 1;
}

// Must stay in this file: unique_ptr can delete Context only where its type is complete.
DigestStream::~DigestStream() = default;

void DigestStream::Update(std::span<const std::uint8_t> data) {
  if (context_->ok && !data.empty()) {
    // One failed update clears ok, and later data is skipped.
    context_->ok = EVP_DigestUpdate(context_->context.get(), data.data(), data.size()) == 1;
  }
}

core::Result<std::vector<std::uint8_t>> DigestStream::Finish() {
  if (context_->md == nullptr) return core::MakeErrorResult(core::Internal, "Requested digest is unavailable");
  const int size = EVP_MD_get_size(context_->md);
  if (size <= 0) return core::MakeErrorResult(core::Internal, "OpenSSL returned an invalid digest size");
  std::vector<std::uint8_t> out(static_cast<std::size_t>(size));
  unsigned int written = 0;
  if (!context_->ok || EVP_DigestFinal_ex(context_->context.get(), out.data(), &written) != 1 ||
      written != static_cast<unsigned int>(size)) {
    context_->ok = false;
    return core::MakeErrorResult(core::Internal, "Digest calculation failed");
  }
  // The context is finalised and cannot be used again; clearing ok makes a second Finish fail and
  // a later Update do nothing.
  context_->ok = false;
  return core::MakeValueResult(std::move(out));
}

}  // namespace nxpdf::pdf
