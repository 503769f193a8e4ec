#pragma once

// Data protection for the current user: AES-256-GCM under a random key of
// the user's, kept in a 0600 file in a 0700 folder. A protected blob is
//   "NXDP" | version 1 | 12-byte nonce | ciphertext | 16-byte tag
// with the description and the user id as associated data, so a blob made
// under another user's key, or for another user or description, does not
// open.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <sys/types.h>

namespace nxdesk::net {

class DataProtector {
 public:
  // key_file empty: <config folder>/nxpdf/data-protection.key; uid: the
  // account the blobs belong to (the process's own by default).
  explicit DataProtector(std::filesystem::path key_file = {}, uid_t uid = static_cast<uid_t>(-1));

  // The blob, or nullopt when no key can be had or made.
  std::optional<std::string> Protect(std::string_view plain, std::string_view description) const;
  // The plain text, or nullopt for a blob that is not ours.
  std::optional<std::string> Unprotect(std::string_view blob, std::string_view description) const;

  const std::filesystem::path& key_file() const { return keyFile_; }

 private:
  // Reads the key, and makes one when create and there is none.
  std::optional<std::string> Key(bool create) const;
  std::string AssociatedData(std::string_view description) const;

  std::filesystem::path keyFile_;
  uid_t uid_;
};

// Overwrites text with zeros before it is freed.
void Wipe(std::string& text);

}  // namespace nxdesk::net
