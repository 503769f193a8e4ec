/*
 * Decodes the bit stream of a shading into triangles or patches and refuses the whole shading at
 * the first defect. ReadMeshShading checks the dictionary and fills a MeshReader, whose cursor the
 * reading functions share and advance; one of three loops then appends to the ShadingResource
 * until the data is used up. With a Function, vertices carry just t, and the functions are sampled
 * into the colour table beforehand. Lab and ICC-based colours are held as raw components until one
 * batch conversion at the end, so they must not be used as RGBA before it.
 */
#include "pdf/mesh_shading.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <span>
#include <utility>

#include "color/srgb.h"
#include "pdf/color_function.h"
#include "pdf/document.h"
#include "pdf/mesh_bits.h"
#include "pdf/resource_numbers.h"

namespace nxpdf::pdf {
namespace {

// Either `color` or `t` carries the data, depending on whether the mesh is parametric; the other
// is zero. `flag` stays 0 for lattice vertices, which are read without one.
struct MeshVertex {
  std::uint32_t flag = 0;
  double x = 0.0;
  double y = 0.0;
  Rgba color{};
  double t = 0.0;
};

// The widths, `decode` and the two maxima must be set before the first read, because the methods
// index `decode` unchecked and divide by the maxima. The cursor and `model` only borrow, so the
// decoded bytes and the colour model must outlive the reader.
struct MeshReader {
  MeshBitCursor cursor;
  std::uint32_t bits_per_coordinate = 0;
  std::uint32_t bits_per_component = 0;
  std::uint32_t bits_per_flag = 0;
  // Minimum and maximum of x, then of y, then one such pair for each colour value.
  std::vector<double> decode;
  std::size_t color_values = 0;
  double max_coordinate = 0.0;
  double max_component = 0.0;
  bool parametric = false;
  const ShadingColorModel* model = nullptr;

