/* Writes ccitt_fixtures.h: two bilevel test pictures, given as rows of run
 * lengths, and their CCITT encodings made by libtiff's fax encoder, so the
 * decoder is checked against an encoder it does not share code with.
 *
 * Not part of the build. To regenerate (Debian libtiff-dev):
 *   cc -O2 -o /tmp/ccitt_gen tests/image/ccitt_fixtures_gen.c -ltiff
 *   /tmp/ccitt_gen > tests/image/ccitt_fixtures.h
 */
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <tiffio.h>

enum { kMaxRows = 64, kMaxRuns = 2048 };

struct Picture {
  const char* name;
  int width, height;
  /* runs[y]: alternating white and black run lengths, white first. */
  int runs[kMaxRows][kMaxRuns];
  int run_count[kMaxRows];
  uint8_t* bits; /* 1 = black, rows packed MSB first */
};

static int RowBytes(const struct Picture* p) { return (p->width + 7) / 8; }

static void Paint(struct Picture* p) {
  p->bits = calloc((size_t)RowBytes(p) * p->height, 1);
  for (int y = 0; y < p->height; ++y) {
    int x = 0;
    for (int i = 0; i < p->run_count[y]; ++i) {
      for (int j = 0; j < p->runs[y][i]; ++j, ++x) {
        if (i % 2) p->bits[y * RowBytes(p) + x / 8] |= (uint8_t)(0x80 >> (x % 8));
      }
    }
    if (x != p->width) {
      fprintf(stderr, "row %d of %s has %d pixels\n", y, p->name, x);
      exit(1);
    }
  }
}

/* Every make-up length of both colours (64 to 2560) with a varying
 * terminating part, and every terminating length of both colours, packed
 * into rows of 2700 pixels. */
static void MakeCodeCoverage(struct Picture* p) {
  static int wanted[2][200];
  int count[2] = {0, 0};
  for (int c = 0; c < 2; ++c) {
    for (int m = 64, i = 0; m <= 2560; m += 64, ++i) wanted[c][count[c]++] = m + (i * 7 + c * 13) % 64;
    for (int t = 0; t < 64; ++t) wanted[c][count[c]++] = (t * 37 + c * 5) % 64;
  }
  p->name = "kCoverage";
  p->width = 2700;
  int next[2] = {0, 0};
  int y = 0;
  while (next[0] < count[0] || next[1] < count[1]) {
    int x = 0, colour = 0, n = 0;
    while (x < p->width) {
      int len = next[colour] < count[colour] ? wanted[colour][next[colour]++] : 5;
      if (len > p->width - x) len = p->width - x;
      p->runs[y][n++] = len;
      x += len;
      colour ^= 1;
    }
    p->run_count[y++] = n;
  }
  p->height = y;
}

/* Slanted edges, a disc and rows that start black: the two-dimensional
 * coder then uses vertical and pass modes, not only horizontal ones. */
static void MakeShapes(struct Picture* p) {
  p->name = "kShapes";
  p->width = 77;
  p->height = 41;
  for (int y = 0; y < p->height; ++y) {
    int n = 0, x = 0, colour = 0, start = 0;
    for (x = 0; x <= p->width; ++x) {
      int black = 0;
      if (x < p->width) {
        int dx = x - 50, dy = y - 20;
        black = (dx * dx + dy * dy < 150) || (x >= y && x < y + 3) || (x < 4 && y % 5 != 0) ||
                ((x / 3 + y / 2) % 9 == 0 && x > 60) || (y == 30 && x > 10 && x < 40);
      }
      if (x == p->width || black != colour) {
        p->runs[y][n++] = x - start;
        start = x;
        colour = black;
      }
    }
    p->run_count[y] = n;
  }
}

struct Encoding {
  const char* suffix;
  uint16_t compression;
  uint32_t options; /* T4Options for Group 3 */
  int fax_mode;
};

static const struct Encoding kEncodings[] = {
    /* Group 4 strips end with the end-of-block code alone. */
    {"G4", COMPRESSION_CCITTFAX4, 0, FAXMODE_NORTC},
    {"G3OneDimensional", COMPRESSION_CCITTFAX3, 0, FAXMODE_CLASSIC},
    {"G3TwoDimensional", COMPRESSION_CCITTFAX3, GROUP3OPT_2DENCODING, FAXMODE_CLASSIC},
    {"G3NoEol", COMPRESSION_CCITTFAX3, 0, FAXMODE_NOEOL | FAXMODE_NORTC},
    {"G3NoEolAligned", COMPRESSION_CCITTFAX3, 0, FAXMODE_NOEOL | FAXMODE_NORTC | FAXMODE_BYTEALIGN},
    {"G3EolAligned", COMPRESSION_CCITTFAX3, 0, FAXMODE_BYTEALIGN},
};

