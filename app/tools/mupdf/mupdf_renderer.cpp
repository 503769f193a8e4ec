// The tools' render seam over MuPDF. A page is recorded once into a display
// list (its contents and, with forms, its annotations and widgets, already
// placed in pixels), then replayed band by band into the caller's buffer,
// with the pause query asked between bands. A cancel flag set during one
// long MuPDF call reaches the interpreter through the cookie's abort field,
// which a small watcher sets, so the call stops between operators.
//
// MuPDF reports errors by longjmp: the functions holding fz_try keep no C++
// object with a destructor alive across MuPDF calls, and the variables they
// change inside it are marked with fz_var.
#include "tools/mupdf/mupdf_renderer.h"

#include <mupdf/fitz.h>
#include <mupdf/pdf.h>


#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <stop_token>
#include <thread>
#include <vector>

#include "base/secret.h"

namespace nxpdf::tools::backend {
namespace {

constexpr std::uint64_t kPixelLimit = 32u * 1024 * 1024;
// Bytes asked of the source per read.
constexpr std::size_t kStreamBuffer = 64 * 1024;
// Pixels per band: a band of a full-page preview takes a few milliseconds,
// a thumbnail is one band.
constexpr std::uint64_t kBandPixels = 256 * 1024;
// MuPDF's cache of decoded pictures and fonts, per thread.
constexpr std::size_t kStoreBytes = 64u << 20;

// What MuPDF may hold at once on one thread: a picture or a filter of a
// hostile file (a JBIG2 page of 100,000 × 100,000 pixels) fails to allocate
// instead of taking the machine's memory and minutes of decoding.
constexpr std::size_t kMaxMupdfBytes = std::size_t{1} << 30;

void Quiet(void*, const char*) {}

// MuPDF's allocations, counted against kMaxMupdfBytes. Each block carries
// its size in a header of the platform's largest alignment.
struct Budget {
  static constexpr std::size_t kHeader = alignof(std::max_align_t);
  std::atomic<std::size_t> used{0};

  bool Take(std::size_t bytes) {
    if (used.fetch_add(bytes, std::memory_order_relaxed) + bytes <= kMaxMupdfBytes) return true;
    used.fetch_sub(bytes, std::memory_order_relaxed);
    return false;
  }
  void Give(std::size_t bytes) { used.fetch_sub(bytes, std::memory_order_relaxed); }

