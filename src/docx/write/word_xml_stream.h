// The text sink of every part writer and XML emitter of the Word package,
// carrying the writing context that emitters deep inside a body need (the
// story's Word plan, the embedded-font audit, the flowing-text flag) so it
// does not travel through every call.
#pragma once

#include <charconv>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "docx/write/xml_escape.h"

namespace nxpdf::layout {
struct Page;
}

namespace nxpdf::docx {

struct WordPlan;
struct WidthFitCandidate;
struct DocumentRelationshipIds;
struct EmbeddedFontAudit;

template <typename T>
concept CharacterLike = std::same_as<T, char> || std::same_as<T, signed char> || std::same_as<T, unsigned char> ||
                        std::same_as<T, bool> || std::same_as<T, wchar_t> || std::same_as<T, char8_t> ||
                        std::same_as<T, char16_t> || std::same_as<T, char32_t>;

// Text from the PDF, written as EscapeXmlText writes it but straight into
// the stream: `stream << XmlText{run.text}`.
struct XmlText {
  std::string_view text;
};

// A drawing's id (docPr and the names and object ids made from it), as the
// 32-bit number `id + offset` wraps to: `stream << DrawingIdText{id}`. A
// piece of a part written apart from its neighbours holds its ids from 0
// until the piece's first id is known (WordXmlPieceRecords).
struct DrawingIdText {
  std::uint32_t id = 0;
  std::uint32_t offset = 0;
};

// What a piece of a part records instead of writing or changing at once,
// because it depends on the pieces before it or changes the shared plan:
// the drawing ids in its text, the width fits it took and the source texts
// it emitted. The writer that joins the pieces in order settles them.
struct WordXmlPieceRecords {
  struct Id {
    std::size_t at = 0;       // where in the piece's text the digits go
    std::uint32_t value = 0;  // counted from the piece's first id
  };
  std::vector<Id> ids;
  std::vector<std::uint64_t> claimed_fits;     // width run ids, in the order taken
  std::vector<std::uint64_t> emitted_sources;  // source record ids, in order
};

// Takes the text of a large part a chunk at a time while it is written, so
// that the whole part is never held.
// What a sink of the main document part looks for in its text, found by
// the writer of a piece of whole elements beside writing it: whether it
// holds East Asian text, and, for a text that starts outside a source text
// box ([0]) or inside one ([1]), whether every character-width fit lies in
// a box and whether the text ends inside one.
struct WordXmlScan {
  bool east_asian = false;
  bool fits_in_boxes[2] = {true, true};
  bool ends_in_box[2] = {false, true};
};

class WordXmlSink {
 public:
  virtual ~WordXmlSink() = default;
  // Takes the text written since the last call. It leaves `text` empty, with
  // any capacity, for the stream to write on into (a buffer it is done with
  // serves again).
  virtual void Take(std::string& text) = 0;
  // The same for a text of whole elements whose findings come with it; a
  // sink that looks for nothing takes it as Take does.
  virtual void TakeScanned(std::string& text, const WordXmlScan&) { Take(text); }
};

// Appends text to one string. Numbers are always plain: integers in decimal
// with a leading "-" for negatives, never grouped, whatever locale the
// process has installed. Only text, characters and integers can be written:
// the XML holds no other kind of number, so a floating-point value reaching
// the stream is a fault caught when compiling. A plain string instead of an
// output string stream spares every part the stream's locale and state
// setup and every write the stream's checks. The owner sets the three
// members, writes the declaration and root element, and takes the text
// with str().
class WordXmlStream {
 public:
  WordXmlStream() = default;
  WordXmlStream(const WordXmlStream&) = delete;
  WordXmlStream& operator=(const WordXmlStream&) = delete;

  // Makes room for at least `bytes` of text in all, keeping what was
  // written. A part of megabytes otherwise grows by doubling, copying its
  // text and touching fresh memory at every step; room that is never
  // written costs address space only. Large room is asked for on huge
  // pages (AdviseHugePages).
  void Reserve(std::size_t bytes);

