/*
 * Drives the Word layout feedback parser with small tab-separated files and checks either that
 * they parse or that they fail with an exact code and message. A file is put together from Header,
 * which writes the version and the four identity lines, and the records appended to it; tables of
 * Case go through Expect. The tests move from the header to single records, then to the rules that
 * hold between records, then to counts and sizes. The last one reads parsed values back through
 * the Find functions, where pages count from 0 although the text counts them from 1.
 */
#include "docx/planning/metrics/layout_feedback.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace nxpdf::docx {
namespace {

// Identities are 64 lower-case hexadecimal digits. These differ from one another so that the
// lookup test would notice two of them stored in each other's place.
const std::string kS(64, '1');  // source
const std::string kR(64, '2');  // renderer
const std::string kB(64, '3');  // baseline document
const std::string kP(64, '4');  // width profile
const std::string kF(64, 'f');  // a target font
const std::string kG(64, 'a');  // another target font

// Writes the five opening lines in the order the parser requires. The '-' default is accepted for
// the width profile only; as the source it is refused. Tests that need a file without its fifth
// line cut this text at "width_profile".
std::string Header(int version, const std::string& profile = "-") {
  return "NXPDF-WORD-LAYOUT-FEEDBACK\t" + std::to_string(version) + "\nsource\t" + kS + "\nrenderer\t" + kR +
         "\nbaseline_document\t" + kB + "\nwidth_profile\t" + profile + "\n";
}

// Hands the parser a view of the text's own bytes. With the default budget memory is no limit, so
// only the memory test can meet that refusal.
core::Result<std::shared_ptr<const WordLayoutFeedback>> Parse(const std::string& text,
                                                              std::uint64_t budget = kUnlimitedFeedbackMemory) {
  return ParseWordLayoutFeedback(std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()), budget);
}

// Also the answer to an unknown keyword and to a record kind that the file's version does not have
// yet, such as a glyph in version 2.
const std::string kLine = "Invalid/duplicate Word baseline observation";
const std::string kGlyph = "Invalid/duplicate Word glyph observation";
const std::string kGrid = "Invalid/duplicate Word position grid";
const std::string kLimit = "Invalid/duplicate Word line displacement limits";
const std::string kHeight = "Invalid/duplicate Word line height control";
const std::string kPolicy = "Invalid/duplicate Word line box policy";
const std::string kCellBox = "Invalid/duplicate Word cell line box response";
const std::string kWrap = "Invalid/duplicate cell wrapping policy";
// In version 6 a record other than a cell paragraph gets this message where older versions answer
// with kLine: a "line" there is an invalid control.
const std::string kControl = "Invalid cell paragraph control";
const std::string kIdentity = "Invalid/duplicate cell target font identity";
// Covers more than a file without bytes: a file that stops before its width profile, or whose only
// records are a grid or a lock, gets it too.
const std::string kEmpty = "Empty Word layout feedback";

// A cell paragraph control of page 1 that is its own bundle root.
std::string Control(std::uint64_t operation, const std::string& fonts, std::uint64_t root = 0) {
  // A root of 0 stands for the control's own operation. Control(2, kF) is rooted in 2 and
  // Control(2, kF, 1) in 1; operation 0 cannot be named as the root of another control. The 20 and
  // 40 come back as space_before and space_after.
  const std::string op = std::to_string(operation);
  return "cell_paragraph\t1\t" + op + "\t0\t" + std::to_string(root == 0 ? operation : root) + "\t0\t20\t40\t" + fonts +
         "\n";
}

std::string Identities(int count) {
  std::string list;
  for (int i = 0; i < count; ++i) {
    char hex[65];
    // Pads the number to 64 lower-case digits, which makes valid identities that differ from one
    // another, as a control may not repeat a font. The buffer holds 64 digits and the terminating
    // zero.
    std::snprintf(hex, sizeof hex, "%064x", i);
    list += (i == 0 ? "" : ",") + std::string(hex);
  }
  return list;
}

// One file and its expected outcome. For a file that should parse, code is -1 and the message is
// not compared; otherwise both must match exactly.
struct Case {
  const char* name;
  std::string text;
  int code;  // -1: parses
  std::string message;
};

