/*
 * Tests how password-protected PDFs are opened, from key derivation up to the exported conversion
 * functions. The fixture class has qpdf encrypt one small plain document in many ways, loads the
 * results into a shared map once for the suite, and skips its tests when there are none. Tests
 * then open copies from that map and read known text back, or edit an encryption dictionary and
 * pass it straight to OpenStandardHandler. The dictionary and password tests need no files, and
 * the last test compares a file named by the environment with qpdf's own output.
 */
#include "pdf/standard_security.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "nxpdf.h"
#include "pdf/crypto.h"
#include "base/digest.h"
#include "pdf/document.h"
#include "pdf/encryption.h"
#include "support/fixture_directory.h"
#include "support/pdf_objects.h"
#include "support/pdf_writer.h"

namespace {

using namespace nxpdf::pdf;
using Bytes = std::vector<std::uint8_t>;
namespace fs = std::filesystem;

using nxpdf::test::ToBytes;
constexpr auto Parse = [](const std::string& text) { return nxpdf::test::ParsePdfObject(text); };

constexpr char kTitle[] = "Secret title";
constexpr char kContent[] = "BT /F1 12 Tf (Secret text) Tj ET";
constexpr char kMetadata[] = "<x:xmpmeta>plain metadata</x:xmpmeta>";
constexpr char kUser[] = "usr";
constexpr char kOwner[] = "own";
// Longer than the 127 bytes that count, so one constant serves both as an over-long password and,
// through substr, as the exact password of the r6-long file.
const std::string kLongPassword(200, 'p');

// One file encrypted by qpdf.
struct Fixture {
  // Also the file stem on disk and the key in files_, so it must be unique across both tables; a
  // repeated name would overwrite the earlier file.
  const char* name;
  std::string user;
  std::string owner;
  const char* arguments;  // after the key length
  std::uint32_t revision;
  // The value expected in the opened settings, so it must be false exactly where arguments
  // contains --cleartext-metadata.
  bool encrypt_metadata;
};

const Fixture kFixtures[] = {
    {"r2", kUser, kOwner, "40", 2, true},
    {"r3", kUser, kOwner, "128 --use-aes=n", 3, true},
    {"r4-rc4", kUser, kOwner, "128 --force-V4 --use-aes=n", 4, true},
    {"r4-aes", kUser, kOwner, "128 --use-aes=y", 4, true},
    {"r4-aes-clear-metadata", kUser, kOwner, "128 --use-aes=y --cleartext-metadata", 4, false},
    {"r5", kUser, kOwner, "256 --force-R5", 5, true},
    {"r6", kUser, kOwner, "256", 6, true},
    {"r6-clear-metadata", kUser, kOwner, "256 --cleartext-metadata", 6, false},
};

// Files for the other cases: restricted permissions, empty passwords,
// non-ASCII and over-long passwords.
const Fixture kSpecial[] = {
    {"r3-no-extract", kUser, kOwner, "128 --use-aes=n --extract=n", 3, true},
    {"r6-no-extract", kUser, kOwner, "256 --extract=n", 6, true},
    {"r4-empty-user-no-extract", "", kOwner, "128 --use-aes=y --extract=n", 4, true},
    {"r3-empty-user", "", kOwner, "128 --use-aes=n", 3, true},
    {"r6-empty-both", "", "", "256", 6, true},
    {"r3-latin1", "caf\xC3\xA9", kOwner, "128 --use-aes=n", 3, true},
    {"r6-long", kLongPassword.substr(0, 127), kOwner, "256", 6, true},
};

// Shares one set of encrypted files among the tests that use it. The files are read once, and a
// test that needs a changed dictionary edits a copy, so the order of tests does not matter.
class StandardSecurityFiles : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // BuildFiles is handed over as a callback. If no directory comes back, files_ stays empty, and
    // that is the state SetUp looks for.
    const auto directory = nxpdf::test::FixtureDirectory(NXPDF_TEST_DATA_DIR, "standard_security", BuildFiles);
    if (!directory) return;
    directory_ = *directory;
    for (const Fixture& f : kFixtures) files_[f.name] = ReadFile(directory_ / (std::string(f.name) + ".pdf"));
    for (const Fixture& f : kSpecial) files_[f.name] = ReadFile(directory_ / (std::string(f.name) + ".pdf"));
  }

  // Returns false at the first step that fails, so a true result means qpdf accepted every fixture
  // in both tables.
  static bool BuildFiles(const fs::path& directory) {
    if (!nxpdf::test::RunQuietly("qpdf --version")) return false;
    const fs::path plain = directory / "plain.pdf";
    nxpdf::test::PdfWriter w;
    w.Object(1, "<< /Type /Catalog /Pages 2 0 R /Metadata 5 0 R >>");
    w.Object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    w.Object(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R >>");
    w.Stream(4, "", kContent, true);
    w.Stream(5, "/Type /Metadata /Subtype /XML", kMetadata);
    w.Object(6, std::string("<< /Title (") + kTitle + ") >>");
    nxpdf::test::SectionOptions options;
    // The identifier is fixed because the key for revisions 2 to 4 is derived from its first
    // string as well as from the password. The revision 4 test reads it back from the trailer.
    options.trailer_extra = "/Info 6 0 R /ID [<00112233445566778899AABBCCDDEEFF> <00112233445566778899AABBCCDDEEFF>]";
    w.EndRevision(options);
    // The stream is a temporary, destroyed at the end of this statement. That flushes and closes
    // the file before qpdf is started on it; a named stream would need an explicit close.
    std::ofstream(plain, std::ios::binary) << w.Text();
    auto make = [&](const Fixture& f) {
      const fs::path out = directory / (std::string(f.name) + ".pdf");
      // Every argument is a constant of this file; the passwords are quoted
      // for the shell and hold no quote themselves. qpdf exits with 3 when
      // it only warned.
      return nxpdf::test::RunQuietly("qpdf --allow-weak-crypto --encrypt '" + f.user + "' '" + f.owner + "' " +
                                         f.arguments + " -- '" + plain.string() + "' '" + out.string() + "'",
                                     3);
    };
    for (const Fixture& f : kFixtures) {
      if (!make(f)) return false;
    }
    for (const Fixture& f : kSpecial) {
      if (!make(f)) return false;
    }
    return true;
  }

  // A skip raised in SetUp keeps the test body from running, so the bodies can rely on files_
  // being filled.
  void SetUp() override {
    if (files_.empty()) GTEST_SKIP() << "qpdf is not available";
  }

  static Bytes ReadFile(const fs::path& path) { return nxpdf::test::ReadFileBytes(path); }

  static nxpdf::core::Result<Document> Open(const std::string& name, std::string_view password) {
    const auto found = files_.find(name);
    EXPECT_NE(found, files_.end()) << name;
    // The bytes are copied because OpenDocument is given them by move and later tests need the
    // same entry. An unknown name is recorded as a failure above and goes on with empty bytes,
    // since the ASSERT macros cannot be used in a function that returns a value.
    Bytes file = found != files_.end() ? found->second : Bytes();
    return OpenDocument(std::move(file), 64u << 20, ToBytes(password), {}, {}, nullptr);
  }

  // Reads the title, the page content and the metadata stream back.
  static void ExpectReadable(Document& document, const std::string& label) {
    // The ASSERT macros return from this helper only, not from the calling test, so a loop over
    // fixtures goes on to its next file. The label is what identifies the failing one.
    const Object& trailer = document.trailer();
    const PdfDictionary* trailer_dict = AsPdfDictionary(&trailer);
    ASSERT_NE(trailer_dict, nullptr) << label;
    auto info = document.ExpectDictionary(FindPdfDictionaryValue(*trailer_dict, "Info"));
    ASSERT_TRUE(info) << label << ": " << info.message();
    // The title covers decryption of strings, while the page content and the metadata below cover
    // streams. In a revision 4 or later file these can use different crypt filters, so one passing
    // does not prove the other.
    const PdfBytes* title = AsPdfString(FindPdfDictionaryValue(**info, "Title"));
    ASSERT_NE(title, nullptr) << label;
    EXPECT_EQ(std::string(title->begin(), title->end()), kTitle) << label;

    auto catalog = document.ExpectDictionary(FindPdfDictionaryValue(*trailer_dict, "Root"));
    ASSERT_TRUE(catalog) << label << ": " << catalog.message();
    auto pages = document.ExpectDictionary(FindPdfDictionaryValue(**catalog, "Pages"));
    ASSERT_TRUE(pages) << label;
    const PdfArray* kids = AsPdfArray(FindPdfDictionaryValue(**pages, "Kids"));
    ASSERT_TRUE(kids != nullptr && !kids->empty()) << label;
    auto page = document.ExpectDictionary(&kids->front());
    ASSERT_TRUE(page) << label;
    auto contents = document.ResolveReference(FindPdfDictionaryValue(**page, "Contents"));
    ASSERT_TRUE(contents) << label << ": " << contents.message();
    ASSERT_NE(AsPdfStream(*contents), nullptr) << label;
    // ResolveReference yields the stream object and DecodeStream its data, so the comparison with
    // kContent depends on both decryption and the stream's filters.
    auto decoded = document.DecodeStream(*AsPdfStream(*contents));
    ASSERT_TRUE(decoded) << label << ": " << decoded.message();
    EXPECT_EQ(std::string(decoded->begin(), decoded->end()), kContent) << label;

    auto metadata = document.ResolveReference(FindPdfDictionaryValue(**catalog, "Metadata"));
    ASSERT_TRUE(metadata) << label << ": " << metadata.message();
    ASSERT_NE(AsPdfStream(*metadata), nullptr) << label;
    // Decoding only succeeds on the right bytes: decrypted when metadata is
    // encrypted, as stored when it is not.
    auto xml = document.DecodeStream(*AsPdfStream(*metadata));
    ASSERT_TRUE(xml) << label << ": " << xml.message();
    EXPECT_EQ(std::string(xml->begin(), xml->end()), kMetadata) << label;
  }

  // The reference comes from a pointer obtained through the document, so keep the document alive
  // while using it. Tests that alter entries work on a copy.
  static const PdfDictionary& EncryptionDictionary(Document& document) {
    auto dict = document.ExpectDictionary(FindPdfDictionaryValue(*AsPdfDictionary(&document.trailer()), "Encrypt"));
    EXPECT_TRUE(dict);
    return **dict;
  }

  // Static members let SetUpTestSuite fill them before any test object exists. The
  // exported-function test uses directory_ directly, because that interface takes paths instead of
  // bytes, and also writes its output there.
  static inline fs::path directory_;
  static inline std::map<std::string, Bytes> files_;
};

