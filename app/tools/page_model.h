#pragma once

// The page edits of the tools page, each undoable one step at a time: the
// pages kept by the delete-pages tool, and the page order of the merge and
// pictures-to-PDF tools.

#include <cstdint>
#include <vector>

#include "tools/tools.h"

namespace nxpdf::tools {

class PageSelection {
 public:
  explicit PageSelection(std::uint32_t page_count);  // Error 5 above 1,000,000
  bool RemovePage(std::uint32_t page);
  bool Undo();
  std::uint32_t page_count() const { return page_count_; }
  const std::vector<std::uint32_t>& kept() const { return kept_; }

 private:
  struct Removal {
    std::uint64_t position;
    std::uint32_t page;
  };
  std::uint32_t page_count_;
  std::vector<std::uint32_t> kept_;
  std::vector<Removal> undo_;
};

class PageOrder {
 public:
  struct Entry {
    std::int32_t key = 0;
    std::uint64_t session = 0;
    std::uint32_t page = 0;
  };
  struct Found {
    std::uint64_t session = 0;
    std::uint32_t page = 0;
    bool found = false;
  };

  void AppendSource(std::uint64_t session, std::uint64_t page_count);
  void Clear();
  Found Find(std::int32_t key) const;
  bool Move(std::int32_t key, std::uint64_t position);
  bool Remove(std::int32_t key);
  bool Undo();
  std::vector<PageRef> ToPageRefs() const;
  const std::vector<Entry>& entries() const { return entries_; }

 private:
  enum class Kind { kMove, kRemoval };
  struct Record {
    Kind kind;
    Entry entry;
    std::uint64_t old_index;
  };
  std::size_t IndexOf(std::int32_t key) const;  // entries_.size() when absent
  std::vector<Entry> entries_;
  std::vector<Record> undo_;
  std::uint32_t next_key_ = 1;  // key 0 never names an entry
};

}  // namespace nxpdf::tools
