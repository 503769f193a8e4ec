/*
 * Checks the opening of PDFs encrypted for certificate holders, from loading a PKCS#12 credential,
 * through single recipient envelopes and encryption dictionaries, to whole files opened by
 * OpenDocument and the exported functions. The openssl command line makes the certificates and
 * envelopes, which the fixture loads into static members that the tests share; without them the
 * tests are skipped. An envelope holds a seed, alone or with permission bytes, and the file key is
 * a hash over that seed and the recipient entries. Expected keys and ciphertexts are also computed
 * with openssl, so the library is not compared with itself.
 */
#include "pdf/pubkey_security.h"

#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "nxpdf.h"
#include "pdf/crypto.h"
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
constexpr auto Hex = [](const Bytes& bytes) { return nxpdf::test::PdfHexString(bytes); };
constexpr auto Parse = [](const std::string& text) { return nxpdf::test::ParsePdfObject(text); };
constexpr auto ReadFile = [](const fs::path& path) { return nxpdf::test::ReadFileBytes(path); };

// Twenty bytes. An envelope holds either this seed alone or the seed and four permission bytes,
// hence the 20 and 24 in the names of the envelope members.
const Bytes kSeed = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20};
// High byte first: these bytes must come back as permissions 0xFFFFFFFC.
const Bytes kAllowAll = {0xFF, 0xFF, 0xFF, 0xFC};
const Bytes kNoExtract = {0xFF, 0xFF, 0xFF, 0xEC};  // bit 5 (0x10) clear
// Goes unquoted into shell commands, so it must not contain spaces or characters the shell
// interprets. Both the a and b containers use it.
constexpr char kP12Password[] = "pw";

