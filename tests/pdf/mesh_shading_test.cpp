/*
 * Builds small PDF documents in memory, reads their shading resources and checks the triangles,
 * patches, colour tables and warnings that come back. Mesh data is packed bit by bit, joined with
 * raw dictionary entries as object 5 and read through one helper. A refused shading shows up as a
 * missing key plus a warning in the document, while the read itself still succeeds. So refusals
 * are checked by key, and the other tests assert that the key exists before they look inside.
 */
#include "pdf/mesh_shading.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pdf/document.h"
#include "support/resource_fixture.h"

namespace nxpdf::pdf {
namespace {

using test::OpenResourceFixture;
using test::Plain;
using test::Ref;
using test::StreamObject;

// Packs values most significant bit first.
class BitPacker {
 public:
  BitPacker& Put(std::uint64_t value, int bits) {
    for (int i = bits - 1; i >= 0; --i) {
      if (used_ % 8 == 0) bytes_.push_back('\0');
      // Only ones need writing, since new bytes start at zero. The first bit of a byte goes to its
      // top position: with used_ at 2 the mask is 0x20.
      if ((value >> i) & 1u) bytes_.back() = static_cast<char>(bytes_.back() | (0x80 >> (used_ % 8)));
      ++used_;
    }
    return *this;
  }
  BitPacker& Align() {
    used_ = (used_ + 7) / 8 * 8;
    return *this;
  }
  const std::string& bytes() const { return bytes_; }

