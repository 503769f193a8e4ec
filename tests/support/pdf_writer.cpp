#include "pdf_writer.h"

#include <zlib.h>

#include <cstdio>
#include <stdexcept>

namespace nxpdf::test {
namespace {

std::string Decimal(std::uint64_t v) { return std::to_string(v); }

// Big-endian value in `width` bytes; high bytes that do not fit are dropped,
// so a test may write deliberately truncated fields.
void PutBigEndian(std::string& out, std::uint64_t value, int width) {
  for (int i = width - 1; i >= 0; --i) {
    out.push_back(static_cast<char>(i >= 8 ? 0 : (value >> (8 * i)) & 0xFF));
  }
}

std::string TableRow(std::uint64_t field, std::uint64_t gen, char kind) {
  char row[32];
  std::snprintf(row, sizeof row, "%010llu %05llu %c\r\n", static_cast<unsigned long long>(field),
                static_cast<unsigned long long>(gen), kind);
  return row;
}

// The consecutive runs of the keys of an ordered map, as (first, count).
template <typename Map>
std::vector<std::pair<std::uint32_t, std::uint32_t>> Runs(const Map& m) {
  std::vector<std::pair<std::uint32_t, std::uint32_t>> runs;
  for (const auto& [num, unused] : m) {
    (void)unused;
    if (!runs.empty() && runs.back().first + runs.back().second == num) {
      ++runs.back().second;
    } else {
      runs.emplace_back(num, 1);
    }
  }
  return runs;
}

}  // namespace

std::string FlateCompress(std::string_view data) {
  uLongf size = compressBound(static_cast<uLong>(data.size()));
  std::string out(size, '\0');
  if (compress2(reinterpret_cast<Bytef*>(out.data()), &size,
                reinterpret_cast<const Bytef*>(data.data()), static_cast<uLong>(data.size()),
                Z_BEST_SPEED) != Z_OK) {
    throw std::logic_error("zlib compress2 failed");
  }
  out.resize(size);
  return out;
}

std::vector<std::uint8_t> ToBytes(std::string_view text) {
  return std::vector<std::uint8_t>(text.begin(), text.end());
}

PdfWriter::PdfWriter(std::string header, std::string junk_before) {
  out_ = std::move(junk_before);
  out_ += header;
}

void PdfWriter::Object(std::uint32_t num, std::string_view body, std::uint16_t gen) {
  std::string text = Decimal(num) + " " + Decimal(gen) + " obj\n";
  text += body;
  text += "\nendobj\n";
  pending_.push_back({num, gen, std::move(text)});
  if (num > max_number_) max_number_ = num;
}

void PdfWriter::Stream(std::uint32_t num, std::string_view dict_entries, std::string_view data,
                       bool flate, std::uint16_t gen) {
  std::string payload = flate ? FlateCompress(data) : std::string(data);
  std::string body = "<< ";
  body += dict_entries;
  if (flate) body += " /Filter /FlateDecode";
  body += " /Length " + Decimal(payload.size()) + " >>\nstream\n";
  body += payload;
  body += "\nendstream";
  Object(num, body, gen);
}

void PdfWriter::Compressed(std::uint32_t num, std::string_view body, std::uint32_t container) {
  auto [it, inserted] = object_streams_.try_emplace(container);
  if (inserted) object_stream_order_.push_back(container);
  it->second.push_back({num, std::string(body)});
  if (num > max_number_) max_number_ = num;
  if (container > max_number_) max_number_ = container;
}

void PdfWriter::SetObjectStreamOptions(std::uint32_t container, ObjectStreamOptions options) {
  object_stream_options_[container] = std::move(options);
}

void PdfWriter::Raw(std::string_view bytes) { out_ += bytes; }

std::uint32_t PdfWriter::NextUnusedNumber() const { return max_number_ + 1; }

std::uint64_t PdfWriter::EndRevision(const SectionOptions& options) {
  std::map<std::uint32_t, Entry> entries;
  if (first_revision_) entries[0] = Entry{0, 0, 65535};

  // Object streams of this revision become ordinary stream objects.
  for (std::uint32_t container : object_stream_order_) {
    const auto& members = object_streams_.at(container);
    const ObjectStreamOptions opt = object_stream_options_.count(container)
                                        ? object_stream_options_.at(container)
                                        : ObjectStreamOptions{};
    std::string header;
    std::string bodies;
    for (std::size_t i = 0; i < members.size(); ++i) {
      header += Decimal(members[i].num) + " " + Decimal(bodies.size()) + " ";
      bodies += members[i].body;
      bodies += "\n";
      entries[members[i].num] = Entry{2, container, i};
    }
    if (opt.header_override) header = *opt.header_override;
    std::string dict = "/Type " + opt.type_override.value_or("/ObjStm");
    std::string n = opt.n_override.value_or(Decimal(members.size()));
    std::string first = opt.first_override.value_or(Decimal(header.size()));
    if (!n.empty()) dict += " /N " + n;
    if (!first.empty()) dict += " /First " + first;
    Stream(container, dict, header + bodies, opt.flate);
  }
  object_streams_.clear();
  object_stream_order_.clear();

  for (const Pending& p : pending_) {
    WriteObjectText(p.num, p.gen, p.text);
    entries[p.num] = Entry{1, object_offsets_[p.num], p.gen};
  }
  pending_.clear();

  auto trailer_common = [&](std::uint32_t size) {
    std::string t = "/Size " + Decimal(size);
    if (options.root) t += " /Root " + *options.root;
    if (options.prev_override || options.pad_prev || (!first_revision_ && options.write_prev)) {
      t += " /Prev ";
      if (options.prev_override) {
        t += *options.prev_override;
      } else if (options.pad_prev) {
        char digits[16];
        std::snprintf(digits, sizeof digits, "%010llu",
                      static_cast<unsigned long long>(first_revision_ ? 0 : section_offsets_.back()));
        t += digits;
      } else {
        t += Decimal(section_offsets_.back());
      }
    }
    if (!options.trailer_extra.empty()) t += " " + options.trailer_extra;
    return t;
  };
  // Records where the padded Prev digits of a dictionary written at `at` lie.
  auto note_prev = [&](std::uint64_t at, const std::string& text) {
    std::optional<std::uint64_t> pos;
    if (options.pad_prev && !options.prev_override) {
      std::size_t k = text.find("/Prev ");
      if (k != std::string::npos) pos = at + k + 6;
    }
    prev_positions_.push_back(pos);
  };

  // A cross-reference stream over `listed`, written as object `num`.
  auto write_xref_stream = [&](std::uint32_t num, std::map<std::uint32_t, Entry> listed,
                               bool as_trailer) {
    const XrefStreamOptions& so = options.stream;
    std::uint64_t offset = out_.size();
    listed[num] = Entry{1, offset, 0};
    if (num > max_number_) max_number_ = num;
    std::string rows;
    std::size_t row_width = 0;
    for (int w : so.widths) row_width += static_cast<std::size_t>(w < 0 ? 0 : w);
    std::string previous(row_width, '\0');
    for (const auto& [n, e] : listed) {
      (void)n;
      std::string row;
      PutBigEndian(row, static_cast<std::uint64_t>(e.type), so.widths[0]);
      PutBigEndian(row, e.field2, so.widths[1]);
      PutBigEndian(row, e.field3, so.widths[2]);
      if (so.png_up_predictor) {
        std::string encoded(1, '\x02');
        for (std::size_t i = 0; i < row.size(); ++i) {
          encoded.push_back(static_cast<char>(static_cast<unsigned char>(row[i]) -
                                              static_cast<unsigned char>(previous[i])));
        }
        previous = row;
        row = std::move(encoded);
      }
      rows += row;
    }
    rows += so.extra_data;
    std::string dict = "/Type " + so.type_override.value_or("/XRef");
    dict += " /W " + so.w_override.value_or("[" + Decimal(so.widths[0]) + " " +
                                            Decimal(so.widths[1]) + " " +
                                            Decimal(so.widths[2]) + "]");
    if (so.index_override) {
      dict += " /Index " + *so.index_override;
    } else if (so.write_index) {
      dict += " /Index [";
      for (auto [first, count] : Runs(listed)) dict += Decimal(first) + " " + Decimal(count) + " ";
      dict += "]";
    }
    if (as_trailer) {
      std::string common = trailer_common(max_number_ + 1);
      if (so.size_override) {
        common.replace(0, common.find(' ', 6), "/Size " + *so.size_override);
      }
      dict += " " + common;
    } else {
      dict += " /Size " + so.size_override.value_or(Decimal(max_number_ + 1));
    }
    if (so.png_up_predictor) {
      dict += " /DecodeParms << /Predictor 12 /Columns " + Decimal(row_width) + " >>";
    }
    std::string payload = so.flate ? FlateCompress(rows) : rows;
    if (so.flate) dict += " /Filter /FlateDecode";
    std::string text = Decimal(num) + " 0 obj\n<< " + dict + " /Length " +
                       Decimal(payload.size()) + " >>\nstream\n";
    if (as_trailer) note_prev(offset, text);
    text += payload;
    text += "\nendstream\nendobj\n";
    object_offsets_[num] = offset;
    out_ += text;
    return offset;
  };

  auto write_table = [&](const std::map<std::uint32_t, Entry>& listed,
                         std::optional<std::uint64_t> xrefstm) {
    std::map<std::uint32_t, std::string> rows;
    for (const auto& [n, e] : listed) {
      if (e.type == 1) {
        rows[n] = TableRow(e.field2, e.field3, 'n');
      } else if (e.type == 0) {
        rows[n] = TableRow(0, e.field3, 'f');
      } else {
        rows[n] = TableRow(0, 0, 'f');  // hybrid: the stream has the real entry
      }
    }
    for (const auto& [n, row] : options.table_rows) rows[n] = row + "\r\n";
    std::uint64_t offset = out_.size();
    std::string text = "xref\n";
    for (auto [first, count] : Runs(rows)) {
      text += Decimal(first) + " " + Decimal(count) + "\n";
      for (std::uint32_t i = 0; i < count; ++i) text += rows.at(first + i);
    }
    text += "trailer\n";
    std::string dict = "<< " + trailer_common(max_number_ + 1);
    if (options.xrefstm_override) {
      dict += " /XRefStm " + *options.xrefstm_override;
    } else if (xrefstm) {
      dict += " /XRefStm " + Decimal(*xrefstm);
    }
    dict += " >>\n";
    note_prev(offset + text.size(), dict);
    text += dict;
    out_ += text;
    return offset;
  };

  std::uint64_t section = out_.size();
  switch (options.kind) {
    case XrefKind::Table:
      for (const auto& [n, e] : entries) {
        if (e.type == 2) {
          throw std::logic_error("object " + Decimal(n) +
                                 " is compressed but the revision has a classic table only");
        }
      }
      section = write_table(entries, std::nullopt);
      break;
    case XrefKind::Stream: {
      std::uint32_t num = options.stream.object_number.value_or(NextUnusedNumber());
      section = write_xref_stream(num, entries, true);
      break;
    }
    case XrefKind::Hybrid: {
      std::map<std::uint32_t, Entry> compressed;
      for (const auto& [n, e] : entries) {
        if (e.type == 2) compressed[n] = e;
      }
      std::uint32_t num = options.stream.object_number.value_or(NextUnusedNumber());
      std::uint64_t stm = write_xref_stream(num, compressed, false);
      entries[num] = Entry{1, stm, 0};
      section = write_table(entries, stm);
      break;
    }
    case XrefKind::None:
      if (options.root || !options.trailer_extra.empty()) {
        std::string dict = "trailer\n<< " + trailer_common(max_number_ + 1) + " >>\n";
        note_prev(out_.size() + 8, dict.substr(8));
        out_ += dict;
      } else {
        prev_positions_.push_back(std::nullopt);
      }
      break;
  }

  if (options.write_startxref && (options.kind != XrefKind::None || options.startxref_override)) {
    out_ += "startxref\n" + options.startxref_override.value_or(Decimal(section)) + "\n";
  }
  if (options.write_eof) out_ += "%%EOF\n";
  section_offsets_.push_back(section);
  first_revision_ = false;
  return section;
}

void PdfWriter::WriteObjectText(std::uint32_t num, std::uint16_t, const std::string& text) {
  object_offsets_[num] = out_.size();
  out_ += text;
}

void PdfWriter::PatchPrev(std::size_t revision, std::uint64_t offset) {
  if (revision >= prev_positions_.size() || !prev_positions_[revision]) {
    throw std::logic_error("revision has no padded /Prev to patch");
  }
  char digits[16];
  std::snprintf(digits, sizeof digits, "%010llu", static_cast<unsigned long long>(offset));
  out_.replace(*prev_positions_[revision], 10, digits);
}

std::uint64_t PdfWriter::ObjectOffset(std::uint32_t num) const {
  auto it = object_offsets_.find(num);
  if (it == object_offsets_.end()) throw std::logic_error("object was not written to the file");
  return it->second;
}

std::uint64_t PdfWriter::SectionOffset(std::size_t revision) const {
  return section_offsets_.at(revision);
}

std::vector<std::uint8_t> PdfWriter::Bytes() const { return ToBytes(out_); }

std::vector<std::uint8_t> MakeSimplePdf(int page_count, XrefKind kind) {
  PdfWriter w;
  const bool compress_pages = kind == XrefKind::Stream || kind == XrefKind::Hybrid;
  const std::uint32_t first_page = 3;
  const std::uint32_t first_content = first_page + static_cast<std::uint32_t>(page_count);
  const std::uint32_t container = first_content + static_cast<std::uint32_t>(page_count);
  w.Object(1, "<< /Type /Catalog /Pages 2 0 R >>");
  std::string kids;
  for (int i = 0; i < page_count; ++i) kids += Decimal(first_page + i) + " 0 R ";
  w.Object(2, "<< /Type /Pages /Kids [" + kids + "] /Count " + Decimal(page_count) +
                  " /MediaBox [0 0 612 792] >>");
  for (int i = 0; i < page_count; ++i) {
    std::string page = "<< /Type /Page /Parent 2 0 R /Contents " +
                       Decimal(first_content + i) + " 0 R /Resources << >> >>";
    if (compress_pages) {
      w.Compressed(first_page + i, page, container);
    } else {
      w.Object(first_page + i, page);
    }
    w.Stream(first_content + i, "", "BT /F1 12 Tf 72 720 Td (Page " + Decimal(i + 1) + ") Tj ET",
             true);
  }
  SectionOptions options;
  options.kind = kind;
  w.EndRevision(options);
  return w.Bytes();
}

}  // namespace nxpdf::test
