/*
 * Lays out page thumbnails in rows of equal cells, paints the visible ones and turns pointer and
 * key events into notifications for the owner. Layout derives the column count and cell size from
 * the width, and painting, hit testing and drop positions all compute their rectangles from those
 * values and the control's own position. Items are ids, while the geometry works with display
 * positions, so hover, press and drag state is kept as ids and dropped when items or layout
 * change. A press records what it hit, a move may turn it into a drag, and the release decides
 * which notification is sent. The grid does not reorder, delete or select anything itself; the
 * owner does that and hands back the new state.
 */
#include "tools_ui/page_grid.h"

#include <algorithm>
#include <cstdlib>
#include <limits>

#include "tools_ui/clip_guard.h"

namespace pdf::tools_ui {

using namespace DuiLib;

namespace {

// Floor division, for rows above the control's top.
int FloorDiv(int a, int b) { return a >= 0 ? a / b : -((-a + b - 1) / b); }

constexpr DWORD kHighlightFill = 0xFFD7E7FF;
constexpr DWORD kAccent = 0xFF1677FF;
constexpr DWORD kShadow = 0xFFD7DFE9;
constexpr DWORD kWhite = 0xFFFFFFFF;
constexpr DWORD kThumbFrame = 0xFFBECADA;
constexpr DWORD kLabelHot = 0xFF0853B5;
constexpr DWORD kLabel = 0xFF475467;
constexpr DWORD kPlaceholder = 0xFF98A2B3;
constexpr DWORD kBoxFrame = 0xFF8091A6;
constexpr DWORD kDeleteHot = 0xFFBE2330;
constexpr DWORD kDelete = 0xFFDE3D4A;
constexpr UINT kTextStyle = DT_SINGLELINE | DT_CENTER | DT_VCENTER | DT_NOPREFIX | DT_END_ELLIPSIS;

nxdesk::wstring Decimal(std::uint64_t value) {
  const std::string digits = std::to_string(value);
  return nxdesk::wstring(digits.begin(), digits.end());
}

// The skin tag is known as soon as the program that links the grid starts.
const bool kRegistered = [] {
  RegisterPageGridTag();
  return true;
}();

}  // namespace

void RegisterPageGridTag() {
  RegisterControlClass(u"PdfPageGrid", [] { return new PdfPageGrid; });
}

// ---- Clip guard ----

ClipGuard::ClipGuard(HDC hdc, const RECT& control, const RECT& paint, const RECT& viewport) : hdc_(hdc) {
  RECT a, b;
  // The null test comes first because the last condition calls through hdc_. On this path saved_
  // stays 0, so the destructor restores nothing.
  if (hdc_ == nullptr || !IntersectRect(&a, control, paint) || !IntersectRect(&b, a, viewport) ||
      !IntersectRect(&clip_, b, hdc_->GetClipBox())) {
    clip_ = {};
    return;
  }
  saved_ = hdc_->Save();
  hdc_->IntersectClip(clip_);
}

ClipGuard::~ClipGuard() {
  if (saved_ != 0) hdc_->Restore(saved_);
}

// ---- The grid ----

PdfPageGrid::~PdfPageGrid() {
  // The timer is registered for this control, so it has to stop before the object is gone.
  if (m_pManager != nullptr) m_pManager->KillTimer(this, kDragTimer);
}

LPCTSTR PdfPageGrid::GetClass() const { return u"PdfPageGridUI"; }

void* PdfPageGrid::GetInterface(std::u16string_view name) {
  if (name == u"PdfPageGrid") return this;
  return CControlUI::GetInterface(name);
}

UINT PdfPageGrid::GetControlFlags() const { return IsEnabled() ? UIFLAG_TABSTOP | UIFLAG_SETCURSOR : 0; }

int PdfPageGrid::GetMaxHeight() const { return 1073741823; }

bool PdfPageGrid::WindowExists() const { return m_pManager != nullptr && IsWindow(m_pManager->GetPaintWindow()); }

CContainerUI* PdfPageGrid::ParentContainer() const {
  return m_pParent == nullptr ? nullptr : static_cast<CContainerUI*>(m_pParent->GetInterface(u"Container"));
}

// Called when items or cells move, since the item under a resting pointer may then be a different
// one. The next pointer move finds the hovered item again.
void PdfPageGrid::ForgetPointerItems() {
  hovered_.reset();
  pressed_.reset();
}

// Fits as many columns as the minimum cell width allows and shares the width among them. At scale
// 1 a width of 800 gives 800 / 174 = 4 columns of 200. A narrower control still gets one column,
// so columns_ is never 0 and can be divided by. A width of 0 or less keeps the previous layout.
void PdfPageGrid::Layout(int width) {
  if (width <= 0) return;
  const int columns = std::max(width / Scaled(174), 1);
  const int cellWidth = width / columns;
  const int cellHeight = Scaled(214);
  if (columns != columns_ || cellWidth != cellWidth_ || cellHeight != cellHeight_) ForgetPointerItems();
  columns_ = columns;
  cellWidth_ = cellWidth;
  cellHeight_ = cellHeight;
}

// The part of the window in which the grid can be seen: the parent's rectangle less its inset and
// a visible scroll bar. Without a parent container it is the grid's own rectangle.
RECT PdfPageGrid::ViewportRect() const {
  CContainerUI* parent = ParentContainer();
  if (parent == nullptr) return m_rcItem;
  RECT rc = parent->GetPos();
  const RECT inset = parent->GetInset();
  rc.left += inset.left;
  rc.top += inset.top;
  rc.right -= inset.right;
  rc.bottom -= inset.bottom;
  if (CScrollBarUI* bar = parent->GetVerticalScrollBar(); bar != nullptr && bar->IsVisible()) {
    rc.right -= bar->GetFixedWidth();
  }
  return rc;
}

void PdfPageGrid::SetPos(RECT rc, bool bNeedInvalidate) {
  // Compared before the base call, which takes over the new position. Scrolling moves the grid as
  // well, so it also clears hover and press.
  if (rc.left != m_rcItem.left || rc.top != m_rcItem.top) ForgetPointerItems();
  CControlUI::SetPos(rc, bNeedInvalidate);
  Layout(m_rcItem.Width());
  const RECT view = ViewportRect();
  if (view != lastView_) {
    if (WindowExists() && IsVisible()) {
      RECT both;
      // Repaints the old and the new viewport together, so that no stale pixels stay where the
      // viewport used to be.
      UnionRect(&both, lastView_, view);
      m_pManager->Invalidate(both);
    }
    lastView_ = view;
  }
}

SIZE PdfPageGrid::EstimateSize(SIZE szAvailable) {
  Layout(szAvailable.cx);
  // Rounds up to whole rows: 10 items in 4 columns give (10 + 3) / 4 = 3 rows, 642 pixels at scale
  // 1. The 64-bit product cannot overflow before it is capped to the maximum height.
  const std::int64_t rows = items_.empty() ? 0 : (static_cast<std::int64_t>(items_.size()) + columns_ - 1) / columns_;
  const std::int64_t height = std::min<std::int64_t>(GetMaxHeight(), rows * cellHeight_);
  return {szAvailable.cx, static_cast<LONG>(height)};
}

// Recomputes the layout from the viewport's width and returns true only if the columns or the cell
// size changed, in which case the parent is asked for a new layout too.
bool PdfPageGrid::UpdateLayout() {
  const int before[3] = {columns_, cellWidth_, cellHeight_};
  Layout(ViewportRect().Width());
  if (before[0] == columns_ && before[1] == cellWidth_ && before[2] == cellHeight_) return false;
  NeedParentUpdate();
  Invalidate();
  return true;
}

// Leaves a margin inside the cell's slot. With 4 columns of 200 at scale 1 and the grid at (0, 0),
// index 5 is column 1, row 1, and gives (206, 218, 394, 420). The index is not checked against the
// item count.
RECT PdfPageGrid::CellRect(std::size_t index) const {
  const int column = static_cast<int>(index % static_cast<std::size_t>(columns_));
  const int row = static_cast<int>(index / static_cast<std::size_t>(columns_));
  const int x = m_rcItem.left + column * cellWidth_;
  const int y = m_rcItem.top + row * cellHeight_;
  return {x + Scaled(6), y + Scaled(4), x + cellWidth_ - Scaled(6), y + cellHeight_ - Scaled(8)};
}

// Fits the page's proportions into the cell, less room for the label, and centres the result. A
// 200 by 214 slot at scale 1 leaves 160 by 164. The default ratio would need a height of 226, so
// the height becomes 164 and the width 115. Once a bitmap is cached its own ratio is used, so the
// frame can change shape when the thumbnail arrives.
RECT PdfPageGrid::ThumbnailRect(std::size_t index) const {
  const RECT cell = CellRect(index);
  const int availWidth = cell.Width() - Scaled(28);
  const int availHeight = cell.Height() - Scaled(38);
  double ratio = 0.7071;
  if (index < items_.size()) {
    auto it = cache_.find(items_[index]);
    if (it != cache_.end() && it->second.bitmap && it->second.bitmap->height > 0) {
      ratio = static_cast<double>(it->second.bitmap->width) / static_cast<double>(it->second.bitmap->height);
    }
  }
  int width = availWidth;
  int height = static_cast<int>(availWidth / ratio);
  if (height > availHeight) {
    width = static_cast<int>(availHeight * ratio);
    height = availHeight;
  }
  const int left = cell.left + (cell.Width() - width) / 2;
  const int top = cell.top + Scaled(10) + (availHeight - height) / 2;
  return {left, top, left + width, top + height};
}

// One square with two uses: the check box in selection mode and the delete button otherwise.
// Painting and hit testing both take it from here, so they agree.
RECT PdfPageGrid::CornerButtonRect(std::size_t index) const {
  const RECT cell = CellRect(index);
  const int right = cell.right - Scaled(6);
  const int top = cell.top + Scaled(6);
  return {right - Scaled(28), top, right, top + Scaled(28)};
}

RECT PdfPageGrid::LabelRect(std::size_t index) const {
  RECT cell = CellRect(index);
  cell.top = cell.bottom - Scaled(24);
  return cell;
}

std::optional<std::size_t> PdfPageGrid::HitTest(POINT pt) const {
  // Points left of or above the grid are refused before the division, because integer division
  // rounds toward zero and would put an offset of -50 into column 0.
  if (!PtInRect(ViewportRect(), pt) || pt.x < m_rcItem.left || pt.y < m_rcItem.top || cellWidth_ <= 0 ||
      cellHeight_ <= 0) {
    return std::nullopt;
  }
  const int column = (pt.x - m_rcItem.left) / cellWidth_;
  const int row = (pt.y - m_rcItem.top) / cellHeight_;
  // The width left over after the division into columns belongs to no cell. The margins between
  // cells are ruled out below by the CellRect test.
  if (column >= columns_) return std::nullopt;
  const std::size_t index = static_cast<std::size_t>(row) * static_cast<std::size_t>(columns_) + column;
  if (index >= items_.size() || !PtInRect(CellRect(index), pt)) return std::nullopt;
  return index;
}

std::optional<PdfPageGrid::Item> PdfPageGrid::ItemAt(POINT pt) const {
  const auto index = HitTest(pt);
  return index ? std::optional<Item>(items_[*index]) : std::nullopt;
}

// Unlike HitTest, this accepts margins and empty space and takes the nearest slot. With 4 columns
// of 200 by 214, an offset of (330, 250) is column 1, row 1, slot 5; 330 is past that cell's
// middle at 300, so the result is 6, meaning after that item. The slot counts positions in the
// current order, with the dragged item still in place.
std::optional<std::uint64_t> PdfPageGrid::DropSlotAt(POINT pt) const {
  if (items_.empty() || !PtInRect(ViewportRect(), pt) || cellWidth_ <= 0 || cellHeight_ <= 0) return std::nullopt;
  const int column = std::clamp(FloorDiv(pt.x - m_rcItem.left, cellWidth_), 0, columns_ - 1);
  const int row = std::max(FloorDiv(pt.y - m_rcItem.top, cellHeight_), 0);
  std::uint64_t slot = static_cast<std::uint64_t>(row) * static_cast<std::uint64_t>(columns_) + column;
  if (pt.x >= m_rcItem.left + column * cellWidth_ + cellWidth_ / 2) ++slot;
  return std::min<std::uint64_t>(slot, items_.size());
}

std::pair<std::size_t, std::size_t> PdfPageGrid::VisibleRange(int extraRows) const {
  if (items_.empty() || cellHeight_ <= 0) return {0, 0};
  const RECT view = ViewportRect();
  const int firstRow = FloorDiv(view.top - m_rcItem.top, cellHeight_);
  // Adding the cell height less one rounds up, so a partly visible last row counts. With the grid
  // at 0, rows of 214 and a view from 300 to 900, firstRow is 1 and endRow is 1113 / 214 = 5,
  // which covers rows 1 to 4.
  const int endRow = FloorDiv(view.bottom + cellHeight_ - m_rcItem.top - 1, cellHeight_);
  const std::int64_t start = std::max(firstRow - extraRows, 0);
  const std::int64_t end = std::max<std::int64_t>(start, endRow + extraRows);
  const auto count = static_cast<std::int64_t>(items_.size());
  return {static_cast<std::size_t>(std::min(columns_ * start, count)),
          static_cast<std::size_t>(std::min(columns_ * end, count))};
}

std::vector<PdfPageGrid::Item> PdfPageGrid::GetVisibleItems() const {
  // Includes one row beyond each edge of the viewport, so the owner also learns of the pages about
  // to scroll in.
  const auto [first, end] = VisibleRange(1);
  return {items_.begin() + static_cast<std::ptrdiff_t>(first), items_.begin() + static_cast<std::ptrdiff_t>(end)};
}

std::size_t PdfPageGrid::IndexOf(Item item) const {
  return static_cast<std::size_t>(std::find(items_.begin(), items_.end(), item) - items_.begin());
}

// Harmless when no drag is running, so the other methods call it freely. It also clears the press
// and the drag source; a caller that still needs them must copy them first.
void PdfPageGrid::EndDrag() {
  if (WindowExists()) m_pManager->KillTimer(this, kDragTimer);
  dragging_ = false;
  dragSource_.reset();
  dropSlot_.reset();
  pressed_.reset();
}

void PdfPageGrid::Notify(std::u16string_view type, Item item, std::uint64_t lParam) {
  if (m_pManager != nullptr) {
    m_pManager->SendNotify(this, type, static_cast<WPARAM>(item), static_cast<LPARAM>(lParam));
  }
}

// ---- The owner's operations ----

void PdfPageGrid::SetItems(std::uintptr_t documentKey, std::vector<Item> items) {
  // Thumbnails, labels and selection are stored by item id, which another document may use for
  // other pages, so a new key drops them. With the same key they survive a new list, unless that
  // list is empty.
  if (documentKey != documentKey_ || items.empty()) {
    documentKey_ = documentKey;
    cache_.clear();
    labels_.clear();
    selection_.clear();
    current_.reset();
  }
  EndDrag();
  items_ = std::move(items);
  ForgetPointerItems();
  NeedParentUpdate();
  Invalidate();
}

// Keeps the document key, thumbnails, labels, selection and current item, as after a reorder or a
// deletion within the same document. Entries for removed items are not dropped here.
void PdfPageGrid::ReplaceItems(std::vector<Item> items) {
  EndDrag();
  items_ = std::move(items);
  ForgetPointerItems();
  NeedParentUpdate();
  Invalidate();
}

void PdfPageGrid::SetLabels(std::map<Item, nxdesk::wstring> labels) {
  labels_ = std::move(labels);
  Invalidate();
}

void PdfPageGrid::SetSelection(const std::set<Item>& selection) {
  selection_ = selection;
  Invalidate();
}

void PdfPageGrid::SetReorderMode(bool on) {
  if (on == reorder_) return;
  EndDrag();
  reorder_ = on;
  current_.reset();
  // Switching the mode clears the labels, so the owner has to set them after this call. A call
  // with the mode already in force changes nothing.
  labels_.clear();
  Invalidate();
}

void PdfPageGrid::SetSelectionMode(bool on) {
  if (on == selectionMode_) return;
  EndDrag();
  selectionMode_ = on;
  // Leaving the mode clears the selection just as entering it does, so a selection to be shown has
  // to be set afterwards.
  selection_.clear();
  current_.reset();
  Invalidate();
}

void PdfPageGrid::SetCurrentItem(std::optional<Item> item) {
  current_ = item;
  Invalidate();
}

void PdfPageGrid::SetThumbnail(Item item, Bitmap bitmap) {
  ++useCounter_;
  Thumbnail& entry = cache_[item];
  // Read before the move below, which would leave the pointer null. A failed page keeps an entry
  // too, so HasThumbnail is true for it.
  entry.failed = !bitmap;
  entry.bitmap = std::move(bitmap);
  entry.lastUse = useCounter_;
  if (cache_.size() > kThumbnailLimit) {
    // The new entry holds the highest use count, so the one removed is the page that has gone
    // longest without being stored or painted.
    auto oldest = std::min_element(cache_.begin(), cache_.end(),
                                   [](const auto& a, const auto& b) { return a.second.lastUse < b.second.lastUse; });
    cache_.erase(oldest);
  }
  Invalidate();
}

void PdfPageGrid::MarkThumbnailFailed(Item item) { SetThumbnail(item, nullptr); }

bool PdfPageGrid::HasThumbnail(Item item) const { return cache_.contains(item); }

// ---- Events ----

void PdfPageGrid::DoEvent(TEventUI& event) {
  switch (event.Type) {
    case UIEVENT_KEYDOWN:
      if (event.chKey == VK_SPACE && selectionMode_ && current_ && IsEnabled()) {
        Notify(u"page_toggle", *current_);
        return;
      }
      if (event.chKey == VK_ESCAPE) {
        EndDrag();
        Invalidate();
        return;
      }
      break;
    case UIEVENT_KILLFOCUS:
      EndDrag();
      // The return below skips the base class, so the focus flag is cleared here.
      m_bFocused = false;
      Invalidate();
      return;
    case UIEVENT_MOUSELEAVE:
      ForgetPointerItems();
      Invalidate();
      break;
    case UIEVENT_SETCURSOR: {
      int cursor = IDC_ARROW;
      if (dragging_) {
        cursor = IDC_SIZEALL;
      } else if (IsEnabled()) {
        if (const auto index = HitTest(event.ptMouse)) {
          if (selectionMode_ || reorder_ ||
              (items_.size() >= 2 && PtInRect(CornerButtonRect(*index), event.ptMouse))) {
            cursor = IDC_HAND;
          }
        }
      }
      SetCursor(LoadCursor(nullptr, cursor));
      return;
    }
    case UIEVENT_TIMER:
      if (event.wParam == kDragTimer) {
        // Without the capture, the button release may go elsewhere and never end the drag, so the
        // timer ends it.
        if (!IsEnabled() || (WindowExists() && !m_pManager->IsCaptured())) {
          EndDrag();
          Invalidate();
        } else if (dragging_) {
          // Runs from the timer because a pointer held still at the edge sends no moves, yet the
          // scrolling has to go on.
          AutoScroll();
        }
        return;
      }
      break;
    case UIEVENT_MOUSEMOVE:
    case UIEVENT_MOUSEENTER:
      OnPointerMove(event);
      if (dragging_) return;
      break;
    case UIEVENT_BUTTONDOWN:
      if (IsEnabled()) OnPress(event);
      break;
    case UIEVENT_BUTTONUP:
      if (IsEnabled()) {
        // OnRelease passes the event to the base class itself where it does not use it, so going
        // on to the call below would deliver it twice.
        OnRelease(event);
        return;
      }
      break;
    default:
      break;
  }
  CControlUI::DoEvent(event);
}

void PdfPageGrid::OnPointerMove(TEventUI& event) {
  pointer_ = event.ptMouse;
  if (reorder_ && dragSource_ && IsEnabled()) {
    // A small movement still counts as a click. At scale 1, a press at (100, 100) becomes a drag
    // at (105, 100) but not at (103, 104), as each axis is tested alone.
    if (!dragging_ && (std::abs(pointer_.x - pressPoint_.x) >= Scaled(5) ||
                       std::abs(pointer_.y - pressPoint_.y) >= Scaled(5))) {
      dragging_ = true;
      if (WindowExists()) m_pManager->SetTimer(this, kDragTimer, 35);
    }
    if (dragging_) {
      dropSlot_ = DropSlotAt(pointer_);
      Invalidate();
      return;
    }
  }
  const std::optional<Item> before = hovered_;
  const auto index = HitTest(pointer_);
  hovered_ = index ? std::optional<Item>(items_[*index]) : std::nullopt;
  // Repaints even if the item is the same, because the delete button's colour depends on where the
  // pointer is within the cell.
  if (before || hovered_) Invalidate();
  if (!index) return;
  const Item item = items_[*index];
  nxdesk::wstring tip;
  if (selectionMode_) {
    // The number shown is the item id plus one, not the display position, so it stays with the
    // page after a reorder. The 64-bit addition keeps the highest id from wrapping to 0.
    tip = (selection_.contains(item) ? u"取消选择第 " : u"选择第 ") + Decimal(item + 1ull) + u" 页";
  } else if (auto label = labels_.find(item); reorder_ && label != labels_.end()) {
    tip = label->second + u" · 拖动调整顺序";
  } else {
    tip = (items_.size() >= 2 ? u"点击 × 删除第 " : u"至少保留一页 · 第 ") + Decimal(item + 1ull) + u" 页";
  }
  SetToolTip(tip);
}

void PdfPageGrid::OnPress(TEventUI& event) {
  EndDrag();
  pointer_ = event.ptMouse;
  if (const auto index = HitTest(pointer_)) {
    const Item item = items_[*index];
    hovered_ = item;
    if (selectionMode_) {
      pressed_ = item;
      current_ = item;
    } else if (CanDelete() && PtInRect(CornerButtonRect(*index), pointer_)) {
      pressed_ = item;
    } else if (reorder_) {
      dragSource_ = item;
      current_ = item;
      pressPoint_ = pointer_;
      Notify(u"page_select", item);
    }
    Invalidate();
  }
}

void PdfPageGrid::OnRelease(TEventUI& event) {
  if (dragging_ && dragSource_) {
    const auto slot = DropSlotAt(event.ptMouse);
    // Copied before EndDrag, which clears the source. The state is already reset when the
    // notification goes out, so the owner may replace the items while handling it.
    const Item source = *dragSource_;
    EndDrag();
    Invalidate();
    if (slot) Notify(u"page_move", source, *slot);
    return;
  }
  const std::optional<Item> pressed = pressed_;
  pressed_.reset();
  const auto index = HitTest(event.ptMouse);
  EndDrag();
  // A click counts only if press and release hit the same item; sliding off before letting go
  // cancels it.
  if (!index || !pressed || items_[*index] != *pressed) {
    CControlUI::DoEvent(event);
    return;
  }
  const Item item = items_[*index];
  if (selectionMode_) {
    Notify(u"page_toggle", item);
  } else if (PtInRect(CornerButtonRect(*index), event.ptMouse)) {
    Notify(u"page_delete", item);
  } else {
    CControlUI::DoEvent(event);
  }
}

void PdfPageGrid::AutoScroll() {
  CContainerUI* parent = ParentContainer();
  if (parent == nullptr) return;
  const RECT view = ViewportRect();
  if (pointer_.x < view.left - Scaled(24) || pointer_.x > view.right + Scaled(24)) return;
  SIZE pos = parent->GetScrollPos();
  // Scrolls while the pointer is within 36 scaled pixels of the top or bottom edge, or beyond it.
  // With a view from 100 to 700 at scale 1, that means above 136 or below 664.
  if (pointer_.y < view.top + Scaled(36)) {
    pos.cy -= Scaled(18);
  } else if (pointer_.y > view.bottom - Scaled(36)) {
    pos.cy += Scaled(18);
  }
  parent->SetScrollPos(pos);
  // DropSlotAt refuses points outside the viewport, so a pointer above or below it is brought back
  // to the edge. The slot is worked out after scrolling because other cells may now lie under it.
  const POINT at{pointer_.x, std::clamp<LONG>(pointer_.y, view.top, view.bottom - 1)};
  dropSlot_ = DropSlotAt(at);
  Invalidate();
}

// ---- Painting ----

void PdfPageGrid::PaintStatusImage(HDC hDC) {
  ClipGuard guard(hDC, m_rcItem, m_rcPaint, ViewportRect());
  if (!guard.active()) return;
  const auto [first, end] = VisibleRange(0);
  for (std::size_t i = first; i < end; ++i) PaintItem(hDC, i);
  if (dragging_ && dropSlot_ && !items_.empty()) {
    const std::size_t at = std::min<std::size_t>(*dropSlot_, items_.size() - 1);
    const RECT cell = CellRect(at);
    // The slot after the last item has no cell of its own, so its marker goes to the right of the
    // last one. With 10 items, slot 10 uses cell 9.
    const int x = *dropSlot_ < items_.size() ? cell.left - Scaled(3) : cell.right + Scaled(3);
    const int half = Scaled(3) / 2;
    CRenderEngine::DrawColor(hDC, {x - half, cell.top, x - half + Scaled(3), cell.bottom}, kAccent);
  }
}

void PdfPageGrid::PaintItem(HDC hDC, std::size_t index) {
  const Item item = items_[index];
  const RECT cell = CellRect(index);
  const RECT thumb = ThumbnailRect(index);
  const bool hot = hovered_ == item && IsEnabled();
  hDC->SetAntiAlias(true);
  if (hot || (selectionMode_ && selection_.contains(item)) || (reorder_ && current_ == item)) {
    hDC->FillRect(cell, kHighlightFill);
    hDC->FrameRect(cell, Scaled(2), kAccent);
  }
  RECT shadow = thumb;
  OffsetRect(&shadow, 1, 2);
  CRenderEngine::DrawColor(hDC, shadow, kShadow);
  CRenderEngine::DrawColor(hDC, thumb, kWhite);
  auto cached = cache_.find(item);
  HFONT font = m_pManager != nullptr ? m_pManager->GetFont(1) : nullptr;
  if (cached != cache_.end() && cached->second.bitmap) {
    // Painting counts as use, which keeps the pages on screen from being the first to leave the
    // cache.
    cached->second.lastUse = ++useCounter_;
    const nxpdf::tools::Bitmap& bitmap = *cached->second.bitmap;
    hDC->DrawBitmap(bitmap.pixels.data(), static_cast<int>(bitmap.width), static_cast<int>(bitmap.height),
                    static_cast<int>(bitmap.stride), thumb);
  } else {
    // No entry means the page is still awaited and shows an ellipsis; a failed entry shows the
    // failure text instead.
    const bool failed = cached != cache_.end() && cached->second.failed;
    hDC->DrawText(failed ? u"无法预览" : u"…", thumb, font, kPlaceholder, kTextStyle);
  }
  auto label = labels_.find(item);
  hDC->DrawText(label != labels_.end() ? label->second : Decimal(item + 1ull), LabelRect(index), font,
                hovered_ == item ? kLabelHot : kLabel, kTextStyle);
  hDC->FrameRect(thumb, 1, kThumbFrame);
  const RECT corner = CornerButtonRect(index);
  if (selectionMode_) {
    RECT box = corner;
    InflateRect(&box, -Scaled(3), -Scaled(3));
    const bool selected = selection_.contains(item);
    hDC->FillRect(box, selected ? kAccent : kWhite);
    hDC->FrameRect(box, 1, selected ? kAccent : kBoxFrame);
    if (selected) {
      hDC->BeginPath();
      // The tick's points are offsets in the box, which is 22 scaled pixels wide: the 28 of the
      // corner square less 3 on each side.
      hDC->MoveTo(box.left + Scaled(5), box.top + Scaled(11));
      hDC->LineTo(box.left + Scaled(9), box.top + Scaled(15));
      hDC->LineTo(box.left + Scaled(17), box.top + Scaled(6));
      hDC->StrokePath(kWhite, Scaled(2));
    }
  } else if (hovered_ == item && !dragging_ && CanDelete()) {
    hDC->FillEllipse(corner.left, corner.top, corner.Width(), corner.Height(),
                     PtInRect(corner, pointer_) ? kDeleteHot : kDelete);
    const int d = Scaled(9);
    hDC->DrawLine(corner.left + d, corner.top + d, corner.right - d, corner.bottom - d, kWhite, Scaled(2));
    hDC->DrawLine(corner.right - d, corner.top + d, corner.left + d, corner.bottom - d, kWhite, Scaled(2));
  }
}

}  // namespace pdf::tools_ui
