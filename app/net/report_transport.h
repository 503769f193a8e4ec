#pragma once

// The transport of the daily usage report: posts one JSON body to
// "/api/v1/addreport" and gives up at once when its stop token is asked to
// stop. One multi handle lives in the shared client from the first report
// until the last copy of the transport goes, so reports reuse their
// connection.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <stop_token>
#include <string>

#include "platform/wide_string.h"

namespace pdf::reporting {

inline constexpr std::size_t kReportBodyLimit = 4096;
inline constexpr std::size_t kReportResponseLimit = 16384;

using ReportTransport = std::function<std::string(const std::string& body, std::stop_token stop)>;

class Client;

namespace detail {
// Every failure throws std::runtime_error("Daily report request failed"):
// a stop, a body over 4096 bytes, no connection, a status other than 200,
// a Content-Length over 16384 or unlike the body, a body over 16384 bytes,
// 15 seconds passed. Only HTTPS is spoken: a client made with secure false
// fails every call. ca_file empty: the certificates of the settings.
ReportTransport MakeReportTransportAt(nxdesk::wstring host, std::uint16_t port, bool secure,
                                      std::filesystem::path ca_file = {});
}  // namespace detail

// For the service host of the settings; without one every call fails.
ReportTransport DefaultReportTransport();

}  // namespace pdf::reporting
