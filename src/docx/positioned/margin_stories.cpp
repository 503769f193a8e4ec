/*
 * Marks the paragraphs that pages repeat in their top or bottom band. DetectMarginStories groups
 * candidate paragraphs by key, then by geometry and style, and ApplyMarginGroup writes the roles
 * of groups that span three pages. Short roman openings follow in a second round, because they are
 * judged by the decimal sequence marked after them. FinishPage comes last: it reads the finished
 * roles and reasons to trim the native flow, assign rules and links, and move the body down.
 * Candidates point into the document's runs, so the pages must not change during the pass.
 */
#include "docx/positioned/margin_stories.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>
#include <map>
#include <set>
#include <utility>

#include "docx/positioned/margin_predicates.h"
#include "docx/positioned/margin_repeated.h"
#include "layout/analysis/structure/list_labels.h"
#include "layout/analysis/text_lines.h"

namespace nxpdf::docx {

namespace {

// At most this many candidates per page; the 129th ends the page.
constexpr std::size_t kMostCandidatesPerPage = 128;
// The longest canonical numeral up to 3999 is MMMDCCCLXXXVIII (3888), with 15 letters.
constexpr std::size_t kLongestRomanFolio = 15;

bool IsAsciiSpace(unsigned char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

bool IsRuleShape(const layout::Shape& shape) {
  return (shape.fills || shape.strokes) && !shape.analysis_excluded;
}

const char* ReasonFor(std::int32_t role) {
  return role == kMarginHeader ? "page_header_story" : "page_footer_story";
}

// An index past the end counts as no match, so a paragraph without a reason entry does not become
// a candidate.
template <typename T>
bool At(const std::vector<T>& values, std::size_t index, T expected) {
  return index < values.size() && values[index] == expected;
}

// The visible characters of the paragraph and the run of each, or nothing
// when a run is marked, styled rich text, unsized, rotated or cut mid-sequence.
bool CollectVisibleText(const layout::Paragraph& paragraph, MarginCandidate& candidate) {
  // The break below leaves one run's loop only; the flag carries the failure to the return. On
  // false the candidate may be partly filled, and MakeCandidate drops it.
  bool truncated = false;
  for (const layout::TextRun& run : paragraph.runs) {
    if (IsMarkedMarginRun(run) || !run.rich_text_spans.empty() || !std::isfinite(run.font_size) ||
        !(run.font_size > 0.0) || !std::isfinite(run.rotation) || std::fabs(run.rotation) > 0.1) {
      return false;
    }
    const std::string& text = run.text;
    for (std::size_t i = 0; i < text.size();) {
      const auto lead = static_cast<unsigned char>(text[i]);
      const std::size_t length = Utf8LeadLength(lead);
      if (i + length > text.size()) {
        truncated = true;
        break;
      }
      // ASCII spaces leave the key, so two pages that space the same words differently still meet
      // in one group. A no-break space is a two-byte sequence and stays visible.
      if (length == 1 && IsAsciiSpace(lead)) {
        ++i;
        continue;
      }
      candidate.key.append(text, i, length);
      // One entry per UTF-8 sequence, not per run: two paragraphs with equal text but different
      // run splits can then be compared character by character.
      candidate.glyph_runs.push_back(&run);
      i += length;
    }
  }
  return !truncated && !candidate.glyph_runs.empty();
}

// A rule at least 60 % of the page wide and at most 2 points thick in the
// same band, below a header's text or above a footer's.
bool HasSeparatingRule(const layout::Page& page, const layout::Paragraph& paragraph, bool header) {
  for (const layout::Shape& shape : page.shapes) {
    if (!IsRuleShape(shape) || !std::isfinite(shape.top) || !std::isfinite(shape.width) ||
        !std::isfinite(shape.height) || shape.height < 0.0 || shape.height > 2.0 || shape.width < 0.6 * page.width ||
        !IsInMarginBand(shape.top, shape.top + std::fmax(shape.height, 0.01), page.height, header)) {
      continue;
    }
    // One point of slack lets the rule touch the text. A header from 30 to 42 accepts a rule at 41
    // (41 + 1 >= 42); a footer at 740 accepts a 2-point rule at 738 (740 >= 739).
    if (header ? shape.top + 1.0 >= paragraph.top + paragraph.height
               : paragraph.top >= shape.top + shape.height - 1.0) {
      return true;
    }
  }
  return false;
}

// The grouping key of a folio's label: pages whose labels differ are no
// sequence.
std::string LabelKey(const FolioPattern& label) {
  // The separator keeps the parts apart: prefix "a" with middle "bc" must not equal prefix "ab"
  // with middle "c". The closing mark tells a label with a page count from one without, even when
  // the middle is empty.
  std::string key = label.prefix;
  for (const std::string* part : {&label.middle, &label.suffix}) key.append(1, '\x1f').append(*part);
  if (label.has_total) key += "\x1f+";
  return key;
}

// Two ways lead to a candidate: a centred page number in the footer band needs no rule, while
// other footer text and header text must be set off by a separating rule.
std::optional<MarginCandidate> MakeCandidate(const layout::Page& page, const PageFlowPlan& plan, std::size_t i,
                                             std::size_t k, std::uint64_t page_count) {
  const layout::Paragraph& paragraph = page.paragraphs[k];
  if (!At(plan.paragraphReasons, k, std::string()) || paragraph.runs.empty() || !paragraph.inline_objects.empty() ||
      paragraph.list_kind != layout::ListKind::kNone || paragraph.shape_decoration || !std::isfinite(paragraph.left) ||
      !std::isfinite(paragraph.width) || !(paragraph.width > 0.0)) {
    return std::nullopt;
  }
  const double top = paragraph.top;
  const double bottom = paragraph.top + paragraph.height;
  std::int32_t role = kMarginBody;
  // The header band is tested first, so a paragraph that satisfied both tests would become a
  // header.
  if (IsInMarginBand(top, bottom, page.height, true)) {
    role = kMarginHeader;
  } else if (IsInMarginBand(top, bottom, page.height, false)) {
    role = kMarginFooter;
  } else {
    return std::nullopt;
  }
  MarginCandidate candidate;
  candidate.page = i;
  candidate.paragraph = k;
  candidate.role = role;
  if (!CollectVisibleText(paragraph, candidate)) return std::nullopt;
  const std::string visible = std::move(candidate.key);
  candidate.key = (role == kMarginHeader ? "header:" : "footer:") + visible;
  if (role == kMarginFooter) {
    std::optional<FolioNumbering> numbering = ParseFolioNumber(visible);
    std::string label;
    if (!numbering) {
      // Tried only when the text is no bare number. LabelledFolioText limits the number to the
      // signed 32-bit range, which the cast below relies on.
      if (const std::optional<FolioText> labelled = LabelledFolioText(paragraph, page_count)) {
        numbering = FolioNumbering{kFolioDecimal, static_cast<std::int32_t>(labelled->number), {}};
        label.assign(1, ':').append(LabelKey(labelled->pattern));
      }
    }
    // Distance between the paragraph's centre and the page's centre. On a 612-point page, a
    // paragraph at 290 with width 20 gives 300 - 306 = -6; the limit is 20 points, or 24 with a
    // 12-point font.
    const double offset = paragraph.left + paragraph.width / 2.0 - page.width / 2.0;
    if (numbering && i <= static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max()) &&
        std::fabs(offset) <= std::fmax(2.0 * paragraph.runs.front().font_size, 20.0)) {
      candidate.is_folio = true;
      candidate.numbering = numbering;
      // In 64 bits: a value near 2^31 less a page index must not wrap.
      const std::int64_t key_offset = static_cast<std::int64_t>(numbering->value) - static_cast<std::int64_t>(i);
      // Number less page index is constant along a sequence: pages 4, 5 and 6 showing 3, 4 and 5
      // share offset -1. The kind keeps roman and decimal apart, and the label, if there is one,
      // keeps "Page 3" apart from a bare 3.
      candidate.key = "folio:" + std::to_string(numbering->kind) + ":" + std::to_string(key_offset) + label;
      return candidate;
    }
  }
  // A page number too far off centre also arrives here, with its visible text as key, so different
  // numbers fall into different groups.
  if (!HasSeparatingRule(page, paragraph, role == kMarginHeader)) return std::nullopt;
  return candidate;
}

std::set<std::uint64_t> GroupPages(const std::vector<MarginCandidate>& group, bool* repeats_page) {
  std::set<std::uint64_t> pages;
  *repeats_page = false;
  for (const MarginCandidate& member : group) {
    if (!pages.insert(member.page).second) *repeats_page = true;
  }
  return pages;
}

bool HasFooterParagraph(const PageFlowPlan& plan) {
  return std::find(plan.paragraphMarginRoles.begin(), plan.paragraphMarginRoles.end(), kMarginFooter) !=
         plan.paragraphMarginRoles.end();
}

// Roman opening pages (i, ii) before an arabic sequence that restarts at 1.
bool IsFrontMatterGroup(const Document& document, const std::vector<MarginCandidate>& group) {
  // Runs after the large groups are applied, because it reads their marks: the page after the
  // group must already hold a decimal folio that starts at 1. With i and ii on pages 0 and 1, page
  // 2 must show that 1.
  const MarginCandidate& first = group.front();
  if (!first.numbering || first.numbering->kind == kFolioDecimal || first.numbering->value != 1) return false;
  const auto& plans = document.page_flow_plans;
  for (std::size_t m = 0; m < group.size(); ++m) {
    const MarginCandidate& member = group[m];
    if (member.page != first.page + m || !member.numbering ||
        member.numbering->value != static_cast<std::int32_t>(m + 1)) {
      return false;
    }
    const PageFlowPlan& plan = plans[member.page];
    // The page must already have a footer from another group and no folio, so the roman number
    // joins an existing footer story.
    if (plan.folioParagraph || !HasFooterParagraph(plan)) return false;
  }
  const std::uint64_t next = group.back().page + 1;
  if (next >= plans.size()) return false;
  const PageFlowPlan& following = plans[next];
  if (!following.folioParagraph || following.folioStart != std::optional<std::int32_t>(1) ||
      following.folioKind != kFolioDecimal || *following.folioParagraph >= document.pages[next].paragraphs.size()) {
    return false;
  }
  // The folio branch of AreMarginCandidatesAlike looks up the paragraph through page and index, so
  // the probe needs neither key nor glyph runs.
  MarginCandidate probe;
  probe.page = next;
  probe.paragraph = *following.folioParagraph;
  probe.role = kMarginFooter;
  probe.is_folio = true;
  return AreMarginCandidatesAlike(document, group.back(), probe);
}

bool IsMarginRuleCandidate(const layout::Shape& shape) {
  return IsRuleShape(shape) && std::isfinite(shape.left) && std::isfinite(shape.top) && std::isfinite(shape.width) &&
         std::isfinite(shape.height) && shape.height >= 0.0 && shape.height <= 2.0 && shape.width > 0.0;
}

// Negative when the intervals are apart: 0 to 10 against 12 to 20 gives 10 - 12 = -2.
double Overlap(double a0, double a1, double b0, double b1) { return std::fmin(a1, b1) - std::fmax(a0, b0); }

void FinishPage(const layout::Page& page, PageFlowPlan& plan) {
  const auto& roles = plan.paragraphMarginRoles;
  auto margin = [&roles](std::uint64_t k) { return k < roles.size() && roles[k] != kMarginBody; };
  // Marked paragraphs leave the native flow before the early return below, so this also happens on
  // pages with several columns.
  std::erase_if(plan.nativeReadingOrder, margin);
  std::erase_if(plan.nativeBlocks, [&margin](const NativeBlock& block) {
    return block.kind == FlowBlockKind::kTextContainer && margin(block.index);
  });
  const bool any = std::any_of(roles.begin(), roles.end(), [](std::int32_t r) { return r != kMarginBody; });
  if (!plan.enabled || plan.flow.column_count != 1 || !any) {
    plan.hasMarginContent = false;
    return;
  }
  plan.hasMarginContent = true;
  plan.shapeMarginRoles.assign(page.shapes.size(), kMarginBody);
  plan.linkMarginRoles.assign(page.link_regions.size(), kMarginBody);

  // These start values mean an empty body: the bottom at 0 and the top at the page height do not
  // hold back a rule in the tests below.
  double body_top = page.height;
  double body_bottom = 0.0;
  double header_bottom = 0.0;
  const std::size_t count = std::min(page.paragraphs.size(), roles.size());
  for (std::size_t k = 0; k < page.paragraphs.size(); ++k) {
    const layout::Paragraph& paragraph = page.paragraphs[k];
    // ApplyMarginGroup gave marked paragraphs a reason, so they do not count as body here.
    // Paragraphs with another reason are left out too.
    if (k < plan.paragraphReasons.size() && plan.paragraphReasons[k].empty()) {
      body_top = std::fmin(body_top, paragraph.top);
      body_bottom = std::fmax(body_bottom, paragraph.top + paragraph.height);
    }
    if (k < roles.size() && roles[k] == kMarginHeader) {
      header_bottom = std::fmax(header_bottom, paragraph.top + paragraph.height);
    }
  }

  for (std::size_t s = 0; s < page.shapes.size(); ++s) {
    const layout::Shape& shape = page.shapes[s];
    if (!IsMarginRuleCandidate(shape)) continue;
    const double shape_bottom = shape.top + shape.height;
    const bool has_curve = std::any_of(shape.path.begin(), shape.path.end(),
                                       [](const layout::PathElement& e) { return e.kind == layout::kCurveTo; });
    // There is no early exit, so when several margin paragraphs claim a shape, the last one sets
    // its role.
    for (std::size_t k = 0; k < count; ++k) {
      const std::int32_t r = roles[k];
      if (r == kMarginBody) continue;
      const bool header = r == kMarginHeader;
      const layout::Paragraph& paragraph = page.paragraphs[k];
      const double bottom = paragraph.top + paragraph.height;
      const bool in_band = IsInMarginBand(shape.top, shape.top + std::fmax(shape.height, 0.01), page.height, header);
      if (shape.width < 0.6 * page.width) {
        // A short rule belongs to a paragraph as its underline: within its width, in its lower
        // half and clear of the body. For a header from 30 to 42 it must start at 35 or lower and
        // end by 43.
        const bool underline = !has_curve && shape.left >= paragraph.left - 0.5 &&
                               shape.left + shape.width <= paragraph.left + paragraph.width + 0.5 &&
                               shape.top >= paragraph.top + paragraph.height / 2.0 - 1.0 && shape_bottom <= bottom + 1.0 &&
                               (header ? body_top > shape_bottom : body_bottom <= shape.top);
        if (underline && in_band) plan.shapeMarginRoles[s] = r;
      } else {
        // A wide rule must lie between the margin text and the body; a rule that reaches into the
        // body's extent keeps the body role.
        const bool separator = header ? shape.top + 1.0 >= bottom && body_top > shape_bottom
                                      : paragraph.top >= shape_bottom - 1.0 && shape.top >= body_bottom;
        if (separator && in_band) {
          plan.shapeMarginRoles[s] = r;
          // The body must also start below the rule, not just below the header text.
          if (header) header_bottom = std::fmax(header_bottom, shape_bottom);
        }
      }
    }
  }

  for (std::size_t l = 0; l < page.link_regions.size(); ++l) {
    const layout::LinkRegion& link = page.link_regions[l];
    const double x = link.left();
    const double y = link.top();
    const double w = link.width();
    const double h = link.height();
    if (!std::isfinite(x) || !std::isfinite(y) || !std::isfinite(w) || !std::isfinite(h) || !(w > 0.0) || !(h > 0.0)) {
      continue;
    }
    for (std::size_t k = 0; k < count; ++k) {
      const std::int32_t r = roles[k];
      if (r == kMarginBody || !IsInMarginBand(y, y + h, page.height, r == kMarginHeader)) continue;
      const layout::Paragraph& paragraph = page.paragraphs[k];
      const double across = Overlap(x, x + w, paragraph.left, paragraph.left + paragraph.width);
      const double down = Overlap(y, y + h, paragraph.top, paragraph.top + paragraph.height);
      // Measured against the smaller box, so a link over part of a line still counts: a 50-point
      // link on a 200-point paragraph needs 40 points of overlap across, plus half the smaller
      // height.
      if (across >= 0.8 * std::fmin(w, paragraph.width) && down >= 0.5 * std::fmin(h, paragraph.height)) {
        plan.linkMarginRoles[l] = r;
      }
    }
  }

  // Applies only when the body lies wholly below the header. With the header ending at 45, the
  // body at 72 and a top margin of 36, the margin becomes 45; a larger margin stays.
  if (header_bottom > 0.0 && body_top > header_bottom) {
    plan.flow.top_margin = std::fmax(plan.flow.top_margin, header_bottom);
    for (double& top : plan.flow.section_tops) top = std::fmax(top, header_bottom);
  }
}

}  // namespace

// The result is at least 1 for every byte value, so a loop that steps by it moves forward. The
// bytes that follow are not checked.
std::size_t Utf8LeadLength(unsigned char lead) {
  if (lead < 0x80) return 1;
  if (lead < 0xE0) return 2;
  if (lead < 0xF0) return 3;
  return 4;
}

bool HasWordGapBetween(const layout::TextRun& previous, const layout::TextRun& next) {
  // At 12 points the gap must exceed 2.4; at 6 points a fifth is 1.2, so the floor of 1.5 applies.
  return next.left > previous.left + previous.width + std::fmax(0.2 * next.font_size, 1.5);
}

std::string JoinLineRunTexts(std::span<const layout::TextRun> runs) {
  std::string text;
  for (std::size_t i = 0; i < runs.size(); ++i) {
    if (i > 0 && HasWordGapBetween(runs[i - 1], runs[i])) text += ' ';
    text += runs[i].text;
  }
  return text;
}

std::optional<FolioText> LabelledFolioText(const layout::Paragraph& paragraph,
                                           std::optional<std::uint64_t> page_count) {
  // One line: a label split over two lines would lose its break.
  if (paragraph.runs.empty() || layout::SplitRunsIntoLines(paragraph.runs).size() != 1) return std::nullopt;
  const std::string text = JoinLineRunTexts(paragraph.runs);
  // Spaces are removed as in CollectVisibleText, so both places agree on what a bare number is.
  std::string visible;
  for (const char c : text) {
    if (!IsAsciiSpace(static_cast<unsigned char>(c))) visible += c;
  }
  if (ParseFolioNumber(visible)) return std::nullopt;  // a bare number, not a label
  std::optional<FolioText> folio = SplitFolioText(text, page_count);
  if (!folio || folio->number == 0 ||
      folio->number > static_cast<std::uint64_t>(std::numeric_limits<std::int32_t>::max())) {
    return std::nullopt;
  }
  return folio;
}

std::optional<FolioNumbering> ParseFolioNumber(std::string_view text) {
  if (text.empty()) return std::nullopt;
  if (std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; })) {
    // Rejects 0 itself as well as forms such as 03.
    if (text.front() == '0') return std::nullopt;
    std::int64_t value = 0;
    for (const char c : text) {
      // The check after each digit keeps the 64-bit value from overflowing on long input:
      // 2147483648 passes 214748364 and fails at its last digit.
      value = value * 10 + (c - '0');
      // A page-number start is a signed 32-bit value in the package.
      if (value > std::numeric_limits<std::int32_t>::max()) return std::nullopt;
    }
    return FolioNumbering{kFolioDecimal, static_cast<std::int32_t>(value), {}};
  }
  if (text.size() > kLongestRomanFolio) return std::nullopt;
  // The first letter fixes the case, so a mixed form such as "Iv" is no number.
  const bool lower = text.front() >= 'a' && text.front() <= 'z';
  for (const char c : text) {
    if (lower ? !(c >= 'a' && c <= 'z') : !(c >= 'A' && c <= 'Z')) return std::nullopt;
  }
  const auto value =
      layout::ParseRomanNumber(text, lower ? layout::LetterCase::kLower : layout::LetterCase::kUpper);
  if (!value) return std::nullopt;
  return FolioNumbering{lower ? kFolioLowerRoman : kFolioUpperRoman, *value, {}};
}

