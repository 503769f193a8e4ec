#include "docx/write/zip_writer.h"

#include <gtest/gtest.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "base/digest.h"
#include "base/memory_budget.h"
#include "docx/write/raw_deflate.h"
#include "support/external_tool.h"

namespace nxpdf::docx {
namespace {

using Bytes = std::vector<std::uint8_t>;
using raw_deflate::DeflateInOneCall;
using raw_deflate::InflateRaw;

Bytes ToBytes(std::string_view text) { return Bytes(text.begin(), text.end()); }

Bytes MustFinish(DocxZipWriter& writer) {
  auto package = writer.Finish();
  EXPECT_TRUE(package.has_value()) << package.message();
  return package.has_value() ? std::move(package).value() : Bytes{};
}

TEST(DocxZipWriter, CrcOfTheCheckStringIsCbf43926) {
  DocxZipWriter writer;
  ASSERT_TRUE(writer.AddEntry("check", std::string_view("123456789")).has_value());
  EXPECT_EQ(writer.entries().at(0).crc32, 0xCBF43926u);
}

TEST(DocxZipWriter, EmptyPackageIsTheEndRecordAlone) {
  DocxZipWriter writer;
  Bytes expected = {0x50, 0x4B, 0x05, 0x06};
  expected.resize(22, 0);
  EXPECT_EQ(MustFinish(writer), expected);
}

// Worked out by hand from the ZIP format: "abc" is stored (its deflate
// stream is longer), CRC-32 of "abc" is 352441C2.
TEST(DocxZipWriter, OneStoredEntryByteForByte) {
  DocxZipWriter writer;
  ASSERT_TRUE(writer.AddEntry("a.txt", std::string_view("abc")).has_value());
  const Bytes expected = {
      // local header
      0x50, 0x4B, 0x03, 0x04, 20, 0, 0x00, 0x08, 0, 0, 0, 0, 33, 0, 0xC2, 0x41, 0x24, 0x35, 3, 0, 0, 0, 3, 0, 0, 0,
      5, 0, 0, 0, 'a', '.', 't', 'x', 't', 'a', 'b', 'c',
      // central directory header
      0x50, 0x4B, 0x01, 0x02, 20, 0, 20, 0, 0x00, 0x08, 0, 0, 0, 0, 33, 0, 0xC2, 0x41, 0x24, 0x35,
      3, 0, 0, 0, 3, 0, 0, 0, 5, 0,
      0, 0, 0, 0, 0, 0, 0, 0,  // extra, comment, disk, internal attributes
      0, 0, 0, 0,              // external attributes
      0, 0, 0, 0,              // local header offset
      'a', '.', 't', 'x', 't',
      // end record: one entry, directory of 51 bytes at offset 38
      0x50, 0x4B, 0x05, 0x06, 0, 0, 0, 0, 1, 0, 1, 0, 51, 0, 0, 0, 38, 0, 0, 0, 0, 0};
  EXPECT_EQ(MustFinish(writer), expected);
}

TEST(DeflateRaw, EmptyOrIncompressibleInputIsToBeStored) {
  EXPECT_TRUE(DeflateRaw({}).empty());
  std::mt19937 random(1);
  Bytes noise(4096);
  for (auto& byte : noise) byte = static_cast<std::uint8_t>(random());
  EXPECT_TRUE(DeflateRaw(noise).empty());
  const Bytes text = ToBytes(std::string(1000, 'x'));
  const Bytes deflated = DeflateRaw(text);
  EXPECT_FALSE(deflated.empty());
  EXPECT_LT(deflated.size(), 50u);
}

// The writer deflates every entry into one output buffer kept between
// entries. Entries that shrink, grow past it, and are stored after a
// larger one must each hold exactly the stream a fresh deflate gives,
// and inflate back to their bytes.
TEST(DocxZipWriter, ReusedDeflateBufferGivesEachEntryItsOwnStream) {
  std::mt19937 random(3);
  Bytes noise(3000);
  for (auto& byte : noise) byte = static_cast<std::uint8_t>(random());
  auto text = [](std::size_t repeats, char letter) {
    std::string out;
    for (std::size_t i = 0; i < repeats; ++i) out += std::string("<w:t>") + letter + std::to_string(i) + "</w:t>";
    return ToBytes(out);
  };
  // A stored picture of megabytes moves the package into huge-page room
  // with the entries before it; the text after it lands behind it.
  Bytes picture(std::size_t{3} << 19);
  for (auto& byte : picture) byte = static_cast<std::uint8_t>(random());
  const std::vector<Bytes> inputs = {text(2000, 'a'), text(20, 'b'), noise,   text(30, 'c'), text(9000, 'd'),
                                     ToBytes("xyz"),  text(3, 'e'),  picture, text(50, 'f')};
  DocxZipWriter writer;
  for (std::size_t i = 0; i < inputs.size(); ++i) {
    ASSERT_TRUE(writer.AddEntry("part" + std::to_string(i), inputs[i]).has_value());
  }
  const std::vector<DocxZipEntry> entries = writer.entries();
  const Bytes package = MustFinish(writer);
  ASSERT_EQ(entries.size(), inputs.size());
  for (std::size_t i = 0; i < inputs.size(); ++i) {
    SCOPED_TRACE(i);
    const DocxZipEntry& entry = entries[i];
    const std::size_t data_at = entry.local_header_offset + 30 + entry.path.size();
    ASSERT_LE(data_at + entry.compressed_size, package.size());
    const std::span<const std::uint8_t> data(package.data() + data_at, entry.compressed_size);
    const Bytes fresh = DeflateRaw(inputs[i]);
    if (fresh.empty()) {
      EXPECT_EQ(entry.method, ZipMethod::kStored);
      EXPECT_TRUE(std::equal(data.begin(), data.end(), inputs[i].begin(), inputs[i].end()));
      continue;
    }
    EXPECT_EQ(entry.method, ZipMethod::kDeflated);
    EXPECT_TRUE(std::equal(data.begin(), data.end(), fresh.begin(), fresh.end()));
    EXPECT_EQ(InflateRaw(data, inputs[i].size()), std::optional<Bytes>(inputs[i]));
  }
  // The noise, the picture and the three-byte text are stored; the rest shrink.
  EXPECT_EQ(entries[2].method, ZipMethod::kStored);
  EXPECT_EQ(entries[5].method, ZipMethod::kStored);
  EXPECT_EQ(entries[7].method, ZipMethod::kStored);
  EXPECT_EQ(entries[4].method, ZipMethod::kDeflated);
  EXPECT_EQ(entries[8].method, ZipMethod::kDeflated);
}

struct Fixture {
  std::string name;
  Bytes bytes;
  int method;
};

std::vector<Fixture> Entries() {
  std::mt19937 random(2);
  Bytes noise(5000);
  for (auto& byte : noise) byte = static_cast<std::uint8_t>(random());
  std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<w:document>";
  for (int i = 0; i < 400; ++i) xml += "<w:p><w:r><w:t>Paragraph " + std::to_string(i) + "</w:t></w:r></w:p>";
  xml += "</w:document>";
  return {
      {"[Content_Types].xml", ToBytes("<Types><Default Extension=\"xml\"/><Default Extension=\"xml\"/>"
                                      "<Default Extension=\"xml\"/><Default Extension=\"xml\"/></Types>"),
       8},
      {"word/document.xml", ToBytes(xml), 8},
      {"word/media/image1.png", noise, 0},
      {"word/empty.xml", {}, 0},
      {"word/small.txt", ToBytes("abc"), 0},
      {"word/m\xC3\xA9" "dia/\xC3\xBC.xml", ToBytes(std::string(300, 'u')), 8},
  };
}

std::string Hex(std::span<const std::uint8_t> bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out;
  for (const std::uint8_t b : bytes) {
    out += kDigits[b >> 4];
    out += kDigits[b & 15];
  }
  return out;
}

std::string Sha256Hex(std::span<const std::uint8_t> bytes) {
  auto digest = pdf::ComputeDigest(pdf::DigestSha256, bytes);
  return digest.has_value() ? Hex(*digest) : std::string("?");
}

using test::HasTool;
using test::RunCapturing;

class WrittenPackage : public ::testing::Test {
 protected:
  void SetUp() override {
    DocxZipWriter writer;
    for (const Fixture& entry : Entries()) {
      ASSERT_TRUE(writer.AddEntry(entry.name, entry.bytes).has_value()) << entry.name;
    }
    const Bytes package = MustFinish(writer);
    path_ = std::filesystem::temp_directory_path() /
            ("nxpdf-zip-" + std::to_string(::getpid()) + "-" +
             ::testing::UnitTest::GetInstance()->current_test_info()->name() + ".docx");
    std::ofstream(path_, std::ios::binary).write(reinterpret_cast<const char*>(package.data()),
                                                  static_cast<std::streamsize>(package.size()));
  }
  void TearDown() override { std::filesystem::remove(path_); }
  std::filesystem::path path_;
};

TEST_F(WrittenPackage, UnzipTestsEveryEntry) {
  if (!HasTool("unzip")) GTEST_SKIP() << "unzip is not installed";
  int status = 0;
  const std::string report = RunCapturing("unzip -t '" + path_.string() + "' 2>&1", status);
  EXPECT_EQ(status, 0) << report;
  EXPECT_NE(report.find("No errors detected"), std::string::npos) << report;
  // unzip's own listing of methods: the stored entries say so.
  const std::string listing = RunCapturing("unzip -v '" + path_.string() + "' 2>&1", status);
  for (const Fixture& entry : Entries()) {
    // unzip prints names in the terminal's character set.
    if (std::any_of(entry.name.begin(), entry.name.end(), [](char c) { return c & 0x80; })) continue;
    std::istringstream lines(listing);
    std::string line;
    bool found = false;
    while (std::getline(lines, line)) {
      if (line.size() < entry.name.size() || line.compare(line.size() - entry.name.size(), std::string::npos, entry.name) != 0) {
        continue;
      }
      found = true;
      EXPECT_NE(line.find(entry.method == 8 ? "Defl:N" : "Stored"), std::string::npos) << line;
    }
    EXPECT_TRUE(found) << entry.name << " missing in\n" << listing;
  }
}

// Python's zipfile reads every entry back (testzip checks each CRC) and
// reports the header fields it saw; the contents come back byte for byte.
TEST_F(WrittenPackage, PythonZipfileReadsItBack) {
  if (!HasTool("python3")) GTEST_SKIP() << "python3 is not installed";
  const std::string script =
      "import sys, zipfile, hashlib\n"
      "z = zipfile.ZipFile(sys.argv[1])\n"
      "print('testzip', z.testzip())\n"
      "for i in z.infolist():\n"
      "    data = z.read(i)\n"
      "    print(i.filename.encode('utf-8').hex(), i.compress_type, i.create_version, i.create_system,\n"
      "          i.extract_version, i.flag_bits, '%04d-%02d-%02dT%02d:%02d:%02d' % i.date_time,\n"
      "          i.external_attr, i.internal_attr, i.file_size, hashlib.sha256(data).hexdigest())\n";
  ::setenv("NXPDF_ZIP_SCRIPT", script.c_str(), 1);
  int status = 0;
  const std::string report = RunCapturing("python3 -c \"$NXPDF_ZIP_SCRIPT\" '" + path_.string() + "' 2>&1", status);
  ASSERT_EQ(status, 0) << report;
  std::ostringstream expected;
  expected << "testzip None\n";
  for (const Fixture& entry : Entries()) {
    expected << Hex(std::span(reinterpret_cast<const std::uint8_t*>(entry.name.data()), entry.name.size())) << ' '
             << entry.method << " 20 0 20 2048 1980-01-01T00:00:00 0 0 " << entry.bytes.size() << ' '
             << Sha256Hex(entry.bytes) << '\n';
  }
  EXPECT_EQ(report, expected.str());
}

TEST(DocxZipWriter, RefusalsCarryTheirCodesAndMessages) {
  struct Case {
    const char* what;
    std::string path;
    std::size_t size;
    core::ErrorCode code;
    std::string message;
  };
  const Case cases[] = {
      {"empty path", "", 1, core::LimitExceeded, "DOCX ZIP32 limit exceeded"},
      {"path over 65535 bytes", std::string(65536, 'p'), 1, core::LimitExceeded, "DOCX ZIP32 limit exceeded"},
      {"same path", "word/document.xml", 1, core::Internal, "Duplicate path in DOCX package: word/document.xml"},
      {"same path in other case", "Word/Document.XML", 1, core::Internal,
       "Duplicate path in DOCX package: Word/Document.XML"},
      {"data over the byte limit", "big.bin", 4097, core::LimitExceeded, "DOCX ZIP32 limit exceeded"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    DocxZipWriter writer(4096);
    ASSERT_TRUE(writer.AddEntry("word/document.xml", std::string_view("<w:document/>")).has_value());
    const Bytes data(c.size, 'x');
    const auto refused = writer.AddEntry(c.path, data);
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.code(), c.code);
    EXPECT_EQ(refused.message(), c.message);
    // The refused entry left no trace: the package is the one-entry package.
    DocxZipWriter reference(4096);
    ASSERT_TRUE(reference.AddEntry("word/document.xml", std::string_view("<w:document/>")).has_value());
    EXPECT_EQ(MustFinish(writer), MustFinish(reference));
  }
}

TEST(DocxZipWriter, LongestPathIsAccepted) {
  DocxZipWriter writer;
  ASSERT_TRUE(writer.AddEntry(std::string(65535, 'p'), std::string_view("x")).has_value());
  EXPECT_EQ(MustFinish(writer).size(), 30 + 65535 + 1 + 46 + 65535 + 22u);
}

// A byte limit stands in for 4 GiB: an entry whose local header and data
// would end past it is refused; one that ends exactly on it is not.
TEST(DocxZipWriter, ArchiveSizeLimit) {
  const std::uint64_t limit = 30 + 1 + 100;
  DocxZipWriter writer(limit);
  const Bytes noise = [] {
    std::mt19937 random(3);
    Bytes bytes(101);
    for (auto& b : bytes) b = static_cast<std::uint8_t>(random());
    return bytes;
  }();
  const auto refused = writer.AddEntry("a", noise);
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.code(), core::LimitExceeded);
  EXPECT_EQ(refused.message(), "DOCX ZIP32 limit exceeded");
  ASSERT_TRUE(writer.AddEntry("a", std::span(noise).first(100)).has_value());
  const auto full = writer.AddEntry("b", std::string_view(""));
  ASSERT_FALSE(full.has_value());
  EXPECT_EQ(full.code(), core::LimitExceeded);
}

TEST(DocxZipWriter, EntryCountLimit) {
  DocxZipWriter at_limit;
  DocxZipWriter over_limit;
  for (std::uint32_t i = 0; i < 65536; ++i) {
    const std::string name = "e" + std::to_string(i);
    if (i < 65535) {
      ASSERT_TRUE(at_limit.AddEntry(name, std::string_view()).has_value());
    }
    ASSERT_TRUE(over_limit.AddEntry(name, std::string_view()).has_value());
  }
  const Bytes package = MustFinish(at_limit);
  ASSERT_GE(package.size(), 22u);
  EXPECT_EQ(package[package.size() - 14], 0xFF);  // 65535 entries on this disk
  EXPECT_EQ(package[package.size() - 13], 0xFF);
  const auto refused = over_limit.Finish();
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.code(), core::LimitExceeded);
  EXPECT_EQ(refused.message(), "DOCX ZIP32 limit exceeded");
  // A failed finish leaves the writer open.
  EXPECT_EQ(over_limit.entries().size(), 65536u);
}

