// Installed fonts: the metrics of a family and style as the system has it,
// for PDF fonts that carry no program of their own, and the complete program
// of an installed face so that text set in it can be measured and embedded.
// Nothing here is cached: callers cache.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string_view>
#include <vector>

#include "docx/fonts/installed_font_source.h"
#include "layout/page.h"
#include "records/font_metrics.h"

namespace nxpdf::docx {

using FontOutputMetrics = pdf::WordFontMetrics;

// `metrics` means something only when `valid` is set.
struct SystemFontMeasurement {
  FontOutputMetrics metrics;
  bool valid = false;
};

// Whether a family name may be asked for at all: 1 to 256 bytes, no NUL,
// well-formed UTF-8 and at most 31 UTF-16 units. Refused names never reach
// a font source.
bool IsInstalledFamilyNameUsable(std::string_view family_name);

// The installed face of that family and style, measured at an em of 1000
// units. Never fails: a family the system does not have, or has only under
// another name, gives an invalid measurement. A core Windows family (Arial
// or Times New Roman, say) that the machine lacks is measured through an
// installed face drawn to its metrics. Keeps no state.
SystemFontMeasurement MeasureSystemFontMetrics(std::string_view family_name, bool bold, bool italic);
SystemFontMeasurement MeasureSystemFontMetrics(const InstalledFontSource& source, std::string_view family_name,
                                               bool bold, bool italic);

// The standalone program of the installed face of that family and style;
// null when the family is not installed in that form. A face the system
// reports under another name is still accepted when its own name table
// carries the requested family.
layout::SharedProgram LoadSystemFontBytes(std::string_view family_name, bool bold, bool italic);
layout::SharedProgram LoadSystemFontBytes(const InstalledFontSource& source, std::string_view family_name, bool bold,
                                          bool italic);

// Fills a table's bytes for a tag; false when it cannot.
using SfntTableReader = std::function<bool(std::uint32_t tag, std::span<std::uint8_t> out)>;

// The selected face as a standalone program, its tables read one by one;
// null when any read fails.
layout::SharedProgram SelectedSfntFace(const InstalledFace& face);

// A standalone program from a table directory (12 + 16 x numTables bytes)
// and a table reader: tables packed in directory order, each padded to 4
// bytes, with fresh offsets and checksums and the whole-font checksum
// adjustment in "head". Null for a bad directory, a failing read, no "head"
// table or more than 32 MiB.
layout::SharedProgram RebuildSfntFromTables(std::span<const std::uint8_t> directory, const SfntTableReader& reader);

}  // namespace nxpdf::docx
