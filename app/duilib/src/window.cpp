// Windows: creation, showing, modal loops, closing and destruction; the
// skinned window base; message boxes.

#include "duilib/window.h"

#include <cairo.h>

#include <algorithm>
#include <string>

#include "duilib/src/toolkit.h"

namespace DuiLib {

using detail::Toolkit;
using detail::WindowRecord;

// ---- CWindowWnd ----

namespace {

// The toolkit's side of a window's end: its timers, native window and
// image go, and its handle names nothing from now on.
void ForgetWindow(Toolkit& tk, WindowRecord& rec) {
  HWND h = rec.hwnd;
  tk.KillTimersOf(h);
  tk.backend().DestroyNative(rec);
  // ShowModal holds a share of this record and ends its loop on this flag, so it must be set
  // although the record leaves the table below.
  rec.destroyed = true;
  rec.visible = false;
  if (rec.image) cairo_surface_destroy(rec.image);
  rec.image = nullptr;
  if (tk.focus == h) tk.focus = nullptr;
  tk.Forget(h);  // last: the record may go with it
}

}  // namespace

CWindowWnd::CWindowWnd() = default;

CWindowWnd::~CWindowWnd() {
  // The object goes while its window still exists: the window goes with it,
  // without further messages to an object that is no longer whole.
  auto& tk = Toolkit::Get();
  // After DestroyWindow m_hWnd is null and nothing is found, so the cleanup does not run twice.
  if (WindowRecord* rec = tk.Find(m_hWnd)) ForgetWindow(tk, *rec);
}

HWND CWindowWnd::Create(HWND hwndParent, LPCTSTR pstrName, DWORD, DWORD, int x, int y, int cx, int cy, HMENU) {
  auto& tk = Toolkit::Get();
  detail::Backend& backend = tk.backend();
  WindowRecord* rec = tk.Register(this);
  // Set before WM_CREATE, whose handler gives this handle to the paint manager and sizes the
  // window through it.
  m_hWnd = rec->hwnd;
  // An owner handle that names no live window is dropped, and the window becomes unowned.
  rec->owner = tk.Find(hwndParent) ? hwndParent : nullptr;
  rec->title = pstrName ? pstrName : u"";
  rec->className = GetWindowClassName();
  RECT screen = backend.Screen();
  // The default marker and any size of zero or less fall back to 400 by 300; a skin with its own
  // size replaces this during WM_CREATE.
  int w = (cx == CW_USEDEFAULT || cx <= 0) ? 400 : cx;
  int h = (cy == CW_USEDEFAULT || cy <= 0) ? 300 : cy;
  int left = x == CW_USEDEFAULT ? screen.left : x;
  int top = y == CW_USEDEFAULT ? screen.top : y;
  rec->rect = RECT{left, top, left + w, top + h};
  rec->restoreRect = rec->rect;
  // The native window must exist before WM_CREATE, as the handler may resize it or set its minimum
  // size.
  backend.CreateNative(*rec);
  LRESULT created = HandleMessage(WM_CREATE, 0, 0);
  if (created == -1) {
    // Looked up again because the failing handler may already have destroyed the window.
    // ForgetWindow sends no WM_DESTROY, so a refused window does not see one.
    if (WindowRecord* r = tk.Find(m_hWnd)) ForgetWindow(tk, *r);
    m_hWnd = nullptr;
    return nullptr;
  }
  return m_hWnd;
}

HWND CWindowWnd::Create(HWND hwndParent, LPCTSTR pstrName, DWORD dwStyle, DWORD dwExStyle, const RECT& rc,
                        HMENU hMenu) {
  return Create(hwndParent, pstrName, dwStyle, dwExStyle, rc.left, rc.top, rc.Width(), rc.Height(), hMenu);
}

void CWindowWnd::ShowWindow(bool bShow, bool bTakeFocus) {
  auto& tk = Toolkit::Get();
  WindowRecord* rec = tk.Find(m_hWnd);
  if (!rec) return;
  rec->visible = bShow;
  tk.backend().ShowNative(*rec, bShow, bTakeFocus);
  if (rec->pm) rec->pm->Invalidate();
  if (bShow && bTakeFocus) DuiLib::SetFocus(m_hWnd);
  // Hiding the focused window hands the focus to its owner, or clears it when there is none.
  if (!bShow && tk.focus == m_hWnd) DuiLib::SetFocus(rec->owner);
}

UINT CWindowWnd::ShowModal() {
  auto& tk = Toolkit::Get();
  HWND hwnd = m_hWnd;
  // A share, not a plain pointer: the window is forgotten inside the loop, yet its destroyed flag
  // and close result are read afterwards.
  std::shared_ptr<WindowRecord> rec = tk.Share(hwnd);
  if (!rec || rec->destroyed) return static_cast<UINT>(-1);
  HWND owner = rec->owner;
  // Remembered so that nested modal windows do not enable an owner that an outer one had disabled.
  bool ownerWasEnabled = owner && IsWindowEnabled(owner);
  if (owner) EnableWindow(owner, false);
  ShowWindow(true, true);
  ++tk.modalDepth;
  // Returns when this window is destroyed or the program is quitting, whichever comes first.
  tk.backend().RunUntil([&] { return rec->destroyed || tk.quit; }, hwnd);
  --tk.modalDepth;
  // The object may be gone now (OnFinalMessage): only locals from here.
  if (owner && IsWindow(owner)) {
    // Enabled before it gets the focus, so the owner is usable again when its focus handler runs.
    if (ownerWasEnabled) EnableWindow(owner, true);
    DuiLib::SetFocus(owner);
  }
  // The loop ended through quit with the window still there, so no close result was chosen.
  if (!rec->destroyed) return static_cast<UINT>(IDCANCEL);
  return rec->closeResult;
}

// Posted, not sent: the window stays alive until the current handler has returned, so a click
// handler may close its own window. nRet travels as wParam and becomes the result of ShowModal.
void CWindowWnd::Close(UINT nRet) { DuiLib::PostMessage(m_hWnd, WM_CLOSE, nRet, 0); }

void CWindowWnd::CenterWindow() {
  auto& tk = Toolkit::Get();
  WindowRecord* rec = tk.Find(m_hWnd);
  if (!rec) return;
  RECT area = tk.backend().Screen();
  if (WindowRecord* owner = tk.Find(rec->owner)) {
    // A hidden owner is ignored, and the window is centred on the screen.
    if (owner->visible) area = owner->rect;
  }
  int w = rec->rect.Width(), h = rec->rect.Height();
  int x = area.left + (area.Width() - w) / 2;
  int y = area.top + (area.Height() - h) / 2;
  RECT screen = tk.backend().Screen();
  // Keeps the window on the screen. With a screen of 0..1920 and a width of 400, an owner at
  // 1800..2000 gives x = 1700, which becomes 1520. The outer max wins for a window wider than the
  // screen, so its left edge stays visible.
  x = std::max(static_cast<int>(screen.left), std::min(x, static_cast<int>(screen.right) - w));
  y = std::max(static_cast<int>(screen.top), std::min(y, static_cast<int>(screen.bottom) - h));
  DuiLib::SetWindowPos(m_hWnd, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
}

void CWindowWnd::SetIcon(UINT) {}

void CWindowWnd::ResizeClient(int cx, int cy) {
  RECT rc;
  if (!GetWindowRect(m_hWnd, &rc)) return;
  // A negative value keeps the current size on that axis.
  DuiLib::SetWindowPos(m_hWnd, nullptr, 0, 0, cx < 0 ? rc.Width() : cx, cy < 0 ? rc.Height() : cy,
                       SWP_NOMOVE | SWP_NOZORDER);
}

void CWindowWnd::Minimize() {
  auto& tk = Toolkit::Get();
  if (WindowRecord* rec = tk.Find(m_hWnd)) tk.backend().MinimizeNative(*rec);
}

void CWindowWnd::Maximize() {
  auto& tk = Toolkit::Get();
  WindowRecord* rec = tk.Find(m_hWnd);
  if (!rec || rec->maximized) return;
  // Saved before the resize overwrites it. The early return above protects it: a second call would
  // store the maximized rectangle as the one to restore.
  rec->restoreRect = rec->rect;
  rec->maximized = true;
  RECT s = tk.backend().Screen();
  DuiLib::SetWindowPos(m_hWnd, nullptr, s.left, s.top, s.Width(), s.Height(), SWP_NOZORDER);
}

void CWindowWnd::Restore() {
  auto& tk = Toolkit::Get();
  WindowRecord* rec = tk.Find(m_hWnd);
  if (!rec || !rec->maximized) return;
  rec->maximized = false;
  RECT r = rec->restoreRect;
  DuiLib::SetWindowPos(m_hWnd, nullptr, r.left, r.top, r.Width(), r.Height(), SWP_NOZORDER);
}

bool CWindowWnd::IsMaximized() const {
  WindowRecord* rec = Toolkit::Get().Find(m_hWnd);
  return rec && rec->maximized;
}

void CWindowWnd::DestroyWindow() {
  auto& tk = Toolkit::Get();
  HWND h = m_hWnd;
  // Holds the record through the whole teardown, since handlers below may end the window
  // themselves.
  std::shared_ptr<WindowRecord> rec = tk.Share(h);
  if (!rec || rec->destroyed) return;
  // Owned windows go first, as their owner's end takes them along.
  for (WindowRecord* w : tk.Windows()) {
    if (w->owner == h && w->wnd) w->wnd->DestroyWindow();
  }
  // Sent while the handle still works, so handlers can use the window one last time.
  HandleMessage(WM_DESTROY, 0, 0);
  // ForgetWindow removes just the window's own timers; those of its controls have to go through
  // the manager.
  if (rec->pm) rec->pm->RemoveAllTimers();
  ForgetWindow(tk, *rec);
  // Cleared before OnFinalMessage, the last step, because an override may delete the object there.
  // No member may be touched after that call.
  m_hWnd = nullptr;
  OnFinalMessage(h);
}

LRESULT CWindowWnd::SendMessage(UINT uMsg, WPARAM wParam, LPARAM lParam) {
  return DuiLib::SendMessage(m_hWnd, uMsg, wParam, lParam);
}

bool CWindowWnd::PostMessage(UINT uMsg, WPARAM wParam, LPARAM lParam) {
  return DuiLib::PostMessage(m_hWnd, uMsg, wParam, lParam);
}

LRESULT CWindowWnd::HandleMessage(UINT uMsg, WPARAM wParam, LPARAM) {
  if (uMsg == WM_CLOSE) {
    // The result is stored before the window goes, as ShowModal reads it from the record
    // afterwards.
    if (WindowRecord* rec = Toolkit::Get().Find(m_hWnd)) rec->closeResult = static_cast<UINT>(wParam);
    DestroyWindow();
  }
  return 0;
}

void CWindowWnd::OnFinalMessage(HWND) {}

// ---- WindowImplBase ----

WindowImplBase::~WindowImplBase() {
  m_pm.RemoveNotifier(this);
  m_pm.RemovePreMessageFilter(this);
}

void WindowImplBase::OnFinalMessage(HWND) {
  // Done here as well as in the destructor, so a closed window whose object lives on stops
  // receiving notifications.
  m_pm.RemoveNotifier(this);
  m_pm.RemovePreMessageFilter(this);
}

void WindowImplBase::Notify(TNotifyUI& msg) {
  if (msg.sType != u"click" || !msg.pSender) return;
  const CDuiString& name = msg.pSender->GetName();
  if (name == u"closebtn") {
    Close(IDCANCEL);
  } else if (name == u"minbtn") {
    Minimize();
  } else if (name == u"maxbtn" || name == u"restorebtn") {
    if (name == u"maxbtn") {
      Maximize();
    } else {
      Restore();
    }
    // The two buttons swap according to the state actually reached; a skin may lack either one.
    bool maximized = IsMaximized();
    if (CControlUI* c = m_pm.FindControl(u"maxbtn")) c->SetVisible(!maximized);
    if (CControlUI* c = m_pm.FindControl(u"restorebtn")) c->SetVisible(maximized);
  }
}

LRESULT WindowImplBase::ResponseDefaultKeyEvent(WPARAM) { return 0; }

CControlUI* WindowImplBase::CreateControl(LPCTSTR) { return nullptr; }

// Runs as the filter that OnCreate registers with the manager. A nonzero answer to a key press
// consumes it; everything else goes on to normal handling.
LRESULT WindowImplBase::MessageHandler(UINT uMsg, WPARAM wParam, LPARAM, bool& bHandled) {
  if (uMsg == WM_KEYDOWN) {
    LRESULT r = ResponseDefaultKeyEvent(wParam);
    if (r) {
      bHandled = true;
      return r;
    }
  }
  bHandled = false;
  return 0;
}

LRESULT WindowImplBase::OnClose(UINT, WPARAM, LPARAM, bool& bHandled) {
  // Unhandled means the close goes ahead in CWindowWnd::HandleMessage. An override that leaves
  // bHandled true keeps the window open.
  bHandled = false;
  return 0;
}

LRESULT WindowImplBase::OnDestroy(UINT, WPARAM, LPARAM, bool& bHandled) {
  bHandled = false;
  return 0;
}

LRESULT WindowImplBase::OnKillFocus(UINT, WPARAM, LPARAM, bool& bHandled) {
  bHandled = false;
  return 0;
}

LRESULT WindowImplBase::OnSetFocus(UINT, WPARAM, LPARAM, bool& bHandled) {
  bHandled = false;
  return 0;
}

namespace detail {
// Makes root the window's tree and sizes the window as the skin says.
bool AttachSkin(WindowImplBase& window, CPaintManagerUI& pm, CControlUI* root) {
  // False makes OnCreate return -1, which in turn makes Create undo the window and return null.
  if (!root) return false;
  pm.AttachDialog(root);
  pm.AddNotifier(&window);
  auto& tk = Toolkit::Get();
  SIZE size = pm.GetInitSize();
  // Both sides must be given; otherwise the size from Create stays.
  if (size.cx > 0 && size.cy > 0) {
    SetWindowPos(window.GetHWND(), nullptr, 0, 0, size.cx, size.cy, SWP_NOMOVE | SWP_NOZORDER);
  }
  if (WindowRecord* rec = tk.Find(window.GetHWND())) {
    SIZE min = pm.GetMinInfo();
    // One positive side is enough here, unlike for the initial size.
    if (min.cx > 0 || min.cy > 0) tk.backend().SetMinSizeNative(*rec, min);
  }
  return true;
}
}  // namespace detail

LRESULT WindowImplBase::OnCreate(UINT, WPARAM, LPARAM, bool& bHandled) {
  bHandled = true;
  // The manager needs its window before the builder runs, since the builder receives the manager.
  m_pm.Init(m_hWnd);
  m_pm.AddPreMessageFilter(this);
  CDialogBuilder builder;
  CDuiString file = GetSkinFile();
  // The plain file name is tried first, and the folder is put in front only when that fails and a
  // folder is given.
  CControlUI* root = builder.Create(file, this, &m_pm);
  if (!root) {
    CDuiString folder = GetSkinFolder();
    if (!folder.empty()) root = builder.Create(folder + u"/" + file, this, &m_pm);
  }
  if (!detail::AttachSkin(*this, m_pm, root)) return -1;
  // Runs after the tree is attached, so an override can find its controls by name.
  InitWindow();
  return 0;
}

LRESULT WindowImplBase::HandleCustomMessage(UINT, WPARAM, LPARAM, bool& bHandled) {
  bHandled = false;
  return 0;
}

LRESULT WindowImplBase::HandleMessage(UINT uMsg, WPARAM wParam, LPARAM lParam) {
  LRESULT lRes = 0;
  // Starts as true, so a handler that leaves the flag alone counts as having handled the message.
  bool bHandled = true;
  switch (uMsg) {
    case WM_CREATE:
      lRes = OnCreate(uMsg, wParam, lParam, bHandled);
      break;
    case WM_CLOSE:
      lRes = OnClose(uMsg, wParam, lParam, bHandled);
      break;
    case WM_DESTROY:
      lRes = OnDestroy(uMsg, wParam, lParam, bHandled);
      break;
    case WM_KILLFOCUS:
      lRes = OnKillFocus(uMsg, wParam, lParam, bHandled);
      break;
    case WM_SETFOCUS:
      lRes = OnSetFocus(uMsg, wParam, lParam, bHandled);
      break;
    default:
      bHandled = false;
      break;
  }
  if (bHandled) return lRes;
  // Sees messages without a case above, and those whose handler declined them.
  lRes = HandleCustomMessage(uMsg, wParam, lParam, bHandled);
  if (bHandled) return lRes;
  // Creation, closing and destruction bypass the manager and go straight to the base class, which
  // acts on WM_CLOSE.
  if (uMsg != WM_CLOSE && uMsg != WM_DESTROY && uMsg != WM_CREATE && m_pm.MessageHandler(uMsg, wParam, lParam, lRes)) {
    return lRes;
  }
  return CWindowWnd::HandleMessage(uMsg, wParam, lParam);
}

// ---- Message boxes ----

namespace detail {

// The order is fixed: ButtonName picks entries by position.
const char16_t* const kMessageBoxButtonNames[4] = {u"msgbox_ok", u"msgbox_cancel", u"msgbox_yes", u"msgbox_no"};

std::vector<HeadlessMessageBoxRecord>& MessageBoxLog() {
  // Not deleted, so the log stays usable while the process ends.
  static auto* log = new std::vector<HeadlessMessageBoxRecord>();
  return *log;
}

namespace {

// Lets any text stand inside a quoted attribute: a<b becomes a&lt;b. Working byte by byte suits
// UTF-8, whose multi-byte characters contain no ASCII bytes.
std::string XmlEscape(std::string_view text) {
  std::string out;
  for (char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      // XML parsers turn a raw line break in an attribute into a space; the character reference
      // keeps it.
      case '\n': out += "&#10;"; break;
      default: out.push_back(c);
    }
  }
  return out;
}

// The round mark left of the text: blue "i", amber "!", blue "?", red "×".
class MessageBoxIcon : public CControlUI {
 public:
  // Drops the button choice in the low four bits, which would spoil the equality tests in
  // PaintStatusImage.
  explicit MessageBoxIcon(UINT type) : type_(type & 0xF0) {}
  void PaintStatusImage(HDC hDC) override {
    DWORD color = 0xFF0876E8;
    const char16_t* mark = u"i";
    if (type_ == MB_ICONERROR) {
      color = 0xFFD92D20;
      mark = u"×";
    } else if (type_ == MB_ICONWARNING) {
      color = 0xFFF79009;
      mark = u"!";
    } else if (type_ == MB_ICONQUESTION) {
      mark = u"?";
    }
    RECT rc = m_rcItem;
    // The largest centred circle: an area 28 wide and 40 high gives a diameter of 28, placed 6
    // below the top.
    int d = std::min(rc.Width(), rc.Height());
    RECT box{rc.left + (rc.Width() - d) / 2, rc.top + (rc.Height() - d) / 2, 0, 0};
    box.right = box.left + d;
    box.bottom = box.top + d;
    hDC->SetAntiAlias(true);
    hDC->FillEllipse(box.left, box.top, d, d, color);
    // Font 1 is the bold one declared in the XML that OnCreate builds.
    hDC->DrawText(mark, box, m_pManager ? m_pManager->GetFont(1) : nullptr, 0xFFFFFFFF,
                  DT_CENTER | DT_VCENTER | DT_SINGLELINE);
  }

 private:
  UINT type_;
};

class MessageBoxWindow : public WindowImplBase {
 public:
  MessageBoxWindow(std::u16string_view text, std::u16string_view caption, UINT type)
      : text_(text), caption_(caption), type_(type) {}

  LPCTSTR GetWindowClassName() const override { return u"NxMessageBox"; }
  CDuiString GetSkinFolder() override { return u""; }
  CDuiString GetSkinFile() override { return u""; }

  int DefaultResult() const {
    auto buttons = Buttons();
    // Clamped to the last button: a Yes/No box asked for its third button has index 2, which
    // becomes 1, so No is the default.
    size_t index = (type_ & MB_DEFBUTTON3) ? 2 : (type_ & MB_DEFBUTTON2) ? 1 : 0;
    return buttons[std::min(index, buttons.size() - 1)];
  }

  // Also answers the close button. Cancel is preferred, then No, and a box with just OK reports
  // OK.
  int EscapeResult() const {
    auto buttons = Buttons();
    if (std::find(buttons.begin(), buttons.end(), IDCANCEL) != buttons.end()) return IDCANCEL;
    if (std::find(buttons.begin(), buttons.end(), IDNO) != buttons.end()) return IDNO;
    return IDOK;
  }

  std::vector<int> Buttons() const {
    // An unlisted combination gets a single OK button, so the list is never empty and
    // DefaultResult can index it.
    switch (type_ & 0x0F) {
      case MB_OKCANCEL: return {IDOK, IDCANCEL};
      case MB_YESNOCANCEL: return {IDYES, IDNO, IDCANCEL};
      case MB_YESNO: return {IDYES, IDNO};
      default: return {IDOK};
    }
  }

  static const char* ButtonText(int id) {
    switch (id) {
      case IDCANCEL: return "取消";
      case IDYES: return "是";
      case IDNO: return "否";
      default: return "确定";
    }
  }

  static const char16_t* ButtonName(int id) {
    switch (id) {
      case IDCANCEL: return kMessageBoxButtonNames[1];
      case IDYES: return kMessageBoxButtonNames[2];
      case IDNO: return kMessageBoxButtonNames[3];
      default: return kMessageBoxButtonNames[0];
    }
  }

  LRESULT OnCreate(UINT, WPARAM, LPARAM, bool& bHandled) override {
    bHandled = true;
    m_pm.Init(m_hWnd);
    m_pm.AddPreMessageFilter(this);
    std::string buttons;
    int def = DefaultResult();
    for (int id : Buttons()) {
      // The default button is drawn in blue, the others in grey.
      bool primary = id == def;
      buttons += "<Button name=\"" + Narrow(ButtonName(id)) + "\" text=\"" + ButtonText(id) +
                 "\" width=\"84\" height=\"32\" padding=\"10,0,0,0\" borderround=\"6,6\" " +
                 (primary ? "bkcolor=\"#FF0876E8\" textcolor=\"#FFFFFFFF\" hotbkcolor=\"#FF0A6CD4\""
                          : "bkcolor=\"#FFF2F4F7\" textcolor=\"#FF344054\" hotbkcolor=\"#FFE4E7EC\"") +
                 "/>";
    }
    // Tall enough for the whole text wrapped in the text column (400 less
    // insets, icon and its gap), at the window's DPI.
    TFontInfo textFont{SubstituteFontFamily("Microsoft YaHei UI"), 14, false, false, false, m_pm.GetDPIObj()->GetDPI()};
    // 320 units remain for the text, scaled to pixels because the measuring below works in pixels.
    int textWidth = m_pm.GetDPIObj()->Scale(400 - 20 - 20 - 28 - 12);
    // Back to 96 DPI units, which the skin's sizes use: 150 pixels at 144 DPI become 100. The max
    // avoids a division by zero.
    int textHeight = MeasureTextExtent(text_, &textFont, textWidth).cy * 96 / std::max(1, m_pm.GetDPIObj()->GetDPI());
    // Title, gap, text or icon row, gap and button row. A text of 100 gives 40 + 4 + 104 + 16 + 56
    // = 220; one short line gives 144, raised to 180.
    int height = std::clamp(40 + 4 + std::max(28, textHeight + 4) + 16 + 56, 180, 600);
    std::string xml =
        "<Window size=\"400," + std::to_string(height) + "\" caption=\"0,0,0,40\">"
        "<Font id=\"0\" name=\"Microsoft YaHei UI\" size=\"14\" default=\"true\"/>"
        "<Font id=\"1\" name=\"Microsoft YaHei UI\" size=\"16\" bold=\"true\"/>"
        "<VerticalLayout bkcolor=\"#FFFFFFFF\" bordercolor=\"#FFD0D5DD\" bordersize=\"1\">"
        "<HorizontalLayout height=\"40\" inset=\"16,0,8,0\">"
        "<Label name=\"msgbox_caption\" text=\"" + XmlEscape(Narrow(caption_)) +
        "\" textcolor=\"#FF101828\" endellipsis=\"true\"/>"
        "<Button name=\"closebtn\" text=\"×\" width=\"32\" height=\"32\" padding=\"0,4,0,0\" "
        "textcolor=\"#FF667085\" hotbkcolor=\"#FFF2F4F7\"/>"
        "</HorizontalLayout>"
        "<HorizontalLayout inset=\"20,4,20,0\">"
        "<MessageBoxIcon width=\"28\" height=\"28\" padding=\"0,2,12,0\"/>"
        "<Text name=\"msgbox_text\" text=\"" + XmlEscape(Narrow(text_)) + "\" textcolor=\"#FF344054\"/>"
        "</HorizontalLayout>"
        "<HorizontalLayout height=\"56\" inset=\"16,8,20,16\" childalign=\"right\">"
        "<Control/>" + buttons +
        "</HorizontalLayout>"
        "</VerticalLayout>"
        "</Window>";
    CDialogBuilder builder;
    CControlUI* root = builder.CreateFromString(xml, this, &m_pm);
    if (!AttachSkin(*this, m_pm, root)) return -1;
    // Stored on the record so that a headless modal loop can close the box with its default
    // button's answer.
    if (WindowRecord* rec = Toolkit::Get().Find(m_hWnd)) rec->defaultCloseResult = static_cast<UINT>(DefaultResult());
    // Return answers with the focused button, so the default one starts with the focus.
    if (CControlUI* b = m_pm.FindControl(ButtonName(def))) b->SetFocus();
    return 0;
  }

  CControlUI* CreateControl(LPCTSTR tag) override {
    // Called while the XML is being built, so type_ must be set by then; the constructor does
    // that.
    if (std::u16string_view(tag) == u"MessageBoxIcon") return new MessageBoxIcon(type_);
    return nullptr;
  }

  // Replaces the base handler fully, so the close button reports the Escape answer instead of a
  // fixed Cancel.
  void Notify(TNotifyUI& msg) override {
    if (msg.sType != u"click" || !msg.pSender) return;
    const CDuiString& name = msg.pSender->GetName();
    if (name == u"closebtn") {
      Close(static_cast<UINT>(EscapeResult()));
      return;
    }
    for (int id : Buttons()) {
      if (name == ButtonName(id)) Close(static_cast<UINT>(id));
    }
  }

  LRESULT ResponseDefaultKeyEvent(WPARAM key) override {
    if (key == VK_ESCAPE) {
      Close(static_cast<UINT>(EscapeResult()));
      return 1;
    }
    if (key == VK_RETURN) {
      CControlUI* focus = m_pm.GetFocus();
      for (int id : Buttons()) {
        // A focused answer button wins over the default, so tabbing to No and pressing Return
        // answers No.
        if (focus && focus->GetName() == ButtonName(id)) {
          Close(static_cast<UINT>(id));
          return 1;
        }
      }
      // Reached when the focus is elsewhere or nowhere.
      Close(static_cast<UINT>(DefaultResult()));
      return 1;
    }
    return 0;
  }

 private:
  CDuiString text_;
  CDuiString caption_;
  UINT type_;
};

}  // namespace
}  // namespace detail

int MessageBox(HWND owner, std::u16string_view text, std::u16string_view caption, UINT type) {
  // May live on the stack: ShowModal returns after the window is destroyed, and on a quit the
  // destructor removes it.
  detail::MessageBoxWindow box(text, caption, type);
  int result = IDCANCEL;
  // Copied to a string first because a string_view need not end in a null character. The title is
  // copied again into the record, so the temporary may go.
  if (box.Create(IsWindow(owner) ? owner : nullptr, CDuiString(caption).c_str(), WS_POPUP, WS_EX_DLGMODALFRAME)) {
    box.CenterWindow();
    result = static_cast<int>(box.ShowModal());
  }
  // Logged even when the box could not be created, with Cancel as the answer.
  detail::MessageBoxLog().push_back({CDuiString(caption), CDuiString(text), type, result});
  return result;
}

}  // namespace DuiLib
