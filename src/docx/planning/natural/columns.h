// Column geometry of a flow and the recognition of table-of-contents lines
// (label, leader of at least eight dots, page number at the right).
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <utility>

#include "docx/model/document_flow.h"
#include "layout/page.h"

namespace nxpdf::docx {

// Left edge, width and following gap of a section column. A column at or
// past the count is taken as the last column, since some callers hand in the
// raw column of a paragraph.
double GetColumnLeft(const DocumentFlow& flow, std::uint64_t column);
double GetColumnWidth(const DocumentFlow& flow, std::uint64_t column);
double GetColumnGap(const DocumentFlow& flow, std::uint64_t column);

// The indent from `left_edge` of a flowing table `width` points wide whose
// source left edge is `left`, within a band `room` points wide: the source
// place when the table fits there, else moved left as far as it must to end
// within the band, never before the band's left edge. Not finite measures
// give 0.
double FitTableIndent(double left, double width, double left_edge, double room);

enum LeaderKind : std::int32_t {
  kLeaderDot = 0,
  kLeaderHyphen = 1,
  kLeaderUnderscore = 2,
  kLeaderHeavy = 3,
  kLeaderMiddleDot = 4,
};

struct ContentsEntry {
  std::uint64_t leader_run = 0;     // run in which the leader starts
  std::uint64_t leader_offset = 0;  // byte offset of its first character
  std::uint64_t number_run = 0;     // run in which the page number starts
  std::uint64_t number_offset = 0;  // byte offset of its first non-blank
  double number_right = 0.0;        // right edge of the number, trailing blanks excluded
  std::uint64_t level = 1;          // 1 to 9
  std::int32_t leader_kind = kLeaderDot;
};

struct LeaderCharacter {
  std::int32_t kind = kLeaderDot;
  std::uint64_t length = 1;  // UTF-8 bytes
  std::uint64_t dots = 1;
};

// The contents entry of runs first .. end - 1 of the paragraph (one line).
std::optional<ContentsEntry> DetectContentsEntry(const layout::Paragraph& paragraph, std::uint64_t first,
                                                 std::uint64_t end);
// The contents level of the paragraph's first line.
std::optional<std::uint64_t> DetectTocEntryLevel(const layout::Paragraph& paragraph);
// The contents entry of a line that becomes a right tab with a leader: none
// when the line's glyphs are kept in place anyway (without
// `keep_exact_lines`, every run's glyph positions valid).
std::optional<ContentsEntry> FindLeaderTabEntry(const layout::Paragraph& paragraph, std::uint64_t first,
                                                std::uint64_t end, bool keep_exact_lines);

std::optional<LeaderCharacter> MatchLeaderCharacter(std::string_view text, std::size_t position);
bool IsPageNumberText(std::string_view text);
std::uint64_t ComputeTocLevelFromLabel(std::string_view text);
// (run index, byte offset in that run) of an offset into the runs' joined
// text, given each run's start offset.
std::pair<std::uint64_t, std::uint64_t> MapJoinedTextOffset(std::span<const std::uint64_t> run_starts,
                                                            std::uint64_t offset);

}  // namespace nxpdf::docx
