// An attached file as the compound-file image of an embedded package object:
// a version-4 compound file (4096-byte sectors, one directory sector, no
// mini stream, no DIFAT sectors) whose root storage holds one Ole10Native
// stream with the file's name and bytes.
#pragma once

#include <cstdint>
#include <limits>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "layout/page.h"

namespace nxpdf::docx {

// The bounds of the format, each with its own failure message. The defaults
// are the format's; tests pass smaller ones to reach every message without
// gigabytes of data.
struct OlePackageLimits {
  std::uint64_t data_bytes = 0xFFFFFFFFu;         // 32-bit data length
  std::uint64_t name_units = 0xFFFFFFFFu;         // 32-bit Unicode name lengths
  std::uint64_t estimate_bytes = std::numeric_limits<std::uint64_t>::max();  // one reservation
  std::uint64_t record_body_bytes = 0xFFFFFFFFu;  // 32-bit record length
  std::uint64_t data_sectors = 0xFFFFFFFFu;       // 32-bit sector numbers
  std::uint64_t fat_sectors = 109;                // the header's DIFAT entries
};

// The 8-bit name of the package: 1 to 240 printable ASCII bytes. Format
// controls (bidi overrides and the like) are dropped, path and wildcard
// characters and controls too, every run of other non-ASCII bytes becomes one
// "_", trailing dots and spaces go, an empty name or "." or ".." becomes
// "attachment.bin", and a Windows device name (CON, NUL, COM1...) gets a
// leading "_", so the packager's temporary file is an ordinary file.
std::string SanitizeAttachmentName(std::string_view name);

// UTF-8 to UTF-16 code units; every ill-formed sequence becomes U+FFFD and
// decoding goes on with the next byte. No terminator.
std::u16string DecodeUtf8ToUtf16(std::span<const std::uint8_t> bytes);
std::u16string DecodeUtf8ToUtf16(std::string_view bytes);

// The Unicode name of the package: the file name without format controls,
// controls, path and wildcard characters and trailing dots and spaces;
// "attachment.bin" when nothing usable is left; device names prefixed "_".
std::u16string AttachmentUnicodeName(std::string_view name);

// The Ole10Native stream: the 32-bit length of what follows, then the
// record. Fails with code 6 (limit exceeded) past a limit.
core::Result<std::vector<std::uint8_t>> BuildOlePackageRecord(std::string_view name,
                                                              std::span<const std::uint8_t> data,
                                                              const OlePackageLimits& limits = {});

// The size in bytes of the image WriteOlePackageStorage would build for a
// file of `data_size` bytes, or the error it would fail with; builds nothing.
core::Result<std::uint64_t> OlePackageStorageSize(std::string_view name, std::uint64_t data_size,
                                                  const OlePackageLimits& limits = {});

// The compound-file image; no partial image on failure (code 6).
core::Result<std::vector<std::uint8_t>> WriteOlePackageStorage(std::string_view name,
                                                               std::span<const std::uint8_t> data,
                                                               const OlePackageLimits& limits = {});

// Stores `value` little-endian at `offset`; false, storing nothing, when the
// four bytes do not lie inside `image`.
[[nodiscard]] bool StoreLittleEndian32(std::span<std::uint8_t> image, std::uint64_t offset, std::uint32_t value);

// Leaves out, each with a warning on its page, the attachments that cannot
// become embedded objects: those past a limit of the format, and those whose
// image would not fit in what is left of `memory_budget` once the images of
// the attachments before them are counted. The package writer builds one
// image per attachment that stays, so one unfit file costs its icon only,
// and no image is built beyond the budget.
void KeepEmbeddableAttachments(std::vector<layout::Page>& pages, std::uint64_t memory_budget,
                               const OlePackageLimits& limits = {});

// The page warnings of KeepEmbeddableAttachments: the prefix before a
// format limit's own message, and the memory warning.
inline constexpr std::string_view kAttachmentLeftOutPrefix = "An attached file was left out: ";
inline constexpr std::string_view kAttachmentOverMemoryWarning =
    "An attached file was left out: its embedded object would exceed the memory limit";

}  // namespace nxpdf::docx
