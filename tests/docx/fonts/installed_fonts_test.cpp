#include "docx/fonts/installed_fonts.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/external_tool.h"

namespace nxpdf::docx {
namespace {

namespace fs = std::filesystem;

const fs::path kDejaVu = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
const fs::path kDejaVuBold = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf";
const fs::path kCjkCollection = "/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc";

layout::SharedProgram ReadBytes(const fs::path& path) {
  std::vector<std::uint8_t> bytes(fs::file_size(path));
  std::ifstream(path, std::ios::binary).read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  return std::make_shared<const std::vector<std::uint8_t>>(std::move(bytes));
}

void WriteBytes(const fs::path& path, const std::vector<std::uint8_t>& bytes) {
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                              static_cast<std::streamsize>(bytes.size()));
}

std::string RunPython(const std::string& script, const std::string& arguments) {
  int status = 0;
  return test::RunCapturing("/usr/bin/python3 -c '" + script + "' " + arguments + " 2>&1", status);
}

// fontTools' reading of a face: unitsPerEm, win ascent, win descent and the
// advance of the space glyph, in font units.
struct ToolMetrics {
  double units_per_em = 0, win_ascent = 0, win_descent = 0, space = 0;
};

ToolMetrics ReadWithFontTools(const fs::path& path) {
  const std::string out = RunPython(
      "import sys\n"
      "from fontTools.ttLib import TTFont\n"
      "f = TTFont(sys.argv[1])\n"
      "print(f[\"head\"].unitsPerEm, f[\"OS/2\"].usWinAscent, f[\"OS/2\"].usWinDescent,"
      " f[\"hmtx\"][f.getBestCmap()[32]][0])\n",
      path.string());
  ToolMetrics m;
  std::istringstream(out) >> m.units_per_em >> m.win_ascent >> m.win_descent >> m.space;
  return m;
}

// Checks a rebuilt program by the OpenType rules, independently of the
// engine, and compares its tables with those of the source face as
// fontTools reads them (the "head" checksum adjustment aside).
constexpr const char* kCheckProgram =
    "import sys, struct\n"
    "from fontTools.ttLib import TTFont, TTCollection\n"
    "data = open(sys.argv[1], \"rb\").read()\n"
    "def csum(b):\n"
    "    b = b + bytes((4 - len(b) % 4) % 4)\n"
    "    return sum(struct.unpack(\">%dI\" % (len(b) // 4), b)) & 0xFFFFFFFF\n"
    "n = struct.unpack(\">H\", data[4:6])[0]\n"
    "bad = []\n"
    "end = 12 + 16 * n\n"
    "for i in range(n):\n"
    "    tag, cs, off, ln = struct.unpack(\">4sIII\", data[12 + 16 * i:28 + 16 * i])\n"
    "    t = data[off:off + ln]\n"
    "    if tag == b\"head\": t = t[:8] + bytes(4) + t[12:]\n"
    "    if csum(t) != cs or off % 4 or off != end: bad.append(tag.decode())\n"
    "    end = off + ((ln + 3) & ~3)\n"
    "src = TTCollection(sys.argv[2]).fonts[int(sys.argv[3])] if sys.argv[2].endswith(\".ttc\") else TTFont(sys.argv[2])\n"
    "out = TTFont(sys.argv[1])\n"
    "same = sorted(src.reader.keys()) == sorted(out.reader.keys()) and all(\n"
    "    (src.reader[t][:8] + src.reader[t][12:] == out.reader[t][:8] + out.reader[t][12:]) if t == \"head\"\n"
    "    else src.reader[t] == out.reader[t] for t in src.reader.keys())\n"
    "print(data[:4].hex(), n, \"bad\" if bad else \"ok\", \"%08x\" % csum(data), \"same\" if same else \"differ\","
    " end == len(data), out[\"name\"].getDebugName(1))\n";

class InstalledFontsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const fs::path& font : {kDejaVu, kDejaVuBold, kCjkCollection}) {
      if (!fs::exists(font)) GTEST_SKIP() << font << " is not installed (fonts-dejavu-core, fonts-noto-cjk)";
    }
    if (!test::HasTool("/usr/bin/python3") || RunPython("import fontTools", "") != "") {
      GTEST_SKIP() << "python3-fonttools is not installed";
    }
    dir_ = fs::temp_directory_path() / ("nxpdf_installed_" + std::to_string(::getpid()));
    fs::create_directories(dir_ / "fonts");
    for (const fs::path& font : {kDejaVu, kDejaVuBold, kCjkCollection}) {
      fs::create_symlink(font, dir_ / "fonts" / font.filename());
    }
    const std::vector<fs::path> folders{dir_ / "fonts"};
    source_ = std::make_unique<FontconfigFontSource>(folders);
    ASSERT_TRUE(source_->ready());
  }
  void TearDown() override {
    source_.reset();
    if (!dir_.empty()) fs::remove_all(dir_);
  }

  fs::path dir_;
  std::unique_ptr<FontconfigFontSource> source_;
};

