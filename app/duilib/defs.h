#pragma once

// The plain types, message numbers and flags of the window toolkit, and the
// few window functions that the application calls outside any class. They
// keep the names and values the application's code was written against, so
// that code reads the same on every system; their meaning here is this
// toolkit's own.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/wide_string.h"

namespace DuiLib {

using UINT = unsigned int;
using DWORD = std::uint32_t;
using WORD = std::uint16_t;
using BYTE = std::uint8_t;
using SHORT = std::int16_t;
using LONG = std::int32_t;
using UINT_PTR = std::uintptr_t;
using WPARAM = std::uintptr_t;
using LPARAM = std::intptr_t;
using LRESULT = std::intptr_t;
using TCHAR = char16_t;
using LPCTSTR = const char16_t*;
using CDuiString = nxdesk::wstring;

// A window handle names one toolkit window. Handles are never reused, so a
// stale one is simply no window any more (IsWindow is false).
struct HWND__;
using HWND = HWND__*;
using HINSTANCE = void*;
using HMENU = void*;
using HICON = void*;

struct POINT {
  LONG x = 0;
  LONG y = 0;
  friend bool operator==(const POINT&, const POINT&) = default;
};

struct SIZE {
  LONG cx = 0;
  LONG cy = 0;
  friend bool operator==(const SIZE&, const SIZE&) = default;
};

// Edges in pixels; right and bottom are exclusive.
struct RECT {
  LONG left = 0;
  LONG top = 0;
  LONG right = 0;
  LONG bottom = 0;
  LONG Width() const { return right - left; }
  LONG Height() const { return bottom - top; }
  bool IsEmpty() const { return right <= left || bottom <= top; }
  friend bool operator==(const RECT&, const RECT&) = default;
};

bool PtInRect(const RECT& rc, POINT pt);
// False, with an empty result, when the two do not overlap.
bool IntersectRect(RECT* out, const RECT& a, const RECT& b);
bool UnionRect(RECT* out, const RECT& a, const RECT& b);
void OffsetRect(RECT* rc, int dx, int dy);
void InflateRect(RECT* rc, int dx, int dy);
bool IsRectEmpty(const RECT& rc);

// a * b / c rounded to the nearest integer, halves away from zero; -1 when c is 0.
int MulDiv(int a, int b, int c);

inline LPARAM MAKELPARAM(int lo, int hi) {
  return static_cast<LPARAM>(static_cast<std::uint32_t>(static_cast<WORD>(lo)) |
                             (static_cast<std::uint32_t>(static_cast<WORD>(hi)) << 16));
}
inline int GET_X_LPARAM(LPARAM lp) { return static_cast<SHORT>(static_cast<WORD>(lp & 0xFFFF)); }
inline int GET_Y_LPARAM(LPARAM lp) { return static_cast<SHORT>(static_cast<WORD>((lp >> 16) & 0xFFFF)); }

// Window messages.
inline constexpr UINT WM_CREATE = 0x0001;
inline constexpr UINT WM_DESTROY = 0x0002;
inline constexpr UINT WM_SIZE = 0x0005;
inline constexpr UINT WM_SETFOCUS = 0x0007;
inline constexpr UINT WM_KILLFOCUS = 0x0008;
inline constexpr UINT WM_PAINT = 0x000F;
inline constexpr UINT WM_CLOSE = 0x0010;
inline constexpr UINT WM_QUIT = 0x0012;
inline constexpr UINT WM_SETCURSOR = 0x0020;
inline constexpr UINT WM_MOUSEACTIVATE = 0x0021;
inline constexpr UINT WM_NCDESTROY = 0x0082;
inline constexpr UINT WM_KEYDOWN = 0x0100;
inline constexpr UINT WM_KEYUP = 0x0101;
inline constexpr UINT WM_CHAR = 0x0102;
inline constexpr UINT WM_TIMER = 0x0113;
inline constexpr UINT WM_MOUSEMOVE = 0x0200;
inline constexpr UINT WM_LBUTTONDOWN = 0x0201;
inline constexpr UINT WM_LBUTTONUP = 0x0202;
inline constexpr UINT WM_LBUTTONDBLCLK = 0x0203;
inline constexpr UINT WM_MOUSEWHEEL = 0x020A;
inline constexpr UINT WM_MOUSELEAVE = 0x02A3;
inline constexpr UINT WM_DROPFILES = 0x0233;
inline constexpr UINT WM_APP = 0x8000;

// Key state bits of mouse messages (wParam).
inline constexpr WPARAM MK_LBUTTON = 0x0001;
inline constexpr WPARAM MK_SHIFT = 0x0004;
inline constexpr WPARAM MK_CONTROL = 0x0008;

// WM_MOUSEACTIVATE: sent to a window without the focus when the button goes
// down over it, before anything else; these answers (MA_ACTIVATEANDEAT and
// MA_NOACTIVATEANDEAT swallow the press).
inline constexpr LRESULT MA_ACTIVATE = 1;
inline constexpr LRESULT MA_ACTIVATEANDEAT = 2;
inline constexpr LRESULT MA_NOACTIVATE = 3;
inline constexpr LRESULT MA_NOACTIVATEANDEAT = 4;
inline constexpr int HTCLIENT = 1;

// Virtual keys.
inline constexpr int VK_BACK = 0x08;
inline constexpr int VK_TAB = 0x09;
inline constexpr int VK_RETURN = 0x0D;
inline constexpr int VK_SHIFT = 0x10;
inline constexpr int VK_CONTROL = 0x11;
inline constexpr int VK_MENU = 0x12;
inline constexpr int VK_ESCAPE = 0x1B;
inline constexpr int VK_SPACE = 0x20;
inline constexpr int VK_PRIOR = 0x21;
inline constexpr int VK_NEXT = 0x22;
inline constexpr int VK_END = 0x23;
inline constexpr int VK_HOME = 0x24;
inline constexpr int VK_LEFT = 0x25;
inline constexpr int VK_UP = 0x26;
inline constexpr int VK_RIGHT = 0x27;
inline constexpr int VK_DOWN = 0x28;
inline constexpr int VK_DELETE = 0x2E;
inline constexpr int VK_F4 = 0x73;
// Letters and digits are their upper-case ASCII codes ('A', 'O', 'Z', '0').

// The high bit (value below zero) tells that the key is down now.
SHORT GetKeyState(int vk);

// Window styles: kept for the calls that pass them; the skin decides the look.
inline constexpr DWORD WS_POPUP = 0x80000000u;
inline constexpr DWORD WS_CAPTION = 0x00C00000u;
inline constexpr DWORD WS_SYSMENU = 0x00080000u;
inline constexpr DWORD WS_THICKFRAME = 0x00040000u;
inline constexpr DWORD WS_MINIMIZEBOX = 0x00020000u;
inline constexpr DWORD WS_MAXIMIZEBOX = 0x00010000u;
inline constexpr DWORD WS_VISIBLE = 0x10000000u;
inline constexpr DWORD WS_EX_DLGMODALFRAME = 0x00000001u;
inline constexpr DWORD WS_EX_TOOLWINDOW = 0x00000080u;
inline constexpr int CW_USEDEFAULT = static_cast<int>(0x80000000u);

inline constexpr int SW_HIDE = 0;
inline constexpr int SW_SHOWNORMAL = 1;
inline constexpr int SW_SHOW = 5;

// SetWindowPos flags.
inline constexpr UINT SWP_NOSIZE = 0x0001;
inline constexpr UINT SWP_NOMOVE = 0x0002;
inline constexpr UINT SWP_NOZORDER = 0x0004;
inline constexpr UINT SWP_NOACTIVATE = 0x0010;
inline constexpr UINT SWP_SHOWWINDOW = 0x0040;

// Message boxes: buttons, icons, default button, and the answers.
inline constexpr UINT MB_OK = 0x0000;
inline constexpr UINT MB_OKCANCEL = 0x0001;
inline constexpr UINT MB_YESNOCANCEL = 0x0003;
inline constexpr UINT MB_YESNO = 0x0004;
inline constexpr UINT MB_ICONERROR = 0x0010;
inline constexpr UINT MB_ICONQUESTION = 0x0020;
inline constexpr UINT MB_ICONWARNING = 0x0030;
inline constexpr UINT MB_ICONINFORMATION = 0x0040;
inline constexpr UINT MB_DEFBUTTON2 = 0x0100;
inline constexpr UINT MB_DEFBUTTON3 = 0x0200;
inline constexpr int IDOK = 1;
inline constexpr int IDCANCEL = 2;
inline constexpr int IDYES = 6;
inline constexpr int IDNO = 7;

// Text layout flags of CLabelUI::SetTextStyle and Canvas::DrawText.
inline constexpr UINT DT_TOP = 0x0000;
inline constexpr UINT DT_LEFT = 0x0000;
inline constexpr UINT DT_CENTER = 0x0001;
inline constexpr UINT DT_RIGHT = 0x0002;
inline constexpr UINT DT_VCENTER = 0x0004;
inline constexpr UINT DT_BOTTOM = 0x0008;
inline constexpr UINT DT_WORDBREAK = 0x0010;
inline constexpr UINT DT_SINGLELINE = 0x0020;
inline constexpr UINT DT_NOPREFIX = 0x0800;
inline constexpr UINT DT_END_ELLIPSIS = 0x8000;

// Cursors.
using HCURSOR = const void*;
inline constexpr int IDC_ARROW = 32512;
inline constexpr int IDC_IBEAM = 32513;
inline constexpr int IDC_SIZEALL = 32646;
inline constexpr int IDC_HAND = 32649;
HCURSOR LoadCursor(HINSTANCE instance, int id);
// Sets the pointer shape over the window that handles the current mouse
// message; returns the previous one.
HCURSOR SetCursor(HCURSOR cursor);

// Window functions that take a handle.
bool IsWindow(HWND hwnd);
bool IsWindowVisible(HWND hwnd);
bool PostMessage(HWND hwnd, UINT msg, WPARAM wParam = 0, LPARAM lParam = 0);
LRESULT SendMessage(HWND hwnd, UINT msg, WPARAM wParam = 0, LPARAM lParam = 0);
void PostQuitMessage(int exitCode);
// Window timers: one id space per window, apart from the controls' timers.
bool SetTimer(HWND hwnd, UINT_PTR id, UINT elapseMs);
bool KillTimer(HWND hwnd, UINT_PTR id);
bool GetWindowRect(HWND hwnd, RECT* rc);  // screen pixels
bool GetClientRect(HWND hwnd, RECT* rc);  // 0,0 to the client size
bool ClientToScreen(HWND hwnd, POINT* pt);
// Where the pointer was at the last mouse message, in screen pixels.
bool GetCursorPos(POINT* pt);
bool ScreenToClient(HWND hwnd, POINT* pt);
bool SetWindowPos(HWND hwnd, HWND insertAfter, int x, int y, int cx, int cy, UINT flags);
bool SetWindowText(HWND hwnd, LPCTSTR text);
bool EnableWindow(HWND hwnd, bool enable);
bool IsWindowEnabled(HWND hwnd);
HWND GetParent(HWND hwnd);  // the owner given at creation
HWND SetFocus(HWND hwnd);   // keyboard focus; returns the previous holder
HWND GetFocus();
bool IsChild(HWND parent, HWND hwnd);  // owned, directly or through other windows
// The work area of the screen that holds pt (the whole screen here).
RECT GetWorkArea(POINT pt);

// Dropped files (WM_DROPFILES: wParam is the HDROP). The drop is released
// after its message in any case, so DragFinish only ends its use early.
struct DropFiles;
using HDROP = DropFiles*;
void DragAcceptFiles(HWND hwnd, bool accept);
std::vector<CDuiString> DragQueryFiles(HDROP drop);
void DragFinish(HDROP drop);

// A modal box with the text, the caption, an icon and the buttons of type;
// returns IDOK, IDCANCEL, IDYES or IDNO. Closing it by the close button or
// Esc answers IDCANCEL, or IDNO when there is no Cancel button.
int MessageBox(HWND owner, std::u16string_view text, std::u16string_view caption, UINT type);

// Milliseconds of the toolkit's clock (the virtual clock when headless).
std::uint64_t GetTickCount64();

}  // namespace DuiLib
