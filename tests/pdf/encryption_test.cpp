/*
 * Builds encrypted PDF strings and streams in memory, decrypts them again and compares the
 * plaintext, or the exact error code and message. The settings hold a different AES-256 key for
 * strings, streams, embedded files and one named filter, so readable output proves which filter
 * was chosen. Most tests go through DecryptObject, which walks a whole object and picks the
 * filters. Others call DecryptWithCryptFilter with a given filter to pin the length rules and the
 * per-object key derivation. The last two check how OpenSecurityHandler refuses bad encryption
 * dictionaries and that moving the settings empties the source.
 */
#include "pdf/encryption.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "pdf/crypto.h"
#include "support/pdf_objects.h"
#include "support/pdf_writer.h"

namespace {

using namespace nxpdf::pdf;
using nxpdf::core::Result;
using Bytes = std::vector<std::uint8_t>;

// The AES-256 test data is encrypted without these two numbers and still decrypts, so their values
// do not affect those results. Key derivation from them is tested further down with numbers of its
// own.
constexpr std::uint32_t kObject = 12;
constexpr std::uint16_t kGeneration = 0;

using nxpdf::test::ToBytes;
constexpr auto Hex = [](const Bytes& bytes) { return nxpdf::test::PdfHexString(bytes); };
constexpr auto Parse = [](const std::string& text) { return nxpdf::test::ParsePdfObject(text); };

// The text must parse to a dictionary, because the result of AsPdfDictionary is dereferenced
// unchecked. The dictionary is copied into the new stream, and data is stored exactly as given.
Object MakeStream(const std::string& dictionary_text, Bytes data) {
  Object dictionary = Parse(dictionary_text);
  auto stream = std::make_shared<Stream>();
  stream->dictionary = std::make_shared<PdfDictionary>(*AsPdfDictionary(&dictionary));
  stream->data = std::move(data);
  return Object::MakeStream(std::move(stream));
}

// Accepts a dictionary or a stream, whose own dictionary is then searched. Returns null for other
// objects and for a missing key, which the filter tests use to see that an entry was removed.
const Object* Entry(const Object& dictionary, std::string_view key) {
  const PdfDictionary* dict = AsPdfDictionary(&dictionary);
  if (dict == nullptr) {
    const Stream* stream = AsPdfStream(&dictionary);
    dict = stream != nullptr ? stream->dictionary.get() : nullptr;
  }
  return dict != nullptr ? FindPdfDictionaryValue(*dict, key) : nullptr;
}

// The marker text keeps a wrong type apart from an empty string: a comparison with "" passes only
// for a real string of no bytes.
std::string StringOf(const Object* object) {
  const PdfBytes* bytes = AsPdfString(object);
  return bytes != nullptr ? std::string(bytes->begin(), bytes->end()) : std::string("<not a string>");
}

// The length is in bytes. Without own_key the filter has an empty key, and decryption then uses
// the file key of the settings; the string filter works this way.
CryptFilter Filter(std::uint32_t method, std::uint64_t length, Bytes own_key = {}) {
  CryptFilter f;
  f.method = method;
  f.key_length = length;
  f.key = ToSecretBytes(own_key);
  return f;
}

// AES-256 file key for strings, a separate AES-256 key for streams (own key)
// so that every test can tell which filter decrypted what.
const Bytes kStringKey(32, 0x11);
const Bytes kStreamKey(32, 0x22);
const Bytes kNamedKey(32, 0x33);
const Bytes kEmbeddedKey(32, 0x44);
// A fixed vector makes the ciphertext the same on every run. It has 16 bytes, one AES block.
const Bytes kIv = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};

// Returns the vector followed by the padded ciphertext, the layout the decryption expects. The 11
// bytes of "stream body" pad to one block of 16, which gives 32 bytes in all. The encryption
// result is not checked, so the key must have a valid AES length.
Bytes Aes256(const Bytes& key, std::string_view plain) {
  auto encrypted = AesCbcEncrypt(key, kIv, ToBytes(plain), true);
  Bytes out = kIv;
  out.insert(out.end(), encrypted->begin(), encrypted->end());
  return out;
}

