#pragma once

// The PDF tools' document backend: one open PDF (or picture turned into a
// one-page PDF) with the facts the window needs before an export, and the
// seam through which its pages are painted.
//
// Everything here runs on the tools' executor thread. qpdf serves opening,
// the facts, page sizes, import and saving; painting goes through
// `Renderer` below, which the page painter (app/tools/render/) implements
// on the engine's own page reader and interpreter. The engine's layers and
// qpdf never meet in one header: a painter needs only this file.

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "tools/error.h"

class QPDF;  // qpdf's document; only the backend's sources include qpdf

namespace nxpdf::tools {

struct SessionInfo {
  std::uint64_t session = 0;
  std::filesystem::path path;
  std::uint32_t page_count = 0;
  bool encrypted = false;
  bool is_signed = false;  // `signed` is a C++ keyword
  bool has_form = false;
  bool can_assemble = true;
};

}  // namespace nxpdf::tools

namespace nxpdf::tools::backend {

// ---------------------------------------------------------------------------
// The render seam (one operation per need: start a page, continue it).

// The bytes of the session's file, read on demand. For a PDF on disk the
// reads are pread calls on the descriptor the session holds open; for a
// picture they come from the one-page PDF made in memory. Lives as long as
// the document, so longer than its renderer.
class RenderSource {
 public:
  virtual ~RenderSource() = default;
  virtual std::uint64_t Size() const = 0;
  // Fills `out` with the bytes at `offset`; false unless every byte was read.
  virtual bool ReadAt(std::uint64_t offset, std::span<std::uint8_t> out) const = 0;
};

// Asked between slices of drawing: true means stop now and return
// kToBeContinued (or, when the cancel flag is set, give up). The tools'
// query says true once about 12 ms have passed since the slice began or
// once the cancel flag is set.
class RenderPause {
 public:
  virtual ~RenderPause() = default;
  virtual bool ShouldPause() = 0;
};

enum class RenderStatus { kToBeContinued = 1, kDone = 2, kFailed = 3 };

// One page to paint. The target is `height` rows of `stride` bytes, 4 per
// pixel in the order blue, green, red, alpha, rows from the top, already
// filled with opaque white; what the page leaves unpainted stays so.
// The page's visible box `box` (CropBox within MediaBox, in default user
// space: llx, lly, urx, ury), turned clockwise by `page_rotate` quarter
// turns (the page's own /Rotate) and then by `rotation` more, fills the
// whole width × height, the way a viewer shows it.
struct RenderRequest {
  std::uint32_t page_index = 0;  // from 0, below the page count
  double box[4] = {0, 0, 0, 0};
  int page_rotate = 0;  // 0..3
  int rotation = 0;     // 0..3, asked for by the caller
  bool draw_forms = false;  // annotations and form fields; without it neither
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::uint32_t stride = 0;  // 4 × width
  std::uint8_t* pixels = nullptr;
  // The session's cancel flag, for reads that take long (page content).
  // Never null while a render runs.
  const std::atomic<bool>* cancel_flag = nullptr;
};

// A page being painted, slice by slice. Destroying it ends the render (also
// half way); the target is then not touched any more.
class PageRendering {
 public:
  virtual ~PageRendering() = default;
  // Paints until the page is done (kDone), `pause.ShouldPause()` said true
  // between two slices (kToBeContinued), or painting failed (kFailed). May
  // throw nxpdf::tools::Error, for example 6 "Task cancelled" when the flag
  // was seen while the page content was read.
  virtual RenderStatus Continue(RenderPause& pause) = 0;
};

// A document's painter, made once per session when it opens.
class Renderer {
 public:
  virtual ~Renderer() = default;
  // Prepares one page; paints nothing yet. The request (and its pixels)
  // stays valid until the returned rendering is destroyed. nullptr or a
  // thrown nxpdf::tools::Error when the page cannot be painted.
  virtual std::unique_ptr<PageRendering> Start(const RenderRequest& request) = 0;
};

// Makes the painter of one document. `password` (UTF-8, empty for none) is
// the one that opened it; it is overwritten right after this call returns,
// so a renderer that needs it later (to decrypt page content) must derive
// what it needs now or keep its own copy and wipe it when it goes.
// nullptr: this build cannot paint; renders then fail with Error 1.
using RendererFactory =
    std::function<std::unique_ptr<Renderer>(const RenderSource& source, std::span<const std::uint8_t> password)>;

// The painter of the build: app/tools/render/ defines it when that folder
// is built into the library, otherwise a stand-in returns nullptr.
std::unique_ptr<Renderer> MakeDefaultRenderer(const RenderSource& source, std::span<const std::uint8_t> password);

// The factory that opening a session uses; MakeDefaultRenderer unless
// replaced (tests put scripted renderers here). Returns the previous one.
RendererFactory SetRendererFactory(RendererFactory factory);
RendererFactory CurrentRendererFactory();

// ---------------------------------------------------------------------------
// Documents.

// True when the file name (POSIX form: after the last "/") has the
// extension .jpg, .jpeg or .png, in any case, by std::filesystem's rules.
bool IsImagePath(const std::filesystem::path& path);
// The same rule on a Windows path as text: the name after the last "\" or
// "/" (and after a root name such as "C:"), cut at its first ":".
bool IsImagePathWindowsText(std::u16string_view path);
// The file name of a path in its POSIX form: what follows the last "/".
std::string_view PosixFileName(const std::filesystem::path& path);
// ASCII letters compared without case; other bytes as they are.
bool EqualsAsciiNoCase(std::string_view a, std::string_view b);
// The extension of a file name by std::filesystem's rules ("." and ".."
// have none; a leading dot starts none), as given.
std::string_view FileNameExtension(std::string_view name);

class Document;

// A loaded page: the page's size facts, valid while its document lives.
struct PageHandle {
  const Document* document = nullptr;
  std::uint32_t index = 0;
  double box[4] = {0, 0, 0, 0};  // CropBox within MediaBox
  int page_rotate = 0;           // /Rotate in quarter turns, 0..3
  // Page size in points as a viewer shows it (after /Rotate).
  double Width() const;
  double Height() const;
};

// Options of opening beyond the Open task's.
struct OpenOptions {
  // Make a painter for the document (the saved-output check needs none).
  bool renderable = true;
};

class Document {
 public:
  // Opens a picture (IsImagePath) or a PDF and fills the facts, or throws
  // nxpdf::tools::Error. Every byte of `password` is overwritten with zero
  // before this returns, whether it succeeded or not.
  Document(const std::filesystem::path& path, std::string& password, std::uint64_t session,
           const Cancellation& cancel, OpenOptions options = {});
  ~Document();
  Document(const Document&) = delete;
  Document& operator=(const Document&) = delete;

  const SessionInfo& Info() const { return info_; }
  PageHandle LoadPage(std::uint32_t index) const;
  QPDF& Pdf() const;  // the import row: pages are copied from here
  Renderer* PageRenderer() const { return renderer_.get(); }
  const RenderSource& Source() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
  SessionInfo info_;
  std::unique_ptr<Renderer> renderer_;  // declared last: goes before the source
};

// Throws Error built from a qpdf failure (QPDFExc and friends) the way the
// PDF engine's last error would be: password 4 gives code 2, security 5
// gives 3, file 2 gives 4, anything else 1; the message is `message` +
// " (PDF engine n)". Called inside a catch block only.
[[noreturn]] void ThrowEngineError(const std::string& message);

}  // namespace nxpdf::tools::backend
