/*
 * Turns one JPG or PNG file into the bytes of a one-page PDF, working wholly in memory.
 * ImageToPdfDocument reads the file and picks a decoder by its leading bytes; the decoder yields a
 * raster of 1, 3 or 4 channels. Orient then turns that raster upright and flattens it to RGB in
 * one pass, so PlaceImage must be given the turned size, not the stored one. The pixel budget is
 * checked on the header's dimensions before any pixels are decoded. File bytes and raster are
 * freed once the next stage has its result, which keeps peak memory down.
 */
#include "tools/image_pdf.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <string>

#include <png.h>
#include <qpdf/Buffer.hh>
#include <qpdf/Pipeline.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFWriter.hh>

#include "image/cmyk.h"
#include "image/jpeg.h"
#include "platform/files.h"

namespace nxpdf::tools::backend {
namespace {

// Larger files than this cannot hold a picture within the pixel budget
// in any sensible encoding.
constexpr std::uint64_t kMaxImageFileBytes = 1ull << 30;

// A missing or forbidden path becomes code 4; other errno values, such as EIO, become code 10.
[[noreturn]] void ThrowReadError(int error) {
  if (error == ENOENT || error == ENOTDIR || error == EACCES || error == EPERM)
    throw Error(4, "Cannot read the image file");
  throw Error(10, "Cannot decode the JPG or PNG image");
}

std::vector<std::uint8_t> ReadImageFile(const std::filesystem::path& path) {
  // O_NONBLOCK keeps the open from waiting on a FIFO that has no writer. The type is then checked
  // on the descriptor, so the file examined is the file read.
  int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) ThrowReadError(errno);
  nxdesk::sys::UniqueFd owner(fd);
  struct stat st {};
  if (::fstat(fd, &st) != 0) ThrowReadError(errno);
  if (!S_ISREG(st.st_mode)) throw Error(4, "Cannot read the image file");
  auto size = static_cast<std::uint64_t>(st.st_size);
  if (size > kMaxImageFileBytes) throw Error(5, "Image exceeds the decoded pixel budget");
  std::vector<std::uint8_t> bytes(size);
  std::uint64_t done = 0;
  while (done < size) {
    ssize_t got = ::pread(fd, bytes.data() + done, size - done, static_cast<off_t>(done));
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) ThrowReadError(errno);
    // The file shrank after fstat: the loop ends and the resize below trims the buffer to what was
    // read. Bytes appended after fstat are not read.
    if (got == 0) break;
    done += static_cast<std::uint64_t>(got);
  }
  bytes.resize(done);
  return bytes;
}

// Does no bounds check: the caller must have two bytes at p. Bytes 01 12 give 274 when big, 4609
// otherwise.
std::uint32_t Read16(const std::uint8_t* p, bool big) {
  return big ? (p[0] << 8 | p[1]) : (p[1] << 8 | p[0]);
}
std::uint32_t Read32(const std::uint8_t* p, bool big) {
  // The top byte is widened to unsigned before the shift, since a value of 0x80 or more would
  // otherwise reach the sign bit of an int.
  return big ? (std::uint32_t{p[0]} << 24 | p[1] << 16 | p[2] << 8 | p[3])
             : (std::uint32_t{p[3]} << 24 | p[2] << 16 | p[1] << 8 | p[0]);
}

// Looks only in the first directory. A malformed or truncated one gives 1, so bad metadata leaves
// the picture unturned instead of rejecting it.
int OrientationFromTiff(std::span<const std::uint8_t> tiff) {
  if (tiff.size() < 8) return 1;
  bool big;
  if (tiff[0] == 'I' && tiff[1] == 'I') big = false;
  else if (tiff[0] == 'M' && tiff[1] == 'M') big = true;
  else return 1;
  if (Read16(tiff.data() + 2, big) != 42) return 1;
  // Offsets count from the start of the TIFF header. Holding this one in 64 bits keeps the sums
  // below from wrapping past the size checks.
  std::uint64_t ifd = Read32(tiff.data() + 4, big);
  if (ifd + 2 > tiff.size()) return 1;
  std::uint32_t count = Read16(tiff.data() + ifd, big);
  for (std::uint32_t i = 0; i < count; ++i) {
    // Entries are 12 bytes each and follow the 2-byte count: with the directory at 8, entry 1
    // starts at 8 + 2 + 12 = 22.
    std::uint64_t at = ifd + 2 + 12ull * i;
    if (at + 12 > tiff.size()) return 1;
    const std::uint8_t* entry = tiff.data() + at;
    if (Read16(entry, big) != 274) continue;
    // An unsigned 16-bit value, alone, held in the entry itself.
    if (Read16(entry + 2, big) != 3 || Read32(entry + 4, big) != 1) return 1;
    // A 16-bit value sits in the first two bytes of the 4-byte value field in either byte order,
    // so it is read at + 8 and not as a 32-bit number.
    std::uint32_t value = Read16(entry + 8, big);
    return value >= 1 && value <= 8 ? static_cast<int>(value) : 1;
  }
  return 1;
}

