#include "image/jbig2_mq.h"

#include <gtest/gtest.h>

#include <vector>

#include "support/jbig2_writer.h"

namespace nxpdf::pdf {
namespace {

using test::MqEncoder;

// The published test sequence of the MQ coder: 256 decisions in one context
// and the 30 bytes they code to.
const std::vector<std::uint8_t> kDecisions = {0x00, 0x02, 0x00, 0x51, 0x00, 0x00, 0x00, 0xC0, 0x03, 0x52, 0x87,
                                              0x2A, 0xAA, 0xAA, 0xAA, 0xAA, 0x82, 0xC0, 0x20, 0x00, 0xFC, 0xD7,
                                              0x9E, 0xF6, 0xBF, 0x7F, 0xED, 0x90, 0x4F, 0x46, 0xA3, 0xBF};
const std::vector<std::uint8_t> kCoded = {0x84, 0xC7, 0x3B, 0xFC, 0xE1, 0xA1, 0x43, 0x04, 0x02, 0x20,
                                          0x00, 0x00, 0x41, 0x0D, 0xBB, 0x86, 0xF4, 0x31, 0x7F, 0xFF,
                                          0x88, 0xFF, 0x37, 0x47, 0x1A, 0xDB, 0x6A, 0xDF, 0xFF, 0xAC};

TEST(Jbig2MqTest, PublishedTestSequenceDecodesAndEncodes) {
  MqDecoder decoder = InitMqDecoder(kCoded);
  ASSERT_TRUE(decoder.ready);
  MqContext context;
  for (std::size_t i = 0; i < 8 * kDecisions.size(); ++i) {
    auto bit = DecodeMqBit(decoder, context);
    ASSERT_TRUE(bit) << bit.message();
    ASSERT_EQ(*bit, (kDecisions[i / 8] >> (7 - i % 8)) & 1) << "decision " << i;
  }

  MqEncoder encoder;
  MqContext encoder_context;
  for (std::size_t i = 0; i < 8 * kDecisions.size(); ++i) {
    encoder.Encode(encoder_context, (kDecisions[i / 8] >> (7 - i % 8)) & 1);
  }
  EXPECT_EQ(encoder.Finish(), kCoded);
}

TEST(Jbig2MqTest, EndOfData) {
  // One byte: not ready, and the first decode reports why.
  const std::vector<std::uint8_t> one = {0x12};
  MqDecoder short_decoder = InitMqDecoder(one);
  EXPECT_FALSE(short_decoder.ready);
  MqContext context;
  auto failed = DecodeMqBit(short_decoder, context);
  EXPECT_EQ(failed.code(), core::MalformedPdf);
  EXPECT_EQ(failed.message(), "JBIG2 arithmetic data is truncated");

  // A marker at the end feeds 1-bits for as long as asked.
  MqDecoder marker = InitMqDecoder(kCoded);
  MqContext marker_context;
  for (int i = 0; i < 5000; ++i) ASSERT_TRUE(DecodeMqBit(marker, marker_context)) << i;

  // Without a marker the data runs out during a renormalisation, and the
  // decoder stays failed.
  const std::vector<std::uint8_t> plain = {0x84, 0xC7, 0x3B};
  MqDecoder ends = InitMqDecoder(plain);
  MqContext ends_context;
  core::Result<int> bit = core::MakeValueResult(0);
  int decoded = 0;
  while ((bit = DecodeMqBit(ends, ends_context)) && decoded < 10000000) ++decoded;
  ASSERT_FALSE(bit);
  EXPECT_EQ(bit.message(), "JBIG2 arithmetic data ended during renormalization");
  auto again = DecodeMqBit(ends, ends_context);
  EXPECT_EQ(again.message(), "JBIG2 arithmetic data ended during renormalization");

  // A lone 0xFF at the end has no byte after it to look at.
  const std::vector<std::uint8_t> lone = {0x00, 0x00, 0xFF};
  MqDecoder lone_decoder = InitMqDecoder(lone);
  MqContext lone_context;
  while ((bit = DecodeMqBit(lone_decoder, lone_context))) {
  }
  EXPECT_EQ(bit.message(), "JBIG2 arithmetic data ended during renormalization");
  EXPECT_EQ(lone_decoder.position, 2u);  // on the 0xFF, with nothing after it
  EXPECT_EQ(lone_decoder.b, 0xFF);
}

TEST(Jbig2MqTest, ContextStateOutOfRangeLeavesDecoderAlone) {
  MqDecoder decoder = InitMqDecoder(kCoded);
  const MqDecoder before = decoder;
  MqContext context{47, 0};
  auto bit = DecodeMqBit(decoder, context);
  EXPECT_EQ(bit.code(), core::MalformedPdf);
  EXPECT_EQ(bit.message(), "JBIG2 arithmetic context state is out of range");
  EXPECT_TRUE(decoder.ready);
  EXPECT_EQ(decoder.code, before.code);
  EXPECT_EQ(decoder.a, before.a);
  EXPECT_EQ(decoder.position, before.position);
  EXPECT_EQ(context.state, 47);
}

TEST(Jbig2MqTest, IntegersRoundTripThroughEveryRange) {
  // One value from each prefix range, both range edges, negatives and OOB.
  const std::vector<std::optional<std::int64_t>> values = {
      0, 1, 3, 4, 19, 20, 83, 84, 339, 340, 4435, 4436, 4436 + 0xFFFFFFFFll, -1, -3, -4, -4435, -70000,
      std::nullopt, 7};
  MqEncoder encoder;
  std::vector<MqContext> encode_contexts(512);
  for (const auto& v : values) encoder.EncodeInteger(encode_contexts, v);
  const auto coded = encoder.Finish();

  MqDecoder decoder = InitMqDecoder(coded);
  std::vector<MqContext> contexts(512);
  for (const auto& v : values) {
    auto decoded = DecodeJbig2Integer(decoder, contexts);
    ASSERT_TRUE(decoded) << decoded.message();
    EXPECT_EQ(*decoded, v);
  }
}

TEST(Jbig2MqTest, IntegerAndIaidTableChecks) {
  MqDecoder decoder = InitMqDecoder(kCoded);
  std::vector<MqContext> short_table(511);
  auto integer = DecodeJbig2Integer(decoder, short_table);
  EXPECT_EQ(integer.code(), core::InvalidArgument);
  EXPECT_EQ(integer.message(), "JBIG2 arithmetic integer decoder needs 512 contexts");
  EXPECT_EQ(decoder.position, InitMqDecoder(kCoded).position);

  std::vector<MqContext> one(1);
  auto zero = DecodeJbig2Iaid(decoder, one, 0);
  ASSERT_TRUE(zero);
  EXPECT_EQ(*zero, 0u);
  EXPECT_EQ(decoder.a, 0x8000u);  // nothing decoded
  auto empty = DecodeJbig2Iaid(decoder, std::span<MqContext>(), 0);
  EXPECT_EQ(empty.code(), core::InvalidArgument);
  EXPECT_EQ(empty.message(), "JBIG2 IAID context table is too small");
  auto too_long = DecodeJbig2Iaid(decoder, one, 31);
  EXPECT_EQ(too_long.code(), core::LimitExceeded);
  EXPECT_EQ(too_long.message(), "JBIG2 IAID code length exceeds the supported bound");
  std::vector<MqContext> three(3);
  EXPECT_EQ(DecodeJbig2Iaid(decoder, three, 2).code(), core::InvalidArgument);
}

TEST(Jbig2MqTest, IaidRoundTrip) {
  const std::vector<std::uint32_t> ids = {0, 31, 17, 5, 30, 1};
  MqEncoder encoder;
  std::vector<MqContext> encode_contexts(32);
  for (std::uint32_t id : ids) encoder.EncodeIaid(encode_contexts, 5, id);
  const auto coded = encoder.Finish();
  MqDecoder decoder = InitMqDecoder(coded);
  std::vector<MqContext> contexts(32);
  for (std::uint32_t id : ids) {
    auto decoded = DecodeJbig2Iaid(decoder, contexts, 5);
    ASSERT_TRUE(decoded) << decoded.message();
    EXPECT_EQ(*decoded, id);
  }
}

}  // namespace
}  // namespace nxpdf::pdf