void Expect(const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    const auto parsed = Parse(c.text);
    if (c.code < 0) {
      EXPECT_TRUE(parsed.has_value()) << c.name << ": " << parsed.message();
    } else {
      // A fatal check, since code and message mean something only for a failed parse. It leaves
      // this function at once, so the cases after a file that wrongly parses are not run.
      ASSERT_FALSE(parsed.has_value()) << c.name;
      EXPECT_EQ(parsed.code(), c.code) << c.name;
      EXPECT_EQ(parsed.message(), c.message) << c.name;
    }
  }
}

TEST(WordLayoutFeedbackParse, HeaderAndIdentityLines) {
  // Fields after the keyword: page, operation, scalar_begin, baseline, horizontal and line count.
  // The cases that should parse need such a record, because identities alone count as empty
  // feedback.
  const std::string line = "line\t1\t0\t0\t0.5\t0\t2\n";
  Expect({
      {"empty file", "", 0, kEmpty},
      {"ends after line 4", Header(2).substr(0, Header(2).find("width_profile")), 0, kEmpty},
      {"version 5 ending after line 4", Header(5).substr(0, Header(5).find("width_profile")), 0,
       "Bounded cell feedback has no measured cell domain"},
      {"identities only", Header(2), 0, kEmpty},
      {"version 8", "NXPDF-WORD-LAYOUT-FEEDBACK\t8\n", 0, "Unsupported Word layout feedback"},
      {"version 0", "NXPDF-WORD-LAYOUT-FEEDBACK\t0\n", 0, "Unsupported Word layout feedback"},
      {"trailing space", "NXPDF-WORD-LAYOUT-FEEDBACK\t2 \n", 0, "Unsupported Word layout feedback"},
      {"CR LF line ends", "NXPDF-WORD-LAYOUT-FEEDBACK\t2\r\nsource\t" + kS + "\r\nrenderer\t" + kR +
                              "\r\nbaseline_document\t" + kB + "\r\nwidth_profile\t-\r\n" + line,
       -1, ""},
      {"profile identity", Header(2, kP) + line, -1, ""},
      {"'-' as source", "NXPDF-WORD-LAYOUT-FEEDBACK\t2\nsource\t-\n", 0, "Incomplete Word layout feedback identity"},
      {"empty line 3", "NXPDF-WORD-LAYOUT-FEEDBACK\t2\nsource\t" + kS + "\n\n", 0,
       "Incomplete Word layout feedback identity"},
      {"identities out of order",
       "NXPDF-WORD-LAYOUT-FEEDBACK\t2\nrenderer\t" + kR + "\nsource\t" + kS + "\n", 0,
       "Incomplete Word layout feedback identity"},
      {"upper-case renderer", "NXPDF-WORD-LAYOUT-FEEDBACK\t2\nsource\t" + kS + "\nrenderer\t" + std::string(64, 'A'),
       0, "Incomplete Word layout feedback identity"},
      {"blank lines between records", Header(2) + "\n" + line + "\r\n", -1, ""},
  });
}

