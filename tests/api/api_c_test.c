/* The public header compiled as C, its record layouts pinned, and every
 * exported function called through the shared library. */
#include <stddef.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "nxpdf.h"

/* Checked at compile time. Pointers take 8 bytes here (password at 32, progress at 40), so this
   builds only for a 64-bit target. A changed offset would break programs already compiled against
   the record. */
_Static_assert(sizeof(nxpdf_options_v1) == 56, "nxpdf_options_v1 is 56 bytes");
_Static_assert(offsetof(nxpdf_options_v1, struct_size) == 0, "struct_size");
_Static_assert(offsetof(nxpdf_options_v1, version) == 4, "version");
_Static_assert(offsetof(nxpdf_options_v1, first_page) == 8, "first_page");
_Static_assert(offsetof(nxpdf_options_v1, page_count) == 12, "page_count");
_Static_assert(offsetof(nxpdf_options_v1, memory_limit) == 16, "memory_limit");
_Static_assert(offsetof(nxpdf_options_v1, reserved_setting) == 24, "reserved_setting");
_Static_assert(offsetof(nxpdf_options_v1, threads) == 28, "threads");
_Static_assert(offsetof(nxpdf_options_v1, password) == 32, "password");
_Static_assert(offsetof(nxpdf_options_v1, progress) == 40, "progress");
_Static_assert(offsetof(nxpdf_options_v1, user_data) == 48, "user_data");

/* Fields shared with v1 keep their offsets, and the new ones start at 56, where v1 ends: 56 + 3 *
   8 = 80. */
_Static_assert(sizeof(nxpdf_options_v2) == 80, "nxpdf_options_v2 is 80 bytes");
_Static_assert(offsetof(nxpdf_options_v2, memory_limit) == 16, "v2 memory_limit");
_Static_assert(offsetof(nxpdf_options_v2, user_data) == 48, "v2 user_data");
_Static_assert(offsetof(nxpdf_options_v2, pkcs12_data) == 56, "pkcs12_data");
_Static_assert(offsetof(nxpdf_options_v2, pkcs12_size) == 64, "pkcs12_size");
_Static_assert(offsetof(nxpdf_options_v2, pkcs12_password) == 72, "pkcs12_password");

_Static_assert(sizeof(nxpdf_report) == 40, "nxpdf_report is 40 bytes");
_Static_assert(offsetof(nxpdf_report, pdf_pages) == 8, "pdf_pages");
_Static_assert(offsetof(nxpdf_report, converted_pages) == 12, "converted_pages");
_Static_assert(offsetof(nxpdf_report, warnings) == 16, "warnings");
_Static_assert(offsetof(nxpdf_report, reserved) == 20, "reserved");
_Static_assert(offsetof(nxpdf_report, input_bytes) == 24, "input_bytes");
_Static_assert(offsetof(nxpdf_report, docx_bytes) == 32, "docx_bytes");
_Static_assert(sizeof(nxpdf_status) == 4, "status is 32 bits");

/* CHECK counts a failure and goes on, so later checks still run; main turns a non-zero count into
   a failing exit code. */
static int failures = 0;
#define CHECK(cond)                                                  \
  do {                                                               \
    if (!(cond)) {                                                   \
      fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #cond); \
      ++failures;                                                    \
    }                                                                \
  } while (0)

/* One empty 200 by 200 page, with no cross-reference table or startxref, so the converter has to
   find the objects without them. */
static const char kPdf[] =
    "%PDF-1.4\n"
    "1 0 obj\n<< /Type /Catalog /Pages 2 0 R >>\nendobj\n"
    "2 0 obj\n<< /Type /Pages /Kids [3 0 R] /Count 1 >>\nendobj\n"
    "3 0 obj\n<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] >>\nendobj\n"
    "trailer\n<< /Root 1 0 R >>\n%%EOF\n";

/* Serves as source and sink at once: main passes the same object to both callbacks, which touch
   separate fields. */
struct Memory {
  const char* data;
  unsigned char out[1 << 16];
  size_t out_size;
};

static uint64_t ReadMemory(uint64_t offset, void* destination, uint64_t length, void* user) {
  const struct Memory* m = (const struct Memory*)user;
  memcpy(destination, m->data + offset, (size_t)length);
  return length;
}

static int WriteMemory(const void* data, uint64_t length, void* user) {
  struct Memory* m = (struct Memory*)user;
  /* A chunk that does not fit is refused whole with 0, and out_size stays where it was. */
  if (m->out_size + length > sizeof m->out) return 0;
  memcpy(m->out + m->out_size, data, (size_t)length);
  m->out_size += (size_t)length;
  return 1;
}

/* One bit for each stage reported. Its address is also the user_data that Progress expects back. */
static int stages_seen = 0;
static int Progress(int stage, uint32_t done, uint32_t total, void* user_data) {
  CHECK(user_data == &stages_seen);
  CHECK(stage >= NXPDF_STAGE_READING_INPUT && stage <= NXPDF_STAGE_FINISHED);
  CHECK(done <= total);
  stages_seen |= 1 << stage;
  return 1;
}

