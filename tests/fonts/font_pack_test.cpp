/*
 * Checks how external fonts are collected from two sources: a plain folder, scanned by file
 * suffix, and a pack directory, whose fonts.manifest lists each font with digests, licence, origin
 * and version. The fixture builds a real pack on disk, and the tests write a manifest or extra
 * files into it before they load. Errors are compared by code and by full message, so a change of
 * wording in the loader breaks these tests. Path rules are tested directly on the resolver and
 * again through manifest entries. The fixture computes licence digests with Sha256Hex itself,
 * which the last test pins to a known value.
 */
#include "fonts/font_pack.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>

#include "fonts/sha256.h"

namespace nxpdf::fonts {
namespace {

namespace fs = std::filesystem;

// GoogleTest makes a new fixture object for each test, so each one has its own temporary directory
// and may change the pack freely.
class FontPackTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the final name over the X characters in place, so the pattern must be a
    // mutable string, and afterwards it holds the real path.
    std::string pattern = (fs::temp_directory_path() / "nxpdf-font-pack-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    // The resolver follows symlinks, and the temporary directory may itself lie behind one.
    // Without the canonical form, the paths expected below could differ from the resolved ones.
    root_ = fs::canonical(pattern);
    pack_ = root_ / "pack";
    fs::create_directories(pack_ / "fonts");
    Write(pack_ / "fonts" / "a.ttf", "font a");
    Write(pack_ / "fonts" / "b.otf", "font b");
    Write(pack_ / "LICENSE.txt", "licence text");
    // Exists beside the pack, so that the cases reaching for it are refused by the path rules and
    // not because the file is missing.
    Write(root_ / "outside.ttf", "outside");
    license_digest_ = Digest("licence text");
  }
  void TearDown() override { fs::remove_all(root_); }

  // Binary mode keeps "\r\n" and NUL bytes as given. The temporary stream closes at the end of the
  // statement, so the text is on disk before a load, and a second call replaces the old content.
  static void Write(const fs::path& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
  }
  static std::string Digest(const std::string& text) {
    return Sha256Hex(std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size())).value();
  }
  // One valid line of seven tab-separated fields: tag, font path, font digest, licence path,
  // licence digest, origin, version. The font digest is 64 times "a", not that of the file:
  // loading checks its form and hands it on as expected_sha256. An empty license_digest stands for
  // that of LICENSE.txt, so another licence file needs its own.
  std::string Entry(const std::string& font, const std::string& license = "LICENSE.txt",
                    const std::string& license_digest = "") const {
    return "font\t" + font + "\t" + std::string(64, 'a') + "\t" + license + "\t" +
           (license_digest.empty() ? license_digest_ : license_digest) + "\thttps://example.org/fonts\t1.0\n";
  }
  void Manifest(const std::string& text) { Write(pack_ / "fonts.manifest", text); }
  core::Result<std::vector<ExternalFontFile>> Load(const std::string& folder = "") {
    return LoadFontPackManifest(folder, pack_.string());
  }
  // The assertion leaves this helper before code() is read from a result that holds a value, but
  // the calling test goes on with its next case.
  void ExpectError(const core::Result<std::vector<ExternalFontFile>>& r, core::ErrorCode code, const std::string& message) {
    ASSERT_FALSE(r.has_value()) << message;
    EXPECT_EQ(r.code(), code) << message;
    EXPECT_EQ(r.message(), message);
  }

  fs::path root_, pack_;
  std::string license_digest_;
};

TEST_F(FontPackTest, FontFolderListsTrueTypeAndOpenTypeFilesOnly) {
  const fs::path folder = root_ / "folder";
  // One call makes the folder and, inside it, a directory named like a font, which the scan must
  // skip.
  fs::create_directories(folder / "e.ttf");
  for (const char* name : {"A.TTF", "b.otf", "c.ttc", "d.ttf.bak"}) Write(folder / name, "x");
  auto list = LoadFontPackManifest(folder.string(), "");
  ASSERT_TRUE(list.has_value()) << list.message();
  ASSERT_EQ(list->size(), 2u);
  // The suffix matches in either case, and the list has a fixed order, though directory iteration
  // promises none.
  EXPECT_EQ((*list)[0].path, folder / "A.TTF");
  EXPECT_EQ((*list)[1].path, folder / "b.otf");
  EXPECT_FALSE((*list)[0].from_pack);
  EXPECT_TRUE((*list)[0].expected_sha256.empty());
  EXPECT_TRUE(LoadFontPackManifest("", "")->empty());
}

