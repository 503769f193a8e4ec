/*
 * Runs AES through OpenSSL's EVP interface and RC4 by hand, and wipes or compares sensitive bytes.
 * The AES entry points pick a cipher from the key length and hand it to one shared routine, which
 * checks the parameters, runs the cipher and reports errors as results. RC4 has no error result.
 */
#include "pdf/crypto.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>

#include <array>
#include <memory>

namespace nxpdf::pdf {

// Null or zero-sized input is skipped, so an empty vector, whose data pointer may be null, can be
// passed.
void WipeBytes(void* data, std::size_t size) noexcept {
  if (data != nullptr && size != 0) OPENSSL_cleanse(data, size);
}

namespace {

// Lets a unique_ptr release the context on each early return of RunEvpCipher.
struct CipherContextFree {
  void operator()(EVP_CIPHER_CTX* ctx) const noexcept { EVP_CIPHER_CTX_free(ctx); }
};

// Null for another key length is not an error yet: RunEvpCipher turns it into InvalidArgument.
const EVP_CIPHER* CbcCipherFor(std::size_t key_size) {
  switch (key_size) {
    case 16: return EVP_aes_128_cbc();
    case 24: return EVP_aes_192_cbc();
    case 32: return EVP_aes_256_cbc();
    default: return nullptr;
  }
}

const EVP_CIPHER* EcbCipherFor(std::size_t key_size) {
  switch (key_size) {
    case 16: return EVP_aes_128_ecb();
    case 24: return EVP_aes_192_ecb();
    case 32: return EVP_aes_256_ecb();
    default: return nullptr;
  }
}

// The largest 32-bit signed int. EVP update calls take the length as an int, so a longer input
// could not be passed in one call.
constexpr std::size_t kMaxCipherInput = 2147483647;

}  // namespace

// The key length is not compared with the cipher here, so a direct caller must pass a key of the
// size the cipher expects.
core::Result<std::vector<std::uint8_t>> RunEvpCipher(const EVP_CIPHER* cipher, bool encrypt,
                                                     std::span<const std::uint8_t> key,
                                                     std::span<const std::uint8_t> iv,
                                                     std::span<const std::uint8_t> input, bool padding) {
  if (cipher == nullptr || input.size() > kMaxCipherInput) {
    return core::MakeErrorResult(core::InvalidArgument, "Invalid AES parameters");
  }
  const int iv_length = EVP_CIPHER_get_iv_length(cipher);
  // CBC needs exactly 16 bytes, ECB reports a length of 0 and so accepts only an empty IV.
  if (iv_length < 0 || iv.size() != static_cast<std::size_t>(iv_length)) {
    return core::MakeErrorResult(core::InvalidArgument, "Invalid AES IV length");
  }
  std::unique_ptr<EVP_CIPHER_CTX, CipherContextFree> ctx(EVP_CIPHER_CTX_new());
  if (!ctx) return core::MakeErrorResult(core::Internal, "Unable to allocate an AES context");

  const unsigned char* iv_ptr = iv.empty() ? nullptr : iv.data();
  const int init = encrypt ? EVP_EncryptInit_ex(ctx.get(), cipher, nullptr, key.data(), iv_ptr)
                           : EVP_DecryptInit_ex(ctx.get(), cipher, nullptr, key.data(), iv_ptr);
  if (init != 1 || EVP_CIPHER_CTX_set_padding(ctx.get(), padding ? 1 : 0) != 1) {
    return core::MakeErrorResult(core::Internal, "Unable to initialize AES");
  }
  const int block_size = EVP_CIPHER_get_block_size(cipher);
  if (block_size <= 0) return core::MakeErrorResult(core::Internal, "OpenSSL returned an invalid AES block size");

  // One spare block leaves room for padding: 16 bytes encrypted with padding become 32.
  std::vector<std::uint8_t> output(input.size() + static_cast<std::size_t>(block_size));
  // OpenSSL wants a non-null input pointer even for no bytes.
  static const std::uint8_t kEmpty = 0;
  const std::uint8_t* in = input.empty() ? &kEmpty : input.data();
  int written = 0;
  const int update = encrypt
                         ? EVP_EncryptUpdate(ctx.get(), output.data(), &written, in, static_cast<int>(input.size()))
                         : EVP_DecryptUpdate(ctx.get(), output.data(), &written, in, static_cast<int>(input.size()));
  if (update != 1 || written < 0) return core::MakeErrorResult(core::MalformedPdf, "AES block processing failed");
  int final_written = 0;
  // Final continues where update stopped. Decrypting 32 padded bytes, update writes 16 and holds
  // the last block back; final checks its padding and adds 0 to 15 bytes.
  const int final = encrypt ? EVP_EncryptFinal_ex(ctx.get(), output.data() + written, &final_written)
                            : EVP_DecryptFinal_ex(ctx.get(), output.data() + written, &final_written);
  // Without padding, this is where an input that is not a whole number of blocks fails. Update may
  // already have written decrypted bytes, so the buffer is wiped before it is released.
  if (final != 1 || final_written < 0) {
    WipeBytes(output);
    return core::MakeErrorResult(core::MalformedPdf, padding ? "Invalid AES padding" : "Invalid AES block data");
  }
  // Cuts the buffer to what was really written: 10 bytes encrypted with padding allocate 26 and
  // keep 16.
  output.resize(static_cast<std::size_t>(written) + static_cast<std::size_t>(final_written));
  return core::MakeValueResult(std::move(output));
}

core::Result<std::vector<std::uint8_t>> AesCbcDecrypt(std::span<const std::uint8_t> key,
                                                      std::span<const std::uint8_t> iv,
                                                      std::span<const std::uint8_t> input, bool padding) {
  return RunEvpCipher(CbcCipherFor(key.size()), false, key, iv, input, padding);
}

core::Result<std::vector<std::uint8_t>> AesCbcEncrypt(std::span<const std::uint8_t> key,
                                                      std::span<const std::uint8_t> iv,
                                                      std::span<const std::uint8_t> input, bool padding) {
  return RunEvpCipher(CbcCipherFor(key.size()), true, key, iv, input, padding);
}

core::Result<std::vector<std::uint8_t>> AesEcbDecrypt(std::span<const std::uint8_t> key,
                                                      std::span<const std::uint8_t> input) {
  return RunEvpCipher(EcbCipherFor(key.size()), false, key, {}, input, false);
}

bool ConstantTimeEqual(std::span<const std::uint8_t> a, std::span<const std::uint8_t> b) noexcept {
  if (a.size() != b.size()) return false;
  // Two empty spans are equal; returning here keeps their possibly null pointers away from
  // CRYPTO_memcmp.
  if (a.empty()) return true;
  return CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}

// Each call sets up a new state from the key, so the keystream starts again and one message must
// be passed whole, not in pieces.
std::vector<std::uint8_t> Rc4Transform(std::span<const std::uint8_t> key, std::span<const std::uint8_t> data) {
  std::vector<std::uint8_t> out;
  if (key.empty()) return out;
  std::array<std::uint8_t, 256> state;
  for (std::size_t i = 0; i < state.size(); ++i) state[i] = static_cast<std::uint8_t>(i);
  std::uint8_t j = 0;
  for (std::size_t i = 0; i < state.size(); ++i) {
    // The key repeats over the 256 steps: with a 5-byte key, step 7 uses key[2]. The casts keep
    // the sums modulo 256, which keeps each index inside the table.
    j = static_cast<std::uint8_t>(j + state[i] + key[i % key.size()]);
    std::swap(state[i], state[j]);
  }
  out.resize(data.size());
  std::uint8_t x = 0;
  std::uint8_t y = 0;
  for (std::size_t n = 0; n < data.size(); ++n) {
    // Incremented before use, so the first output byte starts from state[1]; after 255 it wraps to
    // 0.
    x = static_cast<std::uint8_t>(x + 1);
    y = static_cast<std::uint8_t>(y + state[x]);
    std::swap(state[x], state[y]);
    out[n] = data[n] ^ state[static_cast<std::uint8_t>(state[x] + state[y])];
  }
  // The table is derived from the key, so it is cleared before the stack memory is reused.
  WipeBytes(state.data(), state.size());
  return out;
}

}  // namespace nxpdf::pdf
