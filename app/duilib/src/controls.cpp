// The stock controls.

#include "duilib/controls.h"

#include <algorithm>
#include <cstring>

#include "duilib/containers.h"
#include "duilib/manager.h"
#include "duilib/src/attributes.h"
#include "duilib/src/toolkit.h"

namespace DuiLib {

namespace {
// Builds the label, text, button, option, check box, edit and progress controls on top of
// CControlUI. A class handles the events, attributes and interface names it knows and passes the
// rest to its base, and it replaces single paint steps of CControlUI::DoPaint. Colours of 0 mean
// unset, and painting then falls back to another colour or skips the fill. User actions are
// reported through the manager's SendNotify. In password mode the edit control moves its text
// between buffers itself, so that it can zero the ones it leaves behind.
constexpr DWORD kDefaultTextColor = 0xFF000000;
constexpr DWORD kDefaultDisabledTextColor = 0xFFA7A6AA;
}  // namespace

// ---- CLabelUI ----

CLabelUI::CLabelUI() = default;

LPCTSTR CLabelUI::GetClass() const { return u"LabelUI"; }
// The lookup climbs the class chain, so a button also answers to "Label" and to "Control".
void* CLabelUI::GetInterface(std::u16string_view name) {
  return name == u"Label" ? this : CControlUI::GetInterface(name);
}

void CLabelUI::SetTextStyle(UINT style) {
  m_uTextStyle = style;
  Invalidate();
}
void CLabelUI::SetTextColor(DWORD argb) {
  m_dwTextColor = argb;
  Invalidate();
}
void CLabelUI::SetDisabledTextColor(DWORD argb) {
  m_dwDisabledTextColor = argb;
  Invalidate();
}
void CLabelUI::SetFont(int index) {
  // Only the index is stored; the font is looked up in the manager at each measuring and painting,
  // so it need not exist yet.
  m_iFont = index;
  Invalidate();
}
RECT CLabelUI::GetTextPadding() const {
  return RECT{Scaled(m_rcTextPadding.left), Scaled(m_rcTextPadding.top), Scaled(m_rcTextPadding.right),
              Scaled(m_rcTextPadding.bottom)};
}
void CLabelUI::SetTextPadding(RECT rc) {
  m_rcTextPadding = rc;
  Invalidate();
}

SIZE CLabelUI::EstimateSize(SIZE szAvailable) {
  SIZE size = CControlUI::EstimateSize(szAvailable);
  // The text is measured only if no fixed width is set. Text 60 wide with a padding of 4 on both
  // sides gives 68; the height stays the fixed one.
  if (m_bAutoCalcWidth && size.cx == 0) {
    HFONT font = m_pManager ? m_pManager->GetFont(m_iFont) : nullptr;
    RECT pad = GetTextPadding();
    size.cx = MeasureTextExtent(m_sText, font).cx + pad.left + pad.right;
  }
  return size;
}

void CLabelUI::SetAttribute(std::u16string_view name, std::u16string_view value) {
  using namespace detail;
  if (name == u"align" || name == u"valign") {
    // Both attributes share m_uTextStyle, so the current style is passed in along with the new
    // value.
    m_uTextStyle = ParseAlign(value, m_uTextStyle);
  } else if (name == u"endellipsis") {
    m_uTextStyle = ParseBool(value) ? (m_uTextStyle | DT_END_ELLIPSIS) : (m_uTextStyle & ~DT_END_ELLIPSIS);
  } else if (name == u"wordbreak" || name == u"multiline") {
    // DT_SINGLELINE and DT_WORDBREAK exclude each other, so setting one always clears the other.
    if (ParseBool(value)) {
      m_uTextStyle = (m_uTextStyle & ~DT_SINGLELINE) | DT_WORDBREAK;
    } else {
      m_uTextStyle = (m_uTextStyle & ~DT_WORDBREAK) | DT_SINGLELINE;
    }
  } else if (name == u"font") {
    SetFont(ParseInt(value));
  } else if (name == u"textcolor") {
    SetTextColor(ParseColor(value));
  } else if (name == u"disabledtextcolor") {
    SetDisabledTextColor(ParseColor(value));
  } else if (name == u"textpadding") {
    SetTextPadding(ParseRect(value));
  } else if (name == u"autocalcwidth") {
    m_bAutoCalcWidth = ParseBool(value);
  } else {
    CControlUI::SetAttribute(name, value);
  }
}

// Text and colour are parameters so that derived classes can paint in a state colour, or other
// text such as the tip of an edit, with the same padding and font.
void CLabelUI::PaintTextWith(HDC hDC, std::u16string_view text, DWORD color) {
  if (text.empty()) return;
  RECT pad = GetTextPadding();
  RECT rc{m_rcItem.left + pad.left, m_rcItem.top + pad.top, m_rcItem.right - pad.right, m_rcItem.bottom - pad.bottom};
  HFONT font = m_pManager ? m_pManager->GetFont(m_iFont) : nullptr;
  // DT_NOPREFIX draws an ampersand as itself instead of underlining the next letter.
  hDC->DrawText(text, rc, font, color, m_uTextStyle | DT_NOPREFIX);
}

void CLabelUI::PaintText(HDC hDC) {
  DWORD color = IsEnabled() ? (m_dwTextColor ? m_dwTextColor : kDefaultTextColor)
                            : (m_dwDisabledTextColor ? m_dwDisabledTextColor : kDefaultDisabledTextColor);
  PaintTextWith(hDC, m_sText, color);
}

// ---- CTextUI ----

CTextUI::CTextUI() { m_uTextStyle = DT_WORDBREAK; }
LPCTSTR CTextUI::GetClass() const { return u"TextUI"; }
void* CTextUI::GetInterface(std::u16string_view name) {
  return name == u"Text" ? this : CLabelUI::GetInterface(name);
}

// ---- CButtonUI ----

CButtonUI::CButtonUI() { m_uTextStyle = DT_SINGLELINE | DT_VCENTER | DT_CENTER; }

LPCTSTR CButtonUI::GetClass() const { return u"ButtonUI"; }
void* CButtonUI::GetInterface(std::u16string_view name) {
  return name == u"Button" ? this : CLabelUI::GetInterface(name);
}

// A disabled button reports no flags, so it is no tab stop.
UINT CButtonUI::GetControlFlags() const { return IsEnabled() ? (UIFLAG_TABSTOP | UIFLAG_SETCURSOR) : 0; }

bool CButtonUI::Activate() {
  if (!CControlUI::Activate()) return false;
  // Mouse and keyboard both end up here, so this is the one place where a button sends its click.
  if (m_pManager) m_pManager->SendNotify(this, u"click");
  return true;
}

void CButtonUI::SetEnabled(bool bEnable) {
  CControlUI::SetEnabled(bEnable);
  // Without this, a button disabled in the middle of a press could show up pushed when it is
  // enabled again.
  if (!bEnable) m_uButtonState = 0;
}

// UISTATE_CAPTURED says that a press began on this button and lasts until release. UISTATE_PUSHED
// says that the pointer is also over it at the moment, so dragging off and back clears and sets
// it.
void CButtonUI::DoEvent(TEventUI& event) {
  switch (event.Type) {
    case UIEVENT_SETFOCUS:
    case UIEVENT_KILLFOCUS:
      // The base keeps m_bFocused and repaints.
      CControlUI::DoEvent(event);
      return;
    case UIEVENT_KEYDOWN:
      if (IsKeyboardEnabled(event)) {
        Activate();
        return;
      }
      // Other keys go on to the base, and from there to the parent.
      break;
    case UIEVENT_BUTTONDOWN:
    case UIEVENT_DBLCLICK:
      if (PtInRect(m_rcItem, event.ptMouse) && IsEnabled()) {
        m_uButtonState |= UISTATE_PUSHED | UISTATE_CAPTURED;
        Invalidate();
      }
      return;
    case UIEVENT_MOUSEMOVE:
      if (m_uButtonState & UISTATE_CAPTURED) {
        UINT old = m_uButtonState;
        if (PtInRect(m_rcItem, event.ptMouse)) {
          m_uButtonState |= UISTATE_PUSHED;
        } else {
          m_uButtonState &= ~UISTATE_PUSHED;
        }
        // Moves that do not cross the edge change nothing and cause no repaint.
        if (old != m_uButtonState) Invalidate();
      }
      return;
    case UIEVENT_BUTTONUP:
      if (m_uButtonState & UISTATE_CAPTURED) {
        bool inside = PtInRect(m_rcItem, event.ptMouse);
        // The state is cleared before Activate, so whoever receives the click finds the button
        // released.
        m_uButtonState &= ~(UISTATE_PUSHED | UISTATE_CAPTURED);
        Invalidate();
        // Releasing outside the button cancels the click.
        if (inside) Activate();
      }
      return;
    case UIEVENT_MOUSEENTER:
      if (IsEnabled()) {
        m_uButtonState |= UISTATE_HOT;
        Invalidate();
      }
      return;
    case UIEVENT_MOUSELEAVE:
      // There is no test for enabled here, so the hot state is removed in any case.
      if (m_uButtonState & UISTATE_HOT) {
        m_uButtonState &= ~UISTATE_HOT;
        Invalidate();
      }
      return;
    case UIEVENT_SETCURSOR:
      SetCursor(LoadCursor(nullptr, IsEnabled() ? IDC_HAND : IDC_ARROW));
      return;
    default:
      break;
  }
  CLabelUI::DoEvent(event);
}

bool CButtonUI::IsKeyboardEnabled(const TEventUI& event) const {
  return IsEnabled() && (event.chKey == VK_SPACE || event.chKey == VK_RETURN);
}

void CButtonUI::SetAttribute(std::u16string_view name, std::u16string_view value) {
  if (name == u"hotbkcolor") {
    m_dwHotBkColor = ParseColor(value);
  } else if (name == u"pushedbkcolor") {
    m_dwPushedBkColor = ParseColor(value);
  } else if (name == u"disabledbkcolor") {
    m_dwDisabledBkColor = ParseColor(value);
  } else if (name == u"hottextcolor") {
    m_dwHotTextColor = ParseColor(value);
  } else if (name == u"pushedtextcolor") {
    m_dwPushedTextColor = ParseColor(value);
  } else {
    CLabelUI::SetAttribute(name, value);
  }
}

// Disabled comes before pushed, and pushed before hot. A pushed button without a pushed colour
// takes the hot colour, and with neither it keeps the normal background.
void CButtonUI::PaintBkColor(HDC hDC) {
  DWORD color = m_dwBackColor;
  if (!IsEnabled()) {
    if (m_dwDisabledBkColor) color = m_dwDisabledBkColor;
  } else if ((m_uButtonState & UISTATE_PUSHED) && m_dwPushedBkColor) {
    color = m_dwPushedBkColor;
  } else if ((m_uButtonState & (UISTATE_HOT | UISTATE_PUSHED)) && m_dwHotBkColor) {
    color = m_dwHotBkColor;
  }
  if (color == 0) return;
  SIZE r = m_cxyBorderRound;
  if (r.cx > 0 && r.cy > 0) {
    hDC->FillRoundRect(m_rcItem, Scaled(r.cx), Scaled(r.cy), color);
  } else {
    hDC->FillRect(m_rcItem, color);
  }
}

// The same order of states as in PaintBkColor, except that a disabled button never keeps its
// normal text colour: it falls back to the default disabled one.
void CButtonUI::PaintText(HDC hDC) {
  DWORD color = m_dwTextColor ? m_dwTextColor : kDefaultTextColor;
  if (!IsEnabled()) {
    color = m_dwDisabledTextColor ? m_dwDisabledTextColor : kDefaultDisabledTextColor;
  } else if ((m_uButtonState & UISTATE_PUSHED) && m_dwPushedTextColor) {
    color = m_dwPushedTextColor;
  } else if ((m_uButtonState & (UISTATE_HOT | UISTATE_PUSHED)) && m_dwHotTextColor) {
    color = m_dwHotTextColor;
  }
  PaintTextWith(hDC, m_sText, color);
}

// ---- COptionUI ----

COptionUI::~COptionUI() = default;

LPCTSTR COptionUI::GetClass() const { return u"OptionUI"; }
void* COptionUI::GetInterface(std::u16string_view name) {
  return name == u"Option" ? this : CButtonUI::GetInterface(name);
}

void COptionUI::SetGroup(std::u16string_view group) { m_sGroupName = CDuiString(group); }

namespace {
// ForEach takes a plain function pointer, so the visitor cannot capture and gets what it needs
// through this struct. It lives on the stack of Selected, which outlasts the walk.
struct GroupVisit {
  COptionUI* self;
  const CDuiString* group;
};
}  // namespace

// Selecting an option clears the others of its group by walking the whole tree from the root, so a
// group spans containers. Clearing passes false, which starts no further walk.
void COptionUI::Selected(bool bSelected, bool bTriggerEvent) {
  // No change means no repaint and no notification, for instance when the selected option of a
  // group is clicked again.
  if (m_bSelected == bSelected) return;
  m_bSelected = bSelected;
  // The walk needs a manager with a root. An option selected before that does not clear the
  // others.
  if (bSelected && !m_sGroupName.empty() && m_pManager && m_pManager->GetRoot()) {
    GroupVisit v{this, &m_sGroupName};
    m_pManager->GetRoot()->ForEach(
        [](CControlUI* c, void* data) {
          auto* v = static_cast<GroupVisit*>(data);
          if (c == v->self) return;
          // Check boxes answer to "Option" as well, so they can share a group with options.
          if (auto* o = static_cast<COptionUI*>(c->GetInterface(u"Option"))) {
            if (o->GetGroup() == *v->group) o->Selected(false, false);
          }
        },
        &v);
  }
  Invalidate();
  // In a group only the option that becomes selected tells; a lone option
  // (a check box) tells every change.
  if (bTriggerEvent && m_pManager && (bSelected || m_sGroupName.empty())) {
    m_pManager->SendNotify(this, u"selectchanged");
  }
}

bool COptionUI::Activate() {
  // The click is sent from here, before any change of selection, so its receiver still sees the
  // old state.
  if (!CButtonUI::Activate()) return false;
  if (!m_sGroupName.empty()) {
    // In a group a click can only select; the option is cleared when another one is chosen.
    Selected(true);
  } else {
    Selected(!m_bSelected);
  }
  return true;
}

// Members of a group are found by the walk in Selected, so there is no group list to maintain when
// the manager changes.
void COptionUI::SetManager(CPaintManagerUI* pManager, CControlUI* pParent, bool bInit) {
  CButtonUI::SetManager(pManager, pParent, bInit);
}

void COptionUI::SetAttribute(std::u16string_view name, std::u16string_view value) {
  if (name == u"group") {
    SetGroup(value);
  } else if (name == u"selected") {
    // The false keeps an attribute from sending selectchanged. The group should be set earlier in
    // the list, because Selected looks at it to clear the others.
    Selected(detail::ParseBool(value), false);
  } else if (name == u"selectedbkcolor") {
    m_dwSelectedBkColor = ParseColor(value);
  } else if (name == u"selectedtextcolor") {
    m_dwSelectedTextColor = ParseColor(value);
  } else {
    CButtonUI::SetAttribute(name, value);
  }
}

void COptionUI::PaintBkColor(HDC hDC) {
  // The selected background wins over the hot, pushed and disabled ones.
  if (m_bSelected && m_dwSelectedBkColor) {
    SIZE r = m_cxyBorderRound;
    if (r.cx > 0 && r.cy > 0) {
      hDC->FillRoundRect(m_rcItem, Scaled(r.cx), Scaled(r.cy), m_dwSelectedBkColor);
    } else {
      hDC->FillRect(m_rcItem, m_dwSelectedBkColor);
    }
    return;
  }
  CButtonUI::PaintBkColor(hDC);
}

void COptionUI::PaintText(HDC hDC) {
  // Unlike the background, the selected text colour gives way when the control is disabled.
  if (m_bSelected && m_dwSelectedTextColor && IsEnabled()) {
    PaintTextWith(hDC, m_sText, m_dwSelectedTextColor);
    return;
  }
  CButtonUI::PaintText(hDC);
}

// ---- CCheckBoxUI ----

LPCTSTR CCheckBoxUI::GetClass() const { return u"CheckBoxUI"; }
void* CCheckBoxUI::GetInterface(std::u16string_view name) {
  return name == u"CheckBox" ? this : COptionUI::GetInterface(name);
}

void CCheckBoxUI::PaintStatusImage(HDC hDC) {
  // The built-in box is drawn only if no selected background and no border is set and the text
  // leaves room. The box ends 1 + 16 = 17 units from the left edge, so a text padding of 20 clears
  // it.
  if (m_dwSelectedBkColor || m_nBorderSize > 0 || m_rcTextPadding.left < 20) return;
  int size = Scaled(16);
  double x = m_rcItem.left + Scaled(1);
  // Centred vertically: a height of 30 and a size of 16 put the box 7 below the top.
  double y = m_rcItem.top + (m_rcItem.Height() - size) / 2;
  bool on = m_bSelected;
  DWORD accent = IsEnabled() ? 0xFF0876E8 : 0xFFB0BDCF;
  // The shift and scaling below must not reach later paint steps, so the state is saved here and
  // restored at the end.
  int saved = hDC->Save();
  hDC->SetAntiAlias(true);
  hDC->Translate(x, y);
  // From here on the box is drawn on a 16 by 16 grid whatever the DPI. A size of 24 gives a factor
  // of 1.5.
  hDC->Scale(size / 16.0, size / 16.0);
  hDC->BeginPath();
  hDC->ArcTo(0.5, 0.5, 5, 5, 180, 90);
  hDC->ArcTo(10.5, 0.5, 5, 5, 270, 90);
  hDC->ArcTo(10.5, 10.5, 5, 5, 0, 90);
  hDC->ArcTo(0.5, 10.5, 5, 5, 90, 90);
  hDC->ClosePath();
  hDC->FillPath(on ? accent : 0xFFFFFFFF);
  // Focus shows as an accent outline even when the box is not checked.
  hDC->StrokePath(on || m_bFocused ? accent : 0xFFB0BDCF, 1);
  if (on) {
    hDC->BeginPath();
    hDC->MoveTo(4, 8);
    hDC->LineTo(7, 11);
    hDC->LineTo(12, 5);
    hDC->StrokePath(0xFFFFFFFF, 1.8, true);
  }
  hDC->Restore(saved);
}

// ---- CEditUI ----

CEditUI::CEditUI() {
  m_uTextStyle = DT_SINGLELINE | DT_VCENTER;
  m_rcTextPadding = RECT{4, 0, 4, 0};
}

LPCTSTR CEditUI::GetClass() const { return u"EditUI"; }
void* CEditUI::GetInterface(std::u16string_view name) {
  return name == u"Edit" ? this : CLabelUI::GetInterface(name);
}

// A disabled edit cannot be reached with the tab key.
UINT CEditUI::GetControlFlags() const { return IsEnabled() ? (UIFLAG_TABSTOP | UIFLAG_SETCURSOR) : 0; }

namespace {

// Zeroes s from `from` to the end of its buffer and cuts it there; the
// buffer stays. Growing s to its capacity first makes the whole buffer
// text that may be written, and explicit_bzero is not dropped as a store
// the program never reads.
void WipeFrom(CDuiString& s, size_t from) {
  // A position past the end wipes only the unused room behind the text.
  const size_t keep = std::min(from, s.size());
  s.resize(s.capacity());
  // The length is in bytes. With capacity 15 and 3 units kept, 12 units or 24 bytes are zeroed.
  explicit_bzero(s.data() + keep, (s.size() - keep) * sizeof(char16_t));
  s.resize(keep);
}

// The smallest buffer a password gets: more than a string keeps inside
// itself, where moves and swaps would copy it; and the largest that is
// reserved ahead for maxchar, so a huge maxchar costs nothing until used.
constexpr size_t kSecretMinRoom = 64;
constexpr size_t kSecretMaxRoom = 1024;

}  // namespace

CEditUI::~CEditUI() {
  // The destructor body runs before the members are destroyed, so the buffer still belongs to
  // m_sText and can be zeroed before it is freed.
  if (m_bPasswordMode) WipeFrom(m_sText, 0);
}

void CEditUI::SetPasswordMode(bool on) {
  m_bPasswordMode = on;
  // Text that was set before the mode was turned on moves into a password buffer, and its old
  // place is zeroed.
  if (on) ReserveSecret(m_sText.size());
  Invalidate();
}

// Both tests are needed: a string with capacity 15 has room for 5 units but still lies below the
// smallest password buffer, so it does not fit.
bool CEditUI::SecretFits(size_t size) const {
  return size <= m_sText.capacity() && m_sText.capacity() >= kSecretMinRoom;
}

void CEditUI::ReserveSecret(size_t size) {
  if (!SecretFits(size)) MoveSecret(size, m_sText);
}

// Replaces the buffer by hand, because a string that grows by itself frees its old buffer with the
// text still in it.
void CEditUI::MoveSecret(size_t size, std::u16string_view text) {
  CDuiString next;
  // The largest of four sizes is reserved, before the text is copied in, so that assign does not
  // reallocate. With a maxchar of 5000 the first buffer gets 1024; if 1025 units are then needed,
  // doubling gives 2048. Doubling keeps such moves rare.
  next.reserve(std::max({size, kSecretMinRoom, std::min<size_t>(m_uMaxChar, kSecretMaxRoom), 2 * m_sText.capacity()}));
  next.assign(text);  // read before the old buffer, where it may lie, is zeroed
  WipeFrom(m_sText, 0);
  m_sText.swap(next);  // next takes the zeroed buffer away
}

// Sets the text from the program, so no textchanged is sent; only edits made in DoEvent report
// themselves.
void CEditUI::SetText(std::u16string_view text) {
  // The cut comes before the comparison, so a text that differs only past maxchar counts as
  // unchanged and the caret stays.
  text = text.substr(0, std::min<size_t>(text.size(), m_uMaxChar));
  if (text == m_sText) return;
  if (!m_bPasswordMode) {
    m_sText.assign(text);
  } else if (SecretFits(text.size())) {
    // Over the old text in the same buffer, and what is left of it zeroed.
    m_sText.assign(text);
    WipeFrom(m_sText, m_sText.size());
  } else {
    MoveSecret(text.size(), text);
  }
  // The old caret position means nothing in the new text, so the caret goes to the end.
  m_nCaret = m_sText.size();
  Invalidate();
}

void CEditUI::SetTipValue(std::u16string_view text) {
  m_sTipValue = CDuiString(text);
  Invalidate();
}

namespace {
// A character above U+FFFF takes two units in UTF-16, a high one and then a low one: U+1F600 is
// D83D DE00. The caret and the erasing code use these tests to treat such a pair as one character.
bool IsLow(char16_t c) { return c >= 0xDC00 && c <= 0xDFFF; }
bool IsHigh(char16_t c) { return c >= 0xD800 && c <= 0xDBFF; }
}  // namespace

// Inserts as much as maxchar allows at the caret and returns false if nothing went in, so that
// callers send no textchanged. With 8 units present and a maxchar of 10, a paste of 5 is cut to 2.
bool CEditUI::Insert(std::u16string_view text) {
  // The sizes are unsigned, so a text already at or over the limit must give 0 and not wrap to a
  // huge number.
  size_t room = m_uMaxChar > m_sText.size() ? m_uMaxChar - m_sText.size() : 0;
  size_t take = std::min(room, text.size());
  // Never half a character.
  if (take > 0 && take < text.size() && IsHigh(text[take - 1])) --take;
  if (take == 0) return false;
  m_nCaret = std::min(m_nCaret, m_sText.size());
  // Room is made first, so that insert works inside the buffer and does not reallocate it.
  if (m_bPasswordMode) ReserveSecret(m_sText.size() + take);
  m_sText.insert(m_nCaret, text.substr(0, take));
  m_nCaret += take;
  return true;
}

void CEditUI::DoEvent(TEventUI& event) {
  auto changed = [this] {
    Invalidate();
    if (m_pManager) m_pManager->SendNotify(this, u"textchanged");
  };
  // A read-only edit still takes the focus and moves its caret; only changes to the text are
  // refused.
  bool editable = IsEnabled() && !m_bReadOnly;
  // The key cases index the text by the caret, so it must lie within the text first.
  m_nCaret = std::min(m_nCaret, m_sText.size());
  switch (event.Type) {
    case UIEVENT_SETCURSOR:
      SetCursor(LoadCursor(nullptr, IsEnabled() ? IDC_IBEAM : IDC_ARROW));
      return;
    case UIEVENT_BUTTONDOWN:
    case UIEVENT_DBLCLICK: {
      if (!IsEnabled()) return;
      // Read before SetFocus, which can change it. An edit without focus is painted unscrolled, so
      // the scroll offset counts only if the focus was already here.
      bool had = m_bFocused;
      SetFocus();
      // The caret goes to the character boundary nearest the press.
      RECT pad = GetTextPadding();
      // From window to text coordinates: a press 50 right of the text's start with 30 scrolled off
      // is at 80.
      int x = event.ptMouse.x - (m_rcItem.left + pad.left) + (had ? m_nScrollX : 0);
      HFONT font = m_pManager ? m_pManager->GetFont(m_iFont) : nullptr;
      CDuiString shown = ShownText();
      size_t best = 0, shownIndex = 0;
      // The search starts with the caret before the first character, whose distance is x itself.
      int bestDist = std::abs(x);
      for (size_t i = 0; i < m_sText.size();) {
        i += (IsHigh(m_sText[i]) && i + 1 < m_sText.size()) ? 2 : 1;
        // A masked text has one character per code point, so its index runs separately from the
        // one in the real text.
        shownIndex = m_bPasswordMode ? shownIndex + 1 : i;
        int w = MeasureTextExtent(std::u16string_view(shown).substr(0, shownIndex), font).cx;
        if (std::abs(x - w) < bestDist) {
          bestDist = std::abs(x - w);
          best = i;
        }
        // Widths grow with each character, so once past the press no later boundary can be nearer.
        if (w > x) break;
      }
      m_nCaret = best;
      Invalidate();
      return;
    }
    case UIEVENT_BUTTONUP:
    case UIEVENT_MOUSEMOVE:
    case UIEVENT_MOUSEENTER:
    case UIEVENT_MOUSELEAVE:
      // Swallowed here, so they do not climb to the parent.
      return;
    case UIEVENT_CHAR: {
      char16_t ch = event.chKey;
      // Control characters are not text. Backspace, Return and Delete are dealt with as key
      // presses below.
      if (!editable || ch < 0x20 || ch == 0x7F) return;
      if (Insert(std::u16string_view(&ch, 1))) changed();
      return;
    }
    case UIEVENT_KEYDOWN:
      switch (event.chKey) {
        case VK_RETURN:
          // Sent even when the edit is read-only, as the text does not change.
          if (m_pManager) m_pManager->SendNotify(this, u"return");
          return;
        case VK_LEFT:
          // Steps over both halves of a pair, so the caret never stops inside a character.
          if (m_nCaret > 0) m_nCaret -= (m_nCaret >= 2 && IsLow(m_sText[m_nCaret - 1])) ? 2 : 1;
          Invalidate();
          return;
        case VK_RIGHT:
          if (m_nCaret < m_sText.size()) m_nCaret += (m_nCaret + 1 < m_sText.size() && IsHigh(m_sText[m_nCaret])) ? 2 : 1;
          Invalidate();
          return;
        case VK_HOME:
          m_nCaret = 0;
          Invalidate();
          return;
        case VK_END:
          m_nCaret = m_sText.size();
          Invalidate();
          return;
        case VK_BACK: {
          if (!editable || m_nCaret == 0) return;
          // Both halves of a pair go together, so no lone half stays behind.
          size_t cut = (m_nCaret >= 2 && IsLow(m_sText[m_nCaret - 1]) && IsHigh(m_sText[m_nCaret - 2])) ? 2 : 1;
          m_sText.erase(m_nCaret - cut, cut);
          // Erasing moves the tail down and leaves its old last units behind the end.
          if (m_bPasswordMode) WipeFrom(m_sText, m_sText.size());
          m_nCaret -= cut;
          changed();
          return;
        }
        case VK_DELETE: {
          if (!editable || m_nCaret >= m_sText.size()) return;
          // The caret stays where it is, since the text after the cut moves up to it.
          size_t cut = (m_nCaret + 1 < m_sText.size() && IsHigh(m_sText[m_nCaret]) && IsLow(m_sText[m_nCaret + 1])) ? 2 : 1;
          m_sText.erase(m_nCaret, cut);
          if (m_bPasswordMode) WipeFrom(m_sText, m_sText.size());
          changed();
          return;
        }
        case 'V':
          // GetKeyState is negative while the key is down. A plain V falls through to the base,
          // and its letter arrives as UIEVENT_CHAR.
          if (GetKeyState(VK_CONTROL) < 0) {
            if (!editable) return;
            CDuiString clip = detail::ClipboardText();
            // One line: a pasted path ends at its first line break.
            size_t nl = clip.find_first_of(u"\r\n");
            if (nl != CDuiString::npos) clip.resize(nl);
            for (char16_t& c : clip) {
              // Tabs and other control characters become spaces, so a paste cannot bring in what
              // typing refuses.
              if (c < 0x20) c = u' ';
            }
            const bool inserted = Insert(clip);
            // The wipe covers the whole capacity of the copy, including lines cut off above, and
            // is done before the notification goes out.
            if (m_bPasswordMode) WipeFrom(clip, 0);
            if (inserted) changed();
            return;
          }
          break;
        default:
          break;
      }
      break;
    default:
      break;
  }
  CLabelUI::DoEvent(event);
}

void CEditUI::SetAttribute(std::u16string_view name, std::u16string_view value) {
  using namespace detail;
  if (name == u"password") {
    SetPasswordMode(ParseBool(value));
  } else if (name == u"passwordchar") {
    // Only the first unit counts, and an empty value keeps the current mask.
    if (!value.empty()) SetPasswordChar(value[0]);
  } else if (name == u"maxchar") {
    // A negative number becomes 0 before the cast, which would otherwise turn it into a huge
    // limit. As SetText cuts to the limit of the moment, maxchar belongs before text in a list.
    SetMaxChar(static_cast<UINT>(std::max(0, ParseInt(value))));
  } else if (name == u"readonly") {
    SetReadOnly(ParseBool(value));
  } else if (name == u"tipvalue") {
    SetTipValue(value);
  } else if (name == u"tipvaluecolor") {
    m_dwTipValueColor = ParseColor(value);
  } else {
    CLabelUI::SetAttribute(name, value);
  }
}

CDuiString CEditUI::ShownText() const {
  if (!m_bPasswordMode) return m_sText;
  CDuiString shown;
  for (char16_t c : m_sText) {
    // Low halves are skipped, so a pair shows as one mask character.
    if (!IsLow(c)) shown.push_back(m_cPasswordChar);
  }
  return shown;
}

void CEditUI::PaintText(HDC hDC) {
  DWORD color = IsEnabled() ? (m_dwTextColor ? m_dwTextColor : kDefaultTextColor)
                            : (m_dwDisabledTextColor ? m_dwDisabledTextColor : kDefaultDisabledTextColor);
  CDuiString shown = ShownText();
  // The tip shows only while the edit is empty and without focus.
  if (shown.empty() && !m_bFocused) {
    PaintTextWith(hDC, m_sTipValue, m_dwTipValueColor);
    return;
  }
  RECT pad = GetTextPadding();
  RECT box{m_rcItem.left + pad.left, m_rcItem.top + pad.top, m_rcItem.right - pad.right, m_rcItem.bottom - pad.bottom};
  if (box.IsEmpty()) return;
  HFONT font = m_pManager ? m_pManager->GetFont(m_iFont) : nullptr;
  // The caret's place in the shown text: a masked character per code point.
  size_t caret = std::min(m_nCaret, m_sText.size());
  size_t shownCaret = caret;
  if (m_bPasswordMode) {
    shownCaret = 0;
    for (size_t i = 0; i < caret; ++i) {
      if (!IsLow(m_sText[i])) ++shownCaret;
    }
  }
  int caretX = shownCaret == 0 ? 0 : MeasureTextExtent(std::u16string_view(shown).substr(0, shownCaret), font).cx;
  // One pixel is kept free so that a caret at the end of the text still fits in the box.
  int width = box.Width() - 1;
  // Scrolls just far enough to show the caret: in a box 100 wide, a caret at 150 gives 150 - 99 =
  // 51. The next line does the same for a caret off to the left.
  if (caretX - m_nScrollX > width) m_nScrollX = caretX - width;
  if (caretX < m_nScrollX) m_nScrollX = caretX;
  // Without focus the text shows from its start, which the press handling in DoEvent counts on.
  if (!m_bFocused) m_nScrollX = 0;
  int saved = hDC->Save();
  hDC->IntersectClip(box);
  // The rectangle starts left of the box by the scroll offset and reaches far to the right, so
  // long text is not cut by it; the clip above limits what is seen.
  RECT textRc{box.left - m_nScrollX, box.top, box.right + 100000, box.bottom};
  // Centring, right alignment and an ellipsis would shift or shorten the text, and the caret
  // position assumes that it starts at the left.
  hDC->DrawText(shown, textRc, font, color, (m_uTextStyle & ~(DT_CENTER | DT_RIGHT | DT_END_ELLIPSIS)) | DT_NOPREFIX);
  if (m_bFocused && IsEnabled()) {
    int x = box.left + caretX - m_nScrollX;
    // The caret is as high as the font: size 12 at 144 dpi gives 18. Without a font it is 12.
    int h = font ? MulDiv(font->size, font->dpi, 96) : 12;
    int top = m_rcItem.top + (m_rcItem.Height() - h) / 2;
    // The caret is at least one pixel wide at any scale.
    hDC->FillRect(RECT{x, top, x + std::max(1, Scaled(1)), top + h}, color);
  }
  hDC->Restore(saved);
}

void CEditUI::PaintBorder(HDC hDC) { CLabelUI::PaintBorder(hDC); }

// ---- CProgressUI ----

CProgressUI::CProgressUI() { m_uTextStyle = DT_SINGLELINE | DT_VCENTER | DT_CENTER; }

LPCTSTR CProgressUI::GetClass() const { return u"ProgressUI"; }
void* CProgressUI::GetInterface(std::u16string_view name) {
  return name == u"Progress" ? this : CLabelUI::GetInterface(name);
}

void CProgressUI::SetMinValue(int min) {
  m_nMin = min;
  Invalidate();
}
void CProgressUI::SetMaxValue(int max) {
  m_nMax = max;
  Invalidate();
}
void CProgressUI::SetValue(int value) {
  // std::clamp needs its lower bound first, so the limits are put in order in case min is above
  // max.
  value = std::clamp(value, std::min(m_nMin, m_nMax), std::max(m_nMin, m_nMax));
  if (value == m_nValue) return;
  m_nValue = value;
  Invalidate();
}

void CProgressUI::SetAttribute(std::u16string_view name, std::u16string_view value) {
  using namespace detail;
  if (name == u"min") {
    SetMinValue(ParseInt(value));
  } else if (name == u"max") {
    SetMaxValue(ParseInt(value));
  } else if (name == u"value") {
    // The value is clamped to the range held at this moment, so min and max belong before it in
    // the list.
    SetValue(ParseInt(value));
  } else if (name == u"forecolor") {
    SetForeColor(ParseColor(value));
  } else if (name == u"foreimage") {
    m_sForeImage = ImageFile(value);
  } else {
    CLabelUI::SetAttribute(name, value);
  }
}

void CProgressUI::PaintStatusImage(HDC hDC) {
  // An empty or inverted range draws no bar, which also keeps the division below from dividing by
  // 0.
  if (m_nMax <= m_nMin) return;
  long long w = m_rcItem.Width();
  // The product is formed in long long, as width times value could overflow an int. A width of 200
  // with value 20 in a range of 0 to 50 fills 80.
  int fill = static_cast<int>(w * (m_nValue - m_nMin) / (m_nMax - m_nMin));
  // Also covers a value left below a minimum that was raised later.
  if (fill <= 0) return;
  RECT rc{m_rcItem.left, m_rcItem.top, m_rcItem.left + fill, m_rcItem.bottom};
  // The bar image is squeezed into the filled part. The plain colour is used if there is no image
  // or it could not be drawn.
  if (!m_sForeImage.empty() && m_pManager &&
      hDC->DrawImageFile(detail::ResolveSkinFile(*m_pManager, m_sForeImage), rc)) {
    return;
  }
  if (m_dwForeColor) hDC->FillRect(rc, m_dwForeColor);
}

}  // namespace DuiLib
