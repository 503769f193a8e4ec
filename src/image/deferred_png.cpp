/*
 * Delays PNG encoding until someone asks for the file, and gives callers one way to reach a
 * picture's bytes whether they exist already or not. FitsDeferredPng is asked first, then a
 * DeferredPng takes over the samples, and PictureFile triggers the encoding through File.
 * PictureHeldBytes follows the memory through that change.
 */
#include "image/deferred_png.h"

#include <limits>
#include <utility>

#include <zlib.h>

#include "image/encoded_image.h"

namespace nxpdf::pdf {

// held_ reads the member samples_, not the moved-from parameter, and so must stay declared after
// it.
DeferredPng::DeferredPng(std::uint32_t width, std::uint32_t height, std::uint32_t channels,
                         std::vector<std::uint8_t> samples, std::uint64_t limit)
    : width_(width), height_(height), channels_(channels), limit_(limit), samples_(std::move(samples)),
      held_(samples_.size()) {}

const core::Result<std::vector<std::uint8_t>>& DeferredPng::File() const {
  // The result is kept even when it is an error, so a failed encoding is not repeated.
  std::call_once(made_, [this] {
    file_.emplace(EncodePng(width_, height_, channels_, samples_, limit_));
    // Swapping with an empty vector frees the memory; clear would keep the capacity.
    std::vector<std::uint8_t>().swap(samples_);
    held_.store(*file_ ? (*file_)->size() : 0, std::memory_order_relaxed);
  });
  return *file_;
}

// The span borrows from the image or its shared DeferredPng, so it must not outlive them.
core::Result<std::span<const std::uint8_t>> PictureFile(const EncodedImage& image) {
  using File = std::span<const std::uint8_t>;
  if (!image.deferred_png) return core::MakeValueResult(File(image.encoded_bytes));
  const core::Result<std::vector<std::uint8_t>>& made = image.deferred_png->File();
  if (!made) return core::PropagateError<File>(made);
  return core::MakeValueResult(File(*made));
}

std::uint64_t PictureHeldBytes(const EncodedImage& image) {
  return image.encoded_bytes.size() + image.decoded_samples.size() +
         (image.deferred_png ? image.deferred_png->held_bytes() : 0);
}

bool FitsDeferredPng(std::uint32_t width, std::uint32_t height, std::uint32_t channels,
                     std::span<const std::uint8_t> samples, std::uint64_t limit) {
  if (width == 0 || height == 0 || (channels != 1 && channels != 3 && channels != 4)) return false;
  const std::uint64_t row = std::uint64_t{width} * channels;
  // Dividing avoids an overflowing product. A match also shows that row × height is the size of a
  // real buffer.
  if (samples.size() / row != height || samples.size() % row != 0) return false;
  // Colour reduction only shrinks the rows; the filtered rows go to zlib in
  // one call, so their size must fit its length type.
  const std::uint64_t filtered = (row + 1) * height;
  if (filtered > std::numeric_limits<uLong>::max() || filtered > std::numeric_limits<std::uint32_t>::max()) {
    return false;
  }
  // Signature, header, a full palette and transparency, IDAT and IEND.
  constexpr std::uint64_t kPngFrame = 8 + 25 + (12 + 768) + (12 + 256) + 12 + 12;
  const std::uint64_t largest = compressBound(static_cast<uLong>(filtered)) + kPngFrame;
  return largest <= limit;
}

}  // namespace nxpdf::pdf
