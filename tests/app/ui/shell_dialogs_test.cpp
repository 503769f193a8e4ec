/*
 * Checks the file dialogs and the opening of files with another program. The first tests put a
 * fake host behind the dialog functions and compare the requests it receives and the results that
 * come back. The chooser tests use the real GTK dialog: a timer set beforehand finds it from
 * inside its modal loop, notes what it shows and answers it. The last tests run small shell
 * scripts in place of a launcher and read back the arguments these wrote to a file.
 */
#include "ui/shell_dialogs.h"

#include "skin_window.h"

#include <fcntl.h>
#include <gtk/gtk.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace pdf::ui {
namespace {

namespace fs = std::filesystem;
using nxdesk::wstring;

// Keeps each request before it throws or answers, so a failing call is recorded too. The same
// answer is given on every call until the test changes it; the empty one it starts with acts as a
// cancel.
class FakeDialogs final : public FileDialogHost {
 public:
  std::vector<wstring> Run(DuiLib::HWND, const FileDialogRequest& request) override {
    requests.push_back(request);
    if (fail) throw std::runtime_error("dialog broke");
    return answer;
  }
  std::vector<FileDialogRequest> requests;
  std::vector<wstring> answer;
  bool fail = false;
};

class ShellDialogs : public ::testing::Test {
 protected:
  void SetUp() override { SetFileDialogHost(&fake); }
  // The fake dies with the fixture, so the pointer to it must be withdrawn. Later tests then reach
  // the real GTK dialogs.
  void TearDown() override { SetFileDialogHost(nullptr); }
  FakeDialogs fake;
};

TEST_F(ShellDialogs, KindsGiveTheirTitlesAndFilters) {
  const FileFilter both{u"PDF 和图片 (*.pdf;*.jpg;*.jpeg;*.png)", u"*.pdf;*.jpg;*.jpeg;*.png"};
  const FileFilter pdf{u"PDF 文档 (*.pdf)", u"*.pdf"};
  const FileFilter pictures{u"JPG / PNG 图片", u"*.jpg;*.jpeg;*.png"};
  struct Case {
    bool several;
    int kind;
    const char16_t* title;
    std::vector<FileFilter> filters;
  };
  // Kind 0 offers PDF, 1 offers PDF and pictures, 2 pictures alone, and the unlisted 7 is treated
  // like 0. For PDF the title also depends on several, while the pictures title stays the same
  // here with several off.
  const Case cases[] = {
      {true, 0, u"添加 PDF 文件", {pdf}},
      {false, 0, u"选择 PDF 文件", {pdf}},
      {true, 1, u"添加 PDF 或图片", {both, pdf, pictures}},
      {false, 2, u"添加图片", {pictures}},
      {true, 7, u"添加 PDF 文件", {pdf}},
  };
  for (const Case& c : cases) {
    ShowOpenFilesDialog(nullptr, c.several, c.kind);
    // Calling back() on an empty vector is undefined, so the test stops here if no request
    // arrived.
    ASSERT_FALSE(fake.requests.empty());
    const FileDialogRequest& r = fake.requests.back();
    EXPECT_EQ(r.title, c.title);
    EXPECT_EQ(r.filters, c.filters);
    EXPECT_EQ(r.several, c.several);
    EXPECT_FALSE(r.pickFolder);
  }
  ShowOpenImagesDialog(nullptr);
  EXPECT_EQ(fake.requests.back().title, u"添加图片");
  EXPECT_TRUE(fake.requests.back().several);
  ShowFolderDialog(nullptr, u"选择输出文件夹");
  EXPECT_TRUE(fake.requests.back().pickFolder);
  EXPECT_EQ(fake.requests.back().title, u"选择输出文件夹");
  EXPECT_TRUE(fake.requests.back().filters.empty());
}

TEST_F(ShellDialogs, CancelOrFailureGivesAnEmptyResult) {
  EXPECT_TRUE(ShowOpenFilesDialog(nullptr, true, 1).empty());
  EXPECT_TRUE(ShowOpenImagesDialog(nullptr).empty());
  EXPECT_TRUE(ShowFolderDialog(nullptr, u"x").empty());
  // With a path ready to return, an empty result can come only from the exception being caught,
  // not from an empty answer.
  fake.answer = {u"/tmp/a.pdf"};
  fake.fail = true;
  EXPECT_TRUE(ShowOpenFilesDialog(nullptr, true, 0).empty());
  EXPECT_TRUE(ShowFolderDialog(nullptr, u"x").empty());
}

TEST_F(ShellDialogs, ChosenPathsComeBackInOrder) {
  // The names are out of alphabetical order on purpose: sorted output would fail the comparison.
  fake.answer = {u"/tmp/b.pdf", u"/tmp/a.pdf"};
  EXPECT_EQ(ShowOpenFilesDialog(nullptr, true, 0), fake.answer);
  // A single-choice dialog never gives more than one path.
  EXPECT_EQ(ShowOpenFilesDialog(nullptr, false, 0), std::vector<wstring>{u"/tmp/b.pdf"});
  fake.answer = {u"/tmp/out"};
  EXPECT_EQ(ShowFolderDialog(nullptr, u"x"), u"/tmp/out");
}

// Each letter becomes a pair, lower case first whatever the input, so "J" gives "[jJ]". Digits,
// underscores, dots and the wildcards * and ? stay as they are.
TEST(FileFilterGlob, MatchesWithoutCase) {
  EXPECT_EQ(CaseInsensitiveGlob("*.pdf"), "*.[pP][dD][fF]");
  EXPECT_EQ(CaseInsensitiveGlob("*.JPG"), "*.[jJ][pP][gG]");
  EXPECT_EQ(CaseInsensitiveGlob("a_1?.*"), "[aA]_1?.*");
}

TEST(GtkFileDialogs, NoDisplayGivesAnEmptyResult) {
  // With neither variable set GTK has no display to connect to, and Run has to return empty
  // instead of ending the process.
  unsetenv("DISPLAY");
  unsetenv("WAYLAND_DISPLAY");
  EXPECT_TRUE(GtkFileDialogs().Run(nullptr, OpenFilesRequest(true, 1)).empty());
  EXPECT_TRUE(GtkFileDialogs().Run(nullptr, FolderRequest(u"x")).empty());
}

// --- The real GTK chooser, driven from inside its own modal loop. These
// run only with a display (the xvfb test entry gives them one).

GtkWidget* FindChooser() {
  // The caller owns the list but not the windows in it, so only the list is freed. The result is
  // null while no chooser is visible.
  GList* windows = gtk_window_list_toplevels();
  GtkWidget* found = nullptr;
  for (GList* w = windows; w != nullptr; w = w->next) {
    if (GTK_IS_FILE_CHOOSER_DIALOG(w->data) && gtk_widget_get_visible(GTK_WIDGET(w->data))) {
      found = GTK_WIDGET(w->data);
    }
  }
  g_list_free(windows);
  return found;
}

// Carries a test's wishes to the timer callback and its findings back. The test sets select and
// owner before the dialog opens. The probe lives on the test's stack, so it must outlast the
// timer.
struct ChooserProbe {
  std::string title;
  std::vector<std::string> filterNames;
  bool multiple = false;
  GtkFileChooserAction action = GTK_FILE_CHOOSER_ACTION_OPEN;
  std::string select;  // a file to choose; empty: cancel
  DuiLib::HWND owner = nullptr;
  bool ownerEnabled = true;  // as seen while the dialog showed
  int ticks = 0;
  bool seen = false;
};

// Runs every 20 ms while the dialog's loop turns. It waits for the dialog, records it at first
// sight, then either cancels or selects the wanted file and accepts on a tick where the selection
// has taken effect. Returning G_SOURCE_REMOVE ends the timer.
gboolean DriveChooser(gpointer data) {
  auto* probe = static_cast<ChooserProbe*>(data);
  GtkWidget* dialog = FindChooser();
  // Gives up after about ten seconds so a broken dialog cannot hang the run.
  if (++probe->ticks > 500) {
    // The call under test is blocked until the dialog gets a response, so stopping the timer alone
    // would leave it waiting.
    if (dialog != nullptr) gtk_dialog_response(GTK_DIALOG(dialog), GTK_RESPONSE_CANCEL);
    return G_SOURCE_REMOVE;
  }
  if (dialog == nullptr) return G_SOURCE_CONTINUE;
  GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
  // The callback may run many times while a selection loads; without this guard the filter names
  // would be added again on each tick.
  if (!probe->seen) {
    probe->seen = true;
    probe->title = gtk_window_get_title(GTK_WINDOW(dialog));
    probe->multiple = gtk_file_chooser_get_select_multiple(chooser);
    probe->action = gtk_file_chooser_get_action(chooser);
    GSList* filters = gtk_file_chooser_list_filters(chooser);
    for (GSList* f = filters; f != nullptr; f = f->next) {
      probe->filterNames.emplace_back(gtk_file_filter_get_name(GTK_FILE_FILTER(f->data)));
    }
    g_slist_free(filters);
    // Has to be read now, while the dialog is up, because the owner is enabled again by the time
    // the call returns.
    if (probe->owner != nullptr) probe->ownerEnabled = DuiLib::IsWindowEnabled(probe->owner);
    if (probe->select.empty()) {
      gtk_dialog_response(GTK_DIALOG(dialog), GTK_RESPONSE_CANCEL);
      return G_SOURCE_REMOVE;
    }
    gtk_file_chooser_select_filename(chooser, probe->select.c_str());
  }
  // Selecting waits for the folder to load; answer once it took.
  gchar* chosen = gtk_file_chooser_get_filename(chooser);
  // The chooser gives null as long as nothing is selected, so that is tested before the
  // comparison.
  const bool ready = chosen != nullptr && probe->select == chosen;
  g_free(chosen);
  if (!ready) return G_SOURCE_CONTINUE;
  gtk_dialog_response(GTK_DIALOG(dialog), GTK_RESPONSE_ACCEPT);
  return G_SOURCE_REMOVE;
}

// Unlike gtk_init, this reports a missing display instead of ending the program, which lets the
// tests skip.
bool HaveDisplay() { return gtk_init_check(nullptr, nullptr); }

TEST(GtkFileDialogs, CancelGivesAnEmptyResult) {
  if (!HaveDisplay()) GTEST_SKIP() << "no display";
  ChooserProbe probe;
  // Must be set up before the dialog call, which doesn't return until the dialog is answered.
  g_timeout_add(20, DriveChooser, &probe);
  EXPECT_TRUE(ShowOpenFilesDialog(nullptr, true, 1).empty());
  // An empty result alone proves little, since a dialog that never opened would give one as well.
  ASSERT_TRUE(probe.seen);
  EXPECT_EQ(probe.title, "添加 PDF 或图片");
  EXPECT_TRUE(probe.multiple);
  EXPECT_EQ(probe.filterNames,
            (std::vector<std::string>{"PDF 和图片 (*.pdf;*.jpg;*.jpeg;*.png)", "PDF 文档 (*.pdf)", "JPG / PNG 图片"}));

  // A new probe starts with seen off and ticks at 0; the first one's timer has already removed
  // itself.
  ChooserProbe folder;
  g_timeout_add(20, DriveChooser, &folder);
  EXPECT_TRUE(ShowFolderDialog(nullptr, u"选择输出文件夹").empty());
  ASSERT_TRUE(folder.seen);
  EXPECT_EQ(folder.title, "选择输出文件夹");
  EXPECT_EQ(folder.action, GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER);
}

TEST(GtkFileDialogs, ChosenFileComesBackAsItsPath) {
  if (!HaveDisplay()) GTEST_SKIP() << "no display";
  const fs::path dir = fs::temp_directory_path() / ("nxdesk-ui-chooser-" + std::to_string(getpid()));
  fs::create_directories(dir);
  // Upper case: the filter must still show it.
  const fs::path file = dir / "Report 2024.PDF";
  std::ofstream(file) << "%PDF-1.4\n";
  ChooserProbe probe;
  probe.select = file.string();
  g_timeout_add(20, DriveChooser, &probe);
  const std::vector<wstring> paths = ShowOpenFilesDialog(nullptr, false, 0);
  // Removed before the assertions, so a failed one leaves no files behind. The paths are plain
  // text by now and don't need the file.
  fs::remove_all(dir);
  EXPECT_EQ(probe.title, "选择 PDF 文件");
  EXPECT_FALSE(probe.multiple);
  ASSERT_EQ(paths.size(), 1u);
  EXPECT_EQ(nxdesk::WideToUtf8(paths[0]), file.string());
}

TEST(GtkFileDialogs, OwnerTakesNoInputMeanwhile) {
  if (!HaveDisplay()) GTEST_SKIP() << "no display";
  const fs::path dir = fs::temp_directory_path() / ("nxdesk-ui-owner-" + std::to_string(getpid()));
  fs::create_directories(dir);
  std::ofstream(dir / "owner.xml") << R"(<Window size="300,200"><VerticalLayout bkcolor="#FFFFFFFF"/></Window>)";
  DuiLib::CPaintManagerUI::SetResourcePath(nxdesk::Utf8ToWide(dir.string()));
  test::SkinWindow owner(u"owner.xml");
  ASSERT_NE(owner.Create(nullptr, u"owner", DuiLib::WS_POPUP, 0), nullptr);
  owner.ShowWindow();
  ChooserProbe probe;
  probe.owner = owner.GetHWND();
  g_timeout_add(20, DriveChooser, &probe);
  EXPECT_TRUE(ShowFolderDialog(owner.GetHWND(), u"选择输出文件夹").empty());
  ASSERT_TRUE(probe.seen);
  EXPECT_FALSE(probe.ownerEnabled);
  // The owner must be enabled again once the dialog has closed, or its window would stay dead to
  // input.
  EXPECT_TRUE(DuiLib::IsWindowEnabled(owner.GetHWND()));
  owner.DestroyWindow();
  fs::remove_all(dir);
}

// --- Opening with the desktop's application.

class ShellOpen : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = fs::temp_directory_path() / ("nxdesk-ui-open-" + std::to_string(getpid()));
    fs::create_directories(dir);
    record = dir / "args";
    // The launcher script inherits this variable and learns from it where to write.
    setenv("NXDESK_TEST_ARGS", record.c_str(), 1);
  }
  void TearDown() override { fs::remove_all(dir); }

  // A stand-in launcher that writes each argument on a line of its own.
  fs::path Launcher(const std::string& name, const std::string& tail) {
    const fs::path path = dir / name;
    // The quoted "$@" keeps each argument whole, spaces included. The file is overwritten on each
    // run, so it holds the latest launch. The tail comes after the recording, so a script that
    // then fails has still left its arguments.
    std::ofstream(path) << "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"$NXDESK_TEST_ARGS\"\n"
                        << tail << "\n";
    fs::permissions(path, fs::perms::owner_all);
    return path;
  }
  // Gives an empty string when no launcher has written the file.
  std::string Recorded() const {
    std::ifstream in(record);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }

  fs::path dir;
  fs::path record;
};

