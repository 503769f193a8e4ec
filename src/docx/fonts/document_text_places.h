// What the Word font passes share: every place of a planned document that
// holds text set in a font (the passes that rename font families or count
// font uses must agree on that list, or a family would be renamed in one
// place and not in another), and when two embedded programs are one font.
#pragma once

#include <cstddef>
#include <type_traits>

#include "docx/model/document.h"
#include "layout/page.h"

namespace nxpdf::docx {

// Whether two embedded programs are the same font: the same buffer, or
// different buffers holding the same bytes (pages often carry equal copies).
inline bool SameFontProgram(const layout::SharedProgram& a, const layout::SharedProgram& b) {
  if (a == b) return true;
  return a && b && *a == *b;
}

// Where a visited run lives; the passes treat folio runs specially.
enum class TextPlace {
  kPage,               // loose runs, paragraphs and table cells of a page
  kMarginStory,        // runs and paragraphs of the header or footer story
  kRepeatedMarginRun,  // the run of a repeated header or footer entry
  kFlow,               // a paragraph of the document's flowing story
};

// Calls `on_run(run, page, place)` for every text run and
// `on_marker(marker_style, page)` for the list marker of every paragraph with
// a list label, in this order: each page (loose runs, then every paragraph's
// runs, label runs and marker, then every table cell's runs), the header and
// then the footer story (runs, paragraphs, the folio paragraph when
// `with_folio` is set, then the repeated runs), then the paragraphs of the
// flow's text containers. `page` is the index of the page that receives the
// fonts of that text: the page itself, 0 for the margin stories, and the
// page a story paragraph records (0 when that index is out of range).
template <typename DocumentRef, typename OnRun, typename OnMarker>
void VisitDocumentText(DocumentRef& document, bool with_folio, OnRun&& on_run, OnMarker&& on_marker) {
  static_assert(std::is_same_v<std::remove_const_t<DocumentRef>, Document>);
  const auto visit_paragraph = [&](auto& paragraph, std::size_t page, TextPlace place) {
    for (auto& run : paragraph.runs) on_run(run, page, place);
    for (auto& run : paragraph.label_runs) on_run(run, page, place);
    if (paragraph.list_kind != layout::ListKind::kNone) on_marker(paragraph.marker_style, page);
  };
  for (std::size_t index = 0; index < document.pages.size(); ++index) {
    auto& page = document.pages[index];
    for (auto& run : page.text_runs) on_run(run, index, TextPlace::kPage);
    for (auto& paragraph : page.paragraphs) visit_paragraph(paragraph, index, TextPlace::kPage);
    for (auto& table : page.tables) {
      for (auto& cell : table.cells) {
        for (auto& run : cell.runs) on_run(run, index, TextPlace::kPage);
      }
    }
  }
  for (auto* story : {&document.header_story, &document.footer_story, &document.even_header_story}) {
    for (auto& run : story->runs) on_run(run, 0, TextPlace::kMarginStory);
    for (auto& paragraph : story->paragraphs) visit_paragraph(paragraph, 0, TextPlace::kMarginStory);
    if (with_folio && story->folio) visit_paragraph(*story->folio, 0, TextPlace::kMarginStory);
    for (auto& repeated : story->repeated_runs) on_run(repeated.run, 0, TextPlace::kRepeatedMarginRun);
  }
  for (auto& container : document.document_flow.text_containers) {
    for (auto& story_paragraph : container) {
      const std::size_t page = story_paragraph.page < document.pages.size() ? story_paragraph.page : 0;
      // A visitor that may change the text changes the container's own copy.
      if constexpr (std::is_const_v<DocumentRef>) {
        visit_paragraph(*story_paragraph.paragraph, page, TextPlace::kFlow);
      } else {
        visit_paragraph(story_paragraph.paragraph.Edit(), page, TextPlace::kFlow);
      }
    }
  }
}

// Calls `rename(name)` on the font name of every run, rich-text span and
// list marker at the places VisitDocumentText visits; `rename` changes the
// name in place or leaves it.
template <typename Rename>
void RenameDocumentFontFamilies(Document& document, bool with_folio, Rename&& rename) {
  VisitDocumentText(
      document, with_folio,
      [&](layout::TextRun& run, std::size_t, TextPlace) {
        rename(run.font_family);
        for (auto& span : run.rich_text_spans) rename(span.font_family);
      },
      [&](layout::ListMarkerStyle& marker, std::size_t) { rename(marker.font_family); });
}

}  // namespace nxpdf::docx
