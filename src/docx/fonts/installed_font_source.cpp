#include "docx/fonts/installed_font_source.h"

#include <fcntl.h>
#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <map>
#include <mutex>
#include <tuple>
#include <cstring>
#include <limits>
#include <utility>

#include "fonts/fontconfig_match.h"
#include "fonts/sfnt_table.h"

namespace nxpdf::docx {

namespace {

constexpr std::uint32_t kCollectionTag = 0x74746366;  // "ttcf"
constexpr std::uint32_t kMaxTables = 4096;

char FoldAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// Random access to the bytes of a font file: a shared buffer, or an open
// file, mapped when it can be and else read with pread. Reads outside the
// file fail.
class ByteSource {
 public:
  virtual ~ByteSource() = default;
  virtual std::uint64_t size() const = 0;
  virtual bool Read(std::uint64_t offset, std::span<std::uint8_t> out) const = 0;
  // The bytes in place, valid as long as the source; nothing when they lie
  // outside it or the source does not hold them in memory.
  virtual std::optional<std::span<const std::uint8_t>> View(std::uint64_t offset, std::uint64_t length) const = 0;
};

class BufferSource final : public ByteSource {
 public:
  explicit BufferSource(layout::SharedProgram bytes) : bytes_(std::move(bytes)) {}
  std::uint64_t size() const override { return bytes_ ? bytes_->size() : 0; }
  bool Read(std::uint64_t offset, std::span<std::uint8_t> out) const override {
    const auto view = View(offset, out.size());
    if (!view) return false;
    std::copy(view->begin(), view->end(), out.begin());
    return true;
  }
  std::optional<std::span<const std::uint8_t>> View(std::uint64_t offset, std::uint64_t length) const override {
    if (offset > size() || length > size() - offset) return std::nullopt;
    return std::span(*bytes_).subspan(static_cast<std::size_t>(offset), static_cast<std::size_t>(length));
  }
  const layout::SharedProgram& bytes() const { return bytes_; }

 private:
  layout::SharedProgram bytes_;
};

// A whole program is copied out of the file: one mapping serves every table
// without a system call or a zero-filled buffer per read. A file removed or
// replaced by another meanwhile keeps the bytes it had; one cut short in
// place faults the process, as it would inside FreeType, which maps font
// files too.
class FileSource final : public ByteSource {
 public:
  // Takes ownership of an open descriptor of a regular file.
  FileSource(int fd, std::uint64_t size) : fd_(fd), size_(size) {
    if (size_ == 0 || size_ > std::numeric_limits<std::size_t>::max()) return;
    void* mapped = ::mmap(nullptr, static_cast<std::size_t>(size_), PROT_READ, MAP_PRIVATE, fd_, 0);
    if (mapped != MAP_FAILED) mapped_ = static_cast<const std::uint8_t*>(mapped);
  }
  ~FileSource() override {
    if (mapped_ != nullptr) ::munmap(const_cast<std::uint8_t*>(mapped_), static_cast<std::size_t>(size_));
    ::close(fd_);
  }
  FileSource(const FileSource&) = delete;
  FileSource& operator=(const FileSource&) = delete;
  std::uint64_t size() const override { return size_; }
  bool Read(std::uint64_t offset, std::span<std::uint8_t> out) const override {
    if (offset > size_ || out.size() > size_ - offset) return false;
    if (mapped_ != nullptr) {
      if (!out.empty()) std::memcpy(out.data(), mapped_ + offset, out.size());
      return true;
    }
    std::size_t done = 0;
    while (done < out.size()) {
      const ssize_t got = ::pread(fd_, out.data() + done, out.size() - done, static_cast<off_t>(offset + done));
      if (got <= 0) return false;
      done += static_cast<std::size_t>(got);
    }
    return true;
  }
  std::optional<std::span<const std::uint8_t>> View(std::uint64_t offset, std::uint64_t length) const override {
    if (mapped_ == nullptr || offset > size_ || length > size_ - offset) return std::nullopt;
    return std::span(mapped_ + offset, static_cast<std::size_t>(length));
  }

