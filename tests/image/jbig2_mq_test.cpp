#include "image/jbig2_mq.h"

#include <gtest/gtest.h>

#include <cstddef>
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

  // Past the end of the data the decoder reads 0xFF bytes, so an encoder
  // may leave out the closing marker, or the 0xFF before it, or the last
  // coded byte too when it is 0xFF: each shortened form of the published
  // sequence still decodes its 256 decisions, and the decoder keeps going
  // afterwards as it would on the marker.
  for (std::size_t dropped : {1u, 2u}) {
    const std::vector<std::uint8_t> shortened(kCoded.begin(), kCoded.end() - static_cast<std::ptrdiff_t>(dropped));
    MqDecoder ends = InitMqDecoder(shortened);
    MqDecoder full = InitMqDecoder(kCoded);
    MqContext ends_context;
    MqContext full_context;
    for (std::size_t i = 0; i < 8 * kDecisions.size() + 5000; ++i) {
      auto bit = DecodeMqBit(ends, ends_context);
      ASSERT_TRUE(bit) << "dropped " << dropped << ", decision " << i << ": " << bit.message();
      if (i < 8 * kDecisions.size()) {
        ASSERT_EQ(*bit, (kDecisions[i / 8] >> (7 - i % 8)) & 1) << "dropped " << dropped << ", decision " << i;
      }
      ASSERT_EQ(*bit, *DecodeMqBit(full, full_context)) << "dropped " << dropped << ", decision " << i;
    }
    EXPECT_LE(ends.position, shortened.size());
  }

  // Two bytes with no marker at all: decoding goes on without reading past
  // the span, and a lone 0xFF at the end acts as the start of a marker.
  for (const std::vector<std::uint8_t>& data :
       {std::vector<std::uint8_t>{0x84, 0xC7}, std::vector<std::uint8_t>{0x00, 0x00, 0xFF}}) {
    MqDecoder decoder = InitMqDecoder(data);
    MqContext context;
    for (int i = 0; i < 5000; ++i) ASSERT_TRUE(DecodeMqBit(decoder, context)) << i;
    EXPECT_TRUE(decoder.ready);
  }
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
