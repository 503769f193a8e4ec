// The addresses of links and actions, checked before they become hyperlinks
// of the Word document: URI references are parsed and resolved (RFC 3986),
// only https, http and mailto survive, and file targets become file URIs
// only when they name a local document or media file.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "pdf/destinations.h"
#include "pdf/embedded_files.h"

namespace nxpdf::pdf {

struct UriCheckResult {
  enum Status : std::int32_t { kAccepted = 0, kRelativeWithoutBase = 1, kUnsafe = 2, kTooLong = 3 };
  std::int32_t status = kUnsafe;
  std::string text;  // empty unless accepted
};

struct UriComponents {
  bool has_scheme = false;
  std::string scheme;
  bool has_authority = false;
  std::string authority;
  std::string path;
  bool has_query = false;
  std::string query;
  bool has_fragment = false;
  std::string fragment;
  bool valid = true;
};

UriComponents ParseUriReference(std::string_view text);
std::string RemoveDotSegments(std::string_view path);

UriCheckResult SanitizeUri(std::string_view text, std::string_view base, std::uint64_t limit);
UriCheckResult CheckLaunchTarget(const FileSpecification& file, std::uint64_t limit);
UriCheckResult CheckRemotePdfTarget(const FileSpecification& file, const RemoteDestination& destination,
                                    std::uint64_t limit);

// True when the last path component must not be linked (executable types).
bool IsBlockedFileName(std::string_view path);
// The shortest decimal text that reads back to the same double; nothing for
// a value that is not finite.
std::optional<std::string> FormatDestinationNumber(double value);

}  // namespace nxpdf::pdf
