#include "pdf/encryption.h"

#include <array>
#include <memory>
#include <string>
#include <utility>

#include "base/digest.h"
#include "pdf/pubkey_security.h"
#include "pdf/standard_security.h"

namespace nxpdf::pdf {

EncryptionSettings::EncryptionSettings(EncryptionSettings&& other) noexcept
    : revision(other.revision),
      encrypt_metadata(other.encrypt_metadata),
      string_filter(std::move(other.string_filter)),
      stream_filter(std::move(other.stream_filter)),
      embedded_file_filter(std::move(other.embedded_file_filter)),
      named_filters(std::move(other.named_filters)),
      file_key(std::move(other.file_key)),
      authenticated_by(other.authenticated_by),
      permissions(other.permissions) {
  other.named_filters.clear();
  other.file_key.clear();
  other.string_filter.key.clear();
  other.stream_filter.key.clear();
  other.embedded_file_filter.key.clear();
}

EncryptionSettings& EncryptionSettings::operator=(EncryptionSettings&& other) noexcept {
  if (this == &other) return *this;
  revision = other.revision;
  encrypt_metadata = other.encrypt_metadata;
  string_filter = std::move(other.string_filter);
  stream_filter = std::move(other.stream_filter);
  embedded_file_filter = std::move(other.embedded_file_filter);
  named_filters = std::move(other.named_filters);
  file_key = std::move(other.file_key);
  authenticated_by = other.authenticated_by;
  permissions = other.permissions;
  other.named_filters.clear();
  other.file_key.clear();
  other.string_filter.key.clear();
  other.stream_filter.key.clear();
  other.embedded_file_filter.key.clear();
  return *this;
}

namespace {

constexpr int kMaxDecryptDepth = 128;

// A user-password (or certificate) opening grants only what the author
// allowed; converting to an editable document is content extraction.
core::Result<void> CheckExtractionAllowed(const EncryptionSettings& settings) {
  if (settings.authenticated_by == Authentication::kOwnerPassword || !settings.permissions) {
    return core::MakeValueResult();
  }
  if ((*settings.permissions & kPermissionExtractContent) != 0) return core::MakeValueResult();
  if (settings.authenticated_by == Authentication::kCertificate) {
    return core::MakeErrorResult(core::IncorrectPassword,
                                 "The document's permissions do not allow its content to be extracted with this "
                                 "certificate");
  }
  return core::MakeErrorResult(core::IncorrectPassword,
                               "The document's permissions do not allow its content to be extracted; the owner "
                               "password opens it");
}

// Built in place: going through a moved Storage makes GCC 12 warn about the
// variant's vector alternative.
Object ArrayObject(PdfArray array) {
  Object object;
  object.storage().emplace<kPdfArray>(std::make_shared<PdfArray>(std::move(array)));
  return object;
}

bool IsName(const Object* object, std::string_view name) {
  const std::string* value = AsPdfName(object);
  return value != nullptr && *value == name;
}

bool IsSignatureDictionary(const PdfDictionary& dictionary) {
  const Object* type = FindPdfDictionaryValue(dictionary, "Type");
  if (AsPdfName(type) != nullptr) return IsName(type, "Sig");
  return IsName(FindPdfDictionaryValue(dictionary, "FT"), "Sig");
}

class ObjectDecryptor {
 public:
  ObjectDecryptor(const EncryptionSettings& settings, std::uint32_t object_number, std::uint16_t generation,
                  bool raw_data, const ObjectResolver& resolver)
      : settings_(settings),
        object_number_(object_number),
        generation_(generation),
        raw_data_(raw_data),
        resolver_(resolver) {}

  core::Result<Object> Decrypt(const Object& object, int depth) {
    if (depth > kMaxDecryptDepth) {
      return core::MakeErrorResult(core::LimitExceeded, "Encrypted PDF object nesting exceeds the limit");
    }
    switch (object.kind()) {
      case kPdfString: {
        const PdfBytes* bytes = AsPdfString(&object);
        auto plain = DecryptWithCryptFilter(
            settings_, settings_.string_filter,
            bytes != nullptr ? std::span<const std::uint8_t>(*bytes) : std::span<const std::uint8_t>(), object_number_,
            generation_);
        if (!plain) return core::PropagateError<Object>(plain);
        return core::MakeValueResult(Object::MakeString(std::move(plain).value()));
      }
      case kPdfArray: {
        const PdfArray* source = AsPdfArray(&object);
        PdfArray array;
        if (source != nullptr) {
          array.reserve(source->size());
          for (const Object& element : *source) {
            auto plain = Decrypt(element, depth + 1);
            if (!plain) return plain;
            array.push_back(std::move(plain).value());
          }
        }
        return core::MakeValueResult(ArrayObject(std::move(array)));
      }
      case kPdfDictionary: {
        const PdfDictionary* source = AsPdfDictionary(&object);
        auto dictionary = DecryptDictionary(source, depth);
        if (!dictionary) return core::PropagateError<Object>(dictionary);
        return core::MakeValueResult(Object::MakeDictionary(std::move(dictionary).value()));
      }
      case kPdfStream: {
        const Stream* stream = AsPdfStream(&object);
        if (stream == nullptr) return core::MakeValueResult(CopyObject(object));
        return DecryptStream(*stream, depth);
      }
      default: return core::MakeValueResult(CopyObject(object));
    }
  }