TEST(WordLayoutFeedbackParse, RecordKindsTheirVersionsAndFields) {
  // Version 1 has no horizontal field, which gives 6 fields with the keyword counted; version 2
  // has 7. A file must use the form of its own version, so each form is refused under the other.
  const std::string l1 = "line\t1\t0\t0\t0.5\t2\n";
  const std::string l2 = "line\t1\t0\t0\t0.5\t-0.25\t2\n";
  const std::string glyph = "glyph\t1\t0\t0\t" + kF + "\t0.5\n";
  const std::string box = "cell_line_box\t1\t0\t0\t1.5\n";
  // Bounds are tried at the last good value and just past it: page 1000000 and 1000001,
  // scalar_begin 10000000 and 10000001, height 31680 and 31681. The extra l2 before a grid is
  // there because a grid alone is empty feedback, and before a limit because a limit needs a line
  // of the same key. A grid step of 0 is allowed beside a usable one, but not twice. An empty font
  // between two commas and one after the last comma give different messages.
  Expect({
      {"version 1 line with 6 fields", Header(1) + l1, -1, ""},
      {"version 1 line with 7 fields", Header(1) + l2, 0, kLine},
      {"version 2 line with 6 fields", Header(2) + l1, 0, kLine},
      {"version 2 line with 7 fields", Header(2) + l2, -1, ""},
      {"repeated line", Header(2) + l2 + l2, 0, kLine},
      {"unknown keyword", Header(5) + "lines\t1\t0\t0\n", 0, kLine},
      {"glyph in version 2", Header(2) + glyph, 0, kLine},
      {"height in version 3", Header(3) + l2 + "height\t1\t0\t0\t240\n", 0, kLine},
      {"cell_bounded_wrap in version 4", Header(4) + box + "cell_bounded_wrap\t1\t0\t0\n", 0, kLine},
      {"cell_paragraph in version 5", Header(5) + box + Control(1, kF), 0, kLine},
      {"glyph in version 3", Header(3) + glyph, -1, ""},
      {"page 0", Header(2) + "line\t0\t0\t0\t0.5\t0\t2\n", 0, kLine},
      {"page 1000000", Header(2) + "line\t1000000\t0\t0\t0.5\t0\t2\n", -1, ""},
      {"page 1000001", Header(2) + "line\t1000001\t0\t0\t0.5\t0\t2\n", 0, kLine},
      {"largest operation", Header(2) + "line\t1\t18446744073709551615\t0\t0.5\t0\t2\n", -1, ""},
      {"operation past 64 bits", Header(2) + "line\t1\t18446744073709551616\t0\t0.5\t0\t2\n", 0, kLine},
      {"scalar_begin 10000000", Header(2) + "line\t1\t0\t10000000\t0.5\t0\t2\n", -1, ""},
      {"scalar_begin 10000001", Header(2) + "line\t1\t0\t10000001\t0.5\t0\t2\n", 0, kLine},
      {"line count 1", Header(2) + "line\t1\t0\t0\t0.5\t0\t1\n", 0, kLine},
      {"baseline 4", Header(2) + "line\t1\t0\t0\t-4\t4\t2\n", -1, ""},
      {"baseline 4.01", Header(2) + "line\t1\t0\t0\t4.01\t0\t2\n", 0, kLine},
      {"baseline NaN", Header(2) + "line\t1\t0\t0\tnan\t0\t2\n", 0, kLine},
      {"page with a plus sign", Header(2) + "line\t+1\t0\t0\t0.5\t0\t2\n", 0, kLine},
      {"glyph with an upper-case font", Header(3) + "glyph\t1\t0\t0\t" + std::string(64, 'F') + "\t0.5\n", 0, kGlyph},
      {"repeated glyph", Header(3) + glyph + glyph, 0, kGlyph},
      {"grid with both steps 0", Header(3) + l2 + "grid\t" + kF + "\t0\t0\t22\t0\t0\n", 0, kGrid},
      {"grid step 0.005", Header(3) + l2 + "grid\t" + kF + "\t0\t0\t22\t0.005\t0\n", 0, kGrid},
      {"grid steps 0.01 and 1", Header(3) + l2 + "grid\t" + kF + "\t0\t0\t22\t0.01\t1\n", -1, ""},
      {"grid size 3169", Header(3) + l2 + "grid\t" + kF + "\t0\t0\t3169\t0.5\t0\n", 0, kGrid},
      {"repeated grid", Header(3) + l2 + "grid\t" + kF + "\t0\t0\t22\t0.5\t0\n" + "grid\t" + kF + "\t0\t0\t22\t1\t0\n",
       0, kGrid},
      {"limit with a positive horizontal minimum", Header(3) + l2 + "limit\t1\t0\t0\t0.5\t1\t-1\t1\n", 0, kLimit},
      {"limit of zeros", Header(3) + l2 + "limit\t1\t0\t0\t0\t0\t0\t0\n", -1, ""},
      {"limit of 8.5", Header(3) + l2 + "limit\t1\t0\t0\t-1\t8.5\t-1\t1\n", 0, kLimit},
      {"height 0", Header(4) + l2 + "height\t1\t0\t0\t0\n", 0, kHeight},
      {"height 31681", Header(4) + l2 + "height\t1\t0\t0\t31681\n", 0, kHeight},
      {"height 31680", Header(4) + l2 + "height\t1\t0\t0\t31680\n", -1, ""},
      {"policy with a fifth field", Header(4) + l2 + "line_box\t1\t0\t0\t1\n", 0, kPolicy},
      {"repeated policy", Header(4) + l2 + "lock_x\t1\t0\t0\nlock_x\t1\t0\t0\n", 0, kPolicy},
      {"cell line box 4.5", Header(4) + "cell_line_box\t1\t0\t0\t4.5\n", 0, kCellBox},
      {"negative cell line box", Header(4) + "cell_line_box\t1\t0\t0\t-0.5\n", 0, kCellBox},
      {"repeated wrap", Header(5) + box + "cell_bounded_wrap\t1\t0\t0\ncell_bounded_wrap\t1\t0\t0\n", 0, kWrap},
      {"line in version 6", Header(6) + l2, 0, kControl},
      {"control with 8 fields", Header(6) + "cell_paragraph\t1\t1\t0\t1\t0\t20\t40\n", 0, kControl},
      {"control with negative spacing", Header(6) + "cell_paragraph\t1\t1\t0\t1\t0\t-20\t40\t" + kF + "\n", 0, kControl},
      {"control with 64 fonts", Header(7) + Control(1, Identities(64)), -1, ""},
      {"control with 65 fonts", Header(7) + Control(1, Identities(65)), 0, kIdentity},
      {"control repeating a font", Header(6) + Control(1, kF + "," + kF), 0, kIdentity},
      {"control with an empty font between commas", Header(6) + Control(1, kF + ",," + kG), 0, kIdentity},
      {"control ending with a comma", Header(6) + Control(1, kF + ","), 0, "Empty cell target font identity"},
      {"repeated control", Header(6) + Control(1, kF) + Control(1, kG), 0, "Empty/duplicate cell paragraph domain"},
  });
}

