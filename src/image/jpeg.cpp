// JPEG decoding through the classic libjpeg interface of libjpeg-turbo. The
// classic interface is needed for /ColorTransform 0: it lets the decoder set
// the source colour space itself, which also works for files whose JFIF
// marker would make the library insist on YCbCr.
#include "image/jpeg.h"

#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <string>

#include <jpeglib.h>

namespace nxpdf::pdf {
namespace {

struct JpegErrorManager {
  jpeg_error_mgr base;
  std::jmp_buf jump;
  char message[JMSG_LENGTH_MAX];
};

void RecordMessage(j_common_ptr info) {
  auto* err = reinterpret_cast<JpegErrorManager*>(info->err);
  err->message[0] = '\0';
  (*info->err->format_message)(info, err->message);
}

[[noreturn]] void OnJpegError(j_common_ptr info) {
  RecordMessage(info);
  std::longjmp(reinterpret_cast<JpegErrorManager*>(info->err)->jump, 1);
}

// Level -1 is a warning about corrupt data: treated as an error so that a
// damaged picture never decodes to partly invented samples.
void OnJpegMessage(j_common_ptr info, int level) {
  if (level < 0) OnJpegError(info);
}

void SilenceOutput(j_common_ptr) {}

// The libjpeg text of the last failure, or a fixed text when it gave none.
std::string DescribeJpegError(const JpegErrorManager& err) {
  return err.message[0] != '\0' ? std::string(err.message) : std::string("unknown libjpeg-turbo error");
}

enum class Outcome {
  Decoded,
  InitFailed,
  HeaderFailed,
  DecodeFailed,
  NotPositive,
  ScanlineTooLong,
  OverLimit,
  BadGeometry,
};

// Everything libjpeg's longjmp may cross lives here, outside the frame that
// calls setjmp, so no local is changed between setjmp and longjmp and no
// destructor is skipped.
struct DecodeJob {
  std::span<const std::uint8_t> data;
  std::uint64_t limit = 0;
  bool color_transform_zero = false;
  jpeg_decompress_struct info;
  JpegErrorManager err;
  bool created = false;
  bool decoding = false;
  JpegSamples* out = nullptr;
};

Outcome RunJpegDecode(DecodeJob* job) {
  if (setjmp(job->err.jump) != 0) {
    if (job->created) jpeg_destroy_decompress(&job->info);
    if (!job->created) return Outcome::InitFailed;
    return job->decoding ? Outcome::DecodeFailed : Outcome::HeaderFailed;
  }
  jpeg_decompress_struct* info = &job->info;
  jpeg_create_decompress(info);
  job->created = true;
  jpeg_mem_src(info, job->data.data(), static_cast<unsigned long>(job->data.size()));
  jpeg_read_header(info, TRUE);

  if (job->color_transform_zero && info->jpeg_color_space == JCS_YCbCr && !info->saw_Adobe_marker) {
    // What an inserted Adobe segment with transform 0 would say; setting it
    // directly also overrides the library's JFIF rule.
    info->jpeg_color_space = JCS_RGB;
  }
  std::uint32_t channels = 3;
  J_COLOR_SPACE out_space = JCS_RGB;
  if (info->jpeg_color_space == JCS_GRAYSCALE) {
    channels = 1;
    out_space = JCS_GRAYSCALE;
  } else if (info->jpeg_color_space == JCS_CMYK || info->jpeg_color_space == JCS_YCCK) {
    channels = 4;
    out_space = JCS_CMYK;
  }
  const std::uint64_t width = info->image_width;
  const std::uint64_t height = info->image_height;
  Outcome early = Outcome::Decoded;
  if (width < 1 || height < 1) {
    early = Outcome::NotPositive;
  } else if (width > 2147483647ull / channels) {
    early = Outcome::ScanlineTooLong;
  } else if (width * height > job->limit / channels) {
    early = Outcome::OverLimit;
  }
  if (early != Outcome::Decoded) {
    jpeg_destroy_decompress(info);
    return early;
  }
  JpegSamples* out = job->out;
  out->samples.resize(width * height * channels);
  out->width = static_cast<std::uint32_t>(width);
  out->height = static_cast<std::uint32_t>(height);
  out->channels = channels;
  out->adobe_marker = info->saw_Adobe_marker != 0;

  job->decoding = true;
  info->out_color_space = out_space;
  info->dct_method = JDCT_ISLOW;
  jpeg_start_decompress(info);
  if (info->output_width != width || info->output_height != height ||
      static_cast<std::uint32_t>(info->output_components) != channels) {
    jpeg_destroy_decompress(info);
    return Outcome::BadGeometry;
  }
  const std::size_t pitch = width * channels;
  JSAMPROW rows[16];
  while (info->output_scanline < info->output_height) {
    const JDIMENSION first = info->output_scanline;
    JDIMENSION count = 0;
    while (count < 16 && first + count < info->output_height) {
      rows[count] = out->samples.data() + (first + count) * pitch;
      ++count;
    }
    // Memory input never suspends, so no progress means damaged data.
    if (jpeg_read_scanlines(info, rows, count) == 0) {
      std::snprintf(job->err.message, sizeof(job->err.message), "no scanlines were decoded");
      jpeg_destroy_decompress(info);
      return Outcome::DecodeFailed;
    }
  }
  jpeg_finish_decompress(info);
  jpeg_destroy_decompress(info);
  return Outcome::Decoded;
}

}  // namespace

core::Result<JpegSamples> DecodeJpeg(std::span<const std::uint8_t> data, std::uint64_t limit,
                                     bool color_transform_zero) {
  if (data.empty()) return core::MakeErrorResult(core::InvalidArgument, "JPEG input is empty");
  if (data.size() >= 4294967296ull) {
    return core::MakeErrorResult(core::LimitExceeded, "JPEG input exceeds the codec size limit");
  }
  JpegSamples result;
  DecodeJob job;
  std::memset(&job.err, 0, sizeof(job.err));
  job.data = data;
  job.limit = limit;
  job.color_transform_zero = color_transform_zero;
  job.out = &result;
  job.info.err = jpeg_std_error(&job.err.base);
  job.err.base.error_exit = OnJpegError;
  job.err.base.emit_message = OnJpegMessage;
  job.err.base.output_message = SilenceOutput;

  switch (RunJpegDecode(&job)) {
    case Outcome::Decoded:
      return core::MakeValueResult(std::move(result));
    case Outcome::InitFailed:
      return core::MakeErrorResult(core::Internal,
                                   "Unable to initialize the JPEG decoder: " + DescribeJpegError(job.err));
    case Outcome::HeaderFailed:
      return core::MakeErrorResult(core::MalformedPdf,
                                   "Unable to read the JPEG header: " + DescribeJpegError(job.err));
    case Outcome::DecodeFailed:
      return core::MakeErrorResult(core::MalformedPdf,
                                   "Unable to decode JPEG samples: " + DescribeJpegError(job.err));
    case Outcome::NotPositive:
      return core::MakeErrorResult(core::MalformedPdf, "JPEG dimensions must be positive");
    case Outcome::ScanlineTooLong:
      return core::MakeErrorResult(core::LimitExceeded, "JPEG scanline exceeds the codec size limit");
    case Outcome::OverLimit:
      return core::MakeErrorResult(core::LimitExceeded, "Decoded JPEG samples exceed the configured limit");
    case Outcome::BadGeometry:
      break;
  }
  return core::MakeErrorResult(core::Internal, "Unable to decode JPEG samples: unexpected output geometry");
}

std::optional<JpegFrame> ReadJpegFrame(std::span<const std::uint8_t> data) {
  if (data.size() < 4 || data[0] != 0xFF || data[1] != 0xD8) return std::nullopt;
  std::size_t at = 2;
  while (at + 4 <= data.size()) {
    if (data[at] != 0xFF) return std::nullopt;
    const std::uint8_t marker = data[at + 1];
    if (marker == 0xFF) {  // fill byte
      ++at;
      continue;
    }
    // Markers without a length: TEM and the restart markers.
    if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) {
      at += 2;
      continue;
    }
    if (marker == 0xD9 || marker == 0xDA) return std::nullopt;  // EOI or a scan before any frame
    const std::size_t length = (std::size_t{data[at + 2]} << 8) | data[at + 3];
    if (length < 2 || data.size() - (at + 2) < length) return std::nullopt;
    // SOF0..SOF15, leaving out DHT (C4), JPG (C8) and DAC (CC).
    if (marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC) {
      if (length < 8) return std::nullopt;
      const std::uint8_t* frame = data.data() + at + 4;
      JpegFrame result;
      result.height = (std::uint32_t{frame[1]} << 8) | frame[2];
      result.width = (std::uint32_t{frame[3]} << 8) | frame[4];
      result.components = frame[5];
      return result;
    }
    at += 2 + length;
  }
  return std::nullopt;
}

}  // namespace nxpdf::pdf
