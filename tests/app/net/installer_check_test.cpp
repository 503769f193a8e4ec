#include <gtest/gtest.h>

#include <fcntl.h>

#include <stdexcept>

#include "net/installer_check.h"
#include "net_fixture.h"
#include "platform/files.h"

namespace nxdesk::test {
namespace {

using pdf::update::InstallerTrust;
using pdf::update::UpdateManifest;
using pdf::update::VerifyInstaller;

class InstallerCheckTest : public ::testing::Test {
 protected:
  const std::string origin = "https://update.example.com";

  // Builds the file, signs it with the given signer (none: unsigned) and
  // returns the path.
  std::filesystem::path Make(const std::string& name, const PeLayout& layout,
                             const std::filesystem::path* cert = nullptr,
                             const std::filesystem::path* key = nullptr) {
    auto plain = folder / (name + ".plain.exe");
    auto out = folder / (name + ".exe");
    WriteFile(plain, BuildPe(layout));
    if (cert == nullptr) {
      std::filesystem::copy_file(plain, out);
    } else {
      EXPECT_TRUE(SignPe(plain, out, *cert, *key)) << name;
    }
    return out;
  }

  UpdateManifest ManifestOf(const std::filesystem::path& file, const std::string& version = "1.0.23.0") {
    return {version, origin + "/NXPdf.exe", Sha256SumOf(file), ""};
  }

  InstallerTrust Trust() { return {origin, ReadFile(pki.publisher_cert)}; }

  bool Verifies(const UpdateManifest& manifest, const std::filesystem::path& file,
                const InstallerTrust& trust) {
    try {
      VerifyInstaller(manifest, file, trust);
      return true;
    } catch (const std::runtime_error& error) {
      EXPECT_STREQ(error.what(), "Update download or verification failed");
      return false;
    }
  }

