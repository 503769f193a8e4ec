// Building, laying out and painting 1,000 queue-like rows (a check box,
// two labels, size and status labels and two buttons each) in a scrolling
// list of a 1120 by 780 window.

#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "duilib/headless.h"
#include "duilib/window.h"
#include "platform/wide_string.h"

namespace {

using namespace DuiLib;

class ListWindow : public WindowImplBase {
 public:
  LPCTSTR GetWindowClassName() const override { return u"BenchWindow"; }
  CDuiString GetSkinFolder() override { return u""; }
  CDuiString GetSkinFile() override { return u"bench.xml"; }
};

CLabelUI* Label(std::u16string_view text, int height, int font, DWORD color) {
  auto* l = new CLabelUI();
  l->SetText(text);
  l->SetToolTip(text);
  l->SetFixedHeight(height);
  l->SetFont(font);
  l->SetTextColor(color);
  l->SetAttribute(u"endellipsis", u"true");
  return l;
}

CButtonUI* Button(std::u16string name, std::u16string_view text, int width) {
  auto* b = new CButtonUI();
  b->SetName(name);
  b->SetText(text);
  b->SetFixedWidth(width);
  b->SetFixedHeight(32);
  b->SetFont(1);
  b->SetTextColor(0xFF0876E8);
  b->SetAttribute(u"hotbkcolor", u"#FFF0F6FF");
  return b;
}

CControlUI* Row(int i) {
  std::u16string id = nxdesk::Utf8ToWide(std::to_string(i));
  auto* row = new CHorizontalLayoutUI();
  row->SetName(u"file_row_" + id);
  row->SetFixedHeight(70);
  row->SetBkColor(0xFFFFFFFF);
  row->SetInset(RECT{14, 9, 14, 9});
  row->SetChildPadding(12);
  row->SetChildVAlign(DT_VCENTER);
  auto* check = new CCheckBoxUI();
  check->SetName(u"check_" + id);
  check->SetFixedWidth(24);
  check->SetFixedHeight(24);
  check->SetAttribute(u"bordercolor", u"#FFD2D2D7");
  check->SetAttribute(u"bordersize", u"1");
  check->Selected(true, false);
  row->Add(check);
  auto* names = new CVerticalLayoutUI();
  names->Add(Label(u"报告 " + id + u".pdf", 28, 0, 0xFF1D1D1F));
  names->Add(Label(u"/home/user/文档/很长的文件夹名称/报告 " + id + u".docx", 20, 1, 0xFF86868B));
  row->Add(names);
  auto* size = Label(u"1.5 MB", 52, 1, 0xFF6E6E73);
  size->SetFixedWidth(88);
  row->Add(size);
  auto* status = Label(u"等待转换", 52, 1, 0xFF6E6E73);
  status->SetFixedWidth(120);
  row->Add(status);
  row->Add(Button(u"open_" + id, u"打开", 56));
  row->Add(Button(u"remove_" + id, u"×", 32));
  return row;
}

void BM_ThousandRows(benchmark::State& state) {
  std::filesystem::path dir = std::filesystem::temp_directory_path() / "duilib-bench";
  std::filesystem::create_directories(dir);
  std::ofstream(dir / "bench.xml") << R"(<Window size="1120,780">
    <Font id="0" name="Microsoft YaHei UI" size="14" default="true" />
    <Font id="1" name="Microsoft YaHei UI" size="12" />
    <VerticalLayout><VerticalLayout name="file_list" vscrollbar="true" /></VerticalLayout></Window>)";
  CPaintManagerUI::SetResourcePath(nxdesk::Utf8ToWide(dir.string()));
  ListWindow window;
  window.Create(nullptr, u"bench", WS_POPUP, 0);
  window.ShowWindow(true, true);
  HeadlessDriver driver(window.GetHWND());
  auto* list = static_cast<CContainerUI*>(window.m_pm.FindControl(u"file_list"));
  list->SetDelayedDestroy(false);
  driver.Paint();
  for (auto _ : state) {
    for (int i = 0; i < 1000; ++i) {
      list->Add(Row(i));
      auto* line = new CControlUI();
      line->SetFixedHeight(1);
      line->SetBkColor(0xFFF0F0F2);
      list->Add(line);
    }
    driver.Paint();
    state.PauseTiming();
    list->RemoveAll();
    driver.Paint();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_ThousandRows)->Unit(benchmark::kMillisecond);

}  // namespace