bool AreMarginCandidatesAlike(const Document& document, const MarginCandidate& a, const MarginCandidate& b) {
  const auto& pages = document.pages;
  if (a.page >= pages.size() || b.page >= pages.size()) return false;
  const layout::Page& pa = pages[a.page];
  const layout::Page& pb = pages[b.page];
  if (a.paragraph >= pa.paragraphs.size() || b.paragraph >= pb.paragraphs.size()) return false;
  // Written as a negated "<=" so that a NaN difference counts as unlike.
  if (!(std::fabs(pa.width - pb.width) <= 1.0) || !(std::fabs(pa.height - pb.height) <= 1.0)) return false;
  const layout::Paragraph& x = pa.paragraphs[a.paragraph];
  const layout::Paragraph& y = pb.paragraphs[b.paragraph];
  if (x.role != y.role || !(std::fabs(x.top - y.top) <= 1.0) || !(std::fabs(x.height - y.height) <= 2.0)) return false;
  if (a.is_folio) {
    if (x.runs.empty() || y.runs.empty()) return false;
    // Left edge and width may be spread over several runs, so the first run is copied and given
    // the whole paragraph's box, which makes the comparison cover the full line.
    auto boxed = [](const layout::Paragraph& paragraph) {
      layout::TextRun run = paragraph.runs.front();
      run.left = paragraph.left;
      run.top = paragraph.top;
      run.width = paragraph.width;
      run.height = paragraph.height;
      return run;
    };
    const layout::TextRun first = boxed(x);
    if (!AreRunsAlikeExceptText(first, boxed(y))) return false;
    // Both paragraphs must be of one style throughout, since the boxed runs carry just the first
    // run's style.
    for (const layout::Paragraph* paragraph : {&x, &y}) {
      for (const layout::TextRun& run : paragraph->runs) {
        if (!IsSameRunStyle(first, run)) return false;
      }
    }
    return true;
  }
  if (!(std::fabs(x.left - y.left) <= 1.0) || !(std::fabs(x.width - y.width) <= 2.0) ||
      a.glyph_runs.size() != b.glyph_runs.size()) {
    return false;
  }
  // The equal sizes checked above make the shared index valid. Equal text is not checked here;
  // DetectMarginStories ensures it by comparing within one key.
  for (std::size_t i = 0; i < a.glyph_runs.size(); ++i) {
    if (!IsSameRunStyle(*a.glyph_runs[i], *b.glyph_runs[i])) return false;
  }
  return true;
}

