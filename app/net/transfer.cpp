#include "net/transfer.h"

#include <curl/curl.h>

#include <algorithm>
#include <charconv>
#include <mutex>

namespace nxdesk::net {
namespace {

void InitCurlOnce() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

struct EasyDeleter {
  void operator()(CURL* easy) const { curl_easy_cleanup(easy); }
};
struct ListDeleter {
  void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};

bool EqualsNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

struct Exchange {
  CURL* easy = nullptr;
  const ResponseRules* rules = nullptr;
  std::optional<std::uint64_t> length;
  bool length_bad = false;
  bool headers_done = false;
  bool failed = false;   // a rule broke
  bool accepted_other = false;  // an accepted status other than 200 ended it
  long status = 0;
  std::uint64_t received = 0;
};

// Ends the header block of one response: the status and the announced
// length decide here, before the first body byte.
bool CheckHeaders(Exchange& ex) {
  long status = 0;
  curl_easy_getinfo(ex.easy, CURLINFO_RESPONSE_CODE, &status);
  if (status >= 100 && status < 200) {  // an interim answer: the real one follows
    ex.length.reset();
    ex.length_bad = false;
    return true;
  }
  ex.status = status;
  ex.headers_done = true;
  const ResponseRules& rules = *ex.rules;
  if (status != 200) {
    ex.accepted_other = std::ranges::find(rules.accepted_statuses, status) !=
                        rules.accepted_statuses.end();
    ex.failed = !ex.accepted_other;
    return false;
  }
  if (ex.length_bad || (rules.require_length && !ex.length) ||
      (ex.length && (*ex.length > rules.max_length || *ex.length < rules.min_length))) {
    ex.failed = true;
    return false;
  }
  return true;
}

std::size_t OnHeader(char* data, std::size_t size, std::size_t count, void* context) {
  auto& ex = *static_cast<Exchange*>(context);
  std::string_view line(data, size * count);
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
  if (line.empty()) return CheckHeaders(ex) ? size * count : 0;
  auto colon = line.find(':');
  if (colon != std::string_view::npos && EqualsNoCase(line.substr(0, colon), "content-length")) {
    std::string_view value = line.substr(colon + 1);
    while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) value.remove_prefix(1);
    while (!value.empty() && (value.back() == ' ' || value.back() == '\t')) value.remove_suffix(1);
    std::uint64_t number = 0;
    bool digits = !value.empty() && value.size() <= 40 &&
                  std::ranges::all_of(value, [](char c) { return c >= '0' && c <= '9'; });
    auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), number);
    if (!digits || error != std::errc{} || end != value.data() + value.size() ||
        (ex.length && *ex.length != number)) {
      ex.length_bad = true;  // garbled, too long, or two different lengths
    } else {
      ex.length = number;
    }
  }
  return size * count;
}

std::size_t OnBody(char* data, std::size_t size, std::size_t count, void* context) {
  auto& ex = *static_cast<Exchange*>(context);
  std::size_t bytes = size * count;
  if (!ex.headers_done || ex.status != 200) return 0;
  ex.received += bytes;
  if (ex.received > ex.rules->max_body || (ex.length && ex.received > *ex.length)) {
    ex.failed = true;
    return 0;
  }
  if (ex.rules->sink && !ex.rules->sink(std::string_view(data, bytes))) {
    ex.failed = true;
    return 0;
  }
  return bytes;
}

}  // namespace

bool IsHeaderToken(std::string_view text) {
  return std::ranges::all_of(text, [](char c) { return c >= 0x21 && c <= 0x7E; });
}

MultiHandle::MultiHandle() {
  InitCurlOnce();
  multi_ = curl_multi_init();
}

MultiHandle::~MultiHandle() {
  if (multi_ != nullptr) curl_multi_cleanup(multi_);
}

void MultiHandle::Wake() const {
  if (multi_ != nullptr) curl_multi_wakeup(multi_);
}

