// The plain control: geometry, state, attributes and painting.

#include "duilib/control.h"

#include <algorithm>
#include <charconv>

#include "duilib/manager.h"
#include "duilib/src/attributes.h"
#include "duilib/src/toolkit.h"

namespace DuiLib {

// Gives a control its stored geometry, state flags, attribute parsing and painting, which the
// other controls build on. Setters store unscaled values and then ask for a repaint through
// Invalidate or a new layout through NeedParentUpdate, while the size getters and the paint steps
// scale through the manager. Input comes in through DoEvent, which passes what it does not handle
// to the parent. The manager pointer may be null, so the code here tests it before use. A control
// is in the toolkit's set of controls from construction to destruction.
CControlUI::CControlUI() { detail::Toolkit::Get().controls.insert(this); }

CControlUI::~CControlUI() {
  // The derived parts are already gone here, so a virtual call made from ReapObjects reaches the
  // versions of this class.
  if (m_pManager) m_pManager->ReapObjects(this);
  detail::Toolkit::Get().controls.erase(this);
}

LPCTSTR CControlUI::GetClass() const { return u"ControlUI"; }

// The result is an untyped pointer to the class that matched, so the caller must cast it back to
// exactly that class.
void* CControlUI::GetInterface(std::u16string_view name) {
  return name == u"Control" ? this : nullptr;
}

UINT CControlUI::GetControlFlags() const { return 0; }

void CControlUI::SetName(std::u16string_view name) {
  // An unchanged name stops here, so the manager is not told again.
  if (name == m_sName) return;
  CDuiString old = std::move(m_sName);
  m_sName = CDuiString(name);
  // The old name goes along because the control already answers to the new one. Without a manager
  // nothing is registered yet; SetManager does it later.
  if (m_pManager) m_pManager->NameControl(this, old);
}

CDuiString CControlUI::GetText() const { return m_sText; }

void CControlUI::SetText(std::u16string_view text) {
  if (text == m_sText) return;
  m_sText = CDuiString(text);
  Invalidate();
}

void CControlUI::SetToolTip(std::u16string_view text) {
  if (text == m_sToolTip) return;
  m_sToolTip = CDuiString(text);
  if (m_pManager) m_pManager->UpdateToolTip(this);
}

// Without a manager there is no DPI to scale by, so the value comes back as it is.
int CControlUI::Scaled(int x) const { return m_pManager ? m_pManager->GetDPIObj()->Scale(x) : x; }

void CControlUI::SetPos(RECT rc, bool bNeedInvalidate) {
  // An inverted rectangle becomes an empty one: left 10 and right 4 give right 10, so the width is
  // 0 and never negative.
  if (rc.right < rc.left) rc.right = rc.left;
  if (rc.bottom < rc.top) rc.bottom = rc.top;
  m_rcItem = rc;
  // Getting a position answers the request made by NeedUpdate, so the flag is cleared here.
  m_bUpdateNeeded = false;
  if (bNeedInvalidate) Invalidate();
}

RECT CControlUI::GetPadding() const {
  return RECT{Scaled(m_rcPadding.left), Scaled(m_rcPadding.top), Scaled(m_rcPadding.right),
              Scaled(m_rcPadding.bottom)};
}
void CControlUI::SetPadding(RECT rc) {
  m_rcPadding = rc;
  NeedParentUpdate();
}

// The stored value is unscaled and the getter's is scaled, so a getter's result must not go back
// into the setter. At 150% a stored 100 reads as 150, and storing that would read as 225.
int CControlUI::GetFixedWidth() const { return Scaled(m_cxyFixed.cx); }
void CControlUI::SetFixedWidth(int cx) {
  // A negative size is ignored and the old one stays, unlike the minimum and maximum setters,
  // which turn it into 0.
  if (cx < 0) return;
  m_cxyFixed.cx = cx;
  NeedParentUpdate();
}
int CControlUI::GetFixedHeight() const { return Scaled(m_cxyFixed.cy); }
void CControlUI::SetFixedHeight(int cy) {
  if (cy < 0) return;
  m_cxyFixed.cy = cy;
  NeedParentUpdate();
}
int CControlUI::GetMinWidth() const { return Scaled(m_cxyMin.cx); }
void CControlUI::SetMinWidth(int cx) {
  m_cxyMin.cx = std::max(cx, 0);
  NeedParentUpdate();
}
int CControlUI::GetMaxWidth() const { return Scaled(m_cxyMax.cx); }
void CControlUI::SetMaxWidth(int cx) {
  m_cxyMax.cx = std::max(cx, 0);
  NeedParentUpdate();
}
int CControlUI::GetMinHeight() const { return Scaled(m_cxyMin.cy); }
void CControlUI::SetMinHeight(int cy) {
  m_cxyMin.cy = std::max(cy, 0);
  NeedParentUpdate();
}
int CControlUI::GetMaxHeight() const { return Scaled(m_cxyMax.cy); }
void CControlUI::SetMaxHeight(int cy) {
  m_cxyMax.cy = std::max(cy, 0);
  NeedParentUpdate();
}

void CControlUI::SetFloat(bool on) {
  m_bFloat = on;
  NeedParentUpdate();
}

// The offered size is not used. A 0 means that no fixed size is set, which CLabelUI relies on to
// measure its text.
SIZE CControlUI::EstimateSize(SIZE) { return SIZE{GetFixedWidth(), GetFixedHeight()}; }

void CControlUI::SetBkColor(DWORD argb) {
  m_dwBackColor = argb;
  Invalidate();
}
void CControlUI::SetBorderColor(DWORD argb) {
  m_dwBorderColor = argb;
  Invalidate();
}
void CControlUI::SetFocusBorderColor(DWORD argb) {
  m_dwFocusBorderColor = argb;
  Invalidate();
}
void CControlUI::SetBorderSize(int size) {
  m_nBorderSize = std::max(size, 0);
  Invalidate();
}
void CControlUI::SetBorderRound(SIZE cxy) {
  m_cxyBorderRound = cxy;
  Invalidate();
}
void CControlUI::SetBkImage(std::string_view file) {
  m_sBkImage = std::string(file);
  Invalidate();
}

// Two flags must agree: the control's own wish and the state handed down by its container.
bool CControlUI::IsVisible() const { return m_bVisible && m_bInternVisible; }

void CControlUI::SetVisible(bool bVisible) {
  if (m_bVisible == bVisible) return;
  // Taken before m_bVisible changes, to be compared with the result afterwards.
  bool wasShown = IsVisible();
  m_bVisible = bVisible;
  if (m_bFocused && !bVisible && m_pManager) m_pManager->SetFocus(nullptr);
  // Containers pass the change on to their children.
  SetInternVisible(m_bInternVisible);
  // Inside a hidden container the control is unseen before and after, so no new layout is needed.
  // Invalidate would not do for hiding, as it skips a control that is no longer visible.
  if (wasShown != IsVisible()) NeedParentUpdate();
}

void CControlUI::SetInternVisible(bool bVisible) {
  m_bInternVisible = bVisible;
  // A control that is hidden by its container must not keep the keyboard focus.
  if (!bVisible && m_bFocused && m_pManager) m_pManager->SetFocus(nullptr);
}

bool CControlUI::IsEnabled() const { return m_bEnabled; }

void CControlUI::SetEnabled(bool bEnable) {
  if (m_bEnabled == bEnable) return;
  m_bEnabled = bEnable;
  // A disabled control gives up the focus, as a hidden one does.
  if (!bEnable && m_bFocused && m_pManager) m_pManager->SetFocus(nullptr);
  Invalidate();
}

void CControlUI::SetMouseEnabled(bool bEnable) { m_bMouseEnabled = bEnable; }

void CControlUI::SetFocus() {
  // m_bFocused is not touched here; it changes when the focus events reach DoEvent.
  if (m_pManager) m_pManager->SetFocus(this);
}

void CControlUI::SetManager(CPaintManagerUI* pManager, CControlUI* pParent, bool bInit) {
  // Moving to another manager, or to none, first takes the control out of the old one.
  if (m_pManager && m_pManager != pManager) m_pManager->ReapObjects(this);
  // Worked out before m_pManager is overwritten, since it compares the old manager with the new.
  // Setting the same manager again does not register the name twice.
  bool named = pManager && pManager != m_pManager && !m_sName.empty();
  m_pManager = pManager;
  m_pParent = pParent;
  if (named) pManager->NameControl(this, u"");
  // Init comes last, so that DoInit can already use the manager and the parent.
  if (bInit && pManager) Init();
}

void CControlUI::Init() { DoInit(); }
void CControlUI::DoInit() {}

CControlUI* CControlUI::FindControlAt(POINT pt) {
  if (!IsVisible() || !PtInRect(m_rcItem, pt)) return nullptr;
  // A control with the mouse turned off is still painted but is never the one that is hit.
  return IsMouseEnabled() ? this : nullptr;
}

CControlUI* CControlUI::FindSubControl(std::u16string_view name) {
  return m_sName == name ? this : nullptr;
}

// A plain control has no children, so it visits only itself. The data pointer is handed through
// untouched.
void CControlUI::ForEach(void (*visit)(CControlUI*, void*), void* data) { visit(this, data); }

void CControlUI::Invalidate() {
  if (m_pManager && IsVisible()) m_pManager->Invalidate(m_rcItem);
}

void CControlUI::NeedUpdate() {
  m_bUpdateNeeded = true;
  if (m_pManager) m_pManager->NeedUpdate();
}

// A changed size can move the siblings too, so the parent is laid out again. A control without a
// parent marks itself.
void CControlUI::NeedParentUpdate() {
  if (m_pParent) {
    m_pParent->NeedUpdate();
  } else {
    NeedUpdate();
  }
}

void CControlUI::DoEvent(TEventUI& event) {
  switch (event.Type) {
    case UIEVENT_SETCURSOR:
      SetCursor(LoadCursor(nullptr, IDC_ARROW));
      return;
    case UIEVENT_SETFOCUS:
      m_bFocused = true;
      Invalidate();
      return;
    case UIEVENT_KILLFOCUS:
      m_bFocused = false;
      Invalidate();
      return;
    case UIEVENT_TIMER:
      if (m_pManager) m_pManager->SendNotify(this, u"timer", event.wParam, event.lParam);
      return;
    default:
      break;
  }
  // Events not handled above climb from parent to parent until one of them returns early or the
  // top is reached.
  if (m_pParent) m_pParent->DoEvent(event);
}

// Tells whether activation is allowed. Derived classes call this first and stop when it is false.
bool CControlUI::Activate() { return IsVisible() && IsEnabled(); }

// Derived classes test their own names first and end up here. A name that matches nothing is
// ignored.
void CControlUI::SetAttribute(std::u16string_view name, std::u16string_view value) {
  using namespace detail;
  if (name == u"name") {
    SetName(value);
  } else if (name == u"text") {
    SetText(value);
  } else if (name == u"tooltip") {
    SetToolTip(value);
  } else if (name == u"pos") {
    RECT rc = ParseRect(value);
    m_rcFloat = rc;
    // The rectangle also sets the fixed size: left 10, top 10, right 110 and bottom 40 give 100 by
    // 30. An inverted rectangle gives 0.
    m_cxyFixed.cx = std::max(0, static_cast<int>(rc.right - rc.left));
    m_cxyFixed.cy = std::max(0, static_cast<int>(rc.bottom - rc.top));
    NeedParentUpdate();
  } else if (name == u"padding") {
    SetPadding(ParseRect(value));
  } else if (name == u"width") {
    SetFixedWidth(ParseInt(value));
  } else if (name == u"height") {
    SetFixedHeight(ParseInt(value));
  } else if (name == u"minwidth") {
    SetMinWidth(ParseInt(value));
  } else if (name == u"maxwidth") {
    SetMaxWidth(ParseInt(value));
  } else if (name == u"minheight") {
    SetMinHeight(ParseInt(value));
  } else if (name == u"maxheight") {
    SetMaxHeight(ParseInt(value));
  } else if (name == u"bkcolor") {
    SetBkColor(ParseColor(value));
  } else if (name == u"bordercolor") {
    SetBorderColor(ParseColor(value));
  } else if (name == u"focusbordercolor") {
    SetFocusBorderColor(ParseColor(value));
  } else if (name == u"bordersize") {
    SetBorderSize(ParseInt(value));
  } else if (name == u"borderround") {
    SIZE s = ParseSize(value);
    SetBorderRound(s);
  } else if (name == u"bkimage") {
    SetBkImage(ImageFile(value));
  } else if (name == u"float") {
    SetFloat(ParseBool(value));
  } else if (name == u"visible") {
    SetVisible(ParseBool(value));
  } else if (name == u"enabled") {
    SetEnabled(ParseBool(value));
  } else if (name == u"mouse") {
    SetMouseEnabled(ParseBool(value));
  }
}

void CControlUI::ApplyAttributeList(std::u16string_view list) {
  // Attributes take effect in list order, so a later one wins and one that depends on another must
  // come after it.
  for (const auto& [name, value] : detail::ParseAttributeList(list)) SetAttribute(name, value);
}

bool CControlUI::DoPaint(HDC hDC, const RECT& rcPaint, CControlUI*) {
  // Nothing to paint outside the dirty area. The overlap is kept in m_rcPaint, and the result is
  // true either way.
  if (!IntersectRect(&m_rcPaint, rcPaint, m_rcItem)) return true;
  // Each step paints over the one before, so text lies on the status image and the border stays on
  // top.
  PaintBkColor(hDC);
  PaintBkImage(hDC);
  PaintStatusImage(hDC);
  PaintText(hDC);
  PaintBorder(hDC);
  return true;
}

void CControlUI::PaintBkColor(HDC hDC) {
  // Colour 0 means no background at all.
  if (m_dwBackColor == 0) return;
  SIZE r = m_cxyBorderRound;
  // Corners are rounded only if both radii are positive; one alone gives a plain rectangle.
  if (r.cx > 0 && r.cy > 0) {
    hDC->FillRoundRect(m_rcItem, Scaled(r.cx), Scaled(r.cy), m_dwBackColor);
  } else {
    hDC->FillRect(m_rcItem, m_dwBackColor);
  }
}

void CControlUI::PaintBkImage(HDC hDC) {
  // The file name is resolved through the manager, so without one no image is drawn.
  if (m_sBkImage.empty() || !m_pManager) return;
  hDC->DrawImageFile(detail::ResolveSkinFile(*m_pManager, m_sBkImage), m_rcItem);
}

// Empty steps for derived classes to fill: the check box and the progress bar use the first,
// labels the second.
void CControlUI::PaintStatusImage(HDC) {}
void CControlUI::PaintText(HDC) {}

void CControlUI::PaintBorder(HDC hDC) {
  if (m_nBorderSize <= 0) return;
  // The focus colour counts only while focused and when it is not 0; otherwise the normal border
  // colour is used.
  DWORD color = (m_bFocused && m_dwFocusBorderColor) ? m_dwFocusBorderColor : m_dwBorderColor;
  if (color == 0) return;
  int size = Scaled(m_nBorderSize);
  SIZE r = m_cxyBorderRound;
  if (r.cx > 0 && r.cy > 0) {
    hDC->FrameRoundRect(m_rcItem, size, Scaled(r.cx), Scaled(r.cy), color);
  } else {
    hDC->FrameRect(m_rcItem, size, color);
  }
}

}  // namespace DuiLib
