#include "net/update_rules.h"

#include <nlohmann/json.hpp>

#include <stdexcept>

#include "net/service_settings.h"

namespace pdf::update {
namespace {

[[noreturn]] void Fail(const char* message) { throw std::runtime_error(message); }

}  // namespace

Version ParseVersion(std::string_view text) {
  if (text.empty() || text.size() > 23) Fail("Invalid update version");
  Version version{};
  std::size_t part = 0;
  std::size_t digits = 0;
  std::uint32_t value = 0;
  for (char c : text) {
    if (c == '.') {
      if (digits == 0 || part == 3) Fail("Invalid update version");
      version[part++] = static_cast<std::uint16_t>(value);
      digits = 0;
      value = 0;
    } else if (c >= '0' && c <= '9') {
      if (++digits > 5) Fail("Invalid update version");
      value = value * 10 + static_cast<std::uint32_t>(c - '0');
      if (value > 65535) Fail("Invalid update version");
    } else {
      Fail("Invalid update version");
    }
  }
  if (digits == 0) Fail("Invalid update version");
  version[part] = static_cast<std::uint16_t>(value);
  return version;
}

bool IsNewerVersion(std::string_view current, std::string_view latest) {
  Version a = ParseVersion(current);
  Version b = ParseVersion(latest);
  return b > a;
}

bool IsTrustedUpdateUrl(std::string_view url) {
  return IsTrustedUpdateUrl(url, nxdesk::CurrentServiceSettings().Origin());
}

bool IsTrustedUpdateUrl(std::string_view url, std::string_view origin) {
  if (origin.empty()) return false;
  std::string prefix = std::string(origin) + "/";
  if (url.size() <= prefix.size() || !url.starts_with(prefix) || url.size() > 1024) return false;
  for (char c : url)
    if (c < 33 || c > 126 || c == '#' || c == '%' || c == '?' || c == '\\') return false;
  std::string_view rest = url.substr(prefix.size());
  return rest.find("..") == std::string_view::npos && rest.size() >= 4 && rest.ends_with(".exe");
}

UpdateManifest ParseUpdateManifest(std::string_view body) {
  return ParseUpdateManifest(body, nxdesk::CurrentServiceSettings().Origin());
}

UpdateManifest ParseUpdateManifest(std::string_view body, std::string_view origin) {
  using nlohmann::json;
  if (body.size() > kUpdateResponseLimit) Fail("Update response too large");
  json answer = json::parse(body);
  const json& code = answer.at("code");
  if (!code.is_number_integer() || code != 0) Fail("Update service unavailable");
  const json& data = answer.at("data");
  if (!data.is_object())  // the library's own error for a wrong type
    throw json::type_error::create(302, std::string("type must be object, but is ") + data.type_name(),
                                   &data);
  const json& client = data.at("clientType");
  if (!client.is_string() || client.get_ref<const std::string&>() != "nxpdf_pc")
    Fail("Update product mismatch");
  UpdateManifest manifest;
  manifest.latestVersion = data.at("latestVersion").get<std::string>();
  manifest.downloadUrl = data.at("downloadUrl").get<std::string>();
  manifest.hash = data.at("hash").get<std::string>();
  if (auto log = data.find("changeLog"); log != data.end()) manifest.changeLog = log->get<std::string>();
  (void)ParseVersion(manifest.latestVersion);
  if (!IsTrustedUpdateUrl(manifest.downloadUrl, origin) || manifest.hash.size() != 64)
    Fail("Invalid update metadata");
  for (char& c : manifest.hash) {
    if (c >= 'A' && c <= 'F') c = static_cast<char>(c - 'A' + 'a');
    else if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) Fail("Invalid update digest");
  }
  return manifest;
}

}  // namespace pdf::update
