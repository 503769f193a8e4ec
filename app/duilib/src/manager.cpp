// The paint manager: tree, names, notifications, control timers, focus,
// mouse and keys, fonts and painting.

#include "duilib/manager.h"

#include <algorithm>
#include <cairo.h>

#include "duilib/containers.h"
#include "duilib/src/toolkit.h"

namespace DuiLib {

using detail::Toolkit;

namespace {
HINSTANCE g_instance = nullptr;
CDuiString& ResourcePath() {
  static CDuiString* path = new CDuiString();
  return *path;
}
// Being created on first use, the table is ready even for registrations made by static
// initialisers elsewhere. std::less<> lets a string view be looked up without building a
// CDuiString.
std::map<CDuiString, ControlFactory, std::less<>>& Factories() {
  static auto* factories = new std::map<CDuiString, ControlFactory, std::less<>>();
  return *factories;
}
}  // namespace

// Registering a tag a second time replaces its earlier factory.
void RegisterControlClass(std::u16string_view tag, ControlFactory factory) {
  Factories()[CDuiString(tag)] = std::move(factory);
}

namespace detail {
// An unregistered tag gives nullptr, so the caller has to test the result.
CControlUI* CreateRegisteredControl(std::u16string_view tag) {
  auto it = Factories().find(tag);
  return it == Factories().end() ? nullptr : it->second();
}
}  // namespace detail

// ---- CDPI ----

void CDPI::SetDPI(int dpi) { m_nDPI = dpi > 0 ? dpi : 96; }
// The scale is a percentage: 96 dpi gives 100, 120 gives 125 and 144 gives 150.
int CDPI::GetScale() const { return MulDiv(m_nDPI, 100, 96); }
// Sizes are meant for 96 dpi, where they pass unchanged; at 144 dpi a length of 10 becomes 15.
int CDPI::Scale(int x) const { return m_nDPI == 96 ? x : MulDiv(x, m_nDPI, 96); }
// The edges are scaled one by one, so two rectangles that share an edge still share it afterwards.
// In return, a scaled width can differ by a pixel from the width scaled by itself.
RECT CDPI::Scale(RECT rc) const { return RECT{Scale(rc.left), Scale(rc.top), Scale(rc.right), Scale(rc.bottom)}; }
SIZE CDPI::Scale(SIZE sz) const { return SIZE{Scale(sz.cx), Scale(sz.cy)}; }
POINT CDPI::Scale(POINT pt) const { return POINT{Scale(pt.x), Scale(pt.y)}; }

// ---- CRenderEngine ----

void CRenderEngine::DrawColor(HDC hDC, const RECT& rc, DWORD color) {
  if (hDC) hDC->FillRect(rc, color);
}

void CRenderEngine::DrawRoundColor(HDC hDC, const RECT& rc, int width, int height, DWORD color) {
  if (hDC) hDC->FillRoundRect(rc, width, height, color);
}

void CRenderEngine::DrawBorder(HDC hDC, const RECT& rc, int size, DWORD color) {
  if (hDC) hDC->FrameRect(rc, size, color);
}

void CRenderEngine::DrawText(HDC hDC, CPaintManagerUI* pManager, const RECT& rc, std::u16string_view text,
                             DWORD color, int iFont, UINT uStyle) {
  // Without a manager the font is null, and the canvas gets it as such.
  if (hDC) hDC->DrawText(text, rc, pManager ? pManager->GetFont(iFont) : nullptr, color, uStyle);
}

// ---- CPaintManagerUI ----

CPaintManagerUI::CPaintManagerUI() { Toolkit::Get().managers.insert(this); }

CPaintManagerUI::~CPaintManagerUI() {
  auto& tk = Toolkit::Get();
  // Order matters here: timers go first so that none fires at a dying control, then this manager's
  // discarded controls are deleted. m_pRoot is cleared before the tree is deleted, so calls back
  // into the manager during that find no root. The manager leaves the toolkit's set last.
  RemoveAllTimers();
  CleanupDelayed();
  CControlUI* root = m_pRoot;
  m_pRoot = nullptr;
  delete root;
  tk.managers.erase(this);
}

void CPaintManagerUI::SetInstance(HINSTANCE instance) { g_instance = instance; }
HINSTANCE CPaintManagerUI::GetInstance() { return g_instance; }
void CPaintManagerUI::SetResourcePath(std::u16string_view path) { ResourcePath() = CDuiString(path); }
const CDuiString& CPaintManagerUI::GetResourcePath() { return ResourcePath(); }

// Runs the back end until a quit is posted, with no window to mark the loop as modal.
void CPaintManagerUI::MessageLoop() {
  auto& tk = Toolkit::Get();
  tk.backend().RunUntil([&tk] { return tk.quit; }, nullptr);
  // The quit is used up here; left set, it would end the next MessageLoop at once.
  tk.quit = false;
}

void CPaintManagerUI::Init(HWND hWnd) {
  // The handle is set before SetDPI, because that asks for a repaint and Invalidate does nothing
  // without a window.
  m_hWndPaint = hWnd;
  auto& tk = Toolkit::Get();
  SetDPI(tk.backend().Dpi());
  // Through this link PaintWindow and the headless driver reach the manager; PaintWindow draws
  // nothing for a record without it.
  if (auto* rec = tk.Find(hWnd)) rec->pm = this;
}

// The manager owns the root from here on: it deletes it when another root is attached or when it
// is itself destroyed. Attaching the current root again deletes nothing but sets it up and lays it
// out anew.
bool CPaintManagerUI::AttachDialog(CControlUI* root) {
  if (!root) return false;
  if (m_pRoot && m_pRoot != root) {
    CControlUI* old = m_pRoot;
    // Cleared before the delete, so that nothing called while the old tree goes down can reach it
    // through m_pRoot.
    m_pRoot = nullptr;
    delete old;
  }
  m_pRoot = root;
  root->SetManager(this, nullptr, true);
  NeedUpdate();
  return true;
}

// An empty name matches nothing, in step with NameControl, which does not enter unnamed controls.
CControlUI* CPaintManagerUI::FindControl(std::u16string_view name) const {
  if (name.empty()) return nullptr;
  auto it = m_names.find(CDuiString(name));
  return it == m_names.end() ? nullptr : it->second;
}

CControlUI* CPaintManagerUI::FindControl(POINT pt) const { return m_pRoot ? m_pRoot->FindControlAt(pt) : nullptr; }

// Moves a control from its old name to the one it has now, so it must be called after the name has
// changed, with the former name as oldName. A control that belongs to another manager, or to none,
// loses its old entry but gets no new one.
void CPaintManagerUI::NameControl(CControlUI* control, std::u16string_view oldName) {
  if (!oldName.empty()) {
    auto range = m_names.equal_range(CDuiString(oldName));
    for (auto it = range.first; it != range.second; ++it) {
      // The entry is matched by pointer as well as by name, so another control of the same name
      // keeps its own.
      if (it->second == control) {
        m_names.erase(it);
        break;
      }
    }
  }
  if (!control->GetName().empty() && control->GetManager() == this) m_names.emplace(control->GetName(), control);
}

// Makes the manager forget a control that is going away: focus, hover, press, name and timers. No
// events are sent and the control is not deleted. It must still carry the name it was entered
// under, or its entry stays behind.
void CPaintManagerUI::ReapObjects(CControlUI* control) {
  if (m_pFocus == control) m_pFocus = nullptr;
  if (m_pEventHover == control) m_pEventHover = nullptr;
  if (m_pEventClick == control) {
    m_pEventClick = nullptr;
    // Capture goes with the press, so it ends when the pressed control does.
    m_bMouseCapture = false;
  }
  if (!control->GetName().empty()) {
    auto range = m_names.equal_range(control->GetName());
    for (auto it = range.first; it != range.second; ++it) {
      if (it->second == control) {
        m_names.erase(it);
        break;
      }
    }
  }
  KillTimer(control);
}

// Lets a control be discarded from within its own event handler, where deleting it at once would
// pull it away under the running code. It is detached from the manager immediately; the delete
// comes later, from Toolkit::CollectGarbage or CleanupDelayed.
void CPaintManagerUI::AddDelayedCleanup(CControlUI* control) {
  if (!control) return;
  control->SetManager(nullptr, nullptr, false);
  auto& tk = Toolkit::Get();
  // The current modal depth is stored with it, so that CollectGarbage can tell whether the code
  // that discarded it may still be running.
  tk.garbage.push_back({this, control, tk.modalDepth});
  tk.backend().WakeUp();
}

// Deletes this manager's discarded controls whatever their modal depth, since the destructor
// cannot leave them for later.
void CPaintManagerUI::CleanupDelayed() {
  auto& g = Toolkit::Get().garbage;
  // All entries are taken off the shared list before the first delete, because a control's
  // destructor may add to that list and upset the iteration.
  std::vector<CControlUI*> mine;
  for (auto it = g.begin(); it != g.end();) {
    if (it->pm == this) {
      mine.push_back(it->control);
      it = g.erase(it);
    } else {
      ++it;
    }
  }
  for (CControlUI* c : mine) delete c;
}

namespace {
template <typename T>
bool AddOnce(std::vector<T*>& list, T* item) {
  // Null and repeated entries are refused, so a listener is called once per message, in the order
  // of registration.
  if (!item || std::find(list.begin(), list.end(), item) != list.end()) return false;
  list.push_back(item);
  return true;
}

template <typename T>
bool RemoveOne(std::vector<T*>& list, T* item) {
  // AddOnce keeps entries unique, so removing the first match removes the listener entirely.
  auto it = std::find(list.begin(), list.end(), item);
  if (it == list.end()) return false;
  list.erase(it);
  return true;
}
}  // namespace

bool CPaintManagerUI::AddNotifier(INotifyUI* notifier) { return AddOnce(m_aNotifiers, notifier); }
bool CPaintManagerUI::RemoveNotifier(INotifyUI* notifier) { return RemoveOne(m_aNotifiers, notifier); }

void CPaintManagerUI::SendNotify(CControlUI* control, std::u16string_view type, WPARAM wParam, LPARAM lParam,
                                 bool bAsync) {
  TNotifyUI msg;
  msg.sType = CDuiString(type);
  msg.pSender = control;
  msg.wParam = wParam;
  msg.lParam = lParam;
  SendNotify(msg, bAsync);
}

void CPaintManagerUI::SendNotify(TNotifyUI& msg, bool bAsync) {
  // The mouse position and time are filled in here, whatever the caller had put there.
  msg.ptMouse = m_ptLastMouse;
  msg.dwTimestamp = GetTickCount64();
  if (bAsync) {
    detail::Posted p;
    p.kind = detail::Posted::Kind::Notify;
    p.pm = this;
    // The post holds its own copy of msg, so the caller's may go out of scope, and what a notifier
    // changes in it does not come back. Anything its fields point to has to live until delivery.
    p.notify = msg;
    Toolkit::Get().Post(std::move(p));
    return;
  }
  // A notifier may remove itself or others while notified.
  std::vector<INotifyUI*> notifiers = m_aNotifiers;
  for (INotifyUI* n : notifiers) {
    // One removed by an earlier notifier is skipped, since it may already be destroyed. One added
    // meanwhile is not in the copy and first hears of the next notification.
    if (std::find(m_aNotifiers.begin(), m_aNotifiers.end(), n) == m_aNotifiers.end()) continue;
    n->Notify(msg);
  }
}

bool CPaintManagerUI::AddPreMessageFilter(IMessageFilterUI* filter) { return AddOnce(m_aPreMessageFilters, filter); }
bool CPaintManagerUI::RemovePreMessageFilter(IMessageFilterUI* filter) {
  return RemoveOne(m_aPreMessageFilters, filter);
}
bool CPaintManagerUI::AddMessageFilter(IMessageFilterUI* filter) { return AddOnce(m_aMessageFilters, filter); }
bool CPaintManagerUI::RemoveMessageFilter(IMessageFilterUI* filter) { return RemoveOne(m_aMessageFilters, filter); }

// Fails without a control or a living window. The key joins window, manager, control and id, so
// two controls can use the same id without disturbing each other.
bool CPaintManagerUI::SetTimer(CControlUI* control, UINT nTimerID, UINT uElapse) {
  if (!control || !m_hWndPaint || !IsWindow(m_hWndPaint)) return false;
  return Toolkit::Get().SetTimer(detail::TimerKey{m_hWndPaint, this, control, nTimerID}, uElapse);
}

bool CPaintManagerUI::KillTimer(CControlUI* control, UINT nTimerID) {
  return Toolkit::Get().KillTimer(detail::TimerKey{m_hWndPaint, this, control, nTimerID});
}

void CPaintManagerUI::KillTimer(CControlUI* control) {
  // The test for null matters: to KillTimersOf a null control means all of this manager's timers,
  // as RemoveAllTimers uses it.
  if (control) Toolkit::Get().KillTimersOf(this, control);
}

void CPaintManagerUI::RemoveAllTimers() { Toolkit::Get().KillTimersOf(this, nullptr); }

// The event goes straight to the control without a check, so the caller must pass one that is
// still alive.
void CPaintManagerUI::FireControlTimer(CControlUI* control, UINT id) {
  TEventUI ev;
  ev.Type = UIEVENT_TIMER;
  ev.pSender = control;
  ev.dwTimestamp = GetTickCount64();
  ev.ptMouse = m_ptLastMouse;
  ev.wParam = id;
  control->DoEvent(ev);
}

void CPaintManagerUI::SetFocus(CControlUI* control) {
  if (control == m_pFocus) return;
  // A control of another manager, a hidden or a disabled one is refused before the old one loses
  // anything, so the focus stays where it was. Null passes and just clears the focus.
  if (control && (control->GetManager() != this || !control->IsVisible() || !control->IsEnabled())) return;
  if (CControlUI* old = m_pFocus) {
    // Cleared before the event, so a handler that asks finds no focus, and a nested SetFocus does
    // not send the same loss twice. pSender names the control that gains the focus, which may be
    // null.
    m_pFocus = nullptr;
    TEventUI ev;
    ev.Type = UIEVENT_KILLFOCUS;
    ev.pSender = control;
    ev.dwTimestamp = GetTickCount64();
    old->DoEvent(ev);
    // The handler may have deleted the old control, so it is notified about only while the toolkit
    // still lists it.
    if (Toolkit::Get().controls.contains(old)) SendNotify(old, u"killfocus");
  }
  if (control) {
    m_pFocus = control;
    if (m_hWndPaint && DuiLib::GetFocus() != m_hWndPaint) DuiLib::SetFocus(m_hWndPaint);
    TEventUI ev;
    ev.Type = UIEVENT_SETFOCUS;
    ev.pSender = control;
    ev.dwTimestamp = GetTickCount64();
    control->DoEvent(ev);
    // If the handler moved the focus on, this notification would be out of date and is left out.
    if (m_pFocus == control) SendNotify(control, u"setfocus");
  }
}

// This only sets a flag; DispatchMouse routes moves and releases by m_pEventClick, not by it.
void CPaintManagerUI::SetCapture() { m_bMouseCapture = true; }
void CPaintManagerUI::ReleaseCapture() { m_bMouseCapture = false; }
bool CPaintManagerUI::IsCaptured() const { return m_bMouseCapture; }

// An unknown id falls back to the default font, so the result is null only when no font has been
// added.
HFONT CPaintManagerUI::GetFont(int id) const {
  auto it = m_fonts.find(id);
  if (it != m_fonts.end()) return &it->second;
  return GetDefaultFontInfo();
}

// If the default id has no entry, the first font in the table stands in.
HFONT CPaintManagerUI::GetDefaultFontInfo() const {
  auto it = m_fonts.find(m_defaultFont);
  if (it != m_fonts.end()) return &it->second;
  return m_fonts.empty() ? nullptr : &m_fonts.begin()->second;
}

void CPaintManagerUI::AddFont(int id, std::string_view family, int size, bool bold, bool underline, bool italic,
                              bool isDefault) {
  TFontInfo info;
  info.family = SubstituteFontFamily(family);
  info.size = size > 0 ? size : 12;
  info.bold = bold;
  info.underline = underline;
  info.italic = italic;
  info.dpi = m_dpi.GetDPI();
  m_fonts[id] = std::move(info);
  // While m_defaultFont is below 0, the next font added becomes the default without being marked;
  // a later one marked isDefault takes over.
  if (isDefault || m_defaultFont < 0) m_defaultFont = id;
  NeedUpdate();
}

void CPaintManagerUI::AddDefaultAttributeList(std::u16string_view tag, std::u16string_view list) {
  m_defaultAttrs[CDuiString(tag)] = CDuiString(list);
}

const CDuiString* CPaintManagerUI::GetDefaultAttributeList(std::u16string_view tag) const {
  auto it = m_defaultAttrs.find(tag);
  return it == m_defaultAttrs.end() ? nullptr : &it->second;
}

void CPaintManagerUI::SetDPI(int dpi) {
  m_dpi.SetDPI(dpi);
  // Each font carries its own copy of the dpi, so all must follow the change. It is read back from
  // m_dpi because CDPI turns zero and negative values into 96.
  for (auto& [id, font] : m_fonts) font.dpi = m_dpi.GetDPI();
  NeedUpdate();
}

// The sizes are stored for 96 dpi and scaled on each read, so a change of dpi needs no rewriting:
// a stored 400 is 600 at 144 dpi.
SIZE CPaintManagerUI::GetInitSize() const { return m_dpi.Scale(m_szInitWindowSize); }
SIZE CPaintManagerUI::GetMinInfo() const { return m_dpi.Scale(m_szMinWindow); }
RECT CPaintManagerUI::GetCaptionRect() const { return m_dpi.Scale(m_rcCaption); }
RECT CPaintManagerUI::GetSizeBox() const { return m_dpi.Scale(m_rcSizeBox); }
SIZE CPaintManagerUI::GetRoundCorner() const { return m_dpi.Scale(m_szRoundCorner); }

SIZE CPaintManagerUI::GetClientSize() const {
  RECT rc;
  if (!m_hWndPaint || !GetClientRect(m_hWndPaint, &rc)) return SIZE{};
  return SIZE{rc.Width(), rc.Height()};
}

void CPaintManagerUI::NeedUpdate() {
  if (m_bPainting) return;  // the layout running now sees every change
  // The layout itself is put off to the next UpdateLayout or Paint, so many changes in a row cost
  // one layout.
  m_bUpdateNeeded = true;
  Invalidate();
}

void CPaintManagerUI::Invalidate() {
  if (m_bPainting || !m_hWndPaint) return;
  auto& tk = Toolkit::Get();
  if (auto* rec = tk.Find(m_hWndPaint)) {
    // Requests are merged: after the first, the back end is not told again until PaintWindow
    // clears the flag.
    if (!rec->paintPending) {
      rec->paintPending = true;
      tk.backend().InvalidateNative(*rec);
    }
  }
}

// The rectangle is ignored and the whole window is painted again.
void CPaintManagerUI::Invalidate(const RECT&) { Invalidate(); }

// Runs a pending layout without painting. DispatchMouse and the driver's Click use it so that hit
// tests work on current positions.
void CPaintManagerUI::UpdateLayout() {
  if (!m_pRoot) return;
  // The former value is restored at the end, because this may be called during Paint, where the
  // flag has to stay set. While it is set, NeedUpdate ignores the changes that SetPos itself
  // makes.
  bool painting = m_bPainting;
  m_bPainting = true;
  if (m_bUpdateNeeded) {
    SIZE client = GetClientSize();
    m_bUpdateNeeded = false;
    m_pRoot->SetPos(RECT{0, 0, client.cx, client.cy}, false);
  }
  m_bPainting = painting;
}

void CPaintManagerUI::Paint(HDC hDC) {
  m_bPainting = true;
  if (m_bUpdateNeeded && m_pRoot) {
    SIZE client = GetClientSize();
    // Cleared before the layout runs, as in UpdateLayout, with m_bPainting keeping the layout's
    // own changes from setting it again.
    m_bUpdateNeeded = false;
    m_pRoot->SetPos(RECT{0, 0, client.cx, client.cy}, false);
  }
  SIZE client = GetClientSize();
  RECT all{0, 0, client.cx, client.cy};
  // Opaque white goes under the whole tree, so places that no control paints do not keep pixels of
  // the previous picture.
  hDC->FillRect(all, 0xFFFFFFFF);
  if (m_pRoot) m_pRoot->DoPaint(hDC, all);
  m_bPainting = false;
}

namespace {
// Asks each filter in turn; the first that handles the message ends it.
bool RunFilters(const std::vector<IMessageFilterUI*>& list, UINT uMsg, WPARAM wParam, LPARAM lParam, LRESULT& lRes) {
  // A copy is walked, so a handler may add or remove filters without upsetting the loop. lRes is
  // written only when a filter handles the message.
  std::vector<IMessageFilterUI*> filters = list;
  for (IMessageFilterUI* f : filters) {
    bool handled = false;
    LRESULT r = f->MessageHandler(uMsg, wParam, lParam, handled);
    if (handled) {
      lRes = r;
      return true;
    }
  }
  return false;
}
}  // namespace

bool CPaintManagerUI::PreMessageHandler(UINT uMsg, WPARAM wParam, LPARAM lParam, LRESULT& lRes) {
  return RunFilters(m_aPreMessageFilters, uMsg, wParam, lParam, lRes);
}

void CPaintManagerUI::UpdateToolTip(CControlUI* control) {
  // Only the hovered control's text is on show, so changes to others are ignored. With nothing
  // hovered, SetHover passes null and the tip is set to an empty text.
  if (control != m_pEventHover) return;
  auto& tk = Toolkit::Get();
  if (auto* rec = tk.Find(m_hWndPaint)) {
    tk.backend().SetToolTipNative(*rec, control ? control->GetToolTip() : CDuiString());
  }
}

void CPaintManagerUI::SetHover(CControlUI* control, POINT pt, WPARAM wParam) {
  if (control == m_pEventHover) return;
  TEventUI ev;
  ev.ptMouse = pt;
  ev.wKeyState = static_cast<WORD>(wParam);
  ev.dwTimestamp = GetTickCount64();
  if (CControlUI* old = m_pEventHover) {
    // The old hover is cleared before it is told, so a nested call does not send it a second
    // leave.
    m_pEventHover = nullptr;
    ev.Type = UIEVENT_MOUSELEAVE;
    ev.pSender = old;
    old->DoEvent(ev);
  }
  // The leave handler may have deleted the new control, so it is looked up among the living ones
  // before it is touched.
  if (control && Toolkit::Get().controls.contains(control)) {
    m_pEventHover = control;
    ev.Type = UIEVENT_MOUSEENTER;
    ev.pSender = control;
    control->DoEvent(ev);
  }
  // The member is passed rather than control, since the enter handler may have changed or ended
  // the hover.
  UpdateToolTip(m_pEventHover);
}

void CPaintManagerUI::DispatchMouse(UINT uMsg, WPARAM wParam, POINT pt) {
  auto& tk = Toolkit::Get();
  m_ptLastMouse = pt;
  // The hit tests below depend on positions, so a pending layout runs first.
  UpdateLayout();
  TEventUI ev;
  ev.ptMouse = pt;
  ev.wKeyState = static_cast<WORD>(wParam);
  ev.dwTimestamp = GetTickCount64();
  switch (uMsg) {
    case WM_MOUSEMOVE: {
      // While a button is held, moves go to the pressed control wherever the pointer is, and the
      // hover does not change. That is what lets a control follow a drag beyond its own edges.
      if (m_pEventClick) {
        ev.Type = UIEVENT_MOUSEMOVE;
        ev.pSender = m_pEventClick;
        m_pEventClick->DoEvent(ev);
      } else {
        CControlUI* c = FindControl(pt);
        // A disabled control counts as empty space, so whatever was hovered is told that the
        // pointer left.
        if (c && !c->IsEnabled()) c = nullptr;
        SetHover(c, pt, wParam);
        if (m_pEventHover) {
          ev.Type = UIEVENT_MOUSEMOVE;
          ev.pSender = m_pEventHover;
          m_pEventHover->DoEvent(ev);
        }
      }
      // The target is chosen again because the handlers above may have changed the press or the
      // hover.
      CControlUI* target = m_pEventClick ? m_pEventClick : m_pEventHover;
      // The arrow is set first, so a target that chooses no cursor does not keep the previous
      // control's. What stands after the event is then read back and handed to the back end.
      SetCursor(LoadCursor(nullptr, IDC_ARROW));
      if (target && tk.controls.contains(target)) {
        ev.Type = UIEVENT_SETCURSOR;
        ev.pSender = target;
        target->DoEvent(ev);
      }
      m_hCursor = CurrentCursor();
      if (auto* rec = tk.Find(m_hWndPaint)) tk.backend().SetCursorNative(*rec, m_hCursor);
      break;
    }
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK: {
      CControlUI* c = FindControl(pt);
      if (!c || !c->IsEnabled()) break;
      SetHover(c, pt, wParam);
      if (!tk.controls.contains(c)) break;  // gone while told of the pointer
      if (c->GetControlFlags() & UIFLAG_TABSTOP) SetFocus(c);
      // The focus events ran foreign code too, so the control is checked again before it becomes
      // the press target.
      if (!tk.controls.contains(c)) break;
      m_pEventClick = c;
      m_bMouseCapture = true;
      // A double click also counts as a press, so its release reaches the same control.
      ev.Type = uMsg == WM_LBUTTONDOWN ? UIEVENT_BUTTONDOWN : UIEVENT_DBLCLICK;
      ev.pSender = c;
      c->DoEvent(ev);
      break;
    }
    case WM_LBUTTONUP: {
      CControlUI* c = m_pEventClick;
      // Cleared before the event, so a modal loop started by the handler does not begin with a
      // button still held. The release goes to the pressed control even when the pointer has left
      // it; one without a press is ignored.
      m_pEventClick = nullptr;
      m_bMouseCapture = false;
      if (!c) break;
      ev.Type = UIEVENT_BUTTONUP;
      ev.pSender = c;
      c->DoEvent(ev);
      break;
    }
    case WM_MOUSEWHEEL: {
      CControlUI* c = FindControl(pt);
      if (!c) break;
      ev.Type = UIEVENT_SCROLLWHEEL;
      ev.pSender = c;
      // The high word is the signed wheel step. A positive one gives 0 and any other 1, so
      // 0xFF880000, which is -120, scrolls as 1.
      ev.wParam = static_cast<SHORT>(static_cast<WORD>(wParam >> 16)) > 0 ? 0 : 1;
      c->DoEvent(ev);
      break;
    }
    default:
      break;
  }
}

bool CPaintManagerUI::MessageHandler(UINT uMsg, WPARAM wParam, LPARAM lParam, LRESULT& lRes) {
  // The pre-message filters come before the ordinary ones, and either kind can keep a message from
  // the controls. True means handled; false leaves the message to the caller.
  if (PreMessageHandler(uMsg, wParam, lParam, lRes)) return true;
  if (RunFilters(m_aMessageFilters, uMsg, wParam, lParam, lRes)) return true;
  switch (uMsg) {
    case WM_MOUSEMOVE:
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
    case WM_LBUTTONUP:
    case WM_MOUSEWHEEL:
      DispatchMouse(uMsg, wParam, POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)});
      return true;
    case WM_MOUSELEAVE:
      // During a press the hover is kept, since the pressed control still receives the mouse.
      if (!m_pEventClick) SetHover(nullptr, m_ptLastMouse, 0);
      return true;
    case WM_KEYDOWN:
    case WM_KEYUP:
    case WM_CHAR: {
      // Tab is taken before the focused control sees the key-down and counts as handled even when
      // there are no stops.
      if (uMsg == WM_KEYDOWN && wParam == static_cast<WPARAM>(VK_TAB) && m_pRoot) {
        // Tab moves the focus through the tab stops in tree order.
        struct Walk {
          std::vector<CControlUI*> stops;
        } walk;
        m_pRoot->ForEach(
            [](CControlUI* c, void* data) {
              if (c->IsVisible() && c->IsEnabled() && (c->GetControlFlags() & UIFLAG_TABSTOP)) {
                static_cast<Walk*>(data)->stops.push_back(c);
              }
            },
            &walk);
        if (!walk.stops.empty()) {
          auto it = std::find(walk.stops.begin(), walk.stops.end(), m_pFocus);
          bool back = GetKeyState(VK_SHIFT) < 0;
          size_t n = walk.stops.size();
          // With three stops, Tab from index 2 gives (2 + 1) % 3 = 0, and Shift+Tab from 0 gives
          // (0 + 3 - 1) % 3 = 2; adding n keeps the unsigned value from going below zero. When the
          // focus is on none of them, Tab starts at the first and Shift+Tab at the last.
          size_t i = it == walk.stops.end() ? (back ? n - 1 : 0)
                                            : (back ? (static_cast<size_t>(it - walk.stops.begin()) + n - 1) % n
                                                    : (static_cast<size_t>(it - walk.stops.begin()) + 1) % n);
          SetFocus(walk.stops[i]);
        }
        return true;
      }
      if (!m_pFocus) return false;
      TEventUI ev;
      ev.Type = uMsg == WM_KEYDOWN ? UIEVENT_KEYDOWN : uMsg == WM_KEYUP ? UIEVENT_KEYUP : UIEVENT_CHAR;
      ev.pSender = m_pFocus;
      // For key-down and key-up this is a virtual key code, for WM_CHAR a character.
      ev.chKey = static_cast<TCHAR>(wParam);
      ev.ptMouse = m_ptLastMouse;
      ev.dwTimestamp = GetTickCount64();
      m_pFocus->DoEvent(ev);
      return true;
    }
    case WM_KILLFOCUS:
      // The release may now go to another window, so the press is dropped without a button-up
      // event. m_pFocus is kept.
      m_bMouseCapture = false;
      m_pEventClick = nullptr;
      return false;
    default:
      return false;
  }
}

}  // namespace DuiLib

namespace DuiLib::detail {

void Toolkit::CollectGarbage() {
  if (garbage.empty()) return;
  std::vector<CControlUI*> due;
  for (auto it = garbage.begin(); it != garbage.end();) {
    // An entry waits until the modal depth is back at or below the one it was made at. A control
    // discarded at depth 0 by a handler that then opens a message box stays while the box pumps at
    // depth 1, because 0 >= 1 fails; it is freed at depth 0, when that handler no longer waits on
    // the box.
    if (it->depth >= modalDepth) {
      due.push_back(it->control);
      it = garbage.erase(it);
    } else {
      ++it;
    }
  }
  // Deleted after the walk, since a destructor may put further controls on the list.
  for (CControlUI* c : due) delete c;
}

}  // namespace DuiLib::detail
