#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <stdexcept>
#include <thread>

#include "net/report_transport.h"
#include "net/service_request.h"
#include "net/update_service.h"
#include "net_fixture.h"

namespace nxdesk::test {
namespace {

using namespace std::chrono_literals;

class ServiceClientTest : public ::testing::Test {
 protected:
  ScratchFolder folder;
  TestPki pki{folder.path()};
};

std::string Payload(std::size_t size) {
  std::string text(size, 'x');
  return text;
}

// Answers by the request's path.
void Answer(const HttpRequest& request, Connection& connection) {
  const std::string& target = request.target;
  if (target == "/ok") connection.Send(HttpResponse(200, R"({"code":0})"));
  else if (target == "/empty") connection.Send(HttpResponse(200, ""));
  else if (target == "/exact") connection.Send(HttpResponse(200, Payload(1048576)));
  else if (target == "/over") connection.Send(HttpResponse(200, Payload(1048577)));
  else if (target == "/over-unannounced") connection.Send(HttpResponse(200, Payload(1048577), {}, true));
  else if (target == "/302") connection.Send(HttpResponse(302, "", "Location: /ok\r\n"));
  else if (target == "/500") connection.Send(HttpResponse(500, "{}"));
  else if (target == "/401" || target == "/403") {
    // The body is announced but never comes: a client that read it would
    // wait here until the server gives up.
    connection.Send("HTTP/1.1 " + target.substr(1) + " X\r\nContent-Length: 5000\r\n\r\n");
    connection.StallUntilClosed();
  }
}

TEST_F(ServiceClientTest, ServiceRequestAnswersByStatusAndSize) {
  TlsServer server(pki.server_cert, pki.server_key, Answer);
  ServiceSettings settings = server.Settings(pki.ca);
  struct Case {
    std::u16string path;
    bool fails;
    std::size_t size;
    std::string body;  // checked when not empty
  } cases[] = {
      {u"/ok", false, 10, R"({"code":0})"},
      {u"/empty", false, 0, ""},
      {u"/401", false, 12, R"({"code":998})"},
      {u"/403", false, 12, R"({"code":998})"},
      {u"/exact", false, 1048576, ""},
      {u"/over", true, 0, ""},
      {u"/over-unannounced", true, 0, ""},
      {u"/302", true, 0, ""},
      {u"/500", true, 0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(WideToUtf8(c.path));
    if (c.fails) {
      try {
        ServiceRequest(settings, "POST", c.path, "{}", "");
        ADD_FAILURE() << "no failure";
      } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "Account service request failed");
      }
      continue;
    }
    std::string answer = ServiceRequest(settings, "GET", c.path, "ignored", "");
    EXPECT_EQ(answer.size(), c.size);
    if (!c.body.empty()) {
      EXPECT_EQ(answer, c.body);
    }
  }
  // A redirect is not followed: the server saw the 302 and nothing after it.
  int ok_requests = 0;
  for (const HttpRequest& request : server.requests()) ok_requests += request.target == "/ok";
  EXPECT_EQ(ok_requests, 1);
}

TEST_F(ServiceClientTest, ServiceRequestSendsItsHeadersAndBody) {
  TlsServer server(pki.server_cert, pki.server_key, Answer);
  ServiceSettings settings = server.Settings(pki.ca);
  EXPECT_EQ(ServicePost(settings)(u"/ok", R"({"q":1})", "Tok-3n_"), R"({"code":0})");
  EXPECT_EQ(ServiceGet(settings)(u"/ok", "not sent", ""), R"({"code":0})");
  auto requests = server.requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0].method, "POST");
  EXPECT_EQ(requests[0].body, R"({"q":1})");
  EXPECT_EQ(requests[0].headers["authorization"], "Tok-3n_");
  EXPECT_EQ(requests[0].headers["content-type"], "application/json;charset=UTF-8");
  EXPECT_EQ(requests[0].headers["user-agent"], "nxpdf/1.0");
  EXPECT_EQ(requests[1].method, "GET");
  EXPECT_EQ(requests[1].body, "");
  // An empty token still sends the header, with an empty value.
  ASSERT_TRUE(requests[1].headers.contains("authorization"));
  EXPECT_EQ(requests[1].headers["authorization"], "");
}