TEST_F(StandardSecurityFiles, OpensWithUserAndOwnerPasswords) {
  for (const Fixture& f : kFixtures) {
    // Both passwords must lead to the same readable content; authenticated_by is what tells the
    // two openings apart.
    for (const bool owner : {false, true}) {
      const std::string label = std::string(f.name) + (owner ? " owner" : " user");
      auto document = Open(f.name, owner ? f.owner : f.user);
      ASSERT_TRUE(document) << label << ": " << document.message();
      ASSERT_TRUE(document->encryption().has_value()) << label;
      const EncryptionSettings& settings = *document->encryption();
      EXPECT_EQ(settings.revision, f.revision) << label;
      EXPECT_EQ(settings.encrypt_metadata, f.encrypt_metadata) << label;
      EXPECT_EQ(settings.authenticated_by, owner ? Authentication::kOwnerPassword : Authentication::kUserPassword)
          << label;
      ExpectReadable(*document, label);
    }
  }
}

TEST_F(StandardSecurityFiles, WrongOrMissingPasswordIsIncorrect) {
  for (const Fixture& f : kFixtures) {
    // "usr " differs from the right password only by its trailing space, which shows that input is
    // not trimmed before the check.
    for (const char* password : {"", "wrong", "usr "}) {
      auto document = Open(f.name, password);
      ASSERT_FALSE(document) << f.name << " '" << password << "'";
      EXPECT_EQ(document.code(), nxpdf::core::IncorrectPassword) << f.name;
      // No password is not a wrong one: the message says which it was.
      EXPECT_EQ(document.message(), *password == '\0' ? "PDF password is required" : "Incorrect PDF password")
          << f.name;
    }
  }
}

