// The standard security handler (ISO 32000-1 section 7.6.3, ISO 32000-2
// section 7.6.4): revisions 2 to 4 with RC4 and MD5, revisions 5 and 6 with
// AES-256, opened with either the owner or the user password.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "pdf/encryption.h"
#include "syntax/object.h"

namespace nxpdf::pdf {

core::Result<EncryptionSettings> OpenStandardHandler(const Object& encryption_dictionary, std::int64_t version,
                                                     std::span<const std::uint8_t> first_file_id,
                                                     std::span<const std::uint8_t> password);

core::Result<CryptFilter> ReadStandardCryptFilter(const PdfDictionary& encryption_dictionary,
                                                  std::string_view filter_name);

// At most two byte strings to try: the password cut to 127 bytes, then its
// Latin-1 form (revisions 2 to 4) or its UTF-8 form (revisions 5 and 6)
// when that differs.
std::vector<SecretBytes> CollectPasswordCandidates(std::span<const std::uint8_t> password, bool aes256_revision);

std::optional<std::vector<std::uint8_t>> Utf8ToLatin1(std::span<const std::uint8_t> bytes);
std::vector<std::uint8_t> Latin1ToUtf8(std::span<const std::uint8_t> bytes);

// ISO 32000-1 Algorithm 2. `leave_out_metadata` drops the four 0xFF bytes
// that revision 4 adds when metadata is not encrypted.
core::Result<SecretBytes> ComputeLegacyFileKey(std::span<const std::uint8_t> password,
                                               std::span<const std::uint8_t> owner_entry, std::int64_t permissions,
                                               std::span<const std::uint8_t> first_file_id, std::int64_t revision,
                                               std::size_t key_length, bool encrypt_metadata, bool leave_out_metadata);

// ISO 32000-1 Algorithms 4 and 5.
bool CheckLegacyUserPassword(std::span<const std::uint8_t> user_entry, std::span<const std::uint8_t> key,
                             std::span<const std::uint8_t> first_file_id, std::int64_t revision);

// ISO 32000-1 Algorithm 7: the padded user password hidden in /O.
core::Result<SecretBytes> DeriveUserPasswordFromOwner(std::span<const std::uint8_t> owner_password,
                                                      std::span<const std::uint8_t> owner_entry, std::int64_t revision,
                                                      std::size_t key_length);

struct Aes256Unlock {
  SecretBytes file_key;
  bool encrypt_metadata = true;
};

// ISO 32000-2 Algorithm 2.A for one candidate in one role.
core::Result<Aes256Unlock> CheckAes256Password(const PdfDictionary& encryption_dictionary, std::int64_t revision,
                                               std::span<const std::uint8_t> password, bool as_owner);

// ISO 32000-2 Algorithm 2.B. `extra` is empty or the 48 bytes of /U.
core::Result<SecretBytes> HashAes256Password(std::span<const std::uint8_t> password, std::span<const std::uint8_t> salt,
                                             std::span<const std::uint8_t> extra);

}  // namespace nxpdf::pdf
