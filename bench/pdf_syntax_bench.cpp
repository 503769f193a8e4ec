// Throughput of the PDF syntax layer: lexing and parsing a large synthetic
// content stream and object body, and FlateDecode against plain zlib
// inflate on the same data.
#include <benchmark/benchmark.h>
#include <zlib.h>

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "syntax/filters.h"
#include "syntax/lexer.h"
#include "syntax/parser.h"

namespace {

using nxpdf::pdf::PdfLexer;

std::span<const std::uint8_t> Span(const std::string& s) {
  return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

// About 8 MiB of typical page content: text, paths, state changes, with
// varying coordinates and words so that it compresses like real content
// (about 4 to 5 times).
const std::string& ContentStream() {
  static const std::string data = [] {
    static const char* const kWords[] = {"the", "stream", "of", "page", "content", "with", "numbers",
                                         "and", "text", "operators", "font", "line", "width", "(paren)"};
    std::uint32_t x = 2463534242u;
    auto next = [&x] {
      x ^= x << 13;
      x ^= x >> 17;
      x ^= x << 5;
      return x;
    };
    auto num = [&](int range) { return std::to_string(next() % range); };
    std::string s;
    while (s.size() < (8u << 20)) {
      s += "BT /F" + num(4) + " " + num(24) + " Tf " + num(612) + " " + num(792) + " Td (";
      for (int w = 0; w < 6; ++w) {
        std::string word = kWords[next() % 14];
        if (word[0] == '(') word = "\\(paren\\)";
        s += word + " ";
      }
      s += ") Tj [(Kern) -" + num(300) + " (ed)] TJ ET\n";
      s += "q " + num(10) + "." + num(100) + " 0 0 RG " + num(3) + "." + num(10) + " w " + num(612) + " " + num(792) +
           " m " + num(612) + "." + num(100) + " " + num(792) + " l " + num(612) + " " + num(792) + " " + num(612) +
           " " + num(792) + " " + num(612) + " " + num(792) + " c S Q\n";
      s += "/GS" + num(3) + " gs 0." + num(1000) + " 0." + num(1000) + " 0." + num(1000) + " rg " + num(612) + " " +
           num(792) + " " + num(200) + " " + num(200) + " re f % comment\n";
    }
    return s;
  }();
  return data;
}

// About 8 MiB of object bodies: dictionaries with names, references,
// numbers, strings and nested arrays, as in a large file's objects.
const std::string& ObjectBody() {
  static const std::string data = [] {
    std::string s;
    int i = 0;
    while (s.size() < (8u << 20)) {
      s += "\n<< /Type /Annot /Subtype /Link /Rect [" + std::to_string(i % 600) + " 100.5 200 220.25] /P " +
           std::to_string(i + 3) + " 0 R /Border [0 0 0] /A << /S /URI /URI (https://example.com/" +
           std::to_string(i) + ") >> /F 4 /NM <0A1B2C3D4E5F> /Flag true >>";
      ++i;
    }
    return s;
  }();
  return data;
}

std::vector<std::uint8_t> Compress(const std::string& s) {
  uLongf size = compressBound(static_cast<uLong>(s.size()));
  std::vector<std::uint8_t> out(size);
  compress2(out.data(), &size, reinterpret_cast<const Bytef*>(s.data()), static_cast<uLong>(s.size()),
            Z_DEFAULT_COMPRESSION);
  out.resize(size);
  return out;
}

void BM_LexContentStream(benchmark::State& state) {
  const std::string& data = ContentStream();
  std::size_t tokens = 0;
  for (auto _ : state) {
    PdfLexer lexer = nxpdf::pdf::CreatePdfLexer(Span(data));
    for (;;) {
      auto token = nxpdf::pdf::NextPdfToken(lexer);
      if (!token || token->kind == nxpdf::pdf::kPdfTokenEnd) break;
      ++tokens;
    }
    benchmark::DoNotOptimize(tokens);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * data.size()));
}
BENCHMARK(BM_LexContentStream)->Unit(benchmark::kMillisecond);

// Operands through the object parser, operators as keywords: the way a
// content interpreter reads a stream.
void BM_ParseContentStream(benchmark::State& state) {
  const std::string& data = ContentStream();
  std::size_t operators = 0;
  for (auto _ : state) {
    PdfLexer lexer = nxpdf::pdf::CreatePdfLexer(Span(data));
    for (;;) {
      auto token = nxpdf::pdf::NextPdfToken(lexer);
      if (!token || token->kind == nxpdf::pdf::kPdfTokenEnd) break;
      if (token->kind == nxpdf::pdf::kPdfTokenKeyword) {
        ++operators;
        continue;
      }
      auto operand = nxpdf::pdf::ParseDirectObject(lexer, std::move(token.value()), 0);
      benchmark::DoNotOptimize(operand);
      if (!operand) break;
    }
    benchmark::DoNotOptimize(operators);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * data.size()));
}
BENCHMARK(BM_ParseContentStream)->Unit(benchmark::kMillisecond);

