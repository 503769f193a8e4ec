// What the network tests share: certificates made at test time with the
// openssl tool, a loopback HTTPS server on OpenSSL, small PE files with a
// version resource, and running outside tools.
#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "net/service_settings.h"

typedef struct ssl_ctx_st SSL_CTX;
typedef struct ssl_st SSL;

namespace nxdesk::test {

// A fresh folder, removed with its content at the end.
class ScratchFolder {
 public:
  ScratchFolder();
  ~ScratchFolder();
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;
  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(std::string_view name) const { return path_ / name; }

 private:
  std::filesystem::path path_;
};

// Runs a program from an argument vector; its exit status, and its
// standard output in *output when given.
int RunTool(const std::vector<std::string>& argv, std::string* output = nullptr);

std::string ReadFile(const std::filesystem::path& path);
void WriteFile(const std::filesystem::path& path, std::string_view data);
// sha256sum's answer for a file.
std::string Sha256SumOf(const std::filesystem::path& path);

// Two certificate authorities, each with a server certificate for
// 127.0.0.1, and two code-signing certificates (the publisher and a
// stranger), all made by the openssl tool in folder.
struct TestPki {
  explicit TestPki(const std::filesystem::path& folder);
  std::filesystem::path ca, server_cert, server_key;
  std::filesystem::path other_ca, other_server_cert, other_server_key;
  std::filesystem::path publisher_cert, publisher_key;
  std::filesystem::path stranger_cert, stranger_key;
};

struct HttpRequest {
  std::string method, target, version;
  std::map<std::string, std::string> headers;  // names in lower case
  std::vector<std::string> header_lines;       // as they came
  std::string body;
};

// An answer with "Connection: close"; Content-Length unless without_length.
std::string HttpResponse(int status, std::string_view body, std::string_view extra_headers = {},
                         bool without_length = false);

class TlsServer;

// One accepted connection as a handler sees it.
class Connection {
 public:
  bool Send(std::string_view bytes);
  // Keeps the connection open, reading nothing of meaning, until the peer
  // closes it, the server stops or 20 seconds pass; true when the peer
  // closed it.
  bool StallUntilClosed();

 private:
  friend class TlsServer;
  Connection(SSL* ssl, const std::atomic<bool>& stopping) : ssl_(ssl), stopping_(stopping) {}
  SSL* ssl_;
  const std::atomic<bool>& stopping_;
};

// HTTPS on 127.0.0.1 and a port of the system's choosing: each connection
// gets its thread, its request is read and handed to the handler, and the
// connection closes after it. Every wait is bounded and ends with the
// server.
class TlsServer {
 public:
  enum class Mode { kNormal, kStallHandshake, kStallBeforeRequest };
  using Handler = std::function<void(const HttpRequest&, Connection&)>;

  TlsServer(const std::filesystem::path& cert, const std::filesystem::path& key, Handler handler,
            Mode mode = Mode::kNormal);
  ~TlsServer();
  TlsServer(const TlsServer&) = delete;
  TlsServer& operator=(const TlsServer&) = delete;

  std::uint16_t port() const { return port_; }
  std::vector<HttpRequest> requests() const;
  int connections() const { return connections_.load(); }
  // Settings naming this server and trusting ca.
  ServiceSettings Settings(const std::filesystem::path& ca) const;

 private:
  void Accept();
  void Serve(int fd);

  SSL_CTX* ctx_ = nullptr;
  Handler handler_;
  Mode mode_;
  int listen_fd_ = -1;
  std::uint16_t port_ = 0;
  std::atomic<bool> stopping_{false};
  std::atomic<int> connections_{0};
  mutable std::mutex mutex_;
  std::vector<HttpRequest> requests_;
  std::vector<std::thread> workers_;
  std::thread acceptor_;
};

// A small PE32+ file: headers, one .rsrc section with an RT_VERSION
// resource whose VS_FIXEDFILEINFO carries version (none when
// with_version is false), and filler bytes in the section.
struct PeLayout {
  std::uint16_t version[4] = {1, 0, 23, 0};
  bool with_version = true;
  std::uint32_t fixed_signature = 0xFEEF04BD;
  std::size_t filler = 0;
};
std::string BuildPe(const PeLayout& layout);

// osslsigncode sign with SHA-256; true when it succeeded.
bool SignPe(const std::filesystem::path& in, const std::filesystem::path& out,
            const std::filesystem::path& cert, const std::filesystem::path& key);

}  // namespace nxdesk::test
