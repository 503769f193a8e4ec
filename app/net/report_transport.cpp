#include "net/report_transport.h"

#include <stdexcept>

#include "net/service_settings.h"
#include "net/transfer.h"

namespace pdf::reporting {

class Client {
 public:
  nxdesk::wstring host;
  std::uint16_t port = 443;
  bool secure = true;
  std::filesystem::path ca_file;
  // Made by the first report and then reused; the reporter calls from one
  // thread at a time.
  std::unique_ptr<nxdesk::net::MultiHandle> session;
};

namespace {

[[noreturn]] void Fail() { throw std::runtime_error("Daily report request failed"); }

std::string Post(Client& client, const std::string& body, std::stop_token stop) {
  if (stop.stop_requested() || body.size() > kReportBodyLimit || !client.secure) Fail();
  std::string host;
  try {
    host = nxdesk::WideToUtf8(client.host);
  } catch (const std::runtime_error&) {
    Fail();
  }
  std::string checked;
  std::uint16_t ignored = 0;
  if (!nxdesk::ParseHostAndPort(host, checked, ignored) || client.port == 0) Fail();

  nxdesk::net::TransferRequest request;
  request.url = "https://" + checked + ":" + std::to_string(client.port) + "/api/v1/addreport";
  request.post = true;
  request.body = body;
  request.user_agent = "nxpdf-activity/1.0";
  request.ca_file = client.ca_file;
  request.connect_timeout = std::chrono::milliseconds(3000);
  request.stall_timeout = std::chrono::milliseconds(5000);
  request.deadline = std::chrono::steady_clock::now() + std::chrono::seconds(15);
  request.headers = {"Content-Type: application/json;charset=UTF-8", "Expect:"};

  std::string answer;
  nxdesk::net::ResponseRules rules;
  rules.max_body = kReportResponseLimit;
  rules.max_length = kReportResponseLimit;
  rules.sink = [&answer](std::string_view piece) {
    answer.append(piece);
    return true;
  };
  nxdesk::net::MultiHandle& multi = *client.session;
  std::stop_callback wake(stop, [&multi] { multi.Wake(); });
  auto result = nxdesk::net::RunTransfer(multi, request, rules,
                                         [&stop] { return stop.stop_requested(); });
  if (!result.ok || stop.stop_requested()) Fail();
  return answer;
}

}  // namespace

namespace detail {

ReportTransport MakeReportTransportAt(nxdesk::wstring host, std::uint16_t port, bool secure,
                                      std::filesystem::path ca_file) {
  auto client = std::make_shared<Client>();
  client->host = std::move(host);
  client->port = port;
  client->secure = secure;
  client->ca_file = ca_file.empty() ? nxdesk::CurrentServiceSettings().ca_file : std::move(ca_file);
  return [client](const std::string& body, std::stop_token stop) -> std::string {
    if (stop.stop_requested()) Fail();
    if (!client->session) {
      auto session = std::make_unique<nxdesk::net::MultiHandle>();
      if (!*session) Fail();
      client->session = std::move(session);
    }
    return Post(*client, body, stop);
  };
}

}  // namespace detail

ReportTransport DefaultReportTransport() {
  const nxdesk::ServiceSettings& settings = nxdesk::CurrentServiceSettings();
  if (!settings.HasService())
    return [](const std::string&, std::stop_token) -> std::string { Fail(); };
  return detail::MakeReportTransportAt(nxdesk::Utf8ToWide(settings.host), settings.port, true,
                                       settings.ca_file);
}

}  // namespace pdf::reporting