// Covers rules that can be judged only once the whole file has been read. In most of the refused
// files the records are well formed by themselves, and what fails is the combination or a missing
// partner.
TEST(WordLayoutFeedbackParse, EachFinalCheckBrokenAlone) {
  const std::string l2 = "line\t1\t0\t0\t0.5\t0\t2\n";
  const std::string box = "cell_line_box\t1\t0\t0\t1.5\n";
  // A dependent record must share the full key of its partner: the limit on "1 0 1" finds no line
  // because the only one is on "1 0 0". Bundle roots go one step deep. Control 2 may name control
  // 1, which names itself, but control 3 may not name control 2, whose root is 1. A line_box
  // policy or a height is enough content for a file, while a lock or a grid is not.
  Expect({
      {"version 5 without cell line boxes", Header(5) + l2, 0, "Bounded cell feedback has no measured cell domain"},
      {"version 5 with one", Header(5) + box, -1, ""},
      {"wrap without a response", Header(5) + box + "cell_bounded_wrap\t1\t0\t1\n", 0,
       "Cell wrapping policy has no measured cell owner"},
      {"cell line boxes with a line", Header(4) + box + l2, 0,
       "Cell line box responses require a separate measured feedback domain"},
      {"cell line boxes with a grid", Header(4) + box + "grid\t" + kF + "\t0\t0\t22\t0.5\t0\n", 0,
       "Cell line box responses require a separate measured feedback domain"},
      {"cell line boxes with a policy", Header(4) + box + "legacy_position\t1\t0\t0\n", 0,
       "Cell line box responses require a separate measured feedback domain"},
      {"no width profile identity", Header(2).substr(0, Header(2).find("width_profile")), 0, kEmpty},
      {"only a grid", Header(3) + "grid\t" + kF + "\t0\t0\t22\t0.5\t0\n", 0, kEmpty},
      {"only a lock", Header(4) + "lock_x\t1\t0\t0\n", 0, kEmpty},
      {"only a line_box policy", Header(4) + "line_box\t1\t0\t0\n", -1, ""},
      {"only a height", Header(4) + "height\t1\t0\t0\t240\n", -1, ""},
      {"limit without its line", Header(3) + l2 + "limit\t1\t0\t1\t0\t0\t0\t0\n", 0,
       "Word line limits have no certified observation"},
      {"legacy position without its line", Header(4) + l2 + "legacy_position\t1\t0\t1\n", 0,
       "Legacy position contract has no observation"},
      {"lock without its line", Header(4) + l2 + "lock_x\t1\t0\t1\n", 0, "Horizontal lock has no observation"},
      {"target origin without its glyph", Header(4) + "glyph\t1\t0\t0\t" + kF + "\t0.5\ntarget_origin\t1\t0\t1\n", 0,
       "Target origin policy has no glyph observation"},
      {"target origin with its glyph", Header(4) + "glyph\t1\t0\t1\t" + kF + "\t0.5\ntarget_origin\t1\t0\t1\n", -1, ""},
      {"control rooted in a missing control", Header(6) + Control(2, kF, 1), 0,
       "Cell paragraph has no self-owned bundle root"},
      {"control rooted in a root", Header(6) + Control(1, kF) + Control(2, kF, 1), -1, ""},
      {"chain of two non-roots", Header(6) + Control(1, kF) + Control(2, kF, 1) + Control(3, kF, 2), 0,
       "Cell paragraph has no self-owned bundle root"},
  });
}

