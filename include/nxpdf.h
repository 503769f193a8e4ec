/* Public interface of the nxpdfconv engine: PDF in, Word (.docx) out.
 *
 * Every text crossing this interface is UTF-8 and NUL-terminated, owned by
 * the caller; texts come back by copy into caller buffers. No exception
 * leaves these functions. A handle may be used from one thread at a time,
 * except nxpdf_cancel and the getters, which any thread may call while a
 * conversion runs. */
#ifndef NXPDF_H
#define NXPDF_H

#include <stddef.h>
#include <stdint.h>

#if defined(_WIN32)
#define NXPDF_API __declspec(dllexport)
#elif defined(__GNUC__)
#define NXPDF_API __attribute__((visibility("default")))
#else
#define NXPDF_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* Status of every call that reports success or failure. */
typedef int32_t nxpdf_status;
enum {
  NXPDF_OK = 0,
  NXPDF_INVALID_ARGUMENT = 1,
  NXPDF_IO_ERROR = 2,
  NXPDF_MALFORMED_PDF = 3,
  NXPDF_INCORRECT_PASSWORD = 4,
  NXPDF_UNSUPPORTED = 5,
  NXPDF_LIMIT_EXCEEDED = 6,
  NXPDF_CANCELLED = 7,
  NXPDF_INTERNAL_ERROR = 8,
  NXPDF_DECRYPTION_FAILED = 9
};

/* Stages passed to the progress callback, in the order they occur. */
enum {
  NXPDF_STAGE_READING_INPUT = 0,      /* bytes read / input size (scaled to 32 bits) */
  NXPDF_STAGE_OPENING_DOCUMENT = 1,   /* 0/1 before opening, 1/1 once the pages are read */
  NXPDF_STAGE_INTERPRETING_PAGES = 2, /* pages finished / pages selected */
  NXPDF_STAGE_WRITING_DOCX = 3,       /* 0/2 compiling, 1/2 writing the parts and the ZIP */
  NXPDF_STAGE_FINISHED = 4            /* 1/1 */
};

typedef struct nxpdf_converter nxpdf_converter;

/* Called on the thread of the convert call. Non-zero goes on, 0 cancels. */
typedef int (*nxpdf_progress_fn)(int stage, uint32_t done, uint32_t total, void* user_data);
/* Places `length` bytes of the input at `offset` into `destination`; returns
 * the number of bytes placed. Anything but `length` fails the conversion. */
typedef uint64_t (*nxpdf_read_fn)(uint64_t offset, void* destination, uint64_t length, void* user);
/* Accepts one chunk of the package: non-zero accepts, 0 rejects. */
typedef int (*nxpdf_write_fn)(const void* data, uint64_t length, void* user);

/* 56 bytes. Initialise with nxpdf_options_init, then change what you need. */
typedef struct nxpdf_options_v1 {
  uint32_t struct_size;       /* at least 56 */
  uint32_t version;           /* 1 */
  uint32_t first_page;        /* 0-based first PDF page to convert */
  uint32_t page_count;        /* pages to convert; 0 converts to the last page */
  uint64_t memory_limit;      /* bytes, at least 1 MiB; default 512 MiB */
  uint32_t reserved_setting;  /* 72..600, default 200; not used */
  uint32_t threads;           /* page workers, 1..; above 64 counts as 64 */
  const char* password;       /* PDF password or NULL */
  nxpdf_progress_fn progress; /* optional */
  void* user_data;            /* passed back to progress */
} nxpdf_options_v1;

/* 80 bytes: nxpdf_options_v1 plus a PKCS#12 credential for PDFs encrypted
 * to a certificate. */
typedef struct nxpdf_options_v2 {
  uint32_t struct_size; /* at least 80 */
  uint32_t version;     /* 2 */
  uint32_t first_page;
  uint32_t page_count;
  uint64_t memory_limit;
  uint32_t reserved_setting;
  uint32_t threads;
  const char* password;
  nxpdf_progress_fn progress;
  void* user_data;
  const void* pkcs12_data;     /* DER PKCS#12 or NULL */
  uint64_t pkcs12_size;        /* 0 exactly when pkcs12_data is NULL; at most 16 MiB */
  const char* pkcs12_password; /* ignored without a credential */
} nxpdf_options_v2;