// One object after another, each dropped after use, as the object loader
// reads a file.
void BM_ParseObjectBodies(benchmark::State& state) {
  const std::string& data = ObjectBody();
  for (auto _ : state) {
    PdfLexer lexer = nxpdf::pdf::CreatePdfLexer(Span(data));
    while (lexer.position < lexer.size) {
      auto object = nxpdf::pdf::ReadDirectObject(lexer);
      if (!object) {
        state.SkipWithError(object.message().c_str());
        break;
      }
      benchmark::DoNotOptimize(object);
    }
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * data.size()));
}
BENCHMARK(BM_ParseObjectBodies)->Unit(benchmark::kMillisecond);

void BM_FlateDecode(benchmark::State& state) {
  const std::string& text = ContentStream();
  const std::vector<std::uint8_t> compressed = Compress(text);
  for (auto _ : state) {
    auto out = nxpdf::pdf::DecodeStreamFilter("FlateDecode", compressed, 256u << 20,
                                              nxpdf::pdf::StreamDecodeParameters{});
    if (!out || out->size() != text.size()) state.SkipWithError("FlateDecode failed");
    benchmark::DoNotOptimize(out);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_FlateDecode)->Unit(benchmark::kMillisecond);

// The baseline: one inflate call into a buffer of the known output size.
void BM_ZlibInflate(benchmark::State& state) {
  const std::string& text = ContentStream();
  const std::vector<std::uint8_t> compressed = Compress(text);
  for (auto _ : state) {
    std::vector<std::uint8_t> out(text.size());
    z_stream zs{};
    inflateInit(&zs);
    zs.next_in = const_cast<Bytef*>(compressed.data());
    zs.avail_in = static_cast<uInt>(compressed.size());
    zs.next_out = out.data();
    zs.avail_out = static_cast<uInt>(out.size());
    const int status = inflate(&zs, Z_FINISH);
    inflateEnd(&zs);
    if (status != Z_STREAM_END) state.SkipWithError("inflate failed");
    benchmark::DoNotOptimize(out);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_ZlibInflate)->Unit(benchmark::kMillisecond);

void BM_PngUpPredictor(benchmark::State& state) {
  // A cross-reference stream's shape: 7-byte rows with Up tags.
  std::vector<std::uint8_t> rows;
  for (int r = 0; r < (1 << 20); ++r) {
    rows.push_back(2);
    for (int c = 0; c < 7; ++c) rows.push_back(static_cast<std::uint8_t>(r * 7 + c));
  }
  nxpdf::pdf::StreamDecodeParameters p;
  p.predictor = 12;
  p.columns = 7;
  for (auto _ : state) {
    auto out = nxpdf::pdf::ApplyPredictor(std::span<const std::uint8_t>(rows), 64u << 20, p);
    benchmark::DoNotOptimize(out);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * rows.size()));
}
BENCHMARK(BM_PngUpPredictor)->Unit(benchmark::kMillisecond);

}  // namespace
