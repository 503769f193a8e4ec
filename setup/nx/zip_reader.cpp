#include "nx/zip_reader.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>
#include <cstring>
#include <ctime>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <unzip.h>
#include <zlib.h>

#include "nx/beneath.h"

namespace NX {

namespace {

using nxsetup::fs::Fd;

constexpr size_t kChunk = 16384;
constexpr uint64_t kEpochDifference = 11644473600ULL;  // seconds from 1601 to 1970

// Where the archive's bytes come from; minizip reads through these
// callbacks, always at an explicit position.
struct Source {
  int fd = -1;
  const unsigned char* data = nullptr;
  uint64_t size = 0;
  uint64_t pos = 0;
  bool error = false;
};

voidpf ZCALLBACK SourceOpen(voidpf opaque, const void*, int) { return opaque; }

uLong ZCALLBACK SourceRead(voidpf, voidpf stream, void* buf, uLong size) {
  auto* src = static_cast<Source*>(stream);
  if (src->data) {
    uint64_t n = src->pos < src->size ? std::min<uint64_t>(size, src->size - src->pos) : 0;
    std::memcpy(buf, src->data + src->pos, n);
    src->pos += n;
    return static_cast<uLong>(n);
  }
  uLong done = 0;
  while (done < size) {
    ssize_t n = ::pread(src->fd, static_cast<char*>(buf) + done, size - done, static_cast<off_t>(src->pos));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      src->error = true;
      break;
    }
    if (n == 0) break;
    done += static_cast<uLong>(n);
    src->pos += static_cast<uint64_t>(n);
  }
  return done;
}

uLong ZCALLBACK SourceWrite(voidpf, voidpf, const void*, uLong) { return 0; }

ZPOS64_T ZCALLBACK SourceTell(voidpf, voidpf stream) { return static_cast<Source*>(stream)->pos; }

long ZCALLBACK SourceSeek(voidpf, voidpf stream, ZPOS64_T offset, int origin) {
  auto* src = static_cast<Source*>(stream);
  uint64_t base = 0;
  if (origin == ZLIB_FILEFUNC_SEEK_CUR) {
    base = src->pos;
  } else if (origin == ZLIB_FILEFUNC_SEEK_END) {
    base = src->size;
  } else if (origin != ZLIB_FILEFUNC_SEEK_SET) {
    return -1;
  }
  if (offset > UINT64_MAX - base) return -1;
  src->pos = base + offset;
  return 0;
}

int ZCALLBACK SourceClose(voidpf, voidpf) { return 0; }
int ZCALLBACK SourceError(voidpf, voidpf stream) { return static_cast<Source*>(stream)->error ? 1 : 0; }

// The traditional PKWARE cipher of the APPNOTE, used here only to check the
// 12-byte encryption header before minizip (which does not check it) reads.
class ZipCrypto {
 public:
  explicit ZipCrypto(const char* password) {
    for (const char* p = password; *p; ++p) Update(static_cast<unsigned char>(*p));
  }
  unsigned char Decrypt(unsigned char c) {
    unsigned temp = (keys_[2] & 0xFFFF) | 2;
    c ^= static_cast<unsigned char>((temp * (temp ^ 1)) >> 8);
    Update(c);
    return c;
  }

