#include "tools/render/glyph_outlines.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <mutex>
#include <optional>

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_CID_H
#include FT_OUTLINE_H

#include "base/unicode.h"
#include "fonts/fontconfig_match.h"

namespace nxpdf::tools::render {
namespace {

using Point = std::array<double, 2>;

// A curve is cut into at most this many pieces, however large it is drawn.
constexpr int kMaxCurvePieces = 64;
// Outlines kept per face before the cache starts over: a document's fonts
// rarely show more glyphs than this, and a hostile one cannot grow it.
constexpr std::size_t kMaxOutlinesPerFace = 8192;
// Programs larger than this are not opened (no real font comes close).
constexpr std::size_t kMaxProgramBytes = 64u << 20;

int PiecesFor(double deviation, double tolerance) {
  if (!(deviation > 0.0) || !std::isfinite(deviation)) return 1;
  const double n = std::ceil(std::sqrt(deviation / tolerance));
  return static_cast<int>(std::clamp(n, 1.0, static_cast<double>(kMaxCurvePieces)));
}

double Length(double x, double y) { return std::hypot(x, y); }

void LineTo(std::vector<layout::PathElement>& path, double x, double y) {
  layout::PathElement e;
  e.kind = layout::kLineTo;
  e.x1 = x;
  e.y1 = y;
  path.push_back(e);
}

void MoveTo(std::vector<layout::PathElement>& path, double x, double y) {
  layout::PathElement e;
  e.kind = layout::kMoveTo;
  e.x1 = x;
  e.y1 = y;
  path.push_back(e);
}

// The first scalar of a glyph's text, unless it only stands in for a text
// the reader could not find (U+FFFD, or a private-use substitute): a face
// looked up by such a scalar would show the wrong glyph.
std::optional<std::uint32_t> UsableScalar(std::string_view text) {
  if (text.empty()) return std::nullopt;
  const auto bytes = std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
  const std::optional<std::uint32_t> scalar = core::ReadUtf8Sequence(bytes, 0).scalar;
  if (!scalar || *scalar == 0xFFFD) return std::nullopt;
  return scalar;
}

// Collects FreeType's decomposition of an outline into steps.
struct Collector {
  GlyphOutline* outline;
  static int Move(const FT_Vector* to, void* user) {
    static_cast<Collector*>(user)->outline->steps.push_back(
        {OutlineStep::kMove, static_cast<double>(to->x), static_cast<double>(to->y)});
    return 0;
  }
  static int Line(const FT_Vector* to, void* user) {
    static_cast<Collector*>(user)->outline->steps.push_back(
        {OutlineStep::kLine, static_cast<double>(to->x), static_cast<double>(to->y)});
    return 0;
  }
  static int Conic(const FT_Vector* control, const FT_Vector* to, void* user) {
    static_cast<Collector*>(user)->outline->steps.push_back(
        {OutlineStep::kQuadratic, static_cast<double>(control->x), static_cast<double>(control->y),
         static_cast<double>(to->x), static_cast<double>(to->y)});
    return 0;
  }
  static int Cubic(const FT_Vector* c1, const FT_Vector* c2, const FT_Vector* to, void* user) {
    static_cast<Collector*>(user)->outline->steps.push_back(
        {OutlineStep::kCubic, static_cast<double>(c1->x), static_cast<double>(c1->y), static_cast<double>(c2->x),
         static_cast<double>(c2->y), static_cast<double>(to->x), static_cast<double>(to->y)});
    return 0;
  }
};

// fontconfig's configuration is loaded once and shared by the painters
// alive (it reads the font cache files); the last painter to go releases
// it. Matching is serialised, as fontconfig objects are not safe to share
// between threads without a lock. The lock is never destroyed: a render
// still queued while the program exits may take it after static
// destructors have run.
std::mutex& FontconfigMutex() {
  static std::mutex* mutex = new std::mutex;
  return *mutex;
}

std::shared_ptr<FcConfig> SharedFontconfig() {
  std::lock_guard<std::mutex> lock(FontconfigMutex());
  static std::weak_ptr<FcConfig>* shared = new std::weak_ptr<FcConfig>;
  if (std::shared_ptr<FcConfig> config = shared->lock()) return config;
  FcConfig* loaded = FcInitLoadConfigAndFonts();
  if (loaded == nullptr) return nullptr;
  std::shared_ptr<FcConfig> config(loaded, FcConfigDestroy);
  *shared = config;
  return config;
}

struct MatchedFile {
  std::string path;
  int index = 0;
};

std::optional<MatchedFile> MatchFontFile(FcConfig* config, const SubstituteRequest& request) {
  if (config == nullptr) return std::nullopt;
  std::lock_guard<std::mutex> lock(FontconfigMutex());
  const fonts::FontconfigPattern match = fonts::MatchScalableFace(config, request.family, request.bold, request.italic);
  if (!match) return std::nullopt;
  std::optional<MatchedFile> found;
  FcChar8* file = nullptr;
  int index = 0;
  if (FcPatternGetString(match.get(), FC_FILE, 0, &file) == FcResultMatch && file != nullptr) {
    if (FcPatternGetInteger(match.get(), FC_INDEX, 0, &index) != FcResultMatch) index = 0;
    found = MatchedFile{reinterpret_cast<const char*>(file), index};
  }
  return found;
}

bool ContainsWord(std::string_view text, std::string_view word) {
  const auto it = std::search(text.begin(), text.end(), word.begin(), word.end(), [](char a, char b) {
    return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
  });
  return it != text.end();
}

}  // namespace

void AppendFlattenedQuadratic(std::vector<layout::PathElement>& path, Point from, Point control, Point to,
                              double tolerance) {
  // The chord of a piece of parameter length h strays at most
  // |p0 - 2 p1 + p2| h² / 4 from the curve.
  const double deviation = Length(from[0] - 2.0 * control[0] + to[0], from[1] - 2.0 * control[1] + to[1]) / 4.0;
  const int n = PiecesFor(deviation, tolerance);
  for (int k = 1; k < n; ++k) {
    const double t = static_cast<double>(k) / n, mt = 1.0 - t;
    LineTo(path, mt * mt * from[0] + 2.0 * mt * t * control[0] + t * t * to[0],
           mt * mt * from[1] + 2.0 * mt * t * control[1] + t * t * to[1]);
  }
  LineTo(path, to[0], to[1]);
}

void AppendFlattenedCubic(std::vector<layout::PathElement>& path, Point from, Point c1, Point c2, Point to,
                          double tolerance) {
  // For a cubic the bound is 3/4 · max second difference · h².
  const double d1 = Length(from[0] - 2.0 * c1[0] + c2[0], from[1] - 2.0 * c1[1] + c2[1]);
  const double d2 = Length(c1[0] - 2.0 * c2[0] + to[0], c1[1] - 2.0 * c2[1] + to[1]);
  const int n = PiecesFor(0.75 * std::max(d1, d2), tolerance);
  for (int k = 1; k < n; ++k) {
    const double t = static_cast<double>(k) / n, mt = 1.0 - t;
    const double a = mt * mt * mt, b = 3.0 * mt * mt * t, c = 3.0 * mt * t * t, d = t * t * t;
    LineTo(path, a * from[0] + b * c1[0] + c * c2[0] + d * to[0], a * from[1] + b * c1[1] + c * c2[1] + d * to[1]);
  }
  LineTo(path, to[0], to[1]);
}

std::vector<layout::PathElement> FlattenCurves(std::span<const layout::PathElement> path, double tolerance) {
  std::vector<layout::PathElement> out;
  out.reserve(path.size());
  Point current{0.0, 0.0};
  bool open = false;
  for (const layout::PathElement& e : path) {
    switch (e.kind) {
      case layout::kMoveTo:
        out.push_back(e);
        current = {e.x1, e.y1};
        open = true;
        break;
      case layout::kLineTo:
        out.push_back(e);
        current = {e.x1, e.y1};
        break;
      case layout::kCurveTo:
        // The scan converter ignores a curve with no current point; so does this.
        if (open) AppendFlattenedCubic(out, current, {e.x1, e.y1}, {e.x2, e.y2}, {e.x3, e.y3}, tolerance);
        current = {e.x3, e.y3};
        break;
      default:
        out.push_back(e);
        break;
    }
  }
  return out;
}

void AppendPlacedGlyph(const GlyphOutline& outline, const GlyphPlacement& p, double tolerance,
                       std::vector<layout::PathElement>& path) {
  const double unit = 1.0 / outline.units_per_em;
  const auto place = [&](double x, double y) -> Point {
    const double u = x * unit, v = y * unit;
    return {p.origin_x + u * p.x_axis_x + v * p.y_axis_x, p.origin_y + u * p.x_axis_y + v * p.y_axis_y};
  };
  Point current{p.origin_x, p.origin_y};
  for (const OutlineStep& step : outline.steps) {
    switch (step.kind) {
      case OutlineStep::kMove:
        // Each contour is closed: FreeType leaves the closing line implied.
        if (!path.empty() && path.back().kind != layout::kClosePath) path.push_back({layout::kClosePath});
        current = place(step.x1, step.y1);
        MoveTo(path, current[0], current[1]);
        break;
      case OutlineStep::kLine:
        current = place(step.x1, step.y1);
        LineTo(path, current[0], current[1]);
        break;
      case OutlineStep::kQuadratic: {
        const Point to = place(step.x2, step.y2);
        AppendFlattenedQuadratic(path, current, place(step.x1, step.y1), to, tolerance);
        current = to;
        break;
      }
      case OutlineStep::kCubic: {
        const Point to = place(step.x3, step.y3);
        AppendFlattenedCubic(path, current, place(step.x1, step.y1), place(step.x2, step.y2), to, tolerance);
        current = to;
        break;
      }
    }
  }
  if (!path.empty() && path.back().kind != layout::kClosePath) path.push_back({layout::kClosePath});
}

SubstituteRequest SubstituteFor(std::string_view name, bool bold, bool italic) {
  SubstituteRequest request;
  if (const std::size_t plus = name.find('+'); plus == 6) name.remove_prefix(7);
  request.bold = bold || ContainsWord(name, "bold") || ContainsWord(name, "black") || ContainsWord(name, "heavy") ||
                 ContainsWord(name, "semibold") || ContainsWord(name, "demi");
  request.italic = italic || ContainsWord(name, "italic") || ContainsWord(name, "oblique");
  std::string_view base = name.substr(0, std::min(name.find_first_of("-, "), name.size()));
  for (std::string_view suffix : {"PSMT", "MT", "PS"}) {
    if (base.size() > suffix.size() && base.ends_with(suffix)) {
      base.remove_suffix(suffix.size());
      break;
    }
  }
  // Style words run into the name ("ArialBold") go too.
  for (std::string_view word : {"BoldItalic", "BoldOblique", "Bold", "Italic", "Oblique", "Roman", "Regular"}) {
    if (base.size() > word.size() && base.ends_with(word)) {
      base.remove_suffix(word.size());
      break;
    }
  }
  std::string family;
  for (std::size_t i = 0; i < base.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(base[i]);
    if (i > 0 && std::isupper(c) && std::islower(static_cast<unsigned char>(base[i - 1]))) family += ' ';
    family += static_cast<char>(c);
  }
  request.family = family.empty() ? std::string("sans-serif") : family;
  return request;
}

struct GlyphFaces::Library {
  FT_Library library = nullptr;
  Library() {
    if (FT_Init_FreeType(&library) != 0) library = nullptr;
  }
  ~Library() {
    if (library != nullptr) FT_Done_FreeType(library);
  }
};

struct GlyphFaces::Face {
  layout::SharedProgram program;  // keeps the bytes of a memory face alive
  FT_Face face = nullptr;
  FT_CharMap unicode = nullptr;
  FT_CharMap symbol = nullptr;
  std::map<std::uint32_t, std::optional<GlyphOutline>> outlines;

