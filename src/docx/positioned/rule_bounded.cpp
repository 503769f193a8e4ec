/*
 * Finds wide tables bounded by horizontal rules and gives their free paragraphs a reason, so that
 * they stay positioned. Thin shapes are merged into rows from top to bottom, two rows with
 * matching ends enclose a band, and the text in the band must look like columns of narrow cells.
 * Paragraphs that already have a reason are neither counted nor overwritten, so the result depends
 * on the reasons assigned before.
 */
#include "docx/positioned/rule_bounded.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "layout/analysis/stable_sort.h"

namespace nxpdf::docx {

namespace {

bool IsRuleCandidate(const layout::Shape& s, double page_width) {
  if ((!s.fills && !s.strokes) || s.analysis_excluded) return false;
  if (!std::isfinite(s.left) || !std::isfinite(s.top) || !std::isfinite(s.width) || !std::isfinite(s.height))
    return false;
  return s.width >= 20.0 && s.height >= 0.0 && s.height <= 1.2 && s.left >= 0.0 && s.top >= 0.0 &&
         s.left + s.width <= page_width + 1.0;
}

bool FiniteBox(const layout::Paragraph& p) {
  return std::isfinite(p.left) && std::isfinite(p.top) && std::isfinite(p.width) && std::isfinite(p.height);
}

// With rules at 100 and 300, a paragraph from 104 to 300.5 is inside, while one starting at 102 is
// not.
bool InBand(const layout::Paragraph& p, const RuleRow& top, const RuleRow& bottom) {
  return p.top > top.y + 3.0 && p.top + p.height < bottom.y + 1.0 && p.left >= top.left - 1.0 &&
         p.left + p.width <= top.right + 1.0;
}

}  // namespace

std::vector<RuleRow> CollectRuleRows(const layout::Page& page) {
  std::vector<const layout::Shape*> candidates;
  for (const layout::Shape& s : page.shapes) {
    if (IsRuleCandidate(s, page.width)) candidates.push_back(&s);
  }
  layout::StableSort(candidates, [](const layout::Shape* a, const layout::Shape* b) { return a->top < b->top; });
  std::vector<RuleRow> rows;
  for (const layout::Shape* s : candidates) {
    // A row keeps the top of its first shape, so small offsets cannot chain: tops 100, 100.8 and
    // 101.6 give two rows. This needs the candidates sorted by top.
    if (rows.empty() || s->top > rows.back().y + 1.0) {
      rows.push_back({s->top, std::numeric_limits<double>::infinity(), 0.0, 0.0, 0});
    }
    RuleRow& row = rows.back();
    row.left = std::min(row.left, s->left);
    row.right = std::max(row.right, s->left + s->width);
    row.totalWidth += s->width;
    ++row.count;
  }
  // On a page 600 wide a row needs four pieces, a span of 360 and summed widths of 300.
  std::erase_if(rows, [&](const RuleRow& r) {
    return !(r.count >= 4 && r.right - r.left >= 0.6 * page.width && r.totalWidth >= 0.5 * page.width);
  });
  return rows;
}

bool IsRuleBandTable(const layout::Page& page, const std::vector<std::string>& reasons, const RuleRow& top,
                     const RuleRow& bottom, bool hasMiddleRow) {
  std::uint64_t count = 0, narrow = 0;
  std::vector<double> lefts;
  for (std::size_t i = 0; i < page.paragraphs.size() && i < reasons.size(); ++i) {
    const layout::Paragraph& p = page.paragraphs[i];
    if (!reasons[i].empty() || !FiniteBox(p) || !InBand(p, top, bottom)) continue;
    ++count;
    if (p.width < 0.22 * page.width) ++narrow;
    lefts.push_back(p.left);
  }
  // Without a middle rule, 12 paragraphs need 8 narrow ones; with one, 8 paragraphs need only 4.
  const bool qualifies = (count >= 12 && 3 * narrow >= 2 * count) || (hasMiddleRow && count >= 8 && 2 * narrow >= count);
  if (!qualifies) return false;
  std::sort(lefts.begin(), lefts.end());  // finite values only
  double anchor = -std::numeric_limits<double>::infinity();
  int columns = 0;
  for (double x : lefts) {
    // The anchor stays at the column's first left edge: 50, 58 and 63 make two columns, as 63
    // passes 62.
    if (x > anchor + 12.0) {
      ++columns;
      anchor = x;
    }
  }
  return columns >= 4;
}

void ClassifyRuleBoundedTable(const layout::Page& page, std::vector<std::string>& reasons) {
  if (reasons.size() != page.paragraphs.size() || !std::isfinite(page.width) || !std::isfinite(page.height) ||
      !(page.width > 0.0) || !(page.height > 0.0)) {
    return;
  }
  const std::vector<RuleRow> rows = CollectRuleRows(page);
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const RuleRow& t = rows[i];
    for (std::size_t j = i + 1; j < rows.size(); ++j) {
      const RuleRow& b = rows[j];
      bool middle = false;
      for (std::size_t k = i + 1; k < j && !middle; ++k) {
        const RuleRow& m = rows[k];
        middle = m.y >= t.y + 8.0 && m.y <= b.y - 8.0 && std::fabs(m.left - t.left) <= 3.0 &&
                 std::fabs(m.right - t.right) <= 3.0;
      }
      if (b.y - t.y < 40.0 || b.y - t.y > 0.5 * page.height || std::fabs(b.left - t.left) > 3.0 ||
          std::fabs(b.right - t.right) > 3.0) {
        continue;
      }
      if (!IsRuleBandTable(page, reasons, t, b, middle)) continue;
      for (std::size_t p = 0; p < page.paragraphs.size(); ++p) {
        const layout::Paragraph& para = page.paragraphs[p];
        if (reasons[p].empty() && FiniteBox(para) && InBand(para, t, b)) reasons[p] = "wide_rule_bounded_table";
      }
      // The nearest qualifying lower row wins. Its paragraphs now have a reason, so bands tried
      // from later top rows no longer count them.
      break;
    }
  }
}

}  // namespace nxpdf::docx