static void Emit(const char* name, const uint8_t* data, size_t size) {
  printf("inline constexpr std::uint8_t %s[] = {", name);
  for (size_t i = 0; i < size; ++i) printf("%s0x%02x,", i % 16 == 0 ? "\n    " : "", data[i]);
  printf("\n};\n");
}

static void Encode(const struct Picture* p, const struct Encoding* e) {
  const char* path = "/tmp/ccitt_fixture_gen.tif";
  TIFF* tif = TIFFOpen(path, "w");
  TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, p->width);
  TIFFSetField(tif, TIFFTAG_IMAGELENGTH, p->height);
  TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 1);
  TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 1);
  TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE);
  TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, p->height);
  /* 200 lines per inch: the Group 3 2-D coder puts a 1-D row every 4 rows. */
  TIFFSetField(tif, TIFFTAG_XRESOLUTION, 200.0);
  TIFFSetField(tif, TIFFTAG_YRESOLUTION, 200.0);
  TIFFSetField(tif, TIFFTAG_COMPRESSION, e->compression);
  if (e->compression == COMPRESSION_CCITTFAX3) TIFFSetField(tif, TIFFTAG_GROUP3OPTIONS, e->options);
  TIFFSetField(tif, TIFFTAG_FAXMODE, e->fax_mode);
  for (int y = 0; y < p->height; ++y) {
    if (TIFFWriteScanline(tif, p->bits + (size_t)y * RowBytes(p), y, 0) < 0) exit(1);
  }
  TIFFClose(tif);
  tif = TIFFOpen(path, "r");
  tmsize_t size = (tmsize_t)TIFFRawStripSize(tif, 0);
  uint8_t* raw = malloc((size_t)size);
  if (TIFFReadRawStrip(tif, 0, raw, size) != size) exit(1);
  TIFFClose(tif);
  char name[128];
  snprintf(name, sizeof name, "%s%s", p->name, e->suffix);
  Emit(name, raw, (size_t)size);
  free(raw);
}

static void EmitPicture(struct Picture* p) {
  Paint(p);
  printf("\ninline constexpr std::uint32_t %sWidth = %d;\n", p->name, p->width);
  printf("// White and black runs of each row, white first.\n");
  printf("inline const std::vector<std::vector<std::uint32_t>> %sRuns = {\n", p->name);
  for (int y = 0; y < p->height; ++y) {
    printf("    {");
    for (int i = 0; i < p->run_count[y]; ++i) printf("%s%d", i ? ", " : "", p->runs[y][i]);
    printf("},\n");
  }
  printf("};\n");
  for (size_t i = 0; i < sizeof kEncodings / sizeof kEncodings[0]; ++i) Encode(p, &kEncodings[i]);
}

int main(void) {
  static struct Picture coverage, shapes;
  MakeCodeCoverage(&coverage);
  MakeShapes(&shapes);
  printf("// Generated by ccitt_fixtures_gen.c with libtiff's fax encoder; do not edit.\n");
  printf("#pragma once\n\n#include <cstdint>\n#include <vector>\n\nnamespace nxpdf::pdf::fixtures {\n");
  printf("\n// The picture that rows of runs describe: 1 for black, rows from the top.\n");
  printf("inline std::vector<std::uint8_t> PaintRuns(const std::vector<std::vector<std::uint32_t>>& runs) {\n");
  printf("  std::vector<std::uint8_t> pixels;\n");
  printf("  for (const auto& row : runs) {\n");
  printf("    bool black = false;\n");
  printf("    for (std::uint32_t run : row) {\n");
  printf("      pixels.insert(pixels.end(), run, black ? 1 : 0);\n");
  printf("      black = !black;\n");
  printf("    }\n");
  printf("  }\n");
  printf("  return pixels;\n");
  printf("}\n");
  EmitPicture(&coverage);
  EmitPicture(&shapes);
  printf("\n}  // namespace nxpdf::pdf::fixtures\n");
  return 0;
}
