#pragma once

// The one web service of the maker that the application talks to, and the
// settings around it, read from the environment:
//   NXDESK_SERVICE_HOST   host[:port] of the service (no service without it)
//   NXDESK_WEB_DOMAIN     the registered domain above the service host
//   NXDESK_SIGNIN_PREFIX  the URL prefix of the outside sign-in service; it
//                         must be an HTTPS origin followed by "/", or none
//   NXDESK_CA_FILE        the certificates trusted for HTTPS (default: the
//                         system's)
// A value that breaks its rule counts as not set.

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "platform/known_folders.h"

namespace nxdesk {

struct ServiceSettings {
  std::string host;  // lower case; empty: no service, no request is made
  std::uint16_t port = 443;
  std::string web_domain;        // lower case host name, may be empty
  std::string signin_prefix;     // "https://host[:port]/..." or empty
  std::filesystem::path ca_file;  // empty: the system's certificates

  bool HasService() const { return !host.empty(); }
  // "https://" + host, with ":port" unless the port is 443; empty without
  // a service.
  std::string Origin() const;
  // The same for the web domain.
  std::string WebDomainOrigin() const;
};

// host[:port] → host and port when the host is a DNS name or an IPv4
// address and the port 1..65535; false otherwise.
bool ParseHostAndPort(std::string_view text, std::string& host, std::uint16_t& port);
// A prefix is accepted only as "https://" + host[:port] + "/" and printable
// characters after it, so that no look-alike host begins with it.
bool IsValidSigninPrefix(std::string_view prefix);

ServiceSettings LoadServiceSettings(const sys::EnvironmentLookup& environment);
// Read once from this process's environment.
const ServiceSettings& CurrentServiceSettings();

}  // namespace nxdesk
