/* Built against an installed tree through pkg-config: converts one PDF with
 * the installed library, the way a user of the library would, and checks
 * that a Word package (a ZIP file) was written. */
#include <stdio.h>
#include <string.h>

#include <nxpdf.h>

int main(int argc, char** argv) {
  if (argc != 3) {
    fprintf(stderr, "usage: installed_convert input.pdf output.docx\n");
    return 2;
  }
  nxpdf_options_v1 options;
  nxpdf_options_init(&options);
  nxpdf_converter* converter = NULL;
  if (nxpdf_create(&options, &converter) != NXPDF_OK) {
    fprintf(stderr, "nxpdf_create failed\n");
    return 1;
  }
  nxpdf_status status = nxpdf_convert_file(converter, argv[1], argv[2]);
  char message[256] = "";
  nxpdf_get_last_error(converter, message, sizeof message);
  nxpdf_destroy(converter);
  printf("status %d: %s\n", (int)status, message);
  if (status != NXPDF_OK) return 1;
  FILE* out = fopen(argv[2], "rb");
  char magic[4] = {0};
  size_t got = out != NULL ? fread(magic, 1, sizeof magic, out) : 0;
  if (out != NULL) fclose(out);
  if (got != 4 || memcmp(magic, "PK\3\4", 4) != 0) {
    fprintf(stderr, "%s is not a ZIP package\n", argv[2]);
    return 1;
  }
  return 0;
}