void ApplyMarginGroup(Document& document, const std::vector<MarginCandidate>& group) {
  for (std::size_t m = 0; m < group.size(); ++m) {
    const MarginCandidate& member = group[m];
    if (member.page >= document.page_flow_plans.size() || member.page >= document.pages.size()) continue;
    PageFlowPlan& plan = document.page_flow_plans[member.page];
    if (member.paragraph >= plan.paragraphMarginRoles.size()) continue;
    plan.paragraphMarginRoles[member.paragraph] = member.role;
    if (member.paragraph < plan.paragraphReasons.size()) {
      // The reason takes the paragraph out of the body extent that FinishPage measures.
      plan.paragraphReasons[member.paragraph] = ReasonFor(member.role);
    }
    if (member.role == kMarginFooter) {
      const layout::Page& page = document.pages[member.page];
      // The bottom margin grows to reach the footer's top: on a 792-point page with a footer at
      // 740 it becomes at least 52.
      plan.flow.bottom_margin =
          std::fmax(plan.flow.bottom_margin, page.height - page.paragraphs[member.paragraph].top);
    }
    if (member.is_folio && member.numbering) {
      plan.folioParagraph = member.paragraph;
      plan.folioKind = member.numbering->kind;
      // DetectMarginStories fills groups in page order, so the first member is the sequence's
      // earliest page. IsFrontMatterGroup relies on this to see where numbering starts.
      if (m == 0) plan.folioStart = member.numbering->value;
    }
  }
}

