/*
 * Keeps two editable page lists, each paired with a stack of its edits so that Undo takes them
 * back newest first. A refused edit returns false and leaves both list and stack alone.
 * PageSelection holds ascending page numbers of one document. PageOrder holds entries from several
 * sessions, addressed by a key that stays with an entry while its index shifts; ToPageRefs drops
 * the keys and yields the final order.
 */
#include "tools/page_model.h"

#include <algorithm>

namespace nxpdf::tools {

namespace {
constexpr std::uint32_t kMaxPages = 1000000;
}

PageSelection::PageSelection(std::uint32_t page_count) : page_count_(page_count) {
  // Checked before the resize, so an excessive count allocates nothing.
  if (page_count > kMaxPages) throw Error(5, "Too many pages for a page selection");
  kept_.resize(page_count);
  for (std::uint32_t i = 0; i < page_count; ++i) kept_[i] = i;
}

bool PageSelection::RemovePage(std::uint32_t page) {
  // The last page left can't be removed, so a selection that started with pages never becomes
  // empty.
  if (kept_.size() < 2) return false;
  // Binary search relies on kept_ being ascending, which holds because Undo reinserts each page at
  // its recorded position.
  auto it = std::lower_bound(kept_.begin(), kept_.end(), page);
  if (it == kept_.end() || *it != page) return false;
  undo_.push_back({static_cast<std::uint64_t>(it - kept_.begin()), page});
  kept_.erase(it);
  return true;
}

bool PageSelection::Undo() {
  if (undo_.empty()) return false;
  Removal last = undo_.back();
  undo_.pop_back();
  kept_.insert(kept_.begin() + static_cast<std::ptrdiff_t>(last.position), last.page);
  return true;
}

void PageOrder::AppendSource(std::uint64_t session, std::uint64_t page_count) {
  if (session == 0 || page_count == 0) throw Error(0, "Invalid page source");
  // The second test keeps next_key_ from wrapping, and also catches counts large enough to
  // overflow the sum.
  if (entries_.size() + page_count > kMaxPages || page_count > 4294967295ull - next_key_)
    throw Error(5, "Too many pages in the page order");
  if (entries_.capacity() < entries_.size() + page_count) entries_.reserve(entries_.size() + page_count);
  for (std::uint64_t page = 0; page < page_count; ++page) {
    entries_.push_back({static_cast<std::int32_t>(next_key_), session, static_cast<std::uint32_t>(page)});
    ++next_key_;
  }
}

// next_key_ is not reset, so keys handed out before a Clear don't come to name new entries.
void PageOrder::Clear() {
  entries_.clear();
  undo_.clear();
}

std::size_t PageOrder::IndexOf(std::int32_t key) const {
  auto it = std::find_if(entries_.begin(), entries_.end(), [key](const Entry& e) { return e.key == key; });
  return static_cast<std::size_t>(it - entries_.begin());
}

PageOrder::Found PageOrder::Find(std::int32_t key) const {
  std::size_t i = IndexOf(key);
  if (i == entries_.size()) return {};
  return {entries_[i].session, entries_[i].page, true};
}

namespace {
// Moves the entry at `from` to index `to`; the others keep their order.
template <typename V>
void RotateTo(V& v, std::size_t from, std::size_t to) {
  if (from < to) std::rotate(v.begin() + from, v.begin() + from + 1, v.begin() + to + 1);
  else if (to < from) std::rotate(v.begin() + to, v.begin() + from, v.begin() + from + 1);
}
}  // namespace

// The position is a gap counted before the entry leaves: in A B C D, moving B to 3 gives A C B D.
// Gaps i and i + 1 both mean no change.
bool PageOrder::Move(std::int32_t key, std::uint64_t position) {
  if (position > entries_.size()) return false;
  std::size_t i = IndexOf(key);
  if (i == entries_.size()) return false;
  if (position == i || position == i + 1) return false;
  undo_.push_back({Kind::kMove, entries_[i], i});
  RotateTo(entries_, i, position > i ? position - 1 : position);
  return true;
}

bool PageOrder::Remove(std::int32_t key) {
  std::size_t i = IndexOf(key);
  if (i == entries_.size()) return false;
  undo_.push_back({Kind::kRemoval, entries_[i], i});
  entries_.erase(entries_.begin() + static_cast<std::ptrdiff_t>(i));
  return true;
}

bool PageOrder::Undo() {
  if (undo_.empty()) return false;
  const Record& top = undo_.back();
  if (top.kind == Kind::kRemoval) {
    std::size_t at = std::min<std::uint64_t>(top.old_index, entries_.size());
    entries_.insert(entries_.begin() + static_cast<std::ptrdiff_t>(at), top.entry);
  } else {
    std::size_t c = IndexOf(top.entry.key);
    if (c < entries_.size()) RotateTo(entries_, c, std::min<std::uint64_t>(top.old_index, entries_.size() - 1));
  }
  // Popped last because `top` refers into undo_.
  undo_.pop_back();
  return true;
}

std::vector<PageRef> PageOrder::ToPageRefs() const {
  std::vector<PageRef> refs;
  refs.reserve(entries_.size());
  for (const Entry& e : entries_) refs.push_back({e.session, e.page});
  return refs;
}

}  // namespace nxpdf::tools