  // From now on the text goes to `sink` whenever `chunk_bytes` or more are
  // held, and at Flush: str() then holds only what was not handed over.
  void StreamTo(WordXmlSink& sink, std::size_t chunk_bytes);
  // Hands what is held to the sink, if there is one.
  void Flush();

  const std::string& str() const& { return text_; }
  std::string str() && { return std::move(text_); }

  WordXmlStream& operator<<(std::string_view text) {
    text_.append(text);
    return Written();
  }
  WordXmlStream& operator<<(const char* text) { return *this << std::string_view(text); }
  WordXmlStream& operator<<(const std::string& text) { return *this << std::string_view(text); }
  WordXmlStream& operator<<(XmlText text) {
    AppendEscapedXmlText(text_, text.text);
    return Written();
  }
  // A template, so that nothing converts to a character on its way in: an
  // unscoped enumeration would otherwise become one.
  template <std::same_as<char> Character>
  WordXmlStream& operator<<(Character c) {
    text_.push_back(c);
    return Written();
  }
  template <std::integral Integer>
    requires(!CharacterLike<Integer>)
  WordXmlStream& operator<<(Integer value) {
    char digits[24];
    const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
    text_.append(digits, end);
    return Written();
  }
  WordXmlStream& operator<<(DrawingIdText id) {
    const std::uint32_t value = id.id + id.offset;
    if (pieces_ == nullptr) return *this << value;
    pieces_->ids.push_back({text_.size(), value});
    return *this;
  }
  template <std::floating_point Floating>
  WordXmlStream& operator<<(Floating) = delete;
  // Byte-sized integers and flags are ambiguous between a character and a
  // number; the writer says which it means.
  template <CharacterLike Character>
    requires(!std::same_as<Character, char>)
  WordXmlStream& operator<<(Character) = delete;

  // Not owned; the story's plan records each emitted source-text run.
  WordPlan* plan = nullptr;
  // Not owned; answers whether a run's Word font covers complex scripts.
  const EmbeddedFontAudit* font_audit = nullptr;
  // The planned document holds flowing text: headings keep with the next
  // paragraph.
  bool flowing = false;
  // Not owned; the page whose blocks are being written, and, only while a
  // positioned box of that page is written, the relationships its runs'
  // links use: text in a box links as text in the body does.
  const layout::Page* link_page = nullptr;
  const DocumentRelationshipIds* link_relationships = nullptr;

  // From now on the stream writes a piece of a part: drawing ids, width fit
  // claims and emitted source texts go to `records` (ClaimWidthFit,
  // CountEmission) and the plan is only read. A piece never streams to a
  // sink: the offsets of its ids are offsets in str().
  void RecordPieceIn(WordXmlPieceRecords& records) { pieces_ = &records; }

  // The fit the plan solved for a width run, claimed once (a second claim
  // finds none and the plan counts the fault); null without a plan. In a
  // piece the claim is recorded and made when the pieces are joined.
  const WidthFitCandidate* ClaimWidthFit(std::uint64_t width_run_id);
  // Counts one emission of a source text for the plan's emission trace.
  void CountEmission(std::uint64_t source_record_id);

  // A broken plan met while writing. The emitter that meets it stops writing
  // its item; the owner returns the first message as the part's error and
  // uses none of the text. Messages are never empty.
  void Fail(std::string_view message) {
    if (failure_.empty()) failure_ = message;
  }
  bool failed() const { return !failure_.empty(); }
  const std::string& failure() const { return failure_; }

 private:
  WordXmlStream& Written() {
    if (text_.size() >= spill_at_) [[unlikely]]
      Flush();
    return *this;
  }

  std::string text_;
  std::string failure_;
  WordXmlSink* sink_ = nullptr;
  WordXmlPieceRecords* pieces_ = nullptr;
  std::size_t spill_at_ = std::numeric_limits<std::size_t>::max();
};

}  // namespace nxpdf::docx
