// The limits of the page-label number tree and of the outline tree: how
// deep, how many nodes, ranges and items, and how long a text is read, each
// with its own warning.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "pdf/navigation.h"
#include "support/document_fixture.h"
#include "support/pdf_writer.h"

namespace nxpdf::pdf {
namespace {

using test::PdfWriter;

// Limit in bytes for a prefix or a title: a text of exactly this length is kept, one byte more is
// refused.
constexpr std::uint64_t kTextLimit = 65536;

// Each item is followed by a space, which separates array elements and is ignored inside the hex
// string title used below.
std::string Repeat(const std::string& item, std::size_t count) {
  std::string out;
  out.reserve((item.size() + 1) * count);
  for (std::size_t i = 0; i < count; ++i) out.append(item).push_back(' ');
  return out;
}

// Object 1 is the catalog with `catalog_entries`; `more` adds objects.
template <typename More>
Document CatalogDocument(const std::string& catalog_entries, More more) {
  PdfWriter w;
  w.Object(1, "<< /Type /Catalog /Pages 2 0 R " + catalog_entries + " >>");
  w.Object(2, "<< /Type /Pages /Kids [] /Count 0 >>");
  // `more` must use numbers from 3 up, as 1 and 2 are taken, and it runs before the file is ended.
  more(w);
  return test::EndAndOpen(w);
}

const PdfDictionary& Catalog(Document& document) {
  static const PdfDictionary kEmpty;
  auto catalog = test::LoadTestObject(document, 1);
  // A missing catalog is recorded as a test failure and answered with an empty dictionary, so the
  // caller goes on without a null pointer. kEmpty is static because a reference to it is returned.
  if (!catalog || AsPdfDictionary(*catalog) == nullptr) {
    ADD_FAILURE() << "no catalog";
    return kEmpty;
  }
  return *AsPdfDictionary(*catalog);
}

struct LabelCase {
  std::string name;
  std::string page_labels;  // raw /PageLabels value
  std::vector<std::pair<std::uint32_t, std::string>> objects;
  // In the order firstPageIndex, style, firstNumber, prefix. In the cases below style is 0 without
  // /S, 1 for /D, 2 for /R, 3 for /r and 4 for /A.
  std::vector<PageLabelRange> ranges;
  // Compared as a whole, so number and order count. Repeats are listed once: 99,999 bad keys give
  // a single range_key warning.
  std::vector<std::string> warnings;
};

// KidsChain(65) writes objects 100 to 164, with the range at depth 64. `nodes` must be at least 1.
std::vector<std::pair<std::uint32_t, std::string>> KidsChain(std::uint32_t nodes) {
  // Node 100 is the root at depth 0; node 100 + i is at depth i and the
  // last one holds the range.
  std::vector<std::pair<std::uint32_t, std::string>> objects;
  for (std::uint32_t i = 0; i + 1 < nodes; ++i) {
    objects.emplace_back(100 + i, "<< /Kids [" + std::to_string(101 + i) + " 0 R] >>");
  }
  objects.emplace_back(100 + nodes - 1, "<< /Nums [2 << /S /R >>] >>");
  return objects;
}

TEST(PageLabelLimits, DepthNodesRangesAndValues) {
  const std::string depth = "Ignoring PDF /PageLabels nodes beyond the number-tree depth limit";
  const std::string nodes = "Ignoring PDF /PageLabels nodes beyond the number-tree node limit";
  const std::string ranges = "Ignoring PDF page-label ranges beyond the range limit";
  const std::string range_key = "Ignoring an invalid or out-of-range PDF page-label index";
  const std::string prefix_mapping =
      "PDF page-label /P prefixes have no native Word section-numbering equivalent and were omitted";
  const std::string start = "Using 1 for an invalid PDF page-label /St value";
  const std::string empty_node = "Ignoring a PDF /PageLabels node without /Kids or /Nums";
  const std::string long_prefix(kTextLimit, 'p');
  // Most limits are tested on both sides, with the last accepted size and the first one past it.
  // An oversized prefix is emptied but its range stays, and the next range is still read. /St is
  // accepted up to 4294967295, the largest 32-bit value, while 0, 4294967296 and the real number
  // 2.0 become 1.
  const std::vector<LabelCase> cases = {
      {"deepest node at depth 64", "100 0 R", KidsChain(65), {{2, 2, 1, ""}}, {}},
      {"node at depth 65", "100 0 R", KidsChain(66), {}, {depth}},
      // The root and 99,999 kids are 100,000 nodes: all read.
      {"node limit reached", "<< /Kids [" + Repeat("<< /Nums [] >>", 99998) + "<< /Nums [3 << /S /A >>] >>] >>", {},
       {{3, 4, 1, ""}}, {}},
      {"node limit exceeded", "<< /Kids [" + Repeat("<< /Nums [] >>", 99999) + "<< /Nums [3 << /S /A >>] >>] >>",
       {}, {}, {nodes}},
      // Invalid pairs count: pair 100,000 is read, pair 100,001 is not.
      {"range limit", "<< /Nums [" + Repeat("-1 0", 99999) + "5 << /S /r >> 6 << /S /a >>] >>", {},
       {{5, 3, 1, ""}}, {range_key, ranges}},
      {"prefix at the text limit", "<< /Nums [0 << /P (" + long_prefix + ") >>] >>", {},
       {{0, 0, 1, long_prefix}}, {prefix_mapping}},
      {"prefix above the text limit", "<< /Nums [0 << /P (" + long_prefix + "p) >> 1 << /P (x) >>] >>", {},
       {{0, 0, 1, ""}, {1, 0, 1, "x"}},
       {"Ignoring an invalid or oversized PDF page-label /P prefix", prefix_mapping}},
      {"first numbers", "<< /Nums [0 << /St 4294967295 >> 1 << /St 0 >> 2 << /St 4294967296 >> 3 << /St 2.0 >>] >>",
       {}, {{0, 0, 4294967295u, ""}, {1, 0, 1, ""}, {2, 0, 1, ""}, {3, 0, 1, ""}}, {start}},
      {"an empty kid still counts", "<< /Kids [<< >> << /Nums [1 << /S /D >>] >>] >>", {}, {{1, 1, 1, ""}},
       {empty_node}},
  };
  for (const LabelCase& c : cases) {
    SCOPED_TRACE(c.name);
    Document document = CatalogDocument("/PageLabels " + c.page_labels, [&](PdfWriter& w) {
      for (const auto& [number, body] : c.objects) w.Object(number, body);
    });
    PageLabelNumbering numbering = ReadPageLabels(Catalog(document), 10, kTextLimit, document.Resolver());
    EXPECT_TRUE(numbering.present);
    // True even when no range was read, as in the cases past the depth and node limits.
    EXPECT_TRUE(numbering.numbered);
    // A mismatch must stop the test here, because the loop indexes both vectors up to the expected
    // size.
    ASSERT_EQ(numbering.ranges.size(), c.ranges.size());
    for (std::size_t i = 0; i < c.ranges.size(); ++i) {
      EXPECT_EQ(numbering.ranges[i].firstPageIndex, c.ranges[i].firstPageIndex) << i;
      EXPECT_EQ(numbering.ranges[i].style, c.ranges[i].style) << i;
      EXPECT_EQ(numbering.ranges[i].firstNumber, c.ranges[i].firstNumber) << i;
      EXPECT_EQ(numbering.ranges[i].prefix, c.ranges[i].prefix) << i;
    }
    EXPECT_EQ(numbering.warnings, c.warnings);
  }
}

TEST(OutlineLimits, DepthItemsAndTitles) {
  struct Case {
    std::string name;
    std::string first_item;  // body of object 100 when `chain` is 0
    std::uint32_t chain;     // else: a chain of this many items from object 100 on
    bool nested;             // the chain goes through /First, else /Next
    std::size_t items;
    std::string title;       // of the first item
    std::vector<std::string> warnings;
  };
  const std::string title_warning =
      "Retaining a PDF outline item with a missing, invalid, or oversized /Title as an empty title";
  const std::string long_title(kTextLimit, 't');
  // A refused title leaves its item in place with an empty title. The last case is below the limit
  // as stored and above it once decoded, so the limit holds for the decoded text.
  const std::vector<Case> cases = {
      {"levels 0 to 64", "", 65, true, 65, "t", {}},
      {"level 65", "", 66, true, 65, "t", {"Ignoring PDF outline items beyond the outline depth limit"}},
      {"100,000 items", "", 100000, false, 100000, "t", {}},
      {"100,001 items", "", 100001, false, 100000, "t", {"Ignoring PDF outline items beyond the outline item limit"}},
      {"title at the limit", "<< /Title (" + long_title + ") >>", 0, false, 1, long_title, {}},
      {"title above the limit", "<< /Title (" + long_title + "t) >>", 0, false, 1, "", {title_warning}},
      // 30,000 bytes that decode to 90,000 bytes of UTF-8 (the bullet U+2022).
      {"decoded title above the limit", "<< /Title <" + Repeat("80", 30000) + "> >>", 0, false, 1, "",
       {title_warning}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Document document = CatalogDocument("/Outlines << /First 100 0 R >>", [&](PdfWriter& w) {
      // With a chain of 0 this is the only item: nested is false in those cases and the sibling
      // loop below runs zero times.
      if (c.chain == 0) w.Object(100, c.first_item);
      if (c.nested) {
        for (std::uint32_t i = 0; i < c.chain; ++i) {
          std::string body = "<< /Title (t)";
          if (i + 1 < c.chain) body += " /First " + std::to_string(101 + i) + " 0 R";
          w.Object(100 + i, body + " >>");
        }
        return;
      }
      // Siblings nest up to 100 direct items in each object, which keeps
      // the file small; only indirect items are checked for repeats.
      constexpr std::uint32_t kPerObject = 100;
      // 100,001 siblings need 1001 objects, numbered 100 to 1100, the last with a single item.
      for (std::uint32_t first = 0, number = 100; first < c.chain; first += kPerObject, ++number) {
        const std::uint32_t count = std::min(kPerObject, c.chain - first);
        // Each object is built from the inside out: the innermost item is the last of its group
        // and so holds the reference to the next object, and each turn of the loop below wraps one
        // earlier sibling around it.
        std::string body = "<< /Title (t)";
        if (first + count < c.chain) body += " /Next " + std::to_string(number + 1) + " 0 R";
        body += " >>";
        for (std::uint32_t i = 1; i < count; ++i) body = "<< /Title (t) /Next " + body + " >>";
        w.Object(number, body);
      }
    });
    // The callback reports no destination, and the items are still kept.
    PdfOutlines outlines = ReadOutlines(Catalog(document), kTextLimit, document.Resolver(),
                                        [](const Object&) { return std::optional<OutlineDestination>(); });
    EXPECT_TRUE(outlines.rootValid);
    ASSERT_EQ(outlines.items.size(), c.items);
    EXPECT_EQ(outlines.items.front().title, c.title);
    // Levels count from 0, so 65 nested items end at level 64, while siblings linked by /Next stay
    // at level 0.
    EXPECT_EQ(outlines.items.back().level, c.nested ? c.items - 1 : 0);
    EXPECT_EQ(outlines.warnings, c.warnings);
  }
}

}  // namespace
}  // namespace nxpdf::pdf
