// Secret bytes (passwords, private-key credentials): one heap copy that is
// wiped when it is replaced or destroyed. Copying is not allowed, so a
// secret cannot multiply by accident; moving hands over the buffer itself.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace nxpdf::core {

class SecretBytes {
 public:
  SecretBytes() = default;
  SecretBytes(const void* data, std::size_t size) { Assign(data, size); }
  SecretBytes(const SecretBytes&) = delete;
  SecretBytes& operator=(const SecretBytes&) = delete;
  SecretBytes(SecretBytes&& other) noexcept : data_(other.data_), size_(other.size_) {
    other.data_ = nullptr;
    other.size_ = 0;
  }
  SecretBytes& operator=(SecretBytes&& other) noexcept;
  ~SecretBytes() { Wipe(); }

  // Wipes the old content, then copies the new. Throws std::bad_alloc.
  void Assign(const void* data, std::size_t size);
  // Wipes and releases the content.
  void Wipe() noexcept;

  bool empty() const { return size_ == 0; }
  std::size_t size() const { return size_; }
  std::span<const std::uint8_t> bytes() const { return {data_, size_}; }
  // The bytes as text (passwords); not NUL-terminated.
  std::string_view view() const {
    return {reinterpret_cast<const char*>(data_), size_};
  }

 private:
  std::uint8_t* data_ = nullptr;
  std::size_t size_ = 0;
};

}  // namespace nxpdf::core
