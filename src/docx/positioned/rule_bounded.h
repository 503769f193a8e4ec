// Tables without cell borders that only two rows of rule pieces frame, whose
// cells the page analysis left as many small paragraphs: those paragraphs
// stay positioned.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "layout/page.h"

namespace nxpdf::docx {

struct RuleRow {
  double y = 0.0;
  double left = 0.0;
  double right = 0.0;
  double totalWidth = 0.0;
  std::uint64_t count = 0;
};

std::vector<RuleRow> CollectRuleRows(const layout::Page& page);
bool IsRuleBandTable(const layout::Page& page, const std::vector<std::string>& reasons, const RuleRow& top,
                     const RuleRow& bottom, bool hasMiddleRow);
// Fills empty reasons of the paragraphs inside such a band with
// "wide_rule_bounded_table"; never clears or overwrites one.
void ClassifyRuleBoundedTable(const layout::Page& page, std::vector<std::string>& reasons);

}  // namespace nxpdf::docx