// The string filter has no key of its own and so relies on file_key; the stream, embedded file and
// MyF filters carry theirs. Identity is a default-constructed filter without a key.
EncryptionSettings MakeSettings() {
  EncryptionSettings s;
  s.revision = 6;
  s.file_key = ToSecretBytes(kStringKey);
  s.string_filter = Filter(kCryptAes256, 32);
  s.stream_filter = Filter(kCryptAes256, 32, kStreamKey);
  s.embedded_file_filter = Filter(kCryptAes256, 32, kEmbeddedKey);
  s.named_filters.emplace("Identity", CryptFilter{});
  s.named_filters.emplace("MyF", Filter(kCryptAes256, 32, kNamedKey));
  return s;
}

// Builds new settings for each call, so no test can affect another. With raw set, stream bytes are
// left alone; with the default empty resolver, an indirect /Filter is an error.
Result<Object> Decrypt(const Object& object, bool raw = false, ObjectResolver resolver = {}) {
  const EncryptionSettings settings = MakeSettings();
  return DecryptObject(settings, object, kObject, kGeneration, raw, std::move(resolver));
}

TEST(DecryptObject, StringsAndStreamsUseTheirOwnFilters) {
  // One stream needs two keys: the string inside its dictionary goes through the string filter and
  // its body through the stream filter.
  const Object stream = MakeStream("<< /Length 48 /Title " + Hex(Aes256(kStringKey, "dict string")) + " >>",
                                   Aes256(kStreamKey, "stream body"));
  auto plain = Decrypt(stream);
  ASSERT_TRUE(plain) << plain.message();
  EXPECT_EQ(StringOf(Entry(*plain, "Title")), "dict string");
  const Bytes& data = AsPdfStream(&*plain)->data;
  EXPECT_EQ(std::string(data.begin(), data.end()), "stream body");
  // The source keeps its encrypted bytes.
  EXPECT_NE(AsPdfStream(&stream)->data, data);

  // The /Type /EmbeddedFile entry alone moves the body from the stream filter to the embedded file
  // filter.
  const Object embedded = MakeStream("<< /Type /EmbeddedFile >>", Aes256(kEmbeddedKey, "attachment"));
  auto file = Decrypt(embedded);
  ASSERT_TRUE(file) << file.message();
  const Bytes& file_data = AsPdfStream(&*file)->data;
  EXPECT_EQ(std::string(file_data.begin(), file_data.end()), "attachment");
}

TEST(DecryptObject, SignatureContentsStayAsWritten) {
  // The value is validly encrypted, so a kept /Contents shows that decryption was skipped on
  // purpose and not that it could not be done.
  const std::string secret = Hex(Aes256(kStringKey, "decrypted"));
  struct Case {
    std::string text;
    bool kept;
  };
  // /FT is consulted when /Type is absent or is not a name. /Type 5 therefore falls through to /FT
  // /Sig and the bytes stay, while the name /Annot settles the type and /Contents is decrypted
  // like any other string.
  const Case cases[] = {
      {"<< /Type /Sig /Contents " + secret + " >>", true},
      {"<< /FT /Sig /Contents " + secret + " >>", true},
      {"<< /Type 5 /FT /Sig /Contents " + secret + " >>", true},
      {"<< /Type /Annot /FT /Sig /Contents " + secret + " >>", false},
  };
  for (const Case& c : cases) {
    const Object source = Parse(c.text);
    auto plain = Decrypt(source);
    ASSERT_TRUE(plain) << plain.message();
    if (c.kept) {
      EXPECT_EQ(*AsPdfString(Entry(*plain, "Contents")), *AsPdfString(Entry(source, "Contents"))) << c.text;
    } else {
      EXPECT_EQ(StringOf(Entry(*plain, "Contents")), "decrypted") << c.text;
    }
  }
}

