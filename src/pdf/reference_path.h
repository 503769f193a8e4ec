// Cycle detection for walks through indirect objects: the object numbers on
// the path from the root to the node being read.
#pragma once

#include <cstdint>
#include <set>

#include "syntax/object.h"

namespace nxpdf::pdf {

class Document;

// Puts a node reached through a reference on the path for the lifetime of
// the entry. A direct node is never on the path; a reference already on it
// is a cycle, and the entry then leaves the path as it found it.
class ReferencePathEntry {
 public:
  ReferencePathEntry(std::set<std::uint32_t>& path, const Object& node) : path_(path) {
    if (const ObjectReference* reference = AsPdfReference(&node)) {
      number_ = reference->object_number;
      inserted_ = path_.insert(number_).second;
      cycle_ = !inserted_;
    }
  }
  ~ReferencePathEntry() {
    if (inserted_) path_.erase(number_);
  }
  ReferencePathEntry(const ReferencePathEntry&) = delete;
  ReferencePathEntry& operator=(const ReferencePathEntry&) = delete;
  bool cycle() const { return cycle_; }

 private:
  std::set<std::uint32_t>& path_;
  std::uint32_t number_ = 0;
  bool inserted_ = false;
  bool cycle_ = false;
};

// How many nodes one walk over a tree of the document may visit. A tree
// whose nodes are all distinct visits each once, and every node is either
// an indirect object or a direct dictionary of at least a few bytes of the
// file; a walk that goes past this has met a subtree shared so often that
// it would not end.
std::uint64_t TreeVisitLimit(const Document& document);

}  // namespace nxpdf::pdf
