/*
 * Turns an encryption dictionary and a password into EncryptionSettings that hold the file key, or
 * into an error. OpenStandardHandler calls OpenWithPassword, which settles the crypt filters first
 * and then hands over to AuthenticateLegacy for revisions 2 to 4 or to AuthenticateAes256 for 5
 * and 6. Both try a password candidate as owner, then as user, and stop at the first match. In the
 * legacy path an owner password only recovers the user password, from which the file key is
 * computed and then tested. In the AES-256 path either password decrypts a file key stored in the
 * dictionary.
 */
#include "pdf/standard_security.h"

#include <array>
#include <utility>

#include "pdf/crypto.h"
#include "base/digest.h"

namespace nxpdf::pdf {

namespace {

// ISO 32000-1 Algorithm 2 step a.
constexpr std::array<std::uint8_t, 32> kPasswordPadding = {
    0x28, 0xBF, 0x4E, 0x5E, 0x4E, 0x75, 0x8A, 0x41, 0x64, 0x00, 0x4E, 0x56, 0xFF, 0xFA, 0x01, 0x08,
    0x2E, 0x2E, 0x00, 0xB6, 0xD0, 0x68, 0x3E, 0x80, 0x2F, 0x0C, 0xA9, 0xFE, 0x64, 0x53, 0x69, 0x7A};

// Applied by CollectPasswordCandidates. The legacy algorithms use even less, since PadPassword
// takes at most 32 bytes.
constexpr std::size_t kMaxPasswordBytes = 127;
constexpr int kLegacyExtraMd5Rounds = 50;
// Also the highest value XORed into the RC4 key. Checking /U runs passes 1 to 19 after a first
// pass with the plain key; undoing /O runs 19 down to 0, so both make 20 passes.
constexpr int kLegacyRc4Passes = 19;

using Bytes = std::vector<std::uint8_t>;
using ByteSpan = std::span<const std::uint8_t>;

// The error code steers control flow: AuthenticateAes256 goes on to the next attempt only on this
// code, and OpenStandardHandler replaces the message when the password was empty.
core::ErrorResult IncorrectPassword() {
  return core::MakeErrorResult(core::IncorrectPassword, "Incorrect PDF password");
}

// The password's first 32 bytes, completed from the padding string.
std::array<std::uint8_t, 32> PadPassword(ByteSpan password) {
  std::array<std::uint8_t, 32> padded;
  // A 5-byte password is followed by the first 27 padding bytes, an empty one gives the whole
  // padding string, and one of 32 bytes or more gets no padding.
  const std::size_t n = password.size() < 32 ? password.size() : 32;
  std::copy(password.begin(), password.begin() + static_cast<std::ptrdiff_t>(n), padded.begin());
  std::copy(kPasswordPadding.begin(), kPasswordPadding.begin() + static_cast<std::ptrdiff_t>(32 - n),
            padded.begin() + static_cast<std::ptrdiff_t>(n));
  return padded;
}

const PdfBytes* StringEntry(const PdfDictionary& dictionary, std::string_view key) {
  return AsPdfString(FindPdfDictionaryValue(dictionary, key));
}

// key_length counts bytes, so 5 means a 40-bit key.
CryptFilter Rc4Filter(std::uint64_t key_length) {
  CryptFilter filter;
  filter.method = kCryptRc4;
  filter.key_length = key_length;
  return filter;
}

// A wrong owner password is not noticed when /O is decrypted; it only yields a useless user
// password, which CheckLegacyUserPassword then rejects. That check on /U is therefore the single
// test for both roles.
core::Result<EncryptionSettings> AuthenticateLegacy(EncryptionSettings settings, const PdfBytes& owner_entry,
                                                    const PdfBytes& user_entry, std::int64_t permissions,
                                                    std::int64_t revision, ByteSpan first_file_id, ByteSpan password) {
  // Strings and streams share one file key. Its length comes from the string filter, or from the
  // stream filter when strings are not encrypted.
  const std::uint64_t key_length = settings.string_filter.method != kCryptNone ? settings.string_filter.key_length
                                                                               : settings.stream_filter.key_length;
  // The upper bound of 16 is the size of an MD5 digest, from which the key is cut. The 32-byte
  // minimum covers the parts of /O and /U that the later steps take without padding.
  if (key_length < 5 || key_length > 16 || owner_entry.size() < 32 || user_entry.size() < 32) {
    return core::MakeErrorResult(core::MalformedPdf, "Invalid legacy encryption entries");
  }
  const auto length = static_cast<std::size_t>(key_length);
  for (const SecretBytes& candidate : CollectPasswordCandidates(password, false)) {
    for (const bool as_owner : {true, false}) {
      SecretBytes user_password;
      if (as_owner) {
        auto derived = DeriveUserPasswordFromOwner(candidate, owner_entry, revision, length);
        // A failed derivation ends only the owner attempt; the same candidate is still tried as
        // the user password.
        if (!derived) continue;
        user_password = std::move(derived).value();
      } else {
        user_password = candidate;
      }
      // Some writers leave out the four 0xFF bytes when metadata stays
      // unencrypted; try the key both ways.
      const int attempts = settings.encrypt_metadata ? 1 : 2;
      // Attempt 0 hashes the four extra bytes and attempt 1 leaves them out. Below revision 4 they
      // are not used, so both attempts give the same key.
      for (int attempt = 0; attempt < attempts; ++attempt) {
        auto key = ComputeLegacyFileKey(user_password, owner_entry, permissions, first_file_id, revision, length,
                                        settings.encrypt_metadata, attempt == 1);
        if (!key) return core::PropagateError<EncryptionSettings>(key);
        if (CheckLegacyUserPassword(user_entry, key.value(), first_file_id, revision)) {
          settings.file_key = std::move(key).value();
          settings.authenticated_by = as_owner ? Authentication::kOwnerPassword : Authentication::kUserPassword;
          return core::MakeValueResult(std::move(settings));
        }
      }
    }
  }
  return IncorrectPassword();
}

// Needs no separate key computation: CheckAes256Password both tests the candidate and returns the
// decrypted file key.
core::Result<EncryptionSettings> AuthenticateAes256(EncryptionSettings settings, const PdfDictionary& dictionary,
                                                    std::int64_t revision, ByteSpan password) {
  core::Result<EncryptionSettings> last_error = IncorrectPassword();
  for (const SecretBytes& candidate : CollectPasswordCandidates(password, true)) {
    for (const bool as_owner : {true, false}) {
      auto unlocked = CheckAes256Password(dictionary, revision, candidate, as_owner);
      if (unlocked) {
        settings.file_key = std::move(unlocked.value().file_key);
        // The flag from the decrypted /Perms block replaces the one read from /EncryptMetadata,
        // which is not protected by the key.
        settings.encrypt_metadata = unlocked.value().encrypt_metadata;
        settings.authenticated_by = as_owner ? Authentication::kOwnerPassword : Authentication::kUserPassword;
        return core::MakeValueResult(std::move(settings));
      }
      // Only a mismatch is worth another try. Malformed entries, a failed digest or a failed
      // permissions check end the search, so that their error is not hidden by a later
      // wrong-password result.
      if (unlocked.code() != core::IncorrectPassword) return core::PropagateError<EncryptionSettings>(unlocked);
      last_error = core::PropagateError<EncryptionSettings>(unlocked);
    }
  }
  return last_error;
}

// Declared ahead because OpenStandardHandler calls it before its definition in the second unnamed
// namespace.
core::Result<EncryptionSettings> OpenWithPassword(const Object& encryption_dictionary, std::int64_t version,
                                                  std::span<const std::uint8_t> first_file_id,
                                                  std::span<const std::uint8_t> password);

}  // namespace

// A missing and a wrong password share the code IncorrectPassword and differ only in the message.
// A document whose user password is empty opens here with an empty `password`, without any error.
core::Result<EncryptionSettings> OpenStandardHandler(const Object& encryption_dictionary, std::int64_t version,
                                                     std::span<const std::uint8_t> first_file_id,
                                                     std::span<const std::uint8_t> password) {
  auto opened = OpenWithPassword(encryption_dictionary, version, first_file_id, password);
  // The empty password was only tried for the caller: a document that has a
  // user password needs one, which is not the same as a wrong one.
  if (!opened.has_value() && opened.code() == core::IncorrectPassword && password.empty()) {
    return core::MakeErrorResult(core::IncorrectPassword, "PDF password is required");
  }
  return opened;
}

namespace {

// The filters must be settled before authentication, because AuthenticateLegacy takes the key
// length from them.
core::Result<EncryptionSettings> OpenWithPassword(const Object& encryption_dictionary, std::int64_t version,
                                                  std::span<const std::uint8_t> first_file_id,
                                                  std::span<const std::uint8_t> password) {
  const PdfDictionary* dictionary = AsPdfDictionary(&encryption_dictionary);
  if (dictionary == nullptr) return core::MakeErrorResult(core::MalformedPdf, "Invalid PDF encryption dictionary");
  const auto revision = AsPdfInteger(FindPdfDictionaryValue(*dictionary, "R"));
  const auto permissions = AsPdfInteger(FindPdfDictionaryValue(*dictionary, "P"));
  const PdfBytes* owner_entry = StringEntry(*dictionary, "O");
  const PdfBytes* user_entry = StringEntry(*dictionary, "U");
  // /O and /U only have to be strings at this point. Their lengths are checked by the path that
  // uses them: at least 32 bytes for revisions 2 to 4, at least 48 for 5 and 6.
  if (!revision || !permissions || owner_entry == nullptr || user_entry == nullptr || *revision < 2 || *revision > 6) {
    return core::MakeErrorResult(core::MalformedPdf, "Invalid PDF encryption dictionary");
  }
  const std::int64_t r = *revision;

  EncryptionSettings settings;
  settings.revision = static_cast<std::uint32_t>(r);
  // A /CF entry with this name cannot redefine it: ReadStandardCryptFilter returns the default
  // filter for "Identity" before it looks into /CF.
  settings.named_filters.emplace("Identity", CryptFilter{});
  if (auto flag = AsPdfBoolean(FindPdfDictionaryValue(*dictionary, "EncryptMetadata"))) {
    settings.encrypt_metadata = *flag;
  }
  // The low 32 bits of P, as the file stores them (usually negative).
  settings.permissions = static_cast<std::uint32_t>(static_cast<std::uint64_t>(*permissions) & 0xFFFFFFFFu);

  // A negative version wraps to a huge value and so ends in the unsupported branch, as 3 does.
  const auto v = static_cast<std::uint64_t>(version);
  // /Length is not consulted here; the key is fixed at 5 bytes.
  if (v == 0 || v == 1) {
    if (r != 2) return core::MakeErrorResult(core::MalformedPdf, "Encryption V=1 requires revision 2");
    settings.string_filter = settings.stream_filter = settings.embedded_file_filter = Rc4Filter(5);
  } else if (v == 2) {
    auto read_length = ReadIntegerEntry(*dictionary, "Length", 40, "Encryption /Length must be an integer");
    if (!read_length) return core::PropagateError<EncryptionSettings>(read_length);
    const std::int64_t length = *read_length;
    // /Length counts bits: 128 gives a 16-byte key and the default of 40 gives 5 bytes, while 100
    // is refused because it is not a whole number of bytes.
    if (length < 40 || length > 128 || length % 8 != 0 || (r != 3 && r != 4)) {
      return core::MakeErrorResult(core::MalformedPdf, "Invalid V=2 encryption parameters");
    }
    settings.string_filter = settings.stream_filter = settings.embedded_file_filter =
        Rc4Filter(static_cast<std::uint64_t>(length / 8));
  } else if (v == 4 || v == 5) {
    if ((v == 4 && r != 4) || (v == 5 && r != 5 && r != 6)) {
      return core::MakeErrorResult(core::MalformedPdf, "Encryption algorithm version and revision do not match");
    }
    auto stream_filter = ReadStandardCryptFilter(*dictionary, CryptFilterNameEntry(*dictionary, "StmF"));
    auto string_filter = ReadStandardCryptFilter(*dictionary, CryptFilterNameEntry(*dictionary, "StrF"));
    if (!stream_filter) return core::PropagateError<EncryptionSettings>(stream_filter);
    if (!string_filter) return core::PropagateError<EncryptionSettings>(string_filter);
    if (const std::string* eff = AsPdfName(FindPdfDictionaryValue(*dictionary, "EFF"))) {
      auto embedded = ReadStandardCryptFilter(*dictionary, *eff);
      if (!embedded) return core::PropagateError<EncryptionSettings>(embedded);
      settings.embedded_file_filter = std::move(embedded).value();
    } else {
      // This copy has to be made before stream_filter is moved from below.
      settings.embedded_file_filter = stream_filter.value();
    }
    settings.stream_filter = std::move(stream_filter).value();
    settings.string_filter = std::move(string_filter).value();
    if (const PdfDictionary* crypt_filters = AsPdfDictionary(FindPdfDictionaryValue(*dictionary, "CF"))) {
      // Collects the filters by name for streams that choose one themselves instead of using the
      // defaults above.
      for (const auto& [name, value] : *crypt_filters) {
        if (AsPdfDictionary(&value) == nullptr) continue;
        auto filter = ReadStandardCryptFilter(*dictionary, name);
        // A filter that cannot be read only matters to a stream that names
        // it, which then fails on the unknown name.
        if (filter) settings.named_filters.insert_or_assign(name, std::move(filter).value());
      }
    }
    // ReadStandardCryptFilter sets a length of 32 only for AESV3, so a string or stream filter of
    // type V2 or AESV2 is refused with V=5.
    if (v == 5 && (settings.stream_filter.key_length != 32 || settings.string_filter.key_length != 32)) {
      return core::MakeErrorResult(core::MalformedPdf, "Invalid AES-256 crypt filters");
    }
  } else {
    return core::MakeErrorResult(core::Unsupported, "Unsupported PDF encryption algorithm version");
  }

  // The branches above tie /V to /R, so revisions 5 and 6 arrive here only with V=5 and 32-byte
  // filters.
  if (r <= 4) {
    return AuthenticateLegacy(std::move(settings), *owner_entry, *user_entry, *permissions, r, first_file_id, password);
  }
  return AuthenticateAes256(std::move(settings), *dictionary, r, password);
}

}  // namespace

core::Result<CryptFilter> ReadStandardCryptFilter(const PdfDictionary& encryption_dictionary,
                                                  std::string_view filter_name) {
  // Identity needs no /CF entry, so it is answered before the lookup. For other names a missing
  // /CF, a missing filter and a missing /CFM give the same error.
  if (filter_name == "Identity") return core::MakeValueResult(CryptFilter{});
  const PdfDictionary* crypt_filters = AsPdfDictionary(FindPdfDictionaryValue(encryption_dictionary, "CF"));
  const PdfDictionary* filter_dictionary =
      crypt_filters != nullptr ? AsPdfDictionary(FindPdfDictionaryValue(*crypt_filters, filter_name)) : nullptr;
  const std::string* method =
      filter_dictionary != nullptr ? AsPdfName(FindPdfDictionaryValue(*filter_dictionary, "CFM")) : nullptr;
  if (method == nullptr) return core::MakeErrorResult(core::MalformedPdf, "Referenced PDF crypt filter is missing");

  CryptFilter filter;
  if (*method == "None") return core::MakeValueResult(std::move(filter));
  if (*method == "V2") {
    // The key length is looked up from the inside out: the filter's own /Length, else the /Length
    // of the encryption dictionary, else 128 bits.
    auto document_bits =
        ReadIntegerEntry(encryption_dictionary, "Length", 128, "Encryption /Length must be an integer");
    if (!document_bits) return core::PropagateError<CryptFilter>(document_bits);
    auto filter_bits =
        ReadIntegerEntry(*filter_dictionary, "Length", *document_bits, "Crypt-filter /Length must be an integer");
    if (!filter_bits) return core::PropagateError<CryptFilter>(filter_bits);
    std::int64_t bits = *filter_bits;
    // Some writers give the length in bytes.
    if (bits >= 1 && bits <= 39) bits *= 8;
    // After the conversion above, a stored 16 has become 128 and passes, while 17 has become 136
    // and fails. Values from 40 up were left as bits, so 40 means a 5-byte key, not a 40-byte one.
    if (bits < 40 || bits > 128 || bits % 8 != 0) {
      return core::MakeErrorResult(core::MalformedPdf, "Invalid RC4 crypt-filter key length");
    }
    filter.method = kCryptRc4;
    filter.key_length = static_cast<std::uint64_t>(bits / 8);
    return core::MakeValueResult(std::move(filter));
  }
  // Both AES methods fix the key size, so any /Length in the dictionary is ignored for them.
  if (*method == "AESV2") {
    filter.method = kCryptAes128;
    filter.key_length = 16;
    return core::MakeValueResult(std::move(filter));
  }
  if (*method == "AESV3") {
    filter.method = kCryptAes256;
    filter.key_length = 32;
    return core::MakeValueResult(std::move(filter));
  }
  return core::MakeErrorResult(core::Unsupported, "Unsupported PDF crypt-filter method /" + *method);
}

std::vector<SecretBytes> CollectPasswordCandidates(std::span<const std::uint8_t> password, bool aes256_revision) {
  std::vector<SecretBytes> candidates;
  // This entry exists even for an empty password, as an empty string. The comparisons below can
  // thus use front(), and the callers make at least one attempt.
  candidates.emplace_back(password.begin(),
                          password.begin() + static_cast<std::ptrdiff_t>(std::min(password.size(), kMaxPasswordBytes)));
  if (!aes256_revision) {
    // Converts the whole password, not the cut copy, which does no harm because PadPassword reads
    // only the first 32 bytes. Input that is not UTF-8 or has characters above U+00FF adds no
    // second candidate.
    auto latin1 = Utf8ToLatin1(password);
    if (latin1 && !std::equal(latin1->begin(), latin1->end(), candidates.front().begin(), candidates.front().end())) {
      candidates.emplace_back(latin1->begin(), latin1->end());
    }
    if (latin1) WipeBytes(*latin1);
  } else {
    // Treats the input as Latin-1: a lone byte E9 becomes C3 A9. Plain ASCII comes out unchanged
    // and adds no duplicate.
    Bytes utf8 = Latin1ToUtf8(password);
    if (utf8.size() > kMaxPasswordBytes) utf8.resize(kMaxPasswordBytes);
    if (!std::equal(utf8.begin(), utf8.end(), candidates.front().begin(), candidates.front().end())) {
      candidates.emplace_back(utf8.begin(), utf8.end());
    }
    WipeBytes(utf8);
  }
  return candidates;
}

// All or nothing: one character that does not fit gives nullopt, never a partly converted
// password.
std::optional<std::vector<std::uint8_t>> Utf8ToLatin1(std::span<const std::uint8_t> bytes) {
  Bytes out;
  out.reserve(bytes.size());
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    const std::uint8_t b = bytes[i];
    if (b < 0x80) {
      out.push_back(b);
      continue;
    }
    // Latin-1 characters from 0x80 up take exactly two UTF-8 bytes, so longer sequences can be
    // refused by their lead byte. The length test must come before the read of bytes[i + 1].
    if ((b & 0xE0) != 0xC0 || i + 1 >= bytes.size() || (bytes[i + 1] & 0xC0) != 0x80) return std::nullopt;
    // C3 A9 gives (3 << 6) | 0x29 = 0xE9.
    const unsigned value = ((b & 0x1Fu) << 6) | (bytes[i + 1] & 0x3Fu);
    // Below 0x80 the two bytes are an overlong form, such as C1 81 for 'A'; above 0xFF the
    // character is outside Latin-1, such as C4 80 for U+0100.
    if (value < 0x80 || value > 0xFF) return std::nullopt;
    out.push_back(static_cast<std::uint8_t>(value));
    ++i;
  }
  return out;
}