// The first argument is taken by value, so the shared constants passed in stay unchanged.
Bytes Concat(Bytes a, const Bytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// Certificates, PKCS#12 files and recipient envelopes made once per test
// program with the openssl command line (small RSA keys keep it quick).
class PublicKey : public ::testing::Test {
 protected:
  // GoogleTest calls this once per suite, so PublicKeyDocument, which inherits it, runs it again
  // and the static members are assigned anew.
  static void SetUpTestSuite() {
    const auto directory = nxpdf::test::FixtureDirectory(NXPDF_TEST_DATA_DIR, "pubkey_security", BuildFiles);
    // Leaves ready_ false, which turns the tests into skips instead of failures.
    if (!directory) return;
    dir_ = *directory;
    a_p12_ = ReadFile(dir_ / "a.p12");
    a_legacy_p12_ = ReadFile(dir_ / "a-legacy.p12");
    b_p12_ = ReadFile(dir_ / "b.p12");
    signed_data_ = ReadFile(dir_ / "signed.der");
    a24_ = ReadFile(dir_ / "a24.der");
    a20_ = ReadFile(dir_ / "a20.der");
    a24_no_extract_ = ReadFile(dir_ / "a24-noextract.der");
    b24_ = ReadFile(dir_ / "b24.der");
    ready_ = !a_p12_.empty() && !a_legacy_p12_.empty() && !a24_.empty() && !b24_.empty();
  }

  // Every argument below is a constant of this file or the private folder.
  static bool BuildFiles(const fs::path& dir) {
    // Tried first, so that a machine without openssl is detected before any other command runs.
    if (!nxpdf::test::RunQuietly("openssl version")) return false;
    // Opens a single quote that the text after each use closes: d + "a-key.pem'" becomes
    // '<dir>/a-key.pem'. A folder name with spaces therefore stays one shell word, but a use that
    // forgets the closing quote breaks the command.
    const std::string d = "'" + dir.string() + "/";
    // "a" is the credential that most tests open with; "b" stands for another recipient.
    for (const std::string w : {"a", "b"}) {
      // With -nodes the key file is not encrypted, so the export that follows needs no passphrase
      // for its input.
      if (!nxpdf::test::RunQuietly("openssl req -x509 -newkey rsa:1024 -nodes -days 2 -subj /CN=" + w + " -keyout " +
                                   d + w + "-key.pem' -out " + d + w + "-cert.pem'") ||
          !nxpdf::test::RunQuietly("openssl pkcs12 -export -inkey " + d + w + "-key.pem' -in " + d + w +
                                   "-cert.pem' -passout pass:" + kP12Password + " -out " + d + w + ".p12'")) {
        return false;
      }
    }
    // The older protection (RC2-40 for the certificates), and a PKCS#7
    // object of another type (SignedData).
    return nxpdf::test::RunQuietly("openssl pkcs12 -export -legacy -inkey " + d + "a-key.pem' -in " + d +
                                   "a-cert.pem' -passout pass:" + kP12Password + " -out " + d + "a-legacy.p12'") &&
           nxpdf::test::RunQuietly("openssl crl2pkcs7 -nocrl -certfile " + d + "a-cert.pem' -outform DER -out " + d +
                                   "signed.der'") &&
           Envelope(dir, "a24", Concat(kSeed, kAllowAll), "a") && Envelope(dir, "a20", kSeed, "a") &&
           Envelope(dir, "a24-noextract", Concat(kSeed, kNoExtract), "a") &&
           Envelope(dir, "b24", Concat(Bytes(20, 0x77), kAllowAll), "b");
  }

  // Skipping here, before each test, keeps the test body from running with empty fixture data.
  void SetUp() override {
    if (!ready_) GTEST_SKIP() << "the openssl command line is not available";
  }

  // Writes the plaintext to <name>.bin and encrypts it to <name>.der for the recipient's
  // certificate, which must already exist in the folder.
  static bool Envelope(const fs::path& dir, const std::string& name, const Bytes& plaintext,
                       const std::string& recipient) {
    const fs::path in = dir / (name + ".bin");
    // The stream is a temporary, so the file is flushed and closed at the end of this statement,
    // before openssl reads it.
    std::ofstream(in, std::ios::binary)
        .write(reinterpret_cast<const char*>(plaintext.data()), static_cast<std::streamsize>(plaintext.size()));
    // Without -binary openssl treats the input as text and rewrites line endings. The seed
    // contains the byte 10, a line feed, and would be altered.
    return nxpdf::test::RunQuietly("openssl cms -encrypt -binary -outform DER -in '" + in.string() + "' -out '" +
                                   (dir / (name + ".der")).string() + "' '" +
                                   (dir / (recipient + "-cert.pem")).string() + "'");
  }

  // Uses EXPECT because ASSERT cannot be used in a function that returns a value. On failure the
  // caller gets a default-constructed decryptor, which has no credential to open an envelope with.
  static Pkcs7RecipientDecryptor Decryptor() {
    auto decryptor = LoadPkcs12Credential(a_p12_, ToBytes(kP12Password));
    EXPECT_TRUE(decryptor) << decryptor.message();
    return decryptor ? decryptor.value() : Pkcs7RecipientDecryptor();
  }

  // The openssl command line run over `input`; its standard output, or
  // nothing when it failed.
  static Bytes Openssl(const std::string& arguments, const Bytes& input) {
    // The process id keeps test processes that share the folder from overwriting each other's
    // files. Calls within one process reuse the same two names, which works because they run one
    // after another.
    const std::string stem = (dir_ / ("openssl-" + std::to_string(::getpid()))).string();
    std::ofstream(stem + ".in", std::ios::binary)
        .write(reinterpret_cast<const char*>(input.data()), static_cast<std::streamsize>(input.size()));
    // The parentheses keep these redirections in a subshell of their own, apart from whatever
    // surrounds the command.
    const bool ran =
        nxpdf::test::RunQuietly("(openssl " + arguments + " < '" + stem + ".in' > '" + stem + ".out')");
    // The output has to be read before the files are removed, and the check comes after the
    // removal so that a failed run leaves nothing behind either.
    Bytes out = ran ? ReadFile(stem + ".out") : Bytes();
    fs::remove(stem + ".in");
    fs::remove(stem + ".out");
    EXPECT_TRUE(ran) << "openssl " << arguments;
    return out;
  }

  // The file key, worked out with openssl's SHA-1: the seed, every entry as
  // written, and 0xFFFFFFFF for unencrypted metadata, cut to `length`.
  static Bytes ExpectedKey(const std::vector<Bytes>& entries, std::size_t length, bool add_metadata_bytes = false) {
    // Only valid for lists in which the credential opens an envelope holding kSeed. The entries
    // are hashed in their encrypted form and in list order: for {b24_, b24_, a24_} and length 5
    // the key is the first five bytes of SHA-1(kSeed, b24_, b24_, a24_).
    Bytes input = kSeed;
    for (const Bytes& e : entries) input = Concat(input, e);
    if (add_metadata_bytes) input = Concat(input, Bytes(4, 0xFF));
    Bytes digest = Openssl("dgst -sha1 -binary", input);
    // Catches a failed openssl run, which returns no bytes. Without it resize() would pad the
    // result with zeros to a key of the right length. A SHA-1 digest has 20 bytes, so that is also
    // the largest usable length.
    if (digest.size() < length) return {};
    digest.resize(length);
    return digest;
  }

  // Takes the dictionary as PDF text, so the cases read as they would in a file. The password
  // defaults to the one the containers were exported with.
  static nxpdf::core::Result<EncryptionSettings> OpenWith(const std::string& dictionary, const Bytes& p12,
                                                          std::string_view password = kP12Password) {
    return OpenSecurityHandler(Parse(dictionary), {}, {}, p12, ToBytes(password));
  }

  static inline fs::path dir_;
  static inline bool ready_ = false;
  static inline Bytes a_p12_, a_legacy_p12_, b_p12_, signed_data_;
  static inline Bytes a24_, a20_, a24_no_extract_, b24_;
};

// Both containers hold the same key and certificate, so either must open the same envelope. The
// limit of 24 is an upper bound, which the 20-byte plaintext stays below.
TEST_F(PublicKey, LoadsCredentialsModernAndLegacy) {
  for (const Bytes* p12 : {&a_p12_, &a_legacy_p12_}) {
    auto decryptor = LoadPkcs12Credential(*p12, ToBytes(kP12Password));
    ASSERT_TRUE(decryptor) << decryptor.message();
    auto seed = decryptor->DecryptRecipientEnvelope(a20_, 24);
    ASSERT_TRUE(seed) << seed.message();
    EXPECT_EQ(*seed, kSeed);
  }
}

// Separates two kinds of failure: DecryptionFailed for a well-formed container with the wrong
// password, and InvalidArgument for input that is refused whatever the password could unlock.
TEST_F(PublicKey, RejectsBadCredentials) {
  struct Case {
    const char* name;
    Bytes der;
    std::string password;
    nxpdf::core::ErrorCode code;
    const char* message;
  };
  // The explicit length 3 keeps the zero byte, which would otherwise end the string after "p". The
  // container must fill its input exactly, so one byte too many is refused like a file cut off
  // after 100 bytes.
  const Case cases[] = {
      {"wrong password", a_p12_, "nope", nxpdf::core::DecryptionFailed,
       "Unable to unlock the PKCS#12 client certificate and private key"},
      {"wrong password, legacy", a_legacy_p12_, "nope", nxpdf::core::DecryptionFailed,
       "Unable to unlock the PKCS#12 client certificate and private key"},
      {"zero byte in password", a_p12_, std::string("p\0w", 3), nxpdf::core::InvalidArgument,
       "Invalid PKCS#12 client credential"},
      {"no bytes", Bytes(), kP12Password, nxpdf::core::InvalidArgument, "Invalid PKCS#12 client credential"},
      {"trailing byte", Concat(a_p12_, Bytes{0}), kP12Password, nxpdf::core::InvalidArgument,
       "Client credential is not a complete DER PKCS#12 container"},
      {"truncated", Bytes(a_p12_.begin(), a_p12_.begin() + 100), kP12Password, nxpdf::core::InvalidArgument,
       "Client credential is not a complete DER PKCS#12 container"},
      {"not DER", ToBytes("hello"), kP12Password, nxpdf::core::InvalidArgument,
       "Client credential is not a complete DER PKCS#12 container"},
  };
  for (const Case& c : cases) {
    auto decryptor = LoadPkcs12Credential(c.der, ToBytes(c.password));
    ASSERT_FALSE(decryptor) << c.name;
    EXPECT_EQ(decryptor.code(), c.code) << c.name;
    EXPECT_EQ(decryptor.message(), c.message) << c.name;
  }
}

// An envelope for somebody else gives DecryptionFailed and a damaged one MalformedPdf. The
// difference matters because recipient lists normally contain entries for other people, which must
// be passed over.
TEST_F(PublicKey, OpensOnlyEnvelopesAddressedToTheCredential) {
  const Pkcs7RecipientDecryptor decryptor = Decryptor();
  struct Case {
    const char* name;
    Bytes envelope;
    std::size_t limit;
    nxpdf::core::ErrorCode code;
    const char* message;
  };
  // The 24-byte plaintext of a24_ passes a limit of 24 but not one of 20. A limit of 0 is an
  // invalid argument and does not mean "unlimited".
  const Case cases[] = {
      {"other recipient", b24_, 24, nxpdf::core::DecryptionFailed,
       "Client certificate is not a recipient of this PDF crypt filter"},
      {"signed data", signed_data_, 24, nxpdf::core::MalformedPdf,
       "PDF recipient entry is not a complete PKCS#7 EnvelopedData object"},
      {"trailing byte", Concat(a24_, Bytes{0}), 24, nxpdf::core::MalformedPdf,
       "PDF recipient entry is not a complete PKCS#7 EnvelopedData object"},
      {"plaintext above the limit", a24_, 20, nxpdf::core::LimitExceeded,
       "PKCS#7 recipient plaintext exceeds the limit"},
      {"no limit", a24_, 0, nxpdf::core::MalformedPdf, "Invalid public-key recipient envelope"},
      {"empty", Bytes(), 24, nxpdf::core::MalformedPdf, "Invalid public-key recipient envelope"},
  };
  for (const Case& c : cases) {
    auto plain = decryptor.DecryptRecipientEnvelope(c.envelope, c.limit);
    ASSERT_FALSE(plain) << c.name;
    EXPECT_EQ(plain.code(), c.code) << c.name;
    EXPECT_EQ(plain.message(), c.message) << c.name;
  }
  // A decryptor that never received a credential reports an error instead of failing in some
  // undefined way.
  auto none = Pkcs7RecipientDecryptor().DecryptRecipientEnvelope(a24_, 24);
  ASSERT_FALSE(none);
  EXPECT_EQ(none.message(), "Invalid public-key recipient envelope");
}

TEST_F(PublicKey, S3AndS4DeriveRc4KeysOfTheGivenLength) {
  // The envelope for b is listed twice on purpose: duplicates are not merged but hashed as often
  // as they occur, and the search must continue past them to the third entry.
  const std::string recipients = "/Recipients [" + Hex(b24_) + Hex(b24_) + Hex(a24_) + "]";
  struct Case {
    std::string entries;
    std::size_t key_length;
    std::uint32_t revision;
  };
  // /Length counts bits here: none gives 40 bits or 5 bytes, 48 gives 6 and 128 gives 16, the last
  // even with V 1. The revision follows V, 2 for V 1 and 3 for V 2.
  const Case cases[] = {
      {"/SubFilter /adbe.pkcs7.s4 /V 2", 5, 3},
      {"/SubFilter /adbe.pkcs7.s4 /V 2 /Length 48", 6, 3},
      {"/SubFilter /adbe.pkcs7.s3 /V 1 /Length 128 /EncryptMetadata false", 16, 2},
  };
  for (const Case& c : cases) {
    for (const Bytes* p12 : {&a_p12_, &a_legacy_p12_}) {
      auto settings = OpenWith("<< /Filter /Adobe.PubSec " + c.entries + " " + recipients + " >>", *p12);
      ASSERT_TRUE(settings) << c.entries << ": " << settings.message();
      EXPECT_EQ(settings->revision, c.revision);
      // Stays true even for the case with /EncryptMetadata false, and accordingly no 0xFF bytes
      // enter the expected key.
      EXPECT_TRUE(settings->encrypt_metadata);
      EXPECT_EQ(settings->stream_filter.method, kCryptRc4);
      EXPECT_EQ(settings->string_filter.key_length, c.key_length);
      // With s3 and s4 the key is stored once, in file_key. With s5 it is the reverse: file_key is
      // empty and the filters carry keys.
      EXPECT_TRUE(settings->stream_filter.key.empty());
      // The credential opens only the third entry; all three are hashed.
      EXPECT_EQ(Bytes(settings->file_key.begin(), settings->file_key.end()),
                ExpectedKey({b24_, b24_, a24_}, c.key_length))
          << c.entries;
      EXPECT_EQ(settings->authenticated_by, Authentication::kCertificate);
      EXPECT_EQ(settings->permissions, 0xFFFFFFFCu);
    }
  }
}

// Covers four filters: one for streams and strings, one for attachments, one addressed only to b,
// and one that nothing refers to but that the credential can open.
TEST_F(PublicKey, S5CryptFiltersCarryTheirOwnKeys) {
  const std::string dictionary =
      "<< /Filter /Adobe.PubSec /SubFilter /adbe.pkcs7.s5 /V 4 /StmF /DefaultCryptFilter /StrF "
      "/DefaultCryptFilter /EFF /Attachments /CF << "
      "/DefaultCryptFilter << /Type /CryptFilter /CFM /AESV2 /AuthEvent /DocOpen /EncryptMetadata false "
      "/Recipients [" +
      Hex(a24_) +
      "] >> "
      "/Attachments << /CFM /V2 /Length 16 /AuthEvent /EFOpen /Recipients " +
      Hex(a20_) +
      " >> "
      "/OthersOnly << /CFM /V2 /Recipients [" +
      Hex(b24_) +
      "] >> "
      "/Spare << /CFM /V2 /Length 64 /Recipients [" +
      Hex(a24_) + "] >> >> >>";
  auto settings = OpenWith(dictionary, a_p12_);
  ASSERT_TRUE(settings) << settings.message();
  EXPECT_EQ(settings->revision, 4u);
  // In s5 the flag is read from the crypt filter, and it changes the key: the expected value below
  // includes the four 0xFF bytes.
  EXPECT_FALSE(settings->encrypt_metadata);
  EXPECT_TRUE(settings->file_key.empty());
  EXPECT_EQ(settings->stream_filter.method, kCryptAes128);
  EXPECT_EQ(Bytes(settings->stream_filter.key.begin(), settings->stream_filter.key.end()),
            ExpectedKey({a24_}, 16, true));
  EXPECT_EQ(settings->string_filter.key, settings->stream_filter.key);
  // A single-string entry holds a bare 20-byte seed; Length 16 is in bytes.
  EXPECT_EQ(settings->embedded_file_filter.method, kCryptRc4);
  EXPECT_EQ(Bytes(settings->embedded_file_filter.key.begin(), settings->embedded_file_filter.key.end()),
            ExpectedKey({a20_}, 16));
  // The 64 is taken as bits and gives 8 bytes, whereas the 16 of the Attachments filter is taken
  // as bytes.
  EXPECT_EQ(settings->named_filters.at("Spare").key_length, 8u);
  // Addressed to others: left out without error.
  EXPECT_FALSE(settings->named_filters.contains("OthersOnly"));
  // Present although the /CF dictionary does not define it.
  EXPECT_TRUE(settings->named_filters.contains("Identity"));
}

TEST_F(PublicKey, RejectsBadDictionaries) {
  // An entry the credential can open, so that rows using it fail for the fault they were written
  // for and not for a missing recipient.
  const std::string a = Hex(a24_);
  struct Case {
    std::string entries;
    nxpdf::core::ErrorCode code;
    std::string message;
  };
  // Some rows are refused only because of their context. A bare 20-byte seed is accepted for an
  // attachment filter but not in s4, which needs the permission bytes too. A single string as
  // /Recipients likewise works for attachments but not for the document's own filter. Length 44 is
  // not a whole number of bytes, and Length 40 does not fit AESV2, whose key has 16 bytes.
  const Case cases[] = {
      {"/V 2 /Recipients [" + a + "]", nxpdf::core::MalformedPdf,
       "Public-key encryption dictionary is missing /SubFilter"},
      {"/SubFilter /adbe.pkcs7.s9 /V 2", nxpdf::core::Unsupported,
       "Unsupported public-key encryption SubFilter /adbe.pkcs7.s9"},
      {"/SubFilter /adbe.pkcs7.s4 /V 4 /Recipients [" + a + "]", nxpdf::core::MalformedPdf,
       "Public-key PKCS#7 s3/s4 encryption requires V=1 or V=2"},
      {"/SubFilter /adbe.pkcs7.s4 /V 2 /Length 44 /Recipients [" + a + "]", nxpdf::core::MalformedPdf,
       "Invalid public-key RC4 key length"},
      {"/SubFilter /adbe.pkcs7.s4 /V 2 /Recipients " + a, nxpdf::core::MalformedPdf,
       "Document public-key /Recipients must be an array"},
      {"/SubFilter /adbe.pkcs7.s4 /V 2", nxpdf::core::MalformedPdf, "Public-key crypt filter is missing /Recipients"},
      {"/SubFilter /adbe.pkcs7.s4 /V 2 /Recipients []", nxpdf::core::MalformedPdf,
       "Public-key /Recipients must not be empty"},
      {"/SubFilter /adbe.pkcs7.s4 /V 2 /Recipients [()]", nxpdf::core::MalformedPdf,
       "Public-key /Recipients entries must be non-empty byte strings"},
      {"/SubFilter /adbe.pkcs7.s4 /V 2 /Recipients [" + Hex(b24_) + "]", nxpdf::core::DecryptionFailed,
       "Client certificate is not present in the PDF recipient lists"},
      {"/SubFilter /adbe.pkcs7.s4 /V 2 /Recipients [" + Hex(a20_) + "]", nxpdf::core::MalformedPdf,
       "PKCS#7 recipient plaintext has an invalid seed/permissions length"},
      {"/SubFilter /adbe.pkcs7.s5 /V 2", nxpdf::core::MalformedPdf,
       "Public-key PKCS#7 s5 encryption requires V=4 crypt filters"},
      {"/SubFilter /adbe.pkcs7.s5 /V 4", nxpdf::core::MalformedPdf, "Public-key PKCS#7 s5 encryption is missing /CF"},
      {"/SubFilter /adbe.pkcs7.s5 /V 4 /StmF /F /CF << /F << /CFM /AESV3 /Recipients [" + a + "] >> >>",
       nxpdf::core::Unsupported, "Unsupported public-key crypt-filter method /AESV3"},
      {"/SubFilter /adbe.pkcs7.s5 /V 4 /StmF /F /CF << /F << /CFM /AESV2 /Length 40 /Recipients [" + a + "] >> >>",
       nxpdf::core::MalformedPdf, "Invalid public-key crypt-filter key length"},
      {"/SubFilter /adbe.pkcs7.s5 /V 4 /StmF /F /CF << /F << /Type /Foo /CFM /V2 /Recipients [" + a + "] >> >>",
       nxpdf::core::MalformedPdf, "Public-key crypt filter has an invalid /Type"},
      {"/SubFilter /adbe.pkcs7.s5 /V 4 /StmF /F /CF << /F << /AuthEvent /Never /CFM /V2 /Recipients [" + a + "] >> >>",
       nxpdf::core::MalformedPdf, "Public-key crypt filter has an invalid /AuthEvent"},
      {"/SubFilter /adbe.pkcs7.s5 /V 4 /StmF /G /CF << /F << /CFM /V2 /Recipients [" + a + "] >> >>",
       nxpdf::core::MalformedPdf, "Referenced public-key crypt filter is missing"},
      {"/SubFilter /adbe.pkcs7.s5 /V 4 /StmF /F /CF << /F << /CFM /V2 /Recipients " + a + " >> >>",
       nxpdf::core::MalformedPdf, "Document public-key /Recipients must be an array"},
      {"/SubFilter /adbe.pkcs7.s5 /V 4 /StmF /F /EFF /E /CF << /F << /CFM /V2 /Recipients [" + a +
           "] >> /E << /CFM /V2 /Recipients 5 >> >>",
       nxpdf::core::MalformedPdf, "Crypt-filter /Recipients must be an array or byte string"},
  };
  for (const Case& c : cases) {
    auto settings = OpenWith("<< /Filter /Adobe.PubSec " + c.entries + " >>", a_p12_);
    ASSERT_FALSE(settings) << c.entries;
    EXPECT_EQ(settings.code(), c.code) << c.entries;
    EXPECT_EQ(settings.message(), c.message) << c.entries;
  }
}

TEST_F(PublicKey, CredentialIsCheckedBeforeTheDictionary) {
  // Nothing but Filter and V is read without a credential.
  auto missing = OpenWith("<< /Filter /Adobe.PubSec /SubFilter 5 >>", {});
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.code(), nxpdf::core::DecryptionFailed);
  EXPECT_EQ(missing.message(), "A PKCS#12 client certificate is required for this public-key encrypted PDF");
  // The same bad dictionary with a locked container: the failure to unlock it must be reported
  // first as well.
  auto locked = OpenWith("<< /Filter /Adobe.PubSec /SubFilter 5 >>", a_p12_, "nope");
  ASSERT_FALSE(locked);
  EXPECT_EQ(locked.code(), nxpdf::core::DecryptionFailed);
}

