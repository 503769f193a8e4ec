#include "docx/fonts/installed_fonts.h"

#include <algorithm>
#include <deque>
#include <functional>
#include <utility>

#include "base/unicode.h"
#include "fonts/sfnt_directory.h"
#include "fonts/sfnt_table.h"

namespace nxpdf::docx {

namespace {

constexpr std::size_t kMaxFamilyNameBytes = 256;
constexpr std::size_t kMaxFamilyNameUtf16Units = 31;
constexpr std::uint32_t kMaxTables = 4096;
constexpr std::size_t kMaxRebuiltProgramBytes = 33554432;
constexpr std::uint32_t kChecksumMagic = 0xB1B0AFBA;
constexpr std::uint32_t kHeadTag = 0x68656164;  // "head"
constexpr std::uint32_t kOs2Tag = 0x4F532F32;   // "OS/2"

// The face the source selects when its reported name is the requested one.
struct Selection {
  std::unique_ptr<InstalledFace> face;
  bool name_matches = false;
};

Selection Select(const InstalledFontSource& source, std::string_view family_name, bool bold, bool italic) {
  Selection selection;
  if (!IsInstalledFamilyNameUsable(family_name)) return selection;
  selection.face = source.SelectFace(family_name, bold, italic);
  if (selection.face) selection.name_matches = InstalledFamilyNamesEqual(selection.face->ReportedFamily(), family_name);
  return selection;
}

// Appends the `length` bytes of the table with this tag to `output`; false
// when they cannot be had.
using TableAppender = std::function<bool(std::uint32_t tag, std::size_t length, std::vector<std::uint8_t>& output)>;

// See RebuildSfntFromTables.
layout::SharedProgram RebuildSfnt(std::span<const std::uint8_t> directory, const TableAppender& append) {
  if (directory.size() < 12) return nullptr;
  const std::uint32_t tables = fonts::ReadBigEndian16(directory, 4);
  if (tables == 0 || tables > kMaxTables || directory.size() != 12 + 16 * static_cast<std::size_t>(tables)) {
    return nullptr;
  }
  // The program's size is known from the directory: one allocation, not
  // one reallocation per table.
  std::size_t total = directory.size();
  for (std::size_t j = 0; j < tables; ++j) {
    total += (static_cast<std::size_t>(fonts::ReadBigEndian32(directory, 12 + 16 * j + 12)) + 3) & ~std::size_t{3};
  }
  std::vector<std::uint8_t> output;
  output.reserve(std::min(total, kMaxRebuiltProgramBytes));
  output.assign(directory.begin(), directory.end());
  std::optional<std::size_t> head_at;
  // Every table starts on a 4-byte boundary and is padded with zeros, so the
  // whole font's checksum is the directory's plus the tables': each byte is
  // summed once.
  std::uint32_t tables_checksum = 0;
  for (std::size_t j = 0; j < tables; ++j) {
    const std::size_t record = 12 + 16 * j;
    const std::uint32_t tag = fonts::ReadBigEndian32(output, record);
    const std::size_t start = output.size();
    const std::size_t length = fonts::ReadBigEndian32(output, record + 12);
    const std::size_t padded = (length + 3) & ~std::size_t{3};
    const std::size_t room = kMaxRebuiltProgramBytes - start;
    if (length > room || padded > room) return nullptr;
    if (!append(tag, length, output) || output.size() != start + length) return nullptr;
    output.resize(start + padded, 0);
    if (tag == kHeadTag) {
      if (length < 12) return nullptr;
      head_at = start;
      fonts::WriteBigEndian32(output, start + 8, 0);
    }
    const std::uint32_t checksum = fonts::ComputeSfntChecksum(std::span(output).subspan(start, length));
    tables_checksum += checksum;
    fonts::WriteBigEndian32(output, record + 8, static_cast<std::uint32_t>(start));
    fonts::WriteBigEndian32(output, record + 4, checksum);
  }
  if (!head_at) return nullptr;
  const std::uint32_t checksum = fonts::ComputeSfntChecksum(std::span(output).first(directory.size())) + tables_checksum;
  fonts::WriteBigEndian32(output, *head_at + 8, kChecksumMagic - checksum);
  return std::make_shared<const std::vector<std::uint8_t>>(std::move(output));
}

// The bytes a rebuilt program holds for a table of `length` bytes: those of
// the face's first table under the tag, which must have that length. In
// place when the face holds them in memory, else read into `storage`.
std::optional<std::span<const std::uint8_t>> FaceTableBytes(const InstalledFace& face, std::uint32_t tag,
                                                            std::size_t length, std::vector<std::uint8_t>& storage) {
  const std::optional<std::uint32_t> table_length = face.TableLength(tag);
  if (!table_length || *table_length != length) return std::nullopt;
  if (length == 0) return std::span<const std::uint8_t>();
  if (const auto view = face.TableBytes(tag); view && view->size() == length) return view;
  storage.resize(length);
  if (!face.ReadTable(tag, 0, storage)) return std::nullopt;
  return std::span<const std::uint8_t>(storage);
}

// Whether the program SelectedSfntFace would build from the face carries the
// family in its own name table, as ParseSfntTableDirectory reads it there;
// worked out from the few tables a summary reads, without building the
// program. Exact whenever the build succeeds.
bool SelectedFaceCarriesFamily(const InstalledFace& face, std::string_view family_name) {
  const std::vector<std::uint8_t> directory = face.TableDirectory();
  std::deque<std::vector<std::uint8_t>> read;
  const auto summary = fonts::SummarizeSfntDirectory(
      directory, [&](std::size_t record, bool content) -> std::optional<std::span<const std::uint8_t>> {
        if (!content) return std::span<const std::uint8_t>();
        const std::size_t at = 12 + 16 * record;
        return FaceTableBytes(face, fonts::ReadBigEndian32(directory, at), fonts::ReadBigEndian32(directory, at + 12),
                              read.emplace_back());
      });
  return summary && !summary->family_name.empty() && IsInstalledFamilyNameUsable(summary->family_name) &&
         InstalledFamilyNamesEqual(summary->family_name, family_name);
}

}  // namespace

bool IsInstalledFamilyNameUsable(std::string_view family_name) {
  if (family_name.empty() || family_name.size() > kMaxFamilyNameBytes) return false;
  const std::span<const std::uint8_t> bytes(reinterpret_cast<const std::uint8_t*>(family_name.data()),
                                            family_name.size());
  std::size_t units = 0;
  for (std::size_t at = 0; at < bytes.size();) {
    const core::Utf8Sequence sequence = core::ReadUtf8Sequence(bytes, at);
    if (!sequence.scalar || *sequence.scalar == 0) return false;
    units += *sequence.scalar >= 0x10000 ? 2 : 1;
    if (units > kMaxFamilyNameUtf16Units) return false;
    at += sequence.length;
  }
  return true;
}

namespace {

// The core families every Windows machine has, with the faces drawn to their
// very metrics (the same em, vertical metrics and advances). Documents are
// read where those families are installed, so a machine without them
// measures them through these faces. Only the metrics are borrowed: a
// program is never taken from a face of another name.
constexpr std::pair<std::string_view, std::string_view> kMetricTwins[] = {
    {"Arial", "Liberation Sans"},
    {"Arial", "Arimo"},
    {"Arial Narrow", "Liberation Sans Narrow"},
    {"Times New Roman", "Liberation Serif"},
    {"Times New Roman", "Tinos"},
    {"Courier New", "Liberation Mono"},
    {"Courier New", "Cousine"},
    {"Calibri", "Carlito"},
    {"Cambria", "Caladea"},
};

Selection SelectForMetrics(const InstalledFontSource& source, std::string_view family_name, bool bold, bool italic) {
  Selection selection = Select(source, family_name, bold, italic);
  if (selection.face && selection.name_matches) return selection;
  for (const auto& [family, twin] : kMetricTwins) {
    if (!InstalledFamilyNamesEqual(family, family_name)) continue;
    Selection other = Select(source, twin, bold, italic);
    if (other.face && other.name_matches) return other;
  }
  return selection;
}

}  // namespace

SystemFontMeasurement MeasureSystemFontMetrics(const InstalledFontSource& source, std::string_view family_name,
                                               bool bold, bool italic) {
  SystemFontMeasurement measurement;
  const Selection selection = SelectForMetrics(source, family_name, bold, italic);
  if (!selection.face || !selection.name_matches) return measurement;
  std::uint8_t head[20];
  std::uint8_t os2[78];
  if (!selection.face->ReadTable(kHeadTag, 0, head) || !selection.face->ReadTable(kOs2Tag, 0, os2)) {
    return measurement;
  }
  const std::uint32_t units_per_em = fonts::ReadBigEndian16(head, 18);
  const std::uint32_t win_ascent = fonts::ReadBigEndian16(os2, 74);
  const std::uint32_t win_descent = fonts::ReadBigEndian16(os2, 76);
  if (units_per_em < 16 || units_per_em > 16384 || win_ascent == 0 || win_descent == 0 ||
      win_ascent + win_descent > 8 * units_per_em) {
    return measurement;
  }
  measurement.valid = true;
  measurement.metrics.ascent = static_cast<double>(win_ascent) / units_per_em;
  measurement.metrics.descent = static_cast<double>(win_descent) / units_per_em;
  // A face that cannot measure its space still has usable vertical metrics.
  const std::optional<double> space = selection.face->SpaceWidthAt1000Units();
  if (space && *space > 0.0 && *space <= 2000.0) measurement.metrics.space_advance = *space / 1000.0;
  return measurement;
}

SystemFontMeasurement MeasureSystemFontMetrics(std::string_view family_name, bool bold, bool italic) {
  return MeasureSystemFontMetrics(SystemInstalledFontSource(), family_name, bold, italic);
}

layout::SharedProgram LoadSystemFontBytes(const InstalledFontSource& source, std::string_view family_name, bool bold,
                                          bool italic) {
  const Selection selection = Select(source, family_name, bold, italic);
  if (!selection.face) return nullptr;
  // A face reported under another name of its own still counts when its
  // name table carries the requested family. Most substitutes do not, so
  // the name is checked from the few tables it needs before the whole
  // program is copied.
  if (!selection.name_matches && !SelectedFaceCarriesFamily(*selection.face, family_name)) return nullptr;
  return SelectedSfntFace(*selection.face);
}

layout::SharedProgram LoadSystemFontBytes(std::string_view family_name, bool bold, bool italic) {
  return LoadSystemFontBytes(SystemInstalledFontSource(), family_name, bold, italic);
}

layout::SharedProgram SelectedSfntFace(const InstalledFace& face) {
  const std::vector<std::uint8_t> directory = face.TableDirectory();
  std::vector<std::uint8_t> storage;
  return RebuildSfnt(directory, [&](std::uint32_t tag, std::size_t length, std::vector<std::uint8_t>& output) {
    const auto bytes = FaceTableBytes(face, tag, length, storage);
    if (!bytes) return false;
    // Appended as they are: no zero-filled room to read into first.
    output.insert(output.end(), bytes->begin(), bytes->end());
    return true;
  });
}

layout::SharedProgram RebuildSfntFromTables(std::span<const std::uint8_t> directory, const SfntTableReader& reader) {
  if (!reader) return nullptr;
  return RebuildSfnt(directory, [&reader](std::uint32_t tag, std::size_t length, std::vector<std::uint8_t>& output) {
    const std::size_t start = output.size();
    output.resize(start + length);
    return reader(tag, std::span(output).subspan(start, length));
  });
}

}  // namespace nxpdf::docx
