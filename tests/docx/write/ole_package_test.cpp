// Attached files as compound-file images of package objects: the names, the
// Ole10Native record, the image layout byte for byte, every size limit, an
// independent reader getting the names and bytes back, and the page-level
// choice of which attachments are embedded.
#include "docx/write/ole_package.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/ole_package_reader.h"

namespace nxpdf::docx {
namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes FromHex(std::string_view hex) {
  Bytes out;
  int high = -1;
  for (const char c : hex) {
    int v = -1;
    if (c >= '0' && c <= '9') v = c - '0';
    if (c >= 'A' && c <= 'F') v = c - 'A' + 10;
    if (v < 0) continue;  // spaces
    if (high < 0) {
      high = v;
    } else {
      out.push_back(static_cast<std::uint8_t>(high * 16 + v));
      high = -1;
    }
  }
  return out;
}

Bytes Text(std::string_view text) { return Bytes(text.begin(), text.end()); }

std::uint32_t Read32(const Bytes& image, std::size_t offset) {
  return image[offset] | image[offset + 1] << 8 | image[offset + 2] << 16 | static_cast<std::uint32_t>(image[offset + 3]) << 24;
}

Bytes MustWrite(std::string_view name, const Bytes& data) {
  auto image = WriteOlePackageStorage(name, data);
  EXPECT_TRUE(image.has_value()) << image.message();
  return image.has_value() ? std::move(image).value() : Bytes{};
}

// ---- names ----------------------------------------------------------------

struct NameCase {
  std::string name;
  std::string ansi;
  std::u16string unicode;
};

TEST(OlePackageNames, EightBitAndUnicodeNames) {
  const std::string long_name(300, 'a');
  const NameCase cases[] = {
      {"", "attachment.bin", u"attachment.bin"},
      {"a/b:c.txt", "abc.txt", u"abc.txt"},
      {".", "attachment.bin", u"attachment.bin"},
      {"..", "attachment.bin", u"attachment.bin"},
      {"//\\", "attachment.bin", u"attachment.bin"},
      {"R\xC3\xA9sum\xC3\xA9.pdf", "R_sum_.pdf", u"R\u00E9sum\u00E9.pdf"},
      {"x_\xC3\xA9", "x_", u"x_\u00E9"},
      {long_name, std::string(240, 'a'), std::u16string(300, u'a')},
      {"\x01q\x7F?*<>|\"r.txt", "qr.txt", u"qr.txt"},
      // A four-byte character: one "_" in the 8-bit name, a surrogate pair.
      {"\xF0\x9F\x98\x80.png", "_.png", u"\U0001F600.png"},
      // Format controls go: a right-to-left override (E2 80 AE) that would
      // show "fdp.exe" reversed, isolates, a zero-width space, a byte order
      // mark and a soft hyphen.
      {"invoice\xE2\x80\xAE" "fdp.exe", "invoicefdp.exe", u"invoicefdp.exe"},
      {"\xE2\x81\xA6x\xE2\x81\xA9.pdf", "x.pdf", u"x.pdf"},
      {"a\xE2\x80\x8B" "b\xEF\xBB\xBF.txt", "ab.txt", u"ab.txt"},
      {"re\xC2\xADport.pdf", "report.pdf", u"report.pdf"},
      {"\xE2\x80\xAE", "attachment.bin", u"attachment.bin"},
      // Trailing dots and spaces go; what is left may be nothing.
      {"report.pdf. . ", "report.pdf", u"report.pdf"},
      {"a.exe.", "a.exe", u"a.exe"},
      {" .", "attachment.bin", u"attachment.bin"},
      // Devices, by the part before the first dot, in any case.
      {"CON", "_CON", u"_CON"},
      {"nul.txt", "_nul.txt", u"_nul.txt"},
      {"com1.tar.gz", "_com1.tar.gz", u"_com1.tar.gz"},
      {"Lpt9 .txt", "_Lpt9 .txt", u"_Lpt9 .txt"},
      {"aux", "_aux", u"_aux"},
      {"COM10.txt", "COM10.txt", u"COM10.txt"},
      {"COM0.txt", "COM0.txt", u"COM0.txt"},
      {"console.txt", "console.txt", u"console.txt"},
      {"prn\xC3\xA9.txt", "prn_.txt", u"prn\u00E9.txt"},
  };
  for (const NameCase& c : cases) {
    EXPECT_EQ(SanitizeAttachmentName(c.name), c.ansi) << c.name;
    EXPECT_TRUE(AttachmentUnicodeName(c.name) == c.unicode) << c.name;
  }
}

TEST(OlePackageNames, DevicePrefixKeepsTheEightBitNameWithin240Bytes) {
  const std::string name = "CON." + std::string(236, 'x');  // 240 bytes
  const std::string ansi = SanitizeAttachmentName(name);
  EXPECT_EQ(ansi, "_CON." + std::string(235, 'x'));
  EXPECT_TRUE(AttachmentUnicodeName(name) == u"_CON." + std::u16string(236, u'x'));
}

struct DecodeCase {
  std::string bytes;
  std::u16string units;
};

TEST(DecodeUtf8ToUtf16, WellFormedAndIllFormedSequences) {
  // Expected units from the Unicode standard's UTF-8 table and its
  // replacement of maximal ill-formed subparts.
  const DecodeCase cases[] = {
      {"", u""},
      {"A\xC3\xA9\xE2\x82\xAC", u"A\u00E9\u20AC"},
      {"\xF0\x9F\x98\x80", std::u16string{char16_t(0xD83D), char16_t(0xDE00)}},
      {"\xE2\x28\xA1", u"\uFFFD(\uFFFD"},
      {"\xC0\x80", u"\uFFFD\uFFFD"},                      // overlong
      {"\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD"},            // a surrogate
      {"\xF4\x90\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD"},  // above U+10FFFF
      {"\xF8\x88\x80\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD\uFFFD"},
      {"a\xE2\x82", u"a\uFFFD"},                          // cut short by the end
  };
  for (const DecodeCase& c : cases) EXPECT_TRUE(DecodeUtf8ToUtf16(c.bytes) == c.units) << c.bytes;
}

// ---- the record and the image ---------------------------------------------

// The Ole10Native record of a 10-byte "a.txt": 4 + 2 + 6 + 6 + 2 + 2 + 4 + 6
// + 4 + 10 + 3 x (4 + 10) = 88 bytes, the length field saying 84.
constexpr std::string_view kTenByteRecord =
    "54000000 0200 612E74787400 612E74787400 0000 0300 06000000 612E74787400"
    "0A000000 30313233343536373839"
    "05000000 61002E0074007800 7400"
    "05000000 61002E0074007800 7400"
    "05000000 61002E0074007800 7400";

TEST(OlePackageRecord, TenByteFile) {
  auto record = BuildOlePackageRecord("a.txt", Text("0123456789"));
  ASSERT_TRUE(record.has_value()) << record.message();
  EXPECT_EQ(*record, FromHex(kTenByteRecord));
}

TEST(OlePackageStorage, TenByteFileByteForByte) {
  // Worked out from the compound file format: header, one FAT sector, one
  // directory sector, one stream sector (4 x 4096 bytes).
  Bytes expected(16384, 0);
  auto put = [&expected](std::size_t offset, std::string_view hex) {
    const Bytes bytes = FromHex(hex);
    std::copy(bytes.begin(), bytes.end(), expected.begin() + offset);
  };
  put(0, "D0CF11E0A1B11AE1");
  put(24, "3E00 0400 FEFF 0C00 0600");
  put(40, "01000000 01000000 01000000 00000000 00100000 FEFFFFFF 00000000 FEFFFFFF 00000000");
  put(76, "00000000");                                           // DIFAT entry 0: FAT in sector 0
  std::fill(expected.begin() + 80, expected.begin() + 512, 0xFF);  // 108 free DIFAT entries
  put(4096, "FDFFFFFF FEFFFFFF FEFFFFFF");                         // FAT, directory, stream
  std::fill(expected.begin() + 4108, expected.begin() + 8192, 0xFF);
  // Directory sector (sector 1, byte 8192): the root storage...
  put(8192, "52006F006F007400200045006E00740072007900");  // "Root Entry"
  put(8192 + 64, "1600 05 01 FFFFFFFF FFFFFFFF 01000000 0C000300000000 00C000000000000046");
  put(8192 + 116, "FEFFFFFF 0000000000000000");
  // ...and the stream U+0001 "Ole10Native", in sector 2, declared 4096 bytes.
  put(8320, "01004F006C006500310030004E0061007400690076006500");
  put(8320 + 64, "1A00 02 01 FFFFFFFF FFFFFFFF FFFFFFFF");
  put(8320 + 116, "02000000 0010000000000000");
  put(12288, kTenByteRecord);

  const Bytes image = MustWrite("a.txt", Text("0123456789"));
  ASSERT_EQ(image.size(), 16384u);
  for (std::size_t i = 0; i < image.size(); ++i) {
    if (image[i] != expected[i]) {
      ADD_FAILURE() << "first difference at byte " << i << ": " << int(image[i]) << " instead of " << int(expected[i]);
      break;
    }
  }
}

TEST(OlePackageStorage, StreamOfTwoSectorsIsChained) {
  // "a.txt" costs 78 record bytes: 4019 data bytes make a 4097-byte record.
  const Bytes image = MustWrite("a.txt", Bytes(4019, 0x5A));
  ASSERT_EQ(image.size(), 5u * 4096);
  EXPECT_EQ(Read32(image, 4096 + 4 * 2), 3u);
  EXPECT_EQ(Read32(image, 4096 + 4 * 3), 0xFFFFFFFEu);
  EXPECT_EQ(Read32(image, 4096 + 4 * 4), 0xFFFFFFFFu);
  EXPECT_EQ(Read32(image, 8192 + 128 + 120), 4097u);  // the stream size is the record's
  EXPECT_EQ(Read32(image, 12288), 4093u);
}

// K data sectors need one FAT sector while K + 2 entries (FAT, directory,
// data) fit in 1024, two from K = 1023. A record of "a.txt" is 78 + D bytes.
TEST(OlePackageStorage, FatSectorCountAtTheFirstBoundary) {
  const std::uint64_t one_fat = 1022u * 4096 - 78;
  ASSERT_EQ(OlePackageStorageSize("a.txt", one_fat).value(), (1022u + 1 + 2) * 4096);
  ASSERT_EQ(OlePackageStorageSize("a.txt", one_fat + 1).value(), (1023u + 2 + 2) * 4096);

  const Bytes small = MustWrite("a.txt", Bytes(one_fat, 1));
  ASSERT_EQ(small.size(), (1022u + 1 + 2) * 4096);
  EXPECT_EQ(Read32(small, 44), 1u);
  EXPECT_EQ(Read32(small, 48), 1u);                   // the directory follows the one FAT sector
  EXPECT_EQ(Read32(small, 80), 0xFFFFFFFFu);
  EXPECT_EQ(Read32(small, 4096 + 4 * 1022), 1023u);   // last but one data sector
  EXPECT_EQ(Read32(small, 4096 + 4 * 1023), 0xFFFFFFFEu);  // the last FAT entry ends the chain

  const Bytes big = MustWrite("a.txt", Bytes(one_fat + 1, 1));
  ASSERT_EQ(big.size(), (1023u + 2 + 2) * 4096);
  EXPECT_EQ(Read32(big, 44), 2u);
  EXPECT_EQ(Read32(big, 48), 2u);
  EXPECT_EQ(Read32(big, 76), 0u);
  EXPECT_EQ(Read32(big, 80), 1u);
  EXPECT_EQ(Read32(big, 84), 0xFFFFFFFFu);
  EXPECT_EQ(Read32(big, 4096), 0xFFFFFFFDu);
  EXPECT_EQ(Read32(big, 4096 + 4), 0xFFFFFFFDu);
  EXPECT_EQ(Read32(big, 4096 + 8), 0xFFFFFFFEu);
  EXPECT_EQ(Read32(big, 8192), 1025u);                 // FAT entry 1024, in the second FAT sector
  EXPECT_EQ(Read32(big, 8192 + 4), 0xFFFFFFFEu);       // entry 1025: the last data sector
  EXPECT_EQ(Read32(big, 8192 + 8), 0xFFFFFFFFu);
  EXPECT_EQ(Read32(big, 3 * 4096 + 128 + 116), 3u);    // the stream starts after the directory
}

// ---- limits ------------------------------------------------------------------

struct LimitCase {
  const char* message;
  OlePackageLimits limits;
  std::size_t data_bytes;
};

TEST(OlePackageLimits, EachLimitHasItsOwnMessage) {
  // For "a.txt" with 10 bytes: estimate 10 + 3 x (5 + 10) + 32 = 87, record
  // body 84, one data sector, one FAT sector; 4019 bytes make two sectors.
  const LimitCase cases[] = {
      {"Embedded attachment exceeds the OLE Package size limit", {.data_bytes = 9}, 10},
      {"Embedded attachment file name exceeds the OLE Package limit", {.name_units = 4}, 10},
      {"Embedded attachment exceeds the OLE Package memory limit", {.estimate_bytes = 86}, 10},
      {"Embedded attachment exceeds the OLE Package record limit", {.record_body_bytes = 83}, 10},
      {"Embedded attachment exceeds the CFB sector limit", {.data_sectors = 1}, 4019},
      {"Embedded attachment exceeds the header DIFAT capacity", {.fat_sectors = 0}, 10},
  };
  for (const LimitCase& c : cases) {
    const Bytes data(c.data_bytes, 7);
    auto image = WriteOlePackageStorage("a.txt", data, c.limits);
    ASSERT_FALSE(image.has_value()) << c.message;
    EXPECT_EQ(image.code(), core::LimitExceeded);
    EXPECT_EQ(image.message(), c.message);
    auto size = OlePackageStorageSize("a.txt", data.size(), c.limits);
    ASSERT_FALSE(size.has_value()) << c.message;
    EXPECT_EQ(size.message(), c.message);
  }
  // Each bound itself is allowed.
  const LimitCase at_bounds[] = {
      {"data", {.data_bytes = 10}, 10},           {"name", {.name_units = 5}, 10},
      {"estimate", {.estimate_bytes = 87}, 10},   {"record", {.record_body_bytes = 84}, 10},
      {"sectors", {.data_sectors = 2}, 4019},     {"FAT", {.fat_sectors = 1}, 10},
  };
  for (const LimitCase& c : at_bounds) {
    EXPECT_TRUE(WriteOlePackageStorage("a.txt", Bytes(c.data_bytes, 7), c.limits).has_value()) << c.message;
  }
  // The record alone fails on its own limits, not on the image's.
  auto record = BuildOlePackageRecord("a.txt", Bytes(10, 7), {.record_body_bytes = 83});
  ASSERT_FALSE(record.has_value());
  EXPECT_EQ(record.message(), "Embedded attachment exceeds the OLE Package record limit");
  EXPECT_TRUE(BuildOlePackageRecord("a.txt", Bytes(10, 7), {.fat_sectors = 0}).has_value());
}

TEST(OlePackageLimits, HeaderDifatBoundsTheStreamAt109FatSectors) {
  // With 109 FAT sectors the longest stream is (109 x 1023 - 1) x 4096 =
  // 456,728,576 bytes: 111,506 data sectors, an image of 111,617 sectors.
  const std::uint64_t largest = 456728576u - 78;
  auto size = OlePackageStorageSize("a.txt", largest);
  ASSERT_TRUE(size.has_value()) << size.message();
  EXPECT_EQ(*size, 111617u * 4096);
  auto over = OlePackageStorageSize("a.txt", largest + 1);
  ASSERT_FALSE(over.has_value());
  EXPECT_EQ(over.code(), core::LimitExceeded);
  EXPECT_EQ(over.message(), "Embedded attachment exceeds the header DIFAT capacity");
  auto huge = OlePackageStorageSize("a.txt", 0x100000000ull);
  ASSERT_FALSE(huge.has_value());
  EXPECT_EQ(huge.message(), "Embedded attachment exceeds the OLE Package size limit");
}

TEST(OlePackageStorage, FieldStoresStayInsideTheImage) {
  Bytes image(8, 0);
  EXPECT_TRUE(StoreLittleEndian32(image, 4, 0x04030201u));
  EXPECT_EQ(image, (Bytes{0, 0, 0, 0, 1, 2, 3, 4}));
  EXPECT_FALSE(StoreLittleEndian32(image, 5, 1));
  EXPECT_FALSE(StoreLittleEndian32(image, ~std::uint64_t{0}, 1));
  EXPECT_EQ(image, (Bytes{0, 0, 0, 0, 1, 2, 3, 4}));  // nothing stored out of range
}

// ---- an independent reader -------------------------------------------------

TEST(OlePackageStorage, AnIndependentReaderGetsTheNamesAndBytesBack) {
  if (!test::HasOleFileReader()) GTEST_SKIP() << "python3-olefile is not installed";
  struct ReaderCase {
    std::string name;
    std::size_t size;
    std::string expected;  // the printed lines after the root class
  };
  const ReaderCase cases[] = {
      {"a.txt", 10,
       "[['\\x01Ole10Native']]\nTrue 2 a.txt a.txt 0 3 a.txt 10\na.txt|a.txt|a.txt\nTrue\n"},
      // Several sectors, a name beyond the Basic Multilingual Plane and an
      // override control the names must not keep.
      {"R\xC3\xA9sum\xC3\xA9 \xF0\x9F\x98\x80\xE2\x80\xAE.pdf", 9000,
       "[['\\x01Ole10Native']]\nTrue 2 R_sum_ _.pdf R_sum_ _.pdf 0 3 R_sum_ _.pdf 9000\n"
       "R\\xe9sum\\xe9 \\U0001f600.pdf|R\\xe9sum\\xe9 \\U0001f600.pdf|R\\xe9sum\\xe9 \\U0001f600.pdf\nTrue\n"},
      // Two FAT sectors: "big.bin" costs 96 record bytes, K = 1023.
      {"big.bin", 1022u * 4096 - 96 + 1,
       "[['\\x01Ole10Native']]\nTrue 2 big.bin big.bin 0 3 big.bin 4186017\nbig.bin|big.bin|big.bin\nTrue\n"},
  };
  for (const ReaderCase& c : cases) {
    Bytes data(c.size);
    for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<std::uint8_t>((i * 131 + 7) >> 3);
    const test::OlePackageReading reading = test::ReadOlePackage(MustWrite(c.name, data));
    ASSERT_EQ(reading.status, 0) << reading.printed;
    EXPECT_EQ(reading.printed, "0003000C-0000-0000-C000-000000000046\n" + c.expected) << c.name;
    EXPECT_TRUE(reading.data == data) << c.name << ": " << reading.data.size() << " bytes read back";
  }
}

// ---- which attachments are embedded ----------------------------------------

layout::LayoutAttachment Attachment(std::string name, std::size_t size) {
  layout::LayoutAttachment attachment;
  attachment.file_name = std::move(name);
  attachment.file_bytes.assign(size, 1);
  return attachment;
}

std::vector<std::string> Names(const layout::Page& page) {
  std::vector<std::string> names;
  for (const auto& attachment : page.attachments) names.push_back(attachment.file_name);
  return names;
}

TEST(KeepEmbeddableAttachments, AFileOverALimitCostsOnlyItsOwnIcon) {
  std::vector<layout::Page> pages(2);
  pages[0].attachments = {Attachment("a.txt", 10), Attachment("too-big.txt", 101), Attachment("b.txt", 10)};
  pages[1].attachments = {Attachment("c.txt", 100)};
  KeepEmbeddableAttachments(pages, 1u << 20, {.data_bytes = 100});
  EXPECT_EQ(Names(pages[0]), (std::vector<std::string>{"a.txt", "b.txt"}));
  EXPECT_EQ(pages[0].warnings,
            (std::vector<std::string>{"An attached file was left out: Embedded attachment exceeds the OLE Package size limit"}));
  EXPECT_EQ(Names(pages[1]), (std::vector<std::string>{"c.txt"}));
  EXPECT_TRUE(pages[1].warnings.empty());
}

TEST(KeepEmbeddableAttachments, EveryImageCountsAgainstTheMemoryBudget) {
  // Small files make 16,384-byte images; 8000 bytes (two data sectors)
  // make 20,480.
  std::vector<layout::Page> pages(2);
  pages[0].attachments = {Attachment("a.txt", 10), Attachment("large.txt", 8000)};
  pages[1].attachments = {Attachment("b.txt", 10), Attachment("c.txt", 10)};
  KeepEmbeddableAttachments(pages, 3 * 16384 + 100);
  EXPECT_EQ(Names(pages[0]), (std::vector<std::string>{"a.txt", "large.txt"}));
  EXPECT_TRUE(pages[0].warnings.empty());
  // 16,384 + 20,480 are spent; b.txt does not fit in the 12,388 left, nor
  // does c.txt.
  EXPECT_TRUE(pages[1].attachments.empty());
  EXPECT_EQ(pages[1].warnings,
            (std::vector<std::string>{"An attached file was left out: its embedded object would exceed the memory limit",
                                      "An attached file was left out: its embedded object would exceed the memory limit"}));

  std::vector<layout::Page> exact(1);
  exact[0].attachments = {Attachment("a.txt", 10), Attachment("b.txt", 10)};
  KeepEmbeddableAttachments(exact, 2 * 16384);
  EXPECT_EQ(Names(exact[0]), (std::vector<std::string>{"a.txt", "b.txt"}));
}

}  // namespace
}  // namespace nxpdf::docx