// A user-password opening must not turn a document whose author forbade
// extracting its content into an editable one; the owner password still
// opens it.
TEST_F(StandardSecurityFiles, ExtractionForbiddenRefusesTheUserPassword) {
  struct Case {
    const char* file;
    const char* user;
  };
  for (const Case& c :
       {Case{"r3-no-extract", kUser}, Case{"r6-no-extract", kUser}, Case{"r4-empty-user-no-extract", ""}}) {
    auto refused = Open(c.file, c.user);
    ASSERT_FALSE(refused) << c.file;
    // The password is right here, yet the code is the same as for a wrong one. Only the message
    // lets a caller tell the cases apart.
    EXPECT_EQ(refused.code(), nxpdf::core::IncorrectPassword) << c.file;
    EXPECT_EQ(refused.message(),
              "The document's permissions do not allow its content to be extracted; the owner password opens it")
        << c.file;
    auto opened = Open(c.file, kOwner);
    ASSERT_TRUE(opened) << c.file << ": " << opened.message();
    EXPECT_EQ(opened->encryption()->authenticated_by, Authentication::kOwnerPassword);
    // Opening as owner does not rewrite the permissions: the extract bit is still clear in the
    // settings, and access follows from authenticated_by.
    EXPECT_EQ(*opened->encryption()->permissions & kPermissionExtractContent, 0u);
    ExpectReadable(*opened, c.file);
  }
}

