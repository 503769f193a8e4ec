// Name trees, number trees and document information (ISO 32000-1, clauses
// 7.9.6, 7.9.7, 14.7 and 14.3.3). A damaged tree never fails the reading of
// the name trees or of the structure order: each walker bounds its depth
// and size, detects cycles along the current path, keeps what it read and
// reports a defect once, as a document warning. Only the structure parent
// number tree reports failures to its caller.
#pragma once

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "base/result.h"
#include "syntax/object.h"

namespace nxpdf::pdf {

class Document;

inline constexpr std::size_t kMaxNameTreeNodes = 100000;
inline constexpr std::size_t kMaxNameTreeEntries = 100000;
inline constexpr std::size_t kMaxEmbeddedFileNames = 100000;
inline constexpr std::uint32_t kMaxStructureOrderDepth = 64;
inline constexpr std::size_t kMaxStructureElements = 262144;
inline constexpr std::size_t kMaxParentTreeKeys = 100000;

// One walk over a name tree.
struct NameTreeWalk {
  Document* document = nullptr;
  std::string label;  // "destination" or "embedded-file", used in warnings
  bool destination_tree = false;
  std::size_t nodes = 0;
  std::size_t entries = 0;
  bool warned = false;
  std::set<std::uint32_t> path;
};

// Walks one name tree from its root at depth 0: Dests (label
// "destination", destination flag set) or EmbeddedFiles ("embedded-file").
void WalkNameTree(Document& document, const Object& root, bool destination_tree, std::string_view label);
void TraverseNameTree(NameTreeWalk& walk, const Object& node, std::uint32_t depth);
// Files one leaf under the key's raw UTF-8 form and, when it differs, under
// its decoded text.
void IndexNameTreeEntry(Document& document, const PdfBytes& key, const Object& value, bool destination_tree);
// Records an embedded file entry by name (1 to 65,536 bytes, at
// most 100,000 names; a later entry replaces an earlier one).
void IndexEmbeddedFileName(Document& document, std::string name, const Object& file_specification);

// Numbers the structure elements in depth-first order, from 1.
struct StructureOrderWalk {
  Document* document = nullptr;
  std::set<std::uint32_t> visited;
  std::uint64_t next_position = 1;
  bool warned = false;
};
void OrderStructureElements(StructureOrderWalk& walk, const Object& node, std::uint32_t depth);

// Reads the structure parent number tree into the document.
struct ParentTreeWalk {
  Document* document = nullptr;
  std::set<std::uint32_t> path;
  std::uint64_t visits = 0;
};
core::Result<void> ReadParentTreeNode(ParentTreeWalk& walk, const Object& node, std::uint32_t depth);

// /Info entries. `info` may be null (no information dictionary). Every
// defect of an entry becomes one document warning and an empty result.
std::optional<std::string> ReadInfoText(const PdfDictionary* info, Document& document, std::string_view key);
std::string ReadInfoDate(const PdfDictionary* info, Document& document, std::string_view key);
std::string ReadInfoTrapped(const PdfDictionary* info, Document& document);

// A PDF date string (ISO 32000-1, 7.9.4) as W3CDTF text: converted to UTC
// with a "Z" when the date has a time zone; nothing when it is invalid.
std::optional<std::string> PdfDateToW3cdtf(std::string_view text);
// "True", "False" or "Unknown" for a /Trapped name in any letter case with
// surrounding white space; nothing otherwise.
std::optional<std::string> NormalizeTrappedValue(std::string_view name);

}  // namespace nxpdf::pdf
