#pragma once

// The about box and the contact page of the maker's service.

#include <functional>
#include <string>

#include "duilib/duilib.h"
#include "net/service_settings.h"
#include "platform/wide_string.h"

namespace pdf::ui {

inline constexpr char16_t kApplicationVersion[] = u"1.0.22.0";

// "https://" + service host + "/contact.html"; empty without a service.
std::string ContactPageUrl(const nxdesk::ServiceSettings& settings);
// "无法打开浏览器，请访问 " + the address without its scheme.
nxdesk::wstring ContactFailureNote(const nxdesk::ServiceSettings& settings);

// Hands the contact page to the default browser; true when it took it.
bool OpenContactPage(DuiLib::HWND window);

using ContactOpener = std::function<bool(DuiLib::HWND window)>;

class AboutDialog : public DuiLib::WindowImplBase {
 public:
  AboutDialog(ContactOpener opener, bool showFailureNote)
      : opener_(std::move(opener)), showFailureNote_(showFailureNote) {}
  DuiLib::LPCTSTR GetWindowClassName() const override;
  ~AboutDialog() override;
  void InitWindow() override;
  void Notify(DuiLib::TNotifyUI& msg) override;
  DuiLib::CControlUI* CreateControl(DuiLib::LPCTSTR pstrClass) override;

 protected:
  DuiLib::CDuiString GetSkinFolder() override;
  DuiLib::CDuiString GetSkinFile() override;
  DuiLib::LRESULT ResponseDefaultKeyEvent(DuiLib::WPARAM wParam) override;

 private:
  void ShowContactStatus(bool opened);

  ContactOpener opener_;
  bool showFailureNote_;
};

// Runs the about box modally over owner; with showFailureNote the note that
// the browser did not start shows at once.
void ShowAboutDialog(DuiLib::HWND owner, bool showFailureNote, ContactOpener opener = OpenContactPage);

}  // namespace pdf::ui