TEST_F(InstalledFontsTest, MeasuresOnlyTheRequestedFamilyAgainstFontTools) {
  const ToolMetrics regular = ReadWithFontTools(kDejaVu);
  const ToolMetrics bold = ReadWithFontTools(kDejaVuBold);
  ASSERT_GT(regular.units_per_em, 0) << "fontTools could not read " << kDejaVu;
  struct Case {
    const char* family;
    bool bold;
    const ToolMetrics* expected;  // null: refused
  };
  const Case cases[] = {
      {"DejaVu Sans", false, &regular},
      {"dejavu sans", false, &regular},
      {"DEJAVU SANS", true, &bold},
      // Not in the folder: fontconfig offers some other face, which is refused.
      {"Liberation Sans", false, nullptr},
      {"Arial", false, nullptr},
      {"DejaVu", false, nullptr},
      // Pattern syntax in a name is only part of the name.
      {"DejaVu Sans:style=Bold", false, nullptr},
      {"Arial:file=/etc/passwd", false, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.family);
    const SystemFontMeasurement m = MeasureSystemFontMetrics(*source_, c.family, c.bold, false);
    const layout::SharedProgram program = LoadSystemFontBytes(*source_, c.family, c.bold, false);
    if (c.expected == nullptr) {
      EXPECT_FALSE(m.valid);
      EXPECT_EQ(program, nullptr);
      continue;
    }
    ASSERT_TRUE(m.valid);
    EXPECT_DOUBLE_EQ(m.metrics.ascent.value_or(-1), c.expected->win_ascent / c.expected->units_per_em);
    EXPECT_DOUBLE_EQ(m.metrics.descent.value_or(-1), c.expected->win_descent / c.expected->units_per_em);
    EXPECT_DOUBLE_EQ(m.metrics.space_advance, c.expected->space / c.expected->units_per_em);
    EXPECT_EQ(m.metrics.bbox_left, 0.0);
    EXPECT_FALSE(m.metrics.line_ascent || m.metrics.line_descent || m.metrics.line_height);
    EXPECT_NE(program, nullptr);
  }
}

TEST_F(InstalledFontsTest, ProgramsComeBackStandaloneWithFreshChecksums) {
  struct Case {
    const char* family;
    fs::path source;
    int face_index;
    std::string expected;  // version, tables, check, whole-font sum, tables equal, packed, family
  };
  const Case cases[] = {
      {"DejaVu Sans", kDejaVu, 0, "00010000 %d ok b1b0afba same True DejaVu Sans"},
      // The face of the collection becomes a program of its own.
      {"noto sans cjk jp", kCjkCollection, 0, "4f54544f %d ok b1b0afba same True Noto Sans CJK JP"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.family);
    const layout::SharedProgram program = LoadSystemFontBytes(*source_, c.family, false, false);
    ASSERT_NE(program, nullptr);
    const fs::path out = dir_ / "rebuilt.otf";
    WriteBytes(out, *program);
    const std::string tables =
        RunPython("import sys\nfrom fontTools.ttLib import TTFont, TTCollection\n"
                  "f = TTCollection(sys.argv[1]).fonts[int(sys.argv[2])] if sys.argv[1].endswith(\".ttc\") "
                  "else TTFont(sys.argv[1])\nprint(len(f.reader.keys()))",
                  c.source.string() + " " + std::to_string(c.face_index));
    char expected[256];
    std::snprintf(expected, sizeof expected, c.expected.c_str(), std::stoi(tables));
    EXPECT_EQ(RunPython(kCheckProgram, out.string() + " " + c.source.string() + " " + std::to_string(c.face_index)),
              std::string(expected) + "\n");
  }
}

