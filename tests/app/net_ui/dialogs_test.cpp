// The update dialog and the about box as the user meets them: their texts,
// their keys and what each way of closing them answers.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>

#include "duilib/duilib.h"
#include "duilib/headless.h"
#include "net_ui/about_dialog.h"
#include "net_ui/update_dialog.h"
#include "ui/controls.h"

namespace nxdesk::test {
namespace {

using namespace DuiLib;

class DialogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Read once per process, before the first dialog asks for it.
    ::setenv("NXDESK_SERVICE_HOST", "service.example.test:8443", 1);
    UseHeadless();
    CPaintManagerUI::SetResourcePath(
        nxdesk::Utf8ToWide((std::filesystem::path(NXPDF_SOURCE_DIR) / "skin").string()));
    pdf::ui::RegisterControlTags();
  }
};

CControlUI* Find(HeadlessDriver& d, std::u16string_view name) { return d.Manager()->FindControl(name); }

TEST_F(DialogTest, UpdateDialogAnswersOneOnlyForItsPrimaryButton) {
  const pdf::ui::UpdateDialogContent ask{u"发现新版本 1.0.23.0", u"是否下载新版安装包？\n下载完成并校验通过后，可继续安装更新。",
                                         u"下载安装包", true};
  const pdf::ui::UpdateDialogContent notice{u"已是最新版本", u"当前版本：1.0.22.0\n您正在使用最新版本的软件。", u"确定",
                                            false};
  struct Case {
    const char* what;
    const pdf::ui::UpdateDialogContent* content;
    std::function<void(HeadlessDriver&)> act;
    int expected;
  } cases[] = {
      {"primary", &ask, [](HeadlessDriver& d) { d.Click(u"update_primary"); }, 1},
      {"later", &ask, [](HeadlessDriver& d) { d.Click(u"update_later"); }, 2},
      {"close box", &ask, [](HeadlessDriver& d) { d.Click(u"update_close"); }, 2},
      {"Esc", &ask, [](HeadlessDriver& d) { d.Key(VK_ESCAPE); }, 2},
      {"Enter on the focused later", &ask, [](HeadlessDriver& d) { d.Key(VK_RETURN); }, 2},
      {"Enter on the focused primary", &notice, [](HeadlessDriver& d) { d.Key(VK_RETURN); }, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    bool seen = false;
    HeadlessDriver::AnswerNextModal([&](HeadlessDriver& d) {
      seen = true;
      EXPECT_EQ(Find(d, u"update_title")->GetText(), c.content->title);
      EXPECT_EQ(Find(d, u"update_message")->GetText(), c.content->message);
      auto* message = static_cast<CLabelUI*>(Find(d, u"update_message")->GetInterface(u"Label"));
      EXPECT_TRUE(message->GetTextStyle() & DT_WORDBREAK);
      EXPECT_EQ(Find(d, u"update_primary")->GetText(), c.content->primary);
      EXPECT_EQ(Find(d, u"update_later")->IsVisible(), c.content->showLater);
      EXPECT_EQ(d.Manager()->GetFocus(), Find(d, c.content->showLater ? u"update_later" : u"update_primary"));
      c.act(d);
    });
    EXPECT_EQ(pdf::ui::ShowUpdateDialog(nullptr, *c.content), c.expected);
    EXPECT_TRUE(seen);
  }
}

TEST_F(DialogTest, AboutBoxShowsTheVersionAndWhetherTheContactPageOpened) {
  const nxdesk::wstring note = u"无法打开浏览器，请访问 service.example.test:8443/contact.html";
  struct Case {
    const char* what;
    bool noteAtOnce;
    pdf::ui::ContactOpener opener;
    const char16_t* status;  // after a click on "联系我们"
    DWORD color;
  } cases[] = {
      {"opened", false, [](HWND) { return true; }, u"已在浏览器中打开客服页面", 0xFF667085},
      {"refused", false, [](HWND) { return false; }, note.c_str(), 0xFFC53030},
      {"threw", false, [](HWND) -> bool { throw std::runtime_error("no shell"); }, note.c_str(), 0xFFC53030},
      {"note from the menu, then opened", true, [](HWND) { return true; }, u"已在浏览器中打开客服页面",
       0xFF667085},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    bool seen = false;
    HeadlessDriver::AnswerNextModal([&](HeadlessDriver& d) {
      seen = true;
      EXPECT_EQ(Find(d, u"about_version")->GetText(), u"版本 1.0.22.0");
      EXPECT_EQ(d.Manager()->GetFocus(), Find(d, u"about_contact"));
      auto* status = static_cast<CLabelUI*>(Find(d, u"about_contact_status")->GetInterface(u"Label"));
      if (c.noteAtOnce) {
        EXPECT_EQ(status->GetText(), note);
        EXPECT_EQ(status->GetTextColor(), 0xFFC53030u);
      } else {
        EXPECT_EQ(status->GetText(), u"获取使用帮助或联系客服，请点击“联系我们”。");
      }
      d.Key(VK_RETURN);  // activates the focused "联系我们"
      EXPECT_EQ(status->GetText(), c.status);
      EXPECT_EQ(status->GetTextColor(), c.color);
      d.Key(VK_ESCAPE);
    });
    pdf::ui::ShowAboutDialog(nullptr, c.noteAtOnce, c.opener);
    EXPECT_TRUE(seen);
  }
}

TEST_F(DialogTest, ContactAddressesFollowTheServiceHost) {
  nxdesk::ServiceSettings settings;
  EXPECT_EQ(pdf::ui::ContactPageUrl(settings), "");
  settings.host = "service.example.test";
  EXPECT_EQ(pdf::ui::ContactPageUrl(settings), "https://service.example.test/contact.html");
  EXPECT_EQ(pdf::ui::ContactFailureNote(settings), u"无法打开浏览器，请访问 service.example.test/contact.html");
}

}  // namespace
}  // namespace nxdesk::test