  static void* Malloc(void* user, std::size_t size) {
    auto* budget = static_cast<Budget*>(user);
    if (size > kMaxMupdfBytes) return nullptr;
    const std::size_t total = size + kHeader;
    if (!budget->Take(total)) return nullptr;
    auto* block = static_cast<unsigned char*>(std::malloc(total));
    if (block == nullptr) {
      budget->Give(total);
      return nullptr;
    }
    std::memcpy(block, &total, sizeof total);
    return block + kHeader;
  }
  static void* Realloc(void* user, void* old, std::size_t size) {
    if (old == nullptr) return Malloc(user, size);
    auto* budget = static_cast<Budget*>(user);
    if (size > kMaxMupdfBytes) return nullptr;
    unsigned char* block = static_cast<unsigned char*>(old) - kHeader;
    std::size_t old_total = 0;
    std::memcpy(&old_total, block, sizeof old_total);
    const std::size_t total = size + kHeader;
    if (total > old_total && !budget->Take(total - old_total)) return nullptr;
    auto* moved = static_cast<unsigned char*>(std::realloc(block, total));
    if (moved == nullptr) {
      if (total > old_total) budget->Give(total - old_total);
      return nullptr;
    }
    if (total < old_total) budget->Give(old_total - total);
    std::memcpy(moved, &total, sizeof total);
    return moved + kHeader;
  }
  static void Free(void* user, void* pointer) {
    if (pointer == nullptr) return;
    unsigned char* block = static_cast<unsigned char*>(pointer) - kHeader;
    std::size_t total = 0;
    std::memcpy(&total, block, sizeof total);
    static_cast<Budget*>(user)->Give(total);
    std::free(block);
  }
};

// The MuPDF context of one thread. Renderers keep it alive, so the last of
// them may go after the thread that made it.
struct ContextHolder {
  Budget budget;  // before the context, which holds its address
  fz_alloc_context alloc{&budget, Budget::Malloc, Budget::Realloc, Budget::Free};
  fz_context* ctx = nullptr;
  ContextHolder() {
    ctx = fz_new_context(&alloc, nullptr, kStoreBytes);
    if (ctx) {
      // A damaged file is painted as far as it goes; MuPDF's complaints
      // about it are not the program's output.
      fz_set_warning_callback(ctx, Quiet, nullptr);
      fz_set_error_callback(ctx, Quiet, nullptr);
    }
  }
  ~ContextHolder() {
    if (ctx) fz_drop_context(ctx);
  }
  ContextHolder(const ContextHolder&) = delete;
  ContextHolder& operator=(const ContextHolder&) = delete;
};

std::shared_ptr<ContextHolder> ThreadContext() {
  thread_local std::shared_ptr<ContextHolder> held = std::make_shared<ContextHolder>();
  return held;
}

// ---------------------------------------------------------------------------
// A MuPDF stream over the session's bytes.

struct SourceStream {
  const RenderSource* source;
  std::uint64_t size;
  unsigned char buffer[kStreamBuffer];
};

int NextChunk(fz_context* ctx, fz_stream* stm, std::size_t) {
  auto* state = static_cast<SourceStream*>(stm->state);
  const auto at = static_cast<std::uint64_t>(stm->pos);
  if (stm->pos < 0 || at >= state->size) return EOF;
  const auto n = static_cast<std::size_t>(std::min<std::uint64_t>(kStreamBuffer, state->size - at));
  bool read = false;
  try {
    read = state->source->ReadAt(at, std::span<std::uint8_t>(state->buffer, n));
  } catch (...) {
    read = false;  // nothing C++ may unwind through MuPDF's frames
  }
  if (!read) fz_throw(ctx, FZ_ERROR_GENERIC, "cannot read the document");
  stm->rp = state->buffer;
  stm->wp = state->buffer + n;
  stm->pos += static_cast<std::int64_t>(n);
  return *stm->rp++;
}

void SeekTo(fz_context* ctx, fz_stream* stm, std::int64_t offset, int whence) {
  auto* state = static_cast<SourceStream*>(stm->state);
  const auto size = static_cast<std::int64_t>(state->size);
  std::int64_t base = 0;
  if (whence == SEEK_END) base = size;
  if (whence == SEEK_CUR) base = stm->pos - (stm->wp - stm->rp);
  std::int64_t to = 0;
  if (__builtin_add_overflow(base, offset, &to) || to < 0) fz_throw(ctx, FZ_ERROR_GENERIC, "cannot seek");
  stm->pos = std::min(to, size);
  stm->rp = stm->wp = state->buffer;
}

void DropState(fz_context* ctx, void* state) { fz_free(ctx, state); }

// Throws (MuPDF's way) when it cannot be made.
fz_stream* OpenSourceStream(fz_context* ctx, const RenderSource* source, std::uint64_t size) {
  auto* state = static_cast<SourceStream*>(fz_malloc(ctx, sizeof(SourceStream)));
  state->source = source;
  state->size = size;
  fz_stream* stm = fz_new_stream(ctx, state, NextChunk, DropState);  // drops the state if it fails
  stm->seek = SeekTo;
  return stm;
}

// nullptr when MuPDF cannot read the bytes as a PDF or the password does
// not open them.
pdf_document* OpenDocument(fz_context* ctx, const RenderSource* source, std::uint64_t size, const char* password,
                           int* page_count) {
  fz_stream* stm = nullptr;
  pdf_document* doc = nullptr;
  int failed = 0;
  fz_var(stm);
  fz_var(doc);
  fz_var(failed);
  fz_try(ctx) {
    stm = OpenSourceStream(ctx, source, size);
    doc = pdf_open_document_with_stream(ctx, stm);
    if (fz_needs_password(ctx, &doc->super) && !fz_authenticate_password(ctx, &doc->super, password))
      fz_throw(ctx, FZ_ERROR_GENERIC, "wrong password");
    *page_count = pdf_count_pages(ctx, doc);
  }
  fz_always(ctx) { fz_drop_stream(ctx, stm); }
  fz_catch(ctx) { failed = 1; }
  if (failed) {
    pdf_drop_document(ctx, doc);
    return nullptr;
  }
  return doc;
}

// ---------------------------------------------------------------------------
// One page.

// Default user space to the target's pixels: the box, turned clockwise by
// `turns` quarter turns, scaled by the larger of the two axis scales so the
// page reaches every edge of the target (the caller rounded its sides
// down), anchored at the top left.
fz_matrix UserToPixels(const double box[4], int turns, std::uint32_t width, std::uint32_t height) {
  const double llx = std::min(box[0], box[2]), urx = std::max(box[0], box[2]);
  const double lly = std::min(box[1], box[3]), ury = std::max(box[1], box[3]);
  const double w = urx - llx, h = ury - lly;
  const bool turned = turns % 2 == 1;
  const double shown_w = turned ? h : w, shown_h = turned ? w : h;
  const double s = std::max(width / shown_w, height / shown_h);
  // y down from the box's top left: (x - llx, ury - y).
  const fz_matrix flip{1, 0, 0, -1, static_cast<float>(-llx), static_cast<float>(ury)};
  fz_matrix turn = fz_identity;
  switch (turns) {
    case 1: turn = {0, 1, -1, 0, static_cast<float>(h), 0}; break;  // (h - v, u)
    case 2: turn = {-1, 0, 0, -1, static_cast<float>(w), static_cast<float>(h)}; break;
    case 3: turn = {0, -1, 1, 0, 0, static_cast<float>(w)}; break;  // (v, w - u)
    default: break;
  }
  return fz_concat(fz_concat(flip, turn), fz_scale(static_cast<float>(s), static_cast<float>(s)));
}

struct PreparedPage {
  pdf_page* page = nullptr;
  fz_display_list* list = nullptr;
  fz_pixmap* pixmap = nullptr;
};

void DropPrepared(fz_context* ctx, PreparedPage* prepared) {
  fz_drop_pixmap(ctx, prepared->pixmap);
  fz_drop_display_list(ctx, prepared->list);
  fz_drop_page(ctx, prepared->page ? &prepared->page->super : nullptr);
  *prepared = {};
}

// Loads the page and records it, placed by `to_pixels` (from default user
// space), into a display list; wraps the caller's pixels. 0 on success.
int PreparePage(fz_context* ctx, pdf_document* doc, const RenderRequest* request, fz_matrix to_pixels,
                fz_cookie* cookie, PreparedPage* out) {
  fz_device* dev = nullptr;
  int failed = 0;
  fz_var(dev);
  fz_var(failed);
  fz_try(ctx) {
    out->page = pdf_load_page(ctx, doc, static_cast<int>(request->page_index));
    fz_page* page = &out->page->super;
    // MuPDF runs a page in its own space (its CropBox, /Rotate, y down) and
    // puts that before the matrix it is given; undoing it first places the
    // page by the session's box and turns instead.
    fz_rect mediabox;
    fz_matrix page_ctm;
    pdf_page_transform(ctx, out->page, &mediabox, &page_ctm);
    const fz_matrix ctm = fz_concat(fz_invert_matrix(page_ctm), to_pixels);
    const fz_irect target{0, 0, static_cast<int>(request->width), static_cast<int>(request->height)};
    out->list = fz_new_display_list(ctx, fz_rect_from_irect(target));
    dev = fz_new_list_device(ctx, out->list);
    fz_run_page_contents(ctx, page, dev, ctm, cookie);
    if (request->draw_forms) {
      fz_run_page_annots(ctx, page, dev, ctm, cookie);
      fz_run_page_widgets(ctx, page, dev, ctm, cookie);
    }
    fz_close_device(ctx, dev);
    out->pixmap = fz_new_pixmap_with_data(ctx, fz_device_bgr(ctx), static_cast<int>(request->width),
                                          static_cast<int>(request->height), nullptr, 1,
                                          static_cast<int>(request->stride), request->pixels);
  }
  fz_always(ctx) { fz_drop_device(ctx, dev); }
  fz_catch(ctx) { failed = 1; }
  if (failed) DropPrepared(ctx, out);
  return failed;
}

// Draws rows [top, top + rows) of the recorded page. 0 on success.
int DrawBand(fz_context* ctx, const PreparedPage* prepared, int top, int rows, fz_cookie* cookie) {
  fz_device* dev = nullptr;
  int failed = 0;
  fz_var(dev);
  fz_var(failed);
  fz_try(ctx) {
    const fz_irect band{0, top, prepared->pixmap->w, top + rows};
    dev = fz_new_draw_device_with_bbox(ctx, fz_identity, prepared->pixmap, &band);
    fz_run_display_list(ctx, prepared->list, dev, fz_identity, fz_rect_from_irect(band), cookie);
    fz_close_device(ctx, dev);
  }
  fz_always(ctx) { fz_drop_device(ctx, dev); }
  fz_catch(ctx) { failed = 1; }
  return failed;
}

// Sets the cookie's abort field once the cancel flag is set, while a page
// is being recorded or drawn; MuPDF reads it between operators.
class AbortWatch {
 public:
  AbortWatch(const std::atomic<bool>* cancel, fz_cookie* cookie)
      : thread_([this, cancel, cookie](std::stop_token stop) { Watch(stop, cancel, cookie); }) {}

