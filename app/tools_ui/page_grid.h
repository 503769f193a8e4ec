#pragma once

// The tools page's grid of page thumbnails. It owns no document: its owner
// gives it the items (32-bit ids), their labels, the selection, the current
// item and the rendered thumbnails, and it turns clicks, drags and keys into
// the notifications "page_toggle", "page_select", "page_move" and
// "page_delete". Reorder mode (drag to reorder, click to make current),
// selection mode (a check box on every page) or, with neither, deletion.

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <unordered_map>
#include <vector>

#include "duilib/duilib.h"
#include "tools/render_cache.h"

namespace pdf::tools_ui {

class PdfPageGrid : public DuiLib::CControlUI {
 public:
  using Item = std::uint32_t;
  using Bitmap = std::shared_ptr<const nxpdf::tools::Bitmap>;
  static constexpr DuiLib::UINT kDragTimer = 75;
  static constexpr std::size_t kThumbnailLimit = 96;

  PdfPageGrid() = default;
  ~PdfPageGrid() override;

  DuiLib::LPCTSTR GetClass() const override;
  void* GetInterface(std::u16string_view name) override;
  DuiLib::UINT GetControlFlags() const override;
  void SetPos(DuiLib::RECT rc, bool bNeedInvalidate = true) override;
  int GetMaxHeight() const override;
  void DoEvent(DuiLib::TEventUI& event) override;
  DuiLib::SIZE EstimateSize(DuiLib::SIZE szAvailable) override;
  void PaintStatusImage(DuiLib::HDC hDC) override;

  // The owner's operations.
  void SetItems(std::uintptr_t documentKey, std::vector<Item> items);
  void ReplaceItems(std::vector<Item> items);
  void SetLabels(std::map<Item, nxdesk::wstring> labels);
  void SetSelection(const std::set<Item>& selection);
  void SetReorderMode(bool on);
  void SetSelectionMode(bool on);
  void SetCurrentItem(std::optional<Item> item);
  void SetThumbnail(Item item, Bitmap bitmap);
  void MarkThumbnailFailed(Item item);
  bool HasThumbnail(Item item) const;
  bool UpdateLayout();
  std::vector<Item> GetVisibleItems() const;

  // What it holds, for the owner and for checks.
  const std::vector<Item>& Items() const { return items_; }
  const std::set<Item>& Selection() const { return selection_; }
  std::optional<Item> CurrentItem() const { return current_; }
  bool IsReorderMode() const { return reorder_; }
  bool IsSelectionMode() const { return selectionMode_; }
  bool IsDragging() const { return dragging_; }
  std::optional<std::uint64_t> DropSlot() const { return dropSlot_; }
  int Columns() const { return columns_; }
  int CellWidth() const { return cellWidth_; }
  int CellHeight() const { return cellHeight_; }
  std::size_t ThumbnailCount() const { return cache_.size(); }

  // Geometry in window pixels, by display position.
  DuiLib::RECT CellRect(std::size_t index) const;
  DuiLib::RECT ThumbnailRect(std::size_t index) const;
  DuiLib::RECT CornerButtonRect(std::size_t index) const;
  DuiLib::RECT LabelRect(std::size_t index) const;
  DuiLib::RECT ViewportRect() const;
  // The display position under pt, if it lies inside an item's cell.
  std::optional<std::size_t> HitTest(DuiLib::POINT pt) const;
  // The insertion position (0..count) for pt.
  std::optional<std::uint64_t> DropSlotAt(DuiLib::POINT pt) const;

 private:
  struct Thumbnail {
    Bitmap bitmap;
    bool failed = false;
    std::uint64_t lastUse = 0;
  };
  void Layout(int width);
  void EndDrag();
  void ForgetPointerItems();
  void Notify(std::u16string_view type, Item item, std::uint64_t lParam = 0);
  void OnPointerMove(DuiLib::TEventUI& event);
  void OnPress(DuiLib::TEventUI& event);
  void OnRelease(DuiLib::TEventUI& event);
  void AutoScroll();
  bool WindowExists() const;
  DuiLib::CContainerUI* ParentContainer() const;
  // [first, end) display positions of the visible rows and extra rows around them.
  std::pair<std::size_t, std::size_t> VisibleRange(int extraRows) const;
  std::optional<Item> ItemAt(DuiLib::POINT pt) const;
  std::size_t IndexOf(Item item) const;  // items_.size() when absent
  bool CanDelete() const { return reorder_ || items_.size() >= 2; }
  void PaintItem(DuiLib::HDC hDC, std::size_t index);

  std::vector<Item> items_;
  std::uintptr_t documentKey_ = 0;
  std::unordered_map<Item, Thumbnail> cache_;
  std::uint64_t useCounter_ = 0;
  std::map<Item, nxdesk::wstring> labels_;
  std::set<Item> selection_;
  bool reorder_ = false;
  bool selectionMode_ = false;
  std::optional<Item> current_;
  std::optional<Item> hovered_;
  std::optional<Item> pressed_;
  std::optional<Item> dragSource_;
  DuiLib::POINT pressPoint_;
  bool dragging_ = false;
  std::optional<std::uint64_t> dropSlot_;
  DuiLib::POINT pointer_;
  int columns_ = 1;
  int cellWidth_ = 180;
  int cellHeight_ = 214;
  DuiLib::RECT lastView_;
};

// Makes the skin tag "PdfPageGrid" known to every window of the process.
void RegisterPageGridTag();

}  // namespace pdf::tools_ui
