// Opening fixture documents in tests, and reaching the loader's private
// steps (the chain alone, repair alone, the table) without going through
// OpenDocument's fallbacks.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "pdf/document.h"
#include "support/pdf_writer.h"

namespace nxpdf::pdf {

class DocumentTestAccess {
 public:
  static core::Result<void> ReadXrefChain(Document& document) { return document.ReadXrefChain(); }
  static core::Result<void> RepairXref(Document& document) { return document.RepairXref(); }
  static core::Result<const Object*> LoadObject(Document& document, std::uint32_t number) {
    return document.LoadObject(number);
  }
  static std::map<std::uint32_t, XrefEntry>& Xref(Document& document) { return document.xref_; }
  static Object& Trailer(Document& document) { return document.trailer_; }
};

}  // namespace nxpdf::pdf

namespace nxpdf::test {

inline constexpr std::uint64_t kTestStreamLimit = 64ull << 20;

// OpenDocument with no password, no credential and no font policy.
inline core::Result<pdf::Document> OpenTestDocument(std::vector<std::uint8_t> bytes,
                                                    std::uint64_t limit = kTestStreamLimit) {
  return pdf::OpenDocument(std::move(bytes), limit, {}, {}, {}, nullptr);
}

// Ends the writer's revision with a classic table and opens the file; a
// file that does not open fails the calling test and gives an empty
// document.
inline pdf::Document EndAndOpen(PdfWriter& writer) {
  writer.EndRevision();
  core::Result<pdf::Document> opened = OpenTestDocument(writer.Bytes());
  if (!opened) {
    ADD_FAILURE() << "fixture does not open: " << opened.message();
    return pdf::Document({}, kTestStreamLimit);
  }
  return std::move(opened.value());
}

// An indirect reference "number 0 R".
inline pdf::Object TestReference(std::uint32_t number) {
  // Built in place: GCC 12 warns falsely (-Wmaybe-uninitialized) about the
  // variant moves inside Object's factory functions.
  pdf::Object reference;
  reference.storage().emplace<pdf::kPdfReference>(pdf::ObjectReference{number, 0});
  return reference;
}

// The object `number` through the document's reference resolution.
inline core::Result<const pdf::Object*> LoadTestObject(pdf::Document& document, std::uint32_t number) {
  const pdf::Object reference = TestReference(number);
  return document.ResolveReference(&reference, 0);
}

}  // namespace nxpdf::test
