#pragma once

// The application's own controls beside the toolkit's stock ones: the drawn
// document icon, the flat progress bar, and the header and rows of the
// conversion queue.

#include <cstdint>

#include "duilib/containers.h"
#include "duilib/controls.h"
#include "platform/wide_string.h"

namespace pdf::ui {

class PdfDocumentIcon : public DuiLib::CControlUI {
 public:
  DuiLib::LPCTSTR GetClass() const override;
  void* GetInterface(std::u16string_view name) override;
  // A page with a folded corner and three text lines, drawn at the largest
  // square that fits and centred in the control.
  void PaintStatusImage(DuiLib::HDC hDC) override;
};

class PdfProgress : public DuiLib::CProgressUI {
 public:
  DuiLib::LPCTSTR GetClass() const override;
  void* GetInterface(std::u16string_view name) override;
  // Fills value percent of the width from the left, whatever min and max say.
  void PaintStatusImage(DuiLib::HDC hDC) override;
};

// A queue row or the queue's header: four parts (name, size, status,
// actions) placed by fixed widths from the right, the name part taking what
// is left.
class FileQueueColumns : public DuiLib::CContainerUI {
 public:
  explicit FileQueueColumns(bool header) : m_bHeader(header) {}
  DuiLib::LPCTSTR GetClass() const override;
  void* GetInterface(std::u16string_view name) override;
  bool IsHeader() const { return m_bHeader; }
  void SetPos(DuiLib::RECT rc, bool bNeedInvalidate = true) override;

 private:
  // The queue list, and the width of its vertical scroll bar while it shows.
  DuiLib::CContainerUI* QueueList() const;
  int ListScrollBarWidth() const;
  // The header is laid out before the list below it decides whether it
  // needs its scroll bar; a row, laid out after that decision, places the
  // header again when the bar came or went.
  void RealignHeader();
  bool m_bHeader;
  int m_nBarWidthUsed = 0;
};

struct FileQueueRowData {
  std::uint64_t id = 0;
  nxdesk::wstring fileName;
  nxdesk::wstring sourcePath;
  nxdesk::wstring folder;
  nxdesk::wstring sizeText;
  nxdesk::wstring statusText;
  DuiLib::DWORD statusColor = 0;
  bool selected = false;
  bool busy = false;  // a conversion runs
  bool canOpen = false;
};

// New controls, owned by the caller until added to a container.
FileQueueColumns* MakeFileQueueHeader();
FileQueueColumns* MakeFileQueueRow(const FileQueueRowData& data);
DuiLib::CButtonUI* MakeRowButton(std::u16string_view prefix, std::uint64_t id, std::u16string_view text,
                                 int width);
DuiLib::CLabelUI* MakeRowLabel(std::u16string_view text, int height, int font, DuiLib::DWORD color);

// Makes "PdfDocumentIcon", "PdfProgress" and "PdfFileListHeader" known to
// every skin of the process.
void RegisterControlTags();

}  // namespace pdf::ui
