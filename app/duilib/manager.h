#pragma once

// The paint manager of a window: the control tree built from the skin,
// its fonts and DPI, the notifications, the control timers, focus, mouse
// capture and the window's painting. Also the notification records, the
// interfaces windows implement and the render helpers.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "duilib/canvas.h"
#include "duilib/control.h"
#include "duilib/defs.h"

namespace DuiLib {

class CPaintManagerUI;

// A control's notification to its window ("click", "selectchanged",
// "textchanged", "return", "setfocus", "killfocus", and the custom ones).
struct TNotifyUI {
  CDuiString sType;
  CDuiString sVirtualWnd;
  CControlUI* pSender = nullptr;
  std::uint64_t dwTimestamp = 0;
  POINT ptMouse;
  WPARAM wParam = 0;
  LPARAM lParam = 0;
};

class INotifyUI {
 public:
  virtual void Notify(TNotifyUI& msg) = 0;
 protected:
  ~INotifyUI() = default;
};

class IMessageFilterUI {
 public:
  virtual LRESULT MessageHandler(UINT uMsg, WPARAM wParam, LPARAM lParam, bool& bHandled) = 0;
 protected:
  ~IMessageFilterUI() = default;
};

// Creates the controls of tags the toolkit does not know; null leaves the
// tag to the toolkit (which then skips it).
class IDialogBuilderCallback {
 public:
  virtual CControlUI* CreateControl(LPCTSTR pstrClass) = 0;
 protected:
  ~IDialogBuilderCallback() = default;
};

// A window's DPI and the scaling of 96-DPI lengths to it.
class CDPI {
 public:
  int GetDPI() const { return m_nDPI; }
  void SetDPI(int dpi);
  int GetScale() const;  // percent: 100 at 96 DPI, 150 at 144
  int Scale(int x) const;  // MulDiv(x, dpi, 96)
  RECT Scale(RECT rc) const;
  SIZE Scale(SIZE sz) const;
  POINT Scale(POINT pt) const;

 private:
  int m_nDPI = 96;
};

class CRenderEngine {
 public:
  // Fills rc with the ARGB colour (blended when not opaque).
  static void DrawColor(HDC hDC, const RECT& rc, DWORD color);
  static void DrawRoundColor(HDC hDC, const RECT& rc, int width, int height, DWORD color);
  static void DrawBorder(HDC hDC, const RECT& rc, int size, DWORD color);
  static void DrawText(HDC hDC, CPaintManagerUI* pManager, const RECT& rc, std::u16string_view text,
                       DWORD color, int iFont, UINT uStyle);
};

// Tags the skins may use beyond the stock ones, for every window of the
// process (a window's own IDialogBuilderCallback is asked first).
using ControlFactory = std::function<CControlUI*()>;
void RegisterControlClass(std::u16string_view tag, ControlFactory factory);

class CPaintManagerUI {
 public:
  CPaintManagerUI();
  CPaintManagerUI(const CPaintManagerUI&) = delete;
  CPaintManagerUI& operator=(const CPaintManagerUI&) = delete;
  ~CPaintManagerUI();

  // The process: its instance, where skins are read from (a folder; skin
  // file names are relative to it, "\" or "/" between parts), and the
  // message loop that runs until PostQuitMessage.
  static void SetInstance(HINSTANCE instance);
  static HINSTANCE GetInstance();
  static void SetResourcePath(std::u16string_view path);
  static const CDuiString& GetResourcePath();
  static void MessageLoop();

  // The window this manager paints; set when its window is created.
  void Init(HWND hWnd);
  HWND GetPaintWindow() const { return m_hWndPaint; }

  // The tree: AttachDialog makes root the window's root control.
  bool AttachDialog(CControlUI* root);
  CControlUI* GetRoot() const { return m_pRoot; }
  CControlUI* FindControl(std::u16string_view name) const;
  CControlUI* FindControl(POINT pt) const;
  // Keeps the name index up to date; called by CControlUI.
  void NameControl(CControlUI* control, std::u16string_view oldName);
  // A control leaves the tree: focus, hover, capture and timers forget it.
  void ReapObjects(CControlUI* control);
  // Deletes control after the event being dispatched.
  void AddDelayedCleanup(CControlUI* control);

  // Notifications: synchronous by default, else posted to the window.
  bool AddNotifier(INotifyUI* notifier);
  bool RemoveNotifier(INotifyUI* notifier);
  void SendNotify(CControlUI* control, std::u16string_view type, WPARAM wParam = 0, LPARAM lParam = 0,
                  bool bAsync = false);
  void SendNotify(TNotifyUI& msg, bool bAsync = false);
  bool AddPreMessageFilter(IMessageFilterUI* filter);
  bool RemovePreMessageFilter(IMessageFilterUI* filter);
  bool AddMessageFilter(IMessageFilterUI* filter);
  bool RemoveMessageFilter(IMessageFilterUI* filter);