// Fills a file with exactly as many records of one kind as are allowed, then adds one more. The
// full file must parse, which also proves that the generated records are valid and distinct.
TEST(WordLayoutFeedbackParse, EachLimitAtItsCountAndOnePast) {
  struct Limit {
    const char* name;
    // Gives the record for index i. Different indices must give different keys, or the parser
    // would refuse a duplicate long before the count is reached.
    std::function<std::string(std::uint64_t)> record;
    int version;
    std::string prefix;  // records the file needs besides
    std::uint64_t count;
    std::string message;
  };
  const auto key = [](std::uint64_t i) { return "1\t" + std::to_string(i) + "\t0"; };
  // Goes with the grids, which are not enough for a file by themselves.
  const std::string base_line = "line\t2\t0\t0\t0\t0\t2\n";
  const std::vector<Limit> limits = {
      {"baseline observations", [&](std::uint64_t i) { return "line\t" + key(i) + "\t0.5\t0\t2\n"; }, 2, "", 100000,
       "Too many Word baseline observations"},
      {"position grids",
       [](std::uint64_t i) {
         // Spreads the index over three fields of the grid key: i = 5 gives 1, 0 and 2. With four
         // combinations of the first two fields per size, the 4096 grids need sizes only up to
         // 1024. Using the index as the size would run into sizes that are refused, as 3169 is.
         return "grid\t" + kF + "\t" + std::to_string(i % 2) + "\t" + std::to_string(i / 2 % 2) + "\t" +
                std::to_string(1 + i / 4) + "\t0.5\t0\n";
       },
       3, base_line, 4096, "Too many Word position grids"},
      {"line displacement limits", [&](std::uint64_t i) { return "limit\t" + key(i) + "\t0\t0\t0\t0\n"; }, 3, "",
       100000, "Too many Word line displacement limits"},
      {"line height controls", [&](std::uint64_t i) { return "height\t" + key(i) + "\t240\n"; }, 4, "", 100000,
       "Too many Word line height controls"},
      {"line box policies", [&](std::uint64_t i) { return "line_box\t" + key(i) + "\n"; }, 4, "", 100000,
       "Too many Word line box policies"},
      {"atomic glyph policies", [&](std::uint64_t i) { return "atomic_glyph\t" + key(i) + "\n"; }, 4, "", 100000,
       "Too many Word line box policies"},
      {"cell line box responses", [&](std::uint64_t i) { return "cell_line_box\t" + key(i) + "\t1\n"; }, 4, "", 100000,
       "Too many Word cell line box responses"},
      {"cell wrapping policies", [&](std::uint64_t i) { return "cell_bounded_wrap\t" + key(i) + "\n"; }, 5, "", 100000,
       "Too many cell wrapping policies"},
      {"cell paragraph controls", [](std::uint64_t i) { return Control(i + 1, kF); }, 6, "", 100000,
       "Too many cell paragraph controls"},
  };
  for (const Limit& l : limits) {
    std::string text = Header(l.version) + l.prefix;
    // Wrapping policies need their responses, limits their lines; the one
    // record past the limit fails before the final checks look for its own.
    for (std::uint64_t i = 0; i < l.count; ++i) {
      // The wrapping policies are the only entry of version 5 in the table, so the version is
      // enough to pick them out. Another entry of that version would get these responses too.
      if (l.version == 5) text += "cell_line_box\t" + key(i) + "\t1\n";
      // Compares the characters of the name; comparing the two const char pointers directly would
      // not do that reliably.
      if (std::string_view(l.name) == "line displacement limits") text += "line\t" + key(i) + "\t0.5\t0\t2\n";
    }
    for (std::uint64_t i = 0; i < l.count; ++i) text += l.record(i);
    const auto at = Parse(text);
    EXPECT_TRUE(at.has_value()) << l.name << ": " << at.message();
    // The full text is extended rather than rebuilt, so the two parses differ by this one record.
    text += l.record(l.count);
    const auto past = Parse(text);
    ASSERT_FALSE(past.has_value()) << l.name;
    // Too many records have a code of their own, while the malformed files above expect code 0.
    EXPECT_EQ(past.code(), core::LimitExceeded) << l.name;
    EXPECT_EQ(past.message(), l.message) << l.name;
  }
}

