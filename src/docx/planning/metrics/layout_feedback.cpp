/*
 * Turns a line-based feedback text into an immutable WordLayoutFeedback and answers lookups in it
 * by source line or by font. ParseWordLayoutFeedback reads a versioned header, then four identity
 * lines in fixed order, and hands each later non-empty line to FeedbackReader, whose accepted
 * keywords depend on the version. The reader fills the feedback in place and adds its entries to
 * one running memory total; the first bad, duplicate or over-budget record ends the parse with no
 * partial result. FinalCheck then tests the rules between containers, which must wait for the last
 * record because records may come in any order.
 */
#include "docx/planning/metrics/layout_feedback.h"

#include <array>
#include <cmath>
#include <utility>

#include "docx/planning/metrics/feedback_text.h"

namespace nxpdf::docx {

namespace {

using feedback_text::HeapStringBytes;
using feedback_text::kNodeOverheadBytes;

// The version digit follows the tab directly and ends the line.
constexpr std::string_view kHeaderPrefix = "NXPDF-WORD-LAYOUT-FEEDBACK\t";
constexpr std::string_view kMemoryExceeded = "Word layout feedback exceeds the configured memory limit";
// Also the answer for an unknown keyword, or for one that the file's version does not accept.
constexpr std::string_view kInvalidLine = "Invalid/duplicate Word baseline observation";
constexpr std::string_view kInvalidControl = "Invalid cell paragraph control";
// Applies to each container that uses it separately, not to the number of lines in the file.
constexpr std::uint64_t kLineLimit = 100000;
// The widest record, cell_paragraph, has nine fields.
constexpr std::size_t kMaxFields = 9;

// The message is a view, so it must point at text that outlives the reader; the messages used here
// are string literals, copied only when the error result is made.
struct Failure {
  core::ErrorCode code = core::InvalidArgument;
  std::string_view message;
};

// Reads page, operation and scalar from fields 1 to 3. The caller must have checked the field
// count first, as the span is indexed without a test. Each read runs only if the one before it
// succeeded, so a present scalar implies a present page. Pages are written from 1 and stored from
// 0: page "3" becomes 2, and "0" is rejected before the subtraction could wrap.
std::optional<SourceLineKey> ReadKey(std::span<const std::string_view> f) {
  const auto page = feedback_text::ReadUnsigned(f[1], 1000000);
  const auto operation = page ? feedback_text::ReadUnsigned(f[2], UINT64_MAX) : std::nullopt;
  const auto scalar = operation ? feedback_text::ReadUnsigned(f[3], 10000000) : std::nullopt;
  if (!scalar || *page == 0) return std::nullopt;
  return SourceLineKey{*page - 1, *operation, *scalar};
}

// Both ends of the range are accepted.
std::optional<double> ReadBounded(std::string_view text, double minimum, double maximum) {
  const auto value = feedback_text::ReadDecimal(text);
  if (!value || *value < minimum || *value > maximum) return std::nullopt;
  return value;
}

// A step is either exactly 0, meaning no grid on that axis, or from 0.01 to 1. So "0" and "0.05"
// pass, while "0.005" fails.
std::optional<double> ReadGridStep(std::string_view text) {
  const auto value = ReadBounded(text, 0.0, 1.0);
  if (!value || (*value != 0.0 && *value < 0.01)) return std::nullopt;
  return value;
}

std::optional<bool> ReadFlag(std::string_view text) {
  const auto value = feedback_text::ReadInteger(text, 0, 1, true);
  if (!value) return std::nullopt;
  return *value == 1;
}

// Reads the records of one file into the feedback, counting what they hold.
class FeedbackReader {
 public:
  // `memory` is what the caller has already charged, so the entries are added on top of it and
  // compared with the same budget.
  FeedbackReader(WordLayoutFeedback& feedback, int version, std::uint64_t memory, std::uint64_t budget)
      : f_(feedback), version_(version), memory_(memory), budget_(budget) {}

