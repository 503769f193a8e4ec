// The tools' page painter: draws PDF pages into caller-owned BGRA buffers
// with the converter's own PDF layers. A document is opened once; each page
// is read when it is first drawn, interpreted into its shapes, glyphs and
// pictures, and painted in horizontal slices at twice the target's scale,
// each slice averaged down onto the buffer. Between slices the caller may
// pause the render and resume it later, or cancel it.
//
// Not thread-safe: one painter and its renders belong to one thread.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <vector>

#include "base/result.h"

namespace nxpdf::tools::render {

// Upright page size in points: the CropBox (else the MediaBox), turned by
// the page's /Rotate and scaled by its UserUnit.
struct PageSize {
  double width = 0.0;
  double height = 0.0;
};

// What to draw. The page fills width × height pixels after `rotation`
// clockwise quarter turns (0..3) on top of its own /Rotate.
struct PaintRequest {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::int32_t rotation = 0;
  // Annotation appearances, widget appearances and the annotation shapes
  // and texts the reader builds for appearance-less annotations.
  bool draw_forms = false;
};

// The caller's pixels: 4 bytes per pixel in the order blue, green, red,
// alpha, rows from the top. The painter composites onto what is there
// (normally opaque white) and leaves unpainted pixels alone.
struct PixelTarget {
  std::uint8_t* pixels = nullptr;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::size_t stride = 0;  // bytes per row, at least 4 × width
};

enum class PaintStatus { kToBeContinued, kDone };

// Asked after each slice while slices remain; true pauses the render.
using PauseQuery = std::function<bool()>;

// Largest target the painter draws: 32 Mi pixels (128 MiB of BGRA).
inline constexpr std::uint64_t kMaxTargetPixels = 33'554'432;
// Grid rows (at twice the target's scale) per slice, at most; a wide
// target gets fewer, so that a slice stays about as long as another.
inline constexpr std::uint32_t kSliceRows = 64;

// One page being drawn. It owns (or shares) what it paints and refers to
// nothing of its painter, so the painter may be used for other pages
// meanwhile, or go; the target's pixels must outlive it.
class PageRendering {
 public:
  ~PageRendering();
  PageRendering(const PageRendering&) = delete;
  PageRendering& operator=(const PageRendering&) = delete;

  // Paints slices until the page is done, or until `should_pause` (may be
  // empty) answers true between two slices. The cancel flag is read after
  // every slice: a set flag fails with Cancelled and leaves the target
  // partly drawn. Calling it again after kDone returns kDone.
  core::Result<PaintStatus> Continue(const PauseQuery& should_pause);

  std::uint32_t slices_done() const;
  std::uint32_t slice_count() const;

 private:
  friend class PagePainter;
  struct State;
  explicit PageRendering(std::unique_ptr<State> state);
  std::unique_ptr<State> state_;
};

class PagePainter {
 public:
  // Opens a PDF from its bytes (taken over) with an optional password.
  // Fails with the PDF reader's failures (IncorrectPassword, MalformedPdf,
  // Unsupported...).
  static core::Result<std::unique_ptr<PagePainter>> Open(std::vector<std::uint8_t> pdf,
                                                         std::span<const std::uint8_t> password = {});
  ~PagePainter();
  PagePainter(const PagePainter&) = delete;
  PagePainter& operator=(const PagePainter&) = delete;

  std::size_t page_count() const;
  // InvalidArgument for an index outside the document.
  core::Result<PageSize> page_size(std::size_t page_index) const;

  // Reads and interprets the page (the cancel flag, which may be null, is
  // read between content operators) and prepares its slices; nothing is
  // painted yet. The last pages interpreted are kept (with and without
  // forms apart), so the same page at another size or turn starts at once. Fails with InvalidArgument for a bad page index, request
  // or target, LimitExceeded for a target above kMaxTargetPixels, Cancelled,
  // or the reader's and interpreter's failures.
  core::Result<std::unique_ptr<PageRendering>> Start(std::size_t page_index, const PaintRequest& request,
                                                      const PixelTarget& target, const std::atomic<bool>* cancel);

  // Start, then Continue until done, pausing whenever `should_pause` says
  // so (a paused render simply resumes: this is for callers without an
  // event loop of their own).
  core::Result<void> Render(std::size_t page_index, const PaintRequest& request, const PixelTarget& target,
                            const std::atomic<bool>* cancel, const PauseQuery& should_pause = {});

 private:
  struct Impl;
  explicit PagePainter(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

}  // namespace nxpdf::tools::render
