/*
 * Slims a laid-out page down to the glyph data still needed after layout, and estimates how many
 * bytes the pages and the plans made from them hold. KeepOnlyEndGlyphs rewrites a page's runs in
 * place, swapping shared geometry and source text records for small copies.
 * EstimateHeldLayoutBytes measures a single page, while EstimatePlannedDocumentBytes measures what
 * planning has added for the whole document, so the two figures can go into one reservation. Both
 * walks feed a docx::HeldBytes counter, and the second uses its record of visited pointers to
 * count a shared record once.
 */
#include "core/held_layout.h"

#include <algorithm>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "docx/fonts/painted_faces.h"
#include "docx/fonts/run_word_state.h"
#include "docx/fonts/word_optical_cell.h"
#include "docx/planning/natural/held_bytes.h"
#include "docx/write/text_direction.h"

namespace nxpdf::pdf_to_docx {

namespace {

using Geometry = layout::TextRun::SourceGeometry;
using GlyphSequence = layout::TextRun::SourceGlyphSequence;
using SourceText = layout::TextRun::SourceText;

// Works through one page's runs and keeps sharing intact: the maps lead from an old record to its
// replacement, so runs that shared a geometry share the small one. Raw pointers can serve as keys
// because a record still to be visited is kept alive by its own run; an address freed on the way
// can be reused by a replacement, but not by a record still waiting.
class EndGlyphs {
 public:
  // Without right-to-left text on the page no glyph is read again, but those
  // of a clipped run (below).
  explicit EndGlyphs(bool keep) : keep_(keep) {}

  void Runs(std::vector<layout::TextRun>& runs) {
    for (layout::TextRun& run : runs) Run(run);
  }

 private:
  // The records are const and may also belong to a run skipped here, so this run is pointed at a
  // replacement and the old record is left unchanged.
  void Run(layout::TextRun& run) {
    // A right-to-left run keeps all its glyphs: the writer puts it in reading
    // order glyph by glyph, each glyph's own text kept whole.
    if (docx::HasRightToLeftText(run.text)) return;
    // A clipped run that must keep its glyph geometry is held to its clip
    // again when the page is planned, glyph by glyph (its end blanks paint
    // nothing and may pass the clip): its glyphs stay, so the plan is the
    // one the layout made.
    if (ClipTestReadsGlyphs(run)) return;
    // The run and its source text may point to the same geometry; both go through Replaced and so
    // end with the same small one.
    run.source_geometry = Replaced(run.source_geometry);
    if (run.source_text == nullptr) return;
    // A new entry starts as a null pointer and is filled at once, so later runs with the same text
    // take the stored result without another copy.
    auto [at, added] = texts_.try_emplace(run.source_text.get());
    if (added) {
      // A text whose geometry is null or already small keeps its own record, as a copy would free
      // nothing.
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

  // All the conditions must hold: a run with a clip rectangle and also an ink box, for instance,
  // gives false and is trimmed.
  static bool ClipTestReadsGlyphs(const layout::TextRun& run) {
    const Geometry* geometry = run.source_geometry.get();
    return run.glyph_exact && geometry != nullptr && geometry->has_clip_rectangle && !geometry->has_ink_box &&
           !geometry->glyph_sequences.empty();
  }

  std::shared_ptr<const Geometry> Replaced(const std::shared_ptr<const Geometry>& geometry) {
    // Null leaves here too, which lets Compact dereference its argument. Handing back the same
    // pointer also makes a second pass over a trimmed page change nothing.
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
    // A shown string of two glyphs is still replaced, because its bytes and font program would
    // otherwise stay held. So are two sequences of one glyph each, which become one record of at
    // most two glyphs.
    return sequences.size() == 1 && sequences[0] != nullptr && sequences[0]->source_bytes.empty() &&
           sequences[0]->glyphs.size() <= 2 && sequences[0]->font_program == nullptr;
  }

  // Copying the whole geometry first carries over its other fields, such as the clip rectangle and
  // ink box flags. The copy takes pointers to the sequences, not their glyphs, and clearing its
  // list leaves the original's end glyphs readable. A geometry of 40 glyphs ends with one sequence
  // of 2, or with no sequence when keep_ is false.
  std::shared_ptr<const Geometry> Compact(const Geometry& geometry) const {
    const auto [first, last] = docx::FindEndGlyphs(geometry);
    auto compact = std::make_shared<Geometry>(geometry);
    compact->glyph_sequences.clear();
    if (keep_ && first != nullptr) {
      auto ends = std::make_shared<GlyphSequence>();
      ends->glyphs.push_back(Origin(*first));
      // A lone glyph is both first and last and is stored once, so a reader of the ends must
      // accept a record of one.
      if (last != first) ends->glyphs.push_back(Origin(*last));
      compact->glyph_sequences.push_back(std::move(ends));
    }
    // clear() keeps the capacity, which would still have a slot for each old sequence.
    compact->glyph_sequences.shrink_to_fit();
    return compact;
  }

  // Only the position is carried over; the other fields keep their defaults and cannot be read
  // back from a trimmed run.
  static layout::SourceGlyph Origin(const layout::SourceGlyph& glyph) {
    layout::SourceGlyph origin;
    origin.x = glyph.x;
    origin.y = glyph.y;
    return origin;
  }

  bool keep_;
  std::unordered_map<const Geometry*, std::shared_ptr<const Geometry>> geometries_;
  std::unordered_map<const SourceText*, std::shared_ptr<const SourceText>> texts_;
};

}  // namespace

namespace {

// Span text counts here as well as the run's own, so right-to-left text found only in a span still
// makes the page keep its end glyphs.
bool HoldsRightToLeftText(const std::vector<layout::TextRun>& runs) {
  return std::any_of(runs.begin(), runs.end(), [](const layout::TextRun& run) {
    return docx::HasRightToLeftText(run.text) ||
           std::any_of(run.rich_text_spans.begin(), run.rich_text_spans.end(),
                       [](const layout::RichTextSpan& span) { return docx::HasRightToLeftText(span.text); });
  });
}

// Visits the same run lists as KeepOnlyEndGlyphs. A list added there but not here could lose its
// end glyphs although it holds right-to-left text.
bool HoldsRightToLeftText(const layout::Page& page) {
  if (HoldsRightToLeftText(page.text_runs)) return true;
  for (const layout::Paragraph& paragraph : page.paragraphs) {
    if (HoldsRightToLeftText(paragraph.label_runs) || HoldsRightToLeftText(paragraph.runs)) return true;
  }
  for (const layout::LayoutTable& table : page.tables) {
    for (const layout::LayoutTableCell& cell : table.cells) {
      if (HoldsRightToLeftText(cell.runs)) return true;
    }
  }
  return false;
}

}  // namespace

// The choice is made once for the page: a left-to-right run keeps its end glyphs when any other
// run on the page is right-to-left. One EndGlyphs serves all the lists, so a record shared between
// a page run and a paragraph run is replaced once.
void KeepOnlyEndGlyphs(layout::Page& page) {
  EndGlyphs ends(HoldsRightToLeftText(page));
  ends.Runs(page.text_runs);
  for (layout::Paragraph& paragraph : page.paragraphs) {
    ends.Runs(paragraph.label_runs);
    ends.Runs(paragraph.runs);
  }
  for (layout::LayoutTable& table : page.tables) {
    for (layout::LayoutTableCell& cell : table.cells) ends.Runs(cell.runs);
  }
}

// Measures the page as it stands, so after KeepOnlyEndGlyphs it sees the trimmed records. The
// callbacks add what hangs off each element, such as texts and vectors; a new field of that kind
// has to be added here or the memory budget will not see it.
std::uint64_t EstimateHeldLayoutBytes(const layout::Page& page) {
  docx::HeldBytes held;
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
      // The list holds pointers because a list of borders would copy each one, dash vector
      // included, just to measure it.
      for (const layout::CellBorder* border :
           {&cell.top_border, &cell.right_border, &cell.bottom_border, &cell.left_border}) {
        held.Storage(border->dash);
      }
    });
  });
  held.Each(page.paragraphs, [&](const layout::Paragraph& paragraph) { held.Paragraph(paragraph); });
  held.Each(page.embedded_fonts, [&](const layout::EmbeddedFont& font) { held.Text(font.name); });
  held.Each(page.warnings, [&](const std::string& warning) { held.Text(warning); });
  return held.total();
}

