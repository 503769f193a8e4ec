/*
 * Checks the Word width profile parser, the font-properties digest and the two advance queries
 * against hand-worked results. Sample, Context and Fields write single profile lines, the header
 * constants go in front of them, and Parse hands the text to ParseWordWidthProfile. The parser
 * tests look at the error or at the recorded maps; the query tests share the small profile built
 * by QueryProfile. The digest constants link the two halves: context lines name their neighbours
 * by digest, so a lookup finds them only if ComputeWordFontPropertiesIdentity yields the same
 * strings.
 */
#include "docx/planning/metrics/width_profile.h"

#include <gtest/gtest.h>

#include <clocale>
#include <optional>
#include <filesystem>
#include <string>
#include <vector>

#include "support/decimal_comma_locale.h"
#include "support/external_tool.h"

namespace nxpdf::docx {
namespace {

// Font identity shared by the helpers: 64 lower-case hexadecimal digits. The case table shows the
// same length in upper case being refused.
const std::string kX = "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef";
const std::string kRenderer(64, 'e');
// Both headers read kRenderer during their own initialisation. This works because objects in one
// source file are initialised in order of definition, so kRenderer has to stay above them. Version
// 2 admits context lines, version 1 does not.
const std::string kHeader1 = "NXPDF-WORD-WIDTH-PROFILE\t1\nrenderer\t" + kRenderer + "\n";
const std::string kHeader2 = "NXPDF-WORD-WIDTH-PROFILE\t2\nrenderer\t" + kRenderer + "\n";

// Digests of font-properties texts, worked out with sha256sum over the text
// printed by printf:
// (X, regular, 22 half points, no language, no complex script) at scale 100
// and spacing 0, and at scale 100 and spacing 10.
const std::string kOwn100_0 = "774895338c4159305fe6b2ce686c52a775c15ae1e9607206c9ded412cc7f9df0";
// Only the spacing differs from the digest above, so the same character counts as a different
// neighbour at spacing 10 than at spacing 0.
const std::string kOwn100_10 = "d0cc2a12c4d0b3464f3c97efd1add6d5b99b2354046584a4bb52395a2b65c788";

// One sample line of context (X, 0, 0, 22, no language, 0).
std::string Sample(int scalar, int scale, int spacing, const std::string& advance) {
  // Eleven fields: keyword, font identity, bold, italic, half points, scale, spacing, scalar,
  // advance, language and complex-script flag. The hyphen means no language and is read back as an
  // empty string. The advance arrives as text so that cases can pass spellings such as "0x10" or
  // "5,5".
  return "sample\t" + kX + "\t0\t0\t22\t" + std::to_string(scale) + "\t" + std::to_string(spacing) + "\t" +
         std::to_string(scalar) + "\t" + advance + "\t-\t0\n";
}

// Extends a sample line to fifteen fields by adding the left and right neighbours, each as a
// font-properties digest followed by a scalar.
std::string Context(int scalar, int scale, int spacing, const std::string& advance, const std::string& left_identity,
                    int left, const std::string& right_identity, int right) {
  std::string line = Sample(scalar, scale, spacing, advance);
  // Six is the length of "sample"; the rest of the line keeps its fields and order.
  line.replace(0, 6, "context");
  // Drops the LF that Sample ends with, so the four neighbour fields join the same line.
  line.pop_back();
  return line + "\t" + left_identity + "\t" + std::to_string(left) + "\t" + right_identity + "\t" +
         std::to_string(right) + "\n";
}

// Tests pass temporary strings and go on using the profile after the text is gone, so the profile
// has to own whatever it keeps. The default budget keeps the memory limit out of tests that are
// not about it.
core::Result<std::shared_ptr<const WordWidthProfile>> Parse(const std::string& text,
                                                            std::uint64_t budget = kUnlimitedFeedbackMemory) {
  return ParseWordWidthProfile(std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()), budget);
}

// A sample line whose fields are those given, TAB-joined.
std::string Fields(std::initializer_list<std::string> fields) {
  std::string line;
  // The separator is left out while the line is still empty, so the first field must not be empty.
  // A later empty field gives two TABs in a row, which the "empty field" case relies on.
  for (const std::string& f : fields) line += (line.empty() ? "" : "\t") + f;
  return line + "\n";
}

// Limits are tried in pairs, at the last accepted value and just past it, such as advance 4000 and
// 4000.5 or size 800 and 801. A case about one field keeps the others valid, so that a refusal can
// only come from that field.
TEST(WordWidthProfileParse, EdgeCasesGiveTheirCodeAndMessage) {
  const std::string ok = Sample(65, 100, 0, "5");
  const std::string bad3 = "Invalid Word width profile sample at line 3";
  struct Case {
    const char* name;
    std::string text;
    // The -1 is a marker of this table and not a parser code. Malformed text gives code 0;
    // exceeded limits give core::LimitExceeded and have their own tests.
    int code;  // -1: parses
    std::string message;
  };
  // Some rows are easy to misread. One TAB at the end of a line is tolerated, but an empty field
  // inside it is not. A plain sample and a context sample may share character and setting, because
  // duplicates are judged per kind, and for context lines the neighbours belong to the key. A
  // malformed neighbour gives its own message, without a line number.
  const std::vector<Case> cases = {
      {"empty file", "", 0, "Empty Word width profile"},
      {"header only", "NXPDF-WORD-WIDTH-PROFILE\t1", 0, "Empty Word width profile"},
      {"header only with LF", "NXPDF-WORD-WIDTH-PROFILE\t1\n", 0, "Empty Word width profile"},
      {"no samples", kHeader1, 0, "Empty Word width profile"},
      {"only empty lines", kHeader1 + "\n\r\n\n", 0, "Empty Word width profile"},
      {"header ended by CR LF", "NXPDF-WORD-WIDTH-PROFILE\t1\r\nrenderer\t" + kRenderer + "\r\n" + ok, -1, ""},
      {"version 3", "NXPDF-WORD-WIDTH-PROFILE\t3\n", 0, "Unsupported Word width profile version"},
      {"trailing space", "NXPDF-WORD-WIDTH-PROFILE\t1 \n", 0, "Unsupported Word width profile version"},
      {"two CRs", "NXPDF-WORD-WIDTH-PROFILE\t1\r\r\n", 0, "Unsupported Word width profile version"},
      {"no renderer line", "NXPDF-WORD-WIDTH-PROFILE\t1\n" + ok, 0,
       "Word width profile requires a renderer fingerprint"},
      {"upper-case fingerprint", "NXPDF-WORD-WIDTH-PROFILE\t1\nrenderer\t" + std::string(64, 'E') + "\n" + ok, 0,
       "Word width profile requires a renderer fingerprint"},
      {"renderer with a third field", "NXPDF-WORD-WIDTH-PROFILE\t1\nrenderer\t" + kRenderer + "\tx\n" + ok, 0,
       "Word width profile requires a renderer fingerprint"},
      {"empty line 2", "NXPDF-WORD-WIDTH-PROFILE\t1\n\n" + ok, 0, "Word width profile requires a renderer fingerprint"},
      {"context line in version 1", kHeader1 + Context(66, 100, 0, "7", kOwn100_0, 65, kOwn100_0, 65), 0, bad3},
      {"context line in version 2", kHeader2 + Context(66, 100, 0, "7", kOwn100_0, 65, kOwn100_0, 65), -1, ""},
      {"blank and CR-only lines are counted", kHeader1 + ok + "\n\r\nsample\n", 0,
       "Invalid Word width profile sample at line 6"},
      {"trailing TAB", kHeader1 + ok.substr(0, ok.size() - 1) + "\t\n", -1, ""},
      {"empty field", kHeader1 + Fields({"sample", kX, "0", "0", "22", "100", "", "65", "5", "-", "0"}), 0, bad3},
      {"twelve fields", kHeader1 + Fields({"sample", kX, "0", "0", "22", "100", "0", "65", "5", "-", "0", "1"}), 0,
       bad3},
      {"wrong keyword", kHeader1 + Fields({"sampel", kX, "0", "0", "22", "100", "0", "65", "5", "-", "0"}), 0, bad3},
      {"language of 64 characters",
       kHeader1 + Fields({"sample", kX, "0", "0", "22", "100", "0", "65", "5", std::string(64, 'a'), "0"}), -1, ""},
      {"language of 65 characters",
       kHeader1 + Fields({"sample", kX, "0", "0", "22", "100", "0", "65", "5", std::string(65, 'a'), "0"}), 0, bad3},
      {"language with a byte above 0x7E",
       kHeader1 + Fields({"sample", kX, "0", "0", "22", "100", "0", "65", "5", "de\x7F", "0"}), 0, bad3},
      {"advance 4000", kHeader1 + Sample(65, 100, 0, "4000"), -1, ""},
      {"advance 1e3", kHeader1 + Sample(65, 100, 0, "1e3"), -1, ""},
      {"advance 4000.5", kHeader1 + Sample(65, 100, 0, "4000.5"), 0, bad3},
      {"advance -1", kHeader1 + Sample(65, 100, 0, "-1"), 0, bad3},
      {"advance NaN", kHeader1 + Sample(65, 100, 0, "nan"), 0, bad3},
      {"advance infinity", kHeader1 + Sample(65, 100, 0, "inf"), 0, bad3},
      {"advance in hexadecimal", kHeader1 + Sample(65, 100, 0, "0x10"), 0, bad3},
      {"advance with a plus sign", kHeader1 + Sample(65, 100, 0, "+5"), 0, bad3},
      {"advance with a space", kHeader1 + Sample(65, 100, 0, " 5"), 0, bad3},
      {"advance with a decimal comma", kHeader1 + Sample(65, 100, 0, "5,5"), 0, bad3},
      {"scalar 32", kHeader1 + Sample(32, 100, 0, "5"), -1, ""},
      {"scalar 31", kHeader1 + Sample(31, 100, 0, "5"), 0, bad3},
      {"scalar 55296", kHeader1 + Sample(55296, 100, 0, "5"), 0, bad3},
      {"scalar 1114111", kHeader1 + Sample(1114111, 100, 0, "5"), -1, ""},
      {"scalar 1114112", kHeader1 + Sample(1114112, 100, 0, "5"), 0, bad3},
      {"scalar with a minus sign", kHeader1 + Fields({"sample", kX, "0", "0", "22", "100", "0", "-65", "5", "-", "0"}),
       0, bad3},
      {"bold -0", kHeader1 + Fields({"sample", kX, "-0", "0", "22", "100", "0", "65", "5", "-", "0"}), -1, ""},
      {"bold 2", kHeader1 + Fields({"sample", kX, "2", "0", "22", "100", "0", "65", "5", "-", "0"}), 0, bad3},
      {"size 800", kHeader1 + Fields({"sample", kX, "0", "0", "800", "100", "0", "65", "5", "-", "0"}), -1, ""},
      {"size 801", kHeader1 + Fields({"sample", kX, "0", "0", "801", "100", "0", "65", "5", "-", "0"}), 0, bad3},
      {"scale 601", kHeader1 + Sample(65, 601, 0, "5"), 0, bad3},
      {"spacing -31680", kHeader1 + Sample(65, 100, -31680, "5"), -1, ""},
      {"spacing 31681", kHeader1 + Sample(65, 100, 31681, "5"), 0, bad3},
      {"spacing past 32 bits", kHeader1 + Fields({"sample", kX, "0", "0", "22", "100", "4294967296", "65", "5", "-",
                                                  "0"}),
       0, bad3},
      {"upper-case font identity",
       kHeader1 + Fields({"sample", std::string(64, 'A'), "0", "0", "22", "100", "0", "65", "5", "-", "0"}), 0, bad3},
      {"complex-script flag 2", kHeader1 + Fields({"sample", kX, "0", "0", "22", "100", "0", "65", "5", "-", "2"}), 0,
       bad3},
      {"duplicate sample", kHeader1 + ok + Sample(65, 100, 0, "6"), 0, "Duplicate Word width profile sample"},
      {"same character at another setting", kHeader1 + ok + Sample(65, 100, 5, "6"), -1, ""},
      {"sample and context of one key", kHeader2 + ok + Context(65, 100, 0, "6", kOwn100_0, 66, kOwn100_0, 66), -1, ""},
      {"two equal context lines",
       kHeader2 + Context(65, 100, 0, "6", kOwn100_0, 66, kOwn100_0, 66) +
           Context(65, 100, 0, "7", kOwn100_0, 66, kOwn100_0, 66),
       0, "Duplicate Word width profile sample"},
      {"context lines with other neighbours",
       kHeader2 + Context(65, 100, 0, "6", kOwn100_0, 66, kOwn100_0, 66) +
           Context(65, 100, 0, "7", kOwn100_0, 66, kOwn100_0, 67),
       -1, ""},
      {"bad left identity", kHeader2 + Context(65, 100, 0, "6", std::string(63, 'a'), 66, kOwn100_0, 66), 0,
       "Invalid Word font context"},
      {"bad right scalar", kHeader2 + Context(65, 100, 0, "6", kOwn100_0, 66, kOwn100_0, 55296), 0,
       "Invalid Word font context"},
  };
  for (const Case& c : cases) {
    const auto parsed = Parse(c.text);
    if (c.code < 0) {
      EXPECT_TRUE(parsed.has_value()) << c.name << ": " << parsed.message();
    } else {
      // Stops the test here, since the code and message checks below make sense only for a failed
      // result.
      ASSERT_FALSE(parsed.has_value()) << c.name;
      EXPECT_EQ(parsed.code(), c.code) << c.name;
      EXPECT_EQ(parsed.message(), c.message) << c.name;
    }
  }
}

TEST(WordWidthProfileParse, RecordsWhatTheLinesSay) {
  // The setting (100, 10) comes before (100, 0) on purpose: the expected settings are in ascending
  // order, so a parser that kept file order would fail. Both 'A' and 'B' use (100, 0), which tests
  // that it is listed once.
  const std::string text = kHeader2 + Sample(66, 100, 10, "6.5") + Sample(65, 100, 0, "5") + Sample(66, 100, 0, "6") +
                           Context(66, 100, 0, "7", kOwn100_0, 65, kOwn100_0, 65) +
                           Fields({"sample", kX, "1", "0", "24", "90", "-20", "67", "0.25", "en-US", "1"});
  const auto parsed = Parse(text);
  ASSERT_TRUE(parsed.has_value()) << parsed.message();
  // The first star reaches the shared pointer, the second the profile. The reference stays valid
  // only while parsed is alive.
  const WordWidthProfile& p = **parsed;
  EXPECT_EQ(p.renderer_fingerprint, kRenderer);
  // Counts lines of both kinds, four samples and one context line, whereas the map sizes below
  // count distinct keys.
  EXPECT_EQ(p.sample_count, 5u);
  EXPECT_EQ(p.context_sample_count, 1u);
  EXPECT_EQ(p.samples.size(), 3u);  // regular 'A' and 'B', bold 'C'; the context line's key already existed
  EXPECT_EQ(p.context_samples.size(), 1u);
  const WordFontContext regular{kX, 0, 0, 22, "", 0};
  const WordFontContext bold{kX, 1, 0, 24, "en-US", 1};
  // Settings sorted and unique per context.
  EXPECT_EQ(p.settings.at(regular), (std::vector<WordWidthSetting>{{100, 0}, {100, 10}}));
  // The extra parentheses keep the preprocessor from splitting the braced list into several macro
  // arguments at its commas.
  EXPECT_EQ(p.settings.at(bold), (std::vector<WordWidthSetting>{{90, -20}}));
  EXPECT_DOUBLE_EQ(p.samples.at({bold, 67}).at({90, -20}), 0.25);
  EXPECT_GT(p.memory_bytes, text.size());
}

TEST(WordWidthProfileParse, IdentityIsTheDigestOfTheWholeFile) {
  const std::string text = kHeader1 + Sample(65, 100, 0, "5");
  const auto parsed = Parse(text);
  ASSERT_TRUE(parsed.has_value()) << parsed.message();
  const std::string file = (std::filesystem::path(NXPDF_TEST_DATA_DIR) / "profile_identity.txt").string();
  {
    // Binary mode keeps each LF as one byte; a translated line end would change the digest.
    std::FILE* out = std::fopen(file.c_str(), "wb");
    ASSERT_NE(out, nullptr);
    std::fwrite(text.data(), 1, text.size(), out);
    // Closing flushes the buffered bytes, so it has to happen before the external tool reads the
    // file.
    std::fclose(out);
  }
  const std::string digest = test::Sha256sumOfFile(file);
  // Removed before the skip and the comparison, so neither leaves the file behind.
  std::filesystem::remove(file);
  if (digest.empty()) GTEST_SKIP() << "sha256sum is not available";
  EXPECT_EQ((*parsed)->profile_identity, digest);
}

// The two limits are kept apart: a generated line has at most 95 bytes, so 262145 of them stay
// near 25 million bytes, below 32 MiB, and only the count can be refused.
TEST(WordWidthProfileParse, SampleCountLimitAndSizeLimit) {
  // Distinct samples: every scale at one scalar, then the next scalar.
  const auto build = [](std::uint64_t lines) {
    std::string text = kHeader1;
    text.reserve(lines * 110);
    for (std::uint64_t i = 0; i < lines; ++i) {
      // Scales run from 1 to 600, the highest accepted. Sample 599 is scalar 32 at scale 600 and
      // sample 600 is scalar 33 at scale 1, so no key repeats and the duplicate check stays quiet.
      text += Sample(static_cast<int>(32 + i / 600), static_cast<int>(1 + i % 600), 0, "1");
    }
    return text;
  };
  const auto at_limit = Parse(build(262144));
  ASSERT_TRUE(at_limit.has_value()) << at_limit.message();
  EXPECT_EQ((*at_limit)->sample_count, 262144u);
  const auto past = Parse(build(262145));
  ASSERT_FALSE(past.has_value());
  EXPECT_EQ(past.code(), core::LimitExceeded);
  EXPECT_EQ(past.message(), "Too many Word width profile samples");

  std::string big(33554432, '\n');
  // Overwrites as many bytes as it inserts, so the size stays at exactly 33554432.
  big.replace(0, kHeader1.size(), kHeader1);
  EXPECT_EQ(Parse(big).message(), "Empty Word width profile");  // exactly 32 MiB is read
  big.push_back('\n');
  const auto too_big = Parse(big);
  // The content is still without samples, so this code shows that the size is refused before
  // emptiness is reported.
  EXPECT_EQ(too_big.code(), core::LimitExceeded);
  EXPECT_EQ(too_big.message(), "Word width profile exceeds 32 MiB");
}

TEST(WordWidthProfileParse, RecordsCountAgainstTheMemoryBudget) {
  std::string text = kHeader1;
  // A thousand different scalars, 65 to 1064, give each line a record of its own.
  for (int i = 0; i < 1000; ++i) text += Sample(65 + i, 100, 0, "1");
  const auto whole = Parse(text);
  ASSERT_TRUE(whole.has_value()) << whole.message();
  // The records take several times the file.
  EXPECT_GT((*whole)->memory_bytes, 2 * text.size());
  // The reported memory is itself a sufficient budget, and the loop below shows that one byte less
  // is not.
  EXPECT_TRUE(Parse(text, (*whole)->memory_bytes).has_value());
  // The budgets fall short at different points: below the text itself, above the text but below
  // the records, and one byte under the total. The explicit type on 100 is needed because a braced
  // list in a range-for must have a single element type.
  for (const std::uint64_t budget : {std::uint64_t{100}, text.size() + 1000, (*whole)->memory_bytes - 1}) {
    const auto refused = Parse(text, budget);
    ASSERT_FALSE(refused.has_value()) << budget;
    EXPECT_EQ(refused.code(), core::LimitExceeded);
    EXPECT_EQ(refused.message(), "Word width profile exceeds the configured memory limit");
  }
}

TEST(WordFontPropertiesIdentity, DigestsTheExampleText) {
  // The example context: X, not bold, italic, 22 half points, en-US, no
  // complex script, at scale 100 and spacing -10. The digest is sha256sum's
  // over the 117 bytes of its text.
  const WordFontContext context{kX, 0, 1, 22, "en-US", 0};
  EXPECT_EQ(ComputeWordFontPropertiesIdentity(context, {100, -10}),
            "ccf1400b8a990190efbd2b404436528670aff030ba6d421241c952c0538637a9");
  // These two calls also vouch for the constants that the context lines use as neighbour
  // identities.
  EXPECT_EQ(ComputeWordFontPropertiesIdentity({kX, 0, 0, 22, "", 0}, {100, 0}), kOwn100_0);
  EXPECT_EQ(ComputeWordFontPropertiesIdentity({kX, 0, 0, 22, "", 0}, {100, 10}), kOwn100_10);
}

// 'A' 5 pt at (100, 0) and 5.5 pt at (100, 10); 'B' 6 and 6.5; 'C' only at
// (100, 0). With context samples, 'B' between two 'A's of the same context:
// 7 pt at (100, 0) between 'A's set at (100, 0), and between 'A's set at
// (100, 10) a measurement at (100, 0) only.
std::shared_ptr<const WordWidthProfile> QueryProfile(bool with_context) {
  // Context lines need the version 2 header; under version 1 the parser would refuse the text.
  std::string text = (with_context ? kHeader2 : kHeader1) + Sample(65, 100, 0, "5") + Sample(65, 100, 10, "5.5") +
                     Sample(66, 100, 0, "6") + Sample(66, 100, 10, "6.5") + Sample(67, 100, 0, "4");
  if (with_context) {
    text += Context(66, 100, 0, "7", kOwn100_0, 65, kOwn100_0, 65) +
            Context(66, 100, 0, "9", kOwn100_10, 65, kOwn100_10, 65);
  }
  auto parsed = Parse(text);
  // An ASSERT would not compile here, as it returns without a value. Failure therefore yields a
  // null pointer, which the callers check before use.
  EXPECT_TRUE(parsed.has_value()) << parsed.message();
  return parsed.has_value() ? std::move(parsed).value() : nullptr;
}

TEST(WordWidthProfileQueries, SampleAdvancesSumOverSettingsEveryCharacterHas) {
  const auto profile = QueryProfile(false);
  ASSERT_NE(profile, nullptr);
  const auto collect = [&](std::string_view text) {
    return CollectProfileSampleAdvances(*profile, kX, 0, 0, 22, "", 0, text);
  };
  using V = std::vector<WordWidthProfileAdvance>;
  // At (100, 0) the sum is 5 + 6 = 11, at (100, 10) it is 5.5 + 6.5 = 12. All these values are
  // exact in binary, so comparing doubles for equality is sound.
  EXPECT_EQ(collect("AB"), (V{{100, 0, 11.0}, {100, 10, 12.0}}));
  EXPECT_EQ(collect("ABC"), (V{{100, 0, 15.0}}));  // 'C' lacks (100, 10)
  EXPECT_EQ(collect("AD"), V{});                   // no sample for 'D'
  EXPECT_EQ(collect(""), V{});
  // The leading 'A' has samples, yet the result is empty: malformed UTF-8 voids the whole text
  // instead of giving a partial sum.
  EXPECT_EQ(collect("A\xC3"), V{});          // cut off
  EXPECT_EQ(collect("\xC0\xAF"), V{});       // overlong
  EXPECT_EQ(collect("\xED\xA0\x80"), V{});   // surrogate
  EXPECT_EQ(collect("\xF4\x90\x80\x80"), V{});  // above U+10FFFF
  EXPECT_EQ(CollectProfileSampleAdvances(*profile, kX, 1, 0, 22, "", 0, "A"), V{});  // other context
  // Without context samples the lookup answers the same.
  EXPECT_EQ(WordWidthProfileLookup(*profile, {kX, 0, 0, 22, "", 0}, "AB", std::nullopt, std::nullopt),
            (V{{100, 0, 11.0}, {100, 10, 12.0}}));
}

// For "ABA" at (100, 0) the outer letters lack a neighbour on one side and use plain samples,
// giving 5 + 7 + 5 = 17. A fallback at (100, 10) would wrongly add 5.5 + 6.5 + 5.5 = 17.5. The
// advance 9 is part of no expected result, so picking it by mistake shows up.
TEST(WordWidthProfileQueries, LookupPrefersAMeasurementBetweenTheSameNeighbours) {
  const auto profile = QueryProfile(true);
  ASSERT_NE(profile, nullptr);
  const WordFontContext context{kX, 0, 0, 22, "", 0};
  using V = std::vector<WordWidthProfileAdvance>;
  const auto none = std::nullopt;
  // The middle 'B' has partners on both sides: at (100, 0) its context
  // sample decides; at (100, 10) the sample between 'A's of that setting
  // lacks the setting, so (100, 10) drops out without falling back.
  EXPECT_EQ(WordWidthProfileLookup(*profile, context, "ABA", none, none), (V{{100, 0, 17.0}}));
  // A last character has no right partner: plain samples.
  EXPECT_EQ(WordWidthProfileLookup(*profile, context, "AB", none, none), (V{{100, 0, 11.0}, {100, 10, 12.0}}));
  // Neighbours in the same context and setting stand in for characters.
  const WordWidthProfileNeighbour a_100_0{context, 100, 0, 'A'};
  // The plain 6.5 at (100, 10) is not used: a context sample exists for these neighbours, and it
  // was measured at (100, 0) only.
  EXPECT_EQ(WordWidthProfileLookup(*profile, context, "B", a_100_0, a_100_0), (V{{100, 0, 7.0}}));
  // A neighbour at another setting has another identity: plain samples.
  const WordWidthProfileNeighbour a_100_10{context, 100, 10, 'A'};
  // No context line has these two different identities on its sides, so both plain settings
  // return.
  EXPECT_EQ(WordWidthProfileLookup(*profile, context, "B", a_100_0, a_100_10), (V{{100, 0, 6.0}, {100, 10, 6.5}}));
  EXPECT_EQ(WordWidthProfileLookup(*profile, context, "B", none, a_100_0), (V{{100, 0, 6.0}, {100, 10, 6.5}}));
  EXPECT_EQ(WordWidthProfileLookup(*profile, context, "A\xFF", none, none), V{});
  EXPECT_EQ(WordWidthProfileLookup(*profile, {kX, 1, 0, 22, "", 0}, "A", none, none), V{});
}

// Numbers are read the same whatever the process locale says about the
// decimal separator.
TEST(WordWidthProfileParse, ReadsNumbersAlikeUnderADecimalCommaLocale) {
  // Optionals let the parsing run inside the block, under the locale, while the checks run after
  // the guard object is destroyed. A skip or failed assertion in the block leaves the test, so
  // both are set afterwards.
  std::optional<core::Result<std::shared_ptr<const WordWidthProfile>>> point, comma;
  {
    const test::DecimalCommaLocale locale;
    if (locale.name().empty()) GTEST_SKIP() << locale.why_missing();
    // Makes sure the comma is really in force; otherwise the test could pass without exercising
    // anything.
    ASSERT_STREQ(std::localeconv()->decimal_point, ",");
    point = Parse(kHeader1 + Sample(65, 100, 0, "5.25") + Sample(66, 100, 0, "2.5e1"));
    // A reader that followed the locale would take this as 5.25, so it has to be refused here too.
    comma = Parse(kHeader1 + Sample(65, 100, 0, "5,25"));
  }
  // The arrow asks the parse result inside the optional, not the optional itself. The sum expected
  // below is 5.25 + 25, the latter written with an exponent.
  ASSERT_TRUE(point->has_value()) << point->message();
  EXPECT_EQ(CollectProfileSampleAdvances(***point, kX, 0, 0, 22, "", 0, "AB"),
            (std::vector<WordWidthProfileAdvance>{{100, 0, 30.25}}));
  EXPECT_EQ(comma->message(), "Invalid Word width profile sample at line 3");
}

}  // namespace
}  // namespace nxpdf::docx
