// nxdesk-replay SCRIPT: runs the main window headless and plays the user's
// actions in SCRIPT, one a line (empty lines and lines from "#" are skipped):
//
//   click NAME              a click on a control
//   select NAME [off]       picks an option, ticks (or unticks) a check box
//   type NAME TEXT          replaces an edit's text by typing TEXT
//   key [ctrl+|shift+]KEY   a key: a letter, digit, esc, return, space, delete
//   drop PATH...            files dropped on the window ("quoted" for spaces)
//   grid EVENT WPARAM [LPARAM]  a notification of "tools_page_grid"
//   password TEXT | password cancel   the answer to the next password dialog
//   wait                    virtual time passes until nothing is pending
//   print NAME              prints "NAME: TEXT" of a control
//   shot FILE.png           writes the window's image
//
// A message box is answered with its first button and printed as
// "box: TEXT". The skins are read from the folder "skin" beside the program
// (or NXDESK_SKIN_DIR). Exits 1 when a line could not be played.

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <optional>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "desk/main_dlg.h"
#include "duilib/headless.h"
#include "tools_ui/page_grid.h"

namespace {

using namespace DuiLib;
using nxdesk::Utf8ToWide;
using nxdesk::WideToUtf8Replacing;

struct Replay {
  nxdesk::MainDlg* dlg = nullptr;
  HeadlessDriver driver;
  std::deque<std::optional<std::string>> passwords;  // nullopt: cancel
  std::size_t boxesPrinted = 0;
  int failures = 0;