 private:
  std::string bytes_;
  std::size_t used_ = 0;
};

// Reads shading /Sh (object 5) of resources 4; the warnings tell why not.
struct Read {
  Document document;
  ContentResources out;
};
Read ReadShading(const std::string& entries, const std::string& data, std::uint64_t limit = test::kTestStreamLimit) {
  Read read{OpenResourceFixture({Plain(4, "<< /Shading << /Sh 5 0 R >> >>"), StreamObject(5, entries, data)}, limit),
            {}};
  // The result is true even when /Sh is refused, so a refusal test passes this check too and must
  // look at out.shadings.
  EXPECT_TRUE(read.document.ReadShadingResources(Ref(4), read.out));
  return read;
}

// A vertex in this layout takes six bytes: flag, x, y and three colour components. Decode maps a
// byte of 51 to x = 100 * 51 / 255 = 20 and to y = 40.
const std::string kType4 =
    "/ShadingType 4 /ColorSpace /DeviceRGB /BitsPerCoordinate 8 /BitsPerComponent 8 /BitsPerFlag 8 "
    "/Decode [0 100 0 200 0 1 0 1 0 1]";

void PutVertex(BitPacker& p, int flag, int x, int y, int r, int g, int b) {
  p.Put(flag, 8).Put(x, 8).Put(y, 8).Put(r, 8).Put(g, 8).Put(b, 8);
}

TEST(MeshShading, FreeFormTrianglesShareEdgesByFlag) {
  BitPacker p;
  // Eight vertices make four triangles: three for the first, one each for flags 1 and 2, and three
  // for the last.
  PutVertex(p, 0, 0, 0, 255, 0, 0);
  PutVertex(p, 0, 255, 0, 0, 255, 0);
  PutVertex(p, 0, 0, 255, 0, 0, 255);
  PutVertex(p, 1, 255, 255, 255, 255, 255);  // (second, third, new)
  PutVertex(p, 2, 51, 51, 0, 0, 0);          // (first, third, new) of the previous triangle
  PutVertex(p, 4, 0, 0, 0, 0, 0);            // only the two low bits count: a new triangle
  PutVertex(p, 0, 0, 0, 0, 0, 0);
  PutVertex(p, 0, 0, 0, 0, 0, 0);
  Read read = ReadShading(kType4, p.bytes());
  ASSERT_EQ(read.out.shadings.count("Sh"), 1u) << (read.document.warnings.empty() ? "" : read.document.warnings[0]);
  const std::vector<MeshTriangle>& t = read.out.shadings.at("Sh").triangles;
  ASSERT_EQ(t.size(), 4u);
  // x = 100 * bits / 255, y = 200 * bits / 255.
  EXPECT_EQ((std::array<double, 6>{t[0].x0, t[0].y0, t[0].x1, t[0].y1, t[0].x2, t[0].y2}),
            (std::array<double, 6>{0, 0, 100, 0, 0, 200}));
  EXPECT_EQ(t[0].color0, (Rgba{255, 0, 0, 255}));
  EXPECT_EQ(t[0].color2, (Rgba{0, 0, 255, 255}));
  EXPECT_EQ((std::array<double, 6>{t[1].x0, t[1].y0, t[1].x1, t[1].y1, t[1].x2, t[1].y2}),
            (std::array<double, 6>{100, 0, 0, 200, 100, 200}));
  EXPECT_EQ(t[1].color2, (Rgba{255, 255, 255, 255}));
  // Triangle 2 = (first of 1, third of 1, new) = (100,0), (100,200), (20,40).
  EXPECT_EQ((std::array<double, 6>{t[2].x0, t[2].y0, t[2].x1, t[2].y1, t[2].x2, t[2].y2}),
            (std::array<double, 6>{100, 0, 100, 200, 20, 40}));
  EXPECT_FALSE(read.out.shadings.at("Sh").parametric);

  // One trailing zero byte is less than a vertex: the mesh fails.
  Read trailing = ReadShading(kType4, p.bytes() + std::string(1, '\0'));
  EXPECT_EQ(trailing.out.shadings.count("Sh"), 0u);
  EXPECT_EQ(trailing.document.warnings,
            (std::vector<std::string>{"Skipping PDF shading /Sh: unsupported or malformed ShadingType 4-7 mesh"}));
}

TEST(MeshShading, FreeFormRefusals) {
  BitPacker leading_edge;
  PutVertex(leading_edge, 1, 0, 0, 0, 0, 0);  // no triangle to continue
  // A complete triangle comes first, so the refusal is due to the flag value 3 and not to a
  // missing predecessor.
  BitPacker flag3;
  PutVertex(flag3, 0, 0, 0, 0, 0, 0);
  PutVertex(flag3, 0, 0, 0, 0, 0, 0);
  PutVertex(flag3, 0, 0, 0, 0, 0, 0);
  PutVertex(flag3, 3, 0, 0, 0, 0, 0);
  BitPacker three;
  for (int i = 0; i < 9; ++i) PutVertex(three, 0, i, i, 0, 0, 0);
  struct Case {
    std::string entries;
    std::string data;
    std::uint64_t limit;
  };
  // A triangle counts as 88 against the limit, so the three need 264 and 2 * 88 + 87 = 263 is one
  // short. The later rows refuse empty data, a Decode array with one colour pair instead of three,
  // a real number where an integer is needed, and a flag width of one bit.
  for (const Case& c : std::vector<Case>{
           {kType4, leading_edge.bytes(), test::kTestStreamLimit},
           {kType4, flag3.bytes(), test::kTestStreamLimit},
           {kType4, three.bytes(), 2 * 88 + 87},  // room for two triangles only
           {kType4, "", test::kTestStreamLimit},
           {"/ShadingType 4 /ColorSpace /DeviceRGB /BitsPerCoordinate 8 /BitsPerComponent 8 /BitsPerFlag 8 "
            "/Decode [0 1 0 1 0 1]",
            three.bytes(), test::kTestStreamLimit},  // three colour values need eight Decode numbers
           {"/ShadingType 4 /ColorSpace /DeviceRGB /BitsPerCoordinate 8.0 /BitsPerComponent 8 /BitsPerFlag 8 "
            "/Decode [0 100 0 200 0 1 0 1 0 1]",
            three.bytes(), test::kTestStreamLimit},
           {"/ShadingType 4 /ColorSpace /DeviceRGB /BitsPerCoordinate 8 /BitsPerComponent 8 /BitsPerFlag 1 "
            "/Decode [0 100 0 200 0 1 0 1 0 1]",
            three.bytes(), test::kTestStreamLimit},
       }) {
    Read read = ReadShading(c.entries, c.data, c.limit);
    EXPECT_EQ(read.out.shadings.count("Sh"), 0u) << c.entries << " limit " << c.limit;
  }
  // 36 bytes are six vertices, and their two triangles use up the limit of 176 exactly, so a mesh
  // that just reaches it is accepted.
  Read two_fit = ReadShading(kType4, three.bytes().substr(0, 36), 2 * 88);
  ASSERT_EQ(two_fit.out.shadings.count("Sh"), 1u);
  EXPECT_EQ(two_fit.out.shadings.at("Sh").triangles.size(), 2u);
}

TEST(MeshShading, LatticeRows) {
  // Lattice vertices carry no flag, so each takes three bytes: x, y and gray. The text ends at
  // /VerticesPerRow so that each read can append its own count.
  const std::string lattice = "/ShadingType 5 /ColorSpace /DeviceGray /BitsPerCoordinate 8 /BitsPerComponent 8 "
                              "/Decode [0 255 0 255 0 1] /VerticesPerRow ";
  BitPacker p;
  for (int row = 0; row < 2; ++row) {
    for (int k = 0; k < 3; ++k) p.Put(10 * k, 8).Put(10 * row, 8).Put(row == 0 ? 0 : 255, 8);
  }
  Read read = ReadShading(lattice + "3", p.bytes());
  ASSERT_EQ(read.out.shadings.count("Sh"), 1u);
  const std::vector<MeshTriangle>& t = read.out.shadings.at("Sh").triangles;
  ASSERT_EQ(t.size(), 4u);
  // k = 1: (above[1], this[0], above[0]) and (above[1], this[0], this[1]).
  EXPECT_EQ((std::array<double, 6>{t[0].x0, t[0].y0, t[0].x1, t[0].y1, t[0].x2, t[0].y2}),
            (std::array<double, 6>{10, 0, 0, 10, 0, 0}));
  EXPECT_EQ((std::array<double, 6>{t[1].x0, t[1].y0, t[1].x1, t[1].y1, t[1].x2, t[1].y2}),
            (std::array<double, 6>{10, 0, 0, 10, 10, 10}));
  EXPECT_EQ(t[1].color1, (Rgba{255, 255, 255, 255}));
  EXPECT_EQ(t[3].x2, 20.0);

  // A row of one vertex encloses no cell, so it is refused although the 18 bytes divide evenly
  // into such rows.
  EXPECT_EQ(ReadShading(lattice + "1", p.bytes()).out.shadings.count("Sh"), 0u);
  EXPECT_EQ(ReadShading(lattice + "3", p.bytes().substr(0, 15)).out.shadings.count("Sh"), 0u);  // half a row
}

const std::string kType6 = "/ShadingType 6 /ColorSpace /DeviceGray /BitsPerCoordinate 8 /BitsPerComponent 8 "
                           "/BitsPerFlag 2 /Decode [0 255 0 255 0 1]";

TEST(MeshShading, CoonsPatchesAndPadding) {
  BitPacker p;
  p.Put(0, 2);
  for (int i = 0; i < 12; ++i) p.Put(i, 8).Put(100 + i, 8);
  for (int c = 0; c < 4; ++c) p.Put(c * 85, 8);
  // A patch sharing the previous patch's edge 1 (points 3..6, colours 1, 2).
  p.Put(1, 2);
  // Only eight new points and two new colours are stored. They fill points 4 to 11 and colours 2
  // and 3, after the four points and two colours taken over.
  for (int i = 0; i < 8; ++i) p.Put(50 + i, 8).Put(150 + i, 8);
  p.Put(17, 8).Put(34, 8);
  // 2 + 192 + 32 + 2 + 128 + 16 = 372 bits: four padding bits remain.
  Read read = ReadShading(kType6, p.bytes());
  ASSERT_EQ(read.out.shadings.count("Sh"), 1u);
  const std::vector<MeshPatch>& patches = read.out.shadings.at("Sh").patches;
  ASSERT_EQ(patches.size(), 2u);
  EXPECT_EQ(patches[0].points[11], (std::array<double, 2>{11, 111}));
  EXPECT_EQ(patches[0].points[12], (std::array<double, 2>{0, 0}));  // type 6 has no interior points
  EXPECT_EQ(patches[0].colors[3], (Rgba{255, 255, 255, 255}));
  EXPECT_EQ(patches[1].points[0], (std::array<double, 2>{3, 103}));
  EXPECT_EQ(patches[1].points[3], (std::array<double, 2>{6, 106}));
  EXPECT_EQ(patches[1].points[4], (std::array<double, 2>{50, 150}));
  EXPECT_EQ(patches[1].colors[0], (Rgba{85, 85, 85, 255}));
  EXPECT_EQ(patches[1].colors[1], (Rgba{170, 170, 170, 255}));
  EXPECT_EQ(patches[1].colors[3], (Rgba{34, 34, 34, 255}));

  // The padding is the low four bits of the last byte. Setting one of them refuses the whole mesh,
  // both patches included.
  std::string dirty = p.bytes();
  dirty.back() = static_cast<char>(dirty.back() | 0x01);  // a padding bit set
  EXPECT_EQ(ReadShading(kType6, dirty).out.shadings.count("Sh"), 0u);
  EXPECT_EQ(ReadShading(kType6, p.bytes(), 304).out.shadings.count("Sh"), 0u);  // one patch's worth of limit
}

TEST(MeshShading, TensorPatchesReadSixteenPoints) {
  BitPacker p;
  p.Put(0, 8);
  for (int i = 0; i < 16; ++i) p.Put(i, 8).Put(i, 8);
  for (int c = 0; c < 4; ++c) p.Put(255, 8);
  Read read = ReadShading("/ShadingType 7 /ColorSpace /DeviceGray /BitsPerCoordinate 8 /BitsPerComponent 8 "
                          "/BitsPerFlag 8 /Decode [0 255 0 255 0 1]",
                          p.bytes());
  ASSERT_EQ(read.out.shadings.count("Sh"), 1u);
  EXPECT_EQ(read.out.shadings.at("Sh").patches.at(0).points[15], (std::array<double, 2>{15, 15}));
}

TEST(MeshShading, ParametricMeshesAndFullScaleCoordinates) {
  BitPacker p;
  // Each vertex is 80 bits. The raw colour values 0, 127 and 254 become t = 1, 1 - 127/255 and 1 -
  // 254/255 through the reversed Decode pair [1 0].
  for (int v = 0; v < 3; ++v) p.Put(0, 8).Put(v == 1 ? 0xFFFFFFFFu : 0, 32).Put(0, 32).Put(v * 127, 8);
  const std::string parametric =
      "/ShadingType 4 /ColorSpace /DeviceGray /BitsPerCoordinate 32 /BitsPerComponent 8 /BitsPerFlag 8 "
      "/Decode [0 7 0 7 1 0] /Function << /FunctionType 2 /Domain [0 1] /N 1 >>";
  Read read = ReadShading(parametric, p.bytes());
  ASSERT_EQ(read.out.shadings.count("Sh"), 1u) << (read.document.warnings.empty() ? "" : read.document.warnings[0]);
  const ShadingResource& shading = read.out.shadings.at("Sh");
  EXPECT_TRUE(shading.parametric);
  // The table runs from the first value of t_range to the second, so a reversed range reverses the
  // table.
  EXPECT_EQ(shading.t_range, (std::array<double, 2>{1, 0}));
  EXPECT_EQ(shading.color_table[0], (Rgba{255, 255, 255, 255}));  // t = 1 first
  EXPECT_EQ(shading.color_table[255], (Rgba{0, 0, 0, 255}));
  const MeshTriangle& t = shading.triangles.at(0);
  EXPECT_EQ(t.x1, 7.0);  // the largest 32-bit value is xmax exactly
  EXPECT_EQ(t.t0, 1.0);
  EXPECT_DOUBLE_EQ(t.t1, 1.0 - 127.0 / 255.0);
  // With a Function the colour comes from the table through t, and the triangle's own colour stays
  // all zero.
  EXPECT_EQ(t.color0, (Rgba{0, 0, 0, 0}));

  // One colour value with a Function whatever the space; three without.
  BitPacker q;
  // Each vertex holds one colour byte, the single input of a Function. Without one, DeviceRGB
  // needs ten Decode numbers and these entries have six.
  for (int v = 0; v < 3; ++v) q.Put(0, 8).Put(v, 8).Put(v, 8).Put(0, 8);
  const std::string rgb = "/ShadingType 4 /ColorSpace /DeviceRGB /BitsPerCoordinate 8 /BitsPerComponent 8 "
                          "/BitsPerFlag 8 /Decode [0 1 0 1 0 1]";
  EXPECT_EQ(ReadShading(rgb + " /Function << /FunctionType 2 /Domain [0 1] /N 1 /C0 [0 0 0] /C1 [1 1 1] >>",
                        q.bytes())
                .out.shadings.count("Sh"),
            1u);
  EXPECT_EQ(ReadShading(rgb, q.bytes()).out.shadings.count("Sh"), 0u);
}

TEST(AxialShading, TablesAndEntryChecks) {
  const std::string red_to_blue = "/Function << /FunctionType 2 /Domain [0 1] /N 1 /C0 [1 0 0] /C1 [0 0 1] >>";
  // /BBox is a name here and not an array: it is ignored and the shading kept, while the
  // three-number array in the cases below refuses the shading.
  Read read = ReadShading("/ShadingType 2 /ColorSpace /DeviceRGB /Coords [0 0 10 0] /Extend [true false] "
                          "/Background [0 1 0] /BBox /Bad " + red_to_blue, "");
  ASSERT_EQ(read.out.shadings.count("Sh"), 1u) << (read.document.warnings.empty() ? "" : read.document.warnings[0]);
  const ShadingResource& axial = read.out.shadings.at("Sh");
  EXPECT_EQ(axial.color_table[0], (Rgba{255, 0, 0, 255}));
  // Entry i stands for t = i / 255, so entry 51 has red 0.8 * 255 = 204 and blue 0.2 * 255 = 51.
  EXPECT_EQ(axial.color_table[51], (Rgba{204, 0, 51, 255}));  // t = 0.2
  EXPECT_EQ(axial.color_table[255], (Rgba{0, 0, 255, 255}));
  EXPECT_EQ(axial.extend, (std::array<bool, 2>{true, false}));
  EXPECT_EQ(axial.background, std::optional<Rgba>(Rgba{0, 255, 0, 255}));
  EXPECT_FALSE(axial.bbox.has_value());

  // A Domain of zero width is accepted: t is already 1 at the first entry, which gives C1, blue.
  Read flat = ReadShading("/ShadingType 2 /ColorSpace /DeviceRGB /Coords [0 0 10 0] /Domain [1 1] " + red_to_blue, "");
  ASSERT_EQ(flat.out.shadings.count("Sh"), 1u);
  EXPECT_EQ(flat.out.shadings.at("Sh").color_table[0], (Rgba{0, 0, 255, 255}));

  struct Case {
    std::string entries;
    std::string suffix;
  };
  // Radial Coords are x0 y0 r0 x1 y1 r1, so the -1 is the first radius. An axial shading must have
  // a Function, unlike a mesh, which can store its colours directly. The CMYK row offers three
  // functions for four components.
  for (const Case& c : std::vector<Case>{
           {"/ShadingType 3 /ColorSpace /DeviceRGB /Coords [0 0 -1 10 10 5] " + red_to_blue,
            ": radial coordinates contain a negative radius"},
           {"/ShadingType 2 /ColorSpace /DeviceRGB /Coords [0 0 10 0] /Extend [true] " + red_to_blue,
            ": invalid Extend array"},
           {"/ShadingType 2 /ColorSpace /DeviceRGB /Coords [0 0 10 0] /BBox [0 0 10] " + red_to_blue, ": invalid BBox"},
           {"/ShadingType 2 /ColorSpace /DeviceRGB /Coords [0 0 10] " + red_to_blue,
            ": invalid ShadingType 1-7 resource"},
           {"/ShadingType 2 /ColorSpace /DeviceRGB /Coords [0 0 10 0]", ": missing color function"},
           {"/ShadingType 2 /ColorSpace /DeviceCMYK /Coords [0 0 10 0] /Function [7 0 R 7 0 R 7 0 R]",
            ": unsupported color function"},
           {"/ShadingType 2 /ColorSpace /Pattern /Coords [0 0 10 0] " + red_to_blue, ": unsupported ColorSpace"},
       }) {
    Read bad = ReadShading(c.entries, "");
    EXPECT_EQ(bad.out.shadings.count("Sh"), 0u) << c.entries;
    EXPECT_EQ(bad.document.warnings, (std::vector<std::string>{"Skipping PDF shading /Sh" + c.suffix})) << c.entries;
  }
}

TEST(FunctionShading, SampledGrid) {
  // Samples over x, y in {0, 1}: 0 at x = 0 and 255 at x = 1 in both rows.
  const std::string function = "/Function 7 0 R";
  // Built directly because the sampled function is a stream of its own, shared by two shadings.
  // The explicit length 4 is needed because the samples begin with a zero byte, where a plain C
  // string would end.
  Document document = OpenResourceFixture(
      {Plain(4, "<< /Shading << /Sh << /ShadingType 1 /ColorSpace /DeviceGray /Function 7 0 R >> "
                "/Flat << /ShadingType 1 /ColorSpace /DeviceGray /Domain [0 1 1 1] /Function 7 0 R >> >> >>"),
       StreamObject(7, "/FunctionType 0 /Domain [0 1 0 1] /Range [0 1] /Size [2 2] /BitsPerSample 8",
                    std::string("\x00\xFF\x00\xFF", 4))});
  ContentResources out;
  ASSERT_TRUE(document.ReadShadingResources(Ref(4), out));
  ASSERT_EQ(out.shadings.count("Sh"), 1u);
  const ShadingResource& grid = out.shadings.at("Sh");
  EXPECT_EQ(grid.grid_size, 128);
  ASSERT_EQ(grid.grid.size(), 128u * 128u);
  EXPECT_EQ(grid.grid[0], (Rgba{0, 0, 0, 255}));
  EXPECT_EQ(grid.grid[127], (Rgba{255, 255, 255, 255}));
  // The grid is stored row by row, so this is row 5, column 64; columns 0 and 127 lie exactly on x
  // = 0 and x = 1.
  EXPECT_EQ(grid.grid[5 * 128 + 64], (Rgba{129, 129, 129, 255}));  // 64/127 * 255 = 128.5
  // Unlike the axial table, the grid needs a domain with some extent: /Flat has y from 1 to 1 and
  // is refused, while /Sh beside it is kept.
  EXPECT_EQ(document.warnings,
            (std::vector<std::string>{"Skipping PDF shading /Flat: unsupported ShadingType 1 function or color space"}));
}

}  // namespace
}  // namespace nxpdf::pdf
