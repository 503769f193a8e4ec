// The queue's controls in a real toolkit window: the header made from its
// skin tag, rows added to the skin's list, the window's own layout and
// paint, and the user's clicks.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "duilib/headless.h"
#include "ui/controls.h"
#include "skin_window.h"
#include "ui_image.h"

namespace pdf::ui {
namespace {

namespace fs = std::filesystem;
using DuiLib::CControlUI;

// Gives each test a shown window built from a skin file. The folder name holds the process id, so
// test processes running side by side don't share files.
class QueueInWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    folder = fs::temp_directory_path() / ("nxdesk-ui-queue-" + std::to_string(getpid()));
    fs::create_directories(folder);
    // The stream is a temporary, so the file is written and closed by the end of this statement,
    // before the window needs it.
    std::ofstream(folder / "queue.xml") << R"(<Window size="800,436">
      <VerticalLayout name="queue_panel" bkcolor="#FFFFFFFF">
        <PdfFileListHeader name="file_header" height="36" bkcolor="#FFF7F9FC"/>
        <VerticalLayout name="file_list" vscrollbar="true"/>
      </VerticalLayout>
    </Window>)";
    // The resource path and the control tags must be in place before Create, since the skin is
    // found through the first and its header tag is known through the second.
    DuiLib::CPaintManagerUI::SetResourcePath(nxdesk::Utf8ToWide(folder.string()));
    RegisterControlTags();
    ASSERT_NE(window.Create(nullptr, u"queue", DuiLib::WS_POPUP, 0), nullptr);
    window.ShowWindow();
    // The handle exists once Create has succeeded, so the driver is bound last.
    driver.SetWindow(window.GetHWND());
  }
  void TearDown() override {
    window.DestroyWindow();
    fs::remove_all(folder);
  }
  // Usable after SetUp has created the window, because the list comes from the skin.
  DuiLib::CContainerUI* List() {
    return static_cast<DuiLib::CContainerUI*>(window.m_pm.FindControl(u"file_list")->GetInterface(u"Container"));
  }
  // Adds a separator after each row, so rows stand at even indexes. Ids start at 1, and row 2
  // alone can be opened.
  void AddRows(int count) {
    for (int i = 1; i <= count; ++i) {
      FileQueueRowData data;
      data.id = static_cast<std::uint64_t>(i);
      data.fileName = u"第" + nxdesk::Utf8ToWide(std::to_string(i)) + u"份.pdf";
      data.statusText = u"等待转换";
      data.statusColor = 0xFF6E6E73;
      data.canOpen = i == 2;
      List()->Add(MakeFileQueueRow(data));
      auto* separator = new CControlUI;
      separator->SetFixedHeight(1);
      separator->SetBkColor(0xFFF0F0F2);
      List()->Add(separator);
    }
  }

  fs::path folder;
  test::SkinWindow window{u"queue.xml"};
  DuiLib::HeadlessDriver driver;
};

TEST_F(QueueInWindow, HeaderFromTheSkinLinesUpWithTheRowsBesideTheScrollBar) {
  AddRows(12);
  List()->GetVerticalScrollBar()->SetFixedWidth(10);
  CControlUI* header = window.m_pm.FindControl(u"file_header");
  ASSERT_NE(header, nullptr);
  // Shows that the skin tag made the application's own header and not some general container.
  ASSERT_NE(header->GetInterface(u"FileQueueColumns"), nullptr);
  // Test colours on the parts so their edges show in the picture.
  const DuiLib::DWORD colours[4] = {0xFFCC0000, 0xFF00CC00, 0xFF0000CC, 0xFFCCCC00};
  auto colour = [&](CControlUI* columns) {
    auto* c = static_cast<DuiLib::CContainerUI*>(columns->GetInterface(u"Container"));
    for (int i = 0; i < 4; ++i) c->GetItemAt(i)->SetBkColor(colours[i]);
  };
  colour(header);
  for (int i = 0; i < List()->GetCount(); i += 2) colour(List()->GetItemAt(i));
  // The bar's width and the colours changed after the window was shown, so it has to be updated
  // before its picture is taken.
  window.m_pm.NeedUpdate();
  const std::string png = (folder / "queue.png").string();
  ASSERT_TRUE(driver.WritePng(png));
  test::Image image(png);
  ASSERT_TRUE(image.Loaded());
  // The list shows its 10 px bar; rows end at 790 and their parts at
  // 776 (actions 676-776, status 544-664, size 444-532, name 14-432).
  const std::vector<int> expected{14, 432, 444, 532, 544, 664, 676, 776};
  // One line through the header, one through the first row, which starts at 36, and one through
  // the second, which starts at 107.
  for (int y : {2, 46, 117}) {
    std::vector<int> edges = image.Changes(y);
    if (edges.size() > 8) edges.resize(8);
    EXPECT_EQ(edges, expected) << "y " << y;
  }
}

TEST_F(QueueInWindow, RowButtonsTakeClicksOnlyWhenEnabled) {
  AddRows(3);
  EXPECT_TRUE(driver.Click(u"remove_3"));
  EXPECT_TRUE(driver.Click(u"open_2"));
  EXPECT_FALSE(driver.Click(u"open_1"));  // nothing converted yet
  // The refused click must leave no trace, and the other two must arrive in the order they were
  // made.
  EXPECT_EQ(window.clicks, (std::vector<std::u16string>{u"remove_3", u"open_2"}));
}

}  // namespace
}  // namespace pdf::ui
