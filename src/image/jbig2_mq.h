// The MQ arithmetic decoder of JBIG2 and the integer and symbol-ID decoders
// built on it.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "base/result.h"

namespace nxpdf::pdf {

// One adaptive context: an index into the probability table and the more
// probable symbol. Tables of them start zero-filled.
struct MqContext {
  std::uint8_t state = 0;
  std::uint8_t mps = 0;
};

struct MqDecoder {
  std::span<const std::uint8_t> data;
  std::uint64_t position = 0;  // BP, the index of the current byte B
  std::uint32_t code = 0;      // the code register
  std::uint32_t a = 0x8000;    // the interval register
  std::uint32_t ct = 0;        // bits left before the next byte input
  std::uint8_t b = 0;
  bool ready = false;
  std::string error;  // why the decoder is not ready
};

struct MqProbability {
  std::uint16_t qe;
  std::uint8_t nmps;
  std::uint8_t nlps;
  std::uint8_t switch_mps;
};

// The 47 rows of the probability estimation table.
extern const MqProbability kMqProbabilities[47];

// Never fails by itself: a decoder that cannot start is returned not ready
// with its error set, and the caller reports that error.
MqDecoder InitMqDecoder(std::span<const std::uint8_t> data);

namespace detail {

// Renormalises after a decision; past the end of the data it reads 0xFF
// bytes, so it cannot fail.
void RenormalizeMq(MqDecoder& decoder);

}  // namespace detail

// The decision loop of every arithmetic region: returns 0 or 1, or -1 when
// the decoder is not ready or the context is out of range.
// The message is then in decoder.error, or it is the context-state message
// when the decoder is still ready.
inline int DecodeMqBitFast(MqDecoder& decoder, MqContext& context) {
  if (!decoder.ready) return -1;
  if (context.state >= 47) return -1;
  const MqProbability& p = kMqProbabilities[context.state];
  const std::uint32_t qe = p.qe;
  decoder.a -= qe;
  int bit;
  if ((decoder.code >> 16) < qe) {
    if (decoder.a < qe) {
      bit = context.mps;
      context.state = p.nmps;
    } else {
      bit = 1 - context.mps;
      if (p.switch_mps) context.mps = static_cast<std::uint8_t>(1 - context.mps);
      context.state = p.nlps;
    }
    decoder.a = qe;
  } else {
    decoder.code -= qe << 16;
    if (decoder.a & 0x8000) return context.mps;
    if (decoder.a < qe) {
      bit = 1 - context.mps;
      if (p.switch_mps) context.mps = static_cast<std::uint8_t>(1 - context.mps);
      context.state = p.nlps;
    } else {
      bit = context.mps;
      context.state = p.nmps;
    }
  }
  detail::RenormalizeMq(decoder);
  return bit;
}

// The failure that made DecodeMqBitFast return -1.
core::ErrorResult MqFailure(const MqDecoder& decoder);

core::Result<int> DecodeMqBit(MqDecoder& decoder, MqContext& context);

// An empty value is the out-of-band mark.
core::Result<std::optional<std::int64_t>> DecodeJbig2Integer(MqDecoder& decoder, std::span<MqContext> contexts);

core::Result<std::uint32_t> DecodeJbig2Iaid(MqDecoder& decoder, std::span<MqContext> contexts,
                                            std::uint32_t code_length);

}  // namespace nxpdf::pdf
