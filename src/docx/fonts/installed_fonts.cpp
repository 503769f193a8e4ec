#include "docx/fonts/installed_fonts.h"

#include <algorithm>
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

SystemFontMeasurement MeasureSystemFontMetrics(const InstalledFontSource& source, std::string_view family_name,
                                               bool bold, bool italic) {
  SystemFontMeasurement measurement;
  const Selection selection = Select(source, family_name, bold, italic);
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
  layout::SharedProgram program = SelectedSfntFace(*selection.face);
  if (!program) return nullptr;
  bool name_matches = selection.name_matches;
  if (!name_matches) {
    // A face reported under another name of its own still counts when its
    // name table carries the requested family.
    auto summary = fonts::ParseSfntTableDirectory(*program);
    name_matches = summary && !summary->family_name.empty() && IsInstalledFamilyNameUsable(summary->family_name) &&
                   InstalledFamilyNamesEqual(summary->family_name, family_name);
  }
  return name_matches ? program : nullptr;
}

layout::SharedProgram LoadSystemFontBytes(std::string_view family_name, bool bold, bool italic) {
  return LoadSystemFontBytes(SystemInstalledFontSource(), family_name, bold, italic);
}

layout::SharedProgram SelectedSfntFace(const InstalledFace& face) {
  const std::vector<std::uint8_t> directory = face.TableDirectory();
  return RebuildSfntFromTables(directory, [&face](std::uint32_t tag, std::span<std::uint8_t> out) {
    const std::optional<std::uint32_t> length = face.TableLength(tag);
    if (!length || *length != out.size()) return false;
    return out.empty() || face.ReadTable(tag, 0, out);
  });
}

layout::SharedProgram RebuildSfntFromTables(std::span<const std::uint8_t> directory, const SfntTableReader& reader) {
  if (directory.size() < 12 || !reader) return nullptr;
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
  for (std::size_t j = 0; j < tables; ++j) {
    const std::size_t record = 12 + 16 * j;
    const std::uint32_t tag = fonts::ReadBigEndian32(output, record);
    const std::size_t start = output.size();
    const std::size_t length = fonts::ReadBigEndian32(output, record + 12);
    const std::size_t room = kMaxRebuiltProgramBytes - start;
    if (length > room || ((length + 3) & ~std::size_t{3}) > room) return nullptr;
    output.resize(start + ((length + 3) & ~std::size_t{3}), 0);
    if (!reader(tag, std::span(output).subspan(start, length))) return nullptr;
    if (tag == kHeadTag) {
      if (length < 12) return nullptr;
      head_at = start;
      fonts::WriteBigEndian32(output, start + 8, 0);
    }
    fonts::WriteBigEndian32(output, record + 8, static_cast<std::uint32_t>(start));
    fonts::WriteBigEndian32(output, record + 4, fonts::ComputeSfntChecksum(std::span(output).subspan(start, length)));
  }
  if (!head_at) return nullptr;
  fonts::WriteBigEndian32(output, *head_at + 8, kChecksumMagic - fonts::ComputeSfntChecksum(output));
  return std::make_shared<const std::vector<std::uint8_t>>(std::move(output));
}

}  // namespace nxpdf::docx