// A leading /Crypt picks the filter through /Name in its parameters. It must then vanish together
// with its parameter entry, or later decoding would meet it again or pair the remaining filters
// with the wrong parameters.
TEST(DecryptObject, CryptFilterIsAppliedAndRemovedFromTheChain) {
  struct Case {
    const char* name;
    std::string dictionary;
    Bytes data;
    std::string expected_data;
    std::string expected_filter;  // "" when /Filter must be gone
    std::string expected_parms;   // "" when /DecodeParms must be gone
  };
  const Bytes identity_data = ToBytes("left as it is");
  // In the first case [/Crypt /FlateDecode] with [<< /Name /MyF >> null] becomes [FlateDecode]
  // with [null]: both arrays lose their first element and stay aligned. When nothing is left the
  // key itself goes, not just its content. /Crypt without parameters leaves the data unchanged.
  // The bodies are not valid Flate data, so the remaining filters are evidently not run here.
  const Case cases[] = {
      {"array with a named filter", "<< /Filter [/Crypt /FlateDecode] /DecodeParms [<< /Name /MyF >> null] >>",
       Aes256(kNamedKey, "named"), "named", "[FlateDecode]", "[null]"},
      {"name without parameters", "<< /Filter /Crypt >>", identity_data, "left as it is", "", ""},
      {"name with a named filter", "<< /Filter /Crypt /DecodeParms << /Type /CryptFilterDecodeParms /Name /MyF >> >>",
       Aes256(kNamedKey, "by name"), "by name", "", ""},
      {"array of Crypt alone", "<< /Filter [/Crypt] /DecodeParms [<< /Name /MyF >>] >>", Aes256(kNamedKey, "alone"),
       "alone", "", ""},
      {"array without parameters", "<< /Filter [/Crypt /ASCIIHexDecode /FlateDecode] >>", identity_data,
       "left as it is", "[ASCIIHexDecode FlateDecode]", ""},
      {"parameters entry null", "<< /Filter [/Crypt /FlateDecode] /DecodeParms null >>", identity_data, "left as it is",
       "[FlateDecode]", ""},
      {"other filters use the stream filter", "<< /Filter /FlateDecode >>", Aes256(kStreamKey, "default"), "default",
       "FlateDecode", ""},
  };
  for (const Case& c : cases) {
    auto plain = Decrypt(MakeStream(c.dictionary, c.data));
    ASSERT_TRUE(plain) << c.name << ": " << plain.message();
    const Bytes& data = AsPdfStream(&*plain)->data;
    EXPECT_EQ(std::string(data.begin(), data.end()), c.expected_data) << c.name;
    // Turns an entry into text for comparison. A missing entry gives "" but an empty array gives
    // "[]", so a leftover empty array fails the test, and "?" exposes an unexpected type.
    auto describe = [](const Object* o) -> std::string {
      if (o == nullptr) return "";
      if (const std::string* name = AsPdfName(o)) return *name;
      const PdfArray* array = AsPdfArray(o);
      if (array == nullptr) return "?";
      std::string out = "[";
      for (const Object& e : *array) {
        // The opening bracket is already one character, so a longer text means that an element has
        // been written and a space is due.
        if (out.size() > 1) out += " ";
        out += AsPdfName(&e) != nullptr ? *AsPdfName(&e) : (e.IsNull() ? "null" : "?");
      }
      return out + "]";
    };
    EXPECT_EQ(describe(Entry(*plain, "Filter")), c.expected_filter) << c.name;
    EXPECT_EQ(describe(Entry(*plain, "DecodeParms")), c.expected_parms) << c.name;
  }
}

TEST(DecryptObject, RejectsMalformedCryptFilterUse) {
  struct Case {
    std::string dictionary;
    nxpdf::core::ErrorCode code;
    std::string message;
  };
  // The parameters must have the same shape as the filter: an array beside an array, a dictionary
  // or null beside a single name. /Crypt has to come first because decryption precedes all
  // decoding. The last case is Unsupported, not MalformedPdf, because the reference may be valid
  // and merely cannot be followed without a resolver.
  const Case cases[] = {
      {"<< /Filter [/FlateDecode /Crypt] >>", nxpdf::core::MalformedPdf,
       "The Crypt filter must be the first stream filter"},
      {"<< /Filter [/Crypt] /DecodeParms << /Name /MyF >> >>", nxpdf::core::MalformedPdf,
       "Crypt filter parameters must match the filter array"},
      {"<< /Filter [/Crypt] /DecodeParms [5] >>", nxpdf::core::MalformedPdf,
       "First Crypt filter parameter must resolve to a dictionary or null"},
      {"<< /Filter /Crypt /DecodeParms [] >>", nxpdf::core::MalformedPdf,
       "Crypt filter parameters must resolve to a dictionary or null"},
      {"<< /Filter [/Crypt 3] >>", nxpdf::core::MalformedPdf, "Stream /Filter array entries must resolve to names"},
      {"<< /Filter /Crypt /DecodeParms << /Name /Nobody >> >>", nxpdf::core::MalformedPdf,
       "Stream references an unknown crypt filter /Nobody"},
      {"<< /Filter /Crypt /DecodeParms << /Name 5 >> >>", nxpdf::core::MalformedPdf,
       "Crypt filter /Name must resolve to a name"},
      {"<< /Filter 7 0 R >>", nxpdf::core::Unsupported, "Indirect stream /Filter requires a document object resolver"},
  };
  for (const Case& c : cases) {
    // The body is valid for the stream filter, so the error can only come from the dictionary.
    auto plain = Decrypt(MakeStream(c.dictionary, Aes256(kStreamKey, "x")));
    ASSERT_FALSE(plain) << c.dictionary;
    EXPECT_EQ(plain.code(), c.code) << c.dictionary;
    EXPECT_EQ(plain.message(), c.message) << c.dictionary;
  }
}

