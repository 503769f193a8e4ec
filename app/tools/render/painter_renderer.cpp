// The tools' render seam over the page painter: a session's painter opens
// the file's bytes once, at its first page, and each page render is one
// painter rendering.
#include <algorithm>
#include <limits>
#include <utility>
#include <vector>

#include "base/secret.h"
#include "tools/backend.h"
#include "tools/render/page_painter.h"

namespace nxpdf::tools::backend {
namespace {

// The engine reads a PDF from its whole file in memory; a file above this
// is not painted (its session still opens, merges and extracts).
constexpr std::uint64_t kMaxPaintedFileBytes = 2ull << 30;
// Bytes read from the source per call.
constexpr std::size_t kReadChunk = 4u << 20;

[[noreturn]] void ThrowFailure(const core::ErrorInfo& error) {
  switch (error.code) {
    case core::Cancelled:
      throw Error(6, "Task cancelled");
    case core::LimitExceeded:
      throw Error(5, "Rendered page exceeds the pixel limit");
    case core::InvalidArgument:
      throw Error(0, "Invalid render dimensions or rotation");
    default:
      throw Error(1, "PDF page rendering failed");
  }
}

class PainterPageRendering final : public PageRendering {
 public:
  explicit PainterPageRendering(std::unique_ptr<render::PageRendering> rendering)
      : rendering_(std::move(rendering)) {}

  RenderStatus Continue(RenderPause& pause) override {
    core::Result<render::PaintStatus> status = rendering_->Continue([&pause] { return pause.ShouldPause(); });
    if (!status) {
      if (status.code() == core::Cancelled) ThrowFailure(status.error());
      return RenderStatus::kFailed;
    }
    return *status == render::PaintStatus::kDone ? RenderStatus::kDone : RenderStatus::kToBeContinued;
  }

 private:
  std::unique_ptr<render::PageRendering> rendering_;
};

std::vector<std::uint8_t> ReadWholeSource(const RenderSource& source) {
  const std::uint64_t size = source.Size();
  if (size == 0 || size > kMaxPaintedFileBytes) return {};
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size));
  for (std::uint64_t at = 0; at < size;) {
    const std::size_t chunk = static_cast<std::size_t>(std::min<std::uint64_t>(kReadChunk, size - at));
    if (!source.ReadAt(at, std::span(bytes).subspan(static_cast<std::size_t>(at), chunk))) return {};
    at += chunk;
  }
  return bytes;
}

// Opens the engine's view of the file when a page is first painted, not
// when the session opens: a session that is only merged or split never
// pays for reading the file a second time.
class PainterRenderer final : public Renderer {
 public:
  PainterRenderer(const RenderSource& source, std::span<const std::uint8_t> password)
      : source_(source), password_(password.data(), password.size()) {}

  std::unique_ptr<PageRendering> Start(const RenderRequest& request) override {
    if (!opened_) Open();
    // A document the engine could not open still has a session (qpdf read
    // it); only its pages cannot be painted.
    if (!painter_) throw Error(1, "PDF page rendering failed");
    // The session checked the index against qpdf's page count; a page the
    // engine's own reading of the file lacks is the engine's failure.
    if (request.page_index >= painter_->page_count()) throw Error(1, "PDF page rendering failed");
    const render::PaintRequest paint{request.width, request.height, request.rotation, request.draw_forms};
    const render::PixelTarget target{request.pixels, request.width, request.height, request.stride};
    core::Result<std::unique_ptr<render::PageRendering>> started =
        painter_->Start(request.page_index, paint, target, request.cancel_flag);
    if (!started) ThrowFailure(started.error());
    return std::make_unique<PainterPageRendering>(std::move(*started));
  }

 private:
  void Open() {
    opened_ = true;
    std::vector<std::uint8_t> bytes = ReadWholeSource(source_);
    if (!bytes.empty()) {
      core::Result<std::unique_ptr<render::PagePainter>> opened =
          render::PagePainter::Open(std::move(bytes), password_.bytes());
      if (opened) painter_ = std::move(*opened);
    }
    // The engine's document holds the keys it derived; the password itself
    // is no longer needed.
    password_.Wipe();
  }

  const RenderSource& source_;  // outlives the renderer (the document owns both)
  core::SecretBytes password_;
  bool opened_ = false;
  std::unique_ptr<render::PagePainter> painter_;
};

}  // namespace

std::unique_ptr<Renderer> MakeDefaultRenderer(const RenderSource& source, std::span<const std::uint8_t> password) {
  return std::make_unique<PainterRenderer>(source, password);
}

}  // namespace nxpdf::tools::backend