TEST_F(StandardSecurityFiles, EmptyAndUnusualPasswords) {
  // No user password: the empty password opens through the user attempt,
  // or through the owner attempt when the owner password is empty too.
  auto empty_user = Open("r3-empty-user", "");
  ASSERT_TRUE(empty_user) << empty_user.message();
  EXPECT_EQ(empty_user->encryption()->authenticated_by, Authentication::kUserPassword);
  auto empty_both = Open("r6-empty-both", "");
  ASSERT_TRUE(empty_both) << empty_both.message();
  // The empty password fits both roles in this file, so the owner result shows that the owner
  // attempt comes before the user attempt.
  EXPECT_EQ(empty_both->encryption()->authenticated_by, Authentication::kOwnerPassword);
  ExpectReadable(*empty_both, "r6-empty-both");

  // qpdf stores the R3 password in its Latin-1 form; the caller gives UTF-8.
  auto latin1 = Open("r3-latin1", "caf\xC3\xA9");
  // The accented letter is C3 A9 in UTF-8 and the single byte E9 in Latin-1, so trying the
  // caller's bytes unchanged would not match.
  ASSERT_TRUE(latin1) << latin1.message();
  ExpectReadable(*latin1, "r3-latin1");

  // Passwords are cut to 127 bytes before any check: 200 bytes open a file
  // made with their first 127.
  auto long_password = Open("r6-long", kLongPassword);
  ASSERT_TRUE(long_password) << long_password.message();
  auto cut = Open("r6-long", kLongPassword.substr(0, 127));
  ASSERT_TRUE(cut) << cut.message();
  // One byte fewer is a different password, so this must fail. It shows that the two openings
  // above succeed because 127 bytes match, not because a shorter prefix is enough.
  auto shorter = Open("r6-long", kLongPassword.substr(0, 126));
  EXPECT_FALSE(shorter);
}

// Rewrites the /Perms block of a revision 6 dictionary: decrypted with the
// file key, changed, encrypted again (one block of CBC with a zero vector is
// ECB).
Object WithPerms(const PdfDictionary& original, const SecretBytes& file_key, std::size_t index, std::uint8_t value) {
  // Working on a copy lets a test make several variants, each with a single changed byte relative
  // to the same original.
  PdfDictionary copy = original;
  const PdfBytes& perms = *AsPdfString(FindPdfDictionaryValue(copy, "Perms"));
  // /Perms holds one 16-byte AES block, so index has to be from 0 to 15.
  auto block = AesEcbDecrypt(file_key, std::span(perms).first(16));
  EXPECT_TRUE(block);
  (*block)[index] = value;
  auto encrypted = AesCbcEncrypt(file_key, Bytes(16, 0), *block, false);
  EXPECT_TRUE(encrypted);
  copy["Perms"] = Object::MakeString(*encrypted);
  return Object::MakeDictionary(std::move(copy));
}

TEST_F(StandardSecurityFiles, Aes256PermsBlockIsValidated) {
  auto document = Open("r6", kOwner);
  ASSERT_TRUE(document) << document.message();
  const PdfDictionary& dictionary = EncryptionDictionary(*document);
  // A reference into the document's settings, which is why the document stays open until the last
  // comparison with the key.
  const SecretBytes& key = document->encryption()->file_key;
  const Bytes id;  // R6 does not use the file identifier

  // Bytes 9 to 11 of the decrypted block must read "adb"; writing 'x' at index 10 makes them
  // "axb". The owner password is correct, so the error is MalformedPdf and not IncorrectPassword.
  auto tampered = OpenStandardHandler(WithPerms(dictionary, key, 10, 'x'), 5, id, ToBytes(kOwner));
  ASSERT_FALSE(tampered);
  EXPECT_EQ(tampered.code(), nxpdf::core::MalformedPdf);
  EXPECT_EQ(tampered.message(), "AES-256 permissions validation failed");

  // 'F' in byte 8 means metadata is not encrypted, whatever /EncryptMetadata says.
  auto clear_metadata = OpenStandardHandler(WithPerms(dictionary, key, 8, 'F'), 5, id, ToBytes(kUser));
  ASSERT_TRUE(clear_metadata) << clear_metadata.message();
  EXPECT_FALSE(clear_metadata->encrypt_metadata);
  // /Perms is checked with the file key but is no input to it, so changing the block leaves the
  // key as it was.
  EXPECT_EQ(clear_metadata->file_key, key);
}

