// The Word plan report: one JSON object that tells how the runs of a plan
// were measured and how its width groups were solved, plus, for a plan that
// tracks source-text emissions, the tables from which a later conversion
// matches Word layout feedback to the plan's runs. The JSON writers here are
// shared by every diagnostics text of the width plan and of the conversion
// report, so that all of them stay strict JSON.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <map>
#include <ostream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "docx/planning/placement/word_plan.h"

namespace nxpdf::docx {

// A JSON string: quotation mark and backslash get a backslash, bytes below
// 0x20 become \u00 and two lower-case hexadecimal digits, well-formed UTF-8
// is copied and every ill-formed sequence becomes U+FFFD, since texts from
// a PDF (font names, tags) need not be UTF-8 and JSON must be.
void WriteJsonString(std::ostream& out, std::string_view text);

// The value as the stream formats it, or null when it is not finite, since
// JSON has no NaN or infinity.
void WriteJsonNumber(std::ostream& out, double value);

// `,"name":` followed by the number under the same null rule.
void WriteJsonNumberMember(std::ostream& out, std::string_view name, double value);

// Tables written alike by the report and the emission trace.
// `"name":["column",...]`.
void WriteJsonColumns(std::ostream& out, const char* name, std::initializer_list<const char*> columns);
// One row per font: [identity, bold, italic, half points, language, complex
// properties], flags as 0 and 1.
void WriteFontContextRows(std::ostream& out, const std::vector<const WordFontContext*>& fonts);
// The absolute x origin (origin x plus glyph offset) of the source scalars
// [begin, end) that the geometry holds.
void WriteSourceXOrigins(std::ostream& out, const layout::TextRun::SourceGeometry& geometry, std::uint64_t begin,
                         std::uint64_t end);
// Source texts with geometry by (page index, operation), one row each:
// [page + 1, operation, text, [origin x, baseline], [x origins], family].
using SourceOperationMap = std::map<std::pair<std::uint64_t, std::uint64_t>, const layout::TextRun::SourceText*>;
void WriteSourceOperationRows(std::ostream& out, const SourceOperationMap& operations);

// The report, without any blank. `detail_group_limit` above 0 adds the
// first that many groups with their runs.
std::string WriteWordPlanReport(const WordPlan& plan, std::uint64_t detail_group_limit);

}  // namespace nxpdf::docx
