#pragma once

// The base of every control of a skin: position, size rules, colours,
// text, visibility, the events it receives and how it paints.

#include <cstdint>
#include <map>
#include <string>
#include <string_view>

#include "duilib/canvas.h"
#include "duilib/defs.h"

namespace DuiLib {

class CControlUI;
class CPaintManagerUI;

// Events a control receives (TEventUI::Type).
enum UIEVENT_TYPE {
  UIEVENT__FIRST = 1,
  UIEVENT_MOUSEMOVE,
  UIEVENT_MOUSELEAVE,
  UIEVENT_MOUSEENTER,
  UIEVENT_MOUSEHOVER,
  UIEVENT_KEYDOWN,
  UIEVENT_KEYUP,
  UIEVENT_CHAR,
  UIEVENT_SYSKEY,
  UIEVENT_KILLFOCUS,
  UIEVENT_SETFOCUS,
  UIEVENT_BUTTONDOWN,
  UIEVENT_BUTTONUP,
  UIEVENT_DBLCLICK,
  UIEVENT_CONTEXTMENU,
  UIEVENT_SCROLLWHEEL,
  UIEVENT_SETCURSOR,
  UIEVENT_TIMER,
  UIEVENT__LAST,
};

struct TEventUI {
  int Type = 0;
  CControlUI* pSender = nullptr;
  std::uint64_t dwTimestamp = 0;
  POINT ptMouse;           // window pixels
  TCHAR chKey = 0;         // the virtual key (key events) or the character (UIEVENT_CHAR)
  WORD wKeyState = 0;      // MK_ bits
  WPARAM wParam = 0;       // timer id for UIEVENT_TIMER; wheel: 0 up, 1 down
  LPARAM lParam = 0;
};

// GetControlFlags bits.
inline constexpr UINT UIFLAG_TABSTOP = 0x00000001;
inline constexpr UINT UIFLAG_SETCURSOR = 0x00000002;
inline constexpr UINT UIFLAG_WANTRETURN = 0x00000004;

// Control states (PaintStatusImage of the stock controls).
inline constexpr UINT UISTATE_FOCUSED = 0x00000001;
inline constexpr UINT UISTATE_SELECTED = 0x00000002;
inline constexpr UINT UISTATE_DISABLED = 0x00000004;
inline constexpr UINT UISTATE_HOT = 0x00000008;
inline constexpr UINT UISTATE_PUSHED = 0x00000010;
inline constexpr UINT UISTATE_CAPTURED = 0x00000040;

class CControlUI {
 public:
  CControlUI();
  CControlUI(const CControlUI&) = delete;
  CControlUI& operator=(const CControlUI&) = delete;
  virtual ~CControlUI();

  // The skin tag without the "UI" ending is what GetClass names ("ButtonUI").
  virtual LPCTSTR GetClass() const;
  // The control itself when it answers to the interface (the tag name,
  // "Button", "Option", "CheckBox", "Container", ...), else null.
  virtual void* GetInterface(std::u16string_view name);
  virtual UINT GetControlFlags() const;

  // Name (unique within a window for FindControl), text and tooltip.
  const CDuiString& GetName() const { return m_sName; }
  void SetName(std::u16string_view name);
  virtual CDuiString GetText() const;
  virtual void SetText(std::u16string_view text);
  const CDuiString& GetToolTip() const { return m_sToolTip; }
  void SetToolTip(std::u16string_view text);
  // Any user value of the application.
  UINT_PTR GetTag() const { return m_pTag; }
  void SetTag(UINT_PTR tag) { m_pTag = tag; }

  // Geometry: the rectangle laid out last (window pixels), the fixed sizes
  // and limits as the skin gives them at 96 DPI (the getters return them
  // scaled to the window's DPI), the padding around the control and the
  // float position (relative to the parent) of a floating control.
  const RECT& GetPos() const { return m_rcItem; }
  virtual void SetPos(RECT rc, bool bNeedInvalidate = true);
  RECT GetPadding() const;
  void SetPadding(RECT rc);
  virtual int GetFixedWidth() const;
  virtual void SetFixedWidth(int cx);
  virtual int GetFixedHeight() const;
  virtual void SetFixedHeight(int cy);
  virtual int GetMinWidth() const;
  virtual void SetMinWidth(int cx);
  virtual int GetMaxWidth() const;
  virtual void SetMaxWidth(int cx);
  virtual int GetMinHeight() const;
  virtual void SetMinHeight(int cy);
  virtual int GetMaxHeight() const;
  virtual void SetMaxHeight(int cy);
  bool IsFloat() const { return m_bFloat; }
  void SetFloat(bool on);
  RECT GetFloatPos() const { return m_rcFloat; }  // unscaled, as the skin gives it
  // The size the control asks for in the space its parent offers; 0 in a
  // dimension means "share what is left".
  virtual SIZE EstimateSize(SIZE szAvailable);