TEST_F(ServiceClientTest, TokensAndPathsThatCouldAddHeadersAreRefusedBeforeSending) {
  TlsServer server(pki.server_cert, pki.server_key, Answer);
  ServiceSettings settings = server.Settings(pki.ca);
  for (std::string token : {std::string("a b"), std::string("a\r\nX-Injected: 1"),
                            std::string("\x7f"), std::string("\xC3\xA9"), std::string("\t")}) {
    EXPECT_THROW(ServiceRequest(settings, "POST", u"/ok", "{}", token), std::runtime_error);
  }
  for (std::u16string path : {std::u16string(u"/ok HTTP/1.1\r\nX: 1"), std::u16string(u"ok"),
                              std::u16string(u"/ok#frag"), std::u16string(u"/\u00e9")}) {
    EXPECT_THROW(ServiceRequest(settings, "GET", path, "", ""), std::runtime_error);
  }
  EXPECT_THROW(ServiceRequest(settings, "PUT", u"/ok", "", ""), std::runtime_error);
  EXPECT_EQ(server.connections(), 0);
}

TEST_F(ServiceClientTest, OnlyTheConfiguredAuthorityIsTrusted) {
  // The server's certificate comes from another authority.
  TlsServer foreign(pki.other_server_cert, pki.other_server_key, Answer);
  EXPECT_THROW(ServiceRequest(foreign.Settings(pki.ca), "GET", u"/ok", "", ""), std::runtime_error);
  // The system's authorities do not know the test authority either.
  TlsServer server(pki.server_cert, pki.server_key, Answer);
  EXPECT_THROW(ServiceRequest(server.Settings({}), "GET", u"/ok", "", ""), std::runtime_error);
  EXPECT_THROW(ServiceRequest(server.Settings(pki.other_ca), "GET", u"/ok", "", ""),
               std::runtime_error);
  auto transport = pdf::reporting::detail::MakeReportTransportAt(u"127.0.0.1", foreign.port(), true,
                                                                 pki.ca);
  EXPECT_THROW(transport("{}", {}), std::runtime_error);
  EXPECT_TRUE(foreign.requests().empty());
  EXPECT_TRUE(server.requests().empty());
  // The right authority: the same server answers.
  EXPECT_EQ(ServiceRequest(server.Settings(pki.ca), "GET", u"/ok", "", ""), R"({"code":0})");
}

TEST_F(ServiceClientTest, WithoutAServiceHostNothingIsSent) {
  // A server is listening, but nothing names it.
  TlsServer server(pki.server_cert, pki.server_key, Answer);
  ServiceSettings none;
  none.ca_file = pki.ca;
  EXPECT_THROW(ServiceRequest(none, "GET", u"/ok", "", ""), std::runtime_error);
  pdf::update::DownloadSettings download;
  download.service = none;
  std::atomic<bool> cancel{false};
  pdf::update::UpdateManifest manifest{"1.0.23.0",
                                       "https://127.0.0.1:" + std::to_string(server.port()) + "/a.exe",
                                       std::string(64, 'a'), ""};
  EXPECT_THROW(pdf::update::DownloadInstaller(manifest, folder / "a.exe", cancel, download),
               std::runtime_error);
  EXPECT_FALSE(std::filesystem::exists(folder / "a.exe"));
  EXPECT_EQ(server.connections(), 0);
}

TEST_F(ServiceClientTest, ServiceRequestEndsSoonAfterItsCancelFlag) {
  TlsServer server(pki.server_cert, pki.server_key, nullptr, TlsServer::Mode::kStallBeforeRequest);
  std::atomic<bool> cancel{false};
  auto started = std::chrono::steady_clock::now();
  auto call = std::async(std::launch::async, [&] {
    return ServiceRequest(server.Settings(pki.ca), "GET", u"/ok", "", "", &cancel);
  });
  std::this_thread::sleep_for(300ms);
  cancel = true;
  EXPECT_THROW(call.get(), std::runtime_error);
  EXPECT_LT(std::chrono::steady_clock::now() - started, 3s);
}

void ReportAnswer(const HttpRequest& request, Connection& connection) {
  const std::string& body = request.body;
  if (body == "exact") connection.Send(HttpResponse(200, Payload(16384)));
  else if (body == "long") connection.Send(HttpResponse(200, Payload(16385)));
  else if (body == "long-unannounced") connection.Send(HttpResponse(200, Payload(16385), {}, true));
  else if (body == "short")
    connection.Send("HTTP/1.1 200 X\r\nContent-Length: 100\r\nConnection: close\r\n\r\n" + Payload(50));
  else if (body == "empty") connection.Send(HttpResponse(200, ""));
  else if (body == "404") connection.Send(HttpResponse(404, "{}"));
  else if (body == "302") connection.Send(HttpResponse(302, "", "Location: /api/v1/addreport\r\n"));
  else connection.Send(HttpResponse(200, R"({"code":0,"data":{"add":"success"}})"));
}