// A face that reports what a test wants and delegates the rest.
class SpaceOverrideFace final : public InstalledFace {
 public:
  SpaceOverrideFace(std::unique_ptr<InstalledFace> inner, std::optional<double> space)
      : inner_(std::move(inner)), space_(space) {}
  std::string ReportedFamily() const override { return inner_->ReportedFamily(); }
  std::vector<std::uint8_t> TableDirectory() const override { return inner_->TableDirectory(); }
  std::optional<std::uint32_t> TableLength(std::uint32_t tag) const override { return inner_->TableLength(tag); }
  bool ReadTable(std::uint32_t tag, std::uint32_t offset, std::span<std::uint8_t> out) const override {
    return inner_->ReadTable(tag, offset, out);
  }
  std::optional<double> SpaceWidthAt1000Units() const override { return space_; }

 private:
  std::unique_ptr<InstalledFace> inner_;
  std::optional<double> space_;
};

class OneFaceSource final : public InstalledFontSource {
 public:
  OneFaceSource(layout::SharedProgram bytes, std::optional<double> space) : bytes_(std::move(bytes)), space_(space) {}
  std::unique_ptr<InstalledFace> SelectFace(std::string_view family, bool, bool) const override {
    return std::make_unique<SpaceOverrideFace>(MakeInstalledFaceFromBytes(std::string(family), bytes_, 0), space_);
  }

 private:
  layout::SharedProgram bytes_;
  std::optional<double> space_;
};

// The directory record of the table, or 0.
std::size_t TableRecordAt(const std::vector<std::uint8_t>& font, const char* tag) {
  const std::size_t count = (font[4] << 8) | font[5];
  for (std::size_t j = 0; j < count; ++j) {
    if (std::memcmp(font.data() + 12 + 16 * j, tag, 4) == 0) return 12 + 16 * j;
  }
  return 0;
}

std::size_t TableOffset(const std::vector<std::uint8_t>& font, const char* tag) {
  const std::size_t record = TableRecordAt(font, tag);
  if (record == 0) return 0;
  return (std::size_t{font[record + 8]} << 24) | (font[record + 9] << 16) | (font[record + 10] << 8) | font[record + 11];
}

void Put16(std::vector<std::uint8_t>& font, std::size_t at, std::uint32_t value) {
  font[at] = static_cast<std::uint8_t>(value >> 8);
  font[at + 1] = static_cast<std::uint8_t>(value);
}

// Mapped files, buffers and faces read table by table must give the same
// program, for a standalone file and for faces of a collection.
TEST_F(InstalledFontsTest, MappedFilesGiveTheProgramsOfTheirBytes) {
  struct Case {
    const char* family;
    fs::path file;
    std::uint32_t face_index;
  };
  const Case cases[] = {
      {"DejaVu Sans", kDejaVu, 0},
      {"Noto Sans CJK JP", kCjkCollection, 0},
      {"Noto Sans CJK KR", kCjkCollection, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.family);
    const layout::SharedProgram mapped = LoadSystemFontBytes(*source_, c.family, false, false);
    ASSERT_NE(mapped, nullptr);
    MemoryFontSource memory;
    memory.Add(c.family, false, false, ReadBytes(c.file), c.face_index);
    const layout::SharedProgram buffered = LoadSystemFontBytes(memory, c.family, false, false);
    ASSERT_NE(buffered, nullptr);
    EXPECT_TRUE(*mapped == *buffered);
    // A face that keeps no bytes of its own is read table by table.
    const SpaceOverrideFace unmapped(source_->SelectFace(c.family, false, false), std::nullopt);
    const layout::SharedProgram read = SelectedSfntFace(unmapped);
    ASSERT_NE(read, nullptr);
    EXPECT_TRUE(*read == *mapped);
  }
}

