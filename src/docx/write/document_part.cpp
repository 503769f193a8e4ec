#include "docx/write/document_part.h"

#include <algorithm>
#include <charconv>
#include <condition_variable>
#include <deque>
#include <exception>
#include <iterator>
#include <mutex>
#include <new>
#include <optional>
#include <thread>
#include <utility>

#include <zlib.h>

#include "base/digest.h"
#include "base/memory_budget.h"
#include "docx/compile/page_parallel.h"
#include "docx/write/bookmarks.h"
#include "docx/write/content_types.h"
#include "docx/write/package_pictures.h"
#include "docx/write/section_properties.h"
#include "docx/write/story_blocks.h"
#include "docx/write/styles.h"

namespace nxpdf::docx {

namespace {
constexpr std::uint32_t kFirstBodyDrawingId = 1;

// Chunks queued for the packing thread at most: the writer waits rather
// than hold more of the part.
constexpr std::size_t kQueuedChunks = 4;

std::span<const std::uint8_t> AsBytes(std::string_view text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// Follows the source text boxes around every character-width fit of a text
// that comes in chunks: a tag cut by a chunk's end is decided once enough
// of the next chunk is there.
class FitTextScan {
 public:
  void Feed(std::string_view text) {
    if (!carry_.empty()) {
      const std::size_t boundary = carry_.size();
      carry_.append(text.substr(0, std::min(text.size(), kLongest - 1)));
      const std::size_t open = Scan(carry_, boundary, false);
      if (open != std::string_view::npos) {
        // Too little came to decide: the chunk is all in the carry.
        carry_.erase(0, open);
        return;
      }
      carry_.clear();
    }
    const std::size_t open = Scan(text, text.size(), false);
    if (open != std::string_view::npos) carry_.assign(text.substr(open));
  }
  // Decides what the last chunk left open.
  void End() {
    Scan(carry_, carry_.size(), true);
    carry_.clear();
  }
  // Follows a text of whole elements from what a scan of it found. What the
  // chunk before it left open ends with that chunk's last element, so it is
  // decided as it stands.
  void Skip(const WordXmlScan& scan) {
    End();
    ok_ = ok_ && scan.fits_in_boxes[inside_];
    inside_ = scan.ends_in_box[inside_];
  }
  // What Skip takes, for a text of whole elements, from either start.
  static void ScanWhole(std::string_view text, WordXmlScan& scan) {
    for (const bool inside : {false, true}) {
      FitTextScan fits;
      fits.inside_ = inside;
      fits.Scan(text, text.size(), true);
      scan.fits_in_boxes[inside] = fits.ok_;
      scan.ends_in_box[inside] = fits.inside_;
    }
  }
  bool ok() const { return ok_; }

 private:
  static constexpr std::string_view kFit = "<w:fitText";
  static constexpr std::string_view kOpen = "<wps:txbx>";
  static constexpr std::string_view kClose = "</wps:txbx>";
  static constexpr std::size_t kLongest = kClose.size();

  // Follows the tags that start before `end`; the first that cannot be
  // decided yet (fewer than kLongest bytes after it, unless `last`) is
  // returned, and npos when there is none.
  std::size_t Scan(std::string_view text, std::size_t end, bool last) {
    for (std::size_t at = text.find('<'); at < end; at = text.find('<', at + 1)) {
      if (!last && text.size() - at < kLongest) return at;
      const std::string_view tag = text.substr(at);
      if (tag.starts_with(kOpen)) {
        inside_ = true;
      } else if (tag.starts_with(kClose)) {
        inside_ = false;
      } else if (tag.starts_with(kFit) && !inside_) {
        ok_ = false;
      }
    }
    return std::string_view::npos;
  }

  std::string carry_;
  bool inside_ = false;
  bool ok_ = true;
};

// HasEastAsianText over a text that comes in chunks. Every position is
// tried (the scan skips only continuation bytes, which never start a
// scalar), so a scalar cut by a chunk's end is found in the last two bytes
// before it joined with the first two after.
class EastAsianScan {
 public:
  // `found` is what HasEastAsianText(text) gives, when it is known.
  void Feed(std::string_view text, std::optional<bool> found = std::nullopt) {
    if (found_ || text.empty()) return;
    std::string joined = tail_;
    joined.append(text.substr(0, std::min<std::size_t>(text.size(), 2)));
    found_ = HasEastAsianText(joined) || (found ? *found : HasEastAsianText(text));
    if (text.size() >= 2) {
      tail_.assign(text.substr(text.size() - 2));
    } else {
      tail_ = joined.substr(joined.size() > 2 ? joined.size() - 2 : 0);
    }
  }
  bool found() const { return found_; }

 private:
  std::string tail_;
  bool found_ = false;
};

std::string LowerHex(std::span<const std::uint8_t> bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string text;
  text.reserve(bytes.size() * 2);
  for (const std::uint8_t byte : bytes) {
    text.push_back(kDigits[byte >> 4]);
    text.push_back(kDigits[byte & 0x0F]);
  }
  return text;
}

}  // namespace

struct DocumentPartPacker::State {
  EntryPacker packer;
  std::optional<pdf::DigestStream> digest;
  FitTextScan fits;
  EastAsianScan east_asian;
  // What packing met (on the packing thread when it has one) and what
  // reading the text met (on the thread that hands it over).
  core::Result<void> status = core::MakeValueResult();
  core::Result<void> read_status = core::MakeValueResult();
  bool finished = false;