TEST(DocxZipWriter, FinishedWriterRefusesMore) {
  DocxZipWriter writer;
  ASSERT_TRUE(writer.AddEntry("a", std::string_view("x")).has_value());
  ASSERT_TRUE(writer.Finish().has_value());
  const auto added = writer.AddEntry("b", std::string_view("y"));
  ASSERT_FALSE(added.has_value());
  EXPECT_EQ(added.code(), core::Internal);
  EXPECT_EQ(added.message(), "Cannot add an entry to a finished ZIP package");
  const auto again = writer.Finish();
  ASSERT_FALSE(again.has_value());
  EXPECT_EQ(again.code(), core::Internal);
  EXPECT_EQ(again.message(), "DOCX ZIP package was already finished");
}

TEST(DocxZipWriter, APartOfManySlicesHoldsTheOneCallStream) {
  // Over 3 MiB of varied XML: the writer hands it to deflate a slice at a
  // time, so that a cancel can be answered while it compresses.
  std::mt19937 random(5);
  std::string xml;
  while (xml.size() < (std::size_t{3} << 20) + 12345) {
    xml += "<w:r><w:t>" + std::to_string(random() % 100000) + " word</w:t></w:r>";
  }
  const Bytes input = ToBytes(xml);
  DocxZipWriter writer;
  ASSERT_TRUE(writer.AddEntry("word/document.xml", input).has_value());
  const DocxZipEntry entry = writer.entries().at(0);
  const Bytes package = MustFinish(writer);
  ASSERT_EQ(entry.method, ZipMethod::kDeflated);
  const std::size_t data_at = entry.local_header_offset + 30 + entry.path.size();
  ASSERT_LE(data_at + entry.compressed_size, package.size());
  const Bytes stored(package.begin() + data_at, package.begin() + data_at + entry.compressed_size);
  EXPECT_EQ(stored, DeflateInOneCall(input));
  EXPECT_EQ(InflateRaw(stored, input.size()), std::optional<Bytes>(input));
}