  std::uint64_t memory() const { return memory_; }

  // Handles one record and returns null on success. After a failure the feedback may already hold
  // the offending entry, so the caller must drop it rather than go on.
  std::optional<Failure> Record(std::string_view line) {
    std::array<std::string_view, kMaxFields> fields;
    const std::size_t count = feedback_text::SplitFields(line, fields);
    // The span is capped at the array's size, but the handlers get the uncapped count, so a line
    // with too many fields fails their exact count test instead of being cut short.
    const std::span<const std::string_view> f(fields.data(), std::min(count, kMaxFields));
    // Versions 6 and 7 hold cell_paragraph records alone, so the version tests below concern
    // versions 1 to 5.
    if (version_ >= 6) return CellParagraph(f, count);
    const std::string_view keyword = count >= 1 ? f[0] : std::string_view();
    if (version_ == 5 && keyword == "cell_bounded_wrap") {
      return KeySet(f, count, f_.cell_wrapping_policies, "Invalid/duplicate cell wrapping policy",
                    "Too many cell wrapping policies");
    }
    // The keywords accumulate from here down: version 4 takes these as well as those of version 3,
    // and version 3 takes its own as well as "line".
    if (version_ >= 4) {
      if (keyword == "cell_line_box") return CellLineBox(f, count);
      if (keyword == "height") return Height(f, count);
      if (std::set<SourceLineKey>* set = PolicySet(keyword)) {
        return KeySet(f, count, *set, "Invalid/duplicate Word line box policy", "Too many Word line box policies");
      }
    }
    if (version_ >= 3) {
      if (keyword == "limit") return Limit(f, count);
      if (keyword == "grid") return Grid(f, count);
      if (keyword == "glyph") return Glyph(f, count);
    }
    if (keyword == "line") return Line(f, count);
    return Failure{core::InvalidArgument, kInvalidLine};
  }

 private:
  // Maps a bare policy keyword to the set that stores it. Null means the keyword is no policy, and
  // lets Record go on to the older keywords.
  std::set<SourceLineKey>* PolicySet(std::string_view keyword) {
    if (keyword == "line_box") return &f_.line_box_keys;
    if (keyword == "atomic_glyph") return &f_.atomic_glyph_keys;
    if (keyword == "target_origin") return &f_.target_origin_keys;
    if (keyword == "legacy_position") return &f_.legacy_position_keys;
    if (keyword == "lock_x") return &f_.lock_x_keys;
    return nullptr;
  }

  // Counts a stored entry of `bytes`; the first entry past the container's
  // limit, or past the memory budget, fails.
  std::optional<Failure> Stored(std::size_t size, std::uint64_t limit, std::string_view too_many,
                                std::uint64_t bytes) {
    // Called after the insertion, so `size` already counts the new entry: with a limit of 4096 the
    // 4096th grid passes and the 4097th fails.
    if (size > limit) return Failure{core::LimitExceeded, too_many};
    // One node's overhead is added here; a record that creates further nodes must include their
    // overhead in `bytes`.
    memory_ += kNodeOverheadBytes + bytes;
    if (memory_ > budget_) return Failure{core::LimitExceeded, kMemoryExceeded};
    return std::nullopt;
  }

