// Shapes built from polylines in PDF space: one reservation for all their
// points, the mapping into top-left page space, the dash source, mapped
// quads and optional numbers.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pdf/annotation_shapes.h"
#include "pdf/document.h"
#include "support/document_fixture.h"
#include "support/pdf_writer.h"

namespace nxpdf::pdf {
namespace {

using test::PdfWriter;

Document Fixture() {
  PdfWriter w;
  w.Object(1, "<< /Type /Catalog >>");
  w.Object(10, "<< /BS << /S /D /D [2 1] >> /LL 2.5 /LLE 3 /LLO (x) /LLX 99 0 R /LLY 11 0 R >>");
  w.Object(11, "-4");
  return test::EndAndOpen(w);
}

const PdfDictionary& Annotation10(Document& document) {
  return *AsPdfDictionary(*test::LoadTestObject(document, 10));
}

TEST(AnnotationShapes, AllPolylinesAreReservedAtOnce) {
  Document document = Fixture();
  const PdfDictionary& dictionary = Annotation10(document);
  PageInput page;
  page.height = 100;
  AnnotationPageState state;
  state.geometry.limit = 6;
  Annotation annotation{&dictionary, nullptr, 0, "PolyLine", 0, std::nullopt, false};
  AnnotationStrokeShapes shapes{document, page, state, annotation, {1, 2, 3}, 0.5, 2.0};
  const std::vector<std::vector<PagePoint>> polylines{{{0, 0}, {1, 1}, {2, 0}}, {{5, 5}, {6, 6}, {7, 5}, {8, 6}}};
  EXPECT_FALSE(shapes.AddAnnotationStrokeShape(AnnotationShapeKind::kPolyLine, polylines, std::nullopt,
                                               false));  // 7 points, 6 left
  EXPECT_TRUE(page.shapes.empty());
  EXPECT_EQ(state.geometry.used, 0u);
  EXPECT_FALSE(shapes.AddAnnotationStrokeShape(AnnotationShapeKind::kPolyLine, {}, std::nullopt, false));
  EXPECT_FALSE(shapes.AddAnnotationStrokeShape(AnnotationShapeKind::kPolyLine, {{}, {}}, std::nullopt, false));

  state.geometry.limit = 7;
  EXPECT_TRUE(shapes.AddAnnotationStrokeShape(AnnotationShapeKind::kPolyLine, polylines, std::nullopt, true));
  shapes.AddAnnotationPathsShape(AnnotationShapeKind::kPolygon, {{{0, 0}, {4, 4}}},
                                 RgbTriple{9, 9, 9});  // budget spent
  ASSERT_EQ(page.shapes.size(), 1u);
  const AnnotationShape& shape = page.shapes[0];
  EXPECT_EQ(shape.kind, AnnotationShapeKind::kPolyLine);
  EXPECT_EQ(shape.subpaths, (std::vector<std::vector<PagePoint>>{{{0, 100}, {1, 99}, {2, 100}},
                                                                {{5, 95}, {6, 94}, {7, 95}, {8, 94}}}));
  EXPECT_EQ(shape.stroke_color, (RgbTriple{1, 2, 3}));
  EXPECT_EQ(shape.opacity, 0.5);
  EXPECT_EQ(shape.line_width, 2.0);
  EXPECT_TRUE(shape.dash_array.empty());  // solid only
  EXPECT_FALSE(shape.fill_color);

  state.geometry.limit = 100;
  shapes.AddAnnotationPathsShape(AnnotationShapeKind::kPolygon, {{{0, 0}, {4, 4}}}, RgbTriple{9, 9, 9});
  ASSERT_EQ(page.shapes.size(), 2u);
  EXPECT_EQ(page.shapes[1].dash_array, (std::vector<double>{2, 1}));
  EXPECT_EQ(page.shapes[1].fill_color, (RgbTriple{9, 9, 9}));
  EXPECT_EQ(document.warnings, std::vector<std::string>{"Ignoring annotation geometry beyond the per-page limit"});
}

TEST(AnnotationShapes, MappedQuadsNeedAnArea) {
  Document document = Fixture();
  PageInput page;
  page.height = 100;
  Annotation annotation{&Annotation10(document), nullptr, 0, "Redact", 0, std::nullopt, false};
  std::vector<std::vector<PagePoint>> polylines;
  AddMappedQuad(page, annotation, {{{5, 0}, {5, 10}, {5, 20}, {5, 30}}}, polylines);  // one x
  AddMappedQuad(page, annotation, {{{0, 0}, {10, 0}, {20, 0}, {30, 0}}}, polylines);  // one y
  AddMappedQuad(page, annotation, {{{0, 10}, {10, 10}, {0, 0}, {10, 0}}}, polylines);
  EXPECT_EQ(polylines, (std::vector<std::vector<PagePoint>>{{{0, 90}, {10, 90}, {0, 100}, {10, 100}}}));
}

TEST(AnnotationShapes, OptionalNumbers) {
  Document document = Fixture();
  const PdfDictionary& dictionary = Annotation10(document);
  EXPECT_EQ(ReadOptionalNumber(document, dictionary, "LL", 0), 2.5);
  EXPECT_EQ(ReadOptionalNumber(document, dictionary, "LLE", 0), 3.0);
  EXPECT_EQ(ReadOptionalNumber(document, dictionary, "LLO", 7), 7.0);   // a string
  EXPECT_EQ(ReadOptionalNumber(document, dictionary, "LLX", 7), 7.0);   // unresolvable
  EXPECT_EQ(ReadOptionalNumber(document, dictionary, "LLY", 7), -4.0);  // through a reference
  EXPECT_EQ(ReadOptionalNumber(document, dictionary, "None", 7), 7.0);
}

}  // namespace
}  // namespace nxpdf::pdf
