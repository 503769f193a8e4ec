// Containers, the layouts, the tab layout and the vertical scroll bar.

#include "duilib/containers.h"

#include <algorithm>

#include "duilib/manager.h"
#include "duilib/src/attributes.h"

namespace DuiLib {

// ---- CScrollBarUI ----

namespace {
// Controls are held in ordered lists, given rectangles, painted, and searched for the one under a
// point. A position change enters through SetPos, which stores the container's rectangle, works
// out the content area inside inset and scroll bar, and passes a rectangle to each visible child.
// Scrolling runs through the same path: the bar asks its owner for a new position, and the owner
// lays its children out again. The vertical and horizontal layouts share one routine along a main
// axis, while tab pages overlap and only the selected one is visible. Insets and paddings are
// stored unscaled and scaled when read.
constexpr int kScrollBarWidth = 10;
constexpr int kMinThumb = 20;
}  // namespace

// Starts hidden; CVerticalLayoutUI::SetPos shows it once the children overflow.
CScrollBarUI::CScrollBarUI() {
  m_cxyFixed.cx = kScrollBarWidth;
  m_bVisible = false;
}

LPCTSTR CScrollBarUI::GetClass() const { return u"ScrollBarUI"; }
void* CScrollBarUI::GetInterface(std::u16string_view name) {
  return name == u"ScrollBar" ? this : CControlUI::GetInterface(name);
}

// The range is the length of content that does not fit, not the full content length. When it
// shrinks the position follows: 80 with a new range of 50 becomes 50.
void CScrollBarUI::SetScrollRange(int range) {
  m_nRange = std::max(range, 0);
  m_nScrollPos = std::clamp(m_nScrollPos, 0, m_nRange);
  Invalidate();
}

// Moves only the thumb. To move the children as well, call the container's SetScrollPos, which
// ends up here and then lays out again.
void CScrollBarUI::SetScrollPos(int pos) {
  m_nScrollPos = std::clamp(pos, 0, m_nRange);
  Invalidate();
}

int CScrollBarUI::GetLineSize() const { return Scaled(m_nLineSize); }

// Sizes the thumb by the visible share of the content and places it by the scrolled share. With h
// 100 and range 100 it is 100 * 100 / 200 = 50 high, leaving 50 of travel, so position 50 puts it
// 25 down. The products are 64-bit so that long content cannot overflow them.
RECT CScrollBarUI::ThumbRect() const {
  int h = m_rcItem.Height();
  if (h <= 0) return RECT{};
  // The minimum keeps the thumb large enough to grab, but is itself limited to h so the thumb
  // never outgrows a short track.
  int thumb = std::max(std::min(h, Scaled(kMinThumb)),
                       static_cast<int>(static_cast<long long>(h) * h / (h + std::max(m_nRange, 0))));
  int travel = h - thumb;
  int top = m_nRange > 0 ? static_cast<int>(static_cast<long long>(travel) * m_nScrollPos / m_nRange) : 0;
  return RECT{m_rcItem.left, m_rcItem.top + top, m_rcItem.right, m_rcItem.top + top + thumb};
}

// Turns presses and drags into positions for the owner, which clamps them and moves the children.
// Without an owner the bar acts as a plain control.
void CScrollBarUI::DoEvent(TEventUI& event) {
  if (!m_pOwner) return CControlUI::DoEvent(event);
  switch (event.Type) {
    case UIEVENT_BUTTONDOWN:
    case UIEVENT_DBLCLICK: {
      RECT thumb = ThumbRect();
      if (PtInRect(thumb, event.ptMouse)) {
        m_bDragging = true;
        m_nDragStartY = event.ptMouse.y;
        // Drags are measured from this start rather than from the last move, so rounding errors do
        // not add up.
        m_nDragStartPos = m_nScrollPos;
      } else {
        // A press beside the thumb moves one page less one line, so a line of the old view stays
        // visible.
        int page = std::max(1, m_rcItem.Height() - GetLineSize());
        int pos = m_nScrollPos + (event.ptMouse.y < thumb.top ? -page : page);
        m_pOwner->SetScrollPos(SIZE{0, pos});
      }
      return;
    }
    case UIEVENT_MOUSEMOVE:
      if (m_bDragging) {
        RECT thumb = ThumbRect();
        int travel = m_rcItem.Height() - thumb.Height();
        // A thumb that fills the track has no travel, and the division below would be by zero.
        // With travel 50 and range 100, a 10 pixel move scrolls by 20.
        if (travel > 0) {
          long long delta = static_cast<long long>(event.ptMouse.y - m_nDragStartY) * m_nRange / travel;
          m_pOwner->SetScrollPos(SIZE{0, m_nDragStartPos + static_cast<int>(delta)});
        }
      }
      return;
    case UIEVENT_BUTTONUP:
      m_bDragging = false;
      return;
    case UIEVENT_SCROLLWHEEL:
      // The bar is the hit control while the pointer is over it, so the wheel is passed on to the
      // container that scrolls.
      m_pOwner->DoEvent(event);
      return;
    default:
      CControlUI::DoEvent(event);
  }
}

void CScrollBarUI::SetAttribute(std::u16string_view name, std::u16string_view value) {
  if (name == u"thumbcolor") {
    m_dwThumbColor = ParseColor(value);
  } else if (name == u"linesize") {
    m_nLineSize = detail::ParseInt(value);
  } else {
    CControlUI::SetAttribute(name, value);
  }
}

void CScrollBarUI::PaintStatusImage(HDC hDC) {
  RECT thumb = ThumbRect();
  int inset = Scaled(2);
  thumb.left += inset;
  thumb.right -= inset;
  // A corner size equal to the thumb's width gives half-circle ends. The lower limit of 0 covers a
  // bar narrower than its two insets.
  int round = std::max(0, static_cast<int>(thumb.Width()));
  hDC->FillRoundRect(thumb, round, round, m_dwThumbColor);
}

// ---- CContainerUI ----

CContainerUI::CContainerUI() = default;

// Children are deleted only when this container owns them, and at once, without the manager's
// delayed cleanup. The scroll bar is always owned.
CContainerUI::~CContainerUI() {
  for (CControlUI* c : m_items) {
    if (m_bAutoDestroy) delete c;
  }
  m_items.clear();
  delete m_pVerticalScrollBar;
}

LPCTSTR CContainerUI::GetClass() const { return u"ContainerUI"; }
void* CContainerUI::GetInterface(std::u16string_view name) {
  return (name == u"Container" || name == u"IContainer") ? this : CControlUI::GetInterface(name);
}

CControlUI* CContainerUI::GetItemAt(int index) const {
  return index >= 0 && index < GetCount() ? m_items[static_cast<size_t>(index)] : nullptr;
}

int CContainerUI::GetItemIndex(CControlUI* control) const {
  auto it = std::find(m_items.begin(), m_items.end(), control);
  return it == m_items.end() ? -1 : static_cast<int>(it - m_items.begin());
}

bool CContainerUI::Add(CControlUI* control) { return AddAt(control, GetCount()); }

// An index equal to the count appends. On false nothing was stored, so the caller still owns the
// control. The manager and parent are set before visibility is passed down, and the child is
// initialised only if a manager is already present.
bool CContainerUI::AddAt(CControlUI* control, int index) {
  if (!control || index < 0 || index > GetCount()) return false;
  m_items.insert(m_items.begin() + index, control);
  control->SetManager(m_pManager, this, m_pManager != nullptr);
  control->SetInternVisible(IsVisible());
  NeedUpdate();
  return true;
}

// Decides the fate of a control already taken out of the list. Without auto-destroy it is detached
// and belongs to the caller. With delayed destroy and a manager it is queued there, so it outlives
// the current call. Otherwise it is deleted here and the caller's pointer is dead.
void CContainerUI::DestroyRemoved(CControlUI* control) {
  if (!m_bAutoDestroy) {
    control->SetManager(nullptr, nullptr, false);
    return;
  }
  if (m_bDelayedDestroy && m_pManager) {
    m_pManager->AddDelayedCleanup(control);
  } else {
    delete control;
  }
}

bool CContainerUI::Remove(CControlUI* control) {
  int index = GetItemIndex(control);
  return index >= 0 && RemoveAt(index);
}

bool CContainerUI::RemoveAt(int index) {
  CControlUI* control = GetItemAt(index);
  if (!control) return false;
  // Erased before it is destroyed, so the list does not hold a dangling pointer while the control
  // goes away.
  m_items.erase(m_items.begin() + index);
  DestroyRemoved(control);
  NeedUpdate();
  return true;
}

void CContainerUI::RemoveAll() {
  std::vector<CControlUI*> items;
  // Emptying the member first means code reached from a child's destruction sees an empty
  // container instead of half-deleted items.
  items.swap(m_items);
  for (CControlUI* c : items) DestroyRemoved(c);
  if (m_pVerticalScrollBar) m_pVerticalScrollBar->SetScrollPos(0);
  NeedUpdate();
}

RECT CContainerUI::GetInset() const {
  return RECT{Scaled(m_rcInset.left), Scaled(m_rcInset.top), Scaled(m_rcInset.right), Scaled(m_rcInset.bottom)};
}

void CContainerUI::SetInset(RECT rc) {
  m_rcInset = rc;
  NeedUpdate();
}

int CContainerUI::GetChildPadding() const { return Scaled(m_iChildPadding); }
void CContainerUI::SetChildPadding(int padding) {
  m_iChildPadding = padding;
  NeedUpdate();
}

// The bar is kept outside m_items, so item indexes, ForEach and FindSubControl do not see it.
// Painting, hit testing and SetManager therefore handle it separately. Asking for the state it
// already has creates or deletes nothing.
void CContainerUI::EnableScrollBar(bool bEnableVertical, bool) {
  if (bEnableVertical && !m_pVerticalScrollBar) {
    m_pVerticalScrollBar = new CScrollBarUI();
    m_pVerticalScrollBar->SetOwner(this);
    m_pVerticalScrollBar->SetManager(m_pManager, this, false);
  } else if (!bEnableVertical && m_pVerticalScrollBar) {
    delete m_pVerticalScrollBar;
    m_pVerticalScrollBar = nullptr;
  }
  NeedUpdate();
}

SIZE CContainerUI::GetScrollPos() const {
  return SIZE{0, m_pVerticalScrollBar ? m_pVerticalScrollBar->GetScrollPos() : 0};
}

SIZE CContainerUI::GetScrollRange() const {
  return SIZE{0, m_pVerticalScrollBar ? m_pVerticalScrollBar->GetScrollRange() : 0};
}

// The bar clamps the request first. If the position did not change, as when already at the end,
// the layout is skipped; otherwise SetPos with the unchanged rectangle places the children at the
// new offset.
void CContainerUI::SetScrollPos(SIZE szPos, bool) {
  if (!m_pVerticalScrollBar) return;
  int old = m_pVerticalScrollBar->GetScrollPos();
  m_pVerticalScrollBar->SetScrollPos(szPos.cy);
  if (m_pVerticalScrollBar->GetScrollPos() == old) return;
  SetPos(m_rcItem, true);
}

void CContainerUI::LineUp() {
  if (m_pVerticalScrollBar) SetScrollPos(SIZE{0, GetScrollPos().cy - m_pVerticalScrollBar->GetLineSize() * 5});
}

void CContainerUI::LineDown() {
  if (m_pVerticalScrollBar) SetScrollPos(SIZE{0, GetScrollPos().cy + m_pVerticalScrollBar->GetLineSize() * 5});
}

// Layout, painting and hit testing all use this area, so they agree on where children may appear.
// The bar takes width only while visible: 200 wide with insets of 10 and a 10 wide bar leaves 170.
RECT CContainerUI::ContentRect(const RECT& rc) const {
  RECT inset = GetInset();
  RECT r{rc.left + inset.left, rc.top + inset.top, rc.right - inset.right, rc.bottom - inset.bottom};
  if (m_pVerticalScrollBar && m_pVerticalScrollBar->IsVisibleSelf()) {
    r.right -= m_pVerticalScrollBar->GetFixedWidth();
  }
  // Insets larger than the box collapse the area to zero size instead of turning it inside out.
  if (r.right < r.left) r.right = r.left;
  if (r.bottom < r.top) r.bottom = r.top;
  return r;
}

// Floating children are placed from the container's own corner, ignoring inset and scroll
// position, so they stay put while the rest scrolls.
void CContainerUI::SetFloatPos(const RECT& rc) {
  for (CControlUI* c : m_items) {
    if (!c->IsFloat() || !c->IsVisibleSelf()) continue;
    RECT f = c->GetFloatPos();
    CDPI dpi;
    if (m_pManager) dpi = *m_pManager->GetDPIObj();
    RECT s = dpi.Scale(f);
    // A float rectangle without width or height gives only the position, and the fixed size fills
    // in the rest.
    int w = f.right > f.left ? s.right - s.left : c->GetFixedWidth();
    int h = f.bottom > f.top ? s.bottom - s.top : c->GetFixedHeight();
    RECT pos{rc.left + s.left, rc.top + s.top, rc.left + s.left + w, rc.top + s.top + h};
    c->SetPos(pos, false);
  }
}

// Sets range and place of the bar from the measured content: 300 in a viewport of 200 gives a
// range of 100. It does not show or hide the bar; the calling layout does that first.
void CContainerUI::ProcessScrollBar(const RECT& rc, int cyContent) {
  if (!m_pVerticalScrollBar) return;
  RECT inset = GetInset();
  int viewport = rc.Height() - inset.top - inset.bottom;
  CScrollBarUI* bar = m_pVerticalScrollBar;
  if (cyContent > viewport) {
    bar->SetScrollRange(cyContent - viewport);
    int w = bar->GetFixedWidth();
    RECT brc{rc.right - inset.right - w, rc.top + inset.top, rc.right - inset.right, rc.bottom - inset.bottom};
    bar->SetPos(brc, false);
  } else {
    bar->SetScrollRange(0);
    // Goes to the bar directly, because the container's SetScrollPos would call SetPos again from
    // inside a layout.
    bar->SetScrollPos(0);
  }
}

// Gives each visible, non-floating child the whole content area less its padding, so children
// overlap. Tab pages rely on this; the linear layouts replace it.
void CContainerUI::SetPos(RECT rc, bool bNeedInvalidate) {
  CControlUI::SetPos(rc, bNeedInvalidate);
  RECT inner = ContentRect(m_rcItem);
  for (CControlUI* c : m_items) {
    if (!c->IsVisibleSelf() || c->IsFloat()) continue;
    RECT pad = c->GetPadding();
    c->SetPos(RECT{inner.left + pad.left, inner.top + pad.top, inner.right - pad.right, inner.bottom - pad.bottom},
              false);
  }
  SetFloatPos(m_rcItem);
}

void CContainerUI::DoEvent(TEventUI& event) {
  if (event.Type == UIEVENT_SCROLLWHEEL && m_pVerticalScrollBar && m_pVerticalScrollBar->IsVisibleSelf()) {
    // A wParam of zero scrolls up and any other value scrolls down.
    if (event.wParam == 0) {
      LineUp();
    } else {
      LineDown();
    }
    return;
  }
  CControlUI::DoEvent(event);
}

void CContainerUI::SetAttribute(std::u16string_view name, std::u16string_view value) {
  using namespace detail;
  if (name == u"inset") {
    SetInset(ParseRect(value));
  } else if (name == u"childpadding") {
    SetChildPadding(ParseInt(value));
  } else if (name == u"childalign") {
    UINT a = ParseAlign(value, 0);
    // The mask keeps horizontal bits only, so a vertical word in this attribute has no effect.
    // Left is the absence of both bits.
    m_iChildAlign = a & (DT_CENTER | DT_RIGHT);
  } else if (name == u"childvalign") {
    UINT a = ParseAlign(value, 0);
    m_iChildVAlign = a & (DT_VCENTER | DT_BOTTOM);
  } else if (name == u"vscrollbar") {
    EnableScrollBar(ParseBool(value));
  } else if (name == u"mousechild") {
    SetMouseChildEnabled(ParseBool(value));
  } else {
    CControlUI::SetAttribute(name, value);
  }
}

void CContainerUI::SetManager(CPaintManagerUI* pManager, CControlUI* pParent, bool bInit) {
  CControlUI::SetManager(pManager, pParent, bInit);
  for (CControlUI* c : m_items) c->SetManager(pManager, this, bInit);
  if (m_pVerticalScrollBar) m_pVerticalScrollBar->SetManager(pManager, this, false);
}

void CContainerUI::SetInternVisible(bool bVisible) {
  CControlUI::SetInternVisible(bVisible);
  // Children get the combined result of IsVisible() rather than the argument, so a container
  // hidden by itself does not show its children when its parent appears.
  bool shown = IsVisible();
  for (CControlUI* c : m_items) c->SetInternVisible(shown);
}

void CContainerUI::SetEnabled(bool bEnable) { CControlUI::SetEnabled(bEnable); }

// Returns the deepest control under the point, or null so that the parent can go on to what lies
// behind. With child hits switched off, the container answers for everything inside it.
CControlUI* CContainerUI::FindControlAt(POINT pt) {
  if (!IsVisible() || !PtInRect(m_rcItem, pt)) return nullptr;
  if (!m_bMouseChildEnabled) return IsMouseEnabled() ? this : nullptr;
  if (m_pVerticalScrollBar && m_pVerticalScrollBar->IsVisibleSelf() &&
      PtInRect(m_pVerticalScrollBar->GetPos(), pt)) {
    return m_pVerticalScrollBar;
  }
  RECT inner = ContentRect(m_rcItem);
  // Runs backwards because later items are painted over earlier ones.
  for (auto it = m_items.rbegin(); it != m_items.rend(); ++it) {
    CControlUI* c = *it;
    // Children scrolled under the inset are clipped when painted, so they must not be hit there
    // either. Floating ones are exempt.
    if (!c->IsFloat() && !PtInRect(inner, pt)) continue;
    if (CControlUI* hit = c->FindControlAt(pt)) return hit;
  }
  return IsMouseEnabled() ? this : nullptr;
}

// Depth first and own name first, so with duplicate names the earliest in tree order wins.
CControlUI* CContainerUI::FindSubControl(std::u16string_view name) {
  if (m_sName == name) return this;
  for (CControlUI* c : m_items) {
    if (CControlUI* hit = c->FindSubControl(name)) return hit;
  }
  return nullptr;
}

void CContainerUI::ForEach(void (*visit)(CControlUI*, void*), void* data) {
  visit(this, data);
  for (CControlUI* c : m_items) c->ForEach(visit, data);
}

// Paints the container itself, then children clipped to the content area, then floating children
// clipped to the container, and last the scroll bar on top. Children outside the clip are skipped.
bool CContainerUI::DoPaint(HDC hDC, const RECT& rcPaint, CControlUI* pStopControl) {
  RECT paint;
  if (!IntersectRect(&paint, rcPaint, m_rcItem)) return true;
  CControlUI::DoPaint(hDC, rcPaint, pStopControl);
  RECT inner = ContentRect(m_rcItem);
  RECT clip;
  int saved = hDC->Save();
  if (IntersectRect(&clip, paint, inner)) {
    hDC->IntersectClip(clip);
    for (CControlUI* c : m_items) {
      if (c == pStopControl) break;
      if (!c->IsVisible() || c->IsFloat()) continue;
      RECT hit;
      if (!IntersectRect(&hit, clip, c->GetPos())) continue;
      c->DoPaint(hDC, clip, pStopControl);
    }
  }
  // A clip cannot be widened, so the content clip has to be undone before the floating children
  // get the larger one.
  hDC->Restore(saved);
  // Floating children may sit over the inset.
  saved = hDC->Save();
  hDC->IntersectClip(paint);
  for (CControlUI* c : m_items) {
    if (!c->IsVisible() || !c->IsFloat()) continue;
    RECT hit;
    if (!IntersectRect(&hit, paint, c->GetPos())) continue;
    c->DoPaint(hDC, paint, pStopControl);
  }
  if (m_pVerticalScrollBar && m_pVerticalScrollBar->IsVisible()) {
    m_pVerticalScrollBar->DoPaint(hDC, paint, pStopControl);
  }
  hDC->Restore(saved);
  return true;
}

// ---- Linear layouts ----

namespace {

// One child that takes part in the layout. Hidden and floating children get no slot, so they cause
// no gap either.
struct Slot {
  CControlUI* control;
  SIZE size;  // estimated, 0 = share
  RECT pad;
};

// Lays out the children of a linear layout along one axis. Vertical:
// "main" is the y axis. Returns the content length along it.
int LayoutLinear(CContainerUI& box, const std::vector<CControlUI*>& items, const RECT& inner, bool vertical,
                 int scroll, bool place) {
  SIZE avail{inner.Width(), inner.Height()};
  std::vector<Slot> slots;
  slots.reserve(items.size());
  int fixed = 0;
  int adjustables = 0;
  int gap = box.GetChildPadding();
  for (CControlUI* c : items) {
    if (!c->IsVisibleSelf() || c->IsFloat()) continue;
    Slot s{c, c->EstimateSize(avail), c->GetPadding()};
    int mainSize = vertical ? s.size.cy : s.size.cx;
    int mainPad = vertical ? s.pad.top + s.pad.bottom : s.pad.left + s.pad.right;
    if (mainSize == 0) {
      ++adjustables;
      fixed += vertical ? c->GetMinHeight() : c->GetMinWidth();
    } else {
      int lo = vertical ? c->GetMinHeight() : c->GetMinWidth();
      int hi = vertical ? c->GetMaxHeight() : c->GetMaxWidth();
      // std::clamp needs its upper bound at or above the lower, so a maximum below the minimum is
      // raised to it.
      mainSize = std::clamp(mainSize, lo, std::max(lo, hi));
      (vertical ? s.size.cy : s.size.cx) = mainSize;
      fixed += mainSize;
    }
    fixed += mainPad;
    slots.push_back(s);
  }
  // Gaps lie between children only: four slots with a gap of 10 add 30.
  if (!slots.empty()) fixed += gap * static_cast<int>(slots.size() - 1);
  int room = vertical ? avail.cy : avail.cx;
  int extra = std::max(0, room - fixed);
  int content = fixed + extra * (adjustables > 0 ? 1 : 0);
  if (!place) return adjustables > 0 ? std::max(fixed, room) : fixed;
  int share = adjustables > 0 ? extra / adjustables : 0;
  // Whole pixels lost in the division go to the last sharing child, so the row ends flush. Room
  // 100 among three without minimums gives 33, 33 and 34.
  int remainder = adjustables > 0 ? extra - share * adjustables : 0;
  // Scrolling starts the run earlier by the offset, which shifts every child after it too.
  int at = (vertical ? inner.top : inner.left) - scroll;
  int seen = 0;
  for (Slot& s : slots) {
    CControlUI* c = s.control;
    int mainSize = vertical ? s.size.cy : s.size.cx;
    if (mainSize == 0) {
      ++seen;
      int lo = vertical ? c->GetMinHeight() : c->GetMinWidth();
      int hi = vertical ? c->GetMaxHeight() : c->GetMaxWidth();
      mainSize = lo + share + (seen == adjustables ? remainder : 0);
      // A child stopped by its maximum leaves its unused part empty; it is not handed to the
      // others.
      mainSize = std::clamp(mainSize, lo, std::max(lo, hi));
    }
    int crossRoom = vertical ? avail.cx - s.pad.left - s.pad.right : avail.cy - s.pad.top - s.pad.bottom;
    int cross = vertical ? s.size.cx : s.size.cy;
    // A zero cross size means fill the room between the paddings.
    if (cross == 0) {
      cross = crossRoom;
    } else {
      int lo = vertical ? c->GetMinWidth() : c->GetMinHeight();
      int hi = vertical ? c->GetMaxWidth() : c->GetMaxHeight();
      cross = std::clamp(cross, lo, std::max(lo, hi));
    }
    // Keeps the child within the cross room, and at zero when the paddings leave none.
    cross = std::max(0, std::min(cross, std::max(crossRoom, 0)));
    int crossLo = vertical ? inner.left + s.pad.left : inner.top + s.pad.top;
    int crossHi = vertical ? inner.right - s.pad.right : inner.bottom - s.pad.bottom;
    UINT align = vertical ? box.GetChildAlign() : box.GetChildVAlign();
    bool middle = align & (vertical ? DT_CENTER : DT_VCENTER);
    bool end = align & (vertical ? DT_RIGHT : DT_BOTTOM);
    // Centre wins if both bits are set. A 40 wide child in a room of 100 starts 30 in.
    int c0 = middle ? crossLo + (crossRoom - cross) / 2 : end ? crossHi - cross : crossLo;
    at += vertical ? s.pad.top : s.pad.left;
    RECT rc = vertical ? RECT{c0, at, c0 + cross, at + mainSize} : RECT{at, c0, at + mainSize, c0 + cross};
    at += mainSize + (vertical ? s.pad.bottom : s.pad.right) + gap;
    c->SetPos(rc, false);
  }
  return content;
}

}  // namespace

LPCTSTR CVerticalLayoutUI::GetClass() const { return u"VerticalLayoutUI"; }
void* CVerticalLayoutUI::GetInterface(std::u16string_view name) {
  return name == u"VerticalLayout" ? this : CContainerUI::GetInterface(name);
}

void CVerticalLayoutUI::SetPos(RECT rc, bool bNeedInvalidate) {
  // Calls the control's version and not the container's, which would first stack all children over
  // the full area.
  CControlUI::SetPos(rc, bNeedInvalidate);
  if (m_pVerticalScrollBar) {
    // The bar shows only when the children need more height than there
    // is; with it shown they have less width, so measure again.
    bool shown = m_pVerticalScrollBar->IsVisibleSelf();
    // The bar takes width but not height, so this value still holds after the bar is shown or
    // hidden below.
    int viewport = ContentRect(m_rcItem).Height();
    int content = LayoutLinear(*this, m_items, ContentRect(m_rcItem), true, 0, false);
    bool need = content > viewport;
    if (need != shown) {
      m_pVerticalScrollBar->SetVisible(need);
      content = LayoutLinear(*this, m_items, ContentRect(m_rcItem), true, 0, false);
    }
    // Has to run before the placing pass, because it clamps the scroll position that pass reads.
    ProcessScrollBar(m_rcItem, content);
  }
  LayoutLinear(*this, m_items, ContentRect(m_rcItem), true, GetScrollPos().cy, true);
  SetFloatPos(m_rcItem);
}

LPCTSTR CHorizontalLayoutUI::GetClass() const { return u"HorizontalLayoutUI"; }
void* CHorizontalLayoutUI::GetInterface(std::u16string_view name) {
  return name == u"HorizontalLayout" ? this : CContainerUI::GetInterface(name);
}

// Never scrolls: the offset is fixed at 0, so children that do not fit run past the right edge and
// are clipped when painted.
void CHorizontalLayoutUI::SetPos(RECT rc, bool bNeedInvalidate) {
  CControlUI::SetPos(rc, bNeedInvalidate);
  LayoutLinear(*this, m_items, ContentRect(m_rcItem), false, 0, true);
  SetFloatPos(m_rcItem);
}

// ---- CTabLayoutUI ----

LPCTSTR CTabLayoutUI::GetClass() const { return u"TabLayoutUI"; }
void* CTabLayoutUI::GetInterface(std::u16string_view name) {
  return name == u"TabLayout" ? this : CContainerUI::GetInterface(name);
}

bool CTabLayoutUI::Add(CControlUI* control) { return AddAt(control, GetCount()); }

// The first page becomes the selected one and later pages start hidden, without a notification in
// either case. Inserting at or before the selection moves the index so it keeps naming the same
// page: selected 1 with an insert at 0 becomes 2.
bool CTabLayoutUI::AddAt(CControlUI* control, int index) {
  if (!CContainerUI::AddAt(control, index)) return false;
  if (m_iCurSel < 0) {
    m_iCurSel = index;
    control->SetVisible(true);
  } else {
    if (index <= m_iCurSel) ++m_iCurSel;
    control->SetVisible(false);
  }
  return true;
}

// The index is looked up first because the control may be deleted by the removal. Taking out a
// page before the selected one lowers the index so the same page stays selected.
bool CTabLayoutUI::Remove(CControlUI* control) {
  int index = GetItemIndex(control);
  if (index < 0) return false;
  if (!CContainerUI::RemoveAt(index)) return false;
  if (GetCount() == 0) {
    m_iCurSel = -1;
  } else if (index == m_iCurSel) {
    // Cleared so that SelectItem sees a change and notifies even when the number stays the same.
    // The next page moves into the gap, or the new last one is taken: removing page 2 of 0 to 2
    // selects 1.
    m_iCurSel = -1;
    SelectItem(std::min(index, GetCount() - 1));
  } else if (index < m_iCurSel) {
    --m_iCurSel;
  }
  return true;
}

void CTabLayoutUI::RemoveAll() {
  // Reset first, so no stale selection is in place while the pages are destroyed.
  m_iCurSel = -1;
  CContainerUI::RemoveAll();
}

// Visibility is applied to every page even when the index is unchanged, but the notification goes
// out only on a change and with a manager. It carries the new index and then the old one, which is
// -1 after the selected page was removed.
bool CTabLayoutUI::SelectItem(int index) {
  if (index < 0 || index >= GetCount()) return false;
  int old = m_iCurSel;
  m_iCurSel = index;
  for (int i = 0; i < GetCount(); ++i) m_items[static_cast<size_t>(i)]->SetVisible(i == index);
  NeedParentUpdate();
  NeedUpdate();
  if (old != index && m_pManager) m_pManager->SendNotify(this, u"tabselect", static_cast<WPARAM>(index), old);
  return true;
}

// A control that is not a page gives index -1, which is refused with false.
bool CTabLayoutUI::SelectItem(CControlUI* control) { return SelectItem(GetItemIndex(control)); }

void CTabLayoutUI::SetPos(RECT rc, bool bNeedInvalidate) { CContainerUI::SetPos(rc, bNeedInvalidate); }

void CTabLayoutUI::SetAttribute(std::u16string_view name, std::u16string_view value) {
  if (name == u"selectedid") {
    // The index is checked against the pages present now, so this attribute has no effect when
    // applied before that page is added.
    SelectItem(detail::ParseInt(value));
  } else {
    CContainerUI::SetAttribute(name, value);
  }
}

}  // namespace DuiLib