  // Version 1 lines have six fields: keyword, three key fields, baseline and a final number. From
  // version 2 a horizontal value stands before the final number, which makes seven.
  std::optional<Failure> Line(std::span<const std::string_view> f, std::size_t count) {
    const Failure invalid{core::InvalidArgument, kInvalidLine};
    if (count != (version_ == 1 ? 6u : 7u)) return invalid;
    const auto key = ReadKey(f);
    const auto baseline = key ? ReadBounded(f[4], -4.0, 4.0) : std::nullopt;
    const auto horizontal = version_ >= 2 && baseline ? ReadBounded(f[5], -4.0, 4.0) : std::nullopt;
    // A missing horizontal value is an error only from version 2 on; in version 1 it is simply
    // absent.
    if (!baseline || (version_ >= 2 && !horizontal)) return invalid;
    // The final number must be from 2 to 10000000 but is only checked, not stored. Indexing from
    // the end finds it in both layouts.
    const auto last = feedback_text::ReadUnsigned(f[count - 1], 10000000);
    if (!last || *last < 2) return invalid;
    // The baseline map decides what is a duplicate, so it must be filled before the horizontal
    // one.
    if (!f_.baseline_observations.emplace(*key, *baseline).second) return invalid;
    std::uint64_t bytes = sizeof(std::pair<const SourceLineKey, double>);
    if (horizontal) {
      f_.horizontal_observations.insert_or_assign(*key, *horizontal);
      // The horizontal value is a second map node; the overhead of the baseline node is added by
      // Stored.
      bytes += kNodeOverheadBytes + sizeof(std::pair<const SourceLineKey, double>);
    }
    return Stored(f_.baseline_observations.size(), kLineLimit, "Too many Word baseline observations", bytes);
  }

  // A position holds one glyph observation: a second record for the same key fails even if it
  // names another font.
  std::optional<Failure> Glyph(std::span<const std::string_view> f, std::size_t count) {
    const Failure invalid{core::InvalidArgument, "Invalid/duplicate Word glyph observation"};
    if (count != 6) return invalid;
    const auto key = ReadKey(f);
    const auto offset = key && feedback_text::IsLowerHex64(f[4]) ? ReadBounded(f[5], -4.0, 4.0) : std::nullopt;
    if (!offset) return invalid;
    const auto [entry, added] = f_.glyph_observations.try_emplace(*key, GlyphObservation{std::string(f[4]), *offset});
    if (!added) return invalid;
    // The identity's heap bytes are measured on the stored string, since sizeof covers only the
    // string object itself.
    return Stored(f_.glyph_observations.size(), 1000000, "Too many Word glyph observations",
                  sizeof(*entry) + HeapStringBytes(entry->second.font_identity));
  }

  // Unlike the other records, a grid is keyed by font rather than by source line: identity, bold,
  // italic and size in half points, where the limit of 3168 is 1584 points.
  std::optional<Failure> Grid(std::span<const std::string_view> f, std::size_t count) {
    const Failure invalid{core::InvalidArgument, "Invalid/duplicate Word position grid"};
    if (count != 7 || !feedback_text::IsLowerHex64(f[1])) return invalid;
    const auto bold = ReadFlag(f[2]);
    const auto italic = bold ? ReadFlag(f[3]) : std::nullopt;
    const auto size = italic ? feedback_text::ReadInteger(f[4], 1, 3168, true) : std::nullopt;
    const auto horizontal = size ? ReadGridStep(f[5]) : std::nullopt;
    const auto vertical = horizontal ? ReadGridStep(f[6]) : std::nullopt;
    // One axis may be without a grid, but a record with both steps 0 would say nothing and is
    // rejected.
    if (!vertical || (*horizontal == 0.0 && *vertical == 0.0)) return invalid;
    const auto [entry, added] = f_.position_grids.try_emplace(
        WordGridKey{std::string(f[1]), *bold, *italic, static_cast<std::int32_t>(*size)},
        WordGridSteps{*horizontal, *vertical});
    if (!added) return invalid;
    return Stored(f_.position_grids.size(), 4096, "Too many Word position grids",
                  sizeof(*entry) + HeapStringBytes(entry->first.font_identity));
  }