TEST(DecryptObject, ResolvesIndirectFilterEntriesThroughTheResolver) {
  const Object crypt_name = Object::MakeName("Crypt");
  const Object parms = Parse("<< /Name /MyF >>");
  const Object chained = Object::MakeReference(99, 0);
  // Returns pointers to the three objects above, which must therefore outlive the Decrypt calls.
  // Object 7 is the filter name, 8 its parameters and 9 yet another reference; other numbers fail.
  ObjectResolver resolver = [&](const Object& ref) -> Result<const Object*> {
    switch (AsPdfReference(&ref)->object_number) {
      case 7: return nxpdf::core::MakeValueResult(&crypt_name);
      case 8: return nxpdf::core::MakeValueResult(&parms);
      case 9: return nxpdf::core::MakeValueResult(&chained);
      default: return nxpdf::core::MakeErrorResult(nxpdf::core::MalformedPdf, "no such object");
    }
  };
  auto plain =
      Decrypt(MakeStream("<< /Filter 7 0 R /DecodeParms 8 0 R >>", Aes256(kNamedKey, "via refs")), false, resolver);
  ASSERT_TRUE(plain) << plain.message();
  const Bytes& data = AsPdfStream(&*plain)->data;
  EXPECT_EQ(std::string(data.begin(), data.end()), "via refs");

  // Object 5 is unknown to the resolver. Its error code is passed on unchanged, and its message is
  // kept behind a prefix that names the entry.
  auto failed = Decrypt(MakeStream("<< /Filter 5 0 R >>", {}), false, resolver);
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.code(), nxpdf::core::MalformedPdf);
  EXPECT_EQ(failed.message(), "Unable to resolve stream /Filter: no such object");

  // Object 9 leads to the reference 99 0, which is rejected at once. Had it been followed, the
  // resolver would have answered "no such object" instead.
  auto dangling = Decrypt(MakeStream("<< /Filter 9 0 R >>", {}), false, resolver);
  ASSERT_FALSE(dangling);
  EXPECT_EQ(dangling.message(), "Indirect stream /Filter did not resolve to a direct PDF object");
}

TEST(DecryptObject, RawDataKeepsStreamBytesButDecryptsTheDictionary) {
  // These 12 unencrypted bytes are too short for AES data, so an attempt to decrypt them would
  // fail the call.
  const Bytes body = ToBytes("<x:xmpmeta/>");
  auto plain = Decrypt(MakeStream("<< /Type /Metadata /Note " + Hex(Aes256(kStringKey, "note")) + " >>", body), true);
  ASSERT_TRUE(plain) << plain.message();
  EXPECT_EQ(AsPdfStream(&*plain)->data, body);
  EXPECT_EQ(StringOf(Entry(*plain, "Note")), "note");
}

