// Small geometric and bookkeeping questions the positioned-content classifier
// asks of page elements: usable boxes, overlaps (broken geometry counts as
// overlapping, so it stays positioned), the rows of a picture, ink spans,
// labels, one-line joins, numeric markers, structure tags,
// and whether a graphic lies behind or above the text it touches.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

#include "docx/model/page_flow_plan.h"
#include "layout/box.h"
#include "layout/analysis/page_repair.h"
#include "layout/analysis/run_bands.h"
#include "layout/analysis/tables/ruled_grids.h"
#include "layout/page.h"

namespace nxpdf::docx {

bool HasValidParagraphBox(const layout::Paragraph& paragraph);
bool HasValidRunBox(const layout::TextRun& run);
bool HasValidImageBox(const layout::Image& image);
bool HasValidShapeBox(const layout::Shape& shape);
using layout::IsValidBox;
// Both boxes overlap by more than 0.5 pt on both axes.
bool BoxesOverlap(double ax, double ay, double aw, double ah, double bx, double by, double bw, double bh);
// [y1, y1 + h1] and [y2, y2 + h2] overlap by more than 0.5 pt.
bool ExtentsShare(double y1, double h1, double y2, double h2);

bool ParagraphBoxesMayIntersect(const layout::Paragraph& a, const layout::Paragraph& b);
bool RunBoxesMayIntersect(const layout::TextRun& a, const layout::TextRun& b);

bool AnyLinkOverlapsImageRows(std::span<const layout::LinkRegion> links, const layout::Image& image);
bool AnyOtherImageOverlapsImageRows(std::span<const layout::Image> images, const layout::Image& image);
bool AnyParagraphOverlapsImageRows(std::span<const layout::Paragraph> paragraphs, const layout::Image& image);
bool AnyPaintedShapeOverlapsImageRows(std::span<const layout::Shape> shapes, const layout::Image& image);

bool HasParagraphBlockAboveImage(std::span<const NativeBlock> blocks, const layout::Page& page,
                                 const layout::Image& image);
bool HasParagraphBlockBelowImage(std::span<const NativeBlock> blocks, const layout::Page& page,
                                 const layout::Image& image);

// (left, right) of the runs' ink; (+inf, -inf) without runs.
std::pair<double, double> ParagraphInkSpanX(const layout::Paragraph& paragraph);
// (top, bottom) of the ink of the runs without an explicit baseline; empty
// when one of them lacks a finite glyph ink box or none contributed.
std::optional<std::pair<double, double>> ParagraphInkSpanY(const layout::Paragraph& paragraph);

bool IsLabelBesideText(const layout::Page& page, const layout::Paragraph& a, const layout::Paragraph& b);
bool CanJoinSingleLineParagraphs(const layout::Paragraph& a, const layout::Paragraph& b, const layout::Page& page,
                                 const layout::PageRunBands& bands);

bool IsShiftedNumericMarker(const layout::Paragraph& paragraph);

// Bytes outside 0x80..0xBF: the code points of well-formed UTF-8.
std::uint64_t CountUtf8LeadBytes(std::string_view text);
// Every structure tag of the run is one the classifier understands.
bool HasResolvedStructureTags(const layout::TextRun& run);
// Removes, keeping the order of the rest, every paragraph or table block
// whose element has a reason; `position` numbers the examined blocks, and a
// removed block numbered below `leading` lowers the flow's leading count.
// Returns the new end; the caller erases the rest.
std::vector<NativeBlock>::iterator DropPositionedBlocks(std::vector<NativeBlock>& blocks, std::uint64_t& position,
                                                        std::uint64_t leading, PageFlowPlan& plan);

bool IsRunOverlappedByImage(const layout::Image& image, const layout::TextRun& run);
bool IsRunOverlappedByShape(const layout::Shape& shape, const layout::TextRun& run);
bool IsParagraphOverlappedByImage(const layout::Image& image, const layout::Paragraph& paragraph);
bool IsParagraphOverlappedByShape(const layout::Shape& shape, const layout::Paragraph& paragraph);
bool IsImageBehindParagraph(const layout::Image& image, const layout::Paragraph& paragraph);
bool IsShapeBehindParagraph(const layout::Shape& shape, const layout::Paragraph& paragraph);
bool IsImageBehindTable(const layout::Image& image, const layout::LayoutTable& table);
bool IsShapeBehindTable(const layout::Shape& shape, const layout::LayoutTable& table);
bool IsImageAboveAllText(const layout::Image& image, const layout::Page& page);

// Rules on all four sides, each within 50 pt, joined into one box around the
// paragraph.
bool IsInsideRuledBox(const layout::Paragraph& paragraph, const std::vector<layout::RuleSegment>& segments);
// Half or more of the text bytes are set in a monospaced family.
bool IsMostlyMonospace(const layout::Paragraph& paragraph);

}  // namespace nxpdf::docx