  CControlUI* Find(const std::string& name) { return dlg->m_pm.FindControl(Utf8ToWide(name)); }
  void Fail(const std::string& line, const std::string& why) {
    std::printf("error: %s (%s)\n", why.c_str(), line.c_str());
    ++failures;
  }
  void PrintBoxes() {
    const auto& boxes = HeadlessDriver::MessageBoxes();
    for (; boxesPrinted < boxes.size(); ++boxesPrinted) {
      std::printf("box: %s\n", WideToUtf8Replacing(boxes[boxesPrinted].text).c_str());
    }
    std::fflush(stdout);
  }
};

Replay* g_replay = nullptr;

// Every modal window gets this answer; it queues itself again first, so the
// next one is answered too: a password dialog by the script's next answer
// (cancel when there is none), a message box by its first button.
void AnswerModal(HeadlessDriver& d) {
  HeadlessDriver::AnswerNextModal(AnswerModal);
  CPaintManagerUI* pm = d.Manager();
  if (pm != nullptr && pm->FindControl(u"file_password") != nullptr) {
    std::optional<std::string> answer;
    if (!g_replay->passwords.empty()) {
      answer = g_replay->passwords.front();
      g_replay->passwords.pop_front();
    }
    if (answer) {
      d.Type(u"file_password", Utf8ToWide(*answer));
      d.Click(u"password_ok");
    } else {
      d.Click(u"password_cancel");
    }
    return;
  }
  if (!d.Click(u"msgbox_yes") && !d.Click(u"msgbox_ok")) d.Key(VK_ESCAPE);
}

// Words of a line; "double quotes" keep spaces.
std::vector<std::string> Split(const std::string& line) {
  std::vector<std::string> words;
  std::string word;
  bool quoted = false, any = false;
  for (char c : line) {
    if (c == '"') {
      quoted = !quoted;
      any = true;
    } else if ((c == ' ' || c == '\t') && !quoted) {
      if (any) words.push_back(word);
      word.clear();
      any = false;
    } else {
      word.push_back(c);
      any = true;
    }
  }
  if (any) words.push_back(word);
  return words;
}

// The rest of the line after the first n words, as written.
std::string RestAfter(const std::string& line, int n) {
  std::size_t pos = 0;
  for (int i = 0; i < n; ++i) {
    pos = line.find_first_not_of(" \t", pos);
    pos = line.find_first_of(" \t", pos);
    if (pos == std::string::npos) return {};
  }
  pos = line.find_first_not_of(" \t", pos);
  return pos == std::string::npos ? std::string() : line.substr(pos);
}

std::optional<int> KeyCode(const std::string& key) {
  if (key.size() == 1 && std::isalnum(static_cast<unsigned char>(key[0]))) {
    return std::toupper(static_cast<unsigned char>(key[0]));
  }
  if (key == "esc" || key == "escape") return VK_ESCAPE;
  if (key == "return" || key == "enter") return VK_RETURN;
  if (key == "space") return VK_SPACE;
  if (key == "delete") return VK_DELETE;
  if (key == "tab") return VK_TAB;
  return std::nullopt;
}

// Nothing pending: no load, export or conversion (the tool entries and the
// conversion's cancel tell), and every page the grid shows has its
// thumbnail; three ticks in a row, so that a password question due on the
// next tick is not missed.
bool Settled(Replay& r) {
  CControlUI* tab = r.Find("tab_merge");
  CControlUI* cancel = r.Find("cancel");
  CControlUI* toolsCancel = r.Find("tools_cancel");
  if (tab != nullptr && !tab->IsEnabled()) return false;
  if (cancel != nullptr && cancel->IsVisible()) return false;
  if (toolsCancel != nullptr && toolsCancel->IsVisible()) return false;
  CControlUI* control = r.Find("tools_page_grid");
  auto* grid = control != nullptr ? static_cast<pdf::tools_ui::PdfPageGrid*>(control->GetInterface(u"PdfPageGrid"))
                                  : nullptr;
  if (grid != nullptr && grid->IsVisible()) {
    for (auto item : grid->GetVisibleItems()) {
      if (!grid->HasThumbnail(item)) return false;
    }
  }
  return true;
}

bool Wait(Replay& r) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
  int calm = 0;
  while (calm < 3) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    r.driver.Advance(80);
    r.PrintBoxes();
    calm = Settled(r) ? calm + 1 : 0;
    if (calm == 0) std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

void Play(Replay& r, const std::string& line) {
  const std::vector<std::string> w = Split(line);
  if (w.empty() || w[0].starts_with("#")) return;
  const std::string& verb = w[0];
  if (verb == "click" && w.size() == 2) {
    if (!r.driver.Click(Utf8ToWide(w[1]))) r.Fail(line, "no such control shown and enabled");
  } else if (verb == "select" && (w.size() == 2 || w.size() == 3)) {
    if (!r.driver.Select(Utf8ToWide(w[1]), w.size() == 2 || w[2] != "off")) r.Fail(line, "cannot select");
  } else if (verb == "type" && w.size() >= 2) {
    CControlUI* edit = r.Find(w[1]);
    if (edit == nullptr || !edit->IsVisible() || !edit->IsEnabled()) return r.Fail(line, "no such edit");
    edit->SetText(u"");
    if (!r.driver.Type(Utf8ToWide(w[1]), Utf8ToWide(RestAfter(line, 2)))) r.Fail(line, "cannot type");
  } else if (verb == "key" && w.size() == 2) {
    std::string key = w[1];
    bool ctrl = false, shift = false;
    for (;;) {
      if (key.starts_with("ctrl+")) {
        ctrl = true;
        key.erase(0, 5);
      } else if (key.starts_with("shift+")) {
        shift = true;
        key.erase(0, 6);
      } else {
        break;
      }
    }
    const auto code = KeyCode(key);
    if (!code || !r.driver.Key(*code, ctrl, shift)) r.Fail(line, "cannot press the key");
  } else if (verb == "drop" && w.size() >= 2) {
    std::vector<CDuiString> paths;
    for (std::size_t i = 1; i < w.size(); ++i) {
      std::error_code ec;
      const std::filesystem::path absolute = std::filesystem::absolute(w[i], ec);
      paths.push_back(Utf8ToWide((ec ? std::filesystem::path(w[i]) : absolute).string()));
    }
    if (!r.driver.DropFiles(paths)) r.Fail(line, "the window takes no drop");
  } else if (verb == "grid" && (w.size() == 3 || w.size() == 4)) {
    CControlUI* grid = r.Find("tools_page_grid");
    if (grid == nullptr) return r.Fail(line, "no page grid");
    try {
      const WPARAM wParam = std::stoull(w[2]);
      const LPARAM lParam = w.size() == 4 ? std::stoll(w[3]) : 0;
      r.dlg->m_pm.SendNotify(grid, Utf8ToWide(w[1]), wParam, lParam);
      r.driver.Pump();
    } catch (const std::exception&) {
      r.Fail(line, "numbers expected");
    }
  } else if (verb == "password" && w.size() >= 2) {
    if (w.size() == 2 && w[1] == "cancel") {
      r.passwords.emplace_back(std::nullopt);
    } else {
      r.passwords.emplace_back(RestAfter(line, 1));
    }
  } else if (verb == "wait" && w.size() == 1) {
    if (!Wait(r)) r.Fail(line, "still busy after 120 s");
  } else if (verb == "print" && w.size() == 2) {
    CControlUI* control = r.Find(w[1]);
    if (control == nullptr) return r.Fail(line, "no such control");
    std::printf("%s: %s\n", w[1].c_str(), WideToUtf8Replacing(control->GetText()).c_str());
  } else if (verb == "shot" && w.size() == 2) {
    if (r.driver.WritePng(w[1])) {
      std::printf("shot: %s\n", w[1].c_str());
    } else {
      r.Fail(line, "cannot write the image");
    }
  } else {
    r.Fail(line, "unknown line");
  }
  r.PrintBoxes();
}

nxdesk::wstring SkinFolder() {
  if (const char* dir = std::getenv("NXDESK_SKIN_DIR"); dir != nullptr && *dir != 0) return Utf8ToWide(dir);
  std::error_code ec;
  const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", ec);
  const std::filesystem::path folder = ec ? std::filesystem::current_path(ec) : program.parent_path();
  return Utf8ToWide((folder / "skin").string());
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fputs("usage: nxdesk-replay SCRIPT\n", stderr);
    return 2;
  }
  std::ifstream script(argv[1]);
  if (!script) {
    std::fprintf(stderr, "nxdesk-replay: cannot read %s\n", argv[1]);
    return 2;
  }
  UseHeadless();
  CPaintManagerUI::SetInstance(nullptr);
  CPaintManagerUI::SetResourcePath(SkinFolder());
  Replay replay;
  g_replay = &replay;
  HeadlessDriver::AnswerNextModal(AnswerModal);
  replay.dlg = new nxdesk::MainDlg(u"1.0.22.0");
  const HWND hwnd = replay.dlg->Create(nullptr, u"Folvane", WS_SYSMENU | WS_THICKFRAME, 0, 0, 0, 1120, 780);
  if (hwnd == nullptr) {
    std::fputs("nxdesk-replay: the main window did not load its skin\n", stderr);
    delete replay.dlg;
    return 1;
  }
  replay.dlg->ShowWindow(true, true);
  replay.driver.SetWindow(hwnd);
  replay.driver.Pump();
  std::string line;
  while (std::getline(script, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    Play(replay, line);
    std::fflush(stdout);
  }
  if (IsWindow(hwnd)) replay.dlg->DestroyWindow();
  delete replay.dlg;
  return replay.failures == 0 ? 0 : 1;
}
