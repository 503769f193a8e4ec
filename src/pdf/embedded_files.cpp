#include "pdf/embedded_files.h"

#include <array>
#include <string_view>

#include "pdf/document.h"
#include "syntax/text_string.h"

namespace nxpdf::pdf {
namespace {

using core::MakeErrorResult;
using core::MakeValueResult;

constexpr std::size_t kMaxMediaTypeBytes = 1024;

// An entry as text: a string of at most 65,536 bytes whose decoded text is
// no longer; anything else is empty.
std::string ReadFileSpecText(Document& document, const PdfDictionary& dictionary, std::string_view key) {
  core::Result<const Object*> value = document.ResolveReference(FindPdfDictionaryValue(dictionary, key), 0);
  const PdfBytes* bytes = value ? AsPdfString(*value) : nullptr;
  if (bytes == nullptr || bytes->size() > kMaxFileSpecificationBytes) return {};
  std::string text = DecodeTextString(*bytes);
  if (text.size() > kMaxFileSpecificationBytes) return {};
  return text;
}

}  // namespace

core::Result<FileSpecification> ReadFileSpecification(Document& document, const Object& file_specification) {
  core::Result<const Object*> resolved = document.ResolveReference(&file_specification, 0);
  if (!resolved) return core::PropagateError<FileSpecification>(resolved);
  if (const PdfBytes* bytes = AsPdfString(*resolved)) {
    if (bytes->size() > kMaxFileSpecificationBytes) {
      return MakeErrorResult(core::LimitExceeded, "PDF file specification exceeds the URI limit");
    }
    std::string text = DecodeTextString(*bytes);
    if (text.empty()) return MakeErrorResult(core::MalformedPdf, "PDF file specification is empty or oversized");
    if (text.size() > kMaxFileSpecificationBytes) {
      return MakeErrorResult(core::LimitExceeded, "PDF file specification is empty or oversized");
    }
    return MakeValueResult(FileSpecification{std::move(text), FileSpecification::kPlatformIndependent});
  }
  const PdfDictionary* dictionary = AsPdfDictionary(*resolved);
  if (dictionary == nullptr) {
    return MakeErrorResult(core::MalformedPdf, "PDF file specification is not a string or dictionary");
  }
  core::Result<const Object*> fs = document.ResolveReference(FindPdfDictionaryValue(*dictionary, "FS"), 0);
  const std::string* fs_name = fs ? AsPdfName(*fs) : nullptr;
  struct Key {
    std::string_view name;
    std::int32_t file_system;
  };
  static constexpr std::array<Key, 2> kUrlKeys{{{"UF", FileSpecification::kUrl}, {"F", FileSpecification::kUrl}}};
  static constexpr std::array<Key, 5> kKeys{{{"UF", FileSpecification::kPlatformIndependent},
                                             {"F", FileSpecification::kPlatformIndependent},
                                             {"DOS", FileSpecification::kDos},
                                             {"Mac", FileSpecification::kMac},
                                             {"Unix", FileSpecification::kUnix}}};
  const bool url = fs_name != nullptr && *fs_name == "URL";
  const std::span<const Key> keys = url ? std::span<const Key>(kUrlKeys) : std::span<const Key>(kKeys);
  for (const Key& key : keys) {
    core::Result<const Object*> value = document.ResolveReference(FindPdfDictionaryValue(*dictionary, key.name), 0);
    const PdfBytes* bytes = value ? AsPdfString(*value) : nullptr;
    if (bytes == nullptr) continue;
    if (bytes->size() > kMaxFileSpecificationBytes) {
      return MakeErrorResult(core::LimitExceeded, "PDF file specification exceeds the URI limit");
    }
    std::string text = DecodeTextString(*bytes);
    if (text.empty()) continue;
    if (text.size() > kMaxFileSpecificationBytes) {
      return MakeErrorResult(core::LimitExceeded, "Decoded PDF file specification exceeds the URI limit");
    }
    return MakeValueResult(FileSpecification{std::move(text), key.file_system});
  }
  return MakeErrorResult(core::MalformedPdf, "PDF file specification has no usable file name");
}

core::Result<EmbeddedFile> ReadEmbeddedFile(Document& document, const Object& file_specification,
                                          std::uint64_t budget) {
  if (budget == 0) return MakeErrorResult(core::LimitExceeded, "PDF embedded file exceeds the remaining memory limit");
  core::Result<const Object*> resolved = document.ResolveReference(&file_specification, 0);
  if (!resolved) return core::PropagateError<EmbeddedFile>(resolved);
  const PdfDictionary* dictionary = AsPdfDictionary(*resolved);
  if (dictionary == nullptr) {
    return MakeErrorResult(core::MalformedPdf, "PDF embedded target has an invalid file specification");
  }
  EmbeddedFile file;
  for (std::string_view key : {"UF", "F", "DOS", "Mac", "Unix"}) {
    file.file_name = ReadFileSpecText(document, *dictionary, key);
    if (!file.file_name.empty()) break;
  }
  file.description = ReadFileSpecText(document, *dictionary, "Desc");

  const Object* ef = FindPdfDictionaryValue(*dictionary, "EF");
  core::Result<const PdfDictionary*> ef_dictionary =
      MakeErrorResult(core::MalformedPdf, "PDF embedded target has no usable EF dictionary");
  if (ef != nullptr) ef_dictionary = document.ExpectDictionary(ef);
  if (!ef_dictionary) return MakeErrorResult(core::MalformedPdf, "PDF embedded target has no usable EF dictionary");
  const Object* chosen = nullptr;
  for (std::string_view key : {"UF", "F", "DOS", "Mac", "Unix"}) {
    chosen = FindPdfDictionaryValue(**ef_dictionary, key);
    if (chosen != nullptr) break;
  }
  if (chosen == nullptr) return MakeErrorResult(core::MalformedPdf, "PDF embedded target has no embedded-file stream");
  core::Result<const Object*> stream_object = document.ResolveReference(chosen, 0);
  if (!stream_object) return core::PropagateError<EmbeddedFile>(stream_object);
  const Stream* stream = AsPdfStream(*stream_object);
  if (stream == nullptr || !stream->dictionary) {
    return MakeErrorResult(core::MalformedPdf, "PDF embedded target stream is invalid");
  }
  core::Result<const Object*> subtype = document.ResolveReference(FindPdfDictionaryValue(*stream->dictionary, "Subtype"), 0);
  if (const std::string* name = subtype ? AsPdfName(*subtype) : nullptr; name != nullptr && name->size() <= kMaxMediaTypeBytes) {
    file.media_type = *name;
  }
  core::Result<std::vector<std::uint8_t>> decoded = document.DecodeStream(*stream);
  if (!decoded) return core::PropagateError<EmbeddedFile>(decoded);
  if (decoded->size() > budget) {
    return MakeErrorResult(core::LimitExceeded, "PDF embedded target exceeds the remaining memory limit");
  }
  file.bytes = std::move(decoded.value());
  if (file.file_name.empty()) file.file_name = file.media_type == "application/pdf" ? "embedded.pdf" : "attachment.bin";
  return MakeValueResult(std::move(file));
}

}  // namespace nxpdf::pdf
