// Throughput of the Word package's ZIP writer on a 50 MB package: 40 MB of
// WordprocessingML (deflated) in 20 parts and 10 MB of already-compressed
// pictures (tried, then stored) in 40 parts. Reports MB/s of part bytes.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <vector>

#include <zlib.h>

#include "docx/write/zip_writer.h"

namespace {

struct Part {
  std::string name;
  std::vector<std::uint8_t> bytes;
};

// Both benchmarks read this one static list, so the package writer and plain zlib work on
// identical bytes, and generating them is not timed.
const std::vector<Part>& Parts() {
  static const std::vector<Part> parts = [] {
    std::vector<Part> out;
    std::uint32_t seed = 2026;
    // The seed is captured by reference, so the sequence runs on from part to part and no two
    // parts start from the same state. Adding or removing a draw changes everything generated
    // after it.
    const auto next = [&seed] {
      seed = seed * 1664525u + 1013904223u;
      return seed;
    };
    for (int i = 0; i < 20; ++i) {
      std::string xml;
      xml.reserve(2'000'000 + 512);
      // The loop stops after the paragraph that crosses 2,000,000 characters. A paragraph has at
      // most 120 characters of words (12 times 9 letters and a space) plus its markup, so the 512
      // spare ones avoid a reallocation.
      while (xml.size() < 2'000'000) {
        xml += "<w:p><w:pPr><w:spacing w:before=\"" + std::to_string(next() % 400) +
               "\" w:after=\"0\"/></w:pPr><w:r><w:rPr><w:sz w:val=\"" + std::to_string(16 + next() % 20) +
               "\"/></w:rPr><w:t xml:space=\"preserve\">";
        for (int w = 0; w < 12; ++w) {
          const std::uint32_t letters = 2 + next() % 8;
          for (std::uint32_t l = 0; l < letters; ++l) xml += static_cast<char>('a' + next() % 26);
          xml += ' ';
        }
        xml += "</w:t></w:r></w:p>";
      }
      out.push_back({"word/part" + std::to_string(i) + ".xml", {xml.begin(), xml.end()}});
    }
    for (int i = 0; i < 40; ++i) {
      std::vector<std::uint8_t> picture(250'000);
      // Evenly spread bytes leave deflate nothing to gain, as with real compressed pictures; the
      // content is noise, not a valid PNG.
      for (auto& byte : picture) byte = static_cast<std::uint8_t>(next() >> 24);
      out.push_back({"word/media/image" + std::to_string(i + 1) + ".png", std::move(picture)});
    }
    return out;
  }();
  return parts;
}

void BM_WriteDocxZip50MB(benchmark::State& state) {
  const std::vector<Part>& parts = Parts();
  std::uint64_t total = 0;
  for (const Part& part : parts) total += part.bytes.size();
  std::uint64_t package_size = 0;
  for (auto _ : state) {
    // Each pass builds a whole package with a new writer, so setting up and finishing are part of
    // the time.
    nxpdf::docx::DocxZipWriter writer;
    for (const Part& part : parts) {
      if (!writer.AddEntry(part.name, part.bytes).has_value()) state.SkipWithError("AddEntry failed");
    }
    auto package = writer.Finish();
    if (!package.has_value()) state.SkipWithError("Finish failed");
    package_size = package->size();
    benchmark::DoNotOptimize(package->data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * total));
  state.counters["package_MB"] = static_cast<double>(package_size) / 1e6;
  state.counters["input_MB"] = static_cast<double>(total) / 1e6;
}
BENCHMARK(BM_WriteDocxZip50MB)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// The floor: zlib alone, the same raw deflate settings on the same parts,
// with nothing of the package around it.
void BM_ZlibRawDeflateSameParts(benchmark::State& state) {
  const std::vector<Part>& parts = Parts();
  std::uint64_t total = 0;
  for (const Part& part : parts) total += part.bytes.size();
  std::vector<std::uint8_t> out;
  for (auto _ : state) {
    for (const Part& part : parts) {
      z_stream stream{};
      // Negative window bits ask for raw deflate with a 32 KiB window and no zlib header or
      // trailer, the form ZIP entries hold.
      deflateInit2(&stream, Z_DEFAULT_COMPRESSION, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
      // deflateBound gives the worst-case size for these settings, so one call with Z_FINISH can
      // complete the stream without an output loop. The buffer is kept between parts to save
      // allocations.
      out.resize(deflateBound(&stream, part.bytes.size()));
      stream.next_in = const_cast<Bytef*>(part.bytes.data());
      stream.avail_in = static_cast<uInt>(part.bytes.size());
      stream.next_out = out.data();
      stream.avail_out = static_cast<uInt>(out.size());
      deflate(&stream, Z_FINISH);
      deflateEnd(&stream);
      // A ZIP entry also records the CRC-32 of its uncompressed bytes, so the floor has to include
      // that cost.
      benchmark::DoNotOptimize(crc32_z(0, part.bytes.data(), part.bytes.size()));
      benchmark::DoNotOptimize(out.data());
    }
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * total));
}
BENCHMARK(BM_ZlibRawDeflateSameParts)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace
