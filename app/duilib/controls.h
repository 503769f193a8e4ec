#pragma once

// The stock controls of the skins: label, text, button, option (with
// groups), check box, edit (with password style) and progress.

#include <string>

#include "duilib/control.h"

namespace DuiLib {

// One line of text (or wrapped with DT_WORDBREAK) in the control's
// rectangle less its text padding. Attributes: font (skin font id), align
// ("left", "center", "right"), valign ("top", "vcenter", "bottom"),
// textcolor, disabledtextcolor, textpadding, endellipsis, wordbreak
// (also "multiline").
class CLabelUI : public CControlUI {
 public:
  CLabelUI();
  LPCTSTR GetClass() const override;
  void* GetInterface(std::u16string_view name) override;

  void SetTextStyle(UINT style);
  UINT GetTextStyle() const { return m_uTextStyle; }
  void SetTextColor(DWORD argb);
  DWORD GetTextColor() const { return m_dwTextColor; }
  void SetDisabledTextColor(DWORD argb);
  DWORD GetDisabledTextColor() const { return m_dwDisabledTextColor; }
  void SetFont(int index);
  int GetFont() const { return m_iFont; }
  RECT GetTextPadding() const;
  void SetTextPadding(RECT rc);

  SIZE EstimateSize(SIZE szAvailable) override;
  void SetAttribute(std::u16string_view name, std::u16string_view value) override;
  void PaintText(HDC hDC) override;

 protected:
  // Draws text in the colour for the state, inside the text padding.
  void PaintTextWith(HDC hDC, std::u16string_view text, DWORD color);

  DWORD m_dwTextColor = 0;
  DWORD m_dwDisabledTextColor = 0;
  int m_iFont = -1;
  UINT m_uTextStyle = DT_VCENTER | DT_SINGLELINE;
  RECT m_rcTextPadding;
  bool m_bAutoCalcWidth = false;
};

// A label whose text wraps at words; top-left by default.
class CTextUI : public CLabelUI {
 public:
  CTextUI();
  LPCTSTR GetClass() const override;
  void* GetInterface(std::u16string_view name) override;
};

// Raises "click" when the left button goes down and up on it. Attributes
// beside the label's: hotbkcolor, pushedbkcolor, hottextcolor,
// pushedtextcolor, disabledbkcolor.
class CButtonUI : public CLabelUI {
 public:
  CButtonUI();
  LPCTSTR GetClass() const override;
  void* GetInterface(std::u16string_view name) override;
  UINT GetControlFlags() const override;

  bool Activate() override;
  void SetEnabled(bool bEnable = true) override;
  void DoEvent(TEventUI& event) override;
  void SetAttribute(std::u16string_view name, std::u16string_view value) override;
  void SetHotBkColor(DWORD argb) { m_dwHotBkColor = argb; }
  void SetHotTextColor(DWORD argb) { m_dwHotTextColor = argb; }
  void SetPushedTextColor(DWORD argb) { m_dwPushedTextColor = argb; }
  UINT GetButtonState() const { return m_uButtonState; }

  void PaintBkColor(HDC hDC) override;
  void PaintText(HDC hDC) override;

 protected:
  bool IsKeyboardEnabled(const TEventUI& event) const;

  UINT m_uButtonState = 0;
  DWORD m_dwHotBkColor = 0;
  DWORD m_dwPushedBkColor = 0;
  DWORD m_dwDisabledBkColor = 0;
  DWORD m_dwHotTextColor = 0;
  DWORD m_dwPushedTextColor = 0;
};

// A button that stays selected. Options of one group (attribute "group")
// select one at a time: the one that becomes selected raises
// "selectchanged", the others clear silently. Without a group a click
// toggles the option and every change raises "selectchanged".
// Attributes: group, selected, selectedbkcolor, selectedtextcolor.
class COptionUI : public CButtonUI {
 public:
  ~COptionUI() override;
  LPCTSTR GetClass() const override;
  void* GetInterface(std::u16string_view name) override;

  const CDuiString& GetGroup() const { return m_sGroupName; }
  void SetGroup(std::u16string_view group);
  bool IsSelected() const { return m_bSelected; }
  virtual void Selected(bool bSelected, bool bTriggerEvent = true);
  void SetSelectedBkColor(DWORD argb) { m_dwSelectedBkColor = argb; }
  void SetSelectedTextColor(DWORD argb) { m_dwSelectedTextColor = argb; }

  bool Activate() override;
  void SetManager(CPaintManagerUI* pManager, CControlUI* pParent, bool bInit = true) override;
  void SetAttribute(std::u16string_view name, std::u16string_view value) override;
  void PaintBkColor(HDC hDC) override;
  void PaintText(HDC hDC) override;