TEST(WordLayoutFeedbackParse, SizeAndMemoryLimits) {
  std::string big = Header(2) + "line\t1\t0\t0\t0.5\t0\t2\n";
  // Pads with newlines, which the parser skips as blank lines, up to 64 x 1024 x 1024 = 67108864
  // bytes. Size is thus the only thing tested, and the limit itself still passes.
  big.resize(67108864, '\n');
  EXPECT_TRUE(Parse(big).has_value());  // exactly 64 MiB
  big.push_back('\n');
  const auto too_big = Parse(big);
  EXPECT_EQ(too_big.code(), core::LimitExceeded);
  EXPECT_EQ(too_big.message(), "Word layout feedback exceeds 64 MiB");

  std::string text = Header(2);
  // The operation changes from record to record, since a repeated key would be refused as a
  // duplicate.
  for (int i = 0; i < 1000; ++i) text += "line\t1\t" + std::to_string(i) + "\t0\t0.5\t0\t2\n";
  const auto whole = Parse(text);
  ASSERT_TRUE(whole.has_value()) << whole.message();
  // The reported memory is that of the parsed form and exceeds twice the text here, so a budget
  // chosen from the file size alone would be too small.
  EXPECT_GT((*whole)->memory_bytes, 2 * text.size());
  // The budget is inclusive: a parse that needs n bytes passes with n and fails with n - 1. The
  // code is the same as for an oversized file, and only the message tells the two apart.
  EXPECT_TRUE(Parse(text, (*whole)->memory_bytes).has_value());
  const auto refused = Parse(text, (*whole)->memory_bytes - 1);
  EXPECT_EQ(refused.code(), core::LimitExceeded);
  EXPECT_EQ(refused.message(), "Word layout feedback exceeds the configured memory limit");
}