 private:
  static uint32_t Crc(uint32_t crc, unsigned char b) {
    static const z_crc_t* table = get_crc_table();
    return static_cast<uint32_t>(table[(crc ^ b) & 0xFF]) ^ (crc >> 8);
  }
  void Update(unsigned char c) {
    keys_[0] = Crc(keys_[0], c);
    keys_[1] = (keys_[1] + (keys_[0] & 0xFF)) * 134775813U + 1;
    keys_[2] = Crc(keys_[2], static_cast<unsigned char>(keys_[1] >> 24));
  }
  uint32_t keys_[3] = {305419896U, 591751049U, 878082192U};
};

bool IsSep(nxdesk::wchar c) { return c == u'\\' || c == u'/'; }

std::optional<std::string> ToUtf8(nxdesk::wstring_view text) {
  try {
    return nxdesk::WideToUtf8(text);
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

// Strips drive prefixes, leading separators and every parent step that the
// textual rules recognise; what is left never starts with one of them.
nxdesk::wstring CleanName(nxdesk::wstring name) {
  static const std::array<nxdesk::wstring_view, 4> kParentSteps = {u"\\..\\", u"\\../", u"/../", u"/..\\"};
  for (;;) {
    if (name.size() >= 2 && name[0] != 0 && name[1] == u':') {
      name.erase(0, 2);
      continue;
    }
    if (!name.empty() && IsSep(name[0])) {
      name.erase(0, 1);
      continue;
    }
    bool cut = false;
    for (nxdesk::wstring_view step : kParentSteps) {
      size_t pos = name.find(step);
      if (pos != nxdesk::wstring::npos) {
        name.erase(0, pos + step.size());
        cut = true;
        break;
      }
    }
    if (cut) continue;
    if (name.size() >= 3 && name[0] == u'.' && name[1] == u'.' && IsSep(name[2])) {
      name.erase(0, 3);
      continue;
    }
    return name;
  }
}

FileTime FromUnix(int64_t t) {
  return static_cast<FileTime>((t + static_cast<int64_t>(kEpochDifference)) * 10000000LL);
}

FileTime FromDos(uint32_t dos) {
  uint32_t date = dos >> 16, time = dos & 0xFFFF;
  std::tm tm{};
  tm.tm_year = static_cast<int>(1980 + (date >> 9) - 1900);
  tm.tm_mon = static_cast<int>((date >> 5) & 0xF) - 1;
  tm.tm_mday = static_cast<int>(date & 0x1F);
  tm.tm_hour = static_cast<int>(time >> 11);
  tm.tm_min = static_cast<int>((time >> 5) & 0x3F);
  tm.tm_sec = static_cast<int>(2 * (time & 0x1F));
  tm.tm_isdst = -1;
  std::time_t t = std::mktime(&tm);
  return t == static_cast<std::time_t>(-1) ? 0 : FromUnix(t);
}

uint32_t Le16(const unsigned char* p) { return p[0] | (p[1] << 8); }

void ApplyExtendedTimestamp(const std::vector<unsigned char>& extra, ZIPENTRY& ze) {
  size_t pos = 0;
  while (extra.size() - pos >= 5) {
    uint32_t id = Le16(&extra[pos]);
    size_t size = Le16(&extra[pos + 2]);
    if (id != 0x5455) {
      pos += 4 + size;
      if (pos > extra.size()) return;
      continue;
    }
    size_t data_end = std::min(extra.size(), pos + 4 + size);
    unsigned flags = extra[pos + 4];
    size_t at = pos + 5;
    FileTime* targets[3] = {&ze.mtime, &ze.atime, &ze.ctime};
    for (int bit = 0; bit < 3; ++bit) {
      if (!(flags & (1u << bit))) continue;
      if (at + 4 > data_end) break;
      int32_t t = static_cast<int32_t>(extra[at] | (extra[at + 1] << 8) | (extra[at + 2] << 16) |
                                       (static_cast<uint32_t>(extra[at + 3]) << 24));
      *targets[bit] = FromUnix(t);
      at += 4;
    }
    return;
  }
}

// minizip refuses an archive without entries; such an archive is only an
// end-of-central-directory record (and its comment), which is recognised
// here so that it opens with no entries.
bool IsEmptyArchive(Source& src) {
  constexpr uint64_t kRecord = 22;
  if (src.size < kRecord) return false;
  uint64_t window = std::min<uint64_t>(src.size, kRecord + 0xFFFF);
  std::vector<unsigned char> tail(window);
  src.pos = src.size - window;
  if (SourceRead(nullptr, &src, tail.data(), static_cast<uLong>(window)) != window) return false;
  for (uint64_t i = window - kRecord + 1; i-- > 0;) {
    const unsigned char* r = &tail[i];
    if (r[0] != 'P' || r[1] != 'K' || r[2] != 5 || r[3] != 6) continue;
    uint64_t comment = Le16(r + 20);
    bool empty = Le16(r + 8) == 0 && Le16(r + 10) == 0 && (r[12] | r[13] | r[14] | r[15]) == 0;
    return empty && i + kRecord + comment == window && src.size - window + i == 0;
  }
  return false;
}

int32_t Clamp32(ZPOS64_T v) { return v > INT32_MAX ? INT32_MAX : static_cast<int32_t>(v); }

}  // namespace

struct ZipReader {
  Source source;
  Fd own_fd;  // the file the reader opened itself
  unzFile archive = nullptr;
  int count = 0;
  int current = -1;  // entry minizip stands on, -1 when unknown
  int memory_index = -1;
  ZIPENTRY last;
  int last_index = -1;
  unz_file_info64 last_info{};
  mode_t last_mode = 0644;
  std::optional<std::string> password;
  std::unique_ptr<unsigned char[]> buffer;
  nxdesk::wstring base;

  ~ZipReader() {
    EndMemory();
    if (archive) unzClose(archive);
  }

  void EndMemory() {
    if (memory_index >= 0) {
      AbortEntry();
      memory_index = -1;
    }
  }

  uint32_t MoveTo(int index) {
    if (current < 0 || index < current) {
      if (unzGoToFirstFile(archive) != UNZ_OK) {
        current = -1;
        return kZrCorrupt;
      }
      current = 0;
    }
    while (current < index) {
      if (unzGoToNextFile(archive) != UNZ_OK) {
        current = -1;
        return kZrCorrupt;
      }
      ++current;
    }
    return kZrOk;
  }

  // Reads the record of the entry minizip stands on (current).
  uint32_t ReadRecord(ZIPENTRY& ze) {
    unz_file_info64 info{};
    char name[kMaxPath] = {};
    if (unzGetCurrentFileInfo64(archive, &info, name, sizeof name, nullptr, 0, nullptr, 0) != UNZ_OK)
      return kZrReadHeader;
    if (info.size_filename >= sizeof name) return kZrReadHeader;  // a cut name would name another file
    int method = 0, level = 0;
    int opened = unzOpenCurrentFile2(archive, &method, &level, 1);
    if (opened == UNZ_BADZIPFILE) return kZrCorrupt;
    if (opened != UNZ_OK) return kZrReadHeader;
    int extra_size = unzGetLocalExtrafield(archive, nullptr, 0);
    std::vector<unsigned char> extra(extra_size > 0 ? static_cast<size_t>(extra_size) : 0);
    int got = extra.empty() ? 0 : unzGetLocalExtrafield(archive, extra.data(), static_cast<unsigned>(extra.size()));
    unzCloseCurrentFile(archive);
    if (extra_size < 0 || got != extra_size) return kZrReadHeader;

    ze = ZIPENTRY{};
    ze.index = current;
    nxdesk::wstring cleaned = CleanName(nxdesk::Utf8ToWide(std::string_view(name, info.size_filename)));
    if (cleaned.size() >= kMaxPath) return kZrReadHeader;
    std::copy(cleaned.begin(), cleaned.end(), ze.name);

    uint32_t host = static_cast<uint32_t>(info.version >> 8) & 0xFF;
    uint32_t ext = static_cast<uint32_t>(info.external_fa);
    mode_t unix_mode = 0;
    if (host == 0 || host == 7 || host == 11 || host == 14) {
      ze.attr = ext & (kAttrReadOnly | kAttrHidden | kAttrSystem | kAttrDirectory | kAttrArchive);
    } else {
      ze.attr = kAttrArchive;
      if (ext & (1u << 30)) ze.attr |= kAttrDirectory;
      if (!(ext & (1u << 23))) ze.attr |= kAttrReadOnly;
      if (host == 3) unix_mode = static_cast<mode_t>((ext >> 16) & 0777);
    }
    // The archive's permission bits are kept, except that no extracted file
    // becomes writable by group or others: an elevated installer would hand
    // its program files to every account otherwise.
    if (unix_mode == 0) unix_mode = (ze.attr & kAttrReadOnly) ? 0444 : 0644;
    last_mode = unix_mode & 0755;

    ze.atime = ze.ctime = ze.mtime = FromDos(static_cast<uint32_t>(info.dosDate));
    ApplyExtendedTimestamp(extra, ze);
    ze.comp_size = Clamp32(info.compressed_size);
    ze.unc_size = Clamp32(info.uncompressed_size);
    last = ze;
    last_index = current;
    last_info = info;
    return kZrOk;
  }

  uint32_t Prepare(int index) {
    EndMemory();
    if (index < 0 || index >= count) return kZrArgs;
    if (last_index == index && current == index) return kZrOk;
    if (uint32_t r = MoveTo(index)) return r;
    ZIPENTRY scratch;
    return ReadRecord(scratch);
  }

  // The entry open for reading. minizip reads plain entries itself; its
  // decryption is unusable on 64-bit systems (the cipher's CRC table is
  // read with the wrong element size), so an encrypted entry is read raw,
  // decrypted here and inflated with zlib, its CRC and size checked here.
  struct Decrypting {
    std::optional<ZipCrypto> crypto;
    z_stream zs{};
    bool inflating = false;
    bool ended = false;
    uint32_t crc = 0;
    uint64_t produced = 0;
    std::unique_ptr<unsigned char[]> input;
  };
  bool entry_open = false;
  std::optional<Decrypting> decrypting;

  // Opens the entry minizip stands on (whose record is last_info).
  uint32_t OpenEntry() {
    if (!(last_info.flag & 1)) {
      if (unzOpenCurrentFile(archive) != UNZ_OK) return kZrFlate;
      entry_open = true;
      return kZrOk;
    }
    if (last_info.compression_method != 0 && last_info.compression_method != Z_DEFLATED) return kZrFlate;
    int method = 0, level = 0;
    if (unzOpenCurrentFile2(archive, &method, &level, 1) != UNZ_OK) return kZrFlate;
    entry_open = true;
    Decrypting& d = decrypting.emplace();
    d.crypto.emplace(password ? password->c_str() : "");
    unsigned char header[12];
    if (unzReadCurrentFile(archive, header, sizeof header) != 12) {
      AbortEntry();
      return kZrFlate;
    }
    unsigned char check = 0;
    for (unsigned char b : header) check = d.crypto->Decrypt(b);
    unsigned expected = (last_info.flag & 8) ? (last_info.dosDate >> 8) & 0xFF : (last_info.crc >> 24) & 0xFF;
    if (check != expected) {
      AbortEntry();
      return kZrPassword;
    }
    if (last_info.compression_method == Z_DEFLATED) {
      if (inflateInit2(&d.zs, -MAX_WBITS) != Z_OK) {
        AbortEntry();
        return kZrFlate;
      }
      d.inflating = true;
      d.input = std::make_unique<unsigned char[]>(kChunk);
    }
    return kZrOk;
  }

  // Reads up to size bytes of the open entry: the count, 0 at the end of
  // its data, or -1 on any failure.
  int ReadEntry(unsigned char* out, unsigned size) {
    if (!decrypting) return unzReadCurrentFile(archive, out, size);
    Decrypting& d = *decrypting;
    if (d.ended || size == 0) return 0;
    if (!d.inflating) {
      int n = unzReadCurrentFile(archive, out, size);
      if (n <= 0) {
        d.ended = n == 0;
        return n < 0 ? -1 : 0;
      }
      for (int i = 0; i < n; ++i) out[i] = d.crypto->Decrypt(out[i]);
      d.crc = static_cast<uint32_t>(crc32(d.crc, out, static_cast<uInt>(n)));
      d.produced += static_cast<uint64_t>(n);
      return n;
    }
    d.zs.next_out = out;
    d.zs.avail_out = size;
    while (d.zs.avail_out == size) {
      if (d.zs.avail_in == 0) {
        int n = unzReadCurrentFile(archive, d.input.get(), kChunk);
        if (n < 0) return -1;
        for (int i = 0; i < n; ++i) d.input[i] = d.crypto->Decrypt(d.input[i]);
        d.zs.next_in = d.input.get();
        d.zs.avail_in = static_cast<uInt>(n);
      }
      bool starved = d.zs.avail_in == 0;
      int z = inflate(&d.zs, Z_NO_FLUSH);
      if (z == Z_STREAM_END) {
        d.ended = true;
        break;
      }
      if (z != Z_OK && z != Z_BUF_ERROR) return -1;
      if (starved && d.zs.avail_out == size) return -1;  // the data ended before the stream did
    }
    int n = static_cast<int>(size - d.zs.avail_out);
    d.crc = static_cast<uint32_t>(crc32(d.crc, out, static_cast<uInt>(n)));
    d.produced += static_cast<uint64_t>(n);
    return n;
  }

  // What a failure of an open entry's data means. The encryption header
  // checks one byte, so one wrong password in 256 passes it and then fails
  // the inflate or the CRC: for an encrypted entry that is the password.
  uint32_t DataFailure() const { return decrypting ? kZrPassword : kZrFlate; }

  bool AtEnd() {
    if (!decrypting) return unzeof(archive) == 1;
    return decrypting->ended || decrypting->produced == last_info.uncompressed_size;
  }

  void AbortEntry() {
    if (!entry_open) return;
    unzCloseCurrentFile(archive);
    if (decrypting && decrypting->inflating) inflateEnd(&decrypting->zs);
    decrypting.reset();
    entry_open = false;
  }

  // Ends a fully read entry: false when its data stopped short or failed
  // its CRC.
  bool CloseEntry() {
    if (!decrypting) {
      bool at_end = unzeof(archive) == 1;
      entry_open = false;
      return unzCloseCurrentFile(archive) == UNZ_OK && at_end;
    }
    bool good = decrypting->produced == last_info.uncompressed_size && decrypting->crc == last_info.crc &&
                (!decrypting->inflating || decrypting->ended);
    AbortEntry();
    return good;
  }

  // Streams the entry through the one buffer into fd.
  uint32_t CopyTo(int fd) {
    if (uint32_t r = OpenEntry()) return r;
    if (!buffer) buffer = std::make_unique<unsigned char[]>(kChunk);
    for (;;) {
      int n = ReadEntry(buffer.get(), kChunk);
      if (n < 0) {
        uint32_t failure = DataFailure();
        AbortEntry();
        return failure;
      }
      if (n == 0) break;
      if (!nxdesk::sys::WriteAll(fd, std::string_view(reinterpret_cast<const char*>(buffer.get()),
                                                      static_cast<size_t>(n)))) {
        AbortEntry();
        return kZrWrite;
      }
    }
    uint32_t failure = DataFailure();
    return CloseEntry() ? kZrOk : failure;
  }
};

namespace {

ZipReader* ReaderOf(HZIP hz, uint32_t& error) {
  if (!hz) {
    error = kZrArgs;
    return nullptr;
  }
  if (hz->kind != 1 || !hz->reader) {
    error = kZrNotArchive;
    return nullptr;
  }
  error = kZrOk;
  return hz->reader;
}

HZIP Open(std::unique_ptr<ZipReader> reader, const char* password) {
  if (password) reader->password = std::string(password);
  char cwd[PATH_MAX];
  if (::getcwd(cwd, sizeof cwd)) {
    reader->base = nxdesk::Utf8ToWide(cwd);
    if (reader->base.empty() || !IsSep(reader->base.back())) reader->base.push_back(u'/');
  }
  zlib_filefunc64_def funcs{};
  funcs.zopen64_file = SourceOpen;
  funcs.zread_file = SourceRead;
  funcs.zwrite_file = SourceWrite;
  funcs.ztell64_file = SourceTell;
  funcs.zseek64_file = SourceSeek;
  funcs.zclose_file = SourceClose;
  funcs.zerror_file = SourceError;
  funcs.opaque = &reader->source;
  reader->archive = unzOpen2_64("", &funcs);
  if (reader->archive) {
    unz_global_info64 global{};
    if (unzGetGlobalInfo64(reader->archive, &global) != UNZ_OK || global.number_entry > INT_MAX) return nullptr;
    reader->count = static_cast<int>(global.number_entry);
  } else if (!IsEmptyArchive(reader->source)) {
    return nullptr;
  }
  auto* hz = new HZIP__;
  hz->kind = 1;
  hz->reader = reader.release();
  return hz;
}

bool FileSize(int fd, uint64_t& size) {
  struct stat st;
  if (::fstat(fd, &st) != 0) return false;
  size = static_cast<uint64_t>(st.st_size);
  return true;
}

// The folder an output name lands in: the base folder for a relative name
// (made when missing, that one level only), the root for an absolute one;
// the name's folders are then made and opened beneath it level by level.
Fd OutputFolder(const ZipReader& reader, bool absolute, const std::vector<std::string>& folders) {
  Fd top;
  if (absolute) {
    top = Fd(::open("/", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  } else {
    nxdesk::wstring base = reader.base;
    while (base.size() > 1 && IsSep(base.back())) base.pop_back();
    std::optional<std::string> path = ToUtf8(base);
    if (!path || path->empty()) return {};
    if (::mkdir(path->c_str(), 0755) != 0 && errno != EEXIST) return {};
    top = Fd(::open(path->c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  }
  if (!top) return {};
  return nxsetup::fs::OpenFolderBeneath(top.get(), folders, true, 0755);
}

}  // namespace

HZIP OpenZip(const nxdesk::wchar* file_name, const char* password) {
  if (!file_name) return nullptr;
  std::optional<std::string> path = ToUtf8(file_name);
  if (!path) return nullptr;
  auto reader = std::make_unique<ZipReader>();
  reader->own_fd = Fd(::open(path->c_str(), O_RDONLY | O_CLOEXEC));
  if (!reader->own_fd || !FileSize(reader->own_fd.get(), reader->source.size)) return nullptr;
  reader->source.fd = reader->own_fd.get();
  return Open(std::move(reader), password);
}

HZIP OpenZip(const void* data, uint32_t length, const char* password) {
  if (!data) return nullptr;
  auto reader = std::make_unique<ZipReader>();
  reader->source.data = static_cast<const unsigned char*>(data);
  reader->source.size = length;
  return Open(std::move(reader), password);
}

HZIP OpenZipHandle(int fd, const char* password) {
  if (fd < 0 || ::lseek(fd, 0, SEEK_CUR) < 0) return nullptr;
  auto reader = std::make_unique<ZipReader>();
  if (!FileSize(fd, reader->source.size)) return nullptr;
  reader->source.fd = fd;
  return Open(std::move(reader), password);
}

uint32_t GetZipItem(HZIP hz, int index, ZIPENTRY* ze) {
  uint32_t error;
  ZipReader* r = ReaderOf(hz, error);
  if (!r) return error;
  r->EndMemory();
  if (!ze) return kZrArgs;
  if (index == -1) {
    *ze = ZIPENTRY{};
    ze->index = r->count;
    return kZrOk;
  }
  if (index < 0 || index >= r->count) return kZrArgs;
  if (index == r->last_index) {
    *ze = r->last;
    return kZrOk;
  }
  if (uint32_t m = r->MoveTo(index)) return m;
  return r->ReadRecord(*ze);
}

uint32_t FindZipItem(HZIP hz, const nxdesk::wchar* name, bool ignore_case, int* index, ZIPENTRY* ze) {
  uint32_t error;
  ZipReader* r = ReaderOf(hz, error);
  if (!r) return error;
  auto fold = [ignore_case](char c) { return ignore_case && c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c; };
  std::optional<std::string> wanted = name ? ToUtf8(name) : std::nullopt;
  int found = -1;
  if (wanted && wanted->size() <= 255) {
    r->EndMemory();
    for (int i = 0; i < r->count && found < 0; ++i) {
      if (r->MoveTo(i) != kZrOk) break;
      unz_file_info64 info{};
      char stored[256] = {};
      if (unzGetCurrentFileInfo64(r->archive, &info, stored, sizeof stored, nullptr, 0, nullptr, 0) != UNZ_OK)
        break;
      if (info.size_filename != wanted->size()) continue;
      if (std::equal(wanted->begin(), wanted->end(), stored,
                     [&](char a, char b) { return fold(a) == fold(b); }))
        found = i;
    }
  }
  if (found < 0) {
    if (index) *index = -1;
    if (ze) {
      *ze = ZIPENTRY{};
      ze->index = -1;
    }
    return kZrNotFound;
  }
  if (index) *index = found;
  return ze ? GetZipItem(hz, found, ze) : kZrOk;
}

uint32_t UnzipItem(HZIP hz, int index, const nxdesk::wchar* file_name) {
  uint32_t error;
  ZipReader* r = ReaderOf(hz, error);
  if (!r) return error;
  if (!file_name) return kZrArgs;
  if (uint32_t p = r->Prepare(index)) return p;
  const ZIPENTRY& ze = r->last;

  std::optional<std::string> name = ToUtf8(file_name);
  if (!name || name->empty()) return kZrNoFile;
  bool absolute = (*name)[0] == '/' || (*name)[0] == '\\';
  std::string_view rest(*name);
  while (!rest.empty() && (rest.front() == '/' || rest.front() == '\\')) rest.remove_prefix(1);
  bool is_dir = (ze.attr & kAttrDirectory) != 0;
  if (is_dir) {
    while (!rest.empty() && (rest.back() == '/' || rest.back() == '\\')) rest.remove_suffix(1);
  }
  size_t cut = rest.find_last_of("/\\");
  std::string_view folder_part = cut == std::string_view::npos ? std::string_view{} : rest.substr(0, cut);
  std::string file_part(cut == std::string_view::npos ? rest : rest.substr(cut + 1));
  std::vector<std::string> folders;
  if (!folder_part.empty() && !nxsetup::fs::SplitComponents(folder_part, true, folders)) return kZrNoFile;
  if (is_dir) {
    if (!nxsetup::fs::IsPlainComponent(file_part)) return kZrNoFile;
    folders.push_back(file_part);
    return OutputFolder(*r, absolute, folders) ? kZrOk : kZrNoFile;
  }
  Fd folder = OutputFolder(*r, absolute, folders);
  // A name that ends in a separator names a folder: its folders exist now,
  // and the file itself cannot be made.
  if (!folder || !nxsetup::fs::IsPlainComponent(file_part)) return kZrNoFile;
  struct stat st;
  if (::fstatat(folder.get(), file_part.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode))
    return kZrNoFile;

  uint32_t result = kZrNoFile;
  bool written = nxsetup::fs::ReplaceBeneath(folder.get(), file_part, r->last_mode, [&](int fd) {
    result = r->CopyTo(fd);
    if (result != kZrOk) return false;
    auto to_timespec = [](FileTime ft) {
      int64_t ticks = static_cast<int64_t>(ft) - static_cast<int64_t>(kEpochDifference) * 10000000LL;
      timespec ts;
      ts.tv_sec = static_cast<time_t>(ticks / 10000000LL);
      ts.tv_nsec = static_cast<long>((ticks % 10000000LL) * 100);
      if (ts.tv_nsec < 0) {
        ts.tv_nsec += 1000000000L;
        --ts.tv_sec;
      }
      return ts;
    };
    timespec times[2] = {to_timespec(ze.atime), to_timespec(ze.mtime)};
    if (::futimens(fd, times) != 0) result = kZrWrite;
    return result == kZrOk;
  });
  // Data that arrived whole but could not be put in place: the name's fault.
  if (!written && result == kZrOk) result = kZrNoFile;
  return result;
}

uint32_t UnzipItem(HZIP hz, int index, void* block, uint32_t length) {
  uint32_t error;
  ZipReader* r = ReaderOf(hz, error);
  if (!r) return error;
  if (!block && length) return kZrArgs;
  if (r->memory_index != index) {
    if (uint32_t p = r->Prepare(index)) return p;
    if (uint32_t o = r->OpenEntry()) return o;
    r->memory_index = index;
  }
  uint32_t total = 0;
  while (total < length) {
    int n = r->ReadEntry(static_cast<unsigned char*>(block) + total, std::min<uint32_t>(length - total, INT_MAX));
    if (n < 0) {
      uint32_t failure = r->DataFailure();
      r->AbortEntry();
      r->memory_index = -1;
      return failure;
    }
    if (n == 0) break;
    total += static_cast<uint32_t>(n);
  }
  if (r->AtEnd()) {
    r->memory_index = -1;
    uint32_t failure = r->DataFailure();
    return r->CloseEntry() ? kZrOk : failure;
  }
  if (total == 0) {
    uint32_t failure = r->DataFailure();
    r->AbortEntry();
    r->memory_index = -1;
    return failure;
  }
  return kZrMore;
}

uint32_t UnzipItemHandle(HZIP hz, int index, int fd) {
  uint32_t error;
  ZipReader* r = ReaderOf(hz, error);
  if (!r) return error;
  if (uint32_t p = r->Prepare(index)) return p;
  if (r->last.attr & kAttrDirectory) return kZrOk;
  return r->CopyTo(fd);
}

uint32_t SetUnzipBaseDir(HZIP hz, const nxdesk::wchar* folder) {
  uint32_t error;
  ZipReader* r = ReaderOf(hz, error);
  if (!r) return error;
  nxdesk::wstring base = folder ? nxdesk::wstring(folder) : nxdesk::wstring();
  if (base.empty()) return kZrArgs;
  if (!IsSep(base.back())) base.push_back(u'/');
  if (base.size() >= kMaxPath) return kZrArgs;
  r->base = std::move(base);
  return kZrOk;
}

uint32_t CloseZipU(HZIP hz) {
  uint32_t error;
  ZipReader* r = ReaderOf(hz, error);
  if (!r) return error;
  delete r;
  hz->kind = 0;
  hz->reader = nullptr;
  delete hz;
  return kZrOk;
}

bool unZip(const nxdesk::wstring& archive, const nxdesk::wstring& folder) {
  HZIP hz = OpenZip(archive.c_str(), nullptr);
  if (!hz) return false;
  bool ok = SetUnzipBaseDir(hz, folder.c_str()) == kZrOk;
  ZIPENTRY ze;
  ok = ok && GetZipItem(hz, -1, &ze) == kZrOk;
  for (int i = 0, n = ze.index; ok && i < n; ++i) {
    ZIPENTRY item;
    ok = GetZipItem(hz, i, &item) == kZrOk && UnzipItem(hz, i, item.name) == kZrOk;
  }
  CloseZipU(hz);
  return ok;
}

}  // namespace NX