// Varied XML of `size` bytes or more: numbers, repeated markup and some
// UTF-8, so that deflate finds both matches and literals.
std::string GeneratedXml(std::size_t size, unsigned seed) {
  std::mt19937 random(seed);
  std::string xml = "<?xml version=\"1.0\"?><w:document><w:body>";
  while (xml.size() < size) {
    xml += "<w:p><w:r><w:rPr><w:sz w:val=\"" + std::to_string(16 + random() % 12) + "\"/></w:rPr><w:t>";
    for (unsigned words = random() % 9; words > 0; --words) xml += std::to_string(random() % 100000) + " \xE6\x96\x87 ";
    xml += "</w:t></w:r></w:p>";
  }
  return xml;
}

// The input cut into pieces of `piece` bytes (the last may be shorter).
PackedEntry StreamInPieces(EntryPacker& packer, std::span<const std::uint8_t> input, std::size_t piece) {
  packer.Begin(nullptr);
  for (std::size_t at = 0; at < input.size(); at += piece) {
    EXPECT_TRUE(packer.Write(input.subspan(at, std::min(piece, input.size() - at))).has_value());
  }
  auto packed = packer.Finish();
  EXPECT_TRUE(packed.has_value()) << packed.message();
  return packed.has_value() ? std::move(packed).value() : PackedEntry{};
}

