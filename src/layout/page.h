// The page layout model: what the content interpreter saw on one page, in a
// form every later stage reads without knowing PDF. Each stage takes a page
// by value and returns the transformed one.
//
// Coordinates are points with the origin at the top-left corner, x to the
// right, y downwards; angles are degrees, positive clockwise; colours are
// sRGB bytes; opacities are 0..1.
//
// Every record here is a plain value: copying copies strings and vectors and
// shares the shared pointers; moving leaves the source's strings and vectors
// empty and its scalars unchanged.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "base/record_members.h"
#include "records/font_metrics.h"
#include "records/page_marks.h"

namespace nxpdf::layout {

using Rgb = std::array<std::uint8_t, 3>;
using SharedProgram = std::shared_ptr<const std::vector<std::uint8_t>>;

// PDF blend modes, stored as int32 in shapes, pictures, the interpreter state
// and graphics-state resources.
enum BlendMode : std::int32_t {
  kBlendNormal = 0,
  kBlendMultiply = 1,
  kBlendScreen = 2,
  kBlendOverlay = 3,
  kBlendDarken = 4,
  kBlendLighten = 5,
  kBlendColorDodge = 6,
  kBlendColorBurn = 7,
  kBlendHardLight = 8,
  kBlendSoftLight = 9,
  kBlendDifference = 10,
  kBlendExclusion = 11,
  kBlendHue = 12,
  kBlendSaturation = 13,
  kBlendColor = 14,
  kBlendLuminosity = 15,
};

// Made by the document model; the layout only carries them.
using pdf::BookmarkAnchor;
using pdf::PageLabel;

// What page decoration decided about one vector outline; the report lists them.
struct OutlineGraphicDecision {
  std::uint64_t paint_order = 0;
  std::string mode;
  std::string reason;
};

enum PathElementKind : std::int32_t {
  kMoveTo = 0,
  kLineTo = 1,
  kCurveTo = 2,
  kClosePath = 3,
};

// A move or line uses the first point; a curve the two control points and
// the end point in order; a close path none (zeros).
struct PathElement {
  std::int32_t kind = kMoveTo;
  double x1 = 0.0, y1 = 0.0, x2 = 0.0, y2 = 0.0, x3 = 0.0, y3 = 0.0;
};

struct Shape {
  NXPDF_DECLARE_RECORD_MEMBERS(Shape);

  std::vector<PathElement> path;
  // Bounding box of the path's points; extents never negative.
  double left = 0.0;
  double top = 0.0;
  double width = 0.0;
  double height = 0.0;
  bool fills = false;
  bool strokes = false;
  Rgb fill_rgb{0, 0, 0};
  Rgb stroke_rgb{0, 0, 0};
  double stroke_width = 1.0;  // line width in layout points
  std::uint32_t line_cap = 0;
  std::uint32_t line_join = 0;
  double miter_limit = 10.0;
  std::vector<double> dash;  // empty is solid
  double dash_phase = 0.0;
  double fill_alpha = 1.0;
  double stroke_alpha = 1.0;
  double fill_shape_alpha = 1.0;  // the fill alpha when alpha-is-shape was set
  double stroke_shape_alpha = 1.0;
  std::int32_t blend_mode = kBlendNormal;
  bool even_odd = false;
  std::uint64_t paint_order = 0;
  bool annotation_visual = false;
  std::string name;
  // Rule, table and background analyses skip a shape with this set. The
  // interpreter always emits it clear; it exists for stages that take a
  // shape out of analysis without removing it from the page.
  bool analysis_excluded = false;
};

// Sets the shape's box from the points its path uses (the first point of a
// move or line, all three of a curve). A path without points gives a zero box.
void ComputeShapeBox(Shape& shape);

struct Image {
  NXPDF_DECLARE_RECORD_MEMBERS(Image);

