#include "layout/analysis/structure/untagged_lists.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <iterator>
#include <limits>
#include <set>
#include <string>
#include <string_view>
#include <utility>

#include "layout/analysis/stable_sort.h"
#include "layout/analysis/structure/list_items.h"
#include "layout/analysis/text_lines.h"

namespace nxpdf::layout {

namespace {

// Two items of a label and a text each.
constexpr std::size_t kFewestPageRuns = 4;
constexpr std::size_t kFewestListItems = 2;
constexpr std::uint32_t kMostItemLines = 8;
constexpr double kObjectInset = 0.5;
constexpr double kSameLeftTolerance = 0.5;
constexpr double kLineTopTolerance = 0.75;
constexpr double kMinLabelGap = 4.0;
constexpr double kMaxLabelGap = 72.0;

// Label tolerance of two consecutive items or lines: max(0.3 × size, 2).
double AlignmentTolerance(double font_size) { return std::max(0.3 * font_size, 2.0); }
// How far the box of one line may reach into the box of the line below it.
// Run boxes are 1.2 em tall and items may stand 1.05 em apart (see
// HasRegularItemPitch), so single-spaced lines overlap by up to 0.15 em; a
// flat half point would refuse every single-spaced list above 10 points.
double StackingAllowance(double font_size) { return std::max(0.15 * font_size, 0.5); }
// How far right of the text so far the next run of a line may start.
double WordGapLimit(double font_size) { return std::max(2.5 * font_size, 18.0); }
// How wide the text right of a wide gap must be for the gap to part two
// columns: a column's line, not a page number or a lone figure.
double ColumnTextWidth(double font_size) { return 5.0 * font_size; }

bool LineOrderBefore(const TextRun& a, const TextRun& b) {
  if (std::fabs(a.left - b.left) > kSameLeftTolerance) return a.left < b.left;
  return a.paint_order < b.paint_order;
}

std::vector<std::uint64_t> InLineOrder(const Page& page, std::span<const std::uint64_t> line) {
  std::vector<std::uint64_t> ordered(line.begin(), line.end());
  const auto& runs = page.text_runs;
  StableSort(ordered, [&runs](std::uint64_t a, std::uint64_t b) {
    return LineOrderBefore(runs[a], runs[b]);
  });
  return ordered;
}

bool IsUntaggedLineRun(const TextRun& run) {
  return run.semantic_path.empty() && IsListEligibleRun(run) && run.alignment == 0;
}

// Whether a text holds no ASCII letter or digit: an arrow or a symbol set
// from a symbol face, which types it with flags of its own.
bool HoldsNoWord(std::string_view text) {
  return std::none_of(text.begin(), text.end(), [](char c) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
  });
}

// Whether a run may stand in an item's text beside its first run: painted
// as the text is, at about its size, in its family or another (code in a
// monospaced face). A symbol ("\u2192") may come from a face that calls
// itself italic or bold: no word of the item changes style with it.
bool PaintsAsText(const TextRun& first, const TextRun& run) {
  if (MatchRunPaintStyle(first, run)) return true;
  if (!HoldsNoWord(run.text)) return false;
  TextRun flagged_as_first = first;
  flagged_as_first.bold = run.bold;
  flagged_as_first.italic = run.italic;
  return MatchRunPaintStyle(flagged_as_first, run);
}

bool IsItemTextRun(const TextRun& first, const TextRun& run) {
  const double larger = std::max(first.font_size, run.font_size);
  if (!(larger > 0.0) || std::fabs(first.font_size - run.font_size) > 0.3 * larger) return false;
  return PaintsAsText(first, run);
}

// The label reading a chain item carries: the entry's chosen candidate.
struct ChainLink {
  std::size_t entry = 0;
  std::size_t candidate = 0;
  bool after_text = false;  // lines of the item above stand before it
};

struct PreviousList {
  bool set = false;
  std::uint32_t list_id = 0;
  std::uint64_t level = 0;
  double first_label_left = 0.0;
  double first_body_left = 0.0;
  double bottom = 0.0;
  Box box;  // the list's area: lines of other columns leave it open
};

// 10 × the coordinate as the nearest signed 64-bit integer, halfway away
// from zero; values below 1 hash as 0. A non-finite coordinate hashes as 0
// and a huge one saturates, so every page gets a defined, stable name.
std::int64_t HashedCoordinate(double value) {
  if (!std::isfinite(value)) return 0;
  const double scaled = 10.0 * value;
  constexpr double kTwoTo63 = 9223372036854775808.0;
  std::int64_t integer = 0;
  if (scaled >= kTwoTo63) {
    integer = std::numeric_limits<std::int64_t>::max();
  } else if (scaled < -kTwoTo63) {
    integer = std::numeric_limits<std::int64_t>::min();
  } else {
    integer = std::llround(scaled);
  }
  return integer < 1 ? 0 : integer;
}

class Fnv1a {
 public:
  void Add(std::uint8_t byte) {
    state_ ^= byte;
    state_ *= 16777619u;
  }
  void Add(std::string_view bytes) {
    for (char c : bytes) Add(static_cast<std::uint8_t>(c));
  }
  void AddCoordinate(double value) {
    const auto bits = static_cast<std::uint64_t>(HashedCoordinate(value));
    for (int i = 0; i < 8; ++i) Add(static_cast<std::uint8_t>(bits >> (8 * i)));
  }
  std::uint32_t state() const { return state_; }

 private:
  std::uint32_t state_ = 2166136261u;
};

// The page's column gutters: how many runs cover each point across the
// page. A gutter is open in nearly every line, while word spaces move from
// line to line and the text covers them in most of the others.
class PageGutters {
 public:
  // Pages wider than this in points are not searched for gutters.
  static constexpr double kMostPoints = 65536.0;