  // Minimums run from -8 to 0 and maximums from 0 to 8, so a minimum can't exceed its maximum and
  // zero displacement lies within the limits. Fields "-0.5", "1", "0", "2" allow -0.5 to 1
  // horizontally and 0 to 2 for the baseline.
  std::optional<Failure> Limit(std::span<const std::string_view> f, std::size_t count) {
    const Failure invalid{core::InvalidArgument, "Invalid/duplicate Word line displacement limits"};
    if (count != 8) return invalid;
    const auto key = ReadKey(f);
    const auto h_min = key ? ReadBounded(f[4], -8.0, 0.0) : std::nullopt;
    const auto h_max = h_min ? ReadBounded(f[5], 0.0, 8.0) : std::nullopt;
    const auto b_min = h_max ? ReadBounded(f[6], -8.0, 0.0) : std::nullopt;
    const auto b_max = b_min ? ReadBounded(f[7], 0.0, 8.0) : std::nullopt;
    if (!b_max) return invalid;
    if (!f_.line_displacement_limits.try_emplace(*key, LineDisplacementLimits{*h_min, *h_max, *b_min, *b_max}).second) {
      return invalid;
    }
    return Stored(f_.line_displacement_limits.size(), kLineLimit, "Too many Word line displacement limits",
                  sizeof(std::pair<const SourceLineKey, LineDisplacementLimits>));
  }

  std::optional<Failure> Height(std::span<const std::string_view> f, std::size_t count) {
    const Failure invalid{core::InvalidArgument, "Invalid/duplicate Word line height control"};
    if (count != 5) return invalid;
    const auto key = ReadKey(f);
    // In twips, so at most 1584 points; zero is rejected.
    const auto twips = key ? feedback_text::ReadInteger(f[4], 1, 31680, true) : std::nullopt;
    if (!twips || !f_.line_height_controls.try_emplace(*key, static_cast<std::int32_t>(*twips)).second) return invalid;
    return Stored(f_.line_height_controls.size(), kLineLimit, "Too many Word line height controls",
                  sizeof(std::pair<const SourceLineKey, std::int32_t>));
  }

  std::optional<Failure> CellLineBox(std::span<const std::string_view> f, std::size_t count) {
    const Failure invalid{core::InvalidArgument, "Invalid/duplicate Word cell line box response"};
    if (count != 5) return invalid;
    const auto key = ReadKey(f);
    const auto response = key ? ReadBounded(f[4], 0.0, 4.0) : std::nullopt;
    if (!response || !f_.cell_line_box_responses.try_emplace(*key, *response).second) return invalid;
    return Stored(f_.cell_line_box_responses.size(), kLineLimit, "Too many Word cell line box responses",
                  sizeof(std::pair<const SourceLineKey, double>));
  }

  // Stores records whose presence is the whole message: a keyword and a key, four fields in all.
  // The caller supplies the set and the error texts, which lets the wrapping policy and the line
  // box policies share the code.
  std::optional<Failure> KeySet(std::span<const std::string_view> f, std::size_t count, std::set<SourceLineKey>& set,
                                std::string_view invalid, std::string_view too_many) {
    const auto key = count == 4 ? ReadKey(f) : std::nullopt;
    if (!key || !set.insert(*key).second) return Failure{core::InvalidArgument, invalid};
    return Stored(set.size(), kLineLimit, too_many, sizeof(SourceLineKey));
  }