// Some writers leave the four 0xFF bytes out of the revision 4 key when
// metadata stays unencrypted. Such a file is made here from a qpdf one by
// recomputing /U (ISO 32000-1 Algorithm 5) for the key without them.
TEST_F(StandardSecurityFiles, Revision4KeyWithoutMetadataBytesOpens) {
  auto document = Open("r4-aes-clear-metadata", kOwner);
  ASSERT_TRUE(document) << document.message();
  // Copied, unlike in the previous test, because /U is replaced below. The /O, /P and identifier
  // values are copied out as well, since they feed the key computation.
  PdfDictionary dictionary = EncryptionDictionary(*document);
  const PdfArray* ids = AsPdfArray(FindPdfDictionaryValue(*AsPdfDictionary(&document->trailer()), "ID"));
  ASSERT_TRUE(ids != nullptr && !ids->empty());
  const PdfBytes id = *AsPdfString(&ids->front());
  const PdfBytes owner_entry = *AsPdfString(FindPdfDictionaryValue(dictionary, "O"));
  const std::int64_t p = *AsPdfInteger(FindPdfDictionaryValue(dictionary, "P"));

  // The last argument leaves the four bytes out. The second call passes false and must reproduce
  // the key of the opened document, which proves the other inputs right before the variant key is
  // used.
  auto key = ComputeLegacyFileKey(ToBytes(kUser), owner_entry, p, id, 4, 16, false, true);
  ASSERT_TRUE(key);
  auto with_bytes = ComputeLegacyFileKey(ToBytes(kUser), owner_entry, p, id, 4, 16, false, false);
  ASSERT_TRUE(with_bytes);
  EXPECT_EQ(*with_bytes, document->encryption()->file_key);
  EXPECT_NE(*key, *with_bytes);

  static constexpr std::uint8_t kPadding[32] = {0x28, 0xBF, 0x4E, 0x5E, 0x4E, 0x75, 0x8A, 0x41, 0x64, 0x00, 0x4E,
                                                0x56, 0xFF, 0xFA, 0x01, 0x08, 0x2E, 0x2E, 0x00, 0xB6, 0xD0, 0x68,
                                                0x3E, 0x80, 0x2F, 0x0C, 0xA9, 0xFE, 0x64, 0x53, 0x69, 0x7A};
  // The digest input is the 32 padding bytes followed by the first file identifier. MD5 turns it
  // into 16 bytes, and RC4 keeps that length through all passes.
  Bytes input(std::begin(kPadding), std::end(kPadding));
  input.insert(input.end(), id.begin(), id.end());
  Bytes u = Rc4Transform(*key, *ComputeDigest(DigestMd5, input));
  // Together with the encryption above this makes 20 RC4 passes. Each round key starts again from
  // the file key and has every byte XORed with the pass number, so a key byte 0x10 becomes 0x13 in
  // pass 3. XORing the previous round key instead would give a different /U.
  for (int pass = 1; pass <= 19; ++pass) {
    Bytes round_key(key->begin(), key->end());
    for (std::uint8_t& b : round_key) b = static_cast<std::uint8_t>(b ^ pass);
    u = Rc4Transform(round_key, u);
  }
  // /U must be 32 bytes long, but from revision 3 on only the first 16 are compared, so the filler
  // can be zeros.
  u.resize(32, 0);
  dictionary["U"] = Object::MakeString(u);
  const Object edited = Object::MakeDictionary(std::move(dictionary));
  // /O is unchanged, and for revision 4 the owner password recovers the user password from it.
  // Both passwords therefore have to arrive at the same variant key.
  for (const char* password : {kUser, kOwner}) {
    auto settings = OpenStandardHandler(edited, 4, id, ToBytes(password));
    ASSERT_TRUE(settings) << password << ": " << settings.message();
    EXPECT_EQ(settings->file_key, *key) << password;
    EXPECT_FALSE(settings->encrypt_metadata);
  }
}