// Each request is matched once per source; the face's file is still opened
// on every selection, so a file changed, removed or put back is seen as it
// is, and a face already selected keeps the bytes it mapped.
TEST_F(InstalledFontsTest, RememberedMatchesReadTheFileAsItIsNow) {
  const fs::path folder = dir_ / "own";
  const fs::path file = folder / "DejaVuSans.ttf";
  fs::create_directories(folder);
  const layout::SharedProgram original = ReadBytes(kDejaVu);
  WriteBytes(file, *original);
  const std::vector<fs::path> folders{folder};
  const FontconfigFontSource source(folders);
  ASSERT_TRUE(source.ready());
  // What a file's bytes give when nothing is remembered or mapped.
  auto from_bytes = [](const layout::SharedProgram& bytes) {
    MemoryFontSource memory;
    memory.Add("DejaVu Sans", false, false, bytes);
    return LoadSystemFontBytes(memory, "DejaVu Sans", false, false);
  };
  const layout::SharedProgram first = LoadSystemFontBytes(source, "DejaVu Sans", false, false);
  ASSERT_NE(first, nullptr);
  EXPECT_TRUE(*first == *from_bytes(original));

  // Rewritten in place with another font revision ("head" bytes 4 to 7).
  std::vector<std::uint8_t> changed = *original;
  const std::size_t head = TableOffset(changed, "head");
  ASSERT_NE(head, 0u);
  changed[head + 4] ^= 0x5A;
  changed[head + 7] ^= 0xA5;
  WriteBytes(file, changed);
  const layout::SharedProgram second = LoadSystemFontBytes(source, "DejaVu Sans", false, false);
  ASSERT_NE(second, nullptr);
  EXPECT_TRUE(*second == *from_bytes(std::make_shared<const std::vector<std::uint8_t>>(changed)));
  EXPECT_FALSE(*second == *first);

  // A face selected before its file goes keeps what it mapped.
  const std::unique_ptr<InstalledFace> held = source.SelectFace("DejaVu Sans", false, false);
  ASSERT_NE(held, nullptr);
  fs::remove(file);
  EXPECT_EQ(LoadSystemFontBytes(source, "DejaVu Sans", false, false), nullptr);
  EXPECT_FALSE(MeasureSystemFontMetrics(source, "DejaVu Sans", false, false).valid);
  const layout::SharedProgram kept = SelectedSfntFace(*held);
  ASSERT_NE(kept, nullptr);
  EXPECT_TRUE(*kept == *second);

  // Put back: found again.
  WriteBytes(file, *original);
  const layout::SharedProgram back = LoadSystemFontBytes(source, "DejaVu Sans", false, false);
  ASSERT_NE(back, nullptr);
  EXPECT_TRUE(*back == *first);
}

