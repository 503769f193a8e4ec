#include "pdf/color_function.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <limits>
#include <string>
#include <vector>

#include "support/color_fixture.h"
#include "support/document_fixture.h"
#include "support/pdf_writer.h"

namespace nxpdf::pdf {
namespace {

// A document whose object 10 is the function under test (plus whatever
// objects `extra` adds); the function is parsed from a reference to it.
class FunctionFixture {
 public:
  explicit FunctionFixture(const std::function<void(test::PdfWriter&)>& write) {
    document_ = test::OpenObjectsDocument(write);
  }

  std::optional<ColorFunction> Parse(std::size_t outputs, std::size_t inputs = 1, std::uint32_t number = 10,
                                     std::size_t* counter = nullptr, std::size_t depth = 0) {
    Object reference;
    reference.storage().emplace<kPdfReference>(ObjectReference{number, 0});
    std::size_t own = 0;
    return ParseColorFunction(*document_, reference, outputs, counter ? *counter : own, depth, inputs);
  }

 Document& document() { return *document_; }

 private:
  std::unique_ptr<Document> document_;
};

std::optional<ColorFunction> ParseObject(const std::string& body, std::size_t outputs, std::size_t inputs = 1) {
  FunctionFixture f([&](test::PdfWriter& w) { w.Object(10, body); });
  return f.Parse(outputs, inputs);
}

std::optional<ColorFunction> ParseStream(const std::string& entries, const std::string& data, std::size_t outputs,
                                         std::size_t inputs = 1, bool flate = false) {
  FunctionFixture f([&](test::PdfWriter& w) { w.Stream(10, entries, data, flate); });
  return f.Parse(outputs, inputs);
}

std::vector<double> Eval(const ColorFunction& f, std::vector<double> inputs) {
  std::vector<double> out;
  if (!EvaluateColorFunction(f, inputs, out)) return {-999.0};
  return out;
}

void ExpectNear(const std::vector<double>& actual, const std::vector<double>& expected) {
  ASSERT_EQ(actual.size(), expected.size());
  for (std::size_t i = 0; i < actual.size(); ++i) EXPECT_NEAR(actual[i], expected[i], 1e-9) << i;
}

TEST(ColorFunctionTest, Exponential) {
  auto f = ParseObject("<< /FunctionType 2 /Domain [0 1] /C0 [0 0 1] /C1 [1 0.5 0] /N 2 >>", 3);
  ASSERT_TRUE(f);
  EXPECT_EQ(f->kind, ColorFunction::kExponential);
  ExpectNear(Eval(*f, {0.5}), {0.25, 0.125, 0.75});
  ExpectNear(Eval(*f, {1e300}), {1.0, 0.5, 0.0});  // clipped to the Domain
  EXPECT_EQ(Eval(*f, {std::nan("")}), std::vector<double>{-999.0});

  // One output without C0 and C1 is x^N.
  auto power = ParseObject("<< /FunctionType 2 /Domain [0 1] /N 3 >>", 1);
  ASSERT_TRUE(power);
  ExpectNear(Eval(*power, {0.5}), {0.125});

  // A negative base with a fractional exponent has no value.
  auto root = ParseObject("<< /FunctionType 2 /Domain [-1 1] /N 0.5 >>", 1);
  ASSERT_TRUE(root);
  EXPECT_EQ(Eval(*root, {-0.5}), std::vector<double>{-999.0});

  // Range clips the outputs.
  auto clipped = ParseObject("<< /FunctionType 2 /Domain [0 1] /C0 [0] /C1 [4] /N 1 /Range [0 1] >>", 1);
  ASSERT_TRUE(clipped);
  ExpectNear(Eval(*clipped, {0.5}), {1.0});

  for (const char* rejected : {"<< /FunctionType 2 /Domain [0 1] /N 0 >>", "<< /FunctionType 2 /Domain [0 1] /N -1 >>",
                               "<< /FunctionType 2.0 /Domain [0 1] /N 1 >>", "<< /FunctionType 1 /Domain [0 1] /N 1 >>",
                               "<< /FunctionType 2 /Domain [1 0] /N 1 >>", "<< /FunctionType 2 /N 1 >>",
                               "<< /FunctionType 2 /Domain [0 1] /N 1 /C0 [0 0] >>"}) {
    EXPECT_FALSE(ParseObject(rejected, 1)) << rejected;
  }
  EXPECT_FALSE(ParseObject("<< /FunctionType 2 /Domain [0 1 0 1] /N 1 >>", 1, 2));
  // Two outputs need both C0 and C1.
  EXPECT_FALSE(ParseObject("<< /FunctionType 2 /Domain [0 1] /N 1 /C1 [1 1] >>", 2));
}

TEST(ColorFunctionTest, SampledOneInput) {
  // Samples 0, 51, 255 over Domain [0 1]: x = 0.25 falls half way between the
  // first two (0.1), x = 0.75 half way between the last two (0.6).
  const std::string data("\x00\x33\xff", 3);
  auto f = ParseStream("/FunctionType 0 /Domain [0 1] /Range [0 1] /Size [3] /BitsPerSample 8", data, 1);
  ASSERT_TRUE(f);
  ExpectNear(Eval(*f, {0.25}), {0.1});
  ExpectNear(Eval(*f, {0.75}), {0.6});
  ExpectNear(Eval(*f, {1.0}), {1.0});
  ExpectNear(Eval(*f, {-3.0}), {0.0});

  // Decode maps the normalised sample: [10 20] turns 0.1 into 11.
  auto decoded = ParseStream("/FunctionType 0 /Domain [0 1] /Range [0 100] /Decode [10 20] /Size [3] /BitsPerSample 8",
                             data, 1);
  ASSERT_TRUE(decoded);
  ExpectNear(Eval(*decoded, {0.25}), {11.0});

  // Size [1]: the single sample for every input.
  auto single = ParseStream("/FunctionType 0 /Domain [0 1] /Range [0 1] /Size [1] /BitsPerSample 8", "\x66", 1);
  ASSERT_TRUE(single);
  ExpectNear(Eval(*single, {0.7}), {0.4});

  // Flate-compressed data is decoded once at parse time.
  auto flate = ParseStream("/FunctionType 0 /Domain [0 1] /Range [0 1] /Size [3] /BitsPerSample 8",
                           data, 1, 1, true);
  ASSERT_TRUE(flate);
  ExpectNear(Eval(*flate, {0.25}), {0.1});
}

TEST(ColorFunctionTest, SampledTwoInputsAndTwoOutputs) {
  // Corners (x, y): (0,0) 0, (1,0) 51, (0,1) 102, (1,1) 255 for output 0;
  // output 1 is 255 minus output 0. At (0.5, 0.5) output 0 is the mean of
  // the corners, (0 + 0.2 + 0.4 + 1) / 4 = 0.4; at (1, 0.5) (0.2 + 1) / 2.
  const std::string data("\x00\xff\x33\xcc\x66\x99\xff\x00", 8);
  auto f = ParseStream("/FunctionType 0 /Domain [0 1 0 1] /Range [0 1 0 1] /Size [2 2] /BitsPerSample 8", data, 2, 2);
  ASSERT_TRUE(f);
  ExpectNear(Eval(*f, {0.5, 0.5}), {0.4, 0.6});
  ExpectNear(Eval(*f, {1.0, 0.5}), {0.6, 0.4});
  EXPECT_EQ(Eval(*f, {0.5}), std::vector<double>{-999.0});  // wrong input count
}

TEST(ColorFunctionTest, SampledBitWidths) {
  // 32 bits of ones are exactly 1.0.
  auto wide = ParseStream("/FunctionType 0 /Domain [0 1] /Range [0 1] /Size [2] /BitsPerSample 32",
                          std::string("\x00\x00\x00\x00\xff\xff\xff\xff", 8), 1);
  ASSERT_TRUE(wide);
  EXPECT_EQ(wide->samples, (std::vector<double>{0.0, 1.0}));
  // 12 bits: 0x000 and 0xFFF packed into three bytes.
  auto twelve = ParseStream("/FunctionType 0 /Domain [0 1] /Range [0 1] /Size [2] /BitsPerSample 12",
                            std::string("\x00\x0f\xff", 3), 1);
  ASSERT_TRUE(twelve);
  ExpectNear(Eval(*twelve, {0.5}), {0.5});
  // 4 bits: the nibbles 0x1 and 0xE.
  auto nibble = ParseStream("/FunctionType 0 /Domain [0 1] /Range [0 1] /Size [2] /BitsPerSample 4", "\x1e", 1);
  ASSERT_TRUE(nibble);
  ExpectNear(nibble->samples, {1.0 / 15.0, 14.0 / 15.0});
  // One byte short is refused, one byte long accepted.
  EXPECT_FALSE(ParseStream("/FunctionType 0 /Domain [0 1] /Range [0 1] /Size [3] /BitsPerSample 8", "\x01\x02", 1));
  EXPECT_TRUE(ParseStream("/FunctionType 0 /Domain [0 1] /Range [0 1] /Size [3] /BitsPerSample 8", "\x01\x02\x03\x04", 1));
}

TEST(ColorFunctionTest, SampledRejections) {
  const std::string base = "/FunctionType 0 /Domain [0 1] ";
  for (const char* entries : {"/Range [0 1] /Size [2] /BitsPerSample 8 /Order 3", "/Range [0 1] /Size [2] /BitsPerSample 0",
                              "/Range [0 1] /Size [2] /BitsPerSample 33", "/Range [0 1] /Size [0] /BitsPerSample 8",
                              "/Range [0 1] /Size [1.5] /BitsPerSample 8", "/Range [0 1] /Size [4294967296] /BitsPerSample 8",
                              "/Size [2] /BitsPerSample 8", "/Range [0 1] /Size [2] /BitsPerSample 8 /Encode [0 1 2]",
                              "/Range [0 1] /Size [2 2] /BitsPerSample 8", "/Range [1 0] /Size [2] /BitsPerSample 8"}) {
    EXPECT_FALSE(ParseStream(base + entries, std::string(64, '\x10'), 1)) << entries;
  }
  EXPECT_FALSE(ParseStream("/FunctionType 0 /Domain [0.5 0.5] /Range [0 1] /Size [2] /BitsPerSample 8", "ab", 1));
  // A sampled function must be a stream.
  EXPECT_FALSE(ParseObject("<< /FunctionType 0 /Domain [0 1] /Range [0 1] /Size [2] /BitsPerSample 8 >>", 1));
  // A huge Size is refused by the sample-count limit before any decoding.
  EXPECT_FALSE(ParseStream(base + "/Range [0 1] /Size [4294967295 4294967295] /BitsPerSample 8", "ab", 1, 2));
}

TEST(ColorFunctionTest, Stitching) {
  // Two identity-like pieces: 0 -> 10 and 10 -> 20 over t, with Encode
  // [0 1 1 0] running the second piece backwards.
  FunctionFixture fixture([](test::PdfWriter& w) {
    w.Object(10, "<< /FunctionType 3 /Domain [0 1] /Functions [11 0 R 12 0 R] /Bounds [0.5] /Encode [0 1 1 0] >>");
    w.Object(11, "<< /FunctionType 2 /Domain [0 1] /C0 [0] /C1 [10] /N 1 >>");
    w.Object(12, "<< /FunctionType 2 /Domain [0 1] /C0 [10] /C1 [20] /N 1 >>");
    w.Object(20, "<< /FunctionType 3 /Domain [0 1] /Functions [11 0 R 12 0 R] /Bounds [0] /Encode [0 1 1 0] >>");
    w.Object(21, "<< /FunctionType 3 /Domain [0 1] /Functions [11 0 R 12 0 R] /Bounds [1] /Encode [0 1 1 0] >>");
    w.Object(22, "<< /FunctionType 3 /Domain [0.5 0.5] /Functions [11 0 R] /Bounds [] /Encode [0 1] >>");
    w.Object(23, "<< /FunctionType 3 /Domain [0 1] /Functions [11 0 R 13 0 R] /Bounds [0.5] /Encode [0 1 1 0] >>");
    w.Object(13, "<< /FunctionType 7 >>");
  });
  auto f = fixture.Parse(1);
  ASSERT_TRUE(f);
  ExpectNear(Eval(*f, {0.25}), {5.0});
  // At the bound the second piece runs at t = Encode[2] = 1.
  ExpectNear(Eval(*f, {0.5}), {20.0});
  ExpectNear(Eval(*f, {0.75}), {15.0});
  ExpectNear(Eval(*f, {1.0}), {10.0});
  for (std::uint32_t rejected : {20u, 21u, 22u, 23u}) EXPECT_FALSE(fixture.Parse(1, 1, rejected)) << rejected;
}

TEST(ColorFunctionTest, NestingAndCountLimits) {
  // Object 100 + d is a stitching function whose only piece is 101 + d; the
  // innermost is an exponential function.
  FunctionFixture fixture([](test::PdfWriter& w) {
    for (int d = 0; d < 40; ++d) {
      w.Object(100 + d, "<< /FunctionType 3 /Domain [0 1] /Functions [" + std::to_string(101 + d) +
                             " 0 R] /Bounds [] /Encode [0 1] >>");
    }
    w.Object(140, "<< /FunctionType 2 /Domain [0 1] /N 1 >>");
    // 1 + 1024 * 4 = 4097 functions: every one valid.
    w.Object(200, "<< /FunctionType 2 /Domain [0 1] /N 1 >>");
    w.Object(201, "<< /FunctionType 3 /Domain [0 1] /Functions [200 0 R 200 0 R 200 0 R] /Bounds [0.3 0.6] /Encode [0 1 0 1 0 1] >>");
    std::string refs, bounds, encode;
    for (int i = 0; i < 1024; ++i) {
      refs += "201 0 R ";
      encode += "0 1 ";
      if (i > 0) bounds += std::to_string(i / 1024.0) + " ";
    }
    w.Object(202, "<< /FunctionType 3 /Domain [0 1] /Functions [" + refs + "] /Bounds [" + bounds + "] /Encode [" + encode + "] >>");
    std::string fewer_refs, fewer_bounds, fewer_encode;
    for (int i = 0; i < 1023; ++i) {
      fewer_refs += "201 0 R ";
      fewer_encode += "0 1 ";
      if (i > 0) fewer_bounds += std::to_string(i / 1023.0) + " ";
    }
    w.Object(203, "<< /FunctionType 3 /Domain [0 1] /Functions [" + fewer_refs + "] /Bounds [" + fewer_bounds +
                      "] /Encode [" + fewer_encode + "] >>");
  });
  // Starting at object 108 the innermost function (140) sits at depth 32;
  // from 107 at depth 33.
  EXPECT_TRUE(fixture.Parse(1, 1, 108));
  EXPECT_FALSE(fixture.Parse(1, 1, 107));
  EXPECT_FALSE(fixture.Parse(1, 1, 202));
  auto smaller = fixture.Parse(1, 1, 203);
  ASSERT_TRUE(smaller);
  ExpectNear(Eval(*smaller, {0.0}), {0.0});
}

TEST(ColorFunctionTest, Calculator) {
  auto f = ParseStream("/FunctionType 4 /Domain [-1 1] /Range [0 1]", "{ dup mul }", 1);
  ASSERT_TRUE(f);
  ExpectNear(Eval(*f, {0.5}), {0.25});
  ExpectNear(Eval(*f, {-3.0}), {1.0});  // clipped to -1 first
  // Two inputs, three outputs: (x, y) -> (x + y, x - y, x * y), with the
  // Range clipping the first output.
  auto three = ParseStream("/FunctionType 4 /Domain [0 1 0 1] /Range [0 1 -1 1 0 1]",
                           "{ 2 copy add 3 1 roll 2 copy sub 3 1 roll mul }", 3, 2);
  ASSERT_TRUE(three);
  ExpectNear(Eval(*three, {0.75, 0.5}), {1.0, 0.25, 0.375});

  auto wrong_count = ParseStream("/FunctionType 4 /Domain [0 1] /Range [0 1]", "{ dup }", 1);
  ASSERT_TRUE(wrong_count);
  EXPECT_EQ(Eval(*wrong_count, {0.5}), std::vector<double>{-999.0});
  auto boolean = ParseStream("/FunctionType 4 /Domain [0 1] /Range [0 1]", "{ 0.5 gt }", 1);
  ASSERT_TRUE(boolean);
  EXPECT_EQ(Eval(*boolean, {0.7}), std::vector<double>{-999.0});

  EXPECT_FALSE(ParseStream("/FunctionType 4 /Domain [0 1]", "{ }", 1));                   // no Range
  EXPECT_FALSE(ParseStream("/FunctionType 4 /Domain [0 1] /Range [0 1]", "", 1));          // empty
  EXPECT_FALSE(ParseStream("/FunctionType 4 /Domain [0 1] /Range [0 1]", "{ 1 } junk", 1));
  EXPECT_FALSE(ParseStream("/FunctionType 4 /Domain [0 0] /Range [0 1]", "{ }", 1));
  EXPECT_FALSE(ParseObject("<< /FunctionType 4 /Domain [0 1] /Range [0 1] >>", 1));
}

TEST(ColorFunctionTest, NumberArrays) {
  FunctionFixture fixture([](test::PdfWriter& w) {
    w.Object(10, "<< /A [1 2.5 3 0 R] /B [1 /x] /C 4 0 R /D 5 >>");
    w.Object(3, "7");
    w.Object(4, "[0.5]");
  });
  const auto loaded = test::LoadTestObject(fixture.document(), 10);
  ASSERT_TRUE(loaded);
  const PdfDictionary& d = *AsPdfDictionary(*loaded);
  EXPECT_EQ(ReadFunctionNumberArray(fixture.document(), d, "A"), (std::vector<double>{1.0, 2.5, 7.0}));
  EXPECT_EQ(ReadFunctionNumberArray(fixture.document(), d, "C"), (std::vector<double>{0.5}));
  EXPECT_FALSE(ReadFunctionNumberArray(fixture.document(), d, "B"));
  EXPECT_FALSE(ReadFunctionNumberArray(fixture.document(), d, "D"));
  EXPECT_FALSE(ReadFunctionNumberArray(fixture.document(), d, "E"));
}

}  // namespace
}  // namespace nxpdf::pdf