  // Maps raw 0 to the Decode minimum and the largest raw value to the maximum. With 8-bit
  // coordinates and a Decode pair of 0 and 100, raw 51 gives 100 * 51 / 255 = 20. The order is
  // fixed by the stream: x, then y.
  std::optional<std::array<double, 2>> ReadPoint() {
    std::optional<std::uint32_t> x = ReadMeshFlag(cursor, bits_per_coordinate);
    std::optional<std::uint32_t> y = x ? ReadMeshFlag(cursor, bits_per_coordinate) : std::nullopt;
    if (!y) return std::nullopt;
    return std::array<double, 2>{decode[0] + (decode[1] - decode[0]) * *x / max_coordinate,
                                 decode[2] + (decode[3] - decode[2]) * *y / max_coordinate};
  }
  // The colour of a vertex or patch corner: RGBA, or t for a parametric mesh.
  bool ReadColor(Rgba& color, double& t) {
    std::array<double, 8> values{};
    std::vector<double> many;
    // Up to eight values fit the stack array, which avoids an allocation per vertex; larger counts
    // use the vector. The comma expression resizes the vector before the span is taken, so the
    // span covers the final storage.
    std::span<double> out = color_values <= values.size() ? std::span<double>(values.data(), color_values)
                                                          : std::span<double>((many.resize(color_values), many));
    for (std::size_t i = 0; i < color_values; ++i) {
      std::optional<std::uint32_t> bits = ReadMeshFlag(cursor, bits_per_component);
      if (!bits) return false;
      // The colour pairs follow the four coordinate entries: value 0 uses decode[4] and decode[5],
      // value 2 uses decode[8] and decode[9].
      out[i] = decode[4 + 2 * i] + (decode[5 + 2 * i] - decode[4 + 2 * i]) * *bits / max_component;
    }
    if (parametric) {
      t = out[0];
      color = Rgba{};
    } else {
      color = ConvertMeshShadingColor(*model, out);
      t = 0.0;
    }
    return true;
  }
  // Size of a vertex before alignment. An 8-bit flag, 16-bit coordinates and three 8-bit
  // components make 8 + 32 + 24 = 64 bits.
  std::uint64_t VertexBits(bool with_flag) const {
    return (with_flag ? bits_per_flag : 0) + 2ull * bits_per_coordinate + color_values * bits_per_component;
  }
  // A triangle-mesh vertex, aligned to the next byte afterwards.
  std::optional<MeshVertex> ReadVertex(bool with_flag) {
    // Checking the whole vertex first means that the flag read below cannot fail, so its result is
    // dereferenced directly.
    if (cursor.remaining() < VertexBits(with_flag)) return std::nullopt;
    MeshVertex vertex;
    // Only the low two bits count, so an 8-bit flag of 5 acts as 1.
    if (with_flag) vertex.flag = *ReadMeshFlag(cursor, bits_per_flag) & 3u;
    std::optional<std::array<double, 2>> point = ReadPoint();
    if (!point) return std::nullopt;
    vertex.x = (*point)[0];
    vertex.y = (*point)[1];
    if (!ReadColor(vertex.color, vertex.t)) return std::nullopt;
    // Each vertex starts on a byte boundary. One of 2 + 24 + 12 = 38 bits is followed by two
    // padding bits, which would otherwise be taken for the next flag.
    cursor.AlignToByte();
    return vertex;
  }
};

std::optional<std::uint32_t> ReadBitsEntry(Document& document, const PdfDictionary& dictionary, std::string_view key,
                                           std::initializer_list<std::uint32_t> allowed) {
  core::Result<const Object*> value = document.ResolveReference(FindPdfDictionaryValue(dictionary, key), 0);
  std::optional<std::int64_t> bits = value ? AsPdfInteger(*value) : std::nullopt;
  if (!bits) return std::nullopt;
  for (std::uint32_t candidate : allowed) {
    // The candidate widens to the signed 64-bit type, so an oversized entry such as 2^32 + 8
    // cannot wrap round and match 8.
    if (*bits == candidate) return candidate;
  }
  return std::nullopt;
}

// Refuses the triangle once the fixed cap or the byte budget is reached, and the callers then drop
// the shading. A limit of 880 allows 880 / 88 = 10 triangles. Dividing the limit instead of
// multiplying the count avoids overflow.
bool AppendTriangle(ShadingResource& record, std::uint64_t limit, const MeshVertex& a, const MeshVertex& b,
                    const MeshVertex& c) {
  if (record.triangles.size() >= kMaxMeshTriangles || record.triangles.size() >= limit / kMeshTriangleBytes) {
    return false;
  }
  record.triangles.push_back(MeshTriangle{a.x, a.y, b.x, b.y, c.x, c.y, a.color, b.color, c.color, a.t, b.t, c.t});
  return true;
}

bool ReadFreeFormTriangles(MeshReader& reader, ShadingResource& record, std::uint64_t limit) {
  std::array<MeshVertex, 3> previous;
  bool have_triangle = false;
  while (reader.cursor.remaining() > 0) {
    std::optional<MeshVertex> vertex = reader.ReadVertex(true);
    if (!vertex) return false;
    std::array<MeshVertex, 3> triangle;
    // Flag 0 starts a separate triangle with two more vertices. Their flags are read, to keep the
    // cursor in step, but ignored.
    if (vertex->flag == 0) {
      std::optional<MeshVertex> second = reader.ReadVertex(true);
      std::optional<MeshVertex> third = second ? reader.ReadVertex(true) : std::nullopt;
      if (!third) return false;
      triangle = {*vertex, *second, *third};
    } else if (vertex->flag == 3 || !have_triangle) {
      return false;
    } else if (vertex->flag == 1) {
      // Flags 1 and 2 extend the triangle before by one vertex. After a, b, c, a new vertex d
      // gives b, c, d for flag 1 and a, c, d for flag 2. The vertex order within `previous`
      // therefore matters to the next step.
      triangle = {previous[1], previous[2], *vertex};
    } else {
      triangle = {previous[0], previous[2], *vertex};
    }
    if (!AppendTriangle(record, limit, triangle[0], triangle[1], triangle[2])) return false;
    previous = triangle;
    have_triangle = true;
  }
  return true;
}

// Keeps just two rows at a time. A row cut short fails the shading, and a single complete row
// gives no triangles, which ReadMeshShading rejects afterwards.
bool ReadLatticeTriangles(MeshReader& reader, ShadingResource& record, std::uint64_t limit, std::size_t per_row) {
  std::vector<MeshVertex> above;
  std::vector<MeshVertex> row;
  while (reader.cursor.remaining() > 0) {
    row.clear();
    for (std::size_t k = 0; k < per_row; ++k) {
      std::optional<MeshVertex> vertex = reader.ReadVertex(false);
      if (!vertex) return false;
      row.push_back(*vertex);
    }
    if (!above.empty()) {
      for (std::size_t k = 1; k < per_row; ++k) {
        // Splits the cell between columns k - 1 and k along the diagonal from above[k] to row[k -
        // 1]. Two rows of three vertices have two cells and so give four triangles.
        if (!AppendTriangle(record, limit, above[k], row[k - 1], above[k - 1]) ||
            !AppendTriangle(record, limit, above[k], row[k - 1], row[k])) {
          return false;
        }
      }
    }
    // The finished row becomes the upper one; the old upper row is cleared at the next turn and
    // its storage reused.
    std::swap(above, row);
  }
  return true;
}

bool ReadPatches(MeshReader& reader, ShadingResource& record, std::uint64_t limit, std::int32_t type) {
  const std::uint64_t p = type == 6 ? 2 : 3;
  const std::size_t point_count = type == 6 ? 12 : 16;
  // Bits of the shortest patch, one that takes four points and two colours from its predecessor.
  // For type 6 with an 8-bit flag, 16-bit coordinates and three 8-bit components: 8 + 2 * (24 +
  // 128) = 312. Patches are not byte-aligned, so this also tells final padding from data.
  const std::uint64_t smallest = reader.bits_per_flag +
                                 2 * (reader.color_values * reader.bits_per_component + 4 * p * reader.bits_per_coordinate);
  while (reader.cursor.remaining() > 0) {
    const std::uint64_t remaining = reader.cursor.remaining();
    if (remaining < smallest) {
      // A rest of up to seven bits passes as padding to the byte boundary if it is all zero. A
      // longer rest is a truncated patch.
      if (remaining > 7) return false;
      std::optional<std::uint32_t> padding = ReadMeshFlag(reader.cursor, static_cast<std::uint32_t>(remaining));
      return padding == 0u;
    }
    const std::uint32_t flag = *ReadMeshFlag(reader.cursor, reader.bits_per_flag) & 3u;
    MeshPatch patch;
    std::size_t first_point = 0;
    std::size_t first_color = 0;
    if (flag != 0) {
      if (record.patches.empty()) return false;
      const MeshPatch& previous = record.patches.back();
      // The flag picks the shared edge from the twelve boundary points: 1 takes points 3 to 6, 2
      // takes 6 to 9, and 3 takes 9, 10, 11 and 0, which is why the index wraps. The colours at
      // the ends of that edge follow: 1 and 2, 2 and 3, or 3 and 0.
      for (std::size_t i = 0; i < 4; ++i) patch.points[i] = previous.points[(3 * flag + i) % 12];
      for (std::size_t i = 0; i < 2; ++i) {
        patch.colors[i] = previous.colors[(flag + i) % 4];
        patch.t[i] = previous.t[(flag + i) % 4];
      }
      first_point = 4;
      first_color = 2;
    }
    // A new patch reads all its points and four colours; a continued one starts after the
    // inherited entries. Points come before colours in the stream.
    for (std::size_t i = first_point; i < point_count; ++i) {
      std::optional<std::array<double, 2>> point = reader.ReadPoint();
      if (!point) return false;
      patch.points[i] = *point;
    }
    for (std::size_t i = first_color; i < 4; ++i) {
      if (!reader.ReadColor(patch.colors[i], patch.t[i])) return false;
    }
    if (record.patches.size() >= kMaxMeshPatches || record.patches.size() >= limit / kMeshPatchBytes) return false;
    record.patches.push_back(patch);
  }
  return true;
}

}  // namespace

bool ConvertDeferredShadingColors(const ShadingColorModel& model, const std::vector<Rgba*>& colors,
                                  bool include_calibrated, std::uint64_t limit) {
  std::size_t n = 0;
  // Fixes the number of raw components per colour. The cases are tested in the same order as in
  // the lambda below; the two must agree, or the bytes would be packed for one space and converted
  // as another.
  if (!model.icc_profile.empty()) {
    n = model.component_count;
  } else if (include_calibrated && model.calgray) {
    n = 1;
  } else if ((include_calibrated && model.calrgb) || model.lab) {
    n = 3;
  } else {
    return true;  // converted as they were read
  }
  if (n == 0 || colors.size() > limit / n) return false;
  std::vector<std::uint8_t> bytes;
  bytes.reserve(colors.size() * n);
  // The raw components sit in the first n channels of each Rgba. They are packed without gaps, so
  // colour i starts at byte i * n.
  for (const Rgba* color : colors) bytes.insert(bytes.end(), color->begin(), color->begin() + static_cast<long>(n));
  core::Result<std::vector<std::uint8_t>> rgb = [&]() {
    if (!model.icc_profile.empty()) {
      return ConvertIccBasedSamples(bytes, static_cast<std::uint32_t>(n), model.icc_profile, limit);
    }
    if (include_calibrated && model.calgray) return ConvertCalGraySamples(bytes, *model.calgray, limit);
    if (include_calibrated && model.calrgb) return ConvertCalRgbSamples(bytes, *model.calrgb, limit);
    return ConvertLabSamples(bytes, *model.lab, limit);
  }();
  // The result must hold exactly three bytes per colour before the loop indexes it. The pointed-to
  // colours are written only after that, so a failed conversion leaves them as they were.
  if (!rgb || rgb->size() != colors.size() * 3) return false;
  for (std::size_t i = 0; i < colors.size(); ++i) {
    *colors[i] = Rgba{(*rgb)[3 * i], (*rgb)[3 * i + 1], (*rgb)[3 * i + 2], 255};
  }
  return true;
}

std::optional<ShadingResource> ReadMeshShading(Document& document, const Object& shading, std::int32_t type,
                                               const ShadingColorModel& model) {
  const Stream* stream = AsPdfStream(&shading);
  if (stream == nullptr || !stream->dictionary) return std::nullopt;
  const PdfDictionary& dictionary = *stream->dictionary;
  const std::uint64_t limit = document.decoded_stream_limit();
  const std::size_t n = model.component_count;

  MeshReader reader;
  reader.model = &model;
  std::optional<std::uint32_t> coordinate_bits =
      ReadBitsEntry(document, dictionary, "BitsPerCoordinate", {1, 2, 4, 8, 12, 16, 24, 32});
  std::optional<std::uint32_t> component_bits =
      ReadBitsEntry(document, dictionary, "BitsPerComponent", {1, 2, 4, 8, 12, 16});
  if (!coordinate_bits || !component_bits) return std::nullopt;
  reader.bits_per_coordinate = *coordinate_bits;
  reader.bits_per_component = *component_bits;
  if (type != 5) {
    std::optional<std::uint32_t> flag_bits = ReadBitsEntry(document, dictionary, "BitsPerFlag", {2, 4, 8});
    if (!flag_bits) return std::nullopt;
    reader.bits_per_flag = *flag_bits;
  }
  std::size_t per_row = 0;
  if (type == 5) {
    core::Result<const Object*> value =
        document.ResolveReference(FindPdfDictionaryValue(dictionary, "VerticesPerRow"), 0);
    std::optional<std::int64_t> count = value ? AsPdfInteger(*value) : std::nullopt;
    // Fewer than two vertices in a row would form no cell; the upper bound limits how far a row
    // can grow.
    if (!count || *count < 2 || *count > kMaxVerticesPerRow) return std::nullopt;
    per_row = static_cast<std::size_t>(*count);
  }
  const Object* function = FindPdfDictionaryValue(dictionary, "Function");
  reader.parametric = function != nullptr;
  reader.color_values = reader.parametric ? 1 : n;
  std::optional<std::vector<double>> decode = ReadFunctionNumberArray(document, dictionary, "Decode");
  // This exact size is what makes the unchecked indexing in MeshReader valid. Three components
  // need 4 + 6 = 10 numbers; a parametric mesh needs 6, whatever its colour space.
  if (!decode || decode->size() != 4 + 2 * reader.color_values) return std::nullopt;
  reader.decode = std::move(*decode);
  core::Result<std::vector<std::uint8_t>> data = document.DecodeStream(*stream);
  if (!data || data->empty()) return std::nullopt;
  // The cursor views these bytes without owning them, so `data` must stay alive and unchanged
  // until the mesh has been read.
  reader.cursor.data = *data;
  reader.max_coordinate = std::ldexp(1.0, static_cast<int>(reader.bits_per_coordinate)) - 1.0;
  reader.max_component = std::ldexp(1.0, static_cast<int>(reader.bits_per_component)) - 1.0;

  ShadingResource record;
  record.type = type;
  if (reader.parametric) {
    std::vector<ColorFunction> functions;
    std::size_t function_count = 0;
    core::Result<const Object*> resolved = document.ResolveReference(function, 0);
    if (!resolved) return std::nullopt;
    const PdfArray* array = AsPdfArray(*resolved);
    // An array holds one single-output function per colour component; otherwise one function
    // delivers all n components.
    if (array != nullptr) {
      if (array->size() != n) return std::nullopt;
      for (const Object& element : *array) {
        std::optional<ColorFunction> parsed = ParseColorFunction(document, element, 1, function_count, 0, 1);
        if (!parsed) return std::nullopt;
        functions.push_back(std::move(*parsed));
      }
    } else {
      std::optional<ColorFunction> parsed = ParseColorFunction(document, **resolved, n, function_count, 0, 1);
      if (!parsed) return std::nullopt;
      functions.push_back(std::move(*parsed));
    }
    const double t0 = reader.decode[4];
    const double t1 = reader.decode[5];
    for (const ColorFunction& f : functions) {
      // The domain must cover the whole range t can take. Decode may run downwards, for example
      // from 1 to 0, hence the minimum and maximum.
      if (f.domain.size() < 2 || f.domain[0] > std::min(t0, t1) || f.domain[1] < std::max(t0, t1)) {
        return std::nullopt;
      }
    }
    record.parametric = true;
    record.t_range = {t0, t1};
    std::vector<double> outputs;
    for (std::size_t i = 0; i < 256; ++i) {
      outputs.clear();
      // Entry 0 falls on t0 and entry 255 on t1. The outputs of the functions are collected in
      // order, so together they must make exactly n components.
      const double t = t0 + (t1 - t0) * static_cast<double>(i) / 255.0;
      for (const ColorFunction& f : functions) {
        if (!EvaluateColorFunctionAt(f, t, outputs)) return std::nullopt;
      }
      if (outputs.size() != n) return std::nullopt;
      record.color_table[i] = ConvertMeshShadingColor(model, outputs);
    }
  }
  if (std::optional<std::vector<double>> bbox = ReadFunctionNumberArray(document, dictionary, "BBox")) {
    if (bbox->size() != 4) return std::nullopt;
    record.bbox = std::array<double, 4>{(*bbox)[0], (*bbox)[1], (*bbox)[2], (*bbox)[3]};
  }
  if (FindPdfDictionaryValue(dictionary, "Background") != nullptr) {
    std::optional<std::vector<double>> background = ReadFunctionNumberArray(document, dictionary, "Background");
    if (!background || background->size() != n) return std::nullopt;
    record.background = ConvertMeshShadingColor(model, *background);
  }

  const bool read = type == 4   ? ReadFreeFormTriangles(reader, record, limit)
                    : type == 5 ? ReadLatticeTriangles(reader, record, limit, per_row)
                                : ReadPatches(reader, record, limit, type);
  if (!read) return std::nullopt;
  // A stream that decodes without error can still yield nothing to paint, such as a lattice with
  // one row.
  if (type <= 5 ? record.triangles.empty() : record.patches.empty()) return std::nullopt;

  // CalGray and CalRGB are already converted at this point, hence the false passed below; the
  // function-based grid is the case that passes true.
  if (model.lab || !model.icc_profile.empty()) {
    // These pointers lead into the record and its vectors, so nothing may be added to the record
    // until the conversion is done.
    std::vector<Rgba*> colors;
    if (record.background) colors.push_back(&*record.background);
    // In a parametric mesh the table holds the real colours; those of the vertices are just zeros.
    if (record.parametric) {
      for (Rgba& color : record.color_table) colors.push_back(&color);
    } else {
      for (MeshTriangle& triangle : record.triangles) {
        colors.insert(colors.end(), {&triangle.color0, &triangle.color1, &triangle.color2});
      }
      for (MeshPatch& patch : record.patches) {
        for (Rgba& color : patch.colors) colors.push_back(&color);
      }
    }
    if (record.triangles.size() > limit / kMeshTriangleBytes || record.patches.size() > limit / kMeshPatchBytes) {
      return std::nullopt;
    }
    if (!ConvertDeferredShadingColors(model, colors, false, limit)) return std::nullopt;
  }
  return record;
}

}  // namespace nxpdf::pdf