TEST_F(PublicKey, RecipientLimits) {
  // The largest accepted number of entries and the first refused one.
  for (const std::size_t count : {std::size_t{64}, std::size_t{65}}) {
    std::string entries;
    // Starts at 1 to add count - 1 entries for b. The one that opens comes last, so with 64
    // entries the search has to pass 63 others.
    for (std::size_t i = 1; i < count; ++i) entries += Hex(b24_);
    entries += Hex(a24_);
    auto settings =
        OpenWith("<< /Filter /Adobe.PubSec /SubFilter /adbe.pkcs7.s4 /V 2 /Recipients [" + entries + "] >>", a_p12_);
    if (count == 64) {
      EXPECT_TRUE(settings) << settings.message();
    } else {
      ASSERT_FALSE(settings);
      EXPECT_EQ(settings.code(), nxpdf::core::LimitExceeded);
      EXPECT_EQ(settings.message(), "Public-key /Recipients exceeds the configured safety limit");
    }
  }
  // The byte limit applies to the sum over the list. One entry that fills it exactly is accepted,
  // and a single further byte is then refused. The content does not matter, since entries are
  // added without being opened.
  RecipientList list;
  const PdfBytes big(kMaxRecipientBytes, 1);
  EXPECT_TRUE(AddRecipient(list, big));
  auto over = AddRecipient(list, PdfBytes{1});
  ASSERT_FALSE(over);
  EXPECT_EQ(over.code(), nxpdf::core::LimitExceeded);
}

