// Writes the WAV file the engine makes from the samples of a PDF sound
// stream, so that scripts/check-wav.sh can read it with another program.
//
//   nxpdf-write-wav RATE CHANNELS BITS Raw|Signed|muLaw|ALaw samples.raw out.wav
//   samples.raw holds the samples as a PDF sound stream does (16-bit ones
//   big-endian). Exit 0 when written; 1 with "error CODE MESSAGE" when the
//   engine refuses the sound; 2 for a usage or file problem.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "pdf/sound_wav.h"

int main(int argc, char** argv) {
  if (argc != 7) {
    std::fprintf(stderr, "usage: nxpdf-write-wav RATE CHANNELS BITS Raw|Signed|muLaw|ALaw samples.raw out.wav\n");
    return 2;
  }
  nxpdf::pdf::SoundFormat format;
  format.samplingRate = std::strtod(argv[1], nullptr);
  format.channels = static_cast<std::uint16_t>(std::strtoul(argv[2], nullptr, 10));
  format.bitsPerSample = static_cast<std::uint16_t>(std::strtoul(argv[3], nullptr, 10));
  const std::string encoding = argv[4];
  if (encoding == "Raw") {
    format.encoding = nxpdf::pdf::kSoundRaw;
  } else if (encoding == "Signed") {
    format.encoding = nxpdf::pdf::kSoundSigned;
  } else if (encoding == "muLaw") {
    format.encoding = nxpdf::pdf::kSoundMuLaw;
  } else if (encoding == "ALaw") {
    format.encoding = nxpdf::pdf::kSoundALaw;
  } else {
    std::fprintf(stderr, "unknown encoding %s\n", argv[4]);
    return 2;
  }
  std::ifstream in(argv[5], std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "cannot read %s\n", argv[5]);
    return 2;
  }
  const std::vector<std::uint8_t> samples((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  auto wav = nxpdf::pdf::ConvertSoundToWav(samples, format, std::uint64_t{1} << 32);
  if (!wav) {
    std::printf("error %d %s\n", static_cast<int>(wav.code()), wav.message().c_str());
    return 1;
  }
  std::ofstream out(argv[6], std::ios::binary);
  out.write(reinterpret_cast<const char*>(wav->data()), static_cast<std::streamsize>(wav->size()));
  return out ? 0 : 2;
}
