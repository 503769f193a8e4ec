#include "net/service_request.h"

#include <stdexcept>

#include "net/transfer.h"

namespace nxdesk {
namespace {

[[noreturn]] void Fail() { throw std::runtime_error("Account service request failed"); }

}  // namespace

std::string ServiceRequest(std::string_view method, wstring_view path, std::string_view body,
                           std::string_view token) {
  return ServiceRequest(CurrentServiceSettings(), method, path, body, token);
}

std::string ServiceRequest(const ServiceSettings& settings, std::string_view method,
                           wstring_view path, std::string_view body, std::string_view token,
                           const std::atomic<bool>* cancel) {
  if (!settings.HasService() || (method != "GET" && method != "POST")) Fail();
  std::string target;
  try {
    target = WideToUtf8(path);
  } catch (const std::runtime_error&) {
    Fail();
  }
  // The path goes into the request line as it is: no space, no line break,
  // nothing that would end the line or the URL's path early.
  if (target.empty() || target.front() != '/' || !net::IsHeaderToken(target) ||
      target.find('#') != std::string::npos)
    Fail();
  if (!net::IsHeaderToken(token)) Fail();

  net::TransferRequest request;
  request.url = settings.Origin() + target;
  request.post = method == "POST";
  if (request.post) request.body = body;
  request.user_agent = "nxpdf/1.0";
  request.ca_file = settings.ca_file;
  request.connect_timeout = std::chrono::milliseconds(5000);
  request.stall_timeout = std::chrono::milliseconds(8000);
  request.headers = {"Content-Type: application/json;charset=UTF-8",
                     // "Name;" is how libcurl sends a header with an empty value.
                     token.empty() ? std::string("Authorization;")
                                   : "Authorization: " + std::string(token),
                     "Expect:"};

  std::string answer;
  net::ResponseRules rules;
  rules.max_body = kServiceResponseLimit;
  rules.max_length = kServiceResponseLimit;
  rules.accepted_statuses = {401, 403};
  rules.sink = [&answer](std::string_view piece) {
    answer.append(piece);
    return true;
  };
  net::MultiHandle multi;
  auto result = net::RunTransfer(multi, request, rules, [cancel] {
    return cancel != nullptr && cancel->load();
  });
  if (!result.stopped && (result.status == 401 || result.status == 403))
    return R"({"code":998})";
  if (!result.ok) Fail();
  return answer;
}

ServiceCall ServicePost(ServiceSettings settings) {
  return [settings = std::move(settings)](const wstring& path, const std::string& body,
                                          const std::string& token) {
    return ServiceRequest(settings, "POST", path, body, token);
  };
}

ServiceCall ServiceGet(ServiceSettings settings) {
  return [settings = std::move(settings)](const wstring& path, const std::string&,
                                          const std::string& token) {
    return ServiceRequest(settings, "GET", path, {}, token);
  };
}

}  // namespace nxdesk