// The frame size from a JPEG's SOF segment, read without decoding.
struct JpegHeader {
  std::uint32_t width = 0, height = 0;
  int orientation = 1;
  // Set only once a frame size has been read. The orientation may be valid even when this is
  // false.
  bool ok = false;
};

// Walks the marker segments up to the first frame header and returns what it has gathered when the
// data ends or breaks off. An Exif segment placed after the frame header is therefore not seen.
JpegHeader ScanJpeg(std::span<const std::uint8_t> data) {
  JpegHeader header;
  bool exif_seen = false;
  if (data.size() < 4 || data[0] != 0xFF || data[1] != 0xD8) return header;
  std::size_t pos = 2;
  while (pos + 4 <= data.size()) {
    if (data[pos] != 0xFF) return header;
    while (pos < data.size() && data[pos] == 0xFF) ++pos;
    if (pos >= data.size()) return header;
    std::uint8_t marker = data[pos++];
    // These markers stand alone with no length field; reading one would misplace all that follows.
    if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) continue;
    if (marker == 0xD9 || marker == 0xDA) return header;  // no frame before the scan
    if (pos + 2 > data.size()) return header;
    // The length counts its own two bytes, hence the minimum of 2 and a body of length - 2.
    std::size_t length = static_cast<std::size_t>(data[pos] << 8 | data[pos + 1]);
    if (length < 2 || pos + length > data.size()) return header;
    std::span<const std::uint8_t> body = data.subspan(pos + 2, length - 2);
    if (marker == 0xE1 && !exif_seen && body.size() >= 6 && std::memcmp(body.data(), "Exif\0\0", 6) == 0) {
      exif_seen = true;
      header.orientation = OrientationFromTiff(body.subspan(6));
    }
    // C4, C8 and CC lie within the frame marker range but are not frame headers: C4 holds Huffman
    // tables and CC arithmetic coding conditions.
    bool sof = (marker >= 0xC0 && marker <= 0xCF) && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
    if (sof) {
      if (body.size() < 6) return header;
      // body[0] is the sample precision; the height comes before the width.
      header.height = static_cast<std::uint32_t>(body[1] << 8 | body[2]);
      header.width = static_cast<std::uint32_t>(body[3] << 8 | body[4]);
      header.ok = true;
      return header;
    }
    pos += length;
  }
  return header;
}

// The product of two 32-bit sizes fits in 64 bits, so it cannot wrap below the budget. 8192 × 4096
// is exactly the limit and passes; 8192 × 4097 throws.
void CheckBudget(std::uint64_t width, std::uint64_t height) {
  if (width == 0 || height == 0 || width * height > kImagePixelBudget)
    throw Error(5, "Image exceeds the decoded pixel budget");
}

// The decoded picture before orientation: rows from the top.
struct SourceRaster {
  std::uint32_t width = 0, height = 0;
  std::uint32_t channels = 0;  // 1 grey, 3 RGB, 4 BGRA with straight alpha
  std::vector<std::uint8_t> samples;
};

SourceRaster DecodeJpegFile(std::span<const std::uint8_t> file, int& orientation) {
  JpegHeader header = ScanJpeg(file);
  if (!header.ok) throw Error(10, "Cannot decode the JPG or PNG image");
  CheckBudget(header.width, header.height);
  orientation = header.orientation;
  auto decoded = nxpdf::pdf::DecodeJpeg(file, std::uint64_t{header.width} * header.height * 4, false);
  if (!decoded) throw Error(10, "Cannot decode the JPG or PNG image");
  nxpdf::pdf::JpegSamples jpeg = std::move(decoded).value();
  // The size the decoder reports is the one used from here on, so it is checked as well as the
  // scanned one.
  CheckBudget(jpeg.width, jpeg.height);
  SourceRaster raster{jpeg.width, jpeg.height, jpeg.channels, std::move(jpeg.samples)};
  if (raster.channels == 4) {
    // CMYK to RGB through the DeviceCMYK table; an Adobe file stores its
    // samples inverted.
    std::size_t pixels = std::size_t{raster.width} * raster.height;
    std::uint8_t* s = raster.samples.data();
    for (std::size_t i = 0; i < pixels; ++i) {
      std::uint8_t c = s[4 * i], m = s[4 * i + 1], y = s[4 * i + 2], k = s[4 * i + 3];
      if (jpeg.adobe_marker) c = 255 - c, m = 255 - m, y = 255 - y, k = 255 - k;
      std::uint8_t rgb[3];
      nxpdf::pdf::CmykToRgbLookup(rgb, c, m, y, k);
      // The conversion runs in place: pixel 1 is read from bytes 4..7 and written to 3..5. Writes
      // stay at or behind the reads only because the loop goes forward and all four samples are
      // copied out first.
      s[3 * i] = rgb[0];
      s[3 * i + 1] = rgb[1];
      s[3 * i + 2] = rgb[2];
    }
    raster.samples.resize(pixels * 3);
    raster.channels = 3;
  } else if (raster.channels != 1 && raster.channels != 3) {
    throw Error(10, "Cannot decode the JPG or PNG image");
  }
  return raster;
}