  // Reads a paragraph's own key, the operation and scalar of its bundle root, the space before and
  // after, and a comma-separated list of target font identities. Whether the root exists can't be
  // told yet, as its record may come later; FinalCheck tests that.
  std::optional<Failure> CellParagraph(std::span<const std::string_view> f, std::size_t count) {
    const Failure invalid{core::InvalidArgument, kInvalidControl};
    if (count != 9 || f[0] != "cell_paragraph") return invalid;
    const auto key = ReadKey(f);
    const auto root_operation = key ? feedback_text::ReadUnsigned(f[4], UINT64_MAX) : std::nullopt;
    const auto root_scalar = root_operation ? feedback_text::ReadUnsigned(f[5], 10000000) : std::nullopt;
    const auto before = root_scalar ? feedback_text::ReadInteger(f[6], 0, 31680, true) : std::nullopt;
    const auto after = before ? feedback_text::ReadInteger(f[7], 0, 31680, true) : std::nullopt;
    if (!after) return invalid;
    CellParagraphControl control;
    control.bundle_root_scalar_begin = *root_scalar;
    control.bundle_root_operation = *root_operation;
    // The record gives no page for the root, so the paragraph's own page is used.
    control.page = key->page;
    control.space_before = static_cast<std::uint64_t>(*before);
    control.space_after = static_cast<std::uint64_t>(*after);
    // The record layout is the same in versions 6 and 7; this flag alone keeps them apart.
    control.fonts_bound = version_ == 7;
    std::uint64_t bytes = sizeof(std::pair<const SourceLineKey, CellParagraphControl>);
    std::string_view identities = f[8];
    while (true) {
      const std::size_t comma = identities.find(',');
      const std::string_view part = identities.substr(0, comma);
      // An empty part, from an empty field, a leading comma or two commas in a row, fails the
      // hexadecimal test. The size is tested before the insertion, so 64 identities pass and a
      // 65th fails.
      if (!feedback_text::IsLowerHex64(part) || control.target_font_identities.size() == 64 ||
          !control.target_font_identities.emplace(part).second) {
        return Failure{core::InvalidArgument, "Invalid/duplicate cell target font identity"};
      }
      // One set node per identity, plus the string's heap block: 64 digits and the terminator.
      bytes += kNodeOverheadBytes + sizeof(std::string) + 65;
      if (comma == std::string_view::npos) break;
      identities.remove_prefix(comma + 1);
      // Catches a trailing comma: after "A," nothing is left to read, although the comma promised
      // another identity.
      if (identities.empty()) return Failure{core::InvalidArgument, "Empty cell target font identity"};
    }
    if (!f_.cell_paragraph_controls.try_emplace(*key, std::move(control)).second) {
      return Failure{core::InvalidArgument, "Empty/duplicate cell paragraph domain"};
    }
    return Stored(f_.cell_paragraph_controls.size(), kLineLimit, "Too many cell paragraph controls", bytes);
  }