 private:
  core::Result<std::shared_ptr<PdfDictionary>> DecryptDictionary(const PdfDictionary* source, int depth) {
    auto dictionary = std::make_shared<PdfDictionary>();
    if (source == nullptr) return core::MakeValueResult(std::move(dictionary));
    const bool signature = IsSignatureDictionary(*source);
    for (const auto& [key, value] : *source) {
      if (signature && key == "Contents") {
        dictionary->emplace_hint(dictionary->end(), key, CopyObject(value));
        continue;
      }
      auto plain = Decrypt(value, depth + 1);
      if (!plain) return core::PropagateError<std::shared_ptr<PdfDictionary>>(plain);
      dictionary->emplace_hint(dictionary->end(), key, std::move(plain).value());
    }
    return core::MakeValueResult(std::move(dictionary));
  }

  // The filter named by a Crypt filter's parameters: a dictionary names it,
  // null leaves "Identity".
  core::Result<std::string> FilterNameFromParameter(const Object* parameter, const char* invalid_message) {
    if (const PdfDictionary* parameters = AsPdfDictionary(parameter)) {
      return ReadCryptFilterName(resolver_, *parameters);
    }
    if (parameter->IsNull()) return core::MakeValueResult(std::string("Identity"));
    return core::MakeErrorResult(core::MalformedPdf, invalid_message);
  }

  core::Result<Object> DecryptStream(const Stream& source, int depth) {
    // The stream's dictionary sits one level below the stream.
    if (depth + 1 > kMaxDecryptDepth) {
      return core::MakeErrorResult(core::LimitExceeded, "Encrypted PDF object nesting exceeds the limit");
    }
    auto dictionary = DecryptDictionary(source.dictionary.get(), depth + 1);
    if (!dictionary) return core::PropagateError<Object>(dictionary);
    std::shared_ptr<PdfDictionary> dict = std::move(dictionary).value();

    const CryptFilter* filter = IsName(FindPdfDictionaryValue(*dict, "Type"), "EmbeddedFile")
                                    ? &settings_.embedded_file_filter
                                    : &settings_.stream_filter;
    std::string filter_name = "Identity";
    bool named = false;

    if (const Object* filter_entry = FindPdfDictionaryValue(*dict, "Filter")) {
      auto resolved = ResolveDirectValue(resolver_, *filter_entry, "stream /Filter");
      if (!resolved) return core::PropagateError<Object>(resolved);
      const Object* filter_value = resolved.value();
      if (IsName(filter_value, "Crypt")) {
        if (const Object* parms_entry = FindPdfDictionaryValue(*dict, "DecodeParms")) {
          auto parms = ResolveDirectValue(resolver_, *parms_entry, "stream /DecodeParms");
          if (!parms) return core::PropagateError<Object>(parms);
          auto name =
              FilterNameFromParameter(parms.value(), "Crypt filter parameters must resolve to a dictionary or null");
          if (!name) return core::PropagateError<Object>(name);
          filter_name = std::move(name).value();
        }
        dict->erase("Filter");
        dict->erase("DecodeParms");
        named = true;
      } else if (const PdfArray* filters = AsPdfArray(filter_value); filters != nullptr && !filters->empty()) {
        bool first_is_crypt = false;
        for (std::size_t i = 0; i < filters->size(); ++i) {
          auto entry = ResolveDirectValue(resolver_, (*filters)[i], "stream /Filter array entry");
          if (!entry) return core::PropagateError<Object>(entry);
          const std::string* name = AsPdfName(entry.value());
          if (name == nullptr) {
            return core::MakeErrorResult(core::MalformedPdf, "Stream /Filter array entries must resolve to names");
          }
          if (*name == "Crypt") {
            if (i != 0)
              return core::MakeErrorResult(core::MalformedPdf, "The Crypt filter must be the first stream filter");
            first_is_crypt = true;
          }
        }
        if (first_is_crypt) {
          const PdfArray* parms_array = nullptr;
          if (const Object* parms_entry = FindPdfDictionaryValue(*dict, "DecodeParms")) {
            auto parms = ResolveDirectValue(resolver_, *parms_entry, "stream /DecodeParms");
            if (!parms) return core::PropagateError<Object>(parms);
            parms_array = AsPdfArray(parms.value());
            if (parms_array == nullptr && !parms.value()->IsNull()) {
              return core::MakeErrorResult(core::MalformedPdf, "Crypt filter parameters must match the filter array");
            }
            if (parms_array != nullptr && !parms_array->empty()) {
              auto first = ResolveDirectValue(resolver_, parms_array->front(), "first stream /DecodeParms array entry");
              if (!first) return core::PropagateError<Object>(first);
              auto name = FilterNameFromParameter(first.value(),
                                                  "First Crypt filter parameter must resolve to a dictionary or null");
              if (!name) return core::PropagateError<Object>(name);
              filter_name = std::move(name).value();
            }
          }
          // The remaining entries are copied out before the entries that
          // hold the source arrays are replaced.
          if (filters->size() == 1) {
            dict->erase("Filter");
            dict->erase("DecodeParms");
          } else {
            PdfArray rest(filters->begin() + 1, filters->end());
            if (parms_array != nullptr) {
              PdfArray parms_rest;
              if (parms_array->size() > 1) parms_rest.assign(parms_array->begin() + 1, parms_array->end());
              (*dict)["DecodeParms"] = ArrayObject(std::move(parms_rest));
            } else {
              dict->erase("DecodeParms");
            }
            (*dict)["Filter"] = ArrayObject(std::move(rest));
          }
          named = true;
        }
      }
    }
    if (named) {
      auto found = settings_.named_filters.find(filter_name);
      if (found == settings_.named_filters.end()) {
        return core::MakeErrorResult(core::MalformedPdf, "Stream references an unknown crypt filter /" + filter_name);
      }
      filter = &found->second;
    }

    auto stream = std::make_shared<Stream>();
    stream->dictionary = std::move(dict);
    if (raw_data_) {
      stream->data = source.data;
    } else {
      auto plain = DecryptWithCryptFilter(settings_, *filter, source.data, object_number_, generation_);
      if (!plain) return core::PropagateError<Object>(plain);
      stream->data = std::move(plain).value();
    }
    return core::MakeValueResult(Object::MakeStream(std::move(stream)));
  }