 private:
  void Watch(std::stop_token stop, const std::atomic<bool>* cancel, fz_cookie* cookie) {
    std::unique_lock lock(mutex_);
    while (!stop.stop_requested()) {
      if (cancel->load(std::memory_order_relaxed)) {
        std::atomic_ref<int>(cookie->abort).store(1, std::memory_order_relaxed);
        return;
      }
      wake_.wait_for(lock, stop, std::chrono::milliseconds(1), [] { return false; });
    }
  }

  std::mutex mutex_;
  std::condition_variable_any wake_;
  std::jthread thread_;  // last: stopped and joined before the rest goes
};

bool Cancelled(const RenderRequest& request) { return request.cancel_flag->load(std::memory_order_relaxed); }

class MupdfPageRendering final : public PageRendering {
 public:
  MupdfPageRendering(std::shared_ptr<ContextHolder> context, const RenderRequest& request)
      : context_(std::move(context)), request_(request) {
    band_rows_ = static_cast<int>(std::clamp<std::uint64_t>(kBandPixels / request.width, 1, request.height));
    watch_ = std::make_unique<AbortWatch>(request_.cancel_flag, &cookie_);
  }
  ~MupdfPageRendering() override {
    watch_.reset();  // no more writes to the cookie
    DropPrepared(context_->ctx, &prepared_);
  }

