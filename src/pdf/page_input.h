// The complete, self-contained input of one page worker: what page assembly
// makes of one page dictionary and the values it inherits. Movable and never
// copied; the worker reads it without changing it.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/memory_budget.h"
#include "pdf/destinations.h"
#include "records/page_marks.h"
#include "records/resources.h"

namespace nxpdf::pdf {

using RgbTriple = std::array<std::uint8_t, 3>;

// FirstPage, LastPage, NextPage, PrevPage.
enum NamedPageAction : std::int32_t {
  kFirstPage = 0,
  kLastPage = 1,
  kNextPage = 2,
  kPrevPage = 3,
};

// One hyperlink activation region; top-left page space, points.
struct PageLink {
  double x = 0.0;
  double y = 0.0;
  double width = 0.0;
  double height = 0.0;
  std::string uri;
  std::optional<OutlineDestination> destination;
  std::optional<std::uint64_t> target_page;  // set when the document's pages are read
  std::string target_bookmark;
  std::vector<std::array<double, 2>> quad_points;  // empty when the region came from /Rect
  std::optional<NamedPageAction> page_action;
};

// The style in force for a piece of annotation rich text; absent members are
// not set by the style.
struct RichTextStyle {
  std::optional<std::string> font_family;
  std::optional<double> font_size;
  std::optional<RgbTriple> color;
  std::optional<bool> bold;
  std::optional<bool> italic;
  std::optional<bool> underline;
  std::optional<bool> line_through;
  std::optional<std::int32_t> text_align;      // 0 left, 1 centre, 2 right, 3 justify
  std::optional<std::int32_t> vertical_align;  // 0 baseline, 1 super, 2 sub
  std::optional<std::int32_t> white_space;
  std::optional<double> margin_top;
  std::optional<double> margin_right;
  std::optional<double> margin_bottom;
  std::optional<double> margin_left;
  std::optional<double> text_indent;
  std::optional<std::pair<std::int32_t, double>> line_height;  // kind, value

  friend bool operator==(const RichTextStyle&, const RichTextStyle&) = default;
};

struct RichTextSpan {
  std::string text;
  RichTextStyle style;
};

// What an annotation or widget shape draws.
enum class AnnotationShapeKind : std::int32_t {
  kHighlight = 0,
  kInk = 1,
  kUnderline = 2,
  kStrikeOut = 3,
  kSquiggly = 4,
  kLine = 5,
  kPolygon = 6,
  kPolyLine = 7,
  kSquare = 8,
  kCircle = 9,
};

// The vector drawing of an annotation or widget; points in top-left page space.
struct AnnotationShape {
  AnnotationShapeKind kind = AnnotationShapeKind::kHighlight;
  std::vector<std::vector<std::array<double, 2>>> subpaths;
  RgbTriple stroke_color{255, 255, 0};
  std::optional<RgbTriple> fill_color;
  double opacity = 1.0;
  double line_width = 1.0;
  std::vector<double> dash_array;
  bool flag_first = true;
  bool flag_second = true;
  std::string name;
};

struct LineHeight {
  std::int32_t kind = 0;  // 0 none, 1 exact, 2 multiple
  double value = 0.0;
};

// The text box of an annotation or form field.
struct AnnotationTextItem {
  double x = 0.0;
  double y = 0.0;
  double width = 0.0;
  double height = 0.0;
  std::array<double, 4> insets{};
  std::string text;  // lines separated by CR
  std::vector<RichTextSpan> rich_text;
  std::string font_resource;
  std::optional<std::string> font_family;
  double font_size = 12.0;  // 0 or less: the interpreter sizes the text
  RgbTriple text_color{0, 0, 0};
  std::optional<RgbTriple> fill_color;
  RgbTriple border_color{0, 0, 0};
  double border_width = 1.0;
  std::vector<double> dash_array;
  double opacity = 1.0;
  double rotation = 0.0;  // degrees in [0, 360)
  std::int32_t alignment = 0;
  bool wrap = true;
  bool bold = false;
  bool italic = false;
  bool underline = false;
  bool strike_through = false;
  std::int32_t vertical_alignment = 0;
  double margin_top = 0.0;
  double margin_bottom = 0.0;
  double margin_left = 0.0;
  double margin_right = 0.0;
  double text_indent = 0.0;
  LineHeight line_height;
  std::string comment;
};

// An embedded file, sound or medium placed on the page.
struct PageAttachment {
  std::vector<std::uint8_t> bytes;
  std::string file_name;
  std::string media_type;
  std::string description;
  double x = 0.0;
  double y = 0.0;
  double width = 0.0;
  double height = 0.0;
};

// One annotation appearance prepared for painting over the page: a form
// (normal appearances) or a picture (movie posters), and the matrix from its
// space to PDF user space of the page.
struct AnnotationVisual {
  std::shared_ptr<FormResource> form;
  std::optional<ImageResource> image;
  std::array<double, 6> matrix{1.0, 0.0, 0.0, 1.0, 0.0, 0.0};
};

struct PageInput {
  ContentResources resources;
  double width = 612.0;  // after UserUnit and rotation
  double height = 792.0;
  std::int32_t rotation = 0;  // 0, 90, 180 or 270
  // PDF user space to upright page space (origin at the lower-left of the
  // rotated visible box, y upwards).
  std::array<double, 6> page_matrix{1.0, 0.0, 0.0, 1.0, 0.0, 0.0};
  std::array<double, 4> box{0.0, 0.0, 612.0, 792.0};  // as read, before UserUnit
  std::uint64_t decoded_stream_limit = 0;
  // The converter's cancel request, polled while the content is interpreted.
  const std::atomic<bool>* cancel_flag = nullptr;
  std::optional<std::uint32_t> object_number;
  std::optional<PageLabel> label;
  std::vector<std::vector<std::uint8_t>> content_streams;
  // The share of the conversion's memory budget the decoded content holds
  // while the page is interpreted.
  core::MemoryReservation content_reservation;
  // How many of the last content streams paint annotation appearances. An
  // appearance is drawn in the page's own coordinates, whatever state the
  // page content leaves behind (an unbalanced cm, clip or colour).
  std::size_t annotation_streams = 0;
  std::vector<PageLink> links;
  std::vector<BookmarkAnchor> bookmark_anchors;
  std::vector<AnnotationTextItem> text_items;
  std::vector<AnnotationShape> shapes;
  std::vector<PageAttachment> attachments;

  PageInput() = default;
  PageInput(const PageInput&) = delete;
  PageInput& operator=(const PageInput&) = delete;
  PageInput(PageInput&&) noexcept = default;
  PageInput& operator=(PageInput&&) noexcept = default;
  ~PageInput() = default;
};

}  // namespace nxpdf::pdf