/* The package was written and the report counts it. */
static void CheckOutcome(nxpdf_converter* c, nxpdf_status status) {
  nxpdf_report report;
  memset(&report, 0, sizeof report);
  report.struct_size = sizeof report;
  report.version = 1;
  /* A marker value: the library must leave reserved as the caller set it. */
  report.reserved = 12345;
  CHECK(nxpdf_get_report(c, &report) == NXPDF_OK);
  CHECK(report.reserved == 12345);
  CHECK(status == NXPDF_OK);
  CHECK(report.pdf_pages == 1 && report.converted_pages == 1 && report.docx_bytes > 0);
  /* After a success the message must be empty. For c this also shows that the text flow error
     provoked in main has been cleared. */
  CHECK(nxpdf_get_last_error(c, NULL, 0) == 0);
}

int main(int argc, char** argv) {
  nxpdf_options_v1 v1;
  nxpdf_options_v2 v2;
  nxpdf_converter* c = NULL;
  nxpdf_converter* c2 = NULL;
  struct Memory memory;
  char buffer[64];
  nxpdf_status status;
  const char* out_path = argc > 1 ? argv[1] : "api_c_test.docx";

  nxpdf_options_init(&v1);
  CHECK(v1.struct_size == 56 && v1.version == 1 && v1.memory_limit == 536870912u && v1.threads == 1);
  v1.progress = Progress;
  v1.user_data = &stages_seen;
  CHECK(nxpdf_create(&v1, &c) == NXPDF_OK && c != NULL);

  nxpdf_options_v2_init(&v2);
  CHECK(v2.struct_size == 80 && v2.version == 2);
  v2.threads = 0;
  /* A non-null dummy, so that the check below proves a failed create sets the output to NULL. */
  c2 = (nxpdf_converter*)&v2;
  CHECK(nxpdf_create_v2(&v2, &c2) == NXPDF_INVALID_ARGUMENT && c2 == NULL);
  /* Same options but for the thread count, which pins the refusal above on threads = 0. */
  v2.threads = 2;
  CHECK(nxpdf_create_v2(&v2, &c2) == NXPDF_OK && c2 != NULL);

  CHECK(nxpdf_set_diagnostics_enabled(c, 1) == NXPDF_OK);
  CHECK(nxpdf_set_font_resources(c, "", "") == NXPDF_OK);
  CHECK(nxpdf_set_text_flow_mode(c, 0) == NXPDF_OK);
  CHECK(nxpdf_set_word_layout_feedback(c, "", "") == NXPDF_OK);
  CHECK(nxpdf_set_word_width_profile(c, "", "") == NXPDF_OK);
  /* Mode 0 was accepted above; 7 is refused and leaves the message read next. The returned length
     excludes the terminator. */
  CHECK(nxpdf_set_text_flow_mode(c, 7) == NXPDF_INVALID_ARGUMENT);
  CHECK(nxpdf_get_last_error(c, buffer, sizeof buffer) == strlen("Unknown text flow mode"));
  CHECK(strcmp(buffer, "Unknown text flow mode") == 0);

  memset(&memory, 0, sizeof memory);
  memory.data = kPdf;
  /* sizeof counts the string's closing NUL, which is not part of the PDF. */
  status = nxpdf_convert_stream(c, sizeof kPdf - 1, ReadMemory, &memory, WriteMemory, &memory);
  CheckOutcome(c, status);
  CHECK(stages_seen & (1 << NXPDF_STAGE_READING_INPUT));
  CHECK(stages_seen & (1 << NXPDF_STAGE_INTERPRETING_PAGES));
  /* An index far past the last warning yields 0. */
  CHECK(nxpdf_get_warning(c, 1000, buffer, sizeof buffer) == 0);
  (void)nxpdf_get_diagnostics(c, buffer, sizeof buffer);

  {
    FILE* f = fopen("api_c_test_input.pdf", "wb");
    CHECK(f != NULL);
    if (f != NULL) {
      fwrite(kPdf, 1, sizeof kPdf - 1, f);
      fclose(f);
    }
  }
  /* The second converter covers the file route, with the v2 record and two threads. */
  status = nxpdf_convert_file(c2, "api_c_test_input.pdf", out_path);
  CheckOutcome(c2, status);
  remove("api_c_test_input.pdf");
  remove(out_path);

  /* Cancelling is allowed with no conversion running, and both cancel and destroy accept NULL. */
  nxpdf_cancel(c);
  nxpdf_cancel(NULL);
  nxpdf_destroy(c);
  nxpdf_destroy(c2);
  nxpdf_destroy(NULL);

  if (failures != 0) {
    fprintf(stderr, "%d checks failed\n", failures);
    return EXIT_FAILURE;
  }
  return EXIT_SUCCESS;
}