  PageGutters(const Page& page, std::size_t line_count) {
    double low = std::numeric_limits<double>::infinity();
    double high = -std::numeric_limits<double>::infinity();
    for (const TextRun& run : page.text_runs) {
      if (!std::isfinite(run.left) || !std::isfinite(run.width)) continue;
      low = std::min(low, run.left);
      high = std::max(high, run.left + std::max(run.width, 0.0));
    }
    if (!(high >= low) || high - low > kMostPoints) return;
    origin_ = std::floor(low);
    std::vector<std::int64_t> steps(static_cast<std::size_t>(std::ceil(high - origin_)) + 2, 0);
    for (const TextRun& run : page.text_runs) {
      if (!std::isfinite(run.left) || !std::isfinite(run.width) || !(run.width > 0.0)) continue;
      ++steps[Bin(run.left)];
      --steps[Bin(run.left + run.width) + 1];
    }
    coverage_.resize(steps.size() - 1);
    std::int64_t covering = 0;
    for (std::size_t i = 0; i < coverage_.size(); ++i) {
      covering += steps[i];
      coverage_[i] = covering;
    }
    // Titles, running heads and figures may cross a gutter.
    most_crossings_ = std::max<std::int64_t>(2, static_cast<std::int64_t>(line_count / 20));
  }

  // Whether the gap from `left` to `right` holds a point of a gutter.
  bool Holds(double left, double right) const {
    if (coverage_.empty() || !(right > left)) return false;
    const double first = std::ceil(left - origin_);
    const double last = std::floor(right - origin_);
    for (double x = std::max(first, 0.0); x <= last && x < static_cast<double>(coverage_.size()); x += 1.0) {
      if (coverage_[static_cast<std::size_t>(x)] <= most_crossings_) return true;
    }
    return false;
  }

 private:
  std::size_t Bin(double x) const {
    const double offset = std::clamp(std::floor(x - origin_), 0.0, kMostPoints + 1.0);
    return static_cast<std::size_t>(offset);
  }

  double origin_ = 0.0;
  std::vector<std::int64_t> coverage_;
  std::int64_t most_crossings_ = 0;
};

// How wide a gap must be to part columns at a gutter: wider than the word
// spaces of justified text.
double GutterGap(double font_size) { return std::max(0.8 * font_size, 6.0); }

// A line of a page cut where a gap wider than a word gap, or a gap at one of
// the page's gutters, parts it from text of a column's width: on a page of
// columns each column's part of a row is a line of its own, so an item line
// does not start with, or end in, the other column's text. A label keeps
// the text after it up to kMaxLabelGap.
void AppendColumnSegments(const Page& page, const PageGutters& gutters, std::span<const std::uint64_t> line,
                          std::vector<std::vector<std::uint64_t>>& segments) {
  const auto& runs = page.text_runs;
  std::vector<std::uint64_t> ordered = InLineOrder(page, line);
  std::vector<std::size_t> cuts;  // positions in ordered where a segment starts
  double right = 0.0;
  std::size_t start = 0;
  for (std::size_t i = 0; i < ordered.size(); ++i) {
    const TextRun& run = runs[ordered[i]];
    if (i > start) {
      const TextRun& opener = runs[ordered[start]];
      // A label, also one drawn as its number and then its mark.
      bool label_gap = false;
      if (i <= start + 2 && run.left - opener.left <= kMaxLabelGap) {
        std::string label;
        for (std::size_t j = start; j < i; ++j) label += TrimLabelText(runs[ordered[j]].text);
        label_gap = !DetectListLabel(label).empty();
      }
      const double size = std::max(opener.font_size, run.font_size);
      const bool column_gap = run.left > right + WordGapLimit(size) ||
                              (run.left > right + GutterGap(size) && gutters.Holds(right, run.left));
      if (!label_gap && column_gap) {
        cuts.push_back(i);
        start = i;
      }
    }
    right = i == start ? run.left + run.width : std::max(right, run.left + run.width);
  }
  // A cut stands only when the text after it, up to the next cut, is a
  // column's width.
  std::size_t begin = 0;
  std::vector<std::uint64_t> segment;
  for (std::size_t c = 0; c <= cuts.size(); ++c) {
    const std::size_t end = c < cuts.size() ? cuts[c] : ordered.size();
    if (c > 0) {
      const std::size_t from = cuts[c - 1];
      double seg_left = runs[ordered[from]].left;
      double seg_right = seg_left;
      for (std::size_t i = from; i < end; ++i) {
        seg_right = std::max(seg_right, runs[ordered[i]].left + runs[ordered[i]].width);
      }
      if (seg_right - seg_left >= ColumnTextWidth(runs[ordered[from]].font_size)) {
        segments.emplace_back(ordered.begin() + static_cast<std::ptrdiff_t>(begin),
                              ordered.begin() + static_cast<std::ptrdiff_t>(from));
        begin = from;
      }
    }
  }
  segments.emplace_back(ordered.begin() + static_cast<std::ptrdiff_t>(begin), ordered.end());
}

Box SegmentBox(const Page& page, std::span<const std::uint64_t> segment) {
  Box box = EmptyBox();
  for (std::uint64_t position : segment) box = UnionBox(box, RunBox(page.text_runs[position]));
  return box;
}

// How many lines either way a raised or lowered piece looks for its line.
constexpr std::size_t kPieceReach = 4;
// A piece is a few glyphs ("ème", "st", "12", "TM"), not a line of small text.
constexpr std::size_t kMostPieceRuns = 16;
constexpr std::size_t kMostLinePieceRuns = 64;
constexpr double kMostPieceEms = 6.0;

// Whether text in `box` at `size` set beside the run `host` ("3" then
// "ème", "x" then "2", a word then its footnote mark) is a raised or
// lowered piece of the host's line: at most 0.9 of its size and no less
// than 0.3, half or more of its height inside the host's band, touching the
// host (a space's width apart at most) without covering its glyphs.
bool IsRaisedOrLoweredPiece(const TextRun& host, const Box& box, double size) {
  if (!(host.font_size > 0.0) || !(size > 0.0) || IsBlankTextRun(host)) return false;
  if (size > 0.9 * host.font_size || size < 0.3 * host.font_size) return false;
  const Box host_box = RunBox(host);
  const double inside = std::min(box.bottom, host_box.bottom) - std::max(box.top, host_box.top);
  if (!(inside >= 0.5 * (box.bottom - box.top))) return false;
  const double touch = std::max(0.3 * host.font_size, 1.0);
  const double apart = std::max(box.left - host_box.right, host_box.left - box.right);
  const double covered = std::min(box.right, host_box.right) - std::max(box.left, host_box.left);
  return apart <= touch && covered <= 1.0;
}

// Pieces of a line whose tops stand too far from the line's to join it
// (a raised "ème" opens a line of its own above "3", a subscript one below)
// go back to their line, before lines are cut at column gaps: the piece
// fills the gap it stands in. A line of such tops may hold pieces of
// several columns; each cluster of runs without a word gap between them
// finds its line alone. Returns a flag per run of the page, set for every
// run so joined. A list reading the line keeps the pieces in its item; on a
// line of its own a piece would stand between two items, or a paragraph
// apart, and the item's text lose part of a word.
std::vector<std::uint8_t> JoinRaisedAndLoweredPieces(const Page& page,
                                                     std::vector<std::vector<std::uint64_t>>& lines) {
  const auto& runs = page.text_runs;
  std::vector<std::uint8_t> piece(runs.size(), 0);
  std::vector<std::uint8_t> holds_pieces(lines.size(), 0);
  std::vector<std::uint64_t> ordered;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    // A line of many runs is text, not pieces of others.
    if (lines[i].empty() || lines[i].size() > kMostLinePieceRuns) continue;
    // A line that holds text of its own size keeps its runs: its bullet or
    // its words set smaller are no pieces of the lines beside it.
    double line_size = 0.0;
    for (std::uint64_t position : lines[i]) {
      if (!IsBlankTextRun(runs[position])) line_size = std::max(line_size, runs[position].font_size);
    }
    ordered = InLineOrder(page, lines[i]);
    bool moved = false;
    for (std::size_t first = 0; first < ordered.size();) {
      Box box = RunBox(runs[ordered[first]]);
      double size = std::max(runs[ordered[first]].font_size, 0.0);
      std::size_t end = first + 1;
      while (end < ordered.size()) {
        const TextRun& run = runs[ordered[end]];
        if (run.left > box.right + std::max(0.5 * std::max(size, run.font_size), 1.0)) break;
        box = UnionBox(box, RunBox(run));
        size = std::max(size, run.font_size);
        ++end;
      }
      // White space shows nothing that could be lost where it stands.
      bool shows = false;
      for (std::size_t k = first; k < end && !shows; ++k) shows = !IsBlankTextRun(runs[ordered[k]]);
      std::optional<std::size_t> host;
      if (shows && end - first <= kMostPieceRuns && size > 0.0 && box.right - box.left <= kMostPieceEms * size) {
        const std::size_t from = i >= kPieceReach ? i - kPieceReach : 0;
        const std::size_t to = std::min(lines.size(), i + kPieceReach + 1);
        for (std::size_t h = from; h < to && !host; ++h) {
          // A line that gave its pieces away takes none; one that took
          // some gives none.
          if (h == i || (holds_pieces[h] == 2)) continue;
          for (std::uint64_t other : lines[h]) {
            if (!piece[other] && IsRaisedOrLoweredPiece(runs[other], box, line_size)) {
              host = h;
              break;
            }
          }
        }
      }
      if (host && holds_pieces[i] != 1) {
        for (std::size_t k = first; k < end; ++k) {
          piece[ordered[k]] = 1;
          lines[*host].push_back(ordered[k]);
        }
        holds_pieces[*host] = 1;
        moved = true;
      }
      first = end;
    }
    if (moved) {
      holds_pieces[i] = 2;
      std::erase_if(lines[i], [&piece](std::uint64_t position) { return piece[position] != 0; });
    }
  }
  std::erase_if(lines, [](const std::vector<std::uint64_t>& line) { return line.empty(); });
  return piece;
}