namespace {

// The planner's records beside the pages' (HeldBytes counts the pages'
// own); every shared record once.
class PlannedBytes {
 public:
  std::uint64_t total() const { return held_.total(); }

  void States(const std::vector<layout::TextRun>& runs) {
    for (const layout::TextRun& run : runs) State(run);
  }

  // Adds only the planner state attached to the runs; their texts and geometry belong to the
  // page's own estimate and would be counted twice here.
  void PageStates(const layout::Page& page) {
    States(page.text_runs);
    for (const layout::Paragraph& paragraph : page.paragraphs) {
      States(paragraph.label_runs);
      States(paragraph.runs);
    }
    for (const layout::LayoutTable& table : page.tables) {
      for (const layout::LayoutTableCell& cell : table.cells) States(cell.runs);
    }
  }

  void FlowPlan(const docx::PageFlowPlan& plan) {
    Flow(plan.flow);
    held_.Each(plan.paragraphReasons, [this](const std::string& reason) { held_.Text(reason); });
    held_.Storage(plan.paragraphMarginRoles);
    held_.Storage(plan.shapeMarginRoles);
    held_.Storage(plan.linkMarginRoles);
    held_.Storage(plan.pageDecorations);
    held_.Storage(plan.omittedWhiteCanvasShapes);
    held_.Each(plan.textReasons, [this](const std::string& reason) { held_.Text(reason); });
    held_.Each(plan.tableReasons, [this](const std::string& reason) { held_.Text(reason); });
    held_.Bits(plan.nativeImages);
    held_.Storage(plan.nativeBlocks);
    held_.Bits(plan.nativeLinks);
    held_.Storage(plan.nativeReadingOrder);
    held_.Each(plan.paragraphFeedback, [this](const std::optional<docx::StoryParagraphGeometry>& geometry) {
      if (geometry) Geometry(*geometry);
    });
    held_.Each(plan.nativeGraphicGroups, [this](const docx::NativeGraphicGroup& group) {
      held_.Storage(group.shapes);
      held_.Storage(group.paragraphs);
    });
  }