Document DetectMarginStories(Document document) {
  auto& pages = document.pages;
  auto& plans = document.page_flow_plans;
  if (pages.size() <= 2 || plans.size() != pages.size()) return document;

  std::map<std::string, std::vector<std::vector<MarginCandidate>>> groups;
  for (std::size_t i = 0; i < pages.size(); ++i) {
    const layout::Page& page = pages[i];
    PageFlowPlan& plan = plans[i];
    // Done before the page can be skipped, so FinishPage finds a role for each paragraph on
    // disabled pages too.
    plan.paragraphMarginRoles.assign(page.paragraphs.size(), kMarginBody);
    if (!plan.enabled || page.raster_composition || page.rotation != 0 || !std::isfinite(page.width) ||
        !(page.width > 0.0) || !std::isfinite(page.height) || !(page.height > 0.0)) {
      continue;
    }
    std::size_t counted = 0;
    for (std::size_t k = 0; k < page.paragraphs.size(); ++k) {
      auto candidate = MakeCandidate(page, plan, i, k, pages.size());
      if (!candidate) continue;
      if (++counted > kMostCandidatesPerPage) break;
      auto& list = groups[candidate->key];
      auto alike = std::find_if(list.begin(), list.end(), [&](const std::vector<MarginCandidate>& group) {
        // Compared with the group's first member rather than its latest, so small shifts cannot
        // add up from page to page.
        return AreMarginCandidatesAlike(document, group.front(), *candidate);
      });
      if (alike == list.end()) {
        list.emplace_back().push_back(std::move(*candidate));
      } else {
        alike->push_back(std::move(*candidate));
      }
    }
  }

  // Points into the map, which must stay unchanged until the second round is over.
  std::vector<const std::vector<MarginCandidate>*> left_alone;
  for (const auto& [key, list] : groups) {
    for (const auto& group : list) {
      bool repeats_page = false;
      const auto distinct = GroupPages(group, &repeats_page);
      // A group with two members on one page is dropped even if it spans three pages, since the
      // page's text would then not be a single running line.
      if (distinct.size() >= 3 && !repeats_page) {
        ApplyMarginGroup(document, group);
      } else if (group.front().is_folio && group.size() <= 2) {
        left_alone.push_back(&group);
      }
    }
  }
  for (const auto* group : left_alone) {
    if (IsFrontMatterGroup(document, *group)) ApplyMarginGroup(document, *group);
  }

  // Needs the roles of both rounds, so it must not move into the loops above.
  for (std::size_t i = 0; i < pages.size(); ++i) FinishPage(pages[i], plans[i]);
  return document;
}

}  // namespace nxpdf::docx