// zlib's output does not depend on how Z_NO_FLUSH input is split: a part
// deflated while it is written holds the one-call stream at every piece
// size, including single bytes and sizes across the writer's slices, and
// the package that holds it is the one-call package byte for byte.
TEST(EntryPacker, AStreamedEntryIsTheOneCallStreamAtEveryPieceSize) {
  const Bytes input = ToBytes(GeneratedXml((std::size_t{1} << 20) + 4321, 11));
  const Bytes one_call = DeflateInOneCall(input);
  const auto crc = static_cast<std::uint32_t>(crc32(0, input.data(), static_cast<uInt>(input.size())));
  DocxZipWriter whole;
  ASSERT_TRUE(whole.AddEntry("word/document.xml", input).has_value());
  const Bytes whole_package = MustFinish(whole);
  std::mt19937 random(12);
  std::vector<std::size_t> pieces = {1, 2, 3, 255, 4096, 65535, 65536, 65537, 262144, (std::size_t{1} << 20) + 1,
                                     input.size()};
  for (int i = 0; i < 6; ++i) pieces.push_back(1 + random() % 300000);
  EntryPacker packer;  // reused: every entry starts a fresh stream
  for (const std::size_t piece : pieces) {
    SCOPED_TRACE(piece);
    const PackedEntry packed = StreamInPieces(packer, input, piece);
    EXPECT_TRUE(packed.deflated);
    EXPECT_EQ(packed.size, input.size());
    EXPECT_EQ(packed.crc32, crc);
    EXPECT_TRUE(packed.held == one_call);
    DocxZipWriter streamed;
    ASSERT_TRUE(streamed.AddPacked("word/document.xml", packed).has_value());
    EXPECT_TRUE(MustFinish(streamed) == whole_package);
  }
}