// The envelope opens and holds the usual seed; only the cleared permission bit leads to the
// refusal. It is reported as IncorrectPassword, not DecryptionFailed, so callers can tell it from
// a credential that does not fit.
TEST_F(PublicKey, ExtractionForbiddenForTheRecipientIsRefused) {
  auto refused = OpenWith(
      "<< /Filter /Adobe.PubSec /SubFilter /adbe.pkcs7.s4 /V 2 /Recipients [" + Hex(a24_no_extract_) + "] >>", a_p12_);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.code(), nxpdf::core::IncorrectPassword);
  EXPECT_EQ(refused.message(),
            "The document's permissions do not allow its content to be extracted with this certificate");
}

// A whole file encrypted for two recipients with "adbe.pkcs7.s4" and a
// 128-bit RC4 key, opened through OpenDocument and through the exported
// functions.
class PublicKeyDocument : public PublicKey {
 protected:
  // An object of generation 0 encrypted with openssl: the object key is the
  // MD5 of the 16-byte file key and the object number's three low bytes,
  // low byte first, then two zero generation bytes.
  static Bytes Rc4Object(const Bytes& file_key, std::uint32_t number, const Bytes& plain) {
    // For object 4 the bytes 04 00 00 00 00 follow the file key, making 21 bytes to hash. The
    // 16-byte digest is used whole as the RC4 key, which is right for a 16-byte file key.
    Bytes seed = file_key;
    for (const unsigned b : {number & 0xFF, (number >> 8) & 0xFF, (number >> 16) & 0xFF, 0u, 0u})
      seed.push_back(static_cast<std::uint8_t>(b));
    const Bytes object_key = Openssl("dgst -md5 -binary", seed);
    // OpenSSL 3 keeps RC4 in its legacy provider. Naming a provider turns off the automatic
    // loading of the default one, so both are listed. -K passes the raw key, with no derivation
    // from a password.
    return Openssl("enc -rc4 -provider legacy -provider default -nosalt -K " + nxpdf::test::HexDigits(object_key), plain);
  }