// Threads sharing a source get what one thread gets alone.
TEST_F(InstalledFontsTest, ConcurrentSelectionsAgreeWithOneThread) {
  struct Request {
    const char* family;
    bool bold;
  };
  const Request requests[] = {
      {"DejaVu Sans", false}, {"dejavu sans", true}, {"Arial", false}, {"Noto Sans CJK KR", false}, {"Nothing", true}};
  std::vector<layout::SharedProgram> expected;
  for (const Request& r : requests) expected.push_back(LoadSystemFontBytes(*source_, r.family, r.bold, false));
  ASSERT_NE(expected[0], nullptr);
  ASSERT_NE(expected[1], nullptr);
  EXPECT_EQ(expected[2], nullptr);
  ASSERT_NE(expected[3], nullptr);
  EXPECT_EQ(expected[4], nullptr);

  // A fresh source, so that the threads race to remember the matches too.
  const std::vector<fs::path> folders{dir_ / "fonts"};
  const FontconfigFontSource shared(folders);
  ASSERT_TRUE(shared.ready());
  constexpr int kThreads = 6;
  constexpr int kRounds = 3;
  std::vector<int> mismatches(kThreads, 0);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      for (int round = 0; round < kRounds; ++round) {
        for (std::size_t j = 0; j < std::size(requests); ++j) {
          // Each thread starts at another request.
          const std::size_t k = (j + static_cast<std::size_t>(t)) % std::size(requests);
          const layout::SharedProgram got = LoadSystemFontBytes(shared, requests[k].family, requests[k].bold, false);
          const bool same = got == nullptr ? expected[k] == nullptr : expected[k] != nullptr && *got == *expected[k];
          if (!same) ++mismatches[static_cast<std::size_t>(t)];
        }
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(mismatches, std::vector<int>(kThreads, 0));
}

TEST(InstalledFontMetricsTest, VerticalMetricBoundsAndSpaceWidth) {
  if (!fs::exists(kDejaVu)) GTEST_SKIP() << "fonts-dejavu-core is not installed";
  struct Case {
    std::uint32_t units_per_em, win_ascent, win_descent;
    std::optional<double> space;  // at 1000 units per em
    bool valid;
    double ascent, descent, space_advance;  // worked by hand
  };
  const Case cases[] = {
      {1000, 800, 200, 500.0, true, 0.8, 0.2, 0.5},
      {16, 100, 28, 250.0, true, 6.25, 1.75, 0.25},         // 100 + 28 = 8 x 16
      {16, 100, 29, 250.0, false, 0, 0, 0},                 // one unit too tall
      {15, 10, 10, 250.0, false, 0, 0, 0},                  // em too small
      {16384, 1000, 1000, 250.0, true, 1000.0 / 16384, 1000.0 / 16384, 0.25},
      {16385, 1000, 1000, 250.0, false, 0, 0, 0},           // em too large
      {2048, 0, 500, 250.0, false, 0, 0, 0},                // no ascent
      {2048, 1536, 512, 2000.0, true, 0.75, 0.25, 2.0},     // the widest space kept
      {2048, 1536, 512, 2000.5, true, 0.75, 0.25, 0.0},     // too wide: unknown, still valid
      {2048, 1536, 512, 0.0, true, 0.75, 0.25, 0.0},
      {2048, 1536, 512, std::nullopt, true, 0.75, 0.25, 0.0},  // no space glyph
  };
  const layout::SharedProgram original = ReadBytes(kDejaVu);
  const std::size_t head = TableOffset(*original, "head");
  const std::size_t os2 = TableOffset(*original, "OS/2");
  ASSERT_TRUE(head != 0 && os2 != 0);
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.units_per_em << " " << c.win_ascent << " " << c.win_descent << " "
                                      << c.space.value_or(-1));
    std::vector<std::uint8_t> font = *original;
    Put16(font, head + 18, c.units_per_em);
    Put16(font, os2 + 74, c.win_ascent);
    Put16(font, os2 + 76, c.win_descent);
    const OneFaceSource source(std::make_shared<const std::vector<std::uint8_t>>(std::move(font)), c.space);
    const SystemFontMeasurement m = MeasureSystemFontMetrics(source, "Any", false, false);
    ASSERT_EQ(m.valid, c.valid);
    if (!c.valid) continue;
    EXPECT_DOUBLE_EQ(*m.metrics.ascent, c.ascent);
    EXPECT_DOUBLE_EQ(*m.metrics.descent, c.descent);
    EXPECT_DOUBLE_EQ(m.metrics.space_advance, c.space_advance);
  }
}

TEST(InstalledFontNamesTest, BadNamesAreRefusedBeforeAnyLookUp) {
  if (!fs::exists(kDejaVu)) GTEST_SKIP() << "fonts-dejavu-core is not installed";
  std::string emoji15;
  for (int i = 0; i < 15; ++i) emoji15 += "\xF0\x9F\x98\x80";  // two UTF-16 units each
  struct Case {
    std::string name;
    bool looked_up;
  };
  const Case cases[] = {
      {"", false},
      {std::string(257, 'a'), false},
      {std::string("Dejavu\0Sans", 11), false},
      {"DejaVu \xC3", false},                  // cut-off sequence
      {"\xC0\xA0" "DejaVu", false},           // over-long form
      {"DejaVu \xED\xA0\x80", false},          // a surrogate
      {std::string(32, 'a'), false},           // 32 UTF-16 units
      {emoji15 + "ab", false},                 // 32 units
      {std::string(31, 'a'), true},
      {emoji15 + "a", true},                   // 31 units in 61 bytes
      {"Caf\xC3\xA9", true},
  };
  const layout::SharedProgram dejavu = ReadBytes(kDejaVu);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MemoryFontSource source;
    source.SetFallback("DejaVu Sans", dejavu);
    EXPECT_EQ(IsInstalledFamilyNameUsable(c.name), c.looked_up);
    EXPECT_FALSE(MeasureSystemFontMetrics(source, c.name, false, false).valid);
    EXPECT_EQ(LoadSystemFontBytes(source, c.name, false, false), nullptr);
    EXPECT_EQ(source.selection_count(), c.looked_up ? 2u : 0u);
  }
}