TEST_F(FontPackTest, FontLimitCountsFolderAndPack) {
  const fs::path folder = root_ / "many";
  fs::create_directories(folder);
  // Files f0 to f127 fill the limit of 128 exactly, which still loads; one pack font on top makes
  // 129 and fails.
  for (int i = 0; i < 128; ++i) Write(folder / std::string("f").append(std::to_string(i)).append(".ttf"), "x");
  ASSERT_TRUE(LoadFontPackManifest(folder.string(), "").has_value());
  Manifest("NXPDF-FONT-PACK\t1\n" + Entry("fonts/a.ttf"));
  ExpectError(Load(folder.string()), core::LimitExceeded, "Too many external fonts (maximum 128)");
  Write(folder / "f128.ttf", "x");
  ExpectError(LoadFontPackManifest(folder.string(), ""), core::LimitExceeded, "Too many external fonts (maximum 128)");
}

TEST_F(FontPackTest, ReadsManifestEntries) {
  // Covers what the reader tolerates: a CRLF line end, blank lines, and a "./" prefix that is gone
  // from the resulting path.
  Manifest("NXPDF-FONT-PACK\t1\r\n\n" + Entry("fonts/a.ttf") + Entry("./fonts/b.otf") + "\n");
  auto list = Load();
  ASSERT_TRUE(list.has_value()) << list.message();
  ASSERT_EQ(list->size(), 2u);
  EXPECT_EQ((*list)[0].path, pack_ / "fonts" / "a.ttf");
  EXPECT_EQ((*list)[1].path, pack_ / "fonts" / "b.otf");
  EXPECT_EQ((*list)[0].expected_sha256, std::string(64, 'a'));
  EXPECT_TRUE((*list)[1].from_pack);
}

TEST_F(FontPackTest, RefusesBadManifests) {
  const std::string header = "NXPDF-FONT-PACK\t1\n";
  const std::string invalid = "Invalid font-pack entry (path, SHA-256, license, origin and version required)";
  // Each string below starts as a valid entry and has one field spoiled, so the refusal can only
  // come from that field.
  std::string upper = Entry("fonts/a.ttf");
  upper.replace(upper.find(std::string(64, 'a')), 64, std::string(64, 'A'));
  std::string ftp = Entry("fonts/a.ttf");
  ftp.replace(ftp.find("https://example.org/fonts"), 25, "ftp://example.org/fonts");
  std::string bare = Entry("fonts/a.ttf");
  bare.replace(bare.find("https://example.org/fonts"), 25, "https://");
  std::string no_version = Entry("fonts/a.ttf");
  no_version.replace(no_version.find("\t1.0\n"), 5, "\t\n");
  std::string eighth = Entry("fonts/a.ttf");
  eighth.replace(eighth.find("\t1.0\n"), 5, "\t1.0\textra\n");
  std::string nul = Entry("fonts/a.ttf");
  // The literal is split because "\00" would be read as a single octal escape; the explicit length
  // 3 keeps the NUL inside the string.
  nul.replace(nul.find("1.0"), 3, std::string("1\0" "0", 3));
  struct Case {
    std::string manifest;
    core::ErrorCode code;
    std::string message;
  };
  // Paths are compared after they are resolved, so "fonts//a.ttf" duplicates "fonts/a.ttf". A ".."
  // is refused even where the path would end inside the pack.
  const Case cases[] = {
      {"", core::InvalidArgument, "Unsupported font-pack manifest version"},
      {"NXPDF-FONT-PACK\t2\n" + Entry("fonts/a.ttf"), core::InvalidArgument, "Unsupported font-pack manifest version"},
      {header + upper, core::InvalidArgument, invalid},
      {header + ftp, core::InvalidArgument, invalid},
      {header + bare, core::InvalidArgument, invalid},
      {header + no_version, core::InvalidArgument, invalid},
      {header + eighth, core::InvalidArgument, invalid},
      {header + nul, core::InvalidArgument, invalid},
      {header + "\n\n", core::InvalidArgument, "Font pack contains no fonts"},
      {header + Entry("fonts/a.ttf") + Entry("fonts/../fonts/a.ttf"), core::InvalidArgument, "Font-pack path traversal"},
      {header + Entry("fonts/a.ttf") + Entry("fonts//a.ttf"), core::InvalidArgument, "Duplicate font-pack entry"},
      {header + Entry("fonts/a.ttf", "LICENSE.txt", std::string(64, 'b')), core::InvalidArgument,
       "Font-pack license checksum mismatch: LICENSE.txt"},
      {header + Entry("fonts/missing.ttf"), core::Io, "Font-pack resource is missing: fonts/missing.ttf"},
      {header + Entry("fonts/a.ttf", "NOPE.txt"), core::Io, "Font-pack resource is missing: NOPE.txt"},
  };
  for (const Case& c : cases) {
    Manifest(c.manifest);
    ExpectError(Load(), c.code, c.message);
  }
  // Two fonts may share one licence.
  Manifest(header + Entry("fonts/a.ttf") + Entry("fonts/b.otf"));
  EXPECT_TRUE(Load().has_value());
  // An empty licence fails even with the digest of no bytes.
  Write(pack_ / "EMPTY.txt", "");
  Manifest(header + Entry("fonts/a.ttf", "EMPTY.txt", Digest("")));
  ExpectError(Load(), core::InvalidArgument, "Font-pack license checksum mismatch: EMPTY.txt");
  // A manifest above 128 KiB fails with the reader's limit error.
  Manifest(header + std::string(131072, '\n'));
  // The 18-byte header and 131072 newlines make 131090 bytes. Blank lines alone would report a
  // pack without fonts, so the size limit has to act before the lines are parsed.
  ExpectError(Load(), core::LimitExceeded, "PDF input exceeds the configured memory limit");
}

