#include "nx/utility.h"

#include <semaphore.h>
#include <sys/syscall.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include "setup_fixture.h"

namespace {

namespace fs = std::filesystem;
using namespace setup_test;
using nxdesk::wstring;

TEST(UtilityStrings, StringToNum) {
  struct Case {
    wstring in;
    uint32_t out;
  } cases[] = {{u"1A", 26}, {u"ff", 255}, {u"0x10", 16}, {u"", 0}, {u"FFFFFFFFF", 0xFFFFFFFFu}, {u"g1", 1}};
  for (const Case& c : cases) EXPECT_EQ(NX::StringToNum(c.in.c_str()), c.out) << U(c.in);
  EXPECT_EQ(NX::StringToNum(nullptr), 0u);
}

TEST(UtilityStrings, ParseSeparator) {
  struct Case {
    wstring in;
    bool ok;
    std::vector<wstring> out;
  } cases[] = {
      {u"a,b,,c", true, {u"a", u"b", u"", u"c"}},
      {u"a,", true, {u"a"}},
      {u",", true, {u""}},
      {u"", false, {}},
      {u"abc", true, {u"abc"}},
  };
  for (const Case& c : cases) {
    std::vector<wstring> out;
    EXPECT_EQ(NX::parseSeparator(c.in, u',', out), c.ok) << U(c.in);
    EXPECT_EQ(out, c.out) << U(c.in);
  }
  std::vector<wstring> kept = {u"x"};
  NX::parseSeparator(u"y", u',', kept);
  EXPECT_EQ(kept, (std::vector<wstring>{u"x", u"y"})) << "the vector is not cleared first";
}

TEST(UtilityStrings, TrimsAndComparisons) {
  EXPECT_EQ(NX::StringTrim(u"  ab  ", u" "), u"ab");
  EXPECT_EQ(NX::StringTrim(u"  ab  ", u"ab "), u"");
  EXPECT_EQ(NX::StringTrim(u"  ab  ", u""), u"  ab  ");
  struct Case {
    wstring a, b;
    int out;
  } cases[] = {{u"Abc", u"aBC", 0}, {u"ab", u"abc", -1}, {u"abc", u"ab", 1}, {u"a", u"B", -1},
               {u"[", u"A", -1},    {u"", u"", 0},       {u"\u00C4", u"\u00E4", -1}};
  for (const Case& c : cases) EXPECT_EQ(NX::compareNoCase(c.a, c.b), c.out) << U(c.a) << " " << U(c.b);
  wstring w = u" \t\n\r";
  NX::trim(w);
  EXPECT_EQ(w, u"");
  std::string n = "\t a b \r\n";
  NX::LTrim(n);
  EXPECT_EQ(n, "a b \r\n");
  NX::RTrim(n);
  EXPECT_EQ(n, "a b");
  wstring r = u" x ";
  NX::RTrim(r);
  EXPECT_EQ(r, u" x");
}

TEST(UtilityStrings, CodePagesAndFormatting) {
  EXPECT_EQ(NX::ws2s(u"\u4E2D\u6587", NX::kCodePageUtf8), "\xE4\xB8\xAD\xE6\x96\x87");
  EXPECT_EQ(NX::s2ws("\xE4\xB8\xAD\xE6\x96\x87", NX::kCodePageAnsi), u"\u4E2D\u6587");
  EXPECT_EQ(NX::ws2s(u"abc", 936), "") << "no other code page here";
  EXPECT_EQ(NX::ws2s(wstring(1, u'\xD800'), NX::kCodePageUtf8), "") << "a lone surrogate does not convert";
  std::string a;
  NX::FormatA(a, "%d-%s", 7, "x");
  EXPECT_EQ(a, "7-x");
  NX::FormatA(a, "%s", std::string(20000, 'y').c_str());
  EXPECT_EQ(a.size(), 10239u) << "cut at the buffer";
  wstring w;
  NX::FormatW(w, L"%ls=%d %lc", L"a", 3, static_cast<wint_t>(0x1F600));
  EXPECT_EQ(w, u"a=3 \U0001F600");
}

class UtilityFilesTest : public SetupRootTest {};

TEST_F(UtilityFilesTest, FileSizesThatDoNotFitAreRefused) {
  struct Case {
    off_t size;
    bool ok;
  } cases[] = {{0, true}, {12345, true}, {INT32_MAX, true}, {off_t(INT32_MAX) + 1, false}, {3LL << 30, false}};
  for (const Case& c : cases) {
    fs::path file = Root() / "sparse";
    int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_EQ(::ftruncate(fd, c.size), 0);
    ::close(fd);
    int32_t out = -7;
    EXPECT_EQ(NX::getFileSizeEx(W(file), out), c.ok) << c.size;
    EXPECT_EQ(out, c.ok ? static_cast<int32_t>(c.size) : -7) << c.size;
  }
  int32_t out = -7;
  EXPECT_FALSE(NX::getFileSizeEx(W(Root() / "missing"), out));
}

TEST_F(UtilityFilesTest, VersionsFoldersAndExistence) {
  wstring version = u"untouched";
  EXPECT_FALSE(NX::GetFileVersion(W(Root() / "missing"), version));
  EXPECT_EQ(version, u"untouched");
  WriteAll(Root() / "plain.bin", "no version resource");
  EXPECT_FALSE(NX::GetFileVersion(W(Root() / "plain.bin"), version));
  EXPECT_EQ(version, u"1.0.0.1");
  wstring info = u"x";
  EXPECT_FALSE(NX::GetFileInfo(W(Root() / "plain.bin"), info));
  EXPECT_EQ(info, u"");

  EXPECT_EQ(NX::getFolder(6), u"");
  EXPECT_EQ(NX::getFolder(-1), u"");
  EXPECT_EQ(NX::getFolder(NX::QuickLaunchLink), u"");
  EXPECT_EQ(U(NX::getFolder(NX::CommonDesktopLink)), (Root() / "desktop").string());
  EXPECT_EQ(U(NX::getFolder(NX::CommonProgramsLink)), (Root() / "applications").string());

  fs::create_symlink(Root() / "nowhere", Root() / "dangling");
  EXPECT_TRUE(file::pathFileExists(W(Root() / "plain.bin")));
  EXPECT_TRUE(file::pathFileExists(W(Root())));
  EXPECT_TRUE(file::pathFileExists(W(Root() / "dangling")));
  EXPECT_FALSE(file::pathFileExists(W(Root() / "missing")));
  EXPECT_FALSE(file::pathFileExists(static_cast<const nxdesk::wchar*>(nullptr)));

  wstring dir = file::getProgramRunDir();
  ASSERT_FALSE(dir.empty());
  EXPECT_EQ(dir.back(), u'/');
  EXPECT_EQ(fs::path(U(dir)), fs::read_symlink("/proc/self/exe").parent_path() / "");
}

TEST_F(UtilityFilesTest, DeletingAndCopyingFolders) {
  EXPECT_FALSE(NX::deleteDirectory(u""));
  fs::path outside = Root() / "outside";
  fs::create_directories(outside);
  WriteAll(outside / "keep.txt", "keep");
  fs::path tree = Root() / "tree";
  fs::create_directories(tree / "a/b");
  WriteAll(tree / "a/b/c.txt", "c");
  WriteAll(tree / "top.txt", "t");
  fs::create_directory_symlink(outside, tree / "a/link");

  fs::path copy = Root() / "copy";
  fs::create_directories(copy);
  WriteAll(copy / "top.txt", "old");
  EXPECT_TRUE(NX::copyDir(W(copy), W(tree)));
  EXPECT_EQ(ReadAll(copy / "top.txt"), "t");
  EXPECT_EQ(ReadAll(copy / "a/b/c.txt"), "c");
  EXPECT_FALSE(fs::exists(copy / "a/link")) << "links are not copied";
  EXPECT_FALSE(NX::copyDir(W(Root() / "missing"), W(tree)));

  EXPECT_FALSE(NX::deleteDirectory(W(tree / "a/link"))) << "a link is not a folder to delete";
  EXPECT_TRUE(fs::exists(outside / "keep.txt"));
  EXPECT_TRUE(NX::deleteDirectory(W(tree.string() + "/")));
  EXPECT_FALSE(fs::exists(tree));
  EXPECT_EQ(ReadAll(outside / "keep.txt"), "keep") << "the link inside was removed, not followed";
  EXPECT_FALSE(NX::deleteDirectory(W(tree))) << "nothing to list";
}

TEST_F(UtilityFilesTest, ProgramsStartFromAnArgumentVector) {
  fs::path target = Root() / "a b;touch evil";
  EXPECT_TRUE(NX::LaunchProcess(u"/usr/bin/touch", {W(target)}, true));
  EXPECT_TRUE(fs::exists(target)) << "the whole name is one argument";
  EXPECT_FALSE(fs::exists("evil"));
  EXPECT_FALSE(NX::LaunchProcess(W(Root() / "no-such-program"), {}, true));

  fs::create_directories(Root() / "work");
  NX::Execute(u"/usr/bin/touch", {u"relative.txt"}, true, W(Root() / "work"));
  EXPECT_TRUE(fs::exists(Root() / "work/relative.txt"));
  NX::waitExecute(W(Root() / "missing"), {u"x"}, 1000, 0);
  NX::waitExecute(u"/usr/bin/touch", {W(Root() / "waited.txt")}, 60000, 0);
  EXPECT_TRUE(fs::exists(Root() / "waited.txt"));
}

TEST_F(UtilityFilesTest, KillingProcessesByNameAndPath) {
  EXPECT_TRUE(NX::killProcessByName(u"no-such-program-xyz", true));
  EXPECT_FALSE(NX::killProcessByPath(u"/no/such/program", true));
  {
    RunningCopy copy(Root() / "bin/nxkilltest");
    EXPECT_TRUE(NX::killProcessByNameEx(u"NXKILLTEST", true)) << "the name compares without case";
    int status = 0;
    ASSERT_EQ(::waitpid(copy.pid(), &status, WNOHANG), copy.pid());
    EXPECT_TRUE(WIFSIGNALED(status));
  }
  {
    RunningCopy copy(Root() / "bin/nxkillpath");
    EXPECT_TRUE(NX::killProcessByPath(W(Root() / "BIN/NXKILLPATH"), true));
    int status = 0;
    EXPECT_EQ(::waitpid(copy.pid(), &status, 0), copy.pid());
  }
  {
    RunningCopy copy(Root() / "bin/nxkillfd");
    int pidfd = static_cast<int>(::syscall(SYS_pidfd_open, copy.pid(), 0));
    ASSERT_GE(pidfd, 0);
    EXPECT_TRUE(NX::KillProcess(pidfd, 3, true));
    EXPECT_GE(::fcntl(pidfd, F_GETFD), 0) << "the handle stays open";
    ::close(pidfd);
  }
}

TEST_F(UtilityFilesTest, NamedObjectsStayTheCreatorsOwn) {
  NX::Handle first = NX::MyCreateMutex(NX::kFlagEveryone, true, u"Global\\nxsetup-test");
  ASSERT_TRUE(first);
  EXPECT_TRUE(NX::MutexOwned(first));
  NX::Handle second = NX::MyCreateMutex(0, true, u"Global\\nxsetup-test");
  ASSERT_TRUE(second) << "opened";
  EXPECT_FALSE(NX::MutexOwned(second)) << "held by the first";
  struct stat st;
  ASSERT_EQ(::stat((Root() / "run/Global%5Cnxsetup-test.lock").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u) << "not every account's, whatever the flag asks";
  first.reset();
  EXPECT_TRUE(NX::MutexOwned(NX::MyCreateMutex(0, true, u"Global\\nxsetup-test")));
  EXPECT_TRUE(NX::MyCreateMutex(0, false, nullptr));

  EXPECT_FALSE(NX::MyCreateEvent(0, true, false, u"manual")) << "no manual-reset events here";
  EXPECT_TRUE(NX::MyCreateEvent(0, false, true, nullptr));
  const std::string sem_name = "/nxpdf-nxsetup-event-" + std::to_string(::getpid());
  NX::Handle event = NX::MyCreateEvent(NX::kFlagEveryone, false, false, W(sem_name.substr(7)).c_str());
  ASSERT_TRUE(event);
  ASSERT_EQ(::stat(("/dev/shm/sem." + sem_name.substr(1)).c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  ::sem_unlink(sem_name.c_str());
}

TEST(UtilityNetwork, ResolvesAndConnectsOnLoopback) {
  std::vector<wstring> addresses;
  EXPECT_TRUE(NX::parseDNS(u"localhost", addresses));
  EXPECT_NE(std::find(addresses.begin(), addresses.end(), u"127.0.0.1"), addresses.end());
  EXPECT_FALSE(NX::parseDNS(u"", addresses));
  EXPECT_FALSE(NX::parseDNS(u"no-such-host.invalid", addresses));

  int server = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(::bind(server, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ASSERT_EQ(::listen(server, 1), 0);
  socklen_t len = sizeof address;
  ::getsockname(server, reinterpret_cast<sockaddr*>(&address), &len);
  wstring url = u"http://127.0.0.1:" + W(std::to_string(ntohs(address.sin_port))) + u"/status";
  // The check first asks for a network beyond loopback, as the system's does.
  bool interface_up = false;
  for (const auto& e : fs::directory_iterator("/sys/class/net"))
    if (e.path().filename() != "lo" && ReadAll(e.path() / "operstate") == "up\n") interface_up = true;
  EXPECT_EQ(NX::CheckNetworkAlive(url), interface_up);
  ::close(server);
  EXPECT_FALSE(NX::CheckNetworkAlive(url)) << "nobody listens any more";
}

class UtilityRegistryTest : public SetupRootTest {
 protected:
  void SetUp() override {
    SetupRootTest::SetUp();
    NX::SetRegistryStore(memory_);
  }
  void TearDown() override {
    NX::SetRegistryStore(nullptr);
    SetupRootTest::TearDown();
  }
  std::shared_ptr<nxdesk::reg::MemoryRegistry> memory_ = std::make_shared<nxdesk::reg::MemoryRegistry>();
};

TEST_F(UtilityRegistryTest, KeyClassReadsWritesAndViews) {
  using nxdesk::reg::Root;
  NX::JTerseRegOpt key(true, Root::kLocalMachine, false);  // the 32-bit view
  ASSERT_TRUE(key.createKey(u"SOFTWARE\\NXTest"));
  EXPECT_TRUE(key.write(u"Name", u"value"));
  EXPECT_TRUE(key.write(u"Count", 42u));
  EXPECT_TRUE(key.write(u"One", u"a"));
  EXPECT_TRUE(key.write(u"Long", wstring(256, u'x')));
  wstring text;
  uint32_t number = 0;
  struct Case {
    std::u16string_view name;
    bool text_ok;
    wstring text;
    bool number_ok;
    uint32_t number;
  } cases[] = {
      {u"Name", true, u"value", false, 0},  // 12 bytes do not fit 4
      {u"Count", true, u"*", true, 42},     // the number's bytes read as text: 42 is '*'
      {u"One", true, u"a", true, 0x61},     // "a" and its NUL are 4 bytes
      {u"Long", false, u"", false, 0},      // 514 bytes do not fit 512
      {u"Missing", false, u"", false, 0},
  };
  for (const Case& c : cases) {
    text = u"?";
    number = 7;
    EXPECT_EQ(key.read(c.name, text), c.text_ok) << U(c.name);
    if (c.text_ok) {
      EXPECT_EQ(text, c.text) << U(c.name);
    }
    EXPECT_EQ(key.read(c.name, number), c.number_ok) << U(c.name);
    EXPECT_EQ(number, c.number_ok ? c.number : 7u) << U(c.name);
  }
  wstring seen;
  EXPECT_TRUE(NX::fastReadRegValue(Root::kLocalMachine, u"SOFTWARE\\NXTest", u"Name", seen, true, false));
  EXPECT_FALSE(NX::fastReadRegValue(Root::kLocalMachine, u"SOFTWARE\\NXTest", u"Name", seen, true, true))
      << "the 64-bit view is another tree";
  EXPECT_FALSE(NX::fastReadRegValue(Root::kLocalMachine, u"SOFTWARE\\NXTest", u"Name", seen, false, false))
      << "the default view is the 64-bit one";

  EXPECT_TRUE(NX::fastCreateRegKey(Root::kLocalMachine, u"SOFTWARE\\NXTest\\Sub", true, false));
  EXPECT_FALSE(NX::fastDeleteRegKey(Root::kLocalMachine, u"SOFTWARE\\NXTest", true, false)) << "it has a subkey";
  EXPECT_TRUE(key.deleteKey(Root::kLocalMachine, u"SOFTWARE\\NXTest\\Sub"));
  EXPECT_TRUE(key.deleteValue(u"Name"));
  EXPECT_FALSE(key.read(u"Name", text));
  EXPECT_TRUE(NX::fastWriteRegValue(Root::kCurrentUser, u"Software\\New", u"V", 5u, false, false))
      << "the key is made when missing";
  EXPECT_TRUE(NX::fastReadRegValue(Root::kCurrentUser, u"Software\\New", u"V", number, false, false));
  EXPECT_EQ(number, 5u);
  EXPECT_TRUE(NX::fastDeleteRegValue(Root::kCurrentUser, u"Software\\New", u"V", false, false));
}

TEST_F(UtilityRegistryTest, RawHelpersBrowserAndUninstallRecord) {
  using nxdesk::reg::Root;
  ASSERT_TRUE(NX::fastWriteRegValue(Root::kCurrentUser, u"Software\\Raw", u"S", u"abc", false, false));
  uint8_t buffer[16] = {};
  uint32_t size = 4;
  EXPECT_FALSE(NX::ReadKeyValueW(Root::kCurrentUser, u"Software\\Raw", u"S", 0, buffer, size, 0));
  EXPECT_EQ(size, 8u) << "the size it needs";
  size = sizeof buffer;
  EXPECT_TRUE(NX::ReadKeyValueW(Root::kCurrentUser, u"Software\\Raw", u"S", 0, buffer, size, 0));
  EXPECT_EQ(std::vector<uint8_t>(buffer, buffer + size), (std::vector<uint8_t>{'a', 0, 'b', 0, 'c', 0, 0, 0}));
  EXPECT_TRUE(NX::ReadKeyValueW(Root::kCurrentUser, u"Software\\Raw", u"", 0, nullptr, size, 0)) << "key only";
  const uint8_t dword[4] = {0x78, 0x56, 0x34, 0x12};
  EXPECT_TRUE(NX::WriteKeyValueW(Root::kCurrentUser, u"Software\\Raw", u"D", 4, dword, 4, 0));
  uint32_t number = 0;
  EXPECT_TRUE(NX::fastReadRegValue(Root::kCurrentUser, u"Software\\Raw", u"D", number, false, false));
  EXPECT_EQ(number, 0x12345678u);
  EXPECT_FALSE(NX::WriteKeyValueW(Root::kCurrentUser, u"Software\\Missing", u"D", 4, dword, 4, 0))
      << "the key must exist";
  int64_t wide = 0;
  EXPECT_FALSE(NX::ReadKeyValue64(Root::kCurrentUser, u"Software\\Raw", u"D", wide));

  EXPECT_EQ(NX::getBrowserPath(), u"");
  struct Case {
    wstring command, program;
  } cases[] = {{u"\"/usr/bin/firefox\" %u", u"/usr/bin/firefox"}, {u"firefox %u", u"firefox %u"}, {u"", u""}};
  for (const Case& c : cases) {
    ASSERT_TRUE(NX::fastWriteRegValue(Root::kClassesRoot, u"http\\shell\\open\\command", u"", c.command, false, false));
    EXPECT_EQ(NX::getBrowserPath(), c.program) << U(c.command);
  }

  ASSERT_TRUE(file::writeUninstall(u"Folvane", u"/r/opt/NXPdf/nxuninstall", u"-silence", u"Marlowind", u"1.0.22.0",
                                   u""));
  const std::u16string_view key = u"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Folvane";
  std::vector<std::pair<wstring, nxdesk::reg::Value>> values;
  ASSERT_EQ(memory_->EnumValues(Root::kLocalMachine, nxdesk::reg::View::k64, key, values), nxdesk::reg::kSuccess);
  ASSERT_EQ(values.size(), 5u);
  wstring uninstall;
  ASSERT_TRUE(NX::fastReadRegValue(Root::kLocalMachine, key, u"UninstallString", uninstall, false, false));
  EXPECT_EQ(uninstall, u"\"/r/opt/NXPdf/nxuninstall\" -silence");
  ASSERT_TRUE(NX::fastCreateRegKey(Root::kLocalMachine, wstring(key) + u"\\Child", false, false));
  file::removeUninstall(u"");
  file::removeUninstall(u"Folvane");
  EXPECT_NE(memory_->OpenKey(Root::kLocalMachine, nxdesk::reg::View::k64, key), nxdesk::reg::kSuccess)
      << "removed with its subkeys";
}

TEST_F(UtilityFilesTest, ShortcutsQuoteEveryArgument) {
  fs::path link = Root() / "desktop/Tool.desktop";
  fs::create_directories(link.parent_path());
  EXPECT_EQ(NX::createLinkIconEx(u"/r/opt/My Tool/tool", W(link), {u"--open", u"a b$c"}, u"", u"My Tool", 0),
            NX::kSOk);
  std::string text = ReadAll(link);
  EXPECT_NE(text.find("\nExec=\"/r/opt/My Tool/tool\" \"--open\" \"a b\\\\$c\"\n"), std::string::npos) << text;
  EXPECT_NE(text.find("\nName=My Tool\n"), std::string::npos);
  EXPECT_NE(text.find("\nIcon=/r/opt/My Tool/tool\n"), std::string::npos);
  EXPECT_EQ(NX::createLinkIconEx(u"/r/tool", W(link), {u"a\nExec=evil"}, u"", u"", 0), NX::kEFail);
  EXPECT_EQ(ReadAll(link), text) << "a refused shortcut changes nothing";
}

// Runs only inside the child of the test below, as a copy of this program.
TEST(UtilitySelfDeletion, Child) {
  if (!std::getenv("NXSETUP_DELSELF_CHILD")) GTEST_SKIP() << "the copy's part of SelfDeletion.RemovesTheProgramFile";
  file::delSelf(u"ignored");
  EXPECT_FALSE(fs::exists(fs::read_symlink("/proc/self/exe")));
}

TEST(UtilitySelfDeletion, RemovesTheProgramFile) {
  TempDir dir;
  fs::path copy = dir / "self copy; rm -rf x";
  fs::copy_file("/proc/self/exe", copy);
  ::chmod(copy.c_str(), 0755);
  pid_t pid = ::fork();
  if (pid == 0) {
    ::setenv("NXSETUP_DELSELF_CHILD", "1", 1);
    ::execl(copy.c_str(), copy.c_str(), "--gtest_filter=UtilitySelfDeletion.Child", static_cast<char*>(nullptr));
    _exit(127);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_FALSE(fs::exists(copy)) << "unlinked directly, no shell line";
}

}  // namespace
