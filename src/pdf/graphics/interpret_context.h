// What every interpretation of one page shares, nested ones included. The
// interpreter state carries a pointer to it, so a copy of the state made for
// a form, a glyph procedure or a tiling cell (also one the rasterizer makes)
// keeps reaching the same record.
#pragma once

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "base/result.h"
#include "image/encoded_image.h"
#include "image/png_memo.h"
#include "layout/page.h"

namespace nxpdf::pdf {

struct ContentResources;
struct InterpretContext;
struct TextState;

// The stream interpreter, reached through the page's record by code below it
// (the rasterizer interprets soft-mask groups and tiling cells): the
// arguments of `InterpretStream`.
using NestedStreamInterpreter = core::Result<void> (*)(std::span<const std::uint8_t> content, double page_height,
                                                      const ContentResources& resources, TextState& state,
                                                      layout::Page& page, std::size_t depth,
                                                      std::size_t decoded_limit, InterpretContext* context);

// What the backdrops of one page's non-isolated transparency groups may
// paint in all: 32 layers of a page of 1,448 × 1,448 pixels.
inline constexpr std::uint64_t kGroupBackdropPixelBudget = 67'108'864;

// Forms, tiling patterns and Type 3 fonts without resources of their own
// inherit the caller's, so they can reach themselves again; the chain of
// what is being expanded lets the interpreter refuse such a re-entry, and
// the budget keeps a wide but legal fan-out from growing without bound.
struct InterpretContext {
  // Forms, tiling patterns and Type 3 fonts being expanded, outermost first
  // (identified by the address of their shared resource record).
  std::vector<const void*> expanding;
  std::size_t nested_interpretations = 0;  // nested streams started on this page
  std::size_t nested_budget = 100000;
  // Grid and layer pixels left for the backdrops of non-isolated groups:
  // each is everything painted beneath it, earlier groups' pictures
  // included, so n such groups stacked on a page would cost n² layers.
  std::uint64_t backdrop_pixels_left = kGroupBackdropPixelBudget;
  // The page's rasters encoded so far, nested interpretations' included.
  PngEncodingMemo encoded_pngs{kPagePngMemoBytes};
  const std::atomic<bool>* cancel_flag = nullptr;  // the converter's cancel request
  NestedStreamInterpreter interpret = nullptr;      // set by the interpreter itself
  // Runs of invisible glyphs (render modes 3 and 7) in the order shown; the
  // page keeps those that are the only text over a picture.
  std::vector<layout::TextRun> invisible_runs;

  bool IsExpanding(const void* resource) const {
    return std::find(expanding.begin(), expanding.end(), resource) != expanding.end();
  }
  bool Cancelled() const { return cancel_flag != nullptr && cancel_flag->load(std::memory_order_relaxed); }
};

// EncodePng, through the page's memo when the caller has a page.
inline core::Result<std::vector<std::uint8_t>> EncodePagePng(InterpretContext* context, std::uint32_t width,
                                                            std::uint32_t height, std::uint32_t channels,
                                                            std::span<const std::uint8_t> samples,
                                                            std::uint64_t limit) {
  if (context == nullptr) return EncodePng(width, height, channels, samples, limit);
  return context->encoded_pngs.Encode(width, height, channels, samples, limit);
}

// Puts a resource on the chain for the lifetime of the guard.
class ExpansionGuard {
 public:
  ExpansionGuard(InterpretContext* context, const void* resource) : context_(context) {
    if (context_ != nullptr) context_->expanding.push_back(resource);
  }
  ExpansionGuard(const ExpansionGuard&) = delete;
  ExpansionGuard& operator=(const ExpansionGuard&) = delete;
  ~ExpansionGuard() {
    if (context_ != nullptr) context_->expanding.pop_back();
  }

 private:
  InterpretContext* context_;
};

inline constexpr std::size_t kMaxSavedStates = 1024;

}  // namespace nxpdf::pdf
