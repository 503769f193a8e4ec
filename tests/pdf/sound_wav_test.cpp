// WAV files made from PDF sound samples: every header field read back at
// its offset and compared with values worked out by hand, the sample
// rewriting of each encoding, and the checks in the order they are made.
// scripts/check-wav.sh reads the same kinds of files with sox.
#include <gtest/gtest.h>
#include <sys/mman.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <span>
#include <string>
#include <vector>

#include "pdf/sound_wav.h"

namespace nxpdf::pdf {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Starts at the byte with the highest offset and shifts it up, so 40 1F 00 00 gives 0x1F40 = 8000.
// The test i-- > 0 lets the unsigned index reach 0 without wrapping, and at() throws on an offset
// past the end instead of reading there.
std::uint32_t ReadLE(const Bytes& bytes, std::size_t offset, std::size_t width) {
  std::uint32_t value = 0;
  for (std::size_t i = width; i-- > 0;) value = (value << 8) | bytes.at(offset + i);
  return value;
}

// Needs four bytes at the offset; the caller asserts the file length before it reads a tag.
std::string ReadTag(const Bytes& bytes, std::size_t offset) {
  return std::string(bytes.begin() + static_cast<std::ptrdiff_t>(offset),
                     bytes.begin() + static_cast<std::ptrdiff_t>(offset + 4));
}

// The tag pointer decides how a field is compared: if it is set, the four letters are checked and
// width and value are not used; if it is null, the number is read with ReadLE.
struct Field {
  const char* name;
  std::size_t offset;
  std::size_t width;  // 2 or 4; 0 for a four-letter tag
  std::uint32_t value;
  const char* tag;
};

// file_length is the whole file: header, samples and the pad byte if there is one. The lengths
// stored inside the header are listed in fields, so the two are checked separately.
struct WavCase {
  const char* name;
  SoundFormat format;
  Bytes samples;
  std::size_t file_length;
  std::vector<Field> fields;
  std::size_t data_offset;
  Bytes data;  // what follows the header, pad byte included
};

// The rate is a double so that the error cases can pass fractions, NaN and infinity.
SoundFormat Format(double rate, std::uint16_t channels, std::uint16_t bits, std::uint32_t encoding) {
  SoundFormat format;
  format.samplingRate = rate;
  format.channels = channels;
  format.bitsPerSample = bits;
  format.encoding = encoding;
  return format;
}

// The 44-byte PCM header; lengths and rates worked out by hand in each case.
std::vector<Field> PcmHeader(std::uint32_t riff_length, std::uint16_t channels, std::uint32_t rate,
                             std::uint32_t byte_rate, std::uint16_t block_align, std::uint16_t bits,
                             std::uint32_t data_length) {
  // The RIFF length leaves out the first eight bytes of the file, so a 48-byte file has 40 there.
  // The block align is channels * bits / 8, and the byte rate is the sample rate times that: 22050
  // * 4 = 88200 for 16-bit stereo.
  return {{"RIFF", 0, 0, 0, "RIFF"},          {"RIFF length", 4, 4, riff_length, nullptr},
          {"WAVE", 8, 0, 0, "WAVE"},          {"fmt", 12, 0, 0, "fmt "},
          {"fmt length", 16, 4, 16, nullptr}, {"format tag", 20, 2, 1, nullptr},
          {"channels", 22, 2, channels, nullptr}, {"sample rate", 24, 4, rate, nullptr},
          {"byte rate", 28, 4, byte_rate, nullptr}, {"block align", 32, 2, block_align, nullptr},
          {"bits", 34, 2, bits, nullptr},      {"data", 36, 0, 0, "data"},
          {"data length", 40, 4, data_length, nullptr}};
}

TEST(ConvertSoundToWav, HeadersAndSamplesOfEachEncoding) {
  // PDF stores 16-bit samples high byte first and WAV low byte first, so each pair is swapped. Raw
  // samples are unsigned, and flipping the top bit makes them signed: 0x0102 becomes 0x8102,
  // stored as 02 81. With 8 bits it is the other way round, as WAV wants unsigned: the signed
  // 0xFF, which is -1, becomes 0x7F. Mu-law and A-law bytes are copied as they are, but their
  // header has 58 bytes: 44, two for the extra format length and twelve for the fact chunk. An odd
  // data length is padded, yet the data length field keeps the unpadded count.
  const std::vector<WavCase> cases = {
      {"8 kHz mono 8-bit raw, odd length: 44 + 3 + pad",
       Format(8000, 1, 8, kSoundRaw), {0x10, 0x80, 0xF0}, 48,
       PcmHeader(40, 1, 8000, 8000, 1, 8, 3), 44, {0x10, 0x80, 0xF0, 0x00}},
      {"22050 Hz stereo 16-bit signed: bytes swapped",
       Format(22050, 2, 16, kSoundSigned), {0x01, 0x02, 0x03, 0x04}, 48,
       PcmHeader(40, 2, 22050, 88200, 4, 16, 4), 44, {0x02, 0x01, 0x04, 0x03}},
      {"22050 Hz stereo 16-bit raw: swapped, top bit flipped",
       Format(22050, 2, 16, kSoundRaw), {0x01, 0x02, 0x03, 0x04}, 48,
       PcmHeader(40, 2, 22050, 88200, 4, 16, 4), 44, {0x02, 0x81, 0x04, 0x83}},
      {"16-bit raw extremes: 0x0000 is the most negative, 0xFFFF the most positive",
       Format(44100, 1, 16, kSoundRaw), {0x00, 0x00, 0xFF, 0xFF, 0x80, 0x00}, 50,
       PcmHeader(42, 1, 44100, 88200, 2, 16, 6), 44, {0x00, 0x80, 0xFF, 0x7F, 0x00, 0x00}},
      {"8-bit signed becomes unsigned",
       Format(11025, 1, 8, kSoundSigned), {0x00, 0xFF, 0x80, 0x7F}, 48,
       PcmHeader(40, 1, 11025, 11025, 1, 8, 4), 44, {0x80, 0x7F, 0x00, 0xFF}},
      {"8-bit stereo raw", Format(8000, 2, 8, kSoundRaw), {1, 2, 3, 4, 5, 6}, 50,
       PcmHeader(42, 2, 8000, 16000, 2, 8, 6), 44, {1, 2, 3, 4, 5, 6}},
      {"no samples", Format(8000, 1, 16, kSoundSigned), {}, 44, PcmHeader(36, 1, 8000, 16000, 2, 16, 0), 44, {}},
      {"mu-law mono, 10 bytes: 58 + 10",
       Format(8000, 1, 8, kSoundMuLaw), {0, 1, 2, 3, 4, 5, 6, 7, 8, 0xFF}, 68,
       {{"RIFF", 0, 0, 0, "RIFF"},
        {"RIFF length", 4, 4, 60, nullptr},
        {"WAVE", 8, 0, 0, "WAVE"},
        {"fmt", 12, 0, 0, "fmt "},
        {"fmt length", 16, 4, 18, nullptr},
        {"format tag", 20, 2, 7, nullptr},
        {"channels", 22, 2, 1, nullptr},
        {"sample rate", 24, 4, 8000, nullptr},
        {"byte rate", 28, 4, 8000, nullptr},
        {"block align", 32, 2, 1, nullptr},
        {"bits", 34, 2, 8, nullptr},
        {"extra format bytes", 36, 2, 0, nullptr},
        {"fact", 38, 0, 0, "fact"},
        {"fact length", 42, 4, 4, nullptr},
        {"sample frames", 46, 4, 10, nullptr},
        {"data", 50, 0, 0, "data"},
        {"data length", 54, 4, 10, nullptr}},
       58, {0, 1, 2, 3, 4, 5, 6, 7, 8, 0xFF}},
      {"A-law stereo, 6 bytes = 3 frames, byte rate 2 x 16000",
       Format(16000, 2, 8, kSoundALaw), {0xD5, 0x55, 0x2A, 0xAA, 0x00, 0x80}, 64,
       {{"RIFF length", 4, 4, 56, nullptr},
        {"fmt length", 16, 4, 18, nullptr},
        {"format tag", 20, 2, 6, nullptr},
        {"channels", 22, 2, 2, nullptr},
        {"sample rate", 24, 4, 16000, nullptr},
        {"byte rate", 28, 4, 32000, nullptr},
        {"block align", 32, 2, 2, nullptr},
        {"bits", 34, 2, 8, nullptr},
        {"extra format bytes", 36, 2, 0, nullptr},
        {"fact", 38, 0, 0, "fact"},
        {"sample frames", 46, 4, 3, nullptr},
        {"data length", 54, 4, 6, nullptr}},
       58, {0xD5, 0x55, 0x2A, 0xAA, 0x00, 0x80}},
      {"mu-law odd length is padded after the data", Format(8000, 1, 8, kSoundMuLaw), {0x7F}, 60,
       {{"RIFF length", 4, 4, 52, nullptr}, {"sample frames", 46, 4, 1, nullptr}, {"data length", 54, 4, 1, nullptr}},
       58, {0x7F, 0x00}},
      {"largest rate that fits the byte rate", Format(4294967295.0, 1, 8, kSoundRaw), {0x42}, 46,
       PcmHeader(38, 1, 4294967295u, 4294967295u, 1, 8, 1), 44, {0x42, 0x00}},
  };
  for (const WavCase& c : cases) {
    SCOPED_TRACE(c.name);
    // The limit of 1 MiB is far above these files, so it cannot be what fails.
    auto wav = ConvertSoundToWav(c.samples, c.format, 1 << 20);
    ASSERT_TRUE(wav) << wav.message();
    // This must stop the case on a mismatch, because the reads below use fixed offsets into the
    // file.
    ASSERT_EQ(wav->size(), c.file_length);
    for (const Field& f : c.fields) {
      SCOPED_TRACE(f.name);
      if (f.tag != nullptr) {
        EXPECT_EQ(ReadTag(*wav, f.offset), f.tag);
      } else {
        EXPECT_EQ(ReadLE(*wav, f.offset, f.width), f.value);
      }
    }
    // Comparing through to the end of the file also catches a missing pad byte or anything written
    // after it.
    EXPECT_EQ(Bytes(wav->begin() + static_cast<std::ptrdiff_t>(c.data_offset), wav->end()), c.data);
  }
}

TEST(ConvertSoundToWav, TheFortyEightByteExampleByteForByte) {
  // 8000 Hz mono 8-bit raw with three samples, every byte written out by hand.
  const Bytes expected = {'R',  'I',  'F',  'F',  40,   0,    0,    0,    'W',  'A',  'V',  'E',
                          'f',  'm',  't',  ' ',  16,   0,    0,    0,    1,    0,    1,    0,
                          0x40, 0x1F, 0,    0,    0x40, 0x1F, 0,    0,    1,    0,    8,    0,
                          'd',  'a',  't',  'a',  3,    0,    0,    0,    0x11, 0x22, 0x33, 0};
  // The limit is exactly the size of the file, which must be enough.
  auto wav = ConvertSoundToWav(Bytes{0x11, 0x22, 0x33}, Format(8000, 1, 8, kSoundRaw), 48);
  ASSERT_TRUE(wav) << wav.message();
  EXPECT_EQ(*wav, expected);
}

// Samples are given as a count only, since none of the checks depends on their values.
struct ErrorCase {
  const char* name;
  SoundFormat format;
  std::size_t sample_count;
  std::uint64_t limit;
  core::ErrorCode code;
  const char* message;
};

// The messages below stand in the order of the checks, except that an unknown encoding is reported
// before incomplete frames. In "3 bytes of 16-bit mono", for example, the byte rate is too large
// and the limit is zero as well, yet the frames error is the one expected. A reordering of the
// checks in ConvertSoundToWav shows up here as a different message.
TEST(ConvertSoundToWav, RejectsInTheOrderOfTheChecks) {
  const char* rate_invalid = "PDF sound sampling rate is invalid";
  const char* rate_inexact = "PDF sound sampling rate cannot be represented exactly in WAV";
  const char* channels = "PDF sound channel count must be one or two";
  const char* depth = "PDF sound sample depth must be 8 or 16 bits";
  const char* companded = "PDF mu-law and A-law sound samples must be 8-bit";
  const char* frames = "PDF sound data does not contain complete sample frames";
  // The byte rate has to fit 32 bits. 2147483648 Hz in 16-bit mono gives 2^32, one too many,
  // although the rate itself fits its own field.
  const char* header = "PDF sound parameters exceed the WAV header limits";
  // The limit applies to the finished file, header and pad included: 44 + 3 + 1 = 48 fails at 47,
  // and 58 + 10 = 68 fails at 67. Even a sound without samples needs its 44 header bytes, so a
  // limit of zero refuses it.
  const char* budget = "PDF sound data exceeds the configured attachment limit";
  // NaN compares false with every number, so a range check written only as "rate < 1 or rate >
  // max" would let it pass.
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  // Each case also breaks every later check where it can, so the first
  // failing check is the one reported.
  const std::vector<ErrorCase> cases = {
      {"rate 0", Format(0, 3, 12, kSoundALaw), 3, 0, core::MalformedPdf, rate_invalid},
      {"NaN rate", Format(nan, 3, 12, kSoundALaw), 3, 0, core::MalformedPdf, rate_invalid},
      {"infinite rate", Format(inf, 1, 8, kSoundRaw), 1, 1000, core::MalformedPdf, rate_invalid},
      {"rate just below 1", Format(0.999, 1, 8, kSoundRaw), 1, 1000, core::MalformedPdf, rate_invalid},
      {"negative rate", Format(-8000, 1, 8, kSoundRaw), 1, 1000, core::MalformedPdf, rate_invalid},
      {"rate above 2^32 - 1", Format(4294967296.0, 1, 8, kSoundRaw), 1, 1000, core::MalformedPdf, rate_invalid},
      {"rate 11025.5", Format(11025.5, 3, 12, kSoundALaw), 3, 0, core::MalformedPdf, rate_inexact},
      {"three channels", Format(8000, 3, 12, kSoundALaw), 3, 0, core::MalformedPdf, channels},
      {"no channels", Format(8000, 0, 8, kSoundRaw), 0, 1000, core::MalformedPdf, channels},
      {"12-bit samples", Format(8000, 2, 12, kSoundALaw), 3, 0, core::MalformedPdf, depth},
      {"A-law with 16 bits", Format(8000, 2, 16, kSoundALaw), 3, 0, core::MalformedPdf, companded},
      {"mu-law with 16 bits", Format(8000, 1, 16, kSoundMuLaw), 2, 1000, core::MalformedPdf, companded},
      {"an encoding outside the four", Format(8000, 1, 16, 4), 3, 0, core::InvalidArgument,
       "PDF sound encoding is unknown"},
      {"3 bytes of 16-bit mono", Format(4294967295.0, 1, 16, kSoundRaw), 3, 0, core::MalformedPdf, frames},
      {"odd bytes of 8-bit stereo", Format(8000, 2, 8, kSoundRaw), 5, 1000, core::MalformedPdf, frames},
      {"byte rate 2 x (2^32 - 1)", Format(4294967295.0, 1, 16, kSoundRaw), 2, 0, core::LimitExceeded, header},
      {"byte rate just over 2^32 - 1", Format(2147483648.0, 1, 16, kSoundSigned), 0, 1000, core::LimitExceeded,
       header},
      {"limit one byte below the 48-byte file", Format(8000, 1, 8, kSoundRaw), 3, 47, core::LimitExceeded, budget},
      {"limit one byte below the 68-byte file", Format(8000, 1, 8, kSoundMuLaw), 10, 67, core::LimitExceeded,
       budget},
      {"zero limit", Format(8000, 1, 8, kSoundRaw), 0, 0, core::LimitExceeded, budget},
  };
  for (const ErrorCase& c : cases) {
    SCOPED_TRACE(c.name);
    const Bytes samples(c.sample_count, 0x55);
    auto wav = ConvertSoundToWav(samples, c.format, c.limit);
    // An ASSERT, so that the code and message are read only from a result that holds an error.
    ASSERT_FALSE(wav);
    EXPECT_EQ(wav.code(), c.code);
    EXPECT_EQ(wav.message(), c.message);
  }
  // The exact limit is enough.
  EXPECT_TRUE(ConvertSoundToWav(Bytes(3, 0), Format(8000, 1, 8, kSoundRaw), 48));
}

// Sample buffers of 4 GiB and more: address space only, never touched,
// because every size check comes before the first sample is read.
class HugeSamples {
 public:
  // The mapping is readable but not reserved, so pages that are never touched take no memory. mmap
  // reports failure as MAP_FAILED, which is not null; turning it into nullptr lets ok() and the
  // destructor use one simple test.
  explicit HugeSamples(std::size_t size) : size_(size) {
    void* p = mmap(nullptr, size, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    data_ = p == MAP_FAILED ? nullptr : static_cast<const std::uint8_t*>(p);
  }
  // The object owns its mapping, and a copy would unmap the same range a second time.
  HugeSamples(const HugeSamples&) = delete;
  HugeSamples& operator=(const HugeSamples&) = delete;
  ~HugeSamples() {
    // munmap takes a plain void pointer, hence the const_cast; the size must be the one that was
    // mapped.
    if (data_ != nullptr) munmap(const_cast<std::uint8_t*>(data_), size_);
  }
  bool ok() const { return data_ != nullptr; }
  // Call this only after ok(): after a failed mapping it would pair a null pointer with the full
  // size.
  std::span<const std::uint8_t> span() const { return {data_, size_}; }

 private:
  const std::uint8_t* data_ = nullptr;
  std::size_t size_;
};

TEST(ConvertSoundToWav, SizeFieldsOfFourGigabyteSounds) {
  // With the largest possible limit the caller's budget cannot be the cause of an error, so what
  // remains are the 32-bit fields of the format. Each sound has its own block, so the first
  // mapping is released before the second is made.
  const std::uint64_t unlimited = std::numeric_limits<std::uint64_t>::max();
  {
    // 2^32 bytes do not fit the data chunk's length field; the byte rate is
    // out of range too, but the chunk size is checked first.
    HugeSamples huge(std::size_t{1} << 32);
    // Where the address space cannot be reserved the whole test is skipped, the second block
    // included.
    if (!huge.ok()) GTEST_SKIP() << "cannot reserve 4 GiB of address space";
    auto wav = ConvertSoundToWav(huge.span(), Format(4294967295.0, 1, 16, kSoundSigned), unlimited);
    ASSERT_FALSE(wav);
    EXPECT_EQ(wav.code(), core::LimitExceeded);
    EXPECT_EQ(wav.message(), "PDF sound data exceeds the WAV chunk size limit");
  }
  {
    // 2^32 - 1 bytes fit the data chunk, but the RIFF length (44 + data +
    // pad - 8) does not, whatever the caller's limit.
    HugeSamples huge(0xFFFFFFFFu);
    if (!huge.ok()) GTEST_SKIP() << "cannot reserve 4 GiB of address space";
    // The RIFF length would be 44 + 4294967295 + 1 - 8 = 4294967332, above the largest 32-bit
    // value of 4294967295. The error carries the message of the attachment limit, although the
    // limit passed in is not reached.
    auto wav = ConvertSoundToWav(huge.span(), Format(8000, 1, 8, kSoundRaw), unlimited);
    ASSERT_FALSE(wav);
    EXPECT_EQ(wav.code(), core::LimitExceeded);
    EXPECT_EQ(wav.message(), "PDF sound data exceeds the configured attachment limit");
  }
}

// Starting with one byte in the vector shows that the function appends and neither overwrites nor
// aligns: the first value begins at offset 1, as 78 56 34 12.
TEST(AppendUint32LE, LeastSignificantByteFirstAfterWhatIsThere) {
  Bytes bytes = {0xAA};
  AppendUint32LE(bytes, 0x12345678u);
  AppendUint32LE(bytes, 0xFFFFFFFEu);
  EXPECT_EQ(bytes, (Bytes{0xAA, 0x78, 0x56, 0x34, 0x12, 0xFE, 0xFF, 0xFF, 0xFF}));
}

}  // namespace
}  // namespace nxpdf::pdf
