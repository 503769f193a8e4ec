/*
 * Opens a PDF or a picture for one session, gathers the facts an export depends on, and reports
 * the size and turn of its pages. The constructor picks one of two routes: a picture becomes a
 * one-page PDF in memory, while a PDF is read with pread on a descriptor kept open. On both routes
 * qpdf and the painter read the same bytes through separate adapters, so neither disturbs the
 * other's position. Failures inside qpdf pass through ThrowEngineError, which turns them into the
 * codes the window knows. The password is zeroed on each way out of the constructor, and only
 * after the painter has been offered it.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <new>
#include <set>
#include <string_view>
#include <system_error>
#include <utility>

#include <qpdf/Buffer.hh>
#include <qpdf/BufferInputSource.hh>
#include <qpdf/InputSource.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFExc.hh>
#include <qpdf/QPDFObjectHandle.hh>
#include <qpdf/QPDFSystemError.hh>

#include "platform/files.h"
#include "tools/backend.h"
#include "tools/image_pdf.h"

namespace nxpdf::tools::backend {
namespace {

// The PDF engine's error numbers, which the window's texts expect.
constexpr int kEngineUnknown = 1;
constexpr int kEngineFile = 2;
constexpr int kEngineFormat = 3;
constexpr int kEnginePassword = 4;
constexpr int kEngineSecurity = 5;

// Zeroes the characters in place; the length of the string stays as it was.
void WipeBytes(std::string& text) {
  // explicit_bzero is not optimised away like a memset before a free.
  if (!text.empty()) explicit_bzero(text.data(), text.size());
}

// Reads the whole of a descriptor range with pread, through short reads.
bool PreadAll(int fd, std::uint64_t offset, std::uint8_t* out, std::size_t size) {
  // pread leaves the descriptor's own position alone, so qpdf's source and the painter's source
  // can share one descriptor.
  while (size > 0) {
    ssize_t got = ::pread(fd, out, size, static_cast<off_t>(offset));
    if (got < 0 && errno == EINTR) continue;
    // A result of 0 means the file ended before `size` bytes were there, for instance because it
    // shrank after it was opened; that counts as failure too.
    if (got <= 0) return false;
    out += got;
    size -= static_cast<std::size_t>(got);
    offset += static_cast<std::uint64_t>(got);
  }
  return true;
}

class FileSource final : public RenderSource {
 public:
  // Borrows the descriptor; Document::Impl owns it and must outlive this object.
  FileSource(int fd, std::uint64_t size) : fd_(fd), size_(size) {}
  std::uint64_t Size() const override { return size_; }
  bool ReadAt(std::uint64_t offset, std::span<std::uint8_t> out) const override {
    // Comparing with `size_ - offset` avoids the overflow that `offset + out.size()` could have.
    // With size 100, offset 90 and 20 bytes wanted, 20 > 10 refuses the read. The first test must
    // come first, or the subtraction could wrap.
    if (offset > size_ || out.size() > size_ - offset) return false;
    return PreadAll(fd_, offset, out.data(), out.size());
  }

 private:
  int fd_;
  std::uint64_t size_;
};

class MemorySource final : public RenderSource {
 public:
  // Holds only a view, so the vector behind it must not grow or move while this source is in use.
  explicit MemorySource(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}
  std::uint64_t Size() const override { return bytes_.size(); }
  bool ReadAt(std::uint64_t offset, std::span<std::uint8_t> out) const override {
    if (offset > bytes_.size() || out.size() > bytes_.size() - offset) return false;
    std::memcpy(out.data(), bytes_.data() + offset, out.size());
    return true;
  }

 private:
  std::span<const std::uint8_t> bytes_;
};

// qpdf's view of the session's file: pread on the descriptor, through one
// block buffer, since the parser asks for many small pieces.
class PreadInputSource final : public InputSource {
 public:
  PreadInputSource(int fd, std::uint64_t size, std::string name)
      : fd_(fd), size_(static_cast<qpdf_offset_t>(size)), name_(std::move(name)) {}

  // Returns the offset of the first line-end character and leaves the position after the whole run
  // of them. With "ab\r\n\ncd" read from 0 the result is 2 and the position becomes 5. Without a
  // line end, the result is the end position.
  qpdf_offset_t findAndSkipNextEOL() override {
    char buf[4096];
    for (;;) {
      qpdf_offset_t start = pos_;
      std::size_t len = read(buf, sizeof buf);
      if (len == 0) return tell();
      auto* hit = std::find_if(buf, buf + len, [](char c) { return c == '\r' || c == '\n'; });
      if (hit == buf + len) continue;
      qpdf_offset_t result = start + (hit - buf);
      // The buffer was read ahead of the hit, so the position is set back to just behind it before
      // the rest of the run is skipped.
      pos_ = result + 1;
      char ch;
      while (read(&ch, 1) == 1) {
        if (ch != '\r' && ch != '\n') {
          unreadCh(ch);
          break;
        }
      }
      return result;
    }
  }
  std::string const& getName() const override { return name_; }
  qpdf_offset_t tell() override { return pos_; }
  void seek(qpdf_offset_t offset, int whence) override {
    // A position past the end is accepted here; the next read then returns 0. Only a negative
    // target is an error.
    qpdf_offset_t base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? pos_ : size_;
    qpdf_offset_t target = base + offset;
    if (target < 0) throw std::runtime_error(name_ + ": seek before the start of the file");
    pos_ = target;
  }
  void rewind() override { pos_ = 0; }
  std::size_t read(char* buffer, std::size_t length) override {
    // qpdf asks the base class for the offset of the last read, so this is recorded before any
    // return, also at the end of the file.
    last_offset = pos_;
    if (pos_ >= size_ || length == 0) return 0;
    std::size_t want = static_cast<std::size_t>(std::min<qpdf_offset_t>(static_cast<qpdf_offset_t>(length), size_ - pos_));
    // Large reads go straight into the caller's buffer and leave the cached block as it was.
    if (want >= kBlock) {
      if (!PreadAll(fd_, static_cast<std::uint64_t>(pos_), reinterpret_cast<std::uint8_t*>(buffer), want))
        throw QPDFSystemError(name_ + ": read failed", errno ? errno : EIO);
      pos_ += static_cast<qpdf_offset_t>(want);
      return want;
    }
    // The block serves a request only when it holds all of it. With bytes 0 to 65535 cached, 10
    // bytes wanted at 65530 refill the block from 65530 on.
    if (pos_ < block_start_ || pos_ + static_cast<qpdf_offset_t>(want) > block_start_ + block_size_) {
      block_start_ = pos_;
      block_size_ = static_cast<qpdf_offset_t>(std::min<qpdf_offset_t>(kBlock, size_ - pos_));
      if (!PreadAll(fd_, static_cast<std::uint64_t>(block_start_), block_, static_cast<std::size_t>(block_size_))) {
        // The block may be half overwritten now; a size of 0 keeps later reads from taking data
        // out of it.
        block_size_ = 0;
        throw QPDFSystemError(name_ + ": read failed", errno ? errno : EIO);
      }
    }
    std::memcpy(buffer, block_ + (pos_ - block_start_), want);
    pos_ += static_cast<qpdf_offset_t>(want);
    return want;
  }
  void unreadCh(char) override {
    if (pos_ > 0) --pos_;
  }

 private:
  static constexpr std::size_t kBlock = 65536;
  int fd_;
  qpdf_offset_t size_;
  std::string name_;
  qpdf_offset_t pos_ = 0;
  qpdf_offset_t block_start_ = 0;
  qpdf_offset_t block_size_ = 0;
  std::uint8_t block_[kBlock];
};

// Puts the corners in order, since a PDF may name any two opposite ones: [612 792 0 0] becomes 0,
// 0, 612, 792. A rectangle without area gives false although `rect` has been written by then, so
// callers must not use it after false.
bool ReadRect(QPDFObjectHandle value, double rect[4]) {
  if (!value.isArray() || value.getArrayNItems() != 4) return false;
  double v[4];
  for (int i = 0; i < 4; ++i) {
    QPDFObjectHandle item = value.getArrayItem(i);
    if (!item.isNumber()) return false;
    v[i] = item.getNumericValue();
    if (!std::isfinite(v[i])) return false;
  }
  rect[0] = std::min(v[0], v[2]);
  rect[1] = std::min(v[1], v[3]);
  rect[2] = std::max(v[0], v[2]);
  rect[3] = std::max(v[1], v[3]);
  return rect[2] > rect[0] && rect[3] > rect[1];
}

// A page attribute, looked up through the page tree the way inheritance
// works; the walk is bounded against loops in /Parent.
QPDFObjectHandle InheritedAttribute(QPDFObjectHandle page, const char* key) {
  for (int depth = 0; depth < 64 && page.isDictionary(); ++depth) {
    // qpdf's hasKey is false for a null value as well, so a null entry lets the parent's value
    // through.
    if (page.hasKey(key)) return page.getKey(key);
    page = page.getKey("/Parent");
  }
  return QPDFObjectHandle::newNull();
}

bool HasWidget(QPDFObjectHandle page) {
  QPDFObjectHandle annots = page.getKey("/Annots");
  if (!annots.isArray()) return false;
  for (auto& annot : annots.aitems()) {
    if (annot.isDictionary() && annot.getKey("/Subtype").isNameAndEquals("/Widget")) return true;
  }
  return false;
}

// Signature fields that carry a value: terminal fields of type /Sig
// (inherited from their parents) whose /V is set.
bool HasSignedField(QPDFObjectHandle fields) {
  // Walks the field tree with its own stack rather than by recursion, so a deeply nested file
  // cannot exhaust the thread's stack. `sig_type` carries the field type handed down from the
  // parents.
  struct Item {
    QPDFObjectHandle field;
    bool sig_type;
    int depth;
  };
  std::vector<Item> stack;
  std::set<QPDFObjGen> seen;
  if (!fields.isArray()) return false;
  for (auto& f : fields.aitems()) stack.push_back({f, false, 0});
  while (!stack.empty()) {
    Item item = stack.back();
    stack.pop_back();
    if (!item.field.isDictionary() || item.depth > 64) continue;
    // Visiting each indirect object once ends loops in /Kids. Direct objects have no identity to
    // remember, and the depth limit bounds those.
    if (item.field.isIndirect() && !seen.insert(item.field.getObjGen()).second) continue;
    bool sig = item.sig_type;
    QPDFObjectHandle type = item.field.getKey("/FT");
    // A field's own /FT overrides the inherited one, in either direction.
    if (type.isName()) sig = type.getName() == "/Sig";
    QPDFObjectHandle kids = item.field.getKey("/Kids");
    bool has_field_kids = false;
    if (kids.isArray()) {
      for (auto& kid : kids.aitems()) {
        // Widgets without a /T are the field's own appearances, not fields.
        if (kid.isDictionary() && kid.hasKey("/T")) {
          has_field_kids = true;
          stack.push_back({kid, sig, item.depth + 1});
        }
      }
    }
    // Only a field without named kids is judged. A parent with /FT /Sig and a kid that has /T and
    // a set /V but no /FT makes the document signed, through the kid.
    if (!has_field_kids && sig && item.field.hasKey("/V") && !item.field.getKey("/V").isNull()) return true;
  }
  return false;
}

}  // namespace

// Members are destroyed in reverse order: first qpdf's document, then the source, and last the
// bytes and the descriptor that both read from. Keep this order when adding members.
struct Document::Impl {
  nxdesk::sys::UniqueFd fd;
  std::vector<std::uint8_t> memory;  // a picture's one-page PDF
  std::unique_ptr<RenderSource> source;
  std::unique_ptr<QPDF> pdf;
};

[[noreturn]] void ThrowEngineError(const std::string& message) {
  int number = kEngineUnknown;
  try {
    // Rethrows the exception being handled so that the clauses below can sort it by type. Error
    // and bad_alloc pass through unchanged. The specific types must stand before std::exception,
    // which would otherwise catch them first.
    throw;
  } catch (const Error&) {
    throw;
  } catch (const std::bad_alloc&) {
    throw;
  } catch (const QPDFExc& e) {
    switch (e.getErrorCode()) {
      case qpdf_e_password: number = kEnginePassword; break;
      case qpdf_e_unsupported: number = kEngineSecurity; break;
      case qpdf_e_system: number = kEngineFile; break;
      case qpdf_e_internal: number = kEngineUnknown; break;
      default: number = kEngineFormat; break;
    }
  } catch (const QPDFSystemError&) {
    number = kEngineFile;
  } catch (const std::system_error&) {
    number = kEngineFile;
  } catch (const std::logic_error&) {
    number = kEngineUnknown;
  } catch (const std::exception&) {
    number = kEngineFormat;
  }
  // A wrong password, for example, gives number 4 and so Error 2 with "Cannot load PDF (PDF engine
  // 4)"; a damaged file gives number 3 and Error 1.
  int code = number == kEnginePassword ? 2 : number == kEngineSecurity ? 3 : number == kEngineFile ? 4 : 1;
  throw Error(code, message + " (PDF engine " + std::to_string(number) + ")");
}

// The result keeps its dot and is a view into `name`: "a.tar.gz" gives ".gz", "a." gives ".", and
// ".png" gives nothing.
std::string_view FileNameExtension(std::string_view name) {
  if (name == "." || name == "..") return {};
  auto dot = name.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return {};
  return name.substr(dot);
}

std::string_view PosixFileName(const std::filesystem::path& path) {
  // native() returns a reference, so the view stays valid as long as the caller's path does. A
  // path ending in "/" gives an empty name.
  std::string_view text = path.native();
  auto slash = text.rfind('/');
  return slash == std::string_view::npos ? text : text.substr(slash + 1);
}

bool EqualsAsciiNoCase(std::string_view a, std::string_view b) {
  auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [&](char x, char y) {
           return lower(x) == lower(y);
         });
}

namespace {

bool IsImageExtension(std::string_view ext) {
  return EqualsAsciiNoCase(ext, ".jpg") || EqualsAsciiNoCase(ext, ".jpeg") || EqualsAsciiNoCase(ext, ".png");
}

}  // namespace

bool IsImagePath(const std::filesystem::path& path) { return IsImageExtension(FileNameExtension(PosixFileName(path))); }

bool IsImagePathWindowsText(std::u16string_view path) {
  // Root name ("C:" or "\\server\share") first, then the last separator.
  std::size_t start = 0;
  // A drive prefix counts as a root only when a letter comes before the colon. "C:photo.PNG:x"
  // starts at 2, is cut to "photo.PNG" and counts as a picture.
  if (path.size() >= 2 && path[1] == u':' &&
      ((path[0] >= u'A' && path[0] <= u'Z') || (path[0] >= u'a' && path[0] <= u'z')))
    start = 2;
  auto sep = path.find_last_of(u"\\/");
  if (sep != std::u16string_view::npos && sep + 1 > start) start = sep + 1;
  std::u16string_view name = path.substr(start);
  if (auto colon = name.find(u':'); colon != std::u16string_view::npos) name = name.substr(0, colon);
  // Extensions that matter are ASCII; anything else cannot match.
  std::string ascii;
  // Each unit outside ASCII becomes one filler byte that is neither a dot nor a letter, so it can
  // neither start an extension nor match one.
  for (char16_t c : name) ascii.push_back(c < 0x80 ? static_cast<char>(c) : '\x7f');
  return IsImageExtension(FileNameExtension(ascii));
}

// An odd number of quarter turns swaps the sides: a box of 612 × 792 with page_rotate 1 is 792
// wide and 612 high.
double PageHandle::Width() const { return (page_rotate & 1) ? box[3] - box[1] : box[2] - box[0]; }
double PageHandle::Height() const { return (page_rotate & 1) ? box[2] - box[0] : box[3] - box[1]; }

Document::Document(const std::filesystem::path& path, std::string& password, std::uint64_t session,
                   const Cancellation& cancel, OpenOptions options)
    : impl_(std::make_unique<Impl>()) {
  info_.session = session;
  info_.path = path;
  std::string name = path.string();
  try {
    if (IsImagePath(path)) {
      // The password is not used for pictures, but still not kept.
      WipeBytes(password);
      // The vector must be complete before the source and qpdf are given its address; it is not
      // changed afterwards.
      impl_->memory = ImageToPdfDocument(path, cancel);
      impl_->source = std::make_unique<MemorySource>(impl_->memory);
      impl_->pdf = std::make_unique<QPDF>();
      impl_->pdf->setSuppressWarnings(true);
      try {
        impl_->pdf->processMemoryFile(name.c_str(), reinterpret_cast<const char*>(impl_->memory.data()),
                                      impl_->memory.size());
      } catch (...) {
        ThrowEngineError("Cannot load PDF");
      }
      info_.page_count = 1;
    } else {
      // O_NONBLOCK: opening a FIFO or a device must not wait for a writer.
      int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
      if (fd < 0) throw Error(4, "Cannot open PDF file");
      // Ownership passes to Impl before the first check that can throw, so a refused file does not
      // leave its descriptor open.
      impl_->fd.reset(fd);
      struct stat st {};
      // The type is checked on the open descriptor rather than on the path, so the file that was
      // checked is the file that is read.
      if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) throw Error(4, "Cannot open PDF file");
      if (st.st_size < 1) throw Error(1, "PDF file is empty or unreadable");
      auto size = static_cast<std::uint64_t>(st.st_size);
      // The largest size accepted is 4294967295 bytes; one byte more gives Error 5.
      if (size > 4294967295ull) throw Error(5, "This file access backend supports PDFs smaller than 4 GiB");
      impl_->source = std::make_unique<FileSource>(fd, size);
      impl_->pdf = std::make_unique<QPDF>();
      impl_->pdf->setSuppressWarnings(true);
      try {
        impl_->pdf->processInputSource(std::make_shared<PreadInputSource>(fd, size, name),
                                       password.empty() ? nullptr : password.c_str());
      } catch (...) {
        WipeBytes(password);
        ThrowEngineError("Cannot load PDF");
      }
      QPDF& pdf = *impl_->pdf;
      std::size_t pages = 0;
      try {
        // qpdf walks the page tree here, so a broken tree shows up at opening and not in the
        // middle of an export.
        pages = pdf.getAllPages().size();
      } catch (...) {
        WipeBytes(password);
        ThrowEngineError("Cannot load PDF");
      }
      if (pages < 1) throw Error(1, "PDF has no pages");
      if (pages > 0xffffffffu) throw Error(5, "PDF has too many pages");
      info_.page_count = static_cast<std::uint32_t>(pages);
      try {
        int revision = 0, permissions = 0;
        info_.encrypted = pdf.isEncrypted(revision, permissions);
        if (info_.encrypted) {
          // The permissions arrive as a signed number; the cast lets the masks work on plain bits.
          // Either of the two bits is enough. For a file that is not encrypted, can_assemble keeps
          // its default of true.
          auto p = static_cast<std::uint32_t>(permissions);
          info_.can_assemble = (p & 0x8u) != 0 || (p & 0x400u) != 0;
        }
        QPDFObjectHandle form = pdf.getRoot().getKey("/AcroForm");
        if (form.isDictionary()) {
          info_.is_signed = HasSignedField(form.getKey("/Fields"));
          // With /XFA the document counts as a form even when no page has a widget.
          if (form.hasKey("/XFA")) {
            info_.has_form = true;
          } else {
            // An AcroForm counts only when some page carries a widget.
            for (auto& page : pdf.getAllPages()) {
              if (HasWidget(page)) {
                info_.has_form = true;
                break;
              }
            }
          }
        }
      } catch (...) {
        WipeBytes(password);
        ThrowEngineError("Cannot load PDF page");
      }
    }
    if (options.renderable) {
      // An empty factory, or one that returns nullptr, leaves renderer_ null and the document
      // still opens. This step has to come before the final wipe, because the factory reads the
      // password.
      RendererFactory factory = CurrentRendererFactory();
      if (factory) {
        renderer_ = factory(*impl_->source,
                            std::span(reinterpret_cast<const std::uint8_t*>(password.data()), password.size()));
      }
    }
  } catch (...) {
    // Also catches the errors thrown directly above, such as the one for an empty file, which do
    // not wipe the password themselves.
    WipeBytes(password);
    throw;
  }
  WipeBytes(password);
}

Document::~Document() = default;

QPDF& Document::Pdf() const { return *impl_->pdf; }
const RenderSource& Document::Source() const { return *impl_->source; }

PageHandle Document::LoadPage(std::uint32_t index) const {
  if (index >= info_.page_count) throw Error(0, "Page index is outside the document");
  PageHandle handle;
  handle.document = this;
  handle.index = index;
  try {
    QPDFObjectHandle page = impl_->pdf->getAllPages().at(index);
    double media[4];
    // A missing, malformed or empty MediaBox is replaced by 612 × 792 points, US Letter. All four
    // values are set, since ReadRect may have written some before it failed.
    if (!ReadRect(InheritedAttribute(page, "/MediaBox"), media)) {
      media[0] = 0;
      media[1] = 0;
      media[2] = 612;
      media[3] = 792;
    }
    double crop[4];
    std::copy(media, media + 4, handle.box);
    // An unusable CropBox is ignored and the MediaBox stays. A usable one is cut to the MediaBox:
    // a crop of 100, 100, 700, 700 on 0, 0, 612, 792 gives 100, 100, 612, 700.
    if (ReadRect(InheritedAttribute(page, "/CropBox"), crop)) {
      double box[4] = {std::max(crop[0], media[0]), std::max(crop[1], media[1]), std::min(crop[2], media[2]),
                       std::min(crop[3], media[3])};
      if (box[2] > box[0] && box[3] > box[1]) std::copy(box, box + 4, handle.box);
      else std::fill(handle.box, handle.box + 4, 0.0);  // a crop box outside the page shows nothing
    }
    QPDFObjectHandle rotate = InheritedAttribute(page, "/Rotate");
    // Whole quarter turns, brought into 0..3: 450 gives 5 and then 1, while -90 gives -1, which
    // the next line raises to 3. A value such as 45 rounds to 0.
    long long turns = rotate.isInteger() ? rotate.getIntValue() / 90 % 4 : 0;
    if (turns < 0) turns += 4;
    handle.page_rotate = static_cast<int>(turns);
  } catch (...) {
    ThrowEngineError("Cannot load PDF page");
  }
  return handle;
}

}  // namespace nxpdf::tools::backend
