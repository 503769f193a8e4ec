// libFuzzer target over a whole conversion through the public API: PDF in,
// package out, in the default layout and in reflow mode. Any input must end
// with a status and never with an internal error.
//
// The first byte picks the mode:
//   bit 0  reflow (text flow mode 1) instead of the default layout;
//   bit 1  the rest is a whole PDF file; otherwise it is the content stream
//          of the one page of a fixed PDF whose resources reach the
//          interpreter's fonts (standard, TrueType, Type 3), pictures, image
//          masks, forms, transparency, shadings, patterns and special colour
//          spaces, with a link annotation and a tagged structure on the page;
//   bit 2  two page workers instead of one.
//
// Run: scripts/fuzz.sh convert_fuzz [seconds]. The target needs the whole
// engine, which fuzz.sh builds with CMake (see the fuzz-engine line).
//
// fuzz-engine: convert_fuzz
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <span>
#include <string>
#include <vector>

#include "nxpdf.h"

namespace {

struct Input {
  std::span<const std::uint8_t> bytes;
};

std::uint64_t Read(std::uint64_t offset, void* destination, std::uint64_t length, void* user) {
  const Input& input = *static_cast<const Input*>(user);
  if (offset > input.bytes.size() || length > input.bytes.size() - offset) return 0;
  if (length != 0) std::memcpy(destination, input.bytes.data() + offset, length);
  return length;
}

int Write(const void*, std::uint64_t length, void* user) {
  *static_cast<std::uint64_t*>(user) += length;
  return 1;
}

using namespace std::string_literals;

// A stream object: `dict` is the dictionary's entries without /Length.
std::string Stream(const std::string& dict, const std::string& data) {
  return "<< " + dict + " /Length " + std::to_string(data.size()) + " >>\nstream\n" + data + "\nendstream";
}

// Objects 1.. in order; the content stream is object 4.
std::vector<std::uint8_t> WrapContent(std::span<const std::uint8_t> content) {
  std::vector<std::string> objects;
  objects.push_back("<< /Type /Catalog /Pages 2 0 R /StructTreeRoot 20 0 R /MarkInfo << /Marked true >> >>");
  objects.push_back("<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
  objects.push_back(
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R /Annots [19 0 R] /StructParents 0 "
      "/Resources << /Font << /F1 5 0 R /F2 6 0 R /F3 7 0 R >> /XObject << /Im1 8 0 R /Im2 9 0 R /Fm1 10 0 R >> "
      "/ExtGState << /GS1 11 0 R /GS2 18 0 R >> /Shading << /Sh1 12 0 R >> /Pattern << /P1 13 0 R /P2 14 0 R >> "
      "/ColorSpace << /CS1 [/Indexed /DeviceRGB 1 <ff000000ff00>] /CS2 [/Separation /Spot /DeviceCMYK 15 0 R] "
      "/CS3 [/Pattern /DeviceRGB] >> /Properties << /MC1 << /Metadata 1 >> >> >> >>");
  objects.push_back("");  // the content stream, below
  objects.push_back("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>");
  objects.push_back(
      "<< /Type /Font /Subtype /TrueType /BaseFont /TimesNewRoman,Bold /FirstChar 32 /LastChar 40 "
      "/Widths [250 333 555 500 500 1000 833 278 333] /FontDescriptor 16 0 R /Encoding /WinAnsiEncoding >>");
  objects.push_back(
      "<< /Type /Font /Subtype /Type3 /FontBBox [0 0 1000 1000] /FontMatrix [0.001 0 0 0.001 0 0] "
      "/CharProcs << /a 17 0 R /b 17 0 R >> /Encoding << /Differences [97 /a /b] >> /FirstChar 97 /LastChar 98 "
      "/Widths [600 600] /Resources << >> >>");
  objects.push_back(Stream("/Type /XObject /Subtype /Image /Width 2 /Height 2 /ColorSpace /DeviceRGB "
                           "/BitsPerComponent 8",
                           "\xff\x00\x00\x00\xff\x00\x00\x00\xff\xff\xff\x00"s));
  objects.push_back(
      Stream("/Type /XObject /Subtype /Image /Width 8 /Height 2 /ImageMask true /Decode [1 0]", "\xaa\x55"s));
  objects.push_back(Stream("/Type /XObject /Subtype /Form /BBox [0 0 100 50] /Group << /S /Transparency /K true >> "
                           "/Resources << /Font << /F1 5 0 R >> >>",
                           "0 0 m 100 50 l S BT /F1 12 Tf 2 20 Td (inside a form) Tj ET"));
  objects.push_back("<< /Type /ExtGState /CA 0.5 /ca 0.5 /BM /Multiply /LW 2 /D [[3 2] 0] >>");
  objects.push_back(
      "<< /ShadingType 2 /ColorSpace /DeviceRGB /Coords [0 0 100 0] /Extend [true true] "
      "/Function << /FunctionType 2 /Domain [0 1] /C0 [1 0 0] /C1 [0 0 1] /N 1 >> >>");
  objects.push_back(Stream("/Type /Pattern /PatternType 1 /PaintType 1 /TilingType 1 /BBox [0 0 10 10] "
                           "/XStep 10 /YStep 10 /Resources << >>",
                           "0 0 5 5 re f"));
  objects.push_back("<< /Type /Pattern /PatternType 2 /Shading 12 0 R /Matrix [1 0 0 1 50 50] >>");
  objects.push_back("<< /FunctionType 2 /Domain [0 1] /C0 [0 0 0 0] /C1 [0 1 0 0] /N 1 >>");
  objects.push_back(
      "<< /Type /FontDescriptor /FontName /TimesNewRoman,Bold /Flags 34 /FontBBox [-558 -307 2000 1026] "
      "/ItalicAngle 0 /Ascent 891 /Descent -216 /CapHeight 662 /StemV 136 >>");
  objects.push_back(Stream("", "600 0 0 0 500 700 d1 0 0 500 700 re f"));
  objects.push_back("<< /Type /ExtGState /SMask << /Type /Mask /S /Luminosity /G 10 0 R >> /TK true >>");
  objects.push_back(
      "<< /Type /Annot /Subtype /Link /Rect [72 700 300 720] /Border [0 0 1] "
      "/QuadPoints [72 700 300 700 300 720 72 720] /A << /S /URI /URI (https://example.com/a) >> >>");
  objects.push_back("<< /Type /StructTreeRoot /K [21 0 R] /ParentTree 23 0 R /ParentTreeNextKey 1 >>");
  objects.push_back("<< /Type /StructElem /S /Document /P 20 0 R /K [22 0 R 24 0 R] >>");
  objects.push_back("<< /Type /StructElem /S /P /P 21 0 R /Pg 3 0 R /K [0 1] >>");
  objects.push_back("<< /Nums [0 [22 0 R 22 0 R 24 0 R 24 0 R]] >>");
  objects.push_back("<< /Type /StructElem /S /Table /P 21 0 R /Pg 3 0 R /K [2 3] >>");

  std::string file = "%PDF-1.7\n%\xe2\xe3\xcf\xd3\n"s;
  std::vector<std::size_t> offsets;
  for (std::size_t i = 0; i < objects.size(); ++i) {
    offsets.push_back(file.size());
    file += std::to_string(i + 1) + " 0 obj\n";
    file += i == 3 ? Stream("", std::string(content.begin(), content.end())) : objects[i];
    file += "\nendobj\n";
  }
  const std::size_t xref = file.size();
  file += "xref\n0 " + std::to_string(objects.size() + 1) + "\n0000000000 65535 f \n";
  for (const std::size_t offset : offsets) {
    char line[21];
    std::snprintf(line, sizeof line, "%010zu 00000 n \n", offset);
    file += line;
  }
  file += "trailer\n<< /Size " + std::to_string(objects.size() + 1) + " /Root 1 0 R >>\nstartxref\n" +
          std::to_string(xref) + "\n%%EOF\n";
  return std::vector<std::uint8_t>(file.begin(), file.end());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  const std::uint8_t mode = data[0];
  const std::span<const std::uint8_t> rest(data + 1, size - 1);
  std::vector<std::uint8_t> wrapped;
  Input input{rest};
  if ((mode & 2) == 0) {
    wrapped = WrapContent(rest);
    input.bytes = wrapped;
  }

  nxpdf_options_v1 options;
  nxpdf_options_init(&options);
  options.threads = (mode & 4) != 0 ? 2 : 1;
  options.memory_limit = 64u << 20;  // keeps a hostile picture's cost small
  nxpdf_converter* converter = nullptr;
  if (nxpdf_create(&options, &converter) != NXPDF_OK) std::abort();
  if (nxpdf_set_text_flow_mode(converter, (mode & 1) != 0 ? 1 : 0) != NXPDF_OK) std::abort();
  std::uint64_t written = 0;
  const nxpdf_status status =
      nxpdf_convert_stream(converter, input.bytes.size(), Read, &input, Write, &written);
  if (status == NXPDF_INTERNAL_ERROR) {
    char message[512] = {0};
    nxpdf_get_last_error(converter, message, sizeof message);
    std::fprintf(stderr, "internal error: %s\n", message);
    std::abort();
  }
  if (status == NXPDF_OK && written == 0) std::abort();  // success must give a package
  nxpdf_destroy(converter);
  return 0;
}
