/*
 * Turns a public-key encryption dictionary and a PKCS#12 credential into the EncryptionSettings
 * that decrypt the document. OpenPublicKeyHandler unlocks the credential first, then branches on
 * /SubFilter: s3 and s4 derive one RC4 key for the document, s5 derives a key per crypt filter.
 * Both routes go through ReadRecipients and DerivePublicKeyFileKey, which tries envelopes until
 * one opens and hashes its seed with the whole recipient list. Recipient entries are spans into
 * the dictionary's strings, so the dictionary must outlive the derivation. From an envelope,
 * DecryptionFailed means "not for this credential", and the search goes on; other errors end it.
 */
#include "pdf/pubkey_security.h"

#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pkcs12.h>
#include <openssl/pkcs7.h>
#include <openssl/provider.h>
#include <openssl/x509.h>

#include <array>
#include <limits>
#include <string>
#include <utility>

#include "pdf/crypto.h"
#include "base/digest.h"

namespace nxpdf::pdf {

// The unlocked credential. It carries a library context of its own, with the
// legacy provider beside the default one, so that PKCS#12 files and
// envelopes protected with older algorithms (RC2-40 above all) open without
// touching the process-wide OpenSSL configuration.
struct Pkcs7RecipientDecryptor::State {
  // The providers are loaded into this context and the credential is parsed with it, so it has to
  // outlive the other members.
  OSSL_LIB_CTX* library = nullptr;
  OSSL_PROVIDER* default_provider = nullptr;
  OSSL_PROVIDER* legacy_provider = nullptr;
  EVP_PKEY* private_key = nullptr;
  X509* certificate = nullptr;

