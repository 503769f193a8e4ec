#include "docx/planning/flow/reflow_story.h"

#include <algorithm>
#include <iterator>
#include <array>
#include <cmath>
#include <limits>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "docx/planning/flow/column_captions.h"
#include "docx/planning/flow/column_reflow.h"
#include "docx/planning/flow/reflow_columns.h"
#include "docx/planning/flow/decorated_flow.h"
#include "docx/planning/flow/paragraph_predicates.h"
#include "docx/planning/flow/structure_roles.h"
#include "docx/planning/natural/columns.h"
#include "docx/positioned/margin_repeated.h"
#include "layout/analysis/erase_positions.h"
#include "layout/analysis/text_lines.h"

namespace nxpdf::docx {

namespace {

constexpr std::uint64_t kDocumentBlockLimit = 262144;
constexpr std::size_t kPageObjectLimit = 65536;
constexpr double kSlack = 0.5;
// Neighbouring blocks of one column may touch or overlap by a little of
// their line boxes; more than this and they stand side by side.
constexpr double kStackTolerance = 2.0;

bool Finite(double v) { return std::isfinite(v); }

bool FiniteBox(double left, double top, double width, double height) {
  return Finite(left) && Finite(top) && Finite(width) && Finite(height) && width >= 0.0 && height >= 0.0;
}

bool Upright(double rotation) { return std::fabs(rotation) <= 0.5; }

bool InMarginBand(const layout::Page& page, double top, double height) {
  const double band = kMarginBand * page.height;
  return top + height <= band + kSlack || top >= page.height - band - kSlack;
}

// A box that reaches into the body's horizontal span.
bool MeetsSpan(double left, double width, double span_left, double span_right) {
  return left < span_right && left + width > span_left;
}

// Where a run's glyphs stand inside its line box: the box also holds the
// leading and the descenders above and below them, and the side bearings.
// A rule or a picture edge in those margins (a rule under a line, a
// fraction bar, a cell border beside a word) touches the line, it does not
// print over it.
struct RunCore {
  double left = 0.0;
  double top = 0.0;
  double right = 0.0;
  double bottom = 0.0;
};

RunCore CoreOf(const layout::TextRun& run) {
  const double v = 0.2 * run.height;
  const double h = std::min(1.5, 0.15 * run.width);
  return {run.left + h, run.top + v, run.left + run.width - h, run.top + run.height - v};
}

bool OverlapsRunCore(double left, double top, double width, double height, const layout::TextRun& run) {
  const RunCore core = CoreOf(run);
  return left < core.right && left + width > core.left && top < core.bottom && top + height > core.top;
}

// A run of spaces prints nothing a shape or picture could cover.
bool IsBlankRun(const layout::TextRun& run) {
  return run.text.find_first_not_of(" \t\u00A0") == std::string::npos;
}

// A thin straight rule at or under a run's baseline runs under its letters
// (an underline, a link's rule, the line of a fill-in blank): it meets only
// the descenders, it does not print over the words.
bool IsRuleUnderBaseline(const layout::Shape& shape, const layout::TextRun& run) {
  return shape.height <= 1.5 && IsStraightPath(shape.path) && Upright(run.rotation) &&
         shape.top >= layout::RunBaseline(run) - 0.05 * run.font_size;
}

// Text may sit on a filled panel painted before it when its glyphs lie
// inside the panel: the panel is its background.
bool IsPanelUnder(const layout::Shape& shape, const layout::TextRun& run) {
  const RunCore core = CoreOf(run);
  return shape.fills != 0 && IsStraightPath(shape.path) && run.paint_order > shape.paint_order &&
         core.left >= shape.left - kSlack && core.top >= shape.top - kSlack &&
         core.right <= shape.left + shape.width + kSlack && core.bottom <= shape.top + shape.height + kSlack;
}

// A stroked, unfilled rectangle: a frame drawn around something.
bool IsStrokedFrame(const layout::Shape& shape) {
  const auto& path = shape.path;
  return shape.strokes && !shape.fills && path.size() >= 4 && path.size() <= 6 &&
         path.front().kind == layout::kMoveTo && IsStraightPath(path) && shape.width > 0.0 && shape.height > 0.0;
}

// A frame around the run's words: it spans the run's width, within a point,
// and stays within half a line box of the run's own box vertically (it is
// drawn around the ink, which the run's line box exceeds).
bool FramesRun(const layout::TextRun& run, const layout::Shape& shape) {
  const double reach = 0.5 * run.height;
  return run.left >= shape.left - 1.0 && run.left + run.width <= shape.left + shape.width + 1.0 &&
         shape.top >= run.top - reach && shape.top + shape.height <= run.top + run.height + reach &&
         shape.height <= 2.0 * run.height;
}

const layout::Paragraph& Working(const layout::Page& page, const ReflowPagePlan& plan, std::uint64_t i) {
  return ReflowWorkingParagraph(page, plan, i);
}

double LargestSize(const layout::Paragraph& paragraph) {
  double size = 0.0;
  for (const auto& run : paragraph.runs) size = std::max(size, run.font_size);
  return size;
}

std::size_t FindNotes(const layout::Page& page, const ReflowPagePlan& plan) {
  const double inf = std::numeric_limits<double>::infinity();
  return FindReflowNotes(page, plan, 0, plan.blocks.size(), -inf, inf);
}

// What a page shape is to the words it meets.
constexpr std::uint8_t kFrameAround = 1;   // the border of the runs inside it
constexpr std::uint8_t kUnderlineRule = 2; // the underline of the runs over it

// Each frame found around words becomes the border of the runs inside it,
// each rule under words their underline, and leaves the page's shapes. Frames by top, so that a run meets only the
// frames that can hold it.
void ApplyFrames(layout::Page& page, ReflowPagePlan& plan) {
  std::vector<std::size_t> frames;
  for (std::size_t k = 0; k < plan.frames.size(); ++k) {
    if (plan.frames[k] != 0) frames.push_back(k);
  }
  if (frames.empty()) return;
  std::ranges::stable_sort(frames, {}, [&page](std::size_t k) { return page.shapes[k].top; });
  const auto border = [&](layout::TextRun& run) {
    // A frame of the run has its top within half a line box of the run's.
    const double reach = 0.5 * run.height;
    auto at = std::ranges::lower_bound(frames, run.top - reach, {},
                                       [&page](std::size_t k) { return page.shapes[k].top; });
    for (; at != frames.end() && page.shapes[*at].top <= run.top + run.height + reach; ++at) {
      const auto& shape = page.shapes[*at];
      if (plan.frames[*at] == kUnderlineRule) {
        // One underline may run under several runs of its line; each takes it.
        if (!OverlapsRunBox(shape.left, shape.top, shape.width, shape.height, run) || !IsRuleUnderBaseline(shape, run))
          continue;
        run.underline = true;
        run.has_underline_color = true;
        run.underline_color = shape.fills ? shape.fill_rgb : shape.stroke_rgb;
        continue;
      }
      if (!FramesRun(run, shape)) continue;
      run.has_run_border = true;
      run.run_border_color = shape.stroke_rgb;
      run.run_border_width = shape.stroke_width;
    }
  };
  for (std::uint64_t i = 0; i < page.paragraphs.size() + plan.loose_lines.size(); ++i) {
    if (i < plan.margin.size() && plan.margin[i] != 0) continue;
    layout::Paragraph& p =
        i < page.paragraphs.size() ? page.paragraphs[i] : plan.loose_lines[i - page.paragraphs.size()];
    for (auto& run : p.runs) border(run);
  }
  layout::ErasePositions(page.shapes, [&plan](std::size_t k) { return plan.frames[k] != 0; });
}

// At most this many loose pieces go into one paragraph.
constexpr std::size_t kPiecesPerParagraph = 64;

// A loose line that lies inside a paragraph of several lines (a formula's
// piece the layout left outside it, a sub- or superscript) belongs to that
// paragraph: it leaves the blocks and goes into the paragraph's `pieces`.
// The blocks are by top; the paragraph is looked for among the eight
// blocks that start last at or above the piece.
void AbsorbInlinePieces(const layout::Page& page, ReflowPagePlan& plan) {
  auto& blocks = plan.blocks;
  const std::uint64_t own = page.paragraphs.size();
  std::vector<std::uint8_t> gone(blocks.size(), 0);
  for (std::size_t b = 0; b < blocks.size(); ++b) {
    if (blocks[b].index < own || !blocks[b].joined.empty()) continue;
    const layout::Paragraph& piece = Working(page, plan, blocks[b].index);
    for (std::size_t back = 1; back <= 8 && back <= b; ++back) {
      ReflowBlock& host = blocks[b - back];
      if (gone[b - back] != 0 || host.index >= own || !host.joined.empty() ||
          host.pieces.size() >= kPiecesPerParagraph) {
        continue;
      }
      const layout::Paragraph& p = Working(page, plan, host.index);
      if (IsOneLineParagraph(p) || piece.left < p.left - 1.0 || piece.top < p.top - 1.0 ||
          piece.left + piece.width > p.left + p.width + 1.0 || piece.top + piece.height > p.top + p.height + 1.0) {
        continue;
      }
      host.pieces.push_back(blocks[b].index);
      gone[b] = 1;
      break;
    }
  }
  layout::ErasePositions(blocks, [&gone](std::size_t k) { return gone[k] != 0; });
}

// Puts a run into a paragraph's runs in reading order: after the last run
// of its line that starts left of it, or, when no run shares its line,
// after the last run that starts above it.
void InsertRunInReadingOrder(layout::Paragraph& paragraph, layout::TextRun run) {
  auto& runs = paragraph.runs;
  const double middle = run.top + run.height / 2.0;
  std::size_t at = 0;
  bool on_line = false;
  for (std::size_t i = 0; i < runs.size(); ++i) {
    const bool same_line = middle >= runs[i].top && middle <= runs[i].top + runs[i].height;
    if (same_line && runs[i].left <= run.left) {
      at = i + 1;
      on_line = true;
    } else if (same_line && !on_line) {
      at = i;
      on_line = true;
    } else if (!on_line && runs[i].top <= run.top) {
      at = i + 1;
    }
  }
  runs.insert(runs.begin() + static_cast<std::ptrdiff_t>(at), std::move(run));
}

layout::Paragraph& WorkingParagraph(layout::Page& page, ReflowPagePlan& plan, std::uint64_t i) {
  return i < page.paragraphs.size() ? page.paragraphs[i] : plan.loose_lines[i - page.paragraphs.size()];
}

// The text of a line block: its runs and those joined to it, left to right.
std::string LineText(const layout::Page& page, const ReflowPagePlan& plan, const ReflowBlock& block) {
  std::vector<const layout::TextRun*> runs;
  const auto add = [&](std::uint64_t w) {
    for (const auto& run : Working(page, plan, w).runs) runs.push_back(&run);
  };
  add(block.index);
  for (const std::uint64_t w : block.joined) add(w);
  std::ranges::stable_sort(runs, {}, [](const layout::TextRun* run) { return run->left; });
  std::string text;
  for (const layout::TextRun* run : runs) {
    if (!text.empty() && !text.ends_with(' ') && !run->text.starts_with(' ')) text += ' ';
    text += run->text;
  }
  return text;
}

// The page-number line at the foot (or head) of a page: its last (first)
// block, one line of text, in the lowest (highest) fifth of the page, at
// least half a line clear of the block before (after) it.
std::optional<std::size_t> FindFolioBlock(const layout::Page& page, const ReflowPagePlan& plan, bool header) {
  if (plan.blocks.empty()) return std::nullopt;
  const std::size_t at = header ? 0 : plan.blocks.size() - 1;
  const ReflowBlock& block = plan.blocks[at];
  if (block.kind != FlowBlockKind::kTextContainer || !IsOneLineParagraph(Working(page, plan, block.index)))
    return std::nullopt;
  const double height = block.bottom - block.top;
  if (header ? block.bottom > 0.2 * page.height : block.top < 0.8 * page.height) return std::nullopt;
  if (plan.blocks.size() > 1) {
    const ReflowBlock& next = plan.blocks[header ? 1 : at - 1];
    const double gap = header ? next.top - block.bottom : block.top - next.bottom;
    if (!(gap >= 0.5 * height)) return std::nullopt;
  }
  return at;
}

// The page-number field of a margin story made from the number's line on
// each page: its slot is the edge every page shares, the widest number.
RepeatedMarginRun MakeFolioRun(const std::vector<const layout::Paragraph*>& lines, const FolioPattern& pattern) {
  const layout::Paragraph& lead = *lines.front();
  const double centre = lead.left + lead.width / 2.0, right = lead.left + lead.width;
  bool centred = true, right_aligned = true;
  double widest = 0.0;
  for (const layout::Paragraph* p : lines) {
    centred = centred && std::fabs(p->left + p->width / 2.0 - centre) <= 2.0;
    right_aligned = right_aligned && std::fabs(p->left + p->width - right) <= 2.0;
    widest = std::max(widest, p->width);
  }
  RepeatedMarginRun folio;
  folio.run = lead.runs.front();
  folio.run.text.clear();
  folio.run.top = lead.top;
  folio.run.left = centred ? centre - widest / 2.0 : right_aligned ? right - widest : lead.left;
  folio.run.width = widest;
  folio.run.alignment = centred ? 1 : right_aligned ? 2 : 0;
  folio.prefix = pattern.prefix;
  folio.middle = pattern.middle;
  folio.suffix = pattern.suffix;
  folio.with_total = pattern.has_total;
  return folio;
}

// Page numbers on every page, in one place and one pattern, become the
// page-number field of the footer (or header) story instead of body lines;
// the story must hold no page number yet. Returns whether it moved them.
bool MoveFoliosToMarginStory(Document& document, std::vector<ReflowPagePlan>& plans, bool header) {
  MarginStory& story = header ? document.header_story : document.footer_story;
  // The repeated-margin pass may have recorded this very folio already (it
  // leaves the runs on the pages); one recorded folio is this one.
  if (story.repeated_runs.size() > 1) return false;
  const auto& pages = document.pages;
  const std::uint64_t n = pages.size();
  std::vector<std::size_t> found(n);
  std::optional<FolioPattern> first;
  for (std::size_t i = 0; i < n; ++i) {
    const std::optional<std::size_t> at = FindFolioBlock(pages[i], plans[i], header);
    if (!at) return false;
    const std::optional<FolioPattern> pattern =
        ParseFolioPattern(LineText(pages[i], plans[i], plans[i].blocks[*at]), i + 1, n);
    if (!pattern) return false;
    if (!first) {
      first = pattern;
    } else if (pattern->prefix != first->prefix || pattern->middle != first->middle ||
               pattern->suffix != first->suffix || pattern->has_total != first->has_total) {
      return false;
    }
    found[i] = *at;
  }
  std::vector<const layout::Paragraph*> lines(n);
  for (std::size_t i = 0; i < n; ++i) lines[i] = &Working(pages[i], plans[i], plans[i].blocks[found[i]].index);
  // Left uncompiled, the story writes the folio as a page-number field.
  story.compiled = false;
  if (story.repeated_runs.empty()) story.repeated_runs.push_back(MakeFolioRun(lines, *first));
  for (std::size_t i = 0; i < n; ++i) {
    plans[i].blocks.erase(plans[i].blocks.begin() + static_cast<std::ptrdiff_t>(found[i]));
  }
  return true;
}

// The visible text of a paragraph, its runs in order, spaces at its ends
// dropped.
std::string ParagraphText(const layout::Paragraph& paragraph) {
  std::string text;
  for (const auto& run : paragraph.runs) {
    if (!text.empty() && !text.ends_with(' ') && !run.text.starts_with(' ')) text += ' ';
    text += run.text;
  }
  const auto first = text.find_first_not_of(' ');
  if (first == std::string::npos) return {};
  return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

// Running heads and feet: when every page holds, in its top (bottom)
// margin band, the same lines of text at the same height, they are the
// header's (footer's) and leave the pages; heads that alternate between odd
// and even pages make the odd pages' header and the even pages'; a number that counts the pages
// there becomes the story's page-number field. The lines are the page's
// margin paragraphs and its loose upright runs in the bands, put together
// by line. A line at a height where no other page has a line of that band
// is no running head or foot but the page's own text (a title high on the
// first page, a table's head row, a note at its foot): it goes into the
// body where it stands. Any other text in the margin keeps the document on
// its pages: returns false and changes nothing.
bool MoveRunningLinesToMarginStories(Document& document, std::vector<ReflowPagePlan>& plans) {
  auto& pages = document.pages;
  const std::uint64_t n = pages.size();
  constexpr std::size_t kLoose = static_cast<std::size_t>(-1);
  struct Line {
    const layout::Paragraph* paragraph = nullptr;
    std::string text;
    std::optional<FolioPattern> folio;
    std::size_t margin_index = kLoose;  // the page's margin paragraph; kLoose for loose runs
  };
  // The loose runs of each page's bands as lines.
  std::vector<std::vector<layout::Paragraph>> loose(n);
  // Per page and band (0 head, 1 foot), its margin lines by top.
  std::vector<std::array<std::vector<Line>, 2>> lines(n);
  for (std::size_t i = 0; i < n; ++i) {
    const layout::Page& page = pages[i];
    std::vector<layout::TextRun> runs;
    for (const auto& run : page.text_runs) {
      if (!InMarginBand(page, run.top, run.height)) continue;
      if (!Upright(run.rotation)) return false;
      runs.push_back(run);
    }
    loose[i] = GroupLooseLines(runs);
    const auto add = [&](const layout::Paragraph& p, std::size_t margin_index) {
      Line line{&p, ParagraphText(p), std::nullopt, margin_index};
      line.folio = ParseFolioPattern(line.text, i + 1, n);
      lines[i][p.top + p.height / 2.0 < page.height / 2.0 ? 0 : 1].push_back(std::move(line));
    };
    for (std::size_t k = 0; k < plans[i].margin.size(); ++k) {
      if (plans[i].margin[k] != 0) add(page.paragraphs[k], k);
    }
    for (const layout::Paragraph& p : loose[i]) add(p, kLoose);
    for (auto& band : lines[i]) {
      std::ranges::stable_sort(band, {}, [](const Line& line) { return line.paragraph->top; });
    }
  }
  // The lines of each band whose height no other page shares leave the
  // bands for the body: every band's lines by top over all pages, a line
  // repeated when a line of another page stands within 2 points of it.
  std::vector<std::array<std::vector<Line>, 2>> own_text(n);
  for (int b = 0; b < 2; ++b) {
    std::vector<std::pair<double, std::size_t>> tops;
    for (std::size_t i = 0; i < n; ++i) {
      for (const Line& line : lines[i][b]) tops.emplace_back(line.paragraph->top, i);
    }
    std::ranges::sort(tops);
    const auto repeated = [&tops](double top, std::size_t page) {
      auto at = std::ranges::lower_bound(tops, std::pair{top - 2.0, std::size_t{0}});
      for (; at != tops.end() && at->first <= top + 2.0; ++at) {
        if (at->second != page) return true;
      }
      return false;
    };
    for (std::size_t i = 0; i < n; ++i) {
      std::vector<Line>& band = lines[i][b];
      std::vector<Line> kept;
      for (Line& line : band) {
        (repeated(line.paragraph->top, i) ? kept : own_text[i][b]).push_back(std::move(line));
      }
      band = std::move(kept);
    }
  }
  const auto same_folio = [](const std::optional<FolioPattern>& a, const std::optional<FolioPattern>& b) {
    return a.has_value() == b.has_value() &&
           (!a || (a->prefix == b->prefix && a->middle == b->middle && a->suffix == b->suffix &&
                   a->has_total == b->has_total));
  };
  // Whether page i's lines of band b are page j's: the same lines at the
  // same heights, a page number in the same pattern where j has one.
  const auto same_lines = [&lines, &same_folio](std::size_t i, std::size_t j, int b) {
    const std::vector<Line>& own = lines[i][b];
    const std::vector<Line>& lead = lines[j][b];
    if (own.size() != lead.size()) return false;
    for (std::size_t l = 0; l < own.size(); ++l) {
      if (std::fabs(own[l].paragraph->top - lead[l].paragraph->top) > 2.0 ||
          !same_folio(own[l].folio, lead[l].folio) || (!own[l].folio && own[l].text != lead[l].text)) {
        return false;
      }
    }
    return true;
  };
  const auto has_folio = [](const std::vector<Line>& band) {
    return std::ranges::any_of(band, [](const Line& line) { return line.folio.has_value(); });
  };
  // Running heads that alternate: every odd page repeats the first page's
  // head and every even page the second's, each shown at least twice, and
  // neither holds a page number (its place would differ between the two).
  bool alternating = false;
  for (int b = 0; b < 2; ++b) {
    const std::vector<Line>& lead = lines[0][b];
    const MarginStory& story = b == 0 ? document.header_story : document.footer_story;
    bool every_page = true;
    for (std::size_t i = 1; i < n && every_page; ++i) every_page = same_lines(i, 0, b);
    if (!every_page) {
      if (b != 0 || n < 4 || has_folio(lead) || has_folio(lines[1][b]) || !story.repeated_runs.empty()) {
        return false;
      }
      for (std::size_t i = 2; i < n; ++i) {
        if (!same_lines(i, i % 2, b)) return false;
      }
      alternating = true;
    }
    // One page number a story: the one the margin pass recorded, or this.
    const auto folios = std::ranges::count_if(lead, [](const Line& line) { return line.folio.has_value(); });
    if (folios > 1 || (folios == 1 && story.repeated_runs.size() > 1)) return false;
    // Lines of the story's own would be written twice.
    if (std::cmp_greater(lead.size(), folios) && (!story.runs.empty() || !story.paragraphs.empty())) return false;
  }
  if (alternating) {
    for (const Line& line : lines[1][0]) document.even_header_story.paragraphs.push_back(*line.paragraph);
  }
  for (int b = 0; b < 2; ++b) {
    MarginStory& story = b == 0 ? document.header_story : document.footer_story;
    for (std::size_t l = 0; l < lines[0][b].size(); ++l) {
      const Line& line = lines[0][b][l];
      if (!line.folio) {
        story.paragraphs.push_back(*line.paragraph);
        continue;
      }
      // Left uncompiled, the story writes the folio as a page-number field:
      // the repeated-margin pass may have recorded this very folio for
      // pages that keep their runs, and these leave them.
      story.compiled = false;
      if (!story.repeated_runs.empty()) continue;
      std::vector<const layout::Paragraph*> per_page(n);
      for (std::size_t i = 0; i < n; ++i) per_page[i] = lines[i][b][l].paragraph;
      story.repeated_runs.push_back(MakeFolioRun(per_page, *line.folio));
    }
  }
  for (std::size_t i = 0; i < n; ++i) {
    layout::Page& page = pages[i];
    ReflowPagePlan& plan = plans[i];
    for (const auto& band : own_text[i]) {
      for (const Line& line : band) {
        const layout::Paragraph& p = *line.paragraph;
        std::uint64_t w = line.margin_index;
        if (w == kLoose) {
          w = page.paragraphs.size() + plan.loose_lines.size();
          plan.loose_lines.push_back(p);
          plan.margin.push_back(0);
        }
        ReflowBlock block{FlowBlockKind::kTextContainer, w, p.top, p.top + p.height, p.left, p.left + p.width, {}, {}};
        block.margin_line = true;
        plan.blocks.push_back(std::move(block));
      }
    }
    std::ranges::stable_sort(plan.blocks, {}, [](const ReflowBlock& block) { return block.top; });
    std::ranges::fill(plan.margin, 0);
    std::erase_if(page.text_runs,
                  [&page](const layout::TextRun& run) { return InMarginBand(page, run.top, run.height); });
  }
  return true;
}

// A text block's paragraph made whole: the paragraphs on its line joined
// to it left to right, its loose pieces put in reading order.
layout::Paragraph& AssembleBlock(layout::Page& page, ReflowPagePlan& plan, const ReflowBlock& block) {
  const auto working = [&](std::uint64_t w) -> layout::Paragraph& { return WorkingParagraph(page, plan, w); };
  layout::Paragraph& paragraph = working(block.index);
  if (!block.joined.empty()) {
    for (const std::uint64_t w : block.joined) MergeParagraphInto(paragraph, working(w));
    std::stable_sort(paragraph.runs.begin(), paragraph.runs.end(),
                     [](const layout::TextRun& a, const layout::TextRun& b) { return a.left < b.left; });
  }
  for (const std::uint64_t w : block.pieces) {
    for (layout::TextRun& run : working(w).runs) InsertRunInReadingOrder(paragraph, std::move(run));
  }
  return paragraph;
}

// What stays on the page once its body left for the story: its margin
// paragraphs and the loose runs the body did not take.
void KeepMarginContent(layout::Page& page, const ReflowPagePlan& plan) {
  std::vector<layout::Paragraph> kept;
  for (std::size_t k = 0; k < page.paragraphs.size(); ++k) {
    if (plan.margin[k] != 0) kept.push_back(std::move(page.paragraphs[k]));
  }
  page.paragraphs = std::move(kept);
  std::erase_if(page.text_runs, [&page](const layout::TextRun& run) {
    return !InMarginBand(page, run.top, run.height) && Upright(run.rotation);
  });
}

// The story of a body set in columns: Word sections of the grid's columns,
// the first page's opening title and each block over the columns one
// column between them. Each page's
// columns follow one another; a paragraph that runs from the foot of one
// column to the head of the next is one paragraph; each column's notes
// follow its body.
DocumentFlow BuildColumnFlow(std::vector<layout::Page>& pages, std::vector<ReflowPagePlan>& plans,
                             const ReflowColumnGrid& grid) {
  const std::size_t n = grid.lefts.size();
  DocumentFlow flow;
  double top = std::numeric_limits<double>::infinity();
  double bottom = -std::numeric_limits<double>::infinity();
  double right = grid.rights.back();
  std::uint64_t total = 0;
  flow.section_tops.assign(pages.size(), std::numeric_limits<double>::infinity());
  for (std::size_t i = 0; i < pages.size(); ++i) {
    for (const ReflowBlock& block : plans[i].blocks) {
      top = std::min(top, block.top);
      bottom = std::max(bottom, block.bottom);
      // Below the opening title, where the page's body starts.
      if (block.band != 0) flow.section_tops[i] = std::min(flow.section_tops[i], block.top);
      if (block.spanning == 0 && block.column + 1 == n) right = std::max(right, block.right);
    }
    total += plans[i].blocks.size();
  }
  flow.top_margin = std::isfinite(top) ? std::max(top, 0.0) : 0.0;
  for (double& t : flow.section_tops) t = std::isfinite(t) ? std::max(t, 0.0) : flow.top_margin;
  flow.bottom_margin = std::isfinite(bottom) ? std::max(pages[0].height - bottom, 0.0) : 0.0;
  flow.left_margin = std::max(grid.lefts.front(), 0.0);
  flow.right_margin = std::max(pages[0].width - right, 0.0);
  flow.column_count = n;
  std::vector<double> widths;
  std::vector<double> gaps;
  for (std::size_t c = 0; c < n; ++c) {
    widths.push_back((c + 1 < n ? grid.rights[c] : right) - grid.lefts[c]);
    if (c + 1 < n) gaps.push_back(grid.lefts[c + 1] - grid.rights[c]);
  }
  const auto [narrow, wide] = std::ranges::minmax(widths);
  const auto [close, far] = std::ranges::minmax(gaps);
  if (wide - narrow <= 2.0 && far - close <= 2.0) {
    // Even columns: Word's one width and one space.
    const double span = right - grid.lefts.front();
    double gap = 0.0;
    for (double g : gaps) gap += g;
    gap /= static_cast<double>(gaps.size());
    flow.column_gap = gap;
    flow.column_width = (span - gap * static_cast<double>(n - 1)) / static_cast<double>(n);
  } else {
    flow.column_widths = std::move(widths);
    flow.column_gaps = std::move(gaps);
  }
  flow.page_breaks.assign(pages.size(), 0);
  flow.text_containers.reserve(total);
  flow.flow_order.reserve(total);
  ColumnGrid columns;
  columns.column_lefts = grid.lefts;
  // The container the last body block went into; none after a block that
  // is no text, so that nothing joins across it.
  constexpr std::size_t kNoContainer = static_cast<std::size_t>(-1);
  std::size_t body_container = kNoContainer;
  std::size_t body_page = 0;
  std::uint64_t body_column = 0;
  for (std::size_t i = 0; i < pages.size(); ++i) {
    layout::Page& page = pages[i];
    ReflowPagePlan& plan = plans[i];
    ApplyFrames(page, plan);
    for (std::size_t b = 0; b < plan.blocks.size(); ++b) {
      const ReflowBlock& block = plan.blocks[b];
      FlowOrderEntry entry{block.kind, i, block.index, block.column, block.spanning, std::nullopt};
      if (block.kind != FlowBlockKind::kTextContainer) {
        flow.flow_order.push_back(entry);
        if (block.band == 0 && flow.leading_full_width_entries + 1 == flow.flow_order.size()) {
          ++flow.leading_full_width_entries;
        }
        body_container = kNoContainer;
        continue;
      }
      layout::Paragraph& paragraph = AssembleBlock(page, plan, block);
      const bool opens_column =
          b == 0 || plan.blocks[b - 1].column != block.column || plan.blocks[b - 1].band != block.band;
      const bool joins = block.note == 0 && block.spanning == 0 && opens_column && body_container != kNoContainer &&
                         (i != body_page || block.column != body_column) &&
                         ContinuesAcrossColumnBreak(flow.text_containers[body_container].back().paragraph,
                                                    body_column, paragraph, block.column, pages[body_page], page,
                                                    columns);
      StoryParagraph story{i, std::move(paragraph), block.column, block.spanning, std::nullopt};
      if (joins) {
        flow.text_containers[body_container].push_back(std::move(story));
      } else {
        entry.index = flow.text_containers.size();
        flow.text_containers.emplace_back().push_back(std::move(story));
        flow.flow_order.push_back(entry);
        if (block.band == 0 && flow.leading_full_width_entries + 1 == flow.flow_order.size()) {
          ++flow.leading_full_width_entries;
        }
        body_container = flow.text_containers.size() - 1;
      }
      // Only a body paragraph that ends its column can run on into the next.
      if (block.note != 0 || block.spanning != 0) body_container = kNoContainer;
      body_page = i;
      body_column = block.column;
    }
    KeepMarginContent(page, plan);
  }
  return flow;
}

}  // namespace

std::vector<layout::Paragraph> GroupLooseLines(const std::vector<layout::TextRun>& runs) {
  std::vector<std::size_t> order(runs.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::stable_sort(order.begin(), order.end(), [&runs](std::size_t a, std::size_t b) {
    return runs[a].top < runs[b].top;
  });
  std::vector<layout::Paragraph> lines;
  for (const std::size_t i : order) {
    const layout::TextRun& run = runs[i];
    if (!lines.empty()) {
      layout::Paragraph& line = lines.back();
      const double overlap = std::min(line.top + line.height, run.top + run.height) - std::max(line.top, run.top);
      if (overlap >= 0.5 * std::min(line.height, run.height)) {
        layout::Paragraph next = ParagraphOfRun(run);
        MergeParagraphInto(line, next);
        continue;
      }
    }
    lines.push_back(ParagraphOfRun(run));
  }
  for (layout::Paragraph& line : lines) {
    std::stable_sort(line.runs.begin(), line.runs.end(),
                     [](const layout::TextRun& a, const layout::TextRun& b) { return a.left < b.left; });
  }
  return lines;
}

namespace {

// A line that is a contents entry: a leader to a page number, or a section
// number first and a page number last.
bool IsContentsLine(const layout::Paragraph& paragraph, std::uint64_t first, std::uint64_t end) {
  if (DetectContentsEntry(paragraph, first, end)) return true;
  std::string text;
  for (std::uint64_t k = first; k < end; ++k) {
    if (!text.empty() && !text.ends_with(' ') && !paragraph.runs[k].text.starts_with(' ')) text += ' ';
    text += paragraph.runs[k].text;
  }
  const auto begin = text.find_first_not_of(' ');
  const auto last = text.find_last_not_of(' ');
  if (begin == std::string::npos) return false;
  const std::string_view line = std::string_view(text).substr(begin, last - begin + 1);
  const auto head_end = line.find(' ');
  const auto tail_start = line.rfind(' ');
  if (head_end == std::string_view::npos || tail_start <= head_end) return false;
  // The section number: digits, each group but the last closed by a dot
  // ("7.17", "2.", "10.1.3").
  const std::string_view head = line.substr(0, head_end);
  bool digit = false;
  for (std::size_t i = 0; i < head.size(); ++i) {
    const char c = head[i];
    if (c >= '0' && c <= '9') {
      digit = true;
    } else if (c != '.' || !digit) {
      return false;
    } else {
      digit = i + 1 == head.size() ? digit : false;
    }
  }
  if (!digit && !head.ends_with('.')) return false;
  return IsPageNumberText(line.substr(tail_start + 1));
}

// Where the text after a line's label starts: the first run that stands
// at least two ems after the run before it; none without such a gap.
std::optional<double> LabelColumnStart(const layout::Paragraph& paragraph, const layout::PhysicalLine& line) {
  for (std::uint64_t k = line.first + 1; k < line.end; ++k) {
    const layout::TextRun& before = paragraph.runs[k - 1];
    const layout::TextRun& run = paragraph.runs[k];
    if (run.left - (before.left + before.width) >= 2.0 * std::max(before.font_size, run.font_size)) return run.left;
  }
  return std::nullopt;
}

// Lines of a label column ("Name:" and, two ems on or more, its value):
// every line starts at one x, its label, and its text after the gap at
// another, within a point.
bool IsLabelColumn(const layout::Paragraph& paragraph, const std::vector<layout::PhysicalLine>& lines) {
  const double left = paragraph.runs[lines.front().first].left;
  const std::optional<double> column = LabelColumnStart(paragraph, lines.front());
  if (!column) return false;
  return std::ranges::all_of(lines, [&](const layout::PhysicalLine& line) {
    const std::optional<double> start = LabelColumnStart(paragraph, line);
    return start && std::fabs(*start - *column) <= 1.0 && std::fabs(paragraph.runs[line.first].left - left) <= 1.0;
  });
}

// The lines of a paragraph whose every line is a contents entry, or whose
// lines are a label column, each a paragraph of its own; none otherwise.
std::vector<layout::Paragraph> SplitContentsLines(const layout::Paragraph& paragraph) {
  if (!paragraph.inline_objects.empty()) return {};
  const std::vector<layout::PhysicalLine> lines = layout::SplitRunsIntoLines(paragraph.runs);
  if (lines.size() < 2 || (!std::ranges::all_of(lines, [&](const layout::PhysicalLine& line) {
                             return IsContentsLine(paragraph, line.first, line.end);
                           }) &&
                           !IsLabelColumn(paragraph, lines))) {
    return {};
  }
  std::vector<layout::Paragraph> pieces;
  pieces.reserve(lines.size());
  for (std::size_t l = 0; l < lines.size(); ++l) {
    layout::Paragraph piece = ParagraphOfRun(paragraph.runs[lines[l].first]);
    for (std::uint64_t k = lines[l].first + 1; k < lines[l].end; ++k) {
      layout::Paragraph next = ParagraphOfRun(paragraph.runs[k]);
      MergeParagraphInto(piece, next);
    }
    piece.role = paragraph.role;
    piece.structure_order = paragraph.structure_order;
    if (l == 0) piece.label_runs = paragraph.label_runs;
    pieces.push_back(std::move(piece));
  }
  return pieces;
}

}  // namespace

const layout::Paragraph& ReflowWorkingParagraph(const layout::Page& page, const ReflowPagePlan& plan, std::uint64_t i) {
  return i < page.paragraphs.size() ? page.paragraphs[i] : plan.loose_lines[i - page.paragraphs.size()];
}

std::size_t FindReflowNotes(const layout::Page& page, const ReflowPagePlan& plan, std::size_t begin,
                            std::size_t end, double x_min, double x_max) {
  const std::span<const ReflowBlock> blocks = std::span<const ReflowBlock>(plan.blocks).subspan(begin, end - begin);
  // The largest type from each block down; a picture or table below makes
  // it unbounded (no notes above it).
  std::vector<double> below(blocks.size() + 1, 0.0);
  for (std::size_t n = blocks.size(); n-- > 0;) {
    below[n] = blocks[n].kind != FlowBlockKind::kTextContainer ? std::numeric_limits<double>::infinity()
                                                     : std::max(below[n + 1], LargestSize(Working(page, plan, blocks[n].index)));
  }
  std::size_t from = blocks.size();
  for (const auto& shape : page.shapes) {
    if (!(shape.height <= 2.0) || !(shape.width >= 12.0) || !(shape.width <= 0.5 * page.width)) continue;
    if (!(shape.left >= x_min - kSlack) || !(shape.left + shape.width <= x_max + kSlack)) continue;
    const auto at = std::ranges::lower_bound(blocks, shape.top, {}, [](const ReflowBlock& b) { return b.top; });
    const std::size_t k = static_cast<std::size_t>(at - blocks.begin());
    if (k == 0 || k >= from || blocks[k - 1].kind != FlowBlockKind::kTextContainer ||
        !(blocks[k - 1].bottom <= shape.top + kSlack)) {
      continue;
    }
    if (below[k] < 0.95 * LargestSize(Working(page, plan, blocks[k - 1].index))) from = k;
  }
  return begin + from;
}

bool IsOneLineParagraph(const layout::Paragraph& paragraph) {
  double size = 0.0;
  for (const auto& run : paragraph.runs) size = std::max(size, run.font_size);
  return !paragraph.runs.empty() && paragraph.height <= 1.8 * size;
}

bool IsMarginParagraph(const layout::Paragraph& paragraph, const layout::Page& page) {
  if (paragraph.runs.empty() || !FiniteBox(paragraph.left, paragraph.top, paragraph.width, paragraph.height)) {
    return false;
  }
  double size = 0.0;
  for (const auto& run : paragraph.runs) size = std::max(size, run.font_size);
  // One line, a little more generous than a body line: a folio may carry a
  // larger number.
  return paragraph.height <= 2.5 * size && InMarginBand(page, paragraph.top, paragraph.height);
}

std::string_view PlanReflowPage(const layout::Page& page, const layout::Page& first, ReflowPagePlan& plan) {
  if (page.raster_composition) return kReflowRasterPage;
  if (!page.attachments.empty()) return kReflowAttachment;
  if (!HasSamePageSize(first, page)) return kReflowPageSize;
  if (page.paragraphs.size() > kPageObjectLimit || page.text_runs.size() > kPageObjectLimit ||
      page.shapes.size() > kPageObjectLimit || page.images.size() > kPageObjectLimit ||
      page.tables.size() > kPageObjectLimit) {
    return kReflowLimit;
  }

  // Loose runs in the margin bands stay there; upright ones elsewhere are
  // lines of the body; turned ones must stay clear of it (checked below).
  std::vector<layout::TextRun> body_runs;
  std::vector<const layout::TextRun*> turned;
  for (const auto& run : page.text_runs) {
    if (!FiniteBox(run.left, run.top, run.width, run.height) || run.text.empty()) return kReflowUnplacedRun;
    if (InMarginBand(page, run.top, run.height)) continue;
    if (!Upright(run.rotation)) {
      turned.push_back(&run);
      continue;
    }
    body_runs.push_back(run);
  }
  plan.loose_lines = GroupLooseLines(body_runs);

  const std::uint64_t working = page.paragraphs.size() + plan.loose_lines.size();
  plan.margin.assign(working, 0);
  plan.blocks.clear();
  std::vector<const layout::TextRun*> text;
  // A paragraph of contents entries ("7.17 Why does it stop? 33", then
  // "7.18 ..."), each entry a line, or of the lines of a label column,
  // gives a paragraph a line: run as one story paragraph its lines would be
  // joined into one run-on text.
  std::vector<layout::Paragraph> contents_lines;
  double span_left = std::numeric_limits<double>::infinity();
  double span_right = -std::numeric_limits<double>::infinity();
  for (std::uint64_t i = 0; i < working; ++i) {
    const layout::Paragraph& p = Working(page, plan, i);
    if (p.runs.empty() || !FiniteBox(p.left, p.top, p.width, p.height)) return kReflowUnplacedRun;
    if (i < page.paragraphs.size() && IsMarginParagraph(p, page)) {
      plan.margin[i] = 1;
      continue;
    }
    // A paragraph of spaces prints nothing: it gives the story no block.
    if (std::ranges::all_of(p.runs, IsBlankRun)) continue;
    for (const auto& run : p.runs) text.push_back(&run);
    span_left = std::min(span_left, p.left);
    span_right = std::max(span_right, p.left + p.width);
    if (i < page.paragraphs.size()) {
      std::vector<layout::Paragraph> lines = SplitContentsLines(p);
      if (!lines.empty()) {
        std::ranges::move(lines, std::back_inserter(contents_lines));
        continue;
      }
    }
    plan.blocks.push_back({FlowBlockKind::kTextContainer, i, p.top, p.top + p.height, p.left, p.left + p.width, {}, {}});
  }
  // Each contents entry its own working paragraph, after the loose lines.
  for (layout::Paragraph& line : contents_lines) {
    const std::uint64_t w = page.paragraphs.size() + plan.loose_lines.size();
    plan.blocks.push_back({FlowBlockKind::kTextContainer, w, line.top, line.top + line.height, line.left,
                           line.left + line.width, {}, {}});
    plan.loose_lines.push_back(std::move(line));
    plan.margin.push_back(0);
  }
  // Pieces of one line join the first of them: a contents entry and its
  // page number stay one line, and so does a label and the text beside it.
  std::stable_sort(plan.blocks.begin(), plan.blocks.end(),
                   [](const ReflowBlock& a, const ReflowBlock& b) { return a.top < b.top; });
  std::vector<ReflowBlock> lines;
  lines.reserve(plan.blocks.size());
  bool open_line = false;
  for (ReflowBlock& block : plan.blocks) {
    const bool one_line = IsOneLineParagraph(Working(page, plan, block.index));
    if (open_line && one_line) {
      ReflowBlock& line = lines.back();
      const double overlap = std::min(line.bottom, block.bottom) - std::max(line.top, block.top);
      if (overlap >= 0.5 * std::min(line.bottom - line.top, block.bottom - block.top)) {
        line.joined.push_back(block.index);
        line.left = std::min(line.left, block.left);
        line.right = std::max(line.right, block.right);
        line.top = std::min(line.top, block.top);
        line.bottom = std::max(line.bottom, block.bottom);
        continue;
      }
    }
    open_line = one_line;
    lines.push_back(std::move(block));
  }
  plan.blocks = std::move(lines);
  AbsorbInlinePieces(page, plan);
  for (std::uint64_t k = 0; k < page.images.size(); ++k) {
    const auto& picture = page.images[k];
    if (!FiniteBox(picture.left, picture.top, picture.width, picture.height)) return kReflowPictureOverText;
    plan.blocks.push_back({FlowBlockKind::kPicture, k, picture.top, picture.top + picture.height, picture.left,
                           picture.left + picture.width, {}, {}});
  }
  for (std::uint64_t k = 0; k < page.tables.size(); ++k) {
    const auto& table = page.tables[k];
    if (!FiniteBox(table.left, table.top, table.width, table.height)) return kReflowSideBySide;
    plan.blocks.push_back(
        {FlowBlockKind::kTable, k, table.top, table.top + table.height, table.left, table.left + table.width, {}, {}});
  }
  std::stable_sort(plan.blocks.begin(), plan.blocks.end(),
                   [](const ReflowBlock& a, const ReflowBlock& b) { return a.top < b.top; });
  const RunRows rows(std::move(text));
  for (const auto& picture : page.images) {
    bool over = false;
    rows.ForEachVerticalCandidate(picture.top, picture.height, [&](const layout::TextRun& run) {
      over = over || (OverlapsRunCore(picture.left, picture.top, picture.width, picture.height, run) && !IsBlankRun(run));
    });
    if (over) return kReflowPictureOverText;
  }
  // One column: every block starts below the blocks above it. A page
  // that is not one column may still be set in the document's columns
  // (decided over all pages).
  double bottom = -std::numeric_limits<double>::infinity();
  plan.stacked = 1;
  for (const ReflowBlock& block : plan.blocks) {
    if (block.top < bottom - kStackTolerance) plan.stacked = 0;
    bottom = std::max(bottom, block.bottom);
  }
  for (const layout::TextRun* run : turned) {
    if (MeetsSpan(run->left, run->width, span_left, span_right)) return kReflowUnplacedRun;
  }

  plan.frames.assign(page.shapes.size(), 0);
  for (std::size_t k = 0; k < page.shapes.size(); ++k) {
    const auto& shape = page.shapes[k];
    if (!FiniteBox(shape.left, shape.top, shape.width, shape.height)) return kReflowShapeOverText;
    bool over = false;
    bool framed = IsStrokedFrame(shape);
    std::size_t inside = 0;
    // A rule under the words of one line, from the first to the last it
    // meets, becomes their underline and moves with them.
    bool underline = shape.height <= 1.5 && IsStraightPath(shape.path);
    std::size_t under = 0;
    double words_left = std::numeric_limits<double>::infinity();
    double words_right = -words_left;
    double size = 0.0;
    rows.ForEachVerticalCandidate(shape.top, shape.height, [&](const layout::TextRun& run) {
      if (!OverlapsRunBox(shape.left, shape.top, shape.width, shape.height, run)) return;
      // A frame drawn tightly around words of one line (a link's box)
      // becomes their border and moves with them.
      if (framed && FramesRun(run, shape)) {
        ++inside;
        return;
      }
      framed = false;
      if (underline && !IsBlankRun(run) && IsRuleUnderBaseline(shape, run)) {
        ++under;
        words_left = std::min(words_left, run.left);
        words_right = std::max(words_right, run.left + run.width);
        size = std::max(size, run.font_size);
      } else if (!IsBlankRun(run)) {
        underline = false;
      }
      over = over || (OverlapsRunCore(shape.left, shape.top, shape.width, shape.height, run) &&
                      !IsPanelUnder(shape, run) && !IsBlankRun(run) && !IsRuleUnderBaseline(shape, run));
    });
    if (framed && inside != 0) {
      plan.frames[k] = kFrameAround;
      continue;
    }
    if (underline && under != 0 && shape.left >= words_left - 0.5 * size - 1.0 &&
        shape.left <= words_left + 0.5 * size && shape.left + shape.width <= words_right + 0.5 * size + 1.0 &&
        shape.left + shape.width >= words_right - 0.5 * size) {
      plan.frames[k] = kUnderlineRule;
      continue;
    }
    if (over) return kReflowShapeOverText;
  }
  return {};
}

Document PlanReflowStory(Document document, std::string* refusal) {
  const auto refuse = [refusal](std::string_view reason) {
    if (refusal != nullptr) *refusal = reason;
  };
  auto& pages = document.pages;
  const DocumentFlow& existing = document.document_flow;
  // One page is laid out by its own page plan; a story runs across pages.
  if (pages.size() < 2 || !existing.text_containers.empty() || !existing.flow_order.empty()) return document;
  std::vector<ReflowPagePlan> plans(pages.size());
  std::uint64_t total = 0;
  double top = std::numeric_limits<double>::infinity();
  for (std::size_t i = 0; i < pages.size(); ++i) {
    const std::string_view reason = PlanReflowPage(pages[i], pages[0], plans[i]);
    if (!reason.empty()) {
      refuse(reason);
      return document;
    }
    total += plans[i].blocks.size();
    if (total > kDocumentBlockLimit) {
      refuse(kReflowLimit);
      return document;
    }
    if (!plans[i].blocks.empty()) top = std::min(top, plans[i].blocks.front().top);
  }
  if (!std::isfinite(top)) {
    refuse(kReflowNoBody);
    return document;
  }
  // A table that ends a page and one that starts the next may be one table:
  // the continued-table join makes it one Word table, on the pages.
  const ReflowPagePlan* previous = nullptr;
  for (const ReflowPagePlan& plan : plans) {
    if (plan.blocks.empty()) continue;
    if (previous != nullptr && previous->blocks.back().kind == FlowBlockKind::kTable &&
        plan.blocks.front().kind == FlowBlockKind::kTable) {
      refuse(kReflowContinuedTable);
      return document;
    }
    previous = &plan;
  }
  // The story places a column's blocks one under the other from their
  // source gaps, and takes no block that starts above the end of the one
  // before it; its line boxes are planned from the type, so boxes that
  // overlap here at all may overlap there by more than it takes: such a
  // page keeps its layout, decided before anything moves.
  if (std::ranges::all_of(plans, [](const ReflowPagePlan& plan) { return plan.stacked; })) {
    for (const ReflowPagePlan& plan : plans) {
      for (std::size_t b = 1; b < plan.blocks.size(); ++b) {
        if (plan.blocks[b].top < plan.blocks[b - 1].bottom) {
          refuse(kReflowOverlappingBlocks);
          return document;
        }
      }
    }
  }

  // Text left in a page's margin would not be written beside a story that
  // Word paginates: such a document keeps its pages, unless the margin
  // lines run on every page and go to the header and footer.
  const MarginStory header = document.header_story;
  const MarginStory footer = document.footer_story;
  // The loose runs of the margin bands leave the pages for the header,
  // the footer or the body; a later refusal puts them back where they were.
  std::vector<std::vector<std::pair<std::size_t, layout::TextRun>>> band_runs(pages.size());
  for (std::size_t i = 0; i < pages.size(); ++i) {
    const layout::Page& page = pages[i];
    for (std::size_t k = 0; k < page.text_runs.size(); ++k) {
      const layout::TextRun& run = page.text_runs[k];
      if (InMarginBand(page, run.top, run.height)) band_runs[i].emplace_back(k, run);
    }
  }
  const auto restore = [&document, &header, &footer, &band_runs] {
    document.header_story = header;
    document.footer_story = footer;
    document.even_header_story = {};
    for (std::size_t i = 0; i < document.pages.size(); ++i) {
      auto& runs = document.pages[i].text_runs;
      // Each back at its place: the rest kept their order when these left.
      for (auto& [at, run] : band_runs[i]) {
        if (at <= runs.size()) runs.insert(runs.begin() + static_cast<std::ptrdiff_t>(at), std::move(run));
      }
    }
  };
  if (std::ranges::any_of(pages,
                          [](const layout::Page& page) {
                            return std::ranges::any_of(page.text_runs, [](const layout::TextRun& run) {
                              return !Upright(run.rotation);
                            });
                          }) ||
      !MoveRunningLinesToMarginStories(document, plans)) {
    refuse(kReflowMarginText);
    return document;
  }
  for (std::size_t i = 0; i < pages.size(); ++i) {
    const layout::Page& page = pages[i];
    if (std::ranges::any_of(plans[i].margin, [](std::uint8_t m) { return m != 0; }) ||
        std::ranges::any_of(page.text_runs, [&page](const layout::TextRun& run) {
          return InMarginBand(page, run.top, run.height) || !Upright(run.rotation);
        })) {
      restore();
      refuse(kReflowMarginText);
      return document;
    }
  }
  // The page numbers go to the footer, or else the header; a page that held
  // nothing else gives no page of its own.
  const bool in_columns = std::ranges::any_of(plans, [](const ReflowPagePlan& plan) { return plan.stacked == 0; });
  if (!MoveFoliosToMarginStory(document, plans, false)) MoveFoliosToMarginStory(document, plans, true);
  if (in_columns) {
    // A body set in columns is one column section; a page that cannot be
    // part of it keeps the whole document on its pages.
    const ReflowColumnGrid grid = FindReflowColumns(pages, plans);
    const std::string_view reason = PlaceReflowColumns(pages, plans, grid);
    if (!reason.empty()) {
      restore();
      refuse(reason);
      return document;
    }
    document.document_flow = BuildColumnFlow(pages, plans, grid);
    return document;
  }
  for (std::size_t i = 0; i < pages.size(); ++i) plans[i].notes_from = FindNotes(pages[i], plans[i]);
  top = std::numeric_limits<double>::infinity();
  double left = std::numeric_limits<double>::infinity();
  double right = -std::numeric_limits<double>::infinity();
  double bottom = -std::numeric_limits<double>::infinity();
  for (std::size_t i = 0; i < pages.size(); ++i) {
    for (const ReflowBlock& block : plans[i].blocks) {
      if (!block.margin_line) {
        top = std::min(top, block.top);
        bottom = std::max(bottom, block.bottom);
      }
      if (block.kind != FlowBlockKind::kTextContainer) continue;
      const layout::Paragraph& p = Working(pages[i], plans[i], block.index);
      left = std::min(left, p.left);
      right = std::max(right, p.left + p.width);
      for (const std::uint64_t w : block.joined) right = std::max(right, Working(pages[i], plans[i], w).left +
                                                                          Working(pages[i], plans[i], w).width);
    }
  }
  if (!std::isfinite(top)) {
    restore();
    refuse(kReflowNoBody);
    return document;
  }
  // Pictures and tables alone keep the page's own margins.
  if (!std::isfinite(left)) {
    left = 0.0;
    right = pages[0].width;
  }

  DocumentFlow flow;
  flow.top_margin = std::max(top, 0.0);
  // The story's column is the body's: from its leftmost text to its
  // rightmost, as on the pages.
  flow.left_margin = std::max(left, 0.0);
  flow.right_margin = std::max(pages[0].width - right, 0.0);
  // Word breaks the story's pages where the body's lowest end stands, above
  // the footer.
  flow.bottom_margin = std::max(pages[0].height - bottom, 0.0);
  flow.text_containers.reserve(total);
  flow.flow_order.reserve(total);
  // The container of the last body paragraph, while nothing but notes came
  // after it: a paragraph that a page break cut continues in it.
  constexpr std::size_t kNoContainer = static_cast<std::size_t>(-1);
  std::size_t body_container = kNoContainer;
  std::size_t body_page = 0;
  // A page's notes wait for the first block of the next page: when that
  // block continues the page's last paragraph, the notes follow the whole
  // paragraph, below the body they belong to.
  std::vector<FlowOrderEntry> carried;
  // A page whose body ends more than a quarter of the body's height above
  // the lowest body end of the document ended short: the source broke the
  // page there, and the next page's first block starts a new page (unless
  // it continues a paragraph).
  double lowest_end = -std::numeric_limits<double>::infinity();
  // A line of the page's own in its foot band ends no body.
  const auto body_end = [](const ReflowPagePlan& plan) {
    auto last = std::ranges::find_if(plan.blocks.rbegin(), plan.blocks.rend(),
                                     [](const ReflowBlock& block) { return !block.margin_line; });
    return last == plan.blocks.rend() ? std::optional<double>{} : std::optional<double>{last->bottom};
  };
  for (const ReflowPagePlan& plan : plans) {
    if (const auto end = body_end(plan)) lowest_end = std::max(lowest_end, *end);
  }
  const double short_end = lowest_end - 0.25 * (lowest_end - flow.top_margin);
  bool ended_short = false;
  flow.page_breaks.assign(pages.size(), 0);
  const auto flush = [&flow](std::vector<FlowOrderEntry>& entries) {
    flow.flow_order.insert(flow.flow_order.end(), entries.begin(), entries.end());
    entries.clear();
  };
  for (std::size_t i = 0; i < pages.size(); ++i) {
    layout::Page& page = pages[i];
    ReflowPagePlan& plan = plans[i];
    ApplyFrames(page, plan);
    std::vector<FlowOrderEntry> notes;
    for (std::size_t b = 0; b < plan.blocks.size(); ++b) {
      const ReflowBlock& block = plan.blocks[b];
      FlowOrderEntry entry;
      entry.kind = block.kind;
      entry.page = i;
      entry.index = block.index;
      if (block.kind != FlowBlockKind::kTextContainer) {
        if (b == 0 && ended_short) flow.page_breaks[i] = 1;
        flush(carried);
        flow.flow_order.push_back(entry);
        body_container = kNoContainer;
        continue;
      }
      layout::Paragraph& paragraph = AssembleBlock(page, plan, block);
      const bool note = b >= plan.notes_from;
      bool joins = false;
      if (b == 0 && body_container != kNoContainer && i > body_page) {
        const layout::Paragraph& last = flow.text_containers[body_container].back().paragraph;
        joins = paragraph.structure_order != 0 ? ContinuesTaggedParagraph(last, paragraph, pages[body_page], page)
                                               : ContinuesAcrossPageBreak(last, paragraph, pages[body_page], page);
      }
      if (b == 0 && !joins && ended_short) flow.page_breaks[i] = 1;
      StoryParagraph story;
      story.page = i;
      story.paragraph = std::move(paragraph);
      if (joins) {
        flow.text_containers[body_container].push_back(std::move(story));
        flush(carried);
      } else {
        flush(carried);
        entry.index = flow.text_containers.size();
        flow.text_containers.emplace_back().push_back(std::move(story));
        if (note) {
          notes.push_back(entry);
        } else {
          flow.flow_order.push_back(entry);
        }
      }
      if (!note) {
        if (!joins) body_container = flow.text_containers.size() - 1;
        body_page = i;
      }
    }
    flush(carried);
    carried = std::move(notes);
    if (const auto end = body_end(plan)) ended_short = *end < short_end;
    KeepMarginContent(page, plan);
  }
  flush(carried);
  document.document_flow = std::move(flow);
  return document;
}

}  // namespace nxpdf::docx
