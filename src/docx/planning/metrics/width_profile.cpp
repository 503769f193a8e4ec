/*
 * Turns the text of a width profile into ordered maps and answers how wide a text is at each scale
 * and spacing measured for its font context. Parsing stores one record per line, charges its
 * memory as it goes, and releases the profile as a pointer to const once each context's settings
 * are sorted and unique. Lookups walk the text scalar by scalar, sum the stored advances and drop
 * a setting at which some scalar has none. Records measured between neighbours are keyed by hashes
 * of the neighbours' font properties, so the hashes in the input must match those computed here.
 */
#include "docx/planning/metrics/width_profile.h"

#include <algorithm>
#include <array>
#include <tuple>
#include <utility>

#include "base/unicode.h"
#include "docx/planning/metrics/feedback_text.h"
#include "fonts/sha256.h"

namespace nxpdf::docx {

using feedback_text::HeapStringBytes;
using feedback_text::kNodeOverheadBytes;

// Compares member by member, the first difference deciding. A member left out here would make two
// different contexts count as the same map key and merge their samples.
bool CompareWordFontContextKeys(const WordFontContextKey& a, const WordFontContextKey& b) {
  return std::tie(a.font_identity, a.bold, a.italic, a.size, a.language, a.complex_script) <
         std::tie(b.font_identity, b.bold, b.italic, b.size, b.language, b.complex_script);
}

bool WordFontContextKeyOrder::operator()(const WordFontContextKey& a, const WordFontContextKey& b) const {
  return CompareWordFontContextKeys(a, b);
}

// The context decides first and the scalar only within equal contexts, so all samples of one
// context lie next to each other in the map.
bool WordWidthSampleKeyOrder::operator()(const WordWidthSampleKey& a, const WordWidthSampleKey& b) const {
  if (CompareWordFontContextKeys(a.context, b.context)) return true;
  if (CompareWordFontContextKeys(b.context, a.context)) return false;
  return a.scalar < b.scalar;
}

// Extends the sample order by both neighbours, so one character can hold a separate entry for each
// pair of neighbours it was measured between.
bool WordWidthContextSampleKeyOrder::operator()(const WordWidthContextSampleKey& a,
                                                const WordWidthContextSampleKey& b) const {
  const WordWidthSampleKeyOrder sample_order;
  if (sample_order(a.sample, b.sample)) return true;
  if (sample_order(b.sample, a.sample)) return false;
  return std::tie(a.left_identity, a.left_scalar, a.right_identity, a.right_scalar) <
         std::tie(b.left_identity, b.left_scalar, b.right_identity, b.right_scalar);
}

namespace {

constexpr std::string_view kHeaderVersion1 = "NXPDF-WORD-WIDTH-PROFILE\t1";
constexpr std::string_view kHeaderVersion2 = "NXPDF-WORD-WIDTH-PROFILE\t2";
constexpr const char* kMemoryExceeded = "Word width profile exceeds the configured memory limit";

std::optional<std::int32_t> ReadScalar(std::string_view text) {
  const auto value = feedback_text::ReadInteger(text, 32, 1114111, false);
  // Surrogate code points lie inside the numeric range but are not Unicode scalars: 55296 (0xD800)
  // is refused, 57344 (0xE000) is accepted.
  if (!value || (*value >= 0xD800 && *value <= 0xDFFF)) return std::nullopt;
  return static_cast<std::int32_t>(*value);
}

std::optional<bool> ReadFlag(std::string_view text) {
  const auto value = feedback_text::ReadInteger(text, 0, 1, true);
  if (!value) return std::nullopt;
  return *value == 1;
}

bool ReadLanguage(std::string_view text, std::string& language) {
  if (text.empty() || text.size() > 64) return false;
  if (!std::all_of(text.begin(), text.end(), [](char c) { return c >= 0x20 && c <= 0x7E; })) return false;
  // A lone "-" stands for no language and is stored as an empty string, since an empty field is
  // refused above. Lookups must therefore pass an empty language, not "-", to match such a record.
  language = text == "-" ? std::string() : std::string(text);
  return true;
}

struct SampleLine {
  WordWidthSampleKey key;
  WordWidthSetting setting;
  double advance = 0.0;
};

// Fields 2 to 11, in field order.
std::optional<SampleLine> ReadSampleFields(std::span<const std::string_view> f) {
  SampleLine line;
  if (!feedback_text::IsLowerHex64(f[1])) return std::nullopt;
  const auto bold = ReadFlag(f[2]);
  const auto italic = ReadFlag(f[3]);
  if (!bold || !italic) return std::nullopt;
  const auto size = feedback_text::ReadInteger(f[4], 1, 800, true);
  // Each read from here to the advance runs only if the one before succeeded, so the single test
  // of `advance` covers size, scale, spacing and scalar, and the dereferences further down are
  // valid.
  const auto scale = size ? feedback_text::ReadInteger(f[5], 1, 600, true) : std::nullopt;
  const auto spacing = scale ? feedback_text::ReadInteger(f[6], -31680, 31680, true) : std::nullopt;
  const auto scalar = spacing ? ReadScalar(f[7]) : std::nullopt;
  const auto advance = scalar ? feedback_text::ReadDecimal(f[8]) : std::nullopt;
  if (!advance || *advance < 0.0 || *advance > 4000.0) return std::nullopt;
  if (!ReadLanguage(f[9], line.key.context.language)) return std::nullopt;
  const auto complex = ReadFlag(f[10]);
  if (!complex) return std::nullopt;
  line.key.context.font_identity = std::string(f[1]);
  line.key.context.bold = *bold;
  line.key.context.italic = *italic;
  line.key.context.size = static_cast<std::int32_t>(*size);
  line.key.context.complex_script = *complex;
  line.key.scalar = *scalar;
  line.setting = {static_cast<std::int32_t>(*scale), static_cast<std::int32_t>(*spacing)};
  line.advance = *advance;
  return line;
}

// Counts only what the two strings hold on the heap. The string objects themselves are part of the
// entry, which callers add with sizeof.
std::uint64_t ContextBytes(const WordFontContext& context) {
  return HeapStringBytes(context.font_identity) + HeapStringBytes(context.language);
}

// Strict UTF-8 to scalars; none for a malformed text.
std::optional<std::vector<std::int32_t>> DecodeStrictUtf8(std::string_view text) {
  const std::span bytes(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
  std::vector<std::int32_t> scalars;
  // A scalar takes at least one byte, so the byte count is an upper bound and the vector never
  // regrows.
  scalars.reserve(text.size());
  for (std::size_t i = 0; i < bytes.size();) {
    const core::Utf8Sequence sequence = core::ReadUtf8Sequence(bytes, i);
    if (!sequence.scalar) return std::nullopt;
    scalars.push_back(static_cast<std::int32_t>(*sequence.scalar));
    i += sequence.length;
  }
  return scalars;
}

// Intersects the settings of all scalars while summing their advances. If "A" has 5.4 at (90, 0)
// and 6.0 at (100, 0), and "B" has only 5.5 at (100, 0), the result for "AB" is the single entry
// (100, 0) with 11.5. The scalar in `key` is overwritten on each step; its context must be set by
// the caller.
std::vector<WordWidthProfileAdvance> SampleAdvances(const WordWidthProfile& profile, WordWidthSampleKey& key,
                                                    std::span<const std::int32_t> scalars) {
  if (scalars.empty()) return {};
  std::vector<WordWidthProfileAdvance> running;
  for (std::size_t i = 0; i < scalars.size(); ++i) {
    key.scalar = scalars[i];
    const auto found = profile.samples.find(key);
    if (found == profile.samples.end()) return {};
    const WordWidthAdvances& advances = found->second;
    if (i == 0) {
      running.reserve(advances.size());
      // The map iterates in ascending order of setting, which is the order
      // KeepSharedProfileSettings needs for its single forward walk.
      for (const auto& [setting, advance] : advances) running.push_back({setting.scale, setting.spacing, advance});
    } else {
      KeepSharedProfileSettings(
          running, advances, [](const auto& entry) -> const WordWidthSetting& { return entry.first; },
          [](const auto& entry) { return entry.second; });
    }
    if (running.empty()) return {};
  }
  return running;
}

}  // namespace

core::Result<std::shared_ptr<const WordWidthProfile>> ParseWordWidthProfile(std::span<const std::uint8_t> bytes,
                                                                             std::uint64_t memory_budget) {
  using Parsed = std::shared_ptr<const WordWidthProfile>;
  using core::MakeErrorResult;
  // Checked before hashing, so oversized input costs no digest work.
  if (bytes.size() > kWordWidthProfileMaxBytes) {
    return MakeErrorResult(core::LimitExceeded, "Word width profile exceeds 32 MiB");
  }
  auto profile = std::make_shared<WordWidthProfile>();
  auto identity = fonts::Sha256Hex(bytes);
  if (!identity.has_value()) return core::PropagateError<Parsed>(identity);
  profile->profile_identity = std::move(identity).value();
  // The input's own size counts against the budget together with the records built from it.
  std::uint64_t memory = bytes.size() + sizeof(WordWidthProfile);
  if (memory > memory_budget) return MakeErrorResult(core::LimitExceeded, kMemoryExceeded);

  const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  feedback_text::LineReader lines(text);
  std::string_view line;
  std::uint64_t n = 0;
  int version = 0;
  // Fifteen is the field count of a "context" line, the longest record. The views point into
  // `bytes`; whatever the profile keeps is copied into strings.
  std::array<std::string_view, 15> fields;
  while (lines.Next(line)) {
    // Blank lines are counted too, so the number in an error message is the line's position in the
    // input.
    ++n;
    if (n == 1) {
      if (line == kHeaderVersion1) {
        version = 1;
      } else if (line == kHeaderVersion2) {
        version = 2;
      } else {
        return MakeErrorResult(core::InvalidArgument, "Unsupported Word width profile version");
      }
      continue;
    }
    if (n == 2) {
      const std::size_t count = feedback_text::SplitFields(line, std::span(fields).first(2));
      if (count != 2 || fields[0] != "renderer" || !feedback_text::IsLowerHex64(fields[1])) {
        return MakeErrorResult(core::InvalidArgument, "Word width profile requires a renderer fingerprint");
      }
      profile->renderer_fingerprint = std::string(fields[1]);
      continue;
    }
    // Blank lines are skipped only from the third line on; the header and the renderer line must
    // be the first two.
    if (line.empty()) continue;

    const std::size_t count = feedback_text::SplitFields(line, fields);
    const bool is_context = version == 2 && count >= 1 && fields[0] == "context";
    std::optional<SampleLine> sample;
    // A "context" line repeats the eleven fields of a "sample" line and adds left identity, left
    // scalar, right identity and right scalar. In version 1 the word "context" is not recognised,
    // so such a line fails as an invalid sample.
    if (count == (is_context ? 15u : 11u) && (is_context || fields[0] == "sample")) sample = ReadSampleFields(fields);
    if (!sample) {
      return MakeErrorResult(core::InvalidArgument, "Invalid Word width profile sample at line " + std::to_string(n));
    }
    // Counts both kinds of record before comparing: record 262144 still passes, the next one
    // fails.
    if (++profile->sample_count > kWordWidthProfileMaxSamples) {
      return MakeErrorResult(core::LimitExceeded, "Too many Word width profile samples");
    }
    // A "context" record creates this entry as well but stores its advance elsewhere, so the entry
    // may hold an empty map. Lookups treat that like a missing sample.
    auto [entry, added] = profile->samples.try_emplace(sample->key);
    if (added) memory += kNodeOverheadBytes + sizeof(*entry) + ContextBytes(sample->key.context);
    WordWidthAdvances* advances = &entry->second;
    if (is_context) {
      WordWidthContextSampleKey key{sample->key, std::string(fields[11]), 0, std::string(fields[13]), 0};
      const auto left = ReadScalar(fields[12]);
      const auto right = ReadScalar(fields[14]);
      if (!feedback_text::IsLowerHex64(fields[11]) || !left || !feedback_text::IsLowerHex64(fields[13]) || !right) {
        return MakeErrorResult(core::InvalidArgument, "Invalid Word font context");
      }
      key.left_scalar = *left;
      key.right_scalar = *right;
      // The key is moved only after both identities and scalars have been checked and filled in.
      // Map nodes do not move, so the pointer taken to the entry's advances stays valid.
      auto [context_entry, context_added] = profile->context_samples.try_emplace(std::move(key));
      if (context_added) {
        memory += kNodeOverheadBytes + sizeof(*context_entry) + ContextBytes(sample->key.context) +
                  HeapStringBytes(context_entry->first.left_identity) +
                  HeapStringBytes(context_entry->first.right_identity);
      }
      ++profile->context_sample_count;
      advances = &context_entry->second;
    }
    // The same key at the same setting may occur once, even if the advance is equal. A plain
    // sample and a context sample of one character do not clash, because they live in different
    // maps.
    if (!advances->emplace(sample->setting, sample->advance).second) {
      return MakeErrorResult(core::InvalidArgument, "Duplicate Word width profile sample");
    }
    auto [settings, settings_added] = profile->settings.try_emplace(sample->key.context);
    if (settings_added) memory += kNodeOverheadBytes + sizeof(*settings) + ContextBytes(sample->key.context);
    settings->second.push_back(sample->setting);
    // Charged for every record, including settings that repeat within a context; removing the
    // repeats after the loop does not lower the total.
    memory += kNodeOverheadBytes + sizeof(std::pair<const WordWidthSetting, double>) + 2 * sizeof(WordWidthSetting);
    if (memory > memory_budget) return MakeErrorResult(core::LimitExceeded, kMemoryExceeded);
  }
  // Catches input that ends too early for the checks in the loop to run, such as a header alone or
  // a header and fingerprint without records.
  if (profile->renderer_fingerprint.empty() || profile->sample_count == 0) {
    return MakeErrorResult(core::InvalidArgument, "Empty Word width profile");
  }
  for (auto& [context, settings] : profile->settings) {
    // Sorting has to come first, because unique drops only adjacent repeats: (100, 0), (90, 0),
    // (100, 0) becomes (90, 0), (100, 0). WordWidthProfileLookup returns its answers in this
    // order.
    std::sort(settings.begin(), settings.end());
    settings.erase(std::unique(settings.begin(), settings.end()), settings.end());
    settings.shrink_to_fit();
  }
  profile->memory_bytes = memory;
  return core::MakeValueResult(Parsed(std::move(profile)));
}

core::Result<std::shared_ptr<const WordWidthProfile>> LoadWordWidthProfile(std::string_view path,
                                                                            std::uint64_t memory_budget) {
  auto bytes = feedback_text::ReadFeedbackFile(path, "Word width profile", kWordWidthProfileMaxBytes,
                                               "Word width profile exceeds 32 MiB", memory_budget);
  if (!bytes.has_value()) return core::PropagateError<std::shared_ptr<const WordWidthProfile>>(bytes);
  return ParseWordWidthProfile(bytes.value(), memory_budget);
}

std::vector<WordWidthProfileAdvance> CollectProfileSampleAdvances(const WordWidthProfile& profile,
                                                                  std::string_view font_identity, bool bold,
                                                                  bool italic, std::int32_t half_points,
                                                                  std::string_view language,
                                                                  bool complex_script, std::string_view text) {
  const auto scalars = DecodeStrictUtf8(text);
  if (!scalars || scalars->empty()) return {};
  // The scalar 0 is a placeholder that SampleAdvances replaces before each search.
  WordWidthSampleKey key{
      WordFontContext{std::string(font_identity), bold, italic, half_points, std::string(language), complex_script},
      0};
  return SampleAdvances(profile, key, *scalars);
}

// Writes a version line and then eight values, one per line, and hashes the result. The line
// breaks keep values apart: scale 11 with spacing 10 and scale 1 with spacing 110 would otherwise
// both read 1110. Changing the order or form of a value changes every identity, and the neighbour
// identities stored in profiles would no longer match.
std::string ComputeWordFontPropertiesIdentity(const WordFontContext& context, const WordWidthSetting& setting) {
  std::string text = "NXPDF-WORD-FONT-PROPERTIES\t1\n";
  for (const std::string& value :
       {context.font_identity, std::to_string(context.bold ? 1 : 0), std::to_string(context.italic ? 1 : 0),
        std::to_string(context.size), context.language, std::to_string(context.complex_script ? 1 : 0),
        std::to_string(setting.scale), std::to_string(setting.spacing)}) {
    text += value;
    text += '\n';
  }
  auto digest = fonts::Sha256Hex(std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
  return digest.has_value() ? std::move(digest).value() : std::string();
}

std::vector<WordWidthProfileAdvance> WordWidthProfileLookup(const WordWidthProfile& profile,
                                                            const WordFontContext& context, std::string_view text,
                                                            const std::optional<WordWidthProfileNeighbour>& left,
                                                            const std::optional<WordWidthProfileNeighbour>& right) {
  // Without context records no neighbour can change the answer, so the hashing below is skipped.
  if (profile.context_samples.empty()) {
    return CollectProfileSampleAdvances(profile, context.font_identity, context.bold, context.italic, context.size,
                                        context.language, context.complex_script, text);
  }
  const auto decoded = DecodeStrictUtf8(text);
  if (!decoded || decoded->empty()) return {};
  const std::vector<std::int32_t>& c = *decoded;
  // Only settings recorded for this context can give an answer, so they are the candidates tried
  // one by one.
  const auto settings = profile.settings.find(context);
  if (settings == profile.settings.end()) return {};

  const auto neighbour_identity = [](const std::optional<WordWidthProfileNeighbour>& n) {
    return n ? ComputeWordFontPropertiesIdentity(n->context, {n->scale_percent, n->spacing_twips}) : std::string();
  };
  // The neighbours have a fixed setting, so their identities are computed once, unlike `own`,
  // which changes with each candidate setting.
  const std::string left_identity = neighbour_identity(left);
  const std::string right_identity = neighbour_identity(right);
  const std::int32_t left_scalar = left ? static_cast<std::int32_t>(left->touching_scalar) : 0;
  const std::int32_t right_scalar = right ? static_cast<std::int32_t>(right->touching_scalar) : 0;

  WordWidthContextSampleKey key{{context, 0}, {}, 0, {}, 0};
  std::vector<WordWidthProfileAdvance> result;
  for (const WordWidthSetting& s : settings->second) {
    // Characters inside the text have neighbours from the same text, with the same context and the
    // setting being tried, so this one identity serves them all.
    const std::string own = ComputeWordFontPropertiesIdentity(context, s);
    double sum = 0.0;
    bool kept = true;
    for (std::size_t i = 0; i < c.size() && kept; ++i) {
      const bool has_left = i > 0 || left.has_value();
      const bool has_right = i + 1 < c.size() || right.has_value();
      key.sample.scalar = c[i];
      const WordWidthAdvances* advances = nullptr;
      // Context records always name both sides, so a character at an open end of the text uses its
      // plain sample. For "AB" with both neighbours given, "A" is searched between the left
      // neighbour and "B", and "B" between "A" and the right neighbour.
      if (has_left && has_right) {
        key.left_identity = i > 0 ? own : left_identity;
        key.left_scalar = i > 0 ? c[i - 1] : left_scalar;
        key.right_identity = i + 1 < c.size() ? own : right_identity;
        key.right_scalar = i + 1 < c.size() ? c[i + 1] : right_scalar;
        if (const auto found = profile.context_samples.find(key); found != profile.context_samples.end()) {
          advances = &found->second;
        }
      }
      // The plain sample is the fallback when no context entry matches the key. A matching entry
      // is used as it is, even if it lacks this setting.
      if (advances == nullptr) {
        const auto found = profile.samples.find(key.sample);
        if (found != profile.samples.end()) advances = &found->second;
      }
      const auto at = advances != nullptr ? advances->find(s) : WordWidthAdvances::const_iterator();
      // The null test must come first: without advances, `at` is a default iterator that may not
      // be compared.
      if (advances == nullptr || at == advances->end()) {
        kept = false;
      } else {
        sum += at->second;
      }
    }
    if (kept) result.push_back({s.scale, s.spacing, sum});
  }
  return result;
}

}  // namespace nxpdf::docx