SourceRaster DecodePngFile(std::span<const std::uint8_t> file) {
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&image, file.data(), file.size())) {
    png_image_free(&image);
    throw Error(10, "Cannot decode the JPG or PNG image");
  }
  if (std::uint64_t{image.width} * image.height == 0 ||
      std::uint64_t{image.width} * image.height > kImagePixelBudget) {
    png_image_free(&image);
    throw Error(5, "Image exceeds the decoded pixel budget");
  }
  // Must be set before the finishing read: libpng then converts palette, grey and 16-bit pictures
  // to 8-bit BGRA, with alpha 255 where the file has no transparency.
  image.format = PNG_FORMAT_BGRA;
  SourceRaster raster{image.width, image.height, 4, {}};
  raster.samples.resize(std::size_t{image.width} * image.height * 4);
  if (!png_image_finish_read(&image, nullptr, raster.samples.data(), static_cast<png_int_32>(image.width * 4),
                             nullptr)) {
    png_image_free(&image);
    throw Error(10, "Cannot decode the JPG or PNG image");
  }
  png_image_free(&image);
  return raster;
}

// The output raster as DeviceRGB samples: opaque after flattening, so the
// alpha channel carries nothing and is not stored.
std::vector<std::uint8_t> Orient(const SourceRaster& src, int orientation, std::uint32_t& out_w,
                                 std::uint32_t& out_h, const Cancellation& cancel) {
  const std::uint32_t w = src.width, h = src.height;
  // Orientations 5 to 8 swap the sides, so width and height change places.
  bool turned = orientation >= 5;
  out_w = turned ? h : w;
  out_h = turned ? w : h;
  std::vector<std::uint8_t> out(std::size_t{out_w} * out_h * 3);
  const std::uint8_t* s = src.samples.data();
  for (std::uint32_t i = 0; i < h; ++i) {
    if (i % 256 == 0) ThrowIfCancelled(cancel);
    for (std::uint32_t j = 0; j < w; ++j) {
      std::uint32_t x, y;
      // Maps source column j, row i to output x, y. With orientation 6 and a 4 × 2 source, the
      // output is 2 × 4: the top left pixel (0, 0) goes to (1, 0), the top right, and (3, 1) goes
      // to (0, 3).
      switch (orientation) {
        case 2: x = w - 1 - j, y = i; break;
        case 3: x = w - 1 - j, y = h - 1 - i; break;
        case 4: x = j, y = h - 1 - i; break;
        case 5: x = i, y = j; break;
        case 6: x = h - 1 - i, y = j; break;
        case 7: x = h - 1 - i, y = w - 1 - j; break;
        case 8: x = i, y = w - 1 - j; break;
        default: x = j, y = i; break;
      }
      std::size_t from = std::size_t{i} * w + j;
      std::uint8_t* to = out.data() + (std::size_t{y} * out_w + x) * 3;
      switch (src.channels) {
        case 1: to[0] = to[1] = to[2] = s[from]; break;
        case 3: std::memcpy(to, s + from * 3, 3); break;
        default: {
          const std::uint8_t* p = s + from * 4;  // blue, green, red, alpha
          to[0] = OverWhite(p[2], p[3]);
          to[1] = OverWhite(p[1], p[3]);
          to[2] = OverWhite(p[0], p[3]);
        }
      }
    }
  }
  return out;
}

// PDF numbers have no exponent form, hence the fixed format. to_chars also ignores the locale, so
// the decimal sign stays a point.
std::string Number(double value) {
  char buf[64];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed);
  return ec == std::errc{} ? std::string(buf, end) : std::string("0");
}

// The end of qpdf's output chain: it has no next pipeline and appends each write to the caller's
// vector, which must outlive it.
class VectorPipeline final : public Pipeline {
 public:
  explicit VectorPipeline(std::vector<std::uint8_t>& out) : Pipeline("picture PDF", nullptr), out_(out) {}
  void write(unsigned char const* data, size_t len) override { out_.insert(out_.end(), data, data + len); }
  void finish() override {}

 private:
  std::vector<std::uint8_t>& out_;
};

}  // namespace