 private:
  int fd_;
  std::uint64_t size_;
  const std::uint8_t* mapped_ = nullptr;
};

struct TableRecord {
  std::uint32_t tag = 0;
  std::uint32_t offset = 0;
  std::uint32_t length = 0;
};

// The face's offset table and directory, located through the collection
// header when the file is a collection.
std::vector<std::uint8_t> ReadFaceDirectory(const ByteSource& source, std::uint32_t face_index) {
  std::uint8_t head[16];
  if (!source.Read(0, std::span(head, 4))) return {};
  std::uint64_t start = 0;
  if (fonts::ReadBigEndian32(head, 0) == kCollectionTag) {
    if (!source.Read(0, std::span(head, 12))) return {};
    const std::uint32_t count = fonts::ReadBigEndian32(head, 8);
    if (face_index >= count) return {};
    std::uint8_t entry[4];
    if (!source.Read(12 + 4ull * face_index, entry)) return {};
    start = fonts::ReadBigEndian32(entry, 0);
  } else if (face_index != 0) {
    return {};
  }
  std::vector<std::uint8_t> directory(12);
  if (!source.Read(start, directory)) return {};
  const std::uint32_t version = fonts::ReadBigEndian32(directory, 0);
  if (version != 0x00010000 && version != 0x74727565 /* true */ && version != 0x4F54544F /* OTTO */) return {};
  const std::uint32_t tables = fonts::ReadBigEndian16(directory, 4);
  if (tables == 0 || tables > kMaxTables) return {};
  directory.resize(12 + 16 * static_cast<std::size_t>(tables));
  if (!source.Read(start + 12, std::span(directory).subspan(12))) return {};
  return directory;
}

double MeasureSpaceWidth(FT_Face face) {
  if (face->units_per_EM == 0) return -1.0;
  if (FT_Select_Charmap(face, FT_ENCODING_UNICODE) != 0) return -1.0;
  const FT_UInt glyph = FT_Get_Char_Index(face, 0x20);
  if (glyph == 0) return -1.0;
  if (FT_Load_Glyph(face, glyph, FT_LOAD_NO_SCALE | FT_LOAD_NO_HINTING | FT_LOAD_IGNORE_TRANSFORM) != 0) return -1.0;
  return static_cast<double>(face->glyph->metrics.horiAdvance) * 1000.0 / face->units_per_EM;
}

class SfntInstalledFace final : public InstalledFace {
 public:
  SfntInstalledFace(std::string reported_family, std::unique_ptr<ByteSource> source, std::uint32_t face_index,
                    std::string file_path)
      : family_(std::move(reported_family)),
        source_(std::move(source)),
        face_index_(face_index),
        file_path_(std::move(file_path)) {
    directory_ = ReadFaceDirectory(*source_, face_index_);
    if (directory_.empty()) return;
    const std::size_t count = fonts::ReadBigEndian16(directory_, 4);
    for (std::size_t j = 0; j < count; ++j) {
      const std::size_t at = 12 + 16 * j;
      records_.push_back({fonts::ReadBigEndian32(directory_, at), fonts::ReadBigEndian32(directory_, at + 8),
                          fonts::ReadBigEndian32(directory_, at + 12)});
    }
  }

  std::string ReportedFamily() const override { return family_; }
  std::vector<std::uint8_t> TableDirectory() const override { return directory_; }

  std::optional<std::uint32_t> TableLength(std::uint32_t tag) const override {
    const TableRecord* record = Find(tag);
    if (record == nullptr) return std::nullopt;
    return record->length;
  }

  bool ReadTable(std::uint32_t tag, std::uint32_t offset, std::span<std::uint8_t> out) const override {
    const TableRecord* record = Find(tag);
    if (record == nullptr || offset > record->length || out.size() > record->length - offset) return false;
    return source_->Read(static_cast<std::uint64_t>(record->offset) + offset, out);
  }

  std::optional<std::span<const std::uint8_t>> TableBytes(std::uint32_t tag) const override {
    const TableRecord* record = Find(tag);
    if (record == nullptr) return std::nullopt;
    return source_->View(record->offset, record->length);
  }

  std::optional<double> SpaceWidthAt1000Units() const override {
    FT_Library library = nullptr;
    if (FT_Init_FreeType(&library) != 0) return std::nullopt;
    FT_Face face = nullptr;
    FT_Error error = 0;
    if (const auto* buffer = dynamic_cast<const BufferSource*>(source_.get())) {
      error = FT_New_Memory_Face(library, buffer->bytes()->data(), static_cast<FT_Long>(buffer->bytes()->size()),
                                 static_cast<FT_Long>(face_index_), &face);
    } else {
      error = FT_New_Face(library, file_path_.c_str(), static_cast<FT_Long>(face_index_), &face);
    }
    double width = -1.0;
    if (error == 0) {
      width = MeasureSpaceWidth(face);
      FT_Done_Face(face);
    }
    FT_Done_FreeType(library);
    if (width < 0.0) return std::nullopt;
    return width;
  }