// The runs of each segment flagged as pieces move to `pieces`, in line
// order, unless the segment holds nothing else.
void SeparatePieces(const std::vector<std::uint8_t>& piece, std::vector<std::vector<std::uint64_t>>& segments,
                    std::vector<std::vector<std::uint64_t>>& pieces) {
  pieces.assign(segments.size(), {});
  for (std::size_t s = 0; s < segments.size(); ++s) {
    std::vector<std::uint64_t>& segment = segments[s];
    const auto is_piece = [&piece](std::uint64_t position) { return piece[position] != 0; };
    if (std::all_of(segment.begin(), segment.end(), is_piece)) continue;
    std::copy_if(segment.begin(), segment.end(), std::back_inserter(pieces[s]), is_piece);
    std::erase_if(segment, is_piece);
  }
}

// Merges a line's pieces into its runs, both in line order.
std::vector<std::uint64_t> MergeInLineOrder(const Page& page, std::span<const std::uint64_t> ordered,
                                            std::span<const std::uint64_t> pieces) {
  std::vector<std::uint64_t> merged;
  merged.reserve(ordered.size() + pieces.size());
  const auto& runs = page.text_runs;
  std::merge(ordered.begin(), ordered.end(), pieces.begin(), pieces.end(), std::back_inserter(merged),
             [&runs](std::uint64_t a, std::uint64_t b) { return LineOrderBefore(runs[a], runs[b]); });
  return merged;
}

// Whether two boxes share some of their horizontal extent: lines of one
// column do, lines of two columns do not.
bool ShareColumn(const Box& a, const Box& b) { return a.left < b.right && b.left < a.right; }

// A line of the page in reading order: an item, or a line that is none
// (which ends the lists of its column).
struct LineEntry {
  std::optional<UntaggedListItem> item;
  Box box;
  double text_left = 0.0;  // of its first run that is not blank
  bool holds_word = false;  // some run holds an ASCII letter or digit
};

// How many lines of an item's own text (its further paragraphs, at its
// text's indent or deeper) may stand between two items of one list.
constexpr std::size_t kMostLinesBetweenItems = 24;

// A run whose text starts with a label, cut in two for the list test: the
// label's piece takes the place of the run and the text's piece comes at
// the end of the page's runs. Unless a list takes the pair, the run comes
// back whole.
struct FusedSplit {
  std::uint64_t label = 0;
  std::uint64_t body = 0;
  TextRun original;
};

std::size_t CodePoints(std::string_view text) {
  std::size_t count = 0;
  for (char c : text) count += (static_cast<unsigned char>(c) & 0xC0) != 0x80 ? 1 : 0;
  return count;
}

// Pieces of a run have no source geometry of their own: the run's would
// describe glyphs the piece does not hold.
TextRun RunPiece(const TextRun& run, std::string text, double left, double width) {
  TextRun piece = run;
  piece.text = std::move(text);
  piece.left = left;
  piece.width = width;
  piece.source_geometry = nullptr;
  piece.source_text = nullptr;
  return piece;
}