  ~Face() {
    if (face != nullptr) FT_Done_Face(face);
  }

  // Remembers the charmaps the lookups use, so that no lookup changes
  // the face's selected one behind another's back.
  void ReadCharmaps() {
    for (FT_Int k = 0; k < face->num_charmaps; ++k) {
      FT_CharMap map = face->charmaps[k];
      if (map->encoding == FT_ENCODING_UNICODE && unicode == nullptr) unicode = map;
      if (map->encoding == FT_ENCODING_MS_SYMBOL && symbol == nullptr) symbol = map;
    }
  }

  FT_UInt Lookup(FT_CharMap map, FT_ULong code) const {
    if (map == nullptr || FT_Set_Charmap(face, map) != 0) return 0;
    return FT_Get_Char_Index(face, code);
  }

  // The glyph for a code and its text: the Unicode charmap first (the
  // reader gives each program a Unicode charmap where it can), then for a
  // CID-coded font the glyph of the CID, then a symbol charmap (whose codes
  // sit at U+F000 + code, or at the code) and the other charmaps by code.
  FT_UInt GlyphFor(const layout::SourceGlyph& glyph) {
    if (glyph.glyph && *glyph.glyph < static_cast<std::uint32_t>(face->num_glyphs)) return *glyph.glyph;
    if (const std::optional<std::uint32_t> scalar = UsableScalar(glyph.unicode)) {
      if (const FT_UInt found = Lookup(unicode, *scalar); found != 0) return found;
    }
    if (glyph.byte_length >= 2) return GlyphOfCid(glyph.cid);
    if (glyph.code <= 0xFF) {
      if (symbol != nullptr) {
        if (const FT_UInt found = Lookup(symbol, 0xF000 + glyph.code); found != 0) return found;
        if (const FT_UInt found = Lookup(symbol, glyph.code); found != 0) return found;
      }
      for (FT_Int k = 0; k < face->num_charmaps; ++k) {
        FT_CharMap map = face->charmaps[k];
        if (map == unicode || map == symbol) continue;
        if (const FT_UInt found = Lookup(map, glyph.code); found != 0) return found;
      }
    }
    return 0;
  }