  // Records the page; throws Error when it cannot.
  void Prepare(pdf_document* doc) {
    const fz_matrix to_pixels =
        UserToPixels(request_.box, (request_.page_rotate + request_.rotation) % 4, request_.width, request_.height);
    const int failed = PreparePage(context_->ctx, doc, &request_, to_pixels, &cookie_, &prepared_);
    if (Cancelled(request_)) throw Error(6, "Task cancelled");
    if (failed) throw Error(1, "PDF page rendering failed");
  }

  RenderStatus Continue(RenderPause& pause) override {
    const int height = static_cast<int>(request_.height);
    while (next_row_ < height) {
      const int rows = std::min(band_rows_, height - next_row_);
      const int failed = DrawBand(context_->ctx, &prepared_, next_row_, rows, &cookie_);
      if (Cancelled(request_)) throw Error(6, "Task cancelled");
      if (failed) return RenderStatus::kFailed;
      next_row_ += rows;
      if (next_row_ < height && pause.ShouldPause()) return RenderStatus::kToBeContinued;
    }
    return RenderStatus::kDone;
  }

 private:
  std::shared_ptr<ContextHolder> context_;
  RenderRequest request_;
  fz_cookie cookie_{};
  PreparedPage prepared_;
  int band_rows_ = 0;
  int next_row_ = 0;
  std::unique_ptr<AbortWatch> watch_;  // writes to cookie_ while it lives
};

class MupdfRenderer final : public Renderer {
 public:
  MupdfRenderer(const RenderSource& source, std::span<const std::uint8_t> password)
      : context_(ThreadContext()), source_(source) {
    // MuPDF takes the password as a C string.
    std::vector<std::uint8_t> text(password.begin(), password.end());
    text.push_back(0);
    password_.Assign(text.data(), text.size());
    explicit_bzero(text.data(), text.size());
  }
  ~MupdfRenderer() override {
    if (doc_) pdf_drop_document(context_->ctx, doc_);
  }
  MupdfRenderer(const MupdfRenderer&) = delete;
  MupdfRenderer& operator=(const MupdfRenderer&) = delete;