  std::vector<std::uint8_t> encoded_bytes;
  // Shape coverage per picture pixel (255 fully painted); empty: fully painted.
  std::vector<std::uint8_t> decoded_samples;
  std::string format;      // extension without dot: "png" for rendered pictures
  std::string media_type;  // "image/png" for rendered pictures
  // Box before rotation: top-left corner and extents.
  double left = 0.0;
  double top = 0.0;
  double width = 0.0;
  double height = 0.0;
  double rotation = 0.0;  // about the box centre
  bool flip_horizontal = false;
  bool flip_vertical = false;
  bool interpolate = false;  // the image resource's Interpolate flag
  double crop_left = 0.0;
  double crop_top = 0.0;
  double crop_right = 0.0;
  double crop_bottom = 0.0;
  double opacity = 1.0;
  double shape_opacity = 1.0;
  std::int32_t blend_mode = kBlendNormal;
  std::uint64_t paint_order = 0;
  std::string description;  // alternative text
};

struct RichTextSpan;
struct StructureTag;

// Paragraph format of authored text boxes and rich-text spans (points).
struct TextBoxParagraphFormat {
  double space_before = 0.0;
  double space_after = 0.0;
  double left_indent = 0.0;
  double right_indent = 0.0;
  double first_line = 0.0;      // positive: first-line indent; negative: hanging
  std::int32_t line_rule = 0;   // 1 exact, 2 auto multiple, other: none
  double line_value = 0.0;
  // Left tab stops, points from the line's start, rising.
  std::vector<double> tab_stops;
};

// Background of an authored text container.
struct TextContainerFill {
  bool present = false;
  Rgb rgb{0, 0, 0};
  double opacity = 1.0;
};

// Border of an authored text container (present only with a positive width).
struct TextContainerBorder {
  bool present = false;
  Rgb rgb{0, 0, 0};
  double width = 1.0;
  double opacity = 1.0;
  std::vector<double> dashes;
};

// A styled piece of annotation rich text; unset values come from the run.
struct RichTextSpan {
  std::string text;
  std::string font_family = "Arial";
  double font_size = 0.0;
  Rgb color{0, 0, 0};
  bool bold = false;
  bool italic = false;
  bool underline = false;
  bool strikethrough = false;
  std::optional<std::int32_t> alignment;  // 1, 2 or 3
  std::int32_t vertical_align = 0;
  TextBoxParagraphFormat paragraph_format;
};

// One structure element on a run's path; the first members of a
// marked-content structure-element tag.
struct StructureTag {
  std::string structure_type;
  std::int32_t element_id = 0;
  std::uint64_t row_span = 1;
  std::uint64_t column_span = 1;
  const void* owner = nullptr;
  std::string name_space;
  std::uint64_t structure_order = 0;
  std::string attribute_text;  // ListNumbering of an "L" element
};

// A run's box starts this many ems above its baseline: text showing places
// the top there, and every reader that goes from top to baseline or back
// uses the same fraction.
inline constexpr double kBaselineToTopEm = 0.82;

struct TextRun {
  struct SourceGeometry;
  struct SourceGlyphSequence;
  struct SourceText;

  NXPDF_DECLARE_RECORD_MEMBERS(TextRun);