  // `entries` must include an envelope for a that holds kSeed, because the key is computed from
  // that seed.
  static Bytes MakeFile(const std::vector<Bytes>& entries) {
    // The 16 bytes must agree with the /Length 128 written into the encryption dictionary below.
    const Bytes key = ExpectedKey(entries, 16);
    const std::string content = "BT /F1 12 Tf (Sealed text) Tj ET";
    // The object number is part of the key, so it must be the number the stream is written under.
    // The same holds for the title and object 5.
    const Bytes cipher = Rc4Object(key, 4, ToBytes(content));
    nxpdf::test::PdfWriter w;
    w.Object(1, "<< /Type /Catalog /Pages 2 0 R >>");
    w.Object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    w.Object(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R >>");
    w.Stream(4, "", std::string_view(reinterpret_cast<const char*>(cipher.data()), cipher.size()));
    w.Object(5, "<< /Title " + Hex(Rc4Object(key, 5, ToBytes("Sealed title"))) + " >>");
    std::string recipients;
    // Same order as in the key computation above; a different order would give the reader another
    // key.
    for (const Bytes& e : entries) recipients += Hex(e);
    // Written in clear, since a reader needs the recipient strings before it can have a key.
    w.Object(6,
             "<< /Filter /Adobe.PubSec /SubFilter /adbe.pkcs7.s4 /V 2 /Length 128 /Recipients [" + recipients + "] >>");
    nxpdf::test::SectionOptions options;
    options.trailer_extra = "/Info 5 0 R /Encrypt 6 0 R";
    w.EndRevision(options);
    return w.Bytes();
  }
};

TEST_F(PublicKeyDocument, OpensWithTheRightCredentialOnly) {
  // The matching envelope comes second, so opening the file also needs the search to go past the
  // first entry.
  const Bytes file = MakeFile({b24_, a24_});
  for (const Bytes* p12 : {&a_p12_, &a_legacy_p12_}) {
    auto document = OpenDocument(file, 1u << 20, {}, *p12, ToBytes(kP12Password), nullptr);
    ASSERT_TRUE(document) << document.message();
    // The title is reached through the trailer's /Info reference and the content through object 4,
    // so both a string and a stream are seen decrypted.
    auto info = document->ExpectDictionary(FindPdfDictionaryValue(*AsPdfDictionary(&document->trailer()), "Info"));
    ASSERT_TRUE(info) << info.message();
    const PdfBytes* title = AsPdfString(FindPdfDictionaryValue(**info, "Title"));
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(std::string(title->begin(), title->end()), "Sealed title");
    const Object contents = Object::MakeReference(4, 0);
    auto stream = document->ResolveReference(&contents);
    ASSERT_TRUE(stream) << stream.message();
    const Bytes& data = AsPdfStream(*stream)->data;
    EXPECT_EQ(std::string(data.begin(), data.end()), "BT /F1 12 Tf (Sealed text) Tj ET");
  }
  // Both containers have the same password, so b's unlocks normally and the failure is purely
  // about not being a recipient.
  auto wrong = OpenDocument(MakeFile({a24_}), 1u << 20, {}, b_p12_, ToBytes(kP12Password), nullptr);
  ASSERT_FALSE(wrong);
  EXPECT_EQ(wrong.code(), nxpdf::core::DecryptionFailed);
  EXPECT_EQ(wrong.message(), "Client certificate is not present in the PDF recipient lists");
}

TEST_F(PublicKeyDocument, ExportedFunctionsReportStatus9ForAWrongCredential) {
  const fs::path input = dir_ / "sealed.pdf";
  const Bytes file = MakeFile({a24_});
  std::ofstream(input, std::ios::binary)
      .write(reinterpret_cast<const char*>(file.data()), static_cast<std::streamsize>(file.size()));
  struct Case {
    const Bytes* p12;
    const char* password;
    nxpdf_status status;
    std::string error;
  };
  // The null entry leaves the options as initialized and stands for a caller who supplies no
  // certificate.
  const Case cases[] = {
      {&b_p12_, kP12Password, NXPDF_DECRYPTION_FAILED, "Client certificate is not present in the PDF recipient lists"},
      {&a_p12_, "nope", NXPDF_DECRYPTION_FAILED, "Unable to unlock the PKCS#12 client certificate and private key"},
      {nullptr, nullptr, NXPDF_DECRYPTION_FAILED,
       "A PKCS#12 client certificate is required for this public-key encrypted PDF"},
  };
  for (const Case& c : cases) {
    nxpdf_options_v2 options;
    // Must come before the fields are set, as it fills the whole structure with defaults.
    nxpdf_options_v2_init(&options);
    if (c.p12 != nullptr) {
      // Points into a static member of the fixture, which outlives the converter.
      options.pkcs12_data = c.p12->data();
      options.pkcs12_size = c.p12->size();
      options.pkcs12_password = c.password;
    }
    nxpdf_converter* converter = nullptr;
    // Creation succeeds even with an unusable credential; the error appears only when a file is
    // converted.
    ASSERT_EQ(nxpdf_create_v2(&options, &converter), NXPDF_OK);
    const std::string output = (dir_ / "sealed.docx").string();
    EXPECT_EQ(nxpdf_convert_file(converter, input.string().c_str(), output.c_str()), c.status) << c.error;
    // The first call, without a buffer, returns the length of the message without its terminator.
    // The second passes one byte more: a message of 10 characters needs a buffer of 11, and the
    // string's own terminator provides that last byte. Both calls must precede nxpdf_destroy,
    // since the message belongs to the converter.
    std::string error(nxpdf_get_last_error(converter, nullptr, 0), '\0');
    nxpdf_get_last_error(converter, error.data(), error.size() + 1);
    EXPECT_EQ(error, c.error);
    nxpdf_destroy(converter);
  }
}

}  // namespace
