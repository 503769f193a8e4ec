#pragma once

// The one way this library moves bytes over HTTPS: a libcurl easy handle
// with the peer and host verified, HTTPS alone, no redirects, HTTP/1.1,
// driven on a multi handle so that a stop is seen at once (a wakeup) or at
// the latest after kStopCheck, and the answer checked while it arrives:
// status before any body byte, Content-Length against its cap, the body
// against its cap and against the announced length.

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "net/service_settings.h"

typedef void CURL;
typedef void CURLM;

namespace nxdesk::net {

inline constexpr std::chrono::milliseconds kStopCheck{100};

struct TransferRequest {
  std::string url;
  bool post = false;
  std::string_view body;            // sent for a POST
  std::vector<std::string> headers;  // "Name: value" or "Name;" for an empty value
  std::string user_agent;
  std::filesystem::path ca_file;
  std::chrono::milliseconds connect_timeout{5000};
  // The transfer fails when no byte moves for this long.
  std::chrono::milliseconds stall_timeout{8000};
  std::chrono::steady_clock::time_point deadline = std::chrono::steady_clock::time_point::max();
};

struct ResponseRules {
  std::uint64_t max_body = 0;          // more received bytes fail
  std::uint64_t max_length = 0;        // a larger Content-Length fails
  std::uint64_t min_length = 0;        // a smaller Content-Length fails
  bool require_length = false;         // no Content-Length fails
  // Statuses other than 200 that end the transfer before the body without
  // counting as a failure of the transfer (the caller looks at the status).
  std::vector<long> accepted_statuses;
  // Takes each piece of the body; false fails the transfer.
  std::function<bool(std::string_view)> sink;
};

struct TransferResult {
  bool ok = false;       // status 200 and every rule held
  long status = 0;       // the final status, 0 when none arrived
  bool stopped = false;  // ended by the stop request
  std::uint64_t received = 0;
};

// A multi handle, kept by a client that sends many requests so that it
// reuses connections; a lone request makes its own.
class MultiHandle {
 public:
  MultiHandle();
  ~MultiHandle();
  MultiHandle(const MultiHandle&) = delete;
  MultiHandle& operator=(const MultiHandle&) = delete;
  CURLM* get() const { return multi_; }
  explicit operator bool() const { return multi_ != nullptr; }
  // Ends a wait of the transfer running on it; safe from any thread.
  void Wake() const;

 private:
  CURLM* multi_ = nullptr;
};

// Runs one transfer on multi. stopped is asked after every wait; a caller
// whose stop can come from another thread calls multi.Wake() with it so
// that the running wait ends at once.
TransferResult RunTransfer(MultiHandle& multi, const TransferRequest& request,
                           const ResponseRules& rules, const std::function<bool()>& stopped);

// A token or a header value may hold only the bytes 0x21..0x7E, so that no
// line break can add a header of its own.
bool IsHeaderToken(std::string_view text);

}  // namespace nxdesk::net