TEST(DecryptObject, NestingLimitIs128Levels) {
  // Built by hand: the parser has its own, equal, limit.
  auto nested = [](int levels) {
    Object object = Object::MakeString(Aes256(kStringKey, "deep"));
    // Each pass makes the previous object the sole element of a new array. With levels at 129 the
    // string lies at depth 129, one past the limit.
    for (int i = 0; i < levels; ++i) object = Object::MakeArray(PdfArray{object});
    return object;
  };
  // The string sits 128 levels below the top array at depth 0.
  auto ok = Decrypt(nested(128));
  ASSERT_TRUE(ok) << ok.message();
  auto too_deep = Decrypt(nested(129));
  ASSERT_FALSE(too_deep);
  EXPECT_EQ(too_deep.code(), nxpdf::core::LimitExceeded);
  EXPECT_EQ(too_deep.message(), "Encrypted PDF object nesting exceeds the limit");
}

TEST(DecryptWithCryptFilter, AesLengthRulesAndMissingKeys) {
  const EncryptionSettings settings = MakeSettings();
  // Sixteen bytes hold the vector and no ciphertext block, which is too short even for an empty
  // text.
  auto short_data = DecryptWithCryptFilter(settings, settings.string_filter, Bytes(16, 0), 1, 0);
  ASSERT_FALSE(short_data);
  EXPECT_EQ(short_data.code(), nxpdf::core::MalformedPdf);
  EXPECT_EQ(short_data.message(), "Invalid encrypted AES object length");
  // After the vector 24 bytes remain, which is not a whole number of 16-byte blocks.
  auto ragged = DecryptWithCryptFilter(settings, settings.string_filter, Bytes(40, 0), 1, 0);
  ASSERT_FALSE(ragged);
  EXPECT_EQ(ragged.message(), "Invalid encrypted AES object length");

  // The smallest valid input: an empty text still pads to a full block, so the data is 32 bytes
  // long.
  auto empty = DecryptWithCryptFilter(settings, settings.string_filter, Aes256(kStringKey, ""), 1, 0);
  ASSERT_TRUE(empty) << empty.message();
  EXPECT_TRUE(empty->empty());
  // An empty string left unencrypted by its writer stays empty rather than
  // failing the object that holds it.
  auto unencrypted_empty = Decrypt(Parse("<< /Title () /Author " + Hex(Aes256(kStringKey, "me")) + " >>"));
  ASSERT_TRUE(unencrypted_empty) << unencrypted_empty.message();
  EXPECT_EQ(StringOf(Entry(*unencrypted_empty, "Title")), "");
  EXPECT_EQ(StringOf(Entry(*unencrypted_empty, "Author")), "me");

  // Neither these settings nor the filter has a key. That must be an error, not a decryption with
  // an empty key. RC4 has no block length, so the 4 bytes cannot be the cause.
  EncryptionSettings keyless;
  auto no_key = DecryptWithCryptFilter(keyless, Filter(kCryptRc4, 16), Bytes(4, 0), 1, 0);
  ASSERT_FALSE(no_key);
  EXPECT_EQ(no_key.code(), nxpdf::core::DecryptionFailed);
  EXPECT_EQ(no_key.message(), "No authorized key is available for the PDF crypt filter");
}

