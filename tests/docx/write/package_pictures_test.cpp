/*
 * Checks how the pictures of a document turn into numbered media parts, and when a document counts
 * as flowing. CollectPackageImages lists the pictures by address, SharePictureParts maps such a
 * list to parts by content, and PictureMediaTarget names a part. The expected lists hold pointers
 * into the test's own objects, so the vectors that own those objects must not grow once an address
 * is taken.
 */
#include "docx/write/package_pictures.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace nxpdf::docx {
namespace {

// The single byte matters, as a picture without bytes is not collected. Two calls with the same
// `left` give equal pictures that are still separate objects.
std::shared_ptr<const layout::Image> Picture(double left) {
  auto image = std::make_shared<layout::Image>();
  image->left = left;
  image->format = "png";
  image->encoded_bytes = {1};
  return image;
}

// The second member is the shape, left null here. Copies of the pointer passed in keep pointing at
// one picture, which is how a test shares it between paragraphs.
layout::Paragraph WithInline(std::shared_ptr<const layout::Image> image) {
  layout::Paragraph paragraph;
  paragraph.inline_objects.push_back({std::move(image), nullptr});
  return paragraph;
}

TEST(CollectPackageImages, PagePicturesThenInlineThenFlowInOrder) {
  Document document;
  document.pages.resize(2);
  document.pages[0].images.resize(2);
  document.pages[1].images.resize(1);
  // Resized pictures start without bytes and would be left out of the list.
  for (auto& page : document.pages) {
    for (auto& image : page.images) image.encoded_bytes = {1};
  }
  const auto shared = Picture(1);
  const auto second = Picture(2);
  const auto flow_only = Picture(3);
  // Page 0 has two paragraphs drawing one shared picture: one media part.
  document.pages[0].paragraphs.push_back(WithInline(shared));
  document.pages[0].paragraphs.push_back(WithInline(shared));
  // An inline object with a shape only brings no picture.
  layout::Paragraph shape_only;
  shape_only.inline_objects.push_back({nullptr, std::make_shared<layout::Shape>()});
  document.pages[1].paragraphs.push_back(std::move(shape_only));
  document.pages[1].paragraphs.push_back(WithInline(second));
  // A second copy of an equal picture is another object: another part.
  document.pages[1].paragraphs.push_back(WithInline(Picture(2)));
  // The picture is held by a shared pointer, so this address stays good even if the paragraphs
  // move in memory.
  const layout::Image* second_copy = document.pages[1].paragraphs.back().inline_objects[0].image.get();
  document.document_flow.text_containers.resize(1);
  StoryParagraph entry;
  entry.paragraph = WithInline(second);  // already listed from the page
  document.document_flow.text_containers[0].push_back(std::move(entry));
  StoryParagraph last;
  last.paragraph = WithInline(flow_only);
  document.document_flow.text_containers[0].push_back(std::move(last));

  // All pages' own pictures come before the first inline one, so page 1's picture precedes the
  // picture shared on page 0. Nine uses shrink to seven entries, because `shared` and `second` are
  // each drawn twice.
  const std::vector<const layout::Image*> expected = {
      &document.pages[0].images[0], &document.pages[0].images[1], &document.pages[1].images[0],
      shared.get(), second.get(), second_copy, flow_only.get()};
  EXPECT_EQ(CollectPackageImages(document), expected);
}

TEST(CollectPackageImages, EqualPagePicturesCountTwice) {
  Document document;
  document.pages.resize(1);
  document.pages[0].images.resize(2);  // two equal pictures
  // Equal bytes do not merge at this stage; merging by content is left to SharePictureParts.
  document.pages[0].images[0].encoded_bytes = document.pages[0].images[1].encoded_bytes = {1};
  EXPECT_EQ(CollectPackageImages(document).size(), 2u);
  EXPECT_TRUE(CollectPackageImages(Document{}).empty());
}

TEST(CollectPackageImages, PicturesWithoutBytesGetNoNumber) {
  // An empty media part is refused by Word: the byte-less pictures must be
  // left out so the numbers of the others stay consecutive.
  Document document;
  document.pages.resize(2);
  document.pages[0].images.resize(2);
  document.pages[0].images[0].encoded_bytes = {0x89, 'P', 'N', 'G'};
  document.pages[1].images.resize(1);
  document.pages[1].images[0].encoded_bytes = {0xFF, 0xD8};
  auto empty_inline = std::make_shared<layout::Image>();
  document.pages[1].paragraphs.push_back(WithInline(empty_inline));
  const auto kept_inline = Picture(4);
  document.pages[1].paragraphs.push_back(WithInline(kept_inline));
  // The second picture of page 0 and the empty inline one drop out, so the three left take the
  // places 1, 2 and 3 without a gap.
  const std::vector<const layout::Image*> expected = {&document.pages[0].images[0], &document.pages[1].images[0],
                                                      kept_inline.get()};
  EXPECT_EQ(CollectPackageImages(document), expected);
}

// Each case lists pictures as (format, bytes) and the media part each one
// must land in: equal bytes of one format share the first one's part.
TEST(SharePictureParts, EqualBytesOfOneFormatShareAPart) {
  using Bytes = std::vector<std::uint8_t>;
  struct Case {
    const char* what;
    std::vector<std::pair<std::string, Bytes>> pictures;
    // Part numbers count from 1, while `parts` below holds indices from 0. For the pictures a, b,
    // a, b the numbers are 1, 2, 1, 2 and the parts are held by pictures 0 and 1.
    std::vector<std::uint32_t> part_of;
    std::vector<std::size_t> parts;  // index of the picture each part holds
  };
  const Bytes a = {0x89, 'P', 'N', 'G', 1, 2, 3};
  const Bytes b = {0x89, 'P', 'N', 'G', 1, 2, 4};  // differs in the last byte only
  // The near misses guard the comparison: a last byte that differs, a shorter prefix and another
  // format must each get a part of their own.
  const Case cases[] = {
      {"none", {}, {}, {}},
      {"all distinct", {{"png", a}, {"png", b}, {"jpeg", Bytes{0xFF, 0xD8}}}, {1, 2, 3}, {0, 1, 2}},
      {"a repeated after another", {{"png", a}, {"png", b}, {"png", a}, {"png", b}}, {1, 2, 1, 2}, {0, 1}},
      {"same bytes, other format", {{"png", a}, {"tif", a}, {"tif", a}}, {1, 2, 2}, {0, 1}},
      {"prefix of another", {{"png", a}, {"png", Bytes(a.begin(), a.end() - 1)}}, {1, 2}, {0, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Sized once up front, since the addresses taken in the loop would dangle if the vector grew.
    std::vector<layout::Image> images(c.pictures.size());
    std::vector<const layout::Image*> pictures;
    for (std::size_t i = 0; i < images.size(); ++i) {
      images[i].format = c.pictures[i].first;
      images[i].encoded_bytes = c.pictures[i].second;
      pictures.push_back(&images[i]);
    }
    const PackagePictureParts shared = SharePictureParts(pictures);
    EXPECT_EQ(shared.part_of, c.part_of);
    std::vector<const layout::Image*> parts;
    for (const std::size_t i : c.parts) parts.push_back(&images[i]);
    EXPECT_EQ(shared.parts, parts);
  }
  layout::Image jpeg;
  jpeg.format = "jpeg";
  EXPECT_EQ(PictureMediaTarget(12, jpeg), "media/image12.jpeg");
}

// A page flows only when its own plan has both flags set. In the first case one page has the first
// flag and another page the second, and they do not add up to a flowing page. The document flow is
// enough alone, even without page plans.
TEST(HasFlowingText, Table) {
  struct Case {
    const char* what;
    bool document_flow;
    std::vector<std::pair<int, int>> plans;  // (enabled, body flows)
    bool expected;
  };
  const Case cases[] = {
      {"nothing flows", false, {{1, 0}, {0, 1}, {0, 0}}, false},
      {"no plans", false, {}, false},
      {"document flow", true, {}, true},
      {"one page flows", false, {{1, 0}, {1, 1}}, true},
      {"body flag without enabled", false, {{0, 1}}, false},
  };
  for (const Case& c : cases) {
    Document document;
    document.document_flow.enabled = c.document_flow;
    for (const auto& [enabled, flows] : c.plans) {
      PageFlowPlan plan;
      plan.enabled = enabled;
      plan.reflowing = flows;
      document.page_flow_plans.push_back(std::move(plan));
    }
    EXPECT_EQ(HasFlowingText(document), c.expected) << c.what;
  }
}

}  // namespace
}  // namespace nxpdf::docx
