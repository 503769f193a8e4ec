#include "nx/zip_reader.h"

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "zip_writer.h"

namespace {

namespace fs = std::filesystem;
using setup_test::ReadAll;
using setup_test::TempDir;
using setup_test::WriteAll;
using setup_test::WriteZip;
using setup_test::ZipItem;

// 2020-01-02 03:04:06 UTC as a Unix time, worked out by hand:
// 18262 days from 1970-01-01 to 2020-01-01 (50 years, 12 of them leap
// years), plus one day and 3:04:06.
constexpr int64_t kFixtureUnixTime = 18263LL * 86400 + 3 * 3600 + 4 * 60 + 6;
constexpr uint64_t kFileTimeAt1970 = 116444736000000000ULL;  // 1970-01-01 as a FILETIME

nxdesk::wstring W(const std::string& s) { return nxdesk::Utf8ToWide(s); }
std::string U(const nxdesk::wchar* s) { return nxdesk::WideToUtf8(s); }

class ZipReaderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // DOS times are local times; the expected values assume UTC.
    ::setenv("TZ", "UTC", 1);
    ::tzset();
  }
  NX::HZIP Open(const std::vector<ZipItem>& items, const char* password = nullptr) {
    WriteZip(archive_, items);
    return NX::OpenZip(W(archive_.string()).c_str(), password);
  }
  TempDir dir_;
  fs::path archive_ = dir_ / "a.zip";
  // The archive with secret under the password "right", deflated as s.txt,
  // stored as p.txt. Encrypted entries come from Info-ZIP's zip: minizip's
  // own writer makes encryption headers that no reader accepts.
  void ZipWithPassword(const std::string& secret);
};

TEST_F(ZipReaderTest, NamesAreCleanedOfDrivesSeparatorsAndParentSteps) {
  struct Case {
    std::string stored, cleaned;
  } cases[] = {
      {"D:\\x\\a.txt", "x\\a.txt"}, {"\\a.txt", "a.txt"},         {"a\\..\\..\\b.txt", "b.txt"},
      {"../b.txt", "b.txt"},       {"x/../y/../b.txt", "b.txt"}, {"//C:/../..\\d/e.txt", "d/e.txt"},
      {"plain/name.txt", "plain/name.txt"},
  };
  std::vector<ZipItem> items;
  for (const Case& c : cases) items.push_back({.name = c.stored, .data = "x"});
  NX::HZIP hz = Open(items);
  ASSERT_NE(hz, nullptr);
  for (size_t i = 0; i < std::size(cases); ++i) {
    NX::ZIPENTRY ze;
    ASSERT_EQ(NX::GetZipItem(hz, static_cast<int>(i), &ze), NX::kZrOk);
    EXPECT_EQ(U(ze.name), cases[i].cleaned) << cases[i].stored;
    EXPECT_EQ(ze.index, static_cast<int>(i));
  }
  EXPECT_EQ(NX::CloseZipU(hz), NX::kZrOk);
}

TEST_F(ZipReaderTest, EntryCountAndIndexBounds) {
  NX::HZIP hz = Open({{.name = "a", .data = "1"}, {.name = "b", .data = "22"}, {.name = "c", .data = "333"}});
  ASSERT_NE(hz, nullptr);
  NX::ZIPENTRY ze;
  ASSERT_EQ(NX::GetZipItem(hz, -1, &ze), NX::kZrOk);
  EXPECT_EQ(ze.index, 3);
  EXPECT_EQ(ze.name[0], 0);
  EXPECT_EQ(ze.unc_size, 0);
  EXPECT_EQ(NX::GetZipItem(hz, 3, &ze), NX::kZrArgs);
  EXPECT_EQ(NX::GetZipItem(hz, -2, &ze), NX::kZrArgs);
  // Backwards after forwards: the reader goes back to the first entry.
  ASSERT_EQ(NX::GetZipItem(hz, 2, &ze), NX::kZrOk);
  EXPECT_EQ(ze.unc_size, 3);
  ASSERT_EQ(NX::GetZipItem(hz, 0, &ze), NX::kZrOk);
  EXPECT_EQ(U(ze.name), "a");
  EXPECT_EQ(ze.unc_size, 1);
  NX::CloseZipU(hz);
}