// Whether an entry is stored is decided as for a whole input: empty input
// and input that deflate cannot shorten are stored with their own bytes
// (a streamed one inflated back from its stream), the rest deflated.
TEST(EntryPacker, StreamedEntriesAreStoredExactlyWhenWholeOnesAre) {
  std::mt19937 random(21);
  Bytes noise(200000);
  for (auto& byte : noise) byte = static_cast<std::uint8_t>(random());
  struct Case {
    const char* name;
    Bytes input;
    bool deflated;
  };
  const std::vector<Case> cases = {
      {"empty", {}, false},
      {"abc: the stream is longer", ToBytes("abc"), false},
      {"noise: nothing to shorten", noise, false},
      {"one letter repeated", ToBytes(std::string(5000, 'x')), true},
      {"markup", ToBytes(GeneratedXml(70000, 22)), true},
  };
  EntryPacker packer;
  for (const Case& c : cases) {
    for (const std::size_t piece : {std::size_t{1000}, std::size_t{65536}, std::size_t{1} << 20}) {
      SCOPED_TRACE(std::string(c.name) + " in pieces of " + std::to_string(piece));
      const PackedEntry packed = StreamInPieces(packer, c.input, piece);
      EXPECT_EQ(packed.deflated, c.deflated);
      const PackedEntry whole = packer.Pack(c.input);
      EXPECT_EQ(whole.deflated, c.deflated);
      const Bytes data(packed.data().begin(), packed.data().end());
      if (c.deflated) {
        EXPECT_TRUE(data == DeflateInOneCall(c.input));
        EXPECT_EQ(InflateRaw(data, c.input.size()), std::optional<Bytes>(c.input));
      } else {
        EXPECT_TRUE(data == c.input);
      }
      DocxZipWriter a;
      DocxZipWriter b;
      ASSERT_TRUE(a.AddEntry("e", c.input).has_value());
      ASSERT_TRUE(b.AddPacked("e", packed).has_value());
      EXPECT_EQ(a.entries().at(0).method, c.deflated ? ZipMethod::kDeflated : ZipMethod::kStored);
      EXPECT_TRUE(MustFinish(a) == MustFinish(b));
    }
  }
}

