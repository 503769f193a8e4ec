// The marked-content entries of a page from the Tagged PDF structure: for
// each marked-content identifier (MCID) of the page, the structure elements
// its content belongs to (innermost first, with their standard roles, table
// spans, list numbering and language) and their ActualText and Alt. The
// content interpreter copies these onto the text runs painted inside a BDC
// that names the MCID.
#pragma once

#include <cstdint>
#include <map>
#include <string>

#include "records/resources.h"
#include "syntax/object.h"

namespace nxpdf::pdf {

class Document;

// Most MCIDs read for one page.
inline constexpr std::size_t kMaxMarkedContentEntries = 100000;
// Most elements on the walk from a marked element up through /P.
inline constexpr std::uint32_t kMaxStructureParentWalk = 64;
inline constexpr std::size_t kMaxStructureLanguageBytes = 512;

// A structure element's /Lang as a normalised language tag, or empty. An
// unusable value warns once per page (one reader per page).
class ReadStructureLanguage {
 public:
  explicit ReadStructureLanguage(Document& document) : document_(document) {}
  std::string operator()(const PdfDictionary& element);

 private:
  Document& document_;
  bool warned_ = false;
};

// Fills `entries` (the page's MCID map) from the page's /StructParents and
// the document's structure parent tree. A page without usable structure
// parents gets no entries and no warning. Warnings go to the document,
// each text once per page.
void ReadMarkedContentEntries(Document& document, const PdfDictionary& page,
                              std::map<std::int64_t, MarkedContentProperties>& entries);

}  // namespace nxpdf::pdf