  std::unique_ptr<PageRendering> Start(const RenderRequest& request) override {
    if (request.width == 0 || request.height == 0 || request.rotation < 0 || request.rotation > 3 ||
        request.page_rotate < 0 || request.page_rotate > 3 || request.pixels == nullptr ||
        request.stride / 4 < request.width || request.cancel_flag == nullptr)
      throw Error(0, "Invalid render dimensions or rotation");
    if (std::uint64_t{request.width} * request.height > kPixelLimit)
      throw Error(5, "Rendered page exceeds the pixel limit");
    const double w = request.box[2] - request.box[0], h = request.box[3] - request.box[1];
    if (!std::isfinite(w) || !std::isfinite(h) || w == 0 || h == 0) throw Error(1, "Invalid PDF page dimensions");
    if (Cancelled(request)) throw Error(6, "Task cancelled");
    if (!opened_) Open();
    // A document MuPDF could not open still has a session (qpdf read it);
    // only its pages cannot be painted. So is a page that MuPDF's reading
    // of a damaged file lacks.
    if (!doc_ || request.page_index >= static_cast<std::uint32_t>(page_count_))
      throw Error(1, "PDF page rendering failed");
    auto rendering = std::make_unique<MupdfPageRendering>(context_, request);
    rendering->Prepare(doc_);
    return rendering;
  }

 private:
  void Open() {
    opened_ = true;
    if (context_->ctx) {
      int pages = 0;
      const std::uint64_t size = source_.Size();
      doc_ = OpenDocument(context_->ctx, &source_, size, reinterpret_cast<const char*>(password_.bytes().data()),
                          &pages);
      page_count_ = doc_ ? std::max(pages, 0) : 0;
    }
    // The document holds the keys it derived; the password is not needed.
    password_.Wipe();
  }

  std::shared_ptr<ContextHolder> context_;
  const RenderSource& source_;  // outlives the renderer (the document owns both)
  core::SecretBytes password_;
  bool opened_ = false;
  pdf_document* doc_ = nullptr;
  int page_count_ = 0;
};

}  // namespace

std::unique_ptr<Renderer> MakeMupdfRenderer(const RenderSource& source, std::span<const std::uint8_t> password) {
  return std::make_unique<MupdfRenderer>(source, password);
}

}  // namespace nxpdf::tools::backend