 private:
  const TableRecord* Find(std::uint32_t tag) const {
    for (const TableRecord& record : records_) {
      if (record.tag == tag) return &record;
    }
    return nullptr;
  }

  std::string family_;
  std::unique_ptr<ByteSource> source_;
  std::uint32_t face_index_ = 0;
  std::string file_path_;
  std::vector<std::uint8_t> directory_;
  std::vector<TableRecord> records_;
};

}  // namespace

bool InstalledFamilyNamesEqual(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                            [](char x, char y) { return FoldAscii(x) == FoldAscii(y); });
}

std::unique_ptr<InstalledFace> MakeInstalledFaceFromBytes(std::string reported_family,
                                                          layout::SharedProgram file_bytes, std::uint32_t face_index) {
  if (!file_bytes) return nullptr;
  return std::make_unique<SfntInstalledFace>(std::move(reported_family),
                                             std::make_unique<BufferSource>(std::move(file_bytes)), face_index,
                                             std::string());
}

namespace {

constexpr std::size_t kMaxRememberedMatches = 1024;

// What a match found: the face's file and index and the family it reports
// for the request.
struct FontconfigMatch {
  std::string file;
  std::uint32_t face_index = 0;
  std::string reported_family;
};

// The face fontconfig selects for the request among scalable TrueType and
// CFF faces; nothing when it selects none of those.
std::optional<FontconfigMatch> MatchFace(FcConfig* config, std::string_view family, bool bold, bool italic) {
  const fonts::FontconfigPattern matched = fonts::MatchScalableFace(config, family, bold, italic);
  if (!matched) return std::nullopt;
  FcPattern* match = matched.get();

  std::optional<FontconfigMatch> found;
  FcChar8* format = nullptr;
  FcChar8* file = nullptr;
  int index = 0;
  FcBool scalable = FcFalse;
  const bool usable = FcPatternGetString(match, FC_FONTFORMAT, 0, &format) == FcResultMatch &&
                      FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch &&
                      FcPatternGetInteger(match, FC_INDEX, 0, &index) == FcResultMatch &&
                      FcPatternGetBool(match, FC_SCALABLE, 0, &scalable) == FcResultMatch && scalable &&
                      index >= 0;
  const std::string_view format_name = usable ? reinterpret_cast<const char*>(format) : "";
  if (usable && (format_name == "TrueType" || format_name == "CFF")) {
    // A face may carry its family under several names (typographic and
    // legacy, or per language); any of its own names is the face's name, so
    // the one equal to the request is reported. Aliases and fallbacks never
    // add a name to the face itself.
    std::string reported;
    FcChar8* name = nullptr;
    for (int n = 0; FcPatternGetString(match, FC_FAMILY, n, &name) == FcResultMatch; ++n) {
      const std::string_view value = reinterpret_cast<const char*>(name);
      if (n == 0) reported = value;
      if (InstalledFamilyNamesEqual(value, family)) {
        reported = value;
        break;
      }
    }
    // The upper 16 bits of the index name an instance of a variable face.
    found = FontconfigMatch{reinterpret_cast<const char*>(file), static_cast<std::uint32_t>(index) & 0xFFFFu,
                            std::move(reported)};
  }
  return found;
}

}  // namespace

// A configuration never changes once built, so neither does its answer to a
// request: each request is matched once (the interpretation and the Word
// passes ask for the same faces), its file opened anew on every selection.
struct FontconfigFontSource::Config {
  using Request = std::tuple<std::string, bool, bool>;

  FcConfig* config = nullptr;
  std::mutex mutex;
  std::map<Request, std::optional<FontconfigMatch>, std::less<>> matches;  // at most kMaxRememberedMatches
};

// Every call names its configuration, so fontconfig's process-wide default
// configuration (FcInit) is never made: it would outlive every source.
FontconfigFontSource::FontconfigFontSource() {
  FcConfig* config = FcInitLoadConfigAndFonts();
  if (config != nullptr) {
    config_ = new Config;
    config_->config = config;
  }
}