TEST(WordLayoutFeedbackLookups, FindExactlyWhatWasRecorded) {
  // The numbers differ within each record so that swapped fields would show. The glyph lies at
  // scalar 13 and the line at 12, which lets the lookups below prove that one kind of record does
  // not answer for another.
  const std::string text = Header(4, kP) +
                           "line\t3\t7\t12\t-1.25\t0.5\t4\n"
                           "glyph\t3\t7\t13\t" + kF + "\t0.75\n"
                           "grid\t" + kF + "\t1\t0\t22\t0.5\t0\n"
                           "limit\t3\t7\t12\t-1\t2\t-3\t4\n"
                           "height\t3\t7\t12\t260\n"
                           "lock_x\t3\t7\t12\n";
  const auto parsed = Parse(text);
  ASSERT_TRUE(parsed.has_value()) << parsed.message();
  const WordLayoutFeedback& f = **parsed;
  EXPECT_EQ(f.source_identity, kS);
  EXPECT_EQ(f.renderer_fingerprint, kR);
  EXPECT_EQ(f.baseline_document_identity, kB);
  EXPECT_EQ(f.width_profile_identity, kP);
  // Set for this version 4 file and unset for the version 1 file further down.
  EXPECT_TRUE(f.explicit_line_box_policies);
  const SourceLineKey line{2, 7, 12};  // page 3 is stored 0-based
  EXPECT_EQ(FindBaselineObservation(f, line), -1.25);
  EXPECT_EQ(FindHorizontalObservation(f, line), 0.5);
  // This key does exist in the file, but only as a glyph. The next lookup misses because 3 is the
  // page as written in the text, where the stored key has 2.
  EXPECT_EQ(FindBaselineObservation(f, {2, 7, 13}), std::nullopt);
  EXPECT_EQ(FindBaselineObservation(f, {3, 7, 12}), std::nullopt);
  // The limit record holds two pairs, the horizontal minimum and maximum first. True selects that
  // pair, false the second one, here -3 and 4.
  EXPECT_EQ(FindLineDisplacementLimits(f, line, true), (std::pair(-1.0, 2.0)));
  EXPECT_EQ(FindLineDisplacementLimits(f, line, false), (std::pair(-3.0, 4.0)));
  EXPECT_EQ(f.line_height_controls.at(line), 260);
  EXPECT_TRUE(f.lock_x_keys.contains(line));
  EXPECT_EQ(FindGlyphObservation(f, {2, 7, 13}, kF), 0.75);
  EXPECT_EQ(FindGlyphObservation(f, {2, 7, 13}, kG), std::nullopt);  // measured in another font
  // The record carries no language, and a key with "en-US" still finds it. The last argument
  // selects the first step, 0.5, when true and the second when false; a second step of 0 reads as
  // no grid at all.
  EXPECT_EQ(FindPositionGrid(f, {kF, 1, 0, 22, "en-US", 0}, true), 0.5);
  EXPECT_EQ(FindPositionGrid(f, {kF, 1, 0, 22, "", 0}, false), std::nullopt);  // a step of 0
  EXPECT_EQ(FindPositionGrid(f, {kF, 0, 0, 22, "", 0}, true), std::nullopt);

  const auto v1 = Parse(Header(1) + "line\t1\t0\t0\t0.5\t2\n");
  ASSERT_TRUE(v1.has_value());
  // Version 1 never recorded a horizontal value, so the lookup reports none instead of 0, which a
  // caller could take for a measured value.
  EXPECT_EQ(FindHorizontalObservation(**v1, {0, 0, 0}), std::nullopt);
  EXPECT_FALSE((*v1)->explicit_line_box_policies);

  // Control 4 is its own root and control 5 names it, the smallest bundle with a member besides
  // the root.
  const auto cells = Parse(Header(7) + Control(4, kF + "," + kG) + Control(5, kF, 4));
  ASSERT_TRUE(cells.has_value()) << cells.message();
  const CellParagraphControl* control = FindCellParagraphControl(**cells, {0, 5, 0});
  ASSERT_NE(control, nullptr);
  EXPECT_EQ(control->BundleRoot(), (SourceLineKey{0, 4, 0}));
  EXPECT_EQ(control->space_before, 20u);
  EXPECT_EQ(control->space_after, 40u);
  EXPECT_TRUE(control->fonts_bound);
  // The fonts were written with kG last; being kept as a set, they compare equal whatever their
  // order in the file.
  EXPECT_EQ(FindCellParagraphControl(**cells, {0, 4, 0})->target_font_identities, (std::set<std::string>{kG, kF}));
  EXPECT_EQ(FindCellParagraphControl(**cells, {0, 6, 0}), nullptr);
  // The policy needs a response on the same key, so the two records come as a pair. Page 2 of the
  // text is page 1 in the lookups.
  const auto boxes = Parse(Header(5) + "cell_line_box\t2\t1\t0\t1.5\ncell_bounded_wrap\t2\t1\t0\n");
  ASSERT_TRUE(boxes.has_value()) << boxes.message();
  EXPECT_EQ(FindCellLineBoxResponse(**boxes, {1, 1, 0}), 1.5);
  EXPECT_TRUE((*boxes)->cell_wrapping_policies.contains({1, 1, 0}));
}

}  // namespace
}  // namespace nxpdf::docx
