// The annotation loop of page assembly: which annotations are kept (flags,
// optional content), NoZoom and NoRotate, normal appearances painted as
// Form XObjects over the page in both page-reading modes, and the per-page
// budgets.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "pdf/annotation_loop.h"
#include "pdf/document.h"
#include "support/document_fixture.h"
#include "support/pdf_writer.h"

namespace nxpdf::pdf {
namespace {

using test::PdfWriter;

std::string Text(const std::vector<std::uint8_t>& bytes) { return std::string(bytes.begin(), bytes.end()); }

std::size_t Count(const std::vector<std::string>& warnings, const std::string& text) {
  return static_cast<std::size_t>(std::count(warnings.begin(), warnings.end(), text));
}

// Pages of 200 x 100 points (object 3 onwards); `pages` holds each page's
// extra entries. Objects 20 and 22 are appearance forms with boxes of
// 10 x 20 and 20 x 30 points, 21 one with an empty box, 23 one of 400
// bytes; 30 is a content
// stream, 40 the number 2 and 41 an optional content group that is off;
// 24 is an appearance that only marks its content. `catalog` adds entries
// to the catalog.
Document Pages(const std::vector<std::string>& pages, std::uint64_t limit = test::kTestStreamLimit,
               const std::string& catalog = "") {
  PdfWriter w;
  w.Object(1, "<< /Type /Catalog /Pages 2 0 R /OCProperties << /OCGs [41 0 R] /D << /OFF [41 0 R] >> >> " +
                  catalog + " >>");
  std::string kids;
  for (std::size_t i = 0; i < pages.size(); ++i) kids += std::to_string(3 + i) + " 0 R ";
  w.Object(2, "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(pages.size()) + " >>");
  for (std::size_t i = 0; i < pages.size(); ++i) {
    w.Object(static_cast<std::uint32_t>(3 + i),
             "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 100] " + pages[i] + " >>");
  }
  w.Stream(20, "/Type /XObject /Subtype /Form /BBox [0 0 10 20]", "0 0 1 rg 0 0 10 20 re f");
  w.Stream(21, "/Type /XObject /Subtype /Form /BBox [0 0 0 20]", "0 0 10 20 re f");
  w.Stream(22, "/Type /XObject /Subtype /Form /BBox [0 0 20 30]", "0 0 20 30 re f");
  w.Stream(23, "/Type /XObject /Subtype /Form /BBox [0 0 10 20]", "%" + std::string(399, 'x'));
  w.Stream(24, "/Type /XObject /Subtype /Form /BBox [0 0 50 20]", "/Tx BMC q Q EMC");
  w.Stream(30, "", "0 0 m S");
  w.Object(40, "2");
  w.Object(41, "<< /Type /OCG /Name (layer) >>");
  w.EndRevision();
  core::Result<Document> opened = test::OpenTestDocument(w.Bytes(), limit);
  if (!opened) {
    ADD_FAILURE() << opened.message();
    return Document({}, limit);
  }
  return std::move(opened.value());
}

// A text field with a value: one text item when the widget is kept.
std::string Field(const std::string& extra, const std::string& rect = "[10 10 60 30]") {
  return "<< /Subtype /Widget /FT /Tx /V (kept) /Rect " + rect + " " + extra + " >>";
}

TEST(AnnotationLoop, FlagsOptionalContentAndInvisible) {
  struct Case {
    std::string annotation;
    bool kept;
  };
  const std::vector<Case> cases = {
      {Field("/F 4"), true},                         // Print
      {Field("/F 2"), false},                        // Hidden
      {Field("/F 32"), false},                       // NoView
      {Field("/F 1"), true},                         // Invisible: Widget is a standard type
      {Field("/F 6"), false},                        // Hidden with Print
      {Field("/F -1"), true},                        // unusable: flags 0
      {Field("/F 2.5"), true},                       // unusable: flags 0
      {Field("/F 4294967296"), true},                // beyond 32 bits: flags 0
      {Field("/F 40 0 R"), false},                   // a reference to Hidden
      {Field("/OC 41 0 R"), false},                  // a layer that is off
      {Field("/OC << /Type /OCMD /VE [/Not null] >>"), true},  // invalid: stays visible
      {"<< /FT /Tx /V (kept) /Rect [10 10 60 30] >>", false},  // no /Subtype
  };
  for (const Case& c : cases) {
    Document document = Pages({"/Annots [" + c.annotation + "]"});
    auto pages = document.ReadPages();
    ASSERT_TRUE(pages) << pages.message();
    EXPECT_EQ((*pages)[0].text_items.size(), c.kept ? 1u : 0u) << c.annotation;
  }
}

TEST(AnnotationLoop, InvisibleHidesOnlyUnknownSubtypes) {
  // The unknown subtype's appearance is the only thing it produces, so a
  // visual counts as kept.
  Document document = Pages({"/Annots [<< /Subtype /Custom /F 1 /Rect [0 0 10 20] /AP << /N 20 0 R >> >> "
                             "<< /Subtype /Custom /F 0 /Rect [0 0 10 20] /AP << /N 20 0 R >> >> "
                             "<< /Subtype /Popup /F 1 /Rect [0 0 10 20] /AP << /N 20 0 R >> >>]"});
  auto pages = document.ReadPages();
  ASSERT_TRUE(pages) << pages.message();
  ASSERT_EQ((*pages)[0].content_streams.size(), 2u);
  // The visual numbers follow the kept annotations, not the /Annots index.
  EXPECT_EQ(Text((*pages)[0].content_streams[0]), "q 1 0 0 1 0 0 cm /NXPDFAnnotationVisual0 Do Q");
  EXPECT_EQ(Text((*pages)[0].content_streams[1]), "q 1 0 0 1 0 0 cm /NXPDFAnnotationVisual1 Do Q");
}

TEST(AnnotationLoop, FlagAndNoZoomWarningsKeepTheirScope) {
  const std::string bad = Field("/F -1") + Field("/F 2.5");
  const std::string zoom = Field("/F 8") + Field("/F 12");
  Document document = Pages({"/Annots [" + bad + zoom + "]", "/Annots [" + bad + zoom + "]"});
  auto pages = document.ReadPages();
  ASSERT_TRUE(pages) << pages.message();
  EXPECT_EQ(Count(document.warnings, "Ignoring an invalid PDF annotation /F flags value"), 2u);  // once per page
  EXPECT_EQ(Count(document.warnings,
                  "PDF annotation NoZoom cannot be preserved by Word; its 100% page size was retained"),
            1u);  // once per document
  EXPECT_EQ((*pages)[0].text_items.size(), 4u);
  EXPECT_EQ((*pages)[1].text_items.size(), 4u);
}

TEST(AnnotationLoop, AppearanceMatrixMapsTheBoxOntoRect) {
  struct Case {
    std::string annotation;
    std::string snippet;  // empty: no visual
  };
  const std::vector<Case> cases = {
      // BBox 10 x 20 onto [50 40 70 80]: scale 2, 2, then move to (50, 40).
      {"<< /Subtype /Square /Rect [70 80 50 40] /AP << /N 20 0 R >> >>",
       "q 2 0 0 2 50 40 cm /NXPDFAnnotationVisual0 Do Q"},
      // A state dictionary selects /AS.
      {"<< /Subtype /Square /Rect [0 0 5 5] /AS /On /AP << /N << /On 20 0 R /Off 22 0 R >> >> >>",
       "q 0.5 0 0 0.25 0 0 cm /NXPDFAnnotationVisual0 Do Q"},
      {"<< /Subtype /Square /Rect [0 0 5 5] /AP << /N << /On 20 0 R >> >> >>", ""},             // no /AS
      {"<< /Subtype /Square /Rect [0 0 5 5] /AS /Yes /AP << /N << /On 20 0 R >> >> >>", ""},  // missing state
      {"<< /Subtype /Square /Rect [0 0 5 5] /AP << /N 21 0 R >> >>", ""},                      // empty BBox
      {"<< /Subtype /Square /Rect [0 0 5 0] /AP << /N 20 0 R >> >>", ""},                      // empty Rect
      {"<< /Subtype /Square /Rect [0 0 5] /AP << /N 20 0 R >> >>", ""},
      {"<< /Subtype /Square /Rect [0 0 5 5] /AP << /N 5 >> >>", ""},
      {"<< /Subtype /Square /Rect [0 0 5 5] /AP 7 >>", ""},
  };
  for (const Case& c : cases) {
    Document document = Pages({"/Annots [" + c.annotation + "]"});
    auto pages = document.ReadPages();
    ASSERT_TRUE(pages) << pages.message();
    const PageInput& page = (*pages)[0];
    if (c.snippet.empty()) {
      EXPECT_TRUE(page.content_streams.empty()) << c.annotation;
      EXPECT_TRUE(page.resources.forms.empty()) << c.annotation;
    } else {
      ASSERT_EQ(page.content_streams.size(), 1u) << c.annotation;
      EXPECT_EQ(Text(page.content_streams[0]), c.snippet);
      ASSERT_TRUE(page.resources.forms.contains("NXPDFAnnotationVisual0"));
    }
    EXPECT_TRUE(document.warnings.empty()) << c.annotation << ": " << document.warnings.front();
  }
}

// A form that asks for its appearances to be built: a widget whose stream
// paints nothing shows its value as a widget without one does; one that
// paints keeps its appearance.
TEST(AnnotationLoop, EmptyWidgetAppearanceOfAFormThatNeedsAppearances) {
  struct Case {
    const char* catalog;
    const char* appearance;
    std::size_t snippets, texts;
  };
  const Case cases[] = {
      {"/AcroForm << /NeedAppearances true >>", "24 0 R", 0, 1},
      {"/AcroForm << /NeedAppearances true >>", "20 0 R", 1, 0},
      {"/AcroForm << /NeedAppearances false >>", "24 0 R", 1, 0},
      {"/AcroForm << /NeedAppearances 1 >>", "24 0 R", 1, 0},
      {"", "24 0 R", 1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.catalog) + " " + c.appearance);
    Document document = Pages({"/Annots [" + Field(std::string("/AP << /N ") + c.appearance + " >>") + "]"},
                              test::kTestStreamLimit, c.catalog);
    auto pages = document.ReadPages();
    ASSERT_TRUE(pages) << pages.message();
    EXPECT_EQ((*pages)[0].annotation_streams, c.snippets);
    ASSERT_EQ((*pages)[0].text_items.size(), c.texts);
    if (c.texts != 0) {
      EXPECT_EQ((*pages)[0].text_items[0].text, "kept");
    }
  }
}

TEST(AnnotationLoop, WidgetWithAppearanceIsPaintedNotRebuilt) {
  Document document = Pages({"/Annots [" + Field("/AP << /N 20 0 R >>") + Field("") + "]"});
  auto pages = document.ReadPages();
  ASSERT_TRUE(pages) << pages.message();
  EXPECT_EQ((*pages)[0].content_streams.size(), 1u);
  EXPECT_EQ((*pages)[0].text_items.size(), 1u);  // only the widget without an appearance
}

// Visuals follow the page's own content and keep clear of its names, the
// same way whether the content is read at once or deferred; a page without
// resources still gets them.
TEST(AnnotationLoop, VisualsAreRegisteredAfterTheContentInBothModes) {
  const std::string annots = "/Annots [<< /Subtype /Stamp /Rect [0 0 10 20] /AP << /N 20 0 R >> >> "
                             "<< /Subtype /Stamp /Rect [0 0 20 30] /AP << /N 22 0 R >> >>]";
  const std::string own = "/Contents 30 0 R /Resources << /XObject << /NXPDFAnnotationVisual0 22 0 R >> >> ";
  const std::string snippet = "q 1 0 0 1 0 0 cm /NXPDFAnnotationVisual";
  for (const PageContentReading mode : {PageContentReading::kNow, PageContentReading::kDeferred}) {
    Document document = Pages({own + annots, annots});
    auto pages = document.ReadPages(mode);
    ASSERT_TRUE(pages) << pages.message();
    for (std::size_t p = 0; p < 2; ++p) {
      PageInput& input = (*pages)[p];
      if (mode == PageContentReading::kDeferred) {
        EXPECT_TRUE(input.content_streams.empty());
        ASSERT_TRUE(document.LoadPageContent(p, input));
        ASSERT_TRUE(document.LoadPageContent(p, input));  // again: the same result
      }
      std::vector<std::string> streams;
      for (const auto& stream : input.content_streams) streams.push_back(Text(stream));
      const std::string first = p == 0 ? "NXPDFAnnotationVisual0_" : "NXPDFAnnotationVisual0";
      if (p == 0) {
        EXPECT_EQ(streams, (std::vector<std::string>{"0 0 m S", snippet + "0_ Do Q", snippet + "1 Do Q"}));
      } else {
        EXPECT_EQ(streams, (std::vector<std::string>{snippet + "0 Do Q", snippet + "1 Do Q"}));
      }
      EXPECT_EQ(input.annotation_streams, 2u);  // the two snippets, however often loaded
      ASSERT_EQ(input.resources.forms.size(), p == 0 ? 3u : 2u);
      EXPECT_EQ(input.resources.forms.at(first)->content.size(), 23u);                    // object 20
      EXPECT_EQ(input.resources.forms.at("NXPDFAnnotationVisual1")->content.size(), 14u);  // object 22
    }
  }
}

TEST(AnnotationLoop, NoRotateTurnsAboutTheUpperLeftOfRect) {
  // Rotate 90 on a 200 x 100 box: page matrix 0 -1 1 0 0 200, an upright
  // page of 100 x 200. /Rect [20 30 40 60] has its upper left at (20, 60).
  // Turned back by 90 degrees about it, BBox 20 x 30 (matrix 1 0 0 1 20 30)
  // becomes 0 1 -1 0 50 60; the field stays 20 wide and 30 high with its
  // upper left where the page rotation puts (20, 60): (60, 20).
  const std::string rect = "[20 30 40 60]";
  Document document = Pages({"/Rotate 90 /Annots [<< /Subtype /Stamp /F 16 /Rect " + rect +
                                 " /AP << /N 22 0 R >> >> " + Field("/F 16", rect) + Field("", rect) +
                                 "<< /Subtype /Stamp /F 16 /Rect [0 0 0 5] >>]",
                             "/Annots [" + Field("/F 16", "7") + "]"});
  auto pages = document.ReadPages();
  ASSERT_TRUE(pages) << pages.message();
  const PageInput& page = (*pages)[0];
  ASSERT_EQ(page.content_streams.size(), 1u);
  EXPECT_EQ(Text(page.content_streams[0]), "q 0 1 -1 0 50 60 cm /NXPDFAnnotationVisual0 Do Q");
  ASSERT_EQ(page.text_items.size(), 2u);
  const auto box = [](const AnnotationTextItem& item) {
    return std::array<double, 4>{item.x, item.y, item.width, item.height};
  };
  EXPECT_EQ(box(page.text_items[0]), (std::array<double, 4>{60, 20, 20, 30}));
  // Without NoRotate the field turns with the page.
  EXPECT_EQ(box(page.text_items[1]), (std::array<double, 4>{30, 20, 30, 20}));
  EXPECT_EQ(Count(document.warnings, "Ignoring PDF annotation NoRotate with an invalid /Rect"), 1u);
  // On an unrotated page NoRotate changes nothing and /Rect is not checked.
  EXPECT_EQ((*pages)[1].text_items.size(), 0u);
}

TEST(AnnotationLoop, AppearanceBytesStayWithinTheLimitPerPage) {
  // A limit of 600 bytes takes the first 400-byte appearance of a page, not
  // the second; each page warns once and starts afresh.
  const std::string stamp = "<< /Subtype /Stamp /Rect [0 0 10 20] /AP << /N 23 0 R >> >> ";
  const std::string three = "/Annots [" + stamp + stamp + stamp + "]";
  Document document = Pages({three, three}, 600);
  auto pages = document.ReadPages();
  ASSERT_TRUE(pages) << pages.message();
  EXPECT_EQ((*pages)[0].content_streams.size(), 1u);
  EXPECT_EQ((*pages)[1].content_streams.size(), 1u);
  EXPECT_EQ(Count(document.warnings, "Ignoring annotation appearance streams beyond the per-page limit"), 2u);
}

TEST(AnnotationLoop, AnnotationCountIsCappedPerPage) {
  std::string annots = "/Annots [";
  for (int i = 0; i < 100001; ++i) annots += "1 ";
  Document document = Pages({annots + "]"});
  auto pages = document.ReadPages();
  ASSERT_TRUE(pages) << pages.message();
  EXPECT_EQ(Count(document.warnings, "Ignoring PDF annotations beyond the per-page limit"), 1u);
}

TEST(AnnotationGeometry, LimitFollowsTheDecodedStreamLimit) {
  struct Case {
    std::uint64_t stream_limit, points;
  };
  for (const Case c : {Case{0, 1}, Case{20, 1}, Case{31, 1}, Case{32, 2}, Case{1600, 100},
                       Case{15999999, 999999}, Case{16000000, 1000000}, Case{1ull << 40, 1000000}}) {
    EXPECT_EQ(AnnotationGeometryLimit(c.stream_limit), c.points) << c.stream_limit;
  }
}

TEST(AnnotationGeometry, ReservationsRefuseWhatIsLeftAndWarnOnce) {
  Document document({}, 20);
  AnnotationGeometryBudget budget{AnnotationGeometryLimit(20), 0, false};
  EXPECT_FALSE(ReserveAnnotationGeometry(document, budget, 2));  // a limit of 20 bytes gives 1 point
  EXPECT_TRUE(ReserveAnnotationGeometry(document, budget, 1));
  EXPECT_FALSE(ReserveAnnotationGeometry(document, budget, 1));
  EXPECT_EQ(budget.used, 1u);
  EXPECT_EQ(document.warnings, std::vector<std::string>{"Ignoring annotation geometry beyond the per-page limit"});
  AnnotationGeometryBudget wide{10, 3, false};
  EXPECT_FALSE(ReserveAnnotationGeometry(document, wide, 8));  // 7 left
  EXPECT_TRUE(ReserveAnnotationGeometry(document, wide, 6));
  EXPECT_EQ(wide.used, 9u);
}

TEST(AnnotationLoop, ReadNumberArrayIsBoundedAndStrict) {
  PdfWriter w;
  w.Object(1, "<< /Type /Catalog >>");
  w.Object(2, "<< /Good [0 0 100 50] /Null [0 0 100 null] /Ref [1 4 0 R] /Empty [] /Name /X /Long [1 2 3] >>");
  w.Object(4, "2.5");
  w.EndRevision();
  auto opened = test::OpenTestDocument(w.Bytes(), 16);  // room for 2 numbers
  ASSERT_TRUE(opened) << opened.message();
  auto dictionary = test::LoadTestObject(*opened, 2);
  ASSERT_TRUE(dictionary);
  const PdfDictionary& d = *AsPdfDictionary(*dictionary);
  EXPECT_EQ(ReadNumberArray(*opened, d, "Ref"), (std::vector<double>{1, 2.5}));
  EXPECT_EQ(ReadNumberArray(*opened, d, "Empty"), std::vector<double>{});
  for (const char* key : {"Good", "Null", "Name", "Long", "Missing"}) {
    EXPECT_FALSE(ReadNumberArray(*opened, d, key)) << key;  // Good and Long: more than limit / 8 numbers
  }
  auto roomy = test::OpenTestDocument(w.Bytes());
  ASSERT_TRUE(roomy);
  auto again = test::LoadTestObject(*roomy, 2);
  EXPECT_EQ(ReadNumberArray(*roomy, *AsPdfDictionary(*again), "Good"), (std::vector<double>{0, 0, 100, 50}));
}

}  // namespace
}  // namespace nxpdf::pdf
