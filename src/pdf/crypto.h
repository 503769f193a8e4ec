// Cipher primitives over OpenSSL libcrypto (AES in CBC and ECB modes), the
// engine's own RC4, a constant-time comparison and a byte buffer for key
// material that is wiped before its memory is released. Digests live in
// base/digest.h.
#pragma once

#include <openssl/types.h>

#include <cstddef>
#include <cstdint>
#include <limits>
#include <new>
#include <span>
#include <vector>

#include "base/result.h"

namespace nxpdf::pdf {

// Overwrites the bytes with zeros in a way the optimiser cannot drop
// (OPENSSL_cleanse).
void WipeBytes(void* data, std::size_t size) noexcept;
inline void WipeBytes(std::vector<std::uint8_t>& bytes) noexcept { WipeBytes(bytes.data(), bytes.size()); }

// An allocator that wipes every block before handing it back, so that keys
// do not linger in freed heap memory after a buffer grows, moves away or is
// destroyed.
template <typename T>
struct WipingAllocator {
  using value_type = T;
  WipingAllocator() noexcept = default;
  template <typename U>
  WipingAllocator(const WipingAllocator<U>&) noexcept {}  // NOLINT(google-explicit-constructor)
  T* allocate(std::size_t n) {
    if (n > std::numeric_limits<std::size_t>::max() / sizeof(T)) throw std::bad_array_new_length();
    return static_cast<T*>(::operator new(n * sizeof(T)));
  }
  void deallocate(T* p, std::size_t n) noexcept {
    WipeBytes(p, n * sizeof(T));
    ::operator delete(p);
  }
  template <typename U>
  bool operator==(const WipingAllocator<U>&) const noexcept {
    return true;
  }
};

// Key material: file keys, crypt-filter keys.
using SecretBytes = std::vector<std::uint8_t, WipingAllocator<std::uint8_t>>;

inline SecretBytes ToSecretBytes(std::span<const std::uint8_t> bytes) {
  return SecretBytes(bytes.begin(), bytes.end());
}

// The shared core of the AES functions: one EVP context, one update, one
// final. `cipher` is null when the key length fits no AES variant; `iv` is
// empty for ECB.
core::Result<std::vector<std::uint8_t>> RunEvpCipher(const EVP_CIPHER* cipher, bool encrypt,
                                                     std::span<const std::uint8_t> key,
                                                     std::span<const std::uint8_t> iv,
                                                     std::span<const std::uint8_t> input, bool padding);

// AES-128/192/256 (chosen by a 16, 24 or 32-byte key) in CBC mode with a
// 16-byte initialisation vector; `padding` switches PKCS#7 padding.
core::Result<std::vector<std::uint8_t>> AesCbcDecrypt(std::span<const std::uint8_t> key,
                                                      std::span<const std::uint8_t> iv,
                                                      std::span<const std::uint8_t> input, bool padding);
core::Result<std::vector<std::uint8_t>> AesCbcEncrypt(std::span<const std::uint8_t> key,
                                                      std::span<const std::uint8_t> iv,
                                                      std::span<const std::uint8_t> input, bool padding);
// AES in ECB mode, no padding.
core::Result<std::vector<std::uint8_t>> AesEcbDecrypt(std::span<const std::uint8_t> key,
                                                      std::span<const std::uint8_t> input);

// Equal lengths compared with CRYPTO_memcmp: the time taken does not depend
// on where the spans differ.
bool ConstantTimeEqual(std::span<const std::uint8_t> a, std::span<const std::uint8_t> b) noexcept;

// The RC4 stream cipher (its own inverse). An empty key gives an empty
// output whatever the data.
std::vector<std::uint8_t> Rc4Transform(std::span<const std::uint8_t> key, std::span<const std::uint8_t> data);

}  // namespace nxpdf::pdf