std::vector<std::uint8_t> Latin1ToUtf8(std::span<const std::uint8_t> bytes) {
  Bytes out;
  // No byte grows to more than two, so the vector does not reallocate while it is filled.
  out.reserve(bytes.size() * 2);
  for (const std::uint8_t b : bytes) {
    if (b < 0x80) {
      out.push_back(b);
    } else {
      out.push_back(static_cast<std::uint8_t>(0xC0 | (b >> 6)));
      out.push_back(static_cast<std::uint8_t>(0x80 | (b & 0x3F)));
    }
  }
  return out;
}

core::Result<SecretBytes> ComputeLegacyFileKey(std::span<const std::uint8_t> password,
                                               std::span<const std::uint8_t> owner_entry, std::int64_t permissions,
                                               std::span<const std::uint8_t> first_file_id, std::int64_t revision,
                                               std::size_t key_length, bool encrypt_metadata, bool leave_out_metadata) {
  auto padded = PadPassword(password);
  // Only the low 32 bits enter the hash, least significant byte first: a /P of -44 is 0xFFFFFFD4
  // and is hashed as D4 FF FF FF.
  const auto p = static_cast<std::uint32_t>(static_cast<std::uint64_t>(permissions));
  const std::array<std::uint8_t, 4> p_bytes = {static_cast<std::uint8_t>(p), static_cast<std::uint8_t>(p >> 8),
                                               static_cast<std::uint8_t>(p >> 16), static_cast<std::uint8_t>(p >> 24)};
  static constexpr std::array<std::uint8_t, 4> kNoMetadata = {0xFF, 0xFF, 0xFF, 0xFF};
  const bool add_metadata_bytes = revision >= 4 && !encrypt_metadata && !leave_out_metadata;
  // The order is part of the algorithm. The metadata marker comes last, so passing a count of 4
  // instead of 5 is enough to leave it out.
  const std::array<ByteSpan, 5> parts = {ByteSpan(padded), owner_entry, ByteSpan(p_bytes), first_file_id,
                                         ByteSpan(kNoMetadata)};
  auto digest = DigestOfParts(DigestMd5, std::span(parts.data(), add_metadata_bytes ? 5 : 4));
  WipeBytes(padded.data(), padded.size());
  if (!digest) return core::PropagateError<SecretBytes>(digest);
  Bytes hash = std::move(digest).value();
  const std::size_t n = std::min(key_length, hash.size());
  if (revision >= 3) {
    for (int round = 0; round < kLegacyExtraMd5Rounds; ++round) {
      // Each extra round hashes only the first n bytes, the key length, and not the whole digest
      // as DeriveUserPasswordFromOwner does. Mixing up the two would give wrong keys for lengths
      // under 16.
      auto next = ComputeDigest(DigestMd5, ByteSpan(hash.data(), n));
      WipeBytes(hash);
      if (!next) return core::PropagateError<SecretBytes>(next);
      hash = std::move(next).value();
    }
  }
  SecretBytes key(hash.begin(), hash.begin() + static_cast<std::ptrdiff_t>(n));
  WipeBytes(hash);
  return core::MakeValueResult(std::move(key));
}

