/*
 * Paints the document icon and progress bar, places the four columns of the conversion queue, and
 * builds its header and rows. Header and rows share one class that matches its children to
 * rectangles by index, so the builders must add name, size, status and actions in that order. A
 * row that is being placed looks up the list by name, and places the header again if the list's
 * scroll bar has changed width. Controls that belong to one queue entry carry its id at the end of
 * their names.
 */
#include "ui/controls.h"

#include <algorithm>
#include <memory>
#include <string>

#include "duilib/manager.h"
#include "ui/queue_columns_layout.h"

namespace pdf::ui {

using DuiLib::CControlUI;
using DuiLib::DWORD;
using DuiLib::RECT;

namespace {

constexpr DWORD kAccent = 0xFF0071E3;
constexpr DWORD kIconFill = 0xFFE8F2FF;
constexpr double kIconPen = 2.4;

// std::to_string yields only ASCII characters here, so widening them one by one is a correct
// conversion.
nxdesk::wstring Decimal(std::uint64_t id) {
  const std::string digits = std::to_string(id);
  return nxdesk::wstring(digits.begin(), digits.end());
}

// The prefix brings its own separator: u"open_" with id 7 gives "open_7".
nxdesk::wstring Named(std::u16string_view prefix, std::uint64_t id) {
  nxdesk::wstring name(prefix);
  name += Decimal(id);
  return name;
}

CControlUI* MakeSpacer(int width) {
  auto* spacer = new CControlUI;
  spacer->SetFixedWidth(width);
  return spacer;
}

// A horizontal layout whose children sit in its vertical middle.
DuiLib::CHorizontalLayoutUI* MakeCentredRow() {
  auto* layout = new DuiLib::CHorizontalLayoutUI;
  layout->SetChildVAlign(DuiLib::DT_VCENTER);
  return layout;
}

}  // namespace

// --- PdfDocumentIcon ---

DuiLib::LPCTSTR PdfDocumentIcon::GetClass() const { return u"PdfDocumentIconUI"; }

void* PdfDocumentIcon::GetInterface(std::u16string_view name) {
  if (name == u"PdfDocumentIcon") return this;
  return CControlUI::GetInterface(name);
}

void PdfDocumentIcon::PaintStatusImage(DuiLib::HDC hDC) {
  const double width = m_rcItem.Width();
  const double height = m_rcItem.Height();
  const double m = std::min(width, height);
  // An empty rectangle would make the scale zero, so nothing is drawn.
  if (m <= 0) return;
  DuiLib::Canvas& canvas = *hDC;
  // Translation, scale and anti-aliasing would otherwise stay in force for whatever is painted
  // next on the same canvas.
  const int saved = canvas.Save();
  canvas.SetAntiAlias(true);
  // The drawing is made in a 64 by 64 square.
  canvas.Translate(m_rcItem.left + (width - m) / 2, m_rcItem.top + (height - m) / 2);
  // For a control 32 wide and 52 high, m is 32: the drawing is halved and starts 10 pixels below
  // the top.
  canvas.Scale(m / 64, m / 64);
  canvas.BeginPath();
  canvas.MoveTo(16, 5);
  canvas.LineTo(37, 5);
  canvas.LineTo(50, 18);
  canvas.LineTo(50, 56);
  // The arc is given by its bounding box, start angle and sweep. This box is centred on (46, 56)
  // with radius 4, so the arc leads from (50, 56) to (46, 60), where the next line begins.
  canvas.ArcTo(42, 52, 8, 8, 0, 90);
  canvas.LineTo(16, 60);
  canvas.ArcTo(12, 52, 8, 8, 90, 90);
  canvas.LineTo(12, 9);
  canvas.ArcTo(12, 5, 8, 8, 180, 90);
  canvas.ClosePath();
  canvas.FillPath(kIconFill);
  canvas.StrokePath(kAccent, kIconPen);
  // The folded corner and the three text lines.
  canvas.DrawLine(37, 6, 37, 18, kAccent, kIconPen);
  canvas.DrawLine(37, 18, 49, 18, kAccent, kIconPen);
  canvas.DrawLine(21, 29, 40, 29, kAccent, kIconPen);
  canvas.DrawLine(21, 37, 40, 37, kAccent, kIconPen);
  canvas.DrawLine(21, 45, 33, 45, kAccent, kIconPen);
  canvas.Restore(saved);
}

// --- PdfProgress ---

DuiLib::LPCTSTR PdfProgress::GetClass() const { return u"PdfProgressUI"; }

void* PdfProgress::GetInterface(std::u16string_view name) {
  if (name == u"PdfProgress") return this;
  return CProgressUI::GetInterface(name);
}

void PdfProgress::PaintStatusImage(DuiLib::HDC hDC) {
  // The wide type keeps the product of value and width below from overflowing int. A width of 250
  // at value 33 fills 82 pixels.
  const long long width = m_rcItem.Width();
  // Whole pixels, rounded down; a value past 100 stops at the right edge.
  const long long filled = std::min(width, static_cast<long long>(GetValue()) * width / 100);
  if (filled <= 0) return;
  RECT bar = m_rcItem;
  bar.right = bar.left + static_cast<DuiLib::LONG>(filled);
  DuiLib::CRenderEngine::DrawColor(hDC, bar, kAccent);
}

// --- FileQueueColumns ---

DuiLib::LPCTSTR FileQueueColumns::GetClass() const { return u"FileQueueColumnsUI"; }

// The result is a void pointer that RealignHeader casts straight back to FileQueueColumns, so this
// name must be answered with exactly that type.
void* FileQueueColumns::GetInterface(std::u16string_view name) {
  if (name == u"FileQueueColumns") return this;
  return CContainerUI::GetInterface(name);
}

// Looks the list up on each call instead of keeping a pointer. Null means that the control has no
// manager yet, or that no container of that name was found.
DuiLib::CContainerUI* FileQueueColumns::QueueList() const {
  if (m_pManager == nullptr) return nullptr;
  CControlUI* list = m_pManager->FindControl(u"file_list");
  return list != nullptr ? static_cast<DuiLib::CContainerUI*>(list->GetInterface(u"Container")) : nullptr;
}

int FileQueueColumns::ListScrollBarWidth() const {
  DuiLib::CContainerUI* list = QueueList();
  if (list == nullptr) return 0;
  DuiLib::CScrollBarUI* bar = list->GetVerticalScrollBar();
  if (bar == nullptr || !bar->IsVisible()) return 0;
  return bar->GetFixedWidth();
}

void FileQueueColumns::SetPos(RECT rc, bool bNeedInvalidate) {
  // The plain control's placement: the parts are placed here, not by the
  // container's own layout.
  CControlUI::SetPos(rc, bNeedInvalidate);
  // The layout yields exactly four rectangles, and the loop below indexes m_items with them, so a
  // control still being filled is left alone.
  if (GetCount() != 4) return;
  // Remembered so that RealignHeader can tell whether the header was placed with an outdated
  // width. Rows leave it at 0.
  if (m_bHeader) m_nBarWidthUsed = ListScrollBarWidth();
  // At scale 1, a header from 0 to 900 with a 10-pixel bar ends its actions at 900 - 14 - 10 =
  // 876. A row narrowed to 890 also ends them at 876, so the columns line up.
  const auto parts = LayoutFileQueueColumns(m_rcItem, m_bHeader, m_nBarWidthUsed,
                                            [this](int x) { return Scaled(x); });
  for (std::size_t i = 0; i < parts.size(); ++i) m_items[i]->SetPos(parts[i], false);
  // Only rows do this. A header calling it would lead back into its own SetPos.
  if (!m_bHeader) RealignHeader();
}

void FileQueueColumns::RealignHeader() {
  DuiLib::CContainerUI* list = QueueList();
  // Only a direct child of the list may go on; the header is then sought among the list's
  // siblings.
  if (list == nullptr || GetParent() != list || list->GetParent() == nullptr) return;
  auto* panel = static_cast<DuiLib::CContainerUI*>(list->GetParent()->GetInterface(u"Container"));
  if (panel == nullptr) return;
  const int barWidth = ListScrollBarWidth();
  for (int i = 0; i < panel->GetCount(); ++i) {
    auto* header = static_cast<FileQueueColumns*>(panel->GetItemAt(i)->GetInterface(u"FileQueueColumns"));
    // Once the first row has corrected the header the widths agree, so later rows of the same pass
    // skip the work.
    if (header != nullptr && header->m_bHeader && header->m_nBarWidthUsed != barWidth) {
      // The rectangle stays the same; the call is made for its side effect of reading the bar
      // width again and moving the columns.
      header->SetPos(header->GetPos(), true);
    }
  }
}

// --- Builders ---

DuiLib::CLabelUI* MakeRowLabel(std::u16string_view text, int height, int font, DWORD color) {
  auto* label = new DuiLib::CLabelUI;
  label->SetText(text);
  label->SetFixedHeight(height);
  label->SetFont(font);
  label->SetTextColor(color);
  // Text too long for its column is cut with an ellipsis, and the tooltip still shows it whole.
  label->SetAttribute(u"endellipsis", u"true");
  label->SetToolTip(text);
  return label;
}

DuiLib::CButtonUI* MakeRowButton(std::u16string_view prefix, std::uint64_t id, std::u16string_view text,
                                 int width) {
  auto* button = new DuiLib::CButtonUI;
  button->SetName(Named(prefix, id));
  button->SetText(text);
  button->SetFixedWidth(width);
  button->SetFixedHeight(32);
  button->SetFont(1);
  button->SetTextColor(0xFF0876E8);
  button->SetDisabledTextColor(0xFFAEB6C2);
  button->SetAttribute(u"hotbkcolor", u"#FFF0F6FF");
  button->SetAttribute(u"align", u"center");
  return button;
}

FileQueueColumns* MakeFileQueueHeader() {
  struct Column {
    std::u16string_view name;
    std::u16string_view text;
  };
  // The order must match FileQueuePart, since position alone decides which column a label gets.
  static constexpr Column kColumns[] = {
      {u"file_header_name", u"文件名称 / 输出路径"},
      {u"file_header_size", u"大小"},
      {u"file_header_status", u"转换状态"},
      {u"file_header_actions", u"操作"},
  };
  // Held by a smart pointer so that an exception while the labels are made still frees the header.
  auto header = std::make_unique<FileQueueColumns>(true);
  header->SetFixedHeight(36);
  for (const Column& column : kColumns) {
    DuiLib::CLabelUI* label = MakeRowLabel(column.text, 36, 6, 0xFF7C8798);
    label->SetName(column.name);
    header->Add(label);
  }
  return header.release();
}

FileQueueColumns* MakeFileQueueRow(const FileQueueRowData& data) {
  auto row = std::make_unique<FileQueueColumns>(false);
  // The layout takes 9 off the top and bottom, leaving 52: the height of the size and status
  // labels, and room for the 28 + 20 of the two name lines.
  row->SetFixedHeight(70);
  row->SetName(Named(u"file_row_", data.id));
  row->SetBkColor(0xFFFFFFFF);

  // Name part: check box, icon, and the file name above its destination.
  DuiLib::CHorizontalLayoutUI* name = MakeCentredRow();
  // Added before it is filled, so the row already owns it if a later step throws.
  row->Add(name);
  auto* check = new DuiLib::CCheckBoxUI;
  name->Add(check);
  check->SetName(Named(u"check_", data.id));
  check->SetFixedWidth(24);
  check->SetFixedHeight(24);
  check->SetAttribute(u"bordercolor", u"#FFD2D2D7");
  check->SetAttribute(u"bordersize", u"1");
  check->SetAttribute(u"selectedbkcolor", u"#FF0071E3");
  check->SetAttribute(u"selectedtextcolor", u"#FFFFFFFF");
  check->SetAttribute(u"align", u"center");
  // The tick is ordinary text, separate from the checked state; both are set from data.selected so
  // that they agree.
  check->SetText(data.selected ? u"✓" : u"");
  check->SetCheck(data.selected, false);
  check->SetEnabled(!data.busy);
  name->Add(MakeSpacer(12));
  auto* icon = new PdfDocumentIcon;
  icon->SetFixedWidth(32);
  name->Add(icon);
  name->Add(MakeSpacer(12));
  auto* texts = new DuiLib::CVerticalLayoutUI;
  name->Add(texts);
  DuiLib::CLabelUI* title = MakeRowLabel(data.fileName, 28, 0, 0xFF1D1D1F);
  texts->Add(title);
  title->SetName(Named(u"file_title_", data.id));
  // Replaces the tooltip set by MakeRowLabel, which would only repeat the file name.
  title->SetToolTip(data.sourcePath);
  DuiLib::CLabelUI* destination = MakeRowLabel(data.folder, 20, 1, 0xFF86868B);
  texts->Add(destination);
  destination->SetName(Named(u"destination_", data.id));

  DuiLib::CLabelUI* size = MakeRowLabel(data.sizeText, 52, 1, 0xFF6E6E73);
  row->Add(size);
  size->SetName(Named(u"file_size_", data.id));

  DuiLib::CLabelUI* status = MakeRowLabel(data.statusText, 52, 1, data.statusColor);
  row->Add(status);
  status->SetName(Named(u"status_", data.id));

  // The buttons and the gap take 56 + 12 + 32 = 100, the width the layout reserves for this part.
  // Widening one means changing the layout as well.
  DuiLib::CHorizontalLayoutUI* actions = MakeCentredRow();
  row->Add(actions);
  DuiLib::CButtonUI* open = MakeRowButton(u"open_", data.id, u"打开", 56);
  actions->Add(open);
  open->SetToolTip(u"打开上次转换完成的 Word 文档");
  open->SetEnabled(data.canOpen);
  actions->Add(MakeSpacer(12));
  DuiLib::CButtonUI* remove = MakeRowButton(u"remove_", data.id, u"×", 32);
  actions->Add(remove);
  // Overrides the font that MakeRowButton chose.
  remove->SetFont(4);
  remove->SetToolTip(u"从列表移除");
  remove->SetEnabled(!data.busy);
  return row.release();
}

// Must run before a skin using these tags is loaded. Rows have no tag because they need the data
// of a queue entry.
void RegisterControlTags() {
  DuiLib::RegisterControlClass(u"PdfDocumentIcon", [] { return new PdfDocumentIcon; });
  DuiLib::RegisterControlClass(u"PdfProgress", [] { return new PdfProgress; });
  // This tag creates a FileQueueColumns with its four labels already inside; GetInterface does not
  // answer to the tag's name.
  DuiLib::RegisterControlClass(u"PdfFileListHeader", [] { return MakeFileQueueHeader(); });
}

}  // namespace pdf::ui
