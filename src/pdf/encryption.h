// Decryption of encrypted PDFs (ISO 32000-1 and ISO 32000-2, section 7.6):
// the encryption dictionary is handed to OpenSecurityHandler once while a
// document opens; it authenticates the caller (password or PKCS#12
// credential) and returns the document's EncryptionSettings. Every indirect
// object read from the file afterwards goes through DecryptObject.
//
// Typical use by the document:
//   auto settings = OpenSecurityHandler(encrypt_dict, first_id, password,
//                                       pkcs12_der, pkcs12_password);
//   ...
//   auto plain = DecryptObject(*settings, parsed, number, generation,
//                              /*raw_data=*/is_unencrypted_metadata, resolver);
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "pdf/crypto.h"
#include "syntax/object.h"

namespace nxpdf::pdf {

enum CryptMethod : std::uint32_t {
  kCryptNone = 0,    // "Identity" and CFM "None": data passes unchanged
  kCryptRc4 = 1,     // CFM "V2"
  kCryptAes128 = 2,  // CFM "AESV2", CBC
  kCryptAes256 = 3,  // CFM "AESV3", CBC
};

// One crypt filter as resolved when the document is opened.
struct CryptFilter {
  std::uint32_t method = kCryptNone;
  // 5..16 for RC4, 16 for AES-128, 32 for AES-256, 0 for none.
  std::uint64_t key_length = 0;
  // The filter's own key (public-key "adbe.pkcs7.s5" filters); empty means
  // the file key applies.
  SecretBytes key;
};

// Who proved the right to open the document.
enum class Authentication : std::uint8_t {
  kNone = 0,
  kOwnerPassword = 1,
  kUserPassword = 2,
  kCertificate = 3,
};

// The decryption state of one document. Key bytes are wiped when the
// record (or a buffer it held) is released.
struct EncryptionSettings {
  std::uint32_t revision = 0;
  bool encrypt_metadata = true;
  CryptFilter string_filter;
  CryptFilter stream_filter;
  CryptFilter embedded_file_filter;
  std::map<std::string, CryptFilter, std::less<>> named_filters;
  SecretBytes file_key;
  // Which credential opened the document, and the access permissions that
  // apply to it (the standard handler's P; the permission bytes of the
  // public-key recipient entries). Empty permissions grant everything.
  Authentication authenticated_by = Authentication::kNone;
  std::optional<std::uint32_t> permissions;

  EncryptionSettings() = default;
  EncryptionSettings(const EncryptionSettings&) = default;
  EncryptionSettings& operator=(const EncryptionSettings&) = default;
  // A move leaves the source with no named filters and no keys.
  EncryptionSettings(EncryptionSettings&& other) noexcept;
  EncryptionSettings& operator=(EncryptionSettings&& other) noexcept;
  ~EncryptionSettings() = default;
};

// Resolves an indirect reference (a document's reference chain); may be
// empty, in which case indirect values inside encrypted objects fail.
using ObjectResolver = std::function<core::Result<const Object*>(const Object&)>;

// The permission bit (ISO 32000-1, table 22, bit 5) that allows copying or
// otherwise extracting text and graphics.
inline constexpr std::uint32_t kPermissionExtractContent = 1u << 4;

// Chooses the handler named by /Filter ("Standard" or "Adobe.PubSec") and
// authenticates. `first_file_id` is the first entry of the trailer's /ID
// when it is a string (else empty); `password` is the document password;
// `pkcs12` and `pkcs12_password` are the DER client credential and its
// password. All spans are only read during the call.
//
// Besides the handlers' own failures, a document opened only with its user
// password (or a certificate) whose permissions forbid extracting content
// is refused with code 3 (IncorrectPassword).
core::Result<EncryptionSettings> OpenSecurityHandler(const Object& encryption_dictionary,
                                                     std::span<const std::uint8_t> first_file_id,
                                                     std::span<const std::uint8_t> password,
                                                     std::span<const std::uint8_t> pkcs12,
                                                     std::span<const std::uint8_t> pkcs12_password);

// A decrypted copy of an indirect object loaded from the file. With
// `raw_data` a stream's data is copied undecrypted (its dictionary is still
// decrypted): the catalog's /Metadata stream when metadata is not encrypted.
// Crypt filters named by a stream are applied and removed from its /Filter.
core::Result<Object> DecryptObject(const EncryptionSettings& settings, const Object& object,
                                   std::uint32_t object_number, std::uint16_t generation, bool raw_data,
                                   ObjectResolver resolver);

// The bytes of one string or stream decrypted with one filter.
core::Result<std::vector<std::uint8_t>> DecryptWithCryptFilter(const EncryptionSettings& settings,
                                                               const CryptFilter& filter,
                                                               std::span<const std::uint8_t> data,
                                                               std::uint32_t object_number, std::uint16_t generation);

// The value itself, or what the resolver returns for an indirect reference.
// `what` names the value in messages.
core::Result<const Object*> ResolveDirectValue(const ObjectResolver& resolver, const Object& value,
                                               std::string_view what);

// The crypt filter named by a Crypt filter's decode parameters ("Identity"
// when /Name is absent).
core::Result<std::string> ReadCryptFilterName(const ObjectResolver& resolver, const PdfDictionary& decode_parameters);

// Helpers shared by the security handlers.

// The crypt filter named by an entry such as /StmF or /StrF; a missing or
// non-name entry names "Identity".
std::string CryptFilterNameEntry(const PdfDictionary& dictionary, std::string_view key);

// An optional integer entry: `fallback` when absent, error 2 with `message`
// when present but not an integer.
core::Result<std::int64_t> ReadIntegerEntry(const PdfDictionary& dictionary, std::string_view key,
                                            std::int64_t fallback, const char* message);

}  // namespace nxpdf::pdf
