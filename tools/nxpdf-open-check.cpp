// Opens one PDF with the engine's reader and prints its page count, or the
// error code and message when it cannot be read. Used by
// scripts/smoke-open.sh to compare the reader with another one.
//
//   nxpdf-open-check [--password PW] file.pdf
//   prints "pages N outlines M metadata F" (exit 0; F is the number of
//   document properties found) or "error CODE MESSAGE" (exit 1)
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "pdf/document.h"
#include "pdf/document_metadata.h"

int main(int argc, char** argv) {
  std::string password;
  const char* path = nullptr;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--password") == 0 && i + 1 < argc) {
      password = argv[++i];
    } else {
      path = argv[i];
    }
  }
  if (path == nullptr) {
    std::fprintf(stderr, "usage: nxpdf-open-check [--password PW] file.pdf\n");
    return 2;
  }
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    std::printf("error 1 cannot read the file\n");
    return 1;
  }
  std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const auto* pw = reinterpret_cast<const std::uint8_t*>(password.data());
  auto document = nxpdf::pdf::OpenDocument(std::move(bytes), 512ull << 20, {pw, password.size()}, {}, {}, nullptr);
  if (!document) {
    std::printf("error %d %s\n", document.code(), document.message().c_str());
    return 1;
  }
  auto pages = document->ReadPages();
  if (!pages) {
    std::printf("error %d %s\n", pages.code(), pages.message().c_str());
    return 1;
  }
  const nxpdf::pdf::DocumentProperties p = nxpdf::pdf::ReadDocumentMetadata(*document);
  int fields = 0;
  for (const std::string* field : {&p.title, &p.creator, &p.subject, &p.keywords, &p.creator_tool, &p.producer,
                                   &p.creation_date, &p.modification_date, &p.metadata_date, &p.language, &p.rights,
                                   &p.document_id, &p.instance_id, &p.pdf_version, &p.trapped}) {
    fields += field->empty() ? 0 : 1;
  }
  std::printf("pages %zu outlines %zu metadata %d\n", pages->size(), document->outline_entries.size(), fields);
  return 0;
}
