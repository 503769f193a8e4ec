#include "net/service_settings.h"

#include <charconv>
#include <cstdlib>

namespace nxdesk {
namespace {

char Lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// Labels of letters, digits and inner hyphens, 1..63 each, 253 in all.
bool IsHostName(std::string_view host) {
  if (host.empty() || host.size() > 253) return false;
  std::size_t label = 0;
  char previous = '.';
  for (char c : host) {
    if (c == '.') {
      if (label == 0 || previous == '-') return false;
      label = 0;
    } else if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-') {
      if (label == 0 && c == '-') return false;
      if (++label > 63) return false;
    } else {
      return false;
    }
    previous = c;
  }
  return label != 0 && previous != '-';
}

std::string OriginOf(const std::string& host, std::uint16_t port) {
  if (host.empty()) return {};
  std::string origin = "https://" + host;
  if (port != 443) origin += ":" + std::to_string(port);
  return origin;
}

}  // namespace

bool ParseHostAndPort(std::string_view text, std::string& host, std::uint16_t& port) {
  std::string_view name = text;
  std::uint16_t number = 443;
  if (auto colon = text.find(':'); colon != std::string_view::npos) {
    name = text.substr(0, colon);
    std::string_view digits = text.substr(colon + 1);
    if (digits.empty() || digits.size() > 5) return false;
    unsigned value = 0;
    auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    if (error != std::errc{} || end != digits.data() + digits.size() || value == 0 ||
        value > 65535)
      return false;
    number = static_cast<std::uint16_t>(value);
  }
  std::string lowered;
  for (char c : name) lowered += Lower(c);
  if (!IsHostName(lowered)) return false;
  host = std::move(lowered);
  port = number;
  return true;
}

bool IsValidSigninPrefix(std::string_view prefix) {
  constexpr std::string_view kScheme = "https://";
  if (prefix.size() > 1024 || !prefix.starts_with(kScheme)) return false;
  std::string_view rest = prefix.substr(kScheme.size());
  auto slash = rest.find('/');
  if (slash == std::string_view::npos) return false;
  std::string host;
  std::uint16_t port = 0;
  // The host must be written in lower case: the prefix is compared as text.
  std::string_view authority = rest.substr(0, slash);
  for (char c : authority)
    if (c >= 'A' && c <= 'Z') return false;
  if (!ParseHostAndPort(authority, host, port)) return false;
  for (char c : rest.substr(slash))
    if (c < 0x21 || c > 0x7E || c == '\\') return false;
  return true;
}

std::string ServiceSettings::Origin() const { return OriginOf(host, port); }

std::string ServiceSettings::WebDomainOrigin() const { return OriginOf(web_domain, 443); }

ServiceSettings LoadServiceSettings(const sys::EnvironmentLookup& environment) {
  ServiceSettings settings;
  if (auto value = environment("NXDESK_SERVICE_HOST"))
    if (!ParseHostAndPort(*value, settings.host, settings.port)) settings.host.clear();
  if (auto value = environment("NXDESK_WEB_DOMAIN")) {
    std::string domain;
    std::uint16_t ignored = 443;
    if (value->find(':') == std::string::npos && ParseHostAndPort(*value, domain, ignored))
      settings.web_domain = domain;
  }
  if (auto value = environment("NXDESK_SIGNIN_PREFIX"))
    if (IsValidSigninPrefix(*value)) settings.signin_prefix = *value;
  if (auto value = environment("NXDESK_CA_FILE"))
    if (!value->empty() && value->front() == '/') settings.ca_file = *value;
  return settings;
}

const ServiceSettings& CurrentServiceSettings() {
  static const ServiceSettings settings = LoadServiceSettings(
      [](std::string_view name) -> std::optional<std::string> {
        const char* value = std::getenv(std::string(name).c_str());
        if (value == nullptr) return std::nullopt;
        return std::string(value);
      });
  return settings;
}

}  // namespace nxdesk
