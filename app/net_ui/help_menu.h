#pragma once

// The small popup under the main window's help button: check for updates,
// about, contact. It tells its owner what was chosen only by posting
// kHelpMenuResult (wParam 0 closed, 1 check updates, 2 about, 3 contact).

#include <memory>

#include "duilib/duilib.h"
#include "platform/wide_string.h"

namespace pdf::ui {

inline constexpr DuiLib::UINT kHelpMenuResult = DuiLib::WM_APP + 108;

struct HelpMenuItemState {
  nxdesk::wstring text = u"检查更新";
  bool enabled = true;
};

class HelpMenuWindow : public DuiLib::WindowImplBase {
 public:
  explicit HelpMenuWindow(HelpMenuItemState item) : item_(std::move(item)) {}
  DuiLib::LPCTSTR GetWindowClassName() const override;
  ~HelpMenuWindow() override;
  void InitWindow() override;
  DuiLib::LRESULT OnDestroy(DuiLib::UINT uMsg, DuiLib::WPARAM wParam, DuiLib::LPARAM lParam,
                            bool& bHandled) override;
  DuiLib::LRESULT OnKillFocus(DuiLib::UINT uMsg, DuiLib::WPARAM wParam, DuiLib::LPARAM lParam,
                              bool& bHandled) override;
  void Notify(DuiLib::TNotifyUI& msg) override;
  DuiLib::LRESULT MessageHandler(DuiLib::UINT uMsg, DuiLib::WPARAM wParam, DuiLib::LPARAM lParam,
                                 bool& bHandled) override;

  // Closes the popup (the owner asks), unless it is closing already.
  void CloseMenu();
  bool IsClosing() const { return closing_; }
  // Gives the focus to the first item that takes it.
  void FocusFirstItem();

 protected:
  DuiLib::CDuiString GetSkinFolder() override;
  DuiLib::CDuiString GetSkinFile() override;

 private:
  void Choose(int item);
  // Index of the focused item among the three, -1 for none.
  int FocusedItem() const;
  void MoveFocus(bool forward);
  bool IsItemEnabled(int index) const;

  HelpMenuItemState item_;
  bool closing_ = false;
};

// Where the popup goes: right-aligned under the button (screen pixels),
// above it when it would reach below the work area, kept margin inside the
// work area (the lower end wins when a range is empty).
DuiLib::POINT PlaceHelpMenu(const DuiLib::RECT& button, DuiLib::SIZE popup, const DuiLib::RECT& work,
                            int margin);

// Opens the popup for owner under the button (owner client pixels) and
// gives it the focus; none when it cannot be made.
std::unique_ptr<HelpMenuWindow> ShowHelpMenuWindow(DuiLib::HWND owner, const DuiLib::RECT& button,
                                                   const HelpMenuItemState& item);

}  // namespace pdf::ui
