#pragma once

// Controls that hold controls: the plain container (children fill it, one
// over another), the vertical and horizontal layouts, the tab layout that
// shows one child at a time, and the vertical scroll bar a container shows
// when its children are taller than it.

#include <vector>

#include "duilib/control.h"

namespace DuiLib {

class CContainerUI;

class CScrollBarUI : public CControlUI {
 public:
  CScrollBarUI();
  LPCTSTR GetClass() const override;
  void* GetInterface(std::u16string_view name) override;

  void SetOwner(CContainerUI* owner) { m_pOwner = owner; }
  int GetScrollRange() const { return m_nRange; }
  void SetScrollRange(int range);
  int GetScrollPos() const { return m_nScrollPos; }
  void SetScrollPos(int pos);
  int GetLineSize() const;
  void SetThumbColor(DWORD argb) { m_dwThumbColor = argb; }

  void DoEvent(TEventUI& event) override;
  void SetAttribute(std::u16string_view name, std::u16string_view value) override;
  void PaintStatusImage(HDC hDC) override;

 private:
  RECT ThumbRect() const;
  CContainerUI* m_pOwner = nullptr;
  int m_nRange = 0;
  int m_nScrollPos = 0;
  int m_nLineSize = 8;
  bool m_bDragging = false;
  int m_nDragStartY = 0;
  int m_nDragStartPos = 0;
  DWORD m_dwThumbColor = 0xFFC1C7D0;
};

class CContainerUI : public CControlUI {
 public:
  CContainerUI();
  ~CContainerUI() override;
  LPCTSTR GetClass() const override;
  void* GetInterface(std::u16string_view name) override;

  // Children. Add and AddAt take ownership; Remove and RemoveAll destroy
  // the removed controls (after the event being dispatched, when the
  // window is handling one) unless auto-destroy is off.
  CControlUI* GetItemAt(int index) const;
  int GetItemIndex(CControlUI* control) const;
  int GetCount() const { return static_cast<int>(m_items.size()); }
  virtual bool Add(CControlUI* control);
  virtual bool AddAt(CControlUI* control, int index);
  virtual bool Remove(CControlUI* control);
  virtual bool RemoveAt(int index);
  virtual void RemoveAll();
  void SetAutoDestroy(bool on) { m_bAutoDestroy = on; }
  void SetDelayedDestroy(bool on) { m_bDelayedDestroy = on; }

  // Layout attributes: inset inside the edge (96 DPI; the getter scales),
  // gap between children, and where children sit across the layout
  // direction when they are smaller.
  RECT GetInset() const;
  void SetInset(RECT rc);
  int GetChildPadding() const;
  void SetChildPadding(int padding);
  UINT GetChildAlign() const { return m_iChildAlign; }
  void SetChildAlign(UINT align) { m_iChildAlign = align; }
  UINT GetChildVAlign() const { return m_iChildVAlign; }
  void SetChildVAlign(UINT align) { m_iChildVAlign = align; }
  void SetMouseChildEnabled(bool on) { m_bMouseChildEnabled = on; }

  // Vertical scrolling: the bar shows only while the children are taller
  // than the viewport.
  void EnableScrollBar(bool bEnableVertical = true, bool bEnableHorizontal = false);
  CScrollBarUI* GetVerticalScrollBar() const { return m_pVerticalScrollBar; }
  SIZE GetScrollPos() const;
  SIZE GetScrollRange() const;
  void SetScrollPos(SIZE szPos, bool bMsg = true);
  void LineUp();
  void LineDown();

  void SetPos(RECT rc, bool bNeedInvalidate = true) override;
  void DoEvent(TEventUI& event) override;
  void SetAttribute(std::u16string_view name, std::u16string_view value) override;
  void SetManager(CPaintManagerUI* pManager, CControlUI* pParent, bool bInit = true) override;
  void SetInternVisible(bool bVisible = true) override;
  void SetEnabled(bool bEnable = true) override;
  CControlUI* FindControlAt(POINT pt) override;
  CControlUI* FindSubControl(std::u16string_view name) override;
  void ForEach(void (*visit)(CControlUI*, void*), void* data) override;
  bool DoPaint(HDC hDC, const RECT& rcPaint, CControlUI* pStopControl = nullptr) override;

 protected:
  // The rectangle inside the inset and left of a shown scroll bar.
  RECT ContentRect(const RECT& rc) const;
  // Places the floating children relative to rc.
  void SetFloatPos(const RECT& rc);
  // Shows or hides the bar for a content height, keeping the position in range.
  void ProcessScrollBar(const RECT& rc, int cyContent);
  void DestroyRemoved(CControlUI* control);

  std::vector<CControlUI*> m_items;
  RECT m_rcInset;
  int m_iChildPadding = 0;
  UINT m_iChildAlign = DT_LEFT;
  UINT m_iChildVAlign = DT_TOP;
  bool m_bAutoDestroy = true;
  bool m_bDelayedDestroy = true;
  bool m_bMouseChildEnabled = true;
  CScrollBarUI* m_pVerticalScrollBar = nullptr;
};

class CVerticalLayoutUI : public CContainerUI {
 public:
  LPCTSTR GetClass() const override;
  void* GetInterface(std::u16string_view name) override;
  void SetPos(RECT rc, bool bNeedInvalidate = true) override;
};

class CHorizontalLayoutUI : public CContainerUI {
 public:
  LPCTSTR GetClass() const override;
  void* GetInterface(std::u16string_view name) override;
  void SetPos(RECT rc, bool bNeedInvalidate = true) override;
};

// Shows the selected child only; the skin's "selectedid" picks the first.
class CTabLayoutUI : public CContainerUI {
 public:
  LPCTSTR GetClass() const override;
  void* GetInterface(std::u16string_view name) override;
  bool Add(CControlUI* control) override;
  bool AddAt(CControlUI* control, int index) override;
  bool Remove(CControlUI* control) override;
  void RemoveAll() override;
  int GetCurSel() const { return m_iCurSel; }
  bool SelectItem(int index);
  bool SelectItem(CControlUI* control);
  void SetPos(RECT rc, bool bNeedInvalidate = true) override;
  void SetAttribute(std::u16string_view name, std::u16string_view value) override;

 private:
  int m_iCurSel = -1;
};

}  // namespace DuiLib
