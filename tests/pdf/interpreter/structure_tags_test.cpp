// Marked-content entries of a page from the Tagged PDF structure, read by
// page assembly and used by the content interpreter.
#include "pdf/structure_tags.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "pdf/interpreter/interpret_page.h"
#include "support/document_fixture.h"
#include "support/pdf_writer.h"

namespace nxpdf::pdf {
namespace {

using test::PdfWriter;

// The tests build small tagged PDFs in memory, open them and let ReadPages fill each page's map
// from MCID to properties. DumpEntries turns that map into text, so a whole page is compared with
// one string worked out by hand. The first test also passes the page and a FamilyPolicy, which
// answers every family request with one name and accepts every font, to InterpretPage and follows
// the tags onto the text runs. TaggedPdf is the well-formed input; EntriesPdf takes raw
// parent-tree, role-map and element text, so the later tests can feed in defects and oversized
// inputs.
class FamilyPolicy : public FontResourcePolicy {
 public:
  std::string MapFontFamily(std::string_view, std::string_view) const override { return "Arial"; }
  core::Result<void> PrepareFont(FontResource&) override { return core::MakeValueResult(); }
};

// The page's MCID map as text: every member page assembly sets, the owner by
// the order number it points at.
std::string DumpEntries(const std::map<std::int64_t, MarkedContentProperties>& entries) {
  // The map iterates in ascending MCID order, so equal maps give equal text. An MCID without a
  // record prints no line at all, which is how the expected strings show that an entry was
  // dropped.
  std::ostringstream out;
  for (const auto& [mcid, properties] : entries) {
    // An absent text prints as "-", so it can be told apart from a string that is present but
    // empty.
    out << mcid << " actual=" << properties.actual_text.value_or("-") << " alt=" << properties.alt.value_or("-")
        << "\n";
    for (const StructureElementTag& tag : properties.tags) {
      // The owner pointer carries no type, and the cast holds only while it points at a live
      // 64-bit order number. A null owner prints as 0; numbers in the tagged fixture start at 1,
      // so 0 cannot be mistaken for one of them.
      out << "  " << tag.type << " #" << tag.element_id << " " << tag.row_span << "x" << tag.column_span
          << " order=" << (tag.owner ? *static_cast<const std::uint64_t*>(tag.owner) : 0)
          << " list=" << tag.list_numbering << " lang=" << tag.language << "\n";
    }
  }
  return out.str();
}

// One page whose three marked sequences belong to custom structure types
// that the root's /RoleMap maps to standard roles; the cell takes its
// column span from a class, the document element its language, the note
// its replacement text.
std::vector<std::uint8_t> TaggedPdf() {
  PdfWriter w;
  w.Object(1, "<< /Type /Catalog /Pages 2 0 R /StructTreeRoot 10 0 R >>");
  w.Object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
  w.Object(3,
           "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /StructParents 0 /Contents 4 0 R "
           "/Resources << /Font << /F1 5 0 R >> >> >>");
  w.Stream(4, "",
           "/Para <</MCID 0>> BDC BT /F1 12 Tf 72 700 Td (Hello) Tj ET EMC\n"
           "/Cell <</MCID 1>> BDC BT /F1 12 Tf 72 680 Td (World) Tj ET EMC\n"
           "/Note <</MCID 2>> BDC BT /F1 12 Tf 72 660 Td (xyz) Tj ET EMC\n");
  w.Object(5, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
  // The content stream's tags and the /S values use the same custom names. The expected dump holds
  // only what they map to, for example /Cell as TD, so a lookup that skipped the role map would
  // show up at once.
  w.Object(10,
           "<< /Type /StructTreeRoot /K 11 0 R /ParentTree 12 0 R "
           "/RoleMap << /Para /P /Cell /TD /Doc /Document /Note /Span >> "
           "/ClassMap << /wide << /O /Table /ColSpan 2 >> >> >>");
  // The language is written en_us but expected as en-US, so the fixture also covers its
  // normalisation. Only this element carries /Lang.
  w.Object(11, "<< /S /Doc /P 10 0 R /K [13 0 R 14 0 R 15 0 R] /Lang (en_us) >>");
  // The page's /StructParents 0 selects key 0, and the position in its array is the MCID: MCID 1
  // is object 14, the cell.
  w.Object(12, "<< /Nums [0 [13 0 R 14 0 R 15 0 R]] >>");
  w.Object(13, "<< /S /Para /P 11 0 R /K 0 >>");
  // The cell has no span of its own. /C /wide leads to /ColSpan 2 in the class map, which the dump
  // shows as 1x2, rows before columns.
  w.Object(14, "<< /S /Cell /P 11 0 R /K 1 /C /wide >>");
  w.Object(15, "<< /S /Note /P 11 0 R /K 2 /ActualText (Bye) >>");
  w.EndRevision();
  return w.Bytes();
}

// Worked by hand from the fixture: the elements are numbered in pre-order
// of /K (Doc 1, Para 2, Cell 3, Note 4).
constexpr char kTaggedEntries[] =
    "0 actual=- alt=-\n"
    "  P #13 1x1 order=2 list= lang=\n"
    "  Document #11 1x1 order=1 list= lang=en-US\n"
    "1 actual=- alt=-\n"
    "  TD #14 1x2 order=3 list= lang=\n"
    "  Document #11 1x1 order=1 list= lang=en-US\n"
    "2 actual=Bye alt=-\n"
    "  Span #15 1x1 order=4 list= lang=\n"
    "  Document #11 1x1 order=1 list= lang=en-US\n";

TEST(MarkedContentEntries, CustomRolesReachTextRunsAsStandardRolesInBothReadingModes) {
  for (PageContentReading mode : {PageContentReading::kNow, PageContentReading::kDeferred}) {
    SCOPED_TRACE(mode == PageContentReading::kNow ? "read now" : "deferred");
    // Each mode opens its own document, so entries and warnings from one reading cannot hide a
    // difference in the other.
    core::Result<Document> document = test::OpenTestDocument(TaggedPdf());
    ASSERT_TRUE(document) << document.message();
    core::Result<std::vector<PageInput>> pages = document->ReadPages(mode);
    ASSERT_TRUE(pages) << pages.message();
    ASSERT_EQ(pages->size(), 1u);
    PageInput& input = pages->front();
    if (mode == PageContentReading::kDeferred) {
      // The entries are there before the resources are, and stay after.
      EXPECT_EQ(DumpEntries(input.resources.marked_content_by_mcid), kTaggedEntries);
      // Deferred reading leaves the page content to this call, so it has to come before
      // InterpretPage.
      ASSERT_TRUE(document->LoadPageContent(0, input));
      EXPECT_FALSE(input.resources.fonts.empty());
    }
    // In deferred mode this is the second dump; it would catch a load that cleared, replaced or
    // doubled the entries.
    EXPECT_EQ(DumpEntries(input.resources.marked_content_by_mcid), kTaggedEntries);
    // The streamed message is evaluated only when the expectation fails, so front() is not called
    // on an empty list.
    EXPECT_TRUE(document->warnings.empty()) << document->warnings.front();

    FamilyPolicy policy;
    core::Result<layout::Page> page = InterpretPage(input, policy);
    ASSERT_TRUE(page) << page.message();
    ASSERT_EQ(page->text_runs.size(), 3u);
    struct Expected {
      std::string text;
      std::vector<std::string> roles;
      std::uint64_t column_span;
    };
    // The third run was drawn as "xyz" but is expected as "Bye", because /ActualText replaces the
    // shown text.
    const Expected expected[] = {{"Hello", {"P", "Document"}, 1}, {"World", {"TD", "Document"}, 2},
                                 {"Bye", {"Span", "Document"}, 1}};
    for (std::size_t i = 0; i < 3; ++i) {
      const layout::TextRun& run = page->text_runs[i];
      EXPECT_EQ(run.text, expected[i].text);
      std::vector<std::string> roles;
      for (const layout::StructureTag& tag : run.semantic_path) roles.push_back(tag.structure_type);
      EXPECT_EQ(roles, expected[i].roles);
      // This must be an ASSERT, since front() on an empty path is undefined.
      ASSERT_FALSE(run.semantic_path.empty());
      // The path runs from the innermost element outwards, so the front tag is the one that holds
      // the cell's span.
      EXPECT_EQ(run.semantic_path.front().column_span, expected[i].column_span);
      // The inner tags have no language in the dump; the run takes it from the enclosing Document
      // element.
      EXPECT_EQ(run.language, "en-US");
    }
  }
}

// A document of `pages` pages that share one content stream of MCIDs 0 to
// `mcids` - 1 and one parent-tree array.
std::vector<std::uint8_t> EntriesPdf(int pages, int mcids, const std::string& parent_array,
                                     const std::string& role_map, const std::vector<std::string>& elements) {
  PdfWriter w;
  std::string kids;
  // Pages are objects 100 and up while elements start at 20, so a caller may pass at most 80
  // elements before the numbers collide.
  for (int p = 0; p < pages; ++p) kids += std::to_string(100 + p) + " 0 R ";
  w.Object(1, "<< /Type /Catalog /Pages 2 0 R /StructTreeRoot 10 0 R >>");
  w.Object(2, "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(pages) + " >>");
  std::string content;
  for (int m = 0; m < mcids; ++m) content += "/Span <</MCID " + std::to_string(m) + ">> BDC EMC\n";
  w.Stream(4, "", content);
  for (int p = 0; p < pages; ++p) {
    // All pages share the key 0 and therefore the same parent array, so each must produce the same
    // entries.
    w.Object(100 + p, "<< /Type /Page /Parent 2 0 R /StructParents 0 /Contents 4 0 R >>");
  }
  // This root has no /K to number elements from, and the dumps of these files expect order=0.
  w.Object(10, "<< /Type /StructTreeRoot /ParentTree << /Nums [0 12 0 R] >> " + role_map + " >>");
  w.Object(12, parent_array);
  for (std::size_t i = 0; i < elements.size(); ++i) w.Object(20 + static_cast<std::uint32_t>(i), elements[i]);
  w.EndRevision();
  return w.Bytes();
}

TEST(MarkedContentEntries, DefectsWarnOncePerPage) {
  const std::vector<std::string> elements = {
      "<< /S /Loop >>",                                          // 20: cyclic role map
      "<< /S /TD /A << /O /Table /RowSpan 0 >> >>",              // 21: unusable span
      "<< /S /L /A << /O /List /ListNumbering /Disc >> >>",      // 22
      "<< /S /P /Lang 5 >>",                                     // 23: /Lang not a string
      "<< /S /P /Lang (" + std::string(513, 'a') + ") >>",       // 24: oversized /Lang
      "<< /K 0 >>",                                              // 25: neither /S nor texts
      "<< /S /H1 /P 27 0 R >>",                                  // 26: /P loop with 27
      "<< /S /Sect /P 26 0 R >>",                                // 27
  };
  // The array index is the MCID. Element 20 stands at 0 and 1, to show that a repeated defect
  // warns once. MCIDs 6 (null), 7 (an element with nothing usable) and 9 (an undefined object) get
  // no entry and no warning.
  core::Result<Document> document = test::OpenTestDocument(
      EntriesPdf(2, 10, "[20 0 R 20 0 R 21 0 R 22 0 R 23 0 R 24 0 R null 25 0 R 26 0 R 99 0 R]",
                 "/RoleMap << /Loop /Loop >>", elements));
  ASSERT_TRUE(document) << document.message();
  core::Result<std::vector<PageInput>> pages = document->ReadPages();
  ASSERT_TRUE(pages) << pages.message();
  const std::string page_warnings[] = {
      "Ignoring cyclic Tagged PDF structure role mapping; visible content was retained",
      "Ignoring invalid Tagged PDF table span attribute; source text was retained without assuming cell merges",
      "Ignoring an invalid or oversized Tagged PDF structure /Lang value",
  };
  // Elements 23 and 24 share one /Lang warning, so four faulty elements give three messages. The
  // second page repeats them, because suppression of duplicates starts afresh on each page.
  std::vector<std::string> expected_warnings;
  for (int page = 0; page < 2; ++page) {
    expected_warnings.insert(expected_warnings.end(), page_warnings, page_warnings + 3);
  }
  EXPECT_EQ(document->warnings, expected_warnings);
  for (const PageInput& page : *pages) {
    // Elements 20 and 21 keep their tags but with an empty type, and the bad row span falls back
    // to 1. The /P loop between 26 and 27 ends with each tagged once.
    EXPECT_EQ(DumpEntries(page.resources.marked_content_by_mcid),
              "0 actual=- alt=-\n"
              "   #20 1x1 order=0 list= lang=\n"
              "1 actual=- alt=-\n"
              "   #20 1x1 order=0 list= lang=\n"
              "2 actual=- alt=-\n"
              "   #21 1x1 order=0 list= lang=\n"
              "3 actual=- alt=-\n"
              "  L #22 1x1 order=0 list=Disc lang=\n"
              "4 actual=- alt=-\n"
              "  P #23 1x1 order=0 list= lang=\n"
              "5 actual=- alt=-\n"
              "  P #24 1x1 order=0 list= lang=\n"
              "8 actual=- alt=-\n"
              "  H1 #26 1x1 order=0 list= lang=\n"
              "  Sect #27 1x1 order=0 list= lang=\n");
  }
}

TEST(MarkedContentEntries, TheWalkUpwardsStopsAfter64Elements) {
  // Elements 20, 21, ... each name the next as /P; the first 64 are tagged.
  std::vector<std::string> elements;
  // Seventy elements outnumber the 64 that may be tagged, so the walk is stopped by the limit and
  // not by the end of the chain.
  for (int i = 0; i < 70; ++i) {
    elements.push_back("<< /S /E" + std::to_string(i) + " /P " + std::to_string(21 + i) + " 0 R >>");
  }
  core::Result<Document> document = test::OpenTestDocument(EntriesPdf(1, 1, "[20 0 R]", "", elements));
  ASSERT_TRUE(document) << document.message();
  core::Result<std::vector<PageInput>> pages = document->ReadPages();
  ASSERT_TRUE(pages) << pages.message();
  const std::vector<StructureElementTag>& tags = pages->front().resources.marked_content_by_mcid.at(0).tags;
  ASSERT_EQ(tags.size(), 64u);
  EXPECT_EQ(tags.front().type, "E0");
  EXPECT_EQ(tags.back().type, "E63");
  // The first element is object 20, so the 64th is 20 + 63 = 83.
  EXPECT_EQ(tags.back().element_id, 83u);
}

TEST(MarkedContentEntries, AtMost100000EntriesPerPage) {
  // 150,000 entries; only MCIDs 99,999 and 100,000 name an element, so the
  // cut shows without building 100,000 records.
  std::string many = "[";
  // Index 99,999 is the 100,000th entry and the last one kept; index 100,000 is the first one cut.
  for (int i = 0; i < 150000; ++i) many += i == 99999 || i == 100000 ? "20 0 R " : "null ";
  core::Result<Document> document =
      test::OpenTestDocument(EntriesPdf(1, 1, many + "]", "", {"<< /S /P /Alt (last) >>"}));
  ASSERT_TRUE(document) << document.message();
  core::Result<std::vector<PageInput>> pages = document->ReadPages();
  ASSERT_TRUE(pages) << pages.message();
  const auto& entries = pages->front().resources.marked_content_by_mcid;
  // Null entries leave no record. The content stream marks only MCID 0, so the surviving entry
  // comes from the parent tree alone.
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries.begin()->first, 99999);
  EXPECT_EQ(entries.begin()->second.alt.value_or(""), "last");
  EXPECT_EQ(document->warnings, std::vector<std::string>{"Ignoring marked-content entries beyond the per-page limit"});
}

TEST(MarkedContentEntries, PagesWithoutUsableStructParentsGetNoEntries) {
  struct Case {
    const char* name;
    std::string page_entries;
    std::string parent_value;
  };
  // Key 0 exists in the parent tree in every case, so treating a missing, negative or real key as
  // 0 would wrongly find element 20. In the last case the value is a lone element, which must not
  // be read as a one-entry array.
  const Case cases[] = {
      {"no StructParents", "", "[20 0 R]"},
      {"a negative key", "/StructParents -1", "[20 0 R]"},
      {"a key the parent tree lacks", "/StructParents 7", "[20 0 R]"},
      {"a real key", "/StructParents 0.0", "[20 0 R]"},
      {"a parent tree value that is not an array", "/StructParents 0", "20 0 R"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PdfWriter w;
    w.Object(1, "<< /Type /Catalog /Pages 2 0 R /StructTreeRoot << /ParentTree << /Nums [0 12 0 R] >> >> >>");
    w.Object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    w.Object(3, "<< /Type /Page /Parent 2 0 R " + c.page_entries + " >>");
    w.Object(12, c.parent_value);
    // The replacement text makes this element worth a record, so an empty map means it was not
    // reached.
    w.Object(20, "<< /S /P /ActualText (x) >>");
    Document document = test::EndAndOpen(w);
    core::Result<std::vector<PageInput>> pages = document.ReadPages();
    ASSERT_TRUE(pages) << pages.message();
    EXPECT_TRUE(pages->front().resources.marked_content_by_mcid.empty());
    // These pages count as untagged, not as defective, so nothing is reported.
    EXPECT_TRUE(document.warnings.empty());
  }
}

}  // namespace
}  // namespace nxpdf::pdf