  // A CID-keyed CFF program names its glyphs by CID through its charset; a
  // TrueType program behind a CID font keeps the glyph order its CIDs map
  // to (an identity map in practice).
  FT_UInt GlyphOfCid(std::uint32_t cid) {
    if (!cid_map_read) {
      cid_map_read = true;
      FT_Bool keyed = 0;
      if (FT_Get_CID_Is_Internally_CID_Keyed(face, &keyed) == 0 && keyed) {
        for (FT_Long g = 1; g < face->num_glyphs; ++g) {
          FT_UInt mapped = 0;
          if (FT_Get_CID_From_Glyph_Index(face, static_cast<FT_UInt>(g), &mapped) == 0) {
            glyph_of_cid.emplace(mapped, static_cast<FT_UInt>(g));
          }
        }
        cid_keyed = true;
      }
    }
    if (cid_keyed) {
      const auto found = glyph_of_cid.find(cid);
      return found != glyph_of_cid.end() ? found->second : 0;
    }
    return cid < static_cast<std::uint32_t>(face->num_glyphs) ? cid : 0;
  }

  bool cid_map_read = false;
  bool cid_keyed = false;
  std::map<std::uint32_t, FT_UInt> glyph_of_cid;
};

GlyphFaces::GlyphFaces() : library_(std::make_unique<Library>()) {}
GlyphFaces::~GlyphFaces() {
  // Faces go before the library that made them.
  embedded_.clear();
  substitutes_.clear();
}

std::size_t GlyphFaces::face_count() const {
  std::size_t count = 0;
  for (const auto& [key, face] : embedded_) count += face && face->face != nullptr ? 1 : 0;
  for (const auto& [key, face] : substitutes_) count += face && face->face != nullptr ? 1 : 0;
  return count;
}

GlyphFaces::Face* GlyphFaces::EmbeddedFace(const layout::SharedProgram& program) {
  if (!program || program->empty() || library_->library == nullptr) return nullptr;
  auto [it, inserted] = embedded_.try_emplace(program.get());
  if (inserted) {
    auto face = std::make_unique<Face>();
    face->program = program;
    if (program->size() <= kMaxProgramBytes &&
        FT_New_Memory_Face(library_->library, program->data(), static_cast<FT_Long>(program->size()), 0,
                           &face->face) == 0) {
      face->ReadCharmaps();
    } else {
      face->face = nullptr;
    }
    it->second = std::move(face);
  }
  return it->second->face != nullptr ? it->second.get() : nullptr;
}

GlyphFaces::Face* GlyphFaces::SubstituteFace(const SubstituteRequest& request) {
  if (library_->library == nullptr) return nullptr;
  auto [it, inserted] = substitutes_.try_emplace({request.family, request.bold, request.italic});
  if (inserted) {
    auto face = std::make_unique<Face>();
    if (!fontconfig_) fontconfig_ = SharedFontconfig();
    if (const std::optional<MatchedFile> file = MatchFontFile(fontconfig_.get(), request)) {
      if (FT_New_Face(library_->library, file->path.c_str(), file->index, &face->face) == 0) {
        face->ReadCharmaps();
      } else {
        face->face = nullptr;
      }
    }
    it->second = std::move(face);
  }
  return it->second->face != nullptr ? it->second.get() : nullptr;
}

const GlyphOutline* GlyphFaces::Outline(Face& face, std::uint32_t glyph_index) {
  if (face.outlines.size() >= kMaxOutlinesPerFace) face.outlines.clear();
  auto [it, inserted] = face.outlines.try_emplace(glyph_index);
  if (inserted) {
    constexpr FT_Int32 kFlags = FT_LOAD_NO_SCALE | FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP | FT_LOAD_IGNORE_TRANSFORM;
    if (FT_Load_Glyph(face.face, glyph_index, kFlags) == 0 && face.face->glyph->format == FT_GLYPH_FORMAT_OUTLINE) {
      GlyphOutline outline;
      outline.units_per_em = face.face->units_per_EM > 0 ? face.face->units_per_EM : 1000.0;
      outline.advance = static_cast<double>(face.face->glyph->advance.x);
      Collector collector{&outline};
      FT_Outline_Funcs funcs{};
      funcs.move_to = &Collector::Move;
      funcs.line_to = &Collector::Line;
      funcs.conic_to = &Collector::Conic;
      funcs.cubic_to = &Collector::Cubic;
      if (FT_Outline_Decompose(&face.face->glyph->outline, &funcs, &collector) == 0) it->second = std::move(outline);
    }
  }
  return it->second ? &*it->second : nullptr;
}

const GlyphOutline* GlyphFaces::Find(const layout::SharedProgram& program, std::string_view pdf_font_name,
                                     const layout::SourceGlyph& glyph, bool bold, bool italic) {
  if (Face* face = EmbeddedFace(program)) {
    if (const FT_UInt index = face->GlyphFor(glyph); index != 0) return Outline(*face, index);
  }
  // A font without a program, or whose program lacks the glyph, is drawn
  // in the face fontconfig offers for its name.
  // Only by its text: the codes and CIDs of the PDF mean nothing to it.
  const std::optional<std::uint32_t> scalar = UsableScalar(glyph.unicode);
  if (!scalar || (*scalar >= 0xE000 && *scalar <= 0xF8FF)) return nullptr;
  if (Face* face = SubstituteFace(SubstituteFor(pdf_font_name, bold, italic))) {
    if (const FT_UInt index = face->Lookup(face->unicode, *scalar); index != 0) return Outline(*face, index);
  }
  return nullptr;
}

const GlyphOutline* GlyphFaces::FindByText(std::string_view family, bool bold, bool italic, std::uint32_t scalar) {
  Face* face = SubstituteFace({std::string(family.empty() ? "sans-serif" : family), bold, italic});
  if (face == nullptr) return nullptr;
  const FT_UInt index = face->Lookup(face->unicode, scalar);
  return index != 0 ? Outline(*face, index) : nullptr;
}

}  // namespace nxpdf::tools::render