bool CheckLegacyUserPassword(std::span<const std::uint8_t> user_entry, std::span<const std::uint8_t> key,
                             std::span<const std::uint8_t> first_file_id, std::int64_t revision) {
  if (user_entry.size() < 32) return false;
  // In revision 2, /U is the padding string encrypted once with the file key, so all 32 bytes can
  // be compared.
  if (revision == 2) {
    const Bytes encrypted = Rc4Transform(key, kPasswordPadding);
    return ConstantTimeEqual(encrypted, user_entry.first(32));
  }
  const std::array<ByteSpan, 2> parts = {ByteSpan(kPasswordPadding), first_file_id};
  auto digest = DigestOfParts(DigestMd5, parts);
  if (!digest) return false;
  Bytes value = Rc4Transform(key, digest.value());
  SecretBytes round_key(key.begin(), key.end());
  for (int pass = 1; pass <= kLegacyRc4Passes; ++pass) {
    // Each pass XORs its number into every byte of the original key, not into the key of the pass
    // before.
    for (std::size_t i = 0; i < key.size(); ++i) round_key[i] = static_cast<std::uint8_t>(key[i] ^ pass);
    value = Rc4Transform(round_key, value);
  }
  // From revision 3 on the computed value is one MD5 digest long. The other 16 bytes of /U are
  // arbitrary filler and must not be compared.
  return value.size() >= 16 && ConstantTimeEqual(ByteSpan(value).first(16), user_entry.first(16));
}