// Ignores the ok flag, so a file with an Exif segment but no readable frame still reports its
// orientation.
int ReadExifOrientation(std::span<const std::uint8_t> jpeg) { return ScanJpeg(jpeg).orientation; }

// Both sizes must be nonzero, as they divide below; the budget check ensures this for decoded
// pictures. A square picture gets a portrait page.
ImagePlacement PlaceImage(std::uint32_t width, std::uint32_t height) {
  ImagePlacement p;
  bool landscape = width > height;
  p.page_width = landscape ? kA4Long : kA4Short;
  p.page_height = landscape ? kA4Short : kA4Long;
  // The 36 is the margin on both sides. The smaller scale fits both axes, and small pictures are
  // enlarged too. For 4000 × 3000 the scales are 0.1864 by height and 0.2015 by width; the first
  // wins, giving about 745.7 × 559.3 points at e = 48.1, f = 18.
  double s = std::min((p.page_height - 36) / height, (p.page_width - 36) / width);
  p.a = width * s;
  p.d = height * s;
  p.e = (p.page_width - p.a) * 0.5;
  p.f = (p.page_height - p.d) * 0.5;
  return p;
}

std::vector<std::uint8_t> ImageToPdfDocument(const std::filesystem::path& path, const Cancellation& cancel) {
  ThrowIfCancelled(cancel);
  std::vector<std::uint8_t> file = ReadImageFile(path);
  static constexpr std::uint8_t kPng[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  SourceRaster raster;
  int orientation = 1;
  // The leading bytes decide, not the name.
  if (file.size() >= 3 && file[0] == 0xFF && file[1] == 0xD8 && file[2] == 0xFF) {
    raster = DecodeJpegFile(file, orientation);
  } else if (file.size() >= 8 && std::memcmp(file.data(), kPng, 8) == 0) {
    raster = DecodePngFile(file);  // PNG carries no orientation here
  } else {
    throw Error(10, "Only JPG and PNG images are supported");
  }
  // Swapping with an empty vector releases the memory at once, which clear() would not.
  std::vector<std::uint8_t>().swap(file);
  ThrowIfCancelled(cancel);
  std::uint32_t out_w = 0, out_h = 0;
  std::vector<std::uint8_t> rgb = Orient(raster, orientation, out_w, out_h, cancel);
  std::vector<std::uint8_t>().swap(raster.samples);
  ImagePlacement place = PlaceImage(out_w, out_h);

  std::vector<std::uint8_t> pdf_bytes;
  try {
    QPDF pdf;
    pdf.emptyPDF();
    // The stream borrows the raster, which outlives the write below.
    QPDFObjectHandle image = pdf.newStream(std::make_shared<Buffer>(rgb.data(), rgb.size()));
    image.replaceDict(QPDFObjectHandle::parse("<< /Type /XObject /Subtype /Image /Width " + std::to_string(out_w) +
                                              " /Height " + std::to_string(out_h) +
                                              " /ColorSpace /DeviceRGB /BitsPerComponent 8 >>"));
    // An image is drawn in the unit square, so the matrix alone sets its size and position on the
    // page.
    std::string content = "q " + Number(place.a) + " 0 0 " + Number(place.d) + " " + Number(place.e) + " " +
                          Number(place.f) + " cm /Im0 Do Q\n";
    QPDFObjectHandle contents = pdf.newStream(content);
    QPDFObjectHandle page = pdf.makeIndirectObject(QPDFObjectHandle::parse(
        "<< /Type /Page /MediaBox [0 0 " + Number(place.page_width) + " " + Number(place.page_height) +
        "] /Resources << /XObject << >> >> >>"));
    // The handles share the page's own dictionaries, so this edits the page itself. The image is a
    // stream and so has to be referenced, not written inline in the parsed text.
    page.getKey("/Resources").getKey("/XObject").replaceKey("/Im0", image);
    page.replaceKey("/Contents", contents);
    QPDFPageDocumentHelper(pdf).addPage(QPDFPageObjectHelper(page), false);
    ThrowIfCancelled(cancel);
    QPDFWriter writer(pdf);
    VectorPipeline sink(pdf_bytes);
    writer.setOutputPipeline(&sink);
    writer.setCompressStreams(true);  // the pixels go in Flate-coded
    writer.write();
  } catch (const Error&) {
    // Passed on unchanged so that a cancellation keeps its code 6 and is not turned into 10 by the
    // last handler.
    throw;
  } catch (const std::bad_alloc&) {
    throw;
  } catch (const std::exception&) {
    throw Error(10, "Cannot generate image page");
  }
  // A cancel set during the write is noticed only here, and the finished bytes are then discarded.
  ThrowIfCancelled(cancel);
  return pdf_bytes;
}

}  // namespace nxpdf::tools::backend
