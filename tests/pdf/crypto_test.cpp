/*
 * Checks RC4, AES and the byte comparison against published vectors, then against round trips and
 * bad input. Hex turns the vectors into bytes, and HexDigits turns results back into text so that
 * a mismatch prints readably. The AES functions return a Result whose error code and message are
 * part of what is tested, while RC4 returns plain bytes. The last argument of the CBC functions
 * switches padding on or off.
 */
#include "pdf/crypto.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/pdf_objects.h"

namespace {

using nxpdf::pdf::AesCbcDecrypt;
using nxpdf::pdf::AesCbcEncrypt;
using nxpdf::pdf::AesEcbDecrypt;
using nxpdf::pdf::ConstantTimeEqual;
using nxpdf::pdf::Rc4Transform;
using nxpdf::test::HexDigits;
using Bytes = std::vector<std::uint8_t>;

Bytes Hex(std::string_view hex) {
  Bytes out;
  // Reads two digits at a time. The bound i + 1 leaves out an unpaired last digit, so "abc" gives
  // the single byte 0xAB, and empty text gives no bytes.
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
    out.push_back(static_cast<std::uint8_t>(std::stoi(std::string(hex.substr(i, 2)), nullptr, 16)));
  return out;
}

// RFC 6229 keystreams: RC4 over zero bytes yields the keystream itself.
TEST(Rc4Transform, MatchesRfc6229Keystreams) {
  // The offset counts bytes from the start of the keystream, and each expected string covers 16
  // bytes from there.
  struct Case {
    const char* key;
    std::size_t offset;
    const char* keystream;
  };
  const Case cases[] = {
      {"0102030405", 0, "b2396305f03dc027ccc3524a0a1118a8"},
      {"0102030405", 16, "6982944f18fc82d589c403a47a0d0919"},
      {"0102030405", 240, "28cb1132c96ce286421dcaadb8b69eae"},
      {"0102030405", 256, "1cfcf62b03eddb641d77dfcf7f8d8c93"},
      {"0102030405060708090a0b0c0d0e0f10", 0, "9ac7cc9a609d1ef7b2932899cde41b97"},
      {"0102030405060708090a0b0c0d0e0f10", 16, "5248c4959014126a6e8a84f11d1a9e1c"},
  };
  for (const Case& c : cases) {
    // RC4 cannot seek, so everything before the offset is generated too and only the last 16 bytes
    // are compared. For offset 240 that is 256 bytes, of which 240 are skipped.
    const Bytes zeros(c.offset + 16, 0);
    const Bytes stream = Rc4Transform(Hex(c.key), zeros);
    // Must stop the test on failure: the iterator arithmetic below would leave a shorter buffer.
    ASSERT_EQ(stream.size(), zeros.size());
    EXPECT_EQ(HexDigits(Bytes(stream.begin() + static_cast<std::ptrdiff_t>(c.offset), stream.end())), c.keystream)
        << c.key << " @" << c.offset;
  }
}

TEST(Rc4Transform, IsItsOwnInverseAndEmptyKeyGivesNothing) {
  const Bytes key = {'K', 'e', 'y'};
  const Bytes data = {'P', 'l', 'a', 'i', 'n', 't', 'e', 'x', 't'};
  const Bytes once = Rc4Transform(key, data);
  EXPECT_EQ(HexDigits(once), "bbf316e8d940af0ad3");  // the classic "Key"/"Plaintext" vector
  // Encryption XORs the data with the keystream, so the same key applied again restores it.
  EXPECT_EQ(Rc4Transform(key, once), data);
  // The RC4 key schedule repeats the key over its 256 steps, which is impossible with no key
  // bytes; the result is empty rather than the data unchanged.
  EXPECT_TRUE(Rc4Transform({}, data).empty());
}

// FIPS-197 appendix C: one block under AES-128, -192 and -256.
TEST(AesEcbDecrypt, MatchesFips197) {
  const Bytes plain = Hex("00112233445566778899aabbccddeeff");
  const std::pair<const char*, const char*> cases[] = {
      {"000102030405060708090a0b0c0d0e0f", "69c4e0d86a7b0430d8cdb78070b4c55a"},
      {"000102030405060708090a0b0c0d0e0f1011121314151617", "dda97ca4864cdfe06eaf70a0ec0d7191"},
      {"000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f", "8ea2b7ca516745bfeafc49904b496089"},
  };
  // The key length alone selects the variant: 16, 24 or 32 bytes.
  for (const auto& [key, cipher] : cases) {
    auto out = AesEcbDecrypt(Hex(key), Hex(cipher));
    ASSERT_TRUE(out) << out.message();
    EXPECT_EQ(*out, plain) << key;
  }
}

// NIST SP 800-38A F.2: CBC over two blocks, both directions.
TEST(AesCbc, MatchesSp80038aBothWays) {
  const Bytes iv = Hex("000102030405060708090a0b0c0d0e0f");
  // Two blocks are needed to test chaining. A wrong IV spoils only the first decrypted block,
  // while the second depends on the first cipher block.
  const Bytes plain = Hex("6bc1bee22e409f96e93d7e117393172aae2d8a571e03ac9c9eb76fac45af8e51");
  const std::pair<const char*, const char*> cases[] = {
      {"2b7e151628aed2a6abf7158809cf4f3c", "7649abac8119b246cee98e9b12e9197d5086cb9b507219ee95db113a917678b2"},
      {"8e73b0f7da0e6452c810f32b809079e562f8ead2522c6b7b",
       "4f021db243bc633d7178183a9fa071e8b4d9ada9ad7dedf4e5e738763f69145a"},
      {"603deb1015ca71be2b73aef0857d77811f352c073b6108d72d9810a30914dff4",
       "f58c4c04d6e5f1ba779eabfb5f7bfbd69cfc4e967edb808d679f777bc6702c7d"},
  };
  for (const auto& [key, cipher] : cases) {
    // Padding is off because the vectors have none; with it the 32 bytes would grow to 48 and no
    // longer match.
    auto encrypted = AesCbcEncrypt(Hex(key), iv, plain, false);
    ASSERT_TRUE(encrypted) << encrypted.message();
    EXPECT_EQ(HexDigits(*encrypted), cipher);
    auto decrypted = AesCbcDecrypt(Hex(key), iv, Hex(cipher), false);
    ASSERT_TRUE(decrypted) << decrypted.message();
    EXPECT_EQ(*decrypted, plain);
  }
}

TEST(AesCbc, PaddingRoundTripsAnyLength) {
  const Bytes key(16, 7);
  const Bytes iv(16, 9);
  for (std::size_t length : {0u, 1u, 15u, 16u, 17u, 100u}) {
    const Bytes plain(length, 0x5A);
    auto encrypted = AesCbcEncrypt(key, iv, plain, true);
    ASSERT_TRUE(encrypted);
    // Padding adds 1 to 16 bytes, so a full block is added when the length is already a multiple
    // of 16: 0 gives 16, 15 gives 16, 16 gives 32 and 100 gives 112.
    EXPECT_EQ(encrypted->size(), (length / 16 + 1) * 16);
    auto decrypted = AesCbcDecrypt(key, iv, *encrypted, true);
    ASSERT_TRUE(decrypted) << decrypted.message();
    EXPECT_EQ(*decrypted, plain);
  }
}

TEST(AesCbc, RejectsBadParametersAndData) {
  const Bytes key(16, 1);
  const Bytes iv(16, 2);
  // A block whose last decrypted byte is 0x11: not valid padding.
  Bytes block(16, 0x11);
  auto bad_block = AesCbcEncrypt(key, iv, block, false);
  // Has to come before the table, whose initialisers run the decryptions at once and dereference
  // bad_block.
  ASSERT_TRUE(bad_block);

  struct Case {
    const char* name;
    nxpdf::core::Result<Bytes> result;
    nxpdf::core::ErrorCode code;
    const char* message;
  };
  // Wrong key or IV lengths are the caller's error, InvalidArgument; bad padding or a partial
  // block comes from the file's data and is MalformedPdf.
  const Case cases[] = {
      {"20-byte key", AesCbcDecrypt(Bytes(20, 0), iv, Bytes(16, 0), false), nxpdf::core::InvalidArgument,
       "Invalid AES parameters"},
      {"12-byte iv", AesCbcDecrypt(key, Bytes(12, 0), Bytes(16, 0), false), nxpdf::core::InvalidArgument,
       "Invalid AES IV length"},
      {"ecb with a wrong key", AesEcbDecrypt(Bytes(8, 0), Bytes(16, 0)), nxpdf::core::InvalidArgument,
       "Invalid AES parameters"},
      {"bad padding", AesCbcDecrypt(key, iv, *bad_block, true), nxpdf::core::MalformedPdf, "Invalid AES padding"},
      {"partial block", AesCbcDecrypt(key, iv, Bytes(15, 0), false), nxpdf::core::MalformedPdf,
       "Invalid AES block data"},
  };
  for (const Case& c : cases) {
    ASSERT_FALSE(c.result) << c.name;
    EXPECT_EQ(c.result.code(), c.code) << c.name;
    EXPECT_EQ(c.result.message(), c.message) << c.name;
  }
  // Without padding removal the same block decrypts to its 16 bytes.
  auto raw = AesCbcDecrypt(key, iv, *bad_block, false);
  ASSERT_TRUE(raw);
  EXPECT_EQ(*raw, block);
  // Any 16 bytes are a valid block for AES, and ECB decryption removes no padding, so the size
  // stays 16.
  auto ecb = AesEcbDecrypt(key, Bytes(16, 3));
  ASSERT_TRUE(ecb);
  EXPECT_EQ(ecb->size(), 16u);
}

TEST(ConstantTimeEqual, ComparesLengthAndContent) {
  const Bytes a = {1, 2, 3};
  EXPECT_TRUE(ConstantTimeEqual({}, {}));
  EXPECT_TRUE(ConstantTimeEqual(a, Bytes{1, 2, 3}));
  EXPECT_FALSE(ConstantTimeEqual(a, Bytes{1, 2, 4}));
  // A matching prefix is not enough: the lengths must agree as well, and an empty value equals
  // only another empty one.
  EXPECT_FALSE(ConstantTimeEqual(a, Bytes{1, 2}));
  EXPECT_FALSE(ConstantTimeEqual({}, a));
}

}  // namespace
