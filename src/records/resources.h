// Resource records: what the resource readers make of the resource
// dictionaries of pages, forms, tiling patterns and Type 3 fonts. The page
// assembly, the content interpreter and the rasterizer read these plain
// values and never go back to PDF objects. A reader fills only what a
// dictionary gives, so the defaults below are what every later stage sees
// for an absent key.
//
// All records are ordinary values: copied member by member (shared pointers
// share their target), and moved with the source left empty — strings,
// vectors and maps emptied, optionals disengaged. Records reached through a
// shared pointer are immutable once their builder returns.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "image/encoded_image.h"
#include "records/color_space.h"
#include "records/font_metrics.h"
#include "syntax/object.h"

namespace nxpdf::pdf {

// std::optional whose moves disengage the source, so a moved-from record is
// empty rather than holding moved-from values.
template <typename T>
class EmptiedOptional : public std::optional<T> {
 public:
  using std::optional<T>::optional;
  EmptiedOptional() = default;
  // Values, std::nullopt and plain optionals assign as they do to std::optional.
  template <typename U = T>
    requires(!std::is_same_v<std::remove_cvref_t<U>, EmptiedOptional>)
  EmptiedOptional& operator=(U&& value) {
    std::optional<T>::operator=(std::forward<U>(value));
    return *this;
  }
  EmptiedOptional(const EmptiedOptional&) = default;
  EmptiedOptional& operator=(const EmptiedOptional&) = default;
  EmptiedOptional(EmptiedOptional&& other) noexcept(std::is_nothrow_move_constructible_v<T>)
      : std::optional<T>(std::move(static_cast<std::optional<T>&>(other))) {
    other.reset();
  }
  EmptiedOptional& operator=(EmptiedOptional&& other) noexcept(
      std::is_nothrow_move_assignable_v<T> && std::is_nothrow_move_constructible_v<T>) {
    if (this != &other) {
      std::optional<T>::operator=(std::move(static_cast<std::optional<T>&>(other)));
      other.reset();
    }
    return *this;
  }
  ~EmptiedOptional() = default;
};

using SharedBytes = std::shared_ptr<const std::vector<std::uint8_t>>;

// Base encodings of simple fonts.
enum BaseEncoding : std::uint8_t {
  WinAnsiEncoding = 0,
  StandardEncoding = 1,
  MacRomanEncoding = 2,
  MacExpertEncoding = 3,
};

// Predefined CMap character collections.
enum CharacterCollection : std::int32_t {
  kNoCollection = 0,
  kAdobeGb1 = 1,
  kAdobeCns1 = 2,
  kAdobeJapan1 = 3,
  kAdobeKorea1 = 4,
};

// One code-space range of an encoding CMap: codes of `byte_count` bytes
// between `low` and `high`.
struct CodeSpaceRange {
  std::uint64_t byte_count = 0;
  std::uint32_t low = 0;
  std::uint32_t high = 0;
};

// Vertical metrics of one CID (/W2).
struct VerticalMetric {
  double w1y = 0.0;
  double vx = 0.0;
  double vy = 0.0;
};

// One font of a resource dictionary: how codes become Unicode, widths and a
// Word font. Copied into the document's font cache, so a font shared by many
// pages is read and prepared once.
struct FontResource {
  std::string family_name = "Arial";  // the Word family the text is set in
  std::string pdf_font_name;          // BaseFont without subset prefix, commas as blanks
  bool cmap_coded = false;            // codes go through an encoding CMap (Type 0)
  bool vertical = false;
  std::uint64_t max_code_length = 1;  // a Type 0 font starts at 2
  double default_width = 500.0;       // thousandths of the text size
  std::uint8_t base_encoding = WinAnsiEncoding;
  std::map<std::string, std::string> to_unicode;  // code bytes -> UTF-8
  bool identity_ucs = false;
  std::map<std::uint32_t, std::string> encoding_unicode;      // 8-bit code -> UTF-8
  std::map<std::uint32_t, std::string> encoding_glyph_names;  // 8-bit code -> glyph name
  std::int32_t predefined_cmap = 0;                           // 1..59, 0 none
  std::int32_t character_collection = kNoCollection;
  bool unicode_cmap = false;
  bool utf16_cmap = false;
  std::string unicode_warning;
  std::map<std::string, std::uint32_t> cmap_mappings;  // code bytes -> CID
  std::vector<CodeSpaceRange> code_space_ranges;
  std::map<std::uint32_t, double> widths;  // code or CID -> width
  double dw2_vy = 880.0;
  double dw2_w1y = -1000.0;
  std::map<std::uint32_t, VerticalMetric> vertical_metrics;  // CID -> W2 entry
  SharedBytes word_program;                 // program Word may embed; null without one
  std::set<std::uint32_t> private_use_codes;  // codes whose text is a private-use substitute
  // Codes whose glyph a companion face of the same program draws, at the
  // character the code reads as: code -> companion, from 1. A code whose
  // companion is not in `companions` is drawn from this face.
  std::map<std::uint32_t, std::uint8_t> companion_codes;
  std::vector<std::shared_ptr<const FontResource>> companions;
  bool bold = false;
  bool italic = false;
  // The lean of the embedded program's own font matrix (FontMatrixLean): an
  // upright program slanted there shows oblique glyphs, as a slanted text
  // matrix does, while its outlines stay upright.
  double program_slant = 0.0;
  bool from_type3 = false;
  WordFontMetrics metrics;  // filled by the font policy
  std::shared_ptr<const GlyphBoundsMap> glyph_bounds;
  std::shared_ptr<const void> policy_entry;  // the font policy's entry for the prepared program
  SharedBytes program_as_read;               // kept when the policy refuses the program
};

// Value of the image map; also made by the inline-image decoder.
struct ImageResource {
  EncodedImage image;
  std::string name;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  bool interpolate = false;
  bool visible = true;  // false for an image hidden by optional content
};

// The 8-bit samples and the alpha plane of a bilevel image expanded for the
// image readers.
struct ImageSamplePlanes {
  std::vector<std::uint8_t> samples;
  std::vector<std::uint8_t> alpha;
};

struct FormResource;

// A soft mask of a graphics state; shared, never changed after reading.
struct SoftMaskResource {
  std::int32_t subtype = 0;  // 0 Alpha, 1 Luminosity
  std::shared_ptr<FormResource> group;
  double backdrop = 0.0;
  std::array<std::uint8_t, 256> transfer = IdentityTransfer();

