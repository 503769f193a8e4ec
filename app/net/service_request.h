#pragma once

// Request/response calls to the maker's service, made from background
// tasks: one HTTPS request per call on the calling thread, JSON in and out.

#include <atomic>
#include <functional>
#include <string>
#include <string_view>

#include "net/service_settings.h"
#include "platform/wide_string.h"

namespace nxdesk {

inline constexpr std::size_t kServiceResponseLimit = 1048576;

// method "GET" or "POST"; path with its query, beginning with "/"; body
// UTF-8 JSON (sent for POST only); token printable ASCII or empty. Returns
// the body of a 200 answer, {"code":998} for 401 and 403 without reading
// their body; throws std::runtime_error("Account service request failed")
// for everything else, also without a service host. A set cancel flag ends
// the call within a tenth of a second.
std::string ServiceRequest(std::string_view method, wstring_view path, std::string_view body,
                           std::string_view token);
std::string ServiceRequest(const ServiceSettings& settings, std::string_view method,
                           wstring_view path, std::string_view body, std::string_view token,
                           const std::atomic<bool>* cancel = nullptr);

// The two forms with one signature: the POST form sends the body, the GET
// form sends none whatever it is given.
using ServiceCall =
    std::function<std::string(const wstring& path, const std::string& body, const std::string& token)>;
ServiceCall ServicePost(ServiceSettings settings);
ServiceCall ServiceGet(ServiceSettings settings);

}  // namespace nxdesk
