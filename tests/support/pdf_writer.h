// A small writer of PDF files for test fixtures. Objects are given as raw
// PDF text, so a test can write exactly the syntax it wants to exercise;
// the writer only does the bookkeeping: object offsets, classic
// cross-reference tables (one subsection per run of consecutive numbers),
// cross-reference streams with a chosen W array, object streams,
// incremental updates chained through Prev, and a few kinds of deliberate
// damage.
//
// Usage:
//   PdfWriter w;
//   w.Object(1, "<< /Type /Catalog /Pages 2 0 R >>");
//   w.Object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
//   w.Object(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] >>");
//   w.EndRevision();                 // classic table + trailer + startxref
//   w.Object(3, "<< ... changed ... >>");
//   w.EndRevision();                 // an incremental update with Prev
//   std::vector<std::uint8_t> pdf = w.Bytes();
//
// Misuse (a compressed object in a revision written with a classic table
// only, an object stream that holds nothing) throws std::logic_error, which
// GoogleTest reports as a test failure.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace nxpdf::test {

// zlib-wrapped deflate of the bytes (what /FlateDecode undoes).
std::string FlateCompress(std::string_view data);

// How a revision's cross-reference section is written.
enum class XrefKind {
  Table,   // classic "xref" table followed by "trailer"
  Stream,  // cross-reference stream; its dictionary is the trailer
  Hybrid,  // classic table whose trailer names a stream in /XRefStm; the
           // table lists compressed objects as free, the stream lists them
  None,    // no cross-reference section: only "trailer" and its dictionary
           // (when root or trailer_extra is set), and startxref only when
           // startxref_override is set (for repair fixtures)
};

struct XrefStreamOptions {
  std::array<int, 3> widths{1, 4, 2};  // the W array; values are truncated to fit
  bool write_index = true;             // /Index with one pair per run; else /Size only
  bool flate = true;                   // /Filter /FlateDecode
  bool png_up_predictor = false;       // /DecodeParms Predictor 12, Columns = sum of W
  std::optional<std::string> index_override;  // raw text of /Index, e.g. "[]"
  std::optional<std::string> w_override;      // raw text of /W, e.g. "5 0 R"
  std::optional<std::string> size_override;   // raw text of /Size
  std::optional<std::string> type_override;   // raw text of /Type, default /XRef
  std::optional<std::uint32_t> object_number; // default: the next unused number
  std::string extra_data;  // raw bytes appended after the real entries
};

struct SectionOptions {
  XrefKind kind = XrefKind::Table;
  XrefStreamOptions stream;
  std::optional<std::string> root = std::string("1 0 R");  // nullopt: no /Root
  std::string trailer_extra;               // raw entries, e.g. "/Info 9 0 R"
  bool write_prev = true;                  // link to the previous revision
  std::optional<std::string> prev_override;    // raw text of /Prev (any revision)
  // /Prev as ten digits, patchable later with PatchPrev (also in the first
  // revision, where it starts as 0).
  bool pad_prev = false;
  std::optional<std::string> xrefstm_override; // raw text of /XRefStm (hybrid)
  std::optional<std::string> startxref_override;  // raw text after "startxref"
  bool write_startxref = true;
  bool write_eof = true;
  // Entries a classic table writes in place of the real ones, keyed by
  // object number: the raw 18 characters before the line end, e.g.
  // "0000000000 65536 n". Numbers not present in the revision are added.
  std::map<std::uint32_t, std::string> table_rows;
};

struct ObjectStreamOptions {
  bool flate = true;
  std::optional<std::string> type_override;   // raw text of /Type, default /ObjStm
  std::optional<std::string> n_override;      // raw text of /N ("" leaves N out)
  std::optional<std::string> first_override;  // raw text of /First ("" leaves it out)
  std::optional<std::string> header_override; // raw header text ("num off ...")
};

class PdfWriter {
 public:
  // The header line; junk_before is written before it (offsets still count
  // from the first byte of the file).
  explicit PdfWriter(std::string header = "%PDF-1.7\n%\xE2\xE3\xCF\xD3\n",
                     std::string junk_before = "");

  // An indirect object "num gen obj\n<body>\nendobj\n" in the current revision.
  void Object(std::uint32_t num, std::string_view body, std::uint16_t gen = 0);
  // A stream object; the dictionary gets /Length (and /Filter when flate).
  // dict_entries are raw entries such as "/Type /XObject".
  void Stream(std::uint32_t num, std::string_view dict_entries, std::string_view data,
              bool flate = false, std::uint16_t gen = 0);
  // An object stored in object stream `container` (created on first use)
  // of the current revision; members keep the order of these calls.
  void Compressed(std::uint32_t num, std::string_view body, std::uint32_t container);
  void SetObjectStreamOptions(std::uint32_t container, ObjectStreamOptions options);
  // Bytes written as they are, at the current end of the file (between
  // objects, or after a finished revision). Not listed in any section.
  void Raw(std::string_view bytes);

  // Writes the pending objects of this revision, then its cross-reference
  // section and trailer, startxref and %%EOF. Returns the offset of the
  // section (of the stream for XrefKind::Stream, of the table otherwise);
  // for XrefKind::None, the offset where a section would have started.
  std::uint64_t EndRevision(const SectionOptions& options = {});

  // Overwrites the ten-digit /Prev written with pad_prev in revision
  // `revision` (0-based) by `offset`.
  void PatchPrev(std::size_t revision, std::uint64_t offset);

  // Offsets after writing: the latest definition of an object (in-file
  // objects only), a revision's section, and the size written so far.
  std::uint64_t ObjectOffset(std::uint32_t num) const;
  std::uint64_t SectionOffset(std::size_t revision) const;
  std::uint64_t Size() const { return out_.size(); }

  const std::string& Text() const { return out_; }
  std::vector<std::uint8_t> Bytes() const;

 private:
  struct Pending {
    std::uint32_t num = 0;
    std::uint16_t gen = 0;
    std::string text;  // the whole "n g obj ... endobj\n"
  };
  struct Member {
    std::uint32_t num = 0;
    std::string body;
  };
  struct Entry {
    int type = 1;  // 0 free, 1 in file, 2 compressed
    std::uint64_t field2 = 0;
    std::uint64_t field3 = 0;
  };

  void WriteObjectText(std::uint32_t num, std::uint16_t gen, const std::string& text);
  std::uint32_t NextUnusedNumber() const;

  std::string out_;
  std::vector<Pending> pending_;
  std::map<std::uint32_t, std::vector<Member>> object_streams_;  // container -> members
  std::vector<std::uint32_t> object_stream_order_;
  std::map<std::uint32_t, ObjectStreamOptions> object_stream_options_;
  std::map<std::uint32_t, std::uint64_t> object_offsets_;  // latest, whole file
  std::uint32_t max_number_ = 0;
  std::vector<std::uint64_t> section_offsets_;
  std::vector<std::optional<std::uint64_t>> prev_positions_;  // where the padded Prev digits are
  bool first_revision_ = true;
};

// A complete classic file: catalog 1, page tree 2, pages 3.. each with a
// MediaBox and a small content stream. `kind` chooses the section kind.
std::vector<std::uint8_t> MakeSimplePdf(int page_count, XrefKind kind = XrefKind::Table);

// std::string to the byte vector the engine takes.
std::vector<std::uint8_t> ToBytes(std::string_view text);

}  // namespace nxpdf::test