  static constexpr std::array<std::uint8_t, 256> IdentityTransfer() {
    std::array<std::uint8_t, 256> table{};
    for (int i = 0; i < 256; ++i) table[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(i);
    return table;
  }
};

// An absent entry leaves the current value alone. A set `soft_mask_given`
// with a null `soft_mask` clears the current soft mask (/None or an
// unusable /SMask).
struct GraphicsStateResource {
  EmptiedOptional<double> fill_alpha;
  EmptiedOptional<double> stroke_alpha;
  EmptiedOptional<bool> alpha_is_shape;
  EmptiedOptional<std::int32_t> blend_mode;
  bool soft_mask_given = false;
  std::shared_ptr<SoftMaskResource> soft_mask;
};

// Red, green, blue, alpha.
using Rgba = std::array<std::uint8_t, 4>;

struct MeshTriangle {
  double x0 = 0.0, y0 = 0.0, x1 = 0.0, y1 = 0.0, x2 = 0.0, y2 = 0.0;
  Rgba color0{}, color1{}, color2{};
  double t0 = 0.0, t1 = 0.0, t2 = 0.0;
};

struct MeshPatch {
  std::array<std::array<double, 2>, 16> points{};
  std::array<Rgba, 4> colors{};
  std::array<double, 4> t{};
};

struct ShadingResource {
  std::int32_t type = 2;
  std::array<double, 6> coords{};
  std::array<bool, 2> extend{false, false};
  std::array<Rgba, 256> color_table{};
  EmptiedOptional<std::array<double, 4>> bbox;  // as given, not normalised
  EmptiedOptional<Rgba> background;
  std::array<double, 4> domain{0.0, 1.0, 0.0, 1.0};
  std::array<double, 6> matrix{1.0, 0.0, 0.0, 1.0, 0.0, 0.0};
  std::int32_t grid_size = 0;
  std::vector<Rgba> grid;
  bool parametric = false;
  std::array<double, 2> t_range{0.0, 1.0};
  std::vector<MeshTriangle> triangles;
  std::vector<MeshPatch> patches;
};

struct ShadingPatternResource {
  ShadingResource shading;
  std::array<double, 6> matrix{1.0, 0.0, 0.0, 1.0, 0.0, 0.0};
  EmptiedOptional<GraphicsStateResource> graphics_state;
};

// The colour space of a shading as the shading reader describes it.
struct AlternateColorSpace {
  std::int32_t kind = kDeviceRgb;
  std::uint64_t components = 3;
  CalGrayParameters cal_gray;
  CalRgbParameters cal_rgb;
  LabParameters lab;
  std::vector<std::uint8_t> icc_profile;
  std::vector<double> icc_range;  // a minimum and maximum per component
};

// One structure element a piece of marked content belongs to.
struct StructureElementTag {
  std::string type;  // role-mapped /S; empty when its attributes were unusable
  std::uint32_t element_id = 0;  // object number, 0 for a direct object
  std::uint64_t row_span = 1;
  std::uint64_t column_span = 1;
  const void* owner = nullptr;  // entry of the document's structure-element index
  std::string list_numbering;
  std::string language;
};

struct MarkedContentProperties {
  EmptiedOptional<std::string> actual_text;
  EmptiedOptional<std::string> alt;
  // Innermost first: the element that directly holds the content, then its
  // ancestors towards the structure root.
  std::vector<StructureElementTag> tags;
  bool visible = true;
};

struct TilingPatternResource;
struct Type3FontResource;

using DirectColorSpaceResolver =
    std::function<std::shared_ptr<const ContentColorSpace>(const Object&)>;

// The resources of one content stream: a page, a form, a tiling pattern or
// a Type 3 font. An XObject name is looked up among the images first, then
// among the forms.
struct ContentResources {
  std::map<std::string, Object> color_space_objects;
  std::map<std::string, std::shared_ptr<const ContentColorSpace>> color_spaces;
  DirectColorSpaceResolver direct_color_space_resolver;
  std::map<std::string, FontResource> fonts;
  std::map<std::string, ImageResource> images;
  std::map<std::string, std::shared_ptr<FormResource>> forms;
  std::map<std::string, std::shared_ptr<TilingPatternResource>> tiling_patterns;
  std::map<std::string, std::shared_ptr<ShadingPatternResource>> shading_patterns;
  std::map<std::string, std::shared_ptr<Type3FontResource>> type3_fonts;
  std::map<std::string, GraphicsStateResource> graphics_states;
  std::map<std::string, ShadingResource> shadings;
  std::map<std::string, MarkedContentProperties> marked_content;
  std::map<std::int64_t, MarkedContentProperties> marked_content_by_mcid;

