/*
 * Gives the toolkit tests a temporary skin folder and a window that writes down what reaches it. A
 * SkinFolder must exist before a window opens, because its constructor sets the resource path that
 * skin names are resolved against. The window then passes each event to the test's callback, if
 * one is set, and keeps a text log and the dropped paths for the test to compare.
 */
#include "test_window.h"

#include <unistd.h>

#include <fstream>
#include <stdexcept>

#include "platform/wide_string.h"

namespace duilib_test {

SkinFolder::SkinFolder() {
  std::string tmpl = (std::filesystem::temp_directory_path() / "duilib-test-XXXXXX").string();
  // mkdtemp replaces the X's in the string itself, so tmpl holds the real folder name afterwards.
  if (!mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
  path_ = tmpl;
  CPaintManagerUI::SetResourcePath(nxdesk::Utf8ToWide(path_.string()));
}

SkinFolder::~SkinFolder() {
  std::error_code ec;
  // The error_code form does not throw on a file system error, which would end the program in a
  // destructor.
  std::filesystem::remove_all(path_, ec);
}

void SkinFolder::Write(const std::string& name, const std::string& text) const {
  std::filesystem::path p = path_ / name;
  std::filesystem::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << text;
}

std::string Utf8(std::u16string_view text) { return nxdesk::WideToUtf8(text); }

void RecordingWindow::Notify(TNotifyUI& msg) {
  // Focus moves with every click; the tests follow what the controls say.
  if (msg.sType != u"setfocus" && msg.sType != u"killfocus")
    log.push_back(Utf8(msg.sType) + " " + (msg.pSender ? Utf8(msg.pSender->GetName()) : std::string()));
  if (onNotify) onNotify(msg);
  WindowImplBase::Notify(msg);
}

LRESULT RecordingWindow::HandleCustomMessage(UINT uMsg, WPARAM wParam, LPARAM lParam, bool& bHandled) {
  LRESULT result = 0;
  // The callback comes first and can take any message, in which case nothing is logged for it.
  if (onMessage && onMessage(uMsg, wParam, lParam, result)) {
    bHandled = true;
    return result;
  }
  bHandled = false;
  if (uMsg == WM_TIMER) {
    log.push_back("timer " + std::to_string(wParam) + " @" + std::to_string(HeadlessDriver::Now()));
    bHandled = true;
  } else if (uMsg == WM_DROPFILES) {
    auto drop = reinterpret_cast<HDROP>(wParam);
    std::vector<std::u16string> paths = DragQueryFiles(drop);
    // DragFinish releases the drop handle, so the paths are read before it.
    DragFinish(drop);
    drops.push_back(paths);
    bHandled = true;
  } else if (uMsg >= WM_APP) {
    log.push_back("msg " + std::to_string(uMsg - WM_APP) + " " + std::to_string(wParam));
    bHandled = true;
  }
  return 0;
}

LRESULT RecordingWindow::OnClose(UINT, WPARAM, LPARAM, bool& bHandled) {
  // Marking the message as handled is what refuses the close.
  bHandled = refuseClose && refuseClose();
  return 0;
}

LRESULT RecordingWindow::ResponseDefaultKeyEvent(WPARAM key) {
  return onKey ? onKey(key) : 0;
}

CControlUI* RecordingWindow::CreateControl(LPCTSTR tag) {
  return onCreateControl ? onCreateControl(tag) : nullptr;
}

bool RecordingWindow::Open(HWND owner) {
  if (!Create(owner, u"测试窗口", WS_POPUP, 0)) return false;
  ShowWindow(true, true);
  return true;
}

}  // namespace duilib_test
