#include "core/held_layout.h"

#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "docx/write/text_direction.h"

namespace nxpdf::pdf_to_docx {

namespace {

// What the allocator adds to each block it hands out (size header and
// rounding), on average.
constexpr std::uint64_t kBlockOverhead = 16;
// A shared record made by make_shared carries its control block with it.
constexpr std::uint64_t kSharedControlBlock = 16;

class HeldBytes {
 public:
  std::uint64_t total() const { return total_; }

  void Text(const std::string& text) {
    // A short string lives inside its record; a longer one has a block.
    if (text.capacity() > std::string().capacity()) Block(text.capacity() + 1);
  }

  template <typename... Strings>
  void Texts(const Strings&... texts) {
    (Text(texts), ...);
  }

  template <typename T>
  void Storage(const std::vector<T>& records) {
    if (records.capacity() != 0) Block(records.capacity() * sizeof(T));
  }

  // The vector's storage and what each of its records holds beyond it.
  template <typename T, typename Visit>
  void Each(const std::vector<T>& records, Visit&& visit) {
    Storage(records);
    for (const T& record : records) visit(record);
  }

  void Bits(const std::vector<bool>& bits) {
    if (bits.capacity() != 0) Block((bits.capacity() + 7) / 8);
  }

  // True the first time `record` is met, so that a record shared by many
  // runs (or by a run and its source text) is counted once.
  bool FirstVisit(const void* record) { return record != nullptr && seen_.insert(record).second; }

  void Shared(std::uint64_t record_size) { Block(record_size + kSharedControlBlock); }

  void Shape(const layout::Shape& shape) {
    Storage(shape.path);
    Storage(shape.dash);
    Text(shape.name);
  }

  void SharedShape(const std::shared_ptr<const layout::Shape>& shape) {
    if (!FirstVisit(shape.get())) return;
    Shared(sizeof(layout::Shape));
    Shape(*shape);
  }

  void Image(const layout::Image& image) {
    Storage(image.encoded_bytes);
    Storage(image.decoded_samples);
    Texts(image.format, image.media_type, image.description);
  }

  void Geometry(const std::shared_ptr<const layout::TextRun::SourceGeometry>& geometry) {
    if (!FirstVisit(geometry.get())) return;
    Shared(sizeof(layout::TextRun::SourceGeometry));
    Text(geometry->font_name);
    Storage(geometry->glyph_offsets);
    Storage(geometry->glyph_sequences);
    for (const auto& sequence : geometry->glyph_sequences) {
      if (!FirstVisit(sequence.get())) continue;
      Shared(sizeof(layout::TextRun::SourceGlyphSequence));
      Storage(sequence->source_bytes);
      Texts(sequence->font_resource_name, sequence->pdf_font_name);
      Storage(sequence->glyphs);
      for (const layout::SourceGlyph& glyph : sequence->glyphs) Text(glyph.unicode);
    }
  }

  void Run(const layout::TextRun& run) {
    Texts(run.text, run.font_family, run.language, run.container_description);
    Storage(run.semantic_path);
    for (const layout::StructureTag& tag : run.semantic_path) {
      Texts(tag.structure_type, tag.name_space, tag.attribute_text);
    }
    Storage(run.container_border.dashes);
    Storage(run.stroke_dashes);
    Storage(run.rich_text_spans);
    for (const layout::RichTextSpan& span : run.rich_text_spans) {
      Texts(span.text, span.font_family);
    }
    Storage(run.decoration_shapes);
    for (const auto& shape : run.decoration_shapes) SharedShape(shape);
    Storage(run.shading_pieces);
    for (const auto& shape : run.shading_pieces) SharedShape(shape);
    Storage(run.attached_objects);
    Geometry(run.source_geometry);
    if (FirstVisit(run.source_text.get())) {
      Shared(sizeof(layout::TextRun::SourceText));
      Texts(run.source_text->text, run.source_text->font_family);
      Geometry(run.source_text->geometry);
    }
  }

  void Runs(const std::vector<layout::TextRun>& runs) {
    Each(runs, [this](const layout::TextRun& run) { Run(run); });
  }

 private:
  void Block(std::uint64_t bytes) { total_ += bytes + kBlockOverhead; }

  std::uint64_t total_ = 0;
  std::unordered_set<const void*> seen_;
};

using Geometry = layout::TextRun::SourceGeometry;
using GlyphSequence = layout::TextRun::SourceGlyphSequence;
using SourceText = layout::TextRun::SourceText;

class EndGlyphs {
 public:
  void Runs(std::vector<layout::TextRun>& runs) {
    for (layout::TextRun& run : runs) Run(run);
  }

 private:
  void Run(layout::TextRun& run) {
    run.source_geometry = Replaced(run.source_geometry);
    if (run.source_text == nullptr) return;
    auto [at, added] = texts_.try_emplace(run.source_text.get());
    if (added) {
      if (HoldsOnlyEnds(run.source_text->geometry.get())) {
        at->second = run.source_text;
      } else {
        auto text = std::make_shared<SourceText>(*run.source_text);
        text->geometry = Replaced(text->geometry);
        at->second = std::move(text);
      }
    }
    run.source_text = at->second;
  }