// Through the exported functions: internal code 3 becomes status 4.
TEST_F(StandardSecurityFiles, ExportedFunctionsReportStatus4) {
  struct Case {
    const char* file;
    // Null means that no password was set, which has to give the "required" message instead of the
    // "incorrect" one.
    const char* password;
    std::string error;
  };
  const Case cases[] = {
      {"r4-aes", "wrong", "Incorrect PDF password"},
      {"r6", nullptr, "PDF password is required"},
      {"r3-no-extract", kUser,
       "The document's permissions do not allow its content to be extracted; the owner password opens it"},
  };
  for (const Case& c : cases) {
    nxpdf_options_v1 options;
    nxpdf_options_init(&options);
    options.password = c.password;
    nxpdf_converter* converter = nullptr;
    ASSERT_EQ(nxpdf_create(&options, &converter), NXPDF_OK);
    const std::string input = (directory_ / (std::string(c.file) + ".pdf")).string();
    const std::string output = (directory_ / "out.docx").string();
    EXPECT_EQ(nxpdf_convert_file(converter, input.c_str(), output.c_str()), NXPDF_INCORRECT_PASSWORD) << c.file;
    // The first call has no buffer and only returns the length, without the terminator. The second
    // passes size() + 1 so that the terminator fits; it lands on the null that std::string already
    // keeps after its last character.
    std::string error(nxpdf_get_last_error(converter, nullptr, 0), '\0');
    nxpdf_get_last_error(converter, error.data(), error.size() + 1);
    EXPECT_EQ(error, c.error) << c.file;
    nxpdf_destroy(converter);
  }
}

TEST(StandardSecurityDictionary, RejectsInconsistentEntries) {
  // 64 hex digits make a 32-byte string, the length /O and /U need for revisions 2 to 4. Cases
  // that append these entries therefore fail for the reason they name and not for a short string.
  const std::string o = "<" + std::string(64, '0') + ">";
  const std::string entries = " /O " + o + " /U " + o + " /P -4";
  struct Case {
    std::string dictionary;
    nxpdf::core::ErrorCode code;
    std::string message;
  };
  // Each row breaks one rule. For example, /Length 44 is not a multiple of 8, 4.0 is a real and
  // not an integer, and a filter /Length of 4 is below the 5-byte minimum whether read as bytes or
  // bits. The last row is well formed, so it gets as far as the password step and is refused
  // there.
  const Case cases[] = {
      {"<< /V 2 /R 7" + entries + " >>", nxpdf::core::MalformedPdf, "Invalid PDF encryption dictionary"},
      {"<< /V 2 /R 3 /O (x) /P -4 >>", nxpdf::core::MalformedPdf, "Invalid PDF encryption dictionary"},
      {"<< /V 2 /R 2" + entries + " >>", nxpdf::core::MalformedPdf, "Invalid V=2 encryption parameters"},
      {"<< /V 2 /R 3 /Length 44" + entries + " >>", nxpdf::core::MalformedPdf, "Invalid V=2 encryption parameters"},
      {"<< /V 2 /R 3 /Length 4.0" + entries + " >>", nxpdf::core::MalformedPdf,
       "Encryption /Length must be an integer"},
      {"<< /V 1 /R 3" + entries + " >>", nxpdf::core::MalformedPdf, "Encryption V=1 requires revision 2"},
      {"<< /V 4 /R 3" + entries + " >>", nxpdf::core::MalformedPdf,
       "Encryption algorithm version and revision do not match"},
      {"<< /V 3 /R 3" + entries + " >>", nxpdf::core::Unsupported, "Unsupported PDF encryption algorithm version"},
      {"<< /V -1 /R 2" + entries + " >>", nxpdf::core::Unsupported, "Unsupported PDF encryption algorithm version"},
      {"<< /V 4 /R 4 /StmF /Identity /StrF /Identity" + entries + " >>", nxpdf::core::MalformedPdf,
       "Invalid legacy encryption entries"},
      {"<< /V 4 /R 4 /CF 9 0 R /StmF /StdCF" + entries + " >>", nxpdf::core::MalformedPdf,
       "Referenced PDF crypt filter is missing"},
      {"<< /V 4 /R 4 /CF << /StdCF << /CFM /V2 /Length 4 >> >> /StmF /StdCF" + entries + " >>",
       nxpdf::core::MalformedPdf, "Invalid RC4 crypt-filter key length"},
      {"<< /V 4 /R 4 /CF << /StdCF << /CFM /Foo >> >> /StrF /StdCF" + entries + " >>", nxpdf::core::Unsupported,
       "Unsupported PDF crypt-filter method /Foo"},
      {"<< /V 5 /R 6 /CF << /StdCF << /CFM /AESV2 >> >> /StmF /StdCF /StrF /StdCF" + entries + " >>",
       nxpdf::core::MalformedPdf, "Invalid AES-256 crypt filters"},
      {"<< /V 4 /R 4 /CF << /StdCF << /CFM /V2 >> >> /StmF /StdCF /O (short) /U (short) /P -4 >>",
       nxpdf::core::MalformedPdf, "Invalid legacy encryption entries"},
      {"<< /V 4 /R 4 /CF << /StdCF << /CFM /V2 >> >> /StmF /StdCF" + entries + " >>", nxpdf::core::IncorrectPassword,
       "PDF password is required"},
  };
  for (const Case& c : cases) {
    const Object dictionary = Parse(c.dictionary);
    // The handler takes /V as a separate argument besides the dictionary, so it is read out here.
    // The value -1 is passed on unchanged and must be refused as unsupported.
    const std::int64_t v = AsPdfInteger(FindPdfDictionaryValue(*AsPdfDictionary(&dictionary), "V")).value_or(0);
    auto settings = OpenStandardHandler(dictionary, v, {}, {});
    ASSERT_FALSE(settings) << c.dictionary;
    EXPECT_EQ(settings.code(), c.code) << c.dictionary;
    // Many rows share the code MalformedPdf, so the message is what proves that the intended check
    // fired and not an earlier one.
    EXPECT_EQ(settings.message(), c.message) << c.dictionary;
  }
}

