// The generated predefined CMap and CID-to-Unicode tables: constant data,
// nothing is built at run time.
#include "fonts/cid_cmap_tables.h"

#include <iterator>

namespace nxpdf::fonts::cmap_tables {
namespace {

#include "fonts/generated/predefined_cmaps.inc"
#include "fonts/generated/cid_to_unicode.inc"

}  // namespace

const PredefinedCMapTables* PredefinedTables(std::uint32_t index) {
  if (index < 1 || index > std::size(kPredefinedCMapTables)) return nullptr;
  return &kPredefinedCMapTables[index - 1];
}

const CidUnicodeTable* CidUnicodeTableOf(std::uint32_t collection) {
  if (collection < 1 || collection > std::size(kCidUnicodeTables)) return nullptr;
  return &kCidUnicodeTables[collection - 1];
}

}  // namespace nxpdf::fonts::cmap_tables