  void Flow(const docx::DocumentFlow& flow) {
    held_.Storage(flow.column_widths);
    held_.Storage(flow.column_gaps);
    held_.Storage(flow.section_tops);
    held_.Storage(flow.page_breaks);
    held_.Each(flow.text_containers, [this](const std::vector<docx::StoryParagraph>& container) {
      held_.Each(container, [this](const docx::StoryParagraph& entry) {
        // A paragraph borrowed from its page is the page's to count.
        if (entry.paragraph.owned()) {
          // An owned paragraph is a separate object, so its own size is added before its contents.
          held_.Block(sizeof(layout::Paragraph));
          Paragraph(*entry.paragraph);
        }
        // Geometry is counted for borrowed paragraphs too, since it belongs to the flow entry and
        // not to the page.
        if (entry.geometry) Geometry(*entry.geometry);
      });
    });
    held_.Storage(flow.flow_order);
  }

  void MarginStory(const docx::MarginStory& story) {
    held_.Storage(story.decorations);
    held_.Each(story.runs, [this](const layout::TextRun& run) { Run(run); });
    held_.Each(story.paragraphs, [this](const layout::Paragraph& paragraph) { Paragraph(paragraph); });
    held_.Each(story.shapes, [this](const layout::Shape& shape) { held_.Shape(shape); });
    held_.Each(story.links, [this](const layout::LinkRegion& link) {
      held_.Texts(link.uri, link.target);
      held_.Storage(link.quad_points);
    });
    if (story.folio) Paragraph(*story.folio);
    held_.Each(story.repeated_runs, [this](const docx::RepeatedMarginRun& repeated) {
      Run(repeated.run);
      held_.Texts(repeated.prefix, repeated.middle, repeated.suffix);
    });
  }

  // Lets the caller add document-level vectors to the same counter, so that they join the same
  // total.
  docx::HeldBytes& held() { return held_; }

 private:
  // A copy of a page run: its own texts and vectors, and its planner state.
  void Run(const layout::TextRun& run) {
    held_.Run(run);
    State(run);
  }

  void Paragraph(const layout::Paragraph& paragraph) {
    held_.Paragraph(paragraph);
    States(paragraph.label_runs);
    States(paragraph.runs);
  }

  void Geometry(const docx::StoryParagraphGeometry& geometry) {
    held_.Each(geometry.line_pieces, [this](const layout::Paragraph& piece) { Paragraph(piece); });
    held_.Storage(geometry.line_tops);
    held_.Storage(geometry.line_horizontal_corrections);
  }

  // States are told apart by address. When a page run and its copy in a header share one state,
  // the copy's texts are added again but the state is not.
  void State(const layout::TextRun& run) {
    if (run.planner_state == nullptr || !held_.FirstVisit(run.planner_state.get())) return;
    held_.Shared(sizeof(docx::RunWordState));
    const docx::RunWordState& state = docx::WordState(run);
    Advances(state.target_advances);
    if (held_.FirstVisit(state.optical_cell.get())) held_.Shared(sizeof(docx::WordOpticalCell));
    // The face is read only on its first visit, so one shared by several states is added once;
    // this relies on FirstVisit answering false for a null pointer.
    if (held_.FirstVisit(state.painted_face.get())) {
      held_.Shared(sizeof(docx::WordPaintedFace));
      held_.Texts(state.painted_face->source_family, state.painted_face->target_family, state.painted_face->text);
      Advances(state.painted_face->target_advances);
    }
  }

  // Counts the vector object and its elements, once for all the states and faces that share it.
  void Advances(const std::shared_ptr<const std::vector<double>>& advances) {
    if (!held_.FirstVisit(advances.get())) return;
    held_.Shared(sizeof(std::vector<double>));
    held_.Storage(*advances);
  }

  docx::HeldBytes held_{true};
};

}  // namespace

// Meant to run after the planning passes, whose results it reads. The page contents are left out,
// so the result can be added to the per-page estimates. A further story or flow in the document
// needs its own call here.
std::uint64_t EstimatePlannedDocumentBytes(const docx::Document& document) {
  PlannedBytes planned;
  for (const layout::Page& page : document.pages) planned.PageStates(page);
  planned.held().Storage(document.page_flow_plans);
  for (const docx::PageFlowPlan& plan : document.page_flow_plans) planned.FlowPlan(plan);
  planned.Flow(document.document_flow);
  planned.MarginStory(document.header_story);
  planned.MarginStory(document.footer_story);
  planned.MarginStory(document.even_header_story);
  planned.held().Each(document.run_bands, [&](const layout::PageRunBands& bands) {
    planned.held().Storage(bands.bands);
  });
  return planned.total();
}

}  // namespace nxpdf::pdf_to_docx