FontconfigFontSource::FontconfigFontSource(std::span<const std::filesystem::path> font_files_and_folders) {
  FcConfig* config = FcConfigCreate();
  if (config == nullptr) return;
  // Folders are listed here and their files added one by one: a folder
  // added whole would make fontconfig look for a cache directory that a
  // private configuration does not have.
  std::vector<std::filesystem::path> files;
  for (const std::filesystem::path& path : font_files_and_folders) {
    std::error_code error;
    if (!std::filesystem::is_directory(path, error)) {
      files.push_back(path);
      continue;
    }
    for (std::filesystem::directory_iterator it(path, error), end; !error && it != end; it.increment(error)) {
      if (it->is_regular_file(error)) files.push_back(it->path());
    }
    if (error) {
      FcConfigDestroy(config);
      return;
    }
  }
  std::sort(files.begin(), files.end());
  for (const std::filesystem::path& file : files) {
    if (!FcConfigAppFontAddFile(config, reinterpret_cast<const FcChar8*>(file.c_str()))) {
      FcConfigDestroy(config);
      return;
    }
  }
  config_ = new Config;
  config_->config = config;
}

FontconfigFontSource::~FontconfigFontSource() {
  if (config_ != nullptr) FcConfigDestroy(config_->config);
  delete config_;
}

std::unique_ptr<InstalledFace> FontconfigFontSource::SelectFace(std::string_view family, bool bold,
                                                                bool italic) const {
  if (config_ == nullptr) return nullptr;
  Config::Request request(std::string(family), bold, italic);
  std::optional<FontconfigMatch> match;
  bool remembered = false;
  {
    const std::lock_guard lock(config_->mutex);
    if (const auto found = config_->matches.find(request); found != config_->matches.end()) {
      match = found->second;
      remembered = true;
    }
  }
  if (!remembered) {
    // Matched outside the lock: threads asking for different faces do not
    // wait for each other, and two asking for the same one find the same.
    match = MatchFace(config_->config, family, bold, italic);
    const std::lock_guard lock(config_->mutex);
    if (config_->matches.size() < kMaxRememberedMatches) config_->matches.try_emplace(std::move(request), match);
  }
  if (!match) return nullptr;
  const int fd = ::open(match->file.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return nullptr;
  struct stat info {};
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    ::close(fd);
    return nullptr;
  }
  return std::make_unique<SfntInstalledFace>(match->reported_family,
                                             std::make_unique<FileSource>(fd, static_cast<std::uint64_t>(info.st_size)),
                                             match->face_index, match->file);
}

namespace {

// Loading the system configuration and its font caches costs milliseconds,
// and most documents embed every font they use: the configuration is loaded
// on the first selection, not when the source is first named.
class SystemFontSource final : public InstalledFontSource {
 public:
  std::unique_ptr<InstalledFace> SelectFace(std::string_view family, bool bold, bool italic) const override {
    static const FontconfigFontSource source;
    return source.SelectFace(family, bold, italic);
  }
};

}  // namespace

const InstalledFontSource& SystemInstalledFontSource() {
  static const SystemFontSource source;
  return source;
}

void MemoryFontSource::Add(std::string reported_family, bool bold, bool italic, layout::SharedProgram file_bytes,
                           std::uint32_t face_index, std::string request_family) {
  if (request_family.empty()) request_family = reported_family;
  entries_.push_back(
      {std::move(request_family), std::move(reported_family), bold, italic, std::move(file_bytes), face_index});
}

void MemoryFontSource::SetFallback(std::string reported_family, layout::SharedProgram file_bytes,
                                   std::uint32_t face_index) {
  fallback_ = Entry{{}, std::move(reported_family), false, false, std::move(file_bytes), face_index};
}

std::unique_ptr<InstalledFace> MemoryFontSource::SelectFace(std::string_view family, bool bold, bool italic) const {
  selections_.fetch_add(1);
  for (const Entry& entry : entries_) {
    if (entry.bold == bold && entry.italic == italic && InstalledFamilyNamesEqual(entry.request_family, family)) {
      return MakeInstalledFaceFromBytes(entry.reported_family, entry.file_bytes, entry.face_index);
    }
  }
  if (fallback_) return MakeInstalledFaceFromBytes(fallback_->reported_family, fallback_->file_bytes, fallback_->face_index);
  return nullptr;
}

}  // namespace nxpdf::docx
