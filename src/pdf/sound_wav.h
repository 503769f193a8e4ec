// The samples of a PDF sound stream (ISO 32000-1, clause 13.3) rewritten as
// a RIFF/WAVE file that Word can carry as an embedded object: PCM for raw
// and signed samples, mu-law and A-law with their "fact" chunk.
//
// The Sound branch of the annotation loop reads /R, /C, /B and /E into a
// SoundFormat, decodes the stream and calls ConvertSoundToWav with what is
// left of the page's attachment budget. A code-6 error means the budget or
// a WAV size field was exceeded; every other error is a broken annotation.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "base/result.h"

namespace nxpdf::pdf {

enum SoundEncoding : std::uint32_t {
  kSoundRaw = 0,     // unsigned samples
  kSoundSigned = 1,  // two's complement
  kSoundMuLaw = 2,
  kSoundALaw = 3,
};

// The default is what a sound dictionary without /C, /B and /E means; the
// rate has no default and must be read from /R.
struct SoundFormat {
  double samplingRate = 0.0;  // samples per second per channel
  std::uint16_t channels = 1;
  std::uint16_t bitsPerSample = 8;
  std::uint32_t encoding = kSoundRaw;  // a SoundEncoding
};

// `samples` are the decoded stream bytes: whole frames, channels
// interleaved, 16-bit samples most significant byte first. `limit` is the
// largest file length the caller accepts. Returns the whole WAV file.
core::Result<std::vector<std::uint8_t>> ConvertSoundToWav(std::span<const std::uint8_t> samples,
                                                          const SoundFormat& format, std::uint64_t limit);

// Least significant byte first, as every RIFF and OLE integer is written.
void AppendUint32LE(std::vector<std::uint8_t>& bytes, std::uint32_t value);

}  // namespace nxpdf::pdf