  // With a thread of its own.
  const core::ConversionGuard* guard = nullptr;
  std::mutex mutex;
  std::condition_variable queued;
  std::condition_variable taken;
  struct Chunk {
    std::string text;
    std::uint32_t crc32 = 0;
  };
  std::deque<Chunk> chunks;
  std::vector<std::string> spare;  // emptied chunks, for the writer to write on into
  bool end = false;
  std::thread worker;

  // Everything but the deflate, on the thread that hands the text over: its
  // CRC-32 (joined to the entry's with crc32_combine), the digest and the
  // scans. The packing thread is left only the deflate, which is the one
  // step of the part that cannot be split.
  std::uint32_t Read(std::string_view text, const std::optional<WordXmlScan>& scan) {
    const auto crc = static_cast<std::uint32_t>(crc32_z(0, reinterpret_cast<const Bytef*>(text.data()), text.size()));
    if (!read_status.has_value()) return crc;
    try {
      if (digest) digest->Update(AsBytes(text));
      if (scan) {
        fits.Skip(*scan);
        east_asian.Feed(text, scan->east_asian);
      } else {
        fits.Feed(text);
        east_asian.Feed(text);
      }
    } catch (const std::bad_alloc&) {
      read_status = core::MakeErrorResult(core::LimitExceeded, core::kConversionMemoryLimitMessage);
    }
    return crc;
  }

  void Pack(std::string_view text, std::uint32_t crc) {
    if (!status.has_value()) return;
    try {
      status = packer.Write(AsBytes(text), crc);
    } catch (const std::bad_alloc&) {
      status = core::MakeErrorResult(core::LimitExceeded, core::kConversionMemoryLimitMessage);
    }
  }

  void Work() {
    const core::ConversionScope scope(guard);
    std::unique_lock<std::mutex> lock(mutex);
    for (;;) {
      queued.wait(lock, [this] { return end || !chunks.empty(); });
      if (chunks.empty()) return;
      Chunk chunk = std::move(chunks.front());
      chunks.pop_front();
      lock.unlock();
      Pack(chunk.text, chunk.crc32);
      chunk.text.clear();
      lock.lock();
      if (spare.size() < 2) spare.push_back(std::move(chunk.text));
      taken.notify_one();
    }
  }

