/*
 * Clears the held buffer with Wipe before move assignment or Assign puts new content in its place.
 */
#include "base/secret.h"

#include <openssl/crypto.h>

#include <cstring>
#include <new>

namespace nxpdf::core {

SecretBytes& SecretBytes::operator=(SecretBytes&& other) noexcept {
  if (this != &other) {
    Wipe();
    data_ = other.data_;
    size_ = other.size_;
    other.data_ = nullptr;
    other.size_ = 0;
  }
  return *this;
}

void SecretBytes::Assign(const void* data, std::size_t size) {
  Wipe();
  if (size == 0) return;
  // Wipe has left the object empty and size_ is set last, so a throwing allocation leaves null and
  // 0.
  data_ = new std::uint8_t[size];
  std::memcpy(data_, data, size);
  size_ = size;
}

void SecretBytes::Wipe() noexcept {
  if (data_ != nullptr) {
    // OPENSSL_cleanse cannot be optimised away like a memset before delete.
    OPENSSL_cleanse(data_, size_);
    delete[] data_;
  }
  data_ = nullptr;
  size_ = 0;
}

}  // namespace nxpdf::core
