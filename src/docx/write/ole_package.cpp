#include "docx/write/ole_package.h"

#include <hb.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <utility>

#include "base/unicode.h"
#include "docx/write/zip_writer.h"
#include "image/ccitt_tiff.h"

namespace nxpdf::docx {
namespace {

using pdf::AppendLittleEndian32;

constexpr std::uint64_t kSector = 4096;
constexpr std::uint64_t kFatEntriesPerSector = kSector / 4;
constexpr std::uint32_t kFreeSector = 0xFFFFFFFFu;
constexpr std::uint32_t kEndOfChain = 0xFFFFFFFEu;
constexpr std::uint32_t kFatSector = 0xFFFFFFFDu;
constexpr std::uint32_t kNoEntry = 0xFFFFFFFFu;
constexpr std::size_t kMaxAnsiName = 240;
constexpr std::string_view kFallbackName = "attachment.bin";

// The Package class: {0003000C-0000-0000-C000-000000000046} in its stored form.
constexpr std::array<std::uint8_t, 16> kPackageClass = {0x0C, 0x00, 0x03, 0x00, 0x00, 0x00, 0x00, 0x00,
                                                        0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46};

std::span<const std::uint8_t> Bytes(std::string_view text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// Characters no file name on Windows may hold: separators, the drive or
// stream colon, wildcards and redirection.
bool IsForbiddenNameCharacter(std::uint32_t c) {
  return c < 0x20 || c == 0x7F || c == '\\' || c == '/' || c == ':' || c == '*' || c == '?' || c == '"' ||
         c == '<' || c == '>' || c == '|';
}

bool IsFormatControl(std::uint32_t scalar) {
  return hb_unicode_general_category(hb_unicode_funcs_get_default(), scalar) ==
         HB_UNICODE_GENERAL_CATEGORY_FORMAT;
}

// The name without format controls (U+202E can show "fdp.exe" as "exe.pdf"),
// ill-formed bytes left as they are for the two name rules to deal with.
std::string WithoutFormatControls(std::string_view name) {
  const std::span<const std::uint8_t> bytes = Bytes(name);
  std::string kept;
  kept.reserve(name.size());
  for (std::size_t at = 0; at < bytes.size();) {
    const core::Utf8Sequence sequence = core::ReadUtf8Sequence(bytes, at);
    if (!sequence.scalar || !IsFormatControl(*sequence.scalar)) kept.append(name.substr(at, sequence.length));
    at += sequence.length;
  }
  return kept;
}

// Windows drops trailing dots and spaces from a file name, so "a.exe." and
// "a.exe " would open as "a.exe" while looking like something else.
template <class Text>
void DropTrailingDotsAndSpaces(Text& name) {
  while (!name.empty() && (name.back() == '.' || name.back() == ' ')) name.pop_back();
}

template <class Text>
bool IsEmptyOrDots(const Text& name) {
  return name.empty() || (name.size() == 1 && name[0] == '.') || (name.size() == 2 && name[0] == '.' && name[1] == '.');
}

// A name whose part before the first dot (trailing spaces ignored) is a
// device of Windows opens the device, whatever the extension.
template <class Text>
bool IsDeviceName(const Text& name) {
  std::size_t stem = 0;
  while (stem < name.size() && name[stem] != '.') ++stem;
  while (stem > 0 && name[stem - 1] == ' ') --stem;
  if (stem != 3 && stem != 4) return false;
  std::string upper;
  for (std::size_t i = 0; i < stem; ++i) {
    const auto c = static_cast<std::uint32_t>(name[i]);
    if (c >= 0x80) return false;
    upper.push_back(static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c));
  }
  if (upper == "CON" || upper == "PRN" || upper == "AUX" || upper == "NUL") return true;
  return stem == 4 && (upper.starts_with("COM") || upper.starts_with("LPT")) && upper[3] >= '1' && upper[3] <= '9';
}

// The rules both names share after their own character rules.
template <class Text>
void FinishName(Text& name, std::size_t max_size) {
  DropTrailingDotsAndSpaces(name);
  if (IsEmptyOrDots(name)) name.assign(kFallbackName.begin(), kFallbackName.end());
  if (IsDeviceName(name)) {
    name.insert(name.begin(), '_');
    if (name.size() > max_size) {
      name.resize(max_size);
      DropTrailingDotsAndSpaces(name);
    }
  }
}

struct PackageNames {
  std::string ansi;
  std::u16string unicode;
};

PackageNames NamesOf(std::string_view name) { return {SanitizeAttachmentName(name), AttachmentUnicodeName(name)}; }

// The sizes of one package, every limit checked; shared by the measuring and
// the building so that both fail alike.
struct PackageLayout {
  std::uint64_t record_bytes = 0;   // R, the length field included
  std::uint64_t stream_bytes = 0;   // S
  std::uint64_t data_sectors = 0;   // K
  std::uint64_t fat_sectors = 0;    // F
  std::uint64_t image_bytes() const { return (data_sectors + fat_sectors + 2) * kSector; }
};

core::Result<std::uint64_t> CheckRecord(const PackageNames& names, std::uint64_t data_size,
                                        const OlePackageLimits& limits) {
  const std::uint64_t l = names.ansi.size();
  const std::uint64_t u = names.unicode.size();
  if (u > limits.name_units) {
    return core::MakeErrorResult(core::LimitExceeded, "Embedded attachment file name exceeds the OLE Package limit");
  }
  // One reservation holds the record: D + 3 x (L + 2U) + 32.
  std::uint64_t estimate = 0;
  if (__builtin_mul_overflow(u, std::uint64_t{2}, &estimate) || __builtin_add_overflow(estimate, l, &estimate) ||
      __builtin_mul_overflow(estimate, std::uint64_t{3}, &estimate) ||
      __builtin_add_overflow(estimate, data_size, &estimate) ||
      __builtin_add_overflow(estimate, std::uint64_t{32}, &estimate) || estimate > limits.estimate_bytes) {
    return core::MakeErrorResult(core::LimitExceeded, "Embedded attachment exceeds the OLE Package memory limit");
  }
  // Everything after the length field: type 2, three 8-bit names with their
  // zero bytes, reserved 2, format 2, two 32-bit lengths, the data, and three
  // Unicode names with their 32-bit lengths. The estimate above bounds it.
  const std::uint64_t body = 2 + 3 * (l + 1) + 2 + 2 + 4 + 4 + data_size + 3 * (4 + 2 * u);
  if (body > limits.record_body_bytes) {
    return core::MakeErrorResult(core::LimitExceeded, "Embedded attachment exceeds the OLE Package record limit");
  }
  return core::MakeValueResult(body + 4);
}

core::Result<PackageLayout> PlanPackage(const PackageNames& names, std::uint64_t data_size,
                                        const OlePackageLimits& limits) {
  if (data_size > limits.data_bytes) {
    return core::MakeErrorResult(core::LimitExceeded, "Embedded attachment exceeds the OLE Package size limit");
  }
  auto record = CheckRecord(names, data_size, limits);
  if (!record.has_value()) return core::PropagateError<PackageLayout>(record);
  PackageLayout layout;
  layout.record_bytes = *record;
  // A stream below the mini-stream cutoff would belong in the mini stream;
  // declaring it one full sector long keeps every stream in regular sectors.
  layout.stream_bytes = std::max(layout.record_bytes, kSector);
  layout.data_sectors = (layout.stream_bytes + kSector - 1) / kSector;
  if (layout.data_sectors > limits.data_sectors) {
    return core::MakeErrorResult(core::LimitExceeded, "Embedded attachment exceeds the CFB sector limit");
  }
  // The FAT needs an entry for each FAT sector, the directory sector and
  // every data sector: the least F with 1024 F >= K + F + 1.
  const std::uint64_t k = layout.data_sectors;
  std::uint64_t f = 1;
  if (k >= kFatEntriesPerSector - 1) {
    f = (k + kFatEntriesPerSector + 1) / kFatEntriesPerSector;
    for (std::uint64_t next = (k + f + kFatEntriesPerSector) / kFatEntriesPerSector; next != f;
         next = (k + f + kFatEntriesPerSector) / kFatEntriesPerSector) {
      f = next;
    }
  }
  if (f > limits.fat_sectors) {
    return core::MakeErrorResult(core::LimitExceeded, "Embedded attachment exceeds the header DIFAT capacity");
  }
  layout.fat_sectors = f;
  return core::MakeValueResult(layout);
}

void AppendName(std::vector<std::uint8_t>& out, const std::u16string& name) {
  AppendLittleEndian32(out, static_cast<std::uint32_t>(name.size()));
  for (const char16_t unit : name) AppendLittleEndian16(out, static_cast<std::uint16_t>(unit));
}

void AppendAnsiName(std::vector<std::uint8_t>& out, const std::string& name) {
  out.insert(out.end(), name.begin(), name.end());
  out.push_back(0);
}

// Appends the record (length field first); the caller has checked its size.
// False when the record does not come out at its planned size.
bool AppendRecord(std::vector<std::uint8_t>& out, const PackageNames& names, std::span<const std::uint8_t> data,
                  std::uint64_t record_bytes) {
  const std::size_t start = out.size();
  AppendLittleEndian32(out, static_cast<std::uint32_t>(record_bytes - 4));
  AppendLittleEndian16(out, 2);
  AppendAnsiName(out, names.ansi);  // label
  AppendAnsiName(out, names.ansi);  // file path
  AppendLittleEndian16(out, 0);
  AppendLittleEndian16(out, 3);
  AppendLittleEndian32(out, static_cast<std::uint32_t>(names.ansi.size() + 1));
  AppendAnsiName(out, names.ansi);  // temporary path
  AppendLittleEndian32(out, static_cast<std::uint32_t>(data.size()));
  out.insert(out.end(), data.begin(), data.end());
  AppendName(out, names.unicode);  // temporary path
  AppendName(out, names.unicode);  // label
  AppendName(out, names.unicode);  // file name
  return out.size() - start == record_bytes;
}

// The fields of a compound-file image, stored while every offset lies
// inside it; the first offset that does not is kept as the fault and no
// later field is stored.
struct CfbFields {
  std::span<std::uint8_t> image;
  const char* fault = nullptr;

