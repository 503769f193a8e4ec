// Destinations: local (page object) and remote (page number or name) forms.
#include "pdf/destinations.h"

#include <gtest/gtest.h>

#include <string>

#include "pdf/document.h"
#include "support/document_fixture.h"
#include "support/pdf_objects.h"
#include "support/pdf_writer.h"

namespace nxpdf::pdf {
namespace {

// A document whose object 9 is the number 72 and object 10 a destination
// array, for operands and destinations given by reference.
Document Fixture() {
  // The numbers 4 to 8 stay undefined. The page is object 3, and that object number is what the
  // local cases expect back as the page.
  test::PdfWriter w;
  w.Object(1, "<< /Type /Catalog /Pages 2 0 R >>");
  w.Object(2, "<< /Type /Pages /Kids [3 0 R] >>");
  w.Object(3, "<< /Type /Page >>");
  w.Object(9, "72");
  // Reading this array by reference takes two lookups, first the array and then its operand 9, and
  // ends at 72.
  w.Object(10, "[3 0 R /FitV 9 0 R]");
  return test::EndAndOpen(w);
}

Object Parse(const std::string& text) { return test::ParsePdfObject(text); }

// std::to_string writes six decimals, so 72 prints as 72.000000. The dash keeps an absent value
// apart from a zero.
std::string Describe(const std::optional<double>& v) { return v ? std::to_string(*v) : "-"; }

TEST(ParseLocalDestination, Table) {
  Document document = Fixture();
  struct Case {
    const char* text;
    const char* expected;  // "page view left top", or "" for nothing
  };
  // The page must be a reference, and a generation of 7 still finds page 3. XYZ needs three
  // operands, though they may be null. FitR needs four numbers that span an area: in 100 0 0 100
  // the right edge 0 lies left of the left edge 100, so it is refused. FitR lists left, bottom,
  // right, top, so its top is the fourth operand.
  const Case cases[] = {
      {"[3 0 R /XYZ 10 20 null]", "3 XYZ 10.000000 20.000000"},
      {"[3 0 R /XYZ 10 20]", ""},
      {"[3 0 R /XYZ null null null]", "3 XYZ - -"},
      {"[3 0 R /FitR 0 0 100 100]", "3 FitR 0.000000 100.000000"},
      {"[3 0 R /FitR 100 0 0 100]", ""},
      {"[3 0 R /FitR 0 null 100 100]", ""},
      {"[3 0 R /FitH]", ""},
      {"[3 0 R /FitH null]", "3 FitH - -"},
      {"[3 0 R /FitBH 5]", "3 FitBH - 5.000000"},
      {"[3 0 R /FitV 72]", "3 FitV 72.000000 -"},
      {"[3 0 R /FitV 9 0 R]", "3 FitV 72.000000 -"},
      {"[3 0 R /FitV (72)]", ""},
      {"[3 0 R /Fit]", "3 Fit - -"},
      {"[3 7 R /FitB]", "3 FitB - -"},
      {"<< /D [3 0 R /Fit] >>", "3 Fit - -"},
      {"<< /S /GoTo >>", ""},
      {"[2 /XYZ 0 0 0]", ""},
      {"[3 0 R /FitX]", ""},
      {"[3 0 R]", ""},
      {"10 0 R", "3 FitV 72.000000 -"},
      {"/Name", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    Object destination = Parse(c.text);
    auto parsed = ParseLocalDestination(document, &destination);
    // A refused destination leaves this empty, which is what the "" rows compare with.
    std::string got;
    if (parsed) {
      got = std::to_string(parsed->page) + " " + parsed->view + " " + Describe(parsed->left) + " " +
            Describe(parsed->top);
    }
    EXPECT_EQ(got, c.expected);
  }
}

TEST(ParseDestination, Table) {
  Document document = Fixture();
  struct Case {
    std::string text;
    // An empty name or view leaves two spaces in a row. Kind 0 is the named form and kind 1 the
    // page number form.
    std::string expected;  // "kind name page view count p1 p2 p3 p4", or ""
  };
  // The page number must fit 32 unsigned bits, so 4294967295 passes and 4294967296 is refused.
  // Null operands are counted, so XYZ null 5 null still has a count of 3.
  const Case cases[] = {
      {"[2 /XYZ 0 0 0]", "1  2 XYZ 3 0.000000 0.000000 0.000000 -"},
      {"[2 /XYZ null 5 null]", "1  2 XYZ 3 - 5.000000 - -"},
      {"[0 /Fit]", "1  0 Fit 0 - - - -"},
      {"[4294967295 /FitH 9 0 R]", "1  4294967295 FitH 1 72.000000 - - -"},
      {"[-1 /Fit]", ""},
      {"[4294967296 /Fit]", ""},
      {"[1 /FitR 0 0 10 10]", "1  1 FitR 4 0.000000 0.000000 10.000000 10.000000"},
      {"[1 /FitR 0 0 0 10]", ""},
      {"[1 /FitR 0 null 10 10]", ""},
      {"[1 /FitX]", ""},
      {"[3 0 R /Fit]", ""},
      {"<< /D [3 0 R /Fit] >>", ""},
      {"/Chapter1", "0 Chapter1 0  0 - - - -"},
      {"<FEFF0041>", "0 A 0  0 - - - -"},
      {"()", ""},
      {"/" + std::string(65537, 'a'), ""},
  };
  for (const Case& c : cases) {
    // The last text is 65538 characters long, so the trace shows just its start.
    SCOPED_TRACE(c.text.substr(0, 40));
    Object destination = Parse(c.text);
    auto parsed = ParseDestination(document, &destination);
    std::string got;
    if (parsed) {
      got = std::to_string(parsed->kind) + " " + parsed->name + " " + std::to_string(parsed->page) + " " +
            parsed->view + " " + std::to_string(parsed->parameter_count);
      // Slots past the count are printed too, and must be unset.
      for (const auto& p : parsed->parameters) got.append(" ").append(Describe(p));
    }
    EXPECT_EQ(got, c.expected);
  }
}

TEST(AddNamedDestination, ReplaceKeepAndCap) {
  Document document = Fixture();
  Object fit = Parse("[3 0 R /Fit]");
  Object fith = Parse("[3 0 R /FitH 5]");
  // No such view exists, so parsing fails and the entry already stored under "a" has to survive.
  Object bad = Parse("[3 0 R /Nope]");
  AddNamedDestination(document, "a", &fit);
  AddNamedDestination(document, "a", &fith);
  EXPECT_EQ(document.named_destinations.at("a").view, "FitH");
  AddNamedDestination(document, "a", &bad);
  EXPECT_EQ(document.named_destinations.at("a").view, "FitH");
  AddNamedDestination(document, "", &fit);
  AddNamedDestination(document, std::string(65537, 'n'), &fit);
  EXPECT_EQ(document.named_destinations.size(), 1u);

  // Counting starts at 1 because "a" already takes one slot. The entries go straight into the map,
  // past the checks of AddNamedDestination.
  for (std::size_t i = 1; i < kMaxNamedDestinations; ++i) {
    document.named_destinations.emplace(std::string("n").append(std::to_string(i)), OutlineDestination{});
  }
  ASSERT_EQ(document.named_destinations.size(), kMaxNamedDestinations);
  AddNamedDestination(document, "one more", &fit);
  EXPECT_EQ(document.named_destinations.count("one more"), 0u);
  AddNamedDestination(document, "a", &fit);  // a full map takes no replacement either
  EXPECT_EQ(document.named_destinations.at("a").view, "FitH");
}

}  // namespace
}  // namespace nxpdf::pdf