  // The members every page pass reads of every run come first, so that a
  // pass over a page's runs reads a few cache lines of each rather than a
  // dozen spread over the whole record.
  std::string text;
  double left = 0.0;
  double top = 0.0;
  double width = 0.0;
  double height = 0.0;
  double font_size = 12.0;  // the em's length in layout space
  double rotation = 0.0;
  std::uint64_t paint_order = 0;
  // Of a run joined from pieces painted one right after the other: how many
  // painting operations after its first the last piece came.
  std::uint64_t paint_order_span = 0;
  std::optional<double> explicit_baseline;
  std::shared_ptr<const SourceGeometry> source_geometry;
  std::vector<StructureTag> semantic_path;  // innermost element first
  // The fill colour and alpha, or the stroke ones when the run is only stroked.
  Rgb fill_color{0, 0, 0};
  double fill_alpha = 1.0;
  bool has_fill = true;
  bool has_stroke = false;
  bool bold = false;
  bool italic = false;
  bool underline = false;
  bool strikethrough = false;
  bool is_annotation_text = false;
  // The run must keep its glyph geometry exactly (vertical writing, codes of
  // the font's code set, a rectangular clip cutting it, a baked face).
  bool glyph_exact = false;
  std::int32_t vertical_align = 0;  // 0 baseline, 1 super, 2 sub
  // Authored text container of annotation and form-field text (its insets
  // follow below, with the members read less often).
  bool container_wrap = false;
  TextContainerFill container_fill;
  TextContainerBorder container_border;
  std::shared_ptr<const SourceText> source_text;
  std::string font_family = "Arial";  // Word family of the run's font
  std::array<double, 4> container_insets{};  // the authored container's: left, top, right, bottom
  Rgb stroke_color{0, 0, 0};
  double stroke_width = 1.0;
  double stroke_alpha = 1.0;
  std::uint32_t stroke_cap = 0;
  std::uint32_t stroke_join = 0;
  double miter_limit = 10.0;
  std::vector<double> stroke_dashes;
  std::uint32_t link_region_index = 0;  // 1-based into the page's link regions; 0 none
  std::int32_t alignment = 0;  // 0 left, 1 centre, 2 right, 3 justified
  // The text-clip check gave the clipped run a clip font of its own.
  bool clip_font_bound = false;
  std::string container_description;  // name of the annotation text item
  std::vector<RichTextSpan> rich_text_spans;
  TextBoxParagraphFormat paragraph_format;
  std::int32_t box_value = 0;
  std::string language;
  double space_width = 0.0;  // a space in this font and size, points
  double source_horizontal_scale = 1.0;
  pdf::WordFontMetrics font_metrics;  // copied from the font resource
  // What a later stage keeps on the run. The layout copies it with the run
  // and never reads it; copies share it, and its owner gives a copy a record
  // of its own before changing it.
  std::shared_ptr<const void> planner_state;
  Rgb shading_color{0, 0, 0};
  bool has_shading = false;
  // An underline painted in another colour than the text.
  bool has_underline_color = false;
  Rgb underline_color{0, 0, 0};
  std::vector<std::shared_ptr<const Shape>> decoration_shapes;  // drawn behind the run
  // Pieces of a table cell's frame lines, cut around the cell's glyphs, that
  // travel with a shaded run.
  std::vector<std::shared_ptr<const Shape>> shading_pieces;
  std::vector<std::shared_ptr<const void>> attached_objects;
  // The text may break between scalars (reflowed CJK text gets break
  // opportunities between its ideographs).
  bool break_flag = false;
  Rgb run_border_color{0, 0, 0};
  bool has_run_border = false;
  double run_border_width = 0.0;
};

// One code of a shown string.
struct SourceGlyph {
  std::uint32_t code = 0;
  std::uint32_t cid = 0;  // the code itself for simple fonts
  std::optional<std::uint32_t> glyph;
  std::uint64_t byte_offset = 0;
  std::uint64_t byte_length = 0;
  std::string unicode;
  bool exact_metrics = false;
  bool exact_unicode = false;
  double x = 0.0;  // glyph origin, layout space
  double y = 0.0;
  double dx = 0.0;  // advance, dy positive downwards
  double dy = 0.0;
};

// One shown string behind a run; shared and immutable.
struct TextRun::SourceGlyphSequence {
  std::vector<std::uint8_t> source_bytes;
  std::string font_resource_name;  // the name given to Tf
  std::string pdf_font_name;
  SharedProgram font_program;
  bool vertical = false;
  std::vector<SourceGlyph> glyphs;
};

// Exact source placement of a run; shared and immutable once shared (whoever
// changes it makes a copy).
struct TextRun::SourceGeometry {
  std::string font_name;  // the font's PDF name, as the font resource holds it
  std::array<double, 2> x_axis{};  // (a, -b) of the text rendering matrix
  std::array<double, 2> y_axis{};  // (c, -d)
  std::array<double, 2> origin{};  // text origin, rise included
  std::array<double, 2> baseline_point{};  // x and baseline y
  std::array<double, 2> baseline_direction{};  // unit vector; (0, 0) without length
  double extent = 0.0;
  double glyph_width_sum = 0.0;
  std::optional<double> character_spacing;
  std::optional<double> last_glyph_width;
  std::vector<double> glyph_offsets;
  std::uint64_t glyph_count = 0;
  double advance = 0.0;
  double trailing_whitespace_width = 0.0;
  double effective_font_size = 0.0;
  bool vertical = false;
  bool actual_text = false;
  // The geometry must not be used for width fitting, ink or slant measures.
  bool inexact = false;
  std::vector<std::shared_ptr<const SourceGlyphSequence>> glyph_sequences;
  std::array<double, 4> ink_box{};  // x0, y0, x1, y1: the run's glyph ink box
  bool has_ink_box = false;
  std::array<double, 4> clip_rectangle{};  // x0, y0, x1, y1
  bool has_clip_rectangle = false;
  // Set instead of has_clip_rectangle for a clip that cuts only the
  // descenders, below the baseline: the glyphs are drawn whole, but pieces
  // under another clip (another table cell's) stay apart.
  bool clips_descenders = false;
};

// What a run was when it left the interpreter; attached once per run before
// any layout pass changes it, and never modified.
struct TextRun::SourceText {
  std::uint64_t page_index = 0;  // among the pages being converted
  std::uint64_t operation = 0;   // the run's paint order at attachment
  std::string text;
  std::string font_family;
  double left = 0.0;
  double width = 0.0;
  std::shared_ptr<const SourceGeometry> geometry;
};

// The source geometry's baseline, else top + kBaselineToTopEm × font size;
// the explicit baseline is not looked at (EffectiveBaseline applies it).
double RunBaseline(const TextRun& run);

// Baseline y of a run: the explicit baseline, else RunBaseline.
double EffectiveBaseline(const TextRun& run);

// The paint order of the run's last piece.
inline std::uint64_t LastPaintOrder(const TextRun& run) { return run.paint_order + run.paint_order_span; }

// A new shared geometry from the text rendering matrix rows (a, b) and
// (c, d), the origin and the end of the x axis in PDF page space.
struct SourceGeometryInput {
  double a = 0.0, b = 0.0, c = 0.0, d = 0.0;
  std::array<double, 2> origin{};
  std::array<double, 2> x_axis_end{};
  double page_height = 0.0;
  double extent = 0.0;
  double advance = 0.0;
  double effective_font_size = 0.0;
  bool vertical = false;
  double glyph_width_sum = 0.0;
  double trailing_whitespace_width = 0.0;
  std::string font_name;
};
std::shared_ptr<const TextRun::SourceGeometry> MakeSourceGeometry(SourceGeometryInput input);

// Appends the glyph sequences of `next`, shown right after `into`, to `into`.
// Per-glyph offsets and a uniform spacing no longer describe the joined text,
// so they are dropped; the caller sets the joined extent.
void AppendSourceGeometry(TextRun::SourceGeometry& into, const TextRun::SourceGeometry& next);

struct LinkRegion {
  std::string uri;     // empty for an internal link
  std::string target;  // named target, or "nxpdf_page_" + 1-based page number
  // The link rectangle by its corners.
  double x0 = 0.0, y0 = 0.0, x1 = 0.0, y1 = 0.0;
  std::uint64_t paint_order = 0;
  std::vector<std::array<double, 2>> quad_points;  // four per quadrilateral

