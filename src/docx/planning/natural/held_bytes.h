// Counts what records own on the heap, as the allocator hands it out:
// every vector's capacity, every string longer than the in-place buffer,
// each shared record once, and a word of allocator overhead per block. The
// held laid-out pages and the compiled stories are counted with it, so that
// the conversion's memory budget can hold them for as long as they live.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

#include "layout/page.h"

namespace nxpdf::docx {

// What the allocator adds to each block it hands out (size header and
// rounding), on average.
constexpr std::uint64_t kBlockOverhead = 16;
// A shared record made by make_shared carries its control block with it.
constexpr std::uint64_t kSharedControlBlock = 16;

class HeldBytes {
 public:
  // `beside_pages`: the records counted are copies made from the held
  // pages, whose shared records (geometry, source text, shapes, pictures)
  // the pages own and count.
  explicit HeldBytes(bool beside_pages = false) : beside_pages_(beside_pages) {}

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
  bool FirstOwnVisit(const void* record) { return !beside_pages_ && FirstVisit(record); }

  void Shared(std::uint64_t record_size) { Block(record_size + kSharedControlBlock); }

  void Shape(const layout::Shape& shape) {
    Storage(shape.path);
    Storage(shape.dash);
    Text(shape.name);
  }

  void SharedShape(const std::shared_ptr<const layout::Shape>& shape) {
    if (!FirstOwnVisit(shape.get())) return;
    Shared(sizeof(layout::Shape));
    Shape(*shape);
  }

  void Image(const layout::Image& image) {
    Storage(image.encoded_bytes);
    Storage(image.decoded_samples);
    Texts(image.format, image.media_type, image.description);
  }

  void Geometry(const std::shared_ptr<const layout::TextRun::SourceGeometry>& geometry) {
    if (!FirstOwnVisit(geometry.get())) return;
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
    if (FirstOwnVisit(run.source_text.get())) {
      Shared(sizeof(layout::TextRun::SourceText));
      Texts(run.source_text->text, run.source_text->font_family);
      Geometry(run.source_text->geometry);
    }
  }

  void Runs(const std::vector<layout::TextRun>& runs) {
    Each(runs, [this](const layout::TextRun& run) { Run(run); });
  }

  // What the paragraph holds beyond its own record.
  void Paragraph(const layout::Paragraph& paragraph) {
    const layout::ListMarkerStyle& marker = paragraph.marker_style;
    Texts(paragraph.role, marker.prefix, marker.suffix, marker.marker_text, marker.font_family);
    Runs(paragraph.label_runs);
    Runs(paragraph.runs);
    Each(paragraph.inline_objects, [&](const layout::InlineObject& object) {
      if (FirstOwnVisit(object.image.get())) {
        Shared(sizeof(layout::Image));
        Image(*object.image);
      }
      SharedShape(object.shape);
    });
  }

  // A record reached through a shared pointer: counted once, with `visit`
  // adding what it holds, unless nothing owns it (a pointer that borrows
  // a record another holder counts).
  template <typename T, typename Visit>
  void SharedRecord(const std::shared_ptr<T>& record, Visit&& visit) {
    if (record == nullptr || record.use_count() == 0 || !FirstVisit(record.get())) return;
    Shared(sizeof(T));
    visit(*record);
  }

  // A block of `bytes` the records own (an array of their own).
  void Block(std::uint64_t bytes) { total_ += bytes + kBlockOverhead; }

 private:
  bool beside_pages_;
  std::uint64_t total_ = 0;
  std::unordered_set<const void*> seen_;
};

}  // namespace nxpdf::docx