 protected:
  bool m_bSelected = false;
  CDuiString m_sGroupName;
  DWORD m_dwSelectedBkColor = 0;
  DWORD m_dwSelectedTextColor = 0;
};

// An option without a group. One whose skin gives it no colours of its own
// (no selectedbkcolor, no border) but leaves room left of the text
// (textpadding of at least 20) gets a drawn box there, ticked while selected.
class CCheckBoxUI : public COptionUI {
 public:
  LPCTSTR GetClass() const override;
  void* GetInterface(std::u16string_view name) override;
  void PaintStatusImage(HDC hDC) override;
  void SetCheck(bool bCheck, bool bTriggerEvent = true) { Selected(bCheck, bTriggerEvent); }
  bool GetCheck() const { return IsSelected(); }
};

// Text typed by the user, one line, with a caret (Left, Right, Home, End,
// Backspace, Delete; Ctrl+V pastes the clipboard's first line). Raises
// "textchanged" on every edit and "return" on Enter. Attributes: password ("true" shows passwordchar,
// default "*", for every character), passwordchar, maxchar (default 255),
// readonly, tipvalue (hint shown while empty), tipvaluecolor.
class CEditUI : public CLabelUI {
 public:
  CEditUI();
  // A password's characters are zeroed before its buffer is given back.
  ~CEditUI() override;
  LPCTSTR GetClass() const override;
  void* GetInterface(std::u16string_view name) override;
  UINT GetControlFlags() const override;

  void SetText(std::u16string_view text) override;
  void SetMaxChar(UINT max) { m_uMaxChar = max; }
  UINT GetMaxChar() const { return m_uMaxChar; }
  void SetPasswordMode(bool on);
  bool IsPasswordMode() const { return m_bPasswordMode; }
  void SetPasswordChar(TCHAR ch) { m_cPasswordChar = ch; Invalidate(); }
  void SetReadOnly(bool on) { m_bReadOnly = on; }
  bool IsReadOnly() const { return m_bReadOnly; }
  void SetTipValue(std::u16string_view text);
  const CDuiString& GetTipValue() const { return m_sTipValue; }

  void DoEvent(TEventUI& event) override;
  void SetAttribute(std::u16string_view name, std::u16string_view value) override;
  void PaintText(HDC hDC) override;
  void PaintBorder(HDC hDC) override;
  // The caret as an index into the text (UTF-16 units).
  size_t GetCaret() const { return m_nCaret; }

 private:
  // Inserts text at the caret within maxchar; true when anything changed.
  bool Insert(std::u16string_view text);
  CDuiString ShownText() const;
  // In password mode the text lives in a heap buffer with room for maxchar
  // characters (up to a bound), so typing does not move it; a buffer the
  // text leaves is zeroed first.
  bool SecretFits(size_t size) const;
  // Room for `size` characters, keeping the text.
  void ReserveSecret(size_t size);
  // text (which may lie in the old buffer) into a new buffer with room for
  // `size` characters.
  void MoveSecret(size_t size, std::u16string_view text);

  size_t m_nCaret = 0;
  int m_nScrollX = 0;  // pixels the text is moved left to keep the caret in view
  UINT m_uMaxChar = 255;
  bool m_bPasswordMode = false;
  bool m_bReadOnly = false;
  TCHAR m_cPasswordChar = u'*';
  CDuiString m_sTipValue;
  DWORD m_dwTipValueColor = 0xFFBAC0C8;
};

// A bar filled from the left in proportion to value within min..max.
// Attributes: min, max, value, forecolor, foreimage.
class CProgressUI : public CLabelUI {
 public:
  CProgressUI();
  LPCTSTR GetClass() const override;
  void* GetInterface(std::u16string_view name) override;

  int GetMinValue() const { return m_nMin; }
  void SetMinValue(int min);
  int GetMaxValue() const { return m_nMax; }
  void SetMaxValue(int max);
  int GetValue() const { return m_nValue; }
  void SetValue(int value);
  void SetForeColor(DWORD argb) { m_dwForeColor = argb; Invalidate(); }
  DWORD GetForeColor() const { return m_dwForeColor; }

  void SetAttribute(std::u16string_view name, std::u16string_view value) override;
  void PaintStatusImage(HDC hDC) override;

 protected:
  int m_nMin = 0;
  int m_nMax = 100;
  int m_nValue = 0;
  DWORD m_dwForeColor = 0xFF0071E3;
  std::string m_sForeImage;
};

}  // namespace DuiLib
