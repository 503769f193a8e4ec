// The tools page's page edits, undo and thumbnails.

#include <map>

#include "tools_ui/tools_panel.h"

namespace pdf::tools_ui {

using namespace DuiLib;
using nxdesk::wstring;

// Starts the grid afresh for the current mode and file. Multi-file modes hand over to
// SyncPageOrderGrid, which ends in AfterEdit itself, so that branch returns early.
void ToolsPanel::RebuildToolsGrid() {
  service_.CancelRenders();
  // Cancelled renders still come back through the service's Poll. The new generation makes
  // TakeRenders skip them; otherwise page 3 of the previous file could be drawn as page 3 of the
  // new one.
  ++generation_;
  pendingThumbnails_.clear();
  if (IsMultiFileMode()) {
    SyncPageOrderGrid();
    return;
  }
  if (PdfPageGrid* grid = Grid()) {
    const ToolsFile* file = CurrentFile();
    std::vector<PdfPageGrid::Item> items;
    // Extract lists every page and marks the chosen ones, while the other single-file mode lists
    // just the pages still kept.
    if (file != nullptr && mode_ == Mode::Extract) {
      items.reserve(file->info.page_count);
      for (std::uint32_t page = 0; page < file->info.page_count; ++page) items.push_back(page);
    } else if (file != nullptr) {
      items = file->keptPages.kept();
    }
    grid->SetItems(file != nullptr ? static_cast<std::uintptr_t>(file->info.session) : 0, std::move(items));
    grid->SetSelection(file != nullptr ? file->selected : std::set<std::uint32_t>());
  }
  AfterEdit();
}

// Shared last step of the edits: earlier outputs and the pending plan belong to the pages as they
// were before, so both are dropped before the panel is refreshed.
void ToolsPanel::AfterEdit() {
  lastOutputs_.clear();
  pendingPlan_.reset();
  ShowToolsStatus(u"", false);
  RefreshToolsPanel();
}

// Rebuilds the grid from pageOrder_ after a removal, move or undo. Items are entry keys, not
// positions, and the generation stays, so renders already under way still find their item.
void ToolsPanel::SyncPageOrderGrid() {
  std::map<std::uint64_t, wstring> names;
  for (const ToolsFile& file : files_) names[file.info.session] = FileNameOf(FromPath(file.info.path));
  std::vector<PdfPageGrid::Item> items;
  std::map<PdfPageGrid::Item, wstring> labels;
  items.reserve(pageOrder_.entries().size());
  for (const auto& entry : pageOrder_.entries()) {
    const auto item = static_cast<PdfPageGrid::Item>(entry.key);
    items.push_back(item);
    // Pages count from 0, so page 0 of a.pdf is labelled "a.pdf · 1". After a move the keys may be
    // out of order; the end hint then costs time but not correctness.
    labels.emplace_hint(labels.end(), item, names[entry.session] + u" · " + DecimalText(entry.page + 1ull));
  }
  if (PdfPageGrid* grid = Grid()) {
    // Not moved, unlike the labels, because the fallback below still reads items.front().
    grid->SetItems(0, items);
    grid->SetLabels(std::move(labels));
  }
  // The current key may have just been removed. With keys 4, 7, 9 and 7 removed while current, the
  // focus goes to 4; with no pages left there is no current key.
  if (!currentKey_ || !pageOrder_.Find(*currentKey_).found) {
    currentKey_.reset();
    if (!items.empty()) currentKey_ = static_cast<std::int32_t>(items.front());
  }
  if (currentKey_) FocusToolsKey(*currentKey_);
  AfterEdit();
}

void ToolsPanel::SyncSelectionGrid() {
  const ToolsFile* file = CurrentFile();
  if (PdfPageGrid* grid = Grid(); grid != nullptr && file != nullptr) grid->SetSelection(file->selected);
  AfterEdit();
}

// Items here are page numbers of one file, and removing page 2 leaves page 3 numbered 3, so
// neither the generation nor pending thumbnails need a reset.
void ToolsPanel::SyncDeletionGrid() {
  const ToolsFile* file = CurrentFile();
  if (PdfPageGrid* grid = Grid(); grid != nullptr && file != nullptr) grid->ReplaceItems(file->keptPages.kept());
  AfterEdit();
}

// Keeps currentKey_, the grid's current item and current_ on the same page and its file. An
// unknown key changes nothing.
void ToolsPanel::FocusToolsKey(std::int32_t key) {
  const auto found = pageOrder_.Find(key);
  if (!found.found) return;
  currentKey_ = key;
  if (PdfPageGrid* grid = Grid()) grid->SetCurrentItem(static_cast<PdfPageGrid::Item>(key));
  for (std::size_t i = 0; i < files_.size(); ++i) {
    if (files_[i].info.session == found.session) {
      current_ = i;
      break;
    }
  }
  UpdateToolsPathFields();
}

// In multi-file modes wParam is an entry key, in the others a page number from 0; lParam is the
// target position of a move. Edits are ignored while busy, but selecting is allowed because it
// changes no pages.
void ToolsPanel::OnGridNotify(const wstring& type, WPARAM wParam, LPARAM lParam) {
  const bool busy = Busy();
  const bool loading = Loading();
  ToolsFile* file = CurrentFile();
  if (IsMultiFileMode()) {
    const auto key = static_cast<std::int32_t>(static_cast<std::uint32_t>(wParam));
    if (type == u"page_delete") {
      if (busy || loading) return;
      if (pageOrder_.Remove(key)) {
        // Counted only when the edit took effect, so the depth that CanUndo reads follows the
        // successful edits.
        ++pageOrderUndoDepth_;
        SyncPageOrderGrid();
      }
    } else if (type == u"page_select") {
      FocusToolsKey(key);
    } else if (type == u"page_move") {
      // A negative lParam would turn into a huge position in the unsigned cast below.
      if (busy || loading || lParam < 0) return;
      if (pageOrder_.Move(key, static_cast<std::uint64_t>(lParam))) {
        ++pageOrderUndoDepth_;
        SyncPageOrderGrid();
      }
    }
  } else if (mode_ == Mode::DeletePages && type == u"page_delete") {
    // The range test comes before the narrowing cast: 0x100000003 would otherwise be taken for
    // page 3.
    if (file == nullptr || busy || wParam > 0xFFFFFFFFu) return;
    if (file->keptPages.RemovePage(static_cast<std::uint32_t>(wParam))) SyncDeletionGrid();
  } else if (mode_ == Mode::Extract && type == u"page_toggle") {
    if (file == nullptr || busy || loading || wParam >= file->info.page_count) return;
    const auto page = static_cast<std::uint32_t>(wParam);
    // erase returns how many elements it removed, so 0 means the page was not selected and is now
    // added.
    if (!file->selected.erase(page)) file->selected.insert(page);
    SyncSelectionGrid();
  }
}

// Works as a toggle: with 2 of 10 pages selected it selects all 10, and the next call clears them.
// Comparing sizes is enough because the set holds no duplicates.
void ToolsPanel::SelectAllPages() {
  ToolsFile* file = CurrentFile();
  if (mode_ != Mode::Extract || file == nullptr || Busy() || Loading()) return;
  if (file->selected.size() == file->info.page_count) {
    file->selected.clear();
  } else {
    for (std::uint32_t page = 0; page < file->info.page_count; ++page) file->selected.insert(file->selected.end(), page);
  }
  SyncSelectionGrid();
}

bool ToolsPanel::UndoToolsEdit() {
  if (!IsToolsPageActive() || files_.empty() || Busy() || Loading()) return false;
  return Undo();
}

// Steps back one edit in the multi-file order or in the current file's deletions; Extract has no
// undo. The grid is synchronised only if something was undone.
bool ToolsPanel::Undo() {
  if (IsMultiFileMode()) {
    if (!pageOrder_.Undo()) return false;
    if (pageOrderUndoDepth_ > 0) --pageOrderUndoDepth_;
    SyncPageOrderGrid();
    return true;
  }
  ToolsFile* file = CurrentFile();
  if (mode_ != Mode::DeletePages || file == nullptr || !file->keptPages.Undo()) return false;
  SyncDeletionGrid();
  return true;
}

bool ToolsPanel::CanUndo() const {
  if (files_.empty()) return false;
  if (IsMultiFileMode()) return pageOrderUndoDepth_ > 0;
  const ToolsFile* file = CurrentFile();
  // Each deletion is one step on the kept pages' undo stack.
  return mode_ == Mode::DeletePages && file != nullptr && file->keptPages.kept().size() < file->info.page_count;
}

void ToolsPanel::WriteCounts() {
  if (files_.empty()) return;
  const ToolsFile* file = CurrentFile();
  wstring text;
  switch (mode_) {
    case Mode::Merge:
    case Mode::ImagesToPdf:
      text = u"共 " + DecimalText(pageOrder_.entries().size()) + u" 页 · " + DecimalText(files_.size()) +
             (mode_ == Mode::Merge ? u" 个文件" : u" 张图片");
      break;
    case Mode::Extract:
      if (file == nullptr) break;
      text = u"已选 " + DecimalText(file->selected.size()) + u" / " + DecimalText(file->info.page_count) + u" 页";
      // Uses the same test as SelectAllPages, so the caption tells what the next click will do.
      SetControlTextIfChanged(u"tools_select_all",
                              file->selected.size() == file->info.page_count ? u"取消全选" : u"全选");
      break;
    case Mode::DeletePages: {
      if (file == nullptr) break;
      const std::size_t kept = file->keptPages.kept().size();
      text = u"剩余 " + DecimalText(kept) + u" 页";
      // With 7 of 10 pages kept, the text gives 7 remaining and 3 deleted; with nothing deleted
      // the second half is left out.
      if (kept < file->info.page_count) text += u" · 已删除 " + DecimalText(file->info.page_count - kept) + u" 页";
      break;
    }
  }
  SetControlTextIfChanged(u"tools_delete_count", text);
}

void ToolsPanel::RequestVisibleThumbnails() {
  PdfPageGrid* grid = Grid();
  if (files_.empty() || grid == nullptr || !grid->IsVisible()) return;
  (void)grid->UpdateLayout();
  const ToolsFile* file = CurrentFile();
  const nxpdf::tools::RenderOptions options{224, 280, 0, true};
  for (PdfPageGrid::Item item : grid->GetVisibleItems()) {
    // Limits the renders in flight. TakeRenders frees places as results arrive, and a later call
    // can request the rest.
    if (pendingThumbnails_.size() >= kMaxPendingThumbnails) break;
    if (grid->HasThumbnail(item) || pendingThumbnails_.contains(item)) continue;
    std::uint64_t session = 0;
    std::uint32_t page = 0;
    if (IsMultiFileMode()) {
      const auto found = pageOrder_.Find(static_cast<std::int32_t>(item));
      if (!found.found) continue;
      session = found.session;
      page = found.page;
    } else {
      if (file == nullptr) return;
      session = file->info.session;
      page = item;
    }
    pendingThumbnails_.insert(item);
    // The tag carries the item shifted by kThumbnailTagBase, and TakeRenders subtracts it again.
    // The item was put in the pending set first, so it is not requested twice.
    service_.Render(session, page, options, item + kThumbnailTagBase, generation_);
  }
}

void ToolsPanel::TakeRenders(const std::vector<PdfToolsService::RenderResult>& renders) {
  PdfPageGrid* grid = Grid();
  for (const auto& render : renders) {
    // Tags below the base are not thumbnails, and subtracting the base from them would wrap
    // around.
    if (render.generation != generation_ || render.tag < kThumbnailTagBase) continue;
    const PdfPageGrid::Item item = render.tag - kThumbnailTagBase;
    pendingThumbnails_.erase(item);
    if (grid == nullptr) continue;
    // A cancelled render has neither bitmap nor error. It is no longer pending and is not marked
    // as failed, so it can be requested again.
    if (render.bitmap) {
      grid->SetThumbnail(item, render.bitmap);
    } else if (!render.error.empty()) {
      grid->MarkThumbnailFailed(item);
    }
  }
}

}  // namespace pdf::tools_ui