  ScratchFolder folder;
  TestPki pki{folder.path()};
};

TEST_F(InstallerCheckTest, DigestMatchesSha256Sum) {
  auto file = folder / "data.bin";
  std::string data(200000, '\0');
  for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<char>(i * 7);
  WriteFile(file, data);
  EXPECT_EQ(pdf::update::ComputeFileSha256Hex(file), Sha256SumOf(file));
  WriteFile(file, "");
  EXPECT_EQ(pdf::update::ComputeFileSha256Hex(file),
            "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  EXPECT_THROW(pdf::update::ComputeFileSha256Hex(folder / "missing"), std::runtime_error);
}

TEST_F(InstallerCheckTest, ReadsTheVersionResourceOfThePeFile) {
  PeLayout layout;
  layout.version[0] = 3;
  layout.version[1] = 65535;
  layout.version[2] = 0;
  layout.version[3] = 12;
  auto file = Make("v", layout);
  sys::UniqueFd fd(::open(file.c_str(), O_RDONLY));
  auto facts = pdf::update::ReadPeFacts(fd.get());
  ASSERT_TRUE(facts);
  ASSERT_TRUE(facts->file_version);
  EXPECT_EQ(*facts->file_version, (pdf::update::Version{3, 65535, 0, 12}));
  EXPECT_TRUE(facts->certificate.empty());
  EXPECT_EQ(facts->sha256_hex, Sha256SumOf(file));

  PeLayout bad_signature;
  bad_signature.fixed_signature = 0xFEEF04BC;
  PeLayout no_version;
  no_version.with_version = false;
  for (auto* s : {&bad_signature, &no_version}) {
    auto other = Make(s == &no_version ? "none" : "sig", *s);
    sys::UniqueFd other_fd(::open(other.c_str(), O_RDONLY));
    auto other_facts = pdf::update::ReadPeFacts(other_fd.get());
    ASSERT_TRUE(other_facts);
    EXPECT_FALSE(other_facts->file_version);
  }
  auto text = folder / "text.exe";
  WriteFile(text, "MZ but nothing else");
  sys::UniqueFd text_fd(::open(text.c_str(), O_RDONLY));
  EXPECT_FALSE(pdf::update::ReadPeFacts(text_fd.get()));
}

TEST_F(InstallerCheckTest, OnlyThePinnedPublishersSignaturePasses) {
  PeLayout layout;
  auto good = Make("good", layout, &pki.publisher_cert, &pki.publisher_key);
  auto unsigned_file = Make("unsigned", layout);
  auto foreign = Make("foreign", layout, &pki.stranger_cert, &pki.stranger_key);
  // One byte of the signed content changed after signing (in the filler
  // inside the section): the announced digest follows the change, the
  // signature does not.
  PeLayout filled;
  filled.filler = 64;
  auto altered = Make("altered", filled, &pki.publisher_cert, &pki.publisher_key);
  std::string bytes = ReadFile(altered);
  bytes[0x200 + 0x58 + 92 + 10] ^= 1;
  WriteFile(altered, bytes);
  // A signature table copied from a good file onto another build.
  PeLayout other_build;
  other_build.filler = 3;
  auto transplanted = Make("transplanted", other_build);
  {
    std::string target = ReadFile(transplanted);
    std::string source = ReadFile(good);
    std::string plain = ReadFile(folder / "good.plain.exe");
    // osslsigncode appends the table at the end; copy it and its directory entry.
    std::size_t table = plain.size() + ((8 - plain.size() % 8) % 8);
    std::string tail = source.substr(table);
    std::size_t pad = (8 - target.size() % 8) % 8;
    std::uint32_t offset = static_cast<std::uint32_t>(target.size() + pad);
    target.append(pad, '\0');
    target += tail;
    std::size_t entry = 0x44 + 20 + 112 + 8 * 4;
    for (int i = 0; i < 4; ++i) target[entry + i] = static_cast<char>((offset >> (8 * i)) & 0xFF);
    std::uint32_t size = static_cast<std::uint32_t>(tail.size());
    for (int i = 0; i < 4; ++i) target[entry + 4 + i] = static_cast<char>((size >> (8 * i)) & 0xFF);
    WriteFile(transplanted, target);
  }

  EXPECT_TRUE(Verifies(ManifestOf(good), good, Trust()));
  EXPECT_FALSE(Verifies(ManifestOf(unsigned_file), unsigned_file, Trust()));
  EXPECT_FALSE(Verifies(ManifestOf(foreign), foreign, Trust()));
  EXPECT_FALSE(Verifies(ManifestOf(altered), altered, Trust()));
  EXPECT_FALSE(Verifies(ManifestOf(transplanted), transplanted, Trust()));
  // osslsigncode agrees that the altered file's signature is broken.
  EXPECT_NE(RunTool({"osslsigncode", "verify", "-CAfile", pki.publisher_cert.string(), "-in",
                     altered.string()}),
            0);
  // No certificate built in: nothing is trusted, not even the good file.
  EXPECT_FALSE(Verifies(ManifestOf(good), good, {origin, ""}));
  // The stranger pinned instead: the publisher's file is refused, the
  // stranger's passes.
  InstallerTrust stranger{origin, ReadFile(pki.stranger_cert)};
  EXPECT_FALSE(Verifies(ManifestOf(good), good, stranger));
  EXPECT_TRUE(Verifies(ManifestOf(foreign), foreign, stranger));
}

TEST_F(InstallerCheckTest, DigestVersionAndAddressMustMatchTheManifest) {
  PeLayout layout;
  auto good = Make("good", layout, &pki.publisher_cert, &pki.publisher_key);
  UpdateManifest manifest = ManifestOf(good);
  EXPECT_TRUE(Verifies(manifest, good, Trust()));

  UpdateManifest wrong_hash = manifest;
  wrong_hash.hash[0] = wrong_hash.hash[0] == '0' ? '1' : '0';
  UpdateManifest short_hash = manifest;
  short_hash.hash.pop_back();
  UpdateManifest wrong_version = manifest;
  wrong_version.latestVersion = "1.0.23.1";
  UpdateManifest shorter_version = manifest;
  shorter_version.latestVersion = "1.0.23";  // the same version written shorter
  UpdateManifest other_host = manifest;
  other_host.downloadUrl = "https://evil.example.com/NXPdf.exe";
  EXPECT_FALSE(Verifies(wrong_hash, good, Trust()));
  EXPECT_FALSE(Verifies(short_hash, good, Trust()));
  EXPECT_FALSE(Verifies(wrong_version, good, Trust()));
  EXPECT_TRUE(Verifies(shorter_version, good, Trust()));
  EXPECT_FALSE(Verifies(other_host, good, Trust()));
  EXPECT_FALSE(Verifies(manifest, folder / "missing.exe", Trust()));

  PeLayout no_version;
  no_version.with_version = false;
  auto versionless = Make("versionless", no_version, &pki.publisher_cert, &pki.publisher_key);
  EXPECT_FALSE(Verifies(ManifestOf(versionless), versionless, Trust()));
}

}  // namespace
}  // namespace nxdesk::test
