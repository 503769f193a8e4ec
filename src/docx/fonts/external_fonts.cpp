#include "docx/fonts/external_fonts.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cmath>
#include <limits>
#include <set>
#include <stdexcept>
#include <utility>

#include "base/file_io.h"
#include "docx/fonts/outline_conversion.h"
#include "docx/fonts/run_word_state.h"
#include "docx/fonts/word_font_families.h"
#include "fonts/cff_parser.h"
#include "fonts/font_pack.h"
#include "fonts/sfnt_desktop.h"
#include "fonts/sfnt_directory.h"
#include "fonts/sfnt_freetype.h"
#include "fonts/sha256.h"

namespace nxpdf::docx {

namespace {

constexpr std::uint64_t kMaxExternalFontFileBytes = 67108864;
constexpr std::size_t kMaxCollectedCodes = 0x110000;
constexpr std::size_t kFamilyDigestDigits = 24;

constexpr const char* kSingleFaceMessage = "External fonts must be static single-face Unicode TTF/OTF files";

using fonts::FreeTypeLibrary;
using FreeTypeFace = fonts::FreeTypeLibraryFace;

// Scalable, the only face of its file, no variations, a family name, and a
// Unicode charmap (left selected).
bool IsStaticUnicodeFace(FT_Face f) {
  return FT_IS_SCALABLE(f) && f->num_faces == 1 && !FT_HAS_MULTIPLE_MASTERS(f) && f->family_name != nullptr &&
         f->family_name[0] != '\0' && FT_Select_Charmap(f, FT_ENCODING_UNICODE) == 0;
}

std::string NxfFamily(std::string_view digest) { return "NXF" + std::string(digest.substr(0, kFamilyDigestDigits)); }

// The record of one font file, or the error that ends the load.
core::Result<ExternalFontRecord> LoadExternalFont(FT_Library library, const std::string& path,
                                                  const std::vector<std::uint8_t>& bytes, const std::string& digest,
                                                  std::uint64_t remaining) {
  // The file itself must be one static Unicode face before it is converted:
  // a collection, a variable font or a symbol font is unsupported input, not
  // a damaged program, whatever the conversion would make of it.
  {
    const FreeTypeFace source(library, bytes);
    if (source.get() == nullptr) {
      return core::MakeErrorResult(core::Unsupported, "External font is not a supported SFNT face");
    }
    if (!IsStaticUnicodeFace(source.get())) return core::MakeErrorResult(core::Unsupported, kSingleFaceMessage);
  }
  const std::uint64_t conversion_reserve = 3 * static_cast<std::uint64_t>(bytes.size());
  double space_advance = 0.0;
  auto converted = ConvertEmbeddedFontOutlines(bytes, &space_advance,
                                               remaining > conversion_reserve ? remaining - conversion_reserve : 0);
  if (!converted) {
    return core::MakeErrorResult(converted.code(), "External font " + path + ": " + converted.message());
  }

  ExternalFontRecord record;
  {
    const FreeTypeFace face(library, *converted);
    FT_Face f = face.get();
    if (f == nullptr) return core::MakeErrorResult(core::Unsupported, "External font is not a supported SFNT face");
    if (!IsStaticUnicodeFace(f)) return core::MakeErrorResult(core::Unsupported, kSingleFaceMessage);
    record.family = f->family_name;
    record.font.bold = (f->style_flags & FT_STYLE_FLAG_BOLD) != 0;
    record.font.italic = (f->style_flags & FT_STYLE_FLAG_ITALIC) != 0;
    FT_UInt glyph = 0;
    for (FT_ULong code = FT_Get_First_Char(f, &glyph); glyph != 0; code = FT_Get_Next_Char(f, code, &glyph)) {
      if (code > 0x10FFFF) continue;
      if (record.code_points.size() >= kMaxCollectedCodes) {
        return core::MakeErrorResult(core::LimitExceeded, "External font cmap exceeds Unicode limit");
      }
      record.code_points.push_back(static_cast<std::uint32_t>(code));
    }
  }
  // Coverage is tested by binary search, which needs the order whatever
  // the charmap's walk gave.
  std::sort(record.code_points.begin(), record.code_points.end());

  record.font.name = NxfFamily(digest);
  auto named = fonts::ApplyEmbeddedFontFamilyAlias(*converted, record.font.name);
  if (!named) return core::PropagateError<ExternalFontRecord>(named);
  auto summary = fonts::ParseSfntTableDirectory(*named);
  if (!summary || summary->units_per_em == 0) {
    return core::MakeErrorResult(core::Unsupported, "External font has no usable output metrics");
  }
  const double em = summary->units_per_em;
  if (summary->win_ascent && summary->win_descent && *summary->win_ascent + *summary->win_descent != 0) {
    record.metrics.ascent = *summary->win_ascent / em;
    record.metrics.descent = *summary->win_descent / em;
  }
  record.metrics.bbox_left = summary->x_min / em;
  record.metrics.space_advance = space_advance;
  if (summary->line_metrics) {
    record.metrics.line_ascent = summary->line_metrics->ascent;
    record.metrics.line_descent = summary->line_metrics->descent;
    record.metrics.line_height = summary->line_metrics->line_height;
  }
  record.space_advance = space_advance;
  record.font.program = std::make_shared<const std::vector<std::uint8_t>>(std::move(named).value());
  return core::MakeValueResult(std::move(record));
}

// Private use, joiners, variation selectors and surrogates need the font the
// PDF chose; so does anything the simple decoder cannot read.
bool IsAcceptedRunScalar(std::uint32_t v) {
  return v <= 0x200B || (v >= 0x200E && v <= 0xD7FF) || (v >= 0xF900 && v <= 0xFDFF) ||
         (v >= 0xFE10 && v <= 0xE00FF) || (v >= 0xE01F0 && v <= 0xEFFFF);
}

std::string AsciiLower(std::string_view text) { return fonts::ToLowerAscii(std::string(text)); }

bool Covers(const ExternalFontRecord& font, const std::vector<std::uint32_t>& codes) {
  return std::all_of(codes.begin(), codes.end(), [&font](std::uint32_t code) {
    return std::binary_search(font.code_points.begin(), font.code_points.end(), code);
  });
}

struct RunRequest {
  bool bold = false;
  bool italic = false;
  std::string lower_family;
  int family_class = 0;
  const std::vector<std::uint32_t>* codes = nullptr;
  bool compare_advance = false;
  double size = 0.0;
  double space_width = 0.0;
};

bool EligibleInPass(const ExternalFontRecord& font, const RunRequest& run, int pass) {
  if (font.font.bold != run.bold || font.font.italic != run.italic) return false;
  switch (pass) {
    case 1:
      if (AsciiLower(font.family) != run.lower_family) return false;
      break;
    case 2:
      if (!font.from_pack || (run.family_class != 0 && FontFamilyClass(font.family) != run.family_class)) {
        return false;
      }
      break;
    default:
      if (!font.from_pack || (run.family_class == 3 && FontFamilyClass(font.family) != 3)) return false;
      break;
  }
  return Covers(font, *run.codes);
}

const ExternalFontRecord* ChooseExternalFont(const ExternalFontCatalog& catalog, const RunRequest& run) {
  for (int pass = 1; pass <= 3; ++pass) {
    const ExternalFontRecord* chosen = nullptr;
    double best = std::numeric_limits<double>::infinity();
    for (const ExternalFontRecord& font : catalog.fonts) {
      if (!EligibleInPass(font, run, pass)) continue;
      if (!run.compare_advance) {
        chosen = &font;
        break;
      }
      const double advance = run.size * font.space_advance;
      if (!std::isfinite(advance) || advance <= 0.0) {
        // Without a usable advance the font is only a last resort.
        if (chosen == nullptr) chosen = &font;
        continue;
      }
      const double score = std::abs(std::log(advance / run.space_width));
      if (score < best) {
        best = score;
        chosen = &font;
      }
    }
    if (chosen != nullptr) return chosen;
  }
  return nullptr;
}

bool HasOwnProgram(const layout::Page& page, const layout::TextRun& run) {
  return std::any_of(page.embedded_fonts.begin(), page.embedded_fonts.end(), [&run](const layout::EmbeddedFont& f) {
    return f.program != nullptr && f.name == run.font_family && f.bold == run.bold && f.italic == run.italic;
  });
}

}  // namespace

core::Result<ExternalFontCatalog> LoadExternalFontPack(std::string_view loose_font_folder,
                                                       std::string_view font_pack_folder,
                                                       std::uint64_t budget_bytes) {
  ExternalFontCatalog catalog;
  if (loose_font_folder.empty() && font_pack_folder.empty()) return core::MakeValueResult(std::move(catalog));
  auto files = fonts::LoadFontPackManifest(loose_font_folder, font_pack_folder);
  if (!files) return core::PropagateError<ExternalFontCatalog>(files);
  const FreeTypeLibrary library;
  if (library.get() == nullptr) return core::MakeErrorResult(core::Internal, "Cannot initialize external font reader");

  std::uint64_t remaining = budget_bytes;
  std::set<std::string> accepted;
  for (const fonts::ExternalFontFile& file : *files) {
    const std::string path = file.path.string();
    core::Result<std::vector<std::uint8_t>> bytes = core::MakeErrorResult(core::Io, "");
    try {
      bytes = core::ReadWholeFileNoFollow(path, std::min(remaining / 4, kMaxExternalFontFileBytes));
    } catch (const std::invalid_argument&) {
      return core::MakeErrorResult(core::Io, "External font path is not valid UTF-8");
    }
    if (!bytes) return core::PropagateError<ExternalFontCatalog>(bytes);
    auto digest = fonts::Sha256Hex(*bytes);
    if (!digest) return core::PropagateError<ExternalFontCatalog>(digest);
    if (!file.expected_sha256.empty() && file.expected_sha256 != *digest) {
      return core::MakeErrorResult(core::InvalidArgument, "Font-pack font checksum mismatch: " + path);
    }
    if (accepted.contains(*digest)) {
      if (file.from_pack) {
        const std::string name = NxfFamily(*digest);
        for (ExternalFontRecord& record : catalog.fonts) {
          if (record.font.name == name) record.from_pack = true;
        }
      }
      continue;
    }
    auto record = LoadExternalFont(library.get(), path, *bytes, *digest, remaining);
    if (!record) return core::PropagateError<ExternalFontCatalog>(record);
    record->from_pack = file.from_pack;
    const std::uint64_t cost = record->font.program->size() + 4 * static_cast<std::uint64_t>(record->code_points.capacity());
    if (cost > remaining) {
      return core::MakeErrorResult(core::LimitExceeded, "External font catalog exceeds its memory budget");
    }
    remaining -= cost;
    accepted.insert(*digest);
    catalog.fonts.push_back(std::move(record).value());
  }
  catalog.enabled = true;
  return core::MakeValueResult(std::move(catalog));
}

bool CollectRunCodePoints(std::string_view text, std::vector<std::uint32_t>& codes) {
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
  const std::size_t size = text.size();
  for (std::size_t at = 0; at < size;) {
    const std::uint8_t lead = bytes[at];
    std::uint32_t value = 0;
    std::size_t extra = 0;
    std::uint32_t minimum = 0;
    if (lead < 0x80) {
      value = lead;
    } else if (lead >= 0xC2 && lead <= 0xDF) {
      value = lead & 0x1Fu;
      extra = 1;
      minimum = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
      value = lead & 0x0Fu;
      extra = 2;
      minimum = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
      value = lead & 0x07u;
      extra = 3;
      minimum = 0x10000;
    } else {
      return false;
    }
    if (extra > size - at - 1) return false;
    for (std::size_t k = 1; k <= extra; ++k) {
      const std::uint8_t next = bytes[at + k];
      if (next < 0x80 || next > 0xBF) return false;
      value = (value << 6) | (next & 0x3Fu);
    }
    if (value < minimum) return false;
    if (!IsAcceptedRunScalar(value)) return false;
    if (value != 0x09 && value != 0x0A && value != 0x0D) codes.push_back(value);
    at += extra + 1;
  }
  return true;
}

int FontFamilyClass(std::string_view family_name) {
  if (IsMonospaceFamily(family_name)) return 3;
  const std::string n = AsciiLower(family_name);
  // "MS Sans Serif" and "Microsoft Sans Serif" are sans-serif families whose
  // names also contain " serif", so the sans test must come first.
  if (n == "arial" || n == "helvetica" || n == "calibri" || n == "sans-serif" ||
      (n.size() >= 5 && n.find(" sans") != std::string::npos)) {
    return 2;
  }
  if (n == "times" || n == "times new roman" || n == "georgia" || n == "serif" ||
      (n.size() > 5 && n.find(" serif") != std::string::npos)) {
    return 1;
  }
  return 0;
}

void ApplyExternalRunFonts(const ExternalFontCatalog& catalog, layout::Page& page) {
  if (!catalog.enabled) return;
  std::set<std::string> notes;
  std::vector<std::uint32_t> codes;
  for (layout::TextRun& run : page.text_runs) {
    if (run.text.empty()) continue;
    if (!run.rich_text_spans.empty()) {
      notes.insert("External font resolution retained rich-text span fonts; per-span fallback is not supported");
      continue;
    }
    if (HasOwnProgram(page, run)) continue;
    codes.clear();
    if (!CollectRunCodePoints(run.text, codes)) {
      notes.insert("Font resolution kept '" + run.font_family +
                   "': private-use, shaping-sensitive or invalid text requires its original font");
      continue;
    }
    if (codes.empty()) continue;

    RunRequest request;
    request.bold = run.bold;
    request.italic = run.italic;
    request.lower_family = AsciiLower(run.font_family);
    request.family_class = FontFamilyClass(run.font_family);
    request.codes = &codes;
    request.size = run.font_size;
    request.space_width = run.space_width;
    request.compare_advance = std::isfinite(request.space_width) && std::isfinite(request.size) &&
                              request.size > 0.0 && 0.05 * request.size <= request.space_width &&
                              request.space_width <= 2.0 * request.size;
    const ExternalFontRecord* chosen = ChooseExternalFont(catalog, request);
    if (chosen == nullptr) {
      notes.insert("No external font covers the complete text and exact style for '" + run.font_family +
                   "'; original family retained");
      continue;
    }

    const std::string previous = run.font_family;
    run.font_family = chosen->font.name;
    EditWordState(run).word_font_settled = true;
    run.font_metrics = chosen->metrics;
    const double advance = request.size * chosen->space_advance;
    if (request.space_width > 0.0 && advance > 0.0 && std::abs(advance / request.space_width - 1.0) > 0.2) {
      notes.insert("Font metrics differ for '" + previous +
                   "'; PDF run geometry retained, Word space advance updated");
    }
    run.space_width = advance;
    notes.insert("External font '" + chosen->family + "' embedded for '" + previous +
                 "' (complete character coverage and matching style)");
    const bool present = std::any_of(page.embedded_fonts.begin(), page.embedded_fonts.end(),
                                     [chosen](const layout::EmbeddedFont& f) { return f.name == chosen->font.name; });
    if (!present) page.embedded_fonts.push_back(chosen->font);
  }
  page.warnings.insert(page.warnings.end(), notes.begin(), notes.end());
}

}  // namespace nxpdf::docx
