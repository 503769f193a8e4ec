// The public-key security handler (ISO 32000-1 section 7.6.5): documents
// encrypted for a list of certificates, opened with a PKCS#12 credential.
// SubFilters "adbe.pkcs7.s3", "adbe.pkcs7.s4" and "adbe.pkcs7.s5".
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "pdf/encryption.h"
#include "syntax/object.h"

namespace nxpdf::pdf {

// Opens PKCS#7 EnvelopedData recipient entries with the private key of one
// credential. Copies share the key; an empty decryptor rejects everything.
class Pkcs7RecipientDecryptor {
 public:
  struct State;

  Pkcs7RecipientDecryptor() = default;
  explicit Pkcs7RecipientDecryptor(std::shared_ptr<const State> state) : state_(std::move(state)) {}

  // The plaintext of one envelope, at most `max_plaintext` bytes.
  core::Result<std::vector<std::uint8_t>> DecryptRecipientEnvelope(std::span<const std::uint8_t> envelope,
                                                                   std::size_t max_plaintext) const;

 private:
  std::shared_ptr<const State> state_;
};

// Unlocks a DER PKCS#12 credential. Files protected with the older
// algorithms (RC2-40, 3DES) open too: they are read in a library context of
// their own that has OpenSSL's legacy provider loaded.
core::Result<Pkcs7RecipientDecryptor> LoadPkcs12Credential(std::span<const std::uint8_t> der,
                                                           std::span<const std::uint8_t> password);

// The recipient entries of the document or of one crypt filter: spans into
// the strings of the encryption dictionary.
struct RecipientList {
  std::vector<std::span<const std::uint8_t>> entries;
  bool array_form = false;
  std::size_t total_bytes = 0;
};

inline constexpr std::size_t kMaxRecipientEntries = 64;
inline constexpr std::size_t kMaxRecipientBytes = 16777216;

core::Result<RecipientList> ReadRecipients(const Object* recipients, bool array_required);
core::Result<void> AddRecipient(RecipientList& list, const PdfBytes& entry);

// A derived key together with the permissions of the entry that opened
// (array form only: the four bytes after the seed, most significant first).
struct PublicKeyDerivation {
  SecretBytes key;
  std::optional<std::uint32_t> permissions;
};

core::Result<PublicKeyDerivation> DerivePublicKeyFileKey(const RecipientList& recipients,
                                                         const Pkcs7RecipientDecryptor& decryptor,
                                                         std::size_t key_length, bool encrypt_metadata);

struct PublicKeyCryptFilter {
  CryptFilter filter;
  std::optional<std::uint32_t> permissions;
};

core::Result<PublicKeyCryptFilter> ReadPublicKeyCryptFilter(const PdfDictionary& crypt_filters,
                                                            const Pkcs7RecipientDecryptor& decryptor,
                                                            std::string_view filter_name, bool array_required);

core::Result<EncryptionSettings> OpenPublicKeyHandler(const Object& encryption_dictionary, std::int64_t version,
                                                      std::span<const std::uint8_t> pkcs12,
                                                      std::span<const std::uint8_t> pkcs12_password);

}  // namespace nxpdf::pdf
