#include "net/installer_check.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/objects.h>
#include <openssl/pem.h>
#include <openssl/pkcs7.h>
#include <openssl/x509.h>

#include <cstring>
#include <memory>
#include <stdexcept>

#include "net/crypto_util.h"
#include "net/publisher_cert.h"
#include "net/service_settings.h"
#include "platform/files.h"

namespace pdf::update {
namespace {

[[noreturn]] void Fail() { throw std::runtime_error("Update download or verification failed"); }

constexpr std::size_t kBlock = 65536;
constexpr std::uint32_t kMaxVersionResource = 1048575;
constexpr std::uint32_t kMaxCertificateTable = 16 * 1024 * 1024;

// pread of exactly size bytes at offset.
bool ReadAt(int fd, std::uint64_t offset, void* out, std::size_t size) {
  auto* p = static_cast<unsigned char*>(out);
  while (size > 0) {
    ssize_t got = ::pread(fd, p, size, static_cast<off_t>(offset));
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return false;
    p += got;
    offset += static_cast<std::uint64_t>(got);
    size -= static_cast<std::size_t>(got);
  }
  return true;
}

std::uint16_t U16(const unsigned char* p) { return static_cast<std::uint16_t>(p[0] | (p[1] << 8)); }
std::uint32_t U32(const unsigned char* p) {
  return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
         (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

struct Section {
  std::uint32_t virtual_address, virtual_size, raw_size, raw_offset;
};

struct PeLayout {
  std::uint64_t file_size = 0;
  std::uint64_t checksum_offset = 0;
  std::uint64_t security_entry_offset = 0;  // the data directory entry of the certificates
  std::uint32_t resource_rva = 0, resource_size = 0;
  std::uint32_t cert_offset = 0, cert_size = 0;
  std::vector<Section> sections;
};

std::optional<PeLayout> ReadLayout(int fd) {
  struct stat info {};
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) return std::nullopt;
  PeLayout layout;
  layout.file_size = static_cast<std::uint64_t>(info.st_size);
  unsigned char dos[64];
  if (!ReadAt(fd, 0, dos, sizeof dos) || dos[0] != 'M' || dos[1] != 'Z') return std::nullopt;
  std::uint32_t pe = U32(dos + 0x3C);
  unsigned char head[24 + 240];
  if (pe > 4096 || !ReadAt(fd, pe, head, 24 + 2) || std::memcmp(head, "PE\0\0", 4) != 0)
    return std::nullopt;
  std::uint16_t section_count = U16(head + 6);
  std::uint16_t optional_size = U16(head + 20);
  if (optional_size < 2 || optional_size > 240 || section_count > 96) return std::nullopt;
  if (!ReadAt(fd, pe + 24, head + 24, optional_size)) return std::nullopt;
  const unsigned char* opt = head + 24;
  std::uint16_t magic = U16(opt);
  std::size_t count_at = magic == 0x20b ? 108 : magic == 0x10b ? 92 : 0;
  if (count_at == 0 || optional_size < count_at + 4) return std::nullopt;
  std::uint32_t directories = U32(opt + count_at);
  std::size_t first = count_at + 4;
  if (directories < 5 || optional_size < first + 8 * 5) return std::nullopt;
  layout.checksum_offset = pe + 24 + 64;
  layout.resource_rva = U32(opt + first + 8 * 2);
  layout.resource_size = U32(opt + first + 8 * 2 + 4);
  layout.security_entry_offset = pe + 24 + first + 8 * 4;
  layout.cert_offset = U32(opt + first + 8 * 4);
  layout.cert_size = U32(opt + first + 8 * 4 + 4);
  std::vector<unsigned char> table(std::size_t{40} * section_count);
  std::uint64_t table_offset = pe + 24 + optional_size;
  if (!table.empty() && !ReadAt(fd, table_offset, table.data(), table.size())) return std::nullopt;
  for (std::size_t i = 0; i < section_count; ++i) {
    const unsigned char* s = table.data() + 40 * i;
    layout.sections.push_back({U32(s + 12), U32(s + 8), U32(s + 16), U32(s + 20)});
  }
  std::uint64_t headers_end = table_offset + table.size();
  if (layout.cert_size != 0) {
    // The certificate table comes last in the file, after the headers.
    std::uint64_t end = std::uint64_t{layout.cert_offset} + layout.cert_size;
    if (layout.cert_offset < headers_end || end != layout.file_size ||
        layout.cert_size > kMaxCertificateTable)
      return std::nullopt;
  } else if (layout.cert_offset != 0) {
    return std::nullopt;
  }
  return layout;
}

std::optional<std::uint64_t> FileOffset(const PeLayout& layout, std::uint32_t rva,
                                        std::uint32_t size) {
  for (const Section& s : layout.sections) {
    std::uint32_t span = std::max(s.virtual_size, s.raw_size);
    if (rva >= s.virtual_address && rva - s.virtual_address < span) {
      std::uint64_t inside = rva - s.virtual_address;
      if (inside + size > s.raw_size) return std::nullopt;
      return std::uint64_t{s.raw_offset} + inside;
    }
  }
  return std::nullopt;
}

// The first entry of a resource directory (an ID entry equal to id when
// id is given); its offset field.
std::optional<std::uint32_t> DirectoryEntry(int fd, std::uint64_t section_start,
                                            std::uint32_t directory, std::uint32_t limit,
                                            std::optional<std::uint32_t> id, bool want_directory) {
  unsigned char head[16];
  if (std::uint64_t{directory} + 16 > limit || !ReadAt(fd, section_start + directory, head, 16))
    return std::nullopt;
  std::uint32_t entries = std::uint32_t{U16(head + 12)} + U16(head + 14);
  if (entries > 4096 || std::uint64_t{directory} + 16 + 8ULL * entries > limit) return std::nullopt;
  for (std::uint32_t i = 0; i < entries; ++i) {
    unsigned char entry[8];
    if (!ReadAt(fd, section_start + directory + 16 + 8 * i, entry, 8)) return std::nullopt;
    std::uint32_t name = U32(entry), target = U32(entry + 4);
    if (id && ((name & 0x80000000u) != 0 || name != *id)) continue;
    bool is_directory = (target & 0x80000000u) != 0;
    if (is_directory != want_directory) return std::nullopt;
    return target & 0x7FFFFFFFu;
  }
  return std::nullopt;
}

std::optional<Version> ReadFileVersion(int fd, const PeLayout& layout) {
  if (layout.resource_rva == 0 || layout.resource_size < 16) return std::nullopt;
  auto start = FileOffset(layout, layout.resource_rva, layout.resource_size);
  if (!start) return std::nullopt;
  std::uint32_t limit = layout.resource_size;
  constexpr std::uint32_t kVersionType = 16;
  auto names = DirectoryEntry(fd, *start, 0, limit, kVersionType, true);
  if (!names) return std::nullopt;
  auto languages = DirectoryEntry(fd, *start, *names, limit, std::nullopt, true);
  if (!languages) return std::nullopt;
  auto data = DirectoryEntry(fd, *start, *languages, limit, std::nullopt, false);
  if (!data || std::uint64_t{*data} + 16 > limit) return std::nullopt;
  unsigned char entry[16];
  if (!ReadAt(fd, *start + *data, entry, 16)) return std::nullopt;
  std::uint32_t rva = U32(entry), size = U32(entry + 4);
  if (size < 1 || size > kMaxVersionResource) return std::nullopt;
  auto at = FileOffset(layout, rva, size);
  if (!at) return std::nullopt;
  std::string block(size, '\0');
  if (!ReadAt(fd, *at, block.data(), size)) return std::nullopt;
  // VS_VERSIONINFO: length, value length, type, "VS_VERSION_INFO" in
  // UTF-16 with its NUL, padding to 32 bits, then VS_FIXEDFILEINFO.
  constexpr std::u16string_view kKey = u"VS_VERSION_INFO";
  constexpr std::size_t kFixed = (6 + (kKey.size() + 1) * 2 + 3) & ~std::size_t{3};
  const auto* b = reinterpret_cast<const unsigned char*>(block.data());
  if (size < kFixed + 52) return std::nullopt;
  for (std::size_t i = 0; i <= kKey.size(); ++i) {
    char16_t expected = i < kKey.size() ? kKey[i] : u'\0';
    if (U16(b + 6 + 2 * i) != expected) return std::nullopt;
  }
  std::uint16_t value_length = U16(b + 2);
  if (value_length < 52 || U16(b) > size || kFixed + value_length > size) return std::nullopt;
  const unsigned char* fixed = b + kFixed;
  if (U32(fixed) != 0xFEEF04BDu) return std::nullopt;
  std::uint32_t ms = U32(fixed + 8), ls = U32(fixed + 12);
  return Version{static_cast<std::uint16_t>(ms >> 16), static_cast<std::uint16_t>(ms & 0xFFFF),
                 static_cast<std::uint16_t>(ls >> 16), static_cast<std::uint16_t>(ls & 0xFFFF)};
}

struct MdCtxDeleter {
  void operator()(EVP_MD_CTX* ctx) const { EVP_MD_CTX_free(ctx); }
};
using MdCtx = std::unique_ptr<EVP_MD_CTX, MdCtxDeleter>;

MdCtx NewSha256() {
  MdCtx ctx(EVP_MD_CTX_new());
  if (ctx && EVP_DigestInit_ex(ctx.get(), EVP_sha256(), nullptr) != 1) ctx.reset();
  return ctx;
}

std::string Final(EVP_MD_CTX* ctx) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int size = 0;
  if (EVP_DigestFinal_ex(ctx, digest, &size) != 1) return {};
  return std::string(reinterpret_cast<char*>(digest), size);
}

// One pass over the file: the digest of all of it and, when layout is
// given, the Authenticode digest (everything but the checksum, the
// certificate directory entry and the certificate table).
bool DigestFile(int fd, const PeLayout* layout, std::string& whole, std::string& authenticode) {
  MdCtx all = NewSha256();
  MdCtx signed_part = layout ? NewSha256() : nullptr;
  if (!all || (layout && !signed_part)) return false;
  std::string buffer(kBlock, '\0');
  std::uint64_t offset = 0;
  struct Skip { std::uint64_t begin, end; };
  Skip skips[3] = {};
  if (layout) {
    skips[0] = {layout->checksum_offset, layout->checksum_offset + 4};
    skips[1] = {layout->security_entry_offset, layout->security_entry_offset + 8};
    skips[2] = {layout->cert_size ? layout->cert_offset : layout->file_size, UINT64_MAX};
  }
  for (;;) {
    ssize_t got = ::pread(fd, buffer.data(), buffer.size(), static_cast<off_t>(offset));
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return false;
    if (got == 0) break;
    auto size = static_cast<std::uint64_t>(got);
    if (EVP_DigestUpdate(all.get(), buffer.data(), size) != 1) return false;
    if (layout) {
      // Feed the parts of [offset, offset + size) outside every skip.
      std::uint64_t at = offset, end = offset + size;
      while (at < end) {
        std::uint64_t next = end;
        bool skipped = false;
        for (const Skip& s : skips) {
          if (at >= s.begin && at < s.end) {
            at = std::min(end, s.end);
            skipped = true;
            break;
          }
          if (s.begin > at) next = std::min(next, s.begin);
        }
        if (skipped) continue;
        if (EVP_DigestUpdate(signed_part.get(), buffer.data() + (at - offset), next - at) != 1)
          return false;
        at = next;
      }
    }
    offset += size;
  }
  if (layout && offset != layout->file_size) return false;  // changed while read
  whole = Final(all.get());
  if (layout) authenticode = Final(signed_part.get());
  return !whole.empty() && (!layout || !authenticode.empty());
}

// A minimal DER reader: one element at a time.
struct Der {
  const unsigned char* p;
  std::size_t left;
  // Reads the next element with tag; its content in out.
  bool Next(unsigned char tag, Der& out) {
    if (left < 2 || p[0] != tag) return false;
    std::size_t length = p[1], head = 2;
    if (length & 0x80) {
      std::size_t bytes = length & 0x7F;
      if (bytes == 0 || bytes > 4 || left < 2 + bytes) return false;
      length = 0;
      for (std::size_t i = 0; i < bytes; ++i) length = (length << 8) | p[2 + i];
      head += bytes;
    }
    if (length > left - head) return false;
    out = {p + head, length};
    p += head + length;
    left -= head + length;
    return true;
  }
  bool Is(std::initializer_list<unsigned char> bytes) const {
    return left == bytes.size() && std::equal(bytes.begin(), bytes.end(), p);
  }
};

// SpcIndirectDataContent ::= SEQUENCE { data SpcAttributeTypeAndOptionalValue
// (type SPC_PE_IMAGE_DATA), messageDigest DigestInfo }, given as the content
// of its outer SEQUENCE.
bool NamesDigest(const unsigned char* content, std::size_t size, std::string_view digest) {
  Der body{content, size}, attribute{}, info{}, algorithm{}, oid{}, value{};
  if (!body.Next(0x30, attribute) || !body.Next(0x30, info) || body.left != 0) return false;
  if (!attribute.Next(0x06, oid) ||  // 1.3.6.1.4.1.311.2.1.15
      !oid.Is({0x2B, 0x06, 0x01, 0x04, 0x01, 0x82, 0x37, 0x02, 0x01, 0x0F}))
    return false;
  if (!info.Next(0x30, algorithm) || !info.Next(0x04, value) || info.left != 0) return false;
  if (!algorithm.Next(0x06, oid) ||  // 2.16.840.1.101.3.4.2.1, SHA-256
      !oid.Is({0x60, 0x86, 0x48, 0x01, 0x65, 0x03, 0x04, 0x02, 0x01}))
    return false;
  return value.left == digest.size() && std::memcmp(value.p, digest.data(), digest.size()) == 0;
}

template <typename T, void (*Free)(T*)>
struct Deleter {
  void operator()(T* p) const { Free(p); }
};
using Pkcs7Ptr = std::unique_ptr<PKCS7, Deleter<PKCS7, PKCS7_free>>;
using X509Ptr = std::unique_ptr<X509, Deleter<X509, X509_free>>;
using BioPtr = std::unique_ptr<BIO, Deleter<BIO, BIO_free_all>>;
using StorePtr = std::unique_ptr<X509_STORE, Deleter<X509_STORE, X509_STORE_free>>;
using ObjPtr = std::unique_ptr<ASN1_OBJECT, Deleter<ASN1_OBJECT, ASN1_OBJECT_free>>;

}  // namespace

InstallerTrust DefaultInstallerTrust() {
  return {nxdesk::CurrentServiceSettings().Origin(), kBuiltInPublisherCertificate};
}

std::string ComputeFileSha256Hex(const std::filesystem::path& path) {
  nxdesk::sys::UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  std::string whole, unused;
  if (!fd || !DigestFile(fd.get(), nullptr, whole, unused)) Fail();
  return nxdesk::net::HexLower(reinterpret_cast<const unsigned char*>(whole.data()), whole.size());
}

std::optional<PeFacts> ReadPeFacts(int fd) {
  auto layout = ReadLayout(fd);
  if (!layout) return std::nullopt;
  PeFacts facts;
  facts.file_version = ReadFileVersion(fd, *layout);
  if (layout->cert_size >= 8) {
    unsigned char head[8];
    if (!ReadAt(fd, layout->cert_offset, head, 8)) return std::nullopt;
    std::uint32_t length = U32(head);
    // WIN_CERTIFICATE, revision 2.0, PKCS#7 signed data.
    if (length > 8 && length <= layout->cert_size && U16(head + 4) == 0x0200 &&
        U16(head + 6) == 0x0002) {
      facts.certificate.resize(length - 8);
      if (!ReadAt(fd, layout->cert_offset + 8, facts.certificate.data(), length - 8))
        return std::nullopt;
    }
  }
  std::string whole;
  if (!DigestFile(fd, &*layout, whole, facts.authenticode_sha256)) return std::nullopt;
  facts.sha256_hex =
      nxdesk::net::HexLower(reinterpret_cast<const unsigned char*>(whole.data()), whole.size());
  return facts;
}

bool IsSignedByPublisher(std::string_view certificate, std::string_view digest,
                         std::string_view publisher_pem) {
  if (publisher_pem.empty() || certificate.empty() || digest.size() != 32) return false;
  BioPtr pem(BIO_new_mem_buf(publisher_pem.data(), static_cast<int>(publisher_pem.size())));
  X509Ptr publisher(pem ? PEM_read_bio_X509(pem.get(), nullptr, nullptr, nullptr) : nullptr);
  if (!publisher) return false;
  const auto* der = reinterpret_cast<const unsigned char*>(certificate.data());
  Pkcs7Ptr p7(d2i_PKCS7(nullptr, &der, static_cast<long>(certificate.size())));
  if (!p7 || !PKCS7_type_is_signed(p7.get()) || p7->d.sign == nullptr) return false;
  if (sk_PKCS7_SIGNER_INFO_num(PKCS7_get_signer_info(p7.get())) != 1) return false;
  PKCS7* inner = p7->d.sign->contents;
  ObjPtr indirect(OBJ_txt2obj("1.3.6.1.4.1.311.2.1.4", 1));
  if (inner == nullptr || !indirect || OBJ_cmp(inner->type, indirect.get()) != 0) return false;
  ASN1_TYPE* other = inner->d.other;
  if (other == nullptr || other->type != V_ASN1_SEQUENCE || other->value.sequence == nullptr)
    return false;
  Der whole{other->value.sequence->data,
            static_cast<std::size_t>(other->value.sequence->length)};
  Der content{};
  if (!whole.Next(0x30, content) || whole.left != 0) return false;
  if (!NamesDigest(content.p, content.left, digest)) return false;

  STACK_OF(X509)* signers = PKCS7_get0_signers(p7.get(), nullptr, 0);
  bool pinned = signers != nullptr && sk_X509_num(signers) == 1 &&
                X509_cmp(sk_X509_value(signers, 0), publisher.get()) == 0;
  sk_X509_free(signers);
  if (!pinned) return false;
  // The signature covers the content without its outer SEQUENCE header.
  // The chain is not asked for: the signer is the pinned certificate.
  BioPtr data(BIO_new_mem_buf(content.p, static_cast<int>(content.left)));
  StorePtr store(X509_STORE_new());
  if (!data || !store) return false;
  return PKCS7_verify(p7.get(), nullptr, store.get(), data.get(), nullptr,
                      PKCS7_NOVERIFY | PKCS7_BINARY) == 1;
}

void VerifyInstaller(const UpdateManifest& manifest, const std::filesystem::path& path) {
  VerifyInstaller(manifest, path, DefaultInstallerTrust());
}

void VerifyInstaller(const UpdateManifest& manifest, const std::filesystem::path& path,
                     const InstallerTrust& trust) {
  nxdesk::sys::UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
  if (!fd) Fail();
  VerifyInstaller(manifest, fd.get(), trust);
}

void VerifyInstaller(const UpdateManifest& manifest, int fd, const InstallerTrust& trust) {
  if (!IsTrustedUpdateUrl(manifest.downloadUrl, trust.origin) || manifest.hash.size() != 64) Fail();
  Version expected{};
  try {
    expected = ParseVersion(manifest.latestVersion);
  } catch (const std::runtime_error&) {
    Fail();
  }
  auto facts = ReadPeFacts(fd);
  if (!facts || facts->sha256_hex != manifest.hash) Fail();
  if (!facts->file_version || *facts->file_version != expected) Fail();
  if (!IsSignedByPublisher(facts->certificate, facts->authenticode_sha256, trust.publisher_pem))
    Fail();
}

}  // namespace pdf::update
