/*
 * Gathers external fonts from a plain folder and from a manifest-led pack into one list. The
 * folder is scanned and sorted first; then the manifest is read line by line, each entry's font
 * and licence paths go through ResolveFontPackPath, and the licence bytes are hashed and compared.
 * Font files themselves are not read here: a pack font's expected digest only travels with its
 * entry. An error at any step drops the whole list, so a caller gets either everything or nothing.
 */
#include "fonts/font_pack.h"

#include <algorithm>
#include <set>
#include <stdexcept>
#include <system_error>

#include "base/file_io.h"
#include "fonts/sha256.h"
#include "base/unicode.h"

namespace nxpdf::fonts {
namespace fs = std::filesystem;
namespace {

// The whole first line has to equal this text, tab and number included; a longer line with the
// same start is refused.
constexpr std::string_view kManifestHeader = "NXPDF-FONT-PACK\t1";

core::ErrorResult FileSystemError(const std::error_code& ec) { return core::MakeErrorResult(core::Io, ec.message()); }

// Paths are UTF-8 by contract; a name that is not fails like an unreadable file.
core::Result<std::vector<std::uint8_t>> ReadFile(const fs::path& path, std::uint64_t limit) {
  try {
    return core::ReadWholeFile(path.string(), limit);
  } catch (const std::invalid_argument&) {
    return core::MakeErrorResult(core::Io, "Unable to open input PDF");
  }
}

// Upper-case digits are left out because digests are compared as plain strings later.
bool IsHexDigitLower(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); }

// Whether `prefix` is a proper element-wise prefix of `path`.
bool HasProperPrefix(const fs::path& path, const fs::path& prefix) {
  // Whole elements are compared, not characters: "/pack" is no prefix of "/package/a.ttf", though
  // a string comparison would say so.
  auto p = path.begin();
  for (auto q = prefix.begin(); q != prefix.end(); ++q, ++p) {
    if (q->empty()) continue;  // a trailing separator of the folder
    if (p == path.end() || *p != *q) return false;
  }
  // Equal paths give false, so the folder does not count as lying inside itself.
  return p != path.end();
}

// Empty fields are kept, so a missing value cannot shift the ones after it: n tabs give n + 1
// fields. The views point into the line.
std::vector<std::string_view> SplitFields(std::string_view line) {
  std::vector<std::string_view> fields;
  std::size_t start = 0;
  for (;;) {
    const std::size_t tab = line.find('\t', start);
    fields.push_back(line.substr(start, tab == std::string_view::npos ? std::string_view::npos : tab - start));
    if (tab == std::string_view::npos) return fields;
    start = tab + 1;
  }
}

// Fields in order: the word "font", font path, font SHA-256, licence path, licence SHA-256, https
// origin, version. The two paths are left to ResolveFontPackPath.
bool IsValidEntry(std::string_view line, const std::vector<std::string_view>& f) {
  return line.find('\0') == std::string_view::npos && f.size() == 7 && f[0] == "font" && IsLowerHexSha256(f[2]) &&
         IsLowerHexSha256(f[4]) && f[5].size() > 8 && f[5].substr(0, 8) == "https://" && !f[6].empty();
}

}  // namespace

bool IsLowerHexSha256(std::string_view text) {
  return text.size() == 64 && std::all_of(text.begin(), text.end(), IsHexDigitLower);
}

// Refuses by spelling first, then resolves links on disk and compares the result with the pack
// folder. The second step is needed for a link inside the pack that points elsewhere. pack_folder
// has to be canonical already, or the prefix test would turn down valid files.
core::Result<fs::path> ResolveFontPackPath(const fs::path& pack_folder, std::string_view relative) {
  auto invalid = [] { return core::MakeErrorResult(core::InvalidArgument, "Invalid font-pack path"); };
  const std::span<const std::uint8_t> raw(reinterpret_cast<const std::uint8_t*>(relative.data()), relative.size());
  if (relative.empty() || relative.find('\0') != std::string_view::npos ||
      relative.find(':') != std::string_view::npos || core::SanitizeUtf8Text(raw) != relative) {
    return invalid();  // also covers drive designators ("C:", "C:\x")
  }
  // Backslashes separate elements as they do in manifests written on Windows.
  std::string portable(relative);
  // Done before the path is split, so that "a\..\b" shows its ".." element on systems where a
  // backslash is an ordinary character.
  std::replace(portable.begin(), portable.end(), '\\', '/');
  if (portable.size() >= 2 && portable[0] == '/' && portable[1] == '/') return invalid();  // network or device prefix
  const fs::path p(portable);
  for (const fs::path& element : p) {
    // Only a whole ".." element counts; a name such as "a..b.ttf" passes.
    if (element == "..") return core::MakeErrorResult(core::InvalidArgument, "Font-pack path traversal");
  }
  // A rooted path would replace the pack folder when joined: it cannot name a pack resource.
  if (p.has_root_directory()) {
    return core::MakeErrorResult(core::InvalidArgument, "Font-pack resource escapes its directory");
  }
  std::error_code ec;
  const fs::path resolved = fs::canonical(pack_folder / p, ec);
  if (ec) {
    if (ec == std::errc::no_such_file_or_directory || ec == std::errc::not_a_directory) {
      return core::MakeErrorResult(core::Io, "Font-pack resource is missing: " + std::string(relative));
    }
    return FileSystemError(ec);
  }
  const fs::file_status status = fs::status(resolved, ec);
  // A file that vanished since canonical() gets past this line but fails the regular-file test
  // below.
  if (ec && ec != std::errc::no_such_file_or_directory) return FileSystemError(ec);
  if (!HasProperPrefix(resolved, pack_folder) || !fs::is_regular_file(status)) {
    return core::MakeErrorResult(core::InvalidArgument, "Font-pack resource escapes its directory");
  }
  return core::MakeValueResult(resolved);
}

