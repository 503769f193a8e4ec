#include "image/jbig2_mq.h"

namespace nxpdf::pdf {

const MqProbability kMqProbabilities[47] = {
    {0x5601, 1, 1, 1},   {0x3401, 2, 6, 0},   {0x1801, 3, 9, 0},   {0x0AC1, 4, 12, 0},  {0x0521, 5, 29, 0},
    {0x0221, 38, 33, 0}, {0x5601, 7, 6, 1},   {0x5401, 8, 14, 0},  {0x4801, 9, 14, 0},  {0x3801, 10, 14, 0},
    {0x3001, 11, 17, 0}, {0x2401, 12, 18, 0}, {0x1C01, 13, 20, 0}, {0x1601, 29, 21, 0}, {0x5601, 15, 14, 1},
    {0x5401, 16, 14, 0}, {0x5101, 17, 15, 0}, {0x4801, 18, 16, 0}, {0x3801, 19, 17, 0}, {0x3401, 20, 18, 0},
    {0x3001, 21, 19, 0}, {0x2801, 22, 19, 0}, {0x2401, 23, 20, 0}, {0x2201, 24, 21, 0}, {0x1C01, 25, 22, 0},
    {0x1801, 26, 23, 0}, {0x1601, 27, 24, 0}, {0x1401, 28, 25, 0}, {0x1201, 29, 26, 0}, {0x1101, 30, 27, 0},
    {0x0AC1, 31, 28, 0}, {0x09C1, 32, 29, 0}, {0x08A1, 33, 30, 0}, {0x0521, 34, 31, 0}, {0x0441, 35, 32, 0},
    {0x02A1, 36, 33, 0}, {0x0221, 37, 34, 0}, {0x0141, 38, 35, 0}, {0x0111, 39, 36, 0}, {0x0085, 40, 37, 0},
    {0x0049, 41, 38, 0}, {0x0025, 42, 39, 0}, {0x0015, 43, 40, 0}, {0x0009, 44, 41, 0}, {0x0005, 45, 42, 0},
    {0x0001, 45, 43, 0}, {0x5601, 46, 46, 0},
};

namespace {

constexpr const char* kStateFailure = "JBIG2 arithmetic context state is out of range";

// One byte input. A byte after 0xFF above 0x8F is a marker: the decoder
// stays on the 0xFF and feeds 1-bits for as long as it is asked. Past the
// end of the data the decoder reads 0xFF bytes, as the standard has it:
// encoders may drop the final bytes of their output (a closing 0xFF, the
// 0xFF 0xAC marker, trailing 0x7F 0xFF pairs), so the end of the span is
// not an error; the first 0xFF so read is then followed by a marker.
void ByteIn(MqDecoder& d) {
  const std::uint8_t next =
      d.position + 1 < d.data.size() ? d.data[static_cast<std::size_t>(d.position + 1)] : std::uint8_t{0xFF};
  if (d.b == 0xFF) {
    if (next > 0x8F) {
      d.code += 0xFF00;
      d.ct = 8;
    } else {
      ++d.position;
      d.b = next;
      d.code += std::uint32_t{next} << 9;
      d.ct = 7;
    }
  } else {
    ++d.position;
    d.b = next;
    d.code += std::uint32_t{next} << 8;
    d.ct = 8;
  }
}

}  // namespace

MqDecoder InitMqDecoder(std::span<const std::uint8_t> data) {
  MqDecoder d;
  d.data = data;
  if (data.size() < 2) {
    d.error = "JBIG2 arithmetic data is truncated";
    return d;
  }
  d.b = data[0];
  d.code = std::uint32_t{d.b} << 16;
  ByteIn(d);
  d.code <<= 7;
  d.ct -= 7;
  d.a = 0x8000;
  d.ready = true;
  return d;
}

namespace detail {

void RenormalizeMq(MqDecoder& d) {
  do {
    if (d.ct == 0) ByteIn(d);
    d.a <<= 1;
    d.code <<= 1;
    --d.ct;
  } while ((d.a & 0x8000) == 0);
}

}  // namespace detail

core::ErrorResult MqFailure(const MqDecoder& decoder) {
  if (!decoder.ready) return core::MakeErrorResult(core::MalformedPdf, decoder.error);
  return core::MakeErrorResult(core::MalformedPdf, kStateFailure);
}

core::Result<int> DecodeMqBit(MqDecoder& decoder, MqContext& context) {
  const int bit = DecodeMqBitFast(decoder, context);
  if (bit < 0) return MqFailure(decoder);
  return core::MakeValueResult(bit);
}

core::Result<std::optional<std::int64_t>> DecodeJbig2Integer(MqDecoder& decoder, std::span<MqContext> contexts) {
  if (contexts.size() < 512) {
    return core::MakeErrorResult(core::InvalidArgument, "JBIG2 arithmetic integer decoder needs 512 contexts");
  }
  std::uint32_t prev = 1;
  auto next = [&]() -> int {
    const int bit = DecodeMqBitFast(decoder, contexts[prev]);
    if (bit < 0) return bit;
    prev = prev < 256 ? (prev << 1) | static_cast<std::uint32_t>(bit)
                      : ((((prev << 1) | static_cast<std::uint32_t>(bit)) & 0xFF) | 0x100);
    return bit;
  };
  const int sign = next();
  if (sign < 0) return MqFailure(decoder);
  // The prefix picks the value's bit count and offset.
  static constexpr struct {
    int bits;
    std::int64_t offset;
  } kRanges[] = {{2, 0}, {4, 4}, {6, 20}, {8, 84}, {12, 340}, {32, 4436}};
  std::size_t range = 0;
  for (; range < 5; ++range) {
    const int bit = next();
    if (bit < 0) return MqFailure(decoder);
    if (bit == 0) break;
  }
  std::int64_t value = 0;
  for (int i = 0; i < kRanges[range].bits; ++i) {
    const int bit = next();
    if (bit < 0) return MqFailure(decoder);
    value = (value << 1) | bit;
  }
  value += kRanges[range].offset;
  if (sign == 0) return core::MakeValueResult(std::optional<std::int64_t>(value));
  if (value == 0) return core::MakeValueResult(std::optional<std::int64_t>());
  return core::MakeValueResult(std::optional<std::int64_t>(-value));
}

core::Result<std::uint32_t> DecodeJbig2Iaid(MqDecoder& decoder, std::span<MqContext> contexts,
                                            std::uint32_t code_length) {
  if (code_length >= 31) {
    return core::MakeErrorResult(core::LimitExceeded, "JBIG2 IAID code length exceeds the supported bound");
  }
  if (contexts.size() < (std::uint64_t{1} << code_length)) {
    return core::MakeErrorResult(core::InvalidArgument, "JBIG2 IAID context table is too small");
  }
  std::uint32_t prev = 1;
  for (std::uint32_t i = 0; i < code_length; ++i) {
    const int bit = DecodeMqBitFast(decoder, contexts[prev]);
    if (bit < 0) return MqFailure(decoder);
    prev = (prev << 1) | static_cast<std::uint32_t>(bit);
  }
  return core::MakeValueResult(prev - (std::uint32_t{1} << code_length));
}

}  // namespace nxpdf::pdf