// A budget that has room for only `free` more bytes.
struct TightBudget {
  explicit TightBudget(std::uint64_t free) : budget(0) {
    EXPECT_TRUE(budget.Reserve(budget.Available() - free).has_value());
  }
  core::MemoryBudget budget;
  const core::ConversionGuard guard{nullptr, &budget};
};

// The package and a streamed part take room in the conversion's budget; a
// refusal fails with the memory message and code 6 (LimitExceeded).
TEST(DocxZipWriter, PackageRoomIsReservedInTheConversionsBudget) {
  std::mt19937 random(31);
  Bytes noise(100000);
  for (auto& byte : noise) byte = static_cast<std::uint8_t>(random());
  {
    TightBudget tight(50000);
    const core::ConversionScope scope(&tight.guard);
    DocxZipWriter writer;
    ASSERT_TRUE(writer.AddEntry("small", std::span(noise).first(1000)).has_value());
    const auto refused = writer.AddEntry("large", noise);
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.code(), core::LimitExceeded);
    EXPECT_EQ(refused.message(), core::kConversionMemoryLimitMessage);
    EXPECT_EQ(writer.entries().size(), 1u);
  }
  {
    TightBudget tight(50000);
    const core::ConversionScope scope(&tight.guard);
    EntryPacker packer;
    packer.Begin(&tight.budget);
    core::Result<void> written = core::MakeValueResult();
    for (std::size_t at = 0; at < noise.size() && written.has_value(); at += 10000) {
      written = packer.Write(std::span(noise).subspan(at, 10000));
    }
    auto finished = packer.Finish();
    ASSERT_FALSE(finished.has_value());
    EXPECT_EQ(finished.code(), core::LimitExceeded);
    EXPECT_EQ(finished.message(), core::kConversionMemoryLimitMessage);
  }
  // With room, what the writer took is given back once it is gone.
  TightBudget roomy(std::uint64_t{4} << 20);
  const std::uint64_t before = roomy.budget.reserved();
  {
    const core::ConversionScope scope(&roomy.guard);
    DocxZipWriter writer;
    ASSERT_TRUE(writer.AddEntry("large", noise).has_value());
    EXPECT_GT(roomy.budget.reserved(), before + noise.size());
    ASSERT_TRUE(writer.Finish().has_value());
  }
  EXPECT_EQ(roomy.budget.reserved(), before);
}