std::vector<FusedSplit> SplitFusedLabels(Page& page) {
  std::vector<FusedSplit> splits;
  const std::size_t count = page.text_runs.size();
  for (std::size_t i = 0; i < count; ++i) {
    const TextRun& run = page.text_runs[i];
    if (!IsUntaggedLineRun(run) || !(run.width > 0.0)) continue;
    const std::size_t length = FusedLabelLength(run.text);
    if (length == 0) continue;
    const std::string_view text = run.text;
    std::size_t body_start = length;
    while (body_start < text.size() && (text[body_start] == ' ' || text[body_start] == '\t')) ++body_start;
    // Where the source placed each character, when its geometry says so
    // exactly; else each character takes an equal share of the run's width.
    const std::size_t characters = CodePoints(text);
    const std::size_t label_characters = CodePoints(text.substr(0, length));
    const std::size_t body_characters = CodePoints(text.substr(0, body_start));
    const TextRun::SourceGeometry* geometry = run.source_geometry.get();
    const bool exact = geometry != nullptr && !geometry->inexact && !geometry->actual_text &&
                       geometry->glyph_offsets.size() == characters && body_characters < characters;
    const double per_character = run.width / static_cast<double>(std::max<std::size_t>(characters, 1));
    const double label_width = exact ? geometry->glyph_offsets[label_characters]
                                     : per_character * static_cast<double>(label_characters);
    const double body_offset = exact ? geometry->glyph_offsets[body_characters]
                                     : per_character * static_cast<double>(body_characters);
    if (!(label_width > 0.0) || !(body_offset >= label_width) || !(body_offset < run.width)) continue;
    TextRun label = RunPiece(run, std::string(text.substr(0, length)), run.left, label_width);
    TextRun body = RunPiece(run, std::string(text.substr(body_start)), run.left + body_offset,
                            run.width - body_offset);
    FusedSplit split{i, page.text_runs.size(), std::move(page.text_runs[i])};
    page.text_runs[i] = std::move(label);
    page.text_runs.push_back(std::move(body));
    splits.push_back(std::move(split));
  }
  return splits;
}

// How many lines back a continuation line looks for the line of its column.
constexpr std::size_t kColumnLookBack = 8;

// Takes a line's raised and lowered pieces into the item's text after the
// line's runs `from` (positions in body_runs) passed the item's tests: each
// piece painted as the text is and right of the text's start. False, the
// item unchanged, when one does not fit: the line is then no item, and its
// runs all stay together in the page's text.
bool TakePieces(const Page& page, UntaggedListItem& item, std::size_t from,
                std::span<const std::uint64_t> pieces) {
  if (pieces.empty()) return true;
  const auto& runs = page.text_runs;
  const TextRun& text = runs[item.text_style_run];
  const double text_left = runs[item.body_runs[from]].left;
  for (std::uint64_t position : pieces) {
    const TextRun& run = runs[position];
    if (!IsUntaggedLineRun(run) || !(run.left > text_left)) return false;
    if (!IsBlankTextRun(run) && !PaintsAsText(text, run)) return false;
  }
  std::vector<std::uint64_t> line = MergeInLineOrder(
      page, std::span<const std::uint64_t>(item.body_runs).subspan(from), pieces);
  item.body_runs.resize(from);
  item.body_runs.insert(item.body_runs.end(), line.begin(), line.end());
  for (std::uint64_t position : pieces) {
    // The baseline of the line's run it touches, or of the line's first.
    const TextRun& run = runs[position];
    const TextRun* host = &runs[item.body_runs[from]];
    for (std::size_t i = from; i < item.body_runs.size(); ++i) {
      const TextRun& other = runs[item.body_runs[i]];
      if (IsRaisedOrLoweredPiece(other, RunBox(run), run.font_size)) {
        host = &other;
        break;
      }
    }
    item.piece_baselines.emplace_back(position, EffectiveBaseline(*host));
    item.min_paint_order = std::min(item.min_paint_order, runs[position].paint_order);
    item.max_paint_order = std::max(item.max_paint_order, runs[position].paint_order);
  }
  return true;
}

std::optional<UntaggedListItem> BuildItem(const Page& page, std::span<const std::uint64_t> line,
                                          std::span<const std::uint64_t> pieces);

}  // namespace

std::optional<UntaggedListItem> BuildUntaggedListItem(const Page& page,
                                                      std::span<const std::uint64_t> line) {
  return BuildItem(page, line, {});
}

