// What a laid-out page holds while it waits for the document passes and the
// writer, estimated from its element counts and string sizes, so that the
// conversion's memory budget can count it for as long as it is held.
#pragma once

#include <cstdint>

#include "docx/model/document.h"
#include "layout/page.h"

namespace nxpdf::pdf_to_docx {

// Bytes the page owns on the heap and in its own record: every vector's
// capacity, every string longer than the in-place buffer, each shared
// record the page reaches counted once, and a word of allocator overhead per
// block. Font programs are left out: the font resources that every page of
// the document shares own them.
std::uint64_t EstimateHeldLayoutBytes(const layout::Page& page);

// What the document passes add to the held pages while the document is
// planned: each run's planner state (counted once however many runs share
// it), the page flow plans, and the copies of page paragraphs and runs that
// the document flow and the margin stories hold.
std::uint64_t EstimatePlannedDocumentBytes(const docx::Document& document);

// After the layout passes, a run's shown strings are read again only by the
// diagnostics report (every glyph) and by the writer's check of which way
// right-to-left text was painted (the first and the last glyph origin). A
// page held without diagnostics keeps of them one record with those two
// glyphs, named by nothing else, and none at all when no text of the page
// reads right to left; each geometry is replaced once, so that a run and
// its source text still share theirs.
void KeepOnlyEndGlyphs(layout::Page& page);

}  // namespace nxpdf::pdf_to_docx