  ContentResources() = default;
  ContentResources(const ContentResources&) = default;
  ContentResources& operator=(const ContentResources&) = default;
  // std::function leaves its source unspecified after a move; empty it so a
  // moved-from container holds nothing.
  ContentResources(ContentResources&& other) noexcept
      : color_space_objects(std::move(other.color_space_objects)),
        color_spaces(std::move(other.color_spaces)),
        direct_color_space_resolver(std::exchange(other.direct_color_space_resolver, nullptr)),
        fonts(std::move(other.fonts)),
        images(std::move(other.images)),
        forms(std::move(other.forms)),
        tiling_patterns(std::move(other.tiling_patterns)),
        shading_patterns(std::move(other.shading_patterns)),
        type3_fonts(std::move(other.type3_fonts)),
        graphics_states(std::move(other.graphics_states)),
        shadings(std::move(other.shadings)),
        marked_content(std::move(other.marked_content)),
        marked_content_by_mcid(std::move(other.marked_content_by_mcid)) {}
  ContentResources& operator=(ContentResources&& other) noexcept {
    if (this != &other) {
      ContentResources moved(std::move(other));
      Swap(moved);
    }
    return *this;
  }
  ~ContentResources() = default;

  void Swap(ContentResources& other) noexcept {
    color_space_objects.swap(other.color_space_objects);
    color_spaces.swap(other.color_spaces);
    direct_color_space_resolver.swap(other.direct_color_space_resolver);
    fonts.swap(other.fonts);
    images.swap(other.images);
    forms.swap(other.forms);
    tiling_patterns.swap(other.tiling_patterns);
    shading_patterns.swap(other.shading_patterns);
    type3_fonts.swap(other.type3_fonts);
    graphics_states.swap(other.graphics_states);
    shadings.swap(other.shadings);
    marked_content.swap(other.marked_content);
    marked_content_by_mcid.swap(other.marked_content_by_mcid);
  }
};

// A Form XObject read for painting; shared, never changed once built.
struct FormResource {
  ContentResources resources;
  std::vector<std::uint8_t> content;  // decoded
  std::array<double, 6> matrix{1.0, 0.0, 0.0, 1.0, 0.0, 0.0};
  std::array<double, 4> bbox{};  // left, bottom, right, top, normalised
  bool has_bbox = false;
  bool uses_caller_resources = true;  // no /Resources entry
  bool transparency_group = false;
  bool isolated = false;
  bool knockout = false;
  bool visible = true;
};

struct TilingPatternResource {
  ContentResources resources;
  std::vector<std::uint8_t> content;
  std::array<double, 6> matrix{1.0, 0.0, 0.0, 1.0, 0.0, 0.0};
  std::array<double, 4> bbox{};  // left, bottom, right, top
  double x_step = 0.0;
  double y_step = 0.0;
  bool uses_caller_resources = true;
  bool colored = true;  // PaintType 1
};

struct Type3GlyphResource {
  std::vector<std::uint8_t> content;
  std::int32_t metrics_operator = 0;  // 0 none, 1 d0, 2 d1
  double x_advance = 0.0;
  double y_advance = 0.0;
  std::array<double, 4> glyph_box{};  // left, bottom, right, top (d1)
  bool has_glyph_box = false;
};

struct Type3FontResource {
  ContentResources resources;
  std::array<double, 6> font_matrix{1.0, 0.0, 0.0, 1.0, 0.0, 0.0};
  std::array<double, 4> font_bbox{};  // normalised
  bool has_font_bbox = false;
  std::map<std::uint32_t, std::shared_ptr<Type3GlyphResource>> glyphs;
  bool uses_caller_resources = true;
};

}  // namespace nxpdf::pdf
