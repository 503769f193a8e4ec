/*
 * Sampled functions of two inputs are read from a stream in an in-memory document, and mesh data
 * is read bit by bit from a byte array. For the functions, Read writes the stream as object 10 and
 * passes an indirect reference to it, so the reader has to resolve it through the document. An
 * empty result means that the function or the read was refused.
 */
#include "pdf/shading_function.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "support/color_fixture.h"
#include "support/document_fixture.h"
#include "support/pdf_writer.h"

namespace nxpdf::pdf {
namespace {

std::optional<SampledFunction2D> Read(const std::string& entries, const std::string& data, std::uint64_t outputs = 1) {
  const auto document = test::OpenObjectsDocument([&](test::PdfWriter& w) { w.Stream(10, entries, data); });
  Object reference;
  reference.storage().emplace<kPdfReference>(ObjectReference{10, 0});
  return ReadSampledShadingFunction2D(*document, reference, outputs);
}

TEST(ShadingFunctionTest, SampledFunction2D) {
  const std::string base = "/FunctionType 0 /Domain [0 1 0 1] /Range [0 1] ";
  const auto one = Read(base + "/Size [1 1] /BitsPerSample 8", "\x80");
  ASSERT_TRUE(one);
  // Without an Encode entry each input maps to 0 up to Size - 1, which is 0 for a single sample.
  EXPECT_EQ(one->encode, (std::array<double, 4>{0, 0, 0, 0}));
  EXPECT_EQ(one->samples, (std::vector<double>{128.0 / 255.0}));
  const auto wide = Read(base + "/Size [1 1] /BitsPerSample 32", "\xff\xff\xff\xff");
  ASSERT_TRUE(wide);
  EXPECT_EQ(wide->samples, (std::vector<double>{1.0}));
  // A Decode holding a name is ignored for the Range; one of the wrong
  // length refuses the function.
  const auto named = Read(base + "/Size [1 1] /BitsPerSample 8 /Decode [0 /x]", "\x80");
  ASSERT_TRUE(named);
  EXPECT_EQ(named->decode, (std::vector<double>{0, 1}));
  for (const char* refused : {"/Size [1 1] /BitsPerSample 8 /Order 3", "/Size [1 1] /BitsPerSample 3",
                              "/Size [2.5 1] /BitsPerSample 8", "/Size [1 1] /BitsPerSample 8 /Decode [0 1 0 1]"}) {
    EXPECT_FALSE(Read(base + refused, std::string(8, '\x80'))) << refused;
  }
  // The second input runs from 1 to 1, and a domain without width is refused.
  EXPECT_FALSE(Read("/FunctionType 0 /Domain [0 1 1 1] /Range [0 1] /Size [1 1] /BitsPerSample 8", "\x80"));
}

TEST(ShadingFunctionTest, MeshBits) {
  // The bits are 10100101 00001111, read from the top bit of each byte. A refused read leaves the
  // position alone, so the last seven bits, 0001111, can still be read as 15.
  const std::uint8_t data[2] = {0xA5, 0x0F};
  MeshBitReader reader{data, 0};
  EXPECT_EQ(ReadMeshBits(reader, 0), 0u);
  EXPECT_EQ(reader.position, 0u);
  EXPECT_FALSE(ReadMeshBits(reader, 33));
  EXPECT_EQ(ReadMeshBits(reader, 3), 5u);    // 101
  EXPECT_EQ(ReadMeshBits(reader, 6), 0x0Au);  // 00101 0 -> 001010
  EXPECT_FALSE(ReadMeshBits(reader, 8));      // 7 bits left
  EXPECT_EQ(reader.position, 9u);
  EXPECT_EQ(ReadMeshBits(reader, 7), 0x0Fu);
  EXPECT_FALSE(ReadMeshBits(reader, 1));
}

}  // namespace
}  // namespace nxpdf::pdf
