/*
 * Answers where a flow's columns lie and whether one line of runs reads as label, leader and page
 * number. The geometry functions share one clamped column index and fall back to uniform measures
 * when the flow's own column lists are not valid. Recognition tries the line's joined text first
 * and whole runs second; both forms want more than seven dots of one kind and text that passes as
 * a page number. Offsets found in joined text are mapped back to a run and a byte within it, so an
 * entry can be applied to the paragraph's runs.
 */
#include "docx/planning/natural/columns.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <string>

#include "docx/measure/paragraph_lines.h"
#include "docx/measure/word_spacing.h"

namespace nxpdf::docx {

namespace {

// A column past the count stands for the last column: callers hand in a
// paragraph's raw column, and the lists hold one entry per column.
std::uint64_t ClampColumn(const DocumentFlow& flow, std::uint64_t column) {
  return flow.column_count == 0 ? 0 : std::min(column, flow.column_count - 1);
}

// Blanks here are the ASCII space and the bytes 9 to 13.
bool IsBlankByte(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// One spelling of a leader character: its UTF-8 bytes, the kind it counts as, and how many dots it
// stands for.
struct LeaderForm {
  std::string_view bytes;
  std::int32_t kind;
  std::uint64_t dots;
};

// No spelling is a prefix of another, so the order of the rows does not matter. U+2025 draws two
// dots in one character, so four of them already reach the eight a leader needs.
constexpr std::array<LeaderForm, 10> kLeaders = {{
    {".", kLeaderDot, 1},
    {"\xE2\x80\xA4", kLeaderDot, 1},  // U+2024
    {"\xE2\x80\xA5", kLeaderDot, 2},  // U+2025
    {"-", kLeaderHyphen, 1},
    {"\xE2\x80\x90", kLeaderHyphen, 1},  // U+2010
    {"\xE2\x80\x91", kLeaderHyphen, 1},  // U+2011
    {"_", kLeaderUnderscore, 1},
    {"\xE2\x80\x94", kLeaderHeavy, 1},  // U+2014
    {"\xE2\x94\x81", kLeaderHeavy, 1},  // U+2501
    {"\xC2\xB7", kLeaderMiddleDot, 1},  // U+00B7
}};

// Dashes a page number may hold: U+2010..U+2014 and U+2212.
constexpr std::array<std::string_view, 6> kNumberDashes = {"\xE2\x80\x90", "\xE2\x80\x91", "\xE2\x80\x92",
                                                           "\xE2\x80\x93", "\xE2\x80\x94", "\xE2\x88\x92"};

// The state of one scan. A clear `kind` means that the span held nothing but blanks, or nothing at
// all, and then `dots` is 0.
struct LeaderRead {
  std::size_t end = 0;
  std::uint64_t dots = 0;
  std::optional<std::int32_t> kind;  // of the first leader character met
};

// Reads blanks and leader characters of the first kind met from `start`.
LeaderRead ReadLeader(std::string_view text, std::size_t start) {
  LeaderRead read;
  read.end = start;
  while (read.end < text.size()) {
    // Blanks are passed over without counting, so spaced dots add up as one leader, and blanks on
    // either side belong to the span.
    if (IsBlankByte(text[read.end])) {
      ++read.end;
      continue;
    }
    const auto leader = MatchLeaderCharacter(text, read.end);
    if (!leader) break;
    if (!read.kind) read.kind = leader->kind;
    // A leader character of another kind ends the span before its bytes are consumed, so the next
    // scan can begin with it.
    if (leader->kind != *read.kind) break;
    read.dots += leader->dots;
    read.end += leader->length;
  }
  return read;
}

// Dots of a text made only of blanks and leader characters of one kind, with
// at least one of them; nothing otherwise.
std::optional<std::pair<std::int32_t, std::uint64_t>> LeaderOnlyText(std::string_view text) {
  const LeaderRead read = ReadLeader(text, 0);
  // Stopping short of the end means that some other character or a second kind was met; a text of
  // blanks alone has no kind and fails too.
  if (read.end != text.size() || !read.kind) return std::nullopt;
  return std::pair{*read.kind, read.dots};
}

// Right edge of the page number that ends run `run`, its trailing `blanks`
// bytes excluded.
double NumberRightEdge(const layout::TextRun& run, std::size_t blanks) {
  double trailing = 0.0;
  // The width recorded in the source is preferred; without a positive one, the blanks are
  // estimated as that many space advances of this run.
  if (run.source_geometry && run.source_geometry->trailing_whitespace_width > 0.0) {
    trailing = run.source_geometry->trailing_whitespace_width;
  } else {
    trailing = EstimateRunSpaceAdvance(run) * static_cast<double>(blanks);
  }
  return run.left + std::max(run.width, 0.0) - trailing;
}

bool HasNonBlank(std::string_view text) { return std::ranges::any_of(text, [](char c) { return !IsBlankByte(c); }); }

// Searches the joined text, so label, leader and number may share runs or be split anywhere
// between them. Each span of blanks and leader characters is read whole; the first that has enough
// dots, a label before it and a page number after it gives the entry.
std::optional<ContentsEntry> DetectSingleLineForm(const layout::Paragraph& paragraph, std::uint64_t first,
                                                  std::uint64_t end) {
  std::string joined;
  std::vector<std::uint64_t> starts;
  for (std::uint64_t i = first; i < end; ++i) {
    starts.push_back(joined.size());
    joined += paragraph.runs[i].text;
  }
  const std::string_view text = joined;
  // Ends up just past the last non-blank byte, so blanks that close the line are not taken as part
  // of the number.
  std::size_t last = text.size();
  while (last > 0 && IsBlankByte(text[last - 1])) --last;

  std::size_t at = 0;
  while (at < text.size()) {
    if (!IsBlankByte(text[at]) && !MatchLeaderCharacter(text, at)) {
      ++at;
      continue;
    }
    const LeaderRead read = ReadLeader(text, at);
    // The dot count keeps the stops in "1.2 Scope" from passing as a leader. In "Intro ........ 5"
    // the span starts at the blank at 5 and ends at 15 with 8 dots, leaving "5" as the number.
    if (read.dots > 7 && read.end < last) {
      const std::string_view label = text.substr(0, at);
      const std::string_view number = text.substr(read.end, last - read.end);
      if (HasNonBlank(label) && IsPageNumberText(number)) {
        const auto [number_end_run, number_end_offset] = MapJoinedTextOffset(starts, last - 1);
        const layout::TextRun& holder = paragraph.runs[first + number_end_run];
        // The bytes of this run behind the number's last byte. Later runs hold blanks alone and
        // add nothing to the number's edge.
        const std::size_t blanks = holder.text.size() - number_end_offset - 1;
        const double right = NumberRightEdge(holder, blanks);
        // An edge at or before the run's left would leave the number no width, so such a span
        // gives no entry.
        if (std::isfinite(right) && right > holder.left) {
          const auto [leader_run, leader_offset] = MapJoinedTextOffset(starts, at);
          const auto [number_run, number_offset] = MapJoinedTextOffset(starts, read.end);
          return ContentsEntry{first + leader_run, leader_offset, first + number_run, number_offset,
                               right, ComputeTocLevelFromLabel(label), *read.kind};
        }
      }
    }
    // A span that starts on a blank or leader character takes in at least that character, so the
    // search moves forward each time.
    at = read.end;
  }
  return std::nullopt;
}

// Expects the leader to fill whole runs of its own. Adjoining runs of the same kind are summed, so
// eight runs of one dot count like one run of eight; runs on both sides have to remain for label
// and number.
std::optional<ContentsEntry> DetectSeparateRunForm(const layout::Paragraph& paragraph, std::uint64_t first,
                                                   std::uint64_t end) {
  const auto& runs = paragraph.runs;
  std::uint64_t r = first;
  while (r < end) {
    const auto leader = LeaderOnlyText(runs[r].text);
    if (!leader) {
      ++r;
      continue;
    }
    std::uint64_t dots = leader->second;
    std::uint64_t after = r + 1;
    while (after < end) {
      const auto more = LeaderOnlyText(runs[after].text);
      if (!more || more->first != leader->first) break;
      dots += more->second;
      ++after;
    }
    if (dots > 7 && r != first && after != end) {
      std::string label;
      for (std::uint64_t i = first; i < r; ++i) label += runs[i].text;
      std::string number;
      for (std::uint64_t i = after; i < end; ++i) number += runs[i].text;
      const layout::TextRun& last = runs[end - 1];
      std::size_t blanks = 0;
      while (blanks < last.text.size() && IsBlankByte(last.text[last.text.size() - 1 - blanks])) ++blanks;
      const double right = NumberRightEdge(last, blanks);
      if (IsPageNumberText(number) && std::isfinite(right) && right > last.left) {
        const std::string_view number_run = runs[after].text;
        // The number's offset points at its first visible byte, not at blanks that open its run.
        std::uint64_t leading = 0;
        while (leading < number_run.size() && IsBlankByte(number_run[leading])) ++leading;
        return ContentsEntry{r, 0, after, leading, right, ComputeTocLevelFromLabel(label), leader->first};
      }
    }
    // The runs up to `after` are already judged as one leader, so the search resumes behind them.
    r = after;
  }
  return std::nullopt;
}

}  // namespace

// Sums the widths and gaps of the columns before this one. With a left margin of 72, a first
// column of 200 and a gap of 20, column 1 starts at 292.
double GetColumnLeft(const DocumentFlow& flow, std::uint64_t column) {
  const std::uint64_t n = ClampColumn(flow, column);
  if (!IsValidColumnLayout(flow)) {
    return flow.left_margin + static_cast<double>(n) * (flow.column_width + flow.column_gap);
  }
  double left = flow.left_margin;
  for (std::uint64_t k = 0; k < n; ++k) left += flow.column_widths[k] + flow.column_gaps[k];
  return left;
}

double GetColumnWidth(const DocumentFlow& flow, std::uint64_t column) {
  if (!IsValidColumnLayout(flow)) return flow.column_width;
  return flow.column_widths[ClampColumn(flow, column)];
}

double FitTableIndent(double left, double width, double left_edge, double room) {
  const double indent = left - left_edge;
  if (!std::isfinite(indent) || !std::isfinite(width) || !std::isfinite(room)) return 0.0;
  // Word lays a fixed table out at its grid's width whatever the page, so a
  // table kept at its source place past the band runs off the page's edge.
  return std::clamp(indent, 0.0, std::max(room - width, 0.0));
}

// Nothing follows the last column, so its gap is 0; a flow with no columns gets the same answer.
double GetColumnGap(const DocumentFlow& flow, std::uint64_t column) {
  const std::uint64_t n = ClampColumn(flow, column);
  if (n + 1 >= flow.column_count) return 0.0;
  if (IsValidColumnLayout(flow)) return flow.column_gaps[n];
  return std::max(flow.column_gap, 0.0);
}

// An empty range, or one that runs past the paragraph's runs, is refused here, which lets both
// forms index the runs without checks of their own.
std::optional<ContentsEntry> DetectContentsEntry(const layout::Paragraph& paragraph, std::uint64_t first,
                                                 std::uint64_t end) {
  if (first >= end || paragraph.runs.size() < end) return std::nullopt;
  if (auto entry = DetectSingleLineForm(paragraph, first, end)) return entry;
  return DetectSeparateRunForm(paragraph, first, end);
}

std::optional<std::uint64_t> DetectTocEntryLevel(const layout::Paragraph& paragraph) {
  // A later line that looks like an entry does not count: a label that wraps before its leader
  // gives no level.
  const std::vector<PhysicalLine> lines = SplitRunsIntoLines(std::span<const layout::TextRun>(paragraph.runs));
  if (lines.empty()) return std::nullopt;
  const auto entry = DetectContentsEntry(paragraph, lines.front().first, lines.front().end);
  if (!entry) return std::nullopt;
  return entry->level;
}

std::optional<ContentsEntry> FindLeaderTabEntry(const layout::Paragraph& paragraph, std::uint64_t first,
                                                std::uint64_t end, bool keep_exact_lines) {
  auto entry = DetectContentsEntry(paragraph, first, end);
  if (!entry) return std::nullopt;
  // The range can be cut out unchecked because a found entry proves that it lies within the runs.
  const auto line = std::span<const layout::TextRun>(paragraph.runs).subspan(first, end - first);
  if (!keep_exact_lines && ValidateSpanGlyphPositions(line)) return std::nullopt;
  return entry;
}

std::optional<LeaderCharacter> MatchLeaderCharacter(std::string_view text, std::size_t position) {
  if (position >= text.size()) return std::nullopt;
  const std::string_view rest = text.substr(position);
  for (const LeaderForm& form : kLeaders) {
    if (rest.starts_with(form.bytes)) return LeaderCharacter{form.kind, form.bytes.size(), form.dots};
  }
  return std::nullopt;
}

// Weighs non-blank characters. "12", "A-3" and "xiv" pass; "Part" has four letters, no digit and
// is not roman, so it fails. Letters outside ASCII fail at once.
bool IsPageNumberText(std::string_view text) {
  std::size_t count = 0;
  std::size_t letters = 0;
  bool digit = false;
  bool roman = true;
  std::size_t at = 0;
  while (at < text.size()) {
    const char c = text[at];
    if (IsBlankByte(c)) {
      ++at;
      continue;
    }
    // A dash of three bytes counts as one character here, since the dash branch skips all its
    // bytes together.
    if (++count > 24) return false;
    if (c >= '0' && c <= '9') {
      digit = true;
    } else if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) {
      ++letters;
      // Setting this bit lowers an ASCII letter, so "XIV" is judged like "xiv".
      const char lower = static_cast<char>(c | 0x20);
      roman = roman && std::string_view("cdilmvx").find(lower) != std::string_view::npos;
    } else if (std::string_view("(),-./:").find(c) == std::string_view::npos) {
      const std::string_view rest = text.substr(at);
      const auto dash = std::ranges::find_if(kNumberDashes, [&](std::string_view d) { return rest.starts_with(d); });
      if (dash == kNumberDashes.end()) return false;
      at += dash->size();
      continue;
    }
    ++at;
  }
  if (count == 0) return false;
  if (digit) return letters <= 4;
  // Without digits at least one letter is needed, so punctuation alone such as "(-)" is no page
  // number.
  return letters > 0 && (roman || letters <= 3);
}

// Counts the number groups that open the label: "2.3.1 Scope" gives 3.
std::uint64_t ComputeTocLevelFromLabel(std::string_view text) {
  const auto is_digit = [&](std::size_t i) { return i < text.size() && text[i] >= '0' && text[i] <= '9'; };
  std::size_t at = 0;
  while (at < text.size() && IsBlankByte(text[at])) ++at;
  std::uint64_t groups = 0;
  if (is_digit(at)) {
    groups = 1;
    while (is_digit(at)) ++at;
    // A stop counts when a digit follows it, so "3. Scope" stays at one group.
    while (at < text.size() && text[at] == '.' && is_digit(at + 1)) {
      ++groups;
      ++at;
      while (is_digit(at)) ++at;
    }
  }
  // A label without a number, such as "Preface", has no groups and becomes level 1; deeper
  // numbering than nine groups stays at 9.
  return std::clamp<std::uint64_t>(groups, 1, 9);
}

// Expects the starts in ascending order, as they arise when the runs are joined.
std::pair<std::uint64_t, std::uint64_t> MapJoinedTextOffset(std::span<const std::uint64_t> run_starts,
                                                            std::uint64_t offset) {
  if (run_starts.empty()) return {0, offset};
  // Taking the last start not beyond the offset skips empty runs: with starts 0, 5, 5 the offset 5
  // belongs to run 2, byte 0, not to the empty run 1.
  const auto after = std::upper_bound(run_starts.begin(), run_starts.end(), offset);
  const auto index = static_cast<std::uint64_t>(after == run_starts.begin() ? 0 : after - run_starts.begin() - 1);
  return {index, offset - run_starts[index]};
}

}  // namespace nxpdf::docx