// Per-object keys for an object number and a generation of several bytes
// each, so that their byte order counts. The ciphertexts were made with the
// openssl command line, not with this engine's digest or ciphers:
//   printf '\x00\x11...\xff\x0c\x0b\x0a\x02\x01' | openssl dgst -md5
//     -> 0c22147cddd3d5f0ea406aff6bb11086
//   printf 'rc4 text' | openssl enc -rc4 -provider legacy -provider default
//     -nosalt -K 0c22147cddd3d5f0ea406aff6bb11086
//   (16 x 0x5c, then 0c 0b 0a 02 01 "sAlT") | openssl dgst -md5
//     -> 1d2336b97c740dee9244c895b26ebeb1
//   printf 'aes text' | openssl enc -aes-128-cbc -iv 000102...0f
//     -K 1d2336b97c740dee9244c895b26ebeb1
// The 40-bit cut of the key (file key + 5 bytes) is checked on qpdf's files
// in standard_security_test.
TEST(DecryptWithCryptFilter, DerivesPerObjectKeys) {
  // The bytes enter the digest lowest first: 0x0A0B0C as 0c 0b 0a and 0x0102 as 02 01. No two of
  // them are equal, so a wrong order changes the key.
  const std::uint32_t number = 0x0A0B0C;
  const std::uint16_t generation = 0x0102;
  struct Case {
    const char* name;
    Bytes file_key;
    CryptFilter filter;
    Bytes cipher;
    const char* plain;
  };
  // The vector comes first, then one block: the 8 bytes of "aes text" and 8 bytes of padding.
  Bytes aes_cipher = kIv;
  for (std::uint8_t b : {0xa9, 0x77, 0x80, 0x23, 0x83, 0x37, 0x66, 0x36, 0xab, 0xb1, 0xec, 0x14, 0x2a, 0xba, 0x85, 0xd2})
    aes_cipher.push_back(b);
  const Case cases[] = {
      {"RC4 128-bit",
       {0x00, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88, 0x99, 0xaa, 0xbb, 0xcc, 0xdd, 0xee, 0xff},
       Filter(kCryptRc4, 16),
       {0xa0, 0xaf, 0x30, 0x49, 0xed, 0x00, 0x29, 0xe7},
       "rc4 text"},
      {"AES 128-bit", Bytes(16, 0x5C), Filter(kCryptAes128, 16), aes_cipher, "aes text"},
  };
  for (const Case& c : cases) {
    EncryptionSettings settings;
    settings.file_key = ToSecretBytes(c.file_key);
    auto plain = DecryptWithCryptFilter(settings, c.filter, c.cipher, number, generation);
    ASSERT_TRUE(plain) << c.name << ": " << plain.message();
    EXPECT_EQ(*plain, ToBytes(c.plain)) << c.name;
    // Swapping the generation's bytes gives another key.
    auto swapped = DecryptWithCryptFilter(settings, c.filter, c.cipher, number, 0x0201);
    // RC4 under a wrong key still succeeds but yields other bytes, while AES may fail on its
    // padding. Either outcome is accepted; only the right text is not.
    EXPECT_FALSE(swapped && *swapped == ToBytes(c.plain)) << c.name;
  }
}

TEST(OpenSecurityHandler, DispatchErrors) {
  struct Case {
    std::string dictionary;
    nxpdf::core::ErrorCode code;
    std::string message;
  };
  // A /Filter that is a string, not a name, counts as missing, and the real number 1.0 is not
  // taken as an integer. The public-key case gets past the choice of handler and stops because no
  // certificate is passed in.
  const Case cases[] = {
      {"<< /V 2 >>", nxpdf::core::MalformedPdf, "PDF encryption dictionary is missing /Filter"},
      {"<< /Filter (Standard) >>", nxpdf::core::MalformedPdf, "PDF encryption dictionary is missing /Filter"},
      {"<< /Filter /FooSec >>", nxpdf::core::Unsupported, "Unsupported PDF security handler /FooSec"},
      {"<< /Filter /Standard /V 1.0 >>", nxpdf::core::MalformedPdf,
       "Encryption dictionary entry /V must be an integer"},
      // No V counts as V 0, which needs revision 2.
      {"<< /Filter /Standard /R 3 /P -4 /O <00> /U <00> >>", nxpdf::core::MalformedPdf,
       "Encryption V=1 requires revision 2"},
      {"<< /Filter /Adobe.PubSec /V 4 /SubFilter /adbe.pkcs7.s5 >>", nxpdf::core::DecryptionFailed,
       "A PKCS#12 client certificate is required for this public-key encrypted PDF"},
  };
  for (const Case& c : cases) {
    auto settings = OpenSecurityHandler(Parse(c.dictionary), {}, {}, {}, {});
    ASSERT_FALSE(settings) << c.dictionary;
    EXPECT_EQ(settings.code(), c.code) << c.dictionary;
    EXPECT_EQ(settings.message(), c.message) << c.dictionary;
  }
}

TEST(EncryptionSettings, MoveLeavesNoKeysBehind) {
  EncryptionSettings source = MakeSettings();
  EncryptionSettings target = std::move(source);
  EXPECT_EQ(target.file_key.size(), 32u);
  EXPECT_EQ(target.named_filters.size(), 2u);
  // Moving a class does not by itself promise empty members, so the test pins it: no key may
  // remain in the source once the target owns it.
  EXPECT_TRUE(source.file_key.empty());  // NOLINT(bugprone-use-after-move)
  EXPECT_TRUE(source.named_filters.empty());
  EXPECT_TRUE(source.stream_filter.key.empty());
}

}  // namespace