namespace {

std::optional<UntaggedListItem> BuildItem(const Page& page, std::span<const std::uint64_t> line,
                                          std::span<const std::uint64_t> pieces) {
  if (line.size() < 2) return std::nullopt;
  const auto& runs = page.text_runs;
  std::vector<std::uint64_t> ordered = InLineOrder(page, line);
  const TextRun& label = runs[ordered[0]];
  UntaggedListItem item;
  // Most lines start with no label; that answer needs the first run's text
  // alone, so it comes before the test of every run (one unfit run refuses
  // the line wherever it stands).
  item.candidates = DetectListLabel(label.text);
  // A label drawn in two runs, the number and then its closing mark ("2",
  // then ".  "): the mark, touching the number, completes the label.
  std::size_t body_from = 1;
  if (ordered.size() >= 3) {
    const TextRun& mark = runs[ordered[1]];
    const std::string_view closing = TrimLabelText(mark.text);
    if (!closing.empty() && closing.size() <= 2 && closing.find_first_not_of(".):]") == std::string_view::npos &&
        mark.left <= label.left + label.width + 1.0) {
      std::vector<ListLabel> joined = DetectListLabel(std::string(TrimLabelText(label.text)) + std::string(closing));
      if (!joined.empty()) {
        item.candidates = std::move(joined);
        body_from = 2;
      }
    }
  }
  if (item.candidates.empty()) return std::nullopt;
  for (std::uint64_t position : line) {
    if (!IsUntaggedLineRun(runs[position])) return std::nullopt;
  }
  for (ListLabel& candidate : item.candidates) {
    TakeLabelLook(candidate.marker_style, label);
  }
  item.label_run = ordered[0];
  item.label_box = RunBox(label);
  if (body_from == 2) {
    item.label_box = UnionBox(item.label_box, RunBox(runs[ordered[1]]));
    item.separator_runs.push_back(ordered[1]);
  }
  item.body_runs.assign(ordered.begin() + static_cast<std::ptrdiff_t>(body_from), ordered.end());
  if (!SeparateLabelGapRuns(page, item.label_box, item.body_runs, item.separator_runs,
                            item.body_box)) {
    return std::nullopt;
  }

  const TextRun& first = runs[item.body_runs[0]];
  const double larger_size = std::max(label.font_size, first.font_size);
  const double gap = first.left - label.left;
  if (!(larger_size > 0.0)) return std::nullopt;
  if (gap < kMinLabelGap || gap > kMaxLabelGap) return std::nullopt;
  if (item.label_box.right > first.left + 1.0) return std::nullopt;
  if (std::fabs(label.top - first.top) > AlignmentTolerance(larger_size)) return std::nullopt;
  if (std::fabs(label.font_size - first.font_size) > 0.3 * larger_size) return std::nullopt;

  double right = first.left;
  item.min_paint_order = label.paint_order;
  item.max_paint_order = label.paint_order;
  item.text_style_run = item.body_runs[0];
  std::string_view lead_in_end;  // the last words before the run
  for (std::size_t i = 0; i < item.body_runs.size(); ++i) {
    const TextRun& run = runs[item.body_runs[i]];
    const bool in_lead_in = item.text_style_run == item.body_runs[0];
    if (!IsItemTextRun(runs[item.text_style_run], run)) {
      // A run-in head ("Mail:", "Note.") in italics or bold opens the text,
      // which then goes on in its own style, painted as the head is.
      TextRun flagged = runs[item.text_style_run];
      flagged.bold = run.bold;
      flagged.italic = run.italic;
      const bool head_ends = !lead_in_end.empty() && (lead_in_end.back() == ':' || lead_in_end.back() == '.');
      if (!in_lead_in || !head_ends || !IsItemTextRun(flagged, run)) return std::nullopt;
      item.text_style_run = item.body_runs[i];
    }
    if (!TrimLabelText(run.text).empty()) lead_in_end = TrimLabelText(run.text);
    if (i > 0 && run.left > right + WordGapLimit(first.font_size)) return std::nullopt;
    right = std::max(right, run.left + run.width);
    item.min_paint_order = std::min(item.min_paint_order, run.paint_order);
    item.max_paint_order = std::max(item.max_paint_order, run.paint_order);
  }
  if (!TakePieces(page, item, 0, pieces)) return std::nullopt;
  item.kind = item.candidates[0].kind;
  item.number = item.candidates[0].number;
  item.marker_style = item.candidates[0].marker_style;
  item.line_count = 1;
  item.last_line_right = item.body_box.right;
  return item;
}

// Whether `next`, in one of its readings, takes the numbering on from
// `last`: the same style, and the same bullet or the next number.
std::optional<std::size_t> FollowingReading(const ListLabel& last, const std::vector<ListLabel>& next) {
  for (std::size_t r = 0; r < next.size(); ++r) {
    const ListLabel& reading = next[r];
    if (IsSameListLabelStyle(last, reading) &&
        (last.kind == ListKind::kBullet || reading.number == last.number + 1)) {
      return r;
    }
  }
  return std::nullopt;
}

// Whether a line whose first word reads as a label may still be the next
// line of the item above: a wrapped line can start with "ends." or "iv."
// but a bullet or a first number opens a list of its own, and the item's
// next label the item after it.
bool MayContinueDespiteLabel(const UntaggedListItem& above, const UntaggedListItem& line) {
  for (const ListLabel& reading : line.candidates) {
    if (reading.kind == ListKind::kBullet || reading.number == 1) return false;
  }
  for (const ListLabel& label : above.candidates) {
    if (FollowingReading(label, line.candidates)) return false;
  }
  return true;
}

bool AppendLine(const Page& page, UntaggedListItem& item, std::span<const std::uint64_t> line,
                std::span<const std::uint64_t> pieces, bool label_read_as_text) {
  if (item.line_count >= kMostItemLines || line.empty() || item.body_runs.empty()) return false;
  const auto& runs = page.text_runs;
  std::vector<std::uint64_t> ordered = InLineOrder(page, line);
  if (!label_read_as_text && !DetectListLabel(runs[ordered[0]].text).empty()) return false;
  const TextRun& first_body = runs[item.body_runs[0]];
  const double size = first_body.font_size;
  const double line_left = runs[ordered[0]].left;
  const double tolerance = AlignmentTolerance(size);
  // The item's text goes on at its own indent or, as a paragraph whose
  // first line holds the label, runs over at the column's edge: under the
  // label or up to 2.5 em left of it.
  const bool at_text = std::fabs(line_left - item.body_box.left) <= tolerance;
  const bool runover = !at_text && line_left <= item.label_box.left + tolerance &&
                       line_left >= item.label_box.left - 2.5 * size;
  // A line at the labels' edge that opens with a label is the next item or
  // a list of its own, never the runover of this one.
  if ((!at_text && !runover) || (runover && label_read_as_text)) return false;
  // The text it continues: its first run, or the run the line above ends in.
  const TextRun& ending = runs[item.body_runs.back()];
  const TextRun& text_style = runs[item.text_style_run];
  double right = line_left;
  Box line_box = EmptyBox();
  std::uint64_t min_paint = std::numeric_limits<std::uint64_t>::max();
  std::uint64_t max_paint = 0;
  for (std::size_t i = 0; i < ordered.size(); ++i) {
    const TextRun& run = runs[ordered[i]];
    // The line opens in the item's own style, or in the style the line
    // above ends in ("Mail:" in italics, then the address that wraps);
    // words in another face may follow inside it.
    const bool style_fits = i == 0 ? MatchRunTextStyle(first_body, run) || MatchRunTextStyle(ending, run)
                                   : IsItemTextRun(first_body, run) || IsItemTextRun(text_style, run);
    if (!IsUntaggedLineRun(run) || !style_fits) return false;
    if (i > 0 && run.left > right + WordGapLimit(first_body.font_size)) return false;
    right = std::max(right, run.left + run.width);
    line_box = UnionBox(line_box, RunBox(run));
    min_paint = std::min(min_paint, run.paint_order);
    max_paint = std::max(max_paint, run.paint_order);
  }
  if (!(item.max_paint_order < min_paint)) return false;
  // A line runs over only below a full line, one whose end left no room
  // for this line's first word (with a space, and an em that justified
  // lines may differ by): below a short line it opens a paragraph of its
  // own.
  const double first_word = std::max(runs[ordered[0]].width, 0.0);
  if (runover && item.last_line_right + 0.25 * size + first_word < line_box.right - size) return false;
  const double drop = line_box.top - item.body_box.bottom;
  if (!(drop >= -StackingAllowance(first_body.font_size) && drop <= std::max(0.8 * first_body.font_size, 6.0))) {
    return false;
  }

  const std::size_t line_from = item.body_runs.size();
  const std::uint64_t kept_min_paint = item.min_paint_order;
  const std::uint64_t kept_max_paint = item.max_paint_order;
  item.body_runs.insert(item.body_runs.end(), ordered.begin(), ordered.end());
  if (!TakePieces(page, item, line_from, pieces)) {
    item.body_runs.resize(line_from);
    item.min_paint_order = kept_min_paint;
    item.max_paint_order = kept_max_paint;
    return false;
  }
  // The text keeps its indent: lines that run over stand left of it.
  const double text_left = item.body_box.left;
  item.body_box = UnionBox(item.body_box, line_box);
  item.body_box.left = text_left;
  item.last_line_right = line_box.right;
  item.min_paint_order = std::min(item.min_paint_order, min_paint);
  item.max_paint_order = std::max(item.max_paint_order, max_paint);
  ++item.line_count;
  return true;
}

}  // namespace

