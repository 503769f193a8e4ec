// Fixture documents for the resource reader tests: a one-page file around
// the objects a test gives (bodies as raw PDF text, streams with their
// dictionary entries and data).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "support/document_fixture.h"

namespace nxpdf::test {

struct FixtureObject {
  std::uint32_t number = 0;
  std::string body;              // a plain object when `stream` is false
  bool stream = false;
  std::string stream_data;       // the stream's data; `body` holds its dictionary entries
};

inline FixtureObject Plain(std::uint32_t number, std::string body) { return {number, std::move(body), false, {}}; }
inline FixtureObject StreamObject(std::uint32_t number, std::string entries, std::string data) {
  return {number, std::move(entries), true, std::move(data)};
}

// Objects 1 to 3 are the catalog, the page tree and one page; tests number
// their objects from 4.
inline pdf::Document OpenResourceFixture(const std::vector<FixtureObject>& objects,
                                         std::uint64_t limit = kTestStreamLimit,
                                         std::string page_extra = "") {
  PdfWriter writer;
  writer.Object(1, "<< /Type /Catalog /Pages 2 0 R >>");
  writer.Object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
  writer.Object(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] " + page_extra + " >>");
  for (const FixtureObject& object : objects) {
    if (object.stream) {
      writer.Stream(object.number, object.body, object.stream_data);
    } else {
      writer.Object(object.number, object.body);
    }
  }
  writer.EndRevision();
  core::Result<pdf::Document> opened = OpenTestDocument(writer.Bytes(), limit);
  if (!opened) {
    ADD_FAILURE() << "fixture does not open: " << opened.message();
    return pdf::Document({}, limit);
  }
  return std::move(opened.value());
}

inline pdf::Object Ref(std::uint32_t number) {
  pdf::Object reference;
  reference.storage().emplace<pdf::kPdfReference>(pdf::ObjectReference{number, 0});
  return reference;
}

}  // namespace nxpdf::test
