/* Built against an installed tree through pkg-config: converts one PDF with
 * the installed library and checks how far the engine gets today. The Word
 * package writer is the one stage still missing, so the conversion must end
 * there, with its own status and message, after every earlier stage ran. */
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
  const char* expected = "DOCX package writing is not built yet";
  if (status != NXPDF_UNSUPPORTED || strcmp(message, expected) != 0) {
    fprintf(stderr, "expected status %d \"%s\"\n", (int)NXPDF_UNSUPPORTED, expected);
    return 1;
  }
  return 0;
}
