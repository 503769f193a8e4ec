// The page tree walks: order, inheritance, cycles, depth and visit limits,
// and the two walks' agreement on what a page is.
#include "pdf/page_tree.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <string>

#include "support/document_fixture.h"
#include "support/pdf_writer.h"

namespace nxpdf::pdf {
namespace {

using test::PdfWriter;

// Catalog 1 with Pages 2; the test writes object 2 and the rest.
Document OpenTree(void (*objects)(PdfWriter&)) {
  PdfWriter w;
  w.Object(1, "<< /Type /Catalog /Pages 2 0 R >>");
  objects(w);
  return test::EndAndOpen(w);
}

struct Walked {
  core::Result<std::vector<PageInput>> pages;
  core::Result<void> index;
};

Walked WalkBoth(Document& document) {
  const Object root = Object::MakeReference(2, 0);
  std::vector<PageInput> pages;
  std::set<std::uint32_t> path;
  core::Result<void> walked = WalkPageTree(document, root, {}, 0, path, pages);
  std::set<std::uint32_t> index_path;
  core::Result<void> indexed = IndexNavigationPages(document, root, 0, index_path);
  if (!walked) return {core::PropagateError<std::vector<PageInput>>(walked), indexed};
  return {core::MakeValueResult(std::move(pages)), indexed};
}

TEST(PageTree, PagesInKidsOrderWithInheritance) {
  Document document = OpenTree([](PdfWriter& w) {
    w.Object(2, "<< /Type /Pages /Kids [3 0 R 4 0 R 5 0 R] /MediaBox [0 0 600 800] /Rotate 180 >>");
    w.Object(3, "<< /Type /Page /Parent 2 0 R /Rotate 90 >>");
    w.Object(4, "<< /Type /Page /Parent 2 0 R /Rotate 90.0 /CropBox [10 10 110 210] >>");
    w.Object(5, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 400] /Rotate 7 0 R >>");
    w.Object(7, "270");
  });
  Walked walked = WalkBoth(document);
  ASSERT_TRUE(walked.pages) << walked.pages.message();
  ASSERT_TRUE(walked.index) << walked.index.message();
  const auto& pages = *walked.pages;
  ASSERT_EQ(pages.size(), 3u);
  struct Expected {
    std::uint32_t object;
    double width, height;
    std::int32_t rotation;
  };
  const Expected expected[] = {{3, 800, 600, 90}, {4, 100, 200, 180}, {5, 300, 400, 180}};
  for (std::size_t i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(pages[i].object_number, expected[i].object);
    EXPECT_EQ(pages[i].width, expected[i].width);
    EXPECT_EQ(pages[i].height, expected[i].height);
    EXPECT_EQ(pages[i].rotation, expected[i].rotation);
  }
  ASSERT_EQ(document.navigation_page_index.size(), 3u);
  EXPECT_EQ(AsPdfReference(&document.navigation_page_index[2])->object_number, 5u);
}

TEST(PageTree, MergeReplacesWhatTheNodeHolds) {
  Document::InheritedPageValues inherited;
  inherited.media_box = Object::MakeName("Inherited");
  inherited.resources = Object::MakeName("ParentResources");
  inherited.rotation = 180;
  PdfDictionary node;
  node.emplace("Resources", Object::MakeReference(9, 0));
  node.emplace("CropBox", Object::MakeInteger(1));  // replaced whatever its type
  node.emplace("Rotate", Object::MakeInteger(-90));
  auto merged = MergeInheritedPageValues(node, inherited);
  EXPECT_EQ(*AsPdfName(&*merged.media_box), "Inherited");
  EXPECT_EQ(AsPdfReference(&*merged.resources)->object_number, 9u);
  EXPECT_EQ(AsPdfInteger(&*merged.crop_box), 1);
  EXPECT_EQ(merged.rotation, -90);
  PdfDictionary plain;
  auto untouched = MergeInheritedPageValues(plain, inherited);
  EXPECT_EQ(*AsPdfName(&*untouched.resources), "ParentResources");
  EXPECT_FALSE(untouched.crop_box.has_value());
}

TEST(PageTree, SharedPagesTypesAndKids) {
  struct Case {
    const char* label;
    void (*objects)(PdfWriter&);
    std::size_t pages;  // when both walks succeed
    const char* walk_error;
    const char* index_error;
  };
  const Case cases[] = {
      {"a page listed under two nodes is built twice",
       [](PdfWriter& w) {
         w.Object(2, "<< /Type /Pages /Kids [3 0 R 4 0 R] >>");
         w.Object(3, "<< /Type /Pages /Kids [5 0 R] >>");
         w.Object(4, "<< /Kids [5 0 R] >>");  // no Type: intermediate
         w.Object(5, "<< /Type /Page >>");
       },
       2, nullptr, nullptr},
      {"an untyped leaf, direct or referenced, is a page",
       [](PdfWriter& w) {
         w.Object(2, "<< /Kids [<< /Parent 2 0 R /Contents [] >> 3 0 R] >>");
         w.Object(3, "<< /Parent 2 0 R /Type /Thing >>");
       },
       2, nullptr, nullptr},
      {"a page with Kids is a page",
       [](PdfWriter& w) {
         w.Object(2, "<< /Type /Pages /Kids [3 0 R] >>");
         w.Object(3, "<< /Type /Page /Kids [99 0 R] >>");
       },
       1, nullptr, nullptr},
      {"Type given by reference counts in both walks",
       [](PdfWriter& w) {
         w.Object(2, "<< /Type /Pages /Kids [3 0 R << /Type 6 0 R >>] >>");
         w.Object(3, "<< /Type 6 0 R >>");
         w.Object(6, "/Page");
       },
       2, nullptr, nullptr},
      {"Kids by reference to an array",
       [](PdfWriter& w) {
         w.Object(2, "<< /Type /Pages /Kids 8 0 R >>");
         w.Object(8, "[3 0 R]");
         w.Object(3, "<< /Type /Page >>");
       },
       1, nullptr, nullptr},
      {"Kids referring to one page rather than to an array",
       [](PdfWriter& w) {
         w.Object(2, "<< /Type /Pages /Kids 3 0 R >>");
         w.Object(3, "<< /Type /Page >>");
       },
       1, nullptr, nullptr},
      {"Kids as a dictionary",
       [](PdfWriter& w) { w.Object(2, "<< /Type /Pages /Kids << /A 1 >> >>"); }, 0,
       "PDF Pages Kids entry is not an array", "PDF Pages node has an invalid Kids array"},
      {"no Kids", [](PdfWriter& w) { w.Object(2, "<< /Type /Pages >>"); }, 0, "PDF Pages node has no Kids array",
       "PDF Pages node has an invalid Kids array"},
      {"a node that lists itself",
       [](PdfWriter& w) {
         w.Object(2, "<< /Type /Pages /Kids [3 0 R] >>");
         w.Object(3, "<< /Type /Pages /Kids [4 0 R 3 0 R] >>");
         w.Object(4, "<< /Type /Page >>");
       },
       0, "Cycle detected in PDF page tree", "Cycle detected while indexing PDF navigation pages"},
      // A kid that is no node is passed over; a tree left with no page is
      // still broken.
      {"a kid that is no dictionary",
       [](PdfWriter& w) { w.Object(2, "<< /Type /Pages /Kids [5] >>"); }, 0, "Expected a PDF dictionary", nullptr},
      {"a missing kid beside a page",
       [](PdfWriter& w) {
         w.Object(2, "<< /Type /Pages /Kids [99 0 R 3 0 R null] >>");
         w.Object(3, "<< /Type /Page >>");
       },
       1, nullptr, nullptr},
      {"an invalid page box, which gives the default size",
       [](PdfWriter& w) {
         w.Object(2, "<< /Type /Pages /Kids [3 0 R] /MediaBox [0 0 612] >>");
         w.Object(3, "<< /Type /Page >>");
       },
       1, nullptr, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    Document document = OpenTree(c.objects);
    Walked walked = WalkBoth(document);
    if (c.walk_error == nullptr) {
      ASSERT_TRUE(walked.pages) << walked.pages.message();
      EXPECT_EQ(walked.pages->size(), c.pages);
    } else {
      ASSERT_FALSE(walked.pages);
      EXPECT_EQ(walked.pages.message(), c.walk_error);
    }
    if (c.index_error == nullptr) {
      ASSERT_TRUE(walked.index) << walked.index.message();
      if (c.walk_error == nullptr) {
        EXPECT_EQ(document.navigation_page_index.size(), c.pages);
      }
    } else {
      ASSERT_FALSE(walked.index);
      EXPECT_EQ(walked.index.message(), c.index_error);
    }
  }
}

// A page tree that cannot be walked (here its root is missing) still
// leaves its pages: they are found by their Type, in object number order,
// each with its own box, and the navigation index holds the same pages.
TEST(PageTree, PagesOfAnUnusableTreeAreFoundByScanning) {
  PdfWriter w;
  w.Object(1, "<< /Type /Catalog /Pages 99 0 R >>");
  w.Object(5, "<< /Type /Page /Parent 99 0 R /MediaBox [0 0 300 400] >>");
  w.Object(3, "<< /Type /Page /Parent 99 0 R /MediaBox [0 0 100 200] >>");
  w.Object(4, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
  w.EndRevision();
  auto document = test::OpenTestDocument(w.Bytes());
  ASSERT_TRUE(document) << document.message();
  auto pages = document->ReadPages();
  ASSERT_TRUE(pages) << pages.message();
  ASSERT_EQ(pages->size(), 2u);
  EXPECT_EQ((*pages)[0].width, 100.0);
  EXPECT_EQ((*pages)[1].width, 300.0);
  EXPECT_EQ((*pages)[0].object_number, 3u);
  EXPECT_EQ(document->navigation_page_index.size(), 2u);
  EXPECT_NE(std::find(document->warnings.begin(), document->warnings.end(),
                      "The PDF page tree is unusable; its pages were found by scanning objects"),
            document->warnings.end());

  // Without any page object the file is still refused.
  PdfWriter none;
  none.Object(1, "<< /Type /Catalog /Pages 99 0 R >>");
  none.EndRevision();
  auto empty = test::OpenTestDocument(none.Bytes());
  ASSERT_TRUE(empty) << empty.message();
  auto no_pages = empty->ReadPages();
  ASSERT_FALSE(no_pages);
  EXPECT_EQ(no_pages.code(), core::MalformedPdf);
}

// A chain of `levels` intermediate nodes 2, 10, 11, ... with one page at the
// bottom: the page sits at depth `levels`.
Document Chain(int levels) {
  PdfWriter w;
  w.Object(1, "<< /Type /Catalog /Pages 2 0 R >>");
  std::uint32_t node = 2;
  for (int level = 0; level < levels; ++level) {
    const std::uint32_t child = 10 + static_cast<std::uint32_t>(level);
    w.Object(node, "<< /Type /Pages /Kids [" + std::to_string(child) + " 0 R] >>");
    node = child;
  }
  w.Object(node, "<< /Type /Page >>");
  return test::EndAndOpen(w);
}

TEST(PageTree, DepthLimit) {
  Document deep = Chain(128);
  Walked accepted = WalkBoth(deep);
  ASSERT_TRUE(accepted.pages) << accepted.pages.message();
  EXPECT_EQ(accepted.pages->size(), 1u);
  ASSERT_TRUE(accepted.index) << accepted.index.message();

  Document deeper = Chain(129);
  Walked refused = WalkBoth(deeper);
  ASSERT_FALSE(refused.pages);
  EXPECT_EQ(refused.pages.code(), core::LimitExceeded);
  EXPECT_EQ(refused.pages.message(), "PDF page tree exceeds the depth limit");
  ASSERT_FALSE(refused.index);
  EXPECT_EQ(refused.index.code(), core::LimitExceeded);
  EXPECT_EQ(refused.index.message(), "PDF page tree exceeds the navigation depth limit");
}

TEST(PageTree, SharedSubtreesCannotMakeTheWalkExponential) {
  // 60 levels, each node listing the next one twice: 2^60 paths to the page.
  PdfWriter w;
  w.Object(1, "<< /Type /Catalog /Pages 2 0 R >>");
  std::uint32_t node = 2;
  for (int level = 0; level < 60; ++level) {
    const std::string child = std::to_string(10 + level) + " 0 R";
    w.Object(node, "<< /Type /Pages /Kids [" + child + " " + child + "] >>");
    node = 10 + static_cast<std::uint32_t>(level);
  }
  w.Object(node, "<< /Type /Page >>");
  w.EndRevision();
  auto opened = test::OpenTestDocument(w.Bytes());
  ASSERT_TRUE(opened) << opened.message();
  Walked walked = WalkBoth(*opened);
  ASSERT_FALSE(walked.pages);
  EXPECT_EQ(walked.pages.code(), core::LimitExceeded);
  EXPECT_EQ(walked.pages.message(), "PDF page tree exceeds the visit limit");
  ASSERT_FALSE(walked.index);
  EXPECT_EQ(walked.index.code(), core::LimitExceeded);
  EXPECT_EQ(walked.index.message(), "PDF page tree exceeds the navigation visit limit");
}

TEST(ReadPages, CatalogErrorsAndContents) {
  struct Case {
    const char* label;
    const char* catalog;
    const char* pages;
    const char* message;
  };
  const Case cases[] = {
      {"no Pages", "<< /Type /Catalog >>", "<< >>", "PDF catalog has no Pages entry"},
      {"no pages at all", "<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [] >>",
       "PDF contains no pages"},
      {"catalog no dictionary", "[1 2 3]", "<< >>", "Expected a PDF dictionary"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    PdfWriter w;
    w.Object(1, c.catalog);
    w.Object(2, c.pages);
    w.EndRevision();
    auto opened = test::OpenTestDocument(w.Bytes());
    ASSERT_TRUE(opened) << opened.message();
    auto pages = opened->ReadPages();
    ASSERT_FALSE(pages);
    EXPECT_EQ(pages.code(), core::MalformedPdf);
    EXPECT_EQ(pages.message(), c.message);
  }

  PdfWriter w;
  w.Object(1, "<< /Type /Catalog /Pages 2 0 R >>");
  w.Object(2, "<< /Type /Pages /Kids [3 0 R] >>");
  w.Object(3, "<< /Type /Page /Contents [4 0 R 5 0 R] >>");
  w.Stream(4, "", "q 1 0 0 1 0 0 cm", true);
  w.Stream(5, "", "Q");
  w.EndRevision();
  auto opened = test::OpenTestDocument(w.Bytes());
  ASSERT_TRUE(opened) << opened.message();
  auto pages = opened->ReadPages();
  ASSERT_TRUE(pages) << pages.message();
  ASSERT_EQ(pages->size(), 1u);
  const PageInput& page = pages->front();
  ASSERT_EQ(page.content_streams.size(), 2u);
  EXPECT_EQ(std::string(page.content_streams[0].begin(), page.content_streams[0].end()), "q 1 0 0 1 0 0 cm");
  // No box anywhere: the page reads as US Letter, unrotated.
  EXPECT_EQ(page.width, 612.0);
  EXPECT_EQ(page.height, 792.0);
  EXPECT_EQ(page.box, (std::array<double, 4>{0, 0, 612, 792}));
  EXPECT_EQ(page.rotation, 0);
  EXPECT_TRUE(opened->navigation_prepared);
}

}  // namespace
}  // namespace nxpdf::pdf

namespace nxpdf::pdf {
namespace {

TEST(PrepareNavigationIndex, ReadsDestsNameTreesAndPagesOnce) {
  PdfWriter w;
  w.Object(1,
           "<< /Type /Catalog /Pages 2 0 R /Dests << /old [3 0 R /Fit] /bad 5 >>"
           " /Names << /Dests 20 0 R /EmbeddedFiles << /Names [(file.txt) << /Type /Filespec >>] >> >> >>");
  w.Object(2, "<< /Type /Pages /Kids [3 0 R 4 0 R] >>");
  w.Object(3, "<< /Type /Page >>");
  w.Object(4, "<< /Type /Page >>");
  w.Object(20, "<< /Names [(new) [4 0 R /XYZ null null null] (old) [4 0 R /FitH 10]] >>");
  w.EndRevision();
  auto opened = test::OpenTestDocument(w.Bytes());
  ASSERT_TRUE(opened) << opened.message();
  Document& document = *opened;
  ASSERT_TRUE(document.PrepareNavigationIndex());
  EXPECT_TRUE(document.navigation_prepared);
  EXPECT_EQ(document.navigation_page_index.size(), 2u);
  ASSERT_EQ(document.named_destinations.size(), 2u);
  // The name tree is read after the Dests dictionary and replaces its entry.
  EXPECT_EQ(document.named_destinations.at("old").view, "FitH");
  EXPECT_EQ(document.named_destinations.at("new").page, 4u);
  EXPECT_EQ(document.embedded_files.count("file.txt"), 1u);
  EXPECT_TRUE(document.warnings.empty());

  // Prepared once: a second call changes nothing.
  document.named_destinations.clear();
  ASSERT_TRUE(document.PrepareNavigationIndex());
  EXPECT_TRUE(document.named_destinations.empty());

  PdfWriter rootless;
  rootless.Object(1, "<< /Type /Catalog /Pages 2 0 R >>");
  test::SectionOptions options;
  options.root.reset();
  rootless.EndRevision(options);
  auto no_root = test::OpenTestDocument(rootless.Bytes());
  ASSERT_TRUE(no_root) << no_root.message();
  auto prepared = no_root->PrepareNavigationIndex();
  ASSERT_FALSE(prepared);
  EXPECT_EQ(prepared.message(), "PDF trailer has no Root entry");
}

}  // namespace
}  // namespace nxpdf::pdf
