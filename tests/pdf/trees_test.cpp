// Name trees, the structure order, the parent number tree and /Info.
#include "pdf/trees.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "pdf/document.h"
#include "support/document_fixture.h"
#include "support/pdf_objects.h"
#include "support/pdf_writer.h"

namespace nxpdf::pdf {
namespace {

using test::PdfWriter;

// Builds a one-page document from objects 1 to 3, so callbacks must use other numbers for theirs.
// The parameter is a plain function pointer, which means that only lambdas without captures fit;
// nullptr adds nothing.
Document Open(void (*objects)(PdfWriter&)) {
  PdfWriter w;
  w.Object(1, "<< /Type /Catalog /Pages 2 0 R >>");
  w.Object(2, "<< /Type /Pages /Kids [3 0 R] >>");
  w.Object(3, "<< /Type /Page >>");
  // Has to come before EndAndOpen, which finishes the writer's output and opens it.
  if (objects != nullptr) objects(w);
  return test::EndAndOpen(w);
}

Object Parse(const std::string& text) { return test::ParsePdfObject(text); }

TEST(NameTree, CyclesAndDefectsWarnOncePerWalk) {
  Document document = Open([](PdfWriter& w) {
    // 20 -> 21 -> back to 20, twice; 21 also has a broken kid.
    w.Object(20, "<< /Kids [21 0 R 21 0 R] >>");
    // The node has both /Names and /Kids, and both are followed: its names are filed although its
    // kids are defective.
    w.Object(21, "<< /Names [(a) [3 0 R /Fit] (b) [3 0 R /Fit]] /Kids [20 0 R 99 0 R] >>");
    w.Object(30, "<< /Kids [31 0 R 32 0 R] >>");
    w.Object(31, "(not a node)");
    w.Object(32, "<< /Kids [30 0 R] /Names [(c) [3 0 R /Fit]] >>");
  });
  Object root = Object::MakeReference(20, 0);
  // In these tests true files the entries as named destinations and false as embedded files. The
  // last argument is the word used for the tree in the warnings.
  WalkNameTree(document, root, true, "destination");
  // Node 21 is listed twice as a kid, yet only the keys a and b result.
  EXPECT_EQ(document.named_destinations.size(), 2u);
  ASSERT_EQ(document.warnings.size(), 1u);
  EXPECT_EQ(document.warnings[0], "Ignoring a cycle in the PDF destination name tree");

  // An invalid node first, then a cycle: only the first defect is told.
  document.warnings.clear();
  Object other = Object::MakeReference(30, 0);
  WalkNameTree(document, other, true, "destination");
  // The name c sits in the node after the broken one, so a defect ends only its own branch and the
  // walk goes on.
  EXPECT_EQ(document.named_destinations.count("c"), 1u);
  ASSERT_EQ(document.warnings.size(), 1u);
  EXPECT_EQ(document.warnings[0], "Ignoring an invalid PDF destination name-tree node");
}

TEST(NameTree, KeysAreFiledUnderBothConversionsAndOddArraysEndEarly) {
  Document document = Open(nullptr);
  // <E9> is PDFDocEncoding e-acute: filed as the raw byte and as UTF-8.
  Object root = Parse("<< /Names [(plain) << /F (p) >> <E9> << /F (e) >> 7 (skipped) (last)] >>");
  WalkNameTree(document, root, false, "embedded-file");
  // The key 7 is not a string and (last) has no value after it. Both are passed over without a
  // warning.
  EXPECT_TRUE(document.warnings.empty());
  // Two usable pairs give three keys. "plain" reads the same in both conversions and is filed
  // once, while the byte E9 gives two different keys.
  EXPECT_EQ(document.embedded_files.size(), 3u);
  EXPECT_EQ(document.embedded_files.count("plain"), 1u);
  EXPECT_EQ(document.embedded_files.count("\xE9"), 1u);
  EXPECT_EQ(document.embedded_files.count("\xC3\xA9"), 1u);
  EXPECT_EQ(document.embedded_files.count("last"), 0u);
}

TEST(NameTree, AFullTreeWarnsOnce) {
  Document document = Open(nullptr);
  PdfArray names;
  // The bound is inclusive, so the array holds one pair more than the entry limit.
  for (std::size_t i = 0; i <= kMaxNameTreeEntries; ++i) {
    // The keys are distinct and plain ASCII, so an entry adds exactly one name and the final size
    // can be compared with a limit.
    names.push_back(Object::MakeString(std::string("k").append(std::to_string(i))));
    names.push_back(Object::MakeInteger(1));
  }
  PdfDictionary node;
  node.emplace("Names", Object::MakeArray(std::move(names)));
  Object root = Object::MakeDictionary(std::move(node));
  WalkNameTree(document, root, false, "embedded-file");
  // The map is checked against its own constant, not against the one used to build the array. The
  // warning is still about the traversal limit and appears once.
  EXPECT_EQ(document.embedded_files.size(), kMaxEmbeddedFileNames);
  ASSERT_EQ(document.warnings.size(), 1u);
  EXPECT_EQ(document.warnings[0], "Ignoring PDF embedded-file name-tree entries beyond the traversal limit");
}

TEST(StructureOrder, FirstOccurrenceDirectElementsAndLimits) {
  Document document = Open([](PdfWriter& w) {
    w.Object(40, "[41 0 R << /S /P /K 43 0 R >> 42 0 R 41 0 R]");
    w.Object(41, "<< /S /H1 /K [42 0 R] >>");
    w.Object(42, "<< /S /Span >>");
    w.Object(43, "<< /S /Figure >>");
    w.Object(44, "<< /Type /MCR >>");
  });
  StructureOrderWalk walk;
  walk.document = &document;
  Object root = Object::MakeReference(40, 0);
  // The walk object carries the document and must have it set before this call; the last argument
  // is the starting depth.
  OrderStructureElements(walk, root, 0);
  const auto& order = document.structure_element_order;
  // The order is depth first, parent before kids: 41 is 1 and its kid 42 is 2. The direct /P
  // element has no object number and takes no position, but its kid 43 is reached through it and
  // becomes 3. The later mentions of 42 and 41 change nothing.
  ASSERT_EQ(order.size(), 3u);
  EXPECT_EQ(order.at(41), 1u);
  EXPECT_EQ(order.at(42), 2u);
  EXPECT_EQ(order.at(43), 3u);
  EXPECT_TRUE(document.warnings.empty());

  // 70 nested direct arrays: past depth 64 the walk stops, with one warning.
  std::string nested = "[41 0 R]";
  // Each round wraps the text once more and puts the older part in front, so 41 ends up innermost,
  // far below the cutoff.
  for (int i = 0; i < 70; ++i) nested = "[" + nested + " [44 0 R]]";
  Document deep = Open([](PdfWriter& w) { w.Object(41, "<< /S /H1 >>"); });
  StructureOrderWalk deep_walk;
  deep_walk.document = &deep;
  OrderStructureElements(deep_walk, Parse(nested), 0);
  // Object 41 exists and is a proper element, so the order is empty only because the walk never
  // gets down to it.
  EXPECT_TRUE(deep.structure_element_order.empty());
  ASSERT_EQ(deep.warnings.size(), 1u);
  EXPECT_EQ(deep.warnings[0], "Ignoring PDF structure elements beyond the traversal limit");
}

TEST(ParentTree, KeysErrorsAndLimits) {
  struct Case {
    const char* label;
    void (*objects)(PdfWriter&);
    std::optional<core::ErrorCode> code;  // none: succeeds
    const char* message;
    // Entries in the parent tree after the read. It is checked after failures too, since the
    // entries filed before an error stay in the document.
    std::size_t keys;
  };
  // In the first case 0 and 2 are filed from node 50, and -1 and 1.5 are skipped because they are
  // not valid keys. Node 51 then replaces the value of 2 and adds 3, while the 4 at the end has no
  // value: three keys. The cycle case keeps key 0, which shows that the /Nums of a node are read
  // before its /Kids.
  const Case cases[] = {
      {"keys, skipped pairs and replacement",
       [](PdfWriter& w) {
         w.Object(50, "<< /Kids [51 0 R] /Nums [0 (a) -1 (b) 1.5 (c) 2 (d)] >>");
         w.Object(51, "<< /Nums [2 (e) 3 52 0 R 4] >>");
       },
       std::nullopt, "", 3},
      {"cycle",
       [](PdfWriter& w) {
         w.Object(50, "<< /Kids [51 0 R] /Nums [0 (a)] >>");
         w.Object(51, "<< /Kids [50 0 R] >>");
       },
       core::MalformedPdf, "Cycle detected in PDF structure parent number tree", 1},
      {"node no dictionary", [](PdfWriter& w) { w.Object(50, "<< /Kids [(x)] >>"); }, core::MalformedPdf,
       "Expected a PDF dictionary", 0},
      {"shared subtrees",
       [](PdfWriter& w) {
         // Nodes 50 to 109 each name the next node twice, so 61 small objects hold 2^60 paths to
         // node 110. No node is its own ancestor, so the cycle check does not apply and only the
         // count of visits ends the read. Key 1 is filed again on each arrival but remains one
         // entry.
         for (int i = 0; i < 60; ++i) {
           const std::string child = std::to_string(51 + i) + " 0 R";
           w.Object(50 + i, "<< /Kids [" + child + " " + child + "] >>");
         }
         w.Object(110, "<< /Nums [1 (x)] >>");
       },
       core::LimitExceeded, "PDF structure parent number tree exceeds the visit limit", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    Document document = Open(c.objects);
    ParentTreeWalk walk;
    walk.document = &document;
    Object root = Object::MakeReference(50, 0);
    auto read = ReadParentTreeNode(walk, root, 0);
    if (!c.code) {
      ASSERT_TRUE(read) << read.message();
      // Key 2 is (d) in the parent and (e) in the kid; the value read later wins.
      EXPECT_EQ(*AsPdfString(&document.structure_parent_tree.at(2)), PdfBytes{'e'});
    } else {
      ASSERT_FALSE(read);
      EXPECT_EQ(read.code(), c.code);
      EXPECT_EQ(read.message(), c.message);
    }
    EXPECT_EQ(document.structure_parent_tree.size(), c.keys);
  }

  Document document = Open(nullptr);
  ParentTreeWalk walk;
  walk.document = &document;
  // An empty dictionary would otherwise be read without trouble, so the error comes from the
  // starting depth of 129 alone.
  EXPECT_EQ(ReadParentTreeNode(walk, Parse("<< >>"), 129).code(), core::LimitExceeded);
  PdfArray nums;
  // Runs up to and including the limit, giving one key too many. The values are null objects and
  // still count as entries.
  for (std::int64_t k = 0; k <= static_cast<std::int64_t>(kMaxParentTreeKeys); ++k) {
    nums.push_back(Object::MakeInteger(k));
    nums.push_back(Object());
  }
  PdfDictionary node;
  node.emplace("Nums", Object::MakeArray(std::move(nums)));
  auto full = ReadParentTreeNode(walk, Object::MakeDictionary(std::move(node)), 0);
  ASSERT_FALSE(full);
  EXPECT_EQ(full.message(), "PDF structure parent number tree exceeds the entry limit");
  // The failed read leaves the map filled exactly to the limit.
  EXPECT_EQ(document.structure_parent_tree.size(), kMaxParentTreeKeys);
}

TEST(Info, TextDateAndTrapped) {
  Document document = Open([](PdfWriter& w) { w.Object(60, "(referenced title)"); });
  // 1048576 is 1024 * 1024, the longest text accepted: Title has this length and is read, Subject
  // has one byte more and is dropped.
  const std::string limit(1048576, 'x');
  PdfDictionary info;
  info.emplace("Title", Object::MakeString(limit));
  info.emplace("Subject", Object::MakeString(limit + "x"));
  info.emplace("Author", Object::MakeReference(60, 0));
  info.emplace("Keywords", Object::MakeName("kw"));
  // Object 61 is not in the document, so this entry behaves like a missing one and gives neither
  // text nor warning.
  info.emplace("Creator", Object::MakeReference(61, 0));
  info.emplace("CreationDate", Object::MakeString("D:20230101120000+01'00'"));
  info.emplace("ModDate", Object::MakeString("yesterday"));
  info.emplace("Trapped", Object::MakeString("True"));

  EXPECT_EQ(ReadInfoText(&info, document, "Title")->size(), limit.size());
  EXPECT_EQ(ReadInfoText(&info, document, "Author"), "referenced title");
  EXPECT_FALSE(ReadInfoText(&info, document, "Subject"));
  EXPECT_FALSE(ReadInfoText(&info, document, "Keywords"));
  EXPECT_FALSE(ReadInfoText(&info, document, "Creator"));
  EXPECT_FALSE(ReadInfoText(&info, document, "Producer"));
  // A null dictionary is allowed and gives no text, as for a document without /Info.
  EXPECT_FALSE(ReadInfoText(nullptr, document, "Title"));
  EXPECT_EQ(ReadInfoDate(&info, document, "CreationDate"), "2023-01-01T11:00:00Z");
  // Dates and /Trapped report a rejected value as an empty string, while the text reader returns
  // an empty optional.
  EXPECT_EQ(ReadInfoDate(&info, document, "ModDate"), "");
  EXPECT_EQ(ReadInfoTrapped(&info, document), "");
  // The warnings stand in the order of the calls above, so moving those calls changes this list.
  // Creator, Producer and the null dictionary add nothing.
  const std::vector<std::string> expected = {
      "PDF /Info /Subject exceeds the metadata text limit and was ignored",
      "PDF /Info /Keywords is not a text string and was ignored",
      "PDF /Info /ModDate is not a valid ISO 32000 date and was ignored",
      "PDF /Info /Trapped is not a name and was ignored",
  };
  EXPECT_EQ(document.warnings, expected);

  document.warnings.clear();
  PdfDictionary trapped;
  trapped.emplace("Trapped", Object::MakeName("  TRUE\n"));
  // Spaces and line breaks around the name are dropped and case is ignored, and the result has the
  // standard spelling.
  EXPECT_EQ(ReadInfoTrapped(&trapped, document), "True");
  // Assigned through operator[], because emplace would leave the existing entry as it is.
  trapped["Trapped"] = Object::MakeName("yes");
  EXPECT_EQ(ReadInfoTrapped(&trapped, document), "");
  EXPECT_EQ(document.warnings,
            std::vector<std::string>{"PDF /Info /Trapped is not /True, /False, or /Unknown and was ignored"});
}

TEST(Info, PdfDatesToW3cdtf) {
  struct Case {
    const char* in;
    const char* out;  // "" for nothing
  };
  // Missing parts default to the first month, first day and midnight, and a date without a zone is
  // written without Z. An offset is subtracted to reach UTC: 00:30 at +01'00' becomes 23:30 on the
  // last day of the year before. 1900 is no leap year, so 19000229 is refused.
  // 99991231235959-01'00' would move into the year 10000, which four digits cannot hold.
  const Case cases[] = {
      {"D:2023", "2023-01-01T00:00:00"},
      {"D:20240229", "2024-02-29T00:00:00"},
      {"D:19000229", ""},
      {"D:20231301", ""},
      {"D:20230101120000+01'00'", "2023-01-01T11:00:00Z"},
      {"D:20230101003000+01'00'", "2022-12-31T23:30:00Z"},
      {"D:20230101120000-05'30'", "2023-01-01T17:30:00Z"},
      {"D:202301011200Z", "2023-01-01T12:00:00Z"},
      {"D:20230101120000Z00'00'", "2023-01-01T12:00:00Z"},
      {"D:20230101120000 ", ""},
      {"D:99991231235959-01'00'", ""},
      {"20230315", "2023-03-15T00:00:00"},
      {"d:2023", ""},
      {"D:0000", ""},
      {"D:202", ""},
      {"D:2023011", ""},
      {"D:20230101120000+05", "2023-01-01T07:00:00Z"},
      {"D:20230101120000+0530", "2023-01-01T06:30:00Z"},
      {"D:20230101120000+05'", "2023-01-01T07:00:00Z"},
      {"D:20230101120000+00'00'", "2023-01-01T12:00:00Z"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.in);
    auto date = PdfDateToW3cdtf(c.in);
    // A refused date is an empty optional, which is turned into "" here to match the table.
    EXPECT_EQ(date.value_or(""), c.out);
  }
}

}  // namespace
}  // namespace nxpdf::pdf