core::Result<SecretBytes> DeriveUserPasswordFromOwner(std::span<const std::uint8_t> owner_password,
                                                      std::span<const std::uint8_t> owner_entry, std::int64_t revision,
                                                      std::size_t key_length) {
  if (owner_entry.size() < 32) return core::MakeErrorResult(core::MalformedPdf, "Encryption /O entry is too short");
  auto padded = PadPassword(owner_password);
  auto digest = ComputeDigest(DigestMd5, padded);
  WipeBytes(padded.data(), padded.size());
  if (!digest) return core::PropagateError<SecretBytes>(digest);
  Bytes hash = std::move(digest).value();
  if (revision >= 3) {
    for (int round = 0; round < kLegacyExtraMd5Rounds; ++round) {
      // The whole 16-byte digest goes into each round here; it is cut to the key length only after
      // the loop.
      auto next = ComputeDigest(DigestMd5, hash);
      WipeBytes(hash);
      if (!next) return core::PropagateError<SecretBytes>(next);
      hash = std::move(next).value();
    }
  }
  const SecretBytes key(hash.begin(), hash.begin() + static_cast<std::ptrdiff_t>(std::min(key_length, hash.size())));
  WipeBytes(hash);
  Bytes value(owner_entry.begin(), owner_entry.begin() + 32);
  if (revision == 2) {
    value = Rc4Transform(key, value);
  } else {
    SecretBytes round_key(key.size());
    // Pass 0 uses the key unchanged. RC4 is its own inverse, so the transform that encrypted /O
    // also decrypts it.
    for (int pass = kLegacyRc4Passes; pass >= 0; --pass) {
      for (std::size_t i = 0; i < key.size(); ++i) round_key[i] = static_cast<std::uint8_t>(key[i] ^ pass);
      value = Rc4Transform(round_key, value);
    }
  }
  // These 32 bytes still include the padding. ComputeLegacyFileKey can take them as they are,
  // since PadPassword leaves a 32-byte input unchanged.
  SecretBytes user_password(value.begin(), value.end());
  WipeBytes(value);
  return core::MakeValueResult(std::move(user_password));
}

