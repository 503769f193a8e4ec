#include "common/setup_rules.h"

#include <regex>
#include <set>

#include <sys/file.h>

#include "platform/registry.h"
#include "setup_fixture.h"

namespace {

namespace fs = std::filesystem;
using namespace setup_test;
using nxsetup::wstring;

TEST(InstallPathWindowsRules, Table) {
  std::set<wstring> links = {u"D:\\Junction", u"E:\\"};
  auto is_link = [&](nxdesk::wstring_view p) { return links.count(wstring(p)) != 0; };
  const wstring long_ok = u"D:\\" + wstring(237, u'a');   // 240 characters
  const wstring too_long = u"D:\\" + wstring(238, u'a');  // 241 characters
  struct Case {
    wstring in, out;
  } cases[] = {
      {u"D:\\", u""},
      {u"D:\\\\", u""},
      {u"D:\\Tools\\", u"D:\\Tools"},
      {u"D:\\Tools\\\\\\", u"D:\\Tools"},
      {u"D:\\Apps\\NXPdf", u"D:\\Apps\\NXPdf"},
      {u"D:\\a..b", u""},
      {u"D:\\a:b", u""},
      {u"D:/Tools", u""},
      {u"D:\\Tools.", u""},
      {u"D:\\Tools ", u""},
      {u"D:\\a<b", u""},
      {u"D:\\a|b", u""},
      {u"D:\\a\\.\\b", u"D:\\a\\b"},
      {u"D:\\a//b/", u"D:\\a\\b"},
      {u"D:\\Junction\\Apps", u""},
      {u"D:\\Junction", u""},
      {u"E:\\Apps", u""},  // the drive root itself is a link
      {u"D:\\Junctions\\Apps", u"D:\\Junctions\\Apps"},
      {u"C:", u""},
      {long_ok, long_ok},
      {too_long, u""},
  };
  for (const Case& c : cases) EXPECT_EQ(U(nxsetup::NormalizeInstallPathWindows(c.in, is_link)), U(c.out)) << U(c.in);
}

class InstallPathTest : public SetupRootTest {};

TEST_F(InstallPathTest, PosixFormBelowTheSetupRoot) {
  const std::string r = Root().string();
  fs::create_directories(Root() / "real");
  fs::create_directory_symlink(Root() / "real", Root() / "link");
  const std::string long_ok = r + "/" + std::string(239 - r.size(), 'a');  // 240 units
  struct Case {
    std::string in, out;
  } cases[] = {
      {r + "/opt/NXPdf/", r + "/opt/NXPdf"},
      {r + "/opt//NXPdf/./x", r + "/opt/NXPdf/x"},
      {r + "/opt/a:b", r + "/opt/a:b"},  // ':' is an ordinary character here
      {r, ""},
      {r + "/", ""},
      {r + "/.", ""},
      {"/etc/nxpdf", ""},
      {r + "x/NXPdf", ""},  // a sibling whose name starts like the root
      {"opt/NXPdf", ""},
      {r + "/a..b", ""},
      {r + "/opt/x.", ""},
      {r + "/opt/x ", ""},
      {r + "/opt\\x", ""},
      {r + "/opt/x\ny", ""},
      {r + "/opt/x*", ""},
      {r + "/link/NXPdf", ""},
      {r + "/link", ""},
      {r + "/real/NXPdf", r + "/real/NXPdf"},
      {long_ok, long_ok},
      {long_ok + "b", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(U(nxsetup::NormalizeInstallPath(W(c.in))), c.out) << c.in;
  ::unsetenv("NXPDF_SETUP_ROOT");
  EXPECT_EQ(nxsetup::NormalizeInstallPath(W(r + "/opt/NXPdf")), u"") << "no root, no install folder";
}

TEST_F(InstallPathTest, PlacesAreMadeBelowTheRootAndOnlyThere) {
  EXPECT_EQ(U(nxsetup::DefaultInstallFolder()), (Root() / "opt/NXPdf").string());
  EXPECT_EQ(U(nxsetup::GetShellFolderPath(nxsetup::kCsidlCommonDesktop)), (Root() / "desktop").string());
  EXPECT_EQ(U(nxsetup::GetShellFolderPath(nxsetup::kCsidlCommonPrograms)), (Root() / "applications").string());
  EXPECT_EQ(nxsetup::GetShellFolderPath(5), u"");
  for (const char* place : {"opt", "desktop", "applications"}) EXPECT_TRUE(fs::is_directory(Root() / place));
  ::setenv("NXPDF_SETUP_ROOT", (Root() / "missing").c_str(), 1);
  EXPECT_FALSE(nxsetup::SetupRoot());
  EXPECT_EQ(nxsetup::DefaultInstallFolder(), u"");
  ::setenv("NXPDF_SETUP_ROOT", "relative/root", 1);
  EXPECT_FALSE(nxsetup::SetupRoot());
}

std::string Manifest(const std::vector<std::string>& lines) {
  std::string text(nxsetup::kProductMarker);
  for (const std::string& l : lines) text += l + "\n";
  return text;
}

TEST(InstallManifest, RulesTable) {
  const std::string base = Manifest({"nxdesk", "nxuninstall", "folvane.marker"});
  struct Case {
    std::string name, bytes;
    bool ok;
  } cases[] = {
      {"minimal", base, true},
      {"nested entries", Manifest({"nxdesk", "nxuninstall", "folvane.marker", "skin/main/skin.xml"}), true},
      {"program names in other case", Manifest({"NxDesk", "NXunInstall", "Folvane.marker"}), true},
      {"last line without its line feed", base.substr(0, base.size() - 1), false},
      {"carriage returns", std::string(nxsetup::kProductMarker) + "nxdesk\r\nnxuninstall\r\nfolvane.marker\r\n", false},
      {"duplicate without case", base + "NxDesk\n", false},
      {"blank line", base + "\n", false},
      {"no marker entry", Manifest({"nxdesk", "nxuninstall"}), false},
      {"no entries", std::string(nxsetup::kProductMarker), false},
      {"leading slash", base + "/etc/passwd\n", false},
      {"trailing slash", base + "skin/\n", false},
      {"double slash", base + "skin//a\n", false},
      {"parent step", base + "skin/../../x\n", false},
      {"dots inside a name", base + "a..b\n", false},
      {"blank in a name", base + "a b\n", false},
      {"backslash", base + "a\\b\n", false},
      {"other product marker", "FOLVANE_PRODUCT_V2\nnxdesk\nnxuninstall\nfolvane.marker\n", false},
      {"Windows names only", Manifest({"nxdesk.exe", "nxuninstall.exe", "folvane.marker"}), false},
  };
  for (const Case& c : cases) {
    std::vector<wstring> out;
    EXPECT_EQ(nxsetup::ParseInstallManifest(c.bytes, nxsetup::ManifestRulesHere(), out), c.ok) << c.name;
  }
  std::vector<wstring> out;
  ASSERT_TRUE(nxsetup::ParseInstallManifest(cases[1].bytes, nxsetup::ManifestRulesHere(), out));
  EXPECT_EQ(out, (std::vector<wstring>{u"nxdesk", u"nxuninstall", u"folvane.marker", u"skin/main/skin.xml"}));
}

TEST(InstallManifest, TheShippedWindowsManifest) {
  std::vector<std::string> entries = {
      "concrt140.dll", "DuiLib.dll", "freetype-FTL.txt", "freetype.dll", "harfbuzz-COPYING.txt", "harfbuzz-gpu.dll",
      "harfbuzz-raster.dll", "harfbuzz-subset.dll", "harfbuzz-vector.dll", "harfbuzz.dll", "jpeg62.dll",
      "lcms2-2.dll", "legacy.dll", "libcrypto-3-x64.dll", "libssl-3-x64.dll", "licenses/third-party.txt",
      "miniblink_x64.dll", "msvcp140.dll", "msvcp140_1.dll", "msvcp140_2.dll", "msvcp140_atomic_wait.dll",
      "msvcp140_codecvt_ids.dll", "openjp2.dll", "pdf-tools-licenses/args.gn", "pdf-tools-licenses/LICENSE"};
  for (const char* l : {"abseil.txt", "agg23.txt", "dragonbox-Apache2-LLVM.txt", "dragonbox-Boost.txt",
                        "fast_float.txt", "freetype.txt", "harfbuzz.txt", "icu.txt", "lcms.txt", "libjpeg_turbo.ijg",
                        "libjpeg_turbo.md", "libopenjpeg.txt", "libpng.txt", "llvm-libc.txt", "pdfium.txt",
                        "simdutf.txt", "zlib.txt"})
    entries.push_back(std::string("pdf-tools-licenses/licenses/") + l);
  for (const char* e : {"pdf-tools-licenses/manifest.json", "pdf-tools-licenses/VERSION", "folvane.marker",
                        "NxDesk.exe", "pdfium.dll", "skin/common/Scrollbars.png", "skin/Install/progress_fore.png",
                        "skin/main/about.xml", "skin/main/help-menu.xml", "skin/main/skin.xml",
                        "skin/main/update-dialog.xml", "skin/tools/panel.xml", "skin/tools/password.xml",
                        "skin/UnInstall/skin.xml", "nxpdfconv.dll", "NXunInstall.exe", "turbojpeg.dll",
                        "vccorlib140.dll", "vcruntime140.dll", "vcruntime140_1.dll", "vcruntime140_threads.dll",
                        "z.dll"})
    entries.push_back(e);
  ASSERT_EQ(entries.size(), 64u);
  std::vector<wstring> out;
  ASSERT_TRUE(nxsetup::ParseInstallManifest(Manifest(entries), nxsetup::WindowsManifestRules(), out));
  ASSERT_EQ(out.size(), 64u);
  EXPECT_EQ(out[15], u"licenses\\third-party.txt") << "entries take the Windows separator";
  EXPECT_EQ(out[45], u"NxDesk.exe") << "in the case the manifest gives";
}

class MarkerTest : public SetupRootTest {};

TEST_F(MarkerTest, MarkerAndSmallFiles) {
  fs::path folder = Root() / "opt/NXPdf";
  fs::create_directories(folder);
  struct Case {
    std::string content;
    bool ok;
  } cases[] = {
      {"FOLVANE_PRODUCT_V1\n", true},
      {"FOLVANE_PRODUCT_V1\r\n", false},
      {"FOLVANE_PRODUCT_V1", false},
      {"\xEF\xBB\xBF" "FOLVANE_PRODUCT_V1\n", false},
      {"folvane_product_v1\n", false},
  };
  for (const Case& c : cases) {
    WriteAll(folder / "folvane.marker", c.content);
    EXPECT_EQ(nxsetup::HasProductMarker(W(folder)), c.ok) << c.content;
  }
  fs::remove(folder / "folvane.marker");
  EXPECT_FALSE(nxsetup::HasProductMarker(W(folder)));
  WriteAll(Root() / "elsewhere.txt", "FOLVANE_PRODUCT_V1\n");
  fs::create_symlink(Root() / "elsewhere.txt", folder / "folvane.marker");
  EXPECT_FALSE(nxsetup::HasProductMarker(W(folder))) << "a link is not a marker";

  std::string out;
  WriteAll(Root() / "64k", std::string(65536, 'x'));
  EXPECT_TRUE(nxsetup::ReadSmallFile(Root() / "64k", out));
  EXPECT_EQ(out.size(), 65536u);
  WriteAll(Root() / "64k+1", std::string(65537, 'x'));
  EXPECT_FALSE(nxsetup::ReadSmallFile(Root() / "64k+1", out));
  EXPECT_FALSE(nxsetup::ReadSmallFile(Root(), out)) << "a folder";
}

class RegistrationTest : public SetupRootTest {
 protected:
  nxsetup::UninstallRegistration Reg() {
    nxsetup::UninstallRegistration reg;
    reg.store = store_;
    reg.key = wstring(nxsetup::kUninstallKey);
    return reg;
  }
  void Store(const nxdesk::reg::Value& value) {
    using namespace nxdesk::reg;
    ASSERT_EQ(store_->CreateKey(Root::kLocalMachine, View::k64, nxsetup::kUninstallKey), kSuccess);
    ASSERT_EQ(store_->SetValue(Root::kLocalMachine, View::k64, nxsetup::kUninstallKey, u"InstallLocation", value),
              kSuccess);
  }
  std::shared_ptr<nxdesk::reg::MemoryRegistry> store_ = std::make_shared<nxdesk::reg::MemoryRegistry>();
};

TEST_F(RegistrationTest, InstallLocationTable) {
  const wstring folder = W(Root() / "opt/NXPdf");
  struct Case {
    std::string name;
    nxdesk::reg::Value value;
    wstring out;
  } cases[] = {
      {"plain", nxdesk::reg::Value::Sz(folder), folder},
      {"trailing separator", nxdesk::reg::Value::Sz(folder + u"/"), folder},
      {"expandable string", nxdesk::reg::Value::ExpandSz(folder), u""},
      {"number", nxdesk::reg::Value::Dword(7), u""},
      {"260 units", nxdesk::reg::Value::Sz(folder + u"/" + wstring(259 - folder.size(), u'a')), u""},
      {"outside the root", nxdesk::reg::Value::Sz(u"/usr/local/NXPdf"), u""},
      {"text after a NUL", nxdesk::reg::Value::Sz(folder + wstring(1, u'\0') + u"/x"), folder},
  };
  EXPECT_EQ(nxsetup::ReadRegisteredInstallLocation(Reg()), u"") << "no key";
  for (const Case& c : cases) {
    Store(c.value);
    EXPECT_EQ(U(nxsetup::ReadRegisteredInstallLocation(Reg())), U(c.out)) << c.name;
  }
  nxsetup::UninstallRegistration none;
  EXPECT_EQ(nxsetup::ReadRegisteredInstallLocation(none), u"") << "no store";
}

TEST_F(RegistrationTest, RegisteredFolderComparesExactlyAndNeedsTheMarker) {
  fs::path folder = Root() / "opt/NXPdf";
  fs::create_directories(folder);
  Store(nxdesk::reg::Value::Sz(W(folder)));
  EXPECT_FALSE(nxsetup::IsRegisteredInstallDir(W(folder), Reg())) << "no marker yet";
  WriteAll(folder / "folvane.marker", std::string(nxsetup::kProductMarker));
  EXPECT_TRUE(nxsetup::IsRegisteredInstallDir(W(folder), Reg()));
  // Names that differ by case are different folders here.
  fs::create_directories(Root() / "opt/nxpdf");
  WriteAll(Root() / "opt/nxpdf/folvane.marker", std::string(nxsetup::kProductMarker));
  EXPECT_FALSE(nxsetup::IsRegisteredInstallDir(W(Root() / "opt/nxpdf"), Reg()));
}

TEST_F(RegistrationTest, FreshRecordUsesTheMachineHiveBelowTheRoot) {
  nxsetup::UninstallRegistration reg = nxsetup::MakeUninstallRegistration();
  ASSERT_TRUE(reg.store);
  EXPECT_EQ(reg.key, nxsetup::kUninstallKey);
  EXPECT_EQ(U(reg.desktop_folder), (Root() / "desktop").string());
  EXPECT_EQ(U(reg.programs_folder), (Root() / "applications/Folvane").string());
  using namespace nxdesk::reg;
  ASSERT_EQ(reg.store->CreateKey(Root::kLocalMachine, View::k64, reg.key), kSuccess);
  EXPECT_TRUE(fs::exists(Root() / "registry/HKLM.json"));
}

TEST(RunningApplication, ProcessListTable) {
  using nxsetup::ProcessImage;
  const std::string target = "/r/opt/NXPdf/nxdesk";
  struct Case {
    std::string name;
    std::vector<ProcessImage> list;
    bool running;
  } cases[] = {
      {"none", {}, false},
      {"another folder", {{true, "/r/opt/Other/nxdesk"}}, false},
      {"this folder", {{true, "/r/opt/Other/nxdesk"}, {true, target}}, true},
      {"unreadable image", {{true, "/r/opt/Other/nxdesk"}, {false, ""}}, true},
      {"other case", {{true, "/r/opt/nxpdf/nxdesk"}}, false},
      {"prefix only", {{true, target + "2"}}, false},
  };
  for (const Case& c : cases) EXPECT_EQ(nxsetup::IsAppRunningFrom(target, c.list), c.running) << c.name;
}

class RunningProcessTest : public SetupRootTest {};

TEST_F(RunningProcessTest, RealProcessesByTheirProgramFile) {
  fs::path folder = Root() / "opt/NXPdf";
  fs::path other = Root() / "opt/Other";
  EXPECT_FALSE(nxsetup::IsAppRunningFrom(W(folder)));
  {
    RunningCopy copy(other / "nxdesk");
    EXPECT_FALSE(nxsetup::IsAppRunningFrom(W(folder))) << "a copy from another folder";
    EXPECT_TRUE(nxsetup::IsAppRunningFrom(W(other)));
  }
  RunningCopy copy(folder / "nxdesk");
  EXPECT_TRUE(nxsetup::IsAppRunningFrom(W(folder)));
  fs::remove(folder / "nxdesk");
  EXPECT_TRUE(nxsetup::IsAppRunningFrom(W(folder))) << "its file was removed, the program still runs";
}

class WorkFolderTest : public SetupRootTest {};

TEST_F(WorkFolderTest, CreatedPrivateWithItsMarker) {
  wstring made = nxsetup::CreateTempWorkDir(nxsetup::kInstallPrefix);
  ASSERT_FALSE(made.empty());
  fs::path path = U(made);
  EXPECT_EQ(path.parent_path(), Root() / "tmp");
  EXPECT_TRUE(std::regex_match(path.filename().string(),
                               std::regex("NXPdfInstall-\\{[0-9A-F]{8}-[0-9A-F]{4}-4[0-9A-F]{3}-[89AB][0-9A-F]{3}-"
                                          "[0-9A-F]{12}\\}")))
      << path;
  struct stat st;
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0700u);
  EXPECT_EQ(ReadAll(path / ".nxpdf-temp"), "FOLVANE_PRODUCT_V1\n");
  EXPECT_NE(nxsetup::CreateTempWorkDir(nxsetup::kInstallPrefix), made) << "a fresh name each time";
}

TEST_F(WorkFolderTest, RefusedInATemporaryPathOthersCanChange) {
  fs::create_directories(Root() / "tmp");
  ::chmod((Root() / "tmp").c_str(), 0777);
  EXPECT_EQ(nxsetup::CreateTempWorkDir(nxsetup::kUninstallPrefix), u"");
  EXPECT_TRUE(fs::is_empty(Root() / "tmp"));
  ::chmod((Root() / "tmp").c_str(), 01777);
  EXPECT_NE(nxsetup::CreateTempWorkDir(nxsetup::kUninstallPrefix), u"") << "the sticky bit protects our entries";
  fs::remove_all(Root() / "tmp");
  fs::create_directory_symlink(Root() / "elsewhere", Root() / "tmp");
  fs::create_directories(Root() / "elsewhere");
  EXPECT_EQ(nxsetup::CreateTempWorkDir(nxsetup::kUninstallPrefix), u"") << "the temporary path is a link";
}

TEST_F(WorkFolderTest, RemovedOnlyWhenProvablyOurs) {
  fs::path outside = Root() / "outside";
  fs::create_directories(outside);
  WriteAll(outside / "keep.txt", "keep");

  fs::path work = U(nxsetup::CreateTempWorkDir(nxsetup::kUninstallPrefix));
  ASSERT_FALSE(work.empty());
  fs::create_directories(work / "payload/skin");
  WriteAll(work / "payload/skin/a.xml", "a");
  WriteAll(work / "nxuninstall", "program");
  fs::create_directory_symlink(outside, work / "payload/link");
  nxsetup::RemoveTempWorkDir(W(work.string() + "/"), true);
  EXPECT_FALSE(fs::exists(work));
  EXPECT_EQ(ReadAll(outside / "keep.txt"), "keep") << "the link inside was not followed";

  // Folders it must leave alone.
  struct Case {
    std::string folder;
    bool marked;
    std::string why;
  } cases[] = {
      {"opt/NXPdfInstall-{X}", true, "outside the temporary path"},
      {"tmp/Other-{X}", true, "without the prefix"},
      {"tmp/NXPdfInstall-{Y}", false, "without .nxpdf-temp"},
      {"tmp/nxpdfinstall-{Z}", true, "the prefix compares with case"},
      {"tmp/sub/NXPdfInstall-{W}", true, "not directly in the temporary path"},
  };
  for (const Case& c : cases) {
    fs::path folder = Root() / c.folder;
    fs::create_directories(folder);
    if (c.marked) WriteAll(folder / ".nxpdf-temp", "FOLVANE_PRODUCT_V1\n");
    nxsetup::RemoveTempWorkDir(W(folder), false);
    EXPECT_TRUE(fs::exists(folder)) << c.why;
  }
  WriteAll(outside / ".nxpdf-temp", "FOLVANE_PRODUCT_V1\n");
  fs::create_directory_symlink(outside, Root() / "tmp/NXPdfInstall-{L}");
  nxsetup::RemoveTempWorkDir(W(Root() / "tmp/NXPdfInstall-{L}"), false);
  EXPECT_EQ(ReadAll(outside / "keep.txt"), "keep") << "a link named like a work folder";
  EXPECT_TRUE(fs::is_symlink(Root() / "tmp/NXPdfInstall-{L}"));
}

class PrecheckTest : public SetupRootTest {};

TEST_F(PrecheckTest, EveryFileMustBeReplaceableNow) {
  fs::path folder = Root() / "opt/NXPdf";
  fs::create_directories(folder / "skin");
  WriteAll(folder / "a.txt", "a");
  WriteAll(folder / "skin/b.xml", "b");
  const wstring f = W(folder);
  EXPECT_TRUE(nxsetup::PrecheckTargetFiles(f, {u"a.txt", u"skin/b.xml", u"missing.txt", u"gone/c.txt"}));

  WriteAll(folder / "ro.txt", "r");
  ::chmod((folder / "ro.txt").c_str(), 0444);
  EXPECT_FALSE(nxsetup::PrecheckTargetFiles(f, {u"a.txt", u"ro.txt"})) << "read-only";
  EXPECT_FALSE(nxsetup::PrecheckTargetFiles(f, {u"skin"})) << "a folder in the way";
  fs::create_symlink(folder / "a.txt", folder / "l.txt");
  EXPECT_FALSE(nxsetup::PrecheckTargetFiles(f, {u"l.txt"})) << "a link";
  fs::create_directory_symlink(Root(), folder / "up");
  EXPECT_FALSE(nxsetup::PrecheckTargetFiles(f, {u"up/x.txt"})) << "a link on the way";
  EXPECT_FALSE(nxsetup::PrecheckTargetFiles(f, {wstring(250, u'x')})) << "too long";

  int fd = ::open((folder / "a.txt").c_str(), O_RDONLY);
  ASSERT_EQ(::flock(fd, LOCK_EX), 0);
  EXPECT_FALSE(nxsetup::PrecheckTargetFiles(f, {u"a.txt"})) << "under another holder's lock";
  ::close(fd);
  EXPECT_TRUE(nxsetup::PrecheckTargetFiles(f, {u"a.txt"}));

  RunningCopy running(folder / "nxdesk");
  EXPECT_FALSE(nxsetup::PrecheckTargetFiles(f, {u"nxdesk"})) << "a running program";
}

}  // namespace
