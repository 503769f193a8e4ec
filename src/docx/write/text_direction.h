// Which paragraphs and runs read right to left. The PDF carries no direction
// flag, so the paragraph and run writers decide from the language tag that
// structure analysis attached to a run and from the first strong character.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "docx/planning/natural/natural_text_run.h"
#include "layout/page.h"

namespace nxpdf::docx {

// True when the primary subtag (the text before the first "-"; "_" does not
// separate), ASCII lower-cased, is one of the two-letter right-to-left
// languages ar, fa, he, ur, ps, dv, ku, yi, ug, sd.
bool IsRightToLeftLanguage(std::string_view language);

// Direction of the first strong character of UTF-8 text: 2 right to left,
// 1 left to right, 0 when no character is strong. Decoding is lenient
// (over-long forms are read, bad sequences skipped, a truncated tail ends it).
int ClassifyTextDirection(std::string_view text);

// The first run that decides, label runs before body runs: a right-to-left
// language tag decides right to left, else the run's first strong character.
// False when no run decides.
bool IsRightToLeftParagraph(const layout::Paragraph& paragraph);

// Whether UTF-8 text holds a right-to-left character anywhere.
bool HasRightToLeftText(std::string_view text);

// A PDF paints right-to-left script in visual order, its glyphs from left to
// right, and a line's runs come in that order too. Word reads text in
// logical order and lays a right-to-left stretch out from the right, so
// painted text written as it comes reads backwards. These undo the visual
// order with the inverse Unicode bidirectional algorithm.

// The logical text of text painted in visual order, read in a right-to-left
// (or left-to-right) context: right-to-left stretches reversed, marks kept
// after their base letters, brackets mirrored, digits and left-to-right
// words kept as painted. Text the algorithm cannot read comes back as it is.
std::string VisualToLogicalText(std::string_view visual, bool right_to_left);

// The same over units that each move as a whole, keeping their own order:
// the texts of the glyphs a run painted, each glyph's text in reading order
// already (a ligature's letters, a word one glyph stands for). A unit of one
// character is read as VisualToLogicalText reads it.
std::string VisualUnitsToLogicalText(std::span<const std::string_view> units, bool right_to_left);

// The first and the last glyph of a run's shown strings, in painting order;
// both null when it shows none.
struct EndGlyphs {
  const layout::SourceGlyph* first = nullptr;
  const layout::SourceGlyph* last = nullptr;
};
EndGlyphs FindEndGlyphs(const layout::TextRun::SourceGeometry& geometry);

// The run's text (or a line of it) in reading order when that differs from
// how it is held: right-to-left text whose glyphs were painted forwards along
// the run's baseline. Nothing when the glyphs were painted backwards, when an
// author gave the text as ActualText, when it has no painted glyphs (an
// annotation's contents) or no right-to-left character.
std::optional<std::string> PaintedTextInReadingOrder(const layout::TextRun& run, std::string_view text);

// The pieces of one compiled line, painted left to right, in the order Word
// must read them in a paragraph of the given direction, each piece's text
// in reading order (PaintedTextInReadingOrder); pieces are never split, so their widths
// and fits stay theirs. A tab's stop is measured from the line's start: the
// stretches between tabs keep their painted order, each read on its own.
// Nothing when the line holds no right-to-left text, or a piece whose text
// is cut between several width runs, which keep the order they have.
std::optional<std::vector<NaturalTextRun>> LineInReadingOrder(const std::vector<NaturalTextRun>& pieces,
                                                                bool right_to_left_paragraph);

// Whether a line's pieces hold a tab. Word measures a right-to-left
// paragraph's tab stops from its start, on the right, and lays its stretches
// out from there; stops placed from the left, as a PDF line's gaps give
// them, hold only in a left-to-right paragraph, whose right-to-left runs
// still read right to left.
bool HoldsTab(const std::vector<NaturalTextRun>& pieces);
bool AnyLineHoldsTab(std::span<const NaturalLine> lines);

}  // namespace nxpdf::docx
