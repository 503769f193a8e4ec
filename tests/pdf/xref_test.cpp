// The cross-reference chain: classic tables, streams, hybrid files, Prev
// chains and the trailer merge, read alone (without the repair fallback).
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "support/document_fixture.h"
#include "support/pdf_writer.h"

namespace nxpdf::pdf {
namespace {

using test::PdfWriter;
using test::SectionOptions;
using test::XrefKind;

constexpr const char* kCatalog = "<< /Type /Catalog /Pages 2 0 R >>";
constexpr const char* kPages = "<< /Type /Pages /Kids [3 0 R] /Count 1 >>";
constexpr const char* kPage = "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] >>";

void WriteBasicObjects(PdfWriter& w) {
  w.Object(1, kCatalog);
  w.Object(2, kPages);
  w.Object(3, kPage);
}

Document MakeDocument(const std::string& text) { return Document(test::ToBytes(text), test::kTestStreamLimit); }

// Runs only the cross-reference reading, so an error in a table or trailer comes back as its own
// code and message. Where a test calls this again behind <<, the second run happens only once the
// assertion has already failed.
core::Result<void> ReadChain(Document& document) { return DocumentTestAccess::ReadXrefChain(document); }

// Turns a result that is no name into a readable text, so a failed comparison prints what went
// wrong instead of dereferencing null.
std::string NameOf(const Object* object) {
  const std::string* name = AsPdfName(object);
  return name != nullptr ? *name : std::string("<not a name>");
}

// Objects 1..3 in the file and a hand-written classic section after them.
std::string FileWithTable(const std::string& table_body, const std::string& trailer = "<< /Root 1 0 R >>") {
  PdfWriter w;
  WriteBasicObjects(w);
  // This revision must end without a section of its own, without a Root and without an end-of-file
  // mark, because the function writes all of these by hand below.
  SectionOptions none;
  none.kind = XrefKind::None;
  none.root.reset();
  none.write_eof = false;
  w.EndRevision(none);
  // Taken after the revision is closed and before the raw text is added, so it is the position of
  // the word xref that follows. The table body must end with a line break, since "trailer" is
  // glued directly to it.
  const std::uint64_t offset = w.Size();
  w.Raw("xref\n" + table_body + "trailer\n" + trailer + "\nstartxref\n" + std::to_string(offset) + "\n%%EOF\n");
  return w.Text();
}

TEST(XrefChain, ClassicUpdateWithSeveralSubsectionsKeepsNewestEntriesAndMergesTrailers) {
  PdfWriter w;
  WriteBasicObjects(w);
  w.Object(5, "<< /Title (old) >>");
  SectionOptions base;
  // Info and ID stand only in this older trailer. Finding them after the read proves that keys
  // missing from the newest trailer are filled in through Prev.
  base.trailer_extra = "/Info 5 0 R /ID [(a) (b)]";
  w.EndRevision(base);
  // The update redefines object 3 and adds object 8: subsections "3 1" and
  // "8 1"; its trailer names another Root (object 8) and no Info.
  w.Object(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 200] >>");
  w.Object(8, kCatalog);
  SectionOptions update;
  update.root = "8 0 R";
  w.EndRevision(update);
  // Guards the setup: if the writer put the update into one subsection, the checks below could
  // pass without a table of several subsections having been read.
  ASSERT_NE(w.Text().find("xref\n3 1\n"), std::string::npos);
  ASSERT_NE(w.Text().find("8 1\n"), std::string::npos);

  Document document = MakeDocument(w.Text());
  ASSERT_TRUE(ReadChain(document)) << ReadChain(document).message();
  const auto& xref = document.xref();
  EXPECT_EQ(xref.at(3).offset, w.ObjectOffset(3));
  // The update lists only 3 and 8, so the entry for object 0 can come only from the older section.
  EXPECT_EQ(xref.at(0).kind, XrefEntry::kFree);
  EXPECT_EQ(xref.at(8).kind, XrefEntry::kInUse);

  const PdfDictionary& trailer = *AsPdfDictionary(&document.trailer());
  // Root is in both trailers, 1 in the base and 8 in the update, and the newer one must win.
  EXPECT_EQ(AsPdfReference(FindPdfDictionaryValue(trailer, "Root"))->object_number, 8u);
  EXPECT_EQ(AsPdfReference(FindPdfDictionaryValue(trailer, "Info"))->object_number, 5u);
  EXPECT_NE(FindPdfDictionaryValue(trailer, "ID"), nullptr);
  EXPECT_NE(FindPdfDictionaryValue(trailer, "Prev"), nullptr);  // the newest trailer's own keys stay
  auto page = test::LoadTestObject(document, 3);
  ASSERT_TRUE(page);
  auto box = AsPdfArray(FindPdfDictionaryValue(*AsPdfDictionary(*page), "MediaBox"));
  ASSERT_NE(box, nullptr);
  // The fourth number is 200 in the update and 792 in the first version of the page, so this shows
  // which of the two was loaded.
  EXPECT_EQ(AsPdfInteger(&(*box)[3]), 200);
}

TEST(XrefChain, StreamsWithUnusualWidthsLoadEveryObject) {
  struct Case {
    std::array<int, 3> widths;
    bool predictor;
    bool index;
  };
  // The widths are bytes per field: {1, 2, 1} makes rows of 4 bytes, {2, 8, 3} rows of 13 with the
  // widest field the reader accepts, and {0, 2, 0} rows of 2. A two-byte offset ends at 65535, so
  // the files written here must stay below that. Where Index is left out, the rows count from 0 up
  // to Size.
  const Case cases[] = {
      {{1, 2, 1}, false, true}, {{1, 4, 2}, true, true}, {{2, 8, 3}, false, false},
      {{1, 3, 0}, true, false}, {{0, 2, 0}, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("W " + std::to_string(c.widths[0]) + " " + std::to_string(c.widths[1]) + " " +
                 std::to_string(c.widths[2]));
    PdfWriter w;
    WriteBasicObjects(w);
    // With no type field every entry reads as in use, so only list 1..3.
    if (c.widths[0] == 0) w.Object(0, "null");
    SectionOptions options;
    options.kind = XrefKind::Stream;
    options.stream.widths = c.widths;
    options.stream.png_up_predictor = c.predictor;
    options.stream.write_index = c.index;
    w.EndRevision(options);
    Document document = MakeDocument(w.Text());
    auto chain = ReadChain(document);
    ASSERT_TRUE(chain) << chain.message();
    // A chain that reads without error may still hold wrong offsets. Loading each object by number
    // shows that the fields were cut at the right bytes.
    for (std::uint32_t n = 1; n <= 3; ++n) {
      auto object = test::LoadTestObject(document, n);
      ASSERT_TRUE(object) << n << ": " << object.message();
      EXPECT_NE(AsPdfDictionary(*object), nullptr);
    }
    // Without a classic section the dictionary of the stream itself serves as trailer, which is
    // why its Type is found here.
    EXPECT_EQ(NameOf(FindPdfDictionaryValue(*AsPdfDictionary(&document.trailer()), "Type")), "XRef");
  }
}

TEST(XrefChain, StreamDictionaryErrors) {
  struct Case {
    const char* label;
    // A plain function pointer is enough because the lambdas below capture nothing. Each changes
    // the default options just enough to cause its one error.
    void (*tweak)(test::XrefStreamOptions&);
    core::ErrorCode code;
    const char* message;
  };
  // Size 4194305 and Index 4194300 + 5 = 4194305 both lie one above 4194304, the highest end that
  // the classic table test further down accepts. The two Size cases also drop Index, so that the
  // row count has to come from Size. A negative width is reported with the same message as one
  // that is too large.
  const Case cases[] = {
      {"width 9", [](test::XrefStreamOptions& o) { o.widths = {1, 2, 9}; }, core::MalformedPdf,
       "PDF xref stream field width exceeds eight bytes"},
      {"W by reference", [](test::XrefStreamOptions& o) { o.w_override = "3 0 R"; }, core::MalformedPdf,
       "PDF xref stream has an invalid W array"},
      {"two widths", [](test::XrefStreamOptions& o) { o.w_override = "[1 2]"; }, core::MalformedPdf,
       "PDF xref stream has an invalid W array"},
      {"zero widths", [](test::XrefStreamOptions& o) { o.w_override = "[0 0 0]"; }, core::MalformedPdf,
       "PDF xref stream entry width is zero"},
      {"negative width", [](test::XrefStreamOptions& o) { o.w_override = "[1 -2 1]"; }, core::MalformedPdf,
       "PDF xref stream field width exceeds eight bytes"},
      {"not XRef", [](test::XrefStreamOptions& o) { o.type_override = "/ObjStm"; }, core::MalformedPdf,
       "Object at startxref is not an xref stream"},
      {"no Size", [](test::XrefStreamOptions& o) { o.write_index = false; o.size_override = ""; }, core::MalformedPdf,
       "PDF xref stream has no Size entry"},
      {"huge Size", [](test::XrefStreamOptions& o) { o.write_index = false; o.size_override = "4194305"; }, core::LimitExceeded,
       "PDF xref stream Size exceeds object limits"},
      {"odd Index", [](test::XrefStreamOptions& o) { o.index_override = "[0 3 7]"; }, core::MalformedPdf,
       "PDF xref stream has an invalid Index array"},
      {"Index beyond limit", [](test::XrefStreamOptions& o) { o.index_override = "[4194300 5]"; }, core::LimitExceeded,
       "PDF xref stream Index exceeds object limits"},
      {"more entries than data", [](test::XrefStreamOptions& o) { o.index_override = "[0 50]"; }, core::MalformedPdf,
       "Truncated PDF xref stream entry"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    PdfWriter w;
    WriteBasicObjects(w);
    SectionOptions options;
    options.kind = XrefKind::Stream;
    c.tweak(options.stream);
    w.EndRevision(options);
    std::string text = w.Text();
    // Cutting these 7 bytes does not disturb the offsets: objects 1 to 3 and the start of the
    // section lie before the dictionary, so startxref still points to the right place.
    if (options.stream.size_override && options.stream.size_override->empty()) {
      // An empty override leaves "/Size " dangling: take the key out.
      text.replace(text.find("/Size  "), 7, "");
    }
    Document document = MakeDocument(text);
    auto chain = ReadChain(document);
    ASSERT_FALSE(chain);
    EXPECT_EQ(chain.code(), c.code);
    EXPECT_EQ(chain.message(), c.message);
  }
}

TEST(XrefChain, EmptyIndexSuppliesOnlyTheTrailerAndUnknownTypesAreSkipped) {
  PdfWriter w;
  WriteBasicObjects(w);
  SectionOptions options;
  options.kind = XrefKind::Stream;
  // An empty Index is valid and differs from a missing one: it lists no rows at all, so the table
  // stays empty while the dictionary still counts as the trailer.
  options.stream.index_override = "[]";
  w.EndRevision(options);
  Document empty = MakeDocument(w.Text());
  ASSERT_TRUE(ReadChain(empty));
  EXPECT_TRUE(empty.xref().empty());
  EXPECT_TRUE(empty.trailer_found());

  // Entry 4 of type 3 is skipped; the rows before it still count.
  PdfWriter typed;
  WriteBasicObjects(typed);
  SectionOptions extra;
  extra.kind = XrefKind::Stream;
  // One row is 1 + 2 + 1 = 4 bytes, exactly the length of extra_data below. Changing the widths
  // means changing those bytes as well.
  extra.stream.widths = {1, 2, 1};
  extra.stream.flate = false;
  extra.stream.index_override = "[0 6]";  // 0..4 written, 5 from extra_data
  // The length is given because the text contains zero bytes; without it the string would end
  // after the first byte. The row reads as type 3 with the fields 16 and 0, and Index [0 6] makes
  // it number 5.
  extra.stream.extra_data = std::string("\x03\x00\x10\x00", 4);
  typed.EndRevision(extra);
  Document document = MakeDocument(typed.Text());
  ASSERT_TRUE(ReadChain(document)) << ReadChain(document).message();
  // An unknown type leaves no entry at all, not even a free one, and is no error for the chain.
  EXPECT_EQ(document.xref().count(5), 0u);
  EXPECT_EQ(document.xref().count(3), 1u);
}

TEST(XrefChain, HybridStreamEntriesWinOverTheTable) {
  PdfWriter w;
  w.Object(1, kCatalog);
  w.Object(2, kPages);
  w.Compressed(3, kPage, 12);
  SectionOptions options;
  options.kind = XrefKind::Hybrid;
  w.EndRevision(options);
  // The table lists 3 as free; the XRefStm stream lists it compressed.
  Document document = MakeDocument(w.Text());
  ASSERT_TRUE(ReadChain(document)) << ReadChain(document).message();
  // The kind alone shows which source won, and loading the page afterwards shows that the
  // compressed entry can really be followed.
  EXPECT_EQ(document.xref().at(3).kind, XrefEntry::kCompressed);
  auto page = test::LoadTestObject(document, 3);
  ASSERT_TRUE(page) << page.message();
  EXPECT_EQ(NameOf(FindPdfDictionaryValue(*AsPdfDictionary(*page), "Type")), "Page");
  // The stream dictionary is no trailer: the table's trailer has no /W.
  EXPECT_EQ(FindPdfDictionaryValue(*AsPdfDictionary(&document.trailer()), "W"), nullptr);

  // An XRefStm naming the table's own offset.
  PdfWriter first;
  first.Object(1, kCatalog);
  first.Compressed(3, kPage, 12);
  // The offset of the table is known only once a file has been laid out. This first writer exists
  // to learn it, and the second repeats the same objects with that number as its XRefStm.
  const std::uint64_t table = first.EndRevision(options);
  PdfWriter own;
  own.Object(1, kCatalog);
  own.Compressed(3, kPage, 12);
  SectionOptions self = options;
  self.xrefstm_override = std::to_string(table);
  // If the override moved the table, XRefStm would name some other place and the test would no
  // longer cover a table that refers to itself.
  ASSERT_EQ(own.EndRevision(self), table);
  Document bad = MakeDocument(own.Text());
  auto chain = ReadChain(bad);
  ASSERT_FALSE(chain);
  EXPECT_EQ(chain.message(), "Invalid XRefStm offset in PDF trailer");
}

TEST(XrefChain, PrevCyclesAreDetected) {
  // Self: the first section's Prev is its own offset.
  PdfWriter self;
  WriteBasicObjects(self);
  SectionOptions padded;
  padded.pad_prev = true;
  self.EndRevision(padded);
  // Patched afterwards because the offset of a section is not known before the section is written.
  // The read then goes from section 0 back to section 0.
  self.PatchPrev(0, self.SectionOffset(0));

  // Two sections whose Prev entries name each other.
  PdfWriter pair;
  WriteBasicObjects(pair);
  pair.EndRevision(padded);
  pair.Object(3, kPage);
  pair.EndRevision();
  // The read starts at the newest section and goes 1, 0 and back to 1, so a check that compares a
  // section only with its own Prev would miss this cycle.
  pair.PatchPrev(0, pair.SectionOffset(1));

  for (const PdfWriter* w : {&self, &pair}) {
    Document document = MakeDocument(w->Text());
    auto chain = ReadChain(document);
    ASSERT_FALSE(chain);
    EXPECT_EQ(chain.code(), core::MalformedPdf);
    EXPECT_EQ(chain.message(), "Cycle detected in PDF xref chain");
  }
}

TEST(XrefChain, StartxrefSearch) {
  PdfWriter w;
  WriteBasicObjects(w);
  const std::uint64_t section = w.EndRevision();
  const std::string good = w.Text();
  // "startxref\nN\n" appended where N is the size of the whole result.
  auto at_file_size = [&] {
    // The number is part of the size it states: 10 bytes for the keyword line, its own digits and
    // a line break. With 600 bytes before it, one digit gives 612 and two give 613, which do not
    // fit; three give 614, and 600 + 10 + 3 + 1 is 614.
    for (std::size_t digits = 1;; ++digits) {
      const std::string n = std::to_string(good.size() + 11 + digits);
      if (n.size() == digits) return good + "startxref\n" + n + "\n";
    }
  };
  struct Case {
    const char* label;
    std::string text;
    bool opens;
  };
  // A later startxref with an unusable value is passed over in favour of the earlier good one, as
  // with null or an offset just past the last byte. An unterminated string after it ends the
  // search instead, although the good one is still there. The 1048577 spaces are 1 MiB plus one
  // byte and push the only keyword out of reach.
  const Case cases[] = {
      {"a later startxref followed by a keyword", good + "startxref\nnull\n", true},
      {"a later startxref at the file size", at_file_size(), true},
      {"a later startxref with an unterminated string", good + "startxref\n(open", false},
      {"startxref more than 1 MiB before the end", good + std::string(1048577, ' '), false},
      {"startxref with leading zeros", good + "startxref\n000" + std::to_string(section) + "\n", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    Document document = MakeDocument(c.text);
    auto chain = ReadChain(document);
    EXPECT_EQ(static_cast<bool>(chain), c.opens) << chain.message();
    if (!c.opens) {
      EXPECT_EQ(chain.message(), "PDF startxref was not found");
    }
  }
  // Eight characters, one fewer than the keyword has, so the search must cope with a text that is
  // shorter than what it looks for.
  Document tiny = MakeDocument("startxre");
  EXPECT_EQ(ReadChain(tiny).message(), "PDF startxref was not found");
}

TEST(XrefChain, ClassicEntriesAndSubsectionLimits) {
  const std::string in_use = "0000000015 00000 n\r\n";
  struct Case {
    const char* label;
    std::string table;
    std::optional<core::ErrorCode> code;  // none: reads
    const char* message;
    // Tells whether entry 1 exists with offset 15. It is also false where the table reads well but
    // lists another object, such as 4194303.
    bool has_object_1;
  };
  // An entry with an unusable value, such as generation 65536 or keyword x, is dropped and the
  // read goes on, while a number in place of the keyword fails the whole table. The end of a
  // subsection may reach 4194304: 4194303 + 1 passes and 4194304 + 1 does not. Within one section
  // the first entry for a number stands, so 15 is kept over 64.
  const Case cases[] = {
      {"leading zeros", "0 2\n0000000000 65535 f\r\n" + in_use, std::nullopt, "", true},
      {"generation 65536 skipped", "1 1\n0000000015 65536 n\r\n", std::nullopt, "", false},
      {"keyword x skipped", "1 1\n0000000015 00000 x\r\n", std::nullopt, "", false},
      {"offset at the end of the file skipped", "1 1\n9999999999 00000 n\r\n", std::nullopt, "", false},
      {"first + count = 4194304", "4194303 1\n0000000015 00000 n\r\n", std::nullopt, "", false},
      {"first + count = 4194305", "4194304 1\n0000000015 00000 n\r\n", core::LimitExceeded,
       "PDF xref subsection exceeds object limits", false},
      {"negative count", "1 -1\n", core::LimitExceeded, "PDF xref subsection exceeds object limits", false},
      {"entry without keyword", "1 1\n0000000015 00000 7\r\n", core::MalformedPdf, "Invalid PDF xref entry", false},
      {"first of two entries stands", "1 1\n" + in_use + "1 1\n0000000064 00000 n\r\n", std::nullopt, "", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    Document document = MakeDocument(FileWithTable(c.table));
    auto chain = ReadChain(document);
    if (!c.code) {
      ASSERT_TRUE(chain) << chain.message();
      // The count comes first so that at(1) is not reached when the entry is missing.
      EXPECT_EQ(document.xref().count(1) == 1 && document.xref().at(1).offset == 15, c.has_object_1);
    } else {
      ASSERT_FALSE(chain);
      EXPECT_EQ(chain.code(), c.code);
      EXPECT_EQ(chain.message(), c.message);
    }
  }
  // A table that runs to the end of the file without "trailer".
  Document truncated = MakeDocument("%PDF-1.7\nxref\n0 1\n0000000000 65535 f\r\nstartxref\n9\n");
  // The header line is 9 bytes long, so the 9 after startxref does name the table, and the error
  // comes from reading it rather than from the search.
  auto chain = ReadChain(truncated);
  ASSERT_FALSE(chain);
  EXPECT_EQ(chain.code(), core::LimitExceeded);
}

TEST(XrefChain, TrailerAndPrevErrors) {
  struct Case {
    std::string trailer;
    const char* message;
  };
  // Prev must be an integer inside the file: 1.0 is refused for being a real number, and XRefStm
  // may not be a reference. XRefStm 9 passes the range check but no section begins there, so it
  // ends in the message about startxref, although the offset came from the trailer.
  const Case cases[] = {
      {"[/Root 1 0 R]", "Invalid PDF trailer dictionary"},
      {"<< /Root 1 0 R /Prev -1 >>", "Invalid Prev offset in PDF trailer"},
      {"<< /Root 1 0 R /Prev 99999999 >>", "Invalid Prev offset in PDF trailer"},
      {"<< /Root 1 0 R /Prev 1.0 >>", "Invalid Prev offset in PDF trailer"},
      {"<< /Root 1 0 R /XRefStm 5 0 R >>", "Invalid XRefStm offset in PDF trailer"},
      {"<< /Root 1 0 R /XRefStm 9 >>", "startxref points to neither a classic xref table nor an xref stream"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.trailer);
    // The table itself is valid, which leaves the trailer as the only source of the error.
    Document document = MakeDocument(FileWithTable("0 1\n0000000000 65535 f\r\n", c.trailer));
    auto chain = ReadChain(document);
    ASSERT_FALSE(chain);
    EXPECT_EQ(chain.message(), c.message);
  }
}

}  // namespace
}  // namespace nxpdf::pdf