TEST_F(ShellOpen, PathReachesXdgOpenAsOneArgument) {
  Launcher("xdg-open", "exit 0");
  const std::string oldPath = getenv("PATH") != nullptr ? getenv("PATH") : "";
  setenv("PATH", (dir.string() + ":" + oldPath).c_str(), 1);
  // If a shell were to parse this path, the spaces would split it, the substitutions would run and
  // touch would create the file looked for below. Passed as one argument, it comes back unchanged
  // on a single line.
  const std::string hostile = "/tmp/a b; touch " + (dir / "pwned").string() + " $(id) `id` 'q' \"d\" & | >x.pdf";
  EXPECT_TRUE(OpenWithShell(nullptr, nxdesk::Utf8ToWide(hostile)));
  EXPECT_EQ(Recorded(), hostile + "\n");
  EXPECT_FALSE(fs::exists(dir / "pwned"));
  // A name that looks like an option is passed as a relative path.
  EXPECT_TRUE(OpenWithShell(nullptr, u"-v.pdf"));
  EXPECT_EQ(Recorded(), "./-v.pdf\n");
  setenv("PATH", oldPath.c_str(), 1);
}

TEST_F(ShellOpen, RefusalsGiveFalse) {
  const fs::path failing = Launcher("failing-open", "exit 3");
  EXPECT_FALSE(OpenWithProgram(failing.string(), u"/tmp/x.pdf", std::chrono::milliseconds(5000)));
  // The script did run and got the path, so the false result comes from its exit code of 3.
  EXPECT_EQ(Recorded(), "/tmp/x.pdf\n");
  EXPECT_FALSE(OpenWithProgram((dir / "missing").string(), u"/tmp/x.pdf", std::chrono::milliseconds(5000)));
  const fs::path ok = Launcher("ok-open", "exit 0");
  EXPECT_FALSE(OpenWithProgram(ok.string(), u"", std::chrono::milliseconds(5000)));
  // Half of a surrogate pair has no valid UTF-8 form, so this path can't be handed on as bytes and
  // must be refused, though the launcher itself would succeed.
  const char16_t lone[] = {u'a', 0xD800, 0};
  EXPECT_FALSE(OpenWithProgram(ok.string(), lone, std::chrono::milliseconds(5000)));
}

TEST_F(ShellOpen, LauncherStillRunningCountsAsAccepted) {
  // The launcher waits on a FIFO that is only written after the call
  // returns, so the short wait always runs out first.
  const fs::path fifoReader = Launcher("slow-open", "read line < \"$NXDESK_TEST_WAIT\"; exit 0");
  const fs::path fifo = dir / "wait";
  // The FIFO and the variable naming it must both exist before the script starts, as it opens the
  // FIFO right after recording its arguments.
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  setenv("NXDESK_TEST_WAIT", fifo.c_str(), 1);
  EXPECT_TRUE(OpenWithProgram(fifoReader.string(), u"/tmp/y.pdf", std::chrono::milliseconds(50)));
  // Let the launcher end.
  const int fd = open(fifo.c_str(), O_WRONLY);
  ASSERT_GE(fd, 0);
  // Opening the FIFO for writing waited until the script had it open for reading, so this newline
  // has a reader; the script's read then ends and it exits with 0.
  ASSERT_EQ(write(fd, "\n", 1), 1);
  close(fd);
}

}  // namespace
}  // namespace pdf::ui
