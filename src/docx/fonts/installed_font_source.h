// The one way the Word font code asks the machine for a font: a source
// selects the face the system would use for a family and style and reads
// that face's tables by tag. The system source is fontconfig with FreeType;
// tests hand in a source over a private fontconfig configuration, or an
// in-memory source that counts its look-ups.
//
// A source only reports what it chose. Whether the choice is the requested
// family (and not an alias or fallback) is decided by the callers in
// installed_fonts.h, which compare the reported family with the request.
#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "layout/page.h"

namespace nxpdf::docx {

// Equal when the two names are the same after ASCII letters are folded to
// one case; other bytes compare as they are, whatever the locale.
bool InstalledFamilyNamesEqual(std::string_view a, std::string_view b);

// One face a source selected. Reads are bounds-checked; a face never reads
// outside its own file or buffer.
class InstalledFace {
 public:
  virtual ~InstalledFace() = default;

  // The family name the system reports for the face it chose: the face's
  // own (first) family name, which differs from the request when the system
  // substituted another family.
  virtual std::string ReportedFamily() const = 0;

  // The face's own offset table and table directory, 12 + 16 x numTables
  // bytes (for a face of a collection: that face's directory, whose offsets
  // point into the collection). Empty when it cannot be read.
  virtual std::vector<std::uint8_t> TableDirectory() const = 0;

  // The length of the table with this tag (the four tag bytes in file order,
  // big-endian), or nothing when the face has no such table.
  virtual std::optional<std::uint32_t> TableLength(std::uint32_t tag) const = 0;

  // Fills `out` from byte `offset` of the table; false unless every byte of
  // `out` lies inside the table and was read.
  virtual bool ReadTable(std::uint32_t tag, std::uint32_t offset, std::span<std::uint8_t> out) const = 0;

  // The whole table with this tag in place, for a face that holds its bytes
  // in memory (a buffer or a mapped file): valid as long as the face, and
  // the bytes ReadTable would give. Nothing when the face has no such table
  // or does not hold it; callers then read it.
  virtual std::optional<std::span<const std::uint8_t>> TableBytes(std::uint32_t) const { return std::nullopt; }

  // The advance of U+0020 at an em of 1000 units, unhinted; nothing when the
  // face does not map U+0020 or cannot be measured.
  virtual std::optional<double> SpaceWidthAt1000Units() const = 0;
};

// The face program as one byte buffer (a standalone SFNT program or a whole
// collection) with the index of the face inside it. Shared by the fontconfig
// source, which reads the face's file, and the in-memory source.
std::unique_ptr<InstalledFace> MakeInstalledFaceFromBytes(std::string reported_family,
                                                          layout::SharedProgram file_bytes, std::uint32_t face_index);

class InstalledFontSource {
 public:
  virtual ~InstalledFontSource() = default;

  // The face the system selects for the family at weight 700 (bold) or 400
  // and upright or italic, among scalable TrueType and CFF faces only; null
  // when nothing usable is selected. Callers check the name first
  // (IsInstalledFamilyNameUsable), so a source never sees a refused name.
  virtual std::unique_ptr<InstalledFace> SelectFace(std::string_view family, bool bold, bool italic) const = 0;
};

// Installed fonts through fontconfig. The family name goes into the pattern
// as a plain string value, never parsed as pattern text, so a PDF font name
// holding ":" or "=" cannot add properties to the request.
class FontconfigFontSource final : public InstalledFontSource {
 public:
  // The system's fonts and configuration (aliases included).
  FontconfigFontSource();
  // A private configuration holding only the font files of these files and
  // folders: no system fonts, no configuration files, hence no aliases. A
  // request for a family that is not among them selects some other face,
  // which the callers refuse like any substitute.
  explicit FontconfigFontSource(std::span<const std::filesystem::path> font_files_and_folders);
  ~FontconfigFontSource() override;
  FontconfigFontSource(const FontconfigFontSource&) = delete;
  FontconfigFontSource& operator=(const FontconfigFontSource&) = delete;

  // False when fontconfig could not set up the configuration (every
  // selection then finds nothing).
  bool ready() const { return config_ != nullptr; }

  std::unique_ptr<InstalledFace> SelectFace(std::string_view family, bool bold, bool italic) const override;

 private:
  struct Config;
  Config* config_ = nullptr;
};

// The process-wide system source, whose fontconfig configuration is loaded
// on its first selection; safe to share between threads.
const InstalledFontSource& SystemInstalledFontSource();

// A source over fonts held in memory, for tests and callers that bring their
// own fonts. A request selects the face added under the same family
// (ASCII letters compared without case) and style; failing that, the
// fallback face when one is set (as a system substitutes some other face),
// else nothing. Counts its selections.
class MemoryFontSource final : public InstalledFontSource {
 public:
  // `reported_family` is what the face reports when selected; requests match
  // it unless `request_family` is given.
  void Add(std::string reported_family, bool bold, bool italic, layout::SharedProgram file_bytes,
           std::uint32_t face_index = 0, std::string request_family = {});
  void SetFallback(std::string reported_family, layout::SharedProgram file_bytes, std::uint32_t face_index = 0);

  std::unique_ptr<InstalledFace> SelectFace(std::string_view family, bool bold, bool italic) const override;
  std::uint64_t selection_count() const { return selections_.load(); }

 private:
  struct Entry {
    std::string request_family;
    std::string reported_family;
    bool bold = false;
    bool italic = false;
    layout::SharedProgram file_bytes;
    std::uint32_t face_index = 0;
  };
  std::vector<Entry> entries_;
  std::optional<Entry> fallback_;
  mutable std::atomic<std::uint64_t> selections_{0};
};

}  // namespace nxpdf::docx