TransferResult RunTransfer(MultiHandle& multi, const TransferRequest& request,
                           const ResponseRules& rules, const std::function<bool()>& stopped) {
  InitCurlOnce();
  TransferResult result;
  if (!multi || (stopped && stopped())) {
    result.stopped = stopped && stopped();
    return result;
  }
  std::unique_ptr<CURL, EasyDeleter> easy(curl_easy_init());
  if (!easy) return result;
  CURL* e = easy.get();

  std::unique_ptr<curl_slist, ListDeleter> headers;
  for (const std::string& header : request.headers) {
    curl_slist* grown = curl_slist_append(headers.get(), header.c_str());
    if (grown == nullptr) return result;
    (void)headers.release();
    headers.reset(grown);
  }
  Exchange ex;
  ex.easy = e;
  ex.rules = &rules;

  bool set = true;
  auto opt = [&](CURLoption option, auto value) { set = set && curl_easy_setopt(e, option, value) == CURLE_OK; };
  opt(CURLOPT_URL, request.url.c_str());
  opt(CURLOPT_PROTOCOLS_STR, "https");
  opt(CURLOPT_REDIR_PROTOCOLS_STR, "https");
  opt(CURLOPT_FOLLOWLOCATION, 0L);
  opt(CURLOPT_SSL_VERIFYPEER, 1L);
  opt(CURLOPT_SSL_VERIFYHOST, 2L);
  opt(CURLOPT_SSLVERSION, static_cast<long>(CURL_SSLVERSION_TLSv1_2));
  if (!request.ca_file.empty()) {
    // Only that bundle: the system's folder of certificates is not asked.
    opt(CURLOPT_CAINFO, request.ca_file.c_str());
    opt(CURLOPT_CAPATH, static_cast<const char*>(nullptr));
  }
  opt(CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
  opt(CURLOPT_NOSIGNAL, 1L);
  opt(CURLOPT_USERAGENT, request.user_agent.c_str());
  opt(CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(request.connect_timeout.count()));
  opt(CURLOPT_LOW_SPEED_LIMIT, 1L);
  opt(CURLOPT_LOW_SPEED_TIME,
      std::max<long>(1, static_cast<long>((request.stall_timeout.count() + 999) / 1000)));
  if (request.post) {
    opt(CURLOPT_POST, 1L);
    opt(CURLOPT_POSTFIELDS, request.body.data());
    opt(CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body.size()));
  } else {
    opt(CURLOPT_HTTPGET, 1L);
  }
  opt(CURLOPT_HTTPHEADER, headers.get());
  opt(CURLOPT_HEADERFUNCTION, &OnHeader);
  opt(CURLOPT_HEADERDATA, &ex);
  opt(CURLOPT_WRITEFUNCTION, &OnBody);
  opt(CURLOPT_WRITEDATA, &ex);
  if (!set) return result;

  CURLM* m = multi.get();
  if (curl_multi_add_handle(m, e) != CURLM_OK) return result;
  CURLcode code = CURLE_OK;
  bool done = false;
  while (!done) {
    int running = 0;
    if (curl_multi_perform(m, &running) != CURLM_OK) break;
    int queued = 0;
    while (CURLMsg* message = curl_multi_info_read(m, &queued)) {
      if (message->msg == CURLMSG_DONE && message->easy_handle == e) {
        code = message->data.result;
        done = true;
      }
    }
    if (done) break;
    if (stopped && stopped()) {
      result.stopped = true;
      break;
    }
    auto now = std::chrono::steady_clock::now();
    if (now >= request.deadline) break;
    auto wait = std::min<std::chrono::steady_clock::duration>(kStopCheck, request.deadline - now);
    int timeout = static_cast<int>(std::chrono::ceil<std::chrono::milliseconds>(wait).count());
    if (curl_multi_poll(m, nullptr, 0, timeout, nullptr) != CURLM_OK) break;
  }
  // Removing the handle closes its connection when it is not finished, so
  // nothing of this transfer runs once we return.
  curl_multi_remove_handle(m, e);
  result.status = ex.status;
  result.received = ex.received;
  if (!done || result.stopped) return result;
  if (ex.accepted_other) return result;
  result.ok = code == CURLE_OK && !ex.failed && ex.status == 200 && ex.headers_done &&
              (!ex.length || *ex.length == ex.received);
  return result;
}

}  // namespace nxdesk::net
