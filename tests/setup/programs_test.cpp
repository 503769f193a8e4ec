/*
 * Runs the installer and uninstaller entry points against a temporary machine root and checks
 * their results on disk. The installer part builds payload archives in memory, whole or damaged,
 * and looks at what unpacking leaves behind. The uninstaller part first installs a payload for
 * real, then captures the command line that stage one would start and feeds it to the main
 * function as stage two. That way both stages run in this process, one after the other.
 */
#include "install/installer_program.h"
#include "uninstall/uninstaller_program.h"

#include "uninstall/uninstall_dlg.h"
#include "setup_fixture.h"
#include "workers/install_worker.h"

namespace {

namespace fs = std::filesystem;
using namespace setup_test;
using nxsetup::wstring;

const std::vector<std::string> kEntries = {"nxdesk", "nxuninstall", "folvane.marker", "skin/UnInstall/skin.xml",
                                           "skin/Install/progress_fore.png"};

class ProgramsTest : public SetupRootTest {
 protected:
  // A payload archive as the build packs it: payload/ and the installer's
  // own layout in skin/Install/.
  std::string PayloadArchive(bool with_layout, bool with_marker) {
    // The result is the finished archive as bytes, since the installer takes its payload from
    // memory. The file written on the way lies directly in the root, outside the tmp folder that a
    // test expects to be empty.
    std::vector<ZipItem> items;
    std::string manifest(nxsetup::kProductMarker);
    for (const std::string& e : kEntries) {
      manifest += e + "\n";
      // The manifest line is already written at this point, so an archive without the marker still
      // lists it and differs only in the missing file.
      if (e == "folvane.marker" && !with_marker) continue;
      // The Unix mode goes into the upper 16 bits of the external attributes, which is where
      // unpacking finds the 0755 for the two programs.
      items.push_back({.name = "payload/" + e,
                       .data = e == "folvane.marker" ? std::string(nxsetup::kProductMarker) : e,
                       .made_by = 0x0314,
                       .external = (e == "nxdesk" || e == "nxuninstall" ? 0100755u : 0100644u) << 16});
    }
    items.push_back({.name = "payload/install-manifest.txt", .data = manifest});
    if (with_layout) items.push_back({.name = "skin/Install/skin.xml", .data = "<Window />"});
    fs::path zip = Root() / "payload.zip";
    WriteZip(zip, items);
    return ReadAll(zip);
  }
  // Only a view: the string must outlive every use of the span.
  static std::span<const unsigned char> Bytes(const std::string& s) {
    return {reinterpret_cast<const unsigned char*>(s.data()), s.size()};
  }
};

TEST_F(ProgramsTest, TheInstallerPreparesItsPayloadOnceAtATime) {
  std::string archive = PayloadArchive(true, true);
  nxsetup::PreparedInstaller first = nxsetup::PrepareInstaller(Bytes(archive));
  ASSERT_TRUE(first.mutex);
  ASSERT_TRUE(first.payload_ok);
  fs::path temp = U(first.temp_folder);
  EXPECT_TRUE(nxsetup::HasProductMarker(W(temp / "payload")));
  EXPECT_FALSE(fs::exists(temp / "res.zip")) << "the archive is deleted once unpacked";
  EXPECT_EQ(fs::status(temp / "payload/nxdesk").permissions() & fs::perms::all, fs::perms(0755));

  // The first result still holds the mutex here, which is what makes this call fail.
  nxsetup::PreparedInstaller second = nxsetup::PrepareInstaller(Bytes(archive));
  EXPECT_FALSE(second.mutex) << "a second installer stops at once";
  EXPECT_TRUE(second.temp_folder.empty());
  nxsetup::RemoveTempWorkDir(first.temp_folder, false);
  // Released before the cases below, since each of them needs the mutex for itself.
  first.mutex.reset();
  EXPECT_TRUE(fs::is_empty(Root() / "tmp"));

  struct Case {
    std::string name, archive;
  } cases[] = {
      {"no layout", PayloadArchive(false, true)},
      {"no marker", PayloadArchive(true, false)},
      {"cut short", archive.substr(0, archive.size() / 2)},
      {"empty", ""},
  };
  // The result goes out of scope at the end of each round and gives up the mutex, so the next case
  // can take it.
  for (const Case& c : cases) {
    nxsetup::PreparedInstaller p = nxsetup::PrepareInstaller(Bytes(c.archive));
    ASSERT_TRUE(p.mutex) << c.name;
    EXPECT_FALSE(p.payload_ok) << c.name;
    nxsetup::RemoveTempWorkDir(p.temp_folder, false);
  }
}

class UninstallerProgramTest : public ProgramsTest {
 protected:
  void SetUp() override {
    // Must come first, because it sets the root variable that keeps the installation inside the
    // temporary folder.
    ProgramsTest::SetUp();
    WritePayload(Root() / "tmp/NXPdfInstall-{T}/payload", kEntries);
    ASSERT_TRUE(nxsetup::InstallFiles(nullptr, nxsetup::MakeUninstallRegistration(),
                                      W(Root() / "tmp/NXPdfInstall-{T}/payload"), W(app_)));
  }
  std::vector<wstring> Args(std::initializer_list<std::string> list) {
    std::vector<wstring> out;
    for (const std::string& a : list) out.push_back(W(a));
    return out;
  }
  // The second stage's command line as the first stage builds it.
  std::vector<std::string> StageTwoLine(bool silent) {
    // The callback takes the place of starting a process: it records the line and reports success,
    // so nothing is launched and the caller can run stage two itself.
    std::vector<std::string> argv;
    EXPECT_EQ(nxsetup::RelaunchFromTempCopy(W(app_), silent,
                                            [&](const std::vector<std::string>& a, const std::string&) {
                                              argv = a;
                                              return true;
                                            }),
              0);
    return argv;
  }
  fs::path app_ = Root() / "opt/NXPdf";
};

TEST_F(UninstallerProgramTest, SecondStageOnlyFromItsWorkFolder) {
  // The program path decides here: the arguments are those of a valid second stage, but the path
  // lies in the install folder instead of a work folder.
  const std::string own = (app_ / "nxuninstall").string();
  EXPECT_EQ(nxsetup::UninstallerMain(Args({"--run-from", app_.string(), "0", "--silent"}), own, false), 1);
  EXPECT_TRUE(fs::exists(app_ / "nxdesk")) << "started from the install folder itself: nothing happens";

  // Another folder than the registered one, even a copy of it, is refused.
  fs::path copy = Root() / "opt/Copy";
  fs::copy(app_, copy, fs::copy_options::recursive);
  EXPECT_EQ(nxsetup::UninstallerMain(Args({"-silence"}), (copy / "nxuninstall").string(), false), 1);
  EXPECT_TRUE(fs::exists(copy / "nxdesk"));
  for (const auto& e : fs::directory_iterator(Root() / "tmp"))
    EXPECT_FALSE(e.path().filename().string().starts_with("NXPdfUninstall-")) << "no work folder was made";
}

TEST_F(UninstallerProgramTest, StageOneStartsStageTwoWhichRemovesSilently) {
  std::vector<std::string> argv = StageTwoLine(true);
  ASSERT_EQ(argv.size(), 5u);
  fs::path work = fs::path(argv[0]).parent_path();
  // The second stage with the line the first built (our own pid: we are
  // running, so it waits for nobody else; 0 means no wait).
  std::vector<wstring> args;
  // Starts at 1 because argv[0], the program in the work folder, is passed on its own.
  for (size_t i = 1; i < argv.size(); ++i) args.push_back(W(argv[i]));
  // Index 2 is the process to wait for, after --run-from and the install folder.
  args[2] = u"0";
  EXPECT_EQ(nxsetup::UninstallerMain(args, argv[0], false), 0);
  EXPECT_FALSE(fs::exists(app_));
  EXPECT_FALSE(fs::exists(work)) << "the work folder goes at the end";
  EXPECT_FALSE(fs::exists(Root() / "desktop/Folvane.desktop"));
}

TEST_F(UninstallerProgramTest, AWindowRunWithoutADisplayFailsAndCleansUp) {
  std::vector<std::string> argv = StageTwoLine(false);
  ASSERT_EQ(argv.size(), 4u) << "no --silent";
  std::vector<wstring> args = {W(argv[1]), W(argv[2]), u"0"};
  EXPECT_EQ(nxsetup::UninstallerMain(args, argv[0], false), 1);
  // The failure comes before anything is removed: the installation stays whole and only the work
  // folder goes.
  EXPECT_TRUE(fs::exists(app_ / "nxdesk"));
  EXPECT_FALSE(fs::exists(fs::path(argv[0]).parent_path()));
}

}  // namespace
