#pragma once

// A toolkit window made from one skin file of the resource path, recording
// the names of the controls clicked in it.

#include <string>
#include <utility>
#include <vector>

#include "duilib/window.h"

namespace pdf::ui::test {

class SkinWindow final : public DuiLib::WindowImplBase {
 public:
  explicit SkinWindow(std::u16string skinFile) : skinFile_(std::move(skinFile)) {}
  std::vector<std::u16string> clicks;
  DuiLib::LPCTSTR GetWindowClassName() const override { return u"SkinWindow"; }
  DuiLib::CDuiString GetSkinFolder() override { return u""; }
  DuiLib::CDuiString GetSkinFile() override { return skinFile_; }
  void Notify(DuiLib::TNotifyUI& msg) override {
    if (msg.sType == u"click" && msg.pSender != nullptr) clicks.push_back(msg.pSender->GetName());
    WindowImplBase::Notify(msg);
  }

 private:
  std::u16string skinFile_;
};

}  // namespace pdf::ui::test