TEST_F(FontPackTest, PathRulesRefuseEverythingOutsideThePack) {
  // Containment is judged by a link's target: link.ttf lies in the pack but leads out and is
  // refused, while inner.ttf leads to a font inside and resolves to it.
  ASSERT_EQ(symlink((root_ / "outside.ttf").c_str(), (pack_ / "link.ttf").c_str()), 0);
  ASSERT_EQ(symlink((pack_ / "fonts" / "a.ttf").c_str(), (pack_ / "inner.ttf").c_str()), 0);
  struct Case {
    std::string path;
    core::ErrorCode code;
    std::string message;
  };
  // Malformed paths are refused first, then any "..", then whatever resolves outside the pack.
  // Backslashes count as separators on this platform too. Absolute paths fail even when they name
  // a font in the pack, and so do directories such as "fonts"; only a well-formed path to nothing
  // is an Io error.
  const Case cases[] = {
      {"", core::InvalidArgument, "Invalid font-pack path"},
      {"C:fonts/a.ttf", core::InvalidArgument, "Invalid font-pack path"},
      {"C:\\fonts\\a.ttf", core::InvalidArgument, "Invalid font-pack path"},
      {"\\\\server\\share\\a.ttf", core::InvalidArgument, "Invalid font-pack path"},
      {"//server/share/a.ttf", core::InvalidArgument, "Invalid font-pack path"},
      {"fonts/a.ttf:stream", core::InvalidArgument, "Invalid font-pack path"},
      {std::string("fonts/a\0.ttf", 12), core::InvalidArgument, "Invalid font-pack path"},
      {"fonts/\xFF.ttf", core::InvalidArgument, "Invalid font-pack path"},
      {"../outside.ttf", core::InvalidArgument, "Font-pack path traversal"},
      {"fonts/../../outside.ttf", core::InvalidArgument, "Font-pack path traversal"},
      {"..\\outside.ttf", core::InvalidArgument, "Font-pack path traversal"},
      {(root_ / "outside.ttf").string(), core::InvalidArgument, "Font-pack resource escapes its directory"},
      {(pack_ / "fonts" / "a.ttf").string(), core::InvalidArgument, "Font-pack resource escapes its directory"},
      {"\\fonts\\a.ttf", core::InvalidArgument, "Font-pack resource escapes its directory"},
      {"link.ttf", core::InvalidArgument, "Font-pack resource escapes its directory"},
      {".", core::InvalidArgument, "Font-pack resource escapes its directory"},
      {"fonts", core::InvalidArgument, "Font-pack resource escapes its directory"},
      {"fonts/nothing.ttf", core::Io, "Font-pack resource is missing: fonts/nothing.ttf"},
  };
  for (const Case& c : cases) {
    auto r = ResolveFontPackPath(pack_, c.path);
    ASSERT_FALSE(r.has_value()) << c.path;
    EXPECT_EQ(r.code(), c.code) << c.path;
    EXPECT_EQ(r.message(), c.message) << c.path;
  }
  // Four spellings of one file must give the same path, since duplicate entries are found by
  // comparing results.
  for (const char* good : {"fonts/a.ttf", "./fonts/a.ttf", "fonts\\a.ttf", "inner.ttf"}) {
    auto r = ResolveFontPackPath(pack_, good);
    ASSERT_TRUE(r.has_value()) << good << ": " << r.message();
    EXPECT_EQ(*r, pack_ / "fonts" / "a.ttf");
  }
}

TEST(Sha256HexTest, DigestsAndHexForm) {
  // No input is a success with a digest, so the refusal of an empty licence has to come from the
  // loader.
  auto empty = Sha256Hex({});
  ASSERT_TRUE(empty.has_value());
  EXPECT_EQ(*empty, "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  EXPECT_TRUE(IsLowerHexSha256(*empty));
  // The form check wants exactly 64 lower-case hex digits: one too few, a letter past "f" and
  // upper case each fail.
  EXPECT_FALSE(IsLowerHexSha256(std::string(63, 'a')));
  EXPECT_FALSE(IsLowerHexSha256(std::string(64, 'g')));
  EXPECT_FALSE(IsLowerHexSha256(std::string(64, 'A')));
}

}  // namespace
}  // namespace nxpdf::fonts