  // The rectangle as a box, for readers that work in left/top/width/height.
  double left() const { return x0; }
  double top() const { return y0; }
  double width() const { return x1 - x0; }
  double height() const { return y1 - y0; }
};

struct LayoutAttachment {
  std::vector<std::uint8_t> file_bytes;
  std::string file_name;
  std::string media_type;
  std::string description;
  double left = 0.0, top = 0.0, width = 0.0, height = 0.0;  // placement
  std::uint64_t paint_order = 0;
};

struct CellBorder {
  bool present = false;
  Rgb rgb{0, 0, 0};
  double width = 1.0;
  std::vector<double> dash;  // empty = solid
};

struct LayoutTableCell {
  NXPDF_DECLARE_RECORD_MEMBERS(LayoutTableCell);

  std::vector<TextRun> runs;
  bool has_shading = false;
  Rgb shading_rgb{0, 0, 0};
  CellBorder top_border;
  CellBorder right_border;
  CellBorder bottom_border;
  CellBorder left_border;
  double inset_left = 0.0;
  double inset_top = 0.0;
  double inset_right = 0.0;
  double inset_bottom = 0.0;
  std::uint64_t column_span = 1;
  std::uint64_t row_span = 1;  // 0 on a row that continues a vertical merge
  bool continues_vertical_merge = false;
  bool covered_by_horizontal_merge = false;
};

struct LayoutTable {
  NXPDF_DECLARE_RECORD_MEMBERS(LayoutTable);