  void Stop() {
    if (!worker.joinable()) return;
    {
      std::lock_guard<std::mutex> lock(mutex);
      end = true;
    }
    queued.notify_one();
    worker.join();
  }
};

DocumentPartPacker::DocumentPartPacker(bool digest, bool own_thread) : state_(std::make_unique<State>()) {
  State& s = *state_;
  s.guard = core::CurrentConversionGuard();
  s.packer.Begin(s.guard != nullptr ? s.guard->budget() : nullptr);
  if (digest) s.digest.emplace(pdf::DigestSha256);
  if (own_thread) s.worker = std::thread([&s] { s.Work(); });
}

DocumentPartPacker::~DocumentPartPacker() { state_->Stop(); }

void DocumentPartPacker::Take(std::string& text) { Queue(text, std::nullopt); }

void DocumentPartPacker::TakeScanned(std::string& text, const WordXmlScan& scan) { Queue(text, scan); }

void DocumentPartPacker::Queue(std::string& text, const std::optional<WordXmlScan>& scan) {
  State& s = *state_;
  const std::uint32_t crc = s.Read(text, scan);
  if (!s.worker.joinable()) {
    s.Pack(text, crc);
    text.clear();
    return;
  }
  {
    std::unique_lock<std::mutex> lock(s.mutex);
    s.taken.wait(lock, [&s] { return s.chunks.size() < kQueuedChunks; });
    s.chunks.push_back({std::move(text), crc});
    text = {};
    if (!s.spare.empty()) {
      text = std::move(s.spare.back());
      s.spare.pop_back();
    }
  }
  s.queued.notify_one();
}

core::Result<PackedDocumentPart> DocumentPartPacker::Finish() {
  State& s = *state_;
  s.Stop();
  if (s.finished) return core::MakeErrorResult(core::Internal, "The document part was already packed");
  s.finished = true;
  if (!s.status.has_value()) return core::PropagateError<PackedDocumentPart>(s.status);
  if (!s.read_status.has_value()) return core::PropagateError<PackedDocumentPart>(s.read_status);
  PackedDocumentPart part;
  s.fits.End();
  part.fits_in_text_boxes = s.fits.ok();
  part.east_asian_text = s.east_asian.found();
  if (s.digest) {
    auto digest = s.digest->Finish();
    if (!digest.has_value()) return core::PropagateError<PackedDocumentPart>(digest);
    part.sha256 = LowerHex(*digest);
  }
  auto entry = s.packer.Finish();
  if (!entry.has_value()) return core::PropagateError<PackedDocumentPart>(entry);
  part.entry = std::move(entry).value();
  return core::MakeValueResult(std::move(part));
}

WordXmlScan ScanWholeElements(std::string_view text) {
  WordXmlScan scan;
  scan.east_asian = HasEastAsianText(text);
  FitTextScan::ScanWhole(text, scan);
  return scan;
}

DocumentPartCounts CountDocumentPartItems(const Document& document) {
  DocumentPartCounts counts;
  ForEachPlacedTextRun(document, [&counts](const layout::TextRun&) { ++counts.runs; });
  for (const layout::Page& page : document.pages) {
    for (const layout::Paragraph& paragraph : page.paragraphs) counts.runs += paragraph.label_runs.size();
    for (const layout::LayoutTable& table : page.tables) counts.cells += table.cells.size();
    counts.drawings += page.shapes.size() + page.images.size();
  }
  counts.pages = document.pages.size();
  return counts;
}

std::size_t EstimateDocumentPartBytes(const DocumentPartCounts& counts) {
  // A run's properties and text take about 0.5 to 1.9 KB, a drawing about
  // 1.3 KB. Erring high costs only address space; erring low costs one
  // doubling.
  constexpr std::size_t kRunBytes = 2048;
  constexpr std::size_t kDrawingBytes = 1536;
  constexpr std::size_t kCellBytes = 256;
  constexpr std::size_t kPageBytes = 4096;
  constexpr std::size_t kFixedBytes = 4096;
  constexpr std::size_t kLargest = std::size_t{256} << 20;
  // Each count is clamped first so that no product can wrap.
  const auto part = [](std::size_t count, std::size_t bytes) { return std::min(count, kLargest / bytes) * bytes; };
  const std::size_t total = kFixedBytes + part(counts.runs, kRunBytes) + part(counts.drawings, kDrawingBytes) +
                            part(counts.cells, kCellBytes) + part(counts.pages, kPageBytes);
  return std::min(total, kLargest);
}

core::Result<std::string> WriteDocumentPart(const Document& document, bool fonts, const NumberingPlan& numbering,
                                            WordPlan& plan, const EmbeddedFontAudit& font_audit,
                                            const CompiledBodyStory& story,
                                            std::span<const PageMarginContent> margin_content,
                                            std::vector<PageWarning>* warnings) {
  // The same ids as "word/_rels/document.xml.rels".
  const DocumentRelationshipIds relationships =
      AssignDocumentRelationshipIds(document, fonts, !numbering.definitions.empty(),
                                    MarginStoryHasText(document.header_story),
                                    MarginStoryHasText(document.footer_story), margin_content);
  return WriteDocumentPart(document, relationships, HasFlowingText(document), numbering, plan, font_audit, story,
                           margin_content, warnings);
}

namespace {

// Blocks written as one piece: enough that handing a piece over costs
// little beside writing it, few enough that its text stays small.
constexpr std::size_t kPieceBlocks = 32;
// Pieces a worker may write ahead of the one being handed over: bounds the
// text held while the sink is behind.
constexpr std::size_t kPiecesAheadPerWorker = 4;

struct DocumentPiece {
  std::string text;
  std::optional<WordXmlScan> scan;  // when the text is whole elements
  WordXmlPieceRecords records;
  std::vector<PageWarning> warnings;
  std::uint32_t drawing_ids = 0;  // ids taken
  std::string failure;
  std::exception_ptr thrown;
  bool done = false;
};

// Hands a piece's text to `sink` with its drawing ids, counted from
// `first_id`, written in; `joined` is room for that text.
void HandOverPiece(DocumentPiece& piece, std::uint32_t first_id, WordXmlSink& sink, std::string& joined) {
  // The ids are ASCII digits inside attribute values: the findings of the
  // text hold with them.
  const auto hand = [&piece, &sink](std::string& text) {
    if (piece.scan) {
      sink.TakeScanned(text, *piece.scan);
    } else {
      sink.Take(text);
    }
  };
  if (piece.records.ids.empty()) {
    hand(piece.text);
    return;
  }
  joined.clear();
  joined.reserve(piece.text.size() + piece.records.ids.size() * 10);
  std::size_t from = 0;
  char digits[16];
  for (const WordXmlPieceRecords::Id& id : piece.records.ids) {
    joined.append(piece.text, from, id.at - from);
    const std::uint32_t value = first_id + id.value;  // wraps as the one-thread count does
    joined.append(digits, std::to_chars(digits, digits + sizeof digits, value).ptr);
    from = id.at;
  }
  joined.append(piece.text, from);
  hand(joined);
}

void WriteDocumentOpening(WordXmlStream& stream) {
  stream << "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?><w:document " << kStoryPartNamespaces
         << "<w:body>";
}

// Blocks [begin, end) of the story onto one stream, each after the one
// before: the ids and stacking carry on in `drawing_id` and `z_order`.
core::Result<void> WriteBlocksInOrder(WordXmlStream& stream, const Document& document,
                                      const DocumentRelationshipIds& relationships, const NumberingPlan& numbering,
                                      const CompiledBodyStory& story, std::span<const PageMarginContent> margin_content,
                                      const BookmarkPlacement& bookmarks, std::size_t begin, std::size_t end,
                                      std::uint32_t& drawing_id, std::uint32_t& z_order,
                                      std::vector<PageWarning>* warnings) {
  const SectionContext section{stream, document, margin_content, relationships.margin_parts, relationships.header,
                               relationships.footer, relationships.even_header};
  end = std::min({end, story.blocks.size(), story.layout.blocks.size()});
  for (std::size_t i = begin; i < end; ++i) {
    core::PollConversion();  // a cancel or the memory limit is answered within a block
    const StoryBlockEmitter emitter{stream,   section,    document,  bookmarks, story.blocks[i], relationships,
                                    drawing_id, z_order, numbering, warnings};
    WriteStoryBlock(emitter, story.layout.blocks[i]);
    if (stream.failed()) return core::MakeErrorResult(core::Internal, stream.failure());
  }
  return core::MakeValueResult();
}

// Writes the body's blocks in pieces of kPieceBlocks on up to `threads`
// workers and hands them to `sink` in order. Whichever worker finishes the
// piece next in line hands it and every finished piece after it over, so
// the sink is fed by one thread at a time, in story order.
core::Result<void> WriteBlocksInPieces(const Document& document, const DocumentRelationshipIds& relationships,
                                       bool flowing, const NumberingPlan& numbering, WordPlan& plan,
                                       const EmbeddedFontAudit& font_audit, const CompiledBodyStory& story,
                                       std::span<const PageMarginContent> margin_content,
                                       const BookmarkPlacement& bookmarks, WordXmlSink& sink,
                                       std::vector<PageWarning>* warnings, std::uint32_t threads) {
  const std::size_t blocks = story.blocks.size();
  const std::size_t count = (blocks + kPieceBlocks - 1) / kPieceBlocks;
  // What each piece takes over from the blocks before it.
  std::vector<StoryBlockCarry> starts(count);
  StoryBlockCarry at{nullptr, kFirstRelativeHeight};
  for (std::size_t i = 0; i < blocks; ++i) {
    if (i % kPieceBlocks == 0) starts[i / kPieceBlocks] = at;
    CarryOverStoryBlock(document, story.layout.blocks[i], at);
  }
  const std::size_t window = std::min<std::size_t>(count, std::size_t{threads} * kPiecesAheadPerWorker);
  std::vector<DocumentPiece> slots(window);
  std::mutex mutex;
  std::condition_variable room;
  std::size_t handed = 0;  // pieces handed over
  bool joining = false;    // a worker is handing pieces over
  bool stop = false;       // a piece failed: nothing after it is written
  std::size_t stopped_at = count;
  std::exception_ptr hand_over_thrown;
  std::uint32_t drawing_id = kFirstBodyDrawingId;
  std::string joined;

  // Settles a finished piece: the plan's claims and counts, the warnings,
  // the text. False once the piece failed.
  const auto settle = [&](DocumentPiece& piece) {
    if (piece.thrown || !piece.failure.empty()) return false;
    for (const std::uint64_t run : piece.records.claimed_fits) ClaimPlannedWidthFit(plan, run);
    for (const std::uint64_t source : piece.records.emitted_sources) CountSourceTextEmission(plan, source);
    if (warnings != nullptr) {
      warnings->insert(warnings->end(), std::make_move_iterator(piece.warnings.begin()),
                       std::make_move_iterator(piece.warnings.end()));
    }
    HandOverPiece(piece, drawing_id, sink, joined);
    drawing_id += piece.drawing_ids;
    return true;
  };
  const auto write = [&](std::size_t index) {
    {
      std::unique_lock<std::mutex> lock(mutex);
      room.wait(lock, [&] { return stop || index < handed + window; });
      if (stop) return;
    }
    DocumentPiece& piece = slots[index % window];
    WordXmlStream stream;
    stream.plan = &plan;
    stream.font_audit = &font_audit;
    stream.flowing = flowing;
    stream.RecordPieceIn(piece.records);
    stream.link_page = starts[index].link_page;
    const SectionContext section{stream, document, margin_content, relationships.margin_parts, relationships.header,
                                 relationships.footer, relationships.even_header};
    std::uint32_t local_id = 0;
    std::uint32_t z_order = starts[index].z_order;
    try {
      for (std::size_t i = index * kPieceBlocks; i < std::min(blocks, (index + 1) * kPieceBlocks); ++i) {
        core::PollConversion();  // a cancel or the memory limit is answered within a block
        const StoryBlockEmitter emitter{stream,   section,  document,  bookmarks, story.blocks[i],
                                        relationships, local_id, z_order, numbering,
                                        warnings != nullptr ? &piece.warnings : nullptr};
        WriteStoryBlock(emitter, story.layout.blocks[i]);
        if (stream.failed()) {
          piece.failure = stream.failure();
          break;
        }
      }
      piece.text = std::move(stream).str();
      // What the packer looks for, found here beside the other pieces.
      if (!piece.text.empty() && piece.text.front() == '<' && piece.text.back() == '>') {
        piece.scan = ScanWholeElements(piece.text);
      }
    } catch (...) {
      piece.thrown = std::current_exception();
    }
    piece.drawing_ids = local_id;
    std::unique_lock<std::mutex> lock(mutex);
    piece.done = true;
    if (joining) return;
    joining = true;
    while (!stop && handed < count && slots[handed % window].done) {
      DocumentPiece& next = slots[handed % window];
      lock.unlock();
      bool settled = false;
      try {
        settled = settle(next);
      } catch (...) {
        hand_over_thrown = std::current_exception();
      }
      lock.lock();
      if (!settled) {
        stop = true;
        stopped_at = handed;
        break;
      }
      next = DocumentPiece{};
      ++handed;
      room.notify_all();
    }
    joining = false;
    if (stop) room.notify_all();
  };
  ForEachPageInParallel(count, threads, write);
  if (stopped_at < count) {
    if (hand_over_thrown) std::rethrow_exception(hand_over_thrown);
    DocumentPiece& failed = slots[stopped_at % window];
    if (failed.thrown) std::rethrow_exception(failed.thrown);
    return core::MakeErrorResult(core::Internal, failed.failure);
  }
  return core::MakeValueResult();
}

// The part's text into `stream`, set up by the caller.
core::Result<void> WriteDocumentXml(WordXmlStream& stream, const Document& document,
                                    const DocumentRelationshipIds& relationships, bool flowing,
                                    const NumberingPlan& numbering, WordPlan& plan,
                                    const EmbeddedFontAudit& font_audit, const CompiledBodyStory& story,
                                    std::span<const PageMarginContent> margin_content,
                                    std::vector<PageWarning>* warnings, WordXmlSink* sink = nullptr,
                                    std::uint32_t threads = 1) {
  stream.plan = &plan;
  stream.font_audit = &font_audit;
  stream.flowing = flowing;
  WriteDocumentOpening(stream);
  std::uint32_t drawing_id = kFirstBodyDrawingId;
  std::uint32_t z_order = kFirstRelativeHeight;
  const BookmarkPlacement bookmarks = PlaceBookmarksOnLines(document);
  if (!IsWordPlanSealed(plan) || story.layout.blocks.size() != story.blocks.size()) {
    return core::MakeErrorResult(core::Internal, kUnsealedDocumentPlanError);
  }
  if (sink != nullptr && threads > 1 && story.blocks.size() > kPieceBlocks) {
    stream.Flush();
    auto written = WriteBlocksInPieces(document, relationships, flowing, numbering, plan, font_audit, story,
                                       margin_content, bookmarks, *sink, warnings, threads);
    if (!written.has_value()) return written;
    stream << "</w:body></w:document>";
    return core::MakeValueResult();
  }
  auto written = WriteBlocksInOrder(stream, document, relationships, numbering, story, margin_content, bookmarks,
                                    0, story.blocks.size(), drawing_id, z_order, warnings);
  if (!written.has_value()) return written;
  stream << "</w:body></w:document>";
  return core::MakeValueResult();
}

}  // namespace

struct IncrementalDocumentPart::State {
  State(const Document& document, const DocumentRelationshipIds& relationships)
      : document(document), relationships(relationships), bookmarks(PlaceBookmarksOnLines(document)) {}
  const Document& document;
  const DocumentRelationshipIds& relationships;
  const BookmarkPlacement bookmarks;
  WordXmlStream stream;
  std::uint32_t drawing_id = kFirstBodyDrawingId;
  std::uint32_t z_order = kFirstRelativeHeight;
  std::size_t next = 0;  // the first block not written yet
  bool closed = false;
};

IncrementalDocumentPart::IncrementalDocumentPart(const Document& document,
                                                 const DocumentRelationshipIds& relationships, bool flowing,
                                                 WordXmlSink& sink)
    : state_(std::make_unique<State>(document, relationships)) {
  state_->stream.StreamTo(sink, kDocumentPartChunkBytes);
  state_->stream.flowing = flowing;
  WriteDocumentOpening(state_->stream);
}

IncrementalDocumentPart::~IncrementalDocumentPart() = default;

core::Result<void> IncrementalDocumentPart::Blocks(const NumberingPlan& numbering, WordPlan& plan,
                                                   const EmbeddedFontAudit& font_audit, const CompiledBodyStory& story,
                                                   std::span<const PageMarginContent> margin_content,
                                                   std::size_t begin, std::size_t end,
                                                   std::vector<PageWarning>* warnings) {
  State& s = *state_;
  // A fit is read only once its group is solved: a plan with a fault leaves
  // later groups unsolved, and the story then fails where it is sealed.
  if (s.closed || begin != s.next || end < begin || end > story.blocks.size() ||
      story.layout.blocks.size() != story.blocks.size() || plan.solved_groups != plan.groups.size()) {
    return core::MakeErrorResult(core::Internal, kUnsealedDocumentPlanError);
  }
  s.stream.plan = &plan;
  s.stream.font_audit = &font_audit;
  auto written = WriteBlocksInOrder(s.stream, s.document, s.relationships, numbering, story, margin_content,
                                    s.bookmarks, begin, end, s.drawing_id, s.z_order, warnings);
  if (!written.has_value()) return written;
  s.next = end;
  return core::MakeValueResult();
}

core::Result<void> IncrementalDocumentPart::Finish(const WordPlan& plan, std::size_t blocks) {
  State& s = *state_;
  if (s.closed || s.next != blocks || !IsWordPlanSealed(plan)) {
    return core::MakeErrorResult(core::Internal, kUnsealedDocumentPlanError);
  }
  s.closed = true;
  s.stream << "</w:body></w:document>";
  s.stream.Flush();
  return core::MakeValueResult();
}

core::Result<std::string> WriteDocumentPart(const Document& document, const DocumentRelationshipIds& relationships,
                                            bool flowing, const NumberingPlan& numbering, WordPlan& plan,
                                            const EmbeddedFontAudit& font_audit, const CompiledBodyStory& story,
                                            std::span<const PageMarginContent> margin_content,
                                            std::vector<PageWarning>* warnings) {
  WordXmlStream stream;
  stream.Reserve(EstimateDocumentPartBytes(CountDocumentPartItems(document)));
  auto written = WriteDocumentXml(stream, document, relationships, flowing, numbering, plan, font_audit, story,
                                  margin_content, warnings);
  if (!written.has_value()) return core::PropagateError<std::string>(written);
  return core::MakeValueResult(std::move(stream).str());
}

core::Result<void> WriteDocumentPart(const Document& document, const DocumentRelationshipIds& relationships,
                                     bool flowing, const NumberingPlan& numbering, WordPlan& plan,
                                     const EmbeddedFontAudit& font_audit, const CompiledBodyStory& story,
                                     std::span<const PageMarginContent> margin_content, WordXmlSink& sink,
                                     std::vector<PageWarning>* warnings, std::uint32_t threads) {
  WordXmlStream stream;
  stream.StreamTo(sink, kDocumentPartChunkBytes);
  auto written = WriteDocumentXml(stream, document, relationships, flowing, numbering, plan, font_audit, story,
                                  margin_content, warnings, &sink, threads);
  if (!written.has_value()) return written;
  stream.Flush();
  return written;
}

}  // namespace nxpdf::docx
