// The Word plan report: one JSON object that tells how the runs of a plan
// were measured and how its width groups were solved, plus, for a plan that
// tracks source-text emissions, the tables from which a later conversion
// matches Word layout feedback to the plan's runs. The JSON writers here are
// shared by every diagnostics text of the width plan and of the conversion
// report, so that all of them stay strict JSON.
#pragma once

#include <cstdint>
#include <ostream>
#include <string>
#include <string_view>

#include "docx/plan/word_plan.h"

namespace nxpdf::docx {

// A JSON string: quotation mark and backslash get a backslash, bytes below
// 0x20 become \u00 and two lower-case hexadecimal digits, every other byte
// (UTF-8 included) is copied.
void WriteJsonString(std::ostream& out, std::string_view text);

// The value as the stream formats it, or null when it is not finite, since
// JSON has no NaN or infinity.
void WriteJsonNumber(std::ostream& out, double value);

// The report, without any blank. `detail_group_limit` above 0 adds the
// first that many groups with their runs.
std::string WriteWordPlanReport(const WordPlan& plan, std::uint64_t detail_group_limit);

}  // namespace nxpdf::docx
