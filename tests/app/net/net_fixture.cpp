#include "net_fixture.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <openssl/err.h>
#include <openssl/ssl.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "platform/files.h"
#include "platform/process.h"

namespace nxdesk::test {

ScratchFolder::ScratchFolder() {
  std::string pattern = (std::filesystem::temp_directory_path() / "nxdesk-net-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) ADD_FAILURE() << "mkdtemp failed";
  path_ = pattern;
}

ScratchFolder::~ScratchFolder() {
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

int RunTool(const std::vector<std::string>& argv, std::string* output) {
  ScratchFolder scratch;
  auto out_path = scratch / "out";
  sys::UniqueFd out(::open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600));
  sys::UniqueFd null(::open("/dev/null", O_WRONLY | O_CLOEXEC));
  sys::SpawnOptions options;
  options.search_path = true;
  options.stdout_fd = out.get();
  options.stderr_fd = null.get();
  auto process = sys::Spawn(argv, options);
  if (!process) return -1;
  auto status = process->Wait(std::chrono::seconds(60));
  if (output) *output = ReadFile(out_path);
  if (!status || !*status) return -1;
  return **status;
}

std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

void WriteFile(const std::filesystem::path& path, std::string_view data) {
  std::ofstream(path, std::ios::binary).write(data.data(), static_cast<std::streamsize>(data.size()));
}

std::string Sha256SumOf(const std::filesystem::path& path) {
  std::string out;
  EXPECT_EQ(RunTool({"sha256sum", path.string()}, &out), 0);
  return out.substr(0, 64);
}

namespace {

void MakeAuthority(const std::filesystem::path& folder, const std::string& name,
                   std::filesystem::path& ca, std::filesystem::path& cert,
                   std::filesystem::path& key) {
  ca = folder / (name + "-ca.pem");
  auto ca_key = folder / (name + "-ca.key");
  cert = folder / (name + "-server.pem");
  key = folder / (name + "-server.key");
  auto csr = folder / (name + "-server.csr");
  auto ext = folder / (name + "-server.ext");
  ASSERT_EQ(RunTool({"openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt",
                     "ec_paramgen_curve:P-256", "-nodes", "-keyout", ca_key.string(), "-out",
                     ca.string(), "-days", "2", "-subj", "/CN=" + name + " Test CA", "-addext",
                     "basicConstraints=critical,CA:TRUE", "-addext",
                     "keyUsage=critical,keyCertSign,cRLSign"}),
            0);
  ASSERT_EQ(RunTool({"openssl", "req", "-new", "-newkey", "ec", "-pkeyopt",
                     "ec_paramgen_curve:P-256", "-nodes", "-keyout", key.string(), "-out",
                     csr.string(), "-subj", "/CN=127.0.0.1"}),
            0);
  WriteFile(ext,
            "subjectAltName=IP:127.0.0.1,DNS:localhost\nbasicConstraints=CA:FALSE\n"
            "extendedKeyUsage=serverAuth\n");
  ASSERT_EQ(RunTool({"openssl", "x509", "-req", "-in", csr.string(), "-CA", ca.string(), "-CAkey",
                     ca_key.string(), "-CAcreateserial", "-out", cert.string(), "-days", "2",
                     "-extfile", ext.string()}),
            0);
}

void MakeSigner(const std::filesystem::path& folder, const std::string& name,
                std::filesystem::path& cert, std::filesystem::path& key) {
  cert = folder / (name + "-sign.pem");
  key = folder / (name + "-sign.key");
  ASSERT_EQ(RunTool({"openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout",
                     key.string(), "-out", cert.string(), "-days", "2", "-subj",
                     "/CN=" + name + " Test Publisher", "-addext",
                     "extendedKeyUsage=codeSigning"}),
            0);
}

}  // namespace

TestPki::TestPki(const std::filesystem::path& folder) {
  MakeAuthority(folder, "main", ca, server_cert, server_key);
  MakeAuthority(folder, "other", other_ca, other_server_cert, other_server_key);
  MakeSigner(folder, "publisher", publisher_cert, publisher_key);
  MakeSigner(folder, "stranger", stranger_cert, stranger_key);
}

std::string HttpResponse(int status, std::string_view body, std::string_view extra_headers,
                         bool without_length) {
  std::string text = "HTTP/1.1 " + std::to_string(status) + " X\r\nConnection: close\r\n";
  if (!without_length) text += "Content-Length: " + std::to_string(body.size()) + "\r\n";
  text += extra_headers;
  text += "\r\n";
  text += body;
  return text;
}

bool Connection::Send(std::string_view bytes) {
  while (!bytes.empty()) {
    int wrote = SSL_write(ssl_, bytes.data(), static_cast<int>(std::min<std::size_t>(bytes.size(), 1 << 20)));
    if (wrote <= 0) {
      int error = SSL_get_error(ssl_, wrote);
      if ((error == SSL_ERROR_WANT_WRITE || error == SSL_ERROR_WANT_READ) && !stopping_) continue;
      return false;
    }
    bytes.remove_prefix(static_cast<std::size_t>(wrote));
  }
  return true;
}

bool Connection::StallUntilClosed() {
  auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  char buffer[4096];
  while (!stopping_ && std::chrono::steady_clock::now() < end) {
    int got = SSL_read(ssl_, buffer, sizeof buffer);
    if (got > 0) continue;
    int error = SSL_get_error(ssl_, got);
    if (error == SSL_ERROR_WANT_READ || error == SSL_ERROR_WANT_WRITE) continue;
    return true;
  }
  return false;
}

TlsServer::TlsServer(const std::filesystem::path& cert, const std::filesystem::path& key,
                     Handler handler, Mode mode)
    : handler_(std::move(handler)), mode_(mode) {
  // A proxy from the environment must not carry loopback requests (the
  // helper processes inherit this too).
  ::setenv("no_proxy", "127.0.0.1,localhost", 1);
  ::setenv("NO_PROXY", "127.0.0.1,localhost", 1);
  ctx_ = SSL_CTX_new(TLS_server_method());
  if (ctx_ == nullptr || SSL_CTX_use_certificate_chain_file(ctx_, cert.c_str()) != 1 ||
      SSL_CTX_use_PrivateKey_file(ctx_, key.c_str(), SSL_FILETYPE_PEM) != 1) {
    ADD_FAILURE() << "server certificate";
    return;
  }
  listen_fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t size = sizeof address;
  if (::bind(listen_fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      ::listen(listen_fd_, 16) != 0 ||
      ::getsockname(listen_fd_, reinterpret_cast<sockaddr*>(&address), &size) != 0) {
    ADD_FAILURE() << "listen";
    return;
  }
  port_ = ntohs(address.sin_port);
  acceptor_ = std::thread([this] { Accept(); });
}

TlsServer::~TlsServer() {
  stopping_ = true;
  if (acceptor_.joinable()) acceptor_.join();
  for (auto& worker : workers_) worker.join();
  if (listen_fd_ >= 0) ::close(listen_fd_);
  if (ctx_ != nullptr) SSL_CTX_free(ctx_);
}

std::vector<HttpRequest> TlsServer::requests() const {
  std::lock_guard lock(mutex_);
  return requests_;
}

ServiceSettings TlsServer::Settings(const std::filesystem::path& ca) const {
  ServiceSettings settings;
  settings.host = "127.0.0.1";
  settings.port = port_;
  settings.ca_file = ca;
  return settings;
}

void TlsServer::Accept() {
  while (!stopping_) {
    pollfd entry{listen_fd_, POLLIN, 0};
    if (::poll(&entry, 1, 50) <= 0) continue;
    int fd = ::accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) continue;
    ++connections_;
    workers_.emplace_back([this, fd] { Serve(fd); });
  }
}

void TlsServer::Serve(int fd) {
  sys::UniqueFd socket(fd);
  timeval timeout{0, 50000};
  ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
  ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout);
  auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  auto waiting = [&] { return !stopping_ && std::chrono::steady_clock::now() < end; };
  if (mode_ == Mode::kStallHandshake) {
    char byte;
    while (waiting() && ::recv(fd, &byte, 1, 0) != 0) {
    }
    return;
  }
  SSL* ssl = SSL_new(ctx_);
  SSL_set_fd(ssl, fd);
  Connection connection(ssl, stopping_);
  bool ready = false;
  while (waiting()) {
    int result = SSL_accept(ssl);
    if (result == 1) {
      ready = true;
      break;
    }
    int error = SSL_get_error(ssl, result);
    if (error != SSL_ERROR_WANT_READ && error != SSL_ERROR_WANT_WRITE) break;
  }
  if (ready && mode_ == Mode::kStallBeforeRequest) {
    connection.StallUntilClosed();
    ready = false;
  }
  HttpRequest request;
  std::string data;
  std::size_t head_end = std::string::npos;
  while (ready && waiting()) {
    char buffer[16384];
    int got = SSL_read(ssl, buffer, sizeof buffer);
    if (got <= 0) {
      int error = SSL_get_error(ssl, got);
      if (error == SSL_ERROR_WANT_READ || error == SSL_ERROR_WANT_WRITE) continue;
      ready = false;
      break;
    }
    data.append(buffer, static_cast<std::size_t>(got));
    if (head_end == std::string::npos) head_end = data.find("\r\n\r\n");
    if (head_end == std::string::npos) continue;
    if (request.method.empty()) {
      std::istringstream head(data.substr(0, head_end));
      std::string line;
      std::getline(head, line);
      if (!line.empty() && line.back() == '\r') line.pop_back();
      std::istringstream first(line);
      first >> request.method >> request.target >> request.version;
      while (std::getline(head, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        request.header_lines.push_back(line);
        auto colon = line.find(':');
        if (colon == std::string::npos) continue;
        std::string name = line.substr(0, colon);
        for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        std::string value = line.substr(colon + 1);
        while (!value.empty() && value.front() == ' ') value.erase(0, 1);
        request.headers[name] = value;
      }
    }
    std::size_t length = 0;
    if (auto it = request.headers.find("content-length"); it != request.headers.end())
      length = std::stoul(it->second);
    if (data.size() - head_end - 4 >= length) {
      request.body = data.substr(head_end + 4, length);
      break;
    }
  }
  if (ready && !request.method.empty()) {
    {
      std::lock_guard lock(mutex_);
      requests_.push_back(request);
    }
    handler_(request, connection);
  }
  SSL_shutdown(ssl);
  SSL_free(ssl);
}

namespace {

void Put16(std::string& s, std::size_t at, std::uint16_t v) {
  s[at] = static_cast<char>(v & 0xFF);
  s[at + 1] = static_cast<char>(v >> 8);
}
void Put32(std::string& s, std::size_t at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) s[at + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
}
void Put64(std::string& s, std::size_t at, std::uint64_t v) {
  for (int i = 0; i < 8; ++i) s[at + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
}
std::size_t Align(std::size_t v, std::size_t a) { return (v + a - 1) / a * a; }

}  // namespace

std::string BuildPe(const PeLayout& layout) {
  // The .rsrc section: three directory levels (type 16, name 1, language
  // 0x409), one data entry, then VS_VERSIONINFO.
  std::string rsrc(0x58, '\0');
  Put16(rsrc, 0x0E, 1);
  Put32(rsrc, 0x10, layout.with_version ? 16 : 24);  // RT_VERSION, or RT_MANIFEST
  Put32(rsrc, 0x14, 0x80000000u | 0x18);
  Put16(rsrc, 0x18 + 0x0E, 1);
  Put32(rsrc, 0x18 + 0x10, 1);
  Put32(rsrc, 0x18 + 0x14, 0x80000000u | 0x30);
  Put16(rsrc, 0x30 + 0x0E, 1);
  Put32(rsrc, 0x30 + 0x10, 0x409);
  Put32(rsrc, 0x30 + 0x14, 0x48);
  std::string info(92, '\0');
  Put16(info, 0, 92);
  Put16(info, 2, 52);
  std::u16string key = u"VS_VERSION_INFO";
  for (std::size_t i = 0; i < key.size(); ++i) Put16(info, 6 + 2 * i, key[i]);
  Put32(info, 40, layout.fixed_signature);
  Put32(info, 44, 0x00010000);
  Put32(info, 48, (std::uint32_t{layout.version[0]} << 16) | layout.version[1]);
  Put32(info, 52, (std::uint32_t{layout.version[2]} << 16) | layout.version[3]);
  Put32(info, 56, (std::uint32_t{layout.version[0]} << 16) | layout.version[1]);
  Put32(info, 60, (std::uint32_t{layout.version[2]} << 16) | layout.version[3]);
  Put32(info, 64, 0x3F);
  Put32(info, 72, 0x40004);
  Put32(info, 76, 1);
  Put32(rsrc, 0x48, 0x1000 + 0x58);
  Put32(rsrc, 0x4C, static_cast<std::uint32_t>(info.size()));
  rsrc += info;
  for (std::size_t i = 0; i < layout.filler; ++i) rsrc += static_cast<char>('a' + i % 26);
  std::size_t raw = Align(rsrc.size(), 0x200);

  std::string pe(0x200, '\0');
  pe[0] = 'M';
  pe[1] = 'Z';
  Put32(pe, 0x3C, 0x40);
  pe.replace(0x40, 4, std::string("PE\0\0", 4));
  std::size_t coff = 0x44;
  Put16(pe, coff, 0x8664);
  Put16(pe, coff + 2, 1);
  Put16(pe, coff + 16, 240);
  Put16(pe, coff + 18, 0x0022);
  std::size_t opt = coff + 20;
  Put16(pe, opt, 0x20b);
  pe[opt + 2] = 14;
  Put32(pe, opt + 8, static_cast<std::uint32_t>(raw));
  Put32(pe, opt + 20, 0x1000);
  Put64(pe, opt + 24, 0x140000000ULL);
  Put32(pe, opt + 32, 0x1000);
  Put32(pe, opt + 36, 0x200);
  Put16(pe, opt + 40, 6);
  Put16(pe, opt + 48, 6);
  Put32(pe, opt + 56, static_cast<std::uint32_t>(0x1000 + Align(rsrc.size(), 0x1000)));
  Put32(pe, opt + 60, 0x200);
  Put16(pe, opt + 68, 2);
  Put16(pe, opt + 70, 0x8160);
  Put64(pe, opt + 72, 0x100000);
  Put64(pe, opt + 80, 0x1000);
  Put64(pe, opt + 88, 0x100000);
  Put64(pe, opt + 96, 0x1000);
  Put32(pe, opt + 108, 16);
  Put32(pe, opt + 112 + 8 * 2, 0x1000);
  Put32(pe, opt + 112 + 8 * 2 + 4, static_cast<std::uint32_t>(rsrc.size()));
  std::size_t section = opt + 240;
  pe.replace(section, 5, ".rsrc");
  Put32(pe, section + 8, static_cast<std::uint32_t>(rsrc.size()));
  Put32(pe, section + 12, 0x1000);
  Put32(pe, section + 16, static_cast<std::uint32_t>(raw));
  Put32(pe, section + 20, 0x200);
  Put32(pe, section + 36, 0x40000040);
  rsrc.resize(raw, '\0');
  return pe + rsrc;
}

bool SignPe(const std::filesystem::path& in, const std::filesystem::path& out,
            const std::filesystem::path& cert, const std::filesystem::path& key) {
  return RunTool({"osslsigncode", "sign", "-certs", cert.string(), "-key", key.string(), "-h",
                  "sha256", "-in", in.string(), "-out", out.string()}) == 0;
}

}  // namespace nxdesk::test