  void Store(std::uint64_t offset, std::uint32_t value) {
    if (fault == nullptr && !StoreLittleEndian32(image, offset, value)) fault = "CFB field offset out of range";
  }
};

void WriteCfbDirectoryEntry(CfbFields& fields, std::uint64_t directory, std::uint32_t index,
                            std::u16string_view name, std::uint8_t type, std::uint32_t child,
                            std::uint32_t start_sector, std::uint64_t size,
                            std::span<const std::uint8_t, 16> class_id) {
  if (fields.fault != nullptr) return;
  const std::span<std::uint8_t> image = fields.image;
  const std::uint64_t entry = directory + 128ull * index;
  if (name.size() > 31 || entry + 128 > image.size()) {
    fields.fault = "CFB directory entry out of range";
    return;
  }
  for (std::size_t i = 0; i < name.size(); ++i) {
    image[entry + 2 * i] = static_cast<std::uint8_t>(name[i] & 0xFF);
    image[entry + 2 * i + 1] = static_cast<std::uint8_t>(name[i] >> 8);
  }
  image[entry + 64] = static_cast<std::uint8_t>(2 * name.size() + 2);
  image[entry + 66] = type;
  image[entry + 67] = 1;  // black
  fields.Store(entry + 68, kNoEntry);
  fields.Store(entry + 72, kNoEntry);
  fields.Store(entry + 76, child);
  std::copy(class_id.begin(), class_id.end(), image.begin() + static_cast<std::ptrdiff_t>(entry + 80));
  fields.Store(entry + 116, start_sector);
  fields.Store(entry + 120, static_cast<std::uint32_t>(size & 0xFFFFFFFFu));
  fields.Store(entry + 124, static_cast<std::uint32_t>(size >> 32));
}

}  // namespace

std::string SanitizeAttachmentName(std::string_view name) {
  const std::string clean = WithoutFormatControls(name);
  std::string result;
  for (const char ch : clean) {
    if (result.size() >= kMaxAnsiName) break;
    const auto b = static_cast<std::uint8_t>(ch);
    if (b >= 0x80) {
      if (result.empty() || result.back() != '_') result.push_back('_');
    } else if (!IsForbiddenNameCharacter(b)) {
      result.push_back(ch);
    }
  }
  FinishName(result, kMaxAnsiName);
  return result;
}

std::u16string DecodeUtf8ToUtf16(std::span<const std::uint8_t> bytes) {
  std::u16string units;
  units.reserve(bytes.size());
  for (std::size_t at = 0; at < bytes.size();) {
    const core::Utf8Sequence sequence = core::ReadUtf8Sequence(bytes, at);
    const std::uint32_t v = sequence.scalar.value_or(0xFFFD);
    if (v > 0xFFFF) {
      units.push_back(static_cast<char16_t>(0xD800 + ((v - 0x10000) >> 10)));
      units.push_back(static_cast<char16_t>(0xDC00 + (v & 0x3FF)));
    } else {
      units.push_back(static_cast<char16_t>(v));
    }
    at += sequence.length;
  }
  return units;
}

std::u16string DecodeUtf8ToUtf16(std::string_view bytes) { return DecodeUtf8ToUtf16(Bytes(bytes)); }

std::u16string AttachmentUnicodeName(std::string_view name) {
  std::string kept = WithoutFormatControls(name);
  std::erase_if(kept, [](char c) { return IsForbiddenNameCharacter(static_cast<std::uint8_t>(c)); });
  std::u16string unicode = DecodeUtf8ToUtf16(kept);
  FinishName(unicode, std::numeric_limits<std::size_t>::max());
  return unicode;
}

bool StoreLittleEndian32(std::span<std::uint8_t> image, std::uint64_t offset, std::uint32_t value) {
  if (offset > image.size() || image.size() - offset < 4) return false;
  for (int i = 0; i < 4; ++i) image[offset + i] = static_cast<std::uint8_t>(value >> (8 * i));
  return true;
}

core::Result<std::vector<std::uint8_t>> BuildOlePackageRecord(std::string_view name,
                                                              std::span<const std::uint8_t> data,
                                                              const OlePackageLimits& limits) {
  using Bytes = std::vector<std::uint8_t>;
  if (data.size() > limits.data_bytes) {
    return core::MakeErrorResult(core::LimitExceeded, "Embedded attachment exceeds the OLE Package size limit");
  }
  const PackageNames names = NamesOf(name);
  auto record = CheckRecord(names, data.size(), limits);
  if (!record.has_value()) return core::PropagateError<Bytes>(record);
  Bytes out;
  out.reserve(*record);
  AppendRecord(out, names, data, *record);
  return core::MakeValueResult(std::move(out));
}

core::Result<std::uint64_t> OlePackageStorageSize(std::string_view name, std::uint64_t data_size,
                                                  const OlePackageLimits& limits) {
  auto layout = PlanPackage(NamesOf(name), data_size, limits);
  if (!layout.has_value()) return core::PropagateError<std::uint64_t>(layout);
  return core::MakeValueResult(layout->image_bytes());
}

core::Result<std::vector<std::uint8_t>> WriteOlePackageStorage(std::string_view name,
                                                               std::span<const std::uint8_t> data,
                                                               const OlePackageLimits& limits) {
  using Bytes = std::vector<std::uint8_t>;
  const PackageNames names = NamesOf(name);
  auto planned = PlanPackage(names, data.size(), limits);
  if (!planned.has_value()) return core::PropagateError<Bytes>(planned);
  const PackageLayout& layout = *planned;
  const std::uint64_t f = layout.fat_sectors;
  const std::uint64_t k = layout.data_sectors;

  // One allocation: header, FAT and directory, then the record appended in
  // place, then the zero tail of the last sector.
  Bytes image;
  image.reserve(layout.image_bytes());
  image.resize((f + 2) * kSector, 0);
  CfbFields head{std::span<std::uint8_t>(image)};
  static constexpr std::array<std::uint8_t, 8> kSignature = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
  std::copy(kSignature.begin(), kSignature.end(), image.begin());
  head.Store(24, 0x0004003Eu);  // minor 0x3E, major 4
  head.Store(28, 0x000CFFFEu);  // byte order mark, 4096-byte sectors
  head.Store(32, 0x00000006u);  // 64-byte mini sectors
  head.Store(40, 1);            // directory sectors
  head.Store(44, static_cast<std::uint32_t>(f));
  head.Store(48, static_cast<std::uint32_t>(f));  // first directory sector
  head.Store(56, static_cast<std::uint32_t>(kSector));  // mini stream cutoff
  head.Store(60, kEndOfChain);  // no mini FAT
  head.Store(68, kEndOfChain);  // no DIFAT sectors
  for (std::uint64_t i = 0; i < 109; ++i) {
    head.Store(76 + 4 * i, i < f ? static_cast<std::uint32_t>(i) : kFreeSector);
  }

  // FAT: sectors 0..F-1 hold it, F is the directory, F+1..F+K the stream.
  std::fill(image.begin() + kSector, image.begin() + (f + 1) * kSector, 0xFF);
  auto fat = [&head](std::uint64_t entry, std::uint32_t value) {
    head.Store((1 + entry / kFatEntriesPerSector) * kSector + 4 * (entry % kFatEntriesPerSector), value);
  };
  for (std::uint64_t i = 0; i < f; ++i) fat(i, kFatSector);
  fat(f, kEndOfChain);
  for (std::uint64_t j = 1; j < k; ++j) fat(f + j, static_cast<std::uint32_t>(f + j + 1));
  fat(f + k, kEndOfChain);

  const std::uint64_t directory = (f + 1) * kSector;
  static constexpr std::array<std::uint8_t, 16> kNoClass{};
  WriteCfbDirectoryEntry(head, directory, 0, u"Root Entry", 5, 1, kEndOfChain, 0, kPackageClass);
  WriteCfbDirectoryEntry(head, directory, 1, u"\u0001Ole10Native", 2, kNoEntry, static_cast<std::uint32_t>(f + 1),
                         layout.stream_bytes, kNoClass);

  // Every offset is worked out from the planned layout, so a fault here is
  // the writer's own.
  if (head.fault != nullptr) return core::MakeErrorResult(core::Internal, head.fault);
  if (!AppendRecord(image, names, data, layout.record_bytes)) {
    return core::MakeErrorResult(core::Internal, "OLE Package record size mismatch");
  }
  image.resize(layout.image_bytes(), 0);
  return core::MakeValueResult(std::move(image));
}

void KeepEmbeddableAttachments(std::vector<layout::Page>& pages, std::uint64_t memory_budget,
                               const OlePackageLimits& limits) {
  std::uint64_t left = memory_budget;
  for (layout::Page& page : pages) {
    std::vector<layout::LayoutAttachment> kept;
    kept.reserve(page.attachments.size());
    for (layout::LayoutAttachment& attachment : page.attachments) {
      auto size = OlePackageStorageSize(attachment.file_name, attachment.file_bytes.size(), limits);
      if (!size.has_value()) {
        page.warnings.push_back(std::string(kAttachmentLeftOutPrefix) + size.message());
      } else if (*size > left) {
        page.warnings.emplace_back(kAttachmentOverMemoryWarning);
      } else {
        left -= *size;
        kept.push_back(std::move(attachment));
      }
    }
    page.attachments = std::move(kept);
  }
}

}  // namespace nxpdf::docx
