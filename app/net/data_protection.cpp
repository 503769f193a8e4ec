#include "net/data_protection.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <openssl/crypto.h>
#include <openssl/evp.h>

#include <memory>

#include "net/crypto_util.h"
#include "platform/files.h"
#include "platform/known_folders.h"

namespace nxdesk::net {
namespace {

constexpr std::string_view kMagic = "NXDP";
constexpr char kVersion = 1;
constexpr std::size_t kKeySize = 32, kNonceSize = 12, kTagSize = 16;
constexpr std::size_t kHeader = 4 + 1 + kNonceSize;

struct CipherDeleter {
  void operator()(EVP_CIPHER_CTX* ctx) const { EVP_CIPHER_CTX_free(ctx); }
};
using Cipher = std::unique_ptr<EVP_CIPHER_CTX, CipherDeleter>;

const unsigned char* Bytes(std::string_view s) { return reinterpret_cast<const unsigned char*>(s.data()); }
unsigned char* Bytes(std::string& s) { return reinterpret_cast<unsigned char*>(s.data()); }

std::optional<std::string> ReadKeyFile(const std::filesystem::path& path) {
  sys::UniqueFd fd(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
  if (!fd) return std::nullopt;
  struct stat info {};
  // Only a key of ours that nobody else can read is a key.
  if (::fstat(fd.get(), &info) != 0 || !S_ISREG(info.st_mode) || info.st_uid != ::geteuid() ||
      (info.st_mode & 077) != 0 || info.st_size != static_cast<off_t>(kKeySize))
    return std::nullopt;
  std::string key(kKeySize, '\0');
  if (::pread(fd.get(), key.data(), kKeySize, 0) != static_cast<ssize_t>(kKeySize)) {
    Wipe(key);
    return std::nullopt;
  }
  return key;
}

}  // namespace

void Wipe(std::string& text) {
  if (!text.empty()) OPENSSL_cleanse(text.data(), text.size());
  text.clear();
}

DataProtector::DataProtector(std::filesystem::path key_file, uid_t uid)
    : keyFile_(std::move(key_file)), uid_(uid == static_cast<uid_t>(-1) ? ::getuid() : uid) {
  if (keyFile_.empty()) keyFile_ = sys::LoadKnownFolders().config / "nxpdf" / "data-protection.key";
}

std::string DataProtector::AssociatedData(std::string_view description) const {
  std::string aad(description);
  aad += '\0';
  aad += std::to_string(uid_);
  return aad;
}

std::optional<std::string> DataProtector::Key(bool create) const {
  if (auto key = ReadKeyFile(keyFile_)) return key;
  if (!create) return std::nullopt;
  std::filesystem::path folder = keyFile_.parent_path();
  if (!sys::EnsurePrivateFolder(folder)) return std::nullopt;
  auto key = RandomBytes(kKeySize);
  if (!key) return std::nullopt;
  // Written under a temporary name and moved into place without replacing:
  // when another process made a key first, that one is used.
  auto temp = sys::CreateTempFile(folder, ".key-", {}, 0600);
  if (!temp) {
    Wipe(*key);
    return std::nullopt;
  }
  bool written = sys::WriteAll(temp->fd.get(), *key) && sys::SyncFile(temp->fd.get());
  Wipe(*key);
  temp->fd.reset();
  if (written) (void)sys::MoveNoReplace(temp->path, keyFile_);
  std::error_code ignored;
  std::filesystem::remove(temp->path, ignored);
  (void)sys::SyncFolder(folder);
  return ReadKeyFile(keyFile_);
}

std::optional<std::string> DataProtector::Protect(std::string_view plain,
                                                  std::string_view description) const {
  auto key = Key(true);
  auto nonce = RandomBytes(kNonceSize);
  if (!key || !nonce) {
    if (key) Wipe(*key);
    return std::nullopt;
  }
  std::string blob;
  blob.reserve(kHeader + plain.size() + kTagSize);
  blob.append(kMagic);
  blob += kVersion;
  blob += *nonce;
  blob.resize(kHeader + plain.size() + kTagSize);
  std::string aad = AssociatedData(description);
  Cipher ctx(EVP_CIPHER_CTX_new());
  int length = 0;
  bool ok = ctx && EVP_EncryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr) == 1 &&
            EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_IVLEN, kNonceSize, nullptr) == 1 &&
            EVP_EncryptInit_ex(ctx.get(), nullptr, nullptr, Bytes(*key), Bytes(*nonce)) == 1 &&
            EVP_EncryptUpdate(ctx.get(), nullptr, &length, Bytes(aad), static_cast<int>(aad.size())) == 1 &&
            EVP_EncryptUpdate(ctx.get(), Bytes(blob) + kHeader, &length, Bytes(plain),
                              static_cast<int>(plain.size())) == 1 &&
            EVP_EncryptFinal_ex(ctx.get(), Bytes(blob) + kHeader + length, &length) == 1 &&
            EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, kTagSize,
                                Bytes(blob) + kHeader + plain.size()) == 1;
  Wipe(*key);
  if (!ok) return std::nullopt;
  return blob;
}

std::optional<std::string> DataProtector::Unprotect(std::string_view blob,
                                                    std::string_view description) const {
  if (blob.size() < kHeader + kTagSize || !blob.starts_with(kMagic) || blob[4] != kVersion)
    return std::nullopt;
  auto key = Key(false);
  if (!key) return std::nullopt;
  std::string_view nonce = blob.substr(5, kNonceSize);
  std::string_view cipher = blob.substr(kHeader, blob.size() - kHeader - kTagSize);
  std::string tag(blob.substr(blob.size() - kTagSize));
  std::string aad = AssociatedData(description);
  std::string plain(cipher.size(), '\0');
  Cipher ctx(EVP_CIPHER_CTX_new());
  int length = 0;
  bool ok = ctx && EVP_DecryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr) == 1 &&
            EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_IVLEN, kNonceSize, nullptr) == 1 &&
            EVP_DecryptInit_ex(ctx.get(), nullptr, nullptr, Bytes(*key), Bytes(nonce)) == 1 &&
            EVP_DecryptUpdate(ctx.get(), nullptr, &length, Bytes(aad), static_cast<int>(aad.size())) == 1 &&
            EVP_DecryptUpdate(ctx.get(), Bytes(plain), &length, Bytes(cipher),
                              static_cast<int>(cipher.size())) == 1 &&
            EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, kTagSize, Bytes(tag)) == 1 &&
            EVP_DecryptFinal_ex(ctx.get(), Bytes(plain) + length, &length) == 1;
  Wipe(*key);
  if (!ok) {
    Wipe(plain);
    return std::nullopt;
  }
  return plain;
}

}  // namespace nxdesk::net