bool AppendContinuationLine(const Page& page, UntaggedListItem& item,
                            std::span<const std::uint64_t> line) {
  return AppendLine(page, item, line, {}, false);
}

bool HasRegularItemPitch(const Page& page, std::span<const UntaggedListItem* const> items) {
  if (items.size() < kFewestListItems) return false;
  // Items stand at one distance top to top (slots of a form), or one
  // distance from the last line of an item to the next item (a typesetter's
  // space between items of one or several lines).
  std::vector<double> tops;
  std::vector<double> from_last_lines;
  tops.reserve(items.size() - 1);
  from_last_lines.reserve(items.size() - 1);
  std::uint32_t most_lines = 0;
  for (std::size_t i = 0; i < items.size(); ++i) {
    most_lines = std::max(most_lines, items[i]->line_count);
    if (i == 0) continue;
    const UntaggedListItem& before = *items[i - 1];
    tops.push_back(items[i]->body_box.top - before.body_box.top);
    double last_line_top = before.body_box.top;
    if (before.line_count > 1) {
      const TextRun& first = page.text_runs[before.body_runs[0]];
      last_line_top = std::max(before.body_box.top, before.body_box.bottom - std::max(first.height, 0.0));
    }
    from_last_lines.push_back(items[i]->body_box.top - last_line_top);
  }
  const double size = page.text_runs[items[0]->body_runs[0]].font_size;
  const double lines = static_cast<double>(most_lines);
  const auto regular = [&](const std::vector<double>& gaps) {
    // The median; of two middle gaps the larger.
    std::vector<double> sorted = gaps;
    const std::size_t middle = (items.size() - 1) / 2;
    std::nth_element(sorted.begin(), sorted.begin() + static_cast<std::ptrdiff_t>(middle), sorted.end());
    const double pitch = sorted[middle];
    if (pitch < std::max(1.05 * size, 8.0)) return false;
    if (pitch > std::max((2.5 * (lines - 1.0) + 3.5) * size, 24.0)) return false;
    const double tolerance = std::max(0.15 * pitch, 2.0);
    return std::all_of(gaps.begin(), gaps.end(), [&](double gap) { return std::fabs(gap - pitch) <= tolerance; });
  };
  return regular(tops) || (most_lines > 1 && regular(from_last_lines));
}

bool OverlapsPageObjects(const Page& page, const Box& box, std::span<const Box> item_texts) {
  if (page.raster_composition) return true;
  const auto meets = [&box](double x, double y, double w, double h) {
    w = std::max(w, 0.0);
    h = std::max(h, 0.0);
    return box.left < x + w - kObjectInset && x < box.right - kObjectInset &&
           box.top < y + h - kObjectInset && y < box.bottom - kObjectInset;
  };
  for (const Image& image : page.images) {
    if (meets(image.left, image.top, image.width, image.height)) return true;
  }
  for (const LayoutTable& table : page.tables) {
    if (meets(table.left, table.top, table.width, table.height)) return true;
  }
  // A frame or background of the page (three quarters of it both ways,
  // around the whole list) stands behind all of its text, lists included.
  const auto frames_page = [&page, &box](const Shape& shape) {
    return shape.width >= 0.75 * page.width && shape.height >= 0.75 * page.height && shape.left <= box.left &&
           shape.top <= box.top && shape.left + shape.width >= box.right && shape.top + shape.height >= box.bottom;
  };
  for (const Shape& shape : page.shapes) {
    if (meets(shape.left, shape.top, shape.width, shape.height) && !frames_page(shape)) return true;
  }
  // A link over words of an item's text (a web address in the item) goes
  // with those words into the list paragraph; one reaching out of the item
  // would lose its part outside.
  const auto within_item = [&item_texts](const LinkRegion& link) {
    return std::any_of(item_texts.begin(), item_texts.end(), [&link](const Box& text) {
      return link.left() >= text.left - kObjectInset && link.top() >= text.top - kObjectInset &&
             link.left() + link.width() <= text.right + kObjectInset &&
             link.top() + link.height() <= text.bottom + kObjectInset;
    });
  };
  for (const LinkRegion& link : page.link_regions) {
    if (meets(link.left(), link.top(), link.width(), link.height()) && !within_item(link)) return true;
  }
  return false;
}

std::uint32_t HashListIdentity(const Page& page, std::span<const UntaggedListItem* const> items) {
  Fnv1a hash;
  hash.AddCoordinate(page.width);
  hash.AddCoordinate(page.height);
  for (const UntaggedListItem* item : items) {
    hash.Add(page.text_runs[item->label_run].text);
    hash.Add(std::uint8_t{0xFF});
    hash.AddCoordinate(item->label_box.left);
    hash.AddCoordinate(item->body_box.left);
    for (std::uint64_t position : item->body_runs) {
      hash.Add(page.text_runs[position].text);
      hash.Add(std::uint8_t{0xFF});
    }
  }
  return hash.state() | 0x80000000u;
}

