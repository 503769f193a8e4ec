#pragma once

// Pictures to PDF: a JPG or PNG file becomes a PDF of one A4 page that
// shows the picture upright (EXIF orientation applied), flattened onto
// white, scaled into an 18-point margin and centred.

#include <cstdint>
#include <filesystem>
#include <span>
#include <vector>

#include "tools/error.h"

namespace nxpdf::tools::backend {

inline constexpr std::uint64_t kImagePixelBudget = 33554432;  // as for a rendered page
inline constexpr double kA4Short = 595.2755905511812;         // 210 mm in points
inline constexpr double kA4Long = 841.8897637795276;          // 297 mm

// The EXIF orientation (tag 274) of a JPEG file's first Exif segment: 1..8,
// or 1 when absent, of another type, outside 1..8 or unreadable.
int ReadExifOrientation(std::span<const std::uint8_t> jpeg);

// Where the picture of W × H pixels (after orientation) goes: the page
// size and the image matrix a 0 0 d e f.
struct ImagePlacement {
  double page_width = 0, page_height = 0;
  double a = 0, d = 0, e = 0, f = 0;
};
ImagePlacement PlaceImage(std::uint32_t width, std::uint32_t height);

// A straight-alpha colour channel over white, rounded to nearest.
inline std::uint8_t OverWhite(std::uint32_t c, std::uint32_t a) {
  return static_cast<std::uint8_t>((c * a + 255 * (255 - a) + 127) / 255);
}

// Builds the one-page PDF of the picture at `path` and returns its bytes,
// or throws nxpdf::tools::Error (4 unreadable file, 5 over the pixel
// budget, 6 cancelled, 10 not a usable JPG or PNG).
std::vector<std::uint8_t> ImageToPdfDocument(const std::filesystem::path& path, const Cancellation& cancel);

}  // namespace nxpdf::tools::backend