  // Colours (0 = none) and border.
  DWORD GetBkColor() const { return m_dwBackColor; }
  void SetBkColor(DWORD argb);
  DWORD GetBorderColor() const { return m_dwBorderColor; }
  void SetBorderColor(DWORD argb);
  void SetFocusBorderColor(DWORD argb);
  int GetBorderSize() const { return m_nBorderSize; }
  void SetBorderSize(int size);
  SIZE GetBorderRound() const { return m_cxyBorderRound; }
  void SetBorderRound(SIZE cxy);
  const std::string& GetBkImage() const { return m_sBkImage; }
  void SetBkImage(std::string_view file);

  // State. IsVisible is true only while the control and every container
  // above it show it (a tab page not selected is not visible).
  virtual bool IsVisible() const;
  virtual void SetVisible(bool bVisible = true);
  virtual void SetInternVisible(bool bVisible = true);
  bool IsVisibleSelf() const { return m_bVisible; }
  virtual bool IsEnabled() const;
  virtual void SetEnabled(bool bEnable = true);
  virtual bool IsMouseEnabled() const { return m_bMouseEnabled; }
  virtual void SetMouseEnabled(bool bEnable = true);
  virtual bool IsFocused() const { return m_bFocused; }
  virtual void SetFocus();

  // The tree.
  CPaintManagerUI* GetManager() const { return m_pManager; }
  CControlUI* GetParent() const { return m_pParent; }
  virtual void SetManager(CPaintManagerUI* pManager, CControlUI* pParent, bool bInit = true);
  virtual void Init();
  virtual void DoInit();
  // The deepest visible control under pt (window pixels) that takes the
  // mouse, this one when no child does; null when pt is outside.
  virtual CControlUI* FindControlAt(POINT pt);
  // This control or one below it with the name.
  virtual CControlUI* FindSubControl(std::u16string_view name);
  // Visits this control and the ones below it in tree order.
  virtual void ForEach(void (*visit)(CControlUI*, void*), void* data);

  // Repaint and layout requests.
  void Invalidate();
  void NeedUpdate();
  void NeedParentUpdate();
  bool IsUpdateNeeded() const { return m_bUpdateNeeded; }

  // Events from the paint manager. The base answers UIEVENT_SETCURSOR with
  // the arrow, hands focus events to SetFocus state, and gives every other
  // event to the parent.
  virtual void DoEvent(TEventUI& event);
  // Raises the control's own action ("click" for buttons); false when it
  // is disabled or hidden.
  virtual bool Activate();

  // Skin attributes by their XML names ("name", "text", "width", "bkcolor",
  // ...); unknown ones are ignored.
  virtual void SetAttribute(std::u16string_view name, std::u16string_view value);
  // A list as the skins write it: name="value" name2="value2".
  void ApplyAttributeList(std::u16string_view list);

  // Painting: DoPaint paints the control's part of rcPaint in this order:
  // background colour, background image, status image, text, border.
  virtual bool DoPaint(HDC hDC, const RECT& rcPaint, CControlUI* pStopControl = nullptr);
  virtual void PaintBkColor(HDC hDC);
  virtual void PaintBkImage(HDC hDC);
  virtual void PaintStatusImage(HDC hDC);
  virtual void PaintText(HDC hDC);
  virtual void PaintBorder(HDC hDC);

 protected:
  // x scaled to the window's DPI (x itself without a manager).
  int Scaled(int x) const;

  CPaintManagerUI* m_pManager = nullptr;
  CControlUI* m_pParent = nullptr;
  CDuiString m_sName;
  CDuiString m_sText;
  CDuiString m_sToolTip;
  UINT_PTR m_pTag = 0;
  RECT m_rcItem;
  RECT m_rcPaint;
  RECT m_rcPadding;
  RECT m_rcFloat;
  SIZE m_cxyFixed;
  SIZE m_cxyMin;
  SIZE m_cxyMax{9999, 9999};
  bool m_bFloat = false;
  bool m_bVisible = true;
  bool m_bInternVisible = true;
  bool m_bEnabled = true;
  bool m_bMouseEnabled = true;
  bool m_bFocused = false;
  bool m_bUpdateNeeded = true;
  DWORD m_dwBackColor = 0;
  DWORD m_dwBorderColor = 0;
  DWORD m_dwFocusBorderColor = 0;
  int m_nBorderSize = 0;
  SIZE m_cxyBorderRound;
  std::string m_sBkImage;  // path relative to the skin folder, UTF-8
};

// Colours as the skins write them: "#AARRGGBB", "#RRGGBB" (opaque) or a
// decimal or 0x number; 0 for anything else.
DWORD ParseColor(std::u16string_view text);

}  // namespace DuiLib
