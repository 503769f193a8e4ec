// One-page fixture documents for annotation tests: a page of 200 x 100
// points (so a PDF point (x, y) lands at (x, 100 - y) in top-left page
// space) whose /Annots holds the given entries.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "pdf/document.h"
#include "support/document_fixture.h"
#include "support/pdf_writer.h"

namespace nxpdf::test {

struct AnnotationPageObjects {
  std::vector<std::pair<std::uint32_t, std::string>> objects;  // numbered from 10 on
  struct StreamObject {
    std::uint32_t number;
    std::string dictionary;  // entries besides /Length
    std::string data;
  };
  std::vector<StreamObject> streams;
};

// Pages of 200 x 100 points, one per entry of `pages` (each the text inside
// its /Annots array).
inline pdf::Document AnnotationPages(const std::vector<std::string>& pages, const AnnotationPageObjects& extra = {},
                                     std::uint64_t limit = kTestStreamLimit) {
  PdfWriter w;
  w.Object(1, "<< /Type /Catalog /Pages 2 0 R >>");
  std::string kids;
  for (std::size_t i = 0; i < pages.size(); ++i) kids += std::to_string(3 + i) + " 0 R ";
  w.Object(2, "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(pages.size()) + " >>");
  for (std::size_t i = 0; i < pages.size(); ++i) {
    w.Object(static_cast<std::uint32_t>(3 + i),
             "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 100] /Annots [" + pages[i] + "] >>");
  }
  for (const auto& [number, body] : extra.objects) w.Object(number, body);
  for (const auto& stream : extra.streams) w.Stream(stream.number, stream.dictionary, stream.data);
  w.EndRevision();
  core::Result<pdf::Document> opened = OpenTestDocument(w.Bytes(), limit);
  if (!opened) {
    ADD_FAILURE() << opened.message();
    return pdf::Document({}, limit);
  }
  return std::move(opened.value());
}

// The page inputs of `document`; a failure fails the calling test and gives
// one default page.
inline std::vector<pdf::PageInput> ReadAnnotationPages(pdf::Document& document) {
  core::Result<std::vector<pdf::PageInput>> pages = document.ReadPages();
  if (!pages) {
    ADD_FAILURE() << pages.message();
    std::vector<pdf::PageInput> fallback;
    fallback.emplace_back();
    return fallback;
  }
  return std::move(*pages);
}

using AnnotationPoints = std::vector<std::array<double, 2>>;

// Points of a shape or subpath against hand-worked ones, to 0.001 point.
inline void ExpectPoints(const AnnotationPoints& actual, const AnnotationPoints& expected, const std::string& where) {
  ASSERT_EQ(actual.size(), expected.size()) << where;
  for (std::size_t i = 0; i < expected.size(); ++i) {
    EXPECT_NEAR(actual[i][0], expected[i][0], 1e-3) << where << " point " << i;
    EXPECT_NEAR(actual[i][1], expected[i][1], 1e-3) << where << " point " << i;
  }
}

}  // namespace nxpdf::test
