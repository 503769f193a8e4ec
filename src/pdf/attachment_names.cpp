/*
 * Turns a file name taken from a PDF into one whose extension is on a fixed list. A name first
 * loses its control characters and its path, then its extension is looked up, and an unlisted one
 * gets a neutral suffix. Only the last step touches the document: it turns the renamed flag into a
 * warning and hands the name on.
 */
#include "pdf/attachment_names.h"

#include <algorithm>
#include <iterator>
#include <cstdint>
#include <span>

#include "base/unicode.h"
#include "pdf/document.h"

namespace nxpdf::pdf {
namespace {

bool IsControlCharacter(std::uint32_t scalar) { return scalar < 0x20 || (scalar >= 0x7F && scalar <= 0x9F); }

// Types the shell hands to a viewer or player, never to an interpreter.
// Macro-enabled Office formats and scriptable images (SVG) are left out;
// "bin" is the neutral name itself.
constexpr std::string_view kAllowedExtensions[] = {
    "pdf",  "txt",  "csv",  "rtf",  "doc",  "docx", "xls",  "xlsx", "ppt",  "pptx", "odt",  "ods",
    "odp",  "odg",  "epub", "png",  "jpg",  "jpeg", "jpe",  "gif",  "bmp",  "tif",  "tiff", "webp",
    "jp2",  "wav",  "mp3",  "aac",  "m4a",  "ogg",  "oga",  "opus", "flac", "wma",  "aif",  "aiff",
    "au",   "snd",  "mid",  "midi", "mp4",  "m4v",  "mov",  "avi",  "wmv",  "mpg",  "mpeg", "webm",
    "mkv",  "3gp",  "ogv",  "flv",  "asf",  "heic", "bin",
};

}  // namespace

std::string StripAttachmentPath(std::string_view name) {
  const std::span<const std::uint8_t> bytes(reinterpret_cast<const std::uint8_t*>(name.data()), name.size());
  std::string kept;
  // The step is the length reported for the sequence, so the loop ends only if that is at least 1
  // for invalid bytes too.
  for (std::size_t at = 0; at < bytes.size();) {
    const core::Utf8Sequence sequence = core::ReadUtf8Sequence(bytes, at);
    // Dropping comes before the cut and the extension test, so both see the final text: "a.e", a
    // control byte and "xe" are judged as "a.exe".
    if (sequence.scalar && !IsControlCharacter(*sequence.scalar)) kept.append(name.substr(at, sequence.length));
    at += sequence.length;
  }
  // Separators of every file system the name may come from, and the drive
  // or stream colon of Windows names.
  if (const std::size_t cut = kept.find_last_of("/\\:"); cut != std::string::npos) kept.erase(0, cut + 1);
  return kept;
}

bool HasAllowedAttachmentExtension(std::string_view name) {
  const std::size_t dot = name.find_last_of('.');
  if (dot == std::string_view::npos) return false;
  // A name ending in a dot gives an empty extension, which is not on the list.
  std::string extension(name.substr(dot + 1));
  std::transform(extension.begin(), extension.end(), extension.begin(),
                 [](unsigned char c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c); });
  return std::ranges::find(kAllowedExtensions, extension) != std::end(kAllowedExtensions);
}

CleanAttachmentName CleanAttachmentFileName(std::string_view name, std::string_view fallback) {
  CleanAttachmentName clean{StripAttachmentPath(name), false};
  // A name such as "C:\dir\" ends in a separator and leaves nothing. The fallback is returned with
  // renamed still false, so it causes no warning.
  if (clean.name.empty()) {
    clean.name = fallback;
    return clean;
  }
  // The suffix is added, not swapped in: "setup.exe" becomes "setup.exe.bin", and "readme" becomes
  // "readme.bin".
  if (!HasAllowedAttachmentExtension(clean.name)) {
    clean.name += ".bin";
    clean.renamed = true;
  }
  return clean;
}

std::string SafeAttachmentFileName(Document& document, std::string_view name, std::string_view fallback) {
  CleanAttachmentName clean = CleanAttachmentFileName(name, fallback);
  if (clean.renamed) {
    document.warnings.push_back("Renaming a PDF attachment of an unsafe or unknown file type to " + clean.name);
  }
  return std::move(clean.name);
}

}  // namespace nxpdf::pdf
