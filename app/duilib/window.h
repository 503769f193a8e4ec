#pragma once

// Windows: CWindowWnd is one top-level window with its messages;
// WindowImplBase builds it from a skin file and routes its messages to the
// overrides the application's windows implement. CDialogBuilder reads a
// skin file into a control tree.

#include <string>
#include <string_view>

#include "duilib/containers.h"
#include "duilib/controls.h"
#include "duilib/manager.h"

namespace DuiLib {

class CWindowWnd {
 public:
  CWindowWnd();
  CWindowWnd(const CWindowWnd&) = delete;
  CWindowWnd& operator=(const CWindowWnd&) = delete;
  virtual ~CWindowWnd();

  HWND GetHWND() const { return m_hWnd; }
  operator HWND() const { return m_hWnd; }

  // Makes the window (hidden until ShowWindow). x, y, cx, cy in screen
  // pixels; CW_USEDEFAULT or 0 sizes take the skin's size. Null when the
  // window cannot be made (its skin does not load).
  HWND Create(HWND hwndParent, LPCTSTR pstrName, DWORD dwStyle, DWORD dwExStyle, int x = CW_USEDEFAULT,
              int y = CW_USEDEFAULT, int cx = CW_USEDEFAULT, int cy = CW_USEDEFAULT, HMENU hMenu = nullptr);
  HWND Create(HWND hwndParent, LPCTSTR pstrName, DWORD dwStyle, DWORD dwExStyle, const RECT& rc,
              HMENU hMenu = nullptr);
  void ShowWindow(bool bShow = true, bool bTakeFocus = true);
  // Shows the window and runs messages until it is destroyed; its owner
  // takes no input meanwhile. Returns the value given to Close.
  UINT ShowModal();
  // Posts WM_CLOSE with nRet; the window goes when WM_CLOSE is not refused.
  void Close(UINT nRet = IDOK);
  // Centres over the owner, or on the screen without one.
  void CenterWindow();
  void SetIcon(UINT nRes);
  void ResizeClient(int cx = -1, int cy = -1);
  void Minimize();
  void Maximize();
  void Restore();
  bool IsMaximized() const;
  // Ends the window now, without WM_CLOSE.
  void DestroyWindow();

  LRESULT SendMessage(UINT uMsg, WPARAM wParam = 0, LPARAM lParam = 0);
  bool PostMessage(UINT uMsg, WPARAM wParam = 0, LPARAM lParam = 0);

  virtual LPCTSTR GetWindowClassName() const = 0;
  virtual LRESULT HandleMessage(UINT uMsg, WPARAM wParam, LPARAM lParam);
  // The last call for the window: after it the toolkit never touches the
  // object, so an override may delete it.
  virtual void OnFinalMessage(HWND hWnd);

 protected:
  HWND m_hWnd = nullptr;

 private:
  friend class WindowHost;
};

// Gives notifications to handlers chosen by name; the windows here
// override Notify instead, so it only marks the base.
class CNotifyPump {
 public:
  virtual ~CNotifyPump() = default;
};

class WindowImplBase : public CWindowWnd,
                       public CNotifyPump,
                       public INotifyUI,
                       public IMessageFilterUI,
                       public IDialogBuilderCallback {
 public:
  WindowImplBase() = default;
  ~WindowImplBase() override;

  virtual void InitWindow() {}
  void OnFinalMessage(HWND hWnd) override;
  // "click" on minbtn, maxbtn, restorebtn and closebtn (which closes with
  // IDCANCEL); other notifications are ignored.
  void Notify(TNotifyUI& msg) override;

 protected:
  virtual CDuiString GetSkinFolder() = 0;
  virtual CDuiString GetSkinFile() = 0;
  LPCTSTR GetWindowClassName() const override = 0;
  // A key that went down in the window before any control sees it;
  // non-zero marks it handled. The base handles none.
  virtual LRESULT ResponseDefaultKeyEvent(WPARAM wParam);

 public:
  CControlUI* CreateControl(LPCTSTR pstrClass) override;
  LRESULT MessageHandler(UINT uMsg, WPARAM wParam, LPARAM lParam, bool& bHandled) override;
  virtual LRESULT OnClose(UINT uMsg, WPARAM wParam, LPARAM lParam, bool& bHandled);
  virtual LRESULT OnDestroy(UINT uMsg, WPARAM wParam, LPARAM lParam, bool& bHandled);
  // wParam is the window that takes the focus (null for none of ours).
  virtual LRESULT OnKillFocus(UINT uMsg, WPARAM wParam, LPARAM lParam, bool& bHandled);
  virtual LRESULT OnSetFocus(UINT uMsg, WPARAM wParam, LPARAM lParam, bool& bHandled);
  virtual LRESULT OnCreate(UINT uMsg, WPARAM wParam, LPARAM lParam, bool& bHandled);
  virtual LRESULT HandleCustomMessage(UINT uMsg, WPARAM wParam, LPARAM lParam, bool& bHandled);
  LRESULT HandleMessage(UINT uMsg, WPARAM wParam, LPARAM lParam) override;

  CPaintManagerUI m_pm;
};

// Reads a skin file (a <Window> with <Font>, <Default> and one root
// control, <Include source="..."/> for parts in other files) into a tree.
class CDialogBuilder {
 public:
  // file is relative to the resource path. Null when the file cannot be
  // read or holds no control; the manager takes the window attributes.
  CControlUI* Create(std::u16string_view file, IDialogBuilderCallback* callback, CPaintManagerUI* manager,
                     CControlUI* parent = nullptr);
  // The same from XML text (UTF-8); includes are relative to the resource path.
  CControlUI* CreateFromString(std::string_view xml, IDialogBuilderCallback* callback,
                               CPaintManagerUI* manager, CControlUI* parent = nullptr);
};

// The stock control of a skin tag ("Button", "VerticalLayout", ...), or null.
CControlUI* CreateStockControl(std::u16string_view tag);

}  // namespace DuiLib