TEST_F(ZipReaderTest, HandlesOfNoOrAnotherKindAreRefusedFirst) {
  NX::ZIPENTRY ze;
  EXPECT_EQ(NX::GetZipItem(nullptr, 0, &ze), NX::kZrArgs);
  EXPECT_EQ(NX::CloseZipU(nullptr), NX::kZrArgs);
  NX::HZIP__ other;
  other.kind = 2;
  EXPECT_EQ(NX::GetZipItem(&other, 0, &ze), NX::kZrNotArchive);
  EXPECT_EQ(NX::UnzipItem(&other, 0, u"x"), NX::kZrNotArchive);
  EXPECT_EQ(NX::SetUnzipBaseDir(&other, u"/tmp"), NX::kZrNotArchive);
  EXPECT_EQ(NX::CloseZipU(&other), NX::kZrNotArchive);
}

TEST_F(ZipReaderTest, EmptyArchiveAndNonArchive) {
  NX::HZIP hz = Open({});
  ASSERT_NE(hz, nullptr);
  NX::ZIPENTRY ze;
  ASSERT_EQ(NX::GetZipItem(hz, -1, &ze), NX::kZrOk);
  EXPECT_EQ(ze.index, 0);
  NX::CloseZipU(hz);
  fs::path dest = dir_ / "never";
  EXPECT_TRUE(NX::unZip(W(archive_.string()), W(dest.string())));
  EXPECT_FALSE(fs::exists(dest));

  fs::path text = dir_ / "text.zip";
  WriteAll(text, "this is not an archive, only some text long enough to look for a directory");
  EXPECT_EQ(NX::OpenZip(W(text.string()).c_str(), nullptr), nullptr);
  EXPECT_FALSE(NX::unZip(W(text.string()), W(dest.string())));
  EXPECT_EQ(NX::OpenZip(W((dir_ / "missing.zip").string()).c_str(), nullptr), nullptr);
}

TEST_F(ZipReaderTest, OpensFromMemoryAndFromADescriptor) {
  WriteZip(archive_, {{.name = "m.txt", .data = "from memory"}});
  std::string bytes = ReadAll(archive_);
  NX::HZIP hz = NX::OpenZip(bytes.data(), static_cast<uint32_t>(bytes.size()), nullptr);
  ASSERT_NE(hz, nullptr);
  char block[64] = {};
  EXPECT_EQ(NX::UnzipItem(hz, 0, block, sizeof block), NX::kZrOk);
  EXPECT_STREQ(block, "from memory");
  NX::CloseZipU(hz);

  int fd = ::open(archive_.c_str(), O_RDONLY);
  ASSERT_GE(fd, 0);
  hz = NX::OpenZipHandle(fd, nullptr);
  ASSERT_NE(hz, nullptr);
  fs::path out = dir_ / "out.txt";
  int out_fd = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  EXPECT_EQ(NX::UnzipItemHandle(hz, 0, out_fd), NX::kZrOk);
  ::close(out_fd);
  NX::CloseZipU(hz);
  EXPECT_EQ(::fcntl(fd, F_GETFD), 0) << "the caller's descriptor stays open";
  ::close(fd);
  EXPECT_EQ(ReadAll(out), "from memory");

  int pipe_fds[2];
  ASSERT_EQ(::pipe(pipe_fds), 0);
  EXPECT_EQ(NX::OpenZipHandle(pipe_fds[0], nullptr), nullptr) << "a pipe cannot seek";
  ::close(pipe_fds[0]);
  ::close(pipe_fds[1]);
}

TEST_F(ZipReaderTest, MemoryReadsComeInBlocksAndRestartAfterOtherCalls) {
  std::string data;
  for (int i = 0; i < 250; ++i) data.push_back(static_cast<char>('a' + i % 26));
  NX::HZIP hz = Open({{.name = "big", .data = data}, {.name = "other", .data = "o"}});
  ASSERT_NE(hz, nullptr);
  char block[100];
  std::string got;
  EXPECT_EQ(NX::UnzipItem(hz, 0, block, 100), NX::kZrMore);
  got.append(block, 100);
  EXPECT_EQ(NX::UnzipItem(hz, 0, block, 100), NX::kZrMore);
  got.append(block, 100);
  EXPECT_EQ(NX::UnzipItem(hz, 0, block, 100), NX::kZrOk);
  got.append(block, 50);
  EXPECT_EQ(got, data);

  // An entry record in between ends the open entry: it starts again.
  EXPECT_EQ(NX::UnzipItem(hz, 0, block, 100), NX::kZrMore);
  NX::ZIPENTRY ze;
  ASSERT_EQ(NX::GetZipItem(hz, 1, &ze), NX::kZrOk);
  EXPECT_EQ(NX::UnzipItem(hz, 0, block, 100), NX::kZrMore);
  EXPECT_EQ(std::string(block, 100), data.substr(0, 100));
  NX::CloseZipU(hz);
}

