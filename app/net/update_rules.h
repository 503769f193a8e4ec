#pragma once

// What the update service believes of an answer: versions, the manifest of
// "/api/v1/checkupdates" and the download addresses it accepts.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace pdf::update {

struct UpdateManifest {
  std::string latestVersion;
  std::string downloadUrl;
  std::string hash;  // 64 lower-case hexadecimal digits
  std::string changeLog;
  bool operator==(const UpdateManifest&) const = default;
};

using Version = std::array<std::uint16_t, 4>;

inline constexpr std::size_t kUpdateResponseLimit = 65536;

// Throws std::runtime_error("Invalid update version").
Version ParseVersion(std::string_view text);
bool IsNewerVersion(std::string_view current, std::string_view latest);

// origin: "https://host[:port]" of the service; the one-argument form
// takes it from the settings (no service: nothing is trusted).
bool IsTrustedUpdateUrl(std::string_view url);
bool IsTrustedUpdateUrl(std::string_view url, std::string_view origin);

// Throws std::runtime_error with "Update response too large", "Update
// service unavailable", "Update product mismatch", "Invalid update
// version", "Invalid update metadata" or "Invalid update digest", or the
// JSON library's error for bad syntax, a missing key or a wrong type.
UpdateManifest ParseUpdateManifest(std::string_view body);
UpdateManifest ParseUpdateManifest(std::string_view body, std::string_view origin);

}  // namespace pdf::update
