#pragma once

// A toolkit window built from skin text, recording the notifications and
// messages it gets; each test states its own skin.

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "duilib/headless.h"
#include "duilib/window.h"

namespace duilib_test {

using namespace DuiLib;

// Writes skin text into a fresh folder and makes it the resource path.
class SkinFolder {
 public:
  SkinFolder();
  ~SkinFolder();
  // Writes name (relative, '/' between parts) with the UTF-8 text.
  void Write(const std::string& name, const std::string& text) const;
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

class RecordingWindow : public WindowImplBase {
 public:
  explicit RecordingWindow(std::u16string skinFile) : skinFile_(std::move(skinFile)) {}

  // "type name" of each notification but focus changes, "msg N" of each custom message
  // (N = message - WM_APP, then " wParam"), "timer ID @T", "key VK".
  std::vector<std::string> log;
  std::function<void(TNotifyUI&)> onNotify;
  std::function<bool()> refuseClose;
  std::function<LRESULT(WPARAM)> onKey;
  std::function<CControlUI*(std::u16string_view)> onCreateControl;
  // Handles a window message first when it returns true.
  std::function<bool(UINT, WPARAM, LPARAM, LRESULT&)> onMessage;
  std::vector<std::vector<std::u16string>> drops;

  LPCTSTR GetWindowClassName() const override { return u"TestWindow"; }
  CDuiString GetSkinFolder() override { return u""; }
  CDuiString GetSkinFile() override { return skinFile_; }
  void Notify(TNotifyUI& msg) override;
  LRESULT HandleCustomMessage(UINT uMsg, WPARAM wParam, LPARAM lParam, bool& bHandled) override;
  LRESULT OnClose(UINT uMsg, WPARAM wParam, LPARAM lParam, bool& bHandled) override;
  LRESULT ResponseDefaultKeyEvent(WPARAM key) override;
  CControlUI* CreateControl(LPCTSTR tag) override;

  // Creates and shows the window; false when the skin does not load.
  bool Open(HWND owner = nullptr);
  template <typename T>
  T* Find(std::u16string_view name) {
    return static_cast<T*>(m_pm.FindControl(name));
  }

 private:
  std::u16string skinFile_;
};

std::string Utf8(std::u16string_view text);

}  // namespace duilib_test
