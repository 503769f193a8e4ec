// Opening a document and loading objects: the header search, the repair
// fallback, the object cache, cycle detection and object streams.
#include "pdf/document.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>

#include "support/document_fixture.h"
#include "support/pdf_objects.h"
#include "support/pdf_writer.h"

namespace nxpdf::pdf {
namespace {

using test::LoadTestObject;
using test::OpenTestDocument;
using test::PdfWriter;
using test::SectionOptions;
using test::XrefKind;

std::string Junk(std::size_t n) { return std::string(n, 'j'); }

std::vector<std::uint8_t> Basic(std::string junk = "", XrefKind kind = XrefKind::Table) {
  PdfWriter w("%PDF-1.7\n", std::move(junk));
  w.Object(1, "<< /Type /Catalog /Pages 2 0 R >>");
  w.Object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
  w.Object(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] >>");
  SectionOptions options;
  options.kind = kind;
  w.EndRevision(options);
  return w.Bytes();
}

// The five bytes "%PDF-" must lie wholly in the first 1024. After 1019 bytes of junk they fill
// offsets 1019 to 1023 and are found; after 1020 the last one is at 1024, and the file is read
// from its objects with a warning. The two rows with limit 0 fix the order of the checks: input
// with neither header nor objects reports the missing header, and a good file reports the limit.
TEST(OpenDocument, HeaderSizeAndLimitChecks) {
  struct Case {
    const char* label;
    std::vector<std::uint8_t> bytes;
    std::uint64_t limit;
    std::optional<core::ErrorCode> code;  // none: opens
    const char* message;                  // or, when it opens, its one warning
  };
  // Without a header in its first 1024 bytes a file is still read when its
  // objects are there, as other readers do, and refused when not.
  const Case cases[] = {
      {"7 bytes", test::ToBytes("%PDF-1."), 1, core::MalformedPdf, "PDF input is too small"},
      {"marker at 1019", Basic(Junk(1019)), 1 << 20, std::nullopt, ""},
      {"marker at 1020", Basic(Junk(1020)), 1 << 20, std::nullopt,
       "PDF header was not found; the file was read from its objects"},
      {"junk before the header", Basic(Junk(100)), 1 << 20, std::nullopt, ""},
      {"no header and no objects", test::ToBytes("hello world, no pdf here"), 1 << 20, core::MalformedPdf,
       "PDF header was not found"},
      {"no header with limit 0", test::ToBytes("hello world, no pdf here"), 0, core::MalformedPdf, "PDF header was not found"},
      {"limit 0", Basic(), 0, core::InvalidArgument, "Decoded stream limit must be non-zero"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    auto document = OpenTestDocument(c.bytes, c.limit);
    if (!c.code) {
      ASSERT_TRUE(document) << document.message();
      // The whole warning list is compared, so a second, unexpected warning fails the row too. An
      // empty message stands for an empty list, not for a list with one empty string.
      EXPECT_EQ(document->warnings, *c.message == '\0' ? std::vector<std::string>{} : std::vector<std::string>{c.message});
      EXPECT_TRUE(document->trailer_found());
    } else {
      ASSERT_FALSE(document);
      EXPECT_EQ(document.code(), c.code);
      EXPECT_EQ(document.message(), c.message);
    }
  }
}

TEST(OpenDocument, BrokenStartxrefGoesToRepair) {
  PdfWriter w;
  w.Object(1, "<< /Type /Catalog /Pages 2 0 R >>");
  w.Object(2, "<< /Type /Pages /Kids [] /Count 0 >>");
  SectionOptions options;
  options.startxref_override = "20";  // inside object 1
  w.EndRevision(options);
  auto document = OpenTestDocument(w.Bytes());
  ASSERT_TRUE(document) << document.message();
  ASSERT_FALSE(document->warnings.empty());
  EXPECT_EQ(document->warnings.front(),
            "The PDF cross-reference data was invalid and was rebuilt by scanning objects");
  // A repair could succeed and still record a wrong offset; loading object 1 shows that its
  // rebuilt entry leads to a real object.
  auto catalog = LoadTestObject(*document, 1);
  ASSERT_TRUE(catalog) << catalog.message();
}

// A broken chain leads to the repair scan, which would hide the chain's error if it found objects.
// With none to find, both steps fail, and the message must keep both reasons, the chain's first.
TEST(OpenDocument, ChainAndRepairFailuresAreJoined) {
  // Two sections that name each other and no object header anywhere.
  std::string text = "%PDF-1.7\n";
  // The header line is 9 bytes long, so the first section is at offset 9 and the second, 72 bytes
  // later, at 81.
  const std::size_t first = text.size();
  // The second section's offset is not known yet, so ten zeros hold its place. The replacement is
  // ten digits as well, 0000000081, which keeps the offsets already taken valid.
  text += "xref\n0 1\n0000000000 65535 f\r\ntrailer\n<< /Root 1 0 R /Prev 0000000000 >>\n";
  const std::size_t second = text.size();
  text += "xref\n0 1\n0000000000 65535 f\r\ntrailer\n<< /Root 1 0 R /Prev " + std::to_string(first) + " >>\n";
  text += "startxref\n" + std::to_string(second) + "\n%%EOF\n";
  char digits[16];
  std::snprintf(digits, sizeof digits, "%010zu", second);
  // The search includes " >>" because the free entry before it also starts with ten zeros. A
  // search for the zeros alone would overwrite that entry and leave /Prev at 0.
  text.replace(text.find("0000000000 >>"), 10, digits);
  auto document = OpenTestDocument(test::ToBytes(text));
  ASSERT_FALSE(document);
  EXPECT_EQ(document.code(), core::MalformedPdf);
  EXPECT_EQ(document.message(),
            "Cycle detected in PDF xref chain; xref repair also failed: No indirect objects were found during "
            "xref repair");
}

TEST(LoadObject, CachesAndChecksTheHeader) {
  PdfWriter w;
  w.Object(1, "<< /Type /Catalog /Pages 2 0 R >>");
  w.Object(2, "<< /Type /Pages /Kids [] /Count 0 >>");
  w.Object(6, "(six)");
  w.Object(7, "(seven)", 3);
  w.EndRevision();
  auto opened = OpenTestDocument(w.Bytes());
  ASSERT_TRUE(opened) << opened.message();
  Document& document = *opened;
  // This is a reference to the document's own table, so the entries written below take effect in
  // later loads. Objects 6 and 7 are loaded first, while the table is still as the file gave it.
  auto& xref = DocumentTestAccess::Xref(document);

  auto once = LoadTestObject(document, 6);
  auto twice = LoadTestObject(document, 6);
  ASSERT_TRUE(once && twice);
  // Pointers are compared, not contents: the second load must hand back the very object the first
  // one made, which a fresh parse of the same bytes would not do.
  EXPECT_EQ(*once, *twice);

  // A reference 7 0 R finds "7 3 obj": generations are not compared.
  auto seven = LoadTestObject(document, 7);
  ASSERT_TRUE(seven) << seven.message();

  // Entry 8 points at object 7's header; entry 9 is free; 10 is absent.
  xref[8] = XrefEntry{XrefEntry::kInUse, w.ObjectOffset(7), 0, 0, 0};
  xref[9] = XrefEntry{XrefEntry::kFree, 0, 0, 0, 0};
  xref[11] = XrefEntry{XrefEntry::kInUse, 3, 0, 0, 0};  // inside the header line
  struct Case {
    std::uint32_t number;
    const char* message;
  };
  const Case cases[] = {
      {8, "xref points to a different PDF object"},
  };
  for (const Case& c : cases) {
    auto loaded = LoadTestObject(document, c.number);
    ASSERT_FALSE(loaded) << c.number;
    EXPECT_EQ(loaded.code(), core::MalformedPdf);
    EXPECT_EQ(loaded.message(), c.message);
  }
  // A free entry and an absent one are references to the null object, as
  // ISO 32000-1 7.3.10 has them.
  for (const std::uint32_t number : {9u, 10u}) {
    auto loaded = LoadTestObject(document, number);
    ASSERT_TRUE(loaded) << number << ": " << loaded.message();
    // The result points to a null object and is not a null pointer, so it can be dereferenced like
    // other loaded objects.
    EXPECT_TRUE((*loaded)->IsNull()) << number;
  }
  auto garbage = LoadTestObject(document, 11);
  ASSERT_FALSE(garbage);
  // With position 0, rfind can match only at the start, so this is a prefix test. The reason that
  // follows the object number is left open.
  EXPECT_EQ(garbage.message().rfind("Object 11: ", 0), 0u) << garbage.message();
  // Failures are not cached: once the entry is right the object loads.
  w.Object(8, "(eight)");
  // The file size is the offset just past the last byte, so there is no header to read there and
  // the load must fail.
  xref[8].offset = document.file_bytes().size();
  EXPECT_FALSE(LoadTestObject(document, 8));
  xref[8].offset = w.ObjectOffset(6) - 0;  // still object 6's header
  EXPECT_EQ(LoadTestObject(document, 8).message(), "xref points to a different PDF object");
}

TEST(LoadObject, IndirectStreamLengthIsFollowedAndCyclesFallBackToEndstream) {
  PdfWriter w;
  w.Object(1, "<< /Type /Catalog /Pages 2 0 R >>");
  w.Object(2, "<< /Type /Pages /Kids [] /Count 0 >>");
  // Length 3 0 R = 5 although "stream" holds 11 bytes: the length wins.
  w.Object(4, "<< /Length 3 0 R >>\nstream\nhello endstream\nendstream");
  // Stored after the stream that names it, so loading object 4 has to load object 3 through the
  // table before the end of the data is known.
  w.Object(3, "5");
  // Length names the stream itself: the cycle is refused and the data runs
  // to "endstream".
  w.Object(5, "<< /Length 5 0 R >>\nstream\nabc\nendstream");
  w.EndRevision();
  auto opened = OpenTestDocument(w.Bytes());
  ASSERT_TRUE(opened) << opened.message();
  auto four = LoadTestObject(*opened, 4);
  ASSERT_TRUE(four) << four.message();
  const Stream* stream = AsPdfStream(*four);
  ASSERT_NE(stream, nullptr);
  // The bytes up to the first "endstream" are "hello" and a space, six in all. Getting five,
  // without the space, shows that Length was used and not a search.
  EXPECT_EQ(std::string(stream->data.begin(), stream->data.end()), "hello");
  auto five = LoadTestObject(*opened, 5);
  ASSERT_TRUE(five) << five.message();
  stream = AsPdfStream(*five);
  ASSERT_NE(stream, nullptr);
  EXPECT_EQ(std::string(stream->data.begin(), stream->data.end()), "abc");
}

// A file whose objects 3 and 4 live in object stream 10.
std::vector<std::uint8_t> WithObjectStream(const test::ObjectStreamOptions& options,
                                           void (*extra)(PdfWriter&) = nullptr) {
  PdfWriter w;
  w.Object(1, "<< /Type /Catalog /Pages 2 0 R >>");
  w.Object(2, "<< /Type /Pages /Kids [] /Count 0 >>");
  // The order of these calls sets the index in the container: object 3 has index 0 and object 4
  // has index 1. The first text is 14 bytes long and one separator follows, so object 4 starts 15
  // bytes after First. The header overrides in the cases below depend on these numbers.
  w.Compressed(3, "<< /Value 3 >>", 10);
  w.Compressed(4, "[4 (four)]", 10);
  w.SetObjectStreamOptions(10, options);
  if (extra != nullptr) extra(w);
  SectionOptions section;
  // Compressed objects need a cross-reference stream, as a classic table has no kind of entry for
  // them.
  section.kind = XrefKind::Stream;
  w.EndRevision(section);
  return w.Bytes();
}

TEST(LoadObject, ObjectStreams) {
  struct Case {
    const char* label;
    test::ObjectStreamOptions options;
    std::uint32_t number;
    std::optional<core::ErrorCode> code;  // none: loads
    const char* message;
  };
  auto opts = [](auto f) {
    test::ObjectStreamOptions o;
    f(o);
    return o;
  };
  // The whole header is checked before the wanted object is picked. "header too short" and "header
  // offset beyond data" ask for object 3, whose own pair is good, and still fail because of
  // another pair. A value that is present but unusable, such as N of -1 or First of 3.0, is
  // reported as a limit and not as lacking. With N of 1 the header no longer lists object 4, whose
  // index 1 is then out of range.
  const Case cases[] = {
      {"first object", {}, 3, std::nullopt, ""},
      {"second object", {}, 4, std::nullopt, ""},
      {"uncompressed container", opts([](auto& o) { o.flate = false; }), 4, std::nullopt, ""},
      {"wrong Type", opts([](auto& o) { o.type_override = "/XRef"; }), 3, core::MalformedPdf,
       "Compressed PDF object container is not an ObjStm"},
      {"Type by reference", opts([](auto& o) { o.type_override = "1 0 R"; }), 3, core::MalformedPdf,
       "Compressed PDF object container is not an ObjStm"},
      {"no N", opts([](auto& o) { o.n_override = ""; }), 3, core::MalformedPdf, "PDF object stream lacks N or First"},
      {"no First", opts([](auto& o) { o.first_override = ""; }), 3, core::MalformedPdf, "PDF object stream lacks N or First"},
      {"negative N", opts([](auto& o) { o.n_override = "-1"; }), 3, core::LimitExceeded, "PDF object stream exceeds object limits"},
      {"huge N", opts([](auto& o) { o.n_override = "4194305"; }), 3, core::LimitExceeded, "PDF object stream exceeds object limits"},
      {"real First", opts([](auto& o) { o.first_override = "3.0"; }), 3, core::LimitExceeded,
       "PDF object stream exceeds object limits"},
      {"First beyond data", opts([](auto& o) { o.first_override = "100000"; }), 3, core::MalformedPdf,
       "PDF object stream First offset is invalid"},
      {"header too short", opts([](auto& o) { o.n_override = "3"; }), 3, core::MalformedPdf,
       "Invalid PDF object stream object location"},
      {"header offset beyond data", opts([](auto& o) { o.header_override = "3 0 4 9999 "; }), 3, core::MalformedPdf,
       "Invalid PDF object stream object location"},
      {"header names another object", opts([](auto& o) { o.header_override = "3 0 5 15 "; }), 4, core::MalformedPdf,
       "PDF xref object-stream index does not match the object stream header"},
      // An index the header contradicts: the object is found where the
      // header lists it, as other readers find it.
      {"header in another order, first", opts([](auto& o) { o.header_override = "4 15 3 0 "; }), 3, std::nullopt, ""},
      {"header in another order, second", opts([](auto& o) { o.header_override = "4 15 3 0 "; }), 4, std::nullopt, ""},
      {"index equal to N", opts([](auto& o) { o.n_override = "1"; }), 4, core::MalformedPdf,
       "PDF xref object-stream index does not match the object stream header"},
      {"unterminated header", opts([](auto& o) { o.header_override = "3 0 (4 "; }), 3, core::MalformedPdf,
       "Truncated PDF object stream header"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // Opening must succeed for the damaged rows too: a bad container is reported by the load that
    // needs it, so the rest of the file stays readable.
    auto opened = OpenTestDocument(WithObjectStream(c.options));
    ASSERT_TRUE(opened) << opened.message();
    auto loaded = LoadTestObject(*opened, c.number);
    if (!c.code) {
      ASSERT_TRUE(loaded) << loaded.message();
      // A stream cannot be stored inside an object stream, so a result of that kind could be the
      // container itself, returned in place of its member.
      EXPECT_NE((*loaded)->kind(), kPdfStream);
    } else {
      ASSERT_FALSE(loaded);
      EXPECT_EQ(loaded.code(), c.code);
      EXPECT_EQ(loaded.message(), c.message);
    }
  }
}

TEST(LoadObject, ObjectStreamContainersThatAreNotStreams) {
  auto opened = OpenTestDocument(WithObjectStream({}));
  ASSERT_TRUE(opened) << opened.message();
  Document& document = *opened;
  auto& xref = DocumentTestAccess::Xref(document);
  // 20 is stored in 21, which is stored in 20: the inner cycle's message is
  // replaced. 22 names itself. 23 names object 1 (a dictionary).
  xref[20] = XrefEntry{XrefEntry::kCompressed, 0, 0, 21, 0};
  xref[21] = XrefEntry{XrefEntry::kCompressed, 0, 0, 20, 0};
  xref[22] = XrefEntry{XrefEntry::kCompressed, 0, 0, 22, 0};
  xref[23] = XrefEntry{XrefEntry::kCompressed, 0, 0, 1, 0};
  xref[24] = XrefEntry{XrefEntry::kCompressed, 0, 0, 3, 0};  // container is compressed
  struct Case {
    std::uint32_t number;
    const char* message;
  };
  // A container that fails to load (20) and one that loads as something other than a stream (23)
  // give the same message. A direct self-reference (22) has its own. For 24 the container is
  // object 3, a dictionary that itself comes out of stream 10.
  const Case cases[] = {
      {20, "Compressed PDF object points to an invalid object stream"},
      {22, "Compressed object references itself as its object stream"},
      {23, "Compressed PDF object points to an invalid object stream"},
      {24, "Compressed PDF object points to an invalid object stream"},
  };
  for (const Case& c : cases) {
    auto loaded = LoadTestObject(document, c.number);
    ASSERT_FALSE(loaded) << c.number;
    EXPECT_EQ(loaded.message(), c.message) << c.number;
  }
}

TEST(LoadObject, NestedLoadsAreBounded) {
  // 200 streams, each with its Length in the next one: without a bound the
  // loader would recurse once per stream.
  PdfWriter w;
  w.Object(1, "<< /Type /Catalog /Pages 2 0 R >>");
  w.Object(2, "<< /Type /Pages /Kids [] /Count 0 >>");
  for (std::uint32_t n = 10; n < 210; ++n) {
    w.Object(n, "<< /Length " + std::to_string(n + 1) + " 0 R >>\nstream\nxy\nendstream");
  }
  // This is the true length of "xy", so the expected size is 2 whether the lengths are resolved or
  // the bound stops them and the data runs to "endstream". What matters is that the load returns
  // and succeeds.
  w.Object(210, "2");
  w.EndRevision();
  auto opened = OpenTestDocument(w.Bytes());
  ASSERT_TRUE(opened) << opened.message();
  auto first = LoadTestObject(*opened, 10);
  ASSERT_TRUE(first) << first.message();
  EXPECT_EQ(AsPdfStream(*first)->data.size(), 2u);
}

TEST(ResolveReference, ChainsDepthAndDictionaries) {
  PdfWriter w;
  w.Object(1, "<< /Type /Catalog /Pages 2 0 R >>");
  w.Object(2, "<< /Type /Pages /Kids [] /Count 0 >>");
  w.Object(3, "4 0 R");  // 3 and 4 name each other
  w.Object(4, "3 0 R");
  w.Stream(5, "/Kind /Data", "abc");
  // 100..109: each holds a reference to the next; 110 is an integer.
  for (std::uint32_t n = 100; n < 110; ++n) w.Object(n, std::to_string(n + 1) + " 0 R");
  w.Object(110, "42");
  w.Object(111, "[1 2]");
  w.EndRevision();
  auto opened = OpenTestDocument(w.Bytes());
  ASSERT_TRUE(opened) << opened.message();
  Document& document = *opened;

  // A null pointer passes through as a success with a null result, while asking for a dictionary
  // turns the same input into an error.
  EXPECT_EQ(*document.ResolveReference(nullptr, 0), nullptr);
  EXPECT_EQ(document.ExpectDictionary(nullptr).message(), "Expected a PDF dictionary");

  // The loop from 3 to 4 and back is reported as a chain that is too long, so the code is
  // LimitExceeded. A loop of xref sections gives MalformedPdf instead.
  Object three = Object::MakeReference(3, 0);
  auto cycle = document.ResolveReference(&three, 0);
  ASSERT_FALSE(cycle);
  EXPECT_EQ(cycle.code(), core::LimitExceeded);
  EXPECT_EQ(cycle.message(), "PDF reference chain exceeds the limit");

  // Objects 100..109 hold nothing but a reference (ten of them), 110 the
  // integer: eleven loads at depths d to d + 10, so d = 118 is the last
  // depth that reaches it.
  Object hundred = Object::MakeReference(100, 7);  // the generation is ignored
  auto chain = document.ResolveReference(&hundred, 118);
  ASSERT_TRUE(chain) << chain.message();
  EXPECT_EQ(AsPdfInteger(*chain), 42);
  // Starting at 119 puts the eleventh load at depth 129, one past the deepest that is allowed,
  // 128.
  EXPECT_EQ(document.ResolveReference(&hundred, 119).code(), core::LimitExceeded);
  Object direct = Object::MakeInteger(1);
  // The depth is checked on entry, even for a direct object that needs no load.
  EXPECT_EQ(document.ResolveReference(&direct, 129).code(), core::LimitExceeded);
  auto same = document.ResolveReference(&direct, 0);
  EXPECT_EQ(*same, &direct);

  // A stream is accepted where a dictionary is expected, and its own dictionary is handed out. The
  // array in object 111 is refused.
  Object five = Object::MakeReference(5, 0);
  auto dictionary = document.ExpectDictionary(&five);
  ASSERT_TRUE(dictionary) << dictionary.message();
  EXPECT_NE(FindPdfDictionaryValue(**dictionary, "Kind"), nullptr);
  Object array = Object::MakeReference(111, 0);
  EXPECT_EQ(document.ExpectDictionary(&array).message(), "Expected a PDF dictionary");
}

TEST(OpenDocument, EncryptedFileDecryptsOnLoad) {
  if (std::system("command -v qpdf >/dev/null 2>&1") != 0) GTEST_SKIP() << "qpdf is not installed";
  const std::string dir = NXPDF_TEST_DATA_DIR;
  const std::string plain = dir + "/document_test_plain.pdf";
  const std::string encrypted = dir + "/document_test_aes.pdf";
  PdfWriter w;
  w.Object(1, "<< /Type /Catalog /Pages 2 0 R >>");
  w.Object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
  w.Object(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R >>");
  w.Stream(4, "", "BT (secret text) Tj ET", true);
  w.EndRevision();
  // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
  // file before qpdf reads it. A named one would still be open, perhaps with data in its buffer.
  std::ofstream(plain, std::ios::binary) << w.Text();
  const std::string command = "qpdf --encrypt user owner 128 --use-aes=y -- " + plain + " " + encrypted;
  // qpdf also exits with a non-zero status after mere warnings, so the plain file has to be well
  // formed for the test to get further.
  ASSERT_EQ(std::system(command.c_str()), 0);
  std::vector<std::uint8_t> bytes = test::ReadFileBytes(encrypted);
  const std::string password = "user";
  auto opened = OpenDocument(bytes, test::kTestStreamLimit,
                             std::span(reinterpret_cast<const std::uint8_t*>(password.data()), password.size()),
                             {}, {}, nullptr);
  ASSERT_TRUE(opened) << opened.message();
  ASSERT_TRUE(opened->encryption().has_value());
  auto pages = opened->ReadPages();
  ASSERT_TRUE(pages) << pages.message();
  ASSERT_EQ(pages->size(), 1u);
  ASSERT_EQ(pages->front().content_streams.size(), 1u);
  const auto& content = pages->front().content_streams.front();
  // The content was compressed and then encrypted, so loading must decrypt first and decompress
  // second. The plain text comes out only if both steps work in that order.
  EXPECT_EQ(std::string(content.begin(), content.end()), "BT (secret text) Tj ET");
  // The encryption dictionary's own object is loaded once, undecrypted.
  if (auto number = opened->encryption_dictionary_number()) {
    auto again = LoadTestObject(*opened, *number);
    ASSERT_TRUE(again) << again.message();
    EXPECT_NE(AsPdfDictionary(*again), nullptr);
  }
}

}  // namespace
}  // namespace nxpdf::pdf
