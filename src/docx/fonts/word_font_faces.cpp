#include "docx/fonts/word_font_faces.h"

#include <cmath>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "base/unicode.h"

namespace nxpdf::docx {
namespace {

bool IsPlainScalar(std::uint32_t c) {
  return (c >= 0x20 && c <= 0x2FF) || (c >= 0x370 && c <= 0x58F) || (c >= 0xE80 && c <= 0x1AAF) ||
         (c >= 0x1B00 && c <= 0x1DBF) || (c >= 0x1E00 && c <= 0x200B) || (c >= 0x200E && c <= 0x20CF) ||
         (c >= 0x2100 && c <= 0xD7FF) || c >= 0xE000;
}

}  // namespace

bool CompareWordFaceKeys(const WordFaceKey& a, const WordFaceKey& b) {
  if (int c = a.family.compare(b.family)) return c < 0;
  if (a.bold != b.bold) return a.bold < b.bold;
  if (a.italic != b.italic) return a.italic < b.italic;
  return a.size < b.size;
}

bool IsMeasurablePlainRun(const layout::TextRun& run, bool allow_clip_bounds, std::vector<std::uint32_t>& codes) {
  const auto& geometry = run.source_geometry;
  if (!geometry || geometry->vertical != 0 || geometry->actual_text != 0) return false;
  if (geometry->has_clip_rectangle != 0 && !allow_clip_bounds) return false;
  if (std::abs(run.rotation) > 0.01 || run.has_stroke != 0 || !run.rich_text_spans.empty() ||
      run.vertical_align != 0) {
    return false;
  }
  if (run.text.empty()) return false;
  const auto bytes = std::span(reinterpret_cast<const std::uint8_t*>(run.text.data()), run.text.size());
  for (std::size_t at = 0; at < bytes.size();) {
    const auto sequence = core::ReadUtf8Sequence(bytes, at);
    if (!sequence.scalar || !IsPlainScalar(*sequence.scalar)) return false;
    codes.push_back(*sequence.scalar);
    at += sequence.length;
  }
  return true;
}

// Interim until the glyph metrics land: runs keep the faces they have.
Document CollectWordFontFaces(Document document, bool) { return document; }
Document CollectWordFontFaces(Document document, bool, const SystemFontBytesLoader&) { return document; }

}  // namespace nxpdf::docx