TEST_F(ServiceClientTest, ReportTransportLimits) {
  TlsServer server(pki.server_cert, pki.server_key, ReportAnswer);
  auto transport =
      pdf::reporting::detail::MakeReportTransportAt(u"127.0.0.1", server.port(), true, pki.ca);
  EXPECT_EQ(transport(Payload(4096), {}), R"({"code":0,"data":{"add":"success"}})");
  EXPECT_EQ(transport("exact", {}).size(), 16384u);
  EXPECT_EQ(transport("empty", {}), "");
  for (std::string body : {Payload(4097), std::string("long"), std::string("long-unannounced"),
                           std::string("short"), std::string("404"), std::string("302")}) {
    SCOPED_TRACE(body.substr(0, 20));
    try {
      transport(body, {});
      ADD_FAILURE() << "no failure";
    } catch (const std::runtime_error& error) {
      EXPECT_STREQ(error.what(), "Daily report request failed");
    }
  }
  auto requests = server.requests();
  ASSERT_FALSE(requests.empty());
  EXPECT_EQ(requests[0].target, "/api/v1/addreport");
  EXPECT_EQ(requests[0].method, "POST");
  EXPECT_EQ(requests[0].headers["content-type"], "application/json;charset=UTF-8");
  EXPECT_EQ(requests[0].headers["user-agent"], "nxpdf-activity/1.0");
  // The 4097-byte body never left; the 302 was not followed.
  for (const HttpRequest& request : requests) EXPECT_NE(request.body.size(), 4097u);
  EXPECT_EQ(requests.size(), 8u);
}

TEST_F(ServiceClientTest, ReportTransportRefusesPlainHttpAndAStoppedToken) {
  TlsServer server(pki.server_cert, pki.server_key, ReportAnswer);
  auto plain =
      pdf::reporting::detail::MakeReportTransportAt(u"127.0.0.1", server.port(), false, pki.ca);
  EXPECT_THROW(plain("{}", {}), std::runtime_error);
  std::stop_source stopped;
  stopped.request_stop();
  auto transport =
      pdf::reporting::detail::MakeReportTransportAt(u"127.0.0.1", server.port(), true, pki.ca);
  EXPECT_THROW(transport("{}", stopped.get_token()), std::runtime_error);
  EXPECT_EQ(server.connections(), 0);
}

// A stop during each wait of the transport: the TLS handshake, the answer's
// headers, and its body.
TEST_F(ServiceClientTest, ReportTransportStopsDuringEveryWait) {
  struct Case {
    const char* name;
    TlsServer::Mode mode;
  } cases[] = {{"handshake", TlsServer::Mode::kStallHandshake},
               {"headers", TlsServer::Mode::kStallBeforeRequest},
               {"body", TlsServer::Mode::kNormal}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TlsServer server(pki.server_cert, pki.server_key, [](const HttpRequest&, Connection& connection) {
      connection.Send("HTTP/1.1 200 X\r\nContent-Length: 100\r\n\r\n0123456789");
      connection.StallUntilClosed();
    }, c.mode);
    auto transport =
        pdf::reporting::detail::MakeReportTransportAt(u"127.0.0.1", server.port(), true, pki.ca);
    std::stop_source stop;
    auto started = std::chrono::steady_clock::now();
    auto call = std::async(std::launch::async, [&] { return transport("{}", stop.get_token()); });
    std::this_thread::sleep_for(400ms);
    EXPECT_EQ(call.wait_for(0s), std::future_status::timeout) << "ended before the stop";
    stop.request_stop();
    try {
      call.get();
      ADD_FAILURE() << "no failure";
    } catch (const std::runtime_error& error) {
      EXPECT_STREQ(error.what(), "Daily report request failed");
    }
    EXPECT_LT(std::chrono::steady_clock::now() - started, 3s);
    EXPECT_EQ(server.connections(), 1);
  }
}

}  // namespace
}  // namespace nxdesk::test