TEST(InstalledFontNamesTest, ComparisonFoldsAsciiOnly) {
  struct Case {
    const char* a;
    const char* b;
    bool equal;
  };
  const Case cases[] = {
      {"DejaVu Sans", "dejavu SANS", true},
      {"Arial", "Arial ", false},
      {"\xC3\x89" "cole", "\xC3\xA9" "cole", false},  // É and é: not ASCII, compared as bytes
      {"Liberation Sans", "Arial", false},
      {"I", "i", true},  // no locale's dotless i
  };
  for (const Case& c : cases) EXPECT_EQ(InstalledFamilyNamesEqual(c.a, c.b), c.equal) << c.a << " / " << c.b;
}

TEST(InstalledFontNamesTest, SubstituteIsAcceptedOnlyUnderItsOwnName) {
  if (!fs::exists(kDejaVu)) GTEST_SKIP() << "fonts-dejavu-core is not installed";
  const layout::SharedProgram dejavu = ReadBytes(kDejaVu);
  MemoryFontSource source;
  // The system reports a localized name, but the font's own name table
  // carries the requested family: the program is accepted, the metrics are
  // not (they follow the reported name).
  source.Add("DejaVu Sans Localized", false, false, dejavu, 0, "DejaVu Sans");
  // A substitute reports its own name for another request.
  source.Add("DejaVu Sans", false, false, dejavu, 0, "Arial");
  EXPECT_NE(LoadSystemFontBytes(source, "dejavu sans", false, false), nullptr);
  EXPECT_FALSE(MeasureSystemFontMetrics(source, "DejaVu Sans", false, false).valid);
  EXPECT_EQ(LoadSystemFontBytes(source, "Arial", false, false), nullptr);
  EXPECT_FALSE(MeasureSystemFontMetrics(source, "Arial", false, false).valid);
  // Nothing selected for that style.
  EXPECT_EQ(LoadSystemFontBytes(source, "DejaVu Sans", true, false), nullptr);
}

// A machine without the core Windows families measures them through the
// faces drawn to their metrics; the expected values are the published
// figures of Arial, Times New Roman and Courier New themselves (2048 units).
TEST(InstalledFontNamesTest, CoreFamiliesAreMeasuredThroughTheirMetricTwins) {
  const fs::path dir = "/usr/share/fonts/truetype/liberation2";
  const fs::path sans = dir / "LiberationSans-Regular.ttf";
  const fs::path serif = dir / "LiberationSerif-Bold.ttf";
  const fs::path mono = dir / "LiberationMono-Regular.ttf";
  for (const fs::path& font : {sans, serif, mono, kDejaVu}) {
    if (!fs::exists(font)) GTEST_SKIP() << font << " is not installed (fonts-liberation2, fonts-dejavu-core)";
  }
  MemoryFontSource source;
  source.Add("Liberation Sans", false, false, ReadBytes(sans));
  source.Add("Liberation Serif", true, false, ReadBytes(serif));
  source.Add("Liberation Mono", false, false, ReadBytes(mono));
  // Whatever else is asked for, the system offers DejaVu Sans.
  source.SetFallback("DejaVu Sans", ReadBytes(kDejaVu));
  struct Case {
    const char* family;
    bool bold;
    double ascent, descent, space;  // font units of 2048; ascent 0: refused
  };
  const Case cases[] = {
      {"Arial", false, 1854, 434, 569},
      {"ARIAL", false, 1854, 434, 569},
      {"Times New Roman", true, 1825, 443, 512},
      {"Courier New", false, 1705, 615, 1229},
      {"Liberation Sans", false, 1854, 434, 569},
      // Only the style the machine has.
      {"Arial", true, 0, 0, 0},
      // No core family of Windows: the fallback is not measured.
      {"Helvetica", false, 0, 0, 0},
      {"Arial Black", false, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.family);
    const SystemFontMeasurement m = MeasureSystemFontMetrics(source, c.family, c.bold, false);
    if (c.ascent == 0) {
      EXPECT_FALSE(m.valid);
      continue;
    }
    ASSERT_TRUE(m.valid);
    EXPECT_DOUBLE_EQ(m.metrics.ascent.value_or(-1), c.ascent / 2048);
    EXPECT_DOUBLE_EQ(m.metrics.descent.value_or(-1), c.descent / 2048);
    EXPECT_NEAR(m.metrics.space_advance, c.space / 2048, 1e-9);
  }
  // The program of a face under another name is never taken.
  EXPECT_EQ(LoadSystemFontBytes(source, "Arial", false, false), nullptr);
  EXPECT_NE(LoadSystemFontBytes(source, "Liberation Sans", false, false), nullptr);

  // An installed face of the family itself is measured, not its twin (here
  // DejaVu Sans under the name, whose win ascent fontTools reads as 1901).
  source.Add("Arial", false, false, ReadBytes(kDejaVu));
  const SystemFontMeasurement own = MeasureSystemFontMetrics(source, "Arial", false, false);
  ASSERT_TRUE(own.valid);
  EXPECT_DOUBLE_EQ(own.metrics.ascent.value_or(-1), 1901.0 / 2048);
}