core::Result<std::vector<ExternalFontFile>> LoadFontPackManifest(std::string_view font_folder,
                                                                 std::string_view pack_folder) {
  using List = std::vector<ExternalFontFile>;
  List list;
  std::error_code ec;
  auto too_many = [] { return core::MakeErrorResult(core::LimitExceeded, "Too many external fonts (maximum 128)"); };
  if (!font_folder.empty()) {
    const fs::path folder = fs::canonical(fs::path(std::string(font_folder)), ec);
    if (ec) return FileSystemError(ec);
    fs::directory_iterator it(folder, ec);
    if (ec) return FileSystemError(ec);
    for (; it != fs::directory_iterator(); it.increment(ec)) {
      if (ec) return FileSystemError(ec);
      const fs::directory_entry& entry = *it;
      const fs::file_status status = entry.status(ec);
      // A link with a missing target is no error; it fails the regular-file test and is skipped.
      if (ec && ec != std::errc::no_such_file_or_directory) return FileSystemError(ec);
      if (!fs::is_regular_file(status)) continue;
      std::string extension = entry.path().extension().string();
      // Lowers ASCII letters only, whatever the locale, so ".TTF" and ".Otf" are accepted.
      std::transform(extension.begin(), extension.end(), extension.begin(),
                     [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; });
      if (extension != ".ttf" && extension != ".otf") continue;
      if (list.size() >= kMaxExternalFonts) return too_many();
      fs::path resolved = fs::canonical(entry.path(), ec);
      if (ec) return FileSystemError(ec);
      list.push_back({std::move(resolved), std::string(), false});
    }
    // A failed increment() leaves the end iterator, which ends the loop, so its error has to be
    // picked up here.
    if (ec) return FileSystemError(ec);
    // Directory iteration has no specified order; sorting makes the list repeatable.
    std::sort(list.begin(), list.end(),
              [](const ExternalFontFile& a, const ExternalFontFile& b) { return a.path < b.path; });
  }
  if (pack_folder.empty()) return core::MakeValueResult(std::move(list));

  const fs::path pack = fs::canonical(fs::path(std::string(pack_folder)), ec);
  if (ec) return FileSystemError(ec);
  auto manifest = ReadFile(pack / "fonts.manifest", kMaxFontPackManifestBytes);
  if (!manifest) return core::PropagateError<List>(manifest);
  const std::string_view text(reinterpret_cast<const char*>(manifest->data()), manifest->size());

  std::set<fs::path> pack_fonts;
  std::size_t position = 0;
  bool first = true;
  // The test of first lets an empty manifest enter once, so that it fails as an unsupported
  // version.
  while (position < text.size() || first) {
    std::size_t end = text.find('\n', position);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(position, end - position);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    // For a last line without a newline this is text.size() + 1, which ends the loop.
    position = end + 1;
    if (first) {
      first = false;
      if (line != kManifestHeader || text.empty()) {
        return core::MakeErrorResult(core::InvalidArgument, "Unsupported font-pack manifest version");
      }
      continue;
    }
    if (line.empty()) continue;
    const std::vector<std::string_view> fields = SplitFields(line);
    if (!IsValidEntry(line, fields)) {
      return core::MakeErrorResult(core::InvalidArgument,
                                   "Invalid font-pack entry (path, SHA-256, license, origin and version required)");
    }
    auto font = ResolveFontPackPath(pack, fields[1]);
    if (!font) return core::PropagateError<List>(font);
    auto license = ResolveFontPackPath(pack, fields[3]);
    if (!license) return core::PropagateError<List>(license);
    // The set holds canonical paths, so "a.ttf" and "./a.ttf" are duplicates. Folder fonts are not
    // in it.
    if (!pack_fonts.insert(*font).second) {
      return core::MakeErrorResult(core::InvalidArgument, "Duplicate font-pack entry");
    }
    auto license_bytes = ReadFile(*license, kMaxFontPackLicenseBytes);
    if (!license_bytes) return core::PropagateError<List>(license_bytes);
    // An empty licence file is turned into a failed digest, so it is refused even when the
    // manifest carries the correct hash of zero bytes.
    auto digest = license_bytes->empty() ? core::Result<std::string>(core::MakeErrorResult(core::Internal, ""))
                                          : Sha256Hex(*license_bytes);
    if (!digest || *digest != fields[4]) {
      return core::MakeErrorResult(core::InvalidArgument,
                                   "Font-pack license checksum mismatch: " + std::string(fields[3]));
    }
    // The limit covers both sources: 100 folder fonts leave room for 28 pack fonts.
    if (list.size() >= kMaxExternalFonts) return too_many();
    list.push_back({*font, std::string(fields[2]), true});
  }
  if (pack_fonts.empty()) return core::MakeErrorResult(core::InvalidArgument, "Font pack contains no fonts");
  return core::MakeValueResult(std::move(list));
}

}  // namespace nxpdf::fonts