core::Result<Aes256Unlock> CheckAes256Password(const PdfDictionary& encryption_dictionary, std::int64_t revision,
                                               std::span<const std::uint8_t> password, bool as_owner) {
  const PdfBytes* owner_entry = StringEntry(encryption_dictionary, "O");
  const PdfBytes* user_entry = StringEntry(encryption_dictionary, "U");
  const PdfBytes* encrypted_key = StringEntry(encryption_dictionary, as_owner ? "OE" : "UE");
  const PdfBytes* perms = StringEntry(encryption_dictionary, "Perms");
  const auto permissions = AsPdfInteger(FindPdfDictionaryValue(encryption_dictionary, "P"));
  // The 48 bytes of /O and /U are a 32-byte hash, an 8-byte validation salt and an 8-byte key
  // salt. The size checks here are what the fixed offsets below rely on.
  if (owner_entry == nullptr || user_entry == nullptr || owner_entry->size() < 48 || user_entry->size() < 48 ||
      encrypted_key == nullptr || encrypted_key->size() < 32 || perms == nullptr || perms->size() < 16 ||
      !permissions) {
    return core::MakeErrorResult(core::MalformedPdf, "AES-256 encryption dictionary has invalid password entries");
  }
  const ByteSpan reference = as_owner ? ByteSpan(*owner_entry) : ByteSpan(*user_entry);
  // Owner hashes also cover the first 48 bytes of /U, so a changed user entry makes the owner
  // password fail too.
  const ByteSpan extra = as_owner ? ByteSpan(*user_entry).first(48) : ByteSpan();

  // Revision 5 is a single SHA-256 over password, salt and extra; revision 6 starts from the same
  // digest and hardens it in HashAes256Password.
  auto hash = [&](ByteSpan salt) -> core::Result<SecretBytes> {
    if (revision == 6) return HashAes256Password(password, salt, extra);
    const std::array<ByteSpan, 3> parts = {password, salt, extra};
    auto digest = DigestOfParts(DigestSha256, parts);
    if (!digest) return core::PropagateError<SecretBytes>(digest);
    SecretBytes out(digest.value().begin(), digest.value().end());
    WipeBytes(digest.value());
    return core::MakeValueResult(std::move(out));
  };

  auto validation = hash(reference.subspan(32, 8));
  if (!validation) return core::PropagateError<Aes256Unlock>(validation);
  if (!ConstantTimeEqual(validation.value(), reference.first(32))) return IncorrectPassword();

  // The second salt gives a different hash of the same password. It serves only as the key that
  // decrypts /OE or /UE and is not itself stored in the file.
  auto intermediate = hash(reference.subspan(40, 8));
  if (!intermediate) return core::PropagateError<Aes256Unlock>(intermediate);
  static constexpr std::array<std::uint8_t, 16> kZeroIv = {};
  auto file_key = AesCbcDecrypt(intermediate.value(), kZeroIv, ByteSpan(*encrypted_key).first(32), false);
  if (!file_key || file_key.value().size() != 32) {
    return core::MakeErrorResult(core::MalformedPdf, "Unable to decrypt the AES-256 file key");
  }
  Aes256Unlock unlock;
  unlock.file_key.assign(file_key.value().begin(), file_key.value().end());
  WipeBytes(file_key.value());

  // A matching password does not prove that /P is unchanged. /Perms holds a copy encrypted with
  // the file key, which is compared with the plain entry below.
  auto decrypted_perms = AesEcbDecrypt(unlock.file_key, ByteSpan(*perms).first(16));
  if (!decrypted_perms || decrypted_perms.value().size() != 16) {
    return core::MakeErrorResult(core::MalformedPdf, "Unable to validate encrypted permissions");
  }
  const Bytes& block = decrypted_perms.value();
  const auto p = static_cast<std::uint32_t>(static_cast<std::uint64_t>(*permissions));
  const std::uint32_t stored = static_cast<std::uint32_t>(block[0]) | (static_cast<std::uint32_t>(block[1]) << 8) |
                               (static_cast<std::uint32_t>(block[2]) << 16) |
                               (static_cast<std::uint32_t>(block[3]) << 24);
  // Bytes 0 to 3 repeat /P, least significant first, 4 to 7 are 0xFF, 8 is the metadata flag and 9
  // to 11 spell "adb". Bytes 12 to 15 are not examined.
  const bool valid = stored == p && block[4] == 0xFF && block[5] == 0xFF && block[6] == 0xFF && block[7] == 0xFF &&
                     (block[8] == 'T' || block[8] == 'F') && block[9] == 'a' && block[10] == 'd' && block[11] == 'b';
  // The password has already matched here, so this is reported as a malformed file and
  // AuthenticateAes256 stops trying.
  if (!valid) return core::MakeErrorResult(core::MalformedPdf, "AES-256 permissions validation failed");
  unlock.encrypt_metadata = block[8] == 'T';
  return core::MakeValueResult(std::move(unlock));
}