// A substitute reporting another name is accepted only when the program
// built from it summarizes cleanly with the requested family in its own name
// table; the face reported under the requested name needs no summary.
TEST(InstalledFontNamesTest, SubstituteNameTableDecidesLikeTheBuiltProgram) {
  if (!fs::exists(kDejaVu)) GTEST_SKIP() << "fonts-dejavu-core is not installed";
  const layout::SharedProgram original = ReadBytes(kDejaVu);
  struct Case {
    const char* name;
    const char* table;        // whose directory length is changed; null: none
    std::uint32_t length;
    bool substitute_accepted;  // worked out from the summary's rules
  };
  const Case cases[] = {
      {"untouched", nullptr, 0, true},
      {"OS/2 of 10 bytes", "OS/2", 10, true},
      {"OS/2 of 9 bytes: no summary", "OS/2", 9, false},
      {"maxp of 6 bytes", "maxp", 6, true},
      {"maxp of 5 bytes: no summary", "maxp", 5, false},
      {"empty name table: no family", "name", 0, false},
      {"name table of 5 bytes: no summary", "name", 5, false},
      {"name table cut before its strings", "name", 6 + 12 * 3, false},
      {"head of 12 bytes", "head", 12, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::uint8_t> font = *original;
    if (c.table != nullptr) {
      const std::size_t record = TableRecordAt(font, c.table);
      ASSERT_NE(record, 0u);
      for (int i = 0; i < 4; ++i) font[record + 12 + i] = static_cast<std::uint8_t>(c.length >> (24 - 8 * i));
    }
    const auto bytes = std::make_shared<const std::vector<std::uint8_t>>(std::move(font));
    MemoryFontSource source;
    source.Add("DejaVu Sans", false, false, bytes);
    source.Add("Some Substitute", false, false, bytes, 0, "DejaVu Sans Substituted");
    source.Add("DejaVu Sans", false, true, bytes, 0, "Arial");
    const layout::SharedProgram own = LoadSystemFontBytes(source, "DejaVu Sans", false, false);
    ASSERT_NE(own, nullptr);
    // Requested under the name its own table carries, reported as another.
    MemoryFontSource renamed;
    renamed.Add("Another Name", false, false, bytes, 0, "DejaVu Sans");
    const layout::SharedProgram substitute = LoadSystemFontBytes(renamed, "DejaVu Sans", false, false);
    EXPECT_EQ(substitute != nullptr, c.substitute_accepted);
    if (substitute) {
      EXPECT_TRUE(*substitute == *own);
    }
    // A request its name table does not carry is never accepted.
    EXPECT_EQ(LoadSystemFontBytes(source, "DejaVu Sans Substituted", false, false), nullptr);
    EXPECT_EQ(LoadSystemFontBytes(source, "Arial", false, true), nullptr);
  }
}

// Directory of two tables, "abcd" (5 bytes) and "head" (12 bytes).
std::vector<std::uint8_t> TwoTableDirectory(std::uint32_t abcd_length, std::uint32_t head_length,
                                            const char* second = "head") {
  std::vector<std::uint8_t> d = {0, 1, 0, 0, 0, 2, 0, 32, 0, 1, 0, 0};
  auto record = [&d](const char* tag, std::uint32_t length) {
    d.insert(d.end(), tag, tag + 4);
    for (int i = 0; i < 8; ++i) d.push_back(0xEE);  // stale checksum and offset
    for (int shift = 24; shift >= 0; shift -= 8) d.push_back(static_cast<std::uint8_t>(length >> shift));
  };
  record("abcd", abcd_length);
  record(second, head_length);
  return d;
}

TEST(RebuildSfntTest, PacksTablesWithFreshChecksums) {
  const std::vector<std::uint8_t> abcd = {1, 2, 3, 4, 5};
  const std::vector<std::uint8_t> head = {0, 1, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF};
  const SfntTableReader reader = [&](std::uint32_t tag, std::span<std::uint8_t> out) {
    const std::vector<std::uint8_t>& table = tag == 0x61626364 ? abcd : head;
    if (out.size() != table.size()) return false;
    std::copy(table.begin(), table.end(), out.begin());
    return true;
  };
  const layout::SharedProgram program = RebuildSfntFromTables(TwoTableDirectory(5, 12), reader);
  ASSERT_NE(program, nullptr);
  // Worked by hand: the directory is 44 bytes; "abcd" at 44 takes 8 bytes
  // padded, "head" follows at 52. Checksums: 0x01020304 + 0x05000000 and
  // 0x00010000 (the adjustment counts as 0). The words of the whole font
  // before the adjustment: 0x00010000 0x00020020 0x00010000, "abcd"
  // 0x61626364 0x06020304 0x2C 0x05, "head" 0x68656164 0x00010000 0x34 0x0C,
  // 0x01020304 0x05000000, 0x00010000 0 0; their sum is 0xD5D1CB61, so the
  // adjustment is 0xB1B0AFBA - 0xD5D1CB61 = 0xDBDEE459 (mod 2^32).
  const std::vector<std::uint8_t> expected = {
      0, 1, 0, 0, 0, 2, 0, 32, 0, 1, 0, 0,                                  //
      'a', 'b', 'c', 'd', 0x06, 0x02, 0x03, 0x04, 0, 0, 0, 44, 0, 0, 0, 5,  //
      'h', 'e', 'a', 'd', 0, 1, 0, 0, 0, 0, 0, 52, 0, 0, 0, 12,             //
      1, 2, 3, 4, 5, 0, 0, 0,                                               //
      0, 1, 0, 0, 0, 0, 0, 0, 0xDB, 0xDE, 0xE4, 0x59};
  EXPECT_EQ(*program, expected);
}

TEST(RebuildSfntTest, RefusesWhatCannotBeRebuilt) {
  int reads = 0;
  const SfntTableReader zeros = [&reads](std::uint32_t, std::span<std::uint8_t> out) {
    ++reads;
    std::fill(out.begin(), out.end(), 0);
    return true;
  };
  const SfntTableReader failing = [](std::uint32_t, std::span<std::uint8_t>) { return false; };
  std::vector<std::uint8_t> truncated = TwoTableDirectory(5, 12);
  truncated.pop_back();
  std::vector<std::uint8_t> no_tables = {0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  std::vector<std::uint8_t> too_many = {0, 1, 0, 0, 0x10, 0x01, 0, 0, 0, 0, 0, 0};
  too_many.resize(12 + 16 * 4097);
  struct Case {
    const char* name;
    std::vector<std::uint8_t> directory;
    const SfntTableReader* reader;
    int reads;  // reader calls before the refusal
  };
  const Case cases[] = {
      {"no head table", TwoTableDirectory(5, 12, "abce"), &zeros, 2},
      {"head shorter than 12 bytes", TwoTableDirectory(5, 11), &zeros, 2},
      // 44 + 8 + (32 MiB - 52) fits exactly; one more byte does not.
      {"over 32 MiB", TwoTableDirectory(5, 33554432 - 52 + 1), &zeros, 1},
      {"failing read", TwoTableDirectory(5, 12), &failing, -1},
      {"truncated directory", truncated, &zeros, 0},
      {"no tables", no_tables, &zeros, 0},
      {"4097 tables", too_many, &zeros, 0},
      {"no reader", TwoTableDirectory(5, 12), nullptr, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    reads = 0;
    EXPECT_EQ(RebuildSfntFromTables(c.directory, c.reader ? *c.reader : SfntTableReader{}), nullptr);
    if (c.reads >= 0) {
      EXPECT_EQ(reads, c.reads);
    }
  }
  // The largest program that fits is built.
  reads = 0;
  const layout::SharedProgram largest = RebuildSfntFromTables(TwoTableDirectory(5, 33554432 - 52), zeros);
  ASSERT_NE(largest, nullptr);
  EXPECT_EQ(largest->size(), 33554432u);
}

}  // namespace
}  // namespace nxpdf::docx