  // Control timers: one id space per control, apart from the window's
  // timers. The control receives UIEVENT_TIMER with wParam = id.
  bool SetTimer(CControlUI* control, UINT nTimerID, UINT uElapse);
  bool KillTimer(CControlUI* control, UINT nTimerID);
  void KillTimer(CControlUI* control);
  void RemoveAllTimers();

  // Focus and capture.
  CControlUI* GetFocus() const { return m_pFocus; }
  void SetFocus(CControlUI* control);
  void SetFocusNeeded(CControlUI* control) { SetFocus(control); }
  void SetCapture();
  void ReleaseCapture();
  bool IsCaptured() const;

  // Fonts of the skin by id (0 = the first or the one marked default).
  HFONT GetFont(int id) const;
  HFONT GetDefaultFontInfo() const;
  void AddFont(int id, std::string_view family, int size, bool bold, bool underline, bool italic,
               bool isDefault);
  const std::map<int, TFontInfo>& GetFonts() const { return m_fonts; }
  // Attributes applied to every control of a tag before its own.
  void AddDefaultAttributeList(std::u16string_view tag, std::u16string_view list);
  const CDuiString* GetDefaultAttributeList(std::u16string_view tag) const;

  CDPI* GetDPIObj() { return &m_dpi; }
  const CDPI* GetDPIObj() const { return &m_dpi; }
  void SetDPI(int dpi);

  // Window attributes from the skin (96 DPI; the getters scale).
  SIZE GetInitSize() const;
  void SetInitSize(int cx, int cy) { m_szInitWindowSize = {cx, cy}; }
  SIZE GetMinInfo() const;
  void SetMinInfo(int cx, int cy) { m_szMinWindow = {cx, cy}; }
  RECT GetCaptionRect() const;
  void SetCaptionRect(RECT rc) { m_rcCaption = rc; }
  RECT GetSizeBox() const;
  void SetSizeBox(RECT rc) { m_rcSizeBox = rc; }
  SIZE GetRoundCorner() const;
  void SetRoundCorner(int cx, int cy) { m_szRoundCorner = {cx, cy}; }
  SIZE GetClientSize() const;
  // Where skin files and their pictures are read from (UTF-8 path).
  void SetSkinFolder(std::string folder) { m_skinFolder = std::move(folder); }
  const std::string& GetSkinFolder() const { return m_skinFolder; }

  // Painting: NeedUpdate asks for a layout before the next paint.
  void NeedUpdate();
  void Invalidate();
  void Invalidate(const RECT& rc);
  bool IsUpdateNeeded() const { return m_bUpdateNeeded; }
  // Lays out the tree for the client size when needed.
  void UpdateLayout();
  // Lays out and paints the whole client area into hDC.
  void Paint(HDC hDC);

  // Mouse, keys and focus of the window; true when a control used it.
  bool MessageHandler(UINT uMsg, WPARAM wParam, LPARAM lParam, LRESULT& lRes);
  bool PreMessageHandler(UINT uMsg, WPARAM wParam, LPARAM lParam, LRESULT& lRes);
  // Shows the tooltip of the control under the pointer (after it changed).
  void UpdateToolTip(CControlUI* control);
  // The pointer shape last asked for by a control.
  HCURSOR GetCursor() const { return m_hCursor; }
  void SetCursorShape(HCURSOR cursor) { m_hCursor = cursor; }

  // Delivers a due control timer (the toolkit's clock calls it).
  void FireControlTimer(CControlUI* control, UINT id);
  // Runs the delayed deletes.
  void CleanupDelayed();

 private:
  friend class CControlUI;
  void DispatchMouse(UINT uMsg, WPARAM wParam, POINT pt);
  void SetHover(CControlUI* control, POINT pt, WPARAM wParam);

  HWND m_hWndPaint = nullptr;
  CControlUI* m_pRoot = nullptr;
  CControlUI* m_pFocus = nullptr;
  CControlUI* m_pEventHover = nullptr;
  CControlUI* m_pEventClick = nullptr;
  bool m_bMouseCapture = false;
  bool m_bUpdateNeeded = true;
  std::vector<INotifyUI*> m_aNotifiers;
  std::vector<IMessageFilterUI*> m_aPreMessageFilters;
  std::vector<IMessageFilterUI*> m_aMessageFilters;
  std::vector<CControlUI*> m_aDelayedCleanup;
  std::unordered_multimap<CDuiString, CControlUI*> m_names;
  std::map<int, TFontInfo> m_fonts;
  int m_defaultFont = -1;
  std::map<CDuiString, CDuiString, std::less<>> m_defaultAttrs;
  CDPI m_dpi;
  SIZE m_szInitWindowSize;
  SIZE m_szMinWindow;
  RECT m_rcCaption;
  RECT m_rcSizeBox;
  SIZE m_szRoundCorner;
  std::string m_skinFolder;
  HCURSOR m_hCursor = nullptr;
  bool m_bPainting = false;
  POINT m_ptLastMouse;
};

}  // namespace DuiLib