  const EncryptionSettings& settings_;
  std::uint32_t object_number_;
  std::uint16_t generation_;
  bool raw_data_;
  const ObjectResolver& resolver_;
};

}  // namespace

core::Result<EncryptionSettings> OpenSecurityHandler(const Object& encryption_dictionary,
                                                     std::span<const std::uint8_t> first_file_id,
                                                     std::span<const std::uint8_t> password,
                                                     std::span<const std::uint8_t> pkcs12,
                                                     std::span<const std::uint8_t> pkcs12_password) {
  const PdfDictionary* dictionary = AsPdfDictionary(&encryption_dictionary);
  const std::string* filter =
      dictionary != nullptr ? AsPdfName(FindPdfDictionaryValue(*dictionary, "Filter")) : nullptr;
  if (filter == nullptr)
    return core::MakeErrorResult(core::MalformedPdf, "PDF encryption dictionary is missing /Filter");
  const bool standard = *filter == "Standard";
  if (!standard && *filter != "Adobe.PubSec") {
    return core::MakeErrorResult(core::Unsupported, "Unsupported PDF security handler /" + *filter);
  }
  auto version = ReadIntegerEntry(*dictionary, "V", 0, "Encryption dictionary entry /V must be an integer");
  if (!version) return core::PropagateError<EncryptionSettings>(version);
  auto settings = standard ? OpenStandardHandler(encryption_dictionary, *version, first_file_id, password)
                           : OpenPublicKeyHandler(encryption_dictionary, *version, pkcs12, pkcs12_password);
  if (!settings) return settings;
  auto allowed = CheckExtractionAllowed(settings.value());
  if (!allowed) return core::PropagateError<EncryptionSettings>(allowed);
  return settings;
}

core::Result<Object> DecryptObject(const EncryptionSettings& settings, const Object& object,
                                   std::uint32_t object_number, std::uint16_t generation, bool raw_data,
                                   ObjectResolver resolver) {
  ObjectDecryptor decryptor(settings, object_number, generation, raw_data, resolver);
  return decryptor.Decrypt(object, 0);
}

core::Result<std::vector<std::uint8_t>> DecryptWithCryptFilter(const EncryptionSettings& settings,
                                                               const CryptFilter& filter,
                                                               std::span<const std::uint8_t> data,
                                                               std::uint32_t object_number, std::uint16_t generation) {
  if (filter.method == kCryptNone) return core::MakeValueResult(std::vector<std::uint8_t>(data.begin(), data.end()));
  const SecretBytes& key = filter.key.empty() ? settings.file_key : filter.key;
  if (key.size() < filter.key_length) {
    return core::MakeErrorResult(core::DecryptionFailed, "No authorized key is available for the PDF crypt filter");
  }
  if (filter.method == kCryptAes128 || filter.method == kCryptAes256) {
    // Some writers leave empty strings unencrypted; no ciphertext is that
    // short, so an empty value can only mean an empty value.
    if (data.empty()) return core::MakeValueResult(std::vector<std::uint8_t>());
    if (data.size() < 32 || data.size() % 16 != 0) {
      return core::MakeErrorResult(core::MalformedPdf, "Invalid encrypted AES object length");
    }
  }
  if (filter.method == kCryptAes256) return AesCbcDecrypt(key, data.first(16), data.subspan(16), true);

  // ISO 32000-1 Algorithm 1: the object key.
  const std::array<std::uint8_t, 5> object_id = {
      static_cast<std::uint8_t>(object_number), static_cast<std::uint8_t>(object_number >> 8),
      static_cast<std::uint8_t>(object_number >> 16), static_cast<std::uint8_t>(generation),
      static_cast<std::uint8_t>(generation >> 8)};
  static constexpr std::array<std::uint8_t, 4> kAesSalt = {'s', 'A', 'l', 'T'};
  std::array<std::span<const std::uint8_t>, 3> parts = {std::span<const std::uint8_t>(key), object_id, kAesSalt};
  auto digest = DigestOfParts(DigestMd5, std::span(parts.data(), filter.method == kCryptAes128 ? 3 : 2));
  if (!digest) return digest;
  std::vector<std::uint8_t>& object_key = digest.value();
  const std::size_t object_key_length =
      filter.key_length + 5 < object_key.size() ? static_cast<std::size_t>(filter.key_length + 5) : object_key.size();
  const std::span<const std::uint8_t> key_span(object_key.data(), object_key_length);
  core::Result<std::vector<std::uint8_t>> result =
      filter.method == kCryptRc4 ? core::MakeValueResult(Rc4Transform(key_span, data))
                                 : AesCbcDecrypt(key_span, data.first(16), data.subspan(16), true);
  WipeBytes(object_key);
  return result;
}

core::Result<const Object*> ResolveDirectValue(const ObjectResolver& resolver, const Object& value,
                                               std::string_view what) {
  if (value.kind() != kPdfReference) return core::MakeValueResult(&value);
  if (!resolver) {
    return core::MakeErrorResult(core::Unsupported,
                                 "Indirect " + std::string(what) + " requires a document object resolver");
  }
  auto resolved = resolver(value);
  if (!resolved) {
    return core::MakeErrorResult(resolved.code(), "Unable to resolve " + std::string(what) + ": " + resolved.message());
  }
  if (resolved.value() == nullptr || resolved.value()->kind() == kPdfReference) {
    return core::MakeErrorResult(core::MalformedPdf,
                                 "Indirect " + std::string(what) + " did not resolve to a direct PDF object");
  }
  return resolved;
}

std::string CryptFilterNameEntry(const PdfDictionary& dictionary, std::string_view key) {
  const std::string* name = AsPdfName(FindPdfDictionaryValue(dictionary, key));
  return name != nullptr ? *name : std::string("Identity");
}

core::Result<std::int64_t> ReadIntegerEntry(const PdfDictionary& dictionary, std::string_view key,
                                            std::int64_t fallback, const char* message) {
  const Object* entry = FindPdfDictionaryValue(dictionary, key);
  if (entry == nullptr) return core::MakeValueResult(fallback);
  auto value = AsPdfInteger(entry);
  if (!value) return core::MakeErrorResult(core::MalformedPdf, message);
  return core::MakeValueResult(*value);
}

core::Result<std::string> ReadCryptFilterName(const ObjectResolver& resolver, const PdfDictionary& decode_parameters) {
  const Object* name_entry = FindPdfDictionaryValue(decode_parameters, "Name");
  if (name_entry == nullptr) return core::MakeValueResult(std::string("Identity"));
  auto resolved = ResolveDirectValue(resolver, *name_entry, "Crypt filter /Name");
  if (!resolved) return core::PropagateError<std::string>(resolved);
  const std::string* name = AsPdfName(resolved.value());
  if (name == nullptr) return core::MakeErrorResult(core::MalformedPdf, "Crypt filter /Name must resolve to a name");
  return core::MakeValueResult(*name);
}

}  // namespace nxpdf::pdf