  WordLayoutFeedback& f_;
  int version_;
  std::uint64_t memory_;
  std::uint64_t budget_;
};

// Returns the message of the first broken rule, or null. The order of the tests decides which
// message a file with several faults gets.
std::optional<std::string_view> FinalCheck(const WordLayoutFeedback& f, int version) {
  if (version == 5 && f.cell_line_box_responses.empty()) return "Bounded cell feedback has no measured cell domain";
  if (!AllKeysIn(f.cell_wrapping_policies, f.cell_line_box_responses)) {
    return "Cell wrapping policy has no measured cell owner";
  }
  const bool policies = !f.line_box_keys.empty() || !f.atomic_glyph_keys.empty() || !f.target_origin_keys.empty() ||
                        !f.legacy_position_keys.empty() || !f.lock_x_keys.empty();
  // Cell line box responses may be accompanied only by wrapping policies. As version 5 also
  // requires at least one response, a valid version 5 file holds just these two kinds of record.
  if (!f.cell_line_box_responses.empty() &&
      (!f.baseline_observations.empty() || !f.glyph_observations.empty() || !f.position_grids.empty() ||
       !f.line_displacement_limits.empty() || policies || !f.line_height_controls.empty())) {
    return "Cell line box responses require a separate measured feedback domain";
  }
  // An accepted identity line stores 64 digits or "-", so an empty string here means that the text
  // ended before its fifth line.
  if (f.width_profile_identity.empty()) return "Empty Word layout feedback";
  // Grids, displacement limits, legacy positions, horizontal locks and target origins do not count
  // as content: a file with grids alone is reported as empty.
  if (f.baseline_observations.empty() && f.glyph_observations.empty() && f.line_box_keys.empty() &&
      f.atomic_glyph_keys.empty() && f.line_height_controls.empty() && f.cell_line_box_responses.empty() &&
      f.cell_paragraph_controls.empty()) {
    return "Empty Word layout feedback";
  }
  if (!AllKeysIn(f.line_displacement_limits, f.baseline_observations)) {
    return "Word line limits have no certified observation";
  }
  // These policies qualify a measurement, so each key needs one: legacy positions and horizontal
  // locks a baseline, target origins a glyph. Line box and atomic glyph keys may stand alone.
  if (!AllKeysIn(f.legacy_position_keys, f.baseline_observations)) return "Legacy position contract has no observation";
  if (!AllKeysIn(f.lock_x_keys, f.baseline_observations)) return "Horizontal lock has no observation";
  if (!AllKeysIn(f.target_origin_keys, f.glyph_observations)) return "Target origin policy has no glyph observation";
  for (const auto& [key, control] : f.cell_paragraph_controls) {
    const auto root = f.cell_paragraph_controls.find(control.BundleRoot());
    // The root must have a record and be its own root, which keeps bundles one level deep. If A
    // names B and B names itself, both pass; if B names C instead, A fails.
    if (root == f.cell_paragraph_controls.end() || root->second.BundleRoot() != root->first) {
      return "Cell paragraph has no self-owned bundle root";
    }
  }
  return std::nullopt;
}

}  // namespace

core::Result<std::shared_ptr<const WordLayoutFeedback>> ParseWordLayoutFeedback(std::span<const std::uint8_t> bytes,
                                                                                std::uint64_t memory_budget) {
  using Parsed = std::shared_ptr<const WordLayoutFeedback>;
  using core::MakeErrorResult;
  if (bytes.size() > kWordLayoutFeedbackMaxBytes) {
    return MakeErrorResult(core::LimitExceeded, "Word layout feedback exceeds 64 MiB");
  }
  auto feedback = std::make_shared<WordLayoutFeedback>();
  // The input text counts toward the budget too, so a large file can fail before a line is read.
  const std::uint64_t memory = bytes.size() + sizeof(WordLayoutFeedback);
  if (memory > memory_budget) return MakeErrorResult(core::LimitExceeded, std::string(kMemoryExceeded));

  static constexpr std::array<std::string_view, 4> kIdentityNames = {"source", "renderer", "baseline_document",
                                                                     "width_profile"};
  // Must stay in the order of kIdentityNames, as one index serves both arrays.
  std::array<std::string*, 4> identities = {&feedback->source_identity, &feedback->renderer_fingerprint,
                                            &feedback->baseline_document_identity,
                                            &feedback->width_profile_identity};
  const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  feedback_text::LineReader lines(text);
  std::string_view line;
  std::uint64_t n = 0;
  int version = 0;
  std::optional<FeedbackReader> reader;
  while (lines.Next(line)) {
    ++n;
    if (n == 1) {
      // The length is tested first, so back() has a character to read. The match is exact: a
      // second digit or a trailing space makes the header unsupported.
      if (line.size() != kHeaderPrefix.size() + 1 || !line.starts_with(kHeaderPrefix) || line.back() < '1' ||
          line.back() > '7') {
        return MakeErrorResult(core::InvalidArgument, "Unsupported Word layout feedback");
      }
      version = line.back() - '0';
      feedback->explicit_line_box_policies = version == 4 || version == 5;
      reader.emplace(*feedback, version, memory, memory_budget);
      continue;
    }
    if (n <= 5) {
      std::array<std::string_view, 2> fields;
      const std::size_t count = feedback_text::SplitFields(line, fields);
      const std::size_t i = n - 2;
      if (count != 2 || fields[0] != kIdentityNames[i] ||
          !(feedback_text::IsLowerHex64(fields[1]) || (n == 5 && fields[1] == "-"))) {
        return MakeErrorResult(core::InvalidArgument, "Incomplete Word layout feedback identity");
      }
      *identities[i] = std::string(fields[1]);
      continue;
    }
    if (line.empty()) continue;
    if (const auto failure = reader->Record(line)) {
      return MakeErrorResult(failure->code, std::string(failure->message));
    }
  }
  if (const auto message = FinalCheck(*feedback, version)) {
    return MakeErrorResult(core::InvalidArgument, std::string(*message));
  }
  feedback->memory_bytes = reader ? reader->memory() : memory;
  // Handing the feedback on as a pointer to const fixes its contents, so holders of the pointer
  // can share it without copying.
  return core::MakeValueResult(Parsed(std::move(feedback)));
}

// The file's bytes can be released on return, because the parsed feedback keeps numbers and its
// own strings, not views into the text. The budget is passed to both the read and the parse.
core::Result<std::shared_ptr<const WordLayoutFeedback>> LoadWordLayoutFeedback(std::string_view path,
                                                                               std::uint64_t memory_budget) {
  auto bytes = feedback_text::ReadFeedbackFile(path, "Word layout feedback", kWordLayoutFeedbackMaxBytes,
                                               "Word layout feedback exceeds 64 MiB", memory_budget);
  if (!bytes.has_value()) return core::PropagateError<std::shared_ptr<const WordLayoutFeedback>>(bytes);
  return ParseWordLayoutFeedback(bytes.value(), memory_budget);
}

std::optional<double> FindBaselineObservation(const WordLayoutFeedback& feedback, const SourceLineKey& key) {
  const auto found = feedback.baseline_observations.find(key);
  if (found == feedback.baseline_observations.end()) return std::nullopt;
  return found->second;
}

// Null for a version 1 file whatever the key, since its lines carry no horizontal value, even
// where a baseline is found.
std::optional<double> FindHorizontalObservation(const WordLayoutFeedback& feedback, const SourceLineKey& key) {
  const auto found = feedback.horizontal_observations.find(key);
  if (found == feedback.horizontal_observations.end()) return std::nullopt;
  return found->second;
}

// Returns minimum and maximum, in that order, for the axis chosen by `horizontal`.
std::optional<std::pair<double, double>> FindLineDisplacementLimits(const WordLayoutFeedback& feedback,
                                                                    const SourceLineKey& key, bool horizontal) {
  const auto found = feedback.line_displacement_limits.find(key);
  if (found == feedback.line_displacement_limits.end()) return std::nullopt;
  const LineDisplacementLimits& l = found->second;
  return horizontal ? std::pair(l.horizontal_minimum, l.horizontal_maximum)
                    : std::pair(l.baseline_minimum, l.baseline_maximum);
}

// The context's language and complex-script flag play no part in the match. A stored step of 0 is
// answered as null, so a caller can divide by the result.
std::optional<double> FindPositionGrid(const WordLayoutFeedback& feedback, const WordFontContext& context,
                                       bool horizontal) {
  const auto found =
      feedback.position_grids.find(WordGridKey{context.font_identity, context.bold, context.italic, context.size});
  if (found == feedback.position_grids.end()) return std::nullopt;
  const double step = horizontal ? found->second.horizontal : found->second.vertical;
  if (!(step > 0.0)) return std::nullopt;
  return step;
}

// The font must match as well as the key: an observation made with another font program is
// answered as null, just like a missing one.
std::optional<double> FindGlyphObservation(const WordLayoutFeedback& feedback, const SourceLineKey& key,
                                           std::string_view font_identity) {
  const auto found = feedback.glyph_observations.find(key);
  if (found == feedback.glyph_observations.end() || found->second.font_identity != font_identity) {
    return std::nullopt;
  }
  return found->second.offset;
}

std::optional<double> FindCellLineBoxResponse(const WordLayoutFeedback& feedback, const SourceLineKey& key) {
  const auto found = feedback.cell_line_box_responses.find(key);
  if (found == feedback.cell_line_box_responses.end()) return std::nullopt;
  return found->second;
}

// The pointer leads into the feedback's own map, so it is valid only while the feedback is alive.
const CellParagraphControl* FindCellParagraphControl(const WordLayoutFeedback& feedback, const SourceLineKey& key) {
  const auto found = feedback.cell_paragraph_controls.find(key);
  return found == feedback.cell_paragraph_controls.end() ? nullptr : &found->second;
}

}  // namespace nxpdf::docx