core::Result<SecretBytes> HashAes256Password(std::span<const std::uint8_t> password, std::span<const std::uint8_t> salt,
                                             std::span<const std::uint8_t> extra) {
  const std::array<ByteSpan, 3> first_parts = {password, salt, extra};
  auto first = DigestOfParts(DigestSha256, first_parts);
  if (!first) return core::PropagateError<SecretBytes>(first);
  SecretBytes k(first.value().begin(), first.value().end());
  WipeBytes(first.value());

  SecretBytes k1;
  for (int round = 1;; ++round) {
    // k changes size between rounds, 32, 48 or 64 bytes after the digest chosen, so the block size
    // is worked out anew each time.
    const std::size_t block = password.size() + k.size() + extra.size();
    k1.clear();
    k1.reserve(block * 64);
    // 64 copies make the length a multiple of the 16-byte AES block for any password length.
    for (int i = 0; i < 64; ++i) {
      k1.insert(k1.end(), password.begin(), password.end());
      k1.insert(k1.end(), k.begin(), k.end());
      k1.insert(k1.end(), extra.begin(), extra.end());
    }
    // k supplies both the AES key and the IV; it has at least 32 bytes in every round.
    auto encrypted = AesCbcEncrypt(ByteSpan(k).first(16), ByteSpan(k).subspan(16, 16), k1, false);
    if (!encrypted) return core::PropagateError<SecretBytes>(encrypted);
    Bytes& e = encrypted.value();
    unsigned sum = 0;
    // Stands for the first 16 bytes as one big-endian number modulo 3. Since 256 leaves remainder
    // 1 when divided by 3, the sum of the bytes has the same remainder.
    for (std::size_t i = 0; i < 16; ++i) sum += e[i];
    static constexpr int kKinds[3] = {DigestSha256, DigestSha384, DigestSha512};
    auto next = ComputeDigest(kKinds[sum % 3], e);
    // Must be read before e is wiped, since the loop test below needs it.
    const unsigned last = e.back();
    WipeBytes(e);
    if (!next) return core::PropagateError<SecretBytes>(next);
    k.assign(next.value().begin(), next.value().end());
    WipeBytes(next.value());
    // Round 64 ends the loop if the last byte is at most 32, round 65 if it is at most 33, and so
    // on. By round 287 the bound is 255, which any byte meets, so the loop terminates.
    if (round >= 64 && static_cast<int>(last) <= round - 32) break;
  }
  // The last digest may have been 48 or 64 bytes long; the result is its first 32.
  k.resize(32);
  return core::MakeValueResult(std::move(k));
}

}  // namespace nxpdf::pdf
