// Message digests over OpenSSL: the engine's one way to hash bytes.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "base/result.h"

namespace nxpdf::pdf {

enum DigestKind : int {
  DigestMd5 = 0,
  DigestSha1 = 1,
  DigestSha256 = 2,
  DigestSha384 = 3,
  DigestSha512 = 4,
};

// The digest of one byte span (16, 20, 32, 48 or 64 bytes by kind).
core::Result<std::vector<std::uint8_t>> ComputeDigest(int kind, std::span<const std::uint8_t> data);

// The digest of the concatenation of several byte spans.
core::Result<std::vector<std::uint8_t>> DigestOfParts(int kind,
                                                      std::span<const std::span<const std::uint8_t>> parts);

// A digest of bytes fed as they come, for data never held whole.
class DigestStream {
 public:
  explicit DigestStream(int kind);
  ~DigestStream();
  DigestStream(const DigestStream&) = delete;
  DigestStream& operator=(const DigestStream&) = delete;
  void Update(std::span<const std::uint8_t> data);
  // The digest of all that was fed; once only.
  core::Result<std::vector<std::uint8_t>> Finish();

 private:
  struct Context;
  std::unique_ptr<Context> context_;
};

}  // namespace nxpdf::pdf