/* 40 bytes. The caller sets struct_size (at least 40) and version (1). */
typedef struct nxpdf_report {
  uint32_t struct_size;
  uint32_t version;
  uint32_t pdf_pages;       /* pages in the PDF */
  uint32_t converted_pages; /* pages selected and converted */
  uint32_t warnings;        /* number of warnings */
  uint32_t reserved;        /* never written */
  uint64_t input_bytes;     /* size of the PDF input */
  uint64_t docx_bytes;      /* size of the .docx package */
} nxpdf_report;

NXPDF_API void nxpdf_options_init(nxpdf_options_v1* options);
NXPDF_API void nxpdf_options_v2_init(nxpdf_options_v2* options);

/* A NULL options pointer uses the defaults. On failure *out is NULL. */
NXPDF_API nxpdf_status nxpdf_create(const nxpdf_options_v1* options, nxpdf_converter** out);
NXPDF_API nxpdf_status nxpdf_create_v2(const nxpdf_options_v2* options, nxpdf_converter** out);
/* Releases the handle and wipes the secrets it holds. NULL is ignored. No
 * other call on the handle may be in progress. */
NXPDF_API void nxpdf_destroy(nxpdf_converter* converter);
/* Asks the running conversion to stop; safe from any thread and from a
 * signal handler (one atomic store). NULL is ignored. */
NXPDF_API void nxpdf_cancel(nxpdf_converter* converter);

/* The output replaces the target whole, or leaves it untouched on failure. */
NXPDF_API nxpdf_status nxpdf_convert_file(nxpdf_converter* converter, const char* input_path,
                                          const char* output_path);
NXPDF_API nxpdf_status nxpdf_convert_stream(nxpdf_converter* converter, uint64_t input_size,
                                            nxpdf_read_fn read, void* read_user,
                                            nxpdf_write_fn write, void* write_user);

/* Getters copy at most size - 1 bytes and a NUL when buffer is not NULL and
 * size is not 0, and return the full length without the NUL: call once
 * with NULL to learn the length, then with length + 1 bytes. */
NXPDF_API size_t nxpdf_get_last_error(nxpdf_converter* converter, char* buffer, size_t size);
NXPDF_API size_t nxpdf_get_warning(nxpdf_converter* converter, uint32_t index, char* buffer,
                                   size_t size);
NXPDF_API size_t nxpdf_get_diagnostics(nxpdf_converter* converter, char* buffer, size_t size);
NXPDF_API nxpdf_status nxpdf_get_report(nxpdf_converter* converter, nxpdf_report* report);

/* Setters apply to later conversions; they fail on a converter that is busy. */
NXPDF_API nxpdf_status nxpdf_set_diagnostics_enabled(nxpdf_converter* converter, uint32_t enabled);
NXPDF_API nxpdf_status nxpdf_set_font_resources(nxpdf_converter* converter, const char* font_folder,
                                                const char* font_pack_folder);
/* 0 keeps the source layout, 1 reflows text. */
NXPDF_API nxpdf_status nxpdf_set_text_flow_mode(nxpdf_converter* converter, int mode);
/* A non-empty path needs a renderer fingerprint of 64 lower-case hexadecimal
 * digits; an empty path with an empty fingerprint clears the setting. */
NXPDF_API nxpdf_status nxpdf_set_word_layout_feedback(nxpdf_converter* converter,
                                                      const char* feedback_path,
                                                      const char* renderer_fingerprint);
NXPDF_API nxpdf_status nxpdf_set_word_width_profile(nxpdf_converter* converter,
                                                    const char* profile_path,
                                                    const char* renderer_fingerprint);

#ifdef __cplusplus
}
#endif

#endif /* NXPDF_H */