  std::shared_ptr<const Geometry> Replaced(const std::shared_ptr<const Geometry>& geometry) {
    if (HoldsOnlyEnds(geometry.get())) return geometry;
    auto [at, added] = geometries_.try_emplace(geometry.get());
    if (added) at->second = Compact(*geometry);
    return at->second;
  }

  // Also true of a geometry replaced before: its one record of at most two
  // glyphs names no shown bytes, which every shown string has.
  static bool HoldsOnlyEnds(const Geometry* geometry) {
    if (geometry == nullptr || geometry->glyph_sequences.empty()) return true;
    const auto& sequences = geometry->glyph_sequences;
    return sequences.size() == 1 && sequences[0] != nullptr && sequences[0]->source_bytes.empty() &&
           sequences[0]->glyphs.size() <= 2 && sequences[0]->font_program == nullptr;
  }

  static std::shared_ptr<const Geometry> Compact(const Geometry& geometry) {
    const auto [first, last] = docx::FindEndGlyphs(geometry);
    auto compact = std::make_shared<Geometry>(geometry);
    compact->glyph_sequences.clear();
    if (first != nullptr) {
      auto ends = std::make_shared<GlyphSequence>();
      ends->glyphs.push_back(Origin(*first));
      if (last != first) ends->glyphs.push_back(Origin(*last));
      compact->glyph_sequences.push_back(std::move(ends));
    }
    compact->glyph_sequences.shrink_to_fit();
    return compact;
  }

  static layout::SourceGlyph Origin(const layout::SourceGlyph& glyph) {
    layout::SourceGlyph origin;
    origin.x = glyph.x;
    origin.y = glyph.y;
    return origin;
  }

  std::unordered_map<const Geometry*, std::shared_ptr<const Geometry>> geometries_;
  std::unordered_map<const SourceText*, std::shared_ptr<const SourceText>> texts_;
};

}  // namespace

void KeepOnlyEndGlyphs(layout::Page& page) {
  EndGlyphs ends;
  ends.Runs(page.text_runs);
  for (layout::Paragraph& paragraph : page.paragraphs) {
    ends.Runs(paragraph.label_runs);
    ends.Runs(paragraph.runs);
  }
  for (layout::LayoutTable& table : page.tables) {
    for (layout::LayoutTableCell& cell : table.cells) ends.Runs(cell.runs);
  }
}

std::uint64_t EstimateHeldLayoutBytes(const layout::Page& page) {
  HeldBytes held;
  held.Shared(sizeof(layout::Page));
  held.Each(page.outline_graphic_decisions, [&](const layout::OutlineGraphicDecision& decision) {
    held.Texts(decision.mode, decision.reason);
  });
  if (page.page_label) held.Text(page.page_label->prefix);
  held.Each(page.shapes, [&](const layout::Shape& shape) { held.Shape(shape); });
  held.Each(page.images, [&](const layout::Image& image) { held.Image(image); });
  held.Each(page.link_regions, [&](const layout::LinkRegion& link) {
    held.Texts(link.uri, link.target);
    held.Storage(link.quad_points);
  });
  held.Each(page.attachments, [&](const layout::LayoutAttachment& attachment) {
    held.Storage(attachment.file_bytes);
    held.Texts(attachment.file_name, attachment.media_type, attachment.description);
  });
  held.Each(page.bookmarks, [&](const layout::BookmarkAnchor& bookmark) { held.Texts(bookmark.name, bookmark.title); });
  held.Runs(page.text_runs);
  held.Each(page.tables, [&](const layout::LayoutTable& table) {
    held.Storage(table.column_widths);
    held.Storage(table.row_heights);
    held.Bits(table.header_rows);
    held.Each(table.cells, [&](const layout::LayoutTableCell& cell) {
      held.Runs(cell.runs);
      for (const layout::CellBorder* border :
           {&cell.top_border, &cell.right_border, &cell.bottom_border, &cell.left_border}) {
        held.Storage(border->dash);
      }
    });
  });
  held.Each(page.paragraphs, [&](const layout::Paragraph& paragraph) {
    const layout::ListMarkerStyle& marker = paragraph.marker_style;
    held.Texts(paragraph.role, marker.prefix, marker.suffix, marker.marker_text, marker.font_family);
    held.Runs(paragraph.label_runs);
    held.Runs(paragraph.runs);
    held.Each(paragraph.inline_objects, [&](const layout::InlineObject& object) {
      if (held.FirstVisit(object.image.get())) {
        held.Shared(sizeof(layout::Image));
        held.Image(*object.image);
      }
      held.SharedShape(object.shape);
    });
  });
  held.Each(page.embedded_fonts, [&](const layout::EmbeddedFont& font) { held.Text(font.name); });
  held.Each(page.warnings, [&](const std::string& warning) { held.Text(warning); });
  return held.total();
}

}  // namespace nxpdf::pdf_to_docx