// Entries of every kind, packed on workers, land in the order they were
// given: the package is the one the writer makes alone, at every thread
// count, and a refused entry fails it as it fails the writer.
TEST(ParallelEntryWriter, ThePackageIsTheSameForEveryThreadCount) {
  std::mt19937 random(41);
  Bytes picture(300000);
  for (auto& byte : picture) byte = static_cast<std::uint8_t>(random());
  std::vector<std::string> texts;
  for (unsigned i = 0; i < 40; ++i) texts.push_back(GeneratedXml(100 + (i * 7919) % 200000, i));
  const Bytes document = ToBytes(GeneratedXml(600000, 99));
  EntryPacker packer;
  const PackedEntry document_entry = StreamInPieces(packer, document, 65536);

  // The writer alone, entry by entry.
  DocxZipWriter alone;
  ASSERT_TRUE(alone.AddEntry("a/first.xml", texts[0]).has_value());
  ASSERT_TRUE(alone.AddEntry("word/document.xml", document).has_value());
  for (std::size_t i = 1; i < texts.size(); ++i) {
    ASSERT_TRUE(alone.AddEntry("t/" + std::to_string(i) + ".xml", texts[i]).has_value());
    if (i % 10 == 0) {
      ASSERT_TRUE(alone.AddEntry("m/" + std::to_string(i) + ".png", picture).has_value());
    }
  }
  ASSERT_TRUE(alone.AddEntry("o/last.bin", picture).has_value());
  const Bytes expected = MustFinish(alone);

  for (const std::uint32_t threads : {0u, 1u, 2u, 3u, 8u}) {
    SCOPED_TRACE(threads);
    DocxZipWriter zip;
    {
      ParallelEntryWriter entries(zip, threads);
      entries.Add("a/first.xml", std::string(texts[0]));
      entries.AddPacked("word/document.xml", document_entry);
      for (std::size_t i = 1; i < texts.size(); ++i) {
        entries.Add("t/" + std::to_string(i) + ".xml", std::string(texts[i]));
        if (i % 10 == 0) entries.Add("m/" + std::to_string(i) + ".png", std::span<const std::uint8_t>(picture));
      }
      entries.AddOwned("o/last.bin", picture);
      ASSERT_TRUE(entries.Finish().has_value());
    }
    EXPECT_TRUE(MustFinish(zip) == expected);

    DocxZipWriter refusing;
    ParallelEntryWriter entries(refusing, threads);
    entries.Add("x.xml", std::string(texts[1]));
    entries.Add("X.XML", std::string(texts[2]));  // the same part name
    entries.Add("y.xml", std::string(texts[3]));
    const auto refused = entries.Finish();
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.code(), core::Internal);
    EXPECT_EQ(refused.message(), "Duplicate path in DOCX package: X.XML");
    EXPECT_EQ(refusing.entries().size(), 1u);
  }
}

