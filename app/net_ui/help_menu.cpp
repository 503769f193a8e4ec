/*
 * Runs a three-item popup menu on DuiLib and works out where it goes. ShowHelpMenuWindow creates
 * the window hidden, measures and places it with PlaceHelpMenu, then shows it and hands it the
 * focus. Clicks reach Choose through Notify and keys reach it through MessageHandler. The closing_
 * flag is shared by each way out, so the first one to set it wins. The owner learns the outcome by
 * posted messages.
 */
#include "net_ui/help_menu.h"

#include <algorithm>
#include <array>

namespace pdf::ui {

using namespace DuiLib;

namespace {
// Order matters: index + 1 is the number sent in kHelpMenuResult, and the arrow keys walk the
// items in this order.
constexpr std::array<const char16_t*, 3> kItems = {u"help_check_updates", u"help_about", u"help_contact"};
}  // namespace

LPCTSTR HelpMenuWindow::GetWindowClassName() const { return u"PdfHelpMenu"; }

HelpMenuWindow::~HelpMenuWindow() = default;

CDuiString HelpMenuWindow::GetSkinFolder() { return u"skin"; }

CDuiString HelpMenuWindow::GetSkinFile() { return u"main\\help-menu.xml"; }

void HelpMenuWindow::InitWindow() {
  // Just the first item takes its text and enabled state from item_; the other two keep what the
  // skin gives them.
  if (CControlUI* check = m_pm.FindControl(kItems[0])) {
    check->SetText(item_.text);
    check->SetEnabled(item_.enabled);
  }
}

LRESULT HelpMenuWindow::OnDestroy(UINT, WPARAM, LPARAM, bool& bHandled) {
  // The owner drops its popup object when it hears of this.
  HWND owner = GetParent(m_hWnd);
  // Sent for a chosen item too, so the owner gets 0 in addition to the item's number.
  if (IsWindow(owner)) DuiLib::PostMessage(owner, kHelpMenuResult, 0, 0);
  bHandled = false;
  return 0;
}

LRESULT HelpMenuWindow::OnKillFocus(UINT, WPARAM wParam, LPARAM, bool& bHandled) {
  HWND next = reinterpret_cast<HWND>(wParam);
  // Focus moving to a child of the popup is no reason to close. A null next window is not a child,
  // so losing the focus to nothing closes the menu.
  if (next != m_hWnd && !IsChild(m_hWnd, next) && !closing_) {
    closing_ = true;
    Close();
  }
  bHandled = false;
  return 0;
}

void HelpMenuWindow::CloseMenu() {
  if (closing_) return;
  closing_ = true;
  Close();
}

// item is 1-based here. Ignoring the call once closing_ is set keeps a second click or key from
// posting a second choice.
void HelpMenuWindow::Choose(int item) {
  if (closing_) return;
  if (item == 1 && !item_.enabled) return;
  closing_ = true;
  // Read before Close, because m_hWnd may no longer name a window afterwards.
  HWND owner = GetParent(m_hWnd);
  Close();
  if (IsWindow(owner)) DuiLib::PostMessage(owner, kHelpMenuResult, static_cast<WPARAM>(item), 0);
}

void HelpMenuWindow::Notify(TNotifyUI& msg) {
  if (msg.sType == u"click" && msg.pSender != nullptr) {
    const CDuiString& name = msg.pSender->GetName();
    for (size_t i = 0; i < kItems.size(); ++i) {
      if (name == kItems[i]) {
        Choose(static_cast<int>(i) + 1);
        return;
      }
    }
  }
  WindowImplBase::Notify(msg);
}

bool HelpMenuWindow::IsItemEnabled(int index) const {
  CControlUI* control = m_pm.FindControl(kItems[static_cast<size_t>(index)]);
  return control != nullptr && control->IsVisible() && control->IsEnabled();
}

int HelpMenuWindow::FocusedItem() const {
  CControlUI* focus = m_pm.GetFocus();
  for (size_t i = 0; i < kItems.size(); ++i) {
    if (focus != nullptr && focus == m_pm.FindControl(kItems[i])) return static_cast<int>(i);
  }
  return -1;
}

void HelpMenuWindow::MoveFocus(bool forward) {
  int i = FocusedItem();
  for (int step = 0; step < 3; ++step) {
    // Both steps wrap without going negative. Forward from -1 (no focus) gives 3 % 3 = 0 and from
    // 2 gives 6 % 3 = 0; backward from 0 gives 2.
    i = forward ? (i + 4) % 3 : (i + 2) % 3;
    if (IsItemEnabled(i)) {
      m_pm.FindControl(kItems[static_cast<size_t>(i)])->SetFocus();
      return;
    }
  }
}

void HelpMenuWindow::FocusFirstItem() {
  CControlUI* first = m_pm.FindControl(IsItemEnabled(0) ? kItems[0] : kItems[1]);
  if (first != nullptr) first->SetFocus();
}

LRESULT HelpMenuWindow::MessageHandler(UINT uMsg, WPARAM wParam, LPARAM lParam, bool& bHandled) {
  HWND focus = GetFocus();
  // Keys are taken over just while the focus is on the popup or inside it; the rest goes to the
  // base class.
  if (uMsg != WM_KEYDOWN || (focus != m_hWnd && !IsChild(m_hWnd, focus))) {
    return WindowImplBase::MessageHandler(uMsg, wParam, lParam, bHandled);
  }
  const bool shift = GetKeyState(VK_SHIFT) < 0;
  bHandled = true;
  switch (static_cast<int>(wParam)) {
    case VK_TAB: MoveFocus(!shift); return 0;
    case VK_DOWN: MoveFocus(true); return 0;
    case VK_UP: MoveFocus(false); return 0;
    case VK_RETURN:
    case VK_SPACE:
      if (int i = FocusedItem(); i >= 0) Choose(i + 1);
      return 0;
    case VK_ESCAPE: CloseMenu(); return 0;
    default: break;
  }
  bHandled = false;
  return 0;
}

// With a 160x120 popup, margin 6, a work area ending at 1040 and a button from y 1000 to 1030, y
// starts at 1036; 1036 + 120 exceeds 1034, so it becomes 1000 - 6 - 120 = 874.
POINT PlaceHelpMenu(const RECT& button, SIZE popup, const RECT& work, int margin) {
  int x = button.right - popup.cx;
  int y = button.bottom + margin;
  if (y + popup.cy > work.bottom - margin) y = button.top - margin - popup.cy;
  // std::clamp wants an ordered range; here the lower end wins when it is empty.
  auto keep = [](int v, int low, int high) { return std::max(low, std::min(v, high)); };
  x = keep(x, work.left + margin, work.right - margin - popup.cx);
  y = keep(y, work.top + margin, work.bottom - margin - popup.cy);
  return {x, y};
}

std::unique_ptr<HelpMenuWindow> ShowHelpMenuWindow(HWND owner, const RECT& button, const HelpMenuItemState& item) {
  POINT topLeft{button.left, button.top};
  POINT bottomRight{button.right, button.bottom};
  ClientToScreen(owner, &topLeft);
  ClientToScreen(owner, &bottomRight);
  auto popup = std::make_unique<HelpMenuWindow>(item);
  if (popup->Create(owner, u"帮助", WS_POPUP, WS_EX_TOOLWINDOW, bottomRight.x, bottomRight.y) == nullptr) {
    return nullptr;
  }
  // Six pixels at 96 DPI, scaled: 9 at 144 DPI.
  const int margin = MulDiv(6, popup->m_pm.GetDPIObj()->GetDPI(), 96);
  RECT size;
  GetWindowRect(popup->GetHWND(), &size);
  const RECT screenButton{topLeft.x, topLeft.y, bottomRight.x, bottomRight.y};
  const POINT at = PlaceHelpMenu(screenButton, {size.Width(), size.Height()}, GetWorkArea(bottomRight), margin);
  // Moved before it is shown, so it does not appear at the creation point first. SWP_NOSIZE makes
  // the two zeros meaningless.
  SetWindowPos(popup->GetHWND(), nullptr, at.x, at.y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  popup->ShowWindow(true, true);
  // The popup must own the focus: its key handling tests for it, and OnKillFocus can close the
  // menu only after the focus was there.
  SetFocus(popup->GetHWND());
  popup->FocusFirstItem();
  return popup;
}

}  // namespace pdf::ui
