// Reading the document's pages: page geometry, contents, links and their
// targets, labels, outlines, metadata, and the memory and cancel checks
// between pages.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <numbers>
#include <string>

#include "pdf/document_metadata.h"
#include "pdf/page_tree.h"
#include "pdf/trees.h"
#include "pdf/uri_safety.h"
#include "pdf/xmp.h"
#include "support/document_fixture.h"
#include "support/pdf_writer.h"

namespace nxpdf::pdf {
namespace {

using test::PdfWriter;

// A one-page document whose page dictionary holds `page_entries`.
Document OnePage(const std::string& page_entries, const std::string& catalog_extra = "",
                 void (*more)(PdfWriter&) = nullptr) {
  // Objects 1 to 3 are taken by the catalog, the page tree and the page, so the callback has to
  // number its own objects from 4 up. It runs before the file is closed and opened, which lets
  // page_entries refer to objects that it adds.
  PdfWriter w;
  w.Object(1, "<< /Type /Catalog /Pages 2 0 R " + catalog_extra + " >>");
  w.Object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
  w.Object(3, "<< /Type /Page /Parent 2 0 R " + page_entries + " >>");
  if (more != nullptr) more(w);
  return test::EndAndOpen(w);
}

TEST(BuildPage, GeometryForEveryRotationAndUserUnit) {
  struct Case {
    std::string entries;
    // The size is that of the upright page, after cropping, rotation and UserUnit. A MediaBox of
    // 39 39 696 759 inside a larger CropBox gives 696 - 39 = 657 by 759 - 39 = 720, a quarter turn
    // swaps the two, and a UserUnit of 2 doubles 612 by 792 to 1224 by 1584.
    double width, height;
    // The six numbers a b c d e f take (x, y) to (a*x + c*y + e, b*x + d*y + f). With /Rotate 90
    // the box corner (612, 0) becomes (0, -612 + 612) = (0, 0), and the origin becomes (0, 612).
    std::array<double, 6> matrix;
    // Angles are brought into the range 0 to 270, so -90 reads as 270 and 450 as 90. An angle that
    // is no multiple of 90, such as 45, counts as 0 and gives a warning.
    std::int32_t rotation;
    // This asks whether there was a warning at all, not which one.
    bool warns;
  };
  // Matrices worked out by hand from the corner mapping: the box corner
  // that ends up at the upright page's lower left maps to (0, 0).
  const std::vector<Case> cases = {
      {"/MediaBox [0 0 612 792]", 612, 792, {1, 0, 0, 1, 0, 0}, 0, false},
      {"/MediaBox [0 0 612 792] /Rotate 90", 792, 612, {0, -1, 1, 0, 0, 612}, 90, false},
      {"/MediaBox [0 0 612 792] /Rotate 180", 612, 792, {-1, 0, 0, -1, 612, 792}, 180, false},
      {"/MediaBox [0 0 612 792] /Rotate 270", 792, 612, {0, 1, -1, 0, 792, 0}, 270, false},
      {"/MediaBox [0 0 612 792] /Rotate -90", 792, 612, {0, 1, -1, 0, 792, 0}, 270, false},
      {"/MediaBox [0 0 612 792] /Rotate 450", 792, 612, {0, -1, 1, 0, 0, 612}, 90, false},
      {"/MediaBox [0 0 612 792] /Rotate 45", 612, 792, {1, 0, 0, 1, 0, 0}, 0, true},
      {"/MediaBox [0 0 612 792] /UserUnit 2", 1224, 1584, {2, 0, 0, 2, 0, 0}, 0, false},
      {"/MediaBox [0 0 612 792] /UserUnit 0", 612, 792, {1, 0, 0, 1, 0, 0}, 0, true},
      {"/MediaBox [10 20 110 220]", 100, 200, {1, 0, 0, 1, -10, -20}, 0, false},
      // Reversed corners are the same rectangle (ISO 32000-1, 7.9.5).
      {"/MediaBox [612 792 0 0]", 612, 792, {1, 0, 0, 1, 0, 0}, 0, false},
      // An unusable CropBox falls back to the MediaBox with a warning.
      {"/MediaBox [0 0 300 400] /CropBox [0 0 0 0]", 300, 400, {1, 0, 0, 1, 0, 0}, 0, true},
      // A CropBox is cut to the MediaBox; one inside it stands as it is, and
      // one that misses it entirely is kept rather than emptied.
      {"/MediaBox [0 0 300 400] /CropBox [0 0 900 1200]", 300, 400, {1, 0, 0, 1, 0, 0}, 0, false},
      {"/MediaBox [39 39 696 759] /CropBox [0 0 735 798]", 657, 720, {1, 0, 0, 1, -39, -39}, 0, false},
      {"/MediaBox [0 0 300 400] /CropBox [10 20 110 220]", 100, 200, {1, 0, 0, 1, -10, -20}, 0, false},
      {"/MediaBox [0 0 300 400] /CropBox [500 500 600 700]", 100, 200, {1, 0, 0, 1, -500, -500}, 0, false},
      {"/MediaBox [0 0 300 400] /CropBox [0 0 900 1200] /Rotate 90", 400, 300, {0, -1, 1, 0, 0, 300}, 90, false},
      {"", 612, 792, {1, 0, 0, 1, 0, 0}, 0, false},
      // An unusable MediaBox gives the default US Letter page, as other
      // readers have it, and a usable CropBox still wins over that.
      {"/MediaBox [0 0 0 792]", 612, 792, {1, 0, 0, 1, 0, 0}, 0, true},
      {"/MediaBox [0 0 612 (x)]", 612, 792, {1, 0, 0, 1, 0, 0}, 0, true},
      {"/MediaBox [0 0 612]", 612, 792, {1, 0, 0, 1, 0, 0}, 0, true},
      {"/MediaBox [0 0 612] /CropBox [10 20 110 220]", 100, 200, {1, 0, 0, 1, -10, -20}, 0, true},
      {"/CropBox [0 0 0 0]", 612, 792, {1, 0, 0, 1, 0, 0}, 0, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.entries);
    // A new document for each case keeps the warnings of one case out of the next.
    Document document = OnePage(c.entries);
    auto pages = document.ReadPages();
    ASSERT_TRUE(pages) << pages.message();
    const PageInput& page = pages->front();
    EXPECT_DOUBLE_EQ(page.width, c.width);
    EXPECT_DOUBLE_EQ(page.height, c.height);
    EXPECT_EQ(page.rotation, c.rotation);
    for (std::size_t i = 0; i < 6; ++i) EXPECT_DOUBLE_EQ(page.page_matrix[i], c.matrix[i]) << i;
    EXPECT_EQ(!document.warnings.empty(), c.warns);
  }
}

TEST(BuildPage, ExactErrorsOfUnusableGeometryAndContents) {
  struct Case {
    std::string entries;
    int code;
    std::string message;
  };
  // In the first case the box width and the unit are 1e200 each and finite on their own, but their
  // product of 1e400 is beyond the largest double, about 1.8e308. In the second, /Contents is a
  // plain number, and that fails the read instead of giving an empty page.
  const std::vector<Case> cases = {
      {"/MediaBox [0 0 1" + std::string(200, '0') + ".0 792] /UserUnit 1" + std::string(200, '0') + ".0",
       core::MalformedPdf, "PDF page UserUnit produces non-finite page geometry"},
      {"/MediaBox [0 0 612 792] /Contents 5", core::MalformedPdf, "PDF Contents is neither a stream nor an array"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.entries);
    Document document = OnePage(c.entries);
    auto pages = document.ReadPages();
    ASSERT_FALSE(pages);
    EXPECT_EQ(pages.code(), c.code);
    EXPECT_EQ(pages.message(), c.message);
  }
  // Arrays nested through 130 references pass the Contents nesting limit.
  Document deep = OnePage("/Contents 100 0 R", "", [](PdfWriter& w) {
    // Objects 100 to 229 each hold one reference to the next, and the chain ends in a good stream
    // at 230. Depth is therefore the one thing that can make this page fail.
    for (std::uint32_t n = 100; n < 230; ++n) w.Object(n, "[" + std::to_string(n + 1) + " 0 R]");
    w.Stream(230, "", "q Q");
  });
  auto pages = deep.ReadPages();
  ASSERT_FALSE(pages);
  // Passing a limit has its own code, so a caller can tell it from a malformed file.
  EXPECT_EQ(pages.code(), core::LimitExceeded);
  EXPECT_EQ(pages.message(), "PDF Contents nesting exceeds the limit");
}

TEST(BuildPage, ContentsArraysJoinAndSkipNullOrMissingElements) {
  // Object 99 is never written, so the array has one literal null and one reference that leads
  // nowhere, between two streams that must keep their order.
  Document document = OnePage("/Contents [4 0 R null 99 0 R 5 0 R]", "", [](PdfWriter& w) {
    w.Stream(4, "", "q 1 0 0 1 0 0 cm");
    w.Stream(5, "", "Q", true);
  });
  auto pages = document.ReadPages();
  ASSERT_TRUE(pages) << pages.message();
  const auto& streams = pages->front().content_streams;
  // This has to stop the test when it fails, because the next lines index both streams.
  ASSERT_EQ(streams.size(), 2u);
  EXPECT_EQ(std::string(streams[0].begin(), streams[0].end()), "q 1 0 0 1 0 0 cm");
  EXPECT_EQ(std::string(streams[1].begin(), streams[1].end()), "Q");
  // Each skipped element adds its own warning, so the same text is expected twice.
  EXPECT_EQ(std::count(document.warnings.begin(), document.warnings.end(),
                       "Skipping a null or missing element of a PDF page's Contents array"),
            2);
}

// The first label range covers page indexes 0 to 2 and has no /St, so it counts from 1. The second
// starts at index 3 with /St 5, so the last three pages are numbered 5, 6 and 7.
TEST(ReadPages, NPagesInOrderWithLabelsFromTheirRanges) {
  PdfWriter w;
  w.Object(1, "<< /Type /Catalog /Pages 2 0 R /PageLabels << /Nums [0 << /S /r >> 3 << /S /D /St 5 >>] >> >>");
  w.Object(2, "<< /Type /Pages /Kids [3 0 R 4 0 R 5 0 R 6 0 R 7 0 R 8 0 R] /Count 6 >>");
  for (std::uint32_t n = 3; n <= 8; ++n) {
    // Object n is 100 * n wide, which lets the width show which page object ended up at which
    // place in the result.
    w.Object(n, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 " + std::to_string(100 * n) + " 100] >>");
  }
  Document document = test::EndAndOpen(w);
  auto pages = document.ReadPages();
  ASSERT_TRUE(pages) << pages.message();
  ASSERT_EQ(pages->size(), 6u);
  const std::uint32_t numbers[] = {1, 2, 3, 5, 6, 7};
  // Style 3 stands for the /r range and style 1 for the /D range.
  const std::uint32_t styles[] = {3, 3, 3, 1, 1, 1};
  for (std::size_t p = 0; p < 6; ++p) {
    EXPECT_DOUBLE_EQ((*pages)[p].width, 100.0 * (p + 3));
    EXPECT_EQ((*pages)[p].object_number, p + 3);
    ASSERT_TRUE((*pages)[p].label);
    EXPECT_EQ((*pages)[p].label->number, numbers[p]);
    EXPECT_EQ((*pages)[p].label->numbering_style, styles[p]);
  }
}

// Two pages: page 1 holds the links, page 2 (object 4) is their target.
Document LinkDocument(const std::string& annots, const std::string& catalog_extra = "") {
  // Both pages are 800 points high, so a y value in the file turns into 800 - y in the top-left
  // space that links and anchors use.
  PdfWriter w;
  w.Object(1, "<< /Type /Catalog /Pages 2 0 R /Names << /Dests 9 0 R >> " + catalog_extra + " >>");
  w.Object(2, "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 >>");
  w.Object(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 600 800] /Annots [" + annots + "] >>");
  w.Object(4, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 600 800] >>");
  // The name leads to the same page and position as the explicit destination of the first link
  // below, so the two links can be checked for sharing one anchor.
  w.Object(9, "<< /Names [(chapter) [4 0 R /XYZ 100 700 null]] >>");
  return test::EndAndOpen(w);
}

TEST(Links, GoToLinksTargetPagesAndShareAnchors) {
  // Six annotations go in. The first three reach object 4 with a position, two are named actions,
  // and the last is not a link at all.
  Document document = LinkDocument(
      "<< /Type /Annot /Subtype /Link /Rect [10 10 60 30] /A << /S /GoTo /D [4 0 R /XYZ 100 700 null] >> >> "
      "<< /Type /Annot /Subtype /Link /Rect [10 40 60 60] /Dest (chapter) >> "
      "<< /Type /Annot /Subtype /Link /Rect [10 70 60 90] /Dest [4 0 R /XYZ 200 -50 null] >> "
      "<< /Type /Annot /Subtype /Link /Rect [10 100 60 120] /A << /S /Named /N /PrevPage >> >> "
      "<< /Type /Annot /Subtype /Link /Rect [10 130 60 150] /A << /S /Named /N /LastPage >> >> "
      "<< /Type /Annot /Subtype /Text /Rect [0 0 5 5] >>");
  auto pages = document.ReadPages();
  ASSERT_TRUE(pages) << pages.message();
  const auto& links = (*pages)[0].links;
  ASSERT_EQ(links.size(), 4u);  // PrevPage on the first page has no target and goes
  // Target pages count from zero, so 1 is the second page, object 4.
  EXPECT_EQ(links[0].target_page, 1u);
  EXPECT_EQ(links[0].target_bookmark, "nxpdf_dest_1");
  EXPECT_EQ(links[1].target_bookmark, "nxpdf_dest_1");  // same page and position through the name tree
  EXPECT_EQ(links[2].target_bookmark, "nxpdf_dest_2");
  EXPECT_EQ(links[3].target_page, 1u);
  // /LastPage gives a page but no position, so there is no anchor to name and the bookmark stays
  // empty.
  EXPECT_TRUE(links[3].target_bookmark.empty());
  // Top-left page space: /Rect [10 10 60 30] on an 800-point page.
  EXPECT_DOUBLE_EQ(links[0].x, 10);
  // The top edge of the rectangle is at 30 in the file, and 800 - 30 = 770.
  EXPECT_DOUBLE_EQ(links[0].y, 770);
  EXPECT_DOUBLE_EQ(links[0].height, 20);
  const auto& anchors = (*pages)[1].bookmark_anchors;
  // Anchors are stored with the page they lie on, not with the page of the link. Three positioned
  // links give two anchors, because the first two links share one.
  ASSERT_EQ(anchors.size(), 2u);
  EXPECT_DOUBLE_EQ(anchors[0].x, 100);
  // The file's y of 700 becomes 800 - 700 = 100. For the second anchor, -50 would become 850,
  // which is past the page height of 800.
  EXPECT_DOUBLE_EQ(anchors[0].y, 100);
  EXPECT_DOUBLE_EQ(anchors[1].y, 800);  // below the page: clamped onto its edge
}

TEST(Links, UriLinksKeepOnlySafeTargets) {
  // The base replaces its own last segment, so docs/page.html lands under /dir/. The first target
  // loses its /a/../ pair and has its blank written as %20. The Launch target report.docx stays
  // relative, so the base is not applied to it.
  Document document = LinkDocument(
      "<< /Subtype /Link /Rect [0 0 10 10] /A << /S /URI /URI (https://example.org/a/../b c) >> >> "
      "<< /Subtype /Link /Rect [0 0 10 10] /A << /S /URI /URI (javascript:alert(1)) >> >> "
      "<< /Subtype /Link /Rect [0 0 10 10] /A << /S /URI /URI (docs/page.html) >> >> "
      "<< /Subtype /Link /Rect [0 0 10 10] /A << /S /URI /URI (mailto:a@example.org?subject=Hi&attach=/etc/passwd) >> >> "
      "<< /Subtype /Link /Rect [0 0 10 10] /A << /S /Launch /F (C:\\\\Windows\\\\calc.exe) >> >> "
      "<< /Subtype /Link /Rect [0 0 10 10] /A << /S /Launch /F (report.docx) >> >>",
      "/URI << /Base (https://example.org/dir/index.html) >>");
  auto pages = document.ReadPages();
  ASSERT_TRUE(pages) << pages.message();
  std::vector<std::string> uris;
  for (const PageLink& link : (*pages)[0].links) uris.push_back(link.uri);
  // Refused links are left out of the list altogether, so the four that remain keep their order
  // and close up.
  const std::vector<std::string> expected = {"https://example.org/b%20c", "https://example.org/dir/docs/page.html",
                                             "mailto:a@example.org?subject=Hi", "report.docx"};
  EXPECT_EQ(uris, expected);
  // The two kinds of refusal have separate warnings: this one is for the javascript target, the
  // next for calc.exe.
  EXPECT_EQ(std::count(document.warnings.begin(), document.warnings.end(),
                       "Skipping a PDF link annotation with an unsafe URI scheme or malformed URI"),
            1);
  EXPECT_EQ(std::count(document.warnings.begin(), document.warnings.end(),
                       "Skipping a PDF Launch action with an unsafe file or URI target"),
            1);
}

TEST(Links, BordersAViewerDraws) {
  const std::string invalid = "Ignoring an invalid PDF Link border appearance";
  struct Case {
    std::string entries;
    // The rows give 8 for a full outline and 7 for an underline.
    std::int32_t kind;  // -1: no border
    // /C is scaled from 0..1 to 0..255. One component is a gray, so [1] gives 255 three times, and
    // without /C the border is black. An empty /C means no border and is valid, while two
    // components match no color form and give a warning.
    RgbTriple color;
    double width;
    // A width of 1 moves the path in by 0.5. The left edge becomes 10.5, the bottom 800 - 10 - 0.5
    // = 789.5 and the top 800 - 30 + 0.5 = 770.5. The path starts at the bottom left and goes
    // right first. With a width of 2 the inset is 1, which gives 11, 789 and 771.
    std::vector<std::array<double, 2>> points;  // first, second and last, top-left page space
    // A plain outline has its four corners and is not closed by repeating the first, and an
    // underline has its two ends.
    std::size_t point_count;
    // The dashed style without a dash array of its own falls back to a single 3. An empty array in
    // /Border means a solid line, but one made up of zeros is invalid.
    std::vector<double> dash;
    // Rounded corners set this, square ones leave it off.
    bool round_join;
    // A width of 0 is a valid way to ask for no border and stays silent. A negative width, an
    // unknown style or a bad dash array also draws nothing, but gives a warning.
    bool warns;
  };
  // /Rect [10 10 60 30] on an 800-point page; the stroke sits half its
  // width inside the rectangle.
  const std::vector<Case> cases = {
      {"", 8, {0, 0, 0}, 1, {{10.5, 789.5}, {59.5, 789.5}, {10.5, 770.5}}, 4, {}, false, false},
      {"/Border [0 0 0]", -1, {}, 0, {}, 0, {}, false, false},
      {"/BS << /W 0 >>", -1, {}, 0, {}, 0, {}, false, false},
      {"/Border [0 0 -1]", -1, {}, 0, {}, 0, {}, false, true},
      {"/Border [0 0 1 [0 0]]", -1, {}, 0, {}, 0, {}, false, true},
      {"/Border [0 0 1]", 8, {0, 0, 0}, 1, {{10.5, 789.5}, {59.5, 789.5}, {10.5, 770.5}}, 4, {}, false, false},
      {"/Border [0 0 1 []]", 8, {0, 0, 0}, 1, {{10.5, 789.5}, {59.5, 789.5}, {10.5, 770.5}}, 4, {}, false, false},
      {"/C []", -1, {}, 0, {}, 0, {}, false, false},
      {"/C [1 0]", -1, {}, 0, {}, 0, {}, false, true},
      {"/C [0 1 0] /Border [0 0 2]", 8, {0, 255, 0}, 2, {{11, 789}, {59, 789}, {11, 771}}, 4, {}, false, false},
      {"/BS << /S /U /W 2 >> /C [1]", 7, {255, 255, 255}, 2, {{11, 789}, {59, 789}, {59, 789}}, 2, {}, false, false},
      {"/BS << /S /D >>", 8, {0, 0, 0}, 1, {{10.5, 789.5}, {59.5, 789.5}, {10.5, 770.5}}, 4, {3}, false, false},
      {"/BS << /S /X >>", -1, {}, 0, {}, 0, {}, false, true},
      {"/Border [0 0 1 [2 1]]", 8, {0, 0, 0}, 1, {{10.5, 789.5}, {59.5, 789.5}, {10.5, 770.5}}, 4, {2, 1}, false,
       false},
      // Corners of radius 4 - 0.5 = 3.5: four quarter arcs of 9 points that
      // share their ends, from the bottom edge at the right corner round to
      // the bottom edge at the left one.
      {"/Border [4 4 1]",
       8,
       {0, 0, 0},
       1,
       {{56, 789.5},
        {56 + 3.5 * std::sin(std::numbers::pi / 16), 786 + 3.5 * std::cos(std::numbers::pi / 16)},
        {14, 789.5}},
       33,
       {},
       true,
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.entries);
    // The border entries sit between the rectangle and a valid target, so the link itself is good
    // in every row.
    Document document = LinkDocument("<< /Subtype /Link /Rect [10 10 60 30] " + c.entries +
                                     " /A << /S /URI /URI (https://example.org/) >> >>");
    auto pages = document.ReadPages();
    ASSERT_TRUE(pages) << pages.message();
    const auto& shapes = (*pages)[0].shapes;
    EXPECT_EQ((*pages)[0].links.size(), 1u);  // the border never costs the link
    EXPECT_EQ(std::count(document.warnings.begin(), document.warnings.end(), invalid), c.warns ? 1 : 0);
    // For rows without a border there is no shape to look at, so the case ends here.
    if (c.kind < 0) {
      EXPECT_TRUE(shapes.empty());
      continue;
    }
    EXPECT_EQ(shapes.size(), 1u);
    // Leaving just this case, where an ASSERT would leave the whole test, lets the remaining rows
    // still run, and it guards the index below.
    if (shapes.size() != 1) continue;
    const AnnotationShape& shape = shapes[0];
    EXPECT_EQ(static_cast<std::int32_t>(shape.kind), c.kind);
    EXPECT_EQ(shape.stroke_color, c.color);
    EXPECT_DOUBLE_EQ(shape.line_width, c.width);
    EXPECT_EQ(shape.dash_array, c.dash);
    EXPECT_FALSE(shape.fill_color);
    EXPECT_FALSE(shape.flag_first);
    EXPECT_EQ(shape.flag_second, c.round_join);
    EXPECT_EQ(shape.subpaths.size(), 1u);
    // The point count is settled first, because the loop below reads two points and then the last
    // one.
    if (shape.subpaths.size() != 1 || shape.subpaths[0].size() != c.point_count) {
      ADD_FAILURE() << "the border is not one path of " << c.point_count << " points";
      continue;
    }
    const auto& points = shape.subpaths[0];
    // The expected list holds the first, the second and the last point, so index 2 there is
    // compared with back() and not with the third point of the path. In the rounded case the
    // second point is one step of pi/16 along the arc around (56, 786), an eighth of a quarter
    // turn.
    for (std::size_t i = 0; i < 2; ++i) {
      EXPECT_NEAR(points[i][0], c.points[i][0], 1e-9) << i;
      EXPECT_NEAR(points[i][1], c.points[i][1], 1e-9) << i;
    }
    EXPECT_NEAR(points.back()[0], c.points[2][0], 1e-9);
    EXPECT_NEAR(points.back()[1], c.points[2][1], 1e-9);
  }
}

TEST(Links, AnAppearanceReplacesTheBorder) {
  PdfWriter w;
  w.Object(1, "<< /Type /Catalog /Pages 2 0 R >>");
  w.Object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
  // A border of width 3 would give a shape if it stood alone, so an empty shape list shows that
  // the /AP entry suppressed it.
  w.Object(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 600 800] /Annots [<< /Subtype /Link /Rect [10 10 60 30] "
              "/Border [0 0 3] /AP << /N 10 0 R >> /A << /S /URI /URI (https://example.org/) >> >>] >>");
  w.Stream(10, "/Type /XObject /Subtype /Form /BBox [0 0 50 20]", "0 0 1 rg 0 0 50 20 re f");
  Document document = test::EndAndOpen(w);
  auto pages = document.ReadPages();
  ASSERT_TRUE(pages) << pages.message();
  EXPECT_TRUE((*pages)[0].shapes.empty());
  EXPECT_EQ((*pages)[0].links.size(), 1u);
}

TEST(UriSafety, FileTargetsRefuseHostsDevicesClimbsAndUnlistedTypes) {
  struct Case {
    std::string path;
    // This decides how the path is read. With kDos, backslashes separate folders and C: is the
    // drive. In the platform independent form the first folder of /c/docs names the drive, and its
    // letter keeps its case.
    std::int32_t file_system;
    std::int32_t status;
    std::string text;
  };
  // The file type is compared without case and with a trailing dot ignored, so setup.EXE and
  // tool.exe. are both refused. A name without a type, such as README, is refused as well. Dots
  // written as %2E%2E count as a step up, just like plain ones.
  const std::vector<Case> cases = {
      {"C:\\docs\\a b.pdf", FileSpecification::kDos, UriCheckResult::kAccepted, "file:///C:/docs/a%20b.pdf"},
      {"/c/docs/notes.txt", FileSpecification::kPlatformIndependent, UriCheckResult::kAccepted,
       "file:///c:/docs/notes.txt"},
      {"\\\\server\\share\\a.pdf", FileSpecification::kDos, UriCheckResult::kUnsafe, ""},
      {"\\\\?\\C:\\a.pdf", FileSpecification::kDos, UriCheckResult::kUnsafe, ""},
      {"../../secret.pdf", FileSpecification::kPlatformIndependent, UriCheckResult::kUnsafe, ""},
      {"a/%2E%2E/b.pdf", FileSpecification::kPlatformIndependent, UriCheckResult::kUnsafe, ""},
      {"setup.EXE", FileSpecification::kPlatformIndependent, UriCheckResult::kUnsafe, ""},
      {"tool.exe.", FileSpecification::kPlatformIndependent, UriCheckResult::kUnsafe, ""},
      {"run.pif", FileSpecification::kPlatformIndependent, UriCheckResult::kUnsafe, ""},
      {"macro.docm", FileSpecification::kPlatformIndependent, UriCheckResult::kUnsafe, ""},
      {"README", FileSpecification::kPlatformIndependent, UriCheckResult::kUnsafe, ""},
      {"https://example.org/x.pdf", FileSpecification::kUrl, UriCheckResult::kAccepted, "https://example.org/x.pdf"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    UriCheckResult result = CheckLaunchTarget(FileSpecification{c.path, c.file_system}, 65536);
    EXPECT_EQ(result.status, c.status);
    // A refused target comes with an empty text, so no part of the path is handed on.
    EXPECT_EQ(result.text, c.text);
  }
  RemoteDestination third_page;
  third_page.kind = RemoteDestination::kPage;
  // Pages count from zero here and from one in the fragment, so 2 is written as page=3.
  third_page.page = 2;
  third_page.view = "XYZ";
  // The two unset values after 10 are dropped from the end of the view, giving XYZ,10, even though
  // the count says three.
  third_page.parameters = {10.0, std::nullopt, std::nullopt, std::nullopt};
  third_page.parameter_count = 3;
  EXPECT_EQ(CheckRemotePdfTarget({"other doc.pdf", 0}, third_page, 65536).text, "other%20doc.pdf#page=3&view=XYZ,10");
  // The kind is left at its default, which is the named form. The blank in the name is then
  // written as %20.
  RemoteDestination named;
  named.name = "Chapter 1";
  EXPECT_EQ(CheckRemotePdfTarget({"b.pdf", 0}, named, 65536).text, "b.pdf#nameddest=Chapter%201");
  EXPECT_EQ(CheckRemotePdfTarget({"\\\\host\\share\\b.pdf", 2}, named, 65536).status, UriCheckResult::kUnsafe);
  // A .txt file is accepted as a Launch target above, but a target with a destination inside it
  // has to be a PDF.
  EXPECT_EQ(CheckRemotePdfTarget({"b.txt", 0}, named, 65536).status, UriCheckResult::kUnsafe);
}

TEST(UriSafety, SanitizeResolvesAndEncodes) {
  struct Case {
    std::string text, base;
    // Status 0 is accepted, 2 is refused, and 1 is a relative reference with no base to complete
    // it.
    std::int32_t status;
    std::string result;
  };
  // The scheme is put in lower case but the host keeps its spelling. In /a/./b/../c the dot goes
  // and b is cancelled, which leaves /a/c. http:example.org is refused for lack of an authority.
  // In the last row the valid %41 stays as it is, the stray percent sign becomes %25, and the byte
  // E4 becomes %E4.
  const std::vector<Case> cases = {
      {"HTTP://Example.org/a/./b/../c", "", 0, "http://Example.org/a/c"},
      {"ftp://example.org/", "", 2, ""},
      {"file:///etc/passwd", "", 2, ""},
      {"http:example.org", "", 2, ""},
      {"x.html", "", 1, ""},
      {"x.html", "ftp://h/d/", 2, ""},
      {"/p%41%zz\xE4", "https://h/d/e", 0, "https://h/p%41%25zz%E4"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    UriCheckResult result = SanitizeUri(c.text, c.base, 65536);
    EXPECT_EQ(result.status, c.status);
    EXPECT_EQ(result.text, c.result);
  }
}

// A mailto query keeps only the fields that address and describe the
// message (names compared without case, RFC 6068); the others, attach= among
// them, make some mail clients attach local files.
TEST(UriSafety, MailtoKeepsOnlyAddressAndMessageFields) {
  // The whole field name has to match, so subjectx goes, while body stays even without a value. An
  // encoded & or = inside a value does not split it. Empty fields vanish, the question mark goes
  // when no field is left, and a fragment is kept. Names that stay keep the case they were written
  // in.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"mailto:a@example.org?to=b@example.org&cc=c@x&bcc=d@x&subject=Hi&body=Text&attach=/etc/passwd",
       "mailto:a@example.org?to=b@example.org&cc=c@x&bcc=d@x&subject=Hi&body=Text"},
      {"mailto:a@x?attach=/etc/passwd", "mailto:a@x"},
      {"mailto:a@x?Subject=Hi&X-Attach=f&CC=c@x&BODY=b", "mailto:a@x?Subject=Hi&CC=c@x&BODY=b"},
      {"mailto:a@x?subjectx=1&body&from=e@x&reply-to=e@x&in-reply-to=1", "mailto:a@x?body"},
      {"mailto:a@x?subject=a%26attach%3Dx", "mailto:a@x?subject=a%26attach%3Dx"},
      {"mailto:a@x?%61ttach=/etc/passwd&&to=b@x&", "mailto:a@x?to=b@x"},
      {"mailto:?to=a@x&attachment=f", "mailto:?to=a@x"},
      {"mailto:a@x?attach=f#top", "mailto:a@x#top"},
      // Only mailto queries are filtered.
      {"https://example.org/?attach=f&x=1", "https://example.org/?attach=f&x=1"},
  };
  for (const auto& [text, expected] : cases) {
    SCOPED_TRACE(text);
    UriCheckResult result = SanitizeUri(text, "", 65536);
    EXPECT_EQ(result.status, UriCheckResult::kAccepted);
    EXPECT_EQ(result.text, expected);
  }
}

TEST(Outlines, EntriesResolveAndNameTheirAnchors) {
  PdfWriter w;
  w.Object(1, "<< /Type /Catalog /Pages 2 0 R /Outlines 10 0 R >>");
  w.Object(2, "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 >>");
  w.Object(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 600 800] >>");
  w.Object(4, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 600 800] >>");
  w.Object(10, "<< /First 11 0 R >>");
  // The /F value 3 sets both style bits, 1 for italic and 2 for bold. The color has one component
  // above 1 and one below 0, to be clamped.
  w.Object(11, "<< /Title (One) /Dest [4 0 R /XYZ 50 600 null] /First 13 0 R /Next 12 0 R /C [1.2 0.5 -1] /F 3 >>");
  // /Next leads back to object 11, which has already been visited, so the walk has to stop here.
  // The title holds a control character that must come out as a space.
  w.Object(12, "<< /Title (Two\x01x) /Dest [3 0 R /Fit] /Next 11 0 R /Count -2 >>");
  // An item with a web action has no page in this document, but it still has to appear as an
  // entry.
  w.Object(13, "<< /Title (Child) /A << /S /URI /URI (https://x) >> >>");
  Document document = test::EndAndOpen(w);
  auto pages = document.ReadPages();
  ASSERT_TRUE(pages) << pages.message();
  const auto& entries = document.outline_entries;
  // The order is depth first: One, then its child, then the sibling Two. The link back to object
  // 11 adds no fourth entry.
  ASSERT_EQ(entries.size(), 3u);
  EXPECT_EQ(entries[0].title, "One");
  // An entry with a position gets an anchor of its own, while /Fit has none, so the third entry
  // names its page instead, counted from one.
  EXPECT_EQ(entries[0].bookmark, "nxpdf_outline_1");
  EXPECT_EQ(entries[0].sourcePage, 1u);
  // The y of 600 in the file is 800 - 600 = 200 from the top of the page.
  EXPECT_DOUBLE_EQ(*entries[0].wordY, 200);
  EXPECT_TRUE(entries[0].bold && entries[0].italic);
  EXPECT_EQ(entries[0].color.red, 255);
  // Half of 255 is 127.5, which is rounded up. The 1.2 before it is clamped to 1 and the -1 after
  // it to 0.
  EXPECT_EQ(entries[0].color.green, 128);
  EXPECT_EQ(entries[0].color.blue, 0);
  EXPECT_EQ(entries[1].title, "Child");
  EXPECT_EQ(entries[1].level, 1u);
  EXPECT_FALSE(entries[1].sourcePage);
  EXPECT_EQ(entries[2].title, "Two x");
  EXPECT_EQ(entries[2].bookmark, "nxpdf_page_1");
  // A negative /Count marks an item whose children are folded away.
  EXPECT_FALSE(entries[2].open);
  // The anchor sits on the second page, where the first entry points. The /Fit entry adds none.
  ASSERT_EQ((*pages)[1].bookmark_anchors.size(), 1u);
  EXPECT_EQ((*pages)[1].bookmark_anchors[0].title, "One");
  for (const char* warning : {"Clamping out-of-range PDF outline /C components",
                              "Ignoring a cycle or repeated object in the PDF /Outlines tree",
                              "PDF outline actions other than local /GoTo have no native Word bookmark target and were "
                              "retained as untargeted outline metadata"}) {
    EXPECT_EQ(std::count(document.warnings.begin(), document.warnings.end(), warning), 1) << warning;
  }
}

TEST(Metadata, InfoWinsAndXmpFillsTheRest) {
  static const std::string kXmp =
      "<?xpacket begin='' id='W5M0MpCehiHzreSzNTczkc9d'?>"
      "<x:xmpmeta xmlns:x='adobe:ns:meta/'><rdf:RDF xmlns:rdf='http://www.w3.org/1999/02/22-rdf-syntax-ns#'>"
      "<rdf:Description xmlns:dc='http://purl.org/dc/elements/1.1/' xmlns:xmp='http://ns.adobe.com/xap/1.0/'"
      " xmlns:pdf='http://ns.adobe.com/pdf/1.3/' pdf:Producer='Attr Producer'>"
      "<dc:title><rdf:Alt><rdf:li xml:lang='fr'>Titre</rdf:li><rdf:li xml:lang='x-default'>XMP Title</rdf:li>"
      "</rdf:Alt></dc:title>"
      "<dc:creator><rdf:Seq><rdf:li>Ann</rdf:li><rdf:li>Bob</rdf:li></rdf:Seq></dc:creator>"
      "<dc:language><rdf:Bag><rdf:li>x-default</rdf:li><rdf:li>en_gb</rdf:li></rdf:Bag></dc:language>"
      "<xmp:CreatorTool>\n  Tool &amp; Co\n</xmp:CreatorTool>"
      "<xmp:CreateDate>2023-07-15t10:20z</xmp:CreateDate><xmp:ModifyDate>15.07.2023</xmp:ModifyDate>"
      "</rdf:Description></rdf:RDF></x:xmpmeta><?xpacket end='w'?>";
  PdfWriter w;
  w.Object(1, "<< /Type /Catalog /Pages 2 0 R /Metadata 5 0 R >>");
  w.Object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
  w.Object(3, "<< /Type /Page /Parent 2 0 R >>");
  // The title and creation date are set in both sources, so the values here must win. The empty
  // author counts as not set and leaves the creator to the XMP.
  w.Object(4, "<< /Title (Info Title) /Author () /CreationDate (D:20230101120000Z00'00') >>");
  w.Stream(5, "/Type /Metadata /Subtype /XML", kXmp, true);
  test::SectionOptions section;
  // The Info dictionary is reached through the trailer and not the catalog, so the section is
  // written with its own options.
  section.trailer_extra = "/Info 4 0 R";
  w.EndRevision(section);
  auto opened = test::OpenTestDocument(w.Bytes());
  ASSERT_TRUE(opened) << opened.message();
  DocumentProperties properties = ReadDocumentMetadata(*opened);
  EXPECT_EQ(properties.title, "Info Title");
  // The items of the creator list are joined with a semicolon and a blank.
  EXPECT_EQ(properties.creator, "Ann; Bob");
  // The line breaks and blanks around the text are trimmed, and the entity is decoded to a plain
  // ampersand.
  EXPECT_EQ(properties.creator_tool, "Tool & Co");
  // The producer is given as an attribute of the description and not as a child element, and both
  // forms are read.
  EXPECT_EQ(properties.producer, "Attr Producer");
  // The x-default item names no language and is passed over. The next one, en_gb, is brought into
  // its usual form.
  EXPECT_EQ(properties.language, "en-GB");
  EXPECT_EQ(properties.creation_date, "2023-01-01T12:00:00Z");
  // The XMP date is written day first and refused, and with nothing in Info to replace it the
  // property stays empty.
  EXPECT_TRUE(properties.modification_date.empty());
  const std::vector<std::string> expected_warnings = {
      "XMP xmp:ModifyDate is not a valid W3CDTF date and was ignored"};
  EXPECT_EQ(opened->warnings, expected_warnings);
  // Cached: a second call adds nothing.
  EXPECT_EQ(ReadDocumentMetadata(*opened).title, "Info Title");
  EXPECT_EQ(opened->warnings.size(), 1u);
}

TEST(MetadataText, DatesTagsAndXmpDates) {
  struct DateCase {
    std::string in;
    // An unset value means that the date has to be refused.
    std::optional<std::string> out;
  };
  // Offsets after Z are zero offsets (ISO 32000-1, 7.9.4); "+HH'" is the
  // standard's own form.
  const std::vector<DateCase> dates = {
      {"D:20230101120000Z00'00'", "2023-01-01T12:00:00Z"},
      {"D:20230101120000Z00'00", "2023-01-01T12:00:00Z"},
      {"D:20230101120000Z00", "2023-01-01T12:00:00Z"},
      {"D:20230101120000Z01'00'", std::nullopt},
      {"D:20230101120000+01'", "2023-01-01T11:00:00Z"},
      {"D:20230101003000+01'00'", "2022-12-31T23:30:00Z"},
      {"D:20230101120000-05'30'", "2023-01-01T17:30:00Z"},
      {"D:20240229", "2024-02-29T00:00:00"},
      {"D:19000229", std::nullopt},
      {"D:99991231235959-01'00'", std::nullopt},
  };
  // A known offset is taken off the local time and the result ends in Z. 12:00 at +01 is 11:00,
  // 12:00 at -05'30' is 17:30, and half past midnight on 1 January at +01 falls in the year
  // before. A date without an offset gets no Z. The last row would move into the year 10000, which
  // four digits cannot hold.
  for (const DateCase& c : dates) EXPECT_EQ(PdfDateToW3cdtf(c.in), c.out) << c.in;
  EXPECT_EQ(NormalizeLanguageTag(" en_us "), "en-US");
  // The part of four letters is a script and gets one capital, the part of two letters is a region
  // and gets two.
  EXPECT_EQ(NormalizeLanguageTag("ZH-HANT-TW"), "zh-Hant-TW");
  // Two letters after a single-letter part belong to an extension and not to a region, so cc stays
  // in lower case.
  EXPECT_EQ(NormalizeLanguageTag("en-a-bbb-cc"), "en-a-bbb-cc");
  // The blank inside en US is an error, while the ones around en_us above were trimmed.
  for (const char* bad : {"e-US", "en--US", "-en", "en-", "1en", "en US"}) {
    EXPECT_FALSE(NormalizeLanguageTag(bad)) << bad;
  }
  // XMP dates are checked but not converted, so the offset and the fraction come back as they were
  // written.
  EXPECT_EQ(NormalizeXmpDate("2023-07-15T10:20:30.125+02:00"), "2023-07-15T10:20:30.125+02:00");
  // In turn: 2023 is no leap year, the offset lacks its colon, the fraction has no digits, and a
  // blank stands in place of the T.
  for (const char* bad : {"2023-02-29", "2023-07-15T10:20:30+0200", "2023-07-15T10:20:30.", "2023-07-15 10:20"}) {
    EXPECT_FALSE(NormalizeXmpDate(bad)) << bad;
  }
}

TEST(Xmp, ParserLimitsAndRefusals) {
  struct Case {
    std::string text;
    int code;
    std::string message;
  };
  std::string attributes;
  for (int i = 0; i < 257; ++i) attributes += " a" + std::to_string(i) + "='v'";
  std::string deep;
  // These elements are never closed, so the limit has to act while the tags are being read. A
  // parser that noticed the missing end tags first would report a malformed file instead of a
  // passed limit.
  for (int i = 0; i < 65; ++i) deep += "<e>";
  const std::vector<Case> cases = {
      {"<!DOCTYPE x [<!ENTITY e SYSTEM 'file:///etc/passwd'>]><x>&e;</x>", core::MalformedPdf,
       "XMP XML DTDs and declarations are not supported"},
      {"<a/><b/>", core::MalformedPdf, "XMP XML contains more than one document element"},
      {"<a" + attributes + "/>", core::LimitExceeded, "XMP XML element has too many attributes"},
      {deep, core::LimitExceeded, "XMP XML exceeds the maximum element depth"},
      {"<p:a/>", core::MalformedPdf, "XMP XML element uses an undeclared namespace prefix"},
      {"<a b='<'/>", core::MalformedPdf, "XMP XML contains invalid character data"},
      {"<a>&nbsp;</a>", core::MalformedPdf, "XMP XML contains an unsupported entity reference"},
      {"<!-- only -->", core::MalformedPdf, "XMP stream does not contain an XML document element"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text.substr(0, 40));
    auto parsed = ParseXmpXml(c.text, kMaxMetadataTextBytes);
    ASSERT_FALSE(parsed);
    EXPECT_EQ(parsed.code(), c.code);
    EXPECT_EQ(parsed.message(), c.message);
  }
  // Elements come back in document order, the root first. Its own text is joined around the child,
  // a + c, and the CDATA part is added as it stands, without decoding the entity in it.
  auto parsed = ParseXmpXml("<r xmlns='urn:d'>a<b xml:lang='en'/>c<![CDATA[&amp;]]></r>", 1000);
  ASSERT_TRUE(parsed) << parsed.message();
  EXPECT_EQ((*parsed)[0].namespace_name, "urn:d");
  EXPECT_EQ((*parsed)[0].text, "ac&amp;");
  // The xml prefix is bound by the XML namespaces standard, so it resolves without a declaration.
  EXPECT_EQ((*parsed)[1].attributes[0].namespace_name, "http://www.w3.org/XML/1998/namespace");
  // UTF-16LE without a byte order mark is recognised by its first characters.
  const std::string utf16("<\0?\0x\0?\0>\0<\0r\0/\0>\0", 18);
  auto decoded = DecodeXmpText(utf16, 100);
  ASSERT_TRUE(decoded) << decoded.message();
  EXPECT_EQ(*decoded, "<?x?><r/>");
  // The first is an overlong form of the zero character, the second a lone surrogate. The third is
  // valid UTF-8, but XML does not allow the zero character.
  for (const std::string& bad : {std::string("\xC0\x80"), std::string("\xED\xA0\x80"), std::string("a\0b", 3)}) {
    EXPECT_EQ(DecodeXmpText(bad, 100).message(), "XMP stream has an invalid XML character encoding");
  }
}

// Eight pages share one content stream: each page on its own is within the
// limit, all of them together are not.
TEST(ReadPages, PageInputsTogetherStayWithinTheMemoryLimitAndPollCancel) {
  PdfWriter w;
  w.Object(1, "<< /Type /Catalog /Pages 2 0 R >>");
  std::string kids;
  for (int n = 3; n <= 10; ++n) kids += std::to_string(n) + " 0 R ";
  w.Object(2, "<< /Type /Pages /Kids [" + kids + "] /Count 8 >>");
  for (int n = 3; n <= 10; ++n) w.Object(n, "<< /Type /Page /Parent 2 0 R /Contents 11 0 R >>");
  // One use is 300000 bytes, and eight pages come to 2400000. That lies between the limits of
  // 1000000 and 3000000 used below, so the sum decides and not the size of a single page.
  w.Stream(11, "", std::string(300000, ' '), true);
  w.EndRevision();
  {
    auto opened = test::OpenTestDocument(w.Bytes(), 1000000);
    ASSERT_TRUE(opened);
    auto pages = opened->ReadPages();
    ASSERT_FALSE(pages);
    EXPECT_EQ(pages.code(), core::LimitExceeded);
    EXPECT_EQ(pages.message(), "PDF page contents and resources exceed the configured memory limit");
  }
  {
    auto opened = test::OpenTestDocument(w.Bytes(), 3000000);
    ASSERT_TRUE(opened);
    auto pages = opened->ReadPages();
    ASSERT_TRUE(pages) << pages.message();
    EXPECT_EQ(pages->size(), 8u);
  }
  {
    // This limit has just been shown to be enough for all the pages, so the failure can come from
    // nothing but the flag.
    auto opened = test::OpenTestDocument(w.Bytes(), 3000000);
    std::atomic<bool> cancel{true};
    // The document keeps a pointer, so the flag has to live until ReadPages has returned. It is
    // already set when reading starts.
    opened->cancel_flag = &cancel;
    auto pages = opened->ReadPages();
    ASSERT_FALSE(pages);
    EXPECT_EQ(pages.code(), core::Cancelled);
  }
}

TEST(StructureOrder, TheElementLimitWarnsOncePerDocument) {
  // The index is one short of full; a /K array of two more elements stops
  // inside the array, which used to end the walk without a word.
  PdfWriter w;
  w.Object(1, "<< /Type /Catalog /Pages 2 0 R >>");
  w.Object(2, "<< /Type /Pages /Kids [] /Count 0 >>");
  w.Object(3, "<< /S /P >>");
  w.Object(4, "<< /S /P >>");
  w.Object(5, "<< /S /P >>");
  Document document = test::EndAndOpen(w);
  // This leaves exactly one slot free. The keys start at 1000, so they cannot collide with objects
  // 3 to 5.
  for (std::uint32_t n = 0; n + 1 < kMaxStructureElements; ++n) document.structure_element_order.emplace(1000 + n, n + 1);
  // One walk serves both calls below, so whatever it remembers after the first still holds for the
  // second.
  StructureOrderWalk walk;
  walk.document = &document;
  // Object 3 takes the last slot, and object 4 meets the limit in the middle of the array.
  PdfArray k{Object::MakeReference(3, 0), Object::MakeReference(4, 0)};
  OrderStructureElements(walk, Object::MakeArray(k), 0);
  // A second attempt past the limit must leave the map as it is and add no further warning.
  OrderStructureElements(walk, Object::MakeReference(5, 0), 0);
  EXPECT_EQ(document.structure_element_order.size(), kMaxStructureElements);
  EXPECT_TRUE(document.structure_element_order.contains(3));
  EXPECT_FALSE(document.structure_element_order.contains(4));
  const std::vector<std::string> expected = {"Ignoring PDF structure elements beyond the traversal limit"};
  EXPECT_EQ(document.warnings, expected);
}

// Files written by qpdf with object streams keep their trailer only in a
// cross-reference stream; damaged, they are rebuilt from the scan.
TEST(Repair, RebuildsObjectStreamFilesFromTheirXrefStreamTrailer) {
  // The command runs through the shell, and a status other than zero means that qpdf was not
  // found. The test is then skipped and not failed.
  if (std::system("command -v qpdf > /dev/null 2>&1") != 0) GTEST_SKIP() << "qpdf is not installed";
  // The process number in the name keeps test runs at the same time out of each other's folder.
  const std::filesystem::path dir = std::filesystem::temp_directory_path() /
                                    ("nxpdf-repair-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  const std::vector<std::uint8_t> source = test::MakeSimplePdf(5);
  {
    std::ofstream out(dir / "in.pdf", std::ios::binary);
    out.write(reinterpret_cast<const char*>(source.data()), static_cast<std::streamsize>(source.size()));
  }
  const std::string command = "qpdf --object-streams=generate " + (dir / "in.pdf").string() + " " +
                              (dir / "os.pdf").string();
  ASSERT_EQ(std::system(command.c_str()), 0);
  std::ifstream in(dir / "os.pdf", std::ios::binary);
  std::string good((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // The whole file is in memory by now, so the folder can go before the checks that may end the
  // test.
  std::filesystem::remove_all(dir);
  ASSERT_EQ(good.find("trailer"), std::string::npos);  // the precondition of the fault

  std::string wrong_startxref = good;
  // The last startxref is the one to change, since a PDF may contain more than one.
  const std::size_t at = wrong_startxref.rfind("startxref");
  // Everything from there to the end is replaced, so offset 17 is the place where a reader is sent
  // for the cross-reference data.
  wrong_startxref.replace(at, std::string::npos, "startxref\n17\n%%EOF\n");
  // This cuts off the final startxref and one byte before it, so the file ends without a pointer
  // to its cross-reference data.
  std::string truncated = good.substr(0, good.rfind("startxref") - 1);
  for (const std::string& damaged : {wrong_startxref, truncated}) {
    auto opened = test::OpenTestDocument(test::ToBytes(damaged));
    ASSERT_TRUE(opened) << opened.message();
    auto pages = opened->ReadPages();
    ASSERT_TRUE(pages) << pages.message();
    EXPECT_EQ(pages->size(), 5u);
    // The rebuild has to be reported first, ahead of whatever reading the pages may add.
    EXPECT_EQ(opened->warnings.front(), "The PDF cross-reference data was invalid and was rebuilt by scanning objects");
  }
}

}  // namespace
}  // namespace nxpdf::pdf
