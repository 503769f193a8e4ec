// Layout of the generated predefined CMap and CID-to-Unicode tables (see
// scripts/generate-font-tables.py). Internal to the CMap code.
#pragma once

#include <cstdint>
#include <span>

namespace nxpdf::fonts::cmap_tables {

struct PredefinedCodespaceRange {
  std::uint32_t low;
  std::uint32_t high;
  std::uint8_t byte_count;
};

// A CID or notdef range; sorted by (byte count, low) and never overlapping
// within one CMap.
struct PredefinedCodeRange {
  std::uint32_t low;
  std::uint32_t high;
  std::uint32_t first_cid;
  std::uint8_t byte_count;
};

// A range of a Unicode CMap keyed by code value; sorted by low.
struct PredefinedUnicodeRange {
  std::uint32_t low;
  std::uint32_t high;
  std::uint32_t first_cid;
};

struct PredefinedCMapTables {
  std::span<const PredefinedCodespaceRange> codespace;
  std::span<const PredefinedCodeRange> cids;
  std::span<const PredefinedCodeRange> notdefs;
  std::span<const PredefinedUnicodeRange> unicode;
  // Row that this CMap builds on (usecmap), 0 for none.
  std::uint32_t base;
};

// Consecutive CIDs with consecutive scalars; sorted by first CID.
struct CidUnicodeRange {
  std::uint32_t first_cid;
  std::uint32_t last_cid;
  std::uint32_t first_scalar;
};

// One CID that stands for a short sequence of scalars; sorted by CID.
struct CidUnicodeSequence {
  std::uint32_t cid;
  std::uint8_t count;
  std::uint32_t scalars[8];
};

struct CidUnicodeTable {
  std::span<const CidUnicodeRange> ranges;
  std::span<const CidUnicodeSequence> sequences;
};

// Row `index` (1 to 59); nullptr for any other index.
const PredefinedCMapTables* PredefinedTables(std::uint32_t index);
// Collection 1 to 4; nullptr for any other value.
const CidUnicodeTable* CidUnicodeTableOf(std::uint32_t collection);

}  // namespace nxpdf::fonts::cmap_tables