// Entries packed ahead are the entries the package would pack where they
// are added: the one-call raw deflate of their bytes (or the bytes stored
// when that is not shorter), with zlib's CRC-32 (the check value
// 0xCBF43926 for "123456789"), however many workers pack them and in
// whichever order they are taken. Without workers nothing is packed ahead.
TEST(EntryPrepacker, EntriesPackedAheadAreTheOnesPackedInPlace) {
  std::mt19937 random(43);
  Bytes noise(200000);
  for (auto& byte : noise) byte = static_cast<std::uint8_t>(random());
  std::vector<Bytes> inputs = {Bytes{}, ToBytes("123456789"), noise};
  for (unsigned i = 0; i < 12; ++i) inputs.push_back(ToBytes(GeneratedXml(50 + (i * 7919) % 300000, i)));
  for (const std::uint32_t threads : {0u, 1u, 3u, 8u}) {
    for (const bool reversed : {false, true}) {
      SCOPED_TRACE(std::to_string(threads) + (reversed ? " workers, taken last first" : " workers"));
      EntryPrepacker ahead(threads);
      for (const Bytes& input : inputs) ahead.Add(input);
      for (std::size_t k = 0; k < inputs.size(); ++k) {
        const std::size_t i = reversed ? inputs.size() - 1 - k : k;
        const Bytes& input = inputs[i];
        std::optional<PackedEntry> packed = ahead.Take(i);
        ASSERT_EQ(packed.has_value(), threads > 0);
        if (!packed) continue;
        EXPECT_EQ(packed->size, input.size());
        EXPECT_EQ(packed->crc32, static_cast<std::uint32_t>(crc32_z(0, input.data(), input.size())));
        if (i == 1) {
          EXPECT_EQ(packed->crc32, 0xCBF43926u);
        }
        const Bytes one_call = DeflateInOneCall(input);
        const bool shorter = !input.empty() && one_call.size() < input.size();
        EXPECT_EQ(packed->deflated, shorter);
        const std::span<const std::uint8_t> data = packed->data();
        if (shorter) {
          EXPECT_EQ(Bytes(data.begin(), data.end()), one_call);
          EXPECT_EQ(InflateRaw(data, input.size()), std::optional<Bytes>(input));
        } else {
          EXPECT_EQ(Bytes(data.begin(), data.end()), input);
        }
        EXPECT_FALSE(ahead.Take(i).has_value());  // once only
      }
    }
  }
}

// A held stream that the conversion's budget cannot hold, or a cancel, is
// no failure of the prepacker: the entry is left for the package to pack
// (and so to refuse) where it is added. With room, a held stream is
// counted until it is taken.
TEST(EntryPrepacker, WhatCannotBeHeldIsLeftForThePackage) {
  const Bytes text = ToBytes(GeneratedXml(400000, 5));
  const std::size_t stream = DeflateInOneCall(text).size();
  {
    TightBudget tight(stream / 2);
    const core::ConversionScope scope(&tight.guard);
    EntryPrepacker ahead(2);
    ahead.Add(text);
    EXPECT_FALSE(ahead.Take(0).has_value());
  }
  {
    TightBudget roomy(std::uint64_t{8} << 20);
    const std::uint64_t before = roomy.budget.reserved();
    const core::ConversionScope scope(&roomy.guard);
    EntryPrepacker ahead(1);
    ahead.Add(text);
    ahead.Add(text);
    // One worker packs in order: once the second is taken, the first is
    // packed and still held, and counted, until it is taken too.
    const std::optional<PackedEntry> second = ahead.Take(1);
    ASSERT_TRUE(second.has_value());
    EXPECT_EQ(second->held.size(), stream);
    EXPECT_EQ(roomy.budget.reserved(), before + stream);
    ASSERT_TRUE(ahead.Take(0).has_value());
    EXPECT_EQ(roomy.budget.reserved(), before);
  }
  std::atomic<bool> cancel{true};
  core::MemoryBudget budget(std::uint64_t{1} << 30);
  const core::ConversionGuard guard(&cancel, &budget);
  const core::ConversionScope scope(&guard);
  EntryPrepacker ahead(2);
  ahead.Add(text);
  EXPECT_FALSE(ahead.Take(0).has_value());
}

// A cancel is answered by the workers as by the writer: no entry after it
// is added, and the failure is the cancel.
TEST(ParallelEntryWriter, ACancelStopsThePackage) {
  for (const std::uint32_t threads : {1u, 4u}) {
    SCOPED_TRACE(threads);
    std::atomic<bool> cancel{false};
    core::MemoryBudget budget(std::uint64_t{1} << 30);
    const core::ConversionGuard guard(&cancel, &budget);
    const core::ConversionScope scope(&guard);
    DocxZipWriter zip;
    ParallelEntryWriter entries(zip, threads);
    entries.Add("a.xml", GeneratedXml(1000, 1));
    ASSERT_TRUE(entries.Finish().has_value());
    cancel = true;
    entries.Add("b.xml", GeneratedXml(300000, 2));
    entries.Add("c.xml", GeneratedXml(1000, 3));
    const auto stopped = entries.Finish();
    ASSERT_FALSE(stopped.has_value());
    EXPECT_EQ(stopped.code(), core::Cancelled);
    EXPECT_EQ(zip.entries().size(), 1u);
  }
}

}  // namespace
}  // namespace nxpdf::docx