TEST(StandardSecurityDictionary, CryptFilterKeyLengths) {
  struct Case {
    std::string dictionary;
    std::uint32_t method;
    // Counted in bytes, while /Length in the dictionaries may be in bits.
    std::uint64_t key_length;
  };
  // Without any /Length an RC4 filter gets 16 bytes. The outer /Length 40 is in bits and gives 40
  // / 8 = 5, but a /Length in the filter itself takes precedence. There 96 is read as bits and
  // gives 12. The AES methods have fixed sizes, so the /Length 5 in the AESV2 row is ignored.
  const Case cases[] = {
      {"<< /CF << /F << /CFM /V2 >> >> >>", kCryptRc4, 16},
      {"<< /Length 40 /CF << /F << /CFM /V2 >> >> >>", kCryptRc4, 5},
      {"<< /Length 40 /CF << /F << /CFM /V2 /Length 16 >> >> >>", kCryptRc4, 16},  // 16 taken as bytes
      {"<< /CF << /F << /CFM /V2 /Length 96 >> >> >>", kCryptRc4, 12},
      {"<< /CF << /F << /CFM /AESV2 /Length 5 >> >> >>", kCryptAes128, 16},
      {"<< /CF << /F << /CFM /AESV3 >> >> >>", kCryptAes256, 32},
      {"<< /CF << /F << /CFM /None >> >> >>", kCryptNone, 0},
  };
  for (const Case& c : cases) {
    const Object dictionary = Parse(c.dictionary);
    auto filter = ReadStandardCryptFilter(*AsPdfDictionary(&dictionary), "F");
    ASSERT_TRUE(filter) << c.dictionary << ": " << filter.message();
    EXPECT_EQ(filter->method, c.method) << c.dictionary;
    EXPECT_EQ(filter->key_length, c.key_length) << c.dictionary;
  }
  // Identity is a predefined name and must resolve even though this dictionary has no /CF.
  auto identity = ReadStandardCryptFilter(PdfDictionary{}, "Identity");
  ASSERT_TRUE(identity);
  EXPECT_EQ(identity->method, kCryptNone);
}

TEST(StandardSecurityPasswords, CandidatesAndTranscoding) {
  struct Case {
    std::string password;
    bool aes256;
    std::vector<std::string> expected;
  };
  // The password as given comes first and its other encoding second: Latin-1 for the older
  // revisions, UTF-8 for AES-256. No second entry appears when conversion is impossible or, as
  // with "plain", would give the same bytes. The 130-byte row shows that the cut to 127 applies to
  // the candidates themselves.
  const Case cases[] = {
      {"", false, {""}},
      {"plain", false, {"plain"}},
      {"caf\xC3\xA9", false, {"caf\xC3\xA9", "caf\xE9"}},
      {"\xE2\x82\xAC", false, {"\xE2\x82\xAC"}},  // the euro sign has no Latin-1 form
      {"caf\xE9", true, {"caf\xE9", "caf\xC3\xA9"}},
      {"plain", true, {"plain"}},
      {std::string(130, 'a'), true, {std::string(127, 'a')}},
  };
  for (const Case& c : cases) {
    const auto candidates = CollectPasswordCandidates(ToBytes(c.password), c.aes256);
    std::vector<std::string> got;
    for (const SecretBytes& candidate : candidates) got.emplace_back(candidate.begin(), candidate.end());
    EXPECT_EQ(got, c.expected) << c.password;
  }
  // The refused inputs are a lead byte with nothing after it, an overlong form (C1 81 would decode
  // to 0x41, plain "A"), a valid character above U+00FF, and a lead byte followed by 0x41, which
  // is no continuation byte.
  const std::pair<const char*, bool> utf8[] = {{"abc", true},       {"\xC3\xA9", true},      {"\xC3", false},
                                               {"\xC1\x81", false}, {"\xE2\x82\xAC", false}, {"\xC3\x41", false}};
  for (const auto& [text, ok] : utf8) EXPECT_EQ(Utf8ToLatin1(ToBytes(text)).has_value(), ok) << text;
  // The literals are split because a hex escape takes every hex digit that follows, and "a" is
  // one. FF becomes C3 BF: its top two bits go into C0 | 3 and its low six into 80 | 3F.
  EXPECT_EQ(Latin1ToUtf8(ToBytes("\xFF"
                                 "a")),
            ToBytes("\xC3\xBF"
                    "a"));
}

}  // namespace