Page RecognizeUntaggedLists(Page page) {
  return RecognizeUntaggedLists(std::move(page), kUntaggedListExaminationBudget);
}

Page RecognizeUntaggedLists(Page page, std::uint64_t examination_budget) {
  const auto& runs = page.text_runs;
  std::vector<FusedSplit> splits = SplitFusedLabels(page);
  if (runs.size() < kFewestPageRuns) {
    for (FusedSplit& split : splits) page.text_runs[split.label] = std::move(split.original);
    page.text_runs.resize(page.text_runs.size() - splits.size());
    return page;
  }

  // The sort reads copied keys, not the runs.
  std::vector<std::pair<ListReadingKey, std::uint64_t>> keyed(runs.size());
  for (std::size_t i = 0; i < keyed.size(); ++i) keyed[i] = {ListReadingKeyOf(runs[i]), i};
  StableSort(keyed, [](const auto& a, const auto& b) { return ListReadingKeyBefore(a.first, b.first); });
  std::vector<std::uint64_t> order(runs.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = keyed[i].second;

  // Lines: a run joins the newest line when its top is close to the top of
  // that line's first run.
  std::vector<std::span<const std::uint64_t>> lines;
  std::size_t line_start = 0;
  for (std::size_t i = 1; i <= order.size(); ++i) {
    if (i < order.size()) {
      const TextRun& opener = runs[order[line_start]];
      const TextRun& run = runs[order[i]];
      const double tolerance =
          std::max(0.2 * std::min(opener.font_size, run.font_size), kLineTopTolerance);
      if (std::fabs(run.top - opener.top) <= tolerance) continue;
    }
    lines.emplace_back(order.data() + line_start, i - line_start);
    line_start = i;
  }

  std::vector<std::vector<std::uint64_t>> joined_lines;
  joined_lines.reserve(lines.size());
  for (std::span<const std::uint64_t> line : lines) joined_lines.emplace_back(line.begin(), line.end());
  const std::vector<std::uint8_t> piece = JoinRaisedAndLoweredPieces(page, joined_lines);

  std::vector<std::vector<std::uint64_t>> segments;
  segments.reserve(joined_lines.size());
  const PageGutters gutters(page, lines.size());
  for (const std::vector<std::uint64_t>& line : joined_lines) AppendColumnSegments(page, gutters, line, segments);
  std::vector<std::vector<std::uint64_t>> pieces;
  SeparatePieces(piece, segments, pieces);

  std::vector<LineEntry> entries;
  entries.reserve(segments.size());
  for (std::size_t s = 0; s < segments.size(); ++s) {
    const std::vector<std::uint64_t>& segment = segments[s];
    if (segment.empty()) continue;
    LineEntry entry{BuildItem(page, segment, pieces[s]), SegmentBox(page, segment)};
    entry.text_left = std::numeric_limits<double>::infinity();
    for (std::uint64_t position : segment) {
      const TextRun& run = runs[position];
      if (TrimLabelText(run.text).empty()) continue;
      entry.text_left = std::min(entry.text_left, run.left);
      entry.holds_word = entry.holds_word || !HoldsNoWord(run.text);
    }
    // A line under an item continues it when it is the next line of the
    // item's column.
    bool continued = false;
    for (std::size_t back = 0; back < std::min(entries.size(), kColumnLookBack); ++back) {
      LineEntry& above = entries[entries.size() - 1 - back];
      if (!ShareColumn(above.box, entry.box)) continue;
      if (above.item && (!entry.item || MayContinueDespiteLabel(*above.item, *entry.item)) &&
          AppendLine(page, *above.item, segment, pieces[s], entry.item.has_value())) {
        above.box = UnionBox(above.box, entry.box);
        continued = true;
      }
      break;
    }
    if (continued) continue;
    entries.push_back(std::move(entry));
  }

  std::uint64_t examinations = 0;
  bool budget_spent = false;
  const auto examine = [&](std::uint64_t count) {
    examinations += count;
    if (examinations > examination_budget) budget_spent = true;
    return !budget_spent;
  };

  std::set<std::uint64_t> consumed;
  PreviousList previous;
  std::vector<ChainLink> best;
  std::vector<ChainLink> chain;
  std::vector<const UntaggedListItem*> chain_items;
  std::vector<Box> item_texts;
  // Entries a list took, or a refused list held: no later list starts or
  // grows there.
  std::vector<std::uint8_t> taken(entries.size(), 0);
  for (std::size_t g = 0; g < entries.size() && !budget_spent; ++g) {
    if (taken[g]) continue;
    if (!entries[g].item) {
      // A line that is no item ends the list above it in its column only.
      if (previous.set && ShareColumn(previous.box, entries[g].box)) previous.set = false;
      continue;
    }
    best.clear();
    const UntaggedListItem& opener = *entries[g].item;
    for (std::size_t c = 0; c < opener.candidates.size() && !budget_spent; ++c) {
      chain.assign(1, ChainLink{g, c});
      Box chain_box = entries[g].box;
      std::size_t lines_between = 0;
      for (std::size_t k = g + 1; k < entries.size(); ++k) {
        if (!examine(1)) break;
        // Lines of another column stand between the items of this one.
        if (!ShareColumn(chain_box, entries[k].box)) continue;
        if (taken[k]) break;
        const UntaggedListItem& last = *entries[chain.back().entry].item;
        if (!entries[k].item) {
          // An item's further paragraphs stand indented from the labels,
          // at its text's indent or between it and the label, as an agenda
          // or a textbook sets the text under a numbered heading; a blank
          // line or a stray mark holds no word. The list goes on past
          // them; a line at the labels' edge or left of it ends it.
          // A line that reaches into the item is neither its next line nor
          // a paragraph of its own: it ends the list.
          const TextRun& last_body = runs[last.body_runs[0]];
          const double tolerance = AlignmentTolerance(last_body.font_size);
          const bool inside = !entries[k].holds_word || entries[k].text_left >= last.body_box.left - tolerance ||
                              entries[k].text_left > last.label_box.left + tolerance;
          const bool below = entries[k].box.top >= last.body_box.bottom - StackingAllowance(last_body.font_size);
          if (!inside || !below || ++lines_between > kMostLinesBetweenItems) break;
          continue;
        }
        const ListLabel& last_label = last.candidates[chain.back().candidate];
        const UntaggedListItem& next = *entries[k].item;
        if (!(last.max_paint_order < next.min_paint_order)) break;
        const TextRun& last_body = runs[last.body_runs[0]];
        if (!MatchRunTextStyle(last_body, runs[next.body_runs[0]])) break;
        const double tolerance = AlignmentTolerance(last_body.font_size);
        // Labels line up on their left or, as numbers of two digits after
        // those of one do ("9." then "10."), on their right.
        if ((std::fabs(last.label_box.left - next.label_box.left) > tolerance &&
             std::fabs(last.label_box.right - next.label_box.right) > tolerance) ||
            std::fabs(last.body_box.left - next.body_box.left) > tolerance ||
            last.body_box.bottom > next.body_box.top + StackingAllowance(last_body.font_size)) {
          break;
        }
        const std::optional<std::size_t> follows = FollowingReading(last_label, next.candidates);
        if (!follows) break;
        chain.push_back(ChainLink{k, *follows, lines_between > 0});
        chain_box = UnionBox(chain_box, entries[k].box);
        lines_between = 0;
      }
      if (chain.size() > best.size()) std::swap(best, chain);
    }
    if (budget_spent) break;

    // Items that follow each other directly stand at a regular pitch;
    // text between two items parts them into runs each checked alone.
    // A list needs two items, however they stand.
    if (!examine(best.size())) break;
    bool regular = best.size() >= kFewestListItems;
    for (std::size_t from = 0; from < best.size() && regular;) {
      std::size_t to = from + 1;
      while (to < best.size() && !best[to].after_text) ++to;
      chain_items.clear();
      for (std::size_t i = from; i < to; ++i) chain_items.push_back(&*entries[best[i].entry].item);
      if (chain_items.size() >= kFewestListItems) regular = HasRegularItemPitch(page, chain_items);
      from = to;
    }
    chain_items.clear();
    for (const ChainLink& link : best) chain_items.push_back(&*entries[link.entry].item);
    if (!regular) {
      previous.set = false;
      continue;
    }
    // The list keeps clear of pictures, tables, shapes and links: each run
    // of items that follow each other directly, with the space between
    // them. The text between two runs is no list paragraph, so what it
    // holds (an underline, a link) is no concern of the list.
    Box area = EmptyBox();
    Box run_area = EmptyBox();
    bool meets_objects = false;
    item_texts.clear();
    for (std::size_t i = 0; i < best.size(); ++i) {
      if (best[i].after_text) {
        meets_objects = meets_objects || OverlapsPageObjects(page, run_area, item_texts);
        run_area = EmptyBox();
        item_texts.clear();
      }
      const UntaggedListItem& item = *chain_items[i];
      run_area = UnionBox(run_area, UnionBox(item.label_box, item.body_box));
      area = UnionBox(area, run_area);
      item_texts.push_back(entries[best[i].entry].box);
    }
    meets_objects = meets_objects || OverlapsPageObjects(page, run_area, item_texts);
    for (const ChainLink& link : best) taken[link.entry] = 1;
    if (meets_objects) {
      previous.set = false;
      continue;
    }

    const UntaggedListItem& head = *chain_items.front();
    bool sub_list = false;
    if (previous.set && previous.level < kDeepestListLevel) {
      const double size = runs[head.body_runs[0]].font_size;
      const double tolerance = AlignmentTolerance(size);
      const double drop = std::min(head.label_box.top, head.body_box.top) - previous.bottom;
      sub_list = head.label_box.left >= previous.first_label_left + 4.0 &&
                 std::fabs(head.label_box.left - previous.first_body_left) <= tolerance &&
                 head.body_box.left >= head.label_box.left + 4.0 && drop >= -StackingAllowance(size) &&
                 drop <= std::max(2.5 * size, 24.0);
    }
    const std::uint32_t list_id = sub_list ? previous.list_id : HashListIdentity(page, chain_items);
    const std::uint64_t level = sub_list ? previous.level + 1 : 0;

    for (const ChainLink& link : best) {
      const UntaggedListItem& item = *entries[link.entry].item;
      const ListLabel& label = item.candidates[link.candidate];
      Paragraph paragraph = MakeListItemParagraph(item.label_box, item.body_box);
      paragraph.list_kind = label.kind;
      paragraph.list_id = std::bit_cast<std::int32_t>(list_id);
      paragraph.list_level = level;
      paragraph.list_number = label.number;
      paragraph.marker_style = label.marker_style;
      paragraph.paint_order = item.min_paint_order;
      paragraph.runs.reserve(item.body_runs.size());
      // Lines share no run and no entry joins two lists, so nothing reads
      // these runs again: they move, and RemoveConsumedRuns drops what is
      // left of them.
      // A raised or lowered piece keeps its line's baseline, so the
      // paragraph reads it on that line, where it stands.
      for (const auto& [position, baseline] : item.piece_baselines) page.text_runs[position].explicit_baseline = baseline;
      for (std::uint64_t position : item.body_runs) {
        paragraph.runs.push_back(std::move(page.text_runs[position]));
        consumed.insert(position);
      }
      consumed.insert(item.label_run);
      consumed.insert(item.separator_runs.begin(), item.separator_runs.end());
      page.paragraphs.push_back(std::move(paragraph));
    }

    const UntaggedListItem& tail = *chain_items.back();
    previous.set = true;
    previous.list_id = list_id;
    previous.level = level;
    previous.first_label_left = head.label_box.left;
    previous.first_body_left = head.body_box.left;
    previous.bottom = std::max(tail.label_box.bottom, tail.body_box.bottom);
    previous.box = area;
  }

  for (FusedSplit& split : splits) {
    if (consumed.contains(split.label) || consumed.contains(split.body)) continue;
    page.text_runs[split.label] = std::move(split.original);
    consumed.insert(split.body);
  }
  RemoveConsumedRuns(page, consumed);
  return page;
}

}  // namespace nxpdf::layout