TEST_F(ZipReaderTest, FindsNamesWithAndWithoutCase) {
  NX::HZIP hz = Open({{.name = "a.txt", .data = "a"}, {.name = "docs/readme.txt", .data = "hello"}});
  ASSERT_NE(hz, nullptr);
  int index = 7;
  NX::ZIPENTRY ze;
  EXPECT_EQ(NX::FindZipItem(hz, u"DOCS/README.TXT", true, &index, &ze), NX::kZrOk);
  EXPECT_EQ(index, 1);
  EXPECT_EQ(U(ze.name), "docs/readme.txt");
  EXPECT_EQ(ze.unc_size, 5);
  EXPECT_EQ(NX::FindZipItem(hz, u"DOCS/README.TXT", false, &index, &ze), NX::kZrNotFound);
  EXPECT_EQ(index, -1);
  EXPECT_EQ(ze.index, -1);
  EXPECT_EQ(NX::FindZipItem(hz, u"a.txt", false, nullptr, nullptr), NX::kZrOk);
  NX::CloseZipU(hz);
}

TEST_F(ZipReaderTest, AttributesFromTheHostSystemAndPermissionBits) {
  struct Case {
    uint32_t made_by, external, attr;
    mode_t mode;
  } cases[] = {
      {0x0014, 0x21, NX::kAttrReadOnly | NX::kAttrArchive, 0444},  // FAT host: low byte
      {0x0014, 0x26, NX::kAttrHidden | NX::kAttrSystem | NX::kAttrArchive, 0644},
      {0x0B14, 0x20, NX::kAttrArchive, 0644},                          // NTFS host
      {0x0314, 0100755u << 16, NX::kAttrArchive, 0755},                // Unix host: mode kept
      {0x0314, 0100444u << 16, NX::kAttrArchive | NX::kAttrReadOnly, 0444},
      {0x0314, 0104777u << 16, NX::kAttrArchive, 0755},  // setuid and group/other write dropped
  };
  std::vector<ZipItem> items;
  for (size_t i = 0; i < std::size(cases); ++i)
    items.push_back({.name = "f" + std::to_string(i), .data = "x", .made_by = cases[i].made_by,
                     .external = cases[i].external});
  NX::HZIP hz = Open(items);
  ASSERT_NE(hz, nullptr);
  fs::path out = dir_ / "out";
  ASSERT_EQ(NX::SetUnzipBaseDir(hz, W(out.string()).c_str()), NX::kZrOk);
  for (size_t i = 0; i < std::size(cases); ++i) {
    NX::ZIPENTRY ze;
    ASSERT_EQ(NX::GetZipItem(hz, static_cast<int>(i), &ze), NX::kZrOk);
    EXPECT_EQ(ze.attr, cases[i].attr) << i;
    ASSERT_EQ(NX::UnzipItem(hz, static_cast<int>(i), ze.name), NX::kZrOk) << i;
    struct stat st;
    ASSERT_EQ(::stat((out / U(ze.name)).c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, cases[i].mode) << i;
  }
  NX::CloseZipU(hz);
}

std::string ExtendedTimestamp(uint8_t flags, const std::vector<int32_t>& times, uint16_t declared) {
  std::string field = "UT";
  field.push_back(static_cast<char>(declared & 0xFF));
  field.push_back(static_cast<char>(declared >> 8));
  field.push_back(static_cast<char>(flags));
  for (int32_t t : times)
    for (int b = 0; b < 4; ++b) field.push_back(static_cast<char>((static_cast<uint32_t>(t) >> (8 * b)) & 0xFF));
  return field;
}

TEST_F(ZipReaderTest, TimesFromDosFieldsAndExtendedTimestamps) {
  const int64_t mtime = 1700000000, atime = 1600000000, ctime = 1500000000;
  auto ft = [](int64_t unix_time) { return static_cast<uint64_t>(unix_time) * 10000000ULL + kFileTimeAt1970; };
  // A field of another kind comes first and is stepped over.
  std::string other = std::string("\x0a\x00\x04\x00", 4) + "abcd";
  struct Case {
    std::string extra;
    uint64_t m, a, c;
  } cases[] = {
      {"", ft(kFixtureUnixTime), ft(kFixtureUnixTime), ft(kFixtureUnixTime)},
      {ExtendedTimestamp(1, {}, 1), ft(kFixtureUnixTime), ft(kFixtureUnixTime), ft(kFixtureUnixTime)},
      {ExtendedTimestamp(1, {int32_t(mtime)}, 5), ft(mtime), ft(kFixtureUnixTime), ft(kFixtureUnixTime)},
      {other + ExtendedTimestamp(7, {int32_t(mtime), int32_t(atime), int32_t(ctime)}, 13), ft(mtime), ft(atime),
       ft(ctime)},
      {ExtendedTimestamp(3, {int32_t(mtime), int32_t(atime)}, 5), ft(mtime), ft(kFixtureUnixTime),
       ft(kFixtureUnixTime)},  // access time not held by the declared size
  };
  std::vector<ZipItem> items;
  for (size_t i = 0; i < std::size(cases); ++i)
    items.push_back({.name = "t" + std::to_string(i), .data = i == 0 ? "" : "x", .local_extra = cases[i].extra});
  NX::HZIP hz = Open(items);
  ASSERT_NE(hz, nullptr);
  fs::path out = dir_ / "times";
  ASSERT_EQ(NX::SetUnzipBaseDir(hz, W(out.string()).c_str()), NX::kZrOk);
  for (size_t i = 0; i < std::size(cases); ++i) {
    NX::ZIPENTRY ze;
    ASSERT_EQ(NX::GetZipItem(hz, static_cast<int>(i), &ze), NX::kZrOk);
    EXPECT_EQ(ze.mtime, cases[i].m) << i;
    EXPECT_EQ(ze.atime, cases[i].a) << i;
    EXPECT_EQ(ze.ctime, cases[i].c) << i;
    ASSERT_EQ(NX::UnzipItem(hz, static_cast<int>(i), ze.name), NX::kZrOk);
    struct stat st;
    ASSERT_EQ(::stat((out / U(ze.name)).c_str(), &st), 0);
    EXPECT_EQ(static_cast<uint64_t>(st.st_mtime), (cases[i].m - kFileTimeAt1970) / 10000000ULL) << i;
    if (i == 0) {
      EXPECT_EQ(st.st_size, 0) << "an entry without data gives an empty file";
    }
  }
  NX::CloseZipU(hz);
}

TEST_F(ZipReaderTest, FoldersFromDirectoryEntriesAndTrailingSeparators) {
  NX::HZIP hz = Open({{.name = "top/mid/leaf/", .data = "", .external = NX::kAttrDirectory},
                      {.name = "notdir/sub/", .data = "", .external = 0},
                      {.name = "notdir/sub/file.txt", .data = "inside"}});
  ASSERT_NE(hz, nullptr);
  fs::path out = dir_ / "out";
  ASSERT_EQ(NX::SetUnzipBaseDir(hz, W(out.string() + "/").c_str()), NX::kZrOk);
  NX::ZIPENTRY ze;
  ASSERT_EQ(NX::GetZipItem(hz, 0, &ze), NX::kZrOk);
  EXPECT_EQ(NX::UnzipItem(hz, 0, ze.name), NX::kZrOk);
  EXPECT_TRUE(fs::is_directory(out / "top/mid/leaf"));
  EXPECT_EQ(NX::UnzipItemHandle(hz, 0, -1), NX::kZrOk) << "a folder through a handle does nothing";
  ASSERT_EQ(NX::GetZipItem(hz, 1, &ze), NX::kZrOk);
  EXPECT_EQ(NX::UnzipItem(hz, 1, ze.name), NX::kZrNoFile);
  EXPECT_TRUE(fs::is_directory(out / "notdir/sub"));
  ASSERT_EQ(NX::GetZipItem(hz, 2, &ze), NX::kZrOk);
  EXPECT_EQ(NX::UnzipItem(hz, 2, ze.name), NX::kZrOk);
  EXPECT_EQ(ReadAll(out / "notdir/sub/file.txt"), "inside");
  NX::CloseZipU(hz);
}

// Runs a program with an argument vector in folder; its exit status.
int RunIn(const fs::path& folder, std::vector<std::string> args) {
  pid_t pid = ::fork();
  if (pid == 0) {
    if (::chdir(folder.c_str()) != 0) _exit(126);
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    ::execvp(argv[0], argv.data());
    _exit(127);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string Repeated(const std::string& text, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += text;
  return out;
}

void ZipReaderTest::ZipWithPassword(const std::string& secret) {
  fs::path src = dir_ / "src";
  fs::create_directories(src);
  WriteAll(src / "s.txt", secret);
  WriteAll(src / "p.txt", secret);
  ASSERT_EQ(RunIn(src, {"zip", "-q", "-P", "right", "-9", "../a.zip", "s.txt"}), 0) << "zip is needed";
  ASSERT_EQ(RunIn(src, {"zip", "-q", "-P", "right", "-0", "../a.zip", "p.txt"}), 0);
}

TEST_F(ZipReaderTest, PasswordsAreCheckedOnTheEncryptionHeader) {
  const std::string secret = Repeated("the content behind a password ", 200);
  ASSERT_NO_FATAL_FAILURE(ZipWithPassword(secret));
  for (const char* password : {"wrong", static_cast<const char*>(nullptr)}) {
    NX::HZIP hz = NX::OpenZip(W(archive_.string()).c_str(), password);
    ASSERT_NE(hz, nullptr);
    ASSERT_EQ(NX::SetUnzipBaseDir(hz, W(dir_.path().string()).c_str()), NX::kZrOk);
    char block[64];
    EXPECT_EQ(NX::UnzipItem(hz, 0, block, sizeof block), NX::kZrPassword);
    EXPECT_EQ(NX::UnzipItem(hz, 0, u"s.txt"), NX::kZrPassword);
    EXPECT_EQ(NX::UnzipItem(hz, 1, u"p.txt"), NX::kZrPassword);
    NX::CloseZipU(hz);
    EXPECT_FALSE(fs::exists(dir_ / "s.txt"));
    EXPECT_FALSE(fs::exists(dir_ / "p.txt"));
  }
  NX::HZIP hz = NX::OpenZip(W(archive_.string()).c_str(), "right");
  ASSERT_NE(hz, nullptr);
  NX::ZIPENTRY ze;
  ASSERT_EQ(NX::GetZipItem(hz, 0, &ze), NX::kZrOk);
  EXPECT_LT(ze.comp_size, ze.unc_size) << "the first entry is deflated";
  fs::path out = dir_ / "pw";
  ASSERT_EQ(NX::SetUnzipBaseDir(hz, W(out.string()).c_str()), NX::kZrOk);
  EXPECT_EQ(NX::UnzipItem(hz, 0, u"s.txt"), NX::kZrOk);
  EXPECT_EQ(NX::UnzipItem(hz, 1, u"p.txt"), NX::kZrOk);
  NX::CloseZipU(hz);
  EXPECT_EQ(ReadAll(out / "s.txt"), secret);
  EXPECT_EQ(ReadAll(out / "p.txt"), secret);
}

// Whether password gets past the header byte of the index-th local entry,
// by the traditional cipher as the ZIP format's note gives it.
bool HeaderCheckPasses(const fs::path& archive, int index, const std::string& password) {
  const std::string bytes = ReadAll(archive);
  size_t at = 0;
  for (int i = 0; i <= index; ++i) {
    at = bytes.find(std::string("PK\x03\x04", 4), i == 0 ? 0 : at + 4);
    if (at == std::string::npos) return false;
  }
  auto u16 = [&](size_t o) { return static_cast<uint32_t>(static_cast<unsigned char>(bytes[o])) |
                                    static_cast<uint32_t>(static_cast<unsigned char>(bytes[o + 1])) << 8; };
  const uint32_t flags = u16(at + 6), time = u16(at + 10);
  const uint32_t crc = u16(at + 14) | u16(at + 16) << 16;
  const size_t header = at + 30 + u16(at + 26) + u16(at + 28);
  uint32_t table[256];
  for (uint32_t n = 0; n < 256; ++n) {
    uint32_t c = n;
    for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
    table[n] = c;
  }
  uint32_t keys[3] = {0x12345678u, 0x23456789u, 0x34567890u};
  auto update = [&](unsigned char c) {
    keys[0] = table[(keys[0] ^ c) & 0xFF] ^ (keys[0] >> 8);
    keys[1] = (keys[1] + (keys[0] & 0xFF)) * 134775813u + 1;
    keys[2] = table[(keys[2] ^ (keys[1] >> 24)) & 0xFF] ^ (keys[2] >> 8);
  };
  for (char c : password) update(static_cast<unsigned char>(c));
  unsigned char plain = 0;
  for (int i = 0; i < 12; ++i) {
    const uint32_t t = (keys[2] | 2) & 0xFFFF;
    plain = static_cast<unsigned char>(static_cast<unsigned char>(bytes[header + i]) ^ ((t * (t ^ 1)) >> 8));
    update(plain);
  }
  return plain == ((flags & 8) ? (time >> 8) & 0xFF : crc >> 24);
}

// The encryption header checks one byte, so about one wrong password in 256
// passes it; the data then fails its inflate or CRC, and that must still read
// as a wrong password, never as a damaged archive, nor leave a file behind.
TEST_F(ZipReaderTest, WrongPasswordsThatPassTheHeaderByteAreStillWrongPasswords) {
  ASSERT_NO_FATAL_FAILURE(ZipWithPassword(Repeated("the content behind a password ", 50)));
  int passed_header[2] = {0, 0};
  for (int i = 0; i < 4000 && (passed_header[0] < 2 || passed_header[1] < 2); ++i) {
    const std::string password = "wrong" + std::to_string(i);
    NX::HZIP hz = NX::OpenZip(W(archive_.string()).c_str(), password.c_str());
    ASSERT_NE(hz, nullptr);
    ASSERT_EQ(NX::SetUnzipBaseDir(hz, W(dir_.path().string()).c_str()), NX::kZrOk);
    for (int entry = 0; entry < 2; ++entry) {
      char block[4096];
      const uint32_t to_memory = NX::UnzipItem(hz, entry, block, sizeof block);
      const uint32_t to_file = NX::UnzipItem(hz, entry, entry == 0 ? u"s.txt" : u"p.txt");
      ASSERT_EQ(to_memory, NX::kZrPassword) << password << " entry " << entry;
      ASSERT_EQ(to_file, NX::kZrPassword) << password << " entry " << entry;
    }
    // Which passwords get past the header byte depends on the random
    // header: count them by decrypting the header as the format says.
    NX::CloseZipU(hz);
    for (int entry = 0; entry < 2; ++entry)
      if (HeaderCheckPasses(archive_, entry, password)) ++passed_header[entry];
  }
  EXPECT_GE(passed_header[0], 1) << "no wrong password got past the deflated entry's header";
  EXPECT_GE(passed_header[1], 1) << "no wrong password got past the stored entry's header";
  EXPECT_FALSE(fs::exists(dir_ / "s.txt"));
  EXPECT_FALSE(fs::exists(dir_ / "p.txt"));
}

// Flips one byte of the stored data "marker..." in the archive file.
void Corrupt(const fs::path& archive, const std::string& marker) {
  std::string bytes = ReadAll(archive);
  size_t at = bytes.find(marker);
  ASSERT_NE(at, std::string::npos);
  bytes[at + marker.size() / 2] ^= 0x20;
  WriteAll(archive, bytes);
}

TEST_F(ZipReaderTest, RecordsThatCannotBeTrusted) {
  // The local header of the second entry claims another method than the
  // central directory: a mismatch. A name that does not fit 259 bytes is
  // not cut down to another name.
  std::string long_name(300, 'n');
  WriteZip(archive_, {{.name = "a.txt", .data = "a", .method = 0},
                      {.name = "b.txt", .data = "b", .method = 0},
                      {.name = long_name, .data = "c", .method = 0}});
  std::string bytes = ReadAll(archive_);
  size_t second = bytes.find(std::string("PK\x03\x04", 4), 4);
  ASSERT_NE(second, std::string::npos);
  bytes[second + 8] = 8;  // compression method: deflate
  WriteAll(archive_, bytes);
  NX::HZIP hz = NX::OpenZip(W(archive_.string()).c_str(), nullptr);
  ASSERT_NE(hz, nullptr);
  NX::ZIPENTRY ze;
  EXPECT_EQ(NX::GetZipItem(hz, 0, &ze), NX::kZrOk);
  EXPECT_EQ(NX::GetZipItem(hz, 1, &ze), NX::kZrCorrupt);
  EXPECT_EQ(NX::GetZipItem(hz, 2, &ze), NX::kZrReadHeader);
  EXPECT_EQ(NX::UnzipItem(hz, 1, u"b.txt"), NX::kZrCorrupt);
  EXPECT_EQ(NX::FindZipItem(hz, W(long_name).c_str(), false, nullptr, nullptr), NX::kZrNotFound)
      << "names beyond 255 bytes are not searched";
  EXPECT_EQ(NX::GetZipItem(hz, 0, &ze), NX::kZrOk) << "the handle stays usable";
  NX::CloseZipU(hz);
  EXPECT_FALSE(NX::unZip(W(archive_.string()), W(dir_ / "out")));
}

TEST_F(ZipReaderTest, ACorruptEntryFailsAndLeavesNoFile) {
  std::string good = "good entry data";
  std::string bad = "stored data that will fail its CRC check";
  WriteZip(archive_, {{.name = "good.txt", .data = good, .method = 0},
                      {.name = "sub/bad.txt", .data = bad, .method = 0},
                      {.name = "later.txt", .data = "never reached"}});
  Corrupt(archive_, bad);
  fs::path out = dir_ / "out";
  fs::create_directories(out / "sub");
  WriteAll(out / "sub/bad.txt", "an earlier file of that name");
  EXPECT_FALSE(NX::unZip(W(archive_.string()), W(out.string())));
  EXPECT_EQ(ReadAll(out / "good.txt"), good);
  EXPECT_EQ(ReadAll(out / "sub/bad.txt"), "an earlier file of that name") << "the old file is not truncated";
  EXPECT_FALSE(fs::exists(out / "later.txt")) << "the run stops at the failing entry";
  size_t names = 0;
  for (const auto& e : fs::recursive_directory_iterator(out)) names += e.is_regular_file();
  EXPECT_EQ(names, 2u) << "no temporary file stays behind";

  NX::HZIP hz = NX::OpenZip(W(archive_.string()).c_str(), nullptr);
  ASSERT_NE(hz, nullptr);
  char block[128];
  EXPECT_EQ(NX::UnzipItem(hz, 1, block, sizeof block), NX::kZrFlate) << "the CRC is checked for memory reads too";
  NX::CloseZipU(hz);
}

TEST_F(ZipReaderTest, ACorruptDeflateStreamFails) {
  std::string data;
  for (int i = 0; i < 20000; ++i) data += std::to_string(i * 7919 % 10007) + ",";
  WriteZip(archive_, {{.name = "d.txt", .data = data}});
  std::string bytes = ReadAll(archive_);
  // Damage the middle of the compressed data (after the 30-byte local header and the name).
  for (size_t i = 0; i < 16; ++i) bytes[30 + 5 + bytes.size() / 4 + i] ^= 0x5A;
  WriteAll(archive_, bytes);
  fs::path out = dir_ / "out";
  EXPECT_FALSE(NX::unZip(W(archive_.string()), W(out.string())));
  EXPECT_FALSE(fs::exists(out / "d.txt"));
}

TEST_F(ZipReaderTest, HostileNamesAndPlantedLinksWriteNothingOutside) {
  fs::path out = dir_ / "out";
  fs::path outside = dir_ / "outside";
  fs::create_directories(out);
  fs::create_directories(outside);
  WriteAll(outside / "target.txt", "keep me");
  fs::create_directory_symlink(outside, out / "linkdir");
  fs::create_symlink(outside / "target.txt", out / "link.txt");
  fs::create_hard_link(outside / "target.txt", out / "hard.txt");

  // Cleaned names stay inside; names with empty or "." components, or that
  // reach through a link, fail one by one.
  struct Case {
    std::string name;
    bool ok;
    std::string lands;  // where an accepted entry is written, under out
  } cases[] = {
      {"../../escape1.txt", true, "escape1.txt"},
      {"/abs/escape2.txt", true, "abs/escape2.txt"},
      {"a/../../../escape3.txt", true, "escape3.txt"},
      {"linkdir/escape4.txt", false, ""},
      {"linkdir/../escape5.txt", true, "escape5.txt"},
      {"a/./b.txt", false, ""},
      {"a//b.txt", false, ""},
      {"link.txt", true, "link.txt"},
      {"hard.txt", true, "hard.txt"},
  };
  for (const Case& c : cases) {
    fs::path archive = dir_ / "h.zip";
    WriteZip(archive, {{.name = c.name, .data = "evil " + c.name}});
    EXPECT_EQ(NX::unZip(W(archive.string()), W(out.string())), c.ok) << c.name;
    if (c.ok) {
      EXPECT_EQ(ReadAll(out / c.lands), "evil " + c.name) << c.name;
    }
  }
  EXPECT_EQ(ReadAll(outside / "target.txt"), "keep me");
  EXPECT_EQ(std::distance(fs::directory_iterator(outside), fs::directory_iterator()), 1);
  EXPECT_FALSE(fs::is_symlink(out / "link.txt")) << "the link was replaced, not followed";
  EXPECT_FALSE(fs::exists(dir_ / "escape1.txt"));
  EXPECT_FALSE(fs::exists("/abs/escape2.txt"));

  // A caller's own relative name is held to the same rules.
  fs::path archive = dir_ / "h.zip";
  WriteZip(archive, {{.name = "x.txt", .data = "x"}});
  NX::HZIP hz = NX::OpenZip(W(archive.string()).c_str(), nullptr);
  ASSERT_NE(hz, nullptr);
  ASSERT_EQ(NX::SetUnzipBaseDir(hz, W(out.string()).c_str()), NX::kZrOk);
  EXPECT_EQ(NX::UnzipItem(hz, 0, u"../sneaky.txt"), NX::kZrNoFile);
  EXPECT_EQ(NX::UnzipItem(hz, 0, u"linkdir/sneaky.txt"), NX::kZrNoFile);
  NX::CloseZipU(hz);
  EXPECT_FALSE(fs::exists(dir_ / "sneaky.txt"));
  EXPECT_FALSE(fs::exists(outside / "sneaky.txt"));
}

// Peak resident memory of a child that extracts the archive, beyond what it
// inherited: the peak is reset in the child before the work starts.
long ChildPeakKiB(const fs::path& archive, const fs::path& out) {
  int pipe_fds[2];
  if (::pipe(pipe_fds) != 0) return -1;
  pid_t pid = ::fork();
  if (pid == 0) {
    ::close(pipe_fds[0]);
    int clear = ::open("/proc/self/clear_refs", O_WRONLY);
    bool reset = clear >= 0 && ::write(clear, "5", 1) == 1;
    if (clear >= 0) ::close(clear);
    long before = 0, peak = -1;
    auto hwm = [] {
      std::string status = ReadAll("/proc/self/status");
      size_t at = status.find("VmHWM:");
      return at == std::string::npos ? -1L : std::strtol(status.c_str() + at + 6, nullptr, 10);
    };
    before = hwm();
    bool ok = reset && NX::unZip(W(archive.string()), W(out.string()));
    peak = ok ? hwm() - before : -1;
    if (::write(pipe_fds[1], &peak, sizeof peak) != sizeof peak) _exit(2);
    _exit(0);
  }
  ::close(pipe_fds[1]);
  long peak = -1;
  if (::read(pipe_fds[0], &peak, sizeof peak) != sizeof peak) peak = -1;
  ::close(pipe_fds[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  return peak;
}

TEST_F(ZipReaderTest, ExtractingTwoHundredMegabytesStaysUnderThirtyTwoMegabytes) {
  // One 200 MiB entry written in 1 MiB pieces of varied, compressible text.
  constexpr size_t kPiece = 1 << 20, kPieces = 200;
  zipFile zf = zipOpen64(archive_.c_str(), APPEND_STATUS_CREATE);
  ASSERT_NE(zf, nullptr);
  zip_fileinfo info{};
  ASSERT_EQ(zipOpenNewFileInZip64(zf, "big.bin", &info, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED, 1, 1), ZIP_OK);
  std::string piece(kPiece, '\0');
  for (size_t p = 0; p < kPieces; ++p) {
    for (size_t i = 0; i < kPiece; ++i) piece[i] = static_cast<char>('a' + (i * 31 + p) % 23);
    ASSERT_EQ(zipWriteInFileInZip(zf, piece.data(), kPiece), ZIP_OK);
  }
  ASSERT_EQ(zipCloseFileInZip(zf), ZIP_OK);
  ASSERT_EQ(zipClose(zf, nullptr), ZIP_OK);

  fs::path out = dir_ / "big";
  long peak = ChildPeakKiB(archive_, out);
  ASSERT_GE(peak, 0) << "the extraction failed";
  EXPECT_LT(peak, 32 * 1024) << "peak growth in KiB";
  EXPECT_EQ(fs::file_size(out / "big.bin"), kPiece * kPieces);
  RecordProperty("peak_growth_kib", std::to_string(peak));
  std::printf("extraction of %zu MiB: peak resident growth %ld KiB\n", kPieces, peak);
}

}  // namespace
