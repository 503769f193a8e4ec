/*
 * Checks the digest functions against fixed answers. One short message is hashed with each of five
 * kinds and compared as lowercase hex, a kind outside that set has to come back as an error
 * result, and a message given in pieces has to hash like the same message given whole.
 */
#include "base/digest.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "support/pdf_objects.h"

namespace nxpdf {
namespace {

// The span borrows the characters and takes its length from the view, so Bytes("abc") is 3 bytes
// without the closing NUL.
std::span<const std::uint8_t> Bytes(std::string_view s) {
  return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

// Known answers for "abc" (RFC 1321, FIPS 180-4).
TEST(Digest, KnownAnswersForEveryKind) {
  struct Case {
    int kind;
    const char* hex;
  } cases[] = {
      {pdf::DigestMd5, "900150983cd24fb0d6963f7d28e17f72"},
      {pdf::DigestSha1, "a9993e364706816aba3e25717850c26c9cd0d89d"},
      {pdf::DigestSha256, "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
      {pdf::DigestSha384,
       "cb00753f45a35e8bb5a03d699ac65007272c32ab0eded1631a8b605a43ff5bed8086072ba1e7cc2358baeca134c825a7"},
      {pdf::DigestSha512,
       "ddaf35a193617abacc417349ae20413112e6fa4e89a97ea20a9eeee64b55d39a2192992a274fc1a836ba3c23a3feebbd"
       "454d4423643ce80e2a9ac94fa54ca49f"},
  };
  for (const auto& c : cases) {
    auto r = pdf::ComputeDigest(c.kind, Bytes("abc"));
    ASSERT_TRUE(r.has_value()) << c.kind;
    EXPECT_EQ(test::HexDigits(*r), c.hex) << c.kind;
  }
  auto bad = pdf::ComputeDigest(7, Bytes("abc"));
  EXPECT_EQ(bad.code(), core::Internal);
  EXPECT_EQ(bad.message(), "Requested digest is unavailable");
}

TEST(Digest, PartsEqualTheirConcatenation) {
  // The empty middle part must add nothing: "a", "" and "bc" feed the same 3 bytes as "abc".
  std::span<const std::uint8_t> parts[] = {Bytes("a"), Bytes(""), Bytes("bc")};
  auto joined = pdf::DigestOfParts(pdf::DigestSha256, parts);
  auto whole = pdf::ComputeDigest(pdf::DigestSha256, Bytes("abc"));
  EXPECT_EQ(*joined, *whole);
}

}  // namespace
}  // namespace nxpdf
