// Builds, lays out and paints a conversion queue of many rows, the way the
// main window refreshes it, and prints how long each step took. With
// --png OUT it also writes the painted queue.
//
//   app_ui_queue_bench [--rows N] [--repeat R] [--png OUT]

#include <cairo.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "duilib/manager.h"
#include "ui/controls.h"

namespace {

using Clock = std::chrono::steady_clock;

// The floating-point period keeps fractions of a millisecond, so short steps don't print as 0.00.
double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

// Builds one row's data from its id alone, so each pass shows the same queue. The id modulo 4
// picks the status: id 5 gives kind 1, the converting text in grey. The size stays between 100 and
// 999: id 25 gives 925 % 900 = 25, so "125.4 KB".
pdf::ui::FileQueueRowData RowData(std::uint64_t id) {
  static const char16_t* const kStatus[] = {u"等待转换", u"转换中 42%", u"已完成", u"转换失败"};
  static const DuiLib::DWORD kColor[] = {0xFF6E6E73, 0xFF6E6E73, 0xFF248A3D, 0xFFD70015};
  pdf::ui::FileQueueRowData data;
  data.id = id;
  const int kind = static_cast<int>(id % 4);
  data.fileName = u"季度报告 第" + nxdesk::Utf8ToWide(std::to_string(id)) + u"版 - Quarterly report.pdf";
  data.sourcePath = u"/home/user/文档/" + data.fileName;
  data.folder = u"已保存：/home/user/文档";
  data.sizeText = nxdesk::Utf8ToWide(std::to_string(100 + id * 37 % 900) + ".4 KB");
  data.statusText = kStatus[kind];
  data.statusColor = kColor[kind];
  data.selected = kind != 3;
  data.busy = false;
  data.canOpen = kind == 2;
  return data;
}

}  // namespace

int main(int argc, char** argv) {
  int rows = 1000;
  int repeat = 5;
  const char* png = nullptr;
  // Options are read as name and value pairs. A last name without a value is ignored, and an
  // unknown name is skipped together with its value.
  for (int i = 1; i + 1 < argc; i += 2) {
    if (std::strcmp(argv[i], "--rows") == 0) rows = std::atoi(argv[i + 1]);
    if (std::strcmp(argv[i], "--repeat") == 0) repeat = std::atoi(argv[i + 1]);
    if (std::strcmp(argv[i], "--png") == 0) png = argv[i + 1];
  }
  const int width = 872;   // the right column of the main window at its first size
  const int height = 560;  // the queue panel's share of it
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
  cairo_t* cr = cairo_create(surface);
  double best = 1e9;
  for (int r = 0; r < repeat; ++r) {
    // A fresh manager for each pass makes every pass build its controls anew. The fonts are added
    // before the clock starts, so they count in none of the printed times.
    DuiLib::CPaintManagerUI manager;
    // The main window's fonts that the rows use.
    manager.AddFont(0, "Microsoft YaHei UI", 14, false, false, false, true);
    manager.AddFont(1, "Microsoft YaHei UI", 12, false, false, false, false);
    manager.AddFont(4, "Segoe UI", 19, false, false, false, false);
    manager.AddFont(6, "Microsoft YaHei UI", 11, false, false, false, false);
    const Clock::time_point start = Clock::now();
    auto* panel = new DuiLib::CVerticalLayoutUI;
    panel->SetBkColor(0xFFFFFFFF);
    pdf::ui::FileQueueColumns* header = pdf::ui::MakeFileQueueHeader();
    header->SetBkColor(0xFFF7F9FC);
    panel->Add(header);
    auto* list = new DuiLib::CVerticalLayoutUI;
    list->SetName(u"file_list");
    list->EnableScrollBar(true);
    panel->Add(list);
    for (int i = 0; i < rows; ++i) {
      list->Add(pdf::ui::MakeFileQueueRow(RowData(static_cast<std::uint64_t>(i + 1))));
      auto* separator = new DuiLib::CControlUI;
      separator->SetFixedHeight(1);
      separator->SetBkColor(0xFFF0F0F2);
      list->Add(separator);
    }
    // Attaching happens before the next clock reading, so its cost is part of the build time.
    manager.AttachDialog(panel);
    const Clock::time_point built = Clock::now();
    panel->SetPos(DuiLib::RECT{0, 0, width, height}, false);
    const Clock::time_point laidOut = Clock::now();
    // All passes draw on the same surface, so it is whitened first; the PNG shows the last pass.
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_paint(cr);
    {
      // The inner block ends the canvas before the flush and the clock reading, so its clean-up
      // counts as painting.
      DuiLib::Canvas canvas(cr);
      panel->DoPaint(&canvas, DuiLib::RECT{0, 0, width, height});
    }
    // Finishes any drawing cairo still holds back; otherwise the paint time could come out too
    // short.
    cairo_surface_flush(surface);
    const Clock::time_point painted = Clock::now();
    const double total = Ms(painted - start);
    // The fastest pass is the one least disturbed by other work on the machine.
    best = std::min(best, total);
    std::printf("rows %d: build %.2f ms, layout %.2f ms, paint %.2f ms, total %.2f ms\n", rows,
                Ms(built - start), Ms(laidOut - built), Ms(painted - laidOut), total);
  }
  std::printf("best total %.2f ms\n", best);
  if (png != nullptr && cairo_surface_write_to_png(surface, png) != CAIRO_STATUS_SUCCESS) {
    std::fprintf(stderr, "cannot write %s\n", png);
    return 1;
  }
  cairo_destroy(cr);
  cairo_surface_destroy(surface);
  return 0;
}