  // The raw pointers are owned, so a copied State would free them twice; sharing goes through the
  // decryptor's shared_ptr instead.
  State() = default;
  State(const State&) = delete;
  State& operator=(const State&) = delete;
  // Releases in reverse order of creation: the key may still depend on provider code, so key and
  // certificate go first, then the providers, and the context last. The free functions accept null
  // and the unload calls are guarded, so a State abandoned halfway through LoadPkcs12Credential
  // can be destroyed too.
  ~State() {
    EVP_PKEY_free(private_key);  // clears the key's numbers as it frees them
    X509_free(certificate);
    if (legacy_provider != nullptr) OSSL_PROVIDER_unload(legacy_provider);
    if (default_provider != nullptr) OSSL_PROVIDER_unload(default_provider);
    OSSL_LIB_CTX_free(library);
  }
};

namespace {

using ByteSpan = std::span<const std::uint8_t>;

// The d2i functions take the length as a long, which has 32 bits on some platforms; this bound
// keeps the casts below from overflowing.
constexpr std::size_t kMaxDerBytes = 2147483647;
// An envelope's plaintext is a 20-byte seed, followed in the array form by 4 bytes of permissions,
// hence 24.
constexpr std::size_t kSeedBytes = 20;
constexpr std::size_t kSeedWithPermissionsBytes = 24;

struct Pkcs12Free {
  void operator()(PKCS12* p) const noexcept { PKCS12_free(p); }
};
struct Pkcs7Free {
  void operator()(PKCS7* p) const noexcept { PKCS7_free(p); }
};
struct BioFree {
  void operator()(BIO* b) const noexcept { BIO_free(b); }
};

// Callers test the result for null to detect a missing entry.
const PdfDictionary* DictionaryEntry(const PdfDictionary& dictionary, std::string_view key) {
  return AsPdfDictionary(FindPdfDictionaryValue(dictionary, key));
}

// The permissions that apply to what the document shows: every filter that
// decrypts content must allow it.
void NarrowPermissions(std::optional<std::uint32_t>& permissions, std::optional<std::uint32_t> more) {
  // An absent value leaves the set as it is, and the first present one is taken whole. After that
  // only bits set in both survive: 0x0F04 narrowed by 0x0804 gives 0x0804.
  if (!more) return;
  permissions = permissions ? (*permissions & *more) : *more;
}

}  // namespace

// Builds the State step by step and hands it over only when both key and certificate are present.
// The shared_ptr owns whatever has been created so far, so early returns need no cleanup of their
// own beyond the OpenSSL error queue.
core::Result<Pkcs7RecipientDecryptor> LoadPkcs12Credential(std::span<const std::uint8_t> der,
                                                           std::span<const std::uint8_t> password) {
  // PKCS12_parse takes the password as a C string, so a zero byte inside it would silently cut it
  // short; such a password is refused instead.
  bool password_has_zero = false;
  for (const std::uint8_t b : password) password_has_zero |= (b == 0);
  if (der.empty() || der.size() > kMaxDerBytes || password_has_zero) {
    return core::MakeErrorResult(core::InvalidArgument, "Invalid PKCS#12 client credential");
  }
  auto state = std::make_shared<Pkcs7RecipientDecryptor::State>();
  state->library = OSSL_LIB_CTX_new();
  if (state->library == nullptr) {
    return core::MakeErrorResult(core::Internal, "Unable to allocate a PKCS#12 library context");
  }
  state->default_provider = OSSL_PROVIDER_load(state->library, "default");
  // Without the legacy module only modern containers open; that is no
  // reason to refuse those.
  state->legacy_provider = OSSL_PROVIDER_load(state->library, "legacy");
  // A failed provider load leaves entries in the thread's OpenSSL error queue, which later calls
  // could mistake for their own.
  ERR_clear_error();

  // d2i fills a container made in the private context, so that every
  // algorithm PKCS12_parse fetches comes from there.
  PKCS12* raw = PKCS12_init_ex(NID_pkcs7_data, state->library, nullptr);
  if (raw == nullptr) {
    ERR_clear_error();
    return core::MakeErrorResult(core::Internal, "Unable to allocate a PKCS#12 library context");
  }
  // d2i_PKCS12 moves the cursor past what it consumed, which is what the completeness check after
  // it relies on.
  const unsigned char* cursor = der.data();
  if (d2i_PKCS12(&raw, &cursor, static_cast<long>(der.size())) == nullptr) {
    // A failed d2i has already freed the container.
    ERR_clear_error();
    return core::MakeErrorResult(core::InvalidArgument, "Client credential is not a complete DER PKCS#12 container");
  }
  // Ownership is taken only after d2i has succeeded; wrapping the pointer earlier would free it
  // twice on failure.
  std::unique_ptr<PKCS12, Pkcs12Free> container(raw);
  // Bytes left over after the DER structure mean that the input is not exactly one container.
  if (cursor != der.data() + der.size()) {
    ERR_clear_error();
    return core::MakeErrorResult(core::InvalidArgument, "Client credential is not a complete DER PKCS#12 container");
  }

  // The incoming span has no terminator, so the password is copied and a zero appended. An empty
  // password becomes the empty C string, not a null pointer.
  SecretBytes zero_terminated(password.begin(), password.end());
  zero_terminated.push_back(0);
  STACK_OF(X509)* extra_certificates = nullptr;
  const int parsed = PKCS12_parse(container.get(), reinterpret_cast<const char*>(zero_terminated.data()),
                                  &state->private_key, &state->certificate, &extra_certificates);
  // Chain certificates play no part in opening envelopes. They are freed before the result is
  // checked so that neither outcome leaks them.
  if (extra_certificates != nullptr) sk_X509_pop_free(extra_certificates, X509_free);
  if (parsed != 1) {
    ERR_clear_error();
    return core::MakeErrorResult(core::DecryptionFailed,
                                 "Unable to unlock the PKCS#12 client certificate and private key");
  }
  // A container can parse well and still lack a key or a certificate, and PKCS7_decrypt below is
  // given both.
  if (state->private_key == nullptr || state->certificate == nullptr) {
    return core::MakeErrorResult(core::InvalidArgument, "PKCS#12 client credential has no certificate and private key");
  }
  return core::MakeValueResult(Pkcs7RecipientDecryptor(std::move(state)));
}

// Parses one envelope, decrypts it into a memory BIO and returns a copy, wiping the BIO's buffer.
// The error code matters to DerivePublicKeyFileKey: DecryptionFailed lets it try the next entry,
// while MalformedPdf or LimitExceeded ends the search.
core::Result<std::vector<std::uint8_t>> Pkcs7RecipientDecryptor::DecryptRecipientEnvelope(
    std::span<const std::uint8_t> envelope, std::size_t max_plaintext) const {
  // A default-constructed decryptor has no State, so this test must come before state_ is
  // dereferenced.
  if (!state_ || envelope.empty() || max_plaintext == 0 || envelope.size() > kMaxDerBytes) {
    return core::MakeErrorResult(core::MalformedPdf, "Invalid public-key recipient envelope");
  }
  ERR_clear_error();
  const auto not_enveloped = [] {
    ERR_clear_error();
    return core::MakeErrorResult(core::MalformedPdf,
                                 "PDF recipient entry is not a complete PKCS#7 EnvelopedData object");
  };
  // Created in the credential's own library context, so that the ciphers an envelope names are
  // looked up where the legacy provider was loaded.
  PKCS7* raw = PKCS7_new_ex(state_->library, nullptr);
  if (raw == nullptr) return not_enveloped();
  const unsigned char* cursor = envelope.data();
  if (d2i_PKCS7(&raw, &cursor, static_cast<long>(envelope.size())) == nullptr) return not_enveloped();
  // As with the PKCS#12 container, a failed d2i has already released the object, so the smart
  // pointer takes over only here.
  std::unique_ptr<PKCS7, Pkcs7Free> message(raw);
  // The object must fill the entry exactly and be of the enveloped type; signed or plain data is
  // turned away before decryption is attempted.
  if (cursor != envelope.data() + envelope.size() || OBJ_obj2nid(message->type) != NID_pkcs7_enveloped) {
    return not_enveloped();
  }
  std::unique_ptr<BIO, BioFree> plaintext(BIO_new(BIO_s_mem()));
  if (!plaintext) return core::MakeErrorResult(core::Internal, "Unable to allocate a PKCS#7 plaintext buffer");
  // A failure at this point is reported as DecryptionFailed whatever its cause, so an envelope
  // damaged inside its encrypted part is passed over like one meant for another recipient.
  if (PKCS7_decrypt(message.get(), state_->private_key, state_->certificate, plaintext.get(), PKCS7_BINARY) != 1) {
    ERR_clear_error();
    return core::MakeErrorResult(core::DecryptionFailed,
                                 "Client certificate is not a recipient of this PDF crypt filter");
  }
  char* data = nullptr;
  // The pointer refers to the BIO's own buffer, not to a copy, so the BIO must stay alive until
  // the bytes have been copied out and wiped.
  const long length = BIO_get_mem_data(plaintext.get(), &data);
  if (length < 0) return core::MakeErrorResult(core::MalformedPdf, "PKCS#7 recipient plaintext is invalid");
  // The size is known only after decryption, so the limit is applied here and the oversized
  // plaintext is wiped before the error is returned. The negative case is excluded above, which
  // makes the unsigned cast exact.
  if (static_cast<unsigned long>(length) > max_plaintext) {
    WipeBytes(data, static_cast<std::size_t>(length));
    return core::MakeErrorResult(core::LimitExceeded, "PKCS#7 recipient plaintext exceeds the limit");
  }
  std::vector<std::uint8_t> out(reinterpret_cast<const std::uint8_t*>(data),
                                reinterpret_cast<const std::uint8_t*>(data) + length);
  WipeBytes(data, static_cast<std::size_t>(length));
  return core::MakeValueResult(std::move(out));
}

core::Result<void> AddRecipient(RecipientList& list, const PdfBytes& entry) {
  if (entry.empty()) {
    return core::MakeErrorResult(core::MalformedPdf, "Public-key /Recipients entries must be non-empty byte strings");
  }
  // The size is compared with the room left instead of being added first, so the sum cannot
  // overflow. Since total_bytes grows only after this test, the subtraction stays at or above
  // zero: with 16777000 bytes stored, 216 remain and an entry of 217 is refused.
  if (list.entries.size() >= kMaxRecipientEntries || entry.size() > kMaxRecipientBytes - list.total_bytes) {
    return core::MakeErrorResult(core::LimitExceeded, "Public-key /Recipients exceeds the configured safety limit");
  }
  // Stores a view, not a copy: the string object must stay in place for as long as the list is
  // used.
  list.entries.emplace_back(entry);
  list.total_bytes += entry.size();
  return core::MakeValueResult();
}

// Accepts an array of strings or, if array_required is false, a single string. The form is
// remembered in array_form because it later decides the expected plaintext length and whether
// permissions exist.
core::Result<RecipientList> ReadRecipients(const Object* recipients, bool array_required) {
  if (recipients == nullptr) {
    return core::MakeErrorResult(core::MalformedPdf, "Public-key crypt filter is missing /Recipients");
  }
  RecipientList list;
  if (const PdfArray* array = AsPdfArray(recipients)) {
    list.array_form = true;
    for (const Object& entry : *array) {
      const PdfBytes* bytes = AsPdfString(&entry);
      if (bytes == nullptr) {
        return core::MakeErrorResult(core::MalformedPdf,
                                     "Public-key /Recipients entries must be non-empty byte strings");
      }
      auto added = AddRecipient(list, *bytes);
      if (!added) return core::PropagateError<RecipientList>(added);
    }
  } else if (const PdfBytes* bytes = AsPdfString(recipients); bytes != nullptr && !array_required) {
    // array_form stays false here, so the envelope must yield the bare 20-byte seed.
    auto added = AddRecipient(list, *bytes);
    if (!added) return core::PropagateError<RecipientList>(added);
  } else {
    return core::MakeErrorResult(core::MalformedPdf, array_required
                                                         ? "Document public-key /Recipients must be an array"
                                                         : "Crypt-filter /Recipients must be an array or byte string");
  }
  // Only an empty array gets this far without an entry, as the string form has just added one.
  if (list.entries.empty())
    return core::MakeErrorResult(core::MalformedPdf, "Public-key /Recipients must not be empty");
  return core::MakeValueResult(std::move(list));
}

// Opens the first envelope meant for the credential, then computes SHA-1 over its seed, the
// recipient entries as stored in the file, and in one case four 0xFF bytes. The leading key_length
// bytes of the digest are the key.
core::Result<PublicKeyDerivation> DerivePublicKeyFileKey(const RecipientList& recipients,
                                                         const Pkcs7RecipientDecryptor& decryptor,
                                                         std::size_t key_length, bool encrypt_metadata) {
  // The upper bound also keeps the key within the 20 bytes that SHA-1 yields.
  if (key_length < 5 || key_length > 16) {
    return core::MakeErrorResult(core::MalformedPdf, "Public-key crypt-filter key length is outside 40 to 128 bits");
  }
  std::vector<std::uint8_t> plaintext;
  bool opened = false;
  for (const ByteSpan entry : recipients.entries) {
    // The limit is the longer of the two valid lengths, so anything larger comes back as
    // LimitExceeded and ends the search.
    auto result = decryptor.DecryptRecipientEnvelope(entry, kSeedWithPermissionsBytes);
    if (result) {
      plaintext = std::move(result).value();
      opened = true;
      break;
    }
    // Addressed to someone else: try the next entry.
    if (result.code() != core::DecryptionFailed) return core::PropagateError<PublicKeyDerivation>(result);
  }
  if (!opened) {
    return core::MakeErrorResult(core::DecryptionFailed,
                                 "Client certificate is not present in the PDF recipient lists");
  }
  // The length must match the form exactly: 24 bytes from an array, 20 from a single string. The
  // fixed offsets below depend on it.
  const std::size_t expected = recipients.array_form ? kSeedWithPermissionsBytes : kSeedBytes;
  if (plaintext.size() != expected) {
    WipeBytes(plaintext);
    return core::MakeErrorResult(core::MalformedPdf,
                                 "PKCS#7 recipient plaintext has an invalid seed/permissions length");
  }

  PublicKeyDerivation derivation;
  if (recipients.array_form) {
    // Bytes 20 to 23 follow the seed, most significant first: 00 00 0F 04 becomes 0x00000F04.
    derivation.permissions =
        (static_cast<std::uint32_t>(plaintext[20]) << 24) | (static_cast<std::uint32_t>(plaintext[21]) << 16) |
        (static_cast<std::uint32_t>(plaintext[22]) << 8) | static_cast<std::uint32_t>(plaintext[23]);
  }
  static constexpr std::array<std::uint8_t, 4> kNoMetadata = {0xFF, 0xFF, 0xFF, 0xFF};
  std::vector<ByteSpan> parts;
  // Two extra slots cover the seed and the optional metadata marker.
  parts.reserve(recipients.entries.size() + 2);
  // This span points into plaintext, which therefore must not be wiped or changed until the digest
  // has been computed.
  parts.emplace_back(plaintext.data(), kSeedBytes);
  std::size_t total = kSeedBytes;
  // All entries are hashed in list order, not just the one that opened; leaving one out or
  // reordering them would give a different key.
  for (const ByteSpan entry : recipients.entries) {
    if (entry.size() > std::numeric_limits<std::size_t>::max() - total) {
      WipeBytes(plaintext);
      return core::MakeErrorResult(core::LimitExceeded, "Public-key digest input is too large");
    }
    total += entry.size();
    parts.push_back(entry);
  }
  // The marker is added only in the array form and only when metadata stays unencrypted, so the
  // flag changes the key itself.
  if (recipients.array_form && !encrypt_metadata) parts.emplace_back(kNoMetadata);
  auto digest = DigestOfParts(DigestSha1, parts);
  // Wiped before the digest is checked, so the failure path leaves no seed behind either.
  WipeBytes(plaintext);
  if (!digest) return core::PropagateError<PublicKeyDerivation>(digest);
  // For a 40-bit key, the first 5 of the 20 digest bytes are kept.
  derivation.key.assign(digest.value().begin(), digest.value().begin() + static_cast<std::ptrdiff_t>(key_length));
  WipeBytes(digest.value());
  return core::MakeValueResult(std::move(derivation));
}

// Validates one entry of /CF and derives its key. A DecryptionFailed from the derivation is passed
// on unchanged, since OpenPublicKeyHandler treats it differently from a malformed filter.
core::Result<PublicKeyCryptFilter> ReadPublicKeyCryptFilter(const PdfDictionary& crypt_filters,
                                                            const Pkcs7RecipientDecryptor& decryptor,
                                                            std::string_view filter_name, bool array_required) {
  // Identity is predefined and needs no entry in /CF; the result has a default filter and no
  // permissions.
  if (filter_name == "Identity") return core::MakeValueResult(PublicKeyCryptFilter{});
  const PdfDictionary* filter_dictionary = DictionaryEntry(crypt_filters, filter_name);
  if (filter_dictionary == nullptr) {
    return core::MakeErrorResult(core::MalformedPdf, "Referenced public-key crypt filter is missing");
  }
  // /Type and /AuthEvent may be absent; they are rejected only when present as a name with an
  // unexpected value.
  if (const std::string* type = AsPdfName(FindPdfDictionaryValue(*filter_dictionary, "Type"));
      type != nullptr && *type != "CryptFilter") {
    return core::MakeErrorResult(core::MalformedPdf, "Public-key crypt filter has an invalid /Type");
  }
  if (const std::string* event = AsPdfName(FindPdfDictionaryValue(*filter_dictionary, "AuthEvent"));
      event != nullptr && *event != "DocOpen" && *event != "EFOpen") {
    return core::MakeErrorResult(core::MalformedPdf, "Public-key crypt filter has an invalid /AuthEvent");
  }
  const std::string* method = AsPdfName(FindPdfDictionaryValue(*filter_dictionary, "CFM"));
  if (method == nullptr) return core::MakeErrorResult(core::MalformedPdf, "Public-key crypt filter is missing /CFM");
  PublicKeyCryptFilter result;
  if (*method == "V2") {
    result.filter.method = kCryptRc4;
  } else if (*method == "AESV2") {
    result.filter.method = kCryptAes128;
  } else {
    return core::MakeErrorResult(core::Unsupported, "Unsupported public-key crypt-filter method /" + *method);
  }
  auto read_bits =
      ReadIntegerEntry(*filter_dictionary, "Length", 128, "Public-key crypt-filter /Length must be an integer");
  if (!read_bits) return core::PropagateError<PublicKeyCryptFilter>(read_bits);
  std::int64_t bits = *read_bits;
  // Small values are read as a byte count and larger ones as bits: 16 becomes 128 and 5 becomes
  // 40, while 128 is kept. A value such as 4 becomes 32 and 17 becomes 136, and both fail the
  // range test that follows.
  if (bits >= 1 && bits <= 39) bits *= 8;
  // AESV2 works with a 16-byte key only, so it accepts nothing but 128 bits; V2 takes whole bytes
  // from 40 to 128.
  if (bits < 40 || bits > 128 || bits % 8 != 0 || (result.filter.method == kCryptAes128 && bits != 128)) {
    return core::MakeErrorResult(core::MalformedPdf, "Invalid public-key crypt-filter key length");
  }
  auto recipients = ReadRecipients(FindPdfDictionaryValue(*filter_dictionary, "Recipients"), array_required);
  if (!recipients) return core::PropagateError<PublicKeyCryptFilter>(recipients);
  bool encrypt_metadata = true;
  if (auto flag = AsPdfBoolean(FindPdfDictionaryValue(*filter_dictionary, "EncryptMetadata"))) encrypt_metadata = *flag;
  const auto key_length = static_cast<std::size_t>(bits / 8);
  auto derived = DerivePublicKeyFileKey(recipients.value(), decryptor, key_length, encrypt_metadata);
  if (!derived) return core::PropagateError<PublicKeyCryptFilter>(derived);
  result.filter.key_length = key_length;
  result.filter.key = std::move(derived.value().key);
  result.permissions = derived.value().permissions;
  return core::MakeValueResult(std::move(result));
}

// Checks the credential before the dictionary, so a wrong password is reported even if the
// dictionary is faulty as well.
core::Result<EncryptionSettings> OpenPublicKeyHandler(const Object& encryption_dictionary, std::int64_t version,
                                                      std::span<const std::uint8_t> pkcs12,
                                                      std::span<const std::uint8_t> pkcs12_password) {
  if (pkcs12.empty()) {
    return core::MakeErrorResult(core::DecryptionFailed,
                                 "A PKCS#12 client certificate is required for this public-key encrypted PDF");
  }
  auto decryptor = LoadPkcs12Credential(pkcs12, pkcs12_password);
  if (!decryptor) return core::PropagateError<EncryptionSettings>(decryptor);

  const PdfDictionary* dictionary = AsPdfDictionary(&encryption_dictionary);
  const std::string* sub_filter =
      dictionary != nullptr ? AsPdfName(FindPdfDictionaryValue(*dictionary, "SubFilter")) : nullptr;
  if (sub_filter == nullptr) {
    return core::MakeErrorResult(core::MalformedPdf, "Public-key encryption dictionary is missing /SubFilter");
  }
  EncryptionSettings settings;
  // Registered up front so that the loops below skip the name and the later lookups with at() find
  // it.
  settings.named_filters.emplace("Identity", CryptFilter{});
  settings.authenticated_by = Authentication::kCertificate;

  if (*sub_filter == "adbe.pkcs7.s3" || *sub_filter == "adbe.pkcs7.s4") {
    if (version != 1 && version != 2) {
      return core::MakeErrorResult(core::MalformedPdf, "Public-key PKCS#7 s3/s4 encryption requires V=1 or V=2");
    }
    // Here /Length is strictly in bits and defaults to 40, unlike the crypt-filter entry, which
    // defaults to 128 and may count bytes.
    auto read_length = ReadIntegerEntry(*dictionary, "Length", 40, "Public-key encryption /Length must be an integer");
    if (!read_length) return core::PropagateError<EncryptionSettings>(read_length);
    const std::int64_t length = *read_length;
    if (length < 40 || length > 128 || length % 8 != 0) {
      return core::MakeErrorResult(core::MalformedPdf, "Invalid public-key RC4 key length");
    }
    const auto key_length = static_cast<std::size_t>(length / 8);
    auto recipients = ReadRecipients(FindPdfDictionaryValue(*dictionary, "Recipients"), true);
    if (!recipients) return core::PropagateError<EncryptionSettings>(recipients);
    // These subfilters have no metadata switch, so true is passed and the 0xFF marker stays out of
    // the digest.
    auto derived = DerivePublicKeyFileKey(recipients.value(), decryptor.value(), key_length, true);
    if (!derived) return core::PropagateError<EncryptionSettings>(derived);
    settings.revision = *sub_filter == "adbe.pkcs7.s3" ? 2 : 3;
    settings.encrypt_metadata = true;
    CryptFilter rc4;
    rc4.method = kCryptRc4;
    rc4.key_length = key_length;
    // Strings, streams and embedded files share one RC4 filter; the key itself goes into file_key,
    // not into the filter.
    settings.string_filter = settings.stream_filter = settings.embedded_file_filter = rc4;
    settings.file_key = std::move(derived.value().key);
    settings.permissions = derived.value().permissions;
    return core::MakeValueResult(std::move(settings));
  }

  if (*sub_filter != "adbe.pkcs7.s5") {
    return core::MakeErrorResult(core::Unsupported, "Unsupported public-key encryption SubFilter /" + *sub_filter);
  }
  if (version != 4) {
    return core::MakeErrorResult(core::MalformedPdf, "Public-key PKCS#7 s5 encryption requires V=4 crypt filters");
  }
  const PdfDictionary* crypt_filters = DictionaryEntry(*dictionary, "CF");
  if (crypt_filters == nullptr) {
    return core::MakeErrorResult(core::MalformedPdf, "Public-key PKCS#7 s5 encryption is missing /CF");
  }
  const std::string stream_name = CryptFilterNameEntry(*dictionary, "StmF");
  const std::string string_name = CryptFilterNameEntry(*dictionary, "StrF");
  const std::string* eff = AsPdfName(FindPdfDictionaryValue(*dictionary, "EFF"));
  // Without /EFF, embedded files follow the stream filter.
  const std::string embedded_name = eff != nullptr ? *eff : stream_name;

  // The pairs point at the names above. The two content filters come first, so when embedded files
  // share one of them it is read under the stricter array rule and its permissions are counted.
  const std::array<std::pair<const std::string*, bool>, 3> used = {
      std::pair{&stream_name, true}, std::pair{&string_name, true}, std::pair{&embedded_name, false}};
  for (const auto& [name, array_required] : used) {
    // A name used twice is derived once; its first reading stands.
    if (settings.named_filters.contains(*name)) continue;
    auto filter = ReadPublicKeyCryptFilter(*crypt_filters, decryptor.value(), *name, array_required);
    if (!filter) return core::PropagateError<EncryptionSettings>(filter);
    // Only the filters that decrypt page content carry the permissions
    // that decide whether the content may be extracted.
    if (array_required) NarrowPermissions(settings.permissions, filter.value().permissions);
    settings.named_filters.emplace(*name, std::move(filter.value().filter));
  }
  // The loop has either registered all three names or returned an error, so at() cannot throw
  // here.
  settings.stream_filter = settings.named_filters.at(stream_name);
  settings.string_filter = settings.named_filters.at(string_name);
  settings.embedded_file_filter = settings.named_filters.at(embedded_name);
  // The document-wide metadata flag is taken from the stream filter; if it is silent, the default
  // in EncryptionSettings stands.
  if (stream_name != "Identity") {
    if (const PdfDictionary* filter_dictionary = DictionaryEntry(*crypt_filters, stream_name)) {
      if (auto flag = AsPdfBoolean(FindPdfDictionaryValue(*filter_dictionary, "EncryptMetadata"))) {
        settings.encrypt_metadata = *flag;
      }
    }
  }
  // The remaining filters in /CF are not defaults, so one that this credential cannot open is left
  // out without failing the document. Other errors still end the call, and the permissions of
  // these filters are ignored.
  for (const auto& [name, value] : *crypt_filters) {
    if (AsPdfDictionary(&value) == nullptr || settings.named_filters.contains(name)) continue;
    auto filter = ReadPublicKeyCryptFilter(*crypt_filters, decryptor.value(), name, false);
    if (filter) {
      settings.named_filters.emplace(name, std::move(filter.value().filter));
    } else if (filter.code() != core::DecryptionFailed) {
      return core::PropagateError<EncryptionSettings>(filter);
    }
  }
  settings.revision = 4;
  return core::MakeValueResult(std::move(settings));
}

}  // namespace nxpdf::pdf