namespace {

// A real file written by an office suite, opened with its user password.
// Only scripts/smoke-encrypted.sh runs it: it names the file in
// NXPDF_SMOKE_ENCRYPTED_FILE and the password in NXPDF_SMOKE_PASSWORD.
TEST(EncryptedCorpusFile, PageContentMatchesQpdf) {
  const char* path = std::getenv("NXPDF_SMOKE_ENCRYPTED_FILE");
  const char* password = std::getenv("NXPDF_SMOKE_PASSWORD");
  if (path == nullptr || password == nullptr || !fs::exists(path)) GTEST_SKIP() << "no corpus file named";
  auto document = OpenDocument(nxpdf::test::ReadFileBytes(path), 256u << 20, ToBytes(password), {}, {}, nullptr);
  ASSERT_TRUE(document) << document.message();
  ASSERT_TRUE(document->encryption().has_value());
  const PdfDictionary* trailer = AsPdfDictionary(&document->trailer());
  auto catalog = document->ExpectDictionary(FindPdfDictionaryValue(*trailer, "Root"));
  ASSERT_TRUE(catalog) << catalog.message();
  auto pages = document->ExpectDictionary(FindPdfDictionaryValue(**catalog, "Pages"));
  ASSERT_TRUE(pages) << pages.message();
  const PdfArray* kids = AsPdfArray(FindPdfDictionaryValue(**pages, "Kids"));
  ASSERT_TRUE(kids != nullptr && !kids->empty());
  auto page = document->ExpectDictionary(&kids->front());
  ASSERT_TRUE(page) << page.message();
  const Object* contents = FindPdfDictionaryValue(**page, "Contents");
  // The reference itself is needed, not just the stream, because its object number tells qpdf what
  // to print. A page whose /Contents is an array of streams fails here.
  const ObjectReference* reference = AsPdfReference(contents);
  ASSERT_NE(reference, nullptr) << "first page content is not a single stream";
  auto stream = document->ResolveReference(contents);
  ASSERT_TRUE(stream) << stream.message();
  ASSERT_NE(AsPdfStream(*stream), nullptr);
  auto decoded = document->DecodeStream(*AsPdfStream(*stream));
  ASSERT_TRUE(decoded) << decoded.message();

  // The process id in the name keeps runs at the same time from overwriting each other's output.
  const fs::path expected_path = fs::temp_directory_path() / ("nxpdf-smoke-" + std::to_string(::getpid()) + ".bin");
  // The names go into a shell command: refuse quotes rather than escape them.
  ASSERT_EQ(std::string(password).find('\''), std::string::npos);
  ASSERT_EQ(std::string(path).find('\''), std::string::npos);
  // With --filtered-stream-data qpdf prints the stream decrypted and with its filters undone,
  // which is the same stage as the result of DecodeStream.
  ASSERT_TRUE(nxpdf::test::RunQuietly(
      "(qpdf '--password=" + std::string(password) + "' --show-object=" + std::to_string(reference->object_number) +
      " --filtered-stream-data '" + std::string(path) + "' > '" + expected_path.string() + "')"))
      << "qpdf could not read the file";
  const Bytes expected = nxpdf::test::ReadFileBytes(expected_path);
  // The bytes are already in memory, so the file can go before the comparisons and does not stay
  // behind if they fail.
  fs::remove(expected_path);
  // Two empty results would compare equal, so this keeps the test from passing without having
  // compared anything.
  EXPECT_FALSE(decoded->empty());
  EXPECT_EQ(*decoded, expected);
}

}  // namespace
