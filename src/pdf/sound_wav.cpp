/*
 * Wraps the samples of a PDF sound in a WAV file held in memory. All checks on format and size
 * come first, so the header fields can be narrowed to 16 and 32 bits without loss and the buffer
 * reserved once. The chunks are then appended in file order, and the samples are copied with
 * whatever byte swap or sign change WAV needs.
 */
#include "pdf/sound_wav.h"

#include <cmath>
#include <limits>

#include "image/ccitt_tiff.h"

namespace nxpdf::pdf {
namespace {

constexpr std::uint64_t kMaxUint32 = std::numeric_limits<std::uint32_t>::max();
// 12 bytes of RIFF header, 24 of fmt chunk and 8 of data chunk header.
constexpr std::uint64_t kPcmHeaderLength = 44;
// The longer fmt chunk adds 2 bytes and the fact chunk 12, giving 58.
constexpr std::uint64_t kFactHeaderLength = 58;  // fmt grows by cbSize, then the fact chunk

void AppendUint16LE(std::vector<std::uint8_t>& bytes, std::uint16_t value) {
  bytes.push_back(static_cast<std::uint8_t>(value & 0xFF));
  bytes.push_back(static_cast<std::uint8_t>(value >> 8));
}

// The array type accepts a four-letter literal, and its closing null is not written.
void AppendTag(std::vector<std::uint8_t>& bytes, const char (&tag)[5]) { bytes.insert(bytes.end(), tag, tag + 4); }

core::Result<std::vector<std::uint8_t>> Fail(core::ErrorCode code, const char* message) {
  return core::Result<std::vector<std::uint8_t>>::Error(code, message);
}

}  // namespace

void AppendUint32LE(std::vector<std::uint8_t>& bytes, std::uint32_t value) { AppendLittleEndian32(bytes, value); }

core::Result<std::vector<std::uint8_t>> ConvertSoundToWav(std::span<const std::uint8_t> samples,
                                                          const SoundFormat& format, std::uint64_t limit) {
  const double rate = format.samplingRate;
  // This range also makes the later conversion of the rate to an integer well defined.
  if (!std::isfinite(rate) || rate < 1.0 || rate > static_cast<double>(kMaxUint32)) {
    return Fail(core::MalformedPdf, "PDF sound sampling rate is invalid");
  }
  // A rate such as 22050.5 is refused rather than rounded, since the header holds whole numbers.
  if (std::round(rate) != rate) {
    return Fail(core::MalformedPdf, "PDF sound sampling rate cannot be represented exactly in WAV");
  }
  if (format.channels != 1 && format.channels != 2) {
    return Fail(core::MalformedPdf, "PDF sound channel count must be one or two");
  }
  if (format.bitsPerSample != 8 && format.bitsPerSample != 16) {
    return Fail(core::MalformedPdf, "PDF sound sample depth must be 8 or 16 bits");
  }
  const bool companded = format.encoding == kSoundMuLaw || format.encoding == kSoundALaw;
  if (companded && format.bitsPerSample != 8) {
    return Fail(core::MalformedPdf, "PDF mu-law and A-law sound samples must be 8-bit");
  }
  // The sound reader maps /E names to the four encodings; anything else is
  // a caller's mistake, not PDF data.
  if (format.encoding > kSoundALaw) return Fail(core::InvalidArgument, "PDF sound encoding is unknown");

  // Bytes per frame, 4 for 16-bit stereo. The checks above keep it from being zero, so the
  // remainder below is defined.
  const std::uint64_t block_align = static_cast<std::uint64_t>(format.bitsPerSample / 8) * format.channels;
  const std::uint64_t data_length = samples.size();
  if (data_length % block_align != 0) {
    return Fail(core::MalformedPdf, "PDF sound data does not contain complete sample frames");
  }
  if (data_length > kMaxUint32) return Fail(core::LimitExceeded, "PDF sound data exceeds the WAV chunk size limit");
  const std::uint64_t sample_rate = static_cast<std::uint64_t>(rate);
  const std::uint64_t byte_rate = sample_rate * block_align;  // at most 2^32 x 4: no overflow
  if (byte_rate > kMaxUint32 || block_align > 0xFFFF) {
    return Fail(core::LimitExceeded, "PDF sound parameters exceed the WAV header limits");
  }
  const std::uint64_t header_length = companded ? kFactHeaderLength : kPcmHeaderLength;
  // RIFF chunks start at even offsets, so odd data gets one extra byte. It counts towards the file
  // length but not the data chunk's own size: 3 bytes of 8-bit mono give a file of 44 + 3 + 1 = 48
  // bytes, a RIFF size of 40 and a data size of 3.
  const std::uint64_t pad = data_length % 2;
  if (data_length > std::numeric_limits<std::uint64_t>::max() - header_length - pad) {
    return Fail(core::LimitExceeded, "PDF sound data exceeds the WAV memory limit");
  }
  const std::uint64_t file_length = header_length + data_length + pad;
  // The limit applies to the whole file, header and padding included.
  if (file_length > limit || file_length < 8 || file_length - 8 > kMaxUint32) {
    return Fail(core::LimitExceeded, "PDF sound data exceeds the configured attachment limit");
  }

  std::vector<std::uint8_t> wav;
  wav.reserve(file_length);
  AppendTag(wav, "RIFF");
  AppendUint32LE(wav, static_cast<std::uint32_t>(file_length - 8));
  AppendTag(wav, "WAVE");
  AppendTag(wav, "fmt ");
  AppendUint32LE(wav, companded ? 18 : 16);
  // The registered WAV format tags: 7 for mu-law, 6 for A-law and 1 for PCM.
  const std::uint16_t format_tag = format.encoding == kSoundMuLaw ? 7 : format.encoding == kSoundALaw ? 6 : 1;
  AppendUint16LE(wav, format_tag);
  AppendUint16LE(wav, format.channels);
  AppendUint32LE(wav, static_cast<std::uint32_t>(sample_rate));
  AppendUint32LE(wav, static_cast<std::uint32_t>(byte_rate));
  AppendUint16LE(wav, static_cast<std::uint16_t>(block_align));
  AppendUint16LE(wav, format.bitsPerSample);
  if (companded) {
    // The extension size, zero because no extra format bytes follow.
    AppendUint16LE(wav, 0);
    AppendTag(wav, "fact");
    AppendUint32LE(wav, 4);
    // The fact chunk counts frames, not bytes: 8000 bytes of stereo mu-law are 4000.
    AppendUint32LE(wav, static_cast<std::uint32_t>(data_length / block_align));
  }
  AppendTag(wav, "data");
  AppendUint32LE(wav, static_cast<std::uint32_t>(data_length));

  if (format.bitsPerSample == 16) {
    // PDF keeps 16-bit samples big-endian; WAV wants them little-endian and
    // signed, so raw (unsigned) samples also flip their top bit.
    const std::uint8_t flip = format.encoding == kSoundRaw ? 0x80 : 0x00;
    // The raw sample 0x8000, the midpoint, is stored as 80 00 and comes out as 00 00, which is
    // silence in signed PCM.
    for (std::size_t i = 0; i + 1 < samples.size(); i += 2) {
      wav.push_back(samples[i + 1]);
      wav.push_back(static_cast<std::uint8_t>(samples[i] ^ flip));
    }
  } else if (format.encoding == kSoundSigned) {
    // 8-bit WAV PCM is unsigned.
    for (const std::uint8_t b : samples) wav.push_back(static_cast<std::uint8_t>(b ^ 0x80));
  } else {
    // Raw 8-bit samples are already unsigned, and companded bytes are stored unchanged under their
    // own format tag.
    wav.insert(wav.end(), samples.begin(), samples.end());
  }
  if (pad != 0) wav.push_back(0);
  return core::Result<std::vector<std::uint8_t>>::Value(std::move(wav));
}

}  // namespace nxpdf::pdf
