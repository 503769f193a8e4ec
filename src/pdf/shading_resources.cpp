// Shading resources (Document::ReadShadingResources): every shading is
// reduced to RGBA while it is read, so that nothing downstream evaluates a
// PDF function or converts a colour space again.
#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "color/srgb.h"
#include "pdf/color_function.h"
#include "pdf/document.h"
#include "pdf/mesh_shading.h"
#include "pdf/resource_numbers.h"
#include "pdf/shading_color_space.h"

namespace nxpdf::pdf {
namespace {

using core::MakeErrorResult;
using core::MakeValueResult;

// The 128 x 128 colour grid of a function-based shading.
constexpr std::int32_t kShadingGridSize = 128;

// A well-formed number array of the wrong length is an error; a malformed
// one counts as absent. False for the error.
bool ReadOptionalNumbers(Document& document, const PdfDictionary& shading, std::string_view key, std::size_t count,
                         std::optional<std::vector<double>>& out) {
  out = ReadFunctionNumberArray(document, shading, key);
  // True does not mean a value was read: an absent or malformed entry also gives true with out
  // empty, so callers test out separately.
  return !out || out->size() == count;
}

// The functions of a shading: an array of one single-output function per
// colour component, or one function with all outputs. Empty when unusable.
std::vector<ColorFunction> ReadShadingFunctions(Document& document, const Object& function, std::size_t components,
                                                std::size_t inputs) {
  std::vector<ColorFunction> functions;
  // One counter is passed to every ParseColorFunction call of this shading, instead of a new one
  // per array element.
  std::size_t function_count = 0;
  core::Result<const Object*> resolved = document.ResolveReference(&function, 0);
  if (!resolved) return functions;
  const PdfArray* array = AsPdfArray(*resolved);
  // The array length decides the reading: with three components, an array of three is parsed as
  // three one-output functions. Any other object, including an array of another length, goes whole
  // to ParseColorFunction with all outputs requested.
  if (array != nullptr && array->size() == components) {
    for (const Object& element : *array) {
      std::optional<ColorFunction> parsed = ParseColorFunction(document, element, 1, function_count, 0, inputs);
      // One bad element discards the functions already parsed, so callers see either a complete
      // list or an empty one.
      if (!parsed) return {};
      functions.push_back(std::move(*parsed));
    }
  } else if (std::optional<ColorFunction> parsed =
                 ParseColorFunction(document, **resolved, components, function_count, 0, inputs)) {
    functions.push_back(std::move(*parsed));
  }
  return functions;
}

// The output vector is cleared once and then handed to each function in turn, so the values gather
// in function order, which must be component order. Callers still compare the final size with the
// component count before converting a colour.
bool EvaluateAll(const std::vector<ColorFunction>& functions, std::span<const double> inputs,
                 std::vector<double>& outputs) {
  outputs.clear();
  for (const ColorFunction& function : functions) {
    if (!EvaluateColorFunction(function, inputs, outputs)) return false;
  }
  return true;
}

// Types 2 and 3. An empty suffix means success.
std::string ReadAxialOrRadial(Document& document, const PdfDictionary& shading, std::int32_t type,
                              const std::vector<double>& coords, const ShadingColorModel& model,
                              ShadingResource& record) {
  const std::size_t n = model.component_count;
  const Object* function = FindPdfDictionaryValue(shading, "Function");
  if (function == nullptr) return ": missing color function";
  const std::vector<ColorFunction> functions = ReadShadingFunctions(document, *function, n, 1);
  if (functions.empty()) return ": unsupported color function";
  std::array<double, 2> domain{0.0, 1.0};
  // A malformed Domain counts as absent here and leaves 0 to 1 in force. Equal ends are accepted,
  // in which case all 256 table entries are evaluated at the same t.
  if (std::optional<std::vector<double>> given = ReadFunctionNumberArray(document, shading, "Domain")) {
    if (given->size() != 2 || (*given)[0] > (*given)[1]) return ": invalid shading Domain";
    domain = {(*given)[0], (*given)[1]};
  }
  record.type = type;
  // The caller has already checked the length, four numbers for type 2 and six for type 3, so this
  // copy relies on that check.
  std::copy(coords.begin(), coords.end(), record.coords.begin());
  std::optional<std::array<bool, 2>> extend = ReadShadingExtend(document, shading);
  if (!extend) return ": invalid Extend array";
  record.extend = *extend;
  std::optional<std::vector<double>> bbox;
  if (!ReadOptionalNumbers(document, shading, "BBox", 4, bbox)) return ": invalid BBox";
  if (bbox) record.bbox = std::array<double, 4>{(*bbox)[0], (*bbox)[1], (*bbox)[2], (*bbox)[3]};
  std::optional<std::vector<double>> background;
  if (!ReadOptionalNumbers(document, shading, "Background", n, background)) return ": invalid Background";
  // The background is converted to its final colour at once, even for an ICC-based space, because
  // the batch step below covers the table alone.
  if (background) record.background = ConvertShadingColor(model, *background);

  const bool icc = !model.icc_profile.empty();
  std::vector<double> outputs;
  for (std::size_t i = 0; i < 256; ++i) {
    // Dividing by 255 makes the first and last entries fall on the ends of the domain. For a
    // domain of 2 to 4, entry 51 is evaluated at 2 + 2 * 51 / 255 = 2.4.
    const double t = domain[0] + (domain[1] - domain[0]) * static_cast<double>(i) / 255.0;
    if (!EvaluateAll(functions, std::span<const double>(&t, 1), outputs) || outputs.size() != n) {
      return ": function evaluation failed";
    }
    // ICC colours are left as bytes and converted together below.
    record.color_table[i] = icc ? ConvertMeshShadingColor(model, outputs) : ConvertShadingColor(model, outputs);
  }
  // Until this step an ICC table holds encoded component bytes, not RGBA, so the record must not
  // be used before it succeeds. Lab needs no such step here, since its entries went through
  // ConvertShadingColor.
  if (icc) {
    std::vector<Rgba*> colors;
    for (Rgba& color : record.color_table) colors.push_back(&color);
    if (!ConvertDeferredShadingColors(model, colors, false, document.decoded_stream_limit())) {
      return ": function evaluation failed";
    }
  }
  return {};
}

// Type 1: two-input sampled functions evaluated over a 128 x 128 grid.
bool ReadFunctionShading(Document& document, const PdfDictionary& shading, const ShadingColorModel& model,
                         ShadingResource& record) {
  const std::size_t n = model.component_count;
  const Object* function = FindPdfDictionaryValue(shading, "Function");
  if (function == nullptr) return false;
  const std::vector<ColorFunction> functions = ReadShadingFunctions(document, *function, n, 2);
  if (functions.empty()) return false;
  std::array<double, 4> domain{0.0, 1.0, 0.0, 1.0};
  // Unlike the axial and radial reader, this one refuses a Domain that is present but malformed
  // instead of falling back to the default.
  if (FindPdfDictionaryValue(shading, "Domain") != nullptr) {
    std::optional<std::vector<double>> given = ReadFunctionNumberArray(document, shading, "Domain");
    if (!given || given->size() != 4) return false;
    std::copy_n(given->begin(), 4, domain.begin());
  }
  if (!(domain[0] < domain[1]) || !(domain[2] < domain[3])) return false;
  // Each function must be sampled and its own domain must cover the shading's, so no grid point
  // lies outside it. A function defined over 0 to 1 is refused for a shading domain of 0 to 2.
  for (const ColorFunction& f : functions) {
    if (f.kind != ColorFunction::kSampled || f.domain.size() != 4 || f.domain[0] > domain[0] ||
        f.domain[1] < domain[1] || f.domain[2] > domain[2] || f.domain[3] < domain[3]) {
      return false;
    }
  }
  std::optional<std::vector<double>> matrix;
  std::optional<std::vector<double>> bbox;
  std::optional<std::vector<double>> background;
  // Both tests are needed: ReadOptionalNumbers returns false for a wrong length, but true with an
  // empty result for a malformed array. The same pattern guards BBox and Background below.
  if (FindPdfDictionaryValue(shading, "Matrix") != nullptr &&
      (!ReadOptionalNumbers(document, shading, "Matrix", 6, matrix) || !matrix)) {
    return false;
  }
  if (FindPdfDictionaryValue(shading, "BBox") != nullptr &&
      (!ReadOptionalNumbers(document, shading, "BBox", 4, bbox) || !bbox)) {
    return false;
  }
  if (FindPdfDictionaryValue(shading, "Background") != nullptr &&
      (!ReadOptionalNumbers(document, shading, "Background", n, background) || !background)) {
    return false;
  }
  record.type = 1;
  record.domain = domain;
  if (matrix) std::copy_n(matrix->begin(), 6, record.matrix.begin());
  if (bbox) record.bbox = std::array<double, 4>{(*bbox)[0], (*bbox)[1], (*bbox)[2], (*bbox)[3]};
  if (background) record.background = ConvertGridShadingColor(model, *background);

  const std::uint64_t limit = document.decoded_stream_limit();
  const std::uint64_t cells = static_cast<std::uint64_t>(kShadingGridSize) * kShadingGridSize;
  // Four bytes are counted per cell, so the grid needs 16384 * 4 = 65536 bytes, and a smaller
  // limit refuses the shading before anything is allocated.
  if (limit < cells * 4) return false;
  record.grid_size = kShadingGridSize;
  record.grid.resize(cells);
  std::vector<double> outputs;
  for (std::int32_t i = 0; i < kShadingGridSize; ++i) {
    for (std::int32_t j = 0; j < kShadingGridSize; ++j) {
      // Columns j run along x and rows i along y. Dividing by 127 puts the outer cells exactly on
      // the domain's edges: for x from 0 to 2, column 0 gives 0 and column 127 gives 2.
      const std::array<double, 2> point{domain[0] + (domain[1] - domain[0]) * j / (kShadingGridSize - 1.0),
                                        domain[2] + (domain[3] - domain[2]) * i / (kShadingGridSize - 1.0)};
      if (!EvaluateAll(functions, point, outputs) || outputs.size() != n) return false;
      // Cells are stored row by row, so row 1, column 2 lands at index 130.
      record.grid[static_cast<std::size_t>(i * kShadingGridSize + j)] = ConvertGridShadingColor(model, outputs);
    }
  }
  // This condition has to name the same spaces for which ConvertGridShadingColor leaves encoded
  // bytes; a space missing here would keep those bytes as if they were colours. The background
  // went through the same function, so it joins the batch. The pointers stay valid because neither
  // the grid nor the background is replaced before the conversion.
  if (model.calgray || model.calrgb || model.lab || !model.icc_profile.empty()) {
    std::vector<Rgba*> colors;
    if (record.background) colors.push_back(&*record.background);
    for (Rgba& color : record.grid) colors.push_back(&color);
    if (!ConvertDeferredShadingColors(model, colors, true, limit)) return false;
  }
  return true;
}

}  // namespace

// Errors are returned only when the resources or the Shading entry cannot be read as a dictionary;
// a missing Shading entry is a success. A problem within one shading adds a warning and leaves the
// others unaffected.
core::Result<void> Document::ReadShadingResources(const Object& resources, ContentResources& out) {
  core::Result<const PdfDictionary*> dictionary = ExpectDictionary(&resources);
  if (!dictionary) return core::PropagateError<void>(dictionary);
  const Object* shadings = FindPdfDictionaryValue(**dictionary, "Shading");
  if (shadings == nullptr) return MakeValueResult();
  core::Result<const PdfDictionary*> entries = ExpectDictionary(shadings);
  if (!entries) return MakeErrorResult(entries.code(), "PDF Shading resources are invalid: " + entries.message());

  for (const auto& [name, value] : **entries) {
    // This only records the warning, so each use is followed by continue to leave the entry out.
    auto skip = [&](std::string_view suffix) {
      warnings.push_back("Skipping PDF shading /" + name + std::string(suffix));
    };
    core::Result<const Object*> resolved = ResolveReference(&value, 0);
    if (!resolved) {
      skip(": " + resolved.message());
      continue;
    }
    const PdfDictionary* shading = AsPdfDictionary(*resolved);
    // A shading may be a stream, as mesh shadings are, and its entries then come from the stream's
    // dictionary. The mesh reader below still receives the whole resolved object, because it needs
    // the data too.
    if (const Stream* stream = AsPdfStream(*resolved); stream != nullptr && stream->dictionary) {
      shading = stream->dictionary.get();
    }
    if (shading == nullptr) {
      skip(": resource is not a dictionary");
      continue;
    }
    core::Result<const Object*> type_value = ResolveReference(FindPdfDictionaryValue(*shading, "ShadingType"), 0);
    const std::optional<std::int64_t> type = type_value ? AsPdfInteger(*type_value) : std::nullopt;
    std::optional<std::vector<double>> coords;
    if (type == 2 || type == 3) coords = ReadFunctionNumberArray(*this, *shading, "Coords");
    // Coords is checked together with the type, so a wrong count is reported with the same
    // message: type 2 needs four numbers and type 3 needs six.
    if (!type || *type < 1 || *type > 7 || ((type == 2 || type == 3) && (!coords || coords->size() != (type == 2 ? 4u : 6u)))) {
      skip(": invalid ShadingType 1-7 resource");
      continue;
    }
    // Radial coordinates hold x, y and radius for each circle, so the radii are at indexes 2 and
    // 5. A radius of zero is allowed.
    if (type == 3 && ((*coords)[2] < 0.0 || (*coords)[5] < 0.0)) {
      skip(": radial coordinates contain a negative radius");
      continue;
    }
    // The model comes before the readers because its component count fixes how many function
    // outputs and Background values they require.
    const ShadingColorModel model = BuildShadingColorModel(*this, *shading, *dictionary);
    if (model.component_count == 0) {
      skip(": unsupported ColorSpace");
      continue;
    }
    const std::int32_t shading_type = static_cast<std::int32_t>(*type);
    if (shading_type == 1) {
      ShadingResource record;
      // The readers fill the record as they go and may fail halfway, so it is stored only after
      // success and a partial one is dropped.
      if (!ReadFunctionShading(*this, *shading, model, record)) {
        skip(": unsupported ShadingType 1 function or color space");
        continue;
      }
      out.shadings[name] = std::move(record);
    } else if (shading_type >= 4) {
      std::optional<ShadingResource> record = ReadMeshShading(*this, **resolved, shading_type, model);
      if (!record) {
        skip(": unsupported or malformed ShadingType 4-7 mesh");
        continue;
      }
      out.shadings[name] = std::move(*record);
    } else {
      ShadingResource record;
      const std::string failure = ReadAxialOrRadial(*this, *shading, shading_type, *coords, model, record);
      if (!failure.empty()) {
        skip(failure);
        continue;
      }
      out.shadings[name] = std::move(record);
    }
  }
  return MakeValueResult();
}

}  // namespace nxpdf::pdf
