// Reading the table directory of a TrueType/OpenType program into the summary
// that every font-handling part works from.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "fonts/sfnt_table.h"

namespace nxpdf::fonts {

struct SfntLineMetrics {
  double ascent = 0;
  double descent = 0;
  double line_height = 0;
  std::uint32_t source = 0;  // 0 OS/2 Windows metrics, 1 hhea, 2 head bounding box
  bool relative_to_box_height = false;
};

struct SfntLineMetricsInput {
  std::uint16_t units_per_em = 0;
  std::optional<std::int16_t> hhea_ascender, hhea_descender, hhea_line_gap;
  std::optional<std::uint16_t> win_ascent, win_descent;
  std::optional<std::int16_t> typo_ascender, typo_descender;
  std::optional<std::int16_t> y_min, y_max;
  bool cff = false;
};

std::optional<SfntLineMetrics> DeriveSfntLineMetrics(const SfntLineMetricsInput& in);

struct SfntFontSummary {
  bool embedding_permitted = true;
  bool editable_embedding_permitted = true;
  bool has_cmap = false;
  bool no_subsetting = false;
  std::uint16_t fs_type = 0;
  std::uint16_t os2_version = 0;
  std::uint16_t glyph_count = 0;
  std::string family_name;
  std::uint16_t units_per_em = 0;
  std::optional<std::uint16_t> win_descent;
  std::optional<std::uint16_t> win_ascent;
  std::int16_t x_min = 0;
  std::optional<std::int16_t> y_min;
  std::optional<std::int16_t> y_max;
  std::optional<std::int16_t> hhea_ascender, hhea_descender, hhea_line_gap;
  std::optional<std::int16_t> typo_ascender, typo_descender, typo_line_gap;
  bool cff_outlines = false;
  std::optional<SfntLineMetrics> line_metrics;
};

core::Result<SfntFontSummary> ParseSfntTableDirectory(std::span<const std::uint8_t> program);

// The bytes of the table of one directory record (by its position); nothing
// when they cannot be had. With `content` false only their existence
// matters and the span may be empty.
using SfntTableBytes =
    std::function<std::optional<std::span<const std::uint8_t>>(std::size_t record, bool content)>;

// What ParseSfntTableDirectory reports for a program with this offset table
// and directory whose tables come from `table_bytes`, asked once per record
// in directory order; a span must outlive the call. Lets a caller check a
// program's summary before building the program.
core::Result<SfntFontSummary> SummarizeSfntDirectory(std::span<const std::uint8_t> directory,
                                                     const SfntTableBytes& table_bytes);

// Only for a program that ParseSfntTableDirectory accepted.
core::Result<std::optional<std::span<const std::uint8_t>>> FindSfntTable(std::span<const std::uint8_t> program,
                                                                          std::string_view tag);

core::Result<std::string> ReadSfntFamilyName(std::span<const std::uint8_t> program, std::uint32_t offset,
                                             std::uint32_t length);

std::string DecodeUtf16BeToUtf8(std::span<const std::uint8_t> bytes);

struct SfntTableView {
  std::string tag;
  std::span<const std::uint8_t> bytes;
};

// The tables of a program that ParseSfntTableDirectory accepted, in
// directory order.
std::vector<SfntTableView> ListSfntTables(std::span<const std::uint8_t> program);

// Copies every table of an accepted program into a map; with
// `fail_on_duplicate` a tag met twice gives nullopt, else the last record wins.
std::optional<SfntTableMap> CopySfntTables(std::span<const std::uint8_t> program, bool fail_on_duplicate);

}  // namespace nxpdf::fonts
