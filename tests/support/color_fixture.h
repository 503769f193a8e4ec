// Fixtures of the colour tests: ICC profiles made with Little CMS, and a
// small document whose objects a test writes itself.
#pragma once

#include <lcms2.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "pdf/document.h"
#include "support/document_fixture.h"
#include "support/pdf_writer.h"

namespace nxpdf::test {

// The profile's bytes; the profile is closed.
inline std::vector<std::uint8_t> SaveIccProfile(cmsHPROFILE profile) {
  cmsUInt32Number size = 0;
  cmsSaveProfileToMem(profile, nullptr, &size);
  std::vector<std::uint8_t> bytes(size);
  cmsSaveProfileToMem(profile, bytes.data(), &size);
  cmsCloseProfile(profile);
  return bytes;
}

inline std::vector<std::uint8_t> SrgbIccProfile() { return SaveIccProfile(cmsCreate_sRGBProfile()); }

inline std::string SrgbIccProfileText() {
  const auto bytes = SrgbIccProfile();
  return std::string(bytes.begin(), bytes.end());
}

// A document with a catalog and an empty page tree (objects 1 and 2) plus
// whatever `write` adds.
inline std::unique_ptr<pdf::Document> OpenObjectsDocument(const std::function<void(PdfWriter&)>& write) {
  PdfWriter w;
  w.Object(1, "<< /Type /Catalog /Pages 2 0 R >>");
  w.Object(2, "<< /Type /Pages /Kids [] /Count 0 >>");
  write(w);
  return std::make_unique<pdf::Document>(EndAndOpen(w));
}

}  // namespace nxpdf::test