  double left = 0.0;
  double top = 0.0;
  double width = 0.0;
  double height = 0.0;
  std::vector<double> column_widths;
  std::vector<double> row_heights;
  std::vector<bool> header_rows;  // one per row, or empty
  std::uint64_t expected_row_count = 0;  // 0 when not given
  std::vector<LayoutTableCell> cells;  // row-major, rows × columns
  std::uint64_t max_paint_order = 0;
  std::uint64_t min_paint_order = 0;  // 0 = none recorded
  bool keeps_source_height = false;
};

// Whether the table's geometry and cell grid hang together (see the .cpp).
bool IsConsistentTable(const LayoutTable& table, double page_width, double page_height);

// Moves `table` to the end of `tables`; growth moves, never copies, the
// tables already there.
void AppendLayoutTable(std::vector<LayoutTable>& tables, LayoutTable table);
// Destroys trailing cells or appends default cells.
void ResizeLayoutTableCells(std::vector<LayoutTableCell>& cells, std::size_t count);

// What a list paragraph's label is: one of Word's numbering formats, or the
// label runs kept as they are written. The numbers are those the layout dump
// writes.
enum class ListKind : std::uint8_t {
  kNone = 0,
  kBullet = 1,
  kDecimal = 2,
  kUpperLetter = 3,
  kLowerLetter = 4,
  kUpperRoman = 5,
  kLowerRoman = 6,
  kLiteralLabels = 7,
};

// A kind Word's numbering draws the label for: a bullet or a number.
constexpr bool IsWordNumbering(ListKind kind) { return kind >= ListKind::kBullet && kind <= ListKind::kLowerRoman; }
// A kind whose labels count: decimal, letters or roman.
constexpr bool IsCountedList(ListKind kind) { return kind >= ListKind::kDecimal && kind <= ListKind::kLowerRoman; }

struct ListMarkerStyle {
  std::string prefix;
  std::string suffix;
  std::string marker_text;
  std::string font_family = "Arial";
  double font_size = 0.0;
  // How the source drew the label, kept apart from the item's text: a blue
  // or bold number beside black text stays blue or bold.
  Rgb color{0, 0, 0};
  bool bold = false;
};

// A picture or shape placed inline with a paragraph's text.
struct InlineObject {
  std::shared_ptr<const Image> image;
  std::shared_ptr<const Shape> shape;
  // Paint orders of the runs the graphic stands before and after (0 when
  // unknown): a paragraph cut into pieces keeps a graphic with the piece
  // that holds one of those runs; a composed outline mark sits
  // before or after its run in the same way.
  std::uint64_t before_run_paint_order = 0;
  std::uint64_t after_run_paint_order = 0;
  double baseline = 0.0;  // baseline y of the graphic's line
};

struct Paragraph {
  NXPDF_DECLARE_RECORD_MEMBERS(Paragraph);

  double left = 0.0;
  double top = 0.0;
  double width = 0.0;
  double height = 0.0;
  std::optional<double> line_height;  // explicit pitch; absent: measured
  std::string role = "P";
  std::uint64_t structure_order = 0;
  ListKind list_kind = ListKind::kNone;
  std::int32_t list_id = 0;
  std::uint64_t list_level = 0;
  std::int32_t list_number = 1;
  double list_indent = 0.0;
  ListMarkerStyle marker_style;
  std::vector<TextRun> label_runs;
  std::vector<TextRun> runs;
  std::vector<InlineObject> inline_objects;
  std::uint64_t paint_order = 0;  // smallest paint order of its runs
  bool is_table_cell = false;
  bool page_range_tail = false;
  bool shape_decoration = false;
};

struct EmbeddedFont {
  std::string name;  // Word family
  SharedProgram program;
  bool bold = false;
  bool italic = false;
  // What a later stage keeps on the font, as on a run.
  std::shared_ptr<const void> planner_state;
};

// Adds the font unless an entry with the same name, the same program object
// and the same style bytes is listed; returns whether it was added.
bool AddEmbeddedFont(std::vector<EmbeddedFont>& fonts, EmbeddedFont font);

struct Page {
  NXPDF_DECLARE_RECORD_MEMBERS(Page);

  std::vector<OutlineGraphicDecision> outline_graphic_decisions;
  double width = 612.0;
  double height = 792.0;
  std::uint32_t rotation = 0;
  std::optional<PageLabel> page_label;
  std::vector<Shape> shapes;
  std::vector<Image> images;
  std::vector<LinkRegion> link_regions;
  std::vector<LayoutAttachment> attachments;
  std::vector<BookmarkAnchor> bookmarks;
  std::vector<TextRun> text_runs;  // loose runs: in no paragraph and no table
  std::vector<LayoutTable> tables;
  std::vector<Paragraph> paragraphs;
  std::vector<EmbeddedFont> embedded_fonts;
  std::vector<std::string> warnings;
  std::uint64_t next_paint_order = 1;
  // A temporary page that captures content for rendering (a transparency or
  // soft-mask group, a tiling cell).
  bool group_capture = false;
  // The page's content was composed into one raster picture by the
  // page-blend pass.
  bool raster_composition = false;

  // Hands out the next paint order; an element that is then not added still
  // consumes its number.
  std::uint64_t TakePaintOrder() { return next_paint_order++; }
};

// Whether some run's box overlaps the rectangle (x0, y0, x1, y1) with
// positive area; touching edges do not count.
bool TextRunsOverlapBox(std::span<const TextRun> runs, const std::array<double, 4>& box);

}  // namespace nxpdf::layout
